/*
 * Builds the choice sets and label texts that the standard tags share. A tag described by a row
 * turns that row into a list, range or any-value set on each GetChoices call, and GetChoiceText
 * goes back through that set to find the value whose text it shows. The remaining helpers
 * translate, fill in numbers and query a finished set.
 */
#include "framework/stdtags/SDKStdTagC.h"

#include <memory>
#include <new>
#include <string>

#include "framework/SDKErrors.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/tags/SDKTextBuffers.h"

// Works in one pass, so inserted digits are never scanned again. "%d of %d" with the single number
// 3 gives "3 of %d".
const char* SDKStdFillNumbers(char* buffer, size_t size, const char* translated, std::initializer_list<long> numbers) {
  if (!buffer || size == 0) return "";
  std::string text;
  const long* next = numbers.begin();
  for (const char* p = translated ? translated : ""; *p; ++p) {
    if (p[0] == '%' && p[1] == 'd' && next != numbers.end()) {
      text += std::to_string(*next++);
      ++p;
    } else {
      text += *p;
    }
  }
  SDKCopyText(buffer, text.c_str(), static_cast<int32_t>(size));
  return buffer;
}

const char* SDKStdTranslate(SDKDriverBaseC* driver, const char* english) {
  SDKLocaleScopeC scope(driver);
  return SDKTranslateText(driver, english);
}

// The array stays in its unique_ptr until the set has been told to own it, so a throwing set
// constructor still frees it; the release right after prevents a double delete.
SDKChoicePtrC SDKStdOwnedList(const std::vector<SDKLongC>& values, int32_t defaultValue,
                              const CBaseChoiceManager* manager) {
  if (values.empty()) return SDKChoicePtrC::Make<SDKChoiceOneLongC>(defaultValue);
  try {
    const auto count = static_cast<int32_t>(values.size());
    std::unique_ptr<SDKLongC[]> array(new SDKLongC[values.empty() ? 1 : values.size()]);
    std::copy(values.begin(), values.end(), array.get());
    std::unique_ptr<SDKChoiceListLongC> set(new SDKChoiceListLongC(count, array.get(), defaultValue, nullptr));
    set->SetOwnsArray(true);
    array.release();
    set->ApplyModifications(manager);
    return SDKChoicePtrC(set.release());
  } catch (const std::bad_alloc&) {
    IsisThrow(ZIZ_ERR_NOMEM);
  }
}

// Hands over the vector's own storage without copying it here, so the vector must stay unchanged
// while the set is in use.
SDKChoicePtrC SDKStdList(const std::vector<SDKLongC>& values, int32_t defaultValue, const CBaseChoiceManager* manager) {
  if (values.empty()) return SDKChoicePtrC::Make<SDKChoiceOneLongC>(defaultValue);
  return SDKChoicePtrC::Make<SDKChoiceListLongC>(static_cast<int32_t>(values.size()), values.data(), defaultValue,
                                                 manager);
}

SDKChoicePtrC SDKStdRange(int32_t minimum, int32_t maximum, int32_t step, int32_t defaultValue,
                          const CBaseChoiceManager* manager) {
  return SDKChoicePtrC::Make<SDKChoiceRangeC>(SDKRatC(minimum), SDKRatC(maximum), SDKRatC(step), SDKRatC(defaultValue),
                                              1, manager);
}

// A result of 0 may also be a real entry, so it does not prove that k is missing.
int32_t SDKStdChoiceLong(const SDKChoiceBaseC* set, int32_t k) {
  if (!set || k >= set->GetCount()) return 0;
  return set->GetLong(k);
}

bool SDKStdOffers(const SDKChoiceBaseC* set, int32_t value) {
  if (!set) return false;
  if (set->GetFlags() & SDK_CHOICE_ANY) return true;
  // The step is ignored: a range of 0 to 100 by 5 also accepts 7. A replaced range is searched
  // entry by entry below instead.
  if (const auto* range = dynamic_cast<const SDKChoiceRangeC*>(set); range && !range->IsReplaced()) {
    return value >= set->GetLong(SDK_CHOICE_FIRST) && value <= set->GetLong(SDK_CHOICE_LAST);
  }
  for (int32_t k = 0; k < set->GetCount(); ++k) {
    if (set->GetLong(k) == value) return true;
  }
  return false;
}

SDKChoicePtrC SDKStdLongC::GetChoices() const {
  switch (m_Desc.kind) {
    case SDKStdLongDesc::kList:
      return SDKStdList(m_Desc.values, m_Desc.defaultValue, GetChoiceManager());
    case SDKStdLongDesc::kRange:
      return SDKStdRange(m_Desc.minimum, m_Desc.maximum, m_Desc.step, m_Desc.defaultValue, GetChoiceManager());
    default:
      return SDKChoicePtrC::Make<SDKChoiceAnyLongC>(this, m_Desc.defaultValue);
  }
}

const char* SDKStdLongC::GetChoiceText(int32_t k, int32_t mask) const {
  if (mask == 0 && (!m_Desc.texts.empty() || m_Desc.otherText)) {
    SDKChoicePtrC choices = GetChoices();
    // Texts are matched by value, not by position: with the values 1 and 4, k = 1 looks up the
    // text of 4. The virtual GetChoices call lets a leaf substitute its disabled choice.
    const int32_t value = choices->GetLong(k);
    if (const char* text = TextOf(m_Desc.texts.data(), static_cast<int32_t>(m_Desc.texts.size()), value,
                                  m_Desc.otherText)) {
      return text;
    }
  }
  return SDKTagLongC::GetChoiceText(k, mask);
}
