#pragma once
// What the behaviours of the document source, side, orientation and feeding tags share: the
// device's document sources (capability 11100), list choice sets, writes to the other tags of the
// group and the two change notices (B: the preference selection is cleared; C: B, then the
// read-page setting goes to the scan panel).

#include <cstdint>
#include <vector>

#include "driver/tags/CatalogueTagC.h"
#include "framework/stdtags/SDKStdTagC.h"

namespace sourcefeed {

// Bits of capability 11100 beyond the two sources.
inline constexpr int32_t kCapsDuplex = 1 << 7;
inline constexpr int32_t kCapsBackFirstDuplex = 1 << 8;
inline constexpr int32_t kCapsBackOnly = 1 << 9;
inline constexpr int32_t kCapsFeederAlignment = 1 << 4;
inline constexpr int32_t kCapsSeparationButton = 1 << 13;
inline constexpr int32_t kCapsPanelFeeding = 1 << 14;
inline constexpr int32_t kCapsAutomaticFeeding = 1 << 15;

// DocumentPlace.
inline constexpr int32_t kPlaceAuto = 0;
inline constexpr int32_t kPlaceFlatbed = 1;
inline constexpr int32_t kPlaceFeeder = 2;

// ScanType (1300).
inline constexpr int32_t kScanTypeAuto = 0;
inline constexpr int32_t kScanTypeFlatbed = 2;
inline constexpr int32_t kScanTypeFeeder = 3;
inline constexpr int32_t kScanTypeFeederDuplex = 4;

// ManualFeedEx and FeedOption.
inline constexpr int32_t kFeedStandard = 0;
inline constexpr int32_t kFeedManual = 1;
inline constexpr int32_t kFeedPanel = 2;
inline constexpr int32_t kFeedAutomatic = 3;

struct SourcesC {
  bool feeder = false;
  bool flatbed = false;
  int32_t caps = 0;
  // Capability 11100 is there once the device's capability set is chosen; until then the rows' own
  // rules stand, and the start settles the values.
  bool Known() const { return caps != 0; }
  bool Both() const { return feeder && flatbed; }
  bool Has(int32_t bits) const { return (caps & bits) == bits; }
  bool Duplex() const { return Has(kCapsDuplex); }
};

inline SourcesC Sources(const CatalogueTagI& tag, bool checkSpreadSize) {
  SourcesC s;
  s.caps = tag.Driver().GetDocumentSources(&s.feeder, &s.flatbed, checkSpreadSize);
  return s;
}

// A list set whose default is its first value.
inline SDKChoicePtrC ListOf(const CatalogueTagI& tag, const std::vector<SDKLongC>& values) {
  const int32_t first = values.empty() ? 0 : static_cast<int32_t>(values.front());
  return SDKStdOwnedList(values, first, tag.ChoiceManager());
}

inline bool Offers(const SDKTagBaseC& tag, int32_t value) {
  const SDKChoicePtrC choices = tag.GetChoices();
  return choices && SDKStdOffers(choices.Get(), value);
}

// Another tag of the group through its own setter (its availability applies).
inline void Set(const CatalogueTagI& tag, const char* name, int32_t value) {
  if (SDKTagBaseC* const other = tag.Find(name)) other->SetLong(0, value);
}

// The raw value of another tag (what its class stores, before availability and choices).
inline int32_t RawOf(const CatalogueTagI& tag, const char* name) {
  SDKTagBaseC* const other = tag.Find(name);
  return other ? other->GetLongRaw(0) : 0;
}

inline bool TagAvailable(const CatalogueTagI& tag, const char* name) {
  SDKTagBaseC* const other = tag.Find(name);
  return other && other->IsAvailable();
}

void NoticeB(const CatalogueTagI& tag);
void NoticeC(const CatalogueTagI& tag);
// The read-page setting to the scan panel alone.
void PushReadPage(const CatalogueTagI& tag);

// The scan panel's kind (low four bits of its item 0), or -1 without a panel.
int32_t PanelKind(const CatalogueTagI& tag);

// The member block's document-source code from ScanType: 2 gives 1, 3 to 6 give 2, else 0.
void UpdateDocumentSourceCode(const CatalogueTagI& tag);

}  // namespace sourcefeed
