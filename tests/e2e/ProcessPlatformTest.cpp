// One platform layer per process: the UI hooks an application sets up are the ones the driver it
// loaded with dlopen uses, as every library of a Windows process shares its system libraries.
#include <string>
#include <vector>

#include "platform/ui/UiTrace.h"
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

using ProcessPlatform = DriverSession;

TEST_F(ProcessPlatform, TheDriverReportsItsDialogsToTheApplicationsTraceSink) {
  std::vector<std::string> lines;
  platform::ui::ScopedTraceSink sink([&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(Send(ZIZ_DRV_ABOUT_DIALOG, 0, 0), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Dialog [ABOUTDIALOG]")) << lines[0];
}

}  // namespace
}  // namespace e2e
