/*
 * Builds the text-enhancement mode lists from the driver's member flags and ties together the
 * switch, the mode and two views of them. The switch reads either its own value or BrightnessAuto,
 * as KeepsOwnValue decides. The views hold nothing: they read the switch and the mode, and write
 * them back through brightness::SetValidated. A mode survives switching off, so code that asks
 * which mode is at work has to look at the switch as well.
 */
#include "driver/tags/behaviours/TextEnhanceBehaviours.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

#include "driver/core/DriverMembersC.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/OxaDriverC.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/TagNotices.h"
#include "driver/tags/behaviours/BrightnessBehaviours.h"
#include "driver/tags/behaviours/EnhanceBehaviours.h"
#include "driver/tags/behaviours/ScanModeBehaviours.h"
#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/stdtags/SDKStdTagC.h"

namespace {
constexpr int32_t kHighSpeedMode = 2;
constexpr int32_t kAdvancedIIMode = 3;
constexpr int32_t kHardAdvancedIIMode = 4;

// The flags a mode list is built from.
struct ModeFlagsC {
  // These five values are the whole key of the list cache. A new input to the lists has to be
  // added here too, or two different sets would share one entry.
  bool textDefault, hiSpeed, advancedII, mode4;
  int32_t defaultMode;
  bool operator==(const ModeFlagsC&) const = default;
};

ModeFlagsC ModeFlags(const DriverMembersC& m) {
  return {.textDefault = m.m_TextEnhanceSupported != 0,
          .hiSpeed = m.m_TextEnhanceHiSpeed != 0,
          .advancedII = m.m_TextEnhanceAdvancedII != 0,
          .mode4 = m.m_TextEnhanceMode4 != 0,
          .defaultMode = m.m_DefaultTextEnhanceMode};
}

// Each list is built once per set of flags and kept for the process; the dialog and scan threads
// read them.
struct ModeListsC {
  std::vector<int32_t> modes;   // FilterTextEnhancedMode's choices
  std::vector<int32_t> dialog;  // FilterTextEnhancedModeDlg's, "None" first
};

// Searches the built entries in order and adds both lists on the first miss. The reference is used
// after the lock is released, which holds because entries are neither changed nor erased once
// added.
const ModeListsC& ModeLists(const DriverMembersC& m) {
  static std::mutex lock;
  static std::list<std::pair<ModeFlagsC, ModeListsC>> built;  // entries never move
  const ModeFlagsC f = ModeFlags(m);
  const std::lock_guard guard(lock);
  for (const auto& [flags, lists] : built) {
    if (flags == f) return lists;
  }
  ModeListsC lists;
  if (f.textDefault) lists.modes.push_back(f.defaultMode);
  if (f.hiSpeed) lists.modes.push_back(kHighSpeedMode);
  if (f.advancedII) lists.modes.push_back(kAdvancedIIMode);
  if (f.mode4) lists.modes.push_back(kHardAdvancedIIMode);
  // Keeps the mode list from being empty, which ListOf needs when it falls back to the first
  // value.
  if (lists.modes.empty()) lists.modes.push_back(f.defaultMode);
  // The hardest mode's flag adds no entry to this list. With a default mode of 0 and every flag
  // but high-speed set, modes is 0, 3, 4 and dialog is -1, 0, 3.
  lists.dialog.push_back(FilterTextEnhancedModeDlgBehaviourC::kNone);
  if (f.textDefault) lists.dialog.push_back(f.defaultMode);
  if (f.advancedII) lists.dialog.push_back(kAdvancedIIMode);
  if (f.hiSpeed) lists.dialog.push_back(kHighSpeedMode);
  // One entry more than the modes, never more than the list holds.
  lists.dialog.resize(std::min(lists.dialog.size(), lists.modes.size() + 1));
  return built.emplace_back(f, std::move(lists)).second;
}

SDKChoicePtrC ListOf(const CatalogueTagI& tag, const std::vector<int32_t>& values, int32_t def) {
  const std::vector<SDKLongC> longs(values.begin(), values.end());
  // A default outside the list gives way to the first value: 0 and 3 with a default of 2 start at
  // 0. The list must hold at least one value, since front() on an empty vector is undefined.
  if (std::find(values.begin(), values.end(), def) == values.end()) def = values.front();
  return SDKStdOwnedList(longs, def, tag.ChoiceManager());
}
}  // namespace

std::vector<int32_t> TextEnhancedModes(const DriverMembersC& m) { return ModeLists(m).modes; }

// Of 0 to 4 only 2 is left out, so 0, 1, 3 and 4 pass, while the dialog's -1 fails.
bool IsTextEnhancedModeDone(int32_t mode) { return mode >= 0 && mode <= kHardAdvancedIIMode && mode != kHighSpeedMode; }

bool IsTextEnhancedModeOffered(const OxaDriverC& driver, int32_t mode) {
  const std::vector<int32_t>& modes = ModeLists(*driver.Members()).modes;
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

SDKChoicePtrC FilterTextEnhancedModeBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  // The default is asked of the driver and not taken from the flags, so ListOf's fallback covers
  // one that the list does not hold.
  return ListOf(tag, ModeLists(tag.Members()).modes, tag.Driver().GetDefaultTextEnhancedMode());
}

int32_t FilterTextEnhancedModeBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  const int32_t mode = tag.BaseGetLong(i);
  // Only the reading changes. Nothing is written back, so a stored 4 reads as 3 while the flag is
  // 0 and as 4 once it is set.
  return mode == kHardAdvancedIIMode && tag.Members().m_TextEnhanceMode4 == 0 ? kAdvancedIIMode : mode;
}

// ---- FilterTextEnhancedEx ----

namespace {
// The switch is a value of its own, not automatic brightness seen under another name.
bool KeepsOwnValue(const DriverMembersC& m) { return m.m_AutoExposureSupported != 0 || m.m_CapsFeatureFlags[0]; }
}  // namespace

// The scan and pre-scan threads read the switch as it is offered: the page pass binarises by it.
bool FilterTextEnhancedExBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  OxaDriverC& driver = tag.Driver();
  if (driver.GetImageType() != SDK_IMAGE_BINARY && IsBasicDialogOpen(tag)) return false;
  return tag.Members().m_CapsFeatureFlags[1] || ScanModeFeatures(driver).hiSpeed;
}

int32_t FilterTextEnhancedExBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  return KeepsOwnValue(tag.Members()) ? tag.BaseGetLong(i) : tag.LongOf("BrightnessAuto");
}

void FilterTextEnhancedExBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  StoreWithNotice(tag, i, value);
  // Without a value of its own the switch is read from BrightnessAuto, so a set that did not reach
  // that tag would not show in the next GetLong.
  if (!KeepsOwnValue(tag.Members())) brightness::SetValidated(tag, "BrightnessAuto", value);
  TagNoticeSinkC& notices = tag.Driver().Tags().Notices();
  // Both pushes come after the writes, so whatever reads the switch because of them finds the new
  // value.
  notices.PushPanelSetting(kPanelBrightness, kPanelReasonChanged);
  notices.PushPanelSetting(kPanelContrast, kPanelReasonChanged);
}

bool FilterTextEnhancedExBehaviourC::IsEnhanceMode2(const OxaDriverC& driver) {
  return TagOn(driver, "FilterTextEnhancedEx") && TagLong(driver, "FilterTextEnhancedMode") == kHighSpeedMode;
}

bool FilterTextEnhancedExBehaviourC::IsEnhanceMode2To4(const OxaDriverC& driver) {
  // The switch is tested first because the mode keeps its value while enhancement is off.
  if (!TagOn(driver, "FilterTextEnhancedEx")) return false;
  const int32_t mode = TagLong(driver, "FilterTextEnhancedMode");
  return mode >= kHighSpeedMode && mode <= kHardAdvancedIIMode;
}

// ---- FilterTextEnhanced ----

bool FilterTextEnhancedBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return tag.Members().m_TextEnhanceSupported != 0 && brightness::IsAvailable(tag, "FilterTextEnhancedEx");
}

int32_t FilterTextEnhancedBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  // With the switch on, modes 0 and 3 read as 1 but mode 2 reads as 0.
  return tag.LongOf("FilterTextEnhancedEx") != 0 && tag.LongOf("FilterTextEnhancedMode") != kHighSpeedMode ? 1 : 0;
}

void FilterTextEnhancedBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  // Turning the view on from 0 first puts the mode to the driver's default. With the switch on in
  // mode 2 and the mode left alone, the view would go on reading 0. If it already reads 1, a
  // chosen mode such as 3 is kept.
  if (value != 0 && GetLong(tag, i) == 0) brightness::SetValidated(tag, "FilterTextEnhancedMode", tag.Driver().GetDefaultTextEnhancedMode());
  // A 0 is passed on even when the view already reads 0, so it also ends enhancement that was on
  // in mode 2.
  brightness::SetValidated(tag, "FilterTextEnhancedEx", value);
}

// ---- FilterTextEnhancedModeDlg ----

// While the switch is not offered the list holds "None" alone: a mode chosen could not turn it on.
SDKChoicePtrC FilterTextEnhancedModeDlgBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  static const std::vector<int32_t> kNoneAlone{kNone};
  const bool offered = tag.Members().m_TextEnhanceSupported != 0 && brightness::IsAvailable(tag, "FilterTextEnhancedEx");
  return ListOf(tag, offered ? ModeLists(tag.Members()).dialog : kNoneAlone, kNone);
}

int32_t FilterTextEnhancedModeDlgBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  return tag.LongOf("FilterTextEnhancedEx") != 0 ? tag.LongOf("FilterTextEnhancedMode") : kNone;
}

void FilterTextEnhancedModeDlgBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  // Any negative value counts as "None", and the mode itself is left as it was.
  if (value < 0) {
    brightness::SetValidated(tag, "FilterTextEnhancedEx", 0);
    return;
  }
  // The mode goes in before the switch, so enhancement does not come on in the previous mode. A
  // switch that is already on is not set again, which spares its panel pushes on a mere change of
  // mode.
  brightness::SetValidated(tag, "FilterTextEnhancedMode", value);
  if (tag.LongOf("FilterTextEnhancedEx") == 0) brightness::SetValidated(tag, "FilterTextEnhancedEx", 1);
}

// The modes' names are FilterTextEnhancedMode's own.
const char* FilterTextEnhancedModeDlgBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k,
                                                               int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  // The index counts in the list as offered at this moment: in -1, 0, 3 a k of 2 means mode 3,
  // while in the list with "None" alone it is out of range and throws.
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  if (!choices || k < 0 || k >= choices->GetCount()) IsisThrow(ERR_BAD_ARGUMENT);
  const int32_t value = choices->GetLong(k);
  if (value < 0) return SDKStdTranslate(&tag.Driver(), "None");
  // The cast gives null both for a tag that is not found and for one of another class; either way
  // the text ends as "unknown".
  if (const auto* const mode = dynamic_cast<const CatalogueTagI*>(tag.Find("FilterTextEnhancedMode"))) {
    const tagrow::TextRule& texts = mode->Row().TextRules();
    // Labels are matched by value and not by position, because the dialog's list starts with
    // "None" and puts mode 3 before mode 2.
    for (int32_t n = 0; n < texts.count; ++n) {
      if (texts.labels[n].value == value) return SDKStdTranslate(&tag.Driver(), texts.labels[n].text);
    }
  }
  return SDKStdTranslate(&tag.Driver(), "unknown");
}
