// The keys, switches and sensors a person holds, as the status word (service command 0x52) reports
// them: each for its time of the device's clock, by the test interface or the --input verb.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/time/Clock.h"
#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/simulator/VerbOption.h"
#include "tests/support/TestSysroot.h"

namespace {

using namespace simtest;
using m470sim::HeldInput;

// The status bytes s0..s3 as one word, s0 the most significant.
struct InputBit {
  const char* name;
  HeldInput input;
  uint32_t bit;
};
constexpr InputBit kInputBits[] = {
    {"start", HeldInput::Start, 0x80000000},  // s0 0x80
    {"stop", HeldInput::Stop, 0x40000000},    // s0 0x40
    {"down", HeldInput::Down, 0x20000000},    // s0 0x20
    {"up", HeldInput::Up, 0x10000000},        // s0 0x10
    {"cover", HeldInput::Cover, 0x08000000},  // s0 0x08
    {"door", HeldInput::Door, 0x04000000},    // s0 0x04
    {"registration", HeldInput::Registration, 0x02000000},  // s0 0x02
    {"feed", HeldInput::Feed, 0x01000000},    // s0 0x01
    {"power", HeldInput::Power, 0x00800000},  // s1 0x80
};

class SimulatorHeldInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Port = m_Sim.Open(m470sim::kInternalName);
    ASSERT_TRUE(m_Port);
  }
  uint32_t Status() {
    const Reply r = In(*m_Port, {0xFF, 0, 0x52, 0, 0, 0, 0, 0, 4, 0}, 4);
    EXPECT_EQ(r.status, wire::kStiStatusGood);
    if (r.data.size() != 4) return 0xFFFFFFFF;
    return uint32_t(r.data[0]) << 24 | uint32_t(r.data[1]) << 16 | uint32_t(r.data[2]) << 8 | r.data[3];
  }
  m470sim::Device& Device() { return m_Sim.GetDevice(); }

  m470test::TestSysroot m_Root;
  platform::VirtualClock m_Clock;
  platform::ScopedClock m_UseClock{m_Clock};
  m470sim::Simulator m_Sim;
  std::unique_ptr<m470sim::Port> m_Port;
};

TEST_F(SimulatorHeldInputs, ADeviceLeftAloneHoldsNothing) { EXPECT_EQ(Status(), 0u); }

TEST_F(SimulatorHeldInputs, EachInputShowsItsBitForItsTimeOfTheDeviceClock) {
  for (const InputBit& c : kInputBits) {
    SCOPED_TRACE(c.name);
    Device().HoldInput(c.input, 300);
    EXPECT_EQ(Status(), c.bit);
    m_Clock.Advance(299);
    EXPECT_EQ(Status(), c.bit);
    m_Clock.Advance(1);
    EXPECT_EQ(Status(), 0u);
  }
}

TEST_F(SimulatorHeldInputs, InputsHeldAtOnceShowTogetherAndANewHoldReplacesTheLast) {
  Device().HoldInput(HeldInput::Cover, 1000);
  Device().HoldInput(HeldInput::Power, 200);
  EXPECT_EQ(Status(), 0x08800000u);
  m_Clock.Advance(200);
  EXPECT_EQ(Status(), 0x08000000u);
  // Let go early.
  Device().HoldInput(HeldInput::Cover, 0);
  EXPECT_EQ(Status(), 0u);
  // Held again, longer than before.
  Device().HoldInput(HeldInput::Up, 100);
  Device().HoldInput(HeldInput::Up, 500);
  m_Clock.Advance(400);
  EXPECT_EQ(Status(), 0x10000000u);
}

TEST_F(SimulatorHeldInputs, AHeldStartKeyAndAWaitingStartPressShareTheirBit) {
  ASSERT_TRUE(Device().PressButton(m470sim::PanelKey::Start));
  Device().HoldInput(HeldInput::Start, 100);
  EXPECT_EQ(Status(), 0x80000000u);
  m_Clock.Advance(100);
  // The press still waits to be read.
  EXPECT_EQ(Status(), 0x80000000u);
}

TEST_F(SimulatorHeldInputs, TheInputOptionHoldsAnInputByName) {
  for (const InputBit& c : kInputBits) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RunOption(m_Sim, "--input", std::string(c.name) + "=on:50"));
    EXPECT_EQ(Status(), c.bit);
    m_Clock.Advance(50);
    EXPECT_EQ(Status(), 0u);
  }
  for (const char* bad : {"key=on:5", "start=off:5", "start=on", "start=on:", "start=on:x", "start", "=on:5"}) {
    EXPECT_FALSE(RunOption(m_Sim, "--input", bad)) << bad;
  }
  EXPECT_FALSE(RunOption(m_Sim, "--input", std::nullopt));
  EXPECT_EQ(Status(), 0u);
}

}  // namespace
