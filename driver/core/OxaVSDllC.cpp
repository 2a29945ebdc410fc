/*
 * Looks up the scanner library's exports by name and forwards calls through the stored function
 * pointers. BindExports has to run before the forwarders can reach the library; until then they
 * return fixed fallback values. The pointers are the only state kept here, and the forwarders hand
 * arguments and results through unchanged, except that GetErrorText turns a C buffer into a
 * string.
 */
#include "driver/core/OxaVSDllC.h"

#include <algorithm>

#include "driver/core/TraceLog.h"
#include "host/isis/IsisAbi.h"

OxaVSDllC::~OxaVSDllC() = default;

bool OxaVSDllC::BindExports() {
  if (IsBound()) return true;
  // All or nothing: a library that lacks one export is refused as a whole.
  auto* execWrite = GetProc<int32_t(const uint8_t*, const uint8_t*, uint32_t)>("ExecWrite");
  auto* execRead = GetProc<int32_t(const uint8_t*, uint8_t*, uint32_t)>("ExecRead");
  auto* execNone = GetProc<int32_t(const uint8_t*, uint32_t)>("ExecNone");
  auto* setSense = GetProc<int32_t(const uint8_t*, uint32_t)>("SetSenseData");
  auto* getSense = GetProc<int32_t(uint8_t*, uint32_t)>("GetSenseData");
  auto* create = GetProc<int32_t()>("CreateVirtualScan");
  auto* destroy = GetProc<int32_t()>("DestroyVirtualScan");
  auto* information = GetProc<int32_t(const VSDriverInformation*)>("SetDriverInformation");
  auto* notify = GetProc<void(VSNotifyCallback, void*)>("SetNotifyErrorInfo");
  auto* setSimulation = GetProc<int32_t(int32_t)>("SetSimulationMode");
  auto* isSimulation = GetProc<int32_t()>("IsSimulationMode");
  auto* release = GetProc<int32_t()>("ReleaseScanner");
  auto* reserve = GetProc<int32_t()>("ReserveScanner");
  // Members are written only after the required lookups above, which work on locals, so leaving
  // early among those lookups keeps the object unbound.
  m_ExecRead = execRead;
  m_ExecNone = execNone;
  m_SetSenseData = setSense;
  m_GetSenseData = getSense;
  m_CreateVirtualScan = create;
  m_DestroyVirtualScan = destroy;
  m_SetDriverInformation = information;
  m_SetNotifyErrorInfo = notify;
  m_SetSimulationMode = setSimulation;
  m_IsSimulationMode = isSimulation;
  m_ReleaseScanner = release;
  m_ReserveScanner = reserve;
  // Passing false marks this export as optional; the pointer may stay null, which GetErrorText
  // checks for.
  m_GetErrorText = GetProc<int32_t(char*, uint32_t)>("GetErrorText", false);
  // Stored last because IsBound tests this pointer alone: once it is set, the other members have
  // already been filled.
  m_ExecWrite = execWrite;
  return true;
}

int32_t OxaVSDllC::ExecWrite(const uint8_t* cdb, const uint8_t* data, uint32_t length) const {
  // The three Exec calls report an error when unbound, whereas the remaining int32_t forwarders
  // return 0, so a 0 from those does not prove the library was called.
  return m_ExecWrite ? m_ExecWrite(cdb, data, length) : ZIZ_ERR_UNKNOWN;
}

int32_t OxaVSDllC::ExecRead(const uint8_t* cdb, uint8_t* data, uint32_t length) const {
  return m_ExecRead ? m_ExecRead(cdb, data, length) : ZIZ_ERR_UNKNOWN;
}

int32_t OxaVSDllC::ExecNone(const uint8_t* cdb, uint32_t cdbLength) const {
  return m_ExecNone ? m_ExecNone(cdb, cdbLength) : ZIZ_ERR_UNKNOWN;
}

int32_t OxaVSDllC::SetSenseData(const uint8_t* sense, uint32_t length) const {
  return m_SetSenseData ? m_SetSenseData(sense, length) : 0;
}

int32_t OxaVSDllC::GetSenseData(uint8_t* buffer, uint32_t length) const {
  return m_GetSenseData ? m_GetSenseData(buffer, length) : 0;
}

int32_t OxaVSDllC::CreateVirtualScan() const { return m_CreateVirtualScan ? m_CreateVirtualScan() : 0; }

int32_t OxaVSDllC::DestroyVirtualScan() const { return m_DestroyVirtualScan ? m_DestroyVirtualScan() : 0; }

int32_t OxaVSDllC::SetDriverInformation(const VSDriverInformation* information) const {
  // A null information pointer is never passed on; it gives the same 0 as an unbound library.
  return (m_SetDriverInformation && information) ? m_SetDriverInformation(information) : 0;
}

void OxaVSDllC::SetNotifyErrorInfo(VSNotifyCallback callback, void* user) const {
  if (m_SetNotifyErrorInfo) m_SetNotifyErrorInfo(callback, user);
}

int32_t OxaVSDllC::SetSimulationMode(int32_t flag) const {
  return m_SetSimulationMode ? m_SetSimulationMode(flag) : 0;
}

int32_t OxaVSDllC::IsSimulationMode() const { return m_IsSimulationMode ? m_IsSimulationMode() : 0; }

int32_t OxaVSDllC::ReleaseScanner() const { return m_ReleaseScanner ? m_ReleaseScanner() : 0; }

int32_t OxaVSDllC::ReserveScanner() const { return m_ReserveScanner ? m_ReserveScanner() : 0; }

std::string OxaVSDllC::GetErrorText() const {
  if (!m_GetErrorText) return {};
  char text[512] = {};
  const int32_t length = m_GetErrorText(text, sizeof text);
  // The reported length is capped at 511, one less than the buffer: 20 gives 20 characters, 600
  // gives 511, and zero or a negative result gives an empty string.
  return length > 0 ? std::string(text, std::min<size_t>(static_cast<size_t>(length), sizeof text - 1)) : std::string();
}
