// Device levels and their rationals in thousandths.

#include <gtest/gtest.h>

#include <limits>

#include "driver/core/LevelScale.h"

namespace {

// Up to 50 a level equals its thousandths; above that each level adds three, so 60 gives 50 + 3 *
// 10 = 80.
TEST(LevelScaleTest, KneeAtFiftyAndThreeTimesSteeperAbove) {
  EXPECT_EQ(ScaleToRat1000(50), SDKRatC(50, 1000));
  EXPECT_EQ(ScaleToRat1000(60), SDKRatC(80, 1000));
  EXPECT_EQ(ScaleToRat1000(0), SDKRatC(0, 1000));
  EXPECT_EQ(ScaleToRat1000(-5), SDKRatC(-5, 1000));
  EXPECT_EQ(RatToScale(SDKRatC(80, 1000)), 60);
  // 81 lies 31 above the knee and 31 / 3 cuts to 10, hence 60 again.
  EXPECT_EQ(RatToScale(SDKRatC(81, 1000)), 60) << "thousandths are cut, then the level";
  EXPECT_EQ(RatToScale(SDKRatC(1, 20)), 50);
}

TEST(LevelScaleTest, EveryLevelComesBack) {
  for (int32_t level = -100; level <= 1000; ++level) {
    ASSERT_EQ(RatToScale(ScaleToRat1000(level)), level) << level;
  }
}

TEST(LevelScaleTest, ExtremesStayInRange) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(RatToScale(SDKRatC::Raw(kMax, 1)), kMax);
  EXPECT_EQ(RatToScale(SDKRatC::Raw(std::numeric_limits<int32_t>::min(), 1)), std::numeric_limits<int32_t>::min());
  // 7 / 1 is 7000 thousandths: 50 + 6950 / 3 = 2366 after the cut.
  EXPECT_EQ(RatToScale(SDKRatC::Raw(7, 0)), 2366) << "a zero denominator reads as 1";
  // The numerator must not wrap negative here, as three times kMax does not fit 32 bits.
  const SDKRatC top = ScaleToRat1000(kMax);
  EXPECT_GT(top.m_Num, 0);
  EXPECT_GT(top.m_Den, 0);
}

}  // namespace
