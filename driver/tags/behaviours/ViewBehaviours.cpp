/*
 * Works out view values from other tags on each read and turns a set into sets of those tags, so
 * the views keep no value themselves. A missing GammaFactor or viewed tag reads as 0, and a set
 * without it does nothing.
 */
#include "driver/tags/behaviours/ViewBehaviours.h"

#include "driver/core/OxaDriverC.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/behaviours/AreaBehaviours.h"
#include "framework/SDKErrors.h"
#include "framework/tags/SDKTagIteratorC.h"

int32_t FactorTenthsBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  SDKTagBaseC* const factor = tag.Find("GammaFactor");
  if (!factor) return 0;
  const SDKRatC r = factor->GetRat(i);
  // The product is taken in 64 bits so that a large numerator cannot overflow. A factor of 9/4
  // gives 90 / 4, cut to 22; a zero denominator gives 0 instead of a division by zero.
  return r.m_Den == 0 ? 0 : static_cast<int32_t>(int64_t{r.m_Num} * 10 / r.m_Den);
}

void FactorTenthsBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (SDKTagBaseC* const factor = tag.Find("GammaFactor")) factor->SetRat(i, SDKRatC(value, 10));
}

int32_t MarginLengthBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  return tag.LongOf("Margin") == 0 ? 0 : tag.LongOf("Marginmm");
}

void MarginLengthBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  auto* const margin = dynamic_cast<SDKTagLongC*>(tag.Find("Margin"));
  auto* const millimetres = dynamic_cast<SDKTagLongC*>(tag.Find("Marginmm"));
  // Both tags are found before either is written, so a missing one cannot leave half a change.
  if (!margin || !millimetres) return;
  if (value == 0) {
    // Marginmm is not touched here and keeps its length while the margin is off.
    margin->SetAllLong(0);
    return;
  }
  margin->SetAllLong(1);
  millimetres->SetAllLong(value);
}

const char* MarginLengthBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  if (!choices) IsisThrow(ERR_BAD_ARGUMENT);
  return MarginText(tag, choices->GetLong(k));
}

int32_t SideViewBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  SDKTagBaseC* const viewed = tag.Find(m_Viewed);
  if (!viewed) return 0;
  // A tag without a window dimension has no separate sides, so the front and back views read the
  // same value.
  if (!viewed->HasWindowDimension()) return viewed->GetLong(i);
  OxaDriverC& driver = tag.Driver();
  const int32_t window = m_Back ? driver.GetBackWindowOf(viewed) : driver.GetFrontWindowOf(viewed);
  return viewed->At(window).GetLong(i);
}

void SideViewBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  constexpr int32_t kFrontWindows = 1, kBackWindows = 2;
  if (SDKTagBaseC* const viewed = tag.Find(m_Viewed)) {
    tag.Driver().SetLongForWindows(viewed, i, value, m_Back ? kBackWindows : kFrontWindows);
  }
}
