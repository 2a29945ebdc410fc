// Long tags: typed access, validation and choice modifications.
#include "framework/tags/SDKTagLongC.h"

#include <cstdint>

#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceAnyC.h"
#include "framework/choices/SDKChoiceOneC.h"
#include "framework/tags/SDKTagRegistryC.h"

// Gives integer tags plain access to the stored value and validated access that first looks at
// availability and the current choices. Correction happens on reading: SetValidLong stores the
// value as given, and GetValidLong later fits it to the range or list. Both of these and
// ResetToDefault write or read beneath SetLong, so an override of SetLong does not see them.
// Application edits to the choices gather in one manager, and each edit ends with Changed.
SDKTagLongC::~SDKTagLongC() = default;

SDKChoicePtrC SDKTagLongC::GetChoices() const {
  return SDKChoicePtrC::Make<SDKChoiceAnyLongC>(this, GetLongRaw(0), 1);
}

SDKChoicePtrC SDKTagLongC::GetDisabledChoices() const {
  return SDKChoicePtrC::Make<SDKChoiceOneLongC>(GetDisabledLong());
}

int32_t SDKTagLongC::GetLong(int32_t i) const { return StoredValue(i); }

void SDKTagLongC::SetLong(int32_t i, int32_t value) { StoreValue(i, value); }

int32_t SDKTagLongC::GetValidLong(int32_t i, bool direct) {
  // GetScanLong passes direct as true, so it computes the value below even on the scan thread;
  // other calls there end at the cache.
  if (!direct && OnScanThread()) return CachedScanLong(i);
  if (!TagBusy() && !IsAvailable()) return GetDisabledLong();
  const int32_t v = ShownLongWhenAvailable(i);

  const SDKChoicePtrC choices = ChoicesWhenAvailable();
  if (!choices) return v;
  const uint32_t flags = choices->GetFlags();
  if (flags & SDK_CHOICE_RANGE) {
    const int32_t first = choices->GetLong(SDK_CHOICE_FIRST);
    if (v <= first) return first;
    const int32_t last = choices->GetLong(SDK_CHOICE_LAST);
    if (v >= last) return last;
    const int64_t step = choices->GetLong(SDK_CHOICE_STEP);
    // Steps 0 and 1 need no snapping, and returning here also keeps 0 out of the division.
    if (step == 0 || step == 1) return v;
    // Half a step added before the truncating division rounds to the nearest step, halves upward.
    // With first 10 and step 4, 15 gives 7 / 4 = 1 and so 14, while 16 gives 8 / 4 = 2 and so 18.
    // The 64-bit step keeps the arithmetic wide until the limits below are applied.
    const int64_t snapped = first + step * ((v + step / 2 - first) / step);
    if (snapped > INT32_MAX) return INT32_MAX;
    if (snapped < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(snapped);
  }
  if (flags & SDK_CHOICE_LIST) {
    // Entry 0 is compared even when the count is 0.
    const int32_t count = choices->GetCount();
    // A range turned into a list compares by the integer quotients of its rationals.
    for (int32_t k = 0; k < (count > 1 ? count : 1); ++k) {
      if (choices->GetLong(k) == v) return v;
    }
    return choices->GetLongDefault(i);
  }
  return v;
}

void SDKTagLongC::SetValidLong(int32_t i, int32_t value) {
  if (!TagBusy() && !IsAvailable()) return;
  if (!ReadsWindowOne()) {
    SetLongRaw(i, value);
    return;
  }
  WriteFrontAndBack([&] { SetLongRaw(i, value); });
}

int32_t SDKTagLongC::GetDisabledLong() const { return GetDisabledValue(); }

int32_t SDKTagLongC::GetScanLong(int32_t i) { return GetValidLong(i, true); }

void SDKTagLongC::ResetToDefault() {
  const SDKChoicePtrC choices = GetChoices();
  if (!choices) return;
  const int32_t n = choices->GetDefaultCount();
  SetValueCount(n);
  // Raw: the walk over every element addresses Window 0 as an element of its own.
  for (int32_t i = 0; i < n; ++i) SetLongRaw(i, choices->GetLongDefault(i));
}

int32_t SDKTagLongC::GetDisabledValue() const { return 0; }

// Remove and Clear calls create the manager too, so a non-null GetChoiceManager does not prove
// that any modification is held.
CNodeListManager<SDKRatC>& SDKTagLongC::Manager() {
  if (!m_Manager) m_Manager = std::make_unique<CNodeListManager<SDKRatC>>();
  return *m_Manager;
}

void SDKTagLongC::AddExcludedChoice(int32_t value) { Manager().AddExcluded(SDKRatC(static_cast<long>(value))); Changed(); }
void SDKTagLongC::RemoveExcludedChoice(int32_t value) { Manager().RemoveExcluded(SDKRatC(static_cast<long>(value))); Changed(); }
void SDKTagLongC::ClearExcludedChoices() { Manager().ClearExcluded(); Changed(); }
void SDKTagLongC::AddIncludedChoice(int32_t value) { Manager().AddIncluded(SDKRatC(static_cast<long>(value))); Changed(); }
void SDKTagLongC::RemoveIncludedChoice(int32_t value) { Manager().RemoveIncluded(SDKRatC(static_cast<long>(value))); Changed(); }
void SDKTagLongC::ClearIncludedChoices() { Manager().ClearIncluded(); Changed(); }

bool SDKTagLongC::ModifyChoice(int32_t operation, int32_t value) {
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

void SDKTagLongC::SetAllLong(int32_t value) {
  // Goes through SetLong, so neither availability nor the choices are asked here.
  const int32_t count = GetValueCount();
  for (int32_t i = 0; i < count; ++i) SetLong(i, value);
}
