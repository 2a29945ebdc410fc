/*
 * Works out which image formats, dither patterns, compressions and transfer modes can be chosen,
 * and how they are labelled and reported. Setters and restores read the value before and after the
 * base class stores it and send a notice only on a difference; format changes also push brightness
 * and contrast to the panel. Compression choices start from a capability mask for the image type,
 * lose JPEG under some settings, and are turned into codes through a table. Several answers depend
 * on the selected window, and TransferMode in turn reads Compression while scanning.
 */
#include "driver/tags/behaviours/FormatBehaviours.h"

#include <cstring>
#include <optional>
#include <string>

#include "driver/core/OxaDriverC.h"
#include "driver/core/WindowGuardC.h"
#include "driver/panel/VedAvaviC.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/TagNotices.h"
#include "framework/SDKErrors.h"
#include "framework/caps/SDKCapsIds.h"
#include "framework/caps/SDKFeatures.h"
#include "framework/choices/SDKChoiceListC.h"
#include "framework/stdtags/SDKStdTagC.h"
#include "framework/tags/SDKTextBuffers.h"

namespace {

// Dialog kinds of the basic settings, in the order they are asked.
constexpr int32_t kBasicDialogKinds[] = {10, 4, 30, 35};

// The capability mask of each image type's compressions.
constexpr int32_t kCompressionCaps[] = {SDK_CAP_BW_COMPRESSIONS, SDK_CAP_GRAY_COMPRESSIONS, SDK_CAP_COLOR_COMPRESSIONS};
constexpr uint32_t kJpegBit = 0x40;
constexpr int32_t kNoCompression = 1;

struct CompressionRow {
  uint32_t mask;
  int32_t code;
};
// Row order is the order of the offered choices, and the first match becomes the default. A row
// matches if any of its bits is set, so 0x02, 0x04 and 0x06 each give code 3 once.
constexpr CompressionRow kCompressionTable[] = {
    {.mask = 0x01, .code = 1},      // none
    {.mask = 0x06, .code = 3},      // CCITT group 3
    {.mask = 0x08, .code = 4},      // CCITT group 4
    {.mask = 0x10, .code = 5},      // LZW
    {.mask = 0x20, .code = 34661},  // JBIG
    {.mask = kJpegBit, .code = 6},  // JPEG
};

struct TwainQuality {
  int32_t named;
  int32_t quality;
};
constexpr TwainQuality kTwainQualities[] = {{.named = -3, .quality = 10}, {.named = -2, .quality = 75},
                                            {.named = -1, .quality = 90}};

// A text tag's own text, bounded as the comparison of old and new keeps it.
std::string TextOf(const CatalogueTagI& tag) {
  constexpr size_t kKept = 255;
  // The raw text is copied, so the old value remains comparable after the tag has been written. A
  // null text counts as empty.
  const char* const text = tag.Tag().GetAsciiRaw();
  return text ? std::string(text, strnlen(text, kKept)) : std::string();
}

// Window w's value of a tag with or without window dimension, Window left as it is.
int32_t LongAtWindow(SDKTagBaseC* tag, int32_t window) {
  if (!tag) return 0;
  // A tag without window dimension has one value for all windows, so the window number is ignored.
  if (!tag->HasWindowDimension()) return tag->GetLong(0);
  return tag->At(window).GetLong(0);
}

}  // namespace

void NotifySettingChange(const CatalogueTagI& tag) { tag.Driver().Tags().Notices().ClearPreferenceSelection(); }

void NotifyFormatChange(const CatalogueTagI& tag) {
  TagNoticeSinkC& notices = tag.Driver().Tags().Notices();
  notices.ClearPreferenceSelection();
  notices.PushPanelSetting(kPanelBrightness, kPanelReasonChanged);
  notices.PushPanelSetting(kPanelContrast, kPanelReasonChanged);
}

// ---- Mode ----

const char* TranslatedLabel(OxaDriverC& driver, const char* english, std::initializer_list<long> numbers) {
  const char* const translated = SDKStdTranslate(&driver, english);
  if (numbers.size() == 0) return translated;
  // The label is filled into the same buffer that holds the translated format, so the format must
  // be copied first or it would be overwritten while being read.
  const std::string format(translated);
  return SDKStdFillNumbers(const_cast<char*>(translated), SDK_TEXT_BUFFER_SIZE, format.c_str(), numbers);
}

const char* ModeLabel(OxaDriverC& driver, int32_t mode) {
  const int32_t palette = SDKModePalette(mode);
  const auto bits = static_cast<long>(SDKModeBits(mode));
  // The low five bits give the depth as a power of two: 0x104 yields 1 << 4, shown as 16 levels.
  const auto levels = 1L << (mode & 0x1F);
  // Must come before the gray case, which would label 0x101 as "2-level Gray".
  if (palette <= 1 && mode == 0x101) return TranslatedLabel(driver, "Black and White");
  // The bit count is per channel, so 8 bits are shown as "24-bit Color".
  if (palette <= 1 && mode >= 0x300) return TranslatedLabel(driver, "%d-bit Color", {bits * 3});
  if (palette <= 1) return TranslatedLabel(driver, "%d-level Gray", {levels});
  if (palette == 2) return TranslatedLabel(driver, "%d-Color Optimized Palette", {levels});
  // The top byte holds the source depth. The cast to unsigned comes first so that a set top bit
  // does not make the shifted number negative.
  const long source = static_cast<long>(static_cast<uint32_t>(mode) >> 24);
  return TranslatedLabel(driver, "%d-Bit Color -> %d-Bit Palette", {source, bits});
}

const char* ModeBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  if (!choices) IsisThrow(ERR_BAD_ARGUMENT);
  return ModeLabel(tag.Driver(), choices->GetLong(k));
}

// ---- Depth ----

SDKChoicePtrC DepthBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  SDKTagBaseC* const window = tag.Driver().GetWindowTag();
  const int32_t w = window ? window->GetLong(0) : 0;
  SDKTagBaseC* const pageType = tag.Find("DetectPageType");
  // Windows beyond the first on a side follow that side's first window. With Window at 2 and
  // DetectPageType set for window 1, or at -2 and set for -1, the depth is fixed at 1. Windows -1,
  // 0 and 1 keep the base choices.
  if ((w > 1 && LongAtWindow(pageType, 1) != 0) || (w < -1 && LongAtWindow(pageType, -1) != 0)) {
    return SDKChoicePtrC::Make<SDKChoiceOneLongC>(1);
  }
  return tag.BaseChoices();
}

void DepthBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  const int32_t before = tag.BaseGetLong(i);
  tag.BaseSetLong(i, value);
  // Compares stored values, so a write the base class does not take, or one that repeats the old
  // value, sends no notice.
  if (tag.BaseGetLong(i) != before) NotifyFormatChange(tag);
}

void DepthBehaviourC::RestoreValue(CatalogueTagI& tag) {
  // The value as read (window 1's while Window selects both), as the restore changes every window.
  const int32_t before = tag.Tag().GetLong(0);
  tag.BaseRestore();
  if (tag.Tag().GetLong(0) != before) NotifyFormatChange(tag);
}

// ---- ModeLimit ----

bool ModeLimitBehaviourC::ResetAllToDefault(CatalogueTagI& tag) {
  OxaDriverC& driver = tag.Driver();
  for (int32_t kind : kBasicDialogKinds) {
    // While one of these dialogs is open nothing is reset, and the driver's busy state is returned
    // instead of the base result.
    if (driver.OpenDialogs().IsOpen(kind)) return driver.IsTagBusy();
  }
  return tag.BaseResetAll();
}

// ---- Dither ----

void DitherBehaviourC::SetAscii(CatalogueTagI& tag, const char* text) {
  const std::string before = TextOf(tag);
  tag.BaseSetAscii(text);
  if (TextOf(tag) != before) NotifyFormatChange(tag);
}

void DitherBehaviourC::RestoreValue(CatalogueTagI& tag) {
  // The text as read (window 1's while Window selects both), as the restore changes every window.
  const auto shown = [&tag] {
    const char* const text = tag.Tag().GetAscii();
    return std::string(text ? text : "");
  };
  const std::string before = shown();
  tag.BaseRestore();
  if (shown() != before) NotifyFormatChange(tag);
}

int32_t DitherBehaviourC::OfferedPatterns(int32_t listed) {
  constexpr int32_t kPlain = 0, kHalftone = 2;
  int32_t k = 0;
  while (k < listed && (k == kPlain || k == kHalftone)) ++k;
  return k;
}

SDKChoicePtrC DitherBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const auto& items = tag.Driver().Features().m_DitherItems;
  const auto listed = static_cast<int32_t>(items.size());
  const int32_t offered = OfferedPatterns(listed);
  // The zero case also covers an empty item list, which keeps items.front() below from being
  // called on one.
  if (offered == 0 || offered == listed) return tag.BaseChoices();
  return SDKChoicePtrC::Make<SDKChoiceListAsciiC>(offered, items.data(), items.front(), tag.ChoiceManager());
}

bool DitherBehaviourC::IsChoiceIndex2(const OxaDriverC& driver) {
  constexpr int32_t kThird = 2;
  try {
    SDKTagBaseC* const dither = driver.FindTagByName("Dither");
    if (!dither) return false;
    const SDKChoicePtrC choices = dither->GetChoices();
    // The flag and count are checked before item 2 is read; a list of two or fewer answers false.
    if (!choices || !(choices->GetFlags() & SDK_CHOICE_LIST) || choices->GetCount() <= kThird) return false;
    const char* const current = dither->GetAscii();
    const char* const third = choices->GetAscii(kThird);
    // The texts are compared by content, and a missing text on either side means no match.
    return current && third && std::strcmp(current, third) == 0;
  } catch (...) {
    return false;
  }
}

// ---- Config_1 ----

SDKChoicePtrC Config1BehaviourC::GetChoices(const CatalogueTagI& tag) const { return tag.BaseChoices(); }

// ---- Compression ----

std::vector<int32_t> CompressionCodesOf(uint32_t mask) {
  std::vector<int32_t> codes;
  for (const CompressionRow& row : kCompressionTable) {
    // Mask 0x49 matches the rows 0x01, 0x08 and 0x40 and gives {1, 4, 6}.
    if (row.mask & mask) codes.push_back(row.code);
  }
  return codes;
}

namespace {

// The image type as the driver gives it (0 black and white, 1 gray, 2 colour), with the palette
// read from PhotoMetric's stored value: PhotoMetric's choices depend on the compression offered.
int32_t ImageTypeForCompression(const CatalogueTagI& tag) {
  constexpr int32_t kPalette = 3;
  SDKTagBaseC* const photometric = tag.Find("PhotoMetric");
  // Needs both the stored PhotoMetric 3 and bit 0 of the palette options; such an image then uses
  // the colour compressions even with one sample per pixel.
  const bool palette = photometric && photometric->GetLongRaw(0) == kPalette &&
                       (tag.Driver().Features().m_PaletteOptions & 1u) != 0;
  if (tag.LongOf("SamplesPerPixel") == 3 || palette) return 2;
  // One sample of 1 bit gives 0, one of 8 bits gives 1.
  return tag.LongOf("BitsPerSample") <= 1 ? 0 : 1;
}

}  // namespace

SDKChoicePtrC CompressionBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  OxaDriverC& driver = tag.Driver();
  const int32_t type = ImageTypeForCompression(tag);
  // Guards the table index in the capability lookup that follows.
  if (type < 0 || type > 2) return SDKChoicePtrC::Make<SDKChoiceOneLongC>(kNoCompression);
  auto mask = static_cast<uint32_t>(driver.GetCapsLong(kCompressionCaps[type], 1));
  // This model's JPEG transfer is restricted, so transfer value 2 withdraws JPEG as 1 does.
  const int32_t transfer = tag.Members().m_TransferValue;
  // Clearing the bit removes code 6 only: 0x49 becomes 0x09 and the list {1, 4}.
  if (transfer == 1 || transfer == 2 || tag.LongOf("TagSpreadSize") != 0) mask &= ~kJpegBit;
  const std::vector<int32_t> codes = CompressionCodesOf(mask);
  const std::vector<SDKLongC> values(codes.begin(), codes.end());
  // An empty mask gives an empty list whose default is still no compression.
  return SDKStdOwnedList(values, codes.empty() ? kNoCompression : codes.front(), tag.ChoiceManager());
}

int32_t CompressionBehaviourC::GetReportedLong(const CatalogueTagI& tag, int32_t i) const {
  OxaDriverC& driver = tag.Driver();
  SDKTagBaseC* const window = driver.GetWindowTag();
  // Declared outside the condition so that the guard, when created, lasts until the method
  // returns. The value and the choices it is checked against are then both read with window 1
  // selected.
  std::optional<WindowGuardC> windowOne;
  if (window && window->GetLong(0) == 0) windowOne.emplace(driver, 1);
  SDKTagBaseC& self = const_cast<SDKTagBaseC&>(tag.Tag());
  const int32_t value = self.GetValidLong(i, false);
  // A value outside the current choices is reported as no compression: a 6 reads as 1 once JPEG
  // has been withdrawn.
  return SDKStdOffers(self.GetChoices().Get(), value) ? value : kNoCompression;
}

// ---- JPEG quality ----

void TwainJpegQualityBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  for (const TwainQuality& q : kTwainQualities) {
    // The named values are negative and their replacements positive, so a replaced value cannot
    // match a later row. For example -2 becomes 75; other numbers pass unchanged.
    if (q.named == value) value = q.quality;
  }
  SDKTagBaseC* const factor = tag.Find("JpegCompressionFactor");
  // The quality has no storage here, so without the factor tag the write fails with an error
  // rather than being lost.
  if (!factor) IsisThrow(ERR_TAG_NOT_FOUND);
  factor->SetLong(i, value);
}

void TransferHighJpegQualityBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  const int32_t before = tag.BaseGetLong(i);
  tag.BaseSetLong(i, value);
  if (tag.BaseGetLong(i) != before) NotifySettingChange(tag);
}

// ---- TransferMode ----

bool TransferModeBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  OxaDriverC& driver = tag.Driver();
  if (tag.Members().m_TransferModeSupported == 0) return false;
  // Black and white alone rules the mode out, unless the more-settings dialog is open or page type
  // detection is on.
  if (!driver.IsMoreDialogOpen() && driver.GetImageType() == 0 && tag.LongOf("DetectPageType") == 0) return false;
  return tag.LongOf("TagSpreadSize") == 0;
}

int32_t TransferModeBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  const int32_t value = tag.BaseGetLong(i);
  if (value != 1) return value;
  OxaDriverC& driver = tag.Driver();
  // Both are needed: a scan must be running and this call must come from its thread. Other threads
  // see the stored value, unless a prescan is running.
  const bool scanning = driver.IsScanThreadRunning() && driver.IsScanThread();
  const VedAvaviC* const panel = driver.Panel();
  if (!scanning && !(panel && panel->IsPrescanRunning())) return value;
  if (driver.GetImageType() == 0) return 0;
  // During a scan or prescan the stored 1 holds only for uncompressed gray or colour images; with
  // JPEG (6) it reads as 0. The stored value is not changed.
  return tag.LongOf("Compression") == kNoCompression ? 1 : 0;
}
