#pragma once
// The binding to the virtual scanner library "OxaVS.dll" and its 13 entry points. Every entry
// point is required; the forwarders answer as an unbound library would when the binding failed.

#include <cstdint>
#include <string>

#include "driver/OxaClassLib/CDllHolder.h"
#include "virtualscan/VSDriverInformation.h"

class OxaVSDllC final : public CDllHolder {
 public:
  OxaVSDllC() = default;
  ~OxaVSDllC() override;

  const char* GetDllName() const override { return "OxaVS.dll"; }
  // Resolves all 13 exports once; -4703 (with its box) for a missing one.
  bool BindExports();
  bool IsBound() const { return m_ExecWrite != nullptr; }

  int32_t ExecWrite(const uint8_t* cdb, const uint8_t* data, uint32_t length) const;
  int32_t ExecRead(const uint8_t* cdb, uint8_t* data, uint32_t length) const;
  int32_t ExecNone(const uint8_t* cdb, uint32_t cdbLength) const;
  int32_t SetSenseData(const uint8_t* sense, uint32_t length) const;
  int32_t GetSenseData(uint8_t* buffer, uint32_t length) const;
  int32_t CreateVirtualScan() const;
  int32_t DestroyVirtualScan() const;
  int32_t SetDriverInformation(const VSDriverInformation* information) const;
  void SetNotifyErrorInfo(VSNotifyCallback callback, void* user) const;
  int32_t SetSimulationMode(int32_t flag) const;
  int32_t IsSimulationMode() const;
  int32_t ReleaseScanner() const;
  int32_t ReserveScanner() const;
  // The words of the virtual scanner's last error that has some; empty for none, or for a library
  // without the optional export "GetErrorText".
  std::string GetErrorText() const;

 private:
  int32_t (*m_ExecWrite)(const uint8_t*, const uint8_t*, uint32_t) = nullptr;
  int32_t (*m_ExecRead)(const uint8_t*, uint8_t*, uint32_t) = nullptr;
  int32_t (*m_ExecNone)(const uint8_t*, uint32_t) = nullptr;
  int32_t (*m_SetSenseData)(const uint8_t*, uint32_t) = nullptr;
  int32_t (*m_GetSenseData)(uint8_t*, uint32_t) = nullptr;
  int32_t (*m_CreateVirtualScan)() = nullptr;
  int32_t (*m_DestroyVirtualScan)() = nullptr;
  int32_t (*m_SetDriverInformation)(const VSDriverInformation*) = nullptr;
  void (*m_SetNotifyErrorInfo)(VSNotifyCallback, void*) = nullptr;
  int32_t (*m_SetSimulationMode)(int32_t) = nullptr;
  int32_t (*m_IsSimulationMode)() = nullptr;
  int32_t (*m_ReleaseScanner)() = nullptr;
  int32_t (*m_ReserveScanner)() = nullptr;
  int32_t (*m_GetErrorText)(char*, uint32_t) = nullptr;
};
