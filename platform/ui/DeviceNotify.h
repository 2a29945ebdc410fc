#pragma once
// Device-change notices in the Win32 manner: a window registers for a class of device interfaces
// and gets WM_DEVICECHANGE with DBT_DEVICEARRIVAL (a DEV_BROADCAST_DEVICEINTERFACE_A record naming
// the interface) when one of that class arrives and DBT_DEVICEREMOVECOMPLETE when one goes; every
// top-level window of its thread gets DBT_DEVNODES_CHANGED when the class's list changed.
//
// There is no plug-and-play manager here: the stand-in of a device service says how to list the
// interfaces of its class (SetDeviceInterfaceSource), and the window system compares that list,
// on a timer of each registered window (so on the process clock, in the window's thread), with
// the list it saw before. The notices are sent, as Windows sends them, so the record lives only
// while the window procedure handles it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace platform::ui {

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
};
bool operator==(const GUID& a, const GUID& b);

// The still-image device interface class.
inline constexpr GUID kStillImageInterfaceClass{0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};

// WM_DEVICECHANGE events (wParam).
enum : UINT { DBT_DEVNODES_CHANGED = 0x0007, DBT_DEVICEARRIVAL = 0x8000, DBT_DEVICEREMOVECOMPLETE = 0x8004 };
enum : DWORD { DBT_DEVTYP_DEVICEINTERFACE = 5 };
enum : DWORD { DEVICE_NOTIFY_WINDOW_HANDLE = 0 };

struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};

struct DEV_BROADCAST_DEVICEINTERFACE_A {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  char dbcc_name[1];  // as long as dbcc_size says
};

struct DeviceNotifyObject;
using HDEVNOTIFY = DeviceNotifyObject*;

// `filter` is a DEV_BROADCAST_DEVICEINTERFACE_A of at least its size; only window recipients are
// served. Null (last error ERROR_INVALID_PARAMETER or ERROR_INVALID_WINDOW_HANDLE) otherwise.
HDEVNOTIFY RegisterDeviceNotificationA(HWND recipient, const void* filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

// The interface names of a class now; nothing when they cannot be listed (the notices then wait).
using DeviceInterfaceLister = std::function<std::optional<std::vector<std::string>>()>;
// Set by the stand-in of the class's service (null: none; registrations then get no notices).
void SetDeviceInterfaceSource(const GUID& interfaceClass, DeviceInterfaceLister lister);
// How often a registered window's list is compared.
inline constexpr UINT kDeviceWatchPeriodMs = 250;

}  // namespace platform::ui
