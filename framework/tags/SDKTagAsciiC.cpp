// Text tags: typed access, validation and choice modifications.
#include "framework/tags/SDKTagAsciiC.h"

#include <cstring>
#include <string>

#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceAnyC.h"
#include "framework/choices/SDKChoiceOneC.h"
#include "framework/tags/SDKTagRegistryC.h"

namespace {
// The list default GetValidAscii hands out, per thread.
thread_local std::string t_ValidDefault;
}  // namespace

SDKTagAsciiC::~SDKTagAsciiC() = default;

int32_t SDKTagAsciiC::GetType() const { return SDK_TYPE_ASCII; }

SDKChoicePtrC SDKTagAsciiC::GetChoices() const {
  return SDKChoicePtrC::Make<SDKChoiceAnyAsciiC>(this, GetAsciiRaw(), 1);
}

SDKChoicePtrC SDKTagAsciiC::GetDisabledChoices() const {
  return SDKChoicePtrC::Make<SDKChoiceOneAsciiC>(GetDisabledAscii());
}

const char* SDKTagAsciiC::GetAscii() const { return StoredValue(0).Get(); }

void SDKTagAsciiC::SetAscii(const char* text) { StoreValue(0, SDKAsciiC(text)); }

const char* SDKTagAsciiC::GetValidAscii(bool direct) {
  // GetScanAscii calls back with direct set, which skips this branch; without the flag the two
  // would call each other for ever on the scan thread.
  if (!direct && OnScanThread()) return GetScanAscii();
  // While the registry is busy the availability test is skipped, so the stored text is read even
  // from an unavailable tag.
  if (!TagBusy() && !IsAvailable()) return GetDisabledAscii();
  const char* t = ShownAsciiWhenAvailable();
  const SDKChoicePtrC choices = ChoicesWhenAvailable();
  return CheckedAscii(t, choices.Get());
}

const char* SDKTagAsciiC::GetValidAsciiIn(bool direct, const SDKChoiceBaseC* choices) {
  if (!direct && OnScanThread()) return GetScanAscii();
  if (!TagBusy() && !IsAvailable()) return GetDisabledAscii();
  // Available here means available to the GetChoices() before as well: its gate asks the same.
  return CheckedAscii(ShownAsciiWhenAvailable(), choices);
}

const char* SDKTagAsciiC::CheckedAscii(const char* t, const SDKChoiceBaseC* choices) {
  // With no choices, or choices that are not a list, the text passes unchecked.
  if (!choices || choices->GetFlags() != SDK_CHOICE_LIST) return t;
  for (int32_t k = choices->GetCount() - 1; k >= 0; --k) {
    if (std::strcmp(choices->GetAscii(k), t) == 0) return t;
  }
  // An empty list ends here too. The default is copied because GetValidAscii releases its choice
  // object on return, and the answer must outlive it.
  t_ValidDefault = choices->GetAsciiDefault();
  return t_ValidDefault.c_str();
}

void SDKTagAsciiC::SetValidAscii(const char* text) {
  // A write to an unavailable tag is dropped without an error, unless the registry is busy.
  if (!TagBusy() && !IsAvailable()) return;
  // True when the tag has a Window dimension and Window is 0. Reads then take window 1's text, and
  // the write goes through WriteFrontAndBack rather than straight to the current element.
  if (!ReadsWindowOne()) {
    SetAsciiRaw(text);
    return;
  }
  WriteFrontAndBack([&] { SetAsciiRaw(text); });
}

const char* SDKTagAsciiC::GetDisabledAscii() const { return GetDisabledValue(); }

const char* SDKTagAsciiC::GetScanAscii() { return GetValidAscii(true); }

void SDKTagAsciiC::ResetToDefault() {
  const SDKChoicePtrC choices = GetChoices();
  if (!choices) return;
  // The default may be the tag's own text: copy it before storing.
  const std::string text = choices->GetAsciiDefault();
  // Raw: the walk over every element addresses Window 0 as an element of its own.
  SetAsciiRaw(text.c_str());
}

// The source of the disabled text: GetDisabledAscii answers it, and through that the disabled
// choices and the validated reads, so an override here changes them together.
const char* SDKTagAsciiC::GetDisabledValue() const { return "bad; called SDKTagAsciiC::GetDisabledValue"; }

CNodeListManager<SDKAsciiChoiceItemC>& SDKTagAsciiC::Manager() {
  // Made on first use by any of the six operations below, even a remove or a clear; until then
  // GetChoiceManager answers null.
  if (!m_Manager) m_Manager = std::make_unique<CNodeListManager<SDKAsciiChoiceItemC>>();
  return *m_Manager;
}

void SDKTagAsciiC::AddExcludedChoice(const char* value) { Manager().AddExcluded(SDKAsciiChoiceItemC(value, 0, 0)); }
void SDKTagAsciiC::RemoveExcludedChoice(const char* value) { Manager().RemoveExcluded(SDKAsciiChoiceItemC(value, 0, 0)); }
void SDKTagAsciiC::ClearExcludedChoices() { Manager().ClearExcluded(); }
void SDKTagAsciiC::AddIncludedChoice(const char* value) { Manager().AddIncluded(SDKAsciiChoiceItemC(value, 0, 0)); }
void SDKTagAsciiC::RemoveIncludedChoice(const char* value) { Manager().RemoveIncluded(SDKAsciiChoiceItemC(value, 0, 0)); }
void SDKTagAsciiC::ClearIncludedChoices() { Manager().ClearIncluded(); }

// The operations go through the virtual methods, so a class that overrides them handles these
// messages as well. Operations 3 and 6 ignore value, and an unknown number changes nothing.
bool SDKTagAsciiC::ModifyChoice(int32_t operation, const char* value) {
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
