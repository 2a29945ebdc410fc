// The panel's content as the driver sends it, checked on the way in.
#include "makerlibs/vedavavi/PanelModel.h"

#include <algorithm>
#include <cstring>

#include "makerlibs/vedavavi/VedAvavi.h"

namespace vedavavi {

namespace {

// A choice list longer than any the driver has is refused rather than walked.
constexpr int32_t kMaxChoices = 512;
constexpr size_t kChoiceTextChars = sizeof(PanelChoiceEntry::Text);
// The group label the driver hands with an item is short; longer is cut.
constexpr size_t kLabelChars = 64;
constexpr uint32_t kFlagRangeOrChoices = 0x10;
constexpr uint32_t kFlagValue = 0x3;
constexpr uint32_t kFlagValueOnly = 0x4;

// Items whose block is a choice list; every other item's block is a range.
bool HasChoiceList(int32_t item) { return item == kScanSide || item == kPageSize; }

std::string BoundedText(const char* text, size_t limit) {
  if (!text) return {};
  return std::string(text, strnlen(text, limit));
}

}  // namespace

PanelModel& Model() {
  static PanelModel model;
  return model;
}

void PanelModel::MarkChanged(int32_t item) {
  if (std::find(changed.begin(), changed.end(), item) == changed.end()) changed.push_back(item);
}

bool PanelModel::CurrentDriver(DriverLink* out) {
  for (const DriverLink& link : drivers) {
    if (link.driver == served) {
      *out = link;
      return true;
    }
  }
  return false;
}

int32_t TakeItem(const PanelItemRecord* record) {
  if (!record || record->Size < static_cast<int32_t>(sizeof(PanelItemRecord))) return kErrBadValue;
  const int32_t id = record->ItemId;
  if (id < kStart || id > kStatusIconFirst + 3) return kErrBadValue;
  PanelItem incoming;
  if ((record->Flags & kFlagRangeOrChoices) && record->Range) {
    if (HasChoiceList(id)) {
      const auto* header = static_cast<const PanelChoiceHeader*>(record->Range);
      if (header->Count < 0 || header->Count > kMaxChoices) return kErrBadValue;
      const auto* entries = reinterpret_cast<const PanelChoiceEntry*>(header + 1);
      for (int32_t k = 0; k < header->Count; ++k) {
        incoming.choices.push_back({BoundedText(entries[k].Text, kChoiceTextChars), entries[k].Value});
      }
    } else {
      const auto* range = static_cast<const PanelRangeBlock*>(record->Range);
      if (range->Size != static_cast<int32_t>(sizeof(PanelRangeBlock))) return kErrBadValue;
      if (range->Present && range->Minimum < range->Maximum) {
        incoming.hasRange = true;
        incoming.minimum = range->Minimum;
        incoming.maximum = range->Maximum;
      }
    }
  }
  std::lock_guard guard(Model().lock);
  PanelItem& item = Model().items[id];
  if ((record->Flags & (kFlagValue | kFlagValueOnly)) && !Model().held.contains(id)) {
    item.hasValue = true;
    item.value = record->Value;
  }
  if (!(record->Flags & kFlagValueOnly)) {
    item.enabled = record->Enabled != 0;
    if (record->Data) item.label = BoundedText(static_cast<const char*>(record->Data), kLabelChars);
  }
  if (incoming.hasRange) {
    item.hasRange = true;
    item.minimum = incoming.minimum;
    item.maximum = incoming.maximum;
  }
  if (!incoming.choices.empty() || (HasChoiceList(id) && (record->Flags & kFlagRangeOrChoices))) {
    item.choices = std::move(incoming.choices);
  }
  return 0;
}

}  // namespace vedavavi
