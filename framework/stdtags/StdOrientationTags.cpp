// Orientation, brightness, contrast and preview tags.
#include "framework/stdtags/StdOrientationTags.h"

#include <strings.h>

#include "framework/SDKErrors.h"

namespace {

using D = SDKStdLongDesc;
using enum SDKStdTagId;

// The text lists stand above the descriptors because objects at file scope are constructed from
// top to bottom, and the descriptors take their .texts from them.
const std::vector<SDKStdText> kOrientationTexts{
    {.value = 1, .text = "Portrait"},
    {.value = 2, .text = "Landscape"},
    {.value = 3, .text = "180-Degrees"},
    {.value = 4, .text = "270-Degrees"},
};
// Values v and v + 4 share a text, so 2 and 6 both read as the left edge. The feed tag's own
// GetLong yields 1 to 4.
const std::vector<SDKStdText> kFeedTexts{
    {.value = 1, .text = "Top edge first"},
    {.value = 2, .text = "Left edge first"},
    {.value = 3, .text = "Bottom edge first"},
    {.value = 4, .text = "Right edge first"},
    {.value = 5, .text = "Top edge first"},
    {.value = 6, .text = "Left edge first"},
    {.value = 7, .text = "Bottom edge first"},
    {.value = 8, .text = "Right edge first"},
};

const SDKStdLongDesc kScanOrientationDesc{
    .name = "ScanOrientation", .number = ISIS_TAG_SCAN_ORIENTATION, .saved = true, .kind = D::kList, .defaultValue = 1,
    .texts = kOrientationTexts};
const SDKStdLongDesc kDataOrientationDesc{
    .name = "DataOrientation", .number = ISIS_TAG_DATA_ORIENTATION, .saved = true, .kind = D::kList, .defaultValue = 1,
    .texts = kOrientationTexts};
// The three views set neither a number nor the saved flag: what they show is worked out from
// ScanOrientation and DataOrientation, which set both.
const SDKStdLongDesc kPageOrientationDesc{
    .name = "PageOrientation", .kind = D::kList, .defaultValue = 1, .texts = kOrientationTexts};
const SDKStdLongDesc kFeedOrientationDesc{
    .name = "FeedOrientation", .kind = D::kList, .defaultValue = 1, .disabledValue = 1, .texts = kFeedTexts};
const SDKStdLongDesc kTotalOrientationDesc{.name = "TotalOrientation", .kind = D::kList, .defaultValue = 1};
// Brightness and Contrast have a number but do not set the saved flag; their state is held by the
// Auto and Manual tags below, which do.
const SDKStdLongDesc kBrightnessDesc{.name = "Brightness", .number = ISIS_TAG_BRIGHTNESS, .kind = D::kRange, .step = 1};
const SDKStdLongDesc kContrastDesc{.name = "Contrast", .number = ISIS_TAG_CONTRAST, .kind = D::kRange, .step = 1};
const SDKStdLongDesc kBrightnessAutoDesc{.name = "BrightnessAuto", .saved = true, .kind = D::kRange, .step = 1};
const SDKStdLongDesc kContrastAutoDesc{.name = "ContrastAuto", .saved = true, .kind = D::kRange, .step = 1};
// Manual levels start at 1. The top is not given here because GetChoices takes it from F() at run
// time.
const SDKStdLongDesc kBrightnessManualDesc{
    .name = "BrightnessManual", .saved = true, .kind = D::kRange, .minimum = 1, .step = 1};
const SDKStdLongDesc kContrastManualDesc{
    .name = "ContrastManual", .saved = true, .kind = D::kRange, .minimum = 1, .step = 1};
const SDKStdLongDesc kPreviewModeDesc{
    .name = "PreviewMode", .number = ISIS_TAG_PREVIEW_MODE, .saved = true, .kind = D::kList};
const SDKStdLongDesc kPreviewSpeedDesc{
    .name = "PreviewSpeed", .saved = true, .kind = D::kList, .values = {0, 1}, .defaultValue = 1,
    .texts = {
        {.value = 0, .text = "Normal"},
    },
    .otherText = "Fast"};
const SDKStdLongDesc kPreviewCallbackDesc{
    .name = "PreviewCallback", .number = ISIS_TAG_PREVIEW_CALLBACK, .kind = D::kAny};

SDKChoicePtrC One(int32_t value) { return SDKChoicePtrC::Make<SDKChoiceOneLongC>(value); }

const std::vector<SDKLongC> kOneToFour{1, 2, 3, 4};
const std::vector<SDKLongC> kOneThree{1, 3};
const std::vector<SDKLongC> kOneTwo{1, 2};
const std::vector<SDKLongC> kOne{1};
// Totals for a page that does not fit rotated. Scan orientation is then 1 or 3, which leaves feeds
// 1 and 3 for page 1 (totals 1 and 3) and feeds 2 and 4 for page 2 (4 + 2 = 6 and 4 + 4 = 8).
const std::vector<SDKLongC> kTurnedTotals{1, 3, 6, 8};
const std::vector<SDKLongC> kOneFive{1, 5};

// One sample of 2 or 3 bits: images the framework cannot turn.
bool TwoOrThreeBits(SDKDriverBaseC& driver) {
  const int32_t bits = driver.StdLong(kBitsPerSample, 1);
  return driver.StdLong(kSamplesPerPixel, 1) == 1 && (bits == 2 || bits == 3);
}

// The cast gives null for a null tag as well as for one that is not a long tag, so callers pass
// the result of Tag() unchecked and must expect a null manager.
const CNodeListManager<SDKRatC>* ManagerOf(const SDKTagBaseC* tag) {
  if (const auto* l = dynamic_cast<const SDKTagLongC*>(tag)) return l->GetChoiceManager();
  return nullptr;
}

// A null manager counts as unrestricted. The lock covers only the emptiness test and ends with the
// return, so the answer holds for that moment.
bool HasModifications(const CNodeListManager<SDKRatC>* m) {
  if (!m) return false;
  const auto lock = m->Lock();
  return !m->IsEmptyLocked();
}

// The result indexes the per-type arrays of F(), so a driver value outside 0 to 2 is moved to the
// nearest end: -1 becomes 0 and 7 becomes 2.
int32_t ImageType(SDKDriverBaseC& driver) { return std::clamp(driver.GetImageType(), 0, 2); }

}  // namespace

// ---- ScanOrientation and DataOrientation ----

const SDKStdLongDesc& SDKStdScanOrientationC::Desc() noexcept { return kScanOrientationDesc; }

// Two questions decide the list. With orientation offered it is 1 to 4 if the page fits rotated,
// otherwise 1 and 3, which keep the page upright or upside down. Without it the list is 1 and 2,
// or 1 alone.
SDKChoicePtrC SDKStdScanOrientationC::GetChoices() const {
  const bool fits = Driver().PageFitsRotated();
  const std::vector<SDKLongC>& list = F().m_OrientationOffered ? (fits ? kOneToFour : kOneThree) : (fits ? kOneTwo : kOne);
  return SDKStdList(list, 1, GetChoiceManager());
}

void SDKStdScanOrientationC::SetLong(int32_t i, int32_t value) {
  SDKStdLongC::SetLong(i, value);
  // The reset comes after the store, so the new orientation is already in place when the area tags
  // are reset.
  Driver().ResetAreaTags();
}

const SDKStdLongDesc& SDKStdDataOrientationC::Desc() noexcept { return kDataOrientationDesc; }

// A real choice of 1 or 2 exists only when orientation is offered and the image can be turned.
// Otherwise the data lies as it was scanned, and the single choice is the current scan
// orientation.
SDKChoicePtrC SDKStdDataOrientationC::GetChoices() const {
  if (F().m_OrientationOffered && !TwoOrThreeBits(Driver())) return SDKStdList(kOneTwo, 1, GetChoiceManager());
  return One(LongOf(kScanOrientation, 1));
}

// Without offered orientation this tag mirrors ScanOrientation at the same index, and its own
// stored value is not consulted.
int32_t SDKStdDataOrientationC::GetLong(int32_t i) const {
  if (F().m_OrientationOffered) return SDKStdLongC::GetLong(i);
  return LongOf(kScanOrientation, 1, i);
}

void SDKStdDataOrientationC::SetLong(int32_t i, int32_t value) {
  if (!F().m_OrientationOffered) {
    SDKTagBaseC* scan = Tag(kScanOrientation);
    // Because GetLong reads ScanOrientation in this case, the value has to be written there to
    // take effect. The comparison avoids a needless write, which would reset the area tags once
    // more.
    if (scan && scan->GetLong(i) != value) scan->SetLong(i, value);
  }
  SDKStdLongC::SetLong(i, value);
  Driver().ResetAreaTags();
}

// ---- Views ----

template <class Op>
void SDKStdOrientationViewC::ForViewed(Op op) {
  // DataOrientation is handled before ScanOrientation, and a tag that does not exist is skipped.
  if (m_Data) {
    if (SDKTagBaseC* data = Tag(kDataOrientation)) op(data);
  }
  if (m_Scan) {
    if (SDKTagBaseC* scan = Tag(kScanOrientation)) op(scan);
  }
}

void SDKStdOrientationViewC::SaveValue() {
  ForViewed([](SDKTagBaseC* t) { t->SaveValue(); });
}
void SDKStdOrientationViewC::RestoreValue() {
  ForViewed([](SDKTagBaseC* t) { t->RestoreValue(); });
}
void SDKStdOrientationViewC::FlushValue() {
  ForViewed([](SDKTagBaseC* t) { t->FlushValue(); });
}
bool SDKStdOrientationViewC::ResetAllToDefault() {
  // The busy state is the answer only when no viewed tag exists; otherwise the last tag visited
  // decides, which is ScanOrientation for a view over both.
  bool result = Driver().IsTagBusy();
  ForViewed([&result](SDKTagBaseC* t) { result = t->ResetAllToDefault(); });
  return result;
}

SDKStdPageOrientationC::SDKStdPageOrientationC(SDKDriverBaseC* driver)
    : SDKStdOrientationViewC(driver, kPageOrientationDesc, true, false) {}

SDKChoicePtrC SDKStdPageOrientationC::GetChoices() const {
  const bool both = F().m_OrientationOffered || Driver().PageFitsRotated();
  // The restrictions come from DataOrientation, not from this view, because that is the tag whose
  // value GetLong reports.
  return SDKStdList(both ? kOneTwo : kOne, 1, ManagerOf(Tag(kDataOrientation)));
}

int32_t SDKStdPageOrientationC::GetLong(int32_t i) const { return LongOf(kDataOrientation, 1, i); }

void SDKStdPageOrientationC::SetLong(int32_t i, int32_t value) {
  if (SDKTagBaseC* data = Tag(kDataOrientation)) data->SetLong(i, value);
  // Scan orientation follows the page, wrapped into 1 to 4 (5 becomes 1). Data and scan are then
  // equal, so setting the page also puts the feed back to 1; a caller that wants another feed must
  // set it afterwards.
  if (SDKTagBaseC* scan = Tag(kScanOrientation)) scan->SetLong(i, ((value - 1) & 3) + 1);
}

SDKStdFeedOrientationC::SDKStdFeedOrientationC(SDKDriverBaseC* driver)
    : SDKStdOrientationViewC(driver, kFeedOrientationDesc, false, true) {}

SDKChoicePtrC SDKStdFeedOrientationC::GetChoices() const {
  if (TwoOrThreeBits(Driver())) return SDKStdList(kOne, 1, GetChoiceManager());
  // Bit n of the mask stands for feed n + 1: a quarter-turn difference of n between the data
  // orientation and a possible scan orientation. With data 2 and scan choices 1 and 3 the
  // differences are 1 and 3, so feeds 2 and 4 are offered and 2 is the default.
  uint32_t turns = 0;
  const int32_t data = LongOf(kDataOrientation, 1);
  if (SDKTagBaseC* scan = Tag(kScanOrientation)) {
    SDKChoicePtrC choices = scan->GetChoices();
    for (int32_t k = 0; choices && k < choices->GetCount(); ++k) turns |= 1u << ((data - choices->GetLong(k)) & 3);
  }
  // Feed 4 is listed before feed 3. The first entry becomes the default, so feed 1 wins whenever
  // it is possible.
  std::vector<SDKLongC> list;
  if (turns & 1u) list.push_back(1);
  if (turns & 2u) list.push_back(2);
  if (turns & 8u) list.push_back(4);
  if (turns & 4u) list.push_back(3);
  // The list is local to this call, so it goes through SDKStdOwnedList; the SDKStdList calls here
  // pass lists at file scope.
  return SDKStdOwnedList(list, list.empty() ? 1 : static_cast<int32_t>(list.front()), GetChoiceManager());
}

int32_t SDKStdFeedOrientationC::GetLong(int32_t i) const {
  // The & 3 wraps negative differences too: data 1 with scan 2 gives -1, which becomes 3, hence
  // feed 4.
  return ((LongOf(kDataOrientation, 1, i) - LongOf(kScanOrientation, 1, i)) & 3) + 1;
}

void SDKStdFeedOrientationC::SetLong(int32_t i, int32_t value) {
  // Solves the formula of GetLong for the scan orientation, leaving the data as it is: data 1 and
  // feed 4 give -3, which wraps to 1, hence scan 2. The two formulas must change together.
  if (SDKTagBaseC* scan = Tag(kScanOrientation)) scan->SetLong(i, ((LongOf(kDataOrientation, 1, i) - value) & 3) + 1);
}

SDKStdTotalOrientationC::SDKStdTotalOrientationC(SDKDriverBaseC* driver)
    : SDKStdOrientationViewC(driver, kTotalOrientationDesc, true, true) {}

SDKChoicePtrC SDKStdTotalOrientationC::GetChoices() const {
  const bool fits = Driver().PageFitsRotated();
  // The eight totals are two pages times four feeds. Without offered orientation, or for images
  // that cannot be turned, only feed 1 remains, so the choices are total 1 for page 1 and, if the
  // page fits rotated, total 5 for page 2.
  if (F().m_OrientationOffered && !TwoOrThreeBits(Driver())) {
    if (fits) return SDKStdRange(1, 8, 1, 1, GetChoiceManager());
    return SDKStdList(kTurnedTotals, 1, GetChoiceManager());
  }
  return SDKStdList(fits ? kOneFive : kOne, 1, GetChoiceManager());
}

// Total is (page - 1) * 4 + feed, so page 2 with feed 2 gives 6. If a view tag is missing, the
// data orientation stands in for the page and 1 for the feed.
int32_t SDKStdTotalOrientationC::GetLong(int32_t i) const {
  SDKTagBaseC* page = Tag(kPageOrientation);
  SDKTagBaseC* feed = Tag(kFeedOrientation);
  const int32_t p = page ? page->GetValidLong(i, false) : LongOf(kDataOrientation, 1, i);
  const int32_t f = feed ? feed->GetValidLong(i, false) : 1;
  return p * 4 - 4 + f;
}

void SDKStdTotalOrientationC::SetLong(int32_t i, int32_t value) {
  // The page must be set before the feed: it overwrites the scan orientation, and the feed is
  // computed from the data orientation the page has just stored. Total 6 gives page 9 / 4 = 2 and
  // feed 9 % 4 + 1 = 2; the page sets data and scan to 2, then the feed moves scan to 1.
  if (SDKTagBaseC* page = Tag(kPageOrientation)) page->SetLong(i, (value + 3) / 4);
  if (SDKTagBaseC* feed = Tag(kFeedOrientation)) feed->SetLong(i, ((value + 3) % 4) + 1);
}

// ---- Brightness and contrast ----

SDKStdLevelC::SDKStdLevelC(SDKDriverBaseC* driver, const SDKStdLongDesc& desc, bool brightness)
    : SDKStdLongC(driver, desc), m_Brightness(brightness) {}

// The automatic tag decides first; the manual level is read only while that tag is not 1.
int32_t SDKStdLevelC::GetLong(int32_t i) const {
  if (LongOf(m_Brightness ? kBrightnessAuto : kContrastAuto, 0, i) == 1) return AutoValue();
  return LongOf(m_Brightness ? kBrightnessManual : kContrastManual, 0, i);
}

// The special value switches the automatic tag on and leaves the manual level untouched. Any other
// value switches it off before the level is stored, because the manual tag is available only while
// automatic is not 1.
void SDKStdLevelC::SetLong(int32_t i, int32_t value) {
  SDKTagBaseC* automatic = Tag(m_Brightness ? kBrightnessAuto : kContrastAuto);
  if (value == AutoValue()) {
    if (automatic) automatic->SetLong(i, 1);
    return;
  }
  if (automatic) automatic->SetLong(i, 0);
  if (SDKTagBaseC* manual = Tag(m_Brightness ? kBrightnessManual : kContrastManual)) manual->SetLong(i, value);
}

SDKChoicePtrC SDKStdLevelC::GetChoices() const {
  SDKTagBaseC* automatic = Tag(m_Brightness ? kBrightnessAuto : kContrastAuto);
  SDKChoicePtrC autos = automatic ? automatic->GetChoices() : SDKChoicePtrC();
  const int32_t smallest = autos && autos->GetCount() ? autos->GetLong(SDK_CHOICE_FIRST) : 0;
  // If the automatic tag cannot be 0, no manual level can be chosen, and the automatic value is
  // the only choice.
  if (smallest != 0) return One(AutoValue());
  const int32_t largest = autos && autos->GetCount() ? autos->GetLong(SDK_CHOICE_LAST) : 0;
  // The bottom depends on whether automatic can be switched on. Brightness starts at -3 with it
  // and at -2 without, as -2 to 0 are the presets; contrast starts at 0 with it and at 1 without.
  const int32_t bottom = m_Brightness ? (largest == 1 ? -3 : -2) : (largest == 1 ? 0 : 1);
  const int32_t top = m_Brightness ? F().m_BrightnessLevels : F().m_ContrastMaximum;
  int32_t def = AutoValue();
  // The default follows the automatic tag: the special value if that tag defaults to 1, otherwise
  // the default of the manual tag, or 0 if there is none.
  if (!(autos && autos->GetLongDefault(0) == 1)) {
    SDKTagBaseC* manual = Tag(m_Brightness ? kBrightnessManual : kContrastManual);
    def = manual ? manual->GetLongDefault(0) : 0;
  }
  return SDKStdRange(bottom, top, 1, def, GetChoiceManager());
}

const char* SDKStdLevelC::GetText(int32_t i, int32_t mask) const {
  if (mask == 0 && GetLong(i) == AutoValue()) return Translate("Auto");
  return SDKStdLongC::GetText(i, mask);
}

template <class Op>
void SDKStdLevelC::ForParts(Op op) {
  static constexpr SDKStdTagId kBrightnessParts[] = {kBrightnessAuto, kBrightnessManual};
  static constexpr SDKStdTagId kContrastParts[] = {kContrastAuto, kContrastManual};
  // Both arrays must have the same length: only then does the conditional yield an array that the
  // loop can walk. Automatic comes before manual, and missing tags are skipped.
  for (SDKStdTagId id : m_Brightness ? kBrightnessParts : kContrastParts) {
    if (SDKTagBaseC* tag = Tag(id)) op(tag);
  }
}

void SDKStdLevelC::SaveValue() {
  ForParts([](SDKTagBaseC* t) { t->SaveValue(); });
}
void SDKStdLevelC::RestoreValue() {
  ForParts([](SDKTagBaseC* t) { t->RestoreValue(); });
}
void SDKStdLevelC::FlushValue() {
  ForParts([](SDKTagBaseC* t) { t->FlushValue(); });
}
bool SDKStdLevelC::ResetAllToDefault() {
  // As in the orientation views, the last part visited decides the result, here the manual tag;
  // the busy state is returned only if neither part exists.
  bool result = Driver().IsTagBusy();
  ForParts([&result](SDKTagBaseC* t) { result = t->ResetAllToDefault(); });
  return result;
}

void SDKStdLevelC::SetTextWithAuto(int32_t i, const char* text) {
  const char* automatic = Translate(m_Brightness ? "Auto" : "auto");
  // The match is exact, including case, and is made against the translated word. Null and all
  // other texts go on to SetTextAt.
  if (text && std::strcmp(text, automatic) == 0) {
    SetLong(i, AutoValue());
    return;
  }
  SetTextAt(i, text, 0);
}

const SDKStdLongDesc& SDKStdBrightnessC::Desc() noexcept { return kBrightnessDesc; }

const char* SDKStdBrightnessC::GetChoiceText(int32_t k, int32_t mask) const {
  if (mask == 0) {
    SDKChoicePtrC choices = GetChoices();
    // The test is on the value of choice k and not on its position, since -3 is in the list only
    // when automatic is possible.
    if (choices->GetLong(k) == -3) return Translate("Auto");
  }
  return SDKStdLevelC::GetChoiceText(k, mask);
}

const SDKStdLongDesc& SDKStdContrastC::Desc() noexcept { return kContrastDesc; }

SDKStdLevelAutoC::SDKStdLevelAutoC(SDKDriverBaseC* driver, const SDKStdLongDesc& desc, bool brightness)
    : SDKStdLongC(driver, desc), m_Brightness(brightness) {}

// A top of 0 leaves manual as the only choice and a top of 1 allows both. The default is the top,
// so automatic is preferred wherever it exists.
SDKChoicePtrC SDKStdLevelAutoC::GetChoices() const {
  const int32_t top = m_Brightness ? F().m_AutoBrightness : F().m_AutoContrast;
  return SDKStdRange(0, top, 1, top, GetChoiceManager());
}

// Applications restrict Brightness or Contrast, not this tag, so the restrictions are read from
// there and translated. They can only rule automatic out; if they do not, the table for the
// current image type decides.
bool SDKStdLevelAutoC::IsAvailable() const {
  // One guard for both tags: their manual choices ask the automatic tags again.
  static thread_local bool s_InCall = false;
  const CNodeListManager<SDKRatC>* m = ManagerOf(Tag(m_Brightness ? kBrightness : kContrast));
  // Only an outermost call clears the mark. A nested one leaves it for GetDisabledValue to read.
  if (!s_InCall) m_Nested = false;
  if (HasModifications(m)) {
    if (m->IsExcluded(SDKRatC(AutoValue()))) return false;
    // Reaching this point again means that the manual choices below asked back. Answering no ends
    // the recursion, and the mark makes GetDisabledValue report 0 for this case.
    if (s_InCall) {
      m_Nested = true;
      return false;
    }
    s_InCall = true;
    // The destructor lowers the guard on each way out of this block, including the early returns;
    // a guard left raised would make later restricted calls on this thread look nested.
    struct Leave {
      ~Leave() { s_InCall = false; }
    } leave;
    if (SDKTagBaseC* manual = Tag(m_Brightness ? kBrightnessManual : kContrastManual)) {
      SDKChoicePtrC choices = manual->GetChoices();
      if (choices) choices->ApplyModifications(m);
      // A single remaining level may still be one that the restrictions forbid, so it is checked
      // against both the excluded and the included values.
      if (choices && choices->GetCount() == 1) {
        const SDKRatC only(choices->GetLong(0));
        if (m->IsExcluded(only) || (m->HasIncluded() && !m->IsIncluded(only))) return false;
      }
    }
    // Once there is a list of included values, automatic must be in it: including only level 50
    // rules out -3.
    if (m->HasIncluded() && !m->IsIncluded(SDKRatC(AutoValue()))) return false;
  }
  const size_t type = static_cast<size_t>(ImageType(Driver()));
  return m_Brightness ? F().m_AutoBrightnessOffered[type] : F().m_AutoContrastOffered[type];
}

// Depends on the mark left by IsAvailable, so that must have run first on this tag. Without
// restrictions the answer is 1; with them it is 1 only if the automatic value is still allowed, so
// a list that includes only level 50 gives 0.
int32_t SDKStdLevelAutoC::GetDisabledValue() const {
  if (m_Nested) return 0;
  const CNodeListManager<SDKRatC>* m = ManagerOf(Tag(m_Brightness ? kBrightness : kContrast));
  if (!HasModifications(m)) return 1;
  if (m->IsExcluded(SDKRatC(AutoValue()))) return 0;
  if (m->HasIncluded()) return m->IsIncluded(SDKRatC(AutoValue())) ? 1 : 0;
  return 1;
}

const SDKStdLongDesc& SDKStdBrightnessAutoC::Desc() noexcept { return kBrightnessAutoDesc; }
const SDKStdLongDesc& SDKStdContrastAutoC::Desc() noexcept { return kContrastAutoDesc; }

SDKStdLevelManualC::SDKStdLevelManualC(SDKDriverBaseC* driver, const SDKStdLongDesc& desc, bool brightness)
    : SDKStdLongC(driver, desc), m_Brightness(brightness) {}

int32_t SDKStdLevelManualC::Maximum() const { return m_Brightness ? F().m_BrightnessLevels : F().m_ContrastMaximum; }

int32_t SDKStdLevelManualC::DefaultLevel() const {
  // Brightness uses its middle preset. Contrast takes the middle of 1 to the maximum, rounded up
  // for an even count: 7 gives 4 and 6 gives 3.
  return m_Brightness ? F().m_BrightnessPresets[1] : (F().m_ContrastMaximum + 1) / 2;
}

SDKChoicePtrC SDKStdLevelManualC::GetChoices() const {
  const CNodeListManager<SDKRatC>* level = ManagerOf(Tag(m_Brightness ? kBrightness : kContrast));
  // Restrictions set on Brightness or Contrast take precedence over this tag's own, which count
  // only when the level tag has none.
  return SDKStdRange(1, Maximum(), 1, DefaultLevel(), HasModifications(level) ? level : GetChoiceManager());
}

bool SDKStdLevelManualC::IsAvailable() const { return LongOf(m_Brightness ? kBrightnessAuto : kContrastAuto, 0) != 1; }

SDKStdBrightnessManualC::SDKStdBrightnessManualC(SDKDriverBaseC* driver)
    : SDKStdLevelManualC(driver, kBrightnessManualDesc, true) {}

void SDKStdBrightnessManualC::SetLong(int32_t i, int32_t value) {
  const auto& presets = F().m_BrightnessPresets;
  // The level behind the preset is stored, not the preset number, which lies below the manual
  // minimum of 1. Preset -1 gives the same level as DefaultLevel. The else chain keeps a replaced
  // value from being matched again.
  if (value == -2) value = presets[0];
  else if (value == -1) value = presets[1];
  else if (value == 0) value = presets[2];
  SDKStdLevelManualC::SetLong(i, value);
}

const SDKStdLongDesc& SDKStdContrastManualC::Desc() noexcept { return kContrastManualDesc; }

// ---- Preview ----

SDKChoicePtrC SDKStdPreviewResolutionC::GetChoices() const {
  // Speed 0 gives the single choice 0/1. Any other speed gives the one resolution F() holds for
  // the current image type, so there is nothing to select from in either case.
  if (LongOf(kPreviewSpeed, 0) == 0) return SDKChoicePtrC::Make<SDKChoiceOneRatC>(0, 1);
  const SDKRatC r = F().m_PreviewResolution[static_cast<size_t>(ImageType(Driver()))];
  return SDKChoicePtrC::Make<SDKChoiceOneRatC>(r.m_Num, r.m_Den);
}

const SDKStdLongDesc& SDKStdPreviewModeC::Desc() noexcept { return kPreviewModeDesc; }

SDKChoicePtrC SDKStdPreviewModeC::GetChoices() const {
  // Uses the same speed test and image type as PreviewResolution, so mode and resolution come from
  // matching entries; change both together.
  if (LongOf(kPreviewSpeed, 0) == 0) return One(0);
  return One(F().m_PreviewMode[static_cast<size_t>(ImageType(Driver()))]);
}

const SDKStdLongDesc& SDKStdPreviewSpeedC::Desc() noexcept { return kPreviewSpeedDesc; }
const SDKStdLongDesc& SDKStdPreviewCallbackC::Desc() noexcept { return kPreviewCallbackDesc; }
