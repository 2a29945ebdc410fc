// The device's flash and boot loader as the host sees them through its commands: the firmware
// header checked at power-up, the flash kept in place in its file, the faults a download can meet.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "simulator/Flash.h"
#include "simulator/Simulator.h"
#include "simulator/Verbs.h"
#include "tests/simulator/SimHost.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"

namespace {

using namespace simtest;

// Takes the route of a command-line option: look up the verb, encode its value, pass request and
// payload to the simulator. False covers an unknown option, a value the encoder refuses and a
// request that was not carried out.
bool Option(m470sim::Simulator& sim, const char* option, std::optional<std::string_view> value) {
  const m470sim::Verb* verb = m470sim::FindVerb(option);
  if (!verb) return false;
  m470sim::proto::Writer payload;
  if (!verb->encode(value, payload)) return false;
  return m470sim::VerbDone(sim.Call(static_cast<uint8_t>(verb->request), payload.Payload()));
}

// Address and length are big-endian, in bytes 2 to 5 and 6 to 8. Opcode 0x2D, address 0x10400000
// and length 1 give 2D 00 10 40 00 00 00 00 01 00.
std::vector<uint8_t> Cdb10(uint8_t opcode, uint32_t address, uint32_t length) {
  std::vector<uint8_t> cdb(10, 0);
  cdb[0] = opcode;
  wire::StoreBE32(&cdb[2], address);
  wire::StoreBE24(&cdb[6], length);
  return cdb;
}
// Vendor commands share opcode 0xFF and are told apart by byte 2; the 24-bit length sits in bytes
// 6 to 8 as in Cdb10.
std::vector<uint8_t> Vendor(uint8_t sub, uint32_t length) {
  std::vector<uint8_t> cdb = {0xFF, 0, sub, 0, 0, 0, 0, 0, 0, 0};
  wire::StoreBE24(&cdb[6], length);
  return cdb;
}
// Sense key and ASC/ASCQ of a reply (0 for GOOD).
uint32_t Condition(const Reply& r) {
  if (r.status == wire::kStiStatusGood) return 0;
  // The mask keeps the sense key and drops the flag bits above it. Key 5 with ASC 0x2C and ASCQ 0
  // packs to 0x052C00, the form the tests compare with.
  return uint32_t{r.sense[2] & 0x0Fu} << 16 | uint32_t{r.sense[12]} << 8 | r.sense[13];
}
// A short reply gives an empty string, whose element 0 is the null character, so a test of the
// first letter fails instead of reading past the end.
std::string Revision(m470sim::Port& port) {
  const Reply r = In(port, {0x12, 0, 0, 0, 36, 0}, 36);
  return r.data.size() == 36 ? std::string(r.data.begin() + 32, r.data.end()) : "";
}

TEST(SimulatorFlash, ANewDeviceRunsItsFactoryFirmwareFromASparseFlashFileBesideItsState) {
  m470test::TestSysroot root;
  m470sim::Simulator sim;
  const auto port = sim.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  EXPECT_EQ(Revision(*port), "1.00");
  EXPECT_FALSE(sim.GetDevice().InBootLoader());
  const std::filesystem::path file = m470sim::SimFlash::PathBeside(m470sim::StateStore::DefaultPath());
  EXPECT_EQ(sim.GetDevice().Flash().File(), file);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The file holds 16 MiB of main flash and 32 KiB of sub flash.
  EXPECT_EQ(st.st_size, 0x1000000 + 0x8000);
  // st_blocks counts 512-byte units really allocated, so a file of over 16 MiB must occupy less
  // than 1 MiB on disk. Filling the erased area with written bytes would break this.
  EXPECT_LT(uint64_t(st.st_blocks) * 512, 1u << 20) << "erased flash takes no room";
  // An erased byte reads 0xFF; the header is the factory's.
  uint8_t bytes[4] = {};
  // These four bytes end exactly at the last main flash address, 0x10FFFFFF. The later read at
  // 0x10FFFFFE would run two bytes past it and must fail.
  ASSERT_TRUE(m470sim::ReadFlashBytes(sim.GetDevice().Flash(), 0x10FFFFFC, bytes, 4));
  EXPECT_EQ(bytes[3], 0xFF);
  ASSERT_TRUE(m470sim::ReadFlashBytes(sim.GetDevice().Flash(), m470sim::kFirmwareHeaderAddress, bytes, 4));
  EXPECT_EQ(std::string(bytes, bytes + 4), "M47F");
  EXPECT_FALSE(m470sim::ReadFlashBytes(sim.GetDevice().Flash(), 0x10FFFFFE, bytes, 4));
  // The sub flash starts at 0x8000, so the byte just below it belongs to neither area.
  EXPECT_FALSE(m470sim::ReadFlashBytes(sim.GetDevice().Flash(), 0x7FFF, bytes, 1));
}

TEST(SimulatorFlash, CommandsAreRefusedOutsideTheirModeAndOutsideTheFlash) {
  m470test::TestSysroot root;
  m470sim::Simulator sim;
  const auto port = sim.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  // Sense key 5, illegal request, with 0x2C00, command sequence error: the command is known but
  // not allowed in the present mode.
  constexpr uint32_t kSequence = 0x052C00;
  // The firmware writes no flash; its own commands run.
  EXPECT_EQ(Condition(Out(*port, Cdb10(0x2D, 0x10400000, 1), {0})), kSequence);
  EXPECT_EQ(Condition(None(*port, Cdb10(0x2C, 0x10400000, 0))), kSequence);
  EXPECT_EQ(Condition(In(*port, {0x12, 0x01, 0xF0, 0, 30, 0}, 30)), 0u);
  // Switches from the firmware to the boot loader. The refusals above depend on running before it
  // and the table below on running after it.
  ASSERT_EQ(Condition(None(*port, Vendor(0x66, 0))), 0u);
  ASSERT_TRUE(sim.GetDevice().InBootLoader());
  EXPECT_EQ(Revision(*port)[0], 'B');
  struct Case {
    const char* name;
    std::vector<uint8_t> cdb;
    wire::StiDirection direction;
    uint32_t length;
    uint32_t condition;
  };
  // The first three commands belong to the firmware and are refused in the boot loader. The others
  // probe limits: two bytes from 0xFFFF end one past the sub flash, 1025 is one over the largest
  // read, and 0xB3 has no checksum to give until 0xB2 has sent a range.
  const Case cases[] = {
      {"vendor page", {0x12, 0x01, 0xF0, 0, 30, 0}, wire::StiDirection::In, 30, kSequence},
      {"service data", {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 128, 0}, wire::StiDirection::In, 128, kSequence},
      {"light adjustment", Vendor(0x1E, 176), wire::StiDirection::In, 176, kSequence},
      {"test unit ready", {0, 0, 0, 0, 0, 0}, wire::StiDirection::None, 0, 0},
      {"erase outside the flash", Cdb10(0x2C, 0x11000000, 0), wire::StiDirection::None, 0, 0x052100},
      {"read past the sub flash", Cdb10(0x2E, 0xFFFF, 2), wire::StiDirection::In, 2, 0x052100},
      {"read more than 1024", Cdb10(0x2E, 0x10000000, 1025), wire::StiDirection::In, 1025, 0x052400},
      {"checksum before its range", Vendor(0xB3, 12), wire::StiDirection::In, 12, kSequence},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Condition(simtest::Run(*port, c.cdb, c.direction, {}, c.length)), c.condition);
  }
  // A range the flash does not hold has no checksum.
  std::vector<uint8_t> range(12, 0);
  wire::StoreBE32(&range[0], 0x10FFFFFF);
  // This word lies one past the last flash address, so the range is refused when it is sent, as a
  // bad parameter list (0x2600), before any checksum is asked for.
  wire::StoreBE32(&range[4], 0x11000000);
  EXPECT_EQ(Condition(Out(*port, Vendor(0xB2, 12), range)), 0x052600u);
}

TEST(SimulatorFlash, ATornImageKeepsTheBootLoaderAcrossPowerUpsAndProgramStarts) {
  m470test::TestSysroot root;
  {
    // The inner scope ends the first simulator before the second starts; the sysroot outlives both
    // and carries the flash file from one to the other.
    m470sim::Simulator sim;
    const auto port = sim.Open(m470sim::kInternalName);
    ASSERT_TRUE(port);
    ASSERT_EQ(Condition(None(*port, Vendor(0x66, 0))), 0u);
    // One image byte cleared: the sum no longer holds.
    ASSERT_EQ(Condition(Out(*port, Cdb10(0x2D, m470sim::kFirmwareHeaderAddress + 16, 1), {0x00})), 0u);
    EXPECT_EQ(Condition(None(*port, Vendor(0x66, 0))), 0x052C00u) << "no firmware to change to";
    // Unplugging and plugging in again makes the device check its image anew, within the same
    // simulator.
    sim.GetDevice().SetPlugged(false);
    sim.GetDevice().SetPlugged(true);
    EXPECT_TRUE(sim.GetDevice().InBootLoader());
  }
  m470sim::Simulator again;
  // The new simulator was told nothing about the damage; it finds the torn image in the flash file
  // and stays in the boot loader.
  EXPECT_TRUE(again.GetDevice().InBootLoader());
  EXPECT_EQ(again.GetDevice().Revision()[0], 'B');
}

TEST(SimulatorFlash, TheFlashFaultOptionTakesAKindAndTheWriteItHits) {
  m470test::TestSysroot root;
  m470sim::Simulator sim;
  struct Case {
    std::optional<std::string_view> value;
    bool accepted;
  };
  // A fault needs a kind and a write number counted from 1, so "unplug:0" is refused; "off" stands
  // alone.
  for (const Case c : {Case{"unplug:3", true}, Case{"error:1", true}, Case{"drop:2", true}, Case{"off", true},
                       Case{"unplug", false}, Case{"unplug:0", false}, Case{"melt:1", false}, Case{"error:x", false},
                       Case{"", false}, Case{std::nullopt, false}}) {
    EXPECT_EQ(Option(sim, "--flash-fault", c.value), c.accepted) << c.value.value_or("(none)");
  }
  // Unplugged at the second write: half of that piece reached the flash, the host hears the
  // device is gone, and it leaves the device list.
  ASSERT_TRUE(Option(sim, "--revision", "B100"));
  ASSERT_TRUE(Option(sim, "--flash-fault", "unplug:2"));
  const auto port = sim.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  // The erase sets the area to 0xFF, so bytes that were never written stand out from the zeros
  // sent next. It does not count as a write: the fault set for write 2 hits the second 0x2D.
  ASSERT_EQ(Condition(None(*port, Cdb10(0x2C, 0x10500000, 0))), 0u);
  const std::vector<uint8_t> zeros(8, 0);
  EXPECT_EQ(Condition(Out(*port, Cdb10(0x2D, 0x10500000, 8), zeros)), 0u);
  // The transport itself fails here, so the test looks at the escape's result and not at a sense
  // condition.
  EXPECT_EQ(Out(*port, Cdb10(0x2D, 0x10500008, 8), zeros).result, wire::kStiErrNotConnected);
  EXPECT_TRUE(sim.Devices().empty());
  uint8_t bytes[16];
  ASSERT_TRUE(m470sim::ReadFlashBytes(sim.GetDevice().Flash(), 0x10500000, bytes, 16));
  // Eight zeros come from the first write and four from the half of the second that landed; the
  // last four bytes are still erased.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
