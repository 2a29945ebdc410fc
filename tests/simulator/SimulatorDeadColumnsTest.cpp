// A physical sensor's columns that no longer answer their LED (the --cmos-fault verb): they read
// the dark level in their side's colour, and nowhere else.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "simulator/Simulator.h"
#include "simulator/sensor/SensorModel.h"
#include "tests/simulator/VerbOption.h"
#include "tests/support/TestSysroot.h"

namespace {

using m470sim::sensor::DeadColumns;
using m470sim::sensor::SensorModel;
using m470sim::sensor::SensorProfile;

// Columns in one plane. A colour line holds three planes one after another, 3 * 120 = 360 samples.
constexpr uint32_t kPx = 120;
constexpr uint16_t kLed = 1500;

// One side's colour line (three planes of white) and its dark line, as the sensor reads them.
struct Lines {
  std::vector<uint16_t> lit, dark;
};
// The two exposures differ only in the light flag, so any difference between the lines comes from
// the LEDs. Both buffers start at 4095, so a live column left unwritten would read the same in
// both and fail the check for a lit level.
Lines Read(const SensorModel& model, uint32_t side) {
  Lines l{std::vector<uint16_t>(3 * kPx, 4095), std::vector<uint16_t>(3 * kPx, 4095)};
  model.Expose(side, 3, kPx, 300, 12, true, l.lit.data());
  model.Expose(side, 3, kPx, 300, 12, false, l.dark.data());
  return l;
}

// Both sides and all six LED values are set alike, so a column that differs from its neighbours
// can be put down to the dead window alone.
SensorModel Lit() {
  SensorModel model;
  model.SetProfile(SensorProfile{});
  const wire::AdjustSide registers{.gain = 0, .offset = 128, .leds = {kLed, kLed, kLed, kLed, kLed, kLed}};
  model.SetAdjust({.front = registers, .back = registers});
  return model;
}

TEST(SensorDeadColumns, DeadColumnsReadDarkInTheirSidesColourOnly) {
  SensorModel model = Lit();
  // The window is half open: first 30 and count 12 cover columns 30 to 41, and column 42 answers
  // again.
  const DeadColumns dead{.side = 1, .colour = 1, .first = 30, .count = 12};
  model.SetDeadColumns(dead);
  for (uint32_t side = 0; side < 2; ++side) {
    const Lines l = Read(model, side);
    for (uint32_t plane = 0; plane < 3; ++plane) {
      for (uint32_t x = 0; x < kPx; ++x) {
        // Planes follow each other in the buffer, so plane 1, column 30 is sample 120 + 30 = 150.
        const size_t i = size_t{plane} * kPx + x;
        const bool isDead = side == 1 && plane == 1 && x >= 30 && x < 42;
        if (isDead) {
          EXPECT_EQ(l.lit[i], l.dark[i]) << "side " << side << " plane " << plane << " column " << x;
        } else {
          // The margin of 500 asks for a clear response to light, not just a sample slightly above
          // the dark one.
          EXPECT_GT(l.lit[i], l.dark[i] + 500) << "side " << side << " plane " << plane << " column " << x;
        }
      }
    }
  }
  // Gray readings light the three colours together: a dead green column gets only red and blue.
  std::vector<uint16_t> gray(kPx, 4095), healthy(kPx, 4095);
  // A plane count of 1 asks for the gray reading, so the buffer holds 120 samples and not 360.
  model.Expose(1, 1, kPx, 300, 12, true, gray.data());
  // Clearing the window on the same model gives the reference line with every other setting
  // unchanged.
  model.SetDeadColumns(std::nullopt);
  model.Expose(1, 1, kPx, 300, 12, true, healthy.data());
  // Column 35 lies inside the window of 30 to 41 and loses part of its light; column 50 lies
  // outside and must match exactly.
  EXPECT_LT(gray[35], healthy[35]);
  EXPECT_EQ(gray[50], healthy[50]);
}

TEST(SensorDeadColumns, AWindowPastTheLineEndsWithTheLine) {
  SensorModel model = Lit();
  // The count is chosen to overflow: in 32 bits 118 + 0xFFFFFFFF wraps to 117, an end before the
  // start. The window must instead stop at the last column, leaving 118 and 119 dead and 117
  // alive.
  model.SetDeadColumns(DeadColumns{.side = 0, .colour = 0, .first = kPx - 2, .count = 0xFFFFFFFF});
  const Lines l = Read(model, 0);
  EXPECT_GT(l.lit[kPx - 3], l.dark[kPx - 3] + 500);
  EXPECT_EQ(l.lit[kPx - 2], l.dark[kPx - 2]);
  EXPECT_EQ(l.lit[kPx - 1], l.dark[kPx - 1]);
}

TEST(SensorDeadColumns, TheOptionNamesTheChannelInTheInspectionsOrder) {
  m470test::TestSysroot root;
  m470sim::Simulator sim;
  struct Case {
    const char* value;
    std::optional<DeadColumns> dead;
  };
  // The name before the first colon gives side and colour: front is 0, back is 1, and red, green,
  // blue are 0, 1, 2. First column and count follow. All cases share one simulator, so "none" at
  // the end must clear the window set by the case before it.
  const Case cases[] = {
      {"front-red:0:5", DeadColumns{.side = 0, .colour = 0, .first = 0, .count = 5}},
      {"back-red:10:1", DeadColumns{.side = 1, .colour = 0, .first = 10, .count = 1}},
      {"front-green:7:3", DeadColumns{.side = 0, .colour = 1, .first = 7, .count = 3}},
      {"back-green:2:2", DeadColumns{.side = 1, .colour = 1, .first = 2, .count = 2}},
      {"front-blue:100:20", DeadColumns{.side = 0, .colour = 2, .first = 100, .count = 20}},
      {"back-blue:1:1", DeadColumns{.side = 1, .colour = 2, .first = 1, .count = 1}},
      {"none", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(simtest::RunOption(sim, "--cmos-fault", c.value));
    EXPECT_EQ(sim.GetDevice().SensorState().dead, c.dead);
  }
  // Refused are a channel without its side, a count of zero, missing parts, a first column that is
  // no number, and a fourth part.
  for (const char* bad : {"red:0:5", "front-red:0:0", "front-red:0", "front-red:x:5", "front-red", "front-red:1:2:3"}) {
    EXPECT_FALSE(simtest::RunOption(sim, "--cmos-fault", bad)) << bad;
  }
}

}  // namespace
