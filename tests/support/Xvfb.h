#pragma once
// Tests with real windows: a private X server (Xvfb, 24-bit, no TCP, a cookie of its own), a
// person's input through xdotool (XTest), and screenshots through xwd and netpbm into PNG files.
// The tools run from an argument vector, never a shell.
//
// The window system chooses its backend once per process, and the other tests of a program run
// headless, so a window test runs in a process of its own: the fixture starts Xvfb, runs the same
// test again in a new process of the test program on that display with M470_UI=sdl, and takes
// that run's result as the test's:
//
//   class MyWindowTest : public m470test::XvfbTest {};
//   TEST_F(MyWindowTest, Clicks) {
//     if (!UnderXvfb()) return;   // the test ran in its own process (or was skipped)
//     ... create windows, XClick(x, y), XType("text"), XKey("Return"), ExpectScreen(rect, png) ...
//   }
//
// The helpers may be called from any thread: a test whose window runs a modal loop on the test's
// thread drives the person's side from a thread of its own.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"
#include "tests/support/TestImage.h"

namespace m470test {

// What a tool run gave: `ok` when every program started and exited with 0 in time.
struct ToolRun {
  bool ok = false;
  std::string output;  // the last program's standard output, when not written to a file
  std::string error;   // why not ok, with the programs' standard error
};

// Runs programs (found in the absolute directories of $PATH) as a pipeline: each one's output is
// the next one's input, the last one's goes to `outputPath` or into `output`. A pipeline still
// running after `timeoutSeconds` is killed and fails.
ToolRun RunTools(const std::vector<std::vector<std::string>>& pipeline, const std::string& outputPath = {},
                 int timeoutSeconds = 60);
// The absolute path of a program in $PATH, empty when there is none.
std::string FindTool(const std::string& name);
// The Debian package of the first tool of the harness that is missing; empty when all are there.
std::string MissingXvfbPackage();

// A private X server on a free display number. While it runs, this process's DISPLAY and
// XAUTHORITY name it (restored when it stops).
class XvfbServer {
 public:
  XvfbServer(int width = 1280, int height = 1024);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Running() const { return m_Pid > 0; }
  const std::string& Error() const { return m_Error; }  // why it does not run
  const std::string& Display() const { return m_Display; }  // ":N"

 private:
  void Start(int width, int height);
  void Stop();

  pid_t m_Pid = -1;
  std::string m_Dir;  // private directory: the cookie file and the server's log
  std::string m_Display;
  std::string m_Error;
  std::string m_OldDisplay;
  std::string m_OldAuthority;
  bool m_HadDisplay = false;
  bool m_HadAuthority = false;
};

// Input and screenshots on the display of $DISPLAY. Each returns false and adds a test failure
// saying why when the tool fails.
bool XClick(int x, int y, int button = 1);
bool XMouseMove(int x, int y);
bool XType(const std::string& text);
// xdotool key names: "Return", "Tab", "shift+Tab", "Escape", "space"...
bool XKey(const std::string& keys);
// Gives an X window the keyboard focus, as a window manager does when a person picks a window.
bool XFocusWindow(unsigned long window);
// Waits until a window with exactly this title is mapped; its X window id, 0 after the time-out
// (by default a guard against a hang that a loaded machine's honest wait never reaches).
unsigned long XWaitForWindow(const std::string& title, int timeoutSeconds = 120);
// Where an X window lies on the screen (screen coordinates), as a person's tool sees it: for a
// window of another process, whose window-system handle the test does not have.
bool XWindowRect(unsigned long window, platform::ui::RECT* rect);
// A PNG of a screen rectangle (screen coordinates) or of an X window.
bool XScreenshot(const platform::ui::RECT& rect, const std::string& pngPath);
bool XScreenshotWindow(unsigned long window, const std::string& pngPath);

class XvfbTest : public testing::Test {
 protected:
  // True in the process that runs a window test under Xvfb.
  static bool InXvfbProcess();

  // In the test program's own run: starts Xvfb, runs this test in a new process of the program on
  // it with real windows, reports that run's failure as this test's, and returns false. Skips
  // (false) when Xvfb or a tool is missing. In the new process: true, and the test goes on.
  bool UnderXvfb();

  // A file of this test's private directory, the same in both processes: what the test's own
  // (headless) process writes before UnderXvfb, such as a headless render, the window process
  // reads. The directory is removed at the end unless the test failed.
  std::string SharedFile(const std::string& name);

  // Called while a wait goes on (ExpectScreen, WaitUntil): a test whose windows live on its own
  // thread handles their messages here.
  virtual void Idle() {}
  // Calls Idle() until `done` says yes or `timeoutSeconds` pass (a guard); false then.
  bool WaitUntil(const std::function<bool()>& done, int timeoutSeconds = 20);

  // Waits until the screen rectangle shows the picture, taking screenshots until it does or
  // `timeoutSeconds` pass (the display shows what it is given a moment later); adds a failure with
  // the first difference of the last screenshot (kept) when it never does.
  bool ExpectScreen(const platform::ui::RECT& rect, const std::string& expectedPng, int timeoutSeconds = 20);
  bool ExpectScreen(const platform::ui::RECT& rect, const RgbImage& expected, int timeoutSeconds = 20);

  void TearDown() override;

 private:
  const std::string& WorkDir();

  std::string m_WorkDir;
  int m_Shots = 0;
};

}  // namespace m470test
