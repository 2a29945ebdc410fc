#pragma once
// The SCSI bus transport the scanner falls back to when no still-image device matches: the ASPI
// layer (wnaspi32, loaded by name from the install tree). Open walks adapters 0-6 and targets 0-6,
// target first, until a device's INQUIRY vendor and product begin with a candidate "ASPI\..." name;
// then every command block goes to that device as one execute request, one at a time under the
// transport's lock.

#include <atomic>
#include <cstdint>

#include "host/sti/Aspi.h"
#include "svctool/scanner/CommandObject.h"
#include "svctool/scanner/Library.h"

class CScsi : public CCommandObject {
 public:
  static constexpr uint32_t kStatusWord = 0xFFFF;
  static constexpr uint8_t kFlagDataIn = 0x08;
  static constexpr uint8_t kFlagDataOut = 0x10;
  static constexpr uint8_t kFlagEventNotify = 0x40;
  static constexpr int kLastPosition = 6;  // adapter and target ids walked: 0 to 6
  static constexpr uint8_t kSenseLength = 14;
  // The ids the bus rescan tries at most (one byte), should fewer adapters answer than reported.
  static constexpr int kRescanIds = 256;

  CScsi() = default;
  ~CScsi() override;

  // 1 when a device at some position matched a candidate (the device name is then the candidate
  // without "ASPI\"); 0 without the layer, without adapters, or without a match.
  int Open() override;
  void Close() override;
  using CCommandObject::ExecuteIn;
  using CCommandObject::ExecuteOut;
  void ExecuteIn(const CCDB& cdb, uint8_t* data, uint32_t length) override;
  void ExecuteOut(const CCDB& cdb, const uint8_t* data, uint32_t length) override;
  void Execute(const CCDB& cdb) override;
  // Rescans the buses of the reported adapters; the number rescanned.
  int Refresh() override;
  uint32_t GetDeviceStatus() override { return kStatusWord; }

  // The layer: loaded and asked for its adapters (1), or not usable (0).
  int LoadAspi();
  void UnloadAspi();
  void ClearAspi();
  void ResetPosition();
  // The next position, target first; 0 (and -1/-1) past adapter 6.
  int NextPosition();
  int CurrentAdapter() const { return m_Adapter; }
  int CurrentTarget() const { return m_Target; }
  uint32_t AdapterCount() const { return m_AdapterCount; }

  void Lock();
  void Unlock();

  // One command at an address; non-zero on success. A failure throws a CCmdError holding the
  // 80-byte image of the request (status at byte 1, sense at 64).
  int ExecSrb(int adapter, int target, const CCDB& cdb, uint8_t direction, uint8_t* data, uint32_t length);
  int ExecCurrent(const CCDB& cdb, uint8_t direction, uint8_t* data, uint32_t length);

 private:
  CLibrary m_Library;
  std::atomic<uint32_t> m_LockWord{0};
  uint32_t m_AdapterCount = 0;
  int m_Target = -1;
  int m_Adapter = -1;
  SendASPI32CommandFn* m_Send = nullptr;
  GetASPI32SupportInfoFn* m_SupportInfo = nullptr;
  GetASPI32BufferFn* m_GetBuffer = nullptr;
  FreeASPI32BufferFn* m_FreeBuffer = nullptr;
  void* m_TranslateAddress = nullptr;
};
