// The choice test of an application's long write.
#include "driver/tags/OfferedValue.h"

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/choices/SDKChoicePtrC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/values/SDKRatC.h"

namespace {

// A rational tag takes a long write as value/1: judged among its rational choices.
bool InRationalChoices(const SDKChoiceBaseC& choices, const SDKRatC& value) {
  const uint32_t flags = choices.GetFlags();
  if (flags & SDK_CHOICE_RANGE) {
    const SDKRatC first = choices.GetRat(SDK_CHOICE_FIRST), step = choices.GetRat(SDK_CHOICE_STEP);
    if (value < first || value > choices.GetRat(SDK_CHOICE_LAST)) return false;
    if (step.m_Num == 0) return true;
    const SDKRatC steps = (value - first) / step;
    return steps == SDKRatC(static_cast<long>(steps));
  }
  for (int32_t k = 0; k < choices.GetCount(); ++k) {
    if (choices.GetRat(k) == value) return true;
  }
  return false;
}

// A long tag reads its value fitted by the long views of its choices: judged by the same views.
bool InLongChoices(const SDKChoiceBaseC& choices, int32_t value) {
  const uint32_t flags = choices.GetFlags();
  if (flags & SDK_CHOICE_RANGE) {
    const int64_t first = choices.GetLong(SDK_CHOICE_FIRST), last = choices.GetLong(SDK_CHOICE_LAST);
    if (value < first || value > last) return false;
    const int64_t step = choices.GetLong(SDK_CHOICE_STEP);
    return step <= 1 || (value - first) % step == 0;
  }
  for (int32_t k = 0; k < choices.GetCount(); ++k) {
    if (choices.GetLong(k) == value) return true;
  }
  return false;
}

}  // namespace

bool IsOfferedLong(SDKTagBaseC& tag, int32_t value) {
  const int32_t type = tag.GetType();
  if (type == SDK_TYPE_ASCII) return true;
  const SDKChoicePtrC choices = tag.GetChoices();
  if (!choices) return true;
  const uint32_t flags = choices->GetFlags();
  if ((flags & SDK_CHOICE_ANY) || !(flags & (SDK_CHOICE_LIST | SDK_CHOICE_RANGE))) return true;
  if (type == SDK_TYPE_RATIONAL) return InRationalChoices(*choices, SDKRatC(static_cast<long>(value)));
  return InLongChoices(*choices, value);
}
