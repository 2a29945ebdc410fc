// A reset or an initialisation restarts the device: its answer goes out, then it is off the device
// list for the re-enumeration time, every handle opened before is dead, and it arrives again,
// powered up: the firmware header in flash decides whether the firmware or the boot loader runs.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/time/Clock.h"
#include "simulator/Flash.h"
#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"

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

std::vector<uint8_t> Cdb10(uint8_t opcode, uint32_t address, uint32_t length) {
  std::vector<uint8_t> cdb(10, 0);
  cdb[0] = opcode;
  wire::StoreBE32(&cdb[2], address);
  wire::StoreBE24(&cdb[6], length);
  return cdb;
}

std::vector<uint8_t> Vendor(uint8_t sub) { return {0xFF, 0, sub, 0, 0, 0, 0, 0, 0, 0}; }

std::string Revision(m470sim::Port& port) {
  const simtest::Reply r = simtest::In(port, {0x12, 0, 0, 0, 36, 0}, 36);
  return r.data.size() == 36 ? std::string(r.data.begin() + 32, r.data.end()) : "";
}

// Writes a whole firmware of that revision at the header's address (boot loader running).
void WriteFirmware(m470sim::Port& port, const std::string& revision) {
  const std::vector<uint8_t> image(600, static_cast<uint8_t>(revision.back()));
  std::vector<uint8_t> firmware = m470sim::MakeFirmwareHeader(revision, image);
  firmware.insert(firmware.end(), image.begin(), image.end());
  ASSERT_EQ(simtest::None(port, Cdb10(0x2C, m470sim::kFirmwareHeaderAddress, 0)).status, wire::kStiStatusGood);
  ASSERT_EQ(simtest::Out(port, Cdb10(0x2D, m470sim::kFirmwareHeaderAddress, static_cast<uint32_t>(firmware.size())),
                         firmware)
                .status,
            wire::kStiStatusGood);
}

TEST(SimulatorRestart, TheReturningDevicePowersUpIntoWhatItsFlashHolds) {
  struct Case {
    const char* name;
    uint8_t reset;
    // What the host does in the boot loader before the reset.
    std::function<void(m470sim::Port&)> before;
    std::string revision;
    bool bootLoader;
  };
  const Case cases[] = {
      {"the factory image, still whole", 0xC7, [](m470sim::Port&) {}, "1.00", false},
      {"a new image", 0xFC, [](m470sim::Port& port) { WriteFirmware(port, "3.07"); }, "3.07", false},
      {"a torn image", 0xC7,
       [](m470sim::Port& port) {
         WriteFirmware(port, "3.07");
         // One byte of the image cleared: its sum no longer holds.
         simtest::Out(port, Cdb10(0x2D, m470sim::kFirmwareHeaderAddress + 20, 1), {0});
       },
       "B100", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m470test::TestSysroot sysroot;
    platform::VirtualClock clock;
    platform::ScopedClock useClock(clock);
    Simulator sim;
    std::unique_ptr<m470sim::Port> port = sim.Open(m470sim::kInternalName);
    ASSERT_TRUE(port);
    // Work RAM the host changed, and the boot loader entered.
    ASSERT_EQ(simtest::Out(*port, Cdb10(0x3C, 0x1000, 1), {0x5A}).status, wire::kStiStatusGood);
    ASSERT_EQ(simtest::None(*port, Vendor(0x65)).status, wire::kStiStatusGood);
    port = sim.Open(m470sim::kInternalName);
    ASSERT_TRUE(port);
    ASSERT_EQ(Revision(*port), "B100");
    c.before(*port);
    ASSERT_EQ(simtest::None(*port, Vendor(c.reset)).status, wire::kStiStatusGood);
    EXPECT_EQ(sim.GetDevice().Revision(), "B100") << "nothing runs while the device is away";
    clock.Advance(m470sim::kDefaultReenumerateMs);
    EXPECT_EQ(sim.GetDevice().Revision(), c.revision);
    EXPECT_EQ(sim.GetDevice().InBootLoader(), c.bootLoader);
    port = sim.Open(m470sim::kInternalName);
    ASSERT_TRUE(port);
    EXPECT_EQ(Revision(*port), c.revision) << "INQUIRY after the return";
    if (!c.bootLoader) {
      const simtest::Reply ram = simtest::In(*port, Cdb10(0x3B, 0x1000, 1), 1);
      EXPECT_EQ(ram.data, std::vector<uint8_t>{0x00}) << "the work RAM starts again";
    }
    // The same power-up as a program start: a new simulator on the same flash agrees.
    sim.GetDevice().SetPlugged(false);
    Simulator again;
    EXPECT_EQ(again.GetDevice().Revision(), c.revision);
  }
}

}  // namespace
