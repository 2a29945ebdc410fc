/*
 * Decides how sheets are fed and which scan mode applies, mostly by deriving one setting from
 * others. ManualFeedEx holds no independent choice: it combines NotSeparateButton and FeedOption
 * on reading and writes to them on setting, and TwainScanModeEx does the same over ScanAhead and
 * TwainScanMode. Choice lists come from the device's sources and, for the MF key, from the
 * operator panel through a cache that has its own lock. Setters compare the value before and after
 * storing, so that notices and panel writes follow real changes only. A changed NotSeparateButton
 * goes to the device unless the panel owns the key.
 */
#include "driver/tags/behaviours/FeedBehaviours.h"

#include <mutex>
#include <vector>

#include "driver/OxaClassLib/CCritSec.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/panel/OperatorPanel.h"
#include "driver/tags/behaviours/SourceFeedCommon.h"
#include "platform/time/Clock.h"

using namespace sourcefeed;

namespace {

struct FeedLabelC {
  int32_t value;
  const char* text;
};

constexpr FeedLabelC kFeedLabels[] = {
    {.value = kFeedStandard, .text = "Standard Feeding"},
    {.value = kFeedManual, .text = "Manual Feeding"},
    {.value = kFeedPanel, .text = "Panel-Feeding"},
    {.value = kFeedAutomatic, .text = "Automatic Feeding"},
};

// The label of choice k; FeedOption has no manual feeding of its own.
const char* FeedLabel(const CatalogueTagI& tag, int32_t k, bool withManual) {
  // Without a choice list the value becomes -1, which matches no row, so the text falls through to
  // "unknown".
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  const int32_t value = choices ? SDKStdChoiceLong(choices.Get(), k) : -1;
  for (const FeedLabelC& label : kFeedLabels) {
    // FeedOption passes withManual as false, so the manual value in its list would also be
    // labelled "unknown".
    if (label.value == value && (withManual || value != kFeedManual)) {
      return SDKStdTranslate(&tag.Driver(), label.text);
    }
  }
  return SDKStdTranslate(&tag.Driver(), "unknown");
}

// A null tag and a tag without choices both give an empty vector, so callers need no null check of
// their own.
std::vector<SDKLongC> ValuesOf(const SDKTagBaseC* tag) {
  std::vector<SDKLongC> values;
  const SDKChoicePtrC choices = tag ? tag->GetChoices() : SDKChoicePtrC();
  for (int32_t k = 0; choices && k < choices->GetCount(); ++k) values.push_back(choices->GetLong(k));
  return values;
}

// NotSeparateButton's choices when they are a single value, else false.
bool SingleKeyValue(const CatalogueTagI& tag, int32_t* value) {
  const std::vector<SDKLongC> values = ValuesOf(tag.Find("NotSeparateButton"));
  // An empty list fails here like a list of two, and the caller's variable keeps the value it had.
  // The list {0, 1} therefore means the user may still choose, while {1} means the key is fixed.
  if (values.size() != 1) return false;
  *value = static_cast<int32_t>(values.front());
  return true;
}

// The operator panel's MF key and the device's not-separated feeding, as the key's value says.
// The state is read, changed and sent back under the panel lock; any error leaves the tag's value
// as it is.
void WriteKeyToDevice(OxaDriverC& driver, int32_t value) {
  // The lock is held across the read, the change and both writes. Without it another holder of
  // this lock could alter the panel state in between and have its change overwritten by the older
  // copy.
  CCritSecLock lock(driver.Members()->m_PanelSection);
  try {
    OperationPanelState state;
    // The whole state is read first because the whole state is sent back; only MFKey may differ.
    driver.ReadOperationPanel(state);
    state.MFKey = value;
    driver.SendOperationPanel(state);
    driver.SetManualFeedMode(value == 1 ? 1 : 0, false);
  } catch (int32_t code) {
    WriteTraceLogF("NotSeparateButton: panel not written (%d)", code);
  } catch (...) {
    // Memory or the system failing is no reason to refuse a value that is stored already.
    WriteTraceLog("NotSeparateButton: panel not written");
  }
}

// After NotSeparateButton was stored: unless the panel owns the key, a change is told and written.
void KeyStored(CatalogueTagI& tag, int32_t before) {
  OxaDriverC& driver = tag.Driver();
  if (NotSeparateButtonBehaviourC::PanelOwnsKey(driver)) return;
  // The stored value is read again instead of using the requested one, so the device gets what the
  // rule really kept. A restore takes the same path.
  const int32_t now = tag.BaseGetLong(0);
  if (now == before) return;
  NoticeB(tag);
  WriteKeyToDevice(driver, now);
}

}  // namespace

// ---- ScanAhead ----

int32_t ScanAheadBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  const int32_t value = tag.RuleGetLong(i);
  OxaDriverC& driver = tag.Driver();
  // The override affects the answer only: the stored 1 stays and reads as 1 again once loading or
  // scanning ends or memory suffices. The memory estimate comes last, so it is made only for an
  // enabled scan-ahead during such work.
  if (value == 1 && (driver.IsPageLoadInProgress() || driver.IsScanningOnScanThread()) &&
      driver.WillBeMemoryNotEnough()) {
    WriteTraceLog("ScanAhead.GetLong() returns TAG_SCANAHEAD_NO because memory will be not enough");
    return 0;
  }
  return value;
}

void ScanAheadBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  WriteTraceLogF("ScanAhead.SetLong(%d, %d)", i, value);
  OxaDriverC& driver = tag.Driver();
  // The standard setter asks for a stop of the scan-ahead; a request made before stays as it was.
  const bool stopRequested = driver.IsScanStopRequested();
  tag.RuleSetLong(i, value);
  driver.PutBackScanStopRequest(stopRequested);
  WriteTraceLog("ScanAhead.SetLong finish");
}

int32_t ScanAheadExBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const { return tag.LongOf("ScanAhead"); }

// ---- ManualFeedEx ----

bool ManualFeedExBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  int32_t single = 0;
  // Only a key fixed at a non-zero value withdraws the tag. With the panel's key on,
  // NotSeparateButton lists {1} and this returns false; with it off, the list is {0} and feeding
  // can still be chosen.
  return !(SingleKeyValue(tag, &single) && single != 0);
}

int32_t ManualFeedExBehaviourC::GetDisabledValue(const CatalogueTagI& tag) const {
  int32_t single = 0;
  // Matches IsAvailable: the fixed key value that made the tag unavailable is the value reported,
  // for example 1 for the list {1}.
  return SingleKeyValue(tag, &single) && single != 0 ? single : 0;
}

SDKChoicePtrC ManualFeedExBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  if (!Sources(tag, false).Known()) return tag.RuleChoices();
  std::vector<SDKLongC> values = ValuesOf(tag.Find("FeedOption"));
  SDKTagBaseC* const key = tag.Find("NotSeparateButton");
  if (key && key->IsAvailable() && Offers(*key, kFeedManual)) {
    // Keeps the list in ascending order, which needs FeedOption's values to be ascending too. For
    // {0, 2, 3} the loop stops at 2 and the result is {0, 1, 2, 3}.
    auto at = values.begin();
    while (at != values.end() && static_cast<int32_t>(*at) <= kFeedManual) ++at;
    values.insert(at, kFeedManual);
  }
  return ListOf(tag, values);
}

int32_t ManualFeedExBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  if (!Sources(tag, false).Known()) return tag.RuleGetLong(i);
  if (!TagAvailable(tag, "ManualFeedDlg")) return kFeedStandard;
  // The key outranks FeedOption: with NotSeparateButton at 1 and FeedOption at 2 the answer is 1.
  // FeedOption keeps its 2 and shows again once the key is off.
  if (tag.LongOf("NotSeparateButton") != 0) return kFeedManual;
  return tag.LongOf("FeedOption");
}

void ManualFeedExBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (!Sources(tag, false).Known()) return tag.RuleSetLong(i, value);
  // A value outside the current choices is dropped silently, before either underlying tag is
  // touched.
  if (!Offers(tag.Tag(), value)) return;
  if (value == kFeedManual) {
    Set(tag, "NotSeparateButton", 1);
  } else {
    // The key must be cleared as well, because GetLong would otherwise go on answering manual
    // feeding whatever FeedOption holds.
    Set(tag, "NotSeparateButton", 0);
    Set(tag, "FeedOption", value);
  }
  // Stores what the two tags now yield, not the requested value, so the tag's own copy agrees with
  // them even if one of them did not take the write.
  tag.BaseSetLong(i, GetLong(tag, i));
}

const char* ManualFeedExBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  return FeedLabel(tag, k, true);
}

bool ManualFeedExBehaviourC::IsPanelAvailable(const CatalogueTagI& tag) const {
  switch (PanelKind(tag)) {
    case 2:
    case 4:
    case 8:
      return false;
    default:
      return tag.Tag().IsAvailable();
  }
}

// ---- FeedOption ----

SDKChoicePtrC FeedOptionBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.RuleChoices();
  std::vector<SDKLongC> values{kFeedStandard};
  OxaDriverC& driver = tag.Driver();
  // A panel-owned key that is on leaves standard feeding as the only choice. In the other cases
  // the device's capabilities decide, and automatic feeding is also left out while DocumentPlace
  // is the flatbed.
  if (!(NotSeparateButtonBehaviourC::PanelOwnsKey(driver) && NotSeparateButtonBehaviourC::ReadKeyState(driver))) {
    if (s.Has(kCapsPanelFeeding)) values.push_back(kFeedPanel);
    if (s.Has(kCapsAutomaticFeeding) && tag.LongOf("DocumentPlace") != kPlaceFlatbed) values.push_back(kFeedAutomatic);
  }
  return ListOf(tag, values);
}

int32_t FeedOptionBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  const int32_t value = tag.RuleGetLong(i);
  if (value != kFeedAutomatic || !Sources(tag, false).Both()) return value;
  // Stored automatic feeding is shown as panel feeding in these two cases. The stored value does
  // not change, so automatic feeding returns when neither holds.
  if (tag.LongOf("DocumentPlace") == kPlaceFlatbed || tag.Members().m_ManualFeedPanelWait.IsValid()) return kFeedPanel;
  return value;
}

void FeedOptionBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (Sources(tag, false).Known() && !Offers(tag.Tag(), value)) return;
  const int32_t before = tag.BaseGetLong(i);
  tag.RuleSetLong(i, value);
  // Both sides of the comparison are stored values. GetLong may report panel feeding for a stored
  // automatic one and would hide a change between the two.
  if (tag.BaseGetLong(i) != before) NoticeB(tag);
}

const char* FeedOptionBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  return FeedLabel(tag, k, false);
}

// ---- NotSeparateButton ----

bool NotSeparateButtonBehaviourC::PanelOwnsKey(const OxaDriverC& driver) {
  const DriverMembersC& m = *driver.Members();
  return m.m_PanelKeyMode != 0 && m.m_PanelKeyOverride == 0;
}

bool NotSeparateButtonBehaviourC::ReadKeyState(OxaDriverC& driver) {
  NotSeparateKeyCacheC& cache = driver.Members()->m_NotSeparateKey;
  // Held during the panel read too, so callers arriving together wait for one read and share its
  // result.
  std::lock_guard<std::mutex> lock(cache.m_Lock);
  const uint32_t now = platform::GetClock().TickCount();
  // The unsigned subtraction survives the tick counter wrapping: from 0xFFFFFFF0 to 0x10 the
  // difference is 0x20. Until the first read m_Read forces one, whatever m_Tick holds.
  if (!cache.m_Read || now - cache.m_Tick >= NotSeparateKeyCacheC::kTimeoutMs) {
    // Both marks are set before the attempt, so a panel that fails is not asked again on every
    // call but only after the timeout.
    cache.m_Read = true;
    cache.m_Tick = now;
    try {
      OperationPanelState state;
      driver.ReadOperationPanel(state);
      cache.m_MFKey = state.MFKey;
    } catch (int32_t) {
      // The key stays as last read.
    }
  }
  return cache.m_MFKey != 0;
}

bool NotSeparateButtonBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return Sources(tag, false).Has(kCapsSeparationButton);
}

SDKChoicePtrC NotSeparateButtonBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  OxaDriverC& driver = tag.Driver();
  // The single value makes ManualFeedEx treat the key as fixed.
  if (PanelOwnsKey(driver)) return ListOf(tag, {ReadKeyState(driver) ? 1 : 0});
  return ListOf(tag, {0, 1});
}

void NotSeparateButtonBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  // Taken before the rule stores, since KeyStored needs the old value to tell whether anything
  // changed.
  const int32_t before = tag.BaseGetLong(0);
  tag.RuleSetLong(i, value);
  KeyStored(tag, before);
}

void NotSeparateButtonBehaviourC::RestoreValue(CatalogueTagI& tag) {
  const int32_t before = tag.BaseGetLong(0);
  tag.RuleRestore();
  KeyStored(tag, before);
}

// ---- Feeder, reverse scanning, alignment ----

SDKChoicePtrC FeederBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SDKChoicePtrC standard = tag.BaseChoices();
  // With no standard list the only choice is 0.
  return ListOf(tag, {standard ? SDKStdChoiceLong(standard.Get(), 0) : 0});
}

bool ReverseScanTypeBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return tag.Members().m_ReverseScanSupported != 0 && tag.LongOf("TagSpreadSize") == 0;
}

SDKChoicePtrC ReverseScanTypeBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.RuleChoices();
  // A known device without duplex gets 0 alone, so the tag can be available and still offer no
  // real choice.
  return s.Duplex() ? ListOf(tag, {0, 1}) : ListOf(tag, {0});
}

SDKChoicePtrC FeederAlignmentBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  if (!Sources(tag, false).Known()) return tag.RuleChoices();
  int32_t alignment = tag.Members().m_FeederAlignment;
  // The model's own alignment wins; the capability is consulted only when that is 0. The list
  // always holds exactly one value.
  if (alignment == 0 && Sources(tag, false).Has(kCapsFeederAlignment)) alignment = 2;
  return ListOf(tag, {alignment});
}

// ---- TWAIN scan mode ----

SDKChoicePtrC TwainScanModeBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  return tag.Driver().IsIsisMode() ? ListOf(tag, {0}) : ListOf(tag, {0, 1});
}

void TwainScanModeBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  // Blank skipping is switched off before mode 1 is stored, so this setter does not leave the two
  // on together.
  if (value == 1 && tag.LongOf("TagBlankSkip") != 0) Set(tag, "TagBlankSkip", 0);
  tag.RuleSetLong(i, value);
}

int32_t TwainScanModeBehaviourC::GetDisabledValue(const CatalogueTagI& tag) const {
  return tag.Driver().IsTwainMode() && tag.LongOf("ScanType") == kScanTypeFlatbed ? 1 : 0;
}

bool TwainScanModeExBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  if (tag.Driver().IsIsisMode()) return false;
  // On the flatbed the mode is offered only when ManualFeedEx is something other than standard
  // feeding (0).
  if (tag.LongOf("ScanType") == kScanTypeFlatbed) return tag.LongOf("ManualFeedEx") != 0;
  return true;
}

int32_t TwainScanModeExBehaviourC::GetDisabledValue(const CatalogueTagI& tag) const {
  SDKTagBaseC* const mode = tag.Find("TwainScanMode");
  // TwainScanMode's 1 corresponds to 2 here. In TWAIN mode with the flatbed scan type its disabled
  // value is 1, so this returns 2 without looking at ScanAhead.
  if (mode && mode->GetDisabledLong() == 1) return 2;
  return tag.LongOf("ScanAhead") != 0 ? 1 : 0;
}

SDKChoicePtrC TwainScanModeExBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  if (tag.LongOf("ScanType") == kScanTypeFlatbed) return ListOf(tag, {0, 2});
  return ListOf(tag, {0, 1, 2});
}

int32_t TwainScanModeExBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  const int32_t mode = tag.LongOf("TwainScanMode");
  // TwainScanMode is asked first and outranks ScanAhead: with both at 1 the answer is 2.
  if (mode != 0) return mode == 1 ? 2 : 0;
  return tag.LongOf("ScanAhead") == 1 ? 1 : 0;
}

void TwainScanModeExBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (!Offers(tag.Tag(), value)) return;
  // The derived value is compared, because the two underlying tags decide what this tag reads as
  // and the base value does not.
  const int32_t before = GetLong(tag, i);
  tag.BaseSetLong(i, value);
  struct ModeC {
    int32_t scanAhead;
    int32_t twainScanMode;
  };
  // Indexed by this tag's value and the inverse of GetLong: value 2 sets ScanAhead to 0 and
  // TwainScanMode to 1, which reads back as 2. A new mode needs a row here and a case there.
  static constexpr ModeC kModes[] = {
      {.scanAhead = 0, .twainScanMode = 0},
      {.scanAhead = 1, .twainScanMode = 0},
      {.scanAhead = 0, .twainScanMode = 1},
  };
  if (value >= 0 && value < static_cast<int32_t>(std::size(kModes))) {
    Set(tag, "ScanAhead", kModes[value].scanAhead);
    Set(tag, "TwainScanMode", kModes[value].twainScanMode);
  }
  if (GetLong(tag, i) != before) NoticeB(tag);
  // Runs for each accepted value, even when the mode did not change.
  PushReadPage(tag);
}
