// The system menu of top-level windows (its items, as far as programs change them) and accelerator
// tables. Both are kept in tables of their own; a handle that names no live entry fails the call.

#include "platform/ui/window/Menus.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

constexpr UINT_PTR kScMaximize = 0xF030;

// Separators have id 0 and are found by position alone.
struct MenuItem {
  UINT_PTR id = 0;
  UINT flags = 0;
  std::string text;
};

// One lock guards both maps and the counter. Menus and accelerator tables draw handles from the
// same counter, so a handle of one kind doesn't name an entry of the other. Handles are plain
// numbers, never pointers to follow.
struct MenuTable {
  std::mutex lock;
  std::map<uintptr_t, std::vector<MenuItem>> menus;
  std::map<uintptr_t, std::vector<ACCEL>> accelerators;
  uintptr_t next = 0x00200000;
};

// Allocated once and never freed, so the table stays usable while static objects are being
// destroyed at exit.
MenuTable& Table() {
  static MenuTable* table = new MenuTable;
  return *table;
}

// The pointer leads into the map and holds just as long as the caller keeps the table lock.
std::vector<MenuItem>* FindMenuLocked(MenuTable& t, HMENU menu) {
  auto it = t.menus.find(reinterpret_cast<uintptr_t>(menu));
  return it == t.menus.end() ? nullptr : &it->second;
}

// The item's index, or -1.
int FindItem(const std::vector<MenuItem>& items, UINT item, UINT flags) {
  // Positions count separators too; the search by command below skips them, so id 0 doesn't match
  // one.
  if (flags & MF_BYPOSITION) return item < items.size() ? static_cast<int>(item) : -1;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!(items[i].flags & MF_SEPARATOR) && items[i].id == item) return static_cast<int>(i);
  }
  return -1;
}

// The style decides the items. With no sizing frame and no minimize or maximize box there are
// three: Move, the separator and Close. With all of them there are seven.
std::vector<MenuItem> SystemMenuItems(DWORD style) {
  std::vector<MenuItem> items;
  const bool sizable = (style & WS_THICKFRAME) != 0;
  if (sizable || (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
    items.push_back({.id = SC_RESTORE, .flags = MF_GRAYED, .text = "&Restore"});
  }
  items.push_back({.id = SC_MOVE, .flags = MF_STRING, .text = "&Move"});
  if (sizable) items.push_back({.id = SC_SIZE, .flags = MF_STRING, .text = "&Size"});
  if (style & WS_MINIMIZEBOX) items.push_back({.id = SC_MINIMIZE, .flags = MF_STRING, .text = "Mi&nimize"});
  if (style & WS_MAXIMIZEBOX) items.push_back({.id = kScMaximize, .flags = MF_STRING, .text = "Ma&ximize"});
  items.push_back({.id = 0, .flags = MF_SEPARATOR, .text = ""});
  items.push_back({.id = SC_CLOSE, .flags = MF_STRING, .text = "&Close\tAlt+F4"});
  return items;
}

}  // namespace

namespace window {

bool CloseCommandEnabled(HWND handle) {
  HMENU menu;
  {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = FindLocked(s, handle);
    if (!w) return false;
    // Copies the handle and lets the state lock go before the table lock is taken.
    menu = w->systemMenu;
  }
  // A window whose menu was never fetched, or was reverted, has the default one, in which Close is
  // enabled.
  if (!menu) return true;
  MenuTable& t = Table();
  std::lock_guard g(t.lock);
  const auto* items = FindMenuLocked(t, menu);
  if (!items) return true;
  const int i = FindItem(*items, SC_CLOSE, MF_BYCOMMAND);
  // Removing the Close item disables the command just as graying it does.
  return i >= 0 && !((*items)[size_t(i)].flags & (MF_GRAYED | MF_DISABLED));
}

void FreeSystemMenu(HMENU menu) {
  MenuTable& t = Table();
  std::lock_guard g(t.lock);
  t.menus.erase(reinterpret_cast<uintptr_t>(menu));
}

}  // namespace window

HMENU GetSystemMenu(HWND handle, BOOL revert) {
  return window::GuardCall<HMENU>(nullptr, [&]() -> HMENU {
    window::State& s = window::GetState();
    std::lock_guard g(s.lock);
    window::Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return nullptr;
    MenuTable& t = Table();
    // The table lock is taken inside the state lock. Code that needs both must keep this order, or
    // two threads could block each other.
    std::lock_guard tg(t.lock);
    // Reverting discards the changed items and returns null. The old handle is dead from here on;
    // the next call without revert builds a new menu under a new handle.
    if (revert) {
      if (w->systemMenu) t.menus.erase(reinterpret_cast<uintptr_t>(w->systemMenu));
      w->systemMenu = nullptr;
      window::InvalidateFrameLocked(s, *w);
      return nullptr;
    }
    // Built on first request, from the style the window has at that moment; later style changes
    // don't alter an existing menu.
    if (!w->systemMenu || !FindMenuLocked(t, w->systemMenu)) {
      t.next += 0x10;
      w->systemMenu = reinterpret_cast<HMENU>(t.next);
      t.menus[t.next] = SystemMenuItems(w->style);
    }
    return w->systemMenu;
  });
}

BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    MenuTable& t = Table();
    std::lock_guard g(t.lock);
    auto* items = FindMenuLocked(t, menu);
    if (!items) return FALSE_;
    const int i = FindItem(*items, item, flags);
    if (i < 0) return FALSE_;
    // Items after this one move up, so a caller removing several by position should go from the
    // highest down.
    items->erase(items->begin() + i);
    return TRUE_;
  });
}

// Items have no submenus here, so there is nothing more to destroy than RemoveMenu takes out.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) { return RemoveMenu(menu, item, flags); }

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  return window::GuardCall<BOOL>(-1, [&]() -> BOOL {
    MenuTable& t = Table();
    std::lock_guard g(t.lock);
    auto* items = FindMenuLocked(t, menu);
    if (!items) return -1;
    const int i = FindItem(*items, item, flags);
    if (i < 0) return -1;
    MenuItem& m = (*items)[size_t(i)];
    // The previous state is the return value: 0 for an enabled item, MF_GRAYED for the Restore
    // item of a new system menu. A missing menu or item gives -1, to keep it apart from 0.
    const UINT previous = m.flags & (MF_GRAYED | MF_DISABLED);
    // Replaces just the two state bits, so a separator or other type flag survives.
    m.flags = (m.flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(previous);
  });
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    MenuTable& t = Table();
    std::lock_guard g(t.lock);
    auto* items = FindMenuLocked(t, menu);
    if (!items) return FALSE_;
    // Text that is really a small integer in pointer form must not be read as a string, so it is
    // stored as empty.
    items->push_back(
        {.id = (flags & MF_SEPARATOR) ? 0 : id, .flags = flags, .text = text && !IS_INTRESOURCE(text) ? text : ""});
    return TRUE_;
  });
}

int GetMenuItemCount(HMENU menu) {
  return window::GuardCall<int>(-1, [&]() -> int {
    MenuTable& t = Table();
    std::lock_guard g(t.lock);
    const auto* items = FindMenuLocked(t, menu);
    return items ? static_cast<int>(items->size()) : -1;
  });
}

UINT GetMenuItemID(HMENU menu, int position) {
  return window::GuardCall<UINT>(0xFFFFFFFF, [&]() -> UINT {
    MenuTable& t = Table();
    std::lock_guard g(t.lock);
    const auto* items = FindMenuLocked(t, menu);
    // A separator inside the range yields its id, 0; a bad position or handle yields 0xFFFFFFFF.
    if (!items || position < 0 || size_t(position) >= items->size()) return 0xFFFFFFFF;
    return static_cast<UINT>((*items)[size_t(position)].id);
  });
}

BOOL DrawMenuBar(HWND handle) { return RedrawWindow(handle, nullptr, nullptr, RDW_FRAME); }

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) {
  return window::GuardCall<HACCEL>(nullptr, [&]() -> HACCEL {
    if (!entries || count <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    MenuTable& t = Table();
    std::lock_guard g(t.lock);
    t.next += 0x10;
    // The entries are copied, so the caller may free its array after the call.
    t.accelerators[t.next] = std::vector<ACCEL>(entries, entries + count);
    return reinterpret_cast<HACCEL>(t.next);
  });
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    MenuTable& t = Table();
    std::lock_guard g(t.lock);
    return t.accelerators.erase(reinterpret_cast<uintptr_t>(table)) ? TRUE_ : FALSE_;
  });
}

int TranslateAcceleratorA(HWND handle, HACCEL table, MSG* msg) {
  return window::GuardCall<int>(0, [&]() -> int {
    if (!msg || !IsWindow(handle)) return 0;
    const UINT m = msg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_CHAR && m != WM_SYSCHAR) return 0;
    std::vector<ACCEL> entries;
    {
      MenuTable& t = Table();
      std::lock_guard g(t.lock);
      auto it = t.accelerators.find(reinterpret_cast<uintptr_t>(table));
      if (it == t.accelerators.end()) return 0;
      // Copied so that the table lock is free during what follows. GetKeyState takes the state
      // lock, which would reverse the order used in GetSystemMenu, and the WM_COMMAND handler may
      // itself change menus or destroy this table.
      entries = it->second;
    }
    const bool shift = GetKeyState(VK_SHIFT) & 0x8000;
    const bool control = GetKeyState(VK_CONTROL) & 0x8000;
    const bool alt = GetKeyState(VK_MENU) & 0x8000;
    for (const ACCEL& a : entries) {
      const bool virtualKey = a.fVirt & FVIRTKEY;
      if (virtualKey) {
        if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN) continue;
        if (msg->wParam != a.key) continue;
        // Modifiers must match exactly: an entry for Ctrl+S doesn't fire on Ctrl+Shift+S.
        if (bool(a.fVirt & FSHIFT) != shift || bool(a.fVirt & FCONTROL) != control || bool(a.fVirt & FALT) != alt)
          continue;
      } else {
        if (m != WM_CHAR && m != WM_SYSCHAR) continue;
        // Character entries compare Alt alone, since Shift and Control are already part of the
        // character: Ctrl+C arrives as 3.
        if (msg->wParam != a.key || bool(a.fVirt & FALT) != alt) continue;
      }
      // The 1 in the high word tells the handler that the command came from an accelerator. It is
      // sent, not posted, so the command has run by the time this returns; the first matching
      // entry wins.
      SendMessageA(handle, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
      return 1;
    }
    return 0;
  });
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return window::GuardCall<BOOL>(
      FALSE_, [&]() -> BOOL { return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE_ : FALSE_; });
}

void InitCommonControls() {}

}  // namespace platform::ui
