// The pre-hooks of the driver messages: permissions, gamma file and gamma modes, scan-ahead clear,
// the stack messages, error texts, window exchange and the dialog requests.
#include <cstring>

#include "driver/core/MessageHooks.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/TagNumbers.h"
#include "driver/tags/behaviours/CounterBehaviours.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/IsisErrorBoundary.h"
#include "platform/time/Clock.h"

namespace {

// The gamma tags a file can be read into, with the tag that holds their length.
struct GammaFileTarget {
  uint16_t number;
  uint16_t lengthNumber;
};
// The front and back tags of a channel name the same length tag, so a file read for one side can
// also change the length that goes with the other side's table.
constexpr GammaFileTarget kGammaFileTargets[] = {
    {.number = TAG_GAMMA_RED_FRONT, .lengthNumber = TAG_GAMMA_RED_LENGTH},
    {.number = TAG_GAMMA_GREEN_FRONT, .lengthNumber = TAG_GAMMA_GREEN_LENGTH},
    {.number = TAG_GAMMA_BLUE_FRONT, .lengthNumber = TAG_GAMMA_BLUE_LENGTH},
    {.number = TAG_GAMMA_GRAY_FRONT, .lengthNumber = TAG_GAMMA_GRAY_LENGTH},
    {.number = TAG_GAMMA_RED_BACK, .lengthNumber = TAG_GAMMA_RED_LENGTH},
    {.number = TAG_GAMMA_GREEN_BACK, .lengthNumber = TAG_GAMMA_GREEN_LENGTH},
    {.number = TAG_GAMMA_BLUE_BACK, .lengthNumber = TAG_GAMMA_BLUE_LENGTH},
    {.number = TAG_GAMMA_GRAY_BACK, .lengthNumber = TAG_GAMMA_GRAY_LENGTH},
};

// Each gamma tag and the mode tag that switches its channel to the stored table, in the order the
// modes are set.
struct GammaModeRow {
  uint16_t gamma;
  const char* mode;
};
constexpr GammaModeRow kGammaModes[] = {
    {.gamma = TAG_GAMMA_GRAY_FRONT, .mode = "GammaModeGrayFront"},
    {.gamma = TAG_GAMMA_GRAY_BACK, .mode = "GammaModeGrayBack"},
    {.gamma = TAG_GAMMA_RED_FRONT, .mode = "GammaModeRedFront"},
    {.gamma = TAG_GAMMA_GREEN_FRONT, .mode = "GammaModeGreenFront"},
    {.gamma = TAG_GAMMA_BLUE_FRONT, .mode = "GammaModeBlueFront"},
    {.gamma = TAG_GAMMA_RED_BACK, .mode = "GammaModeRedBack"},
    {.gamma = TAG_GAMMA_GREEN_BACK, .mode = "GammaModeGreenBack"},
    {.gamma = TAG_GAMMA_BLUE_BACK, .mode = "GammaModeBlueBack"},
};
constexpr int32_t kGammaModeTable = 0;

constexpr uint32_t kSetNextWaitMs = 500;
constexpr uint32_t kPanelCloseAfterStackMs = 1000;
// The two answers Stack writes through its second argument when it checks the paper itself.
constexpr int32_t kStackLoaded = 2;
constexpr int32_t kStackMissing = 1;
constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmDestroy = 0x0002;
constexpr int32_t kPanelStateHidden = 0;
constexpr int32_t kPanelStateManualFeed = 8;

// The page-size flag is shared state outside this call. Hooks that call this do so before their
// own work, so the flag is down even when they then return early or fail.
void ClearFlag() { PageSizeJustSet().store(false); }

// A tag the driver does not have reads as 0, the same as a tag holding 0, so the callers' tests
// then count the option as off.
int32_t LongOfTag(OxaDriverC& driver, const char* name) {
  SDKTagBaseC* const tag = driver.Tags().Find(name);
  return tag ? tag->GetLong(0) : 0;
}

// The dialog's flags word: bits 9 and 14 off, bits 1 and 13 on.
uint32_t AdjustDialogFlags(uint32_t flags) { return (flags & ~0x4200u) | 0x2002u; }

// The order of the requests matters: the manual-feed state comes first and only with a panel
// present and both tags non-zero, then the message to dialogs of kind 1, then the hidden state,
// and the panel's destruction last, since the earlier requests refer to a panel that still exists.
void CloseScanPanel(OxaDriverC& driver) {
  const bool manualFeedPanel = LongOfTag(driver, "ManualFeedEx") != 0 && LongOfTag(driver, "PanelMode") != 0;
  if (driver.HookHasScanPanel() && manualFeedPanel) {
    driver.HookShowScanPanel(kPanelStateManualFeed, true);
  }
  driver.HookSendToDialogs(1, kWmDestroy, false);
  driver.HookShowScanPanel(kPanelStateHidden, false);
  driver.HookDestroyScanPanel();
}

}  // namespace

namespace prehook {

bool ClearPageSizeFlag(MessageHookCall&) {
  ClearFlag();
  return true;
}

bool PassOn(MessageHookCall&) { return true; }

bool Permissions(MessageHookCall& call) {
  ClearFlag();
  char* const kept = call.driver.HookState().m_Permissions;
  const auto* const text = reinterpret_cast<const char*>(*call.arg1);
  // The length is capped one below the buffer size to leave room for the terminator, so a longer
  // text is cut. A null text gives length 0 and is stored as an empty string; the literal in the
  // copy keeps memcpy from receiving a null pointer.
  const size_t length = text ? strnlen(text, MessageHookStateC::kPermissionsSize - 1) : 0;
  std::memcpy(kept, text ? text : "", length);
  kept[length] = '\0';
  return true;
}

bool ReadGammaFile(MessageHookCall& call) {
  ClearFlag();
  OxaDriverC& driver = call.driver;
  // With the device closed or the driver not started, the message is passed on with the result and
  // the tags untouched.
  if (!driver.IsDeviceOpen() || !driver.IsDriverStarted()) return true;
  const GammaFileTarget* target = nullptr;
  for (const GammaFileTarget& row : kGammaFileTargets) {
    // The argument is compared at 32 bits, not cut to the tag's 16, so 0x10000 plus a valid number
    // does not match that tag.
    if (row.number == static_cast<uint32_t>(*call.arg1)) target = &row;
  }
  if (!target) {
    *call.result = IsisErrorResult(ERR_BAD_ARGUMENT, driver.GetModuleId());
    return false;
  }
  SDKTagBaseC* const tag = driver.GetTag(target->number);
  SDKTagBaseC* const length = driver.GetTag(target->lengthNumber);
  const auto* const file = reinterpret_cast<const char*>(*call.arg2);
  // The reader may have changed the length before it failed: both go back.
  tag->SaveValue();
  length->SaveValue();
  // The guard turns an error thrown by the reader into a negative code, so control comes back here
  // and the saved values can be restored.
  const int32_t code = IsisGuard([&] { return driver.ReadGammaFileNamed(tag, length, file); });
  if (code < 0) {
    tag->RestoreValue();
    length->RestoreValue();
    *call.result = IsisErrorResult(IsisErrorCode(code), driver.GetModuleId());
  } else {
    // Each saved tag gets exactly one closing call, FlushValue on success or RestoreValue on
    // failure. A new exit between the save and this point would have to keep that pairing.
    tag->FlushValue();
    length->FlushValue();
  }
  return false;
}

bool ScanAheadClear(MessageHookCall& call) {
  ClearFlag();
  OxaDriverC& driver = call.driver;
  driver.HookNotifyPanelScanEnd();
  driver.HookSetPanelState(1, 1);
  driver.HookEraseSides(true, true);
  // The code the guard returns is dropped on purpose of control flow: a failed initialization
  // neither skips the stack clean-up below nor stops the message.
  IsisGuard([&] { driver.HookInitializeScanner(); });
  if (driver.IsTwainMode()) {
    driver.HookState().m_StackActive.store(false);
    driver.HookSendToDialogs(4, kWmClose, true);
    WriteTraceLog("LeaveNewStack");
  }
  return true;
}

bool SendGamma(MessageHookCall& call) {
  *call.result = 0;
  ClearFlag();
  const auto number = static_cast<uint32_t>(*call.arg1);
  for (const GammaModeRow& row : kGammaModes) {
    // Number 0 selects all eight rows, while a gamma tag's number selects its own row;
    // TAG_GAMMA_RED_BACK sets GammaModeRedBack alone. An unknown number sets nothing and still
    // gives result 0.
    if (number != 0 && number != row.gamma) continue;
    if (SDKTagBaseC* const mode = call.driver.Tags().Find(row.mode)) mode->SetLong(0, kGammaModeTable);
  }
  return false;
}

bool SendGammaThenPassOn(MessageHookCall& call) {
  // The message number is changed in a copy, so the caller's message goes on under its own number.
  // The result pointer is copied as it is, so the 0 written by SendGamma still reaches the caller.
  MessageHookCall asSendGamma = call;
  asSendGamma.message = ZIZ_DRV_SENDGAMMA;
  SendGamma(asSendGamma);
  return true;
}

bool SetNext(MessageHookCall& call) {
  // The sleep holds up the calling thread for half a second, and only for a zero first argument
  // outside TWAIN mode.
  if (*call.arg1 == 0 && !call.driver.IsTwainMode()) platform::GetClock().SleepMs(kSetNextWaitMs);
  return true;
}

bool Stack(MessageHookCall& call) {
  ClearFlag();
  OxaDriverC& driver = call.driver;
  MessageHookStateC& hooks = driver.HookState();
  if (hooks.m_StackWaitMode != 0 && !driver.IsDialogWindowOpen()) {
    auto* const state = reinterpret_cast<int32_t*>(*call.arg2);
    // HookWaitForStack reports missing paper by throwing, and the guard makes that a negative
    // code. Any other error caught there is answered as missing paper too. The check runs even
    // when the caller gave no place for the state.
    const int32_t code = IsisGuard([&] { driver.HookWaitForStack(); });
    if (state) *state = code < 0 ? kStackMissing : kStackLoaded;
    return false;
  }
  if ((driver.IsTwainMode() || driver.HookIsScanPanelShown()) && !driver.HookIsStopPending() &&
      !hooks.m_PanelKeptOpen) {
    // Unsigned subtraction keeps the interval right when the tick count wraps: an end at
    // 0xFFFFFF00 and a present tick of 0x400 give 0x500, or 1280 ms, which is over the limit.
    // Exactly 1000 ms does not close the panel.
    const uint32_t sinceStackEnd = platform::GetClock().TickCount() - hooks.m_StackEndTick;
    if (sinceStackEnd > kPanelCloseAfterStackMs) CloseScanPanel(driver);
  }
  if (driver.IsTwainMode() && hooks.m_StackActive.load()) WriteTraceLog("EnterNewStack");
  return true;
}

bool NewStack(MessageHookCall& call) {
  OxaDriverC& driver = call.driver;
  // The mark is only ever set here; another ScanAhead value leaves it as it was. ScanAheadClear
  // takes it down, and Stack reads it to decide on its trace line.
  if (driver.IsTwainMode() && LongOfTag(driver, "ScanAhead") == 1) driver.HookState().m_StackActive.store(true);
  // Unlike Stack, this path looks at neither the time since the last stack, a pending stop nor the
  // kept-open flag; a listed live dialog of kind 5 decides.
  if ((driver.IsTwainMode() || driver.HookIsScanPanelShown()) && driver.OpenDialogs().IsOpen(5)) {
    CloseScanPanel(driver);
  }
  if (driver.IsTwainMode()) WriteTraceLog("EnterNewStack");
  return true;
}

bool NewPage(MessageHookCall& call) {
  call.driver.HookState().m_NewPage.store(true);
  return true;
}

bool EndZone(MessageHookCall& call) {
  if (call.driver.IsTwainMode()) WriteTraceLog("EnterNewStack");
  return true;
}

bool EndStack(MessageHookCall& call) {
  ClearFlag();
  MessageHookStateC& hooks = call.driver.HookState();
  // The tick is stored before the atomic flag, so a thread that loads the flag as set also sees
  // this tick. Stack measures its closing delay from it.
  hooks.m_StackEndTick = platform::GetClock().TickCount();
  hooks.m_StackEnded.store(true);
  return true;
}

bool GetString(MessageHookCall& call) {
  auto* const buffer = reinterpret_cast<char*>(*call.arg2);
  // A null buffer leaves by a throw, before the result is written. Otherwise the buffer must have
  // room for ISIS_STRING_SIZE bytes, the size handed on.
  if (!buffer) IsisThrow(ERR_BAD_ARGUMENT);
  call.driver.GetErrorText(static_cast<int32_t>(*call.arg1), buffer, ISIS_STRING_SIZE);
  *call.result = 0;
  return false;
}

bool SwapWindows(MessageHookCall& call) {
  call.driver.SwapWindows(static_cast<int32_t>(*call.arg1), static_cast<int32_t>(*call.arg2));
  *call.result = 0;
  return false;
}

// The flags are rewritten in the caller's argument before the message goes on: 0x4201 loses bits 9
// and 14, gains bits 1 and 13, and becomes 0x2003.
bool SettingsDialog(MessageHookCall& call) {
  call.driver.HookState().m_DialogKind = 1;
  *call.arg2 = static_cast<intptr_t>(AdjustDialogFlags(static_cast<uint32_t>(*call.arg2)));
  return true;
}

bool MoreDialog(MessageHookCall& call) {
  call.driver.HookState().m_DialogKind = 2;
  *call.arg2 = static_cast<intptr_t>(AdjustDialogFlags(static_cast<uint32_t>(*call.arg2)));
  return true;
}

bool ExtendedDialog(MessageHookCall& call) {
  MessageHookStateC& hooks = call.driver.HookState();
  hooks.m_DialogKind = 3;
  // The modeless request: its second field says the dialog runs without a scan, its third holds
  // the flags (named fields, as the framework reads them, whatever the width of a window handle).
  auto* const record = reinterpret_cast<SDKModelessDlgRequest*>(*call.arg2);
  // Without a record the dialog kind is still set to 3, and m_DialogWithoutScan keeps its earlier
  // value.
  if (record) {
    hooks.m_DialogWithoutScan = record->closeOnOk != 0;
    record->options = AdjustDialogFlags(record->options);
  }
  return true;
}

}  // namespace prehook

// ---- The actions' forms of today ----

void OxaDriverC::HookNotifyPanelScanEnd() { WriteTraceLog("NotifyPanelScanEnd"); }

void OxaDriverC::HookSetPanelState(int32_t state, int32_t flag) {
  WriteTraceLogF("SetPanelState(%d, %d)", state, flag);
}

void OxaDriverC::HookCreateScanPanel(int32_t kind) { WriteTraceLogF("CreateScanPanel(%d)", kind); }

void OxaDriverC::HookShowScanPanel(int32_t state, bool move) {
  WriteTraceLogF("ShowScanPanel(%d, %d)", state, move ? 1 : 0);
}

void OxaDriverC::HookDestroyScanPanel() { WriteTraceLog("DestroyScanPanel"); }

void OxaDriverC::HookSendToDialogs(int32_t kind, uint32_t windowMessage, bool windowBefore) {
  // IsOpen takes a kind below 0 as any kind, so a negative kind passes here whenever some live
  // dialog is listed.
  if (!m_OpenDialogs.IsOpen(kind)) return;
  WriteTraceLogF("Dialog kind %d: message 0x%04x%s", kind, windowMessage,
                 windowBefore ? " to the window before" : "");
}

// Asks for paper once and throws when there is none, so a caller needs a guard around it, as Stack
// has.
void OxaDriverC::HookWaitForStack() {
  if (!GetReadPaperCheck()) IsisThrow(ZIZ_ERR_NOPAGE);
}

int32_t OxaDriverC::HookAutoSizeWidth() { IsisThrow(ZIZ_ERR_UNKNOWN); }

int32_t OxaDriverC::HookAutoSizeLength() { IsisThrow(ZIZ_ERR_UNKNOWN); }

void OxaDriverC::HookWriteScannerCounter(SDKTagBaseC* tag, int32_t value) {
  WriteTraceLogF("%s: counter write %d", tag ? tag->GetName() : "?", value);
  // A dynamic_cast of a null tag gives null, so a missing tag, a tag that is no catalogue tag and
  // one whose behaviour is not a counter all end after the trace line.
  auto* const entry = dynamic_cast<CatalogueTagI*>(tag);
  if (auto* const counter = entry ? dynamic_cast<CounterBehaviourC*>(entry->Behaviour()) : nullptr) {
    counter->WriteCounter(*entry, value);
  }
}
