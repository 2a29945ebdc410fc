// Rational tags: typed access, validation and choice modifications.
#include "framework/tags/SDKTagRatC.h"

#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceAnyC.h"
#include "framework/choices/SDKChoiceOneC.h"
#include "framework/tags/SDKTagRegistryC.h"

// Keeps validation in fractions: range limits, steps and list entries are compared with the value
// as rationals, and integer writes become n/1 and join the rational path. SetValidRat asks about
// availability but not about the choices; GetValidRat does the fitting when the value is read.
// Application edits to the choices gather in a manager made on first use, and each edit ends with
// Changed.
SDKTagRatC::~SDKTagRatC() = default;

int32_t SDKTagRatC::GetType() const { return SDK_TYPE_RATIONAL; }

SDKChoicePtrC SDKTagRatC::GetChoices() const {
  const SDKRatC value = GetRatRaw(0);
  return SDKChoicePtrC::Make<SDKChoiceAnyRatC>(this, value.m_Num, value.m_Den, 1);
}

SDKChoicePtrC SDKTagRatC::GetDisabledChoices() const {
  const SDKRatC value = GetDisabledRat();
  return SDKChoicePtrC::Make<SDKChoiceOneRatC>(value.m_Num, value.m_Den);
}

// Calls the virtual SetRat, so a class that overrides SetRat handles integer writes as well.
void SDKTagRatC::SetLong(int32_t i, int32_t value) { SetRat(i, SDKRatC(static_cast<long>(value))); }

void SDKTagRatC::SetValidLong(int32_t i, int32_t value) {
  SetValidRat(i, SDKRatC(static_cast<long>(value)));
}

SDKRatC SDKTagRatC::GetRat(int32_t i) const {
  SDKRatC value;
  return StoredValue(i).CopyTo(value);
}

void SDKTagRatC::SetRat(int32_t i, const SDKRatC& value) { StoreValue(i, value); }

SDKRatC SDKTagRatC::GetValidRat(int32_t i, bool direct) {
  if (!direct && OnScanThread()) return CachedScanRat(i);
  // A busy tag is not asked whether it is available; it goes on with its shown value.
  if (!TagBusy() && !IsAvailable()) return GetDisabledRat();
  const SDKRatC r = ShownRatWhenAvailable(i);

  const SDKChoicePtrC choices = ChoicesWhenAvailable();
  if (!choices) return r;
  const uint32_t flags = choices->GetFlags();
  if (flags & SDK_CHOICE_RANGE) {
    const SDKRatC first = choices->GetRat(SDK_CHOICE_FIRST);
    // A value equal to a limit returns here or at the next limit, so just the values strictly
    // between the two are snapped.
    if (!(r > first)) return first;
    const SDKRatC last = choices->GetRat(SDK_CHOICE_LAST);
    if (!(r < last)) return last;
    const SDKRatC step = choices->GetRat(SDK_CHOICE_STEP);
    if (step.m_Num == 0) return r;
    // Rounds to the nearest step by adding half a step and dropping the fraction. With first 1/2,
    // step 1/4 and r 9/10, the quotient is 21/10, k is 2 and the result is 1.
    const long k = static_cast<long>((r - first + step * SDKRatC(1, 2)) / step);
    return first + step * SDKRatC(k);
  }
  if (flags & SDK_CHOICE_LIST) {
    // An empty list compares nothing and falls through to the default for value i.
    for (int32_t k = choices->GetCount() - 1; k >= 0; --k) {
      if (choices->GetRat(k) == r) return r;
    }
    return choices->GetRatDefault(i);
  }
  return r;
}

void SDKTagRatC::SetValidRat(int32_t i, const SDKRatC& value) {
  if (!TagBusy() && !IsAvailable()) return;
  // A busy tag is written once at the raw level, even where ReadsWindowOne would ask for the front
  // and back pair.
  if (TagBusy() || !ReadsWindowOne()) {
    SetRatRaw(i, value);
    return;
  }
  WriteFrontAndBack([&] { SetRatRaw(i, value); });
}

SDKRatC SDKTagRatC::GetDisabledRat() const { return GetDisabledValue(); }

SDKRatC SDKTagRatC::GetScanRat(int32_t i) { return GetValidRat(i, true); }

void SDKTagRatC::ResetToDefault() {
  // With the GetChoices of this class the default is the raw value 0 read at this moment, so a
  // reset changes that value just where a derived class supplies other choices.
  const SDKChoicePtrC choices = GetChoices();
  if (!choices) return;
  const int32_t n = choices->GetDefaultCount();
  SetValueCount(n);
  // Raw: the walk over every element addresses Window 0 as an element of its own.
  for (int32_t i = 0; i < n; ++i) SetRatRaw(i, choices->GetRatDefault(i));
}

SDKRatC SDKTagRatC::GetDisabledValue() const { return SDKRatC::Raw(0, 1); }

CNodeListManager<SDKRatC>& SDKTagRatC::Manager() {
  if (!m_Manager) m_Manager = std::make_unique<CNodeListManager<SDKRatC>>();
  return *m_Manager;
}

void SDKTagRatC::AddExcludedChoice(const SDKRatC& value) { Manager().AddExcluded(value); Changed(); }
void SDKTagRatC::RemoveExcludedChoice(const SDKRatC& value) { Manager().RemoveExcluded(value); Changed(); }
void SDKTagRatC::ClearExcludedChoices() { Manager().ClearExcluded(); Changed(); }
void SDKTagRatC::AddIncludedChoice(const SDKRatC& value) { Manager().AddIncluded(value); Changed(); }
void SDKTagRatC::RemoveIncludedChoice(const SDKRatC& value) { Manager().RemoveIncluded(value); Changed(); }
void SDKTagRatC::ClearIncludedChoices() { Manager().ClearIncluded(); Changed(); }

bool SDKTagRatC::ModifyChoice(int32_t operation, const SDKRatC& value) {
  // Operations 3 and 6 ignore value. An unknown operation returns before the manager is made or
  // Changed is called.
  switch (operation) {
    case 1: AddExcludedChoice(value); return true;
    case 2: RemoveExcludedChoice(value); return true;
    case 3: ClearExcludedChoices(); return true;
    case 4: AddIncludedChoice(value); return true;
    case 5: RemoveIncludedChoice(value); return true;
    case 6: ClearIncludedChoices(); return true;
    default: return false;
  }
}
