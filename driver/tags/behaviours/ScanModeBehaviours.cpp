/*
 * Folds page-type detection, samples, bits, dither pattern, text enhancement and smoothing into
 * one integer code and unfolds such a code into those tags again. Building the list, reading and
 * applying share ScanModeFeatures, so they judge a mode by the same facts. In a code, bits 20 to
 * 23 hold the samples, bits 16 to 19 the bits per sample and bits 4 to 7 the dither choice, with
 * further flags for text and smoothing modes. The automatic-detection settings use the same
 * helpers inside window 2 or -2, where a WindowGuardC must be alive while the tags are touched.
 */
#include "driver/tags/behaviours/ScanModeBehaviours.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/core/OxaDriverC.h"
#include "driver/core/WindowGuardC.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/TagNotices.h"
#include "driver/tags/behaviours/FormatBehaviours.h"
#include "driver/tags/behaviours/ProxyBehaviours.h"
#include "framework/SDKErrors.h"
#include "framework/stdtags/SDKStdTagC.h"
#include "framework/tags/SDKTextBuffers.h"

namespace {

constexpr int32_t kCapsBlackAndWhite = 1000;
constexpr int32_t kCapsBlackAndWhiteText = 1001;
constexpr int32_t kCapsGray = 1100;
constexpr int32_t kCapsColour = 1200;
constexpr int32_t kCapsTextEnhancement = 4005;
// Capability texts 1050 + k name the black-and-white variants (1050 the plain one).
constexpr int32_t kCapsVariantText = 1050;
constexpr int32_t kMaxVariants = 50;
// ModeEx drops codes past this number, so the order in which they are added decides which stay.
constexpr int32_t kMaxScanModes = 20;
// ModeLimit's bits that remove black and white, gray and colour.
constexpr int32_t kLimitBlackAndWhite = 0x1;
constexpr int32_t kLimitGray = 0x80;
constexpr int32_t kLimitColour = 0x800000;
constexpr int32_t kTextModeHiSpeed = 2;
constexpr int32_t kTextModeAdvancedII = 3;
constexpr int32_t kTextModeHardAdvancedII = 4;

const char* VariantText(const OxaDriverC& driver, int32_t k) {
  return driver.GetCapsString(kCapsVariantText + k, nullptr);
}

// The variants Dither offers: a listed pattern no stage renders is no scan mode either.
int32_t VariantCount(const OxaDriverC& driver) {
  // Counting stops at the first missing text: with 1050, 1051 and 1053 present, k ends at 2.
  int32_t k = 0;
  while (k < kMaxVariants && VariantText(driver, k)) ++k;
  return DitherBehaviourC::OfferedPatterns(k);
}

SDKTagBaseC* Find(const OxaDriverC& driver, const char* name) {
  return const_cast<OxaDriverC&>(driver).Tags().Find(name);
}

void Set(const OxaDriverC& driver, const char* name, int32_t value) {
  if (SDKTagBaseC* const tag = Find(driver, name)) tag->SetLong(0, value);
}

int32_t Get(const OxaDriverC& driver, const char* name) {
  SDKTagBaseC* const tag = Find(driver, name);
  return tag ? tag->GetLong(0) : 0;
}

// The place of Dither's current pattern in its choices, from 1; 1 when it is not found.
int32_t DitherPosition(const OxaDriverC& driver) {
  // Positions count from 1 so that 1 can stand for the plain pattern, also when the tag, its list
  // or its text is absent. Position 3 becomes 2 * 16 = 0x20 in the code, and (0x20 >> 4) & 0xF
  // gives choice 2 back.
  SDKTagBaseC* const dither = Find(driver, "Dither");
  if (!dither) return 1;
  const SDKChoicePtrC choices = dither->GetChoices();
  const char* const current = dither->GetAscii();
  if (!choices || !current) return 1;
  for (int32_t k = 0; k < choices->GetCount(); ++k) {
    const char* const text = choices->GetAscii(k);
    if (text && std::strcmp(text, current) == 0) return k + 1;
  }
  return 1;
}

// Dither := its choice number n (the first when there is no such choice).
void SetDitherChoice(const OxaDriverC& driver, int32_t n) {
  SDKTagBaseC* const dither = Find(driver, "Dither");
  if (!dither) return;
  const SDKChoicePtrC choices = dither->GetChoices();
  if (!choices || choices->GetCount() == 0) return;
  // n comes out of a four-bit field, so it can exceed a short list; with 3 choices, 7 becomes 0.
  if (n < 0 || n >= choices->GetCount()) n = 0;
  if (const char* const text = choices->GetAscii(n)) dither->SetAscii(text);
}

// The text-enhancement code of the black-and-white settings in the current window, or 0.
int32_t TextCode(const OxaDriverC& driver, const ScanModeFeaturesC& f) {
  // Order matters: FilterTextEnhancedEx is the overall switch, and with it on a FilterTextEnhanced
  // of 0 is reported as hi-speed before the mode is looked at.
  if (!f.AnyText() || Get(driver, "FilterTextEnhancedEx") == 0) return 0;
  if (Get(driver, "FilterTextEnhanced") == 0) return kScanModeHiSpeed;
  switch (Get(driver, "FilterTextEnhancedMode")) {
    case kTextModeAdvancedII:
      return kScanModeAdvancedII;
    case kTextModeHardAdvancedII:
      return kScanModeHardAdvancedII;
    default:
      return kScanModeTextDefault;
  }
}

// The black-and-white settings of a code, in the current window.
void ApplyBlackAndWhite(const OxaDriverC& driver, const ScanModeFeaturesC& f, int32_t code, bool allTextModes) {
  SetDitherChoice(driver, (code >> 4) & 0xF);
  // Below zero means no text mode was accepted. A flag counts only together with its feature, and
  // with allTextModes false the hi-speed and hard advanced flags are passed over, so a code with
  // just one of those switches enhancement off.
  int32_t mode = -1;
  if (allTextModes && (code & kScanModeHiSpeed) && f.hiSpeed) {
    mode = kTextModeHiSpeed;
  } else if ((code & kScanModeTextDefault) && f.textDefault) {
    mode = driver.GetDefaultTextEnhancedMode();
  } else if ((code & kScanModeAdvancedII) && f.advancedII) {
    mode = kTextModeAdvancedII;
  } else if (allTextModes && (code & kScanModeHardAdvancedII) && f.hardAdvancedII) {
    mode = kTextModeHardAdvancedII;
  }
  if (mode >= 0) {
    Set(driver, "FilterTextEnhancedMode", mode);
    Set(driver, "FilterTextEnhancedEx", 1);
  } else {
    Set(driver, "FilterTextEnhancedEx", 0);
  }
}

const char* Translated(const OxaDriverC& driver, const char* english) {
  return SDKStdTranslate(const_cast<OxaDriverC*>(&driver), english);
}

// The shared texts of the black-and-white codes; null for a code that has none of its own.
const char* BlackAndWhiteText(const OxaDriverC& driver, int32_t code, bool hiSpeed) {
  // The text flags are tested before the dither field, and a plain code falls through to null so
  // that each caller can supply its own label.
  if (code & kScanModeTextDefault) {
    SDKTagBaseC* const mode = Find(driver, "FilterTextEnhancedMode");
    return mode ? mode->GetChoiceText(0, 0) : "";
  }
  if (hiSpeed && (code & kScanModeHiSpeed)) return Translated(driver, "Hi-Speed Text Enhancement");
  if (code & kScanModeAdvancedII) return Translated(driver, "Advanced Text Enhancement II");
  if (code & kScanModeHardAdvancedII) return Translated(driver, "Hard Advanced Text Enhancement II");
  const int32_t k = (code >> 4) & 0xF;
  if (k > 0) {
    const char* const text = VariantText(driver, k);
    return Translated(driver, text ? text : "");
  }
  return nullptr;
}

SDKChoicePtrC OwnedList(const CatalogueTagI& tag, const std::vector<SDKLongC>& codes, int32_t def) {
  if (codes.empty()) return SDKStdOwnedList({SDKLongC(0)}, 0, tag.ChoiceManager());
  return SDKStdOwnedList(codes, def, tag.ChoiceManager());
}

}  // namespace

ScanModeFeaturesC ScanModeFeatures(const OxaDriverC& driver) {
  const DriverMembersC& m = *driver.Members();
  ScanModeFeaturesC f;
  f.autoColor = m.m_PageTypeSupported != 0 && m.m_PageTypeLock == 0;
  f.hiSpeed = m.m_TextEnhanceHiSpeed != 0;
  // The modes the driver binarises need the switch the start offers with automatic brightness.
  const bool switchOffered = m.m_CapsFeatureFlags[1] || f.hiSpeed;
  f.textDefault = switchOffered && m.m_TextEnhanceSupported != 0;
  f.advancedII = switchOffered && m.m_TextEnhanceAdvancedII != 0;
  f.hardAdvancedII = switchOffered && m.m_TextEnhanceMode4 != 0;
  return f;
}

// ---- ModeEx ----

SDKChoicePtrC ModeExBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const OxaDriverC& driver = tag.Driver();
  ListSourceC source;
  source.capsSet = driver.GetCapsSet();
  source.caps = driver.GetCapabilities();
  // Only the three bits the list uses are kept: source is the cache key in Codes, and a change in
  // another bit would rebuild the list for nothing.
  source.limit = Get(driver, "ModeLimit") & (kLimitBlackAndWhite | kLimitGray | kLimitColour);
  // A dialog the application opened for black and white only offers neither gray nor colour;
  // one opened without colour offers no detection, which scans in colour.
  source.binaryOnly = driver.IsDialogBinaryOnly();
  source.noColor = driver.IsDialogNoColor();
  source.features = ScanModeFeatures(driver);
  if (source.features.smoothing) {
    SDKTagBaseC* const smoothing = Find(driver, "FilterEnhancedColorInternal");
    source.smoothing = smoothing && smoothing->IsAvailable();
  }
  const std::vector<int32_t> codes = Codes(driver, source);
  std::vector<SDKLongC> list(codes.begin(), codes.end());
  // Automatic detection is not the default while another code follows it: a list of auto, black
  // and white, gray defaults to black and white.
  const int32_t def = codes.size() > 1 && codes[0] == kScanModeAutoColor ? codes[1] : codes.empty() ? 0 : codes[0];
  return OwnedList(tag, list, def);
}

std::vector<int32_t> ModeExBehaviourC::Codes(const OxaDriverC& driver, const ListSourceC& source) const {
  // Two caches live under this lock: the finished list, valid for an equal source, and the
  // device's facts, asked again only when capsSet or caps differs. The list is returned as a copy,
  // so it stays valid once the lock is gone.
  std::lock_guard lock(m_ListLock);
  if (m_Built && m_Source == source) return m_Codes;
  // Variants stop at 16 because the dither field has four bits, 0 to 15.
  if (m_Device.capsSet != source.capsSet || m_Device.caps != source.caps) {
    m_Device = {.capsSet = source.capsSet,
                .caps = source.caps,
                .bw = driver.GetCapsLong(kCapsBlackAndWhite, 0) != 0,
                .gray = driver.GetCapsLong(kCapsGray, 0) != 0,
                .colour = driver.GetCapsLong(kCapsColour, 0) != 0,
                .text1001 = driver.GetCapsLong(kCapsBlackAndWhiteText, 0) != 0,
                .text4005 = driver.GetCapsLong(kCapsTextEnhancement, 0) != 0,
                .variants = std::min(VariantCount(driver), 16)};
  }
  const ScanModeFeaturesC& f = source.features;
  bool bw = m_Device.bw && !(source.limit & kLimitBlackAndWhite);
  const bool gray = m_Device.gray && !source.binaryOnly && !(source.limit & kLimitGray);
  const bool colour = m_Device.colour && !source.binaryOnly && !(source.limit & kLimitColour);
  // The limits may remove everything, and the list must still offer one mode.
  if (!bw && !gray && !colour) bw = true;

  std::vector<int32_t> codes;
  const auto add = [&codes](int32_t code) {
    if (static_cast<int32_t>(codes.size()) < kMaxScanModes) codes.push_back(code);
  };
  // Detection needs both black and white and colour, since Apply gives it one window pair of each.
  // It goes first because GetChoices looks for it at codes[0].
  if (bw && colour && f.autoColor && !source.noColor) add(kScanModeAutoColor);
  if (bw) {
    // At least the plain mode is offered when no variant has a text; three variants give offsets
    // 0, 16 and 32.
    for (int32_t k = 0; k < std::max(m_Device.variants, 1); ++k) add(kScanModeBlackAndWhite + 16 * k);
    if (f.textDefault && m_Device.text1001 && m_Device.text4005) add(kScanModeBlackAndWhite | kScanModeTextDefault);
    if (f.advancedII) add(kScanModeBlackAndWhite | kScanModeAdvancedII);
    if (f.hardAdvancedII) add(kScanModeBlackAndWhite | kScanModeHardAdvancedII);
    if (f.hiSpeed) add(kScanModeBlackAndWhite | kScanModeHiSpeed);
  }
  if (gray) {
    add(kScanModeGray);
    if (source.smoothing && f.graySmoothing) add(kScanModeGray | kScanModeGraySmoothing);
  }
  if (colour) {
    add(kScanModeColour);
    if (source.smoothing && f.colourSmoothing) add(kScanModeColour | kScanModeColourSmoothing);
  }
  m_Source = source;
  m_Codes = codes;
  m_Built = true;
  return codes;
}

int32_t ModeExBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  // While SetLong is changing tags one at a time, a read gets the requested code and not a
  // half-applied mixture.
  if (m_Busy) return m_Setting;
  const OxaDriverC& driver = tag.Driver();
  if (Get(driver, "DetectPageType") == 1) return kScanModeAutoColor;
  const int32_t samples = Get(driver, "SamplesPerPixel"), bits = Get(driver, "BitsPerSample");
  // Three samples of 8 bits give ((3 << 4) | 8) << 16 = 0x380000; one sample of 1 bit gives
  // 0x110000.
  int32_t code = ((samples << 4) | bits) << 16;
  const ScanModeFeaturesC f = ScanModeFeatures(driver);
  if (samples == 1 && bits == 1) {
    const int32_t d = DitherPosition(driver);
    // A text mode is reported only with the plain pattern; any other pattern hides it and is
    // reported by its own code.
    const int32_t text = d == 1 ? TextCode(driver, f) : 0;
    return text ? code | text : code + (d - 1) * 16;
  }
  SDKTagBaseC* const smoothing = Find(driver, "FilterEnhancedColorInternal");
  if (smoothing && smoothing->IsAvailable() && f.smoothing && smoothing->GetLong(0) != 0) {
    if (samples == 1 && f.graySmoothing) code |= kScanModeGraySmoothing;
    if (samples == 3 && f.colourSmoothing) code |= kScanModeColourSmoothing;
  }
  return code;
}

void ModeExBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t code) {
  // A set made from inside this one (a control refreshed by the tags it changes) only returns.
  thread_local const ModeExBehaviourC* t_Setting = nullptr;
  if (t_Setting == this) return;
  // The destructor clears both marks on every way out, so an exception from a tag cannot leave
  // reads stuck on m_Setting or later sets ignored.
  struct Busy {
    ModeExBehaviourC& self;
    ~Busy() {
      self.m_Busy = false;
      t_Setting = nullptr;
    }
  } busy{*this};
  t_Setting = this;
  // Stored before the flag goes up, because GetLong hands it out as soon as m_Busy is true.
  m_Setting = code;
  m_Busy = true;
  OxaDriverC& driver = tag.Driver();
  {
    // The tags below change one by one; the panel hears the result once, at the end.
    proxy::PanelQuietC quiet(tag);
    tag.BaseSetLong(i, code);
    Apply(driver, code);
  }
  TagNoticeSinkC& notices = driver.Tags().Notices();
  // Pushed without comparing: the new mode can change which tag stands behind either level.
  notices.PushPanelSetting(kPanelBrightness, kPanelReasonChanged);
  notices.PushPanelSetting(kPanelContrast, kPanelReasonChanged);
}

void ModeExBehaviourC::Apply(OxaDriverC& driver, int32_t code) {
  const ScanModeFeaturesC f = ScanModeFeatures(driver);
  if ((code & kScanModeAutoColor) && f.autoColor) {
    // Both sides get two windows: 1 and -1 for 24-bit colour (3 samples of 8 bits), 2 and -2 for
    // black and white. The counts are raised before the second windows are written.
    Set(driver, "WindowCountFront", 2);
    Set(driver, "WindowCountBack", 2);
    struct Window {
      int32_t number, samples, bits;
    };
    for (const Window& w : {Window{1, 3, 8}, Window{-1, 3, 8}, Window{2, 1, 1}, Window{-2, 1, 1}}) {
      WindowGuardC guard(driver, w.number);
      Set(driver, "SamplesPerPixel", w.samples);
      Set(driver, "BitsPerSample", w.bits);
      Set(driver, "DetectPageType", 1);
    }
    Set(driver, "Window", 0);
  } else {
    // Window 0 is selected first, so that the writes below are not left to whichever window was
    // current.
    Set(driver, "Window", 0);
    Set(driver, "WindowCountFront", 1);
    Set(driver, "WindowCountBack", 1);
    Set(driver, "DetectPageType", 0);
    const int32_t samples = (code >> 20) & 0xF, bits = (code >> 16) & 0xF;
    // Other field values are forced into these pairs: anything but 3 samples becomes 1, anything
    // but 1 bit becomes 8. Code 0x380000 gives 3 and 8.
    Set(driver, "SamplesPerPixel", samples == 3 ? 3 : 1);
    Set(driver, "BitsPerSample", bits == 1 ? 1 : 8);
    if (samples == 1 && bits == 1) ApplyBlackAndWhite(driver, f, code, true);
    if (f.smoothing) {
      SDKTagBaseC* const smoothing = Find(driver, "FilterEnhancedColorInternal");
      if (smoothing && smoothing->IsAvailable() && bits == 8) {
        const bool on = samples == 1 ? (code & kScanModeGraySmoothing) && f.graySmoothing
                                     : (code & kScanModeColourSmoothing) && f.colourSmoothing;
        smoothing->SetLong(0, on ? 1 : 0);
      } else if (smoothing) {
        // Written 0 for 1-bit modes or an unavailable filter, so smoothing from an earlier mode
        // does not stay on.
        smoothing->SetLong(0, 0);
      }
    }
  }
}

const char* ModeExBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  if (!choices) IsisThrow(ERR_BAD_ARGUMENT);
  const int32_t code = choices->GetLong(k);
  const OxaDriverC& driver = tag.Driver();
  if (code & kScanModeAutoColor) return Translated(driver, "Auto Color Detection");
  const int32_t samples = (code >> 20) & 0xF, bits = (code >> 16) & 0xF;
  if (samples == 1 && bits == 1) {
    // A null text means plain black and white, which takes the general label below with the key (1
    // << 8) | 1 = 0x101.
    if (const char* const text = BlackAndWhiteText(driver, code, true)) return text;
  } else if (Find(driver, "FilterEnhancedColorInternal")) {
    if (code & kScanModeColourSmoothing) return Translated(driver, "24-bit Smoothing Color");
    if (code & kScanModeGraySmoothing) return Translated(driver, "256-level Smoothing Gray");
  }
  return ModeLabel(const_cast<OxaDriverC&>(driver), (samples << 8) | bits);
}

// ---- The black-and-white windows of automatic colour detection ----

bool ACDBinaryModeBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  OxaDriverC& driver = tag.Driver();
  if (Get(driver, "DetectPageType") == 0) return true;
  const int32_t front = Get(driver, "WindowCountFront"), back = Get(driver, "WindowCountBack");
  // With two windows on each side the loop visits -2, -1, 1 and 2; one gray window is enough to
  // make the setting unavailable.
  for (int32_t w = -back; w <= front; ++w) {
    if (w == 0) continue;
    WindowGuardC guard(driver, w);
    if (Get(driver, "SamplesPerPixel") == 1 && Get(driver, "BitsPerSample") > 1) return false;
  }
  return true;
}

SDKChoicePtrC ACDBinaryModeBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const OxaDriverC& driver = tag.Driver();
  const ScanModeFeaturesC f = ScanModeFeatures(driver);
  std::vector<SDKLongC> codes;
  const int32_t variants = std::min(VariantCount(driver), 16);
  for (int32_t k = 0; k < std::max(variants, 1) && static_cast<int32_t>(codes.size()) < kMaxScanModes; ++k) {
    codes.emplace_back(kScanModeBlackAndWhite + 16 * k);
  }
  // Hi-speed and hard advanced enhancement are left out here, matching SetLong, which passes false
  // for allTextModes.
  if (f.textDefault) codes.emplace_back(kScanModeBlackAndWhite | kScanModeTextDefault);
  if (f.advancedII) codes.emplace_back(kScanModeBlackAndWhite | kScanModeAdvancedII);
  return OwnedList(tag, codes, kScanModeBlackAndWhite);
}

int32_t ACDBinaryModeBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  OxaDriverC& driver = tag.Driver();
  // The front window 2 speaks for both sides; SetLong writes the back one with the same code.
  WindowGuardC guard(driver, 2);
  if (Get(driver, "SamplesPerPixel") != 1 || Get(driver, "BitsPerSample") != 1) return 0;
  const int32_t d = DitherPosition(driver);
  const int32_t text = d == 1 ? TextCode(driver, ScanModeFeatures(driver)) : 0;
  // The list has no hi-speed entry, so that mode is shown as the default text mode.
  if (text == kScanModeHiSpeed || text == kScanModeTextDefault) return kScanModeBlackAndWhite | kScanModeTextDefault;
  if (text) return kScanModeBlackAndWhite | text;
  return kScanModeBlackAndWhite | ((d - 1) * 16);
}

void ACDBinaryModeBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t code) {
  tag.BaseSetLong(i, code);
  OxaDriverC& driver = tag.Driver();
  const ScanModeFeaturesC f = ScanModeFeatures(driver);
  for (int32_t window : {2, -2}) {
    WindowGuardC guard(driver, window);
    // A window that is not 1-bit keeps its settings: the code describes only black and white.
    if (Get(driver, "SamplesPerPixel") != 1 || Get(driver, "BitsPerSample") != 1) continue;
    ApplyBlackAndWhite(driver, f, code, false);
  }
}

const char* ACDBinaryModeBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  if (!choices) IsisThrow(ERR_BAD_ARGUMENT);
  const OxaDriverC& driver = tag.Driver();
  const char* const text = BlackAndWhiteText(driver, choices->GetLong(k), false);
  return text ? text : Translated(driver, "Black and White");
}

bool ACDLevelBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  SDKTagBaseC* const target = tag.Find(m_Target);
  if (!target) return false;
  // The guard must outlive the call to the target, which answers for the current window.
  WindowGuardC guard(tag.Driver(), 2);
  return target->IsAvailable();
}

SDKChoicePtrC ACDLevelBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  SDKTagBaseC* const target = tag.Find(m_Target);
  if (!target) return SDKChoicePtrC();
  WindowGuardC guard(tag.Driver(), 2);
  return target->GetChoices();
}

int32_t ACDLevelBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  SDKTagBaseC* const target = tag.Find(m_Target);
  if (!target) return 0;
  WindowGuardC guard(tag.Driver(), 2);
  return target->GetLong(i);
}

void ACDLevelBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  SDKTagBaseC* const target = tag.Find(m_Target);
  if (!target) return;
  // Reads ask window 2 only, so both sides are written to keep them at one level.
  for (int32_t window : {2, -2}) {
    WindowGuardC guard(tag.Driver(), window);
    target->SetLong(i, value);
  }
}

const char* ACDLevelBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  SDKTagBaseC* const target = tag.Find(m_Target);
  if (!target) return "";
  WindowGuardC guard(tag.Driver(), 2);
  return target->GetChoiceText(k, mask);
}

void NonSeparationFeedBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  // The value held before and after is compared, not the requested one, so a write that changes
  // nothing does not call SetManualFeedMode. With a driver not yet started the value is only
  // stored.
  const int32_t before = tag.BaseGetLong(i);
  tag.BaseSetLong(i, value);
  OxaDriverC& driver = tag.Driver();
  if (tag.BaseGetLong(i) == before || !driver.IsDriverStarted()) return;
  driver.SetManualFeedMode(Get(driver, "ManualFeedEx") == 1 ? 1 : 0, false);
}
