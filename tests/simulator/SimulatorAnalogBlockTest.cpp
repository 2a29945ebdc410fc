// The analog sensor block (service command 0x29) as the service tool reads it: the sonic level,
// the noise, the paper sonic level and the flags at their bytes, steady or held for a time of the
// device's clock, and set by the --analog verb.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/time/Clock.h"
#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/simulator/VerbOption.h"
#include "tests/support/TestSysroot.h"

namespace {

using namespace simtest;
using m470sim::AnalogBlock;
using m470sim::AnalogValue;

// The length goes big-endian into bytes 6 to 8, so 128 becomes 0, 0, 0x80.
std::vector<uint8_t> AnalogCdb(uint32_t length) {
  return {0xFF, 0, 0x29, 0, 0, 0, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}

// The order of the members matters: the virtual clock is in use before the simulator is built, so
// held values run out only when a test advances it. The port is declared last and so goes before
// the simulator that opened it.
class SimulatorAnalogBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Port = m_Sim.Open(m470sim::kInternalName);
    ASSERT_TRUE(m_Port);
  }
  // Sends the command anew at each call, so the bytes show the levels at the clock's present time.
  std::vector<uint8_t> Block() {
    const Reply r = In(*m_Port, AnalogCdb(128), 128);
    EXPECT_EQ(r.status, wire::kStiStatusGood);
    return r.data;
  }
  m470sim::Device& Device() { return m_Sim.GetDevice(); }

  m470test::TestSysroot m_Root;
  platform::VirtualClock m_Clock;
  platform::ScopedClock m_UseClock{m_Clock};
  m470sim::Simulator m_Sim;
  std::unique_ptr<m470sim::Port> m_Port;
};

TEST_F(SimulatorAnalogBlock, AHealthySensorReadsWithinTheInspectionLimitsAndTheOtherBytesAreZero) {
  const std::vector<uint8_t> block = Block();
  ASSERT_EQ(block.size(), 128u);
  // The ultrasonic check's default limits: level 118..255, noise 0..40.
  EXPECT_GE(block[7], 118);
  EXPECT_LE(block[8], 40);
  EXPECT_EQ(block[10], AnalogBlock::kSteadyPaperSonic);
  EXPECT_EQ(block[42], 0);
  // Byte 42, the flags, is left in the loop because a healthy sensor raises none.
  for (size_t i = 0; i < block.size(); ++i) {
    if (i != 7 && i != 8 && i != 10) EXPECT_EQ(block[i], 0) << "byte " << i;
  }
}

// Four different values, so that two swapped bytes would show.
TEST_F(SimulatorAnalogBlock, EachValueSitsAtItsByte) {
  Device().SetAnalogValue(AnalogValue::Sonic, 0x31);
  Device().SetAnalogValue(AnalogValue::Noise, 0x52);
  Device().SetAnalogValue(AnalogValue::PaperSonic, 0x63);
  Device().SetAnalogValue(AnalogValue::Flags, 0x8C);
  const std::vector<uint8_t> block = Block();
  ASSERT_EQ(block.size(), 128u);
  EXPECT_EQ(block[7], 0x31);
  EXPECT_EQ(block[8], 0x52);
  EXPECT_EQ(block[10], 0x63);
  EXPECT_EQ(block[42], 0x8C);
}

TEST_F(SimulatorAnalogBlock, AHeldValueLastsItsTimeOfTheDeviceClockThenTheSteadyLevelReturns) {
  Device().SetAnalogValue(AnalogValue::Noise, 20);
  // The third argument makes this a hold over the steady 20 rather than a new steady level. It
  // covers times 0 to 499; at 500 the steady 20 is back.
  Device().SetAnalogValue(AnalogValue::Noise, 90, 500);
  EXPECT_EQ(Block()[8], 90);
  m_Clock.Advance(499);
  EXPECT_EQ(Block()[8], 90);
  m_Clock.Advance(1);
  EXPECT_EQ(Block()[8], 20);
  // A steady level set while a value is held shows once the hold is over.
  Device().SetAnalogValue(AnalogValue::Sonic, 60, 100);
  // Setting a steady level does not end the hold: byte 7 stays 60 until 100 has passed, then shows
  // 150.
  Device().SetAnalogValue(AnalogValue::Sonic, 150);
  EXPECT_EQ(Block()[7], 60);
  m_Clock.Advance(100);
  EXPECT_EQ(Block()[7], 150);
}

TEST_F(SimulatorAnalogBlock, AShorterRequestGetsTheBlocksStartALongerOneIsRefused) {
  // Nine bytes end just after the noise at byte 8, so the sonic level and the noise are in the
  // answer and the paper sonic level at byte 10 is not.
  const Reply shorter = In(*m_Port, AnalogCdb(9), 9);
  EXPECT_EQ(shorter.status, wire::kStiStatusGood);
  ASSERT_EQ(shorter.data.size(), 9u);
  EXPECT_EQ(shorter.data[7], AnalogBlock::kSteadySonic);
  EXPECT_EQ(shorter.data[8], AnalogBlock::kSteadyNoise);

  // One step outside each end of the accepted range of 1 to 128.
  for (const uint32_t length : {0u, 129u}) {
    SCOPED_TRACE(length);
    const Reply refused = In(*m_Port, AnalogCdb(length), length);
    EXPECT_NE(refused.status, wire::kStiStatusGood);
    // The sense is read from the status block of the refused command itself, so no REQUEST SENSE
    // is needed.
    const std::optional<wire::SenseData> sense = wire::DecodeSense(refused.sense);
    ASSERT_TRUE(sense);
    EXPECT_EQ(sense->senseKey, wire::kSenseIllegalRequest);
    EXPECT_EQ(sense->Code(), wire::kInvalidFieldInCdb);
  }
}

// The byte and level count for accepted values; refused rows leave them 0.
struct AnalogOptionCase {
  const char* value;
  bool accepted;
  size_t byte;
  uint8_t level;
};

TEST_F(SimulatorAnalogBlock, TheAnalogOptionSetsAValueByNameOrHoldsIt) {
  const AnalogOptionCase cases[] = {
      {"sonic=100", true, 7, 100},  {"noise=0x2A", true, 8, 0x2A}, {"paper=7", true, 10, 7},
      {"flags=0x84", true, 42, 0x84}, {"sonic=256", false, 0, 0}, {"level=5", false, 0, 0},
      {"noise=", false, 0, 0},      {"noise=5:x", false, 0, 0},   {"noise", false, 0, 0},
  };
  // The cases share one simulator, so a level set by an early row stays for later ones. The
  // refused rows cover a level too large for a byte (256), an unknown name, a missing level, a
  // hold time that is no number and a missing equals sign.
  for (const AnalogOptionCase& c : cases) {
    SCOPED_TRACE(c.value);
    const bool accepted = RunOption(m_Sim, "--analog", c.value).has_value();
    EXPECT_EQ(accepted, c.accepted);
    if (c.accepted) EXPECT_EQ(Block()[c.byte], c.level);
  }
  ASSERT_TRUE(RunOption(m_Sim, "--analog", "sonic=50:1000"));
  EXPECT_EQ(Block()[7], 50);
  m_Clock.Advance(1000);
  // The steady level that returns is the 100 set by the first row of the table.
  EXPECT_EQ(Block()[7], 100);
}

}  // namespace
