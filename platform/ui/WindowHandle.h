#pragma once
// The owner window a box or dialog is shown for: an opaque handle, null for none. The headless
// window system gives the type its body; until then code only passes handles along.

namespace platform::ui {

struct WindowObject;
using HWND = WindowObject*;

}  // namespace platform::ui
