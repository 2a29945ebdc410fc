#pragma once
// The bus behind libwnaspi32: adapters, the still-image devices placed at target addresses, the
// commands a host stalls, and the transfer buffers handed out. One per process.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/sti/Aspi.h"
#include "host/sti/Sti.h"

namespace aspi {

using Address = std::tuple<uint8_t, uint8_t, uint8_t>;  // adapter, target, LUN

class Bus {
 public:
  static Bus& Instance();

  uint32_t SupportInfo();
  uint8_t Send(void* request);
  bool GetBuffer(AspiBuffer* buffer);
  bool FreeBuffer(AspiBuffer* buffer);
  uint64_t FileVersion();

  void Reset();
  void SetAdapters(uint32_t count, const AspiHostAdapter* adapters);
  bool PlaceDevice(const Address& address, const std::string& internalName);
  void SetFileVersion(uint64_t version);
  void SetBufferLimit(uint32_t bytes);
  void Stall(bool on);
  uint32_t CompleteStalled();
  uint32_t PendingCount();
  uint32_t TargetTimeout(const Address& address);
  uint32_t RescanCount(uint8_t adapter);

 private:
  struct Releaser {
    void operator()(IStillImageW* p) const { p->Release(); }
    void operator()(IStiDevice* p) const { p->Release(); }
  };
  using ImagePtr = std::unique_ptr<IStillImageW, Releaser>;
  using DevicePtr = std::unique_ptr<IStiDevice, Releaser>;

  Bus();
  ~Bus();

  // All with m_Lock held.
  void ResetLocked();
  void ScanLocked();
  const AspiHostAdapter* AdapterLocked(uint8_t adapter) const;
  void InquiryLocked(AspiAdapterInquiry& inquiry);
  void ExecuteLocked(AspiExecute& request);
  void AbortLocked(AspiAbort& abort);
  IStiDevice* DeviceLocked(const Address& address);
  // One command in the flat form: the device's status word and sense, or nullopt with the reason
  // in `adapterStatus` / `targetStatus` when it did not go through.
  std::optional<uint32_t> SendLocked(IStiDevice& device, const uint8_t* cdb, uint8_t cdbLength, uint8_t direction,
                                     uint8_t* data, uint32_t dataLength, uint8_t& targetStatus);
  static void Finish(AspiExecute& request, uint8_t status);

  std::mutex m_Lock;
  std::vector<AspiHostAdapter> m_Adapters;
  std::vector<std::pair<Address, std::string>> m_Placed;  // a host's placement; empty: automatic
  std::map<Address, std::string> m_Devices;                // the bus as last scanned
  std::map<Address, DevicePtr> m_Open;
  ImagePtr m_Image;
  bool m_Scanned = false;
  uint64_t m_Version = 0;
  uint32_t m_BufferLimit = 0;
  bool m_Stall = false;
  std::vector<AspiExecute*> m_Pending;
  std::map<Address, uint32_t> m_Timeouts;
  std::array<uint32_t, 256> m_Rescans{};
  std::set<uint8_t*> m_Buffers;
};

}  // namespace aspi
