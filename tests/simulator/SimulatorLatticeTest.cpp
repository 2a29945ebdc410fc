// The device's colour lattice (READ and SEND data type 3 by colour type) and CHECK SCAN SIZE, by
// their bytes on the wire.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "simulator/Simulator.h"
#include "simulator/Verbs.h"
#include "tests/simulator/SimHost.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"

namespace {

using namespace simtest;
using ::testing::ElementsAre;
using wire::kStiStatusError;
using wire::kStiStatusGood;

// READ(10) of the lattice: data type 3, byte 4 colour type 28, 2916 bytes.
const std::vector<uint8_t> kReadLattice = {0x28, 0, 3, 0, 28, 0, 0x00, 0x0B, 0x64, 0};

// Byte 4 combines the download bit 0x80, the back side bit 0x40 and the colour type in the low six
// bits. The length is big-endian in bytes 6 to 8: 1034 becomes 00 04 0A.
std::vector<uint8_t> SendList(uint8_t byte4, uint32_t length) {
  return {0x2A, 0, 3, 0, byte4, 0, static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length), 0};
}

// Byte 4 gives the number of window ids that follow as data, one byte each, 0 for the front and 1
// for the back.
std::vector<uint8_t> CheckSize(uint8_t count) { return {0xC6, 0, 0, 0, count, 0}; }

// Besides the port, tests reach the device object directly, to set conditions and to see what it
// kept from a command. The port is declared last so that it is destroyed before its simulator.
class SimulatorLatticeTest : public ::testing::Test {
 protected:
  SimulatorLatticeTest() { m_Port = m_Sim.Open(m470sim::kInternalName); }
  m470sim::Port& port() { return *m_Port; }
  m470sim::Device& device() { return m_Sim.GetDevice(); }

  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  std::unique_ptr<m470sim::Port> m_Port;
};

// Nine levels on each of three axes make 729 points of four bytes, the 2916 bytes requested. Every
// point on the wire is compared with the device's own LatticePoint.
TEST_F(SimulatorLatticeTest, TheLatticeIsTheSensorLevelsOfEveryPointBigEndian) {
  const Reply read = In(port(), kReadLattice, 2916);
  ASSERT_EQ(read.status, kStiStatusGood);
  ASSERT_EQ(read.data.size(), 2916u);
  // Point 0 is black, point 1 (k = 1) blue 32, the last point white held at 255.
  EXPECT_THAT(std::vector<uint8_t>(read.data.begin(), read.data.begin() + 8), ElementsAre(0, 0, 0, 0, 0, 32, 0, 0));
  // Levels rise in steps of 32, so the ninth would be 8 * 32 = 256, which does not fit in a byte
  // and is held at 255.
  EXPECT_THAT(std::vector<uint8_t>(read.data.end() - 4, read.data.end()), ElementsAre(0, 0xFF, 0xFF, 0xFF));
  for (int i = 0; i < 9; ++i) {
    for (int j = 0; j < 9; ++j) {
      for (int k = 0; k < 9; ++k) {
        // The last axis runs fastest: point (1, 2, 3) is number 81 + 18 + 3 = 102 and starts at
        // byte 408.
        const size_t at = 4 * static_cast<size_t>(81 * i + 9 * j + k);
        ASSERT_EQ(wire::LoadBE32(&read.data[at]), m470sim::Device::LatticePoint(i, j, k)) << i << j << k;
      }
    }
  }
  // The three unequal steps give 0x20, 0x40 and 0x60, so any exchange of channels would change the
  // word.
  EXPECT_EQ(m470sim::Device::LatticePoint(1, 2, 3), 0x00604020u) << "red in the low byte";
}

TEST_F(SimulatorLatticeTest, AReadOfTheLatticeWithAnotherColourTypeOrTheBackBitIsRefused) {
  // Each value changes one thing in the accepted byte: the back bit, the download bit, or the
  // colour type.
  for (const uint8_t byte4 : {uint8_t{28 | 0x40}, uint8_t{28 | 0x80}, uint8_t{29}}) {
    std::vector<uint8_t> cdb = kReadLattice;
    cdb[4] = byte4;
    EXPECT_EQ(In(port(), cdb, 2916).status, kStiStatusError) << int{byte4};
  }
}

TEST_F(SimulatorLatticeTest, ListsAreKeptPerSideAndColourType) {
  const std::vector<uint8_t> front = {0x01, 0x23, 0x07, 0x77, 0, 0, 0, 0xFF, 0, 0, 0, 40};
  const std::vector<uint8_t> back = {0x0F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(Out(port(), SendList(0x80 | 29, 12), front).status, kStiStatusGood);
  // Side and colour type both differ from the first list, so the crossed lookups below find
  // nothing only if a list is stored under both.
  ASSERT_EQ(Out(port(), SendList(0x80 | 0x40 | 60, 10), back).status, kStiStatusGood);
  EXPECT_EQ(device().LatticeList(false, 29), front);
  EXPECT_EQ(device().LatticeList(true, 60), back);
  EXPECT_FALSE(device().LatticeList(true, 29).has_value());
  EXPECT_FALSE(device().LatticeList(false, 60).has_value());
}

TEST_F(SimulatorLatticeTest, HostileListsAreRefusedAndKeepNothing) {
  struct Case {
    const char* name;
    uint8_t byte4;
    uint32_t length;
    size_t sent;
  };
  // Each case breaks one rule. 1034 is even, so it is refused for its size and not for being odd;
  // length 10 is accepted elsewhere, so there only the four bytes actually sent are at fault.
  const Case cases[] = {
      {.name = "without the download bit", .byte4 = 29, .length = 2, .sent = 2},
      {.name = "colour type of the lattice", .byte4 = 0x80 | 28, .length = 2, .sent = 2},
      {.name = "odd length", .byte4 = 0x80 | 29, .length = 3, .sent = 3},
      {.name = "empty", .byte4 = 0x80 | 29, .length = 0, .sent = 0},
      {.name = "more than every cell and the trailer", .byte4 = 0x80 | 29, .length = 1034, .sent = 1034},
      {.name = "fewer bytes than the length", .byte4 = 0x80 | 29, .length = 10, .sent = 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Out(port(), SendList(c.byte4, c.length), std::vector<uint8_t>(c.sent, 0)).status, kStiStatusError);
    // The cases share one device, so a list wrongly kept for the front under type 29 would show up
    // here.
    EXPECT_FALSE(device().LatticeList(false, 29).has_value());
  }
}

TEST_F(SimulatorLatticeTest, CheckScanSizeAnswersAShortTransferForASideThatDidNotMatch) {
  EXPECT_EQ(Out(port(), CheckSize(2), {0, 1}).status, kStiStatusGood);
  // The arguments are front, then back; the condition stays until it is set again and is not used
  // up by a command.
  device().SetScanSizeMismatch(false, true);
  EXPECT_EQ(Out(port(), CheckSize(1), {0}).status, kStiStatusGood) << "the front matched";
  // One side that does not match is enough to fail a check that names both.
  EXPECT_EQ(Out(port(), CheckSize(2), {0, 1}).status, kStiStatusError);
  const wire::SenseData sense = Sense(port());
  EXPECT_TRUE(sense.ili);
  // The sense key is 0 and only the ILI flag is set: the command reports a length difference, not
  // a device fault.
  EXPECT_EQ(sense.senseKey, 0);
  EXPECT_EQ(Out(port(), CheckSize(1), {1}).status, kStiStatusError);
}

TEST_F(SimulatorLatticeTest, TheCommandLineNamesTheSidesThatDoNotMatch) {
  const m470sim::Verb* verb = m470sim::FindVerb("--scan-size-mismatch");
  ASSERT_NE(verb, nullptr);
  for (const char* bad : {"", "red", "front,back"}) {
    m470sim::proto::Writer payload;
    EXPECT_FALSE(verb->encode(bad, payload)) << bad;
  }
  m470sim::proto::Writer missing;
  EXPECT_FALSE(verb->encode(std::nullopt, missing));
  struct Case {
    const char* value;
    bool front;
    bool back;
  };
  // Each value sets both sides, so "front" must also clear the back left over from the case
  // before. "none" comes last and leaves both sides matching, which the final check of this test
  // relies on.
  for (const Case c : {Case{"back", false, true}, Case{"front", true, false}, Case{"both", true, true},
                       Case{"none", false, false}}) {
    SCOPED_TRACE(c.value);
    m470sim::proto::Writer payload;
    ASSERT_TRUE(verb->encode(c.value, payload));
    // The payload goes straight to RunVerb with the device as target, without the simulator's Call
    // in between.
    m470sim::VerbTarget target{device()};
    ASSERT_TRUE(m470sim::VerbDone(m470sim::RunVerb(target, static_cast<uint8_t>(verb->request), payload.Payload())));
    EXPECT_EQ(Out(port(), CheckSize(1), {0}).status, c.front ? kStiStatusError : kStiStatusGood);
    EXPECT_EQ(Out(port(), CheckSize(1), {1}).status, c.back ? kStiStatusError : kStiStatusGood);
  }
  // A payload cut short is refused and changes nothing.
  m470sim::VerbTarget target{device()};
  const std::vector<uint8_t> shortPayload = {1};
  // A payload that cannot be read in full yields no result at all; the front check that follows
  // shows that its single byte was not applied.
  EXPECT_FALSE(m470sim::RunVerb(target, static_cast<uint8_t>(verb->request), shortPayload).has_value());
  EXPECT_EQ(Out(port(), CheckSize(1), {0}).status, kStiStatusGood);
}

// The count must be 1 or 2, each id must be 0 or 1, and as many ids must arrive as the count
// promises.
TEST_F(SimulatorLatticeTest, CheckScanSizeRefusesBadCountsAndWindowIds) {
  EXPECT_EQ(Out(port(), CheckSize(0), {}).status, kStiStatusError);
  EXPECT_EQ(Out(port(), CheckSize(3), {0, 1, 0}).status, kStiStatusError);
  EXPECT_EQ(Out(port(), CheckSize(1), {2}).status, kStiStatusError);
  EXPECT_EQ(Out(port(), CheckSize(2), {0}).status, kStiStatusError) << "fewer ids than the count";
}

}  // namespace
