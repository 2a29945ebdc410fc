#pragma once
// SDL's keys as the window system's virtual keys (KeyState.h).
//
// Characters reach the window system by one path each. A key press types its character through
// InputKey (letters, digits, punctuation and space by the US layout, Enter, Tab, Escape and
// Backspace, as Input.h says); SDL's text events add only what no key press typed: characters
// beyond ASCII (accented letters, an input method's text) and the ASCII a key InputKey types no
// character for produced (the keypad's operators). So no character arrives twice; on another
// layout, the punctuation of a key follows the US layout.

#include <SDL2/SDL_keycode.h>

namespace platform::ui::sdl {

struct SdlKey {
  int vk = 0;                   // 0: a key the window system has no code for
  bool typesCharacter = false;  // InputKey gives its WM_CHAR
};

SdlKey KeyFromSdl(SDL_Keycode key);

}  // namespace platform::ui::sdl
