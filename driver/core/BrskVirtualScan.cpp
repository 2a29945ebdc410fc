// The model's binding to the virtual scanner: every command block goes to the virtual scanner,
// whose own device commands come back through the driver's three callbacks to the device.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "driver/commands/SenseTable.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/MakerFolder.h"
#include "driver/core/TraceLog.h"
#include "driver/panel/MemoryMap.h"
#include "framework/SDKErrors.h"
#include "framework/cmd/SDKCmdC.h"
#include "framework/device/SDKDevErrors.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/queue/SDKMsgC.h"
#include "host/isis/IsisErrorBoundary.h"

namespace {

constexpr int32_t kVsOutOfMemory = -4997;
// READ of the readiness page: the virtual scanner's poll whether the device may feed the next sheet.
constexpr uint8_t kReadOpcode = 0x28;
constexpr uint8_t kDataTypeReadiness = 0x9C;
constexpr size_t kDataTypeByte = 2;
// Only this result makes CheckVirtualScanResult fetch sense data; the other failures are already
// complete as codes.
constexpr int32_t kVsDeviceError = -4999;
// A virtual-scanner setting outside its range: the virtual scanner has words that name it.
constexpr int32_t kVsBadSetting = -4995;

// One re-entry flag per path of the hardware-problem rule, process-wide.
std::atomic<bool> g_ResultRuleRunning{false};
std::atomic<bool> g_SenseRuleRunning{false};

const uint8_t* Bytes(const SDKCmdC* block) {
  if (!block) IsisThrow(ZIZ_ERR_NOMEM);
  return block->GetBuffer();
}

// A device callback's answer: 0, or the code the raw executor threw. Nothing escapes into the
// virtual scanner's code as an exception.
template <class Run>
int32_t Answer(Run&& run) {
  // The driver reports failures by throwing an int32_t, so that value becomes the answer. Anything
  // else thrown is reduced to ZIZ_ERR_UNKNOWN.
  try {
    run();
    return 0;
  } catch (int32_t code) {
    return code;
  } catch (...) {
    return ZIZ_ERR_UNKNOWN;
  }
}

}  // namespace

// The executor is named with its class on purpose. A plain virtual call would reach this class's
// routing executor, which would hand the command back to the virtual scanner instead of the
// device. The answer is stored even when it is 0, so that InitVirtualScan sees the outcome of the
// latest command and not an older failure.
int32_t BrskDriverC::DeviceWrite(const uint8_t* cdb, const uint8_t* data, uint32_t length, void* context) {
  auto* driver = static_cast<BrskDriverC*>(context);
  const int32_t answer = Answer([&] { driver->OxaDriverC::ExecWrite(cdb, data, length); });
  driver->m_LastDeviceAnswer.store(answer);
  return answer;
}

int32_t BrskDriverC::DeviceRead(const uint8_t* cdb, uint8_t* data, uint32_t length, void* context) {
  auto* driver = static_cast<BrskDriverC*>(context);
  // The application cancelled: the wait for the next sheet ends with the cancel, whatever the device.
  if (cdb && cdb[0] == kReadOpcode && cdb[kDataTypeByte] == kDataTypeReadiness && driver->IsScanCancelRequested()) {
    WriteTraceLog("DeviceRead: readiness poll after the cancel");
    // This answer does not reach m_LastDeviceAnswer, which keeps the code of the last command that
    // really ran.
    return ZIZ_ERR_CANCEL;
  }
  const int32_t answer = Answer([&] { driver->OxaDriverC::ExecRead(cdb, data, length); });
  driver->m_LastDeviceAnswer.store(answer);
  return answer;
}

int32_t BrskDriverC::DeviceNoData(const uint8_t* cdb, uint32_t cdbLength, void* context) {
  auto* driver = static_cast<BrskDriverC*>(context);
  const int32_t answer = Answer([&] { driver->OxaDriverC::ExecNone(cdb, cdbLength); });
  driver->m_LastDeviceAnswer.store(answer);
  return answer;
}

int32_t BrskDriverC::VirtualScannerError(int32_t code, void* user) {
  WriteTraceLogF("Error %d occurred in VirtualScanner", code);
  // InitVirtualScan compares this code with kVsBadSetting when the set-up is refused.
  if (user) static_cast<BrskDriverC*>(user)->m_LastVirtualScannerError.store(code);
  if (code == kVsOutOfMemory) {
    DumpMemoryMapToTrace(user ? static_cast<BrskDriverC*>(user)->PanelLog() : nullptr);
  }
  return code;
}

void BrskDriverC::InitVirtualScan() {
  std::filesystem::path folder;
  if (GetMakerFolder(folder, static_cast<int32_t>(MakerFolderKind::kMaker)) != 0) IsisThrow(ZIZ_ERR_UNKNOWN);
  const std::string path = (folder / SDKGetModuleName() / m_VirtualScan.GetDllName()).string();
  // A library loaded before stays loaded and is used again.
  m_VirtualScan.Load(path.c_str());
  m_VirtualScan.BindExports();
  // The number passed in is a fixed mark for the trace that tells the refusals apart, since they
  // all throw the same code.
  auto refuse = [](int line) {
    WriteTraceLogF("BrskVirtualScan.cpp(%d) : ZIZ_ERR_UNKNOWN", line);
    IsisThrow(ZIZ_ERR_UNKNOWN);
  };
  if (m_VirtualScan.CreateVirtualScan() == 0) refuse(21);
  // Set as soon as the object exists, so that the destructor still ends it when a later step here
  // throws.
  m_VirtualScanCreated = true;
  const VSDriverInformation information{
      .write = &BrskDriverC::DeviceWrite,
      .read = &BrskDriverC::DeviceRead,
      .noData = &BrskDriverC::DeviceNoData,
      .context = this,
      .maxTransferBytes = pM->m_MaxTransferBytes,
  };
  // Both codes are cleared before the set-up, or a failure left from an earlier one could be taken
  // as the reason for a refusal now.
  m_LastDeviceAnswer.store(0);
  m_LastVirtualScannerError.store(0);
  // Told before the set-up, so that a setting the set-up refuses reaches the start's error.
  m_VirtualScan.SetNotifyErrorInfo(&BrskDriverC::VirtualScannerError, this);
  if (m_VirtualScan.SetDriverInformation(&information) == 0) {
    // A refused setting is looked at first because it has its own words for the user, which a
    // device code would hide.
    if (m_LastVirtualScannerError.load() == kVsBadSetting) KeepBadSettingAndThrow();
    // The device's own answer says more than "unknown": not ready, a hardware problem, gone.
    const int32_t answer = m_LastDeviceAnswer.load();
    // With 0 or a cancel there is no device failure to blame, so the refusal stays
    // ZIZ_ERR_UNKNOWN. If the last command had ended with kErrHardware, the diagnostic would be
    // read and kErrHardware thrown.
    if (answer == 0 || answer == ZIZ_ERR_CANCEL) refuse(32);
    DiagnoseHardwareProblem(answer, g_ResultRuleRunning);
    WriteTraceLogF("BrskVirtualScan.cpp(32) : the device answered %d", answer);
    IsisThrow(answer);
  }
  if (m_VirtualScan.ReserveScanner() == 0) refuse(35);
  m_VirtualScan.SetSimulationMode(StiDevice().IsSimulated() ? 1 : 0);
}

void BrskDriverC::TermVirtualScan() {
  m_VirtualScan.ReleaseScanner();
  m_VirtualScan.DestroyVirtualScan();
  m_VirtualScanCreated = false;
}

void BrskDriverC::DiagnoseHardwareProblem(int32_t code, std::atomic<bool>& running) {
  // The code is tested first, so other codes leave the flag untouched. The exchange then tests and
  // sets it in one step, and a hardware error that comes up on the same path during the diagnosis
  // returns here at once.
  if (code != kErrHardware || running.exchange(true)) return;
  pM->m_HardwareDiagnostic = ReceiveDiagnosticResults();
  WriteUserLogF(SDKGetModuleName().c_str(), "Scanner hardware problem: %03X",
                static_cast<unsigned>(pM->m_HardwareDiagnostic));
  running.store(false);
}

void BrskDriverC::KeepBadSettingAndThrow() {
  // The words are fetched before the lock is taken, so the lock covers only the move into the
  // member that GetVirtualScannerErrorText reads.
  std::string text = m_VirtualScan.GetErrorText();
  WriteTraceLogF("VirtualScanner refuses a setting: %s", text.c_str());
  {
    std::lock_guard lock(m_VsErrorTextLock);
    m_VsErrorText = std::move(text);
  }
  IsisThrow(kVsBadSetting);
}

bool BrskDriverC::GetVirtualScannerErrorText(int32_t code, char* buffer, size_t size) {
  if (code != kVsBadSetting || !buffer || size == 0) return false;
  std::lock_guard lock(m_VsErrorTextLock);
  if (m_VsErrorText.empty()) return false;
  // A longer text is cut to fit and still ends with a zero: a size of 8 keeps 7 characters.
  std::snprintf(buffer, size, "%s", m_VsErrorText.c_str());
  return true;
}

// Sorts the result in steps: 0 returns, two codes have their own handling, and other codes except
// kVsDeviceError are thrown unchanged. What is left is a device error, whose meaning has to be
// read from the sense data.
void BrskDriverC::CheckVirtualScanResult(int32_t result) {
  if (result == 0) return;
  if (result == kVsOutOfMemory) IsisThrow(ZIZ_ERR_NOMEM);
  if (result == kVsBadSetting) KeepBadSettingAndThrow();
  if (result != kVsDeviceError) {
    // The re-sampling state is dropped before the throw, here and for a mapped sense error below.
    // The end-of-page throw leaves it alone.
    pM->m_ReSampling.Clear();
    DiagnoseHardwareProblem(result, g_ResultRuleRunning);
    IsisThrow(result);
  }
  SenseDataBlock sense;
  // The sense is asked of the virtual scanner and not of the device. DeviceCheckError passes the
  // device's sense to it with SetSenseData.
  m_VirtualScan.GetSenseData(sense.GetBuffer(), sense.GetLength());
  // An incorrect length means a short read, which ends the page and is no fault, so it is tested
  // before the sense key is mapped. By the SCSI rule the information bytes hold what was missing:
  // a read of 4096 bytes that brought 1000 leaves 3096.
  if (sense.Get(SenseDataBlock::ILI) != 0) {
    pM->m_ShortReadResidue = sense.Get(SenseDataBlock::dwInformationBytes);
    IsisThrow(kErrEndOfPage);
  }
  // MapSenseToError gives its verdict by throwing. A normal return and a thrown 0 both mean that
  // there is no error.
  try {
    MapSenseToError(static_cast<int32_t>(sense.Get(SenseDataBlock::SenseKey)),
                    static_cast<uint16_t>(sense.Get(SenseDataBlock::wSenseCodeQualifier)));
  } catch (int32_t code) {
    if (code == 0) return;
    pM->m_ReSampling.Clear();
    const int32_t translated = TranslateDeviceError(code);
    // The diagnosis tests the translated code, since that is the one the caller gets. It uses the
    // sense path's own flag, so a diagnosis running on the result path does not block it.
    DiagnoseHardwareProblem(translated, g_SenseRuleRunning);
    WriteTraceLogF("BrskVirtualScan.cpp(229) : throw %d", translated);
    IsisThrow(translated);
  }
}

int32_t BrskDriverC::DeviceCheckError(int32_t code, const SDKStatusBlock* block) {
  if (!pM->UseVirtualScanner.load()) return OxaDriverC::DeviceCheckError(code, block);
  if (IsTraceLogOn() && block) {
    WriteTraceLogF("CheckError: iError = %d, SRB_Cmd = %d, SRB_Status = %d, SRB_HaId = %d", code, 2,
                   static_cast<int32_t>(block->status), static_cast<int32_t>(StiDevice().GetAddress().adapter));
  }
  try {
    // A normal return settles the matter without sense data. Of the thrown codes only the check
    // condition goes on, because the sense explains it; the others leave unchanged.
    return StiDevice().PassThroughCheckError(code, block);
  } catch (int32_t thrown) {
    if (thrown != ERR_DEVICE_CHECK_CONDITION) throw;
  }
  SenseDataBlock sense;
  RequestSense(&sense);
  // Handed over before the tests below, as these may throw and the virtual scanner would then
  // never receive the sense.
  m_VirtualScan.SetSenseData(sense.GetBuffer(), sense.GetLength());
  // The residue is not recorded here, only in CheckVirtualScanResult.
  if (sense.Get(SenseDataBlock::ILI) != 0) IsisThrow(kErrEndOfPage);
  try {
    MapSenseToError(static_cast<int32_t>(sense.Get(SenseDataBlock::SenseKey)),
                    static_cast<uint16_t>(sense.Get(SenseDataBlock::wSenseCodeQualifier)));
  } catch (int32_t mapped) {
    if (mapped == 0) return 0;
    WriteTraceLogF("BrskVirtualScan.cpp(291) : throw %d", mapped);
    // The mapped code leaves untranslated. Inside a device callback, Answer catches it and returns
    // it to the virtual scanner as a number.
    throw;
  }
  return 0;
}

// ---- Routing executors ----

void BrskDriverC::ExecNone(const SDKCmdC* cdb) {
  // The flag is read again for each command, so a change takes effect with the next one.
  if (!pM->UseVirtualScanner.load()) return OxaDriverC::ExecNone(cdb);
  CheckVirtualScanResult(m_VirtualScan.ExecNone(Bytes(cdb), cdb->GetLength()));
}

void BrskDriverC::ExecNone(const uint8_t* cdb, uint32_t length) {
  if (!pM->UseVirtualScanner.load()) return OxaDriverC::ExecNone(cdb, length);
  CheckVirtualScanResult(m_VirtualScan.ExecNone(cdb, length));
}

void BrskDriverC::ExecRead(const SDKCmdC* cdb, SDKMsgDataBaseC* message, uint32_t length) {
  if (!pM->UseVirtualScanner.load()) return OxaDriverC::ExecRead(cdb, message, length);
  // A null message goes on as a null buffer, whereas the overload that takes a data block throws
  // for null.
  CheckVirtualScanResult(m_VirtualScan.ExecRead(Bytes(cdb), message ? message->GetData() : nullptr, length));
}

void BrskDriverC::ExecRead(const SDKCmdC* cdb, uint8_t* buffer, uint32_t length) {
  if (!pM->UseVirtualScanner.load()) return OxaDriverC::ExecRead(cdb, buffer, length);
  CheckVirtualScanResult(m_VirtualScan.ExecRead(Bytes(cdb), buffer, length));
}

void BrskDriverC::ExecRead(const SDKCmdC* cdb, SDKCmdC* data, uint32_t length) {
  if (!pM->UseVirtualScanner.load()) return OxaDriverC::ExecRead(cdb, data, length);
  if (!data) IsisThrow(ZIZ_ERR_NOMEM);
  // A length of 0 stands for the whole block: with the 40-byte vendor page, 0 asks for 40 bytes
  // and 30 asks for 30.
  CheckVirtualScanResult(
      m_VirtualScan.ExecRead(Bytes(cdb), data->GetBuffer(), length ? length : data->GetLength()));
}

void BrskDriverC::ExecRead(const uint8_t* cdb, uint8_t* buffer, uint32_t length) {
  if (!pM->UseVirtualScanner.load()) return OxaDriverC::ExecRead(cdb, buffer, length);
  CheckVirtualScanResult(m_VirtualScan.ExecRead(cdb, buffer, length));
}

void BrskDriverC::ExecWrite(const SDKCmdC* cdb, const uint8_t* buffer, uint32_t length) {
  if (!pM->UseVirtualScanner.load()) return OxaDriverC::ExecWrite(cdb, buffer, length);
  CheckVirtualScanResult(m_VirtualScan.ExecWrite(Bytes(cdb), buffer, length));
}

void BrskDriverC::ExecWrite(const SDKCmdC* cdb, const SDKCmdC* data, uint32_t length) {
  if (!pM->UseVirtualScanner.load()) return OxaDriverC::ExecWrite(cdb, data, length);
  // Length 0 again means the whole data block. The overloads with a plain buffer have no block to
  // ask and pass the length on as given.
  CheckVirtualScanResult(
      m_VirtualScan.ExecWrite(Bytes(cdb), Bytes(data), length ? length : data->GetLength()));
}

void BrskDriverC::ExecWrite(const uint8_t* cdb, const uint8_t* buffer, uint32_t length) {
  if (!pM->UseVirtualScanner.load()) return OxaDriverC::ExecWrite(cdb, buffer, length);
  CheckVirtualScanResult(m_VirtualScan.ExecWrite(cdb, buffer, length));
}
