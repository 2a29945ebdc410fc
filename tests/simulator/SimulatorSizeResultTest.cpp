// What the device reports of the sheet it measured: the document's area (after the reads that
// find it not yet measured), the reference area and the margins, as READ data type 0x80 answers,
// in the unit the driver told the device (MODE SELECT; 1200 an inch until told).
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
using wire::kStiStatusGood;

// Each test gets a fresh fixture, so a unit told or a size result set in one test never reaches
// the next.
class SimulatorSizeResultTest : public ::testing::Test {
 protected:
  SimulatorSizeResultTest() { m_Port = m_Sim.Open(m470sim::kInternalName); }
  // The four big-endian words of a READ type 0x80 with that identification.
  std::vector<int32_t> Read(uint8_t identification) {
    // Byte 2 is the data type, byte 5 picks the result (0 the document's area, 101 the reference
    // area, 1 the margins), and bytes 6 to 8 ask for 16 bytes.
    const Reply reply = In(*m_Port, {0x28, 0, 0x80, 0, 0, identification, 0, 0, 16, 0}, 16);
    EXPECT_EQ(reply.status, kStiStatusGood);
    std::vector<int32_t> words;
    // A reply shorter than 16 bytes gives fewer words, which fails the caller's comparison instead
    // of reading past the end.
    for (size_t i = 0; i + 4 <= reply.data.size(); i += 4) words.push_back(static_cast<int32_t>(wire::LoadBE32(&reply.data[i])));
    return words;
  }
  // Sends a four-byte header and page 0x03, with the divisor high byte first: 600 goes out as
  // 0x02, 0x58. A failed assertion here leaves only this helper, and the test runs on.
  void TellUnit(uint16_t divisor) {
    const std::vector<uint8_t> units = {0,    0, 0, 0, 0x03, 6, 0, 0, static_cast<uint8_t>(divisor >> 8),
                                        static_cast<uint8_t>(divisor), 0, 0};
    ASSERT_EQ(Out(*m_Port, {0x15, 0x10, 0, 0, 12, 0}, units).status, kStiStatusGood);
  }

  // Members are destroyed in reverse order, so the port goes before the simulator it was opened
  // on, and the sysroot outlasts both.
  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  std::unique_ptr<m470sim::Port> m_Port;
};

TEST_F(SimulatorSizeResultTest, TheDeviceReportsTheWholeWindowUntilToldOtherwise) {
  // 8.5 x 14 inches in 1/1200 inch.
  EXPECT_THAT(Read(0), ElementsAre(0, 0, 10208, 16800));
  EXPECT_THAT(Read(101), ElementsAre(0, 0, 10208, 16800));
  EXPECT_THAT(Read(1), ElementsAre(0, 0, 0, 0));
}

TEST_F(SimulatorSizeResultTest, PositionsComeInTheUnitTheDeviceWasTold) {
  m470sim::SizeResult result;
  result.detected = {1000, 20, 4700, 2300};  // 1/600 inch
  result.margins = {12, 13, 14, 15};
  ASSERT_TRUE(m_Sim.SetSizeResult(result));
  struct Case {
    uint16_t divisor;
    std::vector<int32_t> area, margins;
  };
  // The result is set once and converted for each read by divisor / 600. At 1200 the left edge
  // 1000 reads 2000; at 300 halves are dropped, so margins 13 and 15 read 6 and 7.
  for (const Case& c : {Case{1200, {2000, 40, 9400, 4600}, {24, 26, 28, 30}},
                        Case{600, {1000, 20, 4700, 2300}, {12, 13, 14, 15}},
                        Case{300, {500, 10, 2350, 1150}, {6, 6, 7, 7}}}) {
    TellUnit(c.divisor);
    EXPECT_EQ(Read(0), c.area) << c.divisor;
    EXPECT_EQ(Read(1), c.margins) << c.divisor;
  }
}

TEST_F(SimulatorSizeResultTest, TheDocumentIsNotMeasuredForTheFirstReadsAsked) {
  m470sim::SizeResult result;
  result.detected = {1000, 20, 4700, 2300};
  result.reference = {0, 10, 5000, 8000};
  result.margins = {12, 13, 14, 15};
  result.pendingPolls = 2;
  ASSERT_TRUE(m_Sim.SetSizeResult(result));
  // In the unit the result is set in, the numbers come back unscaled.
  TellUnit(600);
  // With two pending polls, the first two reads give zero for the third word alone; the third read
  // gives 4700.
  EXPECT_THAT(Read(0), ElementsAre(1000, 20, 0, 2300));
  EXPECT_THAT(Read(0), ElementsAre(1000, 20, 0, 2300));
  EXPECT_THAT(Read(0), ElementsAre(1000, 20, 4700, 2300));
  EXPECT_THAT(Read(101), ElementsAre(0, 10, 5000, 8000));
  EXPECT_THAT(Read(1), ElementsAre(12, 13, 14, 15));
}

TEST_F(SimulatorSizeResultTest, TheCommandLineSetsTheDocumentArea) {
  const m470sim::Verb* verb = m470sim::FindVerb("--size-result");
  ASSERT_NE(verb, nullptr);
  m470sim::proto::Writer payload;
  EXPECT_FALSE(verb->encode("1,2,3", payload));
  EXPECT_FALSE(verb->encode("1,2,x,4", payload));
  // A writer of its own keeps anything the refused texts may have written out of this payload.
  m470sim::proto::Writer good;
  // The fifth number is the count of pending polls, so one read below finds the third word zero.
  ASSERT_TRUE(verb->encode("100,0,4000,3000,1", good));
  m470sim::VerbTarget target{m_Sim.GetDevice()};
  ASSERT_TRUE(m470sim::RunVerb(target, static_cast<uint8_t>(verb->request), good.Payload()).has_value());
  TellUnit(600);
  EXPECT_THAT(Read(0), ElementsAre(100, 0, 0, 3000));
  EXPECT_THAT(Read(0), ElementsAre(100, 0, 4000, 3000));
}

}  // namespace
