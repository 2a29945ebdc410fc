#pragma once
// Tag classes of the stand-in driver, described by data: number, name, choices, default, labels,
// whether the tag has one value per window, is saved and is available.
//
// The tags answer the ISIS messages with their validated values, as the standard tags do: a read
// is checked against the choices (snapped to a range's step, a list's default when not listed,
// the disabled value when unavailable), a write with Window at 0 sets windows 1 and -1.

#include <cstdint>

#include "framework/tags/SDKTagAsciiC.h"
#include "framework/tags/SDKTagLongC.h"
#include "framework/tags/SDKTagRatC.h"
#include "framework/values/SDKLongC.h"

struct StandInLabel {
  int32_t value;
  const char* text;  // English; shown translated
};

enum class StandInChoices { kAny, kList, kRange };

struct StandInLongDesc {
  uint16_t number;
  const char* name;
  StandInChoices kind;
  const SDKLongC* list;  // kList
  int32_t listCount;
  int32_t minimum, maximum, step;  // kRange
  int32_t defaultValue;
  const StandInLabel* labels;
  int32_t labelCount;
  bool perWindow;
  bool saved;
  bool available;
};

struct StandInRatDesc {
  uint16_t number;
  const char* name;
  SDKRatC minimum, maximum, step, defaultValue;  // a range
  bool perWindow;
  bool saved;
};

struct StandInTextDesc {
  uint16_t number;
  const char* name;
  const SDKAsciiChoiceItemC* list;  // null: any text
  int32_t listCount;
  const char* defaultText;
  bool saved;
};

class StandInLongTagC final : public SDKTagLongC {
 public:
  StandInLongTagC(SDKDriverBaseC* driver, const StandInLongDesc& desc) : SDKTagLongC(driver), m_Desc(desc) {}

  uint16_t GetNumber() const override { return m_Desc.number; }
  const char* GetName() const override { return m_Desc.name; }
  bool IsSaved() const override { return m_Desc.saved; }
  bool IsAvailable() const override { return m_Desc.available; }
  SDKChoicePtrC GetChoices() const override;
  SDKTagDimensionC* GetDimensions(int32_t* count) override;

  int32_t GetLong(int32_t i) const override;
  void SetLong(int32_t i, int32_t value) override;
  int32_t GetLongRaw(int32_t i) const override { return SDKTagLongC::GetLong(i); }
  void SetLongRaw(int32_t i, int32_t value) override { SDKTagLongC::SetLong(i, value); }
  void ResetToDefault() override;
  const char* GetChoiceText(int32_t k, int32_t mask) const override;

 private:
  const StandInLongDesc& m_Desc;
  SDKTagDimensionC m_Dimensions[1] = {{"Window"}};
};

class StandInRatTagC final : public SDKTagRatC {
 public:
  StandInRatTagC(SDKDriverBaseC* driver, const StandInRatDesc& desc) : SDKTagRatC(driver), m_Desc(desc) {}

  uint16_t GetNumber() const override { return m_Desc.number; }
  const char* GetName() const override { return m_Desc.name; }
  bool IsSaved() const override { return m_Desc.saved; }
  SDKChoicePtrC GetChoices() const override;
  SDKTagDimensionC* GetDimensions(int32_t* count) override;

  SDKRatC GetRat(int32_t i) const override;
  void SetRat(int32_t i, const SDKRatC& value) override;
  SDKRatC GetRatRaw(int32_t i) const override { return SDKTagRatC::GetRat(i); }
  void SetRatRaw(int32_t i, const SDKRatC& value) override { SDKTagRatC::SetRat(i, value); }
  void ResetToDefault() override;

 private:
  const StandInRatDesc& m_Desc;
  SDKTagDimensionC m_Dimensions[1] = {{"Window"}};
};

class StandInTextTagC final : public SDKTagAsciiC {
 public:
  StandInTextTagC(SDKDriverBaseC* driver, const StandInTextDesc& desc) : SDKTagAsciiC(driver), m_Desc(desc) {}

  uint16_t GetNumber() const override { return m_Desc.number; }
  const char* GetName() const override { return m_Desc.name; }
  bool IsSaved() const override { return m_Desc.saved; }
  SDKChoicePtrC GetChoices() const override;

  const char* GetAscii() const override;
  void SetAscii(const char* text) override;
  const char* GetAsciiRaw() const override { return SDKTagAsciiC::GetAscii(); }
  void SetAsciiRaw(const char* text) override { SDKTagAsciiC::SetAscii(text); }
  void ResetToDefault() override;

 private:
  const StandInTextDesc& m_Desc;
};
