// The sense table, the device-error translation and the error texts as data; the driver's judgement
// of each command (CheckError) with REQUEST SENSE and RECEIVE DIAGNOSTIC RESULTS.
#include "driver/commands/SenseTable.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "driver/commands/CommandCore.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "framework/SDKErrors.h"
#include "framework/device/SDKDevErrors.h"
#include "framework/device/ScsiIoTypeSTI.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/tags/SDKLocaleScopeC.h"

namespace {

// Turns a failed device command into one driver error code and that code into text. CheckError
// lets the pass-through layer judge first; on a check condition it reads the sense data, maps key
// and qualifier to a code, translates that code through the device-error table and throws it. Page
// data that the error spoils is erased on the way, and a hardware error also fetches a diagnostic
// number, which is kept in the member block and logged. The constant tables drive the lookups by
// linear search. One process-wide flag keeps the diagnostic step from starting itself again.
constexpr const char kUnit[] = "OxaScsiError";

// Rows of one key need not be adjacent or sorted, because LookUpSense scans the table and skips
// other keys. A key without a default row, such as 0x3, gives kErrUnknown for an unlisted
// qualifier. Of two rows with the same key and exact qualifier the first would win.
constexpr SenseTableRow kSenseTable[] = {
    {.SenseKey = 0x0, .Qualifier = kSenseKeyDefault, .Code = kErrUnknown},
    {.SenseKey = 0x1, .Qualifier = 0x3700, .Code = kErrUnknown},
    {.SenseKey = 0x2, .Qualifier = 0x0401, .Code = kErrNotReady},
    {.SenseKey = 0x2, .Qualifier = kSenseKeyDefault, .Code = kErrNotReady},
    {.SenseKey = 0x3, .Qualifier = 0x3600, .Code = kErrImprinter},
    {.SenseKey = 0x3, .Qualifier = 0x3A00, .Code = kErrNoPaper},
    {.SenseKey = 0x3, .Qualifier = 0x6000, .Code = kErrLampOver},
    {.SenseKey = 0x3, .Qualifier = 0x8000, .Code = kErrPaperJam},
    {.SenseKey = 0x3, .Qualifier = 0x8001, .Code = kErrCoverOpen},
    {.SenseKey = 0x3, .Qualifier = 0x8002, .Code = kErrPaperJam},
    {.SenseKey = 0x3, .Qualifier = 0x8101, .Code = kErrDoubleFeed},
    {.SenseKey = 0x3, .Qualifier = 0x8102, .Code = kErrSkew},
    {.SenseKey = 0x3, .Qualifier = 0x8104, .Code = kErrStaple},
    {.SenseKey = 0x3, .Qualifier = 0x8105, .Code = kErrStaple2},
    {.SenseKey = 0x4, .Qualifier = 0x8001, .Code = kErrHardware},
    {.SenseKey = 0x4, .Qualifier = 0x8002, .Code = kErrHardware},
    {.SenseKey = 0x4, .Qualifier = 0x8003, .Code = kErrHardware},
    {.SenseKey = 0x4, .Qualifier = 0x8004, .Code = kErrHardware},
    {.SenseKey = 0x5, .Qualifier = 0x1A00, .Code = kErrParameters},
    {.SenseKey = 0x5, .Qualifier = 0x2000, .Code = kErrParameters},
    {.SenseKey = 0x5, .Qualifier = 0x2400, .Code = kErrParameters},
    {.SenseKey = 0x5, .Qualifier = 0x2500, .Code = kErrParameters},
    {.SenseKey = 0x5, .Qualifier = 0x2600, .Code = kErrParameters},
    {.SenseKey = 0x5, .Qualifier = 0x2C00, .Code = kErrInvalidInState},
    {.SenseKey = 0x5, .Qualifier = 0x2C01, .Code = kErrParameters},
    {.SenseKey = 0x5, .Qualifier = 0x3D00, .Code = kErrParameters},
    {.SenseKey = 0x5, .Qualifier = 0x3A00, .Code = kErrNoPaper},
    {.SenseKey = 0x5, .Qualifier = 0x5500, .Code = kErrDeviceMemory},
    {.SenseKey = 0x6, .Qualifier = 0x2900, .Code = kErrNotReady},
    {.SenseKey = 0x6, .Qualifier = 0x2A00, .Code = kErrUnknown},
    {.SenseKey = 0xB, .Qualifier = kSenseKeyDefault, .Code = kErrUnknown},
    {.SenseKey = 0xB, .Qualifier = 0x4500, .Code = kErrUnknown},
    {.SenseKey = 0xB, .Qualifier = 0x4700, .Code = kErrUnknown},
    {.SenseKey = 0xB, .Qualifier = 0x4800, .Code = kErrUnknown},
    {.SenseKey = 0xB, .Qualifier = 0x4900, .Code = kErrUnknown},
    {.SenseKey = 0xB, .Qualifier = 0x8000, .Code = kErrTimedOut},
    {.SenseKey = 0xE, .Qualifier = 0x3B0D, .Code = kErrCountTooMany},
    {.SenseKey = 0xE, .Qualifier = 0x3B0E, .Code = kErrCountTooFew},
    {.SenseKey = 0x7, .Qualifier = 0x0100, .Code = kErrControlSoftware},
    {.SenseKey = 0x7, .Qualifier = 0x0101, .Code = kErrCountFirmware},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(std::size(kSenseTable) == 40);

// Each code that kSenseTable can yield has a row here. The rows that erase do so for both sides:
// imprinter, paper jam, open cover and double feed. Only kErrStaple2 changes its code, so -4709
// reaches the caller as -4707.
constexpr DeviceErrorRow kDeviceErrors[] = {
    {.Code = kErrUnknown, .EraseFront = false, .EraseBack = false, .Result = kErrUnknown},
    {.Code = kErrNotReady, .EraseFront = false, .EraseBack = false, .Result = kErrNotReady},
    {.Code = kErrImprinter, .EraseFront = true, .EraseBack = true, .Result = kErrImprinter},
    {.Code = kErrNoPaper, .EraseFront = false, .EraseBack = false, .Result = kErrNoPaper},
    {.Code = kErrLampOver, .EraseFront = false, .EraseBack = false, .Result = kErrLampOver},
    {.Code = kErrPaperJam, .EraseFront = true, .EraseBack = true, .Result = kErrPaperJam},
    {.Code = kErrCoverOpen, .EraseFront = true, .EraseBack = true, .Result = kErrCoverOpen},
    {.Code = kErrDoubleFeed, .EraseFront = true, .EraseBack = true, .Result = kErrDoubleFeed},
    {.Code = kErrSkew, .EraseFront = false, .EraseBack = false, .Result = kErrSkew},
    {.Code = kErrStaple, .EraseFront = false, .EraseBack = false, .Result = kErrStaple},
    {.Code = kErrStaple2, .EraseFront = false, .EraseBack = false, .Result = kErrStaple},
    {.Code = kErrHardware, .EraseFront = false, .EraseBack = false, .Result = kErrHardware},
    {.Code = kErrParameters, .EraseFront = false, .EraseBack = false, .Result = kErrParameters},
    {.Code = kErrInvalidInState, .EraseFront = false, .EraseBack = false, .Result = kErrInvalidInState},
    {.Code = kErrDeviceMemory, .EraseFront = false, .EraseBack = false, .Result = kErrDeviceMemory},
    {.Code = kErrTimedOut, .EraseFront = false, .EraseBack = false, .Result = kErrTimedOut},
    {.Code = kErrCountTooMany, .EraseFront = false, .EraseBack = false, .Result = kErrCountTooMany},
    {.Code = kErrCountTooFew, .EraseFront = false, .EraseBack = false, .Result = kErrCountTooFew},
    {.Code = kErrControlSoftware, .EraseFront = false, .EraseBack = false, .Result = kErrControlSoftware},
    {.Code = kErrCountFirmware, .EraseFront = false, .EraseBack = false, .Result = kErrCountFirmware},
};
static_assert(std::size(kDeviceErrors) == 20);

struct ErrorTextRow {
  uint32_t Number;
  const char* Text;
};
// Keyed by the positive number, so the text of code -4426 is found under 4426.
constexpr ErrorTextRow kErrorTexts[] = {
    {.Number = 4400, .Text = "Scanner is not ready. (Power may have been cycled.) Try operation again."},
    {.Number = 4401, .Text = "No page was found in the feeder."},
    {.Number = 4408, .Text = "Scanner parameters are incorrect."},
    {.Number = 4410, .Text = "Scanner timed out, check paper feeder."},
    {.Number = 4426, .Text = "Paper jammed in scanner; clear paper and continue."},
    {.Number = 4429, .Text = "Scanner cover is open."},
    {.Number = 4430, .Text = "Lamp was over."},
    {.Number = 4431, .Text = "Scanner hardware problem."},
    {.Number = 4433, .Text = "Scanner control software detected error."},
    {.Number = 4438, .Text = "Scanner command invalid in current state."},
    {.Number = 4523, .Text = "Unknown error."},
    {.Number = 4619, .Text = "A double paper-feed has occured. Please check the document and the scanned image on "
                             "the display and scan the document again."},
    {.Number = 4707, .Text = "Staple detected."},
    {.Number = 4708, .Text = "Scanner out of memory."},
    {.Number = 4710, .Text = "A document was skewed. Please remove the document and scan it again."},
    {.Number = 4761, .Text = "Verify count mismatch.  Too many pages found in the feeder."},
    {.Number = 4762, .Text = "Verify count mismatch.  Too few pages found in the feeder."},
    {.Number = 4791, .Text = "Imprinter Error"},
};

// Set while the error path's RECEIVE DIAGNOSTIC RESULTS runs, so that its own hardware error is
// not diagnosed again.
std::atomic<bool> g_Diagnosing{false};

// The maker's error-text library and its message function: (settings section, code, diagnostic
// number, 0) -> text or null.
constexpr const char kErrorTextLibrary[] = "oxaerrtx.dll";
constexpr const char kErrorTextFunction[] = "OxaGetErrorMessage";
using ErrorMessageFn = const char*(const char* section, int32_t code, int32_t number, int32_t reserved);

// Serves both the user log and the fallback text. GetHardwareErrorText searches it for
// kNumberField, so that string must stay a literal part of it; otherwise the second find there
// fails and replace throws.
constexpr const char kHardwareProblemFormat[] = "Scanner hardware problem: %03X";
constexpr const char kNumberField[] = "%03X";
constexpr size_t kHardwareTextMax = 256;  // with the terminator
// Goes into the trace line only.
constexpr uint8_t kSrbExecScsi = 2;

}  // namespace

std::span<const SenseTableRow> SenseTable() { return kSenseTable; }

// Key 0xB with 0x8000 first takes kErrUnknown from the default row, then returns kErrTimedOut from
// the exact row further down. Key 0x2 with 0x0500 matches the default row alone and gives
// kErrNotReady. Key 0x3 with 0x1234 matches nothing and keeps the initial kErrUnknown.
int32_t LookUpSense(int32_t senseKey, uint16_t qualifier) {
  int32_t code = kErrUnknown;
  for (const SenseTableRow& row : kSenseTable) {
    if (row.SenseKey != senseKey) continue;
    // The default marker is 0, so a device qualifier of 0x0000 can match a default row only.
    if (row.Qualifier == kSenseKeyDefault) {
      code = row.Code;
    } else if (row.Qualifier == qualifier) {
      return row.Code;
    }
  }
  return code;
}

std::span<const DeviceErrorRow> DeviceErrorTable() { return kDeviceErrors; }

// The pointer refers to a constant table with static storage, so it stays valid and the caller
// must not free it.
const DeviceErrorRow* FindDeviceError(int32_t code) {
  for (const DeviceErrorRow& row : kDeviceErrors) {
    if (row.Code == code) return &row;
  }
  return nullptr;
}

const char* DeviceErrorText(uint32_t number) {
  for (const ErrorTextRow& row : kErrorTexts) {
    if (row.Number == number) return row.Text;
  }
  return nullptr;
}

// The driver's own text wins over one the base class may have for the same id.
const char* OxaDriverC::GetStringResource(uint32_t id) const {
  if (const char* text = DeviceErrorText(id)) return text;
  return OxaDriverBaseC::GetStringResource(id);
}

// Returns normally only with the value of PassThroughCheckError; a check condition ends in a
// thrown int, so callers have to expect one.
int32_t OxaDriverC::CheckError(int32_t code, const SDKStatusBlock* block) {
  // Reset on each call, so that a residue read afterwards belongs to the command judged last and
  // not to an earlier short read.
  pM->m_ShortReadResidue = 0;
  if (block && IsTraceLogOn()) {
    WriteTraceLogF("CheckError: iError = %d, SRB_Cmd = %d, SRB_Status = %d, SRB_HaId = %d", code, kSrbExecScsi,
                   static_cast<int>(block->status), static_cast<int>(StiDevice().GetAddress().adapter));
  }
  try {
    return StiDevice().PassThroughCheckError(code, block);
  } catch (int thrown) {
    // Other integer errors go on to the caller unchanged, because only a check condition announces
    // sense data.
    if (thrown != ERR_DEVICE_CHECK_CONDITION) throw;
  }

  SenseDataBlock sense;
  RequestSense(&sense);
  // ILI means that the length read was not the length asked for. It is tested before the table
  // lookup because here it marks the end of a page: the page data, the pending sides and the
  // re-sampling state must survive it.
  if (sense.Get(SenseDataBlock::ILI) != 0) {
    pM->m_ShortReadResidue = sense.Get(SenseDataBlock::dwInformationBytes);
    IsisThrow(kErrEndOfPage);
  }
  int32_t result = kErrUnknown;
  try {
    // The mapped code arrives in the handler below, since MapSenseToError reports by throwing.
    MapSenseToError(static_cast<int32_t>(sense.Get(SenseDataBlock::SenseKey)),
                    static_cast<uint16_t>(sense.Get(SenseDataBlock::wSenseCodeQualifier)));
  } catch (int mapped) {
    result = mapped;
  }
  pM->m_ReSampling.Clear();
  result = TranslateDeviceError(result);
  // The exchange tests and sets the flag in one step. The diagnostic command can fail with a
  // hardware error of its own; the nested call then skips this block, leaves the flag to the outer
  // call and just throws. The test follows the translation, so it looks at the code the caller
  // will see.
  if (result == kErrHardware && !g_Diagnosing.exchange(true)) {
    const int32_t number = ReceiveDiagnosticResults();
    pM->m_HardwareDiagnostic = number;
    WriteUserLogF(SDKGetModuleName().c_str(), kHardwareProblemFormat, static_cast<unsigned>(number));
    g_Diagnosing.store(false);
  }
  TraceAndThrow(kUnit, __LINE__, result);
}

// Hands its result over by throwing it, even when that is kErrUnknown, so a caller needs a handler
// as in CheckError.
void OxaDriverC::MapSenseToError(int32_t senseKey, uint16_t qualifier) {
  TraceAndThrow(kUnit, __LINE__, LookUpSense(senseKey, qualifier));
}

// A code without a row passes unchanged and erases nothing. For -4619 both sides are erased and
// the code stays; for -4709 nothing is erased and -4707 comes back.
int32_t OxaDriverC::TranslateDeviceError(int32_t code) {
  int32_t result = code;
  if (const DeviceErrorRow* row = FindDeviceError(code)) {
    if (row->EraseFront) DataErase(false, true, false);
    if (row->EraseBack) DataErase(false, false, true);
    result = row->Result;
  }
  // Both sides are cleared for every code, also for those that keep the page data, so that no side
  // stays pending after a device error.
  pM->m_PendingSides.ClearFront();
  pM->m_PendingSides.ClearBack();
  return result;
}

void OxaDriverC::RequestSense(SDKCmdC* senseData) {
  if (!senseData) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  // The 0E in this text is the 14 bytes of SenseDataBlock; it is a literal and does not follow the
  // block.
  WriteTraceLog("SCSI: R: RequestSense: 03 00 00 00 0E 00");
  OxaDeviceC& device = StiDevice();
  // With neither an STI object nor ASPI selected, nothing is fetched and the block keeps the
  // values it came with.
  if (device.GetSti() || device.IsAspiSelected()) device.GetSense(*senseData);
  if (IsTraceLogOn()) TraceCommandBlock(*senseData, senseData->GetLength(), 'r');
}

// Catches int errors because CheckError calls it while handling another error and must still throw
// that one. The result therefore has two meanings: the device's ErrorCode, or the code thrown by
// the command itself.
int32_t OxaDriverC::ReceiveDiagnosticResults() {
  try {
    ReceiveDiagnosticResultsCDB cdb;
    ReceiveDiagnosticResultsData data;
    ExecRead(&cdb, static_cast<SDKCmdC*>(&data), 0);
    return static_cast<int32_t>(data.Get(ReceiveDiagnosticResultsData::ErrorCode));
  } catch (int code) {
    return code;
  }
}

// With a null text the result is the buffer size including the terminator; with a buffer it is the
// length without it. A text of 30 characters gives 31 and then 30. A buffer of kHardwareTextMax
// bytes is large enough for any result.
int32_t OxaDriverC::GetHardwareErrorText(int32_t number, char* text) {
  SDKLocaleScopeC scope(this);
  std::string result;
  platform::library::Library library = LoadSharedFilesDll(kErrorTextLibrary);
  if (library.Loaded()) {
    if (auto* message = library.Resolve<ErrorMessageFn>(kErrorTextFunction)) {
      const std::string section = SDKGetModuleName();
      if (const char* found = message(section.c_str(), kErrHardware, number, 0)) {
        // Copied into a string of its own before the library is freed, because the found pointer
        // may refer to the library's memory.
        result = SDKTranslateText(this, found);
      }
    }
    library.Free();
  }
  // Reached when the library, its function or its message is missing, and also when the text came
  // back empty.
  if (result.empty()) {
    // The translation is text, never a format: only its one number field is filled.
    char digits[16];
    // Gives at least three digits: 42 becomes 02A and 0x12345 becomes 12345. A 32-bit value needs
    // eight at most, so the buffer suffices.
    std::snprintf(digits, sizeof(digits), "%03X", static_cast<unsigned>(number));
    result = SDKTranslateText(this, kHardwareProblemFormat);
    size_t field = result.find(kNumberField);
    // A translation without the number field has no place for the digits, so the English format
    // replaces it.
    if (field == std::string::npos) {
      result = kHardwareProblemFormat;
      field = result.find(kNumberField);
    }
    result.replace(field, std::strlen(kNumberField), digits);
  }
  // Cut before the null test, so that the size query and the copy agree on the length.
  if (result.size() > kHardwareTextMax - 1) result.resize(kHardwareTextMax - 1);
  if (!text) return static_cast<int32_t>(result.size() + 1);
  std::memcpy(text, result.c_str(), result.size() + 1);
  return static_cast<int32_t>(result.size());
}
