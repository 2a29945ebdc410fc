// The private X server of the window tests: only clients with its cookie get in, and the process's
// display is given back when it stops.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/Xvfb.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "(unset)";
}

TEST(XvfbHarnessTest, OnlyClientsWithTheServersCookieGetIn) {
  if (const std::string package = m470test::MissingXvfbPackage(); !package.empty()) {
    GTEST_SKIP() << "the Debian package " << package << " is not installed";
  }
  const std::string displayBefore = Env("DISPLAY");
  const std::string authorityBefore = Env("XAUTHORITY");
  {
    m470test::XvfbServer server;
    ASSERT_TRUE(server.Running()) << server.Error();
    EXPECT_EQ(Env("DISPLAY"), server.Display());
    const std::string cookie = Env("XAUTHORITY");
    EXPECT_TRUE(m470test::RunTools({{"xdotool", "getmouselocation"}}).ok);

    const std::string stranger = testing::TempDir() + "/no-cookie";
    std::ofstream(stranger).close();
    setenv("XAUTHORITY", stranger.c_str(), 1);
    const m470test::ToolRun refused = m470test::RunTools({{"xdotool", "getmouselocation"}});
    setenv("XAUTHORITY", cookie.c_str(), 1);
    EXPECT_FALSE(refused.ok) << refused.output;
  }
  EXPECT_EQ(Env("DISPLAY"), displayBefore);
  EXPECT_EQ(Env("XAUTHORITY"), authorityBefore);
}

}  // namespace
