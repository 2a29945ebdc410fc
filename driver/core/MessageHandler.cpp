// The maker's message handler: every message DivOrod hands to the driver object passes here before
// the framework's dispatcher. Steps: tag remap; the pre-hook under HookLock (a thrown code becomes
// the result); the framework's dispatch outside the lock, in the exception guard; the adjustments
// after it; LastError.
#include <atomic>
#include <mutex>

#include "driver/core/MessageHookTable.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/PixProfileC.h"
#include "driver/panel/VedAvaviLogC.h"
#include "driver/tags/TagNumbers.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/IsisErrorBoundary.h"

namespace {

// Tag numbers an application uses in place of the driver's own.
struct TagRemapPair {
  uint16_t application;
  uint16_t driver;
};
constexpr TagRemapPair kTagRemapTable[] = {
    {.application = 0x1061, .driver = TAG_MANUAL_FEED_EX},
    {.application = 0, .driver = 0},
};

// The messages whose argument 1 carries a tag number that the remap applies to. Every choice
// read is among them: a number the enumeration lists must answer its choice texts too.
bool CarriesRemappedTag(uint16_t id) {
  return (id >= ZIZ_TAG_GET_LONG && id <= ZIZ_TAG_GET_ASCII) || id == ZIZ_TAG_GET_LENGTH ||
         id == ZIZ_TAG_GET_TWAIN_CAP || (id >= ZIZ_TAG_SET_ASCII && id <= ZIZ_TAG_SET_LENGTH) ||
         (id >= ZIZ_TAG_GET_LONG_DEF && id <= ZIZ_TAG_GET_LENGTH_DEF) ||
         (id >= ZIZ_TAG_SET_DEFAULT && id <= ZIZ_TAG_RESTORE_FILE) || id == 848 ||
         (id >= ZIZ_CHOICE_GET_COUNT && id <= ZIZ_CHOICE_GET_FLAGS);
}

// "WaitFilterThread" of the "Options" section, read again at every new stack.
std::atomic<bool> g_WaitFilterThread{false};

constexpr int32_t kAnyWindow = 0;

intptr_t WithTagNumber(intptr_t arg1, uint16_t number) {
  return static_cast<intptr_t>((static_cast<uintptr_t>(arg1) & ~uintptr_t{0xFFFF}) | number);
}

}  // namespace

int32_t OxaDriverC::HookErrorResult(int32_t code) const {
  const uint16_t word = GetModuleId();
  // A result that already carries a module id gives its code, never its module id.
  const uint32_t low = static_cast<uint32_t>(IsisErrorCode(code)) & 0xFFFFu;
  if (word == 0) return static_cast<int32_t>(low | 0xFFFF0000u);
  return static_cast<int32_t>(low << 16 | word);
}

bool OxaDriverC::RemapTagNumber(uint32_t message, intptr_t* arg1, int32_t* result) {
  if (!CarriesRemappedTag(static_cast<uint16_t>(message))) return true;
  const auto t = static_cast<uint16_t>(*arg1);
  SDKTagBaseC* const textEnhanced = FindTag(TAG_FILTER_TEXT_ENHANCED_EX);
  // A tag that cannot be read yet (before the start) counts as off.
  const auto textEnhancedOn = [&] {
    return textEnhanced && IsisGuard([&] { return textEnhanced->GetLong(kAnyWindow) != 0 ? 1 : 0; }) == 1;
  };
  if (t == ISIS_TAG_BRIGHTNESS) {
    if (pM->m_Hooks.m_TextEnhanceBrightness && textEnhancedOn()) {
      *arg1 = WithTagNumber(*arg1, TAG_TEXT_ENHANCE_BRIGHTNESS);
    }
    return true;
  }
  if (t == ISIS_TAG_CONTRAST) {
    if (textEnhancedOn()) *arg1 = WithTagNumber(*arg1, TAG_TEXT_ENHANCE_CONTRAST);
    return true;
  }
  for (const TagRemapPair* pair = kTagRemapTable; pair->application != 0; ++pair) {
    if (t == pair->application) {
      *arg1 = WithTagNumber(*arg1, pair->driver);
      WriteTraceLogF("Tag %#04x is converted to %#04x", pair->application, pair->driver);
      return true;
    }
    if (t == pair->driver) {
      // Only the application's number reaches this tag.
      *result = IsisErrorResult(ERR_TAG_NOT_FOUND, GetModuleId());
      return false;
    }
  }
  return true;
}

int32_t OxaDriverC::CallKitHandleMessage(SDKInstanceBlock* block, uint32_t message, intptr_t arg1,
                                         intptr_t arg2) {
  try {
    return OxaDriverBaseC::HandleMessage(block, message, arg1, arg2);
  } catch (int code) {
    WriteTraceLogF("HandleMessage(0x%04x) received exception 0x%08x", static_cast<uint16_t>(message),
                   static_cast<uint32_t>(code));
    return code;
  }
}

int32_t OxaDriverC::HandleMessage(SDKInstanceBlock* block, uint32_t message, intptr_t arg1, intptr_t arg2) {
  const auto id = static_cast<uint16_t>(message);
  int32_t result = 0;
  // The panel library's message log sees the message as the application sent it.
  const auto instance = reinterpret_cast<intptr_t>(block);
  const intptr_t sentArg1 = arg1;
  if (VedAvaviLogC* log = PanelLog()) {
    log->WriteHandleMessageLog(instance, message, sentArg1, arg2, nullptr, nullptr);
  }
  bool passOn = RemapTagNumber(message, &arg1, &result);
  // A number refused by the remap stays refused: no hook answers for the driver's own number.
  bool hookRan = false;
  if (passOn) {
    std::lock_guard lock(HookLock());
    const MessageHook hook = HookCache().Find(id, this).hook;
    if (hook) {
      hookRan = true;
      MessageHookCall call{.driver = *this, .block = block, .message = message, .arg1 = &arg1, .arg2 = &arg2,
                           .result = &result};
      try {
        passOn = hook(call);
      } catch (...) {
        passOn = false;
        result = HookErrorResult(IsisCaughtCode());
      }
    }
  }
  if (!hookRan) PageSizeJustSet().store(false);
  const std::optional<TwoSidedSkipUndoC> skipGuard =
      passOn ? BeginTwoSidedSkipGuard(block, message, arg1) : std::nullopt;
  if (passOn) result = CallKitHandleMessage(block, message, arg1, arg2);
  if (skipGuard) result = EndTwoSidedSkipGuard(block, *skipGuard, result);

  // The error code of the result; a plain code is its own.
  const int32_t e = result < 0 ? IsisErrorCode(result) : 0;
  MessageHookStateC& hooks = pM->m_Hooks;
  const auto leaveNewStack = [this] {
    if (IsTwainMode()) WriteTraceLog("LeaveNewStack");
  };
  switch (id) {
    case ZIZ_DRV_SETNEXT:
      if (arg1 == 0 && IsTwainMode() && !hooks.m_NoWait && pM->m_hFilterThread.load() != 0 &&
          g_WaitFilterThread.load()) {
        WriteTraceLog("Wait for filter thread...");
        HookWaitForFilterThread();
        WriteTraceLog("Complete waiting");
      }
      break;
    case ZIZ_TAG_GET_LONG:
    case ZIZ_TAG_GET_LONG_DEF: {
      auto* const value = reinterpret_cast<int32_t*>(arg2);
      if (!value || result < 0) break;
      const auto t = static_cast<uint16_t>(arg1);
      if (id == ZIZ_TAG_GET_LONG && t == 0) {
        for (const TagRemapPair* pair = kTagRemapTable; pair->application != 0; ++pair) {
          if (*value == pair->driver) *value = pair->application;
        }
      } else if (t == ISIS_TAG_DATA_ORIENTATION) {
        *value = ConvertOrientationValue(*value, 0);
      }
      break;
    }
    case ZIZ_TAG_SET_LONG:
      pM->m_PendingExtendedRequest.store(0);
      pM->m_EnhancePanel.m_PendingCustomDialog.store(0);
      pM->m_PendingBatchSepRequest.store(0);
      break;
    case ZIZ_TAG_SET_DEFAULT:
      if (static_cast<uint16_t>(arg1) == 0 && result >= 0) IsisGuard([this] { return ApplyHostSettings(); });
      break;
    case ZIZ_DRV_NSTACK:
      g_WaitFilterThread.store(PixProfile().GetInt("Options", "WaitFilterThread", 0) != 0);
      if (e != 0) {
        hooks.m_StackActive.store(false);
        leaveNewStack();
      }
      break;
    case ZIZ_DRV_NZONE:
    case ZIZ_DRV_ESTACK:
      leaveNewStack();
      break;
    case ZIZ_DRV_NPAGE:
      hooks.m_NewPage.store(false);
      break;
    case ZIZ_DRV_DATA:
      if (e != 0 && e != ZIZ_ERR_ENDZONE) hooks.m_StackActive.store(false);
      break;
    case ZIZ_DRV_STACK: {
      IsisGuard([this] { HookCreateScanPanel(0); });
      const auto* const state = reinterpret_cast<const int32_t*>(arg2);
      const bool stackDone = state && *state == 1;
      if (e != 0 || stackDone) {
        hooks.m_StackCounters[0] = hooks.m_StackCounters[1] = 0;
        hooks.m_StackActive.store(false);
      }
      if (stackDone) leaveNewStack();
      break;
    }
    default:
      break;
  }

  if (e != 0 && IsDeviceOpen() && IsDriverStarted()) {
    if (SDKTagBaseC* const lastError = FindTag(TAG_LAST_ERROR)) {
      IsisGuard([&] { lastError->SetLong(0, e); });
    }
  }
  // The open handling may have bound a new log meanwhile.
  if (VedAvaviLogC* log = PanelLog()) {
    log->WriteHandleMessageLog(instance, message, sentArg1, arg2, nullptr, &result);
  }
  return result;
}
