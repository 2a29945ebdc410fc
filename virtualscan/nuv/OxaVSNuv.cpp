/*
 * Answers the driver's scanner commands, holding settings pages in separate copies: DRIVER as the
 * driver gave them, SCANNER as the device has or is to get them, and RESAMPLING, which stays here
 * and is not sent. CreateDriverProcess reads the device's pages and builds the batch stage; after
 * that the handlers take one command each. OnScan clears the old batch, sends changed windows,
 * rebuilds the stage, starts the device and then the threads. Image and result reads go to
 * m_DriverProcess, and handlers that need this stage return kVsRefused while there is none.
 */
#include "virtualscan/nuv/OxaVSNuv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "virtualscan/cdb/DeviceStatusPages.h"
#include "virtualscan/cdb/ScanModePages.h"
#include "virtualscan/cdb/ScanPages.h"
#include "virtualscan/filter/OxaFilter.h"
#include "virtualscan/log/COxaLog.h"

namespace {

constexpr uint8_t kOpInquiry = 0x12;
constexpr uint32_t kInquiryCdbLength = 6;
constexpr uint32_t kTransferCdbLength = 10;
// Windows with these two identifiers describe the resampled image of a side; OnSetWindow stores
// them and returns without device traffic.
constexpr uint32_t kWindowResamplingFront = 2;
constexpr uint32_t kWindowResamplingBack = 3;
// The selector byte carries the table code in its low six bits and the side in bit 0x40: 0x43
// means code 3 of the back, 0x03 the same code of the front.
constexpr uint8_t kGammaCodeMask = 0x3F;
constexpr uint8_t kGammaBackBit = 0x40;
constexpr size_t kGammaCodeByte = 4;
constexpr size_t kVitalPageByte = 2;
// ChangeAddOnData refuses a shorter page before touching its fields.
constexpr uint32_t kAddOnLeastSize = 10;

// GET SCAN MODE of one page into the SCANNER copy, then the DRIVER copy.
struct ScanModeRead {
  uint32_t pageCode;
  // A pointer to member lets one loop in ReadScanMode fill three different arrays of the settings.
  std::array<COxaDefineScanModeData, kDirectionCount> COxaSetting::*pages;
};
constexpr ScanModeRead kScanModeReads[] = {
    {.pageCode = COxaDefineScanModeData::kPageScanMode, .pages = &COxaSetting::m_ReadControl},
    {.pageCode = COxaDefineScanModeData::kPageDropOut, .pages = &COxaSetting::m_FilterControl},
    {.pageCode = COxaDefineScanModeData::kPageAddOn, .pages = &COxaSetting::m_AddOn},
};

}  // namespace

COxaVSNuv::COxaVSNuv() {
  m_ComplexedDuplex = true;
}

COxaVSNuv::~COxaVSNuv() {
  // Threads blocked on a full queue or the page semaphore are freed by draining what the driver left.
  AbandonBatch();
}

// The DRIVER copy is taken only after the device has answered, so a failed read leaves the
// driver's earlier page as it was.
bool COxaVSNuv::ReadInquiry() {
  COxaInquiryCDB cdb;
  if (!cdb.SetDataContent(InquiryCdbField::AllocationLength, kStandardInquiryLength)) return false;
  COxaInquiryData& scanner = m_Inquiry[SCANNER];
  if (!scanner.SetSize(kStandardInquiryLength)) return false;
  if (DeviceRead(cdb, scanner) != 0) return false;
  m_Inquiry[DRIVER] = scanner;
  return m_Inquiry[DRIVER].GetSize() != 0;
}

bool COxaVSNuv::ReadInquiryEx() {
  COxaInquiryCDB cdb;
  if (!cdb.MakeCDBEx(kInquiryExLength)) return false;
  COxaInquiryExData& scanner = m_InquiryEx[SCANNER];
  // The buffer takes its size from the command itself, so the two cannot disagree on how much is
  // transferred.
  if (!scanner.SetSize(cdb.GetAllocationLength())) return false;
  if (DeviceRead(cdb, scanner) != 0) return false;
  m_InquiryEx[DRIVER] = scanner;
  return m_InquiryEx[DRIVER].GetSize() != 0;
}

bool COxaVSNuv::ReadScanMode() {
  // Stops at the first page that fails. The retry below runs it from the first page again, so a
  // successful result has all three pages from one pass.
  auto readAll = [this] {
    for (const ScanModeRead& read : kScanModeReads) {
      COxaGetScanModeCDB cdb;
      if (!cdb.SetDataContent(GetScanModeCdbField::PageCode, read.pageCode) ||
          !cdb.SetDataContent(GetScanModeCdbField::AllocationLength, COxaDefineScanModeCDB::kPageSize)) {
        return false;
      }
      auto& pages = this->*read.pages;
      if (!pages[SCANNER].SetSize(COxaDefineScanModeCDB::kPageSize)) return false;
      if (DeviceRead(cdb, pages[SCANNER]) != 0) return false;
      pages[DRIVER] = pages[SCANNER];
    }
    return m_AddOn[DRIVER].GetSize() != 0;
  };
  if (readAll()) return true;
  // The first GET SCAN MODE after the device powered up reports the reset instead of the page.
  if (!GetSensePage(SCANNER).IsPowerOnReset()) return false;
  return readAll();
}

// The three reads run in this order and the first failure ends the sequence; the stage is built
// only when all pages are there.
bool COxaVSNuv::CreateDriverProcess() {
  if (!ReadInquiry() || !ReadInquiryEx() || !ReadScanMode()) return false;
  return PrepareBatch() == 0;
}

int32_t COxaVSNuv::PrepareScanSettings() {
  if (const int32_t result = CheckScanSettings(); result != 0) return result;
  return SendChangedWindows();
}

// Fetches only what is not held yet, an empty page standing for "not held", so later scans usually
// pass through here without device traffic.
int32_t COxaVSNuv::CheckScanSettings() {
  if (m_InquiryEx[SCANNER].GetSize() == 0) {
    COxaInquiryCDB cdb;
    if (!cdb.MakeCDBEx(kInquiryExLength)) {
      Log().WriteLine("COxaVSNuv::CheckScanSettings InquiryExCdb.MakeCDBEx() failed");
      return kVsInvalid;
    }
    if (!m_InquiryEx[SCANNER].SetSize(cdb.GetAllocationLength())) {
      Log().WriteLine(
          "COxaVSNuv::CheckScanSettings m_InquiryEx[SCANNER].SetSize(InquiryExCdb.GetAllocationLength()) failed");
      return kVsInvalid;
    }
    if (const int32_t result = DeviceRead(cdb, m_InquiryEx[SCANNER]); result != 0) return result;
  }
  if (m_ReadServiceData.GetSize() == 0) {
    COxaReadCDB read(COxaReadCDB::ServiceData, 0);
    if (!m_ReadServiceData.SetSize(read.GetTransferLength())) {
      Log().WriteLine("COxaVSNuv::CheckScanSettings m_ReadServiceData.SetSize(readCDB.GetTransferLength()) failed");
      return kVsInvalid;
    }
    const int32_t result = DeviceRead(read, m_ReadServiceData);
    if (result != 0) {
      // A page the device did not give is asked again next time.
      m_ReadServiceData.SetSize(0);
      return result;
    }
  }
  return 0;
}

int32_t COxaVSNuv::SendChangedWindows() {
  // A one-sided scan checks and sends the front window only, even if a back window is stored.
  const uint32_t sides = IsDuplex() ? kSideCount : 1;
  for (uint32_t side = FRONT; side < sides; ++side) {
    // A copy, because ChangeSetWindow widens it for the device while the driver's own request must
    // stay as given.
    COxaWindowData window = Window(DRIVER, side);
    if (window.GetSize() == 0) continue;
    if (!ChangeSetWindow(window)) {
      Log().WriteLine("COxaVSNuv::PrepareScanSettings ChangeSetWindow(tmpSetWindow) failed");
      return kVsInvalid;
    }
    // A window of another length is another window: an empty device window is never "the same".
    const auto sent = Window(SCANNER, side).Bytes();
    const auto wanted = window.Bytes();
    if (std::equal(wanted.begin(), wanted.end(), sent.begin(), sent.end())) {
      Log().WriteLine("Avairable SetWindow has already been set.");
      continue;
    }
    const COxaSetWindowCDB cdb;
    if (const int32_t result = DeviceWrite(cdb, window); result != 0) return result;
    // Recorded only after the device has taken the window. If the write fails, the comparison
    // above still finds a difference at the next scan and the window is sent again.
    Window(SCANNER, side) = window;
  }
  return 0;
}

int32_t COxaVSNuv::PrepareBatch() {
  if (!m_qEditedImage) return kVsUnexpected;
  // Made before the old stage is dropped, so that a failure here leaves that stage in place.
  std::unique_ptr<COxaFilter> filter = CreateResamplingFilter();
  if (!filter) return kVsUnexpected;
  // The old stage is destroyed before the new one is constructed, so two stages are not attached
  // to m_qEditedImage at the same time. A plain assignment would build the new one first.
  m_DriverProcess.reset();
  m_DriverProcess = std::make_unique<COxaDriverProcess>(*this, *this, *m_qEditedImage, std::move(filter));
  return 0;
}

// The device gets its full width whatever the driver asked for: with a widest value of 2592, a
// request of 2550 is sent as 2592 and one of 2600 is refused. The window is changed in place, so a
// caller that needs the original must store it first.
bool COxaVSNuv::ChangeSetWindow(COxaWindowData& window) {
  const uint32_t widest = GetMaxWidth(SCANNER);
  if (window.GetDataContent(WindowField::Width) > widest) {
    Log().WriteLine("ChangeSetWindow(COxaWindowData &setWindow) error : MaxWindowSize < SetWindow.Width");
    return false;
  }
  return window.SetDataContent(WindowField::Width, widest) && window.SetMultiLevel(8);
}

bool COxaVSNuv::ChangeAddOnData(COxaDefineScanModeData& page) {
  if (page.GetSize() < kAddOnLeastSize) return false;
  return page.SetDataContent(ScanModeField::ReSampling, 0);
}

// False covers both an idle device and a status that could not be read, so it does not prove that
// the batch has ended.
bool COxaVSNuv::IsBatchProcessing() {
  const COxaGetScannerStatusCDB cdb;
  COxaCdbData status;
  if (!status.SetSize(COxaGetScannerStatusCDB::kStatusSize)) return false;
  if (DeviceRead(cdb, status) != 0) return false;
  const bool running = COxaGetScannerStatusCDB::IsBatchRunning(status);
  Log().Write("%d", running ? 1 : 0);
  Log().Write("COxaVSNuv::IsBatchProcessing returns %s", running ? "true" : "false");
  return running;
}

int32_t COxaVSNuv::OnCommand(const VsCommand& command) {
  // Inquiries leave the base class's dispatch and go through AnswerInquiry. A command without a
  // command block goes on to the base class.
  if (command.cdb && command.cdb[0] == kOpInquiry) return AnswerInquiry(command);
  return COxaVS::OnCommand(command);
}

int32_t COxaVSNuv::AnswerInquiry(const VsCommand& c) {
  int32_t result;
  try {
    result = OnInquiry(c);
  } catch (int code) {
    // Only negative codes are passed on. A thrown 0 or positive number becomes kVsUnexpected,
    // since 0 would read as success.
    result = code < 0 ? code : kVsUnexpected;
  } catch (...) {
    Log().WriteCdb("unKnown throw error", c.cdb, kInquiryCdbLength, c.data, c.length);
    return kVsUnexpected;
  }
  Log().WriteCdb("OnCommand(driver out)", c.cdb, kInquiryCdbLength, c.data, c.length);
  if (result != 0) Log().Write("OnCommand(driver out): return value = %d", result);
  return result;
}

int32_t COxaVSNuv::OnInquiry(const VsCommand& c) {
  COxaInquiryCDB inquiry;
  if (!inquiry.Copy(c.cdb, kInquiryCdbLength)) {
    Log().WriteLine("COxaVSNuv::OnInquiry tmpInquiryCdb.Copy(lpCDB,tmpInquiryCdb.GetCDBLen() failed");
    return kVsInvalid;
  }
  // Only vital product pages are kept; the standard inquiry goes to the device each time.
  if (!inquiry.IsEVPD()) return PassIn(c);
  const uint8_t page = c.cdb[kVitalPageByte];
  {
    // The lock is limited to this block, so it is not held during the device transfer below.
    std::lock_guard lock(m_InquiryLock);
    if (const auto kept = m_InquiryData.find(page); kept != m_InquiryData.end()) {
      if (!c.buffer) return NotifyError(kVsNullPointer);
      // The shorter length bounds the copy: with 96 bytes kept and 36 asked for, 36 are copied.
      // Bytes of the driver's buffer beyond the kept answer are not written.
      std::memcpy(c.buffer, kept->second.Data(), std::min(c.length, kept->second.GetSize()));
      return 0;
    }
  }
  const int32_t result = PassIn(c);
  if (result != 0 || c.length == 0) return result;
  COxaCdbData answer;
  if (!answer.Copy(c.buffer, c.length)) {
    Log().WriteLine("this->m_InquiryData.SetSize(dwDataLen) == false");
    return kVsUnexpected;
  }
  std::lock_guard lock(m_InquiryLock);
  // Two threads may both miss the page and ask the device; emplace then keeps the first answer and
  // drops the second.
  m_InquiryData.emplace(page, std::move(answer));
  return 0;
}

int32_t COxaVSNuv::OnSetWindow(const VsCommand& c) {
  COxaWindowData window;
  if (!window.Copy(c.data, c.length)) {
    Log().WriteLine("COxaVSNuv::OnSetWindow tmpSetWindow.Copy(lpData,dwDataLen) failed");
    return kVsInvalid;
  }
  const uint32_t identifier = window.GetDataContent(WindowField::WindowIdentifier);
  if (identifier == kWindowResamplingFront || identifier == kWindowResamplingBack) {
    Window(RESAMPLING, identifier == kWindowResamplingFront ? FRONT : BACK) = window;
    return 0;
  }
  // Identifiers 2 and 3 are already dealt with, so 0 is the front and everything else the back.
  const uint32_t side = identifier == 0 ? FRONT : BACK;
  // Stored before the change below, so DRIVER holds the width the driver asked for and SCANNER the
  // one sent. SendChangedWindows starts again from this copy at each scan.
  Window(DRIVER, side) = window;
  if (!ChangeSetWindow(window)) {
    Log().WriteLine("COxaVSNuv::OnSetWindow ChangeSetWindow(tmpSetWindow) failed");
    return kVsInvalid;
  }
  Window(SCANNER, side) = window;
  return DeviceWrite(c.cdb, window.Data(), window.GetSize());
}

int32_t COxaVSNuv::OnModeSelect(const VsCommand& c) {
  if (!m_ModeSelect.Copy(c.data, c.length)) {
    Log().WriteLine("COxaVSNuv::OnModeSelect m_ModeSelect.Copy(lpData, dwDataLen) failed");
    return kVsInvalid;
  }
  return PassOut(c);
}

// Shared by the read control and filter control pages. A nonzero Renewal field marks a page for
// resampling, which is stored and not sent. Any other page is kept as given for DRIVER, adapted by
// the change method, kept again for SCANNER and sent under the driver's own command block; failure
// is the log text used when the change is refused.
int32_t COxaVSNuv::DefineScanModePage(const VsCommand& c,
                                      std::array<COxaDefineScanModeData, kDirectionCount>& pages,
                                      bool (COxaVSNuv::*change)(COxaDefineScanModeData&),
                                      const char* failure) {
  COxaDefineScanModeData page;
  if (!page.Copy(c.data, c.length)) return kVsInvalid;
  if (page.GetDataContent(ScanModeField::Renewal) != 0) {
    pages[RESAMPLING] = page;
    return 0;
  }
  pages[DRIVER] = page;
  if (!(this->*change)(page)) {
    Log().WriteLine(failure);
    return kVsInvalid;
  }
  pages[SCANNER] = page;
  return DeviceWrite(c.cdb, page.Data(), page.GetSize());
}

int32_t COxaVSNuv::OnDefineReadControl(const VsCommand& c) {
  return DefineScanModePage(c, m_ReadControl, &COxaVSNuv::ChangeReadControlData,
                            "COxaVSNuv::OnDefineReadControl ChangeReadControlData(readControlData) failed");
}

int32_t COxaVSNuv::OnDefineFilterControl(const VsCommand& c) {
  return DefineScanModePage(c, m_FilterControl, &COxaVSNuv::ChangeFilterControlData,
                            "COxaVSNuv::OnDefineFilterControl ChangeFilterControlData(filterControlData) failed");
}

// The page is only stored: success here says nothing about the device, which gets no command.
int32_t COxaVSNuv::OnDefineAddOn(const VsCommand& c) {
  if (!m_AddOn[DRIVER].Copy(c.data, c.length)) return kVsInvalid;
  return 0;
}

int32_t COxaVSNuv::OnScan(const VsCommand& c) {
  if (!m_DriverProcess) return kVsRefused;
  // What an earlier batch left must be gone before its stage is replaced and its threads joined.
  AbandonBatch();
  if (const int32_t result = PrepareScanSettings(); result != 0) return result;
  if (const int32_t result = PrepareBatch(); result != 0) return result;
  // The device accepts the scan before any thread is started, so a refusal returns to the driver
  // with no threads to stop.
  if (const int32_t result = PassOut(c); result != 0) return result;
  if (!m_ScanData.Copy(c.data, c.length)) return kVsRefused;
  // This is the stage PrepareBatch has just built, not the one tested at the top. It is aborted
  // and reset before StartThread, so the threads meet it in its starting state.
  m_DriverProcess->Abort();
  m_DriverProcess->Reset();
  m_CurrentSide = IsBackSide() ? BACK : FRONT;
  const COxaWindowData& front = Window(SCANNER, FRONT);
  if (front.HoldsField(WindowField::ULY)) {
    const auto top = static_cast<int32_t>(front.GetDataContent(WindowField::ULY));
    // The offset is kept without its sign: -120 becomes 120. Widening to 64 bits first matters for
    // the lowest 32-bit value, whose absolute value does not fit in int32_t.
    m_ScannerTopOffset = static_cast<uint32_t>(std::abs(int64_t{top}));
  } else {
    m_ScannerTopOffset = 0;
  }
  if (!StartThread()) {
    Log().WriteLine("COxaVSNuv::OnScan COxaVS::StartThread() failed");
    return kVsInvalid;
  }
  return 0;
}

int32_t COxaVSNuv::OnRescan(const VsCommand& c) {
  if (!m_DriverProcess) return kVsRefused;
  const COxaRescanData data(c.data, c.length);
  if (data.GetDataContent(RescanField::RescanSide) == 0) {
    m_CurrentSide = FRONT;
  } else {
    m_CurrentSide = BACK;
    // The back can be asked for only in a duplex scan or a back-side scan. Otherwise the driver
    // gets a command sequence error through its own sense page, and the device is not involved.
    if (!IsDuplex() && !IsBackSide()) {
      COxaRequestSenseData sense;
      sense.SetCommandSequenceError();
      SetSensePage(DRIVER, sense);
      return kVsSenseForDriver;
    }
  }
  // The page made for the earlier settings must be emptied before the resampled one is built.
  if (!m_DriverProcess->ClearPage()) {
    Log().WriteLine("COxaDriverProcess::Rescan m_ImageRaster.SetSize(0) failed.");
    return kVsInvalid;
  }
  return m_DriverProcess->MakeResampledImage();
}

int32_t COxaVSNuv::OnDiscard(const VsCommand& c) {
  if (!m_DriverProcess) return kVsRefused;
  // In duplex each discard moves to the other side, front to back and back to front; in a
  // one-sided scan it returns to FRONT. The side is changed before the stage is told to discard.
  m_CurrentSide = IsDuplex() ? (m_CurrentSide == FRONT ? BACK : FRONT) : FRONT;
  return m_DriverProcess->Discard(c.data, c.length);
}

int32_t COxaVSNuv::OnUnloadObject(const VsCommand& c) {
  if (!m_DriverProcess) return kVsRefused;
  // Raised before the abort and lowered only when the device command has returned, so that the
  // flag covers the whole unloading for threads that test it.
  m_Unloading.store(true, std::memory_order_release);
  m_DriverProcess->Abort();
  const int32_t result = PassNone(c);
  m_Unloading.store(false, std::memory_order_release);
  return result;
}

// Succeeds without the device when the current side's page is ready or arrives while waiting. A
// failure of the wait is reported through NotifyError and returned. After an error, at the batch's
// end or when no further page comes, the command goes to the device, whose answer the driver gets.
int32_t COxaVSNuv::OnLoadObject(const VsCommand& c) {
  if (!m_DriverProcess) return kVsRefused;
  if (m_DriverProcess->IsPageReady(m_CurrentSide)) return 0;
  if (!m_DriverProcess->IsError() && !m_DriverProcess->IsBatchDone()) {
    const int32_t waited = m_DriverProcess->WaitNextPage();
    if (waited != kVsNoFurtherPage) {
      if (waited != 0) NotifyError(waited);
      return waited;
    }
  }
  return PassNone(c);
}

int32_t COxaVSNuv::OnSendGammaData(const VsCommand& c) {
  COxaSendCDB send;
  if (!send.Copy(c.cdb, kTransferCdbLength)) {
    Log().WriteLine("COxaVSNuv::OnSendGammaData SendCdb.Copy(lpCDB,SendCdb.GetCDBLen()) failed");
    return kVsInvalid;
  }
  const uint8_t selector = c.cdb[kGammaCodeByte];
  COxaSendData* table = FindGammaTable(selector & kGammaCodeMask, (selector & kGammaBackBit) ? BACK : FRONT);
  // A code with no table here is accepted and ignored, so the driver sees success. Known tables
  // are kept here and not passed to the device.
  if (!table) return 0;
  return table->Copy(c.data, c.length) ? 0 : kVsInvalid;
}

int32_t COxaVSNuv::OnReadImage(const VsCommand& c) {
  if (!m_DriverProcess) return kVsRefused;
  if (!c.buffer) return NotifyError(kVsNullPointer);
  return m_DriverProcess->ReadImage(c.buffer, c.length);
}

int32_t COxaVSNuv::OnReadAutoSizeResult(const VsCommand& c) {
  if (!m_DriverProcess) return kVsRefused;
  if (!c.buffer) return NotifyError(kVsNullPointer);
  return m_DriverProcess->ReadAutoSize(c.buffer, c.length);
}

int32_t COxaVSNuv::OnReadMarginResult(const VsCommand& c) {
  if (!m_DriverProcess) return kVsRefused;
  if (!c.buffer) return NotifyError(kVsNullPointer);
  return m_DriverProcess->ReadMargin(c.buffer, c.length);
}

int32_t COxaVSNuv::OnReadServiceData(const VsCommand& c) {
  const int32_t result = PassIn(c);
  if (result != 0) return result;
  // Keeps the answer so that CheckScanSettings finds the page held and need not read it again
  // before a scan.
  if (!m_ReadServiceData.Copy(c.data, c.length)) {
    Log().WriteLine("COxaVSNuv::OnReadServiceData m_ReadServiceData.Copy(lpData, dwDataLen) failed");
    return kVsInvalid;
  }
  return 0;
}
