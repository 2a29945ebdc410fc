/*
 * Checks that a stopwatch reads zero until started, measures repeated stops from one start, and
 * reports in the unit chosen by its last reset.
 */
#include "svctool/common/StopWatch.h"

#include <gtest/gtest.h>

namespace {

TEST(StopWatch, StopBeforeStartIsZeroAndEachStopMeasuresFromTheOneStart) {
  CStopWatch watch;
  EXPECT_EQ(watch.Stop(), 0);
  EXPECT_EQ(watch.ElapsedMs(), 0);
  EXPECT_EQ(watch.ElapsedUs(), 0);

  watch.ResetMicroseconds();
  watch.Start();
  const int32_t first = watch.Stop();
  EXPECT_GE(first, 0);
  EXPECT_EQ(watch.Elapsed(), watch.ElapsedUs()) << "microseconds after ResetMicroseconds";
  const int32_t second = watch.Stop();
  EXPECT_GE(second, first) << "still measured from the same start";
  // The slack of one allows for rounding: 1999 microseconds may count as 2 milliseconds.
  EXPECT_LE(watch.ElapsedMs(), watch.ElapsedUs() / 1000 + 1);

  watch.Reset();
  EXPECT_EQ(watch.Stop(), 0) << "Reset stops the watch";
  watch.Start();
  watch.Stop();
  EXPECT_EQ(watch.Elapsed(), watch.ElapsedMs()) << "milliseconds after Reset";
}

}  // namespace
