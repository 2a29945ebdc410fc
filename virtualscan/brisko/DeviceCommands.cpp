// The commands the M-470 answers differently from the base family.

#include <algorithm>
#include <cstring>

#include "platform/time/Clock.h"
#include "virtualscan/brisko/OxaVSBrisko.h"
#include "virtualscan/cdb/ScanPages.h"
#include "virtualscan/cdb/SensePage.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/pipeline/DriverProcess.h"

namespace {

// Answers the device commands that need special handling on this model and leaves the rest to the
// base family. Slant, colour-mode and paper-size reads are served by the driver-side stage, and
// panel reads by bytes kept here or else passed on. The inquiry page is read from the device and
// copied for the driver. A flatbed window waits until that page shows the unit ready, so
// WaitPlatenReady reads it again on each try.
constexpr uint8_t kOpInquiry = 0x12;
constexpr uint32_t kReadCdbLength = 10;
constexpr uint32_t kPaperSizeQualifier = 101;
constexpr uint8_t kDataTypePlatenCheck = 0x8B;
constexpr size_t kRevisionByte = 32;
constexpr uint32_t kFallbackExtension1 = 10200;
constexpr uint32_t kFallbackExtension2 = 14028;

}  // namespace

// Null both when there is no stage and when the stage is of another type, so callers must check
// it.
COxaBriskoDriverProcess* COxaVSBrisko::BriskoStage() const {
  return dynamic_cast<COxaBriskoDriverProcess*>(DriverProcess());
}

bool COxaVSBrisko::SetScannerReady() {
  // A device that reports a hardware fault is not brought to its ready state by the commands after
  // it: the set-up ends with that answer. Not ready or a reset is what the next commands wait out.
  if (SendTestUnitReady() != 0 && LastFailureHadSense() &&
      GetSensePage(SCANNER).GetDataContent(SenseField::SenseKey) == wire::kSenseHardwareError) {
    Log().WriteLine("COxaVSBrisko::SetScannerReady() the device reports a hardware error");
    return false;
  }
  SendObjectPosition();
  Log().WriteLine("COxaVSBrisko::SetScannerReady() successfully end");
  return true;
}

bool COxaVSBrisko::ReadInquiryEx() {
  COxaInquiryExData& scanner = InquiryEx(SCANNER);
  scanner.SetDefaultExtensionWords(kFallbackExtension1, kFallbackExtension2);
  const COxaInquiryData& inquiry = Inquiry(SCANNER);
  // The size test protects the index: byte 32 exists only from 33 bytes on. The comparison is with
  // a character, so '1' leads to the 40-byte page and '2' or '3' to the 48-byte one. Simulation
  // always takes 40.
  const bool revision2 = inquiry.GetSize() > kRevisionByte && inquiry.Data()[kRevisionByte] >= '2';
  const uint32_t length = !IsSimulationMode() && revision2 ? kInquiryExLong : kInquiryExShort;
  COxaInquiryCDB cdb;
  if (!cdb.MakeCDBEx(length)) return false;
  if (!scanner.SetSize(cdb.GetAllocationLength())) return false;
  if (DeviceRead(cdb, scanner) != 0) return false;
  // The driver's copy is replaced only after a successful read, so a failed one leaves it with the
  // former page.
  InquiryEx(DRIVER) = scanner;
  InquiryEx(DRIVER).SetDefaultExtensionWords(kFallbackExtension1, kFallbackExtension2);
  return true;
}

int32_t COxaVSBrisko::OnCommand(const VsCommand& c) {
  if (c.cdb && c.cdb[0] == kOpInquiry) Log().WriteLine("COxaVSBrisko::OnCommand Inquiry!");
  return COxaVSNuv::OnCommand(c);
}

int32_t COxaVSBrisko::OnSetWindow(const VsCommand& c) {
  if (IsPlaten()) {
    if (const int32_t result = WaitPlatenReady(); result != 0) return result;
  }
  return COxaVSNuv::OnSetWindow(c);
}

// Tries up to 20 times with 500 ms between, about 10 seconds plus the device's own time. Running
// out of tries still returns 0, but m_PlatenChecked stays false, so the next flatbed window waits
// again. A device error ends the wait at once.
int32_t COxaVSBrisko::WaitPlatenReady() {
  if (m_PlatenChecked) return 0;
  const COxaInquiryData& inquiry = Inquiry(SCANNER);
  const bool revision2 = inquiry.GetSize() > kRevisionByte && inquiry.Data()[kRevisionByte] >= '2';
  if (IsSimulationMode() || !revision2) {
    m_PlatenChecked = true;
    return 0;
  }
  for (uint32_t attempt = 0; attempt < kPlatenTries; ++attempt) {
    // The length bytes ask for one byte, matching the buffer. Its value is not examined: readiness
    // is judged by the two extension words read next, which must both be nonzero.
    const COxaCdbData cdb{0x28, 0x00, kDataTypePlatenCheck, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
    uint8_t answer = 0;
    if (const int32_t result = DeviceRead(cdb.Data(), &answer, 1); result != 0) return result;
    if (!ReadInquiryEx()) return kVsRefused;
    const COxaInquiryExData& page = InquiryEx(SCANNER);
    if (page.GetExtensionWord1() != 0 && page.GetExtensionWord2() != 0) {
      m_PlatenChecked = true;
      return 0;
    }
    platform::GetClock().SleepMs(kPlatenWaitMs);
  }
  Log().WriteLine("COxaVSBrisko::WaitPlatenReady the flatbed did not report ready; going on");
  return 0;
}

int32_t COxaVSBrisko::OnRead(const VsCommand& c) {
  COxaReadCDB read;
  if (!read.Copy(c.cdb, kReadCdbLength)) {
    Log().WriteLine("COxaVSBrisko::OnRead readCdb.Copy(lpCDB,readCdb.GetCDBLen()) failed");
    return kVsInvalid;
  }
  // Paper size shares its data type with other results and is told apart by the qualifier, so it
  // is picked out before the base class sees the read.
  if (read.GetDataContent(TransferCdbField::TransferDataType) == COxaReadCDB::SizeResult &&
      read.GetDataContent(TransferCdbField::DataTypeQualifier) == kPaperSizeQualifier) {
    return OnReadPaperSize(c);
  }
  return COxaVSNuv::OnRead(c);
}

// A missing stage is refused without a notice, while a null buffer is also reported through
// NotifyError.
int32_t COxaVSBrisko::AnswerFromStage(const VsCommand& c,
                                      int32_t (COxaBriskoDriverProcess::*answer)(uint8_t*, uint32_t)) {
  COxaBriskoDriverProcess* stage = BriskoStage();
  if (!stage) return kVsRefused;
  if (!c.buffer) return NotifyError(kVsNullPointer);
  return (stage->*answer)(c.buffer, c.length);
}

int32_t COxaVSBrisko::OnReadDeskewResult(const VsCommand& c) {
  return AnswerFromStage(c, &COxaBriskoDriverProcess::ReadDeskewResult);
}

int32_t COxaVSBrisko::OnReadColorMode(const VsCommand& c) {
  return AnswerFromStage(c, &COxaDriverProcess::ReadColorOrGray);
}

int32_t COxaVSBrisko::OnReadPaperSize(const VsCommand& c) {
  return AnswerFromStage(c, &COxaBriskoDriverProcess::ReadPaperSize);
}

int32_t COxaVSBrisko::OnReadPanel(const VsCommand& c) {
  {
    std::lock_guard lock(m_PanelLock);
    const bool none = std::all_of(m_PanelData.begin(), m_PanelData.end(), [](uint8_t b) { return b == 0; });
    // Kept bytes are served when one of them is nonzero, or during a scan even if all are zero.
    // Only an idle scanner with nothing kept passes the command on, after the lock is released.
    if (!(none && !IsScanning())) {
      if (!c.buffer) return NotifyError(kVsNullPointer);
      const auto asked = static_cast<int32_t>(c.length);
      // A length above 8, or one that turns negative as a signed number, becomes 8: 20 and
      // 0xFFFFFFFF both copy 8 bytes, while 4 copies 4.
      const uint32_t n = asked < 0 || asked > static_cast<int32_t>(kPanelBytes) ? kPanelBytes
                                                                                 : static_cast<uint32_t>(asked);
      std::memcpy(c.buffer, m_PanelData.data(), n);
      // All eight bytes are cleared even after a shorter read, so an event is reported once and
      // the uncopied rest is dropped.
      m_PanelData.fill(0);
      return 0;
    }
  }
  return PassIn(c);
}
