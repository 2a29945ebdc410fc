#pragma once
// The framework's device interface: initialising a transport, listing and selecting devices,
// judging command outcomes, locking the device, and a reference count that holds the device
// locked while anyone uses it.
//
// The transports (SDKScsiC, SDKSTIPassthroughC) implement it. A driver composes a transport and
// replaces the operations it decides itself (the command time-out, matching a device, accepting an
// STI device, judging errors, locking) by deriving a device class from the transport whose
// overrides forward to the driver: the transport calls those operations virtually, so the
// driver's answers take effect inside its enumeration and its command execution as well.
//
// Errors are thrown as negative int32_t codes.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// One device the still-image service lists.
struct SDKStiDeviceRecord {
  std::string description;   // the friendly name, e.g. "TARVO M-470 USB"
  std::string internalName;  // unique; its last four characters name it ("STI - 0001")
};

// How one command ended: the status word of the STI driver, or the status byte and the adapter's
// and target's status of an ASPI request, with the sense bytes that came with it.
struct SDKStatusBlock {
  uint32_t status = 0;
  uint8_t adapterStatus = 0;
  uint8_t targetStatus = 0;
  std::array<uint8_t, 64> sense{};
};

class SDKDevC {
 public:
  SDKDevC() = default;
  virtual ~SDKDevC() = default;
  SDKDevC(const SDKDevC&) = delete;
  SDKDevC& operator=(const SDKDevC&) = delete;

  virtual void Initialize(uint32_t flags);
  virtual void Terminate();
  virtual void RescanBus();
  virtual void SelectDevice(std::string_view name);
  virtual void CloseDevice();
  // Returns the previous time-out (the default keeps none and returns the argument).
  virtual int32_t SetTimeout(int32_t milliseconds);
  virtual void StartEnum();
  // The next device: true with its name and description. The default lists only "None" (the
  // simulated connection), once.
  virtual bool NextDevice(std::string* name, std::string* description);
  // Whether the device's INQUIRY data matches the hex text under the mask text ('1' compares a
  // byte), over `length` bytes.
  virtual bool Match(std::string_view hex, std::string_view mask, int32_t length);
  // Whether the driver takes this STI device. The default takes none.
  virtual bool AcceptStiDevice(const SDKStiDeviceRecord& record);
  // The default reads zeros and returns 0.
  virtual int32_t ReadData(uint8_t* buffer, int32_t length);
  virtual void SendData(const uint8_t* buffer, int32_t length);
  // Judges a command: a code of 0 or above is returned, a negative one thrown; transports judge
  // the status block too.
  virtual int32_t CheckError(int32_t code, const SDKStatusBlock* block);
  // The driver that owns the device (an SDKDriverBaseC), or null: the transports show their
  // messages in its language.
  virtual void* SetUserPointer(void* pointer);
  virtual uint32_t GetAspiVersion();
  virtual uint32_t SaveAddress();
  virtual void RestoreAddress();
  virtual int32_t SetScanActive(int32_t flag);
  // Counts one more user and locks the device (every time; the lock is given back when the count
  // returns to zero). When locking throws, the count is as before.
  virtual void AddRef();
  virtual void LockDevice();
  virtual void UnlockDevice();

  // One user less; at zero the device is unlocked. Below zero throws ERR_DEVICE_REFCOUNT and leaves
  // the count at zero.
  void Release();
  bool IsSimulated() const { return m_Simulated.load(); }
  void* GetUserPointer() const { return m_UserPointer.load(); }
  int32_t GetRefCount() const;

  // The driver sets this while it builds its list of devices to choose from: the enumeration then
  // names devices without probing them and does not switch to the simulated device.
  void SetBuildingDeviceList(bool building) { m_BuildingDeviceList.store(building); }
  bool IsBuildingDeviceList() const { return m_BuildingDeviceList.load(); }

 protected:
  void SetSimulated(bool simulated) { m_Simulated.store(simulated); }

 private:
  std::atomic<void*> m_UserPointer{nullptr};
  std::atomic<bool> m_Simulated{false};
  mutable std::recursive_mutex m_Section;  // the count and the lock calls
  int32_t m_RefCount = 0;
  bool m_EnumDone = false;
  std::atomic<bool> m_BuildingDeviceList{false};
};
