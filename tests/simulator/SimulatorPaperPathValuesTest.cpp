// The paper path's calibration values of the simulated M-470: the double-feed block, emitter
// level and feed sensor reference survive a restart of the program; the analog channels answer
// through their stated responses; blocks of the wrong length are refused.

#include <gtest/gtest.h>

#include "simulator/Client.h"
#include "simulator/Device.h"
#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"

namespace {

using namespace simtest;
using Bytes = std::vector<uint8_t>;

// Only the low length byte is filled, so a block can have at most 255 bytes; the largest used here
// is 64.
Bytes Vendor(uint8_t sub, uint8_t parameter, uint8_t length) { return {0xFF, 0, sub, 0, 0, parameter, 0, 0, length, 0}; }

TEST(SimulatorPaperPathValues, TheCalibrationValuesSurviveTheProgramsRestart) {
  m470test::TestSysroot sysroot;
  Bytes block(64);
  // The bytes run from 0x40 to 0x7F, all different and none zero, so a shifted, shortened or never
  // stored block cannot compare equal.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0x40 + i);
  {
    SimulatorProgram program;
    ASSERT_TRUE(program.Start());
    m470sim::Client client;
    auto port = client.Open(m470sim::kInternalName);
    ASSERT_TRUE(port);
    EXPECT_EQ(Out(*port, Vendor(0x21, 0, 64), block).status, wire::kStiStatusGood);
    EXPECT_EQ(Out(*port, Vendor(0x4E, 0, 2), {0x00, 0x6E}).status, wire::kStiStatusGood);
    EXPECT_EQ(Out(*port, Vendor(0x80, 0x51, 1), {0x9B}).status, wire::kStiStatusGood);
    // Stop sends SIGTERM and waits for the exit, so the first program is gone before the second
    // starts in the same sysroot.
    EXPECT_EQ(program.Stop(), 0);
  }
  SimulatorProgram restarted;
  ASSERT_TRUE(restarted.Start());
  m470sim::Client client;
  auto port = client.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  // Values are read back with other commands than those that wrote them: 0x20 for 0x21, 0x4D for
  // 0x4E, and for 0x80 the parameter 0x50 in place of 0x51.
  EXPECT_EQ(In(*port, Vendor(0x20, 0, 64), 64).data, block);
  EXPECT_EQ(In(*port, Vendor(0x4D, 0, 2), 2).data, (Bytes{0x00, 0x6E}));
  EXPECT_EQ(In(*port, Vendor(0x80, 0x50, 1), 1).data, (Bytes{0x9B}));
  const Bytes channels = In(*port, Vendor(0x55, 0, 16), 16).data;
  // This has to end the test on a wrong size, because the lines after it index into the bytes.
  ASSERT_EQ(channels.size(), 16u);
  // With the emitter at 0x9B (155) the expected reading is 255 - 155 = 100.
  EXPECT_EQ(channels[2], 0xFF - 0x9B) << "the receiver falls as the emitter level rises";
  EXPECT_EQ(channels[3], m470sim::kDoubleFeedSheetLevel);
  EXPECT_EQ(restarted.Stop(), 0);
}

TEST(SimulatorPaperPathValues, BlocksOfTheWrongLengthAreRefusedAndNothingIsKept) {
  m470test::TestSysroot sysroot;
  m470sim::Simulator sim;
  auto port = sim.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  EXPECT_EQ(Out(*port, Vendor(0x21, 0, 32), Bytes(32, 1)).status, wire::kStiStatusError);
  EXPECT_EQ(Out(*port, Vendor(0x4E, 0, 1), {7}).status, wire::kStiStatusError);
  EXPECT_EQ(Out(*port, Vendor(0x80, 0x51, 2), {1, 2}).status, wire::kStiStatusError);
  // Reads are held to the exact size too: 8 of the 16 channel bytes is an error, not a short
  // answer.
  EXPECT_EQ(In(*port, Vendor(0x55, 0, 8), 8).status, wire::kStiStatusError);
  // These are the values of a device nobody has written to. Had a refused write been kept, the
  // block would hold ones, the reference a 7 or the emitter a 1 in place of 0x80.
  EXPECT_EQ(sim.GetDevice().DoubleFeedBlock(), (std::array<uint8_t, m470sim::kDoubleFeedBlockSize>{}));
  EXPECT_EQ(sim.GetDevice().FeedSensorReference(), 0);
  EXPECT_EQ(sim.GetDevice().DoubleFeedEmitter(), 0x80);
}

}  // namespace
