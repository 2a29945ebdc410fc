// Display texts of tags: bit fields, list and range labels, rational texts, translated defaults.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/isis/runtime/Dv1.h"
#include "tests/framework/TagTestDriver.h"
#include "tests/framework/ValuesRatParts.h"

namespace {

using namespace tagtest;

// A long tag whose choice labels are "L<k>", recording which labels were asked for.
class LabelledTagC : public TestLongTagC {
 public:
  using TestLongTagC::TestLongTagC;
  // Notes the entry number before anything else, so m_Asked also holds the requests answered by
  // the base class. The returned label lies in m_Label and is overwritten by the next call.
  const char* GetChoiceText(int32_t k, int32_t mask) const override {
    m_Asked.push_back(k);
    if (!m_Labels) return TestLongTagC::GetChoiceText(k, mask);
    std::snprintf(m_Label, sizeof m_Label, "L%d", static_cast<int>(k));
    return m_Label;
  }
  // When false, labels are the base class's plain texts, while the requests are still recorded.
  bool m_Labels = true;
  mutable std::vector<int32_t> m_Asked;
  mutable char m_Label[16] = {};
};

class TagText : public testing::Test {
 protected:
  // Translations are held by the host and not by the driver, so without this they would carry over
  // into the next test.
  void TearDown() override { Dv1HostClearTranslations(); }
  TagTestDriverC m_Driver;
};

struct LongTextCase {
  // Becomes part of the test's name, where googletest accepts only letters, digits and
  // underscores.
  const char* name;
  LongChoices choices;
  int32_t value;
  const char* text;
};

class TagLongText : public testing::TestWithParam<LongTextCase> {};

TEST_P(TagLongText, ShowsTheLabelOrThePlainNumber) {
  const LongTextCase& c = GetParam();
  TagTestDriverC driver;
  LabelledTagC tag(&driver, "Threshold", 100, c.choices);
  driver.InitTags();
  tag.SetLong(0, c.value);
  EXPECT_STREQ(tag.GetText(0, 0), c.text);
}

// Entries count from 0, so 300 in the range from 100 in steps of 50 is entry (300 - 100) / 50 = 4.
// 322 lies 4.44 steps up and still shows L4. Values outside the range, values missing from a list
// and a step of 0 fall back to the number.
INSTANTIATE_TEST_SUITE_P(
    Labels, TagLongText,
    testing::Values(LongTextCase{"Listed", LongChoices::List({1, 2, 4}, 2), 4, "L2"},
                    LongTextCase{"NotListed", LongChoices::List({1, 2, 4}, 2), 3, "3"},
                    LongTextCase{"OnTheRange", LongChoices::Range(100, 600, 50, 100), 300, "L4"},
                    LongTextCase{"BetweenSteps", LongChoices::Range(100, 600, 50, 100), 322, "L4"},
                    LongTextCase{"BeforeTheRange", LongChoices::Range(100, 600, 50, 100), 60, "60"},
                    LongTextCase{"AfterTheRange", LongChoices::Range(100, 600, 50, 100), 650, "650"},
                    LongTextCase{"StepZero", LongChoices::Range(0, 10, 0, 0), 5, "5"},
                    LongTextCase{"AnyValue", LongChoices::Any(0), -17, "-17"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TagText, MaskedBitFields) {
  TestLongTagC tag(&m_Driver, "Options", 110, LongChoices::List({0x10, 0x25}, 0x10));
  m_Driver.InitTags();
  tag.SetLong(0, 0x0530);
  // The field is moved down to bit 0 before it is shown: 0x0530 & 0x00F0 is 0x30, shown as 3.
  // Storing 7 goes the other way, as 0x70 between the untouched 0x0500 and 0x0000.
  EXPECT_STREQ(tag.GetText(0, 0x00F0), "3");
  tag.SetText("7", 0x00F0);
  EXPECT_EQ(tag.GetLong(0), 0x0570);
  // 300 is 0x12C; shifted by four bits it is 0x12C0, of which the mask keeps 0xC0.
  tag.SetTextAt(0, "300", 0x00F0);  // too large for the field: the neighbours stay
  EXPECT_EQ(tag.GetLong(0), 0x05C0);
  // Entry 1 is 0x25: its masked field is 2, and without a mask it shows as decimal 37.
  EXPECT_STREQ(tag.GetChoiceText(1, 0x00F0), "2");
  EXPECT_STREQ(tag.GetChoiceText(1, 0), "37");
}

TEST_F(TagText, SettingALabelStoresItsValue) {
  LabelledTagC tag(&m_Driver, "Mode", 101, LongChoices::List({1, 2, 4}, 2));
  m_Driver.InitTags();
  // The label names the entry and not the value: entry 2 of the list holds 4.
  tag.SetText("L2", 0);
  EXPECT_EQ(tag.GetLong(0), 4);
  tag.SetText("  -12abc", 0);  // no label: the leading number
  EXPECT_EQ(tag.GetLong(0), -12);
  // Text without a leading number stores 0 and raises no error.
  tag.SetText("x", 0);
  EXPECT_EQ(tag.GetLong(0), 0);
}

TEST_F(TagText, ALongRangeFindsItsLabelByTheGuessedEntry) {
  LabelledTagC tag(&m_Driver, "Brightness", 105, LongChoices::Range(0, 200, 10, 0));
  // With the base class's labels the entries read as numbers, so "50" can match one; "L5" would
  // not.
  tag.m_Labels = false;
  m_Driver.InitTags();
  // Drops whatever was asked during set-up, so only the requests of SetText are counted.
  tag.m_Asked.clear();
  tag.SetText("50", 0);
  EXPECT_EQ(tag.GetLong(0), 50);
  // Entries 0 and 1 read "0" and "10". At that spacing 50 is five steps up, so entry 5 is asked
  // next and matches, without a walk through the entries between.
  EXPECT_EQ(tag.m_Asked, (std::vector<int32_t>{0, 1, 5}));

  tag.m_Asked.clear();
  tag.SetText("55", 0);  // no such label: searched, then the number
  EXPECT_EQ(tag.GetLong(0), 55);
  // Three requests for the guess, then one for each of the 200 / 10 + 1 = 21 entries.
  EXPECT_EQ(tag.m_Asked.size(), 3u + 21u);
}

TEST_F(TagText, RationalTexts) {
  TestRatTagC tag(&m_Driver, "XResolution", 282);
  m_Driver.InitTags();
  tag.SetRat(0, SDKRatC::Raw(3, 2));
  EXPECT_STREQ(tag.GetText(0, 0), "3/2");
  // 4/2 is stored as written, yet its text is the whole number 2.
  tag.SetRat(0, SDKRatC::Raw(4, 2));
  EXPECT_STREQ(tag.GetText(0, 0x0F), "2");  // a mask means nothing to a rational
  // Text is read back in lowest terms, so 5/10 gives the parts 1 and 2.
  tag.SetText("5/10", 0);
  ExpectParts(tag.GetRat(0), {1, 2});
  tag.SetText(" 3/4", 0);
  ExpectParts(tag.GetRat(0), {3, 4});
  tag.SetText("7", 0);
  ExpectParts(tag.GetRat(0), {7, 1});

  // Takes effect without another InitTags, because GetChoices reads m_Choices at each call.
  tag.m_Choices.list = true;
  tag.m_Choices.values = {SDKRatC(1, 2), SDKRatC(300)};
  EXPECT_STREQ(tag.GetChoiceText(0, 0), "1/2");
  EXPECT_STREQ(tag.GetChoiceText(-2, 0), "300");
  tag.SetText("300", 0);
  ExpectParts(tag.GetRat(0), {300, 1});
}

TEST_F(TagText, TextListsShowTranslatedLabels) {
  ASSERT_EQ(Dv1HostAddTranslation("Letter", "Brief"), 0);
  TestAsciiTagC tag(&m_Driver, "PageSize", 1294);
  // The list and default are set before InitTags, so the default it stores is "A4".
  tag.m_List = {{"A4"}, {"Letter"}};
  tag.m_Default = "A4";
  m_Driver.InitTags();
  EXPECT_STREQ(tag.GetChoiceText(1, 0), "Brief");
  EXPECT_STREQ(tag.GetChoiceText(0, 0x0F), "A4");
  // Translation works only at the surface: the shown label is turned back into the listed entry,
  // and GetAscii returns the untranslated "Letter".
  tag.SetText("Brief", 0);
  EXPECT_STREQ(tag.GetAscii(), "Letter");
  EXPECT_STREQ(tag.GetText(0, 0), "Brief");
  tag.SetText("Legal", 0);  // not listed: stored as it is
  EXPECT_STREQ(tag.GetText(0, 0), "Legal");
}

TEST_F(TagText, AnAnyTextShowsItsDefaultTranslated) {
  ASSERT_EQ(Dv1HostAddTranslation("Automatic", "Automatisch"), 0);
  TestAsciiTagC tag(&m_Driver, "Mode", 111);
  tag.m_Default = "Automatic";
  m_Driver.InitTags();
  EXPECT_STREQ(tag.GetText(0, 0), "Automatisch");
  EXPECT_STREQ(tag.GetChoiceText(0, 0), "Automatisch");
  // The translated default is recognised and stored in its original form. Other text, such as
  // "Manual" below, is stored as given.
  tag.SetText("Automatisch", 0);
  EXPECT_STREQ(tag.GetAscii(), "Automatic");
  tag.SetText("Manual", 0);
  EXPECT_STREQ(tag.GetText(0, 0), "Manual");
}

TEST_F(TagText, AnUnknownTypeHasNoText) {
  TestLongTagC tag(&m_Driver, "Odd", 112, LongChoices::Any(1));
  // GetType returns this field at each call, so the same tag can change type later in the test.
  tag.m_Type = 7;
  m_Driver.InitTags();
  EXPECT_STREQ(tag.GetText(0, 0), "bad type");
  EXPECT_STREQ(tag.GetText(0, 0xFF), "bad type");
  EXPECT_STREQ(tag.GetChoiceText(0, 0), "bad type");
  tag.m_Type = SDK_TYPE_SHORT;  // held and shown as a long
  tag.SetLong(0, 12);
  EXPECT_STREQ(tag.GetText(0, 0), "12");
}

}  // namespace
