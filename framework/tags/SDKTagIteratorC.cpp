// Element accessor: pinned reads and the walk over every element.
#include "framework/tags/SDKTagIteratorC.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/tags/SDKTagRegistryC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/SDKWindowCursorC.h"

namespace {

// Dimension tags whose values are put back when the accessor is done, on every path.
class SavedTagsC {
 public:
  SavedTagsC() = default;
  SavedTagsC(const SavedTagsC&) = delete;
  SavedTagsC& operator=(const SavedTagsC&) = delete;
  ~SavedTagsC() {
    for (int n = m_Count - 1; n >= 0; --n) {
      try {
        m_Tags[n]->SetLong(0, m_Values[n]);
      } catch (...) {
        // A dimension tag refusing its own previous value has nothing else to go back to.
      }
    }
  }

  void Save(SDKTagBaseC* tag) {
    m_Values[m_Count] = tag->GetLong(0);
    m_Tags[m_Count++] = tag;
  }
  int32_t Value(int n) const { return m_Values[n]; }

 private:
  SDKTagBaseC* m_Tags[SDKTagBaseC::kMaxDimensions + 1] = {};
  int32_t m_Values[SDKTagBaseC::kMaxDimensions + 1] = {};
  int m_Count = 0;
};

// The values a dimension tag offers now: an application may have narrowed them since the
// tag's layout was made.
std::vector<int32_t> ChoiceValues(SDKTagBaseC* dimensionTag) {
  const SDKChoicePtrC choices = dimensionTag->GetChoices();
  const int32_t count = choices ? choices->GetCount() : 0;
  if (count <= 0) IsisThrow(ERR_BAD_ARGUMENT);
  std::vector<int32_t> values(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) values[static_cast<size_t>(k)] = choices->GetLong(k);
  return values;
}

}  // namespace

SDKTagIteratorC::SDKTagIteratorC(SDKTagBaseC* tag, int32_t valueNumber)
    : m_Registry(nullptr), m_Tag(tag), m_ValueNumber(valueNumber), m_Mode(valueNumber < 0 ? kWalkAll : 0) {}

SDKTagIteratorC::SDKTagIteratorC(SDKTagBaseC* tag, int32_t valueNumber, int32_t mode,
                                 const int32_t* pinned, SDKTagRegistryC* registry)
    : m_Registry(registry), m_Tag(tag), m_ValueNumber(valueNumber), m_Mode(mode < 0 ? kWalkAll : mode) {
  const int32_t n = std::min(std::max(mode, 0), SDKTagBaseC::kMaxDimensions);
  for (int32_t k = 0; k < n; ++k) m_Pinned[k] = pinned ? pinned[k] : 0;
}

void SDKTagIteratorC::Pinned(const std::function<void()>& access) {
  const int32_t m = std::min(m_Tag->GetDimensionCount(), std::min(m_Mode, SDKTagBaseC::kMaxDimensions));
  // The scan thread's cached values stay on: they are kept per window, and moving another dimension
  // tag stores a value, which ends them.
  const SDKWindowCursorC cursor(m_Tag->GetRegistry());
  SavedTagsC saved;
  for (int32_t k = 0; k < m; ++k) saved.Save(m_Tag->GetDimensionEntry(k).m_Tag);
  if (m_Tag->HasSubWindowFlag() && m_Tag->GetSubWindowTag()) saved.Save(m_Tag->GetSubWindowTag());
  for (int32_t k = 0; k < m; ++k) m_Tag->GetDimensionEntry(k).m_Tag->SetLong(0, m_Pinned[k]);
  access();
}

int32_t SDKTagIteratorC::GetLong(int32_t i) {
  int32_t value = 0;
  Pinned([&] { value = m_Tag->GetLong(i); });
  return value;
}

SDKRatC SDKTagIteratorC::GetRat(int32_t i) {
  SDKRatC value;
  Pinned([&] { m_Tag->GetRat(i).CopyTo(value); });
  return SDKRatC::Raw(value.m_Num, value.m_Den);
}

int32_t SDKTagIteratorC::GetLongAt() { return GetLong(std::max(m_ValueNumber, 0)); }

int32_t SDKTagIteratorC::GetRatAsLong() {
  return static_cast<int32_t>(static_cast<long>(GetRat(std::max(m_ValueNumber, 0))));
}

SDKRatC SDKTagIteratorC::GetRatAt() { return GetRat(std::max(m_ValueNumber, 0)); }

void SDKTagIteratorC::Walk(const std::function<void()>& visit) {
  if (m_Mode != kWalkAll) {
    Pinned(visit);
    return;
  }
  const int32_t n = m_Tag->GetDimensionCount();
  if (n == 0) {
    visit();
    return;
  }
  const SDKWindowCursorC cursor(m_Tag->GetRegistry());
  SavedTagsC saved;
  SDKTagBaseC* tags[SDKTagBaseC::kMaxDimensions];
  std::vector<int32_t> values[SDKTagBaseC::kMaxDimensions];
  size_t positions[SDKTagBaseC::kMaxDimensions] = {};
  for (int32_t k = 0; k < n; ++k) {
    tags[k] = m_Tag->GetDimensionEntry(k).m_Tag;
    saved.Save(tags[k]);
  }
  // A dimension starts over at its first value, with its choices as they are at that moment.
  const auto start = [&](int32_t k) {
    values[k] = ChoiceValues(tags[k]);
    positions[k] = 0;
    tags[k]->SetLong(0, values[k][0]);
  };
  for (int32_t k = 0; k < n; ++k) start(k);
  // An odometer whose last dimension turns fastest; a dimension that has run through its
  // choices goes back to its saved value and carries to the one before.
  for (;;) {
    visit();
    int32_t k = n - 1;
    while (++positions[k] >= values[k].size()) {
      tags[k]->SetLong(0, saved.Value(k));
      if (k == 0) return;
      --k;
    }
    tags[k]->SetLong(0, values[k][positions[k]]);
    for (int32_t j = k + 1; j < n; ++j) start(j);
  }
}

void SDKTagIteratorC::ForEach() {
  Walk([this] { m_Tag->ResetToDefault(); });
}

std::string SDKTagIteratorC::ElementKey() const {
  std::string key = m_Tag->GetName();
  const int32_t n = m_Tag->GetDimensionCount();
  for (int32_t k = 0; k < n; ++k) {
    char part[16] = "(";
    const std::to_chars_result end =
        std::to_chars(part + 1, part + sizeof part - 1, m_Tag->GetDimensionEntry(k).m_Tag->GetLong(0));
    *end.ptr = ')';
    key.append(part, end.ptr + 1);
  }
  return key;
}
