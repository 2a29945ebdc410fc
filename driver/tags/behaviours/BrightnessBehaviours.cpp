/*
 * Keeps the automatic switch, the manual level and the views over them in step. A write to
 * BrightnessAuto or BrightnessManual goes to the tag's own base value first, then to the copy of
 * the side that Window names, and then to the operator panel and the change notices. The side tags
 * split one number into switch and level on a set and join the two again on a read. Tags reach
 * each other by name while a call is running, so a call can come back to where it started; the
 * atomic members of the behaviour objects stop that.
 */
#include "driver/tags/behaviours/BrightnessBehaviours.h"

#include <cstdio>
#include <string>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"
#include "framework/caps/SDKCapsIds.h"

namespace {

constexpr int32_t kBlackAndWhite = 0;
constexpr int32_t kAutoBrightness = -3;
// Capability 11100 bit 7: the device scans both sides.
constexpr int32_t kCapsDuplex = 1 << 7;
// Panel page items.
constexpr uint32_t kItemAutoBrightness = 4;
constexpr uint32_t kItemBrightness = 1024;
constexpr uint32_t kItemAEAdjustment = 2048;
// Panel state bit 0: the scan panel is shown.
constexpr int32_t kPanelShown = 1;

// The record of the image type in use; null for a type without one.
const AutoBrightnessC* RecordOf(const CatalogueTagI& tag, int32_t* type) {
  *type = tag.Driver().GetImageType();
  if (*type < 0 || *type >= static_cast<int32_t>(std::size(tag.Members().m_AutoBrightness))) return nullptr;
  return &tag.Members().m_AutoBrightness[*type];
}

// Writes another tag's value where the side copies live; the tag's own rules run.
void SetOther(const CatalogueTagI& tag, const char* name, int32_t value) {
  if (SDKTagBaseC* const other = tag.Find(name)) other->SetLongRaw(0, value);
}

bool Duplex(const CatalogueTagI& tag) {
  return (tag.Driver().GetCapsLong(SDK_CAP_SOURCES, 0) & kCapsDuplex) != 0;
}

bool AscSupported(const CatalogueTagI& tag) { return tag.Members().m_AscSupported != 0; }

}  // namespace

namespace brightness {

// Sets compare this with -1 for the back side and 1 for the front. A driver without a Window tag
// reads as 0, which names neither.
int32_t Window(const CatalogueTagI& tag) {
  SDKTagBaseC* const window = tag.Driver().GetWindowTag();
  return window ? window->GetLong(0) : 0;
}

void Notice(const CatalogueTagI& tag) { tag.Driver().Tags().Notices().ClearPreferenceSelection(); }

void NoticePush(const CatalogueTagI& tag, uint16_t setting) {
  Notice(tag);
  tag.Driver().Tags().Notices().PushPanelSetting(setting, kPanelReasonChanged);
}

void SetValidated(const CatalogueTagI& tag, const char* name, int32_t value) {
  if (SDKTagBaseC* const other = tag.Find(name)) other->SetLong(0, value);
}

bool IsAvailable(const CatalogueTagI& tag, const char* name) {
  SDKTagBaseC* const other = tag.Find(name);
  return other && other->IsAvailable();
}

const char* AutoText(const CatalogueTagI& tag) { return SDKStdTranslate(&tag.Driver(), "Auto"); }

void SetPanelItem(const CatalogueTagI& tag, uint32_t item, int32_t value) {
  // The tags store their new value before they write the panel, so catching the code here lets the
  // set or restore finish. An exception of a type other than int still reaches the caller.
  try {
    tag.Driver().SetDevicePanelItem(item, value);
  } catch (int code) {
    WriteTraceLogF("SetDevicePanelItem(0x%x, %d) error %d", item, value, code);
  }
}

int32_t PanelScaled(const CatalogueTagI& tag, int32_t v) {
  const DriverMembersC& m = tag.Members();
  const int64_t driverSpan = static_cast<int64_t>(m.m_PanelBrightnessDriverMax) - m.m_PanelBrightnessDriverMin;
  // A model without a driver range has nothing to scale.
  if (driverSpan == 0) return 0;
  const int64_t deviceSpan = static_cast<int64_t>(m.m_PanelBrightnessDeviceMax) - m.m_PanelBrightnessDeviceMin;
  // Only the spans count, not the minimums, and the division drops the fraction. With a driver
  // span of 254 and a device span of 6, level 128 gives 768 / 254 = 3.
  return static_cast<int32_t>(v * deviceSpan / driverSpan);
}

int32_t DitherIndex(const CatalogueTagI& tag) {
  SDKTagBaseC* const dither = tag.Find("Dither");
  if (!dither) return -1;
  const std::string current = dither->GetAscii();
  const SDKChoicePtrC choices = dither->GetChoices();
  if (!choices) return -1;
  for (int32_t k = 0; k < choices->GetCount(); ++k) {
    if (current == choices->GetAscii(k)) return k;
  }
  return -1;
}

}  // namespace brightness

using namespace brightness;

// ---- BrightnessAuto ----

bool BrightnessAutoBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  if (!tag.BaseAvailable()) return false;
  int32_t type = 0;
  const AutoBrightnessC* const record = RecordOf(tag, &type);
  if (!record) return true;
  if (!record->Enabled) return false;
  // With ASC support the black-and-white switch is offered just when FilterAsc is. FilterAsc's own
  // check does not ask BrightnessAuto in return, which keeps the two from calling each other in a
  // circle.
  if (type == kBlackAndWhite && AscSupported(tag)) return brightness::IsAvailable(tag, "FilterAsc");
  return true;
}

SDKChoicePtrC BrightnessAutoBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  int32_t type = 0;
  const AutoBrightnessC* const record = RecordOf(tag, &type);
  if (!record || !record->Enabled) return SDKChoicePtrC::Make<SDKChoiceOneLongC>(0);
  return tagrow::RangeSet(tag, record->Minimum, record->Maximum, 1, record->Default);
}

void BrightnessAutoBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  const int32_t window = Window(tag);
  WriteTraceLogF("BrightnessAuto.SetLong(%d), Window %d", value, window);
  const int32_t before = tag.BaseGetLong(i);
  tag.BaseSetLong(i, value);
  if (window == -1) SetOther(tag, "BrightnessAutoBack", value);
  if (window == 1) SetOther(tag, "BrightnessAutoFront", value);
  if (tag.BaseGetLong(i) != before) NoticePush(tag, kPanelBrightness);
  // Runs even when nothing changed, so setting the same value again brings the panel back in line.
  UpdateDevicePanel(tag, tag.BaseGetLong(i));
  WriteTraceLogF("BrightnessAuto.SetLong(%d) END", value);
}

void BrightnessAutoBehaviourC::RestoreValue(CatalogueTagI& tag) {
  const int32_t before = tag.BaseGetLong(0);
  tag.BaseRestore();
  const int32_t after = tag.BaseGetLong(0);
  if (after != before) NoticePush(tag, kPanelBrightness);
  UpdateDevicePanel(tag, after);
}

void BrightnessAutoBehaviourC::UpdateDevicePanel(const CatalogueTagI& tag, int32_t value) {
  const DriverMembersC& m = tag.Members();
  if (value != 0) {
    if (m.m_PanelHasAutoBrightness) {
      SetPanelItem(tag, kItemAutoBrightness, 1);
      SetPanelItem(tag, kItemAEAdjustment, tag.LongOf("AEAdjustment"));
    }
    return;
  }
  if (m.m_PanelHasAutoBrightness) SetPanelItem(tag, kItemAutoBrightness, 0);
  // The level is sent one above its scaled value, so a scaled 3 goes out as 4. PanelUpdate writes
  // the same item and must keep the same offset.
  if (m.m_PanelShowsBrightness) SetPanelItem(tag, kItemBrightness, PanelScaled(tag, tag.LongOf("Brightness")) + 1);
}

// ---- BrightnessManual ----

bool BrightnessManualBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return tag.LongOf("Gamma") == 0 && tag.LongOf("BrightnessAuto") != 1;
}

int32_t BrightnessManualBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  // A Window below 0 selects the back side, but its level is read only while BrightnessBackEnabled
  // is on; otherwise this tag's own value answers.
  if (Window(tag) < 0 && tag.LongOf("BrightnessBackEnabled") != 0) {
    SDKTagBaseC* const back = tag.Find("BrightnessManualBack");
    if (back) return back->GetLong(0);
  }
  return tag.BaseGetLong(i);
}

void BrightnessManualBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  const int32_t window = Window(tag);
  WriteTraceLogF("BrightnessManual.SetLong(%d), Window %d", value, window);
  // exchange returns the earlier state, so a set that arrives while another is still running,
  // nested or from another thread, is traced and dropped without an error.
  if (m_Setting.exchange(true)) {
    WriteTraceLog("BrightnessManualC::SetLong multiple calling. Return");
    return;
  }
  // Clears the flag on each way out, exceptions included; a flag left true would make later sets
  // return without doing anything. It is created after the early return, so a refused call does
  // not clear the flag of the set still running.
  struct Clear {
    std::atomic<bool>& flag;
    ~Clear() { flag.store(false); }
  } clear{m_Setting};
  const int32_t before = tag.BaseGetLong(i);
  tag.BaseSetLong(i, value);
  const int32_t after = tag.BaseGetLong(i);
  if (window == -1) SetOther(tag, "BrightnessManualBack", after);
  // On a device that scans one side only, Window 0 also counts as the front. With duplex, Window 0
  // writes neither copy here.
  if (window == 1 || (window == 0 && !Duplex(tag))) SetOther(tag, "BrightnessManualFront", after);
  PanelUpdate(tag, before, after);
  WriteTraceLogF("BrightnessManual.SetLong(%d) END", value);
  WriteTraceLogF("state %08x", static_cast<uint32_t>(tag.Driver().Tags().Notices().PanelItemState()));
}

void BrightnessManualBehaviourC::RestoreValue(CatalogueTagI& tag) {
  // A flag separate from m_Setting, so a restore is turned away only by another restore.
  if (m_Restoring.exchange(true)) return;
  struct Clear {
    std::atomic<bool>& flag;
    ~Clear() { flag.store(false); }
  } clear{m_Restoring};
  const int32_t before = tag.BaseGetLong(0);
  tag.BaseRestore();
  PanelUpdate(tag, before, tag.BaseGetLong(0));
}

// The panel and the notice have different thresholds. With spans of 254 and 6, a change from 128
// to 130 scales to 3 both times and sends no panel item, yet the stored value changed and the
// notice goes out.
void BrightnessManualBehaviourC::PanelUpdate(CatalogueTagI& tag, int32_t before, int32_t after) {
  if (tag.Members().m_PanelShowsBrightness && PanelScaled(tag, after) != PanelScaled(tag, before)) {
    SetPanelItem(tag, kItemBrightness, PanelScaled(tag, after) + 1);
  }
  if (after != before) NoticePush(tag, kPanelBrightness);
}

// ---- Brightness and its sides ----

int32_t BrightnessBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  WriteTraceLogF("BrightnessC::GetLong In, Window %d", Window(tag));
  const int32_t value = tag.BaseGetLong(i);
  WriteTraceLogF("BrightnessC::GetLong Out(%d)", value);
  return value;
}

const char* BrightnessBehaviourC::GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const {
  if (brightness::IsAvailable(tag, "BrightnessManual")) return tag.BaseText(i, mask);
  return AutoText(tag);
}

int32_t BrightnessSideBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  // The switch wins over the level, which stays stored underneath and shows again once the switch
  // is 0.
  if (tag.LongOf(m_Back ? "BrightnessAutoBack" : "BrightnessAutoFront") != 0) return kAutoBrightness;
  return tag.LongOf(m_Back ? "BrightnessManualBack" : "BrightnessManualFront");
}

void BrightnessSideBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  const int32_t before = GetLong(tag, i);
  const char* const automatic = m_Back ? "BrightnessAutoBack" : "BrightnessAutoFront";
  if (value == kAutoBrightness) {
    SetValidated(tag, automatic, 1);
  } else {
    // The dialogs' presets -2, -1 and 0 are the model's levels.
    if (value == -2) value = tag.Driver().GetCapsLong(SDK_CAP_BRIGHTNESS_PRESET_MINUS2, value);
    else if (value == -1) value = tag.Driver().GetCapsLong(SDK_CAP_BRIGHTNESS_PRESET_MINUS1, value);
    else if (value == 0) value = tag.Driver().GetCapsLong(SDK_CAP_BRIGHTNESS_PRESET_0, value);
    // By now a preset has become a level: a set of -1 has looked up the model's level for it. The
    // switch goes off before the level is written, since BrightnessManual is not offered while
    // automatic brightness is 1.
    SetValidated(tag, automatic, 0);
    SetValidated(tag, m_Back ? "BrightnessManualBack" : "BrightnessManualFront", value);
  }
  // Compared through GetLong, so a change of either the switch or the level counts.
  if (GetLong(tag, i) != before) Notice(tag);
}

const char* BrightnessSideBehaviourC::GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const {
  if (m_Back && tag.LongOf("BrightnessBackEnabled") == 0) {
    SDKTagBaseC* const front = tag.Find("BrightnessFront");
    return front ? front->GetText(i, mask) : AutoText(tag);
  }
  if (brightness::IsAvailable(tag, "BrightnessManual") &&
      brightness::IsAvailable(tag, m_Back ? "BrightnessManualBack" : "BrightnessManualFront")) {
    return tag.BaseText(i, mask);
  }
  return AutoText(tag);
}

bool BrightnessBackEnabledBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  const std::thread::id self = std::this_thread::get_id();
  // A nested question on the evaluating thread gets the running answer instead of entering
  // Evaluate again, which could recurse without end.
  if (m_Evaluating.load() == self) return m_Result.load();
  m_Evaluating.store(self);
  // Starts as true, so nested callers see the back side as offered until a check in Evaluate
  // fails.
  m_Result.store(true);
  struct Leave {
    std::atomic<std::thread::id>& evaluating;
    // A default-made thread id belongs to no running thread, so the comparison above cannot match
    // until the next evaluation.
    ~Leave() { evaluating.store(std::thread::id()); }
  } leave{m_Evaluating};
  const bool result = Evaluate(tag);
  m_Result.store(result);
  return result;
}

bool BrightnessBackEnabledBehaviourC::Evaluate(const CatalogueTagI& tag) const {
  const auto fail = [this] {
    m_Result.store(false);
    return false;
  };
  if (tag.LongOf("TagPreScan") != 0 || !tag.Members().m_BrightnessSideSupported) return fail();
  if (tag.LongOf("Gamma") != 0) return fail();
  // With ASC support, FilterAsc and text enhancement decide; BrightnessAuto is read here only on
  // models without it.
  if (AscSupported(tag)) {
    if (tag.LongOf("FilterAsc") != 0 || tag.LongOf("FilterTextEnhancedEx") != 0) return fail();
    return true;
  }
  return tag.LongOf("BrightnessAuto") == 0 ? true : fail();
}

int32_t BrightnessManualBackBehaviourC::GetDisabledValue(const CatalogueTagI& tag) const {
  if (tag.LongOf("FilterTextEnhanced") != 0) return tag.LongOf("TextEnhanceBrightness");
  return tag.LongOf("BrightnessManualFront");
}

// ---- AEAdjustment ----

void AEAdjustmentBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  const int32_t before = tag.BaseGetLong(i);
  tag.BaseSetLong(i, value);
  const int32_t after = tag.BaseGetLong(i);
  // The panel item is written on each set, changed or not, while the notice needs a real change.
  if (tag.Members().m_PanelHasAutoBrightness) SetPanelItem(tag, kItemAEAdjustment, after);
  if (after != before) NoticePush(tag, kPanelBrightness);
}

void AEAdjustmentBehaviourC::RestoreValue(CatalogueTagI& tag) {
  if (m_Restoring.exchange(true)) return;
  struct Clear {
    std::atomic<bool>& flag;
    ~Clear() { flag.store(false); }
  } clear{m_Restoring};
  const int32_t before = tag.BaseGetLong(0);
  tag.BaseRestore();
  const int32_t after = tag.BaseGetLong(0);
  if (tag.Members().m_PanelHasAutoBrightness) SetPanelItem(tag, kItemAEAdjustment, after);
  if (after != before) NoticePush(tag, kPanelBrightness);
}

// ---- Text enhancement ----

bool TextEnhanceLevelBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  if (tag.LongOf("FilterTextEnhancedEx") == 0) return false;
  const int32_t mode = tag.LongOf("FilterTextEnhancedMode");
  // Nonzero gamma makes 3 the lowest mode whatever m_FirstMode says. With m_FirstMode 1 and mode
  // 2, the level is offered at gamma 0 and hidden otherwise.
  const int32_t first = tag.LongOf("Gamma") != 0 ? 3 : m_FirstMode;
  return mode >= first && mode <= 4;
}

SDKChoicePtrC TextEnhanceLevelBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  return tagrow::RangeSet(tag, 1, 255, 1, 128);
}

int32_t TextEnhanceLevelBehaviourC::GetDeviceValue(int32_t value, int32_t mode) {
  if (mode != 1) return value;
  // The division truncates toward zero: 1 gives 0 + 50 = 50, 128 gives -12827 / 255 = -50 and so
  // 0, and 255 gives -100 + 50 = -50.
  return (101 - value * 101) / 255 + 50;
}

// ---- FilterAsc ----

bool FilterAscBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  try {
    if (!AscSupported(tag) || !tag.Driver().IsImageType(kBlackAndWhite)) return false;
    if (tag.LongOf("FilterTextEnhancedEx") != 0 || tag.LongOf("Gamma") != 0) return false;
    return DitherIndex(tag) == 1;
  } catch (...) {
    // An error while reading the other tags counts as not offered and does not reach the caller.
    return false;
  }
}

int32_t FilterAscBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const { return tag.LongOf("BrightnessAuto"); }

void FilterAscBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  SetValidated(tag, "BrightnessAuto", value);
}

// ---- TwainBrightness ----

bool TwainBrightnessBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return brightness::IsAvailable(tag, "Brightness") && tag.Driver().IsImageType(kBlackAndWhite);
}

SDKRatC TwainBrightnessBehaviourC::GetRat(const CatalogueTagI& tag, int32_t i) const {
  const SDKRatC stored = tag.BaseGetRat(i);
  const int32_t v = static_cast<int32_t>(static_cast<long>(stored));
  const int32_t manual = tag.LongOf("BrightnessManual");
  // SetRat hands 0 on as level 1, so a stored 0 with level 1 is a matching pair and is returned as
  // the 0 that was set.
  if (v == 0 && manual == 1) return stored;
  if (v == manual) return stored;
  const SDKRatC replaced(static_cast<long>(manual));
  // The level no longer matches, so the stored rational is brought up to date; this read writes,
  // hence the const_cast. After a set of 20 and a later manual level of 35, it stores and returns
  // 35.
  const_cast<CatalogueTagI&>(tag).BaseSetRat(i, replaced);
  return replaced;
}

void TwainBrightnessBehaviourC::SetRat(CatalogueTagI& tag, int32_t i, const SDKRatC& value) {
  if (!brightness::IsAvailable(tag, "BrightnessManual")) return;
  tag.BaseSetRat(i, value);
  const int32_t level = static_cast<int32_t>(static_cast<long>(value));
  SetValidated(tag, "BrightnessManual", level == 0 ? 1 : level);
}
