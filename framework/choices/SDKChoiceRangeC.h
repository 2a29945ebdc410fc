#pragma once
// A range minimum .. maximum with a step (step 0: 1201 equally spaced points). Ranges are never
// expanded, unless modifications apply: then a rational list of the surviving values (fewer than
// 64,000) replaces the range and answers every item operation.

#include <memory>

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/choices/SDKChoiceListC.h"

class SDKChoiceRangeC final : public SDKChoiceBaseC {
 public:
  static constexpr int32_t kStepZeroCount = 1201;
  static constexpr int32_t kMaxExpanded = 64000;

  // manager: a CNodeListManager<SDKRatC> or null.
  SDKChoiceRangeC(const SDKRatC& minimum, const SDKRatC& maximum, const SDKRatC& step,
                  const SDKRatC& defaultValue, int32_t defaultCount,
                  const CBaseChoiceManager* manager);

  int32_t GetCount() const override;
  uint32_t GetFlags() const override;
  SDKRatC GetRat(int32_t k) const override;
  int32_t GetLong(int32_t k) const override;        // integer quotient of GetRat(k)
  SDKRatC GetRatDefault(int32_t i) const override;
  int32_t GetLongDefault(int32_t i) const override; // integer quotient
  // The range's own default count, also once modified: modifications change which values are
  // offered, not how many values a tag holds.
  int32_t GetDefaultCount() const override { return m_DefaultCount; }
  void ApplyModifications(const CBaseChoiceManager* manager) override;
  bool IsRangeList() const override { return true; }

  bool IsReplaced() const noexcept { return m_List != nullptr; }
  const SDKRatC& GetMinimum() const noexcept { return m_Minimum; }
  const SDKRatC& GetMaximum() const noexcept { return m_Maximum; }
  const SDKRatC& GetStep() const noexcept { return m_Step; }

 private:
  int32_t RangeCount() const noexcept;
  SDKRatC RangeItem(int32_t entry) const noexcept;

  SDKRatC m_Minimum;
  SDKRatC m_Maximum;
  SDKRatC m_Step;
  SDKRatC m_Default;
  int32_t m_DefaultCount;
  std::unique_ptr<SDKChoiceListRatC> m_List;
};
