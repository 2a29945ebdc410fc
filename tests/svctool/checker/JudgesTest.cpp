// The inspection's two judges on readings a test chooses, with the ticks they were read at: the
// sensor-bit filter of the sensor check and the ultrasonic sensor judge, with the settings' defaults
// ("MonitoringTime" 1000 and "ChataCount" 5 for the sensors; 2000, 10, 5000, 50, level 118..255 and
// noise 0..40 for the ultrasonic sensor).

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "svctool/checker/SensorBitFilter.h"
#include "svctool/checker/UssJudge.h"

namespace {

constexpr uint32_t kStart = 1'000'000;  // any tick but 0
constexpr uint32_t kBit = 1u << 27;

// Updates with the word every `stepMs` from kStart; the index (0 = the first update) of the first
// update that detects the bit, or -1 within `updates`.
int FirstDetection(CSensorBitFilter& filter, uint32_t word, uint32_t stepMs, int updates) {
  for (int i = 0; i < updates; ++i) {
    if (filter.Update(word, kStart + uint32_t(i) * stepMs) & kBit) return i;
  }
  return -1;
}

TEST(SensorBitFilter, ABitHeldLongerThanTheTimeOverMoreThanTheCountIsDetected) {
  struct Case {
    const char* what;
    uint32_t stepMs;
    int detectedAt;  // the update that detects it
  };
  const Case cases[] = {
      // Every 100 ms: time decides; 1000 ms is not more than 1000, 1100 ms is.
      {"frequent samples", 100, 11},
      // Every 600 ms: the count decides; the seventh sample is the first with more than 5 before it.
      {"sparse samples", 600, 6},
      // Every 200 ms: 1000 ms after the start there are exactly 5 samples before: neither is more.
      {"both at their threshold", 200, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSensorBitFilter filter(1000, 5);
    EXPECT_EQ(FirstDetection(filter, kBit, c.stepMs, 100), c.detectedAt);
  }
}

TEST(SensorBitFilter, AFlickerShorterThanTheTimeOrWithFewerSamplesIsNotDetected) {
  {
    SCOPED_TRACE("a thousand samples within the time");
    CSensorBitFilter filter(1000, 5);
    EXPECT_EQ(FirstDetection(filter, kBit, 1, 1001), -1);
  }
  {
    SCOPED_TRACE("long enough, too few samples");
    CSensorBitFilter filter(1000, 5);
    EXPECT_EQ(FirstDetection(filter, kBit, 400, 6), -1);  // 2000 ms, 5 samples before the last
  }
  {
    SCOPED_TRACE("a drop-out starts the bit again");
    CSensorBitFilter filter(1000, 5);
    uint32_t now = kStart;
    for (int i = 0; i < 10; ++i, now += 100) EXPECT_EQ(filter.Update(kBit, now), 0u);
    EXPECT_EQ(filter.Update(0, now), 0u);
    now += 100;
    for (int i = 0; i < 11; ++i, now += 100) EXPECT_EQ(filter.Update(kBit, now), 0u) << i;
    EXPECT_EQ(filter.Update(kBit, now), kBit);
  }
}

TEST(SensorBitFilter, EachBitIsFilteredOnItsOwnAndTheResultIsThisUpdatesDetections) {
  CSensorBitFilter filter(1000, 5);
  constexpr uint32_t kFirst = 1u << 31, kSecond = 1u << 23;
  uint32_t now = kStart;
  for (int i = 0; i < 6; ++i, now += 100) filter.Update(kFirst, now);
  for (int i = 0; i < 6; ++i, now += 100) filter.Update(kFirst | kSecond, now);
  EXPECT_EQ(filter.Update(kFirst | kSecond, now), kFirst);
  now += 600;
  EXPECT_EQ(filter.Update(kFirst | kSecond, now), kFirst | kSecond);
  // A bit that is gone is not in the result, however long it was held.
  EXPECT_EQ(filter.Update(kSecond, now + 100), kSecond);
}

TEST(SensorBitFilter, TheTimeIsMeasuredAcrossTheTickCountsWrap) {
  CSensorBitFilter filter(1000, 5);
  uint32_t now = 0xFFFFFF00u;
  for (int i = 0; i < 11; ++i, now += 100) EXPECT_EQ(filter.Update(kBit, now), 0u);
  EXPECT_EQ(filter.Update(kBit, now), kBit);
}

// ---- The ultrasonic sensor judge ----

CUssJudge Defaults() { return CUssJudge(2000, 10, 5000, 50, 118, 255, 0, 40); }

// Readings every `stepMs` from kStart; the number (1 = the first) of the reading that gives a
// result other than go on, and that result; 0 and GoOn within `readings`.
struct Verdict {
  int reading = 0;
  CUssJudge::Result result = CUssJudge::Result::GoOn;
  bool operator==(const Verdict&) const = default;
};
Verdict Readings(CUssJudge& judge, uint8_t level, uint8_t noise, uint32_t stepMs, int readings) {
  for (int k = 1; k <= readings; ++k) {
    const CUssJudge::Result r = judge.Judge(level, noise, kStart + uint32_t(k - 1) * stepMs);
    if (r != CUssJudge::Result::GoOn) return {k, r};
  }
  return {};
}

// The same reading again and again, `stepMs` apart, from a fresh judge with the default limits.
struct SteadyReadings {
  const char* what;
  uint8_t level, noise;
  uint32_t stepMs;
  Verdict verdict;
};
void ExpectVerdicts(std::initializer_list<SteadyReadings> cases) {
  for (const SteadyReadings& c : cases) {
    SCOPED_TRACE(c.what);
    CUssJudge judge = Defaults();
    EXPECT_EQ(Readings(judge, c.level, c.noise, c.stepMs, 200), c.verdict);
  }
}

TEST(UssJudge, ReadingsWithinTheLimitsPassAfterMoreThanTheTimeAndMoreThanTheCount) {
  using R = CUssJudge::Result;
  ExpectVerdicts({
      // Every 100 ms: 2000 ms after the first reading is not more than 2000; 2100 is.
      {"the time decides", 200, 10, 100, {22, R::Pass}},
      // Every 500 ms: the twelfth reading is the first with more than 10 before it in the run.
      {"the count decides", 200, 10, 500, {12, R::Pass}},
      {"at the lowest limits", 118, 0, 100, {22, R::Pass}},
      {"at the highest limits", 255, 40, 100, {22, R::Pass}},
  });
}

TEST(UssJudge, AReadingOutsideTheLimitsStartsTheRunAgain) {
  CUssJudge judge = Defaults();
  uint32_t now = kStart;
  for (int k = 0; k < 21; ++k, now += 100) ASSERT_EQ(judge.Judge(200, 10, now), CUssJudge::Result::GoOn);
  EXPECT_EQ(judge.Judge(200, 41, now), CUssJudge::Result::GoOn);  // noisy
  now += 100;
  for (int k = 0; k < 21; ++k, now += 100) ASSERT_EQ(judge.Judge(200, 10, now), CUssJudge::Result::GoOn) << k;
  EXPECT_EQ(judge.Judge(117, 10, now), CUssJudge::Result::GoOn);  // too weak
  now += 100;
  for (int k = 0; k < 21; ++k, now += 100) ASSERT_EQ(judge.Judge(200, 10, now), CUssJudge::Result::GoOn) << k;
  EXPECT_EQ(judge.Judge(200, 10, now), CUssJudge::Result::Pass);
}

TEST(UssJudge, AReadingOutsideTheLimitsAfterTheFailTimeAndCountFails) {
  using R = CUssJudge::Result;
  ExpectVerdicts({
      // Every 100 ms: 5000 ms after the first reading is not more than 5000; 5100 (the 52nd) is.
      {"the time decides", 100, 10, 100, {52, R::Fail}},
      // Every 1000 ms: the 52nd reading is the first with more than 50 before it.
      {"the count decides", 100, 10, 1000, {52, R::Fail}},
      {"too much noise", 200, 41, 100, {52, R::Fail}},
  });
  // Past the fail time and count, a reading within the limits goes on; the next bad one fails.
  CUssJudge judge = Defaults();
  uint32_t now = kStart;
  for (int k = 0; k < 51; ++k, now += 100) ASSERT_EQ(judge.Judge(100, 10, now), R::GoOn);
  EXPECT_EQ(judge.Judge(200, 10, now), R::GoOn);
  EXPECT_EQ(judge.Judge(100, 10, now + 100), R::Fail);
}

TEST(UssJudge, LimitsBeyondAByteAreTakenAtItsEnds) {
  CUssJudge judge(0, 0, 5000, 50, -20, 300, -1, 1000);
  // Both readings within the widest limits: the second passes at once with no time or count asked.
  EXPECT_EQ(judge.Judge(0, 255, kStart), CUssJudge::Result::GoOn);
  EXPECT_EQ(judge.Judge(255, 0, kStart + 1), CUssJudge::Result::Pass);
}

}  // namespace
