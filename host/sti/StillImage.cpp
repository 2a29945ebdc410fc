// The still-image instance: the device list and device creation.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "host/sti/Backend.h"
#include "host/sti/DeviceRegistry.h"
#include "host/sti/StiDevice.h"

namespace sti {

namespace {

// The instance's one error boundary: what `work` throws becomes the still-image result a caller
// gets (an unreachable simulator its own, no memory, anything else a failure).
template <typename Work>
wire::StiResult Guarded(Work&& work) {
  try {
    return work();
  } catch (const m470sim::Unreachable& e) {
    return e.Result();
  } catch (const std::bad_alloc&) {
    return wire::kStiErrOutOfMemory;
  } catch (...) {
    return wire::kStiErrFail;
  }
}

// Cuts at 127 characters to leave room for the terminator. ListNow drops internal names that long
// or longer than the field, so only a description can really be cut.
void CopyName(char (&to)[STI_MAX_NAME], const std::string& from) {
  const size_t n = std::min(from.size(), STI_MAX_NAME - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// GetDeviceList fills m_List and hands out a pointer into it. The calls that take a device name
// list the devices afresh into a local instead, so they neither need an earlier GetDeviceList nor
// disturb a list the caller is still reading. Opened devices are separate objects with their own
// reference count.
class StillImage final : public IStillImageW {
 public:
  explicit StillImage(Backend backend) : m_Backend(std::move(backend)) {}

  uint32_t AddRef() override { return ++m_Refs; }
  uint32_t Release() override {
    const uint32_t left = --m_Refs;
    if (left == 0) delete this;
    return left;
  }

  wire::StiResult GetDeviceList(uint32_t type, uint32_t, uint32_t* count, const StiDeviceInformation** list) override {
    if (!count || !list) return wire::kStiErrPointer;
    *count = 0;
    *list = nullptr;
    // Held while the list is rebuilt and its address taken, but not while the caller reads it: a
    // GetDeviceList from another thread on this instance ends the earlier pointer's validity.
    std::lock_guard g(m_Lock);
    const wire::StiResult refreshed = Guarded([&] {
      Refresh(type);
      return wire::kStiOk;
    });
    if (refreshed != wire::kStiOk) {
      // A device list that could not be had is an error, not a list without devices.
      m_List.clear();
      return refreshed;
    }
    *count = static_cast<uint32_t>(m_List.size());
    *list = m_List.empty() ? nullptr : m_List.data();
    return wire::kStiOk;
  }

  wire::StiResult CreateDevice(const char* internalName, uint32_t, IStiDevice** device, void* outer) override {
    if (!internalName || !device) return wire::kStiErrPointer;
    *device = nullptr;
    if (outer) return wire::kStiErrInvalidArg;
    return Guarded([&] {
      // The new device gets its own shared pointer to the access, so it does not depend on this
      // instance's copy. It starts with one reference, which belongs to the caller.
      std::unique_ptr<m470sim::Port> port = m_Backend.access->Open(internalName);
      if (!port) return wire::kStiErrNoDevice;
      *device = new StiDevice(m_Backend.access, std::move(port), internalName);
      return wire::kStiOk;
    });
  }

  wire::StiResult GetSTILaunchInformation(char* deviceName, uint32_t size, uint32_t* eventCode) override {
    if (!deviceName || size == 0) return wire::kStiErrPointer;
    deviceName[0] = '\0';
    if (eventCode) *eventCode = 0;
    const char* launched = std::getenv(STI_LAUNCH_DEVICE_VARIABLE);
    // An empty variable counts the same as one that is not set.
    if (!launched || !*launched) return wire::kStiErrFail;
    const size_t length = std::strlen(launched);
    // The terminator must fit too: with size 5 a four-character name is copied, while a
    // five-character one is refused and leaves deviceName empty.
    if (length >= size) return wire::kStiErrInvalidArg;
    std::memcpy(deviceName, launched, length + 1);
    return wire::kStiOk;
  }

  wire::StiResult GetDeviceInfo(const char* internalName, StiDeviceInformation* info) override {
    if (!internalName || !info) return wire::kStiErrPointer;
    return WithDevice(internalName, [&](const StiDeviceInformation& listed, size_t) {
      *info = listed;
      return wire::kStiOk;
    });
  }

  wire::StiResult GetDeviceValue(const char* internalName, const char* valueName, uint32_t* type, uint8_t* data,
                                 uint32_t* size) override {
    // `data` may be null here, as that asks for the type and size only.
    if (!internalName || !valueName || !size) return wire::kStiErrPointer;
    return WithDevice(internalName, [&](const StiDeviceInformation&, size_t place) {
      // The key follows from the device's place in the list read during this call, not from its
      // name.
      return ReadDeviceValue(DeviceKeyOf(place), valueName, type, data, size);
    });
  }

  wire::StiResult SetDeviceValue(const char* internalName, const char* valueName, uint32_t type, const uint8_t* data,
                                 uint32_t size) override {
    if (!internalName || !valueName) return wire::kStiErrPointer;
    return WithDevice(internalName, [&](const StiDeviceInformation&, size_t place) {
      return WriteDeviceValue(DeviceKeyOf(place), valueName, type, data, size);
    });
  }

  wire::StiResult RegisterLaunchApplication(const char* appName, const char* commandLine) override {
    std::vector<std::string> keys;
    // An empty device list is no error at this point; RegisterLaunch then gets no keys.
    if (const wire::StiResult listed = DeviceKeys(&keys); listed != wire::kStiOk) return listed;
    return RegisterLaunch(keys, appName, commandLine);
  }

  wire::StiResult UnregisterLaunchApplication(const char* appName) override {
    std::vector<std::string> keys;
    if (const wire::StiResult listed = DeviceKeys(&keys); listed != wire::kStiOk) return listed;
    return UnregisterLaunch(keys, appName);
  }

  wire::StiResult RefreshDeviceBus(const char* internalName) override {
    if (!internalName) return wire::kStiErrPointer;
    // The lookup itself reads the devices again, so there is nothing left to do. m_List stays as
    // it is, and a list handed out earlier remains valid.
    return WithDevice(internalName, [](const StiDeviceInformation&, size_t) { return wire::kStiOk; });
  }

 private:
  ~StillImage() = default;

  // The devices as the back end lists them now. A name the record cannot hold whole could open
  // another device: it is left out.
  static std::vector<StiDeviceInformation> ListNow(m470sim::Access& access) {
    std::vector<StiDeviceInformation> list;
    for (const m470sim::DeviceEntry& d : access.Devices()) {
      // 127 characters still fit with their terminator; 128 do not. Skipped entries take no place,
      // so changing this filter or the order shifts the registry keys of the devices behind.
      if (d.internalName.empty() || d.internalName.size() >= STI_MAX_NAME) continue;
      // Zeroed first, so the bytes behind both strings are zero in the records callers copy.
      StiDeviceInformation info{};
      info.deviceType = STI_DEVICE_TYPE_SCANNER;
      CopyName(info.internalName, d.internalName);
      CopyName(info.description, d.friendlyName);
      list.push_back(info);
    }
    return list;
  }

  // Called with m_Lock held. A type other than these two gives an empty list and still succeeds.
  // As the list is cleared first, a listing that throws leaves no old entries.
  void Refresh(uint32_t type) {
    m_List.clear();
    if (type == STI_DEVICE_TYPE_ALL || type == STI_DEVICE_TYPE_SCANNER) m_List = ListNow(*m_Backend.access);
  }

  // Runs `work` with the listed device of this name and its place in the list (which names its
  // registry key); kStiErrNoDevice when it is not listed.
  template <typename Work>
  wire::StiResult WithDevice(const char* internalName, Work&& work) {
    return Guarded([&]() -> wire::StiResult {
      // Not filtered by type, so that a place means the same device key here as in DeviceKeys.
      const std::vector<StiDeviceInformation> list = ListNow(*m_Backend.access);
      for (size_t place = 0; place < list.size(); ++place) {
        // The name must match exactly, case included, and the first match is taken.
        if (std::strcmp(list[place].internalName, internalName) == 0) return work(list[place], place);
      }
      return wire::kStiErrNoDevice;
    });
  }

  // Appends the keys for places 0 to count - 1, the same numbering WithDevice hands to its work.
  wire::StiResult DeviceKeys(std::vector<std::string>* keys) {
    return Guarded([&] {
      const size_t count = ListNow(*m_Backend.access).size();
      for (size_t place = 0; place < count; ++place) keys->push_back(DeviceKeyOf(place));
      return wire::kStiOk;
    });
  }

  std::atomic<uint32_t> m_Refs{1};
  Backend m_Backend;
  // Guards m_List only; m_Backend is set by the constructor and not changed afterwards.
  std::mutex m_Lock;
  std::vector<StiDeviceInformation> m_List;
};

}  // namespace

}  // namespace sti

STI_EXPORT wire::StiResult StiCreateInstanceW(void*, uint32_t version, IStillImageW** out, void* outer) {
  if (!out) return wire::kStiErrPointer;
  *out = nullptr;
  if (version != STI_VERSION || outer) return wire::kStiErrInvalidArg;
  // The back end is chosen inside the guard, so a failure there becomes a result and *out stays
  // null.
  return sti::Guarded([&] {
    *out = new sti::StillImage(sti::ChooseBackend());
    return wire::kStiOk;
  });
}
