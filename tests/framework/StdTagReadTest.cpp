// Reads of the standard tags: an application reads the value it stored, the driver reads it
// fitted into the choices.
#include "tests/framework/StdTagTestDriver.h"

namespace stdtest {
namespace {

TEST_F(StdTagTest, AValueOutsideTheChoicesIsShownAsStoredAndUsedAsTheDefault) {
  Tags().m_ScanType.SetLong(0, 99);
  EXPECT_EQ(Tags().m_ScanType.GetLong(0), 99);
  EXPECT_STREQ(Tags().m_ScanType.GetText(0, 0), "99");
  EXPECT_EQ(Tags().m_ScanType.GetValidLong(0, false), 0);
  EXPECT_EQ(m_Driver.StdLong(SDKStdTagId::kScanType, -1), 0);

  Tags().m_XResolution.SetRat(0, SDKRatC(325));
  EXPECT_EQ(Tags().m_XResolution.GetRat(0), SDKRatC(325));
  EXPECT_EQ(Tags().m_XResolution.GetValidRat(0, false), SDKRatC(200));

  Tags().m_PageSize.SetAscii("B5");
  EXPECT_STREQ(Tags().m_PageSize.GetAscii(), "B5");
  EXPECT_STRNE(Tags().m_PageSize.GetValidAscii(false), "B5");
}

}  // namespace
}  // namespace stdtest
