/*
 * Gives the area, margin, resolution, option-unit and orientation tags their special values and
 * wording on top of the standard tag code, which they reach through the tag's Base calls. Pixel
 * figures are worked out from the inch tags and the resolution tags, which are looked up by name
 * through the driver. The setters that send notices share one pattern: read the stored value,
 * write, read again, and notify when the two differ. A changed resolution has the page size
 * recompute before the notices go out. Values for the device pass through PageSizeService in both
 * directions.
 */
#include "driver/tags/behaviours/AreaBehaviours.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "driver/core/DecimalPoint.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/WindowGuardC.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/TagNotices.h"
#include "driver/tags/behaviours/FormatBehaviours.h"
#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceRangeC.h"
#include "framework/stdtags/SDKStdTagC.h"
#include "framework/tags/SDKTextBuffers.h"
#include "framework/values/RatText.h"
#include "host/isis/runtime/Dv1.h"

namespace {

// One inch is 25.4 mm, so this is 1 / 25.4, and the next constant is 72 / 25.4 for points of 1/72
// inch.
constexpr double kInchesPerMillimetre = 0.03937007874015748;
constexpr double kPointsPerMillimetre = 2.8346456692913384;
constexpr int32_t kLowResolutionLimit = 400;
// The capability that says, per image type, whether X and Y must be equal (value 2).
constexpr int32_t kEqualResolutionCaps[] = {8000, 9000, 10000};
constexpr int32_t kEqualResolutions = 2;
// The margin mode that turns the margin off.
constexpr int32_t kMarginModeOff = 2;

struct AreaNames {
  const char* inch;
  const char* pixels;
  const char* resolution;
};
// Indexed by the numeric value of AreaPart, so the rows must stay in the order of that enum.
// Horizontal parts pair with XResolution and vertical ones with YResolution.
constexpr AreaNames kAreaNames[] = {
    {.inch = "XPositionInch", .pixels = "XPosition", .resolution = "XResolution"},
    {.inch = "YPositionInch", .pixels = "YPosition", .resolution = "YResolution"},
    {.inch = "ImageWidthInch", .pixels = "ImageWidth", .resolution = "XResolution"},
    {.inch = "ImageLengthInch", .pixels = "ImageLength", .resolution = "YResolution"},
};
const AreaNames& NamesOf(AreaPart part) { return kAreaNames[static_cast<int>(part)]; }

bool IsPosition(AreaPart part) { return part == AreaPart::kXPosition || part == AreaPart::kYPosition; }

// Returns a reference, so callers need no null check: a name the driver does not know ends in
// ERR_TAG_NOT_FOUND.
SDKTagBaseC& TagNamed(const OxaDriverC& driver, const char* name) {
  SDKTagBaseC* const tag = driver.FindTagByName(name);
  if (!tag) IsisThrow(ERR_TAG_NOT_FOUND);
  return *tag;
}

// Reads entry 0 whatever entry of the area tag is being converted.
SDKRatC ResolutionOf(const OxaDriverC& driver, const char* name) { return TagNamed(driver, name).GetRat(0); }

// The first value, long or double, a printf format converts ("%4.2f\"" -> 'f'); 0 when the format
// converts nothing, '?' when it converts more than one value or reads a width or precision from
// the arguments.
char OnlyConversion(const char* format) {
  char found = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    // "%%" prints a percent sign and takes no argument, so both characters are skipped; otherwise
    // the second would be read as the start of a conversion.
    if (p[1] == '%') {
      ++p;
      continue;
    }
    // Steps past flags, width and precision to the conversion letter. The test for the end of the
    // text must come before strchr, which also finds the terminating zero and would let the loop
    // run past the end.
    ++p;
    while (*p && std::strchr("-+ #0123456789.", *p)) ++p;
    // A text that stops inside a conversion, or one with a second conversion such as "%d x %d",
    // gives '?'. That matches none of the English labels used here, so the English form is chosen.
    if (!*p || found) return '?';
    found = *p;
  }
  return found;
}

// A translated label that converts the one value its English form converts, else the English form
// (a translation file never makes the label read what the call does not pass), with the value put
// in; in the one rotating label buffer the translation took.
template <class T>
char* FormattedLabel(OxaDriverC& driver, const char* english, T value) {
  // The translation is copied before printing because the result goes into the same buffer, and
  // snprintf must not read its format from the memory it writes. For "%4.2f\"" a translation with
  // "%s" gives 's' instead of 'f', so the English form is used. T must suit the English
  // conversion: double for f, int for d.
  char* const buffer = const_cast<char*>(SDKStdTranslate(&driver, english));
  const std::string translated(buffer);
  const char* const format = OnlyConversion(translated.c_str()) == OnlyConversion(english) ? translated.c_str() : english;
  std::snprintf(buffer, SDK_TEXT_BUFFER_SIZE, format, value);
  return buffer;
}

// The text's first '.' as the user-interface language writes it.
const char* Localised(char* text) {
  // Edits in place and assumes a full SDK_TEXT_BUFFER_SIZE behind the pointer, so pass only
  // writable label buffers, never a literal.
  DecimalPointToLocale(text, SDK_TEXT_BUFFER_SIZE, static_cast<uint16_t>(Dv1GetLanguage()));
  return text;
}

// The value as the tag's storage holds it (YResolution's kit reads XResolution while it follows
// it), window 1's while Window selects both windows.
SDKRatC StoredRat(const CatalogueTagI& tag, int32_t i) {
  // The tag must really be an SDKTagRatC; the reference cast throws std::bad_cast otherwise.
  const auto& rat = dynamic_cast<const SDKTagRatC&>(tag.Tag());
  SDKTagBaseC* const window = tag.Driver().GetWindowTag();
  // Declared outside the if so that the guard, once set, lives until the value below has been
  // read.
  std::optional<WindowGuardC> windowOne;
  if (rat.HasWindowDimension() && window && window->GetLong(0) == 0) windowOne.emplace(tag.Driver(), 1);
  // The qualified name calls the base class's own GetRat and bypasses any override, which is what
  // makes this the stored value.
  return rat.SDKTagRatC::GetRat(i);
}

}  // namespace

PageSizeServiceI& PageSizeService(OxaDriverC&) {
  // One object serves all drivers for the whole run, so it must not gain state that belongs to a
  // single driver.
  static PageSizeServiceI standard;
  return standard;
}

// The ratio is kept only approximately, since each halving drops remainders: 40001/1000 becomes
// 20000/500, which is 40. Values already in range skip the loop and keep their exact ratio.
SDKRatC FitRational16(const SDKRatC& value) {
  constexpr long kLow = -32768, kHigh = 32767;
  long num = value.m_Num, den = value.m_Den;
  while (num < kLow || num > kHigh || den < kLow || den > kHigh) {
    num /= 2;
    den /= 2;
  }
  return SDKRatC(num, den);
}

// ---- The area in inches ----

bool AreaInchBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  OxaDriverC& driver = tag.Driver();
  return driver.IgnoresAvailability() || driver.IsAreaAvailable();
}

// Builds a new range from the standard first, last, step and default instead of passing the
// standard object on. A tag without standard choices is an error here, not an empty range.
SDKChoicePtrC AreaInchBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SDKChoicePtrC standard = tag.BaseChoices();
  if (!standard) IsisThrow(ZIZ_ERR_SOFTWARE);
  const SDKRatC first = standard->GetRat(SDK_CHOICE_FIRST), last = standard->GetRat(SDK_CHOICE_LAST);
  const SDKRatC step = standard->GetRat(SDK_CHOICE_STEP), def = standard->GetRatDefault(0);
  return SDKChoicePtrC::Make<SDKChoiceRangeC>(SDKRatC(first.m_Num, first.m_Den), SDKRatC(last.m_Num, last.m_Den),
                                              SDKRatC(step.m_Num, step.m_Den), SDKRatC(def.m_Num, def.m_Den), 1,
                                              tag.ChoiceManager());
}

void AreaInchBehaviourC::SetRat(CatalogueTagI& tag, int32_t i, const SDKRatC& value) {
  const SDKRatC before = tag.BaseGetRat(i);
  tag.BaseSetRat(i, FitRational16(value));
  // Compares what is stored, not what was asked for, so a request that ends up as the same
  // rational sends no notice.
  if (tag.BaseGetRat(i) == before) return;
  if (IsPosition(m_Part)) tag.BaseSetRat(i, tag.BaseGetRat(0));
  NotifySettingChange(tag);
}

void AreaInchBehaviourC::RestoreValue(CatalogueTagI& tag) {
  const SDKRatC before = tag.BaseGetRat(0);
  tag.BaseRestore();
  if (!(tag.BaseGetRat(0) == before)) NotifySettingChange(tag);
}

const char* AreaInchBehaviourC::GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const {
  OxaDriverC& driver = tag.Driver();
  // Only width and length can read "Auto"; a position keeps its number while automatic size is on.
  if (!IsPosition(m_Part) && tag.LongOf("TagAutoSize") != 0) return SDKStdTranslate(&driver, "Auto");
  char* const buffer = SDKGetTextBuffer();
  if (tag.LongOf("Units") != SDK_UNIT_PIXELS) {
    // Copied first because Localised changes the text in place and the base text is not ours to
    // edit.
    SDKCopyText(buffer, tag.BaseText(i, mask), static_cast<int32_t>(SDK_TEXT_BUFFER_SIZE));
    return Localised(buffer);
  }
  // The tag holds inches, so pixels are the value times the part's own resolution: 17/2 inches at
  // 300 dpi shows 2550. The unit mask plays no part in this branch.
  const SDKRatC pixels = const_cast<SDKTagBaseC&>(tag.Tag()).GetRat(i) * ResolutionOf(driver, NamesOf(m_Part).resolution);
  std::snprintf(buffer, SDK_TEXT_BUFFER_SIZE, "%ld", static_cast<long>(pixels));
  return buffer;
}

void AreaInchBehaviourC::SetTextAt(CatalogueTagI& tag, int32_t i, const char* text, int32_t mask) {
  // Null text counts as empty. The conversion runs on a copy, since the caller's text is const,
  // and turns the decimal sign of the user's language back into the '.' the base parser is given,
  // the reverse of GetText.
  std::string copy(text ? text : "");
  LocaleToDecimalPoint(copy.data(), copy.size(), static_cast<uint16_t>(Dv1GetLanguage()));
  tag.BaseSetTextAt(i, copy.c_str(), mask);
}

// ---- The area in pixels ----

SDKChoicePtrC AreaPixelBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  OxaDriverC& driver = tag.Driver();
  SDKTagBaseC& inch = TagNamed(driver, NamesOf(m_Part).inch);
  if (inch.IsAvailable()) return tag.BaseChoices();
  if (IsPosition(m_Part)) return SDKChoicePtrC::Make<SDKChoiceOneLongC>(0);
  // With the inch tag unavailable the size is a single fixed choice: 11 inches at 200 dpi offers
  // just 2200.
  const SDKRatC pixels = inch.GetRat(0) * ResolutionOf(driver, NamesOf(m_Part).resolution);
  return SDKChoicePtrC::Make<SDKChoiceOneLongC>(static_cast<int32_t>(static_cast<long>(pixels)));
}

SDKRatC GetAreaDeviceValue(OxaDriverC& driver, AreaPart part, int32_t i) {
  return PageSizeService(driver).ToDevice(TagNamed(driver, NamesOf(part).inch).GetRat(i));
}

void SetAreaDeviceValue(OxaDriverC& driver, AreaPart part, int32_t i, const SDKRatC& device) {
  // Goes through the inch tag's own SetRat, so the 16-bit fitting and the change notice apply to
  // device values too.
  TagNamed(driver, NamesOf(part).inch).SetRat(i, PageSizeService(driver).FromDevice(device));
}

int32_t GetAreaDevicePixels(OxaDriverC& driver, AreaPart part, int32_t i) {
  const SDKRatC pixels = GetAreaDeviceValue(driver, part, i) * ResolutionOf(driver, NamesOf(part).resolution);
  return static_cast<int32_t>(static_cast<long>(pixels));
}

void SetAreaDevicePixels(OxaDriverC& driver, AreaPart part, int32_t i, int32_t pixels) {
  const SDKRatC resolution = ResolutionOf(driver, NamesOf(part).resolution);
  // Checked before the division below; a resolution of 0 would otherwise be the divisor. For a
  // valid one, 2550 pixels at 300 dpi become 17/2 inches.
  if (resolution.m_Num == 0) IsisThrow(ERR_BAD_ARGUMENT);
  SetAreaDeviceValue(driver, part, i, SDKRatC(pixels) / resolution);
}

// ---- Margins ----

const char* MarginText(const CatalogueTagI& tag, int32_t millimetres) {
  OxaDriverC& driver = tag.Driver();
  const double mm = millimetres;
  switch (tag.LongOf("Units")) {
    case SDK_UNIT_PIXELS: {
      const SDKRatC r = ResolutionOf(driver, "XResolution");
      // A zero denominator counts as 0 dpi, so the label reads 0 and nothing is divided by zero.
      const double dpi = r.m_Den != 0 ? static_cast<double>(r.m_Num) / r.m_Den : 0.0;
      char* const buffer = SDKGetTextBuffer();
      // The cast drops the fraction: 5 mm at 300 dpi is 59.06 pixels and reads "59 ". This label
      // has no unit word and is not translated.
      std::snprintf(buffer, SDK_TEXT_BUFFER_SIZE, "%d ", static_cast<int>(dpi * mm * kInchesPerMillimetre));
      return buffer;
    }
    case SDK_UNIT_INCHES:
      // 5 mm reads 0.20" here, 0.5cm and 14.173pt in the next two cases, before the decimal sign
      // is adapted to the language.
      return Localised(FormattedLabel(driver, "%4.2f\"", mm * kInchesPerMillimetre));
    case SDK_UNIT_CENTIMETERS:
      return Localised(FormattedLabel(driver, "%3.1fcm", mm * 0.1));
    case SDK_UNIT_POINTS:
      return Localised(FormattedLabel(driver, "%5.3fpt", mm * kPointsPerMillimetre));
    default:
      // Passes the integer, not mm, because "%d" must not be given a double. Any unit without a
      // case above also ends here.
      return Localised(FormattedLabel(driver, "%dmm", millimetres));
  }
}

const char* MarginTextBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  // A nonzero mask asks for a form other than the plain label and keeps the standard text.
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  if (!choices) IsisThrow(ERR_BAD_ARGUMENT);
  return MarginText(tag, choices->GetLong(k));
}

bool MarginBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  const DriverMembersC& m = tag.Members();
  return m.m_MarginMode != kMarginModeOff && m.m_MarginSupported != 0 && tag.LongOf("OxaDeskew") == 0;
}

// ---- Option units ----

int32_t OptionUnitBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  OxaDriverC& driver = tag.Driver();
  if (!driver.IsDeviceOpen()) return 0;
  try {
    const DeviceInfoRecord info = driver.GetDeviceInfo();
    int32_t bits = 0;
    for (int32_t k = 0; k < 4; ++k) {
      // Any nonzero entry sets its bit: entries 0 and 2 present give binary 0101, which is 5.
      if (info.OptionUnit[k] != 0) bits |= 1 << k;
    }
    return bits;
  } catch (...) {
    // A failed query reads as 0, the same as a closed device or one with no option units, so
    // callers cannot tell these cases apart.
    return 0;
  }
}

void OptionUnitBehaviourC::RestoreValue(CatalogueTagI& tag) { tag.BaseRestore(); }

// ---- Resolutions ----

SDKChoicePtrC ResolutionBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  if (m_Y) return tag.BaseChoices();
  // The driver gets a callback and can ask for the standard choices when it needs them. The lambda
  // holds tag by reference, so it must not be kept beyond this call.
  return tag.Driver().GetXResolutionChoices([&tag] { return tag.BaseChoices(); });
}

void ResolutionBehaviourC::SetRat(CatalogueTagI& tag, int32_t i, const SDKRatC& value) {
  // Read through StoredRat both times, so that a Y value that follows X is compared by its own
  // storage.
  const SDKRatC before = StoredRat(tag, i);
  tag.BaseSetRat(i, value);
  const SDKRatC after = StoredRat(tag, i);
  if (after == before) return;
  OxaDriverC& driver = tag.Driver();
  ResolutionChanged(tag);
  NotifySettingChange(tag);
  // Both resolutions show as the panel's one resolution control.
  driver.Tags().Notices().PushPanelSetting(ISIS_TAG_XRESOLUTION, kPanelReasonChanged);
  // The axis set last decides, X or Y: 399 dpi sets the flag, 400 clears it.
  driver.Members()->m_LowResolution = static_cast<long>(after) < kLowResolutionLimit ? 1 : 0;
  if (!m_Y) driver.GetTagSetResult(true);
}

void ResolutionBehaviourC::RestoreValue(CatalogueTagI& tag) {
  const SDKRatC before = StoredRat(tag, 0);
  tag.BaseRestore();
  if (StoredRat(tag, 0) == before) return;
  ResolutionChanged(tag);
  NotifySettingChange(tag);
  tag.Driver().Tags().Notices().PushPanelSetting(m_Y ? ISIS_TAG_YRESOLUTION : ISIS_TAG_XRESOLUTION,
                                                 kPanelReasonChanged);
}

const char* ResolutionBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  if (!choices) IsisThrow(ERR_BAD_ARGUMENT);
  return TranslatedLabel(tag.Driver(), "%d dpi", {static_cast<long>(choices->GetRat(k))});
}

const char* ResolutionBehaviourC::GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const {
  if (mask == 0) {
    const SDKChoicePtrC choices = tag.Tag().GetChoices();
    if (choices && (choices->GetFlags() & SDK_CHOICE_LIST)) {
      const SDKRatC value = const_cast<SDKTagBaseC&>(tag.Tag()).GetRat(i);
      for (int32_t k = 0; k < choices->GetCount(); ++k) {
        // Asks for the base choice text, not GetChoiceText, which would add "dpi" to the value. A
        // value that equals no listed choice falls through to the base text.
        if (choices->GetRat(k) == value) return tag.BaseChoiceText(k, 0);
      }
    }
  }
  return tag.BaseText(i, mask);
}

void ResolutionBehaviourC::SetTextAt(CatalogueTagI& tag, int32_t i, const char* text, int32_t mask) {
  // Unlike the inch tags, the text goes on as given, with no decimal sign conversion.
  tag.BaseSetTextAt(i, text, mask);
}

void ResolutionBehaviourC::ResolutionChanged(CatalogueTagI& tag) {
  OxaDriverC& driver = tag.Driver();
  // Runs for both axes, and before the callers send their notices, so listeners find the page size
  // already recomputed.
  PageSizeService(driver).Recompute();
  // YResolution's own change ends here: it would otherwise follow itself without end.
  if (m_Y) return;
  const int32_t type = driver.GetImageType();
  // The range test must come first because type indexes a table of three; type 1, for example,
  // reads capability 9000. Where X and Y must be equal, a change of X goes on to Y's behaviour,
  // which recomputes once more and returns at the m_Y test.
  if (type < 0 || type > 2 || driver.GetCapsLong(kEqualResolutionCaps[type], 0) != kEqualResolutions) return;
  auto* const y = dynamic_cast<CatalogueTagI*>(driver.FindTagByName("YResolution"));
  auto* const behaviour = y ? dynamic_cast<ResolutionBehaviourC*>(y->Behaviour()) : nullptr;
  if (behaviour) behaviour->ResolutionChanged(*y);
}

// ---- Scan orientation ----

int32_t OxaScanOrientationBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  // The driver's code is the answer; the stored value serves only to detect changes in SetLong.
  return tag.Driver().GetDataOrientationCode();
}

void OxaScanOrientationBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  OxaDriverC& driver = tag.Driver();
  const int32_t before = tag.BaseGetLong(i);
  driver.SetDataOrientationCode(value);
  tag.BaseSetLong(i, value);
  // The page area follows the orientation.
  if (SDKTagBaseC* const pageSize = driver.FindTagByName("PageSize")) {
    // Writing the page size back unchanged makes it apply again under the new orientation, so the
    // driver's code must be set before this. The text is copied because the tag's own buffer may
    // change during SetAscii. This happens even when the orientation stays the same; only the
    // notice below depends on a change.
    const std::string current = pageSize->GetAscii();
    pageSize->SetAscii(current.c_str());
  }
  if (tag.BaseGetLong(i) != before) NotifySettingChange(tag);
}
