#pragma once
// What the standard tags share: their driver's features and cached tag pointers, choice sets
// built from the features, translated texts, and tags described by a table row.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "framework/choices/SDKChoiceAnyC.h"
#include "framework/choices/SDKChoiceListC.h"
#include "framework/choices/SDKChoiceOneC.h"
#include "framework/choices/SDKChoiceRangeC.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagAsciiC.h"
#include "framework/tags/SDKTagLongC.h"
#include "framework/tags/SDKTagRatC.h"
#include "host/isis/IsisAbi.h"

// A choice text of a value.
struct SDKStdText {
  int32_t value = 0;
  const char* text = nullptr;  // English; shown translated
};

// The translation of an English text in the next rotating text buffer.
const char* SDKStdTranslate(SDKDriverBaseC* driver, const char* english);

// A translated label with its numbers put in: each "%d" of the translation takes the next number
// (a "%d" past the last number stays as it is); nothing else of the translation is a format, so a
// translation file cannot make the label read arguments that are not there. Into `buffer` of
// `size` bytes, cut to fit.
const char* SDKStdFillNumbers(char* buffer, size_t size, const char* translated, std::initializer_list<long> numbers);

// A list of long values the set owns (a copy of `values`), modifications applied. An empty list
// (a model that offers nothing of the kind) offers the default alone, so that reads stay valid.
SDKChoicePtrC SDKStdOwnedList(const std::vector<SDKLongC>& values, int32_t defaultValue,
                              const CBaseChoiceManager* manager);
// A list over values that outlive the call (features, static arrays).
SDKChoicePtrC SDKStdList(const std::vector<SDKLongC>& values, int32_t defaultValue, const CBaseChoiceManager* manager);
SDKChoicePtrC SDKStdRange(int32_t minimum, int32_t maximum, int32_t step, int32_t defaultValue,
                          const CBaseChoiceManager* manager);
// The choice at k of a set as a long (0 when the set has no entry k).
int32_t SDKStdChoiceLong(const SDKChoiceBaseC* set, int32_t k);
// Whether a set offers `value` (ranges: within the bounds).
bool SDKStdOffers(const SDKChoiceBaseC* set, int32_t value);

// Access of a standard tag to its driver.
template <class Base>
class SDKStdC : public Base {
 public:
  explicit SDKStdC(SDKDriverBaseC* driver) : Base(driver), m_Owner(driver) {}

 protected:
  SDKDriverBaseC& Driver() const { return *m_Owner; }
  const SDKFeaturesC& F() const { return Driver().Features(); }
  SDKTagBaseC* Tag(SDKStdTagId id) const { return Driver().StdTag(id); }
  int32_t LongOf(SDKStdTagId id, int32_t missing, int32_t i = 0) const {
    SDKTagBaseC* tag = Tag(id);
    return tag ? tag->GetValidLong(i, false) : missing;
  }
  const char* Translate(const char* english) const { return SDKStdTranslate(m_Owner, english); }
  // The text of `value` in a table, else `other` (translated); null when neither.
  const char* TextOf(const SDKStdText* texts, int32_t count, int32_t value, const char* other) const {
    for (int32_t k = 0; k < count; ++k) {
      if (texts[k].value == value) return Translate(texts[k].text);
    }
    return other ? Translate(other) : nullptr;
  }
 private:
  SDKDriverBaseC* m_Owner;
};

// One long tag described by a table row, its fields named; a field a row leaves out is empty, 0 or
// false. Classes with behaviour of their own derive from it.
// A kit class's constructor is written in its header and takes its row from Desc() in the source
// file: a leaf built over the class (the driver's catalogue tags) then sets the class's vtable in
// no code, the link leaves it out, and the loader has fewer pages to relocate at every start.
struct SDKStdLongDesc {
  enum Kind { kAny, kList, kRange };
  const char* name = nullptr;
  uint16_t number = 0;  // the ISIS tag number; 0: the tag has none
  bool saved = false;   // kept in tag files
  Kind kind = kAny;
  std::vector<SDKLongC> values{};  // kList
  int32_t minimum = 0;             // kRange
  int32_t maximum = 0;
  int32_t step = 0;
  int32_t defaultValue = 0;
  int32_t disabledValue = 0;
  std::vector<SDKStdText> texts{};  // choice texts by value
  const char* otherText = nullptr;  // the text of any value not in `texts`; null: the number
};

class SDKStdLongC : public SDKStdC<SDKTagLongC> {
 public:
  SDKStdLongC(SDKDriverBaseC* driver, const SDKStdLongDesc& desc) : SDKStdC(driver), m_Desc(desc) {}

  uint16_t GetNumber() const override { return m_Desc.number; }
  const char* GetName() const override { return m_Desc.name; }
  bool IsSaved() const override { return m_Desc.saved; }
  SDKChoicePtrC GetChoices() const override;
  int32_t GetDisabledValue() const override { return m_Desc.disabledValue; }
  const char* GetChoiceText(int32_t k, int32_t mask) const override;

 protected:
  const SDKStdLongDesc& Desc() const noexcept { return m_Desc; }

 private:
  const SDKStdLongDesc& m_Desc;
};
