#pragma once
// The system menu as far as the frame needs it.

#include "platform/ui/Window.h"

namespace platform::ui::window {

// False when the window's system menu has SC_CLOSE removed or grayed: its close box is inactive.
bool CloseCommandEnabled(HWND window);
// Frees the window's system menu (the window is being destroyed).
void FreeSystemMenu(HMENU menu);

}  // namespace platform::ui::window
