#pragma once
// SDL's keys as the window system's virtual keys (KeyState.h), and which characters a key press
// already types. Characters reach the window system by one path each: a key that InputKey turns
// into its WM_CHAR (letters, Enter, Tab, Escape, Backspace) types through InputKey, and everything
// else a person types (digits, punctuation, space, accented letters, input-method text) comes from
// SDL's text events through InputText. The text of a key that InputKey types is dropped, so no
// character arrives twice.

#include <SDL2/SDL_keycode.h>

namespace platform::ui::sdl {

// The virtual key of an SDL key, 0 for a key the window system has no code for.
int VirtualKeyFromSdl(SDL_Keycode key);

// True when InputKey gives the WM_CHAR of this character (the text event's copy is dropped).
bool TypedByKeyPress(char32_t character);

}  // namespace platform::ui::sdl
