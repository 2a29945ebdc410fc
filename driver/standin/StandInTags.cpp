/*
 * Long, rational and text tags whose behaviour comes from a descriptor, m_Desc. GetChoices builds
 * a new choice object from it on each call, and ResetToDefault takes the default from that object,
 * so the offer and the default share one source. Ordinary reads and writes go through the base
 * classes' GetValid and SetValid calls, while a reset stores through the base setter directly.
 */
#include "driver/standin/StandInTags.h"

#include "framework/choices/SDKChoiceAnyC.h"
#include "framework/choices/SDKChoiceListC.h"
#include "framework/choices/SDKChoiceRangeC.h"
#include "framework/driver/SDKLocaleScopeC.h"

// ---- Long tags ----

SDKChoicePtrC StandInLongTagC::GetChoices() const {
  switch (m_Desc.kind) {
    case StandInChoices::kList:
      return SDKChoicePtrC::Make<SDKChoiceListLongC>(m_Desc.listCount, m_Desc.list, m_Desc.defaultValue,
                                                     GetChoiceManager());
    case StandInChoices::kRange:
      return SDKChoicePtrC::Make<SDKChoiceRangeC>(SDKRatC(m_Desc.minimum), SDKRatC(m_Desc.maximum),
                                                  SDKRatC(m_Desc.step), SDKRatC(m_Desc.defaultValue), 1,
                                                  GetChoiceManager());
    // A kind that is neither list nor range puts no descriptor limits on the value; only the
    // default is used.
    default:
      return SDKChoicePtrC::Make<SDKChoiceAnyLongC>(this, m_Desc.defaultValue);
  }
}

SDKTagDimensionC* StandInLongTagC::GetDimensions(int32_t* count) {
  *count = m_Desc.perWindow ? 1 : 0;
  // Count and pointer must agree: 1 with m_Dimensions for a per-window tag, 0 with null otherwise.
  return m_Desc.perWindow ? m_Dimensions : nullptr;
}

int32_t StandInLongTagC::GetLong(int32_t i) const { return const_cast<StandInLongTagC*>(this)->GetValidLong(i, false); }

void StandInLongTagC::SetLong(int32_t i, int32_t value) { SetValidLong(i, value); }

void StandInLongTagC::ResetToDefault() {
  SDKChoicePtrC choices = GetChoices();
  const int32_t n = choices->GetDefaultCount();
  SetValueCount(n);
  // The qualified call skips this class's SetLong, and with it SetValidLong. The value count is
  // set before the loop fills the slots.
  for (int32_t i = 0; i < n; ++i) SDKTagLongC::SetLong(i, choices->GetLongDefault(i));
}

const char* StandInLongTagC::GetChoiceText(int32_t k, int32_t mask) const {
  if (mask == 0 && m_Desc.labels) {
    SDKChoicePtrC choices = GetChoices();
    const int32_t value = choices->GetLong(k);
    // Labels are matched by value, not by position: if choice 2 holds 300, the label whose value
    // is 300 is used wherever it stands in the table. A value without a label, or a nonzero mask,
    // falls through to the base class's text.
    for (int32_t l = 0; l < m_Desc.labelCount; ++l) {
      if (m_Desc.labels[l].value != value) continue;
      // The scope has to outlive the translation call, so it is a named local and ends only after
      // the return value is computed.
      SDKLocaleScopeC scope(GetDriver());
      return SDKTranslateText(GetDriver(), m_Desc.labels[l].text);
    }
  }
  return SDKTagLongC::GetChoiceText(k, mask);
}

// ---- Rational tags ----

SDKChoicePtrC StandInRatTagC::GetChoices() const {
  return SDKChoicePtrC::Make<SDKChoiceRangeC>(m_Desc.minimum, m_Desc.maximum, m_Desc.step, m_Desc.defaultValue, 1,
                                              GetChoiceManager());
}

SDKTagDimensionC* StandInRatTagC::GetDimensions(int32_t* count) {
  *count = m_Desc.perWindow ? 1 : 0;
  return m_Desc.perWindow ? m_Dimensions : nullptr;
}

SDKRatC StandInRatTagC::GetRat(int32_t i) const { return const_cast<StandInRatTagC*>(this)->GetValidRat(i, false); }

void StandInRatTagC::SetRat(int32_t i, const SDKRatC& value) { SetValidRat(i, value); }

void StandInRatTagC::ResetToDefault() {
  SDKChoicePtrC choices = GetChoices();
  const int32_t n = choices->GetDefaultCount();
  SetValueCount(n);
  for (int32_t i = 0; i < n; ++i) SDKTagRatC::SetRat(i, choices->GetRatDefault(i));
}

// ---- Text tags ----

SDKChoicePtrC StandInTextTagC::GetChoices() const {
  // Without a list the choice is built from the default text alone.
  if (!m_Desc.list) return SDKChoicePtrC::Make<SDKChoiceAnyAsciiC>(this, m_Desc.defaultText);
  SDKAsciiChoiceItemC defaultItem(m_Desc.defaultText);
  return SDKChoicePtrC::Make<SDKChoiceListAsciiC>(m_Desc.listCount, m_Desc.list, defaultItem, GetChoiceManager());
}

const char* StandInTextTagC::GetAscii() const { return const_cast<StandInTextTagC*>(this)->GetValidAscii(false); }

void StandInTextTagC::SetAscii(const char* text) { SetValidAscii(text); }

void StandInTextTagC::ResetToDefault() {
  SDKChoicePtrC choices = GetChoices();
  SDKTagAsciiC::SetAscii(choices->GetAsciiDefault());
}
