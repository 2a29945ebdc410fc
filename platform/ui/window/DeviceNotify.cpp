// Device-change notices: registrations per window, compared on the window's own timer with the
// list the class's source gives.

#include "platform/ui/DeviceNotify.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/ui/Window.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && std::memcmp(a.Data4, b.Data4, 8) == 0;
}

namespace {

// Out of the range programs use for their own timers.
constexpr UINT_PTR kWatchTimer = 0xDE71CE;

struct Registration {
  HWND window = nullptr;
  GUID interfaceClass;
  std::vector<std::string> seen;
  bool listed = false;  // `seen` came from the source
};

struct Source {
  GUID interfaceClass;
  DeviceInterfaceLister lister;
};

struct NotifyTable {
  std::mutex lock;
  uintptr_t next = 0;
  std::map<uintptr_t, Registration> registrations;
  std::vector<Source> sources;
};

NotifyTable& Table() {
  static NotifyTable* table = new NotifyTable;  // outlives every window at exit
  return *table;
}

DeviceInterfaceLister ListerOf(const GUID& interfaceClass) {
  NotifyTable& t = Table();
  std::lock_guard g(t.lock);
  for (const Source& s : t.sources) {
    if (s.interfaceClass == interfaceClass) return s.lister;
  }
  return nullptr;
}

std::optional<std::vector<std::string>> ListNow(const GUID& interfaceClass) {
  const DeviceInterfaceLister lister = ListerOf(interfaceClass);
  if (!lister) return std::nullopt;
  std::optional<std::vector<std::string>> names = lister();
  if (names) std::sort(names->begin(), names->end());
  return names;
}

void SendInterfaceNotice(HWND window, UINT event, const GUID& interfaceClass, const std::string& name) {
  std::vector<char> record(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + name.size() + 1, '\0');
  record.resize(std::max(record.size(), sizeof(DEV_BROADCAST_DEVICEINTERFACE_A)));
  DEV_BROADCAST_DEVICEINTERFACE_A head{};
  head.dbcc_size = static_cast<DWORD>(record.size());
  head.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  head.dbcc_classguid = interfaceClass;
  std::memcpy(record.data(), &head, offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name));
  std::memcpy(record.data() + offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name), name.c_str(), name.size() + 1);
  SendMessageA(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record.data()));
}

void SendNodesChanged() {
  std::vector<HWND> windows;
  const DWORD thread = GetCurrentThreadId();
  struct Search {
    DWORD thread;
    std::vector<HWND>* windows;
  } search{thread, &windows};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (GetWindowThreadProcessId(w, nullptr) == s->thread) s->windows->push_back(w);
        return TRUE_;
      },
      reinterpret_cast<LPARAM>(&search));
  for (HWND w : windows) {
    if (IsWindow(w)) SendMessageA(w, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  }
}

// The window's registrations compared with their class's list now; the notices sent after the
// table is let go, since a window procedure may register or unregister.
void OnWatchTimer(HWND window, UINT, UINT_PTR, DWORD) {
  struct Notice {
    UINT event;
    GUID interfaceClass;
    std::string name;
  };
  std::vector<std::pair<uintptr_t, GUID>> mine;
  {
    NotifyTable& t = Table();
    std::lock_guard g(t.lock);
    for (const auto& [id, r] : t.registrations) {
      if (r.window == window) mine.emplace_back(id, r.interfaceClass);
    }
  }
  if (mine.empty()) {
    KillTimer(window, kWatchTimer);
    return;
  }
  std::vector<Notice> notices;
  bool changed = false;
  for (const auto& [id, interfaceClass] : mine) {
    const std::optional<std::vector<std::string>> now = ListNow(interfaceClass);
    if (!now) continue;
    NotifyTable& t = Table();
    std::lock_guard g(t.lock);
    const auto it = t.registrations.find(id);
    if (it == t.registrations.end()) continue;
    Registration& r = it->second;
    if (r.listed && r.seen != *now) {
      changed = true;
      for (const std::string& name : *now) {
        if (!std::binary_search(r.seen.begin(), r.seen.end(), name)) {
          notices.push_back({DBT_DEVICEARRIVAL, interfaceClass, name});
        }
      }
      for (const std::string& name : r.seen) {
        if (!std::binary_search(now->begin(), now->end(), name)) {
          notices.push_back({DBT_DEVICEREMOVECOMPLETE, interfaceClass, name});
        }
      }
    }
    r.seen = *now;
    r.listed = true;
  }
  // As on Windows: the node change first, then the interfaces.
  if (changed) SendNodesChanged();
  for (const Notice& n : notices) {
    if (IsWindow(window)) SendInterfaceNotice(window, n.event, n.interfaceClass, n.name);
  }
}

}  // namespace

HDEVNOTIFY RegisterDeviceNotificationA(HWND recipient, const void* filter, DWORD flags) {
  return window::GuardCall<HDEVNOTIFY>(nullptr, [&]() -> HDEVNOTIFY {
    if (!IsWindow(recipient)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (filter == nullptr || flags != DEVICE_NOTIFY_WINDOW_HANDLE) {
      SetLastError(DWORD(ERROR_INVALID_PARAMETER));
      return nullptr;
    }
    DEV_BROADCAST_HDR head{};
    std::memcpy(&head, filter, sizeof head);
    if (head.dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE || head.dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_A)) {
      SetLastError(DWORD(ERROR_INVALID_PARAMETER));
      return nullptr;
    }
    DEV_BROADCAST_DEVICEINTERFACE_A wanted{};
    std::memcpy(&wanted, filter, sizeof wanted);
    Registration r;
    r.window = recipient;
    r.interfaceClass = wanted.dbcc_classguid;
    // What is there now is no arrival.
    if (std::optional<std::vector<std::string>> now = ListNow(r.interfaceClass)) {
      r.seen = std::move(*now);
      r.listed = true;
    }
    uintptr_t id = 0;
    {
      NotifyTable& t = Table();
      std::lock_guard g(t.lock);
      id = ++t.next;
      t.registrations[id] = std::move(r);
    }
    SetTimer(recipient, kWatchTimer, kDeviceWatchPeriodMs, &OnWatchTimer);
    return reinterpret_cast<HDEVNOTIFY>(id);
  });
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    NotifyTable& t = Table();
    std::lock_guard g(t.lock);
    if (t.registrations.erase(reinterpret_cast<uintptr_t>(notification)) == 0) {
      SetLastError(DWORD(ERROR_INVALID_HANDLE));
      return FALSE_;
    }
    // The window's timer stops itself when it finds no registration left.
    return TRUE_;
  });
}

void SetDeviceInterfaceSource(const GUID& interfaceClass, DeviceInterfaceLister lister) {
  NotifyTable& t = Table();
  std::lock_guard g(t.lock);
  std::erase_if(t.sources, [&](const Source& s) { return s.interfaceClass == interfaceClass; });
  if (lister) t.sources.push_back({interfaceClass, std::move(lister)});
}

}  // namespace platform::ui
