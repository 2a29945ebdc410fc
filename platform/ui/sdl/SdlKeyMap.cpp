#include "platform/ui/sdl/SdlKeyMap.h"

#include "platform/ui/KeyState.h"

namespace platform::ui::sdl {

namespace {

// Win32 virtual keys that KeyState.h does not name.
enum : int {
  VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14,
  VK_SNAPSHOT = 0x2C,
  VK_LWIN = 0x5B,
  VK_RWIN = 0x5C,
  VK_APPS = 0x5D,
  VK_NUMPAD0 = 0x60,
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  VK_OEM_1 = 0xBA,  // ;:
  VK_OEM_PLUS = 0xBB,
  VK_OEM_COMMA = 0xBC,
  VK_OEM_MINUS = 0xBD,
  VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF,  // /?
  VK_OEM_3 = 0xC0,  // `~
  VK_OEM_4 = 0xDB,  // [{
  VK_OEM_5 = 0xDC,  // \|
  VK_OEM_6 = 0xDD,  // ]}
  VK_OEM_7 = 0xDE,  // '"
};

// A run of SDL keys with consecutive codes onto consecutive virtual keys (a single key: first == last).
struct KeyRun {
  SDL_Keycode first;
  SDL_Keycode last;
  int vk;
};

constexpr KeyRun kKeys[] = {
    {.first = SDLK_a, .last = SDLK_z, .vk = 'A'},
    {.first = SDLK_0, .last = SDLK_9, .vk = '0'},
    {.first = SDLK_F1, .last = SDLK_F12, .vk = VK_F1},
    {.first = SDLK_KP_1, .last = SDLK_KP_9, .vk = VK_NUMPAD0 + 1},
    {.first = SDLK_KP_0, .last = SDLK_KP_0, .vk = VK_NUMPAD0},
    {.first = SDLK_RETURN, .last = SDLK_RETURN, .vk = VK_RETURN},
    {.first = SDLK_KP_ENTER, .last = SDLK_KP_ENTER, .vk = VK_RETURN},
    {.first = SDLK_ESCAPE, .last = SDLK_ESCAPE, .vk = VK_ESCAPE},
    {.first = SDLK_BACKSPACE, .last = SDLK_BACKSPACE, .vk = VK_BACK},
    {.first = SDLK_TAB, .last = SDLK_TAB, .vk = VK_TAB},
    {.first = SDLK_SPACE, .last = SDLK_SPACE, .vk = VK_SPACE},
    {.first = SDLK_DELETE, .last = SDLK_DELETE, .vk = VK_DELETE},
    {.first = SDLK_INSERT, .last = SDLK_INSERT, .vk = VK_INSERT},
    {.first = SDLK_HOME, .last = SDLK_HOME, .vk = VK_HOME},
    {.first = SDLK_END, .last = SDLK_END, .vk = VK_END},
    {.first = SDLK_PAGEUP, .last = SDLK_PAGEUP, .vk = VK_PRIOR},
    {.first = SDLK_PAGEDOWN, .last = SDLK_PAGEDOWN, .vk = VK_NEXT},
    {.first = SDLK_LEFT, .last = SDLK_LEFT, .vk = VK_LEFT},
    {.first = SDLK_RIGHT, .last = SDLK_RIGHT, .vk = VK_RIGHT},
    {.first = SDLK_UP, .last = SDLK_UP, .vk = VK_UP},
    {.first = SDLK_DOWN, .last = SDLK_DOWN, .vk = VK_DOWN},
    {.first = SDLK_LSHIFT, .last = SDLK_LSHIFT, .vk = VK_LSHIFT},
    {.first = SDLK_RSHIFT, .last = SDLK_RSHIFT, .vk = VK_RSHIFT},
    {.first = SDLK_LCTRL, .last = SDLK_LCTRL, .vk = VK_LCONTROL},
    {.first = SDLK_RCTRL, .last = SDLK_RCTRL, .vk = VK_RCONTROL},
    {.first = SDLK_LALT, .last = SDLK_LALT, .vk = VK_LMENU},
    {.first = SDLK_RALT, .last = SDLK_RALT, .vk = VK_RMENU},
    {.first = SDLK_LGUI, .last = SDLK_LGUI, .vk = VK_LWIN},
    {.first = SDLK_RGUI, .last = SDLK_RGUI, .vk = VK_RWIN},
    {.first = SDLK_APPLICATION, .last = SDLK_APPLICATION, .vk = VK_APPS},
    {.first = SDLK_CAPSLOCK, .last = SDLK_CAPSLOCK, .vk = VK_CAPITAL},
    {.first = SDLK_NUMLOCKCLEAR, .last = SDLK_NUMLOCKCLEAR, .vk = VK_NUMLOCK},
    {.first = SDLK_SCROLLLOCK, .last = SDLK_SCROLLLOCK, .vk = VK_SCROLL},
    {.first = SDLK_PAUSE, .last = SDLK_PAUSE, .vk = VK_PAUSE},
    {.first = SDLK_PRINTSCREEN, .last = SDLK_PRINTSCREEN, .vk = VK_SNAPSHOT},
    {.first = SDLK_KP_MULTIPLY, .last = SDLK_KP_MULTIPLY, .vk = VK_MULTIPLY},
    {.first = SDLK_KP_PLUS, .last = SDLK_KP_PLUS, .vk = VK_ADD},
    {.first = SDLK_KP_MINUS, .last = SDLK_KP_MINUS, .vk = VK_SUBTRACT},
    {.first = SDLK_KP_PERIOD, .last = SDLK_KP_PERIOD, .vk = VK_DECIMAL},
    {.first = SDLK_KP_DIVIDE, .last = SDLK_KP_DIVIDE, .vk = VK_DIVIDE},
    {.first = SDLK_SEMICOLON, .last = SDLK_SEMICOLON, .vk = VK_OEM_1},
    {.first = SDLK_EQUALS, .last = SDLK_EQUALS, .vk = VK_OEM_PLUS},
    {.first = SDLK_COMMA, .last = SDLK_COMMA, .vk = VK_OEM_COMMA},
    {.first = SDLK_MINUS, .last = SDLK_MINUS, .vk = VK_OEM_MINUS},
    {.first = SDLK_PERIOD, .last = SDLK_PERIOD, .vk = VK_OEM_PERIOD},
    {.first = SDLK_SLASH, .last = SDLK_SLASH, .vk = VK_OEM_2},
    {.first = SDLK_BACKQUOTE, .last = SDLK_BACKQUOTE, .vk = VK_OEM_3},
    {.first = SDLK_LEFTBRACKET, .last = SDLK_LEFTBRACKET, .vk = VK_OEM_4},
    {.first = SDLK_BACKSLASH, .last = SDLK_BACKSLASH, .vk = VK_OEM_5},
    {.first = SDLK_RIGHTBRACKET, .last = SDLK_RIGHTBRACKET, .vk = VK_OEM_6},
    {.first = SDLK_QUOTE, .last = SDLK_QUOTE, .vk = VK_OEM_7},
};

// The characters InputKey types from a key press (see Input.h).
struct CharRun {
  char32_t first;
  char32_t last;
};

constexpr CharRun kTypedByKey[] = {
    {.first = U'a', .last = U'z'},
    {.first = U'A', .last = U'Z'},
};

}  // namespace

int VirtualKeyFromSdl(SDL_Keycode key) {
  for (const KeyRun& run : kKeys) {
    if (key >= run.first && key <= run.last) return run.vk + (key - run.first);
  }
  return 0;
}

bool TypedByKeyPress(char32_t character) {
  for (const CharRun& run : kTypedByKey) {
    if (character >= run.first && character <= run.last) return true;
  }
  return false;
}

}  // namespace platform::ui::sdl
