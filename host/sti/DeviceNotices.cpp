// The still-image service's part in device-change notices: the window system asks it which
// still-image devices are there, so a window registered for the class hears of arrivals (a device
// that restarts leaves the list and comes back).

#include <optional>
#include <string>
#include <vector>

#include "host/sti/Backend.h"
#include "platform/ui/DeviceNotify.h"

namespace sti {

namespace {

std::optional<std::vector<std::string>> ListStillImageDevices() {
  try {
    const Backend backend = ChooseBackend();
    if (!backend.access) return std::nullopt;
    std::vector<std::string> names;
    for (const m470sim::DeviceEntry& d : backend.access->Devices()) names.push_back(d.internalName);
    return names;
  } catch (...) {
    // Not reachable now: no notice either way.
    return std::nullopt;
  }
}

// Set while this library is loaded: the window system never calls into it after it is gone.
struct Registration {
  Registration() {
    platform::ui::SetDeviceInterfaceSource(platform::ui::kStillImageInterfaceClass, &ListStillImageDevices);
  }
  ~Registration() { platform::ui::SetDeviceInterfaceSource(platform::ui::kStillImageInterfaceClass, nullptr); }
} g_Registration;

}  // namespace

}  // namespace sti
