// A reset or an initialisation restarts the device: its answer goes out, then it is off the device
// list for the re-enumeration time, every handle opened before is dead, and it arrives again.

#include <gtest/gtest.h>

#include "platform/time/Clock.h"
#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/support/TestSysroot.h"

namespace {

using m470sim::Simulator;

TEST(SimulatorRestart, ADeviceResetLeavesTheListForTheReenumerationTime) {
  struct Case {
    uint8_t sub;
    uint32_t reenumerateMs;  // 0: the default
    uint64_t absentMs;
  };
  const Case cases[] = {{0xC7, 0, 3000}, {0xFC, 0, 3000}, {0xC7, 500, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    m470test::TestSysroot sysroot;
    platform::VirtualClock clock;
    platform::ScopedClock useClock(clock);
    Simulator sim;
    if (c.reenumerateMs != 0) sim.GetDevice().SetReenumerateMs(c.reenumerateMs);
    std::unique_ptr<m470sim::Port> port = sim.Open(m470sim::kInternalName);
    ASSERT_TRUE(port);
    const simtest::Reply reset = simtest::None(*port, {0xFF, 0, c.sub, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(reset.status, wire::kStiStatusGood) << "the restart's own answer goes out";
    EXPECT_TRUE(sim.Devices().empty());
    EXPECT_FALSE(sim.Open(m470sim::kInternalName));
    clock.Advance(c.absentMs - 1);
    EXPECT_TRUE(sim.Devices().empty());
    clock.Advance(1);
    ASSERT_EQ(sim.Devices().size(), 1u) << "arrived again";
    EXPECT_EQ(simtest::None(*port, {0, 0, 0, 0, 0, 0}).result, wire::kStiErrNotConnected) << "the old handle is dead";
    std::unique_ptr<m470sim::Port> again = sim.Open(m470sim::kInternalName);
    ASSERT_TRUE(again);
    EXPECT_EQ(simtest::None(*again, {0, 0, 0, 0, 0, 0}).status, wire::kStiStatusGood);
  }
}

}  // namespace
