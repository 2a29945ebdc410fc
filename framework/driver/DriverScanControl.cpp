// The application's side of scanning: the stack, page and data messages. Until the scan engine
// exists the framework has no pages to give: the feeder reads empty and a page start answers
// ZIZ_ERR_NOPAGE, which ends a batch normally.
#include "framework/SDKErrors.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/driver/SDKMessage.h"
#include "host/isis/runtime/Dv1.h"

namespace {

constexpr int32_t kScanPageReady = 2;

}  // namespace

int32_t SDKDriverBaseC::OnStackLevelStart(const SDKMessage&) { return 0; }

int32_t SDKDriverBaseC::OnStartPage(const SDKMessage&) {
  if (m_ScanState != kScanPageReady) SetTagLongIfDeclared(ISIS_TAG_JOB_SEP_DETECTED, 0);
  StartOrAwaitPage(true);
  return 0;
}

int32_t SDKDriverBaseC::OnData(const SDKMessage& m) {
  return ReadPageData(reinterpret_cast<void*>(m.arg2), static_cast<uint16_t>(m.arg1));
}

int32_t SDKDriverBaseC::OnForward(const SDKMessage& m) {
  AwaitPageData();
  return ForwardMessage(m.message, m.arg1, m.arg2);
}

int32_t SDKDriverBaseC::OnStack(const SDKMessage& m) {
  auto* feeder = reinterpret_cast<int32_t*>(m.arg2);
  if (!feeder) IsisThrow(ERR_BAD_ARGUMENT);
  Dv1PassDown(m.block, m.message, m.arg1, m.arg2);  // its answer is not used
  SetTagLongIfDeclared(ISIS_TAG_JOB_SEP_DETECTED, 0);
  *feeder = CheckFeeder(static_cast<int32_t>(m.arg1));
  return 0;
}

int32_t SDKDriverBaseC::OnScanAheadClear(const SDKMessage& m) {
  Dv1PassDown(m.block, m.message, m.arg1, m.arg2);
  return ClearScanAhead();
}

int32_t SDKDriverBaseC::CheckFeeder(int32_t) { return 0; }

void SDKDriverBaseC::StartOrAwaitPage(bool) { IsisThrow(ZIZ_ERR_NOPAGE); }

void SDKDriverBaseC::AwaitPageData() { IsisThrow(ZIZ_ERR_SOFTWARE); }

int32_t SDKDriverBaseC::ReadPageData(void*, int32_t) { IsisThrow(ZIZ_ERR_ENDZONE); }

int32_t SDKDriverBaseC::ClearScanAhead() {
  AbortScan();
  return 0;
}

void SDKDriverBaseC::AbortScan() { m_ScanState = 0; }

void SDKDriverBaseC::DrainScanAtStackEnd() {}
