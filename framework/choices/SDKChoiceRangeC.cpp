/*
 * Computes the items of a numeric range on demand and switches to an explicit list once
 * modifications apply. The constructor copies the bounds, step and default before it calls
 * ApplyModifications, which may fill m_List. From then on the count, flags, items and default come
 * from that list; until then RangeCount and RangeItem derive them from the bounds. The long
 * getters convert the rational results, so they work for both forms.
 */
#include "framework/choices/SDKChoiceRangeC.h"

#include <algorithm>
#include <limits>
#include <new>

#include "framework/SDKErrors.h"

namespace {

// Whole steps from the minimum to the maximum.
int32_t WholeSteps(const SDKRatC& minimum, const SDKRatC& maximum, const SDKRatC& step, int32_t stepZeroCount) {
  // A zero step stands for evenly spaced points, which have one gap fewer than points: 1201 points
  // make 1200 steps.
  if (step.m_Num == 0) return stepZeroCount - 1;
  const long steps = static_cast<long>((maximum - minimum) / step);
  return static_cast<int32_t>(std::clamp<long>(steps, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

SDKChoiceRangeC::SDKChoiceRangeC(const SDKRatC& minimum, const SDKRatC& maximum,
                                 const SDKRatC& step, const SDKRatC& defaultValue,
                                 int32_t defaultCount, const CBaseChoiceManager* manager)
    : m_DefaultCount(defaultCount) {
  minimum.CopyTo(m_Minimum);
  maximum.CopyTo(m_Maximum);
  step.CopyTo(m_Step);
  defaultValue.CopyTo(m_Default);
  ApplyModifications(manager);
}

int32_t SDKChoiceRangeC::RangeCount() const noexcept {
  if (m_Step.m_Num == 0) return kStepZeroCount;
  // From 0 to 10 with step 3 there are 3 whole steps and so 4 items, 0, 3, 6 and 9; the maximum is
  // not one of them.
  const long steps = static_cast<long>((m_Maximum - m_Minimum) / m_Step);
  const long count = steps + 1;
  // A maximum well below the minimum counts as an empty range: 10 to 0 with step 5 gives -2 + 1 =
  // -1, reported as 0.
  if (count < 0) return 0;
  if (count > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(count);
}

SDKRatC SDKChoiceRangeC::RangeItem(int32_t k) const noexcept {
  if (m_Step.m_Num == 0) {
    // Entry k lies k/1200 of the way along: from 0 to 12, entry 100 is 100/1200 * 12 = 1.
    return m_Minimum + SDKRatC(k, kStepZeroCount - 1) * (m_Maximum - m_Minimum);
  }
  // Whole-number ranges skip the rational arithmetic; k is widened first so that the product is
  // formed in 64 bits.
  if (m_Step.m_Den == 1 && m_Minimum.m_Den == 1) {
    return SDKRatC(static_cast<long>(int64_t{k} * m_Step.m_Num + m_Minimum.m_Num));
  }
  return m_Minimum + m_Step * SDKRatC(static_cast<long>(k));
}

int32_t SDKChoiceRangeC::GetCount() const { return m_List ? m_List->GetCount() : RangeCount(); }

uint32_t SDKChoiceRangeC::GetFlags() const { return m_List ? m_List->GetFlags() : SDK_CHOICE_RANGE; }

SDKRatC SDKChoiceRangeC::GetRat(int32_t k) const {
  if (m_List) return m_List->GetRat(k);
  // Answered before any counting. Once a list has replaced the range, the step index is refused by
  // the list instead.
  if (KindOf(k) == IndexKind::kStep) return m_Step;
  const int32_t count = RangeCount();
  switch (KindOf(k)) {
    case IndexKind::kFirst:
      return RangeItem(0);
    case IndexKind::kLast:
      // The count is capped at the largest int32; the last item is the last whole step all the same.
      return RangeItem(count == std::numeric_limits<int32_t>::max()
                           ? WholeSteps(m_Minimum, m_Maximum, m_Step, kStepZeroCount)
                           : count - 1);
    default:
      return RangeItem(EntryOf(k, count));
  }
}

int32_t SDKChoiceRangeC::GetLong(int32_t k) const { return static_cast<int32_t>(static_cast<long>(GetRat(k))); }

SDKRatC SDKChoiceRangeC::GetRatDefault(int32_t i) const {
  return m_List ? m_List->GetRatDefault(i) : m_Default;
}

int32_t SDKChoiceRangeC::GetLongDefault(int32_t i) const {
  return static_cast<int32_t>(static_cast<long>(GetRatDefault(i)));
}

void SDKChoiceRangeC::ApplyModifications(const CBaseChoiceManager* manager) {
  const auto* lists = dynamic_cast<const CNodeListManager<SDKRatC>*>(manager);
  // A range is replaced once at most; later calls leave the list as it is.
  if (!lists || m_List) return;
  const int32_t count = RangeCount();
  // Large ranges stay unmodified, because filtering means writing out every value: 63,999 items
  // are expanded, 64,000 are not.
  if (count <= 0 || count >= kMaxExpanded) return;
  const auto lock = lists->Lock();
  if (lists->IsEmptyLocked()) return;
  std::unique_ptr<SDKRatC[]> kept;
  try {
    kept.reset(new SDKRatC[count]);
  } catch (const std::bad_alloc&) {
    IsisThrow(ZIZ_ERR_NOMEM);
  }
  int32_t n = 0;
  bool hasDefault = false;
  for (int32_t k = 0; k < count; ++k) {
    const SDKRatC value = RangeItem(k);
    if (!lists->KeepsLocked(value)) continue;
    hasDefault = hasDefault || value == m_Default;
    value.CopyTo(kept[n++]);
  }
  // If nothing survives, the middle item is kept so that the set still offers a value. count is at
  // least 1 here, so the array has room for it.
  if (n == 0) {
    RangeItem(count / 2).CopyTo(kept[n++]);
    hasDefault = kept[0] == m_Default;
  }
  // The default must be one of the offered values: 0, 2, 4 with default 4 excluded falls back to
  // 0.
  if (!hasDefault) kept[0].CopyTo(m_Default);
  // The null manager keeps the list from filtering the values a second time.
  auto list = std::make_unique<SDKChoiceListRatC>(n, kept.get(), m_Default, nullptr);
  list->SetOwnsArray(true);
  // kept lets go only after the list has taken ownership, so the array is still freed if creating
  // the list throws, and is not deleted twice afterwards.
  kept.release();
  m_List = std::move(list);
}
