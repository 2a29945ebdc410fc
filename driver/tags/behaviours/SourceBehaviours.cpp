/*
 * Keeps several views of one choice in step: where the paper comes from and how its sides are
 * read. DocumentPlace and ScanningSide hold the choice, and ScanType is worked out from them while
 * storing a copy of what it reads. The TWAIN views translate DocumentPlace, while TagReadPage and
 * ScanSide build their codes from ScanType, the blank skip and the reverse or spread tags. Setters
 * write through to those tags in a fixed order, then read their own value back to see whether
 * anything changed. When the device's sources are not known, most methods fall back to the tag's
 * rule or base handling.
 */
#include "driver/tags/behaviours/SourceBehaviours.h"

#include <vector>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/tags/behaviours/SourceFeedCommon.h"
#include "framework/tags/SDKTagRegistryC.h"

using namespace sourcefeed;

namespace {

// TagReadPage's bits and whole values.
constexpr int32_t kReadBackFirst = 1 << 0;
constexpr int32_t kReadDuplex = 1 << 1;
constexpr int32_t kReadBlankSkip = 1 << 2;
// Flatbed and automatic lie outside the three low bits, which combine to 0 to 7. The back-first
// bit can join the automatic value: 32 | 1 is 33.
constexpr int32_t kReadFlatbed = 16;
constexpr int32_t kReadAuto = 32;

// ScanSide's values.
constexpr int32_t kSideSimplex = 0;
constexpr int32_t kSideDuplex = 2;
// These codes are compared whole and looked up in a table; unlike TagReadPage's, they are not
// taken apart by bits here.
constexpr int32_t kSideSkipSimplex = 4;
constexpr int32_t kSideSkipDuplex = 6;
constexpr int32_t kSideFolio = 8;
constexpr int32_t kSideFlatbed = 16;
constexpr int32_t kSideAuto = 32;

struct LabelC {
  int32_t value;
  const char* text;
};

constexpr LabelC kReadPageLabels[] = {
    {.value = 0, .text = "Front"},
    {.value = 1, .text = "Back"},
    {.value = 2, .text = "Duplex(Front-Back)"},
    {.value = 3, .text = "Duplex(Back-Front)"},
    {.value = 4, .text = "BlankSkip(Front Only)"},
    {.value = 5, .text = "BlankSkip(Back Only)"},
    {.value = 6, .text = "BlankSkip(Front-Back)"},
    {.value = 7, .text = "BlankSkip(Back-Front)"},
    {.value = 16, .text = "Flatbed"},
    {.value = 32, .text = "Auto"},
};

// kSideSimplex has no row because its text depends on the device; GetChoiceText deals with it
// before it looks here.
constexpr LabelC kScanSideLabels[] = {
    {.value = kSideDuplex, .text = "Duplex"},
    {.value = kSideSkipSimplex, .text = "Skip blank page"},
    {.value = kSideSkipDuplex, .text = "Skip blank page"},
    {.value = kSideFolio, .text = "Folio"},
    {.value = kSideFlatbed, .text = "Flatbed"},
    {.value = kSideAuto, .text = "Auto"},
};

// Searches by value, so a table need not follow the order of the choice list. A value without a
// row gets the translated "unknown".
const char* LabelOf(const CatalogueTagI& tag, const LabelC* labels, size_t count, int32_t value) {
  for (size_t n = 0; n < count; ++n) {
    if (labels[n].value == value) return SDKStdTranslate(&tag.Driver(), labels[n].text);
  }
  return SDKStdTranslate(&tag.Driver(), "unknown");
}

// The value at choice k of the tag's set (the texts are asked by index).
int32_t ChoiceAt(const CatalogueTagI& tag, int32_t k) {
  // The set is made from the sources as they are now, so an index kept from an earlier list can
  // mean another value.
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  return choices ? SDKStdChoiceLong(choices.Get(), k) : 0;
}

// The panel shows the views of the source as the kind of panel allows: kinds 2 and 8 never.
bool PanelShows(const CatalogueTagI& tag) {
  const bool available = tag.Tag().IsAvailable();
  switch (PanelKind(tag)) {
    case 2:
    case 8:
      return false;
    default:
      return available;
  }
}

bool ScanningWithManualFeed(const CatalogueTagI& tag) {
  // Both conditions count: away from the scan thread, manual feed leaves the ScanType reading as
  // DocumentPlace and ScanningSide give it.
  return tag.Driver().IsScanningOnScanThread() && tag.LongOf("ManualFeedEx") != 0;
}

// DocumentPlace and ScanningSide for a ScanType value; false for a value that says no source.
bool ApplyScanType(const CatalogueTagI& tag, int32_t value) {
  switch (value) {
    case kScanTypeAuto:
      // A ScanningSide left at 1 would turn up again as a duplex scan once DocumentPlace goes back
      // to the feeder.
      Set(tag, "ScanningSide", 0);
      Set(tag, "DocumentPlace", kPlaceAuto);
      return true;
    case kScanTypeFlatbed:
      Set(tag, "ScanningSide", 0);
      Set(tag, "DocumentPlace", kPlaceFlatbed);
      return true;
    case kScanTypeFeeder:
      // In such a scan an automatic or flatbed place already reads as the feeder, so the stored
      // place is left alone and the set counts as done.
      if (ScanningWithManualFeed(tag)) return true;
      Set(tag, "DocumentPlace", kPlaceFeeder);
      if (tag.LongOf("ScanningSide") == 1) Set(tag, "ScanningSide", 0);
      return true;
    case kScanTypeFeederDuplex:
      // The place has to come first: ScanningSide offers 1 only while DocumentPlace is the feeder,
      // and its setter drops a value it does not offer.
      Set(tag, "DocumentPlace", kPlaceFeeder);
      Set(tag, "ScanningSide", 1);
      return true;
    default:
      return false;
  }
}

// ScanType keeps the value it reads from DocumentPlace and ScanningSide, so that what the framework
// saves and restores of it is what it reads.
void KeepScanType(const CatalogueTagI& tag) {
  auto* const scanType = dynamic_cast<CatalogueTagI*>(tag.Find("ScanType"));
  // BaseSetLong stores the value without going through ScanType's own SetLong, which would set
  // DocumentPlace and ScanningSide again and lead back here.
  if (scanType && Sources(tag, false).Known()) scanType->BaseSetLong(0, scanType->Tag().GetLongRaw(0));
}

// What DocumentPlace and ScanningSide do after they were set.
void SourceSet(const CatalogueTagI& tag, bool changed) {
  KeepScanType(tag);
  UpdateDocumentSourceCode(tag);
  // The notice goes last, so that whoever reacts to it finds the kept ScanType and the document
  // source code already up to date. Those two are refreshed even when the value stayed the same.
  if (changed) NoticeC(tag);
}

// XResolution may follow the source; a changed one goes to every window.
class ResolutionKeeperC {
 public:
  explicit ResolutionKeeperC(const CatalogueTagI& tag) : m_Tag(tag), m_Resolution(tag.Find("XResolution")) {
    // The old resolution is taken at construction, so the object must exist before the source is
    // set and Apply must run after it. Made later, it would compare the new value with itself.
    // Without an XResolution tag both steps do nothing.
    if (m_Resolution) m_Before = m_Resolution->GetRat(0);
  }
  void Apply() {
    if (!m_Resolution) return;
    const SDKRatC now = m_Resolution->GetRat(0);
    if (!(now == m_Before)) m_Tag.Driver().SetRatForWindows(m_Resolution, 0, now, kAllWindows);
  }

 private:
  const CatalogueTagI& m_Tag;
  SDKTagBaseC* m_Resolution;
  SDKRatC m_Before;
};

}  // namespace

// ---- DocumentPlace ----

SDKChoicePtrC DocumentPlaceBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.RuleChoices();
  // Automatic is offered even with a single source: a device with just a feeder lists automatic
  // and feeder.
  std::vector<SDKLongC> values{kPlaceAuto};
  if (s.flatbed) values.push_back(kPlaceFlatbed);
  if (s.feeder) values.push_back(kPlaceFeeder);
  return ListOf(tag, values);
}

void DocumentPlaceBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (!Offers(tag.Tag(), value)) return;
  ResolutionKeeperC resolution(tag);
  // The change is judged by reading the tag before and after, not by the value asked for, so a set
  // that the rules turn into the old value sends no notice.
  const int32_t before = tag.Tag().GetLong(i);
  tag.RuleSetLong(i, value);
  SourceSet(tag, tag.Tag().GetLong(i) != before);
  resolution.Apply();
}

void DocumentPlaceBehaviourC::RestoreValue(CatalogueTagI& tag) {
  // A restore changes the source without passing through SetLong, so it repeats the same
  // follow-up: kept ScanType, source code, notice and resolution.
  ResolutionKeeperC resolution(tag);
  const int32_t before = tag.Tag().GetLong(0);
  tag.RuleRestore();
  SourceSet(tag, tag.Tag().GetLong(0) != before);
  resolution.Apply();
}

// ---- ScanningSide ----

bool ScanningSideBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.RuleAvailable();
  if (!s.feeder) return false;
  if (!s.flatbed) return true;
  // With both sources the side has a meaning only once the feeder is chosen; on an automatic place
  // the tag is unavailable. A device with only a feeder returned above.
  return tag.LongOf("DocumentPlace") == kPlaceFeeder;
}

SDKChoicePtrC ScanningSideBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.RuleChoices();
  if (s.Duplex() && tag.LongOf("DocumentPlace") == kPlaceFeeder) return ListOf(tag, {0, 1});
  return ListOf(tag, {0});
}

void ScanningSideBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (!Offers(tag.Tag(), value)) return;
  const int32_t before = tag.Tag().GetLong(i);
  tag.RuleSetLong(i, value);
  SourceSet(tag, tag.Tag().GetLong(i) != before);
}

void ScanningSideBehaviourC::RestoreValue(CatalogueTagI& tag) {
  const int32_t before = tag.Tag().GetLong(0);
  tag.RuleRestore();
  SourceSet(tag, tag.Tag().GetLong(0) != before);
}

// ---- ScanType ----

bool ScanTypeBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.BaseAvailable();
  if (s.Both() || tag.Driver().IsIsisMode()) return true;
  return RawOf(tag, "TwainScanMode") == 0;
}

SDKChoicePtrC ScanTypeBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.BaseChoices();
  std::vector<SDKLongC> values{kScanTypeAuto};
  if (s.flatbed) values.push_back(kScanTypeFlatbed);
  if (s.feeder) {
    values.push_back(kScanTypeFeeder);
    // Under TWAIN, a TwainScanMode other than 0 takes the duplex choice away. SetLong checks
    // against this list, so it then ignores a duplex value too.
    if (s.Duplex() && (tag.Driver().IsIsisMode() || RawOf(tag, "TwainScanMode") == 0)) {
      values.push_back(kScanTypeFeederDuplex);
    }
  }
  return ListOf(tag, values);
}

int32_t ScanTypeBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  // The scan reads the first value; further values an application keeps there are its own.
  if (i != 0 || !Sources(tag, false).Known()) return tag.RuleGetLong(i);
  // The value comes from the source tags, not from the stored copy. The manual-feed answer changes
  // only this reading; DocumentPlace keeps its automatic or flatbed value.
  switch (tag.LongOf("DocumentPlace")) {
    case kPlaceAuto:
      return ScanningWithManualFeed(tag) ? kScanTypeFeeder : kScanTypeAuto;
    case kPlaceFlatbed:
      return ScanningWithManualFeed(tag) ? kScanTypeFeeder : kScanTypeFlatbed;
    case kPlaceFeeder:
      return tag.LongOf("ScanningSide") == 1 ? kScanTypeFeederDuplex : kScanTypeFeeder;
    default:
      return kScanTypeAuto;
  }
}

void ScanTypeBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  WriteTraceLogF("ScanType.SetLong(%d)", value);
  if (i != 0 || !Sources(tag, false).Known()) return tag.RuleSetLong(i, value);
  if (!Offers(tag.Tag(), value)) return;
  const int32_t before = GetLong(tag, i);
  if (!ApplyScanType(tag, value)) return;
  // What is kept is the value read back, not the one asked for. Setting the flatbed during a
  // manual-feed scan stores the flatbed place, but the reading is the feeder, and so the feeder is
  // kept.
  const int32_t now = GetLong(tag, i);
  if (now != before) NoticeC(tag);
  tag.BaseSetLong(i, now);
}

void ScanTypeBehaviourC::RestoreValue(CatalogueTagI& tag) {
  if (!Sources(tag, false).Known()) return tag.RuleRestore();
  const int32_t before = GetLong(tag, 0);
  // The stored copy is watched here because GetLong does not look at it: only the copy shows
  // whether the restore brought a different value.
  const int32_t stored = tag.BaseGetLong(0);
  tag.BaseRestore();
  // A restored value of its own is written through to DocumentPlace and ScanningSide.
  if (tag.BaseGetLong(0) != stored) ApplyScanType(tag, tag.BaseGetLong(0));
  // If the restore left the copy as it was, DocumentPlace and ScanningSide have the last word and
  // the copy is refreshed from them.
  const int32_t now = GetLong(tag, 0);
  if (now != before) NoticeC(tag);
  tag.BaseSetLong(0, now);
}

bool ScanTypeBehaviourC::IsPanelAvailable(const CatalogueTagI& tag) const { return PanelShows(tag); }

int32_t ScanTypeBehaviourC::GetEffectiveScanType(const OxaDriverC& driver) {
  const SDKTagBaseC* const scanType = driver.FindTagByName("ScanType");
  const SDKTagBaseC* const feed = driver.FindTagByName("ManualFeedEx");
  const int32_t value = scanType ? scanType->GetLong(0) : kScanTypeAuto;
  // Manual feed turns automatic and flatbed into the feeder whether or not a scan runs, while
  // GetLong does so only on the scan thread. Feeder and duplex values pass unchanged. A missing
  // ManualFeedEx counts as off, a missing ScanType as automatic.
  if ((value == kScanTypeAuto || value == kScanTypeFlatbed) && feed && feed->GetLong(0) != 0) return kScanTypeFeeder;
  return value;
}

void ScanTypeBehaviourC::SetLongKeepManual(OxaDriverC& driver, int32_t i, int32_t value) {
  SDKTagBaseC* const scanType = driver.FindTagByName("ScanType");
  if (!scanType) return;
  SDKTagBaseC* const feed = driver.FindTagByName("ManualFeedEx");
  const int32_t current = scanType->GetLong(0);
  // The test matches GetEffectiveScanType: here the caller sees the feeder although ScanType holds
  // automatic or flatbed. Asking for the feeder therefore asks for what is already in force.
  if ((current == kScanTypeAuto || current == kScanTypeFlatbed) && feed && feed->GetLong(0) != 0) {
    if (value == kScanTypeFeeder) return;
    // With manual feed left on, the effective type would still be the feeder after the flatbed was
    // set.
    if (value == kScanTypeFlatbed) feed->SetLong(0, kFeedStandard);
  }
  scanType->SetLong(i, value);
}

void ScanTypeBehaviourC::FollowStoredValue(OxaDriverC& driver) {
  auto* const tag = dynamic_cast<CatalogueTagI*>(driver.Tags().Find("ScanType"));
  if (!tag || !Sources(*tag, false).Known()) return;
  const int32_t stored = tag->BaseGetLong(0);
  // The opposite direction to KeepScanType: here the stored copy wins and the source tags are made
  // to follow it. If both already agree, nothing is set.
  if (stored == tag->Tag().GetLongRaw(0)) return;
  // The busy scope lasts until the function returns, so it covers the source sets as well as the
  // final store.
  SDKTagBusyScopeC busy(&driver);
  ApplyScanType(*tag, stored);
  // Stores the reading that results, so the copy matches the source tags even if one of them did
  // not take the value.
  tag->BaseSetLong(0, tag->Tag().GetLongRaw(0));
}

// ---- TWAIN views ----

bool TwainScanTypeAutoBehaviourC::ResetAllToDefault(CatalogueTagI& tag) {
  // With known sources the view reads its value from other tags, so nothing is reset here and the
  // call only answers whether a tag is busy. The three resets below work the same way.
  return Sources(tag, false).Known() ? tag.Driver().IsTagBusy() : tag.BaseResetAll();
}

bool TwainDocumentPlaceBehaviourC::ResetAllToDefault(CatalogueTagI& tag) {
  return Sources(tag, false).Known() ? tag.Driver().IsTagBusy() : tag.BaseResetAll();
}

bool TagReadPageBehaviourC::ResetAllToDefault(CatalogueTagI& tag) {
  return Sources(tag, true).Known() ? tag.Driver().IsTagBusy() : tag.BaseResetAll();
}

bool ScanSideBehaviourC::ResetAllToDefault(CatalogueTagI& tag) {
  return Sources(tag, false).Known() ? tag.Driver().IsTagBusy() : tag.BaseResetAll();
}

SDKChoicePtrC TwainScanTypeAutoBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.RuleChoices();
  return s.Both() ? ListOf(tag, {0, 1}) : ListOf(tag, {0});
}

int32_t TwainScanTypeAutoBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.RuleGetLong(i);
  // On a device with one source the answer is 0 even while DocumentPlace holds automatic, in line
  // with the single choice offered.
  if (!s.Both()) return 0;
  return tag.LongOf("DocumentPlace") == kPlaceAuto ? 1 : 0;
}

void TwainScanTypeAutoBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (!Sources(tag, false).Known()) return tag.RuleSetLong(i, value);
  if (value == 1) {
    Set(tag, "DocumentPlace", kPlaceAuto);
  } else if (value == 0 && tag.LongOf("DocumentPlace") == kPlaceAuto) {
    // Switching automatic off has to name a source, and the feeder is taken. A place already on
    // the flatbed or feeder stays, so a 0 does not undo an explicit choice.
    Set(tag, "DocumentPlace", kPlaceFeeder);
  }
}

SDKChoicePtrC TwainDocumentPlaceBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.RuleChoices();
  if (s.Both()) return ListOf(tag, {kPlaceAuto, kPlaceFlatbed, kPlaceFeeder});
  if (s.flatbed) return ListOf(tag, {kPlaceFlatbed});
  return ListOf(tag, {s.feeder ? kPlaceFeeder : kPlaceAuto});
}

int32_t TwainDocumentPlaceBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.RuleGetLong(i);
  const int32_t place = tag.LongOf("DocumentPlace");
  // An automatic place on a device with one source is reported as that source, since the list
  // above does not offer automatic there. With both sources it stays automatic.
  if (place != kPlaceAuto) return place;
  if (!s.flatbed) return kPlaceFeeder;
  if (!s.feeder) return kPlaceFlatbed;
  return kPlaceAuto;
}

void TwainDocumentPlaceBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (!Sources(tag, false).Known()) return tag.RuleSetLong(i, value);
  Set(tag, "DocumentPlace", value);
}

// ---- TagReadPage ----

bool TagReadPageBehaviourC::IsAvailable(const CatalogueTagI& tag) const { return tag.LongOf("TwainScanMode") == 0; }

int32_t TagReadPageBehaviourC::GetDisabledValue(const CatalogueTagI& tag) const {
  // While the tag is disabled only the side order shows: 1 under ReverseScanType, otherwise 0.
  return tag.LongOf("ReverseScanType") != 0 ? 1 : 0;
}

SDKChoicePtrC TagReadPageBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, true);
  if (!s.Known()) return tag.RuleChoices();
  const bool blankSkip = TagAvailable(tag, "TagBlankSkip");
  // A back-first reading needs ReverseScanType, which a model may not have.
  SDKTagBaseC* const reverse = tag.Find("ReverseScanType");
  // The tag must exist, be available and offer 1; otherwise SetLong could not carry out a
  // back-first value from this list.
  const bool backFirst = reverse && reverse->IsAvailable() && Offers(*reverse, 1);
  std::vector<SDKLongC> values;
  if (s.flatbed) {
    if (s.feeder) {
      values.push_back(kReadAuto);
      if (s.Has(kCapsDuplex | kCapsBackOnly)) values.push_back(kReadAuto | kReadBackFirst);
    }
    values.push_back(kReadFlatbed);
  }
  // A one-sided feeder with blank skip lists 0 and 4. A duplex one lists 0, 4, 2 and 6, followed
  // by 3 and 1 where the device and ReverseScanType allow them. The texts are fetched by index, so
  // this order is what the user sees.
  if (s.feeder) {
    values.push_back(0);
    if (s.Duplex()) {
      if (blankSkip) values.push_back(kReadBlankSkip);
      values.push_back(kReadDuplex);
      if (blankSkip) values.push_back(kReadDuplex | kReadBlankSkip);
      // The skip delivers a sheet's sides front first: not with the back-first reading.
      if (s.Has(kCapsBackFirstDuplex) && backFirst) values.push_back(kReadDuplex | kReadBackFirst);
      if (s.Has(kCapsBackOnly) && backFirst) values.push_back(kReadBackFirst);
    } else if (blankSkip) {
      values.push_back(kReadBlankSkip);
    }
  }
  return ListOf(tag, values);
}

int32_t TagReadPageBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  const SourcesC s = Sources(tag, true);
  if (!s.Known()) return tag.RuleGetLong(i);
  // ScanType says how many sides of a sheet are read and delivered (the scan engine and the
  // application count them by it), TagBlankSkip whether blank sheets are skipped.
  const int32_t skip = tag.LongOf("TagBlankSkip") != 0 ? kReadBlankSkip : 0;
  int32_t value;
  switch (tag.LongOf("ScanType")) {
    case kScanTypeAuto:
      // With one source, an automatic ScanType reads like a plain feeder scan: 0, or 4 with the
      // blank skip.
      value = (s.Both() ? kReadAuto : 0) | skip;
      break;
    case kScanTypeFlatbed:
      value = kReadFlatbed;
      break;
    case kScanTypeFeederDuplex:
      value = kReadDuplex | skip;
      break;
    default:
      value = skip;
      break;
  }
  // The side order is added last as a single bit: a duplex scan with skip is 2 | 4 = 6, and
  // reversed it becomes 7.
  return tag.LongOf("ReverseScanType") != 0 ? (value | kReadBackFirst) : value;
}

void TagReadPageBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (!Sources(tag, true).Known()) return tag.RuleSetLong(i, value);
  if (!Offers(tag.Tag(), value)) return;
  // A set that keeps what the view reads changes nothing behind it.
  const int32_t before = GetLong(tag, i);
  if (value == before) return;
  Set(tag, "ReverseScanType", value & kReadBackFirst);
  // Values with none of the bits tested below, such as 0, 1, 4 and 5, are one-sided feeder scans.
  // For 6, bit 2 selects the duplex feeder and bit 4 switches the skip on afterwards; for 33,
  // ReverseScanType becomes 1 and ScanType automatic.
  int32_t scanType = kScanTypeFeeder;
  if (value & kReadAuto) {
    scanType = kScanTypeAuto;
  } else if (value & kReadFlatbed) {
    scanType = kScanTypeFlatbed;
  } else if (value & kReadDuplex) {
    scanType = kScanTypeFeederDuplex;
  }
  // The skip goes off before the two-sided scan comes, and comes on after the one-sided scan.
  if ((value & kReadBlankSkip) == 0) Set(tag, "TagBlankSkip", 0);
  Set(tag, "ScanType", scanType);
  if ((value & kReadBlankSkip) != 0) Set(tag, "TagBlankSkip", 1);
  // Read back after the whole sequence, so nothing is pushed if the tags behind the view did not
  // take the change.
  if (GetLong(tag, i) != before) PushReadPage(tag);
}

const char* TagReadPageBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  return LabelOf(tag, kReadPageLabels, std::size(kReadPageLabels), ChoiceAt(tag, k));
}

bool TagReadPageBehaviourC::IsPanelAvailable(const CatalogueTagI& tag) const { return PanelShows(tag); }

// ---- ScanSide ----

bool ScanSideBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  if (Sources(tag, false).Both()) return true;
  return tag.LongOf("TwainScanMode") == 0;
}

int32_t ScanSideBehaviourC::GetDisabledValue(const CatalogueTagI& tag) const {
  // The spread setting outranks the sources: with it on, the disabled tag reads as folio even on a
  // flatbed device.
  if (tag.LongOf("TagSpreadSize") != 0) return kSideFolio;
  const SourcesC s = Sources(tag, false);
  if (s.Both()) return kSideAuto;
  return s.flatbed ? kSideFlatbed : kSideSimplex;
}

SDKChoicePtrC ScanSideBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.RuleChoices();
  // The model's support flag is asked, not the tag's present availability as in TagReadPage, so
  // the skip choices stay in the list while TagBlankSkip is unavailable.
  const bool blankSkip = tag.Members().m_BlankSkipSupported != 0;
  std::vector<SDKLongC> values;
  if (s.flatbed) {
    if (s.feeder) values.push_back(kSideAuto);
    values.push_back(kSideFlatbed);
  }
  if (s.feeder) {
    values.push_back(kSideSimplex);
    // With any other TwainScanMode the feeder is offered one-sided only: a device with both
    // sources then lists automatic, flatbed and simplex.
    if (tag.LongOf("TwainScanMode") == 0) {
      if (s.Duplex()) {
        if (blankSkip) values.push_back(kSideSkipSimplex);
        values.push_back(kSideDuplex);
        if (blankSkip) values.push_back(kSideSkipDuplex);
        if (TagAvailable(tag, "TagSpreadSize")) values.push_back(kSideFolio);
      } else if (blankSkip) {
        values.push_back(kSideSkipSimplex);
      }
    }
  }
  return ListOf(tag, values);
}

int32_t ScanSideBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.RuleGetLong(i);
  const int32_t scanType = tag.LongOf("ScanType");
  // Automatic needs both sources. With a single one the value falls through to the one-sided
  // answers at the end.
  if (scanType == kScanTypeAuto && s.Both()) return kSideAuto;
  if (scanType == kScanTypeFlatbed) return kSideFlatbed;
  const bool skip = tag.LongOf("TagBlankSkip") != 0;
  if (scanType == kScanTypeFeederDuplex) return skip ? kSideSkipDuplex : kSideDuplex;
  // Folio is a one-sided feeder scan with the spread on, so the duplex test has to come before it.
  // It also wins over the blank skip if both are on.
  if (tag.LongOf("TagSpreadSize") != 0) return kSideFolio;
  return skip ? kSideSkipSimplex : kSideSimplex;
}

void ScanSideBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (!Sources(tag, false).Known()) return tag.RuleSetLong(i, value);
  if (!Offers(tag.Tag(), value)) return;
  const int32_t before = GetLong(tag, i);
  if (value == before) return;
  // Each row gives the full combination behind one side, so switches left over from the previous
  // side are cleared as well. A new side needs a row here, an entry in GetChoices and a matching
  // answer in GetLong.
  struct TargetC {
    int32_t side;
    int32_t scanType;
    int32_t spreadSize;
    int32_t blankSkip;
  };
  static constexpr TargetC kTargets[] = {
      {.side = kSideSimplex, .scanType = kScanTypeFeeder, .spreadSize = 0, .blankSkip = 0},
      {.side = kSideDuplex, .scanType = kScanTypeFeederDuplex, .spreadSize = 0, .blankSkip = 0},
      {.side = kSideSkipSimplex, .scanType = kScanTypeFeeder, .spreadSize = 0, .blankSkip = 1},
      {.side = kSideSkipDuplex, .scanType = kScanTypeFeederDuplex, .spreadSize = 0, .blankSkip = 1},
      {.side = kSideFolio, .scanType = kScanTypeFeeder, .spreadSize = 1, .blankSkip = 0},
      {.side = kSideFlatbed, .scanType = kScanTypeFlatbed, .spreadSize = 0, .blankSkip = 0},
      {.side = kSideAuto, .scanType = kScanTypeAuto, .spreadSize = 0, .blankSkip = 0},
  };
  for (const TargetC& target : kTargets) {
    if (target.side != value) continue;
    // The skip goes off before a two-sided scan comes.
    if (!target.blankSkip) Set(tag, "TagBlankSkip", 0);
    // Going from 6 to folio, the skip is already off here, ScanType becomes the one-sided feeder,
    // and the spread comes on last. Going from folio to 4, ScanType stays the feeder, the spread
    // goes off and then the skip comes on.
    Set(tag, "ScanType", target.scanType);
    // The one switched on comes last, so that the other is off when it looks.
    if (target.spreadSize) {
      Set(tag, "TagBlankSkip", 0);
      Set(tag, "TagSpreadSize", 1);
    } else {
      Set(tag, "TagSpreadSize", 0);
      Set(tag, "TagBlankSkip", target.blankSkip);
    }
    break;
  }
  // Compared once the whole row is set, so the values passed through on the way cause no push from
  // here.
  if (GetLong(tag, i) != before) PushReadPage(tag);
  tag.Driver().GetTagSetResult(true);
}

const char* ScanSideBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  const int32_t value = ChoiceAt(tag, k);
  if (value == kSideSimplex) {
    // Without duplex there is no second kind of feeder scan to tell it from, so the choice is
    // named after the source.
    return SDKStdTranslate(&tag.Driver(), Sources(tag, false).Duplex() ? "Simplex" : "Feeder");
  }
  return LabelOf(tag, kScanSideLabels, std::size(kScanSideLabels), value);
}

void ScanSideBehaviourC::RestoreValue(CatalogueTagI& tag) {
  const int32_t before = GetLong(tag, 0);
  // With known sources the reading comes from ScanType, TagBlankSkip and TagSpreadSize, so a push
  // depends on whether those read differently, not on the restored value itself.
  tag.BaseRestore();
  if (GetLong(tag, 0) != before) PushReadPage(tag);
}

bool ScanSideBehaviourC::IsPanelAvailable(const CatalogueTagI& tag) const { return PanelShows(tag); }
