/*
 * Describes the choice set of a tag that puts no limit on its value. A template keeps what the
 * variants share, namely the tag pointer, the default and the default count, and each final class
 * adds the getters for one value type. Items are not stored: they come from the tag on every call,
 * while defaults come from the set itself.
 */
#pragma once
// Any value: the tag accepts every value. The items are the tag's own current value.

#include <string>
#include <type_traits>

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/values/SDKAsciiC.h"
#include "framework/values/SDKLongC.h"

class SDKTagBaseC;

// T names the value type; Stored is what is really kept, which differs from T for texts alone.
template <class T>
class SDKChoiceAnyC : public SDKChoiceBaseC {
 public:
  // Texts are held in a std::string: a short default needs no allocation.
  using Stored = std::conditional_t<std::is_same_v<T, SDKAsciiC>, std::string, T>;

  // The default is taken by value and moved into place, so a text is copied once at most on its
  // way in.
  SDKChoiceAnyC(const SDKTagBaseC* tag, Stored defaultValue, int32_t defaultCount)
      : m_Tag(tag), m_Default(std::move(defaultValue)), m_DefaultCount(defaultCount) {}

  // One item, the current value, whatever the tag holds.
  int32_t GetCount() const override { return 1; }
  uint32_t GetFlags() const override { return SDK_CHOICE_ANY; }
  int32_t GetDefaultCount() const override { return m_DefaultCount; }
  // There is no list of values to filter, so a manager has no effect here.
  void ApplyModifications(const CBaseChoiceManager*) override {}

 protected:
  // Not owned, and read on each item query, so a non-null tag must outlive the set. Null is
  // allowed and makes the default stand in for the current value.
  const SDKTagBaseC* m_Tag;
  Stored m_Default;
  // Only reported through GetDefaultCount; the default getters return the same value for every
  // index.
  int32_t m_DefaultCount;
};

class SDKChoiceAnyLongC final : public SDKChoiceAnyC<SDKLongC> {
 public:
  SDKChoiceAnyLongC(const SDKTagBaseC* tag, int32_t defaultValue, int32_t defaultCount = 1)
      : SDKChoiceAnyC(tag, defaultValue, defaultCount) {}

  const char* GetAscii(int32_t k) const override;        // "bad"
  int32_t GetAsciiLength(int32_t k) const override;      // 0
  int32_t GetLong(int32_t k) const override;             // the tag's GetLong(0)
  SDKRatC GetRat(int32_t k) const override;              // 0/1
  const char* GetAsciiDefault() const override;          // "bad"
  int32_t GetLongDefault(int32_t i) const override;      // the default
  SDKRatC GetRatDefault(int32_t i) const override;       // 0/1
};

// No conversion between types takes place: a default of 5/1 still reads as 0 through
// GetLongDefault, unlike in SDKChoiceRangeC, which converts its rationals.
class SDKChoiceAnyRatC final : public SDKChoiceAnyC<SDKRatC> {
 public:
  SDKChoiceAnyRatC(const SDKTagBaseC* tag, int32_t numerator, int32_t denominator,
                   int32_t defaultCount = 1)
      : SDKChoiceAnyC(tag, SDKRatC(numerator, denominator), defaultCount) {}

  const char* GetAscii(int32_t k) const override;        // "bad"
  int32_t GetAsciiLength(int32_t k) const override;      // 0
  int32_t GetLong(int32_t k) const override;             // 0
  SDKRatC GetRat(int32_t k) const override;              // the tag's GetRat(0)
  const char* GetAsciiDefault() const override;          // "bad"
  int32_t GetLongDefault(int32_t i) const override;      // 0
  SDKRatC GetRatDefault(int32_t i) const override;       // the default
};

// The default text is copied into the set, so the caller's pointer need not outlive the
// constructor call.
class SDKChoiceAnyAsciiC final : public SDKChoiceAnyC<SDKAsciiC> {
 public:
  // A null default counts as "".
  SDKChoiceAnyAsciiC(const SDKTagBaseC* tag, const char* defaultText, int32_t defaultCount = 1)
      : SDKChoiceAnyC(tag, defaultText ? defaultText : "", defaultCount) {}

  const char* GetAscii(int32_t k) const override;        // the tag's GetAscii
  int32_t GetAsciiLength(int32_t k) const override;      // its length + 1
  int32_t GetLong(int32_t k) const override;             // 0
  SDKRatC GetRat(int32_t k) const override;              // 0/1
  const char* GetAsciiDefault() const override;          // the default
  int32_t GetLongDefault(int32_t i) const override;      // 0
  SDKRatC GetRatDefault(int32_t i) const override;       // 0/1
};
