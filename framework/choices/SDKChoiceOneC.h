#pragma once
// Exactly one value: what an unavailable tag offers (its disabled value).

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/values/SDKLongC.h"

template <class T>
class SDKChoiceOneBaseC : public SDKChoiceBaseC {
 public:
  explicit SDKChoiceOneBaseC(T value) : m_Value(value) {}

  int32_t GetCount() const override { return 1; }
  uint32_t GetFlags() const override { return SDK_CHOICE_LIST; }
  void ApplyModifications(const CBaseChoiceManager*) override {}

 protected:
  T m_Value;
};

class SDKChoiceOneLongC final : public SDKChoiceOneBaseC<SDKLongC> {
 public:
  explicit SDKChoiceOneLongC(int32_t value) : SDKChoiceOneBaseC(value) {}
  int32_t GetLong(int32_t) const override { return m_Value; }
  int32_t GetLongDefault(int32_t) const override { return m_Value; }
};

class SDKChoiceOneRatC final : public SDKChoiceOneBaseC<SDKRatC> {
 public:
  SDKChoiceOneRatC(int32_t numerator, int32_t denominator)
      : SDKChoiceOneBaseC(SDKRatC(numerator, denominator)) {}
  SDKRatC GetRat(int32_t) const override { return m_Value; }
  SDKRatC GetRatDefault(int32_t) const override { return m_Value; }
};

// Points to a text it does not own (null counts as ""): the text must outlive the set.
class SDKChoiceOneAsciiC final : public SDKChoiceOneBaseC<const char*> {
 public:
  explicit SDKChoiceOneAsciiC(const char* text) : SDKChoiceOneBaseC(text ? text : "") {}
  const char* GetAscii(int32_t) const override { return m_Value; }
  const char* GetAsciiDefault() const override { return m_Value; }
  int32_t GetDefaultCount() const override;  // length + 1
};
