#include "driver/tags/behaviours/SourceBehaviours.h"

#include <vector>

#include "driver/core/OxaDriverC.h"
#include "driver/tags/CatalogueTagC.h"
#include "framework/stdtags/SDKStdTagC.h"

namespace {

constexpr int32_t kCapsDriverWord = 11100;
constexpr int32_t kCapsFlatbed = 1 << 0;
constexpr int32_t kCapsFeeder = 1 << 2;
constexpr int32_t kCapsDuplex = 1 << 7;

constexpr int32_t kPlaceAuto = 0;
constexpr int32_t kPlaceFlatbed = 1;
constexpr int32_t kPlaceFeeder = 2;

constexpr int32_t kScanTypeAuto = 0;
constexpr int32_t kScanTypeFlatbed = 2;
constexpr int32_t kScanTypeFeeder = 3;
constexpr int32_t kScanTypeDuplex = 4;

struct SourcesC {
  bool feeder = false;
  bool flatbed = false;
  int32_t caps = 0;
  // Capability 11100 is there once the device's capability set is chosen; until then the rows' own
  // rules stand, and the start settles the values.
  bool Known() const { return caps != 0; }
  bool Both() const { return feeder && flatbed; }
  bool Duplex() const { return (caps & kCapsDuplex) != 0; }
};

SourcesC Sources(const CatalogueTagI& tag, bool checkSpreadSize) {
  SourcesC s;
  s.caps = tag.Driver().GetDocumentSources(&s.feeder, &s.flatbed, checkSpreadSize);
  return s;
}

SDKChoicePtrC ListOf(const CatalogueTagI& tag, const std::vector<SDKLongC>& values) {
  const int32_t first = values.empty() ? 0 : static_cast<int32_t>(values.front());
  return SDKStdOwnedList(values, first, tag.ChoiceManager());
}

bool Offers(const SDKTagBaseC& tag, int32_t value) {
  const SDKChoicePtrC choices = tag.GetChoices();
  if (!choices) return false;
  for (int32_t k = 0; k < choices->GetCount(); ++k) {
    if (choices->GetLong(k) == value) return true;
  }
  return false;
}

void Set(const CatalogueTagI& tag, const char* name, int32_t value) {
  if (SDKTagBaseC* const other = tag.Find(name)) other->SetLong(0, value);
}

}  // namespace

int32_t OxaDriverC::GetDocumentSources(bool* feeder, bool* flatbed, bool checkSpreadSize) {
  const int32_t caps = GetCapsLong(kCapsDriverWord, 0);
  bool hasFlatbed = (caps & kCapsFlatbed) != 0;
  if (hasFlatbed && checkSpreadSize) {
    SDKTagBaseC* const spread = Tags().Find("TagSpreadSize");
    if (spread && spread->GetLong(0) != 0) hasFlatbed = false;
  }
  if (feeder) *feeder = (caps & kCapsFeeder) != 0;
  if (flatbed) *flatbed = hasFlatbed;
  return caps;
}

// ---- DocumentPlace ----

SDKChoicePtrC DocumentPlaceBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.RuleChoices();
  std::vector<SDKLongC> values{kPlaceAuto};
  if (s.flatbed) values.push_back(kPlaceFlatbed);
  if (s.feeder) values.push_back(kPlaceFeeder);
  return ListOf(tag, values);
}

void DocumentPlaceBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (Offers(tag.Tag(), value)) tag.RuleSetLong(i, value);
}

// ---- ScanningSide ----

bool ScanningSideBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.RuleAvailable();
  if (!s.feeder) return false;
  if (!s.flatbed) return true;
  return tag.LongOf("DocumentPlace") == kPlaceFeeder;
}

SDKChoicePtrC ScanningSideBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.RuleChoices();
  if (s.Duplex() && tag.LongOf("DocumentPlace") == kPlaceFeeder) return ListOf(tag, {0, 1});
  return ListOf(tag, {0});
}

void ScanningSideBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (Offers(tag.Tag(), value)) tag.RuleSetLong(i, value);
}

// ---- ScanType ----

bool ScanTypeBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  OxaDriverC& driver = tag.Driver();
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.BaseAvailable();
  if (s.Both() || driver.IsIsisMode()) return true;
  SDKTagBaseC* const twain = tag.Find("TwainScanMode");
  return !twain || twain->GetLongRaw(0) == 0;
}

SDKChoicePtrC ScanTypeBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SourcesC s = Sources(tag, false);
  if (!s.Known()) return tag.BaseChoices();
  std::vector<SDKLongC> values{kScanTypeAuto};
  if (s.flatbed) values.push_back(kScanTypeFlatbed);
  if (s.feeder) {
    values.push_back(kScanTypeFeeder);
    SDKTagBaseC* const twain = tag.Find("TwainScanMode");
    if (s.Duplex() && (tag.Driver().IsIsisMode() || !twain || twain->GetLongRaw(0) == 0)) {
      values.push_back(kScanTypeDuplex);
    }
  }
  return ListOf(tag, values);
}

void ScanTypeBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (!Sources(tag, false).Known()) return tag.RuleSetLong(i, value);
  if (!Offers(tag.Tag(), value)) return;
  switch (value) {
    case kScanTypeAuto:
      Set(tag, "ScanningSide", 0);
      Set(tag, "DocumentPlace", kPlaceAuto);
      break;
    case kScanTypeFlatbed:
      Set(tag, "ScanningSide", 0);
      Set(tag, "DocumentPlace", kPlaceFlatbed);
      break;
    case kScanTypeFeeder:
      Set(tag, "DocumentPlace", kPlaceFeeder);
      Set(tag, "ScanningSide", 0);
      break;
    case kScanTypeDuplex:
      Set(tag, "DocumentPlace", kPlaceFeeder);
      Set(tag, "ScanningSide", 1);
      break;
    default:
      return;
  }
  tag.RuleSetLong(i, value);
}

// ---- TWAIN views ----

bool TwainScanTypeAutoBehaviourC::ResetAllToDefault(CatalogueTagI& tag) {
  return Sources(tag, false).Known() ? tag.Driver().IsTagBusy() : tag.BaseResetAll();
}

bool TwainDocumentPlaceBehaviourC::ResetAllToDefault(CatalogueTagI& tag) {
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
  if (!s.Both()) return 0;
  return tag.LongOf("DocumentPlace") == kPlaceAuto ? 1 : 0;
}

void TwainScanTypeAutoBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (!Sources(tag, false).Known()) return tag.RuleSetLong(i, value);
  if (value == 1) {
    Set(tag, "DocumentPlace", kPlaceAuto);
  } else if (value == 0 && tag.LongOf("DocumentPlace") == kPlaceAuto) {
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
  if (place != kPlaceAuto) return place;
  if (!s.flatbed) return kPlaceFeeder;
  if (!s.feeder) return kPlaceFlatbed;
  return kPlaceAuto;
}

void TwainDocumentPlaceBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (!Sources(tag, false).Known()) return tag.RuleSetLong(i, value);
  Set(tag, "DocumentPlace", value);
}
