#pragma once
// The STI transport: command blocks to a still-image device through its escape, with the ASPI
// transport behind it for devices named "SCSI ...". This is the device part a driver uses.
//
// Devices are named "STI - " and the last four characters of their internal name; "None" is the
// simulated device, whose reads give zeros. Each command holds a device reference (and so the
// device lock) while it runs; a status other than good is followed by one automatic REQUEST SENSE
// whose bytes GetSense hands out, and the status then judged by CheckError (-4561 for a failed
// command: the sense says why).
//
// The status word is reset before every command, so that a command whose escape fails, or whose
// reply has the wrong size, is never taken for a success. A command without an opened device
// reports ERR_NO_DEVICE (except on the simulated device).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/device/SDKScsiC.h"

class ScsiIoTypeSTI;

class SDKSTIPassthroughC : public SDKScsiC {
 public:
  static constexpr uint32_t kDefaultLockTimeoutMs = 1000;
  static constexpr uint32_t kMaxSenseLength = 64;
  static constexpr std::string_view kNamePrefix = "STI - ";

  SDKSTIPassthroughC();
  ~SDKSTIPassthroughC() override;

  void Initialize(uint32_t flags) override;
  void Terminate() override;
  void RescanBus() override;
  void SelectDevice(std::string_view name) override;
  void CloseDevice() override;
  int32_t SetTimeout(int32_t milliseconds) override;
  void StartEnum() override;
  bool NextDevice(std::string* name, std::string* description) override;
  bool Match(std::string_view hex, std::string_view mask, int32_t length) override;
  int32_t ReadData(uint8_t* buffer, int32_t length) override;
  void SendData(const uint8_t* buffer, int32_t length) override;
  int32_t CheckError(int32_t code, const SDKStatusBlock* block) override;
  void LockDevice() override;
  void UnlockDevice() override;
  bool AllocTransferBuffer(uint32_t size) override;

  void Execute(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t length, uint32_t direction) override;
  // Execute with the command length taken from the operation code.
  virtual void ExecuteAuto(const uint8_t* cdb, uint8_t* data, uint32_t length, uint32_t direction);

  // The sense bytes of the last command (at most 64, the block's length).
  void GetSense(SDKCmdC& block) override;
  void Inquiry(uint32_t length) override;
  // Also tells the device's driver, for a length other than 14.
  void SetSenseLength(uint32_t value) override;
  void SetLockTimeout(uint32_t milliseconds);
  uint32_t GetLockTimeout() const { return m_LockTimeoutMs; }

  // Whether the opened device allows large transfers (8 MB instead of 64 KB per command).
  bool SupportsLargeTransfers();
  // An escape of the driver's own (the command time-out); kStiErrNotConnected without a device.
  int32_t Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize, uint32_t* returned);

  bool IsAspiSelected() const { return m_AspiSelected; }
  const SDKStatusBlock& GetStatusBlock() const { return m_Status; }
  // The still-image side, once an operation needed it.
  ScsiIoTypeSTI* GetSti() { return m_Sti.get(); }

  // The error of a status word, 0 when it passes.
  static int32_t MapStatus(uint32_t status);
  // "STI - " and the last four characters of an internal name (none when it is that short).
  static std::string StiName(std::string_view internalName);

 private:
  ScsiIoTypeSTI& Sti();
  // One command with its own status block: sends it, reads the sense after a failure, judges it.
  void Run(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t length, uint32_t direction,
           SDKStatusBlock& status);
  void ReadSense(SDKStatusBlock& status);

  std::unique_ptr<ScsiIoTypeSTI> m_Sti;
  bool m_AspiSelected = false;
  uint32_t m_Flags = 0;
  uint32_t m_LockTimeoutMs = kDefaultLockTimeoutMs;
  bool m_InInitialize = false;
  bool m_InAspiInitialize = false;
  // Enumeration.
  size_t m_EnumCount = 0;
  size_t m_EnumIndex = 0;
  bool m_EnumFirstCall = false;
  bool m_StiDeviceFound = false;
  bool m_AspiWalkStarted = false;
  bool m_AspiWalkEnded = false;
  SDKStatusBlock m_Status;
};
