#pragma once
// Keyboard and mouse-button state without a keyboard. No key is down unless a test or a host program
// presses it; the state is the process's, seen alike by every library of it. Safe from any thread.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::ui {

using SHORT = int16_t;

// Virtual-key codes (Win32 values). Letters and digits are their upper-case ASCII codes.
enum : int {
  VK_LBUTTON = 0x01,
  VK_RBUTTON = 0x02,
  VK_MBUTTON = 0x04,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_NUMPAD0 = 0x60,
  VK_NUMPAD1 = 0x61,
  VK_NUMPAD9 = 0x69,
  VK_F1 = 0x70,
  VK_F12 = 0x7B,
  VK_LSHIFT = 0xA0,
  VK_RSHIFT = 0xA1,
  VK_LCONTROL = 0xA2,
  VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4,
  VK_RMENU = 0xA5,
};

// As Win32: the high bit (the value is negative) while the key is down; bit 0 when it was pressed
// since the last query of that key. A held key repeats, so a key that is down reports 0x8001.
// VK_SHIFT, VK_CONTROL and VK_MENU are down when either of their left or right keys is.
SHORT GetAsyncKeyState(int vk);

// Test control. Pressing marks the key down and pressed; releasing leaves "pressed" for the next query.
void PressKey(int vk);
void ReleaseKey(int vk);
void ReleaseAllKeys();

// "shift", "ctrl"/"control", "alt"/"menu", "home", "end", "lbutton", "f1".."f12", "a".."z", "0".."9" ...
// (case-insensitive); nullopt for an unknown name.
std::optional<int> VirtualKeyFromName(std::string_view name);

// Holds keys down for the lifetime of the object.
class ScopedKeys {
 public:
  ScopedKeys(std::initializer_list<int> keys);
  ~ScopedKeys();
  ScopedKeys(const ScopedKeys&) = delete;
  ScopedKeys& operator=(const ScopedKeys&) = delete;

 private:
  std::vector<int> m_Keys;
};

}  // namespace platform::ui
