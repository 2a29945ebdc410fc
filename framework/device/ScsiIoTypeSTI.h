#pragma once
// The still-image side of the STI transport: the service instance, its device records, the one
// device opened, its lock, and command blocks sent through escape 1 in the flat form (our
// addresses are 64-bit, so no request carries a pointer to the driver). Calls are serialised.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/device/SDKDevC.h"
#include "host/sti/Sti.h"
#include "platform/memory/PageAllocator.h"

// A command for the device: what the transport fills for each escape.
struct SDKStiRequest {
  uint32_t direction = 0;  // 0 none, 1 in, 2 out, 3 set the sense length
  std::array<uint8_t, 10> cdb{};
  uint16_t cdbLength = 0;
  uint32_t dataLength = 0;
  uint8_t* data = nullptr;          // data in is written here, data out read from here
  SDKStatusBlock* status = nullptr; // filled from the reply
};

class ScsiIoTypeSTI {
 public:
  static constexpr uint32_t kDefaultLockTimeoutMs = 5000;

  // Creates the service instance and records its devices: only the one whose event started this
  // process when it is listed, else all in list order. Without the service nothing is recorded.
  ScsiIoTypeSTI();
  ~ScsiIoTypeSTI();
  ScsiIoTypeSTI(const ScsiIoTypeSTI&) = delete;
  ScsiIoTypeSTI& operator=(const ScsiIoTypeSTI&) = delete;

  bool HasService() const { return m_Image != nullptr; }
  // The service is there but its device does not answer it (the connection to the device is lost):
  // nothing is recorded, and that is no missing name.
  bool DeviceUnreachable() const { return m_ListResult == wire::kStiErrNotConnected; }
  const std::vector<SDKStiDeviceRecord>& GetRecords() const { return m_Records; }

  void SetDeviceName(std::string_view internalName);
  std::string GetDeviceName() const;
  bool IsDeviceSelected() const;
  void MarkDeviceFound();
  bool DeviceFound() const;

  void OpenDevice();
  void CloseDevice();
  bool IsOpen() const;
  // True when locked (also without the service, without an open device, or when already locked).
  bool LockDevice(uint32_t timeoutMs);
  void UnlockDevice();
  bool IsLocked() const;

  // Sends one command. The status block is filled only from a reply of exactly the expected size;
  // data in only then. The escape's result: kStiErrNotConnected without an open device,
  // kStiErrInvalidArg for a request that cannot be sent, kStiErrFail for a reply of another size.
  wire::StiResult ExecScsi(const SDKStiRequest& request);
  // The device's answer to the large-transfer query, kept until the next open.
  bool SupportsLargeTransfers();
  // Any other escape (the command time-out); kStiErrNotConnected without an open device.
  wire::StiResult Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize, uint32_t* returned);

  void SetLockTimeout(uint32_t milliseconds);
  uint32_t GetLockTimeout() const;

 private:
  void CloseLocked();

  mutable std::mutex m_Gate;
  IStillImageW* m_Image = nullptr;
  IStiDevice* m_Device = nullptr;
  std::vector<SDKStiDeviceRecord> m_Records;
  wire::StiResult m_ListResult = wire::kStiOk;
  std::string m_Name;
  bool m_NameChanged = false;
  bool m_Selected = false;
  bool m_Found = false;
  bool m_Locked = false;
  std::optional<bool> m_LargeTransfers;
  // The escape's request and reply bytes, kept between commands: a page's READs then neither
  // clear nor fault in fresh memory every time. They only grow, without clearing, in page memory
  // the process keeps (a transport opened again takes the memory the last one touched).
  using EscapeBytes = std::vector<uint8_t, platform::memory::PageAllocator<uint8_t>>;
  EscapeBytes m_RequestBytes;
  EscapeBytes m_ReplyBytes;
  uint32_t m_LockTimeoutMs = kDefaultLockTimeoutMs;
};
