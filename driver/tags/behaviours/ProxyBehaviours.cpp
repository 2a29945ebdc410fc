/*
 * Passes each call on a brightness or contrast level through to another tag, picked by name at the
 * moment of the call. Reads go through ReadSource; a write goes through WriteSource, inside a
 * scope that holds the panel's notification off, and the level is read again afterwards to decide
 * whether the panel is told. For brightness both paths share a stored mode and time, so the read
 * after a write follows the source just chosen. Contrast keeps no such state and looks at the
 * settings every time.
 */
#include "driver/tags/behaviours/ProxyBehaviours.h"

#include <cstdio>

#include "driver/core/OxaDriverC.h"
#include "driver/panel/VedAvaviC.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/TagNotices.h"
#include "driver/tags/behaviours/BrightnessBehaviours.h"
#include "framework/tags/SDKTextBuffers.h"
#include "platform/time/Clock.h"

namespace proxy {
namespace {

bool PanelPrescanRunning(const CatalogueTagI& tag) {
  const VedAvaviC* const panel = tag.Driver().Panel();
  return panel && panel->IsPrescanRunning();
}

}  // namespace

// The exchange gives back the old word in the same step that clears it. Nested scopes work: the
// inner one finds false and restores false, and the outer one restores what it found first.
PanelQuietC::PanelQuietC(const CatalogueTagI& tag)
    : m_Flag(tag.Members().m_Panel.m_NotifyPanel), m_Was(m_Flag.exchange(false)) {}

// The sources' own availability holds each mode's conditions (the device's automatic exposure with
// BrightnessAuto on; a black-and-white text-enhancement mode that uses the level).
int32_t ChooseBrightnessMode(const CatalogueTagI& tag) {
  // The first match wins, so with AEAdjustment available a nonzero FilterAsc has no effect on the
  // choice.
  if (brightness::IsAvailable(tag, "AEAdjustment")) return kAutoExposure;
  if (brightness::IsAvailable(tag, "TextEnhanceBrightness")) return kTextEnhance;
  if (tag.LongOf("FilterAsc") != 0) return kAsc;
  return kManual;
}

const char* BrightnessSource(const CatalogueTagI& tag, int32_t mode, bool writing) {
  switch (mode) {
    case kAutoExposure:
      return "AEAdjustment";
    case kTextEnhance:
      return "TextEnhanceBrightness";
    case kAsc:
      return "FilterAscBrightness";
    default:
      return writing && PanelPrescanRunning(tag) ? "Brightness" : "BrightnessManualFront";
  }
}

const char* ContrastSource(const CatalogueTagI& tag, bool writing) {
  if (brightness::IsAvailable(tag, "TextEnhanceContrast")) return "TextEnhanceContrast";
  return writing && PanelPrescanRunning(tag) ? "Contrast" : "ContrastManualUser";
}

}  // namespace proxy

// ---- The shared proxy ----

bool LevelProxyBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return brightness::IsAvailable(tag, ReadSource(tag));
}

SDKChoicePtrC LevelProxyBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  SDKTagBaseC* const source = tag.Find(ReadSource(tag));
  return source ? source->GetChoices() : SDKChoicePtrC();
}

int32_t LevelProxyBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const { return tag.LongOf(ReadSource(tag)); }

void LevelProxyBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  const int32_t before = GetLong(tag, i);
  {
    proxy::PanelQuietC quiet(tag);
    brightness::SetValidated(tag, WriteSource(tag), value);
  }
  // The level is compared, not the requested value: a write that leaves it unchanged pushes
  // nothing.
  if (GetLong(tag, i) != before) tag.Driver().Tags().Notices().PushPanelSetting(m_PanelSetting, kPanelReasonChanged);
}

int32_t LevelProxyBehaviourC::GetDisabledValue(const CatalogueTagI& tag) const {
  SDKTagBaseC* const source = tag.Find(ReadSource(tag));
  return source ? source->GetDisabledLong() : 0;
}

const char* LevelProxyBehaviourC::GetText(const CatalogueTagI& tag, int32_t i, int32_t) const {
  if (!IsAvailable(tag)) return brightness::AutoText(tag);
  char* const text = SDKGetTextBuffer();
  std::snprintf(text, SDK_TEXT_BUFFER_SIZE, "%d", static_cast<int>(GetLong(tag, i)));
  return text;
}

// ---- BrightnessEx and ContrastEx ----

BrightnessExBehaviourC::BrightnessExBehaviourC() : LevelProxyBehaviourC(kPanelBrightness) {}

int32_t BrightnessExBehaviourC::KeptMode(const CatalogueTagI& tag) const {
  const auto now = static_cast<int64_t>(platform::GetClock().NowMs());
  const int64_t chosen = m_ChosenMs.load();
  // A time of -1 means no choice yet, and a clock behind the stored time also forces a new one.
  // Chosen at 1000, a mode is kept at 1199 and chosen again at 1200.
  if (chosen >= 0 && now >= chosen && now - chosen < proxy::kKeepSourceMs) {
    const int32_t kept = m_Mode.load();
    // A kept source that went away is chosen again at once: the proxy never stands for a setting
    // that takes no value.
    if (brightness::IsAvailable(tag, proxy::BrightnessSource(tag, kept, false))) return kept;
  }
  const int32_t mode = proxy::ChooseBrightnessMode(tag);
  // The mode is stored before the time, so a thread that sees the new time also finds the new
  // mode.
  m_Mode.store(mode);
  m_ChosenMs.store(now);
  return mode;
}

const char* BrightnessExBehaviourC::ReadSource(const CatalogueTagI& tag) const {
  return proxy::BrightnessSource(tag, KeptMode(tag), false);
}

const char* BrightnessExBehaviourC::WriteSource(const CatalogueTagI& tag) const {
  const int32_t mode = proxy::ChooseBrightnessMode(tag);
  m_Mode.store(mode);
  m_ChosenMs.store(static_cast<int64_t>(platform::GetClock().NowMs()));
  return proxy::BrightnessSource(tag, mode, true);
}

ContrastExBehaviourC::ContrastExBehaviourC() : LevelProxyBehaviourC(kPanelContrast) {}
