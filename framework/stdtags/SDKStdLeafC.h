#pragma once
// The leaf of a standard tag: what the driver registers. A plain read shows the stored value as
// an application sees it (availability and the window rule, not fitted into the choices: a value
// set outside them reads as set); a plain write is the framework's validating one. The driver's
// own reads fit the value (GetValidLong and its kin). The raw accessors run the standard class's
// own accessor without virtual dispatch; an unavailable tag offers its disabled value as its only
// choice. The dimension names are given per tag.

#include <initializer_list>
#include <vector>

#include "framework/tags/SDKTagBaseC.h"

class SDKDriverBaseC;

template <class Std>
class SDKStdLeafC final : public Std {
 public:
  explicit SDKStdLeafC(SDKDriverBaseC* driver, std::initializer_list<const char*> dimensions = {})
      : Std(driver) {
    for (const char* name : dimensions) m_Dimensions.push_back({name, nullptr});
  }

  SDKChoicePtrC GetChoices() const override {
    if (this->TagBusy() || this->IsAvailable()) return Std::GetChoices();
    return this->GetDisabledChoices();
  }
  SDKTagDimensionC* GetDimensions(int32_t* count) override {
    *count = static_cast<int32_t>(m_Dimensions.size());
    return m_Dimensions.empty() ? nullptr : m_Dimensions.data();
  }

  int32_t GetLong(int32_t i) const override { return Self()->GetShownLong(i); }
  void SetLong(int32_t i, int32_t value) override { this->SetValidLong(i, value); }
  int32_t GetLongRaw(int32_t i) const override { return Std::GetLong(i); }
  void SetLongRaw(int32_t i, int32_t value) override { Std::SetLong(i, value); }

  SDKRatC GetRat(int32_t i) const override { return Self()->GetShownRat(i); }
  void SetRat(int32_t i, const SDKRatC& value) override { this->SetValidRat(i, value); }
  SDKRatC GetRatRaw(int32_t i) const override { return Std::GetRat(i); }
  void SetRatRaw(int32_t i, const SDKRatC& value) override { Std::SetRat(i, value); }

  const char* GetAscii() const override { return Self()->GetShownAscii(); }
  void SetAscii(const char* text) override { this->SetValidAscii(text); }
  const char* GetAsciiRaw() const override { return Std::GetAscii(); }
  void SetAsciiRaw(const char* text) override { Std::SetAscii(text); }

 private:
  SDKStdLeafC* Self() const { return const_cast<SDKStdLeafC*>(this); }

  std::vector<SDKTagDimensionC> m_Dimensions;
};
