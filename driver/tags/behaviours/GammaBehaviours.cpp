/*
 * Serves the gamma curves from two kinds of tags. The tables, modes and factors of the channels
 * hold values, while GammaMode and GammaFactor hold none: they pass reads and writes on to the
 * tags of the channel that GammaColor names at that moment, so GammaColor has to be set before
 * them. A table read returns the stored level or computes it from the channel's factor, depending
 * on the channel's mode. Where a notice depends on a real change, the setters compare the value
 * before and after the store; the notices redraw the curves, clear the preference selection or
 * push settings to the scan panel.
 */
#include "driver/tags/behaviours/GammaBehaviours.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/core/DecimalPoint.h"
#include "driver/core/OxaDriverC.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/TagNotices.h"
#include "framework/stdtags/SDKStdTagC.h"
#include "framework/tags/SDKTextBuffers.h"
#include "host/isis/runtime/Dv1.h"

namespace {

constexpr int32_t kBackSide = 128;
constexpr int32_t kLevels = 256;

// Front and back of a colour have their own table, mode and factor but share one length tag, so a
// change of GammaRedLength concerns codes 2 and 130 alike.
constexpr GammaChannelC kChannels[] = {
    {.code = 1, .table = "GammaGrayFront", .length = "GammaGrayLength", .mode = "GammaModeGrayFront",
     .factor = "GammaFactorGrayFront"},
    {.code = 2, .table = "GammaRedFront", .length = "GammaRedLength", .mode = "GammaModeRedFront",
     .factor = "GammaFactorRedFront"},
    {.code = 3, .table = "GammaGreenFront", .length = "GammaGreenLength", .mode = "GammaModeGreenFront",
     .factor = "GammaFactorGreenFront"},
    {.code = 4, .table = "GammaBlueFront", .length = "GammaBlueLength", .mode = "GammaModeBlueFront",
     .factor = "GammaFactorBlueFront"},
    {.code = 129, .table = "GammaGrayBack", .length = "GammaGrayLength", .mode = "GammaModeGrayBack",
     .factor = "GammaFactorGrayBack"},
    {.code = 130, .table = "GammaRedBack", .length = "GammaRedLength", .mode = "GammaModeRedBack",
     .factor = "GammaFactorRedBack"},
    {.code = 131, .table = "GammaGreenBack", .length = "GammaGreenLength", .mode = "GammaModeGreenBack",
     .factor = "GammaFactorGreenBack"},
    {.code = 132, .table = "GammaBlueBack", .length = "GammaBlueLength", .mode = "GammaModeBlueBack",
     .factor = "GammaFactorBlueBack"},
};

// A zero denominator reads as 0 instead of dividing; GammaLevelOfFactor answers a factor of 0 with
// the identity curve.
double FactorValue(const SDKRatC& r) { return r.m_Den == 0 ? 0.0 : static_cast<double>(r.m_Num) / r.m_Den; }

const GammaChannelC* SelectedChannel(const CatalogueTagI& tag) { return FindGammaChannel(tag.LongOf("GammaColor")); }

void ClearSelection(const CatalogueTagI& tag) { tag.Driver().Tags().Notices().ClearPreferenceSelection(); }

}  // namespace

const GammaChannelC* FindGammaChannel(int32_t code) {
  for (const GammaChannelC& channel : kChannels) {
    if (channel.code == code) return &channel;
  }
  return nullptr;
}

// Either output pointer may be null when the caller needs just the other tag. Both tags are looked
// up before anything is written, so a missing table or length also leaves the outputs untouched.
bool SelectGammaTables(OxaDriverC& driver, SDKTagBaseC** table, SDKTagBaseC** length) {
  SDKTagBaseC* const colour = driver.Tags().Find("GammaColor");
  const GammaChannelC* const channel = colour ? FindGammaChannel(colour->GetLong(0)) : nullptr;
  if (!channel) return false;
  SDKTagBaseC* const t = driver.Tags().Find(channel->table);
  SDKTagBaseC* const n = driver.Tags().Find(channel->length);
  if (!t || !n) return false;
  if (table) *table = t;
  if (length) *length = n;
  return true;
}

int32_t GammaLevelOfFactor(int32_t i, double factor) {
  if (factor <= 0) return i;
  // Dividing by 256 makes factor 1 the identity: 256 * (i / 256) = i. With factor 2, entry 64
  // becomes 256 * 0.25^0.5 = 128, so factors above 1 brighten the middle levels. The clamp holds
  // the result at 255 for an index of 256 or more.
  const double level = kLevels * std::pow(static_cast<double>(i) / kLevels, 1.0 / factor);
  return std::clamp(static_cast<int32_t>(level), 0, kLevels - 1);
}

// ---- Tables ----

int32_t GammaTableBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  // The mode is looked up on each read, so switching it changes what the table reads as without
  // touching the stored levels; going back to mode 0 brings the free curve back. A missing mode or
  // factor tag also falls back to the stored level.
  const GammaChannelC* const channel = FindGammaChannel(m_Code);
  SDKTagBaseC* const mode = channel ? tag.Find(channel->mode) : nullptr;
  if (mode && mode->GetLong(0) == 1) {
    SDKTagBaseC* const factor = tag.Find(channel->factor);
    if (factor) return GammaLevelOfFactor(i, FactorValue(factor->GetRat(0)));
  }
  return tag.BaseGetLong(i);
}

// The preference selection is cleared for each accepted index, even if the level stays the same.
// No redraw happens here, so code that fills a whole table has to call RedrawGammaCurves itself if
// the dialogs should follow.
void GammaTableBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (i < 0 || i >= tag.Tag().GetValueCount()) return;
  tag.BaseSetLong(i, std::clamp(value, 0, kLevels - 1));
  ClearSelection(tag);
}

bool GammaTableBehaviourC::ResetAllToDefault(CatalogueTagI& tag) {
  const bool result = tag.BaseResetAll();
  const int32_t entries = tag.Tag().GetValueCount();
  // The identity is written through the base setter, which keeps a reset from clearing the
  // preference selection once per entry. Entries past 255 are held at 255, the highest level.
  for (int32_t i = 0; i < entries; ++i) tag.BaseSetLong(i, std::min(i, kLevels - 1));
  return result;
}

// ---- Modes and factors of the channels ----

void GammaChannelModeBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  tag.BaseSetLong(i, value);
  RedrawGammaCurves(tag.Driver());
}

void GammaChannelFactorBehaviourC::SetRat(CatalogueTagI& tag, int32_t i, const SDKRatC& value) {
  // A zero denominator is replaced by the smallest factor before it can be stored. By value, 1/10
  // becomes 2/10 and 7/1 becomes 5/1; a factor within the limits keeps its own numerator and
  // denominator.
  SDKRatC cut = value;
  if (value.m_Den == 0 || FactorValue(value) < FactorValue(Smallest())) cut = Smallest();
  if (FactorValue(value) > FactorValue(Largest())) cut = Largest();
  const SDKRatC before = tag.BaseGetRat(i);
  tag.BaseSetRat(i, cut);
  // The comparison uses the value read back, so a request that is cut to the factor already stored
  // redraws nothing.
  if (!(tag.BaseGetRat(i) == before) && tag.Driver().IsDriverStarted()) RedrawGammaCurves(tag.Driver());
}

// ---- The selected channel ----

int32_t GammaModeBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  const GammaChannelC* const channel = SelectedChannel(tag);
  return channel ? tag.LongOf(channel->mode) : 0;
}

// Writes through the channel's own mode tag, whose setter redraws the curves; what is left to do
// here is to clear the preference selection if the stored mode really changed. Without a selected
// channel the write is dropped.
void GammaModeBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  const GammaChannelC* const channel = SelectedChannel(tag);
  SDKTagBaseC* const mode = channel ? tag.Find(channel->mode) : nullptr;
  if (!mode) return;
  const int32_t before = mode->GetLong(0);
  mode->SetLong(0, value);
  if (mode->GetLong(0) != before) ClearSelection(tag);
}

SDKRatC GammaFactorBehaviourC::GetRat(const CatalogueTagI& tag, int32_t) const {
  const GammaChannelC* const channel = SelectedChannel(tag);
  SDKTagBaseC* const factor = channel ? tag.Find(channel->factor) : nullptr;
  return factor ? factor->GetRat(0) : SDKRatC(1, 1);
}

// The limits are applied by the channel's factor tag, so the value is read back before deciding on
// a change: setting 9/1 while the factor is already 5/1 leaves the preference selection alone.
void GammaFactorBehaviourC::SetRat(CatalogueTagI& tag, int32_t, const SDKRatC& value) {
  const GammaChannelC* const channel = SelectedChannel(tag);
  SDKTagBaseC* const factor = channel ? tag.Find(channel->factor) : nullptr;
  if (!factor) return;
  const SDKRatC before = factor->GetRat(0);
  factor->SetRat(0, value);
  if (!(factor->GetRat(0) == before)) ClearSelection(tag);
}

// The text lives in a shared SDK text buffer, so a caller that keeps it has to copy it. An
// unavailable tag gives an empty text; otherwise the point is replaced by the decimal sign of the
// current language.
const char* GammaFactorBehaviourC::GetText(const CatalogueTagI& tag, int32_t i, int32_t) const {
  char* const buffer = SDKGetTextBuffer();
  buffer[0] = '\0';
  if (!tag.Tag().IsAvailable()) return buffer;
  std::snprintf(buffer, SDK_TEXT_BUFFER_SIZE, "%3.1f", FactorValue(tag.Tag().GetRat(i)));
  DecimalPointToLocale(buffer, SDK_TEXT_BUFFER_SIZE, static_cast<uint16_t>(Dv1GetLanguage()));
  return buffer;
}

void GammaFactorBehaviourC::SetTextAt(CatalogueTagI& tag, int32_t, const char* text, int32_t) {
  if (!text) return;
  const uint16_t language = static_cast<uint16_t>(Dv1GetLanguage());
  const char point = DecimalSeparator(language);
  // The text must begin with a digit or the language's decimal sign. A leading space or minus
  // sign, or an empty text, leaves the factor as it was.
  if (!std::isdigit(static_cast<unsigned char>(text[0])) && text[0] != point) return;
  std::string plain(text);
  LocaleToDecimalPoint(plain.data(), plain.size() + 1, language);
  const double value = std::strtod(plain.c_str(), nullptr);
  // Adding 0.5 before truncating rounds to the nearest tenth: 1.25 gives 12.5 + 0.5 = 13, stored
  // as 13/10. The tag's own setter then picks the channel and applies the limits.
  const auto tenths = static_cast<long>(std::trunc(value * 10 + 0.5));
  tag.Tag().SetRat(0, SDKRatC(tenths, 10));
}

double GammaFactorBehaviourC::SetFromPoint(OxaDriverC& driver, int32_t x, int32_t y) {
  if (x <= 0 || y <= 0) return 0;
  const double ratio = std::log(static_cast<double>(y) / kLevels);
  // A point on the top edge lies on no curve of a finite factor.
  if (ratio == 0) return 0;
  // Solves y / 256 = (x / 256)^(1 / factor) for the factor, which is log(x / 256) / log(y / 256).
  // The point (64, 128) gives log 0.25 / log 0.5 = 2.0. The zero coordinates were turned away
  // above because their logarithm is not finite.
  const double factor = std::trunc(10 * std::log(static_cast<double>(x) / kLevels) / ratio + 0.5) / 10;
  if (SDKTagBaseC* const tag = driver.Tags().Find("GammaFactor")) {
    tag->SetRat(0, SDKRatC(static_cast<long>(std::lround(factor * 10)), 10));
  }
  driver.UpdateDialogs(1);
  return factor;
}

// ---- GammaColor and Gamma ----

void GammaColorBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  tag.BaseSetLong(i, value);
  m_Last = value;
  RedrawGammaCurves(tag.Driver());
}

// A nonzero mask is left to the base text. Otherwise bit 128 of the code names the side and the
// low seven bits the colour: 130 reads "Back - Red" on a colour duplex device, "Red" on a colour
// device without duplex, and "Back" alone on a device without colour.
const char* GammaColorBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  if (!choices) return "";
  const int32_t code = choices->GetLong(k);
  OxaDriverC& driver = tag.Driver();
  constexpr int32_t kCapsColour = 1200, kCapsDriverWord = 11100, kCapsDuplex = 0x80;
  const bool colour = driver.GetCapsLong(kCapsColour, 0) != 0;
  const bool duplex = (driver.GetCapsLong(kCapsDriverWord, 0) & kCapsDuplex) != 0;
  const char* const side = SDKStdTranslate(&driver, (code & kBackSide) ? "Back" : "Front");
  std::string text = side ? side : "";
  if (colour) {
    static constexpr const char* kNames[] = {"Black and White", "Gray", "Red", "Green", "Blue"};
    const int32_t c = code & 0x7F;
    const char* const name = SDKStdTranslate(&driver, c < 5 ? kNames[c] : "unknown");
    text = duplex ? text + " - " + (name ? name : "") : std::string(name ? name : "");
  }
  char* const buffer = SDKGetTextBuffer();
  std::snprintf(buffer, SDK_TEXT_BUFFER_SIZE, "%s", text.c_str());
  return buffer;
}

void GammaColorBehaviourC::RestoreValue(CatalogueTagI& tag) {
  tag.BaseRestore();
  // Taken from the tag after the restore, so that a disabled GammaColor reports the restored
  // channel and not the one chosen before.
  m_Last = tag.BaseGetLong(0);
}

int32_t GammaColorBehaviourC::GetDisabledValue(const CatalogueTagI&) const { return m_Last; }

// The curves are redrawn on each set, but the preference selection and the panel are touched only
// if the stored value differs afterwards. Brightness goes to the panel before Contrast.
void GammaSwitchBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  const int32_t before = tag.BaseGetLong(i);
  tag.BaseSetLong(i, value);
  RedrawGammaCurves(tag.Driver());
  if (tag.BaseGetLong(i) == before) return;
  ClearSelection(tag);
  TagNoticeSinkC& notices = tag.Driver().Tags().Notices();
  notices.PushPanelSetting(kPanelBrightness, kPanelReasonChanged);
  notices.PushPanelSetting(kPanelContrast, kPanelReasonChanged);
}

// A restore that changes the switch tells the panel but leaves the preference selection as it is,
// unlike a set.
void GammaSwitchBehaviourC::RestoreValue(CatalogueTagI& tag) {
  const int32_t before = tag.BaseGetLong(0);
  tag.BaseRestore();
  if (tag.BaseGetLong(0) == before) return;
  TagNoticeSinkC& notices = tag.Driver().Tags().Notices();
  notices.PushPanelSetting(kPanelBrightness, kPanelReasonChanged);
  notices.PushPanelSetting(kPanelContrast, kPanelReasonChanged);
}
