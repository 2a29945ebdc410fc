// The vendor sub-codes of the service tool's test dialog on the simulated M-470: the six-byte
// "Deray SP Count" (0xB0 reads, 0xB1 writes) is kept across a power cycle, and 0x80 with parameter
// 0xFF dumps the double-feed wave of 1024 bytes as stated.

#include <gtest/gtest.h>

#include "simulator/Device.h"
#include "simulator/DoubleFeedWave.h"
#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"

namespace {

using namespace simtest;
using Bytes = std::vector<uint8_t>;

Bytes Vendor(uint8_t sub, uint32_t parameter, uint32_t length) {
  Bytes cdb{0xFF, 0, sub, 0, 0, 0, 0, 0, 0, 0};
  wire::StoreBE24(&cdb[3], parameter);
  wire::StoreBE24(&cdb[6], length);
  return cdb;
}

TEST(SimulatorTestBench, TheDeraySpCountIsKeptAcrossAPowerCycle) {
  m470test::TestSysroot sysroot;
  const Bytes value{150, 200, 44, 0, 255, 7};
  {
    m470sim::Simulator sim;
    auto port = sim.Open(m470sim::kInternalName);
    ASSERT_TRUE(port);
    EXPECT_EQ(In(*port, Vendor(0xB0, 0, 6), 6).data, Bytes(6, 0)) << "a new device's";
    EXPECT_EQ(Out(*port, Vendor(0xB1, 0, 6), value).status, wire::kStiStatusGood);
    EXPECT_EQ(In(*port, Vendor(0xB0, 0, 6), 6).data, value);
  }
  m470sim::Simulator again;
  auto port = again.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  EXPECT_EQ(In(*port, Vendor(0xB0, 0, 6), 6).data, value);
  // Another length is refused and changes nothing.
  EXPECT_EQ(Out(*port, Vendor(0xB1, 0, 4), Bytes(4, 9)).status, wire::kStiStatusError);
  EXPECT_EQ(In(*port, Vendor(0xB0, 0, 8), 8).status, wire::kStiStatusError);
  EXPECT_EQ(In(*port, Vendor(0xB0, 0, 6), 6).data, value);
}

TEST(SimulatorTestBench, TheWaveDumpIsTheStatedTriangle) {
  m470test::TestSysroot sysroot;
  m470sim::Simulator sim;
  auto port = sim.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  const Reply dump = In(*port, Vendor(0x80, 0xFF, 1024), 1024);
  ASSERT_EQ(dump.status, wire::kStiStatusGood);
  ASSERT_EQ(dump.data.size(), 1024u);
  const auto wave = m470sim::DoubleFeedWave();
  EXPECT_TRUE(std::equal(dump.data.begin(), dump.data.end(), wave.begin()));
  // Samples of the first period: the foot, the rise, the top, the fall.
  struct Sample {
    size_t n;
    uint16_t value;
  };
  for (const Sample s : {Sample{0, 0x0600}, Sample{16, 0x0800}, Sample{32, 0x0A00}, Sample{48, 0x0800},
                         Sample{63, 0x0620}, Sample{64, 0x0600}, Sample{511, 0x0620}}) {
    EXPECT_EQ(wire::LoadBE16(&dump.data[2 * s.n]), s.value) << "sample " << s.n;
  }
  EXPECT_EQ(In(*port, Vendor(0x80, 0xFF, 512), 512).status, wire::kStiStatusError) << "only the whole dump";
}

}  // namespace
