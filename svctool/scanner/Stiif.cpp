#include "svctool/scanner/Stiif.h"

#include <algorithm>

#include "platform/time/Clock.h"
#include "svctool/scanner/CmdError.h"

namespace {
constexpr const char kStiPrefix[] = "STI\\";
constexpr size_t kStiPrefixLength = sizeof kStiPrefix - 1;
constexpr const char* kConnectionLost =
    "The connection to the scanner was lost (its cable pulled or the scanner switched off); nothing more reached it.";
constexpr const char* kNoAnswer = "The scanner did not answer the command in time; the connection to it may be lost.";
}  // namespace

// Closing here, not only releasing the instance: a device left open would keep its lock until the
// process ends.
CSTIIF::~CSTIIF() { Close(); }

int CSTIIF::AcquireStillImage() {
  if (m_Instance) return 1;
  return wire::StiSucceeded(CStiInstance::AddRefOrCreate(nullptr, &m_Instance)) ? 1 : 0;
}

void CSTIIF::ReleaseStillImage() {
  if (!m_Instance) return;
  CStiInstance* instance = m_Instance;
  m_Instance = nullptr;
  instance->Release();
}

bool CSTIIF::Match(const std::vector<StiDeviceEntry>& entries, size_t* entry, std::string* candidate) const {
  for (size_t e = 0; e < entries.size(); ++e) {
    for (size_t c = 0;; ++c) {
      const std::string name = GetDeviceName(c);
      if (name.empty()) break;
      if (name.compare(0, kStiPrefixLength, kStiPrefix) != 0) continue;
      const std::string rest = name.substr(kStiPrefixLength);
      if (entries[e].friendlyName.compare(0, rest.size(), rest) == 0) {
        *entry = e;
        *candidate = name;
        return true;
      }
    }
  }
  return false;
}

int CSTIIF::Open() {
  if (!AcquireStillImage()) return 0;
  if (m_Device) return 1;
  std::vector<StiDeviceEntry> entries;
  if (!wire::StiSucceeded(m_Instance->GetDeviceList(&entries))) {
    Close();
    return 0;
  }
  // Every device in list order; the first candidate that matches it; a device that cannot be made
  // lets the next one try.
  for (size_t e = 0; e < entries.size() && !m_Device; ++e) {
    size_t matched = 0;
    std::string candidate;
    if (!Match(std::vector<StiDeviceEntry>{entries[e]}, &matched, &candidate)) continue;
    CStiDevice* device = nullptr;
    if (wire::StiSucceeded(m_Instance->CreateDevice(entries[e].internalName, &device))) {
      m_Device = device;
      SetDeviceName(candidate);
    }
  }
  m_GaveUpBusy = false;
  // A lock that is held answers "locked" or, once its wait is over, "timeout".
  const auto held = [](wire::StiResult r) { return r == wire::kStiErrLocked || r == wire::kStiErrTimeout; };
  wire::StiResult locked = m_Device ? m_Device->LockDevice(0) : wire::kStiErrNoDevice;
  if (held(locked)) {
    // Another program holds it: whoever waits is told now, not after the whole wait.
    if (m_BusyNotice) m_BusyNotice();
    // The wait is short tries on the caller's thread: one long lock call would hold the one
    // still-image thread, and with it every command and release of the holder, when the holder is
    // another scanner object of this process.
    platform::Clock& clock = platform::GetClock();
    const uint64_t deadline = clock.NowMs() + kLockTimeoutMs;
    for (uint64_t now = clock.NowMs(); held(locked) && now < deadline; now = clock.NowMs()) {
      clock.SleepMs(static_cast<int64_t>(std::min<uint64_t>(kLockRetryMs, deadline - now)));
      locked = m_Device->LockDevice(0);
    }
    m_GaveUpBusy = held(locked);
  }
  if (locked != wire::kStiOk) {
    Close();
    return 0;
  }
  m_Locked = true;
  uint32_t large = 2;
  if (!wire::StiSucceeded(m_Device->GetEscapeMode(&large))) large = 2;
  if (large == 1 && m_Device->SetEscapeMode(1) != wire::kStiOk) {
    Close();
    return 0;
  }
  return 1;
}

int CSTIIF::OpenWithStillImage() {
  if (!AcquireStillImage()) return 0;
  return Open();
}

int CSTIIF::FindDevice() {
  if (!AcquireStillImage()) return 0;
  if (m_Device) return 1;
  std::vector<StiDeviceEntry> entries;
  if (!wire::StiSucceeded(m_Instance->GetDeviceList(&entries))) {
    Close();
    return 0;
  }
  size_t entry = 0;
  std::string candidate;
  return Match(entries, &entry, &candidate) ? 1 : 0;
}

void CSTIIF::Close() {
  {
    std::lock_guard g(m_CommandLock);
    if (m_Device) {
      if (m_Locked) m_Device->UnLockDevice();
      m_Locked = false;
      m_Device->Release();
      m_Device = nullptr;
    }
  }
  ReleaseStillImage();
}

int CSTIIF::Refresh() {
  Close();
  return Open();
}

uint32_t CSTIIF::GetDeviceStatus() {
  uint32_t value = 0;
  if (!m_Device || !wire::StiSucceeded(m_Device->GetEscapeStatus(&value))) return 0;
  return value;
}

template <class F>
void CSTIIF::RunCommand(F&& execute) {
  uint8_t sense[CCmdError::kSenseSize] = {};
  wire::StiResult result = wire::kStiErrNotConnected;
  {
    std::lock_guard g(m_CommandLock);
    if (m_Device) result = execute(*m_Device);
    if (wire::StiSucceeded(result)) return;
    if (m_Device) m_Device->GetSense(sense, sizeof sense);
  }
  // Without an answer there is no sense to read: zeros would only say "Unknown error."
  if (result == wire::kStiErrNotConnected || result == wire::kStiErrNoDevice) throw CCmdError(kConnectionLost);
  if (result == wire::kStiErrTimeout) throw CCmdError(kNoAnswer);
  throw CCmdError(sense, sizeof sense);
}

void CSTIIF::ExecuteIn(const CCDB& cdb, uint8_t* data, uint32_t length) {
  RunCommand([&](CStiDevice& d) { return d.ExecuteIn(cdb.Bytes(), data, length); });
}

void CSTIIF::ExecuteOut(const CCDB& cdb, const uint8_t* data, uint32_t length) {
  RunCommand([&](CStiDevice& d) { return d.ExecuteOut(cdb.Bytes(), data, length); });
}

void CSTIIF::Execute(const CCDB& cdb) {
  RunCommand([&](CStiDevice& d) { return d.ExecuteNoData(cdb.Bytes()); });
}
