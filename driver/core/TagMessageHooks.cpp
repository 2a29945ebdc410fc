// The pre-hooks of the tag and choice messages: computed image width and length, the manual-feed
// scan type, window counts, the side effects of setting a tag, the settings-file modes.
//
// The image width and length an application reads are computed from the scan rectangle (or the
// automatic size in TWAIN-bridge mode), unless PageSize was just set in that mode. DataOrientation
// 1 and 3 answer the rectangle's width and length, 2 and 4 exchange them. A rotated page
// (TagRotationPage) exchanges the measures of the fallback and of the spread size.
#include <cmath>

#include "driver/core/MessageHooks.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/ScanAreaGeometry.h"
#include "driver/core/TraceLog.h"
#include "driver/core/UnbuiltOptions.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/OfferedValue.h"
#include "driver/tags/TagNumbers.h"
#include "driver/tags/behaviours/SourceBehaviours.h"
#include "driver/tags/behaviours/TextEnhanceBehaviours.h"
#include "driver/tags/behaviours/WindowBehaviours.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "framework/stdtags/StdAreaTags.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/SDKTextBuffers.h"
#include "host/isis/IsisErrorBoundary.h"

namespace {

constexpr uint32_t kNoPageTypeFeature = 0x8000;
constexpr uint16_t kTagNumber5400 = 5400;
constexpr int32_t kManualFeedScanType = 3;
constexpr int32_t kCropDetectOn = 2;
constexpr double kMillimetresPerInch = 25.4;

void ClearFlag() { PageSizeJustSet().store(false); }

int32_t LongOf(OxaDriverC& driver, const char* name, int32_t index = 0) {
  SDKTagBaseC* const tag = driver.Tags().Find(name);
  return tag ? tag->GetLong(index) : 0;
}

template <class T>
T* ValueOut(const MessageHookCall& call) {
  auto* const out = reinterpret_cast<T*>(*call.arg2);
  if (!out) IsisThrow(ERR_BAD_ARGUMENT);
  return out;
}

// ScannerConnected as an application reads it: the device, not the stored value.
bool DeviceAnswers(OxaDriverC& driver) { return driver.HookIsStopPending() || driver.TestUnitReady() == 0; }

bool IsImageSize(uint16_t t) { return t == ISIS_TAG_IMAGE_WIDTH || t == ISIS_TAG_IMAGE_LENGTH; }
bool IsWindowCount(uint16_t t) { return t == ISIS_TAG_WINDOW_COUNT_BACK || t == ISIS_TAG_WINDOW_COUNT_FRONT; }
bool IsRotatePage(OxaDriverC& driver) { return LongOf(driver, "TagRotationPage") != 0; }
bool SingleWindow(OxaDriverC& driver) { return driver.Members()->m_SingleWindow != 0; }
bool NoPageType(OxaDriverC& driver) {
  return (driver.HookState().m_DeviceFeatureWord & kNoPageTypeFeature) != 0;
}

// The window-count behaviour of WindowCountFront or WindowCountBack.
struct WindowCountTag {
  CatalogueTagI* tag;
  WindowCountBehaviourC* behaviour;
};
WindowCountTag FindWindowCount(OxaDriverC& driver, uint16_t number) {
  auto* const tag = dynamic_cast<CatalogueTagI*>(driver.GetTag(number));
  auto* const behaviour = tag ? dynamic_cast<WindowCountBehaviourC*>(tag->Behaviour()) : nullptr;
  if (!behaviour) IsisThrow(ERR_TAG_NOT_FOUND);
  return {.tag = tag, .behaviour = behaviour};
}

// Steps 1 to 6 of the computed answer; any of them may throw.
int32_t ComputeImageSize(OxaDriverC& driver, bool width) {
  MessageHookStateC& hooks = driver.HookState();
  if (!hooks.m_PanelRead) {
    driver.HookReadOperatorPanel();
    hooks.m_PanelRead = true;
  }
  IsisGuard([&] { driver.GetVendorInquiry(true); });
  if (driver.IsTwainMode() && LongOf(driver, "TagAutoSize") != 0) {
    const bool exchanged = IsRotatePage(driver);
    return width == exchanged ? driver.HookAutoSizeWidth() : driver.HookAutoSizeLength();
  }
  if (hooks.m_FixedAnswerMode == 1) return 1;
  const OxaDriverC::ScanRectC rect = driver.HookScanRect(LongOf(driver, "RecognizeDirection") != 0);
  switch (LongOf(driver, "DataOrientation")) {
    case 1:
    case 3:
      return width ? rect.width : rect.length;
    case 2:
    case 4:
      return width ? rect.length : rect.width;
    default:
      return 0;
  }
}

// The computed answer; a failed computation answers the stored value of the other measure's tag
// when the page is rotated.
int32_t ComputedImageSize(OxaDriverC& driver, bool width, int32_t window) {
  int32_t value = 0;
  const int32_t code = IsisGuard([&] { value = ComputeImageSize(driver, width); });
  if (code >= 0) return value;
  const bool rotated = IsRotatePage(driver);
  const uint16_t stored = (width != rotated) ? ISIS_TAG_IMAGE_WIDTH : ISIS_TAG_IMAGE_LENGTH;
  return driver.GetTag(stored)->GetLong(window);
}

bool SpreadSizeApplies(OxaDriverC& driver) {
  return LongOf(driver, "TagSpreadSize") != 0 && LongOf(driver, "ScanningSide") == 0 &&
         LongOf(driver, "TagBlankSkip") == 0;
}

// Twice the measure along which the spread pages lie side by side.
int32_t SpreadSize(OxaDriverC& driver, bool width, int32_t window) {
  const int32_t orientation = LongOf(driver, "DataOrientation");
  const bool across = orientation == 1 || orientation == 3;
  const bool along = orientation == 2 || orientation == 4;
  const int32_t factor = (width ? across : along) ? 2 : 1;
  const bool measureWidth = IsRotatePage(driver) ? !width : width;
  return factor * ComputedImageSize(driver, measureWidth, window);
}

// Tags whose written value the hook changes before it is stored: judged once changed.
bool MapsValue(uint16_t t) {
  return t == ISIS_TAG_IMAGE_WIDTH || t == ISIS_TAG_IMAGE_LENGTH || t == ISIS_TAG_DATA_ORIENTATION ||
         t == TAG_CROP_DETECT;
}

// Tags whose value is the address of an application's record or function, not a choice.
bool CarriesAddress(uint16_t t) {
  return t == TAG_EXTENDED_TAG || t == TAG_CUSTOM_DIALOG || t == TAG_TWAIN_BATCHSEP_DLG ||
         t == ISIS_TAG_YIELD_PROC || t == ISIS_TAG_PREVIEW_CALLBACK;
}

// A value outside the tag's choices would be stored and read back as another: refused, with
// nothing changed. A tag of another module is passed on.
bool RefuseUnoffered(MessageHookCall& call, uint16_t t, int32_t value) {
  // The restricted instance takes no set at all: the framework answers for it.
  if (call.block && call.block->state == SDK_INSTANCE_STATE_RESTRICTED) return false;
  SDKTagBaseC* const tag = call.driver.FindTag(t);
  if (!tag || IsOfferedLong(*tag, value)) return false;
  WriteTraceLogF("ZIZ_TAG_SET_LONG %u = %d: refused, not among the tag's choices", t, value);
  *call.result = IsisErrorResult(ERR_BAD_ARGUMENT, call.driver.GetModuleId());
  return true;
}

}  // namespace

namespace prehook {

bool TagGetLong(MessageHookCall& call) {
  OxaDriverC& driver = call.driver;
  const uint16_t t = call.TagNumber();
  const int32_t window = call.High();
  switch (t) {
    case ISIS_TAG_IMAGE_WIDTH:
    case ISIS_TAG_IMAGE_LENGTH: {
      if (PageSizeJustSet().load()) return true;
      const bool width = t == ISIS_TAG_IMAGE_WIDTH;
      int32_t* const out = ValueOut<int32_t>(call);
      *out = SpreadSizeApplies(driver) ? SpreadSize(driver, width, window)
                                       : ComputedImageSize(driver, width, window);
      *call.result = 0;
      return false;
    }
    case ISIS_TAG_SCAN_TYPE: {
      int32_t* const out = ValueOut<int32_t>(call);
      const int32_t value = driver.GetTag(t)->GetLong(window);
      const bool manualFeed = LongOf(driver, "ManualFeedEx") != 0;
      *out = manualFeed && (value == 0 || value == 2) ? kManualFeedScanType : value;
      return false;
    }
    case ISIS_TAG_WINDOW_COUNT_BACK:
    case ISIS_TAG_WINDOW_COUNT_FRONT: {
      int32_t* const out = ValueOut<int32_t>(call);
      const WindowCountTag count = FindWindowCount(driver, t);
      *out = count.behaviour->CountUsedWindows(*count.tag);
      *call.result = 0;
      return false;
    }
    case TAG_MANUAL_FEED_EX:
      driver.WaitTestUnitReady(-1, -1);
      return true;
    case TAG_DETECT_PAGE_TYPE:
      if (!NoPageType(driver)) return true;
      *ValueOut<int32_t>(call) = 0;
      return false;
    case TAG_SCANNER_CONNECTED:
      *ValueOut<int32_t>(call) = DeviceAnswers(driver) ? 1 : 0;
      return false;
    default:
      ClearFlag();
      return true;
  }
}

bool TagGetAscii(MessageHookCall& call) {
  if (call.TagNumber() != TAG_SCANNER_CONNECTED) return true;
  // The index half is the buffer's size here.
  SDKCopyText(ValueOut<char>(call), DeviceAnswers(call.driver) ? "1" : "0", call.High());
  *call.result = 0;
  return false;
}

bool TagGetRational(MessageHookCall& call) {
  if (call.TagNumber() != ISIS_TAG_XRESOLUTION) ClearFlag();
  return true;
}

bool TwainCapability(MessageHookCall& call) {
  ClearFlag();
  OxaDriverC& driver = call.driver;
  if (!driver.IsTwainMode()) driver.EnterTwainMode();
  return true;
}

bool TagSaveValue(MessageHookCall& call) {
  OxaDriverC& driver = call.driver;
  if (call.TagNumber() == 0) ++driver.HookState().m_SaveAllNesting;
  if (!driver.IsTwainMode() || SingleWindow(driver)) IsisGuard([&] { driver.HookReadOperatorPanel(); });
  return true;
}

bool TagRestoreValue(MessageHookCall& call) {
  MessageHookStateC& hooks = call.driver.HookState();
  if (call.TagNumber() == 0 && hooks.m_SaveAllNesting > 0) --hooks.m_SaveAllNesting;
  return true;
}

// An option whose page work is not built is refused when it is set to anything but the value it can do.
bool RefuseUnbuilt(MessageHookCall& call, const UnbuiltOptionC& option) {
  WriteTraceLogF("%s: refused, the driver cannot do this option yet", option.name);
  *call.result = IsisErrorResult(kErrOptionNotBuilt, call.driver.GetModuleId());
  return false;
}

// A text-enhancement mode the model does not offer would read back as another one.
bool RefuseTextEnhancedMode(MessageHookCall& call, int32_t mode) {
  WriteTraceLogF("FilterTextEnhancedMode %d: refused, this model has no such mode", mode);
  *call.result = IsisErrorResult(ERR_BAD_ARGUMENT, call.driver.GetModuleId());
  return false;
}

bool TagSetAscii(MessageHookCall& call) {
  PageSizeJustSet().store(call.TagNumber() == ISIS_TAG_PAGE_SIZE && call.driver.IsTwainMode());
  const auto* text = reinterpret_cast<const char*>(*call.arg2);
  if (const UnbuiltOptionC* option = FindUnbuiltOption(call.TagNumber()); option && !IsOnlyText(*option, text)) {
    return RefuseUnbuilt(call, *option);
  }
  if (call.TagNumber() == TAG_FILTER_TEXT_ENHANCED_MODE && text) {
    const int32_t mode = static_cast<int32_t>(std::strtol(text, nullptr, 10));
    if (!IsTextEnhancedModeOffered(call.driver, mode)) return RefuseTextEnhancedMode(call, mode);
  }
  return true;
}

bool TagSetLong(MessageHookCall& call) {
  ClearFlag();
  OxaDriverC& driver = call.driver;
  const uint16_t t = call.TagNumber();
  const int32_t window = call.High();
  const auto value = static_cast<int32_t>(*call.arg2);
  if (const UnbuiltOptionC* option = FindUnbuiltOption(t); option && value != option->only) {
    return RefuseUnbuilt(call, *option);
  }
  if (t == TAG_FILTER_TEXT_ENHANCED_MODE && !IsTextEnhancedModeOffered(driver, value)) {
    return RefuseTextEnhancedMode(call, value);
  }
  // The application takes batch separation, whether or not this device offers it.
  if (t == ISIS_TAG_DETECT_JOB_SEP && value != 0) driver.HookSetBatchSepApp(true);
  if (!MapsValue(t) && !CarriesAddress(t) && RefuseUnoffered(call, t, value)) return false;
  switch (t) {
    case ISIS_TAG_IMAGE_WIDTH:
    case ISIS_TAG_IMAGE_LENGTH: {
      // The margin on both sides, in pixels at the axis' resolution.
      const uint16_t resolutionTag = t == ISIS_TAG_IMAGE_WIDTH ? ISIS_TAG_XRESOLUTION : ISIS_TAG_YRESOLUTION;
      const SDKRatC resolution = driver.GetTag(resolutionTag)->GetRat(0);
      const double dpi = resolution.m_Den != 0 ? static_cast<double>(resolution.m_Num) / resolution.m_Den : 0.0;
      const auto margin =
          static_cast<int64_t>(std::lround(LongOf(driver, "Marginmm") * dpi / kMillimetresPerInch));
      const auto inner = static_cast<int32_t>(value - 2 * margin);
      if (RefuseUnoffered(call, t, inner)) return false;
      *call.arg2 = static_cast<intptr_t>(inner);
      return true;
    }
    case ISIS_TAG_DATA_ORIENTATION: {
      const int32_t converted = driver.ConvertOrientationValue(value, 1);
      if (RefuseUnoffered(call, t, converted)) return false;
      *call.arg2 = converted;
      return true;
    }
    case ISIS_TAG_SCAN_TYPE:
      ScanTypeBehaviourC::SetLongKeepManual(driver, window, value);
      *call.result = 0;
      return false;
    case TAG_GAMMA_RED_FRONT:
    case TAG_GAMMA_GREEN_FRONT:
    case TAG_GAMMA_BLUE_FRONT:
    case TAG_GAMMA_GRAY_FRONT: {
      constexpr uint16_t kBackOfFront = TAG_GAMMA_RED_BACK - TAG_GAMMA_RED_FRONT;
      driver.GetTag(t + kBackOfFront)->SetLong(window, value);
      return true;
    }
    case ISIS_TAG_WINDOW_COUNT_BACK:
    case ISIS_TAG_WINDOW_COUNT_FRONT: {
      const WindowCountTag count = FindWindowCount(driver, t);
      const DriverMembersC& m = *driver.Members();
      const int32_t largest = t == ISIS_TAG_WINDOW_COUNT_BACK ? m.m_MaxBackWindows : m.m_MaxFrontWindows;
      if (value > 1 && largest >= value) driver.HookSetMultiStreamApp(true);
      count.behaviour->SetLongWithLimit(*count.tag, window, value);
      *call.result = 0;
      return false;
    }
    case TAG_CROP_DETECT: {
      const int32_t mapped = value == 1 ? kCropDetectOn : value;
      if (RefuseUnoffered(call, t, mapped)) return false;
      *call.arg2 = mapped;
      return true;
    }
    case TAG_SCANNER_PANEL_COUNTER:
    case TAG_SCANNER_TOTAL_COUNTER: {
      SDKTagBaseC* const tag = driver.FindTag(t);
      if (tag && tag->IsAvailable()) driver.HookWriteScannerCounter(tag, value);
      return true;
    }
    case TAG_EXTENDED_TAG:
      // The request's whole address: the tag's value holds 32 bits only.
      if (*call.arg2 == 0) {
        *call.result = IsisErrorResult(ERR_BAD_ARGUMENT, driver.GetModuleId());
        return false;
      }
      driver.Members()->m_PendingExtendedRequest.store(static_cast<uintptr_t>(*call.arg2));
      return true;
    case TAG_CUSTOM_DIALOG:
      driver.Members()->m_EnhancePanel.m_PendingCustomDialog.store(static_cast<uintptr_t>(*call.arg2));
      return true;
    case TAG_TWAIN_BATCHSEP_DLG:
      // The request's whole address: the tag's value holds 32 bits only. A null one is ignored.
      driver.Members()->m_PendingBatchSepRequest.store(static_cast<uintptr_t>(*call.arg2));
      return true;
    case ISIS_TAG_TWAIN_SCAN_MODE:
      driver.HookState().m_TwainScanMode = value;
      return true;
    case kTagNumber5400:
      driver.HookState().m_Tag5400Seen = true;
      return true;
    default:
      return true;
  }
}

bool TagGetLongDefault(MessageHookCall& call) {
  OxaDriverC& driver = call.driver;
  const uint16_t t = call.TagNumber();
  if (IsImageSize(t) && SpreadSizeApplies(driver)) {
    *ValueOut<int32_t>(call) = SpreadSize(driver, t == ISIS_TAG_IMAGE_WIDTH, call.High());
    return false;
  }
  if (IsWindowCount(t) && SingleWindow(driver)) {
    *ValueOut<int32_t>(call) = 1;
    return false;
  }
  return true;
}

bool SaveFile(MessageHookCall& call) {
  *call.result = 0;
  const MessageHookStateC& hooks = call.driver.HookState();
  if (hooks.m_SaveMode == 1) return false;
  return hooks.m_PassOnDefault;
}

bool RestoreFile(MessageHookCall& call) {
  *call.result = 0;
  OxaDriverC& driver = call.driver;
  const MessageHookStateC& hooks = driver.HookState();
  switch (hooks.m_RestoreMode) {
    case 1:
      return false;
    case 2:
      driver.SetTagDefault(0);
      return hooks.m_PassOnDefault;
    case 3:
      if (driver.RestoreHostDefaults() >= 0) return false;
      return hooks.m_PassOnDefault;
    default:
      return hooks.m_PassOnDefault;
  }
}

bool ChoiceGetCount(MessageHookCall& call) {
  OxaDriverC& driver = call.driver;
  const uint16_t t = call.TagNumber();
  // An option the driver cannot do yet offers the one value it can do.
  if ((IsWindowCount(t) && SingleWindow(driver)) || (t == TAG_DETECT_PAGE_TYPE && NoPageType(driver)) ||
      FindUnbuiltOption(t)) {
    *ValueOut<int16_t>(call) = 1;
    return false;
  }
  return true;
}

bool ChoiceGetLong(MessageHookCall& call) {
  OxaDriverC& driver = call.driver;
  const uint16_t t = call.TagNumber();
  if (IsImageSize(t) && SpreadSizeApplies(driver)) {
    *ValueOut<int32_t>(call) = SpreadSize(driver, t == ISIS_TAG_IMAGE_WIDTH, 0);
    return false;
  }
  if (IsWindowCount(t) && SingleWindow(driver)) {
    *ValueOut<int32_t>(call) = 1;
    return false;
  }
  if (t == TAG_DETECT_PAGE_TYPE && NoPageType(driver)) {
    *ValueOut<int32_t>(call) = 0;
    return false;
  }
  if (const UnbuiltOptionC* option = FindUnbuiltOption(t)) {
    *ValueOut<int32_t>(call) = option->only;
    return false;
  }
  return true;
}

}  // namespace prehook

// The page's scan area at the scan resolution, as the scan would compute it (the area is taken
// unrotated, as the scan's cached computation does).
OxaDriverC::ScanRectC OxaDriverC::HookScanRect(bool recognizeDirection) {
  PageScanRect page;
  GetScanRect(&page, 0, recognizeDirection);
  PlusArea area{};
  ImageTerritoryPLUS_Ex(area, page, 0, 0, true);
  return {.x = area[kImageXPositionPLUS],
          .y = area[kImageYPositionPLUS],
          .width = area[kImageWidthPLUS],
          .length = area[kImageLengthPLUS]};
}
