// The still-image instance: the device list and device creation.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "host/sti/Backend.h"
#include "host/sti/StiDevice.h"

namespace sti {

namespace {

void CopyName(char (&to)[STI_MAX_NAME], const std::string& from) {
  const size_t n = std::min(from.size(), STI_MAX_NAME - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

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
    std::lock_guard g(m_Lock);
    try {
      Refresh(type);
    } catch (const m470sim::Unreachable& e) {
      // A device list that could not be had is an error, not a list without devices.
      m_List.clear();
      return e.Result();
    } catch (const std::bad_alloc&) {
      m_List.clear();
      return wire::kStiErrOutOfMemory;
    } catch (...) {
      m_List.clear();
      return wire::kStiErrFail;
    }
    *count = static_cast<uint32_t>(m_List.size());
    *list = m_List.empty() ? nullptr : m_List.data();
    return wire::kStiOk;
  }

  wire::StiResult CreateDevice(const char* internalName, uint32_t, IStiDevice** device, void* outer) override {
    if (!internalName || !device) return wire::kStiErrPointer;
    *device = nullptr;
    if (outer) return wire::kStiErrInvalidArg;
    try {
      std::unique_ptr<m470sim::Port> port = m_Backend.access->Open(internalName);
      if (!port) return wire::kStiErrNoDevice;
      *device = new StiDevice(m_Backend.access, std::move(port), internalName);
      return wire::kStiOk;
    } catch (const m470sim::Unreachable& e) {
      return e.Result();
    } catch (const std::bad_alloc&) {
      return wire::kStiErrOutOfMemory;
    } catch (...) {
      return wire::kStiErrFail;
    }
  }

  wire::StiResult GetSTILaunchInformation(char* deviceName, uint32_t size, uint32_t* eventCode) override {
    if (!deviceName || size == 0) return wire::kStiErrPointer;
    deviceName[0] = '\0';
    if (eventCode) *eventCode = 0;
    const char* launched = std::getenv(STI_LAUNCH_DEVICE_VARIABLE);
    if (!launched || !*launched) return wire::kStiErrFail;
    const size_t length = std::strlen(launched);
    if (length >= size) return wire::kStiErrInvalidArg;
    std::memcpy(deviceName, launched, length + 1);
    return wire::kStiOk;
  }

 private:
  ~StillImage() = default;

  void Refresh(uint32_t type) {
    m_List.clear();
    if (type == STI_DEVICE_TYPE_ALL || type == STI_DEVICE_TYPE_SCANNER) {
      for (const m470sim::DeviceEntry& d : m_Backend.access->Devices()) {
        // A name the record cannot hold whole could open another device: leave it out.
        if (d.internalName.empty() || d.internalName.size() >= STI_MAX_NAME) continue;
        StiDeviceInformation info{};
        info.deviceType = STI_DEVICE_TYPE_SCANNER;
        CopyName(info.internalName, d.internalName);
        CopyName(info.description, d.friendlyName);
        m_List.push_back(info);
      }
    }
  }

  std::atomic<uint32_t> m_Refs{1};
  Backend m_Backend;
  std::mutex m_Lock;
  std::vector<StiDeviceInformation> m_List;
};

}  // namespace

}  // namespace sti

STI_EXPORT wire::StiResult StiCreateInstanceW(void*, uint32_t version, IStillImageW** out, void* outer) {
  if (!out) return wire::kStiErrPointer;
  *out = nullptr;
  if (version != STI_VERSION || outer) return wire::kStiErrInvalidArg;
  try {
    *out = new sti::StillImage(sti::ChooseBackend());
    return wire::kStiOk;
  } catch (const std::bad_alloc&) {
    return wire::kStiErrOutOfMemory;
  } catch (...) {
    return wire::kStiErrFail;
  }
}
