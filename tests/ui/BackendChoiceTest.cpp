// The backend choice: M470_UI first, then the program's wish, then whether a display is there; real
// windows that cannot be opened fall back to headless with a trace line saying why. The choice
// keeps why it went headless, one cause and one sentence, each made here by a real environment and
// real files: a display nobody serves, a window library that is missing or needs an absent SDL.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UiTrace.h"
#include "platform/ui/window/BackendChoice.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ElfNeeds.h"
#include "tests/support/TestSysroot.h"

namespace {

using namespace platform::ui;
namespace fs = std::filesystem;

// Checks when the program gets real windows and when it runs headless, and that a refusal carries
// a matching cause and sentence. The early tests pass settings or library names straight to the
// deciding and loading functions within the test process. The last one goes through a table of
// environments, makes each choice in a child process and gets the cause and sentence back through
// a pipe. There the expected fragments are looked up in the sentence after the library's path has
// been filled in.
TEST(BackendChoiceTest, TheEnvironmentThenTheProgramThenTheDisplayDecide) {
  struct Case {
    const char* env;
    bool headlessAsked;
    bool display;
    HeadlessCause cause;
    const char* text;
  };
  // The rows are chosen so that the inputs contradict each other. "headless" beats a present
  // display, and "sdl" beats both the program's wish and a missing display. With the variable
  // unset the program's wish beats the display, and an empty value counts as unset.
  const Case cases[] = {
      {.env = "headless", .headlessAsked = false, .display = true, .cause = HeadlessCause::TurnedOff,
       .text = "windows are turned off (M470_UI=headless)"},
      {.env = "sdl", .headlessAsked = true, .display = false, .cause = HeadlessCause::None, .text = ""},
      {.env = nullptr, .headlessAsked = true, .display = true, .cause = HeadlessCause::TurnedOff,
       .text = "windows are turned off by the program"},
      {.env = nullptr, .headlessAsked = false, .display = true, .cause = HeadlessCause::None, .text = ""},
      {.env = nullptr, .headlessAsked = false, .display = false, .cause = HeadlessCause::NoDisplay,
       .text = "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
      {.env = "", .headlessAsked = false, .display = false, .cause = HeadlessCause::NoDisplay,
       .text = "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
  };
  for (const auto& c : cases) {
    const HeadlessReason why = window::RealWindowsRefusal(c.env, c.headlessAsked, c.display);
    EXPECT_EQ(why.cause, c.cause) << (c.env ? c.env : "(unset)") << " " << c.headlessAsked << " " << c.display;
    EXPECT_EQ(why.text, c.text);
  }
}

TEST(BackendChoiceTest, RealWindowsThatCannotOpenFallBackToHeadlessWithAReason) {
  std::vector<std::string> lines;
  // The lines are declared before the sink, so they outlive the callback that appends to them.
  ScopedTraceSink sink([&](std::string_view line) { lines.emplace_back(line); });
  const window::Choice chosen = window::ChooseBackend({}, "/nonexistent/libm470_ui_sdl.so");
  // The choice hands over a plain pointer, so the test takes ownership here and the backend is
  // freed even when a later check fails.
  std::unique_ptr<DisplayBackend> backend(chosen.backend);
  ASSERT_TRUE(backend);
  EXPECT_STREQ(backend->Name(), "headless");
  EXPECT_EQ(chosen.why.cause, HeadlessCause::NoLibrary);
  // Exactly one line is expected, and it is built from the stored reason, so the trace and the
  // reason cannot drift apart.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "UI: real windows unavailable (" + chosen.why.text + "); running headless");
  EXPECT_NE(lines[0].find("the window library /nonexistent/libm470_ui_sdl.so is missing"), std::string::npos)
      << lines[0];
}

TEST(BackendChoiceTest, ALibraryWithoutTheEntryPointIsRefused) {
  HeadlessReason why;
  // libc is a library without the entry point.
  EXPECT_EQ(window::OpenRealWindows("libc.so.6", &why), nullptr);
  // A library that loads but lacks the function has the same cause as a missing file; only the
  // sentence tells the two apart.
  EXPECT_EQ(why.cause, HeadlessCause::NoLibrary);
  EXPECT_NE(why.text.find("has no M470CreateDisplayBackend"), std::string::npos) << why.text;
}

TEST(BackendChoiceTest, TheTestsRunHeadless) {
  EXPECT_TRUE(IsHeadless());
  // TurnedOff rather than NoDisplay means the test process is headless by request, so the result
  // does not hang on whether the machine has a display.
  EXPECT_EQ(WhyHeadless().cause, HeadlessCause::TurnedOff);
}

// ---- each cause from a real environment and real files ----

fs::path StagedWindowLibrary() { return m470test::TestSysroot::StageDir() / "lib" / "libm470_ui_sdl.so"; }

// One environment with the outcome expected from it. A null variable is removed from the child's
// environment, while an empty string is set as an empty value, and the table covers both for
// DISPLAY.
struct EnvironmentCase {
  const char* name;
  const char* m470Ui;   // null: unset
  const char* display;  // null: unset
  const char* wayland;  // null: unset
  bool headlessAsked;
  // Staged is the library as built, Missing a path without a file, and NeedsAbsentSdl a copy that
  // depends on an SDL library that cannot be found.
  enum Library { Staged, Missing, NeedsAbsentSdl } library;
  HeadlessCause cause;
  std::vector<std::string> said;  // parts of the sentence, {library} the library's path
};

// The choice as Backend() makes it, in a process of its own (the environment changes, SDL stays
// loaded): its cause and sentence, or nothing when it could not report.
std::optional<HeadlessReason> ChooseInChild(const EnvironmentCase& c, const fs::path& library) {
  // The pipe is made before the child starts, so that both processes hold its ends.
  int report[2];
  if (pipe(report) != 0) return std::nullopt;
  const m470test::ChildOutcome outcome = m470test::RunInChild([&] {
    close(report[0]);
    // An inherited value is overwritten or removed, so the settings of the person running the
    // tests do not leak into a case.
    const auto set = [](const char* name, const char* value) {
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    };
    set("M470_UI", c.m470Ui);
    set("DISPLAY", c.display);
    set("WAYLAND_DISPLAY", c.wayland);
    // This variable forces SDL's choice of video driver; an inherited one could open without any
    // display and hide the failure a case expects.
    unsetenv("SDL_VIDEODRIVER");
    // No session bus, and none is to be started for it (SDL asks for one).
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    const window::Choice chosen = window::ChooseFromEnvironment(c.headlessAsked, library);
    // The cause goes first as a number, then a line break, then the sentence. The reader splits at
    // the first break only, so a stray break inside the sentence survives and is caught by the
    // test.
    const std::string said = std::to_string(int(chosen.why.cause)) + "\n" + chosen.why.text;
    // A short or failed write turns into a failing exit code, so a cut-off report is not taken for
    // an answer. The parent reads only after the child has ended, so the report must fit into the
    // pipe's buffer.
    const bool written = write(report[1], said.data(), said.size()) == ssize_t(said.size());
    return written ? 0 : 1;
  });
  // The parent's own write end must be closed before reading: while any writer is open, read waits
  // for more instead of reporting the end.
  close(report[1]);
  std::string said;
  char buffer[1024];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
  close(report[0]);
  const size_t line = said.find('\n');
  // A child that failed, or a report without the separator, gives no value; otherwise the number
  // conversion below would work on arbitrary text.
  if (!outcome.Succeeded() || line == std::string::npos) return std::nullopt;
  // A report of "2\nabc" has its break at index 1, giving cause 2 and the text "abc".
  return HeadlessReason{HeadlessCause(std::stoi(said.substr(0, line))), said.substr(line + 1)};
}

TEST(BackendChoiceTest, EachCauseIsSaidInOneSentence) {
  if (!fs::exists(StagedWindowLibrary())) GTEST_SKIP() << "a build without the real-window backend (M470_HEADLESS)";
  m470test::TestSysroot root;
  // Nothing is put at this path. It keeps the real file name, so only the absence of the file sets
  // the case apart.
  const fs::path missing = root.Root() / "lib" / "libm470_ui_sdl.so";
  const fs::path needsSdl = root.Root() / "broken" / "libm470_ui_sdl.so";
  // The folder has to exist before the copy is written into it.
  fs::create_directories(needsSdl.parent_path());
  // The copy's need for libSDL2-2.0.so.0 is replaced by one for an absent library, which the
  // expected message names as libSDL2-2.0.so.9. SDL can therefore stay installed on the machine
  // running the test.
  ASSERT_TRUE(m470test::CopyNeedingAbsent(StagedWindowLibrary(), needsSdl, "libSDL2-2.0.so.0")) << "the window library needs no libSDL2-2.0.so.0";

  using L = EnvironmentCase::Library;
  // Rows for a refusal by setting still name a display, so a missing display cannot be the cause.
  // With M470_UI=sdl the display check no longer refuses, so the same empty environment gives
  // DisplayFailed instead of NoDisplay. The name with a line break must appear in the sentence
  // with a written-out \n.
  const EnvironmentCase cases[] = {
      {.name = "turned off by M470_UI", .m470Ui = "headless", .display = ":987", .wayland = nullptr,
       .headlessAsked = false, .library = L::Staged, .cause = HeadlessCause::TurnedOff,
       .said = {"windows are turned off (M470_UI=headless)"}},
      {.name = "turned off by the program", .m470Ui = nullptr, .display = ":987", .wayland = nullptr,
       .headlessAsked = true, .library = L::Staged, .cause = HeadlessCause::TurnedOff,
       .said = {"windows are turned off by the program"}},
      {.name = "no display", .m470Ui = nullptr, .display = nullptr, .wayland = nullptr, .headlessAsked = false,
       .library = L::Staged, .cause = HeadlessCause::NoDisplay,
       .said = {"there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"}},
      {.name = "an empty DISPLAY", .m470Ui = nullptr, .display = "", .wayland = nullptr, .headlessAsked = false,
       .library = L::Staged, .cause = HeadlessCause::NoDisplay,
       .said = {"there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"}},
      {.name = "the window library is missing", .m470Ui = nullptr, .display = ":987", .wayland = nullptr,
       .headlessAsked = false, .library = L::Missing, .cause = HeadlessCause::NoLibrary,
       .said = {"the window library {library} is missing: this build lacks the real-window backend"}},
      {.name = "SDL2 is missing", .m470Ui = nullptr, .display = ":987", .wayland = nullptr, .headlessAsked = false,
       .library = L::NeedsAbsentSdl, .cause = HeadlessCause::NoLibrary,
       .said = {"the window library {library} cannot be loaded (libSDL2-2.0.so.9: cannot open shared object file",
                "); install Debian's package libsdl2-2.0-0"}},
      {.name = "a display nobody serves, asked for", .m470Ui = "sdl", .display = ":987", .wayland = nullptr,
       .headlessAsked = false, .library = L::Staged, .cause = HeadlessCause::DisplayFailed,
       .said = {"the display :987 cannot be opened (SDL: "}},
      {.name = "a display nobody serves", .m470Ui = nullptr, .display = ":987", .wayland = nullptr,
       .headlessAsked = false, .library = L::Staged, .cause = HeadlessCause::DisplayFailed,
       .said = {"the display :987 cannot be opened (SDL: "}},
      {.name = "a display name over two lines", .m470Ui = nullptr, .display = ":987\nx", .wayland = nullptr,
       .headlessAsked = false, .library = L::Staged, .cause = HeadlessCause::DisplayFailed,
       .said = {"the display :987\\nx cannot be opened (SDL: "}},
      {.name = "a Wayland display nobody serves", .m470Ui = nullptr, .display = nullptr, .wayland = "m470-nobody",
       .headlessAsked = false, .library = L::Staged, .cause = HeadlessCause::DisplayFailed,
       .said = {"the Wayland display m470-nobody cannot be opened (SDL: "}},
      {.name = "both displays nobody serves", .m470Ui = nullptr, .display = ":987", .wayland = "m470-nobody",
       .headlessAsked = false, .library = L::Staged, .cause = HeadlessCause::DisplayFailed,
       .said = {"the display :987 or the Wayland display m470-nobody cannot be opened (SDL: "}},
      {.name = "no display named, asked for", .m470Ui = "sdl", .display = nullptr, .wayland = nullptr,
       .headlessAsked = false, .library = L::Staged, .cause = HeadlessCause::DisplayFailed,
       .said = {"no display can be opened, neither DISPLAY nor WAYLAND_DISPLAY is set (SDL: "}},
  };
  for (const EnvironmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path library =
        c.library == L::Staged ? StagedWindowLibrary() : c.library == L::Missing ? missing : needsSdl;
    const std::optional<HeadlessReason> why = ChooseInChild(c, library);
    // The value is dereferenced from here on, so a child without a report has to end the test.
    ASSERT_TRUE(why.has_value());
    EXPECT_EQ(why->cause, c.cause) << why->text;
    // Taken by value because the placeholder is replaced in it; 9 is the length of "{library}".
    // Each part is searched for separately, which leaves the system's own wording between them
    // free.
    for (std::string part : c.said) {
      if (const size_t at = part.find("{library}"); at != std::string::npos) part.replace(at, 9, library.string());
      EXPECT_NE(why->text.find(part), std::string::npos) << "said: " << why->text << "\nexpected in it: " << part;
    }
    // One sentence: a person reads it after "cannot be shown: ".
    EXPECT_EQ(why->text.find('\n'), std::string::npos) << why->text;
    // The sentence is put inside other text, such as the brackets of the trace line, so it must
    // not bring its own full stop.
    EXPECT_FALSE(why->text.ends_with(".")) << why->text;
  }
}

}  // namespace
