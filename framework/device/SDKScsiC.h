#pragma once
// The SCSI transport over ASPI (libwnaspi32, loaded by name from the install tree): host adapters
// and their targets, devices named by address ("SCSI a-t:l"), request blocks sent to the ASPI layer
// and waited for with a watchdog that asks the user whether to keep waiting, and the request's
// status turned into error codes. Without the ASPI layer nothing is listed and an ASPI device's
// commands report no device. "None" is the simulated device, whose reads give zeros.
//
// A command that hangs is aborted before it is reported (-4410), so that the ASPI layer never
// writes into the request block or the caller's data after the caller has gone on.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "framework/cmd/SDKCmdC.h"
#include "framework/device/SDKDevC.h"
#include "host/sti/Aspi.h"
#include "platform/library/Library.h"

namespace platform {
class Event;
}

class SDKMsgDataBaseC;

struct SDKScsiAddress {
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  bool operator==(const SDKScsiAddress&) const = default;
};

class SDKScsiC : public SDKDevC {
 public:
  // Data directions of a command.
  static constexpr uint32_t kNoData = 0;
  static constexpr uint32_t kDataIn = 0x08;
  static constexpr uint32_t kDataOut = 0x10;

  static constexpr uint32_t kOptionWalkLuns = 0x1;  // Initialize flag: also walk LUNs 0-7 of each target
  static constexpr int32_t kDefaultTimeoutMs = 5000;
  static constexpr uint8_t kDefaultSenseLength = 14;
  static constexpr int kMaxAdapters = 8;
  static constexpr uint8_t kMaxTarget = 15;
  static constexpr uint8_t kMaxLun = 7;
  static constexpr uint32_t kNoTransferLimit = 0xFFFFFFFF;
  static constexpr size_t kInquiryBufferSize = 111;  // "InquiryData"
  static constexpr uint32_t kDefaultTransferBufferSize = 0x80000;
  // How much longer than the command time-out a command may take before the user is asked, and
  // how long each "Retry" waits.
  static constexpr int64_t kHungGraceMs = 10000;
  static constexpr int64_t kHungRetryMs = 5000;

  SDKScsiC();
  ~SDKScsiC() override;

  void Initialize(uint32_t flags) override;
  void Terminate() override;
  void RescanBus() override;
  void SelectDevice(std::string_view name) override;
  int32_t SetTimeout(int32_t milliseconds) override;
  void StartEnum() override;
  bool NextDevice(std::string* name, std::string* description) override;
  bool Match(std::string_view hex, std::string_view mask, int32_t length) override;
  int32_t ReadData(uint8_t* buffer, int32_t length) override;
  void SendData(const uint8_t* buffer, int32_t length) override;
  int32_t CheckError(int32_t code, const SDKStatusBlock* block) override;
  uint32_t GetAspiVersion() override;
  uint32_t SaveAddress() override;
  void RestoreAddress() override;

  // A transfer buffer from ASPI, the largest it gives of `size` (0 or above 0x7FFFF: 512 KB) or
  // the maximum transfer, in steps of 8 KB. False without one.
  virtual bool AllocTransferBuffer(uint32_t size);
  std::span<uint8_t> GetTransferBuffer() const { return {m_Transfer.buffer, m_Transfer.buffer ? m_Transfer.length : 0}; }

  // Commands. Each goes through Execute; a command length of 0 is taken from the operation code.
  // A data length larger than the data block given is cut to the block.
  void ExecNone(const uint8_t* cdb, uint32_t cdbLength);
  void ExecNoneCmd(const SDKCmdC& cdb);
  void ExecRead(const uint8_t* cdb, uint8_t* buffer, uint32_t length);
  void ExecReadCmd(const SDKCmdC& cdb, SDKCmdC& data, uint32_t length = 0);
  void ExecReadCmdBuf(const SDKCmdC& cdb, uint8_t* buffer, uint32_t length);
  void ExecReadMsg(const SDKCmdC& cdb, SDKMsgDataBaseC& message, uint32_t length = 0);
  void ExecWrite(const uint8_t* cdb, const uint8_t* buffer, uint32_t length);
  void ExecWriteCmd(const SDKCmdC& cdb, const SDKCmdC& data, uint32_t length = 0);
  void ExecWriteCmdBuf(const SDKCmdC& cdb, const uint8_t* buffer, uint32_t length);
  // One command. data is written only for kDataIn; the length is cut to the maximum transfer. The
  // simulated device reads zeros; without ASPI every other command reports ERR_NO_DEVICE through
  // CheckError.
  virtual void Execute(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t length, uint32_t direction);

  // Copies the sense data of the last command into the block (at most 32 bytes over ASPI).
  virtual void GetSense(SDKCmdC& block);
  // INQUIRY of `length` bytes into the inquiry buffer, first filled with 0xFF.
  virtual void Inquiry(uint32_t length);
  virtual void SetSenseLength(uint32_t value);

  uint8_t GetSenseLength() const { return m_SenseLength; }
  int32_t GetTimeout() const { return m_TimeoutMs; }
  uint32_t GetMaxTransfer() const { return m_MaxTransfer; }
  bool AspiMissing() const { return m_AspiMissing; }
  bool AspiUnusable() const { return m_AspiUnusable; }
  bool NewerAspi() const { return m_NewerAspi; }
  int GetAdapterCount() const { return m_AdapterCount; }
  bool AdapterPresent(int adapter) const { return adapter >= 0 && adapter < kMaxAdapters && m_Present[adapter]; }
  uint16_t GetAlignment() const { return m_Alignment; }
  const SDKScsiAddress& GetAddress() const { return m_Address; }
  // The INQUIRY bytes last read.
  std::span<const uint8_t> GetInquiryData() const { return InquiryArea().first(m_InquiryBytes); }

  // ---- The transport's own rules, without a bus --------------------------------------------------

  // Command length by the operation code's group (top three bits): 6, 10, 10, -, -, 12, 6, 10;
  // 0 for groups 3 and 4.
  static uint32_t CdbLength(uint8_t opcode);
  // "SCSI t", "SCSI t:l", "SCSI a-t", "SCSI a-t:l" (exact case, decimal). Throws ERR_BAD_ARGUMENT.
  static SDKScsiAddress ParseDeviceName(std::string_view name);
  // The name of an address: the adapter only when above 0, the LUN only with the LUN walk.
  static std::string DeviceName(const SDKScsiAddress& address, bool withLun);
  // The error of an ASPI request's outcome, 0 for success.
  static int32_t MapRequestStatus(uint8_t status, uint8_t adapterStatus, uint8_t targetStatus);
  // The walk over addresses: the first call (first set) gives target 0 (LUN 0) of the first
  // present adapter; then the LUN (with the LUN walk) counts 0-7, the target 0-15, and the walk
  // moves to the next present adapter. False past the last one.
  static bool StepAddress(SDKScsiAddress& address, std::span<const bool, kMaxAdapters> present, bool withLun,
                          bool& first);
  // Compares INQUIRY data with the hex text under the mask text: byte i counts where mask
  // character i is '1', as its two hex characters at 2i. Only as many bytes as the mask, the length
  // and the data give are compared. 1 match, 0 no match, -1 a match so far but the data is shorter
  // than the length (read more and compare again).
  static int MatchInquiry(std::span<const uint8_t> data, std::string_view hex, std::string_view mask,
                          int32_t length);

 protected:
  // Throws `code` through the device's CheckError (which a driver may replace), and by itself
  // should that return.
  [[noreturn]] void Fail(int32_t code, const SDKStatusBlock* block = nullptr);
  void SetMaxTransfer(uint32_t bytes) { m_MaxTransfer = bytes; }
  std::span<uint8_t> InquiryBuffer() { return InquiryArea(); }
  void SetInquiryBytes(uint32_t count) { m_InquiryBytes = count; }
  bool AspiLoaded() const { return m_AspiLoaded; }

 private:
  // The inquiry buffer inside the area, at the next multiple of the alignment.
  std::span<uint8_t> InquiryArea() const;
  void LoadAspi();
  // Closes the event, gives back the transfer buffer and unloads ASPI; a pending request is
  // aborted first.
  void ReleaseAspi();
  bool AdapterInquiry(uint8_t adapter, AspiAdapterInquiry& inquiry);
  void AbortPending();
  uint8_t RequestStatus() const;
  SDKStatusBlock RequestOutcome() const;
  // Waits for a pending request; false when it hung (the user has been asked).
  bool AwaitRequest();
  bool ProbingInquiry(uint32_t length);
  int32_t Judge(int32_t code, const SDKStatusBlock* block);

  uint32_t m_OptionFlags = 0;
  int32_t m_TimeoutMs = kDefaultTimeoutMs;
  int32_t m_LastTimeoutSent = 0;
  uint8_t m_SenseLength = kDefaultSenseLength;
  bool m_Probing = false;
  bool m_Present[kMaxAdapters] = {};
  int m_AdapterCount = 0;
  SDKScsiAddress m_Address;
  SDKScsiAddress m_SavedAddress;
  bool m_FirstStep = true;
  bool m_FirstEnum = false;
  uint16_t m_Alignment = 1;
  mutable std::array<uint8_t, kInquiryBufferSize + 256> m_InquiryArea{};
  uint32_t m_InquiryBytes = 0;
  AspiExecute m_Request{};
  AspiBuffer m_Transfer{};
  platform::library::Library m_Aspi;
  SendASPI32CommandFn* m_Send = nullptr;
  GetASPI32SupportInfoFn* m_SupportInfo = nullptr;
  GetASPI32BufferFn* m_GetBuffer = nullptr;
  FreeASPI32BufferFn* m_FreeBuffer = nullptr;
  std::unique_ptr<platform::Event> m_Completion;
  uint32_t m_MaxTransfer = kNoTransferLimit;
  bool m_AspiLoaded = false;
  bool m_AspiMissing = false;
  bool m_AspiUnusable = false;
  bool m_NewerAspi = false;
  uint32_t m_AspiVersion = 0;
};
