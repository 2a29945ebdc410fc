#include "driver/tags/behaviours/SideBehaviours.h"

#include "driver/tags/catalogue/CatalogueHelpers.h"

const ReversedViewBehaviourC::Limits kPageTypeAmountView = {
    .viewed = "DetectPageTypeAmount",
    .minimum = &DriverMembersC::m_PageTypeAmountMin,
    .maximum = &DriverMembersC::m_PageTypeAmountMax,
    .step = &DriverMembersC::m_PageTypeAmountStep,
    .def = &DriverMembersC::m_PageTypeAmountDefault,
    .count = &DriverMembersC::m_PageTypeAmountCount,
};

const ReversedViewBehaviourC::Limits kPageTypeThresholdView = {
    .viewed = "DetectPageTypeThreshold",
    .minimum = &DriverMembersC::m_PageTypeThresholdMin,
    .maximum = &DriverMembersC::m_PageTypeThresholdMax,
    .step = &DriverMembersC::m_PageTypeThresholdStep,
    .def = &DriverMembersC::m_PageTypeThresholdDefault,
    .count = &DriverMembersC::m_PageTypeThresholdCount,
};

void FrontBackBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  DriverMembersC& m = tag.Members();
  m.m_FrontSideFlag = value != 0;
  m.m_NotReversedFlag = value != 0;
}

SDKChoicePtrC ReversedViewBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const DriverMembersC& m = tag.Members();
  const int32_t top = m.*m_Limits.maximum;
  return tagrow::RangeSet(tag, m.*m_Limits.minimum, top, m.*m_Limits.step, top - m.*m_Limits.def + 1,
                          m.*m_Limits.count);
}

int32_t ReversedViewBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  SDKTagBaseC* const viewed = tag.Find(m_Limits.viewed);
  const int32_t stored = viewed ? viewed->GetLong(i) : 0;
  return tag.Members().*m_Limits.maximum - stored + 1;
}

void ReversedViewBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (SDKTagBaseC* const viewed = tag.Find(m_Limits.viewed)) {
    viewed->SetLong(i, tag.Members().*m_Limits.maximum - value + 1);
  }
}
