/*
 * Decides when the page automation tags are offered, which choices they list, and what they read
 * and store. Tags such as PageSizeEx, BorderMode and DeskewEx are views: a read is worked out from
 * other tags and a write is passed on to them. Writes to a tag's own base value compare it before
 * and after, and send a notice when it differs. Two pieces of state are shared between calls: the
 * sync flags in the member block, which stop the two blank-skip scales from setting each other in
 * a loop, and the Window tag, which some reads move and then put back.
 */
#include "driver/tags/behaviours/AutomationBehaviours.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "driver/core/DecimalPoint.h"
#include "driver/core/OxaDriverC.h"
#include "driver/tags/behaviours/BrightnessBehaviours.h"
#include "driver/tags/behaviours/SourceFeedCommon.h"
#include "driver/tags/behaviours/TextEnhanceBehaviours.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"
#include "framework/choices/SDKChoiceListC.h"
#include "framework/tags/SDKTextBuffers.h"
#include "host/isis/runtime/Dv1.h"

using brightness::Notice;
using brightness::NoticePush;
using brightness::SetValidated;

namespace {

constexpr uint16_t kPanelPageSize = 1294;
// Settings dialogs by kind: the blank-skip dialog hides TagBlankSkip; the more settings.
constexpr int32_t kDialogBlankSkip = 5;
// The DisableTags group of the pre-scan settings.
constexpr int32_t kHidePreScanGroup = 32;
// Scan-state bit 0: the scan flow runs.
constexpr int32_t kScanStateRunning = 1;

// Runs `body` with the flag set unless it already is: a set that comes back to its own tag ends
// there.
template <class F>
void Guarded(uint8_t& flag, F&& body) {
  // A nested call made while the flag is set returns without running its body, so the inner set is
  // dropped, not queued.
  if (flag) return;
  flag = 1;
  // Clearing in a destructor also covers a body that throws. A flag left at 1 would block later
  // sets of that tag.
  struct Clear {
    uint8_t& flag;
    ~Clear() { flag = 0; }
  } clear{flag};
  body();
}

// PageSize's text written back into it, so that the scan area is computed again.
void RefreshPageSize(const CatalogueTagI& tag) {
  SDKTagBaseC* const pageSize = tag.Find("PageSize");
  if (!pageSize) return;
  // The text is copied first, so that SetAscii is not handed a pointer into text the tag may be
  // replacing.
  const std::string text = pageSize->GetAscii();
  pageSize->SetAscii(text.c_str());
}

// True only for a caller on the scan thread while the scan state is nonzero. A dialog thread
// reading the same tag during the scan gets false, and so sees the setting and not its value for
// the scan.
bool OnScanThreadWhileScanning(const CatalogueTagI& tag) {
  OxaDriverC& driver = tag.Driver();
  return driver.GetScanState() != 0 && driver.GetScanThreadIdValue() == std::this_thread::get_id();
}

// A translated format keeps the English one's conversions, in their order, or is not used: a
// label file must not decide what printf reads.
bool SameConversions(const char* a, const char* b) {
  const auto next = [](const char*& p) -> std::string {
    while (*p && *p != '%') ++p;
    // An empty string marks the end of the format. A conversion holds at least its '%', so the two
    // cannot be confused.
    if (!*p) return {};
    const char* const start = p++;
    while (*p && std::strchr("0123456789.-+ #", *p)) ++p;
    if (*p) ++p;
    return std::string(start, p);
  };
  for (;;) {
    const std::string x = next(a), y = next(b);
    // "%4.1f %%" yields "%4.1f", then "%%", then the empty end mark. A translation with "%s", a
    // different width or a missing "%%" differs at one of these steps and is refused, while the
    // words around the conversions may change freely.
    if (x != y) return false;
    if (x.empty()) return true;
  }
}

// The number put into the translated format, its decimal point in the user's language.
const char* FormatNumber(const CatalogueTagI& tag, const char* english, double value, bool integral) {
  const char* format = SDKStdTranslate(&tag.Driver(), english);
  if (!format || !SameConversions(format, english)) format = english;
  char* const buffer = SDKGetTextBuffer();
  if (integral) {
    // "%d" takes an int from the variable arguments, so the double has to be converted; passing it
    // unchanged would be undefined behaviour.
    std::snprintf(buffer, SDK_TEXT_BUFFER_SIZE, format, static_cast<int>(value));
  } else {
    std::snprintf(buffer, SDK_TEXT_BUFFER_SIZE, format, value);
  }
  DecimalPointToLocale(buffer, SDK_TEXT_BUFFER_SIZE, static_cast<uint16_t>(Dv1GetLanguage()));
  return buffer;
}

// Null both for a name that is not found and for a tag that is not a catalogue tag, because
// dynamic_cast passes a null pointer through.
const CatalogueTagI* CatalogueOf(const CatalogueTagI& tag, const char* name) {
  return dynamic_cast<const CatalogueTagI*>(tag.Find(name));
}

// A value of another tag at a window; Window is put back.
int32_t LongAtWindow(const CatalogueTagI& tag, const char* name, int32_t window) {
  SDKTagBaseC* const other = tag.Find(name);
  SDKTagBaseC* const windowTag = tag.Driver().GetWindowTag();
  if (!other) return 0;
  if (!windowTag) return other->GetLong(0);
  const int32_t saved = windowTag->GetLong(0);
  // Built before Window is moved, so the old window comes back even if the move or the read
  // throws. The return value is computed before the destructor runs, so it still belongs to the
  // requested window. The catch is needed because an exception leaving a destructor ends the
  // program.
  struct Restore {
    SDKTagBaseC* tag;
    int32_t value;
    ~Restore() {
      try {
        tag->SetLong(0, value);
      } catch (int) {
        // Window refusing its own previous value leaves nothing to put back.
      }
    }
  } restore{windowTag, saved};
  windowTag->SetLong(0, window);
  return other->GetLong(0);
}

bool AnyWindowTextEnhanceMode2(const CatalogueTagI& tag) {
  // Mode is read only for a window whose FilterTextEnhancedEx is nonzero, so a mode 2 left on a
  // window with enhancement off does not count. Each read moves Window and puts it back.
  for (int32_t window : {-2, -1, 1, 2}) {
    if (LongAtWindow(tag, "FilterTextEnhancedEx", window) != 0 &&
        LongAtWindow(tag, "FilterTextEnhancedMode", window) == 2) {
      return true;
    }
  }
  return false;
}

}  // namespace

namespace automation {

// The two branches meet at 50, since 3 x 50 - 100 = 50. Above that one step is worth three per
// mille: 51 gives 53/1000 and 100 gives 200/1000.
SDKRatC NewScaleToRatio(int32_t n) { return SDKRatC(n <= 50 ? n : 3 * n - 100, 1000); }

// Undoes NewScaleToRatio exactly for whole steps: 53 per mille gives 3 / 3 + 50 = 51. Values
// between steps round down, so 51 and 52 per mille both give 50, and a ratio taken to the new
// scale and back can come out smaller.
int32_t RatioToNewScale(const SDKRatC& r) {
  const int32_t m = tagrow::Thousandths(r);
  return m > 50 ? (m - 50) / 3 + 50 : m;
}

bool IsTextEnhanceMode2(const CatalogueTagI& tag) { return FilterTextEnhancedExBehaviourC::IsEnhanceMode2(tag.Driver()); }

}  // namespace automation

using namespace automation;

// ---- Blank-page skip ----

bool TagBlankSkipBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  if (!tag.Members().m_BlankSkipSupported) return false;
  bool feeder = false, flatbed = false;
  tag.Driver().GetDocumentSources(&feeder, &flatbed, false);
  // The scan type matters only when the device reports both sources. With a feeder alone or a
  // flatbed alone this test is passed over.
  if (feeder && flatbed) {
    const int32_t scanType = tag.LongOf("ScanType");
    if (scanType == sourcefeed::kScanTypeFlatbed || scanType == sourcefeed::kScanTypeAuto) return false;
  }
  if (tag.LongOf("TagSpreadSize") != 0) return false;
  return !tag.Driver().OpenDialogs().IsOpen(kDialogBlankSkip);
}

SDKChoicePtrC BlankSkipCompatibleBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  SDKTagBaseC* const skip = tag.Find("TagBlankSkip");
  return skip ? skip->GetChoices() : tag.RuleChoices();
}

void BlankSkipSliceBehaviourC::SetRat(CatalogueTagI& tag, int32_t i, const SDKRatC& value) {
  Guarded(tag.Members().m_BlankSkipSync.m_Front, [&] {
    const SDKRatC before = tag.BaseGetRat(i);
    tag.BaseSetRat(i, value);
    // Read back because the base may have stored something other than the value passed in. The
    // other scale is computed from what was stored, and is written even when nothing changed, so
    // the two agree after each set that gets past the guard.
    const SDKRatC after = tag.BaseGetRat(i);
    if (!(after == before)) Notice(tag);
    if (SDKTagBaseC* const scale = tag.Find("BlankSkipSliceNew")) scale->SetLongRaw(0, RatioToNewScale(after));
  });
}

bool BlankSkipSliceNewBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  if (!tag.Members().m_BlankSkipSupported || tag.LongOf("TagBlankSkip") == 0) return false;
  if (tag.Driver().IsMoreDialogOpen()) return true;
  return brightness::IsAvailable(tag, "BlankSkipSliceEx");
}

void BlankSkipSliceNewBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  Guarded(tag.Members().m_BlankSkipSync.m_Back, [&] {
    const int32_t before = tag.BaseGetLong(i);
    tag.BaseSetLong(i, value);
    const int32_t after = tag.BaseGetLong(i);
    if (after != before) Notice(tag);
    // The raw write gives BlankSkipSlice the matching ratio, for example 53/1000 for 51. The flag
    // used here is a different one from that in BlankSkipSlice's SetRat, so each direction blocks
    // its own re-entry.
    if (SDKTagBaseC* const slice = tag.Find("BlankSkipSlice")) slice->SetRatRaw(0, NewScaleToRatio(after));
  });
}

int32_t BlankSkipPerMilleBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  SDKTagBaseC* const slice = tag.Find("BlankSkipSlice");
  return slice ? tagrow::Thousandths(slice->GetRat(0)) : 0;
}

void BlankSkipPerMilleBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  // Uses the ordinary SetRat and not the raw one, so that BlankSkipSlice's behaviour also brings
  // BlankSkipSliceNew up to date: 53 here becomes 53/1000 there and 51 on the new scale.
  if (SDKTagBaseC* const slice = tag.Find("BlankSkipSlice")) slice->SetRat(0, SDKRatC(value, 1000));
}

const char* BlankSkipPerMilleBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  if (!choices) return "";
  // Per mille to per cent: a choice of 53 is shown as 5.3 %, padded to four characters before the
  // sign.
  return FormatNumber(tag, "%4.1f %%", choices->GetLong(k) * 0.1, false);
}

// ---- Automatic size and border ----

bool TagAutoSizeBehaviourC::IsAvailable(const CatalogueTagI& tag) const { return !tag.Members().m_AutoSizeLock; }

void TagAutoSizeBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  const int32_t before = tag.BaseGetLong(i);
  tag.BaseSetLong(i, value);
  if (tag.BaseGetLong(i) != before) NoticePush(tag, kPanelPageSize);
  // Runs after the new value is stored, so the page size is applied again under the new setting,
  // and runs even when the value did not change.
  RefreshPageSize(tag);
}

void TagAutoSizeBehaviourC::RestoreValue(CatalogueTagI& tag) {
  const int32_t before = tag.BaseGetLong(0);
  tag.BaseRestore();
  if (tag.BaseGetLong(0) != before) NoticePush(tag, kPanelPageSize);
}

namespace {
constexpr const char* kAutoDetection = "Auto-detection";
}

SDKChoicePtrC PageSizeExBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  SDKTagBaseC* const pageSize = tag.Find("PageSize");
  const SDKChoicePtrC sizes = pageSize ? pageSize->GetChoices() : SDKChoicePtrC();
  const int32_t count = sizes ? sizes->GetCount() : 0;
  SDKTagBaseC* const autoSize = tag.Find("TagAutoSize");
  const bool withAuto = autoSize && autoSize->IsAvailable();
  const int32_t n = count + (withAuto ? 1 : 0);
  // With no page sizes and no automatic size there is nothing to list, and the caller gets a null
  // pointer. Otherwise "Auto-detection" takes index 0 and the sizes follow: three sizes give four
  // entries, with the first size at index 1.
  if (n == 0) return SDKChoicePtrC();
  auto entries = std::make_unique<SDKAsciiChoiceItemC[]>(static_cast<size_t>(n));
  int32_t k = 0;
  if (withAuto) entries[k++] = SDKAsciiChoiceItemC(kAutoDetection);
  for (int32_t j = 0; j < count; ++j) entries[k++] = SDKAsciiChoiceItemC(sizes->GetAscii(j));
  // The default stays the page size's own default even when "Auto-detection" heads the list, which
  // becomes the default only when there are no sizes.
  const SDKAsciiChoiceItemC defaultEntry(sizes && count > 0 ? sizes->GetAsciiDefault() : kAutoDetection);
  auto set = std::make_unique<SDKChoiceListAsciiC>(n, entries.get(), defaultEntry, nullptr);
  // The list takes over the array here, and the unique_ptr lets go on the next line. Both steps
  // are needed: without the release the array would be freed twice, and without the flag nobody
  // would free it.
  set->SetOwnsArray(true);
  entries.release();
  set->ApplyModifications(tag.ChoiceManager());
  return SDKChoicePtrC(set.release());
}

const char* PageSizeExBehaviourC::GetAscii(const CatalogueTagI& tag) const {
  if (tag.LongOf("TagAutoSize") == 1) return kAutoDetection;
  SDKTagBaseC* const pageSize = tag.Find("PageSize");
  // The pointer returned refers to m_Text, so it holds only until the next call that rewrites
  // m_Text. A caller that needs the text longer has to copy it, as SetAscii does with its earlier
  // value.
  m_Text = pageSize ? pageSize->GetAscii() : "";
  return m_Text.c_str();
}

void PageSizeExBehaviourC::SetAscii(CatalogueTagI& tag, const char* text) {
  const std::string before = GetAscii(tag);
  if (text && std::strcmp(text, kAutoDetection) == 0) {
    SetValidated(tag, "TagAutoSize", 1);
  } else {
    // Automatic size has to go off as well, because GetAscii answers "Auto-detection" while it is
    // 1, whatever size is stored in PageSize.
    if (tag.LongOf("TagAutoSize") != 0) SetValidated(tag, "TagAutoSize", 0);
    if (SDKTagBaseC* const pageSize = tag.Find("PageSize")) pageSize->SetAscii(text ? text : "");
  }
  if (before != GetAscii(tag)) NoticePush(tag, kPanelPageSize);
}

SDKChoicePtrC TagAutoSizeMethodExBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const DriverMembersC& m = tag.Members();
  static constexpr SDKLongC kBoth[] = {0, 1, 2};
  static constexpr SDKLongC kImageWidth[] = {0, 1};
  static constexpr SDKLongC kGuidePlate[] = {0, 2};
  // The length passed below must match the array picked here: three values when both methods
  // exist, otherwise two. The arrays are static, so they outlive the call.
  const SDKLongC* const values = m.m_AutoSizeBothMethods ? kBoth : m.m_AutoSizeMethodValue == 1 ? kImageWidth
                                                                                                 : kGuidePlate;
  return SDKChoicePtrC::Make<SDKChoiceListLongC>(m.m_AutoSizeBothMethods ? 3 : 2, values, 0, tag.ChoiceManager());
}

int32_t TagAutoSizeMethodExBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  return tag.LongOf("TagAutoSize") == 1 ? tag.LongOf("TagAutoSizeMedthod") : 0;
}

void TagAutoSizeMethodExBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  // Only the switch is cleared. TagAutoSizeMedthod is not written, and GetLong reads 0 because
  // TagAutoSize is no longer 1.
  if (value == 0) {
    SetValidated(tag, "TagAutoSize", 0);
    return;
  }
  SetValidated(tag, "TagAutoSize", 1);
  SetValidated(tag, "TagAutoSizeMedthod", value);
}

SDKChoicePtrC BorderModeMethodBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  if (tag.Members().m_AutoSizeLock) return SDKChoicePtrC::Make<SDKChoiceOneLongC>(1);
  static constexpr SDKLongC kMethods[] = {1, 2, 3};
  return SDKChoicePtrC::Make<SDKChoiceListLongC>(3, kMethods, 1, tag.ChoiceManager());
}

int32_t BorderModeBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  if (tag.LongOf("TagAutoSize") == 0) return 0;
  // BorderModeMethod is never offered: its stored value is the one that counts.
  SDKTagBaseC* const method = tag.Find("BorderModeMethod");
  return method ? method->GetLongRaw(0) : 0;
}

void BorderModeBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  if (value == 0) {
    SetValidated(tag, "TagAutoSize", 0);
    return;
  }
  SetValidated(tag, "TagAutoSize", 1);
  // Written raw to match the raw read in GetLong, since BorderModeMethod always reports itself
  // unavailable.
  if (SDKTagBaseC* const method = tag.Find("BorderModeMethod")) method->SetLongRaw(0, value);
}

const char* BorderModeBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  if (!choices) return "";
  const int32_t value = choices->GetLong(k);
  if (value == 0) return SDKStdTranslate(&tag.Driver(), "Standard Page Size");
  const CatalogueTagI* const method = CatalogueOf(tag, "BorderModeMethod");
  if (method) {
    // The methods BorderModeMethod offers, whether or not it is itself offered now.
    const SDKChoicePtrC methods = BorderModeMethodBehaviourC().GetChoices(*method);
    const tagrow::TextRule& texts = method->Row().TextRules();
    for (int32_t n = 0; n < methods->GetCount(); ++n) {
      if (methods->GetLong(n) != value) continue;
      for (int32_t t = 0; t < texts.count; ++t) {
        if (texts.labels[t].value == value) return SDKStdTranslate(&tag.Driver(), texts.labels[t].text);
      }
    }
  }
  return SDKStdTranslate(&tag.Driver(), "unknown");
}

bool TagSpreadSizeBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return tag.Members().m_SpreadSizeFeature != 0;
}

int32_t TagSpreadSizeBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  const int32_t stored = tag.BaseGetLong(i);
  if (!tag.Members().m_SpreadSizeSupported || stored == 0) return 0;
  if (OnScanThreadWhileScanning(tag)) {
    SDKTagBaseC* const side = tag.Find("ScanningSide");
    SDKTagBaseC* const blank = tag.Find("TagBlankSkip");
    // On the scan thread the spread size gives way to ScanningSide and blank skip, while the
    // stored value stays as it was. TagBlankSkip's availability itself reads TagSpreadSize, so the
    // raw read keeps the two tags from asking each other.
    if ((side && side->GetLongRaw(0) != 0) || (blank && blank->GetLongRaw(0) != 0)) return 0;
  }
  return stored;
}

void TagSpreadSizeBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (value == 1) {
    RefreshPageSize(tag);
    // Blank skip is cleared before the new value is stored, because TagBlankSkip stops being
    // available as soon as TagSpreadSize reads nonzero.
    SetValidated(tag, "TagBlankSkip", 0);
  }
  const int32_t before = tag.BaseGetLong(i);
  tag.BaseSetLong(i, value);
  if (tag.BaseGetLong(i) != before) Notice(tag);
}

// ---- Pre-scan ----

bool TagPreScanBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  OxaDriverC& driver = tag.Driver();
  if (driver.GetScanState() != 0 && !tag.Members().m_PrescanDuringScan) return false;
  if (driver.IsDialogOpen() && (tag.LongOf("DisableTags") & kHidePreScanGroup) != 0) return false;
  if (tag.LongOf("DetectPageType") != 0) return false;
  return driver.HasScanPanel();
}

// PrescanMode 0 and 3 override whatever was remembered. In the other modes the answer comes from
// m_On and not from the base value, so each write to the base must update m_On too.
int32_t TagPreScanBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  if (!tag.Driver().HasScanPanel()) return 0;
  switch (tag.LongOf("PrescanMode")) {
    case 0:
      return 0;
    case 3:
      return 1;
    default:
      return m_On.load() ? 1 : 0;
  }
}

void TagPreScanBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  const int32_t mode = tag.LongOf("PrescanMode");
  // A forced mode changes what is stored, not just what is read: setting 0 in mode 3 stores 1,
  // which remains when the mode is later released.
  if (mode == 0) value = 0;
  if (mode == 3) value = 1;
  const int32_t before = tag.BaseGetLong(i);
  tag.BaseSetLong(i, value);
  m_On.store(value != 0);
  if (tag.BaseGetLong(i) != before) NoticePush(tag, kPanelPreScan);
}

void TagPreScanBehaviourC::RestoreValue(CatalogueTagI& tag) {
  const int32_t before = tag.BaseGetLong(0);
  tag.BaseRestore();
  const int32_t after = tag.BaseGetLong(0);
  // Without this, reads would go on returning the setting from before the restore, since GetLong
  // does not look at the base value.
  m_On.store(after != 0);
  if (after != before) NoticePush(tag, kPanelPreScan);
}

// ---- Deskew and crop ----

bool OxaDeskewBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  const DriverMembersC& m = tag.Members();
  if (!m.m_DeskewFeature) return false;
  if (m.m_DeskewAlways || tag.Driver().IsMoreDialogOpen()) return true;
  return !IsTextEnhanceMode2(tag);
}

int32_t OxaDeskewBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  const DriverMembersC& m = tag.Members();
  // The lock is tested first, so Window is not moved on devices without it. The 0 returned here
  // and below hides the stored value without changing it.
  if (m.m_OxaDeskewReverseLock && AnyWindowTextEnhanceMode2(tag)) return 0;
  if (m.m_DeskewSuppression.m_First && m.m_DeskewSuppression.m_Second) {
    // Either condition is enough: the scan thread reads 0 whatever the state, and other threads
    // read 0 while bit 0 is set. A state of 3 suppresses the value for them, a state of 2 does
    // not.
    const bool scanThread = tag.Driver().GetScanThreadIdValue() == std::this_thread::get_id();
    if (scanThread || (tag.Driver().GetScanState() & kScanStateRunning) != 0) return 0;
  }
  return tag.BaseGetLong(i);
}

SDKChoicePtrC DeskewExBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const CatalogueTagI* const roller = CatalogueOf(tag, "AutoDeskew");
  const CatalogueTagI* const image = CatalogueOf(tag, "OxaDeskew");
  const bool byRoller = roller && roller->Tag().IsAvailable();
  const bool byImage = image && image->Tag().IsAvailable();
  static constexpr SDKLongC kNone[] = {0};
  static constexpr SDKLongC kRoller[] = {0, 1};
  static constexpr SDKLongC kImage[] = {0, 2};
  static constexpr SDKLongC kBoth[] = {0, 1, 2, 3};
  const auto defaultOn = [](const CatalogueTagI* t) { return t->BaseChoices()->GetLongDefault(0) == 1; };
  int32_t def = 0;
  // A bit enters the default only if its tag is available, so the default is always one of the
  // values listed below. With both available and only AutoDeskew on by default, the list is 0 to 3
  // and the default 1. The availability test also keeps defaultOn from getting a null pointer.
  if (byImage && defaultOn(image)) def |= 2;
  if (byRoller && defaultOn(roller)) def |= 1;
  const CBaseChoiceManager* const manager = tag.ChoiceManager();
  if (byRoller && byImage) return SDKChoicePtrC::Make<SDKChoiceListLongC>(4, kBoth, def, manager);
  if (byRoller) return SDKChoicePtrC::Make<SDKChoiceListLongC>(2, kRoller, def, manager);
  if (byImage) return SDKChoicePtrC::Make<SDKChoiceListLongC>(2, kImage, def, manager);
  return SDKChoicePtrC::Make<SDKChoiceListLongC>(1, kNone, def, manager);
}

int32_t DeskewExBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  return (tag.LongOf("AutoDeskew") == 1 ? 1 : 0) | (tag.LongOf("OxaDeskew") == 1 ? 2 : 0);
}

void DeskewExBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  // Both tags are written each time, so a bit that is 0 turns its tag off: 2 sets AutoDeskew to 0
  // and OxaDeskew to 1.
  SetValidated(tag, "AutoDeskew", value & 1);
  SetValidated(tag, "OxaDeskew", (value >> 1) & 1);
}

bool CropDetectBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return tag.Driver().IsMoreDialogOpen() || !IsTextEnhanceMode2(tag);
}

int32_t CropDetectBehaviourC::GetDisabledValue(const CatalogueTagI& tag) const {
  // The first two tests repeat IsAvailable, so 2 is reported only while text enhancement in mode 2
  // blocks the tag, and not to the scan thread during a scan.
  if (tag.Driver().IsMoreDialogOpen() || !IsTextEnhanceMode2(tag) || OnScanThreadWhileScanning(tag)) return 0;
  return 2;
}

// ---- Page type ----

bool DetectPageTypeBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  const DriverMembersC& m = tag.Members();
  if (!m.m_PageTypeSupported || m.m_PageTypeLock) return false;
  if (tag.Driver().IsMoreDialogOpen()) return true;
  if (LongAtWindow(tag, "SamplesPerPixel", 1) == 1) return false;
  // Window -1 matters only when ScanningSide is 1, and otherwise is not visited. If
  // SamplesPerPixel is not found, LongAtWindow gives 0, which does not block detection.
  return tag.LongOf("ScanningSide") != 1 || LongAtWindow(tag, "SamplesPerPixel", -1) != 1;
}

const char* PageTypeLevelBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  if (!choices) return "";
  return FormatNumber(tag, "%d", choices->GetLong(k), true);
}
