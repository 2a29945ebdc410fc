/*
 * Keeps a process-wide table of virtual keys in two arrays of atomic flags: one for keys down now,
 * one for presses not yet queried. PressKey and ReleaseKey write them, ScopedKeys pairs the two
 * over a scope, and GetAsyncKeyState reads them and uses up the press flag. Left and right
 * modifiers are tied to their generic key partly when pressed and partly when queried.
 */
#include "platform/ui/KeyState.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <string>

namespace platform::ui {

namespace {

constexpr int kKeys = 256;

std::array<std::atomic<bool>, kKeys> g_down{};
std::array<std::atomic<bool>, kKeys> g_pressed{};

struct KeyName {
  const char* name;
  int vk;
};
constexpr KeyName kKeyNames[] = {
    {"lbutton", VK_LBUTTON}, {"rbutton", VK_RBUTTON},   {"mbutton", VK_MBUTTON},   {"back", VK_BACK},
    {"backspace", VK_BACK},  {"tab", VK_TAB},           {"return", VK_RETURN},     {"enter", VK_RETURN},
    {"shift", VK_SHIFT},     {"ctrl", VK_CONTROL},      {"control", VK_CONTROL},   {"alt", VK_MENU},
    {"menu", VK_MENU},       {"escape", VK_ESCAPE},     {"esc", VK_ESCAPE},        {"space", VK_SPACE},
    {"pageup", VK_PRIOR},    {"prior", VK_PRIOR},       {"pagedown", VK_NEXT},     {"next", VK_NEXT},
    {"end", VK_END},         {"home", VK_HOME},         {"left", VK_LEFT},         {"up", VK_UP},
    {"right", VK_RIGHT},     {"down", VK_DOWN},         {"insert", VK_INSERT},     {"delete", VK_DELETE},
    {"lshift", VK_LSHIFT},   {"rshift", VK_RSHIFT},     {"lctrl", VK_LCONTROL},    {"lcontrol", VK_LCONTROL},
    {"rctrl", VK_RCONTROL},  {"rcontrol", VK_RCONTROL}, {"lalt", VK_LMENU},        {"lmenu", VK_LMENU},
    {"ralt", VK_RMENU},      {"rmenu", VK_RMENU},
};

// A generic modifier and its left and right keys.
struct Sides {
  int generic, left, right;
};
constexpr Sides kSides[] = {
    {VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
    {VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
    {VK_MENU, VK_LMENU, VK_RMENU},
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Code 0 is excluded as well as codes past the table; callers test this before indexing, as Down
// does not.
bool Valid(int vk) { return vk > 0 && vk < kKeys; }

bool Down(int vk) { return g_down[vk].load(); }

}  // namespace

std::optional<int> VirtualKeyFromName(std::string_view name) {
  std::string lower;
  for (const char c : name) lower += Lower(c);
  for (const auto& k : kKeyNames) {
    if (lower == k.name) return k.vk;
  }
  if (lower.size() == 1 && ((lower[0] >= 'a' && lower[0] <= 'z') || (lower[0] >= '0' && lower[0] <= '9'))) {
    return lower[0] >= 'a' ? lower[0] - 'a' + 'A' : lower[0];
  }
  // A lone "f" was already taken as the letter above. At most two digits are accepted, which keeps
  // atoi in range; "f12" gives 0x70 + 12 - 1 = 0x7B, while "f13" is unknown.
  if (lower.size() >= 2 && lower[0] == 'f') {
    const std::string digits = lower.substr(1);
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 2) {
      const int n = std::atoi(digits.c_str());
      if (n >= 1 && n <= 12) return VK_F1 + n - 1;
    }
  }
  return std::nullopt;
}

SHORT GetAsyncKeyState(int vk) {
  if (!Valid(vk)) return 0;
  bool down = Down(vk);
  // Read and cleared in one atomic step, so two threads querying at once cannot both see the same
  // press. Only the queried code's flag is cleared: asking for VK_SHIFT leaves that of VK_LSHIFT
  // set.
  bool pressed = g_pressed[vk].exchange(false);
  // The generic key's down state is worked out from its sides at each query, so releasing one
  // Shift while the other is held still reports VK_SHIFT as down.
  for (const auto& s : kSides) {
    if (s.generic != vk) continue;
    down = down || Down(s.left) || Down(s.right);
  }
  if (!down && !pressed) return 0;
  // A held key repeats, which sets "pressed since the last query" again.
  return static_cast<SHORT>((down ? 0x8000 : 0) | 0x0001);
}

void PressKey(int vk) {
  if (!Valid(vk)) return;
  g_down[vk].store(true);
  g_pressed[vk].store(true);
  // The generic key gets its own press flag, so a tap of VK_LSHIFT that ends before the query
  // still makes VK_SHIFT report 0x0001.
  for (const auto& s : kSides) {
    if (s.left == vk || s.right == vk) g_pressed[s.generic].store(true);
  }
}

// The press flag stays set, so a key pressed and released between two queries is still noticed
// once.
void ReleaseKey(int vk) {
  if (Valid(vk)) g_down[vk].store(false);
}

void ReleaseAllKeys() {
  for (int vk = 0; vk < kKeys; ++vk) {
    g_down[vk].store(false);
    g_pressed[vk].store(false);
  }
}

// Keys go down in list order and come up in the same order in the destructor.
ScopedKeys::ScopedKeys(std::initializer_list<int> keys) : m_Keys(keys) {
  for (const int vk : m_Keys) PressKey(vk);
}

ScopedKeys::~ScopedKeys() {
  for (const int vk : m_Keys) ReleaseKey(vk);
}

}  // namespace platform::ui
