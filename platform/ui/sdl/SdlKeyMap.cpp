/*
 * Turns an SDL key code into a Win32 virtual key and tells whether pressing that key types a
 * character. A constant table holds runs of consecutive codes; the lookup scans it from the top
 * and uses the key's distance from the start of its run as the offset into the virtual keys.
 * Nothing is kept between calls, so there is no setup and no order of calls to respect. A key
 * outside the table yields the default result, code 0.
 */
#include "platform/ui/sdl/SdlKeyMap.h"

#include "platform/ui/KeyState.h"

namespace platform::ui::sdl {

namespace {

// Win32 virtual keys that KeyState.h does not name.
enum : int {
  // The enum is unnamed with an int base, so its constants fill the table's vk fields without a
  // cast.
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
  // Both ends belong to the run, and the codes must be consecutive in SDL as well as in Win32. The
  // keypad shows the limit: SDL puts 0 after 9 while Win32 puts it before 1, so 0 has a row of its
  // own.
  SDL_Keycode first;
  SDL_Keycode last;
  // Virtual key of first; later keys of the run count up from it.
  int vk;
  // One flag covers the whole run, so keys that type and keys that do not cannot share a row. Rows
  // that leave it out, such as Delete, the arrows and the keypad operators, get false.
  bool types = false;  // InputKey types a character for these keys
};

// Shift, Ctrl and Alt as Windows names them in key messages, left or right alike.
constexpr KeyRun kKeys[] = {
    {.first = SDLK_a, .last = SDLK_z, .vk = 'A', .types = true},
    {.first = SDLK_0, .last = SDLK_9, .vk = '0', .types = true},
    {.first = SDLK_F1, .last = SDLK_F12, .vk = VK_F1},
    {.first = SDLK_KP_1, .last = SDLK_KP_9, .vk = VK_NUMPAD0 + 1, .types = true},
    {.first = SDLK_KP_0, .last = SDLK_KP_0, .vk = VK_NUMPAD0, .types = true},
    {.first = SDLK_RETURN, .last = SDLK_RETURN, .vk = VK_RETURN, .types = true},
    {.first = SDLK_KP_ENTER, .last = SDLK_KP_ENTER, .vk = VK_RETURN, .types = true},
    {.first = SDLK_ESCAPE, .last = SDLK_ESCAPE, .vk = VK_ESCAPE, .types = true},
    {.first = SDLK_BACKSPACE, .last = SDLK_BACKSPACE, .vk = VK_BACK, .types = true},
    {.first = SDLK_TAB, .last = SDLK_TAB, .vk = VK_TAB, .types = true},
    {.first = SDLK_SPACE, .last = SDLK_SPACE, .vk = VK_SPACE, .types = true},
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
    {.first = SDLK_LSHIFT, .last = SDLK_LSHIFT, .vk = VK_SHIFT},
    {.first = SDLK_RSHIFT, .last = SDLK_RSHIFT, .vk = VK_SHIFT},
    {.first = SDLK_LCTRL, .last = SDLK_LCTRL, .vk = VK_CONTROL},
    {.first = SDLK_RCTRL, .last = SDLK_RCTRL, .vk = VK_CONTROL},
    {.first = SDLK_LALT, .last = SDLK_LALT, .vk = VK_MENU},
    {.first = SDLK_RALT, .last = SDLK_RALT, .vk = VK_MENU},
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
    {.first = SDLK_SEMICOLON, .last = SDLK_SEMICOLON, .vk = VK_OEM_1, .types = true},
    {.first = SDLK_EQUALS, .last = SDLK_EQUALS, .vk = VK_OEM_PLUS, .types = true},
    {.first = SDLK_COMMA, .last = SDLK_COMMA, .vk = VK_OEM_COMMA, .types = true},
    {.first = SDLK_MINUS, .last = SDLK_MINUS, .vk = VK_OEM_MINUS, .types = true},
    {.first = SDLK_PERIOD, .last = SDLK_PERIOD, .vk = VK_OEM_PERIOD, .types = true},
    {.first = SDLK_SLASH, .last = SDLK_SLASH, .vk = VK_OEM_2, .types = true},
    {.first = SDLK_BACKQUOTE, .last = SDLK_BACKQUOTE, .vk = VK_OEM_3, .types = true},
    {.first = SDLK_LEFTBRACKET, .last = SDLK_LEFTBRACKET, .vk = VK_OEM_4, .types = true},
    {.first = SDLK_BACKSLASH, .last = SDLK_BACKSLASH, .vk = VK_OEM_5, .types = true},
    {.first = SDLK_RIGHTBRACKET, .last = SDLK_RIGHTBRACKET, .vk = VK_OEM_6, .types = true},
    {.first = SDLK_QUOTE, .last = SDLK_QUOTE, .vk = VK_OEM_7, .types = true},
};

}  // namespace

// The first match wins. The ranges in kKeys do not overlap, so row order does not affect the
// answer; a new row has to keep it so.
SdlKey KeyFromSdl(SDL_Keycode key) {
  for (const KeyRun& run : kKeys) {
    // SDLK_c lies 2 past SDLK_a, giving 'A' + 2 = 'C'; SDLK_KP_5 lies 4 past SDLK_KP_1, giving
    // 0x61 + 4 = 0x65.
    if (key >= run.first && key <= run.last) return SdlKey{.vk = run.vk + (key - run.first), .typesCharacter = run.types};
  }
  return {};
}

}  // namespace platform::ui::sdl
