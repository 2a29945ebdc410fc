/*
 * Gives tests working tag objects whose answers come from fields the test fills in, so a case is
 * set up as data instead of as a new subclass. GetChoices builds a new choice object from those
 * fields at each call, so a changed field shows at the next call. A test creates the driver first,
 * then its tags with a pointer to that driver, then calls InitTags, and stores values after that.
 * Whatever shapes a default must be set before InitTags, which is when the defaults are stored.
 * Dimensions are given by tag name, so "Window" means the driver's own Window tag.
 */
#pragma once
// A driver with a Window and a SubWindow tag, and tag classes of every kind whose choices,
// dimensions and behaviour a test sets up as data.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceAnyC.h"
#include "framework/choices/SDKChoiceListC.h"
#include "framework/choices/SDKChoiceRangeC.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagAsciiC.h"
#include "framework/tags/SDKTagLongC.h"
#include "framework/tags/SDKTagRatC.h"
#include "tests/support/ThrownCode.h"

namespace tagtest {

// Choices of a long tag: any value with a default, a list, or a range.
struct LongChoices {
  // The kind decides which fields count: a list uses only list and def, a range ignores list, and
  // any value uses only def and defaultCount.
  enum class Kind { kAny, kList, kRange };
  Kind kind = Kind::kAny;
  std::vector<SDKLongC> list;
  int32_t def = 0;
  int32_t min = 0;
  int32_t max = 0;
  int32_t step = 0;
  int32_t defaultCount = 1;

  static LongChoices Any(int32_t def, int32_t defaultCount = 1) {
    LongChoices c;
    c.def = def;
    c.defaultCount = defaultCount;
    return c;
  }
  // A list takes no default count: GetChoices does not pass defaultCount on for this kind.
  static LongChoices List(std::vector<int32_t> values, int32_t def) {
    LongChoices c;
    c.kind = Kind::kList;
    // Converts each int32_t to SDKLongC, the element type whose array GetChoices hands to the list
    // choice.
    c.list.assign(values.begin(), values.end());
    c.def = def;
    return c;
  }
  // Both ends belong to the range: Range(-2, 2, 1, 0) stands for the five values -2 to 2. Nothing
  // is checked here, so a test can also ask for a step of 0.
  static LongChoices Range(int32_t min, int32_t max, int32_t step, int32_t def, int32_t defaultCount = 1) {
    LongChoices c;
    c.kind = Kind::kRange;
    c.min = min;
    c.max = max;
    c.step = step;
    c.def = def;
    c.defaultCount = defaultCount;
    return c;
  }
};

// The parts every test tag shares: name, number, dimensions.
class TestTagParts {
 public:
  TestTagParts(const char* name, uint16_t number, std::vector<const char*> dimensions)
      : m_Name(name), m_Number(number) {
    // Only the name of the dimension is known here; the second member starts as null.
    for (const char* d : dimensions) m_Dimensions.push_back({d, nullptr});
  }
  // Hands out a pointer into m_Dimensions that callers may write through. Adding a dimension later
  // can move the array and leave such a pointer dangling, so the list is filled in the constructor
  // only.
  SDKTagDimensionC* Dimensions(int32_t* count) {
    *count = static_cast<int32_t>(m_Dimensions.size());
    // data() of an empty vector need not be null, so a tag without dimensions returns null
    // explicitly, with a count of 0.
    return m_Dimensions.empty() ? nullptr : m_Dimensions.data();
  }

  std::string m_Name;
  uint16_t m_Number;
  std::vector<SDKTagDimensionC> m_Dimensions;
};

class TestLongTagC : public SDKTagLongC {
 public:
  TestLongTagC(SDKDriverBaseC* driver, const char* name, uint16_t number, LongChoices choices = {},
               std::vector<const char*> dimensions = {})
      : SDKTagLongC(driver), m_Choices(std::move(choices)), m_Parts(name, number, std::move(dimensions)) {}

  const char* GetName() const override { return m_Parts.m_Name.c_str(); }
  uint16_t GetNumber() const override { return m_Parts.m_Number; }
  int32_t GetType() const override { return m_Type; }
  bool IsAvailable() const override { return m_Available; }
  bool IsCachedInScan() const override { return m_Cached; }
  int32_t GetDisabledValue() const override { return m_Disabled; }
  SDKTagDimensionC* GetDimensions(int32_t* count) override { return m_Parts.Dimensions(count); }

  SDKChoicePtrC GetChoices() const override {
    // Counts the calls, so a test can tell whether choices were built again or kept. The counter
    // is mutable because GetChoices is const.
    ++m_ChoiceReads;
    const CBaseChoiceManager* const manager = GetChoiceManager();
    switch (m_Choices.kind) {
      case LongChoices::Kind::kList:
        // The choice receives a pointer into m_Choices.list, not a list of its own made here.
        return SDKChoicePtrC::Make<SDKChoiceListLongC>(static_cast<int32_t>(m_Choices.list.size()),
                                                       m_Choices.list.data(), m_Choices.def, manager);
      case LongChoices::Kind::kRange:
        return SDKChoicePtrC::Make<SDKChoiceRangeC>(SDKRatC(m_Choices.min), SDKRatC(m_Choices.max),
                                                    SDKRatC(m_Choices.step), SDKRatC(m_Choices.def),
                                                    m_Choices.defaultCount, manager);
      // Leaves the switch for the return below, which also gives the function a result on every
      // path.
      case LongChoices::Kind::kAny:
        break;
    }
    return SDKChoicePtrC::Make<SDKChoiceAnyLongC>(this, m_Choices.def, m_Choices.defaultCount);
  }

  LongChoices m_Choices;
  mutable int32_t m_ChoiceReads = 0;
  bool m_Available = true;
  bool m_Cached = false;
  int32_t m_Disabled = 0;
  int32_t m_Type = SDK_TYPE_LONG;

 private:
  TestTagParts m_Parts;
};

// A rational tag; a range with rational parts or a list. Writes fail with ERR_BAD_ARGUMENT while
// the Window tag reads m_FailAtWindow (when not 0).
class TestRatTagC : public SDKTagRatC {
 public:
  // Range is looked at before list, so it wins when both are set; with neither, any value is
  // allowed and only def counts. A range needs at least three entries in values, since GetChoices
  // indexes 0 to 2 without a check.
  struct Choices {
    bool range = false;
    bool list = false;
    std::vector<SDKRatC> values;  // list entries, or min, max, step
    SDKRatC def;
  };

  TestRatTagC(SDKDriverBaseC* driver, const char* name, uint16_t number, std::vector<const char*> dimensions = {})
      : SDKTagRatC(driver), m_Parts(name, number, std::move(dimensions)) {}

  const char* GetName() const override { return m_Parts.m_Name.c_str(); }
  uint16_t GetNumber() const override { return m_Parts.m_Number; }
  bool IsAvailable() const override { return m_Available; }
  SDKTagDimensionC* GetDimensions(int32_t* count) override { return m_Parts.Dimensions(count); }
  SDKRatC GetRatRaw(int32_t i) const override { return GetRat(i); }
  // The window is compared before SetRat runs, so a failing write leaves the stored value as it
  // was. With m_FailAtWindow at -1, writes at windows 0 and 1 still go through. Window 0 cannot be
  // made to fail, because 0 switches the check off.
  void SetRatRaw(int32_t i, const SDKRatC& value) override {
    SDKTagBaseC* const window = GetRegistry()->GetWindowTag();
    if (m_FailAtWindow != 0 && window && window->GetLong(0) == m_FailAtWindow) {
      // The cast fixes the thrown type as int; a handler for int would not catch an enum.
      throw static_cast<int>(ERR_BAD_ARGUMENT);
    }
    SetRat(i, value);
  }

  SDKChoicePtrC GetChoices() const override {
    if (m_Choices.range) {
      return SDKChoicePtrC::Make<SDKChoiceRangeC>(m_Choices.values[0], m_Choices.values[1], m_Choices.values[2],
                                                  m_Choices.def, 1, GetChoiceManager());
    }
    if (m_Choices.list) {
      return SDKChoicePtrC::Make<SDKChoiceListRatC>(static_cast<int32_t>(m_Choices.values.size()),
                                                    m_Choices.values.data(), m_Choices.def, GetChoiceManager());
    }
    return SDKChoicePtrC::Make<SDKChoiceAnyRatC>(this, m_Choices.def.m_Num, m_Choices.def.m_Den, 1);
  }

  Choices m_Choices;
  bool m_Available = true;
  int32_t m_FailAtWindow = 0;

 private:
  TestTagParts m_Parts;
};

// A text tag: any text with a default, or a list of entries with a default entry.
class TestAsciiTagC : public SDKTagAsciiC {
 public:
  TestAsciiTagC(SDKDriverBaseC* driver, const char* name, uint16_t number, std::vector<const char*> dimensions = {})
      : SDKTagAsciiC(driver), m_Parts(name, number, std::move(dimensions)) {}

  const char* GetName() const override { return m_Parts.m_Name.c_str(); }
  uint16_t GetNumber() const override { return m_Parts.m_Number; }
  bool IsAvailable() const override { return m_Available; }
  const char* GetDisabledValue() const override { return "Off"; }
  SDKTagDimensionC* GetDimensions(int32_t* count) override { return m_Parts.Dimensions(count); }
  const char* GetAsciiRaw() const override { return GetAscii(); }
  void SetAsciiRaw(const char* text) override { SetAscii(text); }

  // An empty m_List is what selects free text. In both cases the default is passed as a pointer
  // into m_Default, which stays valid until m_Default is changed or the tag is destroyed.
  SDKChoicePtrC GetChoices() const override {
    if (m_List.empty()) return SDKChoicePtrC::Make<SDKChoiceAnyAsciiC>(this, m_Default.c_str(), 1);
    return SDKChoicePtrC::Make<SDKChoiceListAsciiC>(static_cast<int32_t>(m_List.size()), m_List.data(),
                                                    SDKAsciiChoiceItemC(m_Default.c_str()), GetChoiceManager());
  }

  std::string m_Default;
  std::vector<SDKAsciiChoiceItemC> m_List;
  bool m_Available = true;

 private:
  TestTagParts m_Parts;
};

// Window (-1, 0, 1) and SubWindow (0) as the driver's own tags.
class TagTestDriverC : public SDKDriverBaseC {
 public:
  // Passing this is possible here because the SDKDriverBaseC part is complete before the members
  // are built. The members are also destroyed before that part, so these tags never outlive the
  // driver they point to.
  TestLongTagC m_Window{this, "Window", SDK_TAG_WINDOW, LongChoices::List({-1, 0, 1}, 0)};
  TestLongTagC m_SubWindow{this, "SubWindow", 1709, LongChoices::List({0}, 0)};

  // What the driver does once every tag exists: number them, lay out their values, default them.
  void InitTags() {
    NumberTags();
    // Two separate loops: a tag with dimensions finds its element through the values of its
    // dimension tags, so all tags get their storage before the first one is reset.
    for (int32_t k = 0; k < GetTagCount(); ++k) GetTagEntry(k).m_Tag->InitValues();
    for (int32_t k = 0; k < GetTagCount(); ++k) GetTagEntry(k).m_Tag->ResetAllToDefault();
  }
};

// The error code a call throws, 0 when it returns.
}  // namespace tagtest
