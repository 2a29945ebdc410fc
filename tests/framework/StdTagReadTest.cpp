// Reads of the standard tags: an application reads the value it stored, the driver reads it
// fitted into the choices.
#include <string>
#include <vector>

#include "tests/framework/StdTagTestDriver.h"
#include "tests/support/ThrownCode.h"

namespace stdtest {
namespace {

TEST_F(StdTagTest, AValueOutsideTheChoicesIsShownAsStoredAndUsedAsTheDefault) {
  Tags().m_ScanType.SetLong(0, 99);
  EXPECT_EQ(Tags().m_ScanType.GetLong(0), 99);
  EXPECT_STREQ(Tags().m_ScanType.GetText(0, 0), "99");
  EXPECT_EQ(Tags().m_ScanType.GetValidLong(0, false), 0);
  EXPECT_EQ(m_Driver.StdLong(SDKStdTagId::kScanType, -1), 0);

  Tags().m_PageSize.SetAscii("B5");
  EXPECT_STREQ(Tags().m_PageSize.GetAscii(), "B5");
  EXPECT_STRNE(Tags().m_PageSize.GetValidAscii(false), "B5");
}

// A resolution the device cannot give would scan at the default without a word: it is refused when
// it is set, on either axis, and the resolution stays.
TEST_F(StdTagTest, AResolutionOutsideTheChoicesIsRefused) {
  for (const SDKRatC& dpi : {SDKRatC(325), SDKRatC(100), SDKRatC(1200), SDKRatC(401, 2)}) {
    EXPECT_EQ(m470test::ThrownCode([&] { Tags().m_XResolution.SetRat(0, dpi); }), ERR_BAD_ARGUMENT);
    EXPECT_EQ(m470test::ThrownCode([&] { Tags().m_YResolution.SetRat(0, dpi); }), ERR_BAD_ARGUMENT);
    EXPECT_EQ(Tags().m_XResolution.GetRat(0), SDKRatC(200));
    EXPECT_EQ(Tags().m_YResolution.GetRat(0), SDKRatC(200));
  }
  Tags().m_XResolution.SetRat(0, SDKRatC(300));
  EXPECT_EQ(Tags().m_YResolution.GetRat(0), SDKRatC(300));
}

// A reader that has the list already checks the value against it: the answer is the validated read's,
// for each listed value, an unlisted one, an empty one and one the application excluded.
TEST_F(StdTagTest, ATextCheckedAgainstTheListAskedBeforeReadsAsTheValidatedRead) {
  SDKStdPageSizeC& tag = Tags().m_PageSize;
  std::vector<std::string> values{"B5", ""};
  {
    const SDKChoicePtrC choices = tag.GetChoices();
    ASSERT_GT(choices->GetCount(), 1);
    for (int32_t k = 0; k < choices->GetCount(); ++k) values.emplace_back(choices->GetAscii(k));
  }
  for (const bool excluded : {false, true}) {
    for (const std::string& value : values) {
      SCOPED_TRACE(testing::Message() << "value \"" << value << "\" excluded " << excluded);
      tag.SetAscii(value.c_str());
      if (excluded) tag.AddExcludedChoice(value.c_str());
      const std::string valid = tag.GetValidAscii(false);
      const SDKChoicePtrC choices = tag.GetChoices();
      EXPECT_EQ(tag.GetValidAsciiIn(false, choices.Get()), valid);
      tag.ClearExcludedChoices();
    }
  }
}

}  // namespace
}  // namespace stdtest
