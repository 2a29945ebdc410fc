/*
 * Presents three separate settings, DropOut, ColorEmphasis and EmbossEnhance, as one ColorEffect
 * number, with a colour in the high 16 bits and the setting's number in the low 16. Reads pack the
 * first setting that is on. Sets unpack the number in Apply, which switches the unwanted settings
 * off, then the wanted one on, and may ask for a custom colour in a dialog first. ColorEffect and
 * its front and back views share Apply and differ in the scope, that is, in the windows they
 * write.
 */
#include "driver/tags/behaviours/ColourEffectBehaviours.h"

#include <iterator>
#include <vector>

#include "driver/core/OxaDriverC.h"
#include "driver/dialogs/ColorDialog.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/behaviours/EnhanceBehaviours.h"
#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/stdtags/SDKStdTagC.h"
#include "platform/time/Clock.h"
#include "platform/ui/Window.h"

namespace coloureffect {
namespace {

constexpr int32_t kColourImage = 2;

struct SourceC {
  const char* name;
  int32_t number;
};
// The order sets the priority in ValueOf and the order of the offered choices, and the wanted
// array in Apply runs parallel to it. A new or moved entry needs the same change there.
constexpr SourceC kSources[] = {
    {.name = "DropOut", .number = kDropOut},
    {.name = "ColorEmphasis", .number = kColorEmphasis},
    {.name = "EmbossEnhance", .number = kEmboss},
};

struct ValueTextC {
  int32_t value;
  const char* text;
};
// The number must fit in 16 bits, or it would run into the colour. Packed(2, n) is 0x20000 | n,
// from which Apply gets 2 back with the shift and n with the mask.
constexpr int32_t Packed(int32_t colour, int32_t number) { return colour << 16 | number; }
constexpr ValueTextC kTexts[] = {
    {.value = 0, .text = "None"},
    {.value = kDropOut, .text = "None"},
    {.value = kColorEmphasis, .text = "None"},
    {.value = kEmboss, .text = "None"},
    {.value = Packed(1, kDropOut), .text = "Drop-out color Red"},
    {.value = Packed(2, kDropOut), .text = "Drop-out color Green"},
    {.value = Packed(3, kDropOut), .text = "Drop-out color Blue"},
    {.value = Packed(4, kDropOut), .text = "Drop-out color Custom"},
    {.value = Packed(1, kColorEmphasis), .text = "Red Enhance"},
    {.value = Packed(2, kColorEmphasis), .text = "Green Enhance"},
    {.value = Packed(3, kColorEmphasis), .text = "Blue Enhance"},
    {.value = Packed(4, kColorEmphasis), .text = "Custom color Enhance"},
    {.value = Packed(1, kEmboss), .text = "Emboss Enhancement"},
};

// The first window a scope reaches, whose custom colour the dialog starts from.
int32_t FirstWindowOf(const CatalogueTagI& tag, SDKTagBaseC& setting, int32_t scope) {
  OxaDriverC& driver = tag.Driver();
  if (scope == kFrontWindows) return driver.GetFrontWindowOf(&setting);
  if (scope == kBackWindows) return driver.GetBackWindowOf(&setting);
  return tag.LongOf("Window");
}

int32_t ReadFor(const CatalogueTagI& tag, const char* name, int32_t scope) {
  SDKTagBaseC* const setting = tag.Find(name);
  if (!setting) return 0;
  if (scope == kCurrentWindows || !setting->HasWindowDimension()) return setting->GetLong(0);
  return setting->At(FirstWindowOf(tag, *setting, scope)).GetLong(0);
}

// Broadcast settings reach every window through their own setter while Window is 0.
void SetFor(const CatalogueTagI& tag, const char* name, int32_t value, int32_t scope) {
  SDKTagBaseC* const setting = tag.Find(name);
  if (!setting) return;
  if (scope == kCurrentWindows) {
    setting->SetLong(0, value);
  } else {
    tag.Driver().SetLongForWindows(setting, 0, value, scope);
  }
}

// ColorEffect's value in the first window the scope reaches.
int32_t CurrentValue(const CatalogueTagI& tag, int32_t scope) {
  if (scope == kCurrentWindows) return ValueOf(tag);
  SDKTagBaseC* const effect = tag.Find("ColorEffect");
  return effect ? effect->At(FirstWindowOf(tag, *effect, scope)).GetLong(0) : 0;
}

// The colour dialog is offered from the settings dialogs only, for the window they show.
bool DialogAllowed(const CatalogueTagI& tag) {
  if (!tag.Driver().IsDialogOpen()) return false;
  const int32_t window = tag.LongOf("Window");
  return window >= -1 && window <= 1;
}

}  // namespace

int32_t ValueOf(const CatalogueTagI& tag) {
  // Stops at the first setting that is on, so with both DropOut and ColorEmphasis nonzero the
  // result names DropOut.
  for (const SourceC& source : kSources) {
    const int32_t colour = tag.LongOf(source.name);
    if (colour != 0) return Packed(colour, source.number);
  }
  return 0;
}

void Apply(CatalogueTagI& tag, int32_t value, int32_t scope, DialogAnswerC& answer) {
  const int32_t colour = static_cast<int32_t>(static_cast<uint32_t>(value) >> 16);
  const int32_t number = value & 0xFFFF;
  int32_t dropOut = 0, emphasis = 0, emboss = 0;
  if (number == kDropOut) dropOut = colour;
  if (number == kColorEmphasis) emphasis = colour;
  if (number == kEmboss) emboss = 1;
  const bool custom = (number == kDropOut || number == kColorEmphasis) && colour == kCustomColour;
  const auto now = static_cast<int64_t>(platform::GetClock().NowMs());
  // The same custom value set again shortly after the dialog was answered takes that answer
  // instead of opening the dialog a second time. A negative atMs never matches, and now >= atMs
  // rejects a clock that has gone back.
  const bool answered = custom && answer.atMs >= 0 && answer.value == value && now >= answer.atMs &&
                        now - answer.atMs < kColorDialogRepeatMs;
  int32_t rgb = -1, range = 0;  // -1: no colour to write
  if (answered) {
    rgb = answer.colour;
    range = answer.range;
  } else if (custom && DialogAllowed(tag) && CurrentValue(tag, scope) != value) {
    // A custom colour already chosen is kept as it is (windows swapped or a value put back): only
    // a new choice asks for the colour.
    rgb = ReadFor(tag, "DropOutRGB", scope);
    range = ReadFor(tag, "DropOutRange", scope);
    const int32_t result = tag.Driver().ShowColorDialog(platform::ui::GetActiveWindow(), nullptr, &rgb, &range);
    // Raised before any setting is written, so a dialog that returns an error leaves the settings
    // and the last answer as they were.
    if (result != 0) IsisThrow(result);
    // Timed after the dialog closes, so the time the user spends in it does not use up the repeat
    // period.
    answer = {.value = value, .colour = rgb, .range = range,
              .atMs = static_cast<int64_t>(platform::GetClock().NowMs())};
  }
  // The settings being switched off go first: a setting is hidden while another one is on, and a
  // hidden setting takes no value.
  const int32_t wanted[std::size(kSources)] = {dropOut, emphasis, emboss};
  for (size_t n = 0; n < std::size(kSources); ++n) {
    if (wanted[n] == 0) SetFor(tag, kSources[n].name, 0, scope);
  }
  for (size_t n = 0; n < std::size(kSources); ++n) {
    if (wanted[n] != 0) SetFor(tag, kSources[n].name, wanted[n], scope);
  }
  // Still -1 when no dialog ran and no answer was reused; the stored colour and range then stay
  // untouched.
  if (rgb >= 0) {
    SetFor(tag, "DropOutRGB", rgb, scope);
    SetFor(tag, "DropOutRange", range, scope);
  }
}

}  // namespace coloureffect

// ---- ColorEffect ----

bool ColorEffectBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  if (tag.Driver().IsImageType(coloureffect::kColourImage) && IsBasicDialogOpen(tag)) return false;
  return tag.RuleAvailable();
}

SDKChoicePtrC ColorEffectBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  // The disabled value leads the list, so there is one entry even when no setting is available.
  std::vector<SDKLongC> values{SDKLongC(tag.Tag().GetDisabledLong())};
  for (const coloureffect::SourceC& source : coloureffect::kSources) {
    SDKTagBaseC* const setting = tag.Find(source.name);
    if (!setting || !setting->IsAvailable()) continue;
    const SDKChoicePtrC offered = setting->GetChoices();
    if (!offered) continue;
    const int32_t off = setting->GetDisabledLong();
    // The leading entry counts toward kMaxChoices too. When the list fills up, the later settings
    // are the ones that lose choices.
    for (int32_t k = 0; k < offered->GetCount() && static_cast<int32_t>(values.size()) < kMaxChoices; ++k) {
      const int32_t colour = offered->GetLong(k);
      // A setting's own off value is left out, because the leading entry already stands for no
      // effect.
      if (colour != off) values.emplace_back(coloureffect::Packed(colour, source.number));
    }
  }
  return SDKStdOwnedList(values, 0, tag.ChoiceManager());
}

int32_t ColorEffectBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const { return coloureffect::ValueOf(tag); }

void ColorEffectBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  coloureffect::Apply(tag, value, coloureffect::kCurrentWindows, m_Answer);
}

const char* ColorEffectBehaviourC::TextOf(const CatalogueTagI& tag, int32_t value) {
  for (const coloureffect::ValueTextC& t : coloureffect::kTexts) {
    if (t.value == value) return SDKStdTranslate(&tag.Driver(), t.text);
  }
  return SDKStdTranslate(&tag.Driver(), "unknown");
}

const char* ColorEffectBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  // k is checked against the list as it is now, since the choices change with the settings that
  // are available.
  if (!choices || k < 0 || k >= choices->GetCount()) IsisThrow(ERR_BAD_ARGUMENT);
  return TextOf(tag, choices->GetLong(k));
}

// ---- ColorEffectFront and ColorEffectBack ----

int32_t ColorEffectSideBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  SDKTagBaseC* const effect = tag.Find("ColorEffect");
  if (!effect) return 0;
  OxaDriverC& driver = tag.Driver();
  // Asks ColorEffect in the side's window rather than packing the settings again, so the side view
  // and ColorEffect cannot drift apart.
  return effect->At(m_Back ? driver.GetBackWindowOf(effect) : driver.GetFrontWindowOf(effect)).GetLong(i);
}

void ColorEffectSideBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  coloureffect::Apply(tag, value, m_Back ? coloureffect::kBackWindows : coloureffect::kFrontWindows, m_Answer);
}

// ---- DropOutRange ----

int32_t DropOutRangeBehaviourC::Snapped(const CatalogueTagI& tag, int32_t value) {
  const SDKChoicePtrC range = tag.RuleChoices();
  if (!range || !(range->GetFlags() & SDK_CHOICE_RANGE)) return value;
  const int32_t low = range->GetLong(SDK_CHOICE_FIRST);
  const int32_t high = range->GetLong(SDK_CHOICE_LAST);
  const int32_t step = range->GetLong(SDK_CHOICE_STEP);
  // Values at or beyond an end take that end, even when the last value does not lie on a step.
  if (value <= low) return low;
  if (value >= high) return high;
  if (step <= 1) return value;
  const int32_t down = low + (value - low) / step * step;
  // Rounds to the nearer step, ties upward, but not past the last value. With a range of 0 to 11
  // in steps of 4, 5 gives 4 and 6 gives 8, while 10 stays at 8 because 12 is beyond 11.
  return value - down >= step - (value - down) && down + step <= high ? down + step : down;
}

void DropOutRangeBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  tag.RuleSetLong(i, Snapped(tag, value));
}

// ---- CustomDropoutDialogFrontEnabled and CustomDropoutDialogBackEnabled ----

bool CustomDropoutDialogEnabledBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  const char* const dropOut = m_Back ? "DropOutBack" : "DropOutFront";
  const char* const emphasis = m_Back ? "ColorEmphasisBack" : "ColorEmphasisFront";
  // A custom colour in either setting of the side is enough, and DropOut itself counts for both
  // sides.
  return tag.LongOf(dropOut) == coloureffect::kCustomColour || tag.LongOf(emphasis) == coloureffect::kCustomColour ||
         tag.LongOf("DropOut") == coloureffect::kCustomColour;
}
