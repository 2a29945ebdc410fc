#pragma once
// Input from a person (the real-window backend) or a script (headless): one path into the message
// queues, as hardware input is on Windows. Each call updates the key and button state (KeyState.h)
// and posts the messages to the queue of the thread that owns the window concerned: mouse messages
// to the window under the point (or the capture), keys and characters to the focus window, with
// WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEACTIVATE and activation as Windows sends them. Safe from any
// thread; the messages are handled when that thread next reads its queue.

#include <cstdint>

#include "platform/ui/UiTypes.h"

namespace platform::ui {

enum class MouseButton { Left, Right, Middle };

// `point` is in screen coordinates.
void InputMouseMove(POINT point);
void InputMouseButton(POINT point, MouseButton button, bool down);
void InputMouseWheel(POINT point, int delta);  // WHEEL_DELTA (120) per notch
// A virtual key (KeyState.h) down or up: WM_KEYDOWN/WM_KEYUP, or WM_SYSKEYDOWN/UP with Alt held.
// A key down also gives the WM_CHAR its key types (letters by the Shift state, Enter, Tab, Escape,
// Backspace), as TranslateMessage does.
void InputKey(int vk, bool down);
// Text typed through an input method, UTF-8: one WM_CHAR per character (a code point in wParam).
void InputText(const char* utf8);
// The user asked to close a top-level window (its frame's close box): WM_SYSCOMMAND SC_CLOSE.
void InputClose(HWND topLevel);
// The user brought a top-level window to the front.
void InputActivate(HWND topLevel);
// The user took the keyboard to another program: the active window goes inactive and the focus
// goes (a dropped list closes, as on Windows when a person clicks another program).
void InputDeactivate();

}  // namespace platform::ui
