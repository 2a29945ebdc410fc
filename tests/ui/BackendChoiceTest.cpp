// The backend choice: M470_UI first, then the program's wish, then whether a display is there; real
// windows that cannot be opened fall back to headless with a trace line saying why.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UiTrace.h"
#include "platform/ui/window/BackendChoice.h"

namespace {

using namespace platform::ui;

TEST(BackendChoiceTest, TheEnvironmentThenTheProgramThenTheDisplayDecide) {
  struct Case {
    const char* env;
    bool headlessAsked;
    bool display;
    bool real;
  };
  const Case cases[] = {
      {.env = "headless", .headlessAsked = false, .display = true, .real = false},
      {.env = "sdl", .headlessAsked = true, .display = false, .real = true},
      {.env = nullptr, .headlessAsked = true, .display = true, .real = false},
      {.env = nullptr, .headlessAsked = false, .display = true, .real = true},
      {.env = nullptr, .headlessAsked = false, .display = false, .real = false},
      {.env = "", .headlessAsked = false, .display = false, .real = false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window::WantsRealWindows(c.env, c.headlessAsked, c.display), c.real)
        << (c.env ? c.env : "(unset)") << " " << c.headlessAsked << " " << c.display;
  }
}

TEST(BackendChoiceTest, RealWindowsThatCannotOpenFallBackToHeadlessWithAReason) {
  std::vector<std::string> lines;
  ScopedTraceSink sink([&](std::string_view line) { lines.emplace_back(line); });
  std::unique_ptr<DisplayBackend> backend(window::ChooseBackend(true, "/nonexistent/libm470_ui_sdl.so"));
  ASSERT_TRUE(backend);
  EXPECT_STREQ(backend->Name(), "headless");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("UI: real windows unavailable (cannot load /nonexistent/libm470_ui_sdl.so"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("running headless"), std::string::npos);
}

TEST(BackendChoiceTest, ALibraryWithoutTheEntryPointIsRefused) {
  std::string why;
  // libc is a library without the entry point.
  EXPECT_EQ(window::OpenRealWindows("libc.so.6", &why), nullptr);
  EXPECT_NE(why.find("has no M470CreateDisplayBackend"), std::string::npos) << why;
}

TEST(BackendChoiceTest, TheTestsRunHeadless) { EXPECT_TRUE(IsHeadless()); }

}  // namespace
