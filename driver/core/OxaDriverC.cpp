// Construction and destruction of the common driver, and the member block's small records.
#include "driver/core/OxaDriverC.h"

#include <new>

#include "driver/OxaClassLib/CDllHolder.h"
#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "driver/core/ColorSpace.h"
#include "driver/core/DriverListC.h"
#include "driver/core/SupportLibrary.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/DialogExports.h"
#include "driver/dialogs/PixProfileC.h"
#include "framework/SDKErrors.h"
#include "framework/queue/SDKMsgC.h"
#include "host/isis/IsisErrorBoundary.h"
#include "platform/time/Clock.h"

namespace {
constexpr const char kControlLibrary[] = "davuvoz.dll";
}  // namespace

std::atomic<int32_t>& OpenDriverInstances() {
  static std::atomic<int32_t> count{0};
  return count;
}

// ---- Member block ----

void TimedStateC::Start(int32_t value, int32_t type) {
  m_Value = value;
  m_Type = type;
  m_StartTick = platform::GetClock().TickCount();
  m_Active = true;
}

bool TimedStateC::IsValid() {
  if (m_Active && platform::GetClock().TickCount() - m_StartTick < m_TimeoutMs) return true;
  Reset(false);
  return false;
}

void TimedStateC::Reset(bool alsoSecond) {
  m_Value = -1;
  if (alsoSecond) m_SecondValue = -1;
  m_StartTick = 0;
  m_Type = 0;
  m_Active = false;
}

void TickTimerC::Arm() {
  m_StartTick = platform::GetClock().TickCount();
  m_Armed = true;
}

bool TickTimerC::IsRunning() {
  if (m_Armed && platform::GetClock().TickCount() - m_StartTick < m_TimeoutMs) return true;
  m_StartTick = 0;
  m_Armed = false;
  return false;
}

void ScannerSeparationC::SetNone() {
  m_Value = 0;
  WriteTraceLog("m_ScannerSeparation.SetNone");
}

void ScannerSeparationC::SetThisPage() {
  m_Value = 2;
  WriteTraceLog("m_ScannerSeparation.SetThisPage");
}

void ScannerSeparationC::SetNextPage() {
  m_Value = 1;
  WriteTraceLog("m_ScannerSeparation.SetNextPage");
}

PageImageBufferC::PageImageBufferC() = default;
PageImageBufferC::~PageImageBufferC() = default;

void PageImageBufferC::AttachProcessedImage(std::unique_ptr<CImageInfo> image) {
  m_Image = std::move(image);
  m_Processed = 1;
}

std::unique_ptr<CImageInfo> PageImageBufferC::TakeProcessedImage() { return std::move(m_Image); }

void PageImageBufferC::Clear() {
  m_Buffer.Clear();
  m_Attached.reset();
  m_Image.reset();
  m_Processed = 0;
  m_Width = m_Length = m_LineBytes = 0;
  m_Flags = 0;
  m_HoldsData = 0;
  for (auto& block : m_OwnedBlocks) block.reset();
  m_Parameters = TIP{};
  m_Busy = false;
  DropViewImage();
}

DriverMembersC::DriverMembersC() = default;
DriverMembersC::~DriverMembersC() = default;

// ---- Driver ----

OxaDriverC::OxaDriverC() : m_Tags(this) {
  SetLogThreadName(kThreadTagAppli);
  pM.reset(new (std::nothrow) DriverMembersC());
  if (!pM) {
    ClearLogThreadName();
    IsisThrow(ZIZ_ERR_NOMEM);
  }
  InstallExceptionHandler();
  DriverListC::Instance().Add(this);
  // A missing control library is no error: the handle stays empty.
  pM->m_ControlLibrary = LoadSharedFilesDll(kControlLibrary);
}

void OxaDriverC::StopBackgroundWork() {
  pM->m_Ending.store(true);
  StopTimer();
  StopStiThread();
}

OxaDriverC::~OxaDriverC() {
  // First of all: no keep-alive command may run on a driver that is going.
  StopBackgroundWork();
  EndMaintenanceWatch(*this);
  // A driver that goes without its end (an open that failed half-way) is no longer open either.
  if (m_CountedOpen) --OpenDriverInstances();
  pM->m_pPageFrontImageBuffer.reset();
  pM->m_pPageBackImageBuffer.reset();
  if (DriverListC::Instance().Remove(this) == 0) {
    // The libraries the drivers share go with the last of them: the driver library itself stays
    // mapped, and a library freed later, from an exit handler, took the process down with it.
    FreeSupportLibrary();
    FreeDialogLibrary();
    FreeKeptLibraries();
  }
  pM->m_ControlLibrary.Free();
  ClearLogThreadName();
  pM.reset();
}

void OxaDriverC::UpdateScannerState(uint32_t set, uint32_t clear) {
  if (clear == 0xFFFF) WriteTraceLog("****AllReset State****");
  pM->m_ScannerState = (pM->m_ScannerState & ~clear) | set;
}

void OxaDriverC::ClearPageBuffers(bool front, bool back) {
  if (front && pM->m_pPageFrontImageBuffer) pM->m_pPageFrontImageBuffer->Clear();
  if (back && pM->m_pPageBackImageBuffer) pM->m_pPageBackImageBuffer->Clear();
}
