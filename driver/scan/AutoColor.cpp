/*
 * Decides page by page which windows' images are delivered, from a single colour-or-mono answer of
 * the device. AutoColorProc or the first window judged by it fetches that answer, which is kept
 * until Reset. PutImageTags queues the skip tag and records the outcome, which SkipImageTransfer
 * consults for the last window.
 */
#include "driver/scan/AutoColor.h"

#include <cstdlib>

#include "driver/commands/CommandCore.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/scan/SpineTags.h"
#include "framework/datapath/SDKDataPathTags.h"
#include "framework/queue/SDKMsgC.h"

void AutoColorC::SetParams(const int32_t (&values)[5]) {
  for (int i = 0; i < 5; ++i) m_Params[i] = values[i];
}

void AutoColorC::Reset() {
  m_ColorResult = kNotAsked;
  m_SkipIdSent = false;
  m_SkipDone = false;
  m_PageSent = false;
  for (int32_t& value : m_Params) value = 0;
}

int32_t AutoColorC::GetColorResult(OxaDriverC& driver) {
  if (m_ColorResult != kNotAsked) return m_ColorResult;
  try {
    m_ColorResult = driver.GetColorMode() ? kColourPage : kMonoPage;
  } catch (int32_t code) {
    // Zero is not kNotAsked, so after a failure later calls return 0 without asking again until
    // Reset.
    m_ColorResult = 0;
    TraceThrow("AutoColor", __LINE__, code);
    throw;
  }
  return m_ColorResult;
}

bool AutoColorC::SkipImageTransfer(OxaDriverC& driver) {
  WriteTraceLog("SkipImageTransfer Proc Start");
  const int32_t window = std::abs(TagLong(driver, "Window"));
  WriteTraceLog("SkipImageTransfer Proc AutoColor ID Not Send");
  // Tested before the device's answer, so a page with nothing delivered yet still yields an image:
  // of two windows with the first dropped, window 2 passes whatever its format.
  if (window == FrontWindows(driver) && !m_SkipDone) {
    WriteTraceLog("SkipImageTransfer Proc AutoColor ID Send 2nd?");
    return true;
  }
  const int32_t samples = TagLong(driver, "SamplesPerPixel", 1);
  const int32_t bits = TagLong(driver, "BitsPerSample", 1);
  switch (GetColorResult(driver)) {
    case kColourPage:
      if (samples == 3 && bits == 8) {
        WriteTraceLog("SkipImageTransfer Proc AutoColor Color");
        return true;
      }
      return false;
    case kMonoPage:
      // Bit depth is not tested here, so 8-bit gray and 1-bit images both pass.
      if (samples == 1) {
        WriteTraceLog("SkipImageTransfer Proc AutoColor Mono");
        return true;
      }
      return false;
    default:
      return false;
  }
}

bool AutoColorC::PutImageTags(OxaDriverC& driver) {
  const bool skipped = driver.IsAutoColorTransfer();
  if (skipped) WriteTraceLog("ScanReadData ImageSkip ID Send");
  std::unique_ptr<SDKMsgC> item = std::make_unique<SDKMsgTagLongC>(sdktag::kSkipPage, skipped ? 1 : 0);
  driver.PutBuffer(&driver.ScanQueue(), item);
  if (skipped) {
    WriteTraceLog("ScanReadData ImageSkip ID Send END");
    m_SkipIdSent = true;
  } else {
    m_SkipDone = true;
  }
  return !skipped;
}

bool OxaDriverC::AutoColorProc() {
  WriteTraceLog("AutoColorProc Start");
  AutoColorC* const object = pM->m_Spine.m_pAutoColor.get();
  if (!object) {
    WriteTraceLog("AutoColorProc \"The class was not secured\" End");
    return false;
  }
  // The result is dropped because the call serves to fill the kept answer; a thrown code reaches
  // the caller.
  object->GetColorResult(*this);
  WriteTraceLog("AutoColorProc End");
  return true;
}
