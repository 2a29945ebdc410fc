#pragma once
// The display under the window system. The window system keeps every top-level window's pixels,
// frame included (it draws captions and borders itself, so a window looks the same on every
// backend), and tells the backend when a window appears, changes, is painted and goes. A backend
// only shows pixels and feeds input back through Input.h; nothing above platform/ui knows which
// backend runs.
//
// Two backends: headless (the default in tests and without a display: nothing is shown, a script
// drives input, any window renders to PNG; a window there gets its paint messages as it goes but
// draws nothing until its pixels are first asked for, a DC on it or a render, when it paints all of
// itself) and real windows (one SDL2 window per top-level window on the X11 or Wayland display the
// environment names, never SDL's invisible offscreen one; a library loaded only when chosen).
// The choice, made once per process at the first window: M470_UI=headless or M470_UI=sdl when set;
// else headless when the program asked for it (SetHeadless) or when neither DISPLAY nor
// WAYLAND_DISPLAY is set; else real windows, falling back to headless (with a trace line saying
// why) when the library or the display cannot be opened. The choice keeps why it went headless
// (WhyHeadless), so that a program which must show a window tells a person the cause instead of
// answering as if the person had cancelled.

#include <string>

#include "platform/ui/UiTypes.h"
#include "platform/ui/gdi/SurfaceDc.h"

namespace platform::ui {

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual const char* Name() const = 0;  // "headless", "sdl"

  // Called on the window's thread. `rect` is the window rectangle in screen coordinates; the pixels
  // stay valid and unchanged until the next call for that window returns.
  virtual void TopLevelCreated(HWND window, const RECT& rect, const std::string& title) = 0;
  virtual void TopLevelChanged(HWND window, const RECT& rect, bool visible, const std::string& title) = 0;
  virtual void TopLevelDestroyed(HWND window) = 0;
  // The window system painted `dirty` (window coordinates) of the window's pixels.
  virtual void Present(HWND window, const PixelView& pixels, const RECT& dirty) = 0;

  // The window system made a top-level window active (on its thread). When the program did so
  // (`byProgram`; not a click or a window the display focused), the display gives it the keyboard,
  // as the desktop gives it to the window Windows activates (the owner again when a modal dialog
  // ends); a window that held the keyboard and goes gives it to the active window.
  virtual void TopLevelActivated(HWND, bool /*byProgram*/) {}

  virtual void SetCursorShape(HCURSOR) {}
  virtual void Beep() {}
  // The screen's size and work area (the backend knows the real one).
  virtual RECT ScreenRect() const { return RECT{0, 0, 1280, 1024}; }
  virtual RECT WorkArea() const { return RECT{0, 0, 1280, 994}; }
};

// The process's backend, chosen at the first call as said above.
DisplayBackend& Backend();
// A program that never wants real windows (tests, command-line tools) says so before its first
// window. Has no effect once a backend was chosen.
void SetHeadless();
bool IsHeadless();

// Why no window is shown.
enum class HeadlessCause {
  None,           // real windows run
  TurnedOff,      // on purpose: M470_UI=headless, or the program called SetHeadless
  NoDisplay,      // neither DISPLAY nor WAYLAND_DISPLAY is set
  NoLibrary,      // the window library (libm470_ui_sdl.so beside the platform library) cannot be loaded
  DisplayFailed,  // the display named by the environment cannot be opened
};

struct HeadlessReason {
  HeadlessCause cause = HeadlessCause::None;
  std::string text;  // one sentence for a person, without a final full stop; empty with None
};

// The process's reason, from the backend choice (made now when it was not made yet).
HeadlessReason WhyHeadless();

// The exit code of every program that had to show a window and could not, with WhyHeadless's text
// said first; never the code of a person's Cancel.
inline constexpr int kExitNoWindows = 8;

// Entry point the real-window library exports ("M470CreateDisplayBackend"): returns null with a
// reason when it cannot open a display.
using CreateDisplayBackendFn = DisplayBackend* (*)(std::string* why);

}  // namespace platform::ui
