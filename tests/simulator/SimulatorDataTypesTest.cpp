// The device's data types the driver's command layer reads and sends, the 48-byte vendor page of
// later firmware, and sense injected by a test or from the command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "simulator/Simulator.h"
#include "simulator/Verbs.h"
#include "tests/simulator/SimHost.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"
#include "wire/VendorInquiryPage.h"

namespace {

using namespace simtest;
using ::testing::Each;
using ::testing::ElementsAre;
using wire::kStiStatusError;
using wire::kStiStatusGood;

// Each test gets its own sysroot, simulator and open port, so injected sense or a stored table
// never reaches the next test. The revision is a constructor argument because it has to be in the
// options before the simulator is built; a derived fixture changes the firmware by passing another
// string.
class SimulatorDataTest : public ::testing::Test {
 protected:
  explicit SimulatorDataTest(std::string revision = "1.00") : m_Sim(Options(revision)) {
    m_Port = m_Sim.Open(m470sim::kInternalName);
  }
  static m470sim::DeviceOptions Options(const std::string& revision) {
    m470sim::DeviceOptions options;
    options.revision = revision;
    return options;
  }
  m470sim::Port& port() { return *m_Port; }

  // Members are built in this order and destroyed in reverse: the sysroot is in place before the
  // simulator starts, and the port goes before the simulator that opened it.
  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  std::unique_ptr<m470sim::Port> m_Port;
};

// Sends one channel's table with SEND (0x2A) and reads it back with READ (0x28). Byte 2 is data
// type 3, bytes 4 and 5 select the channel, and bytes 6 to 8 hold the length, here 0, 1, 0 for
// 256.
TEST_F(SimulatorDataTest, GammaTablesAreKeptPerChannel) {
  std::vector<uint8_t> table(256);
  // A falling ramp cannot be mistaken for the identity: entry 10 is 245 here, while a channel that
  // was never sent reads 10.
  for (size_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  EXPECT_EQ(Out(port(), {0x2A, 0, 0x03, 0, 0xD0, 0x00, 0, 1, 0, 0}, table).status, kStiStatusGood);
  const Reply red = In(port(), {0x28, 0, 0x03, 0, 0xD0, 0x00, 0, 1, 0, 0}, 256);
  EXPECT_EQ(red.data, table);
  const Reply gray = In(port(), {0x28, 0, 0x03, 0, 0x82, 0x00, 0, 1, 0, 0}, 256);
  EXPECT_EQ(gray.data[10], 10) << "a channel never sent is the identity";

  // The high byte goes to CDB byte 4 and the low byte to byte 5. 0x8201 differs from the accepted
  // 0x8200 in the low byte alone, so both bytes have to be checked.
  for (uint16_t bad : {0x0200, 0x8000, 0x9800, 0x8201}) {
    const uint8_t hi = static_cast<uint8_t>(bad >> 8);
    const uint8_t lo = static_cast<uint8_t>(bad);
    EXPECT_EQ(Out(port(), {0x2A, 0, 0x03, 0, hi, lo, 0, 1, 0, 0}, table).status, kStiStatusError) << bad;
  }
  // The CDB length and the data agree at 128 bytes, so the refusal is about the table size and not
  // about a mismatch between the two.
  EXPECT_EQ(Out(port(), {0x2A, 0, 0x03, 0, 0x82, 0, 0, 0, 128, 0}, std::vector<uint8_t>(128)).status,
            kStiStatusError)
      << "a gamma table is 256 bytes";
}

TEST_F(SimulatorDataTest, ColourModeAndMarginsOfThePage) {
  const Reply none = In(port(), {0x28, 0, 0xA0, 0, 0, 0, 0, 0, 8, 0}, 8);
  EXPECT_THAT(none.data, Each(0));
  // Only the second flag is set, so the first four bytes must stay zero while byte 4 becomes 1 and
  // byte 6 becomes 100.
  ASSERT_TRUE(m_Sim.SetColorResult(false, true));
  const Reply back = In(port(), {0x28, 0, 0xA0, 0, 0, 0, 0, 0, 8, 0}, 8);
  EXPECT_THAT(back.data, ElementsAre(0, 0, 0, 0, 1, 0, 100, 0));

  const Reply margins = In(port(), {0x28, 0, 0x80, 0, 0, 1, 0, 0, 16, 0}, 16);
  EXPECT_EQ(margins.status, kStiStatusGood);
  EXPECT_THAT(margins.data, Each(0));
  // The same margins request with 7 instead of 1 in byte 5 is refused, though type and length are
  // unchanged.
  EXPECT_EQ(In(port(), {0x28, 0, 0x80, 0, 0, 7, 0, 0, 16, 0}, 16).status, kStiStatusError);
}

TEST_F(SimulatorDataTest, InjectedSenseFailsTheNextCommandOnce) {
  // The code packs ASC and ASCQ into one word: 0x3B0D is ASC 0x3B with ASCQ 0x0D.
  ASSERT_TRUE(m_Sim.InjectSense(0xE, 0x3B0D));
  const Reply failed = None(port(), {0x12, 0, 0, 0, 0, 0});
  EXPECT_EQ(failed.status, kStiStatusError) << "even INQUIRY";
  const wire::SenseData sense = Sense(port());
  EXPECT_EQ(sense.senseKey, 0xE);
  EXPECT_EQ(sense.Code(), 0x3B0D);
  // TEST UNIT READY succeeds straight after, which shows that the injected condition was used up
  // by the one command it failed.
  EXPECT_EQ(None(port(), {0, 0, 0, 0, 0, 0}).status, kStiStatusGood);

  // A short read is reported through the ILI flag, with the injected count in the information
  // field. It too fails a command that transfers no data.
  ASSERT_TRUE(m_Sim.InjectShortRead(100));
  EXPECT_EQ(None(port(), {0, 0, 0, 0, 0, 0}).status, kStiStatusError);
  const wire::SenseData shortRead = Sense(port());
  EXPECT_TRUE(shortRead.ili);
  EXPECT_EQ(shortRead.information, 100u);
}

// Checks only the parsing: each value is encoded into a payload that is never sent, so the
// simulator's state does not change.
TEST_F(SimulatorDataTest, TheVerbsTakeTheirValuesFromTheCommandLine) {
  struct Case {
    const char* option;
    const char* value;
    bool valid;
  };
  // The sense option needs both key and code. The largest stamp is FFFFFFFF, which fills 32 bits;
  // 1FFFFFFFF needs 33 and is refused rather than cut down.
  const Case cases[] = {
      {"--sense", "3,8000", true},     {"--sense", "10,0", false},  {"--sense", "3", false},
      {"--short-read", "400", true},   {"--short-read", "", false}, {"--colour-page", "both", true},
      {"--colour-page", "none", true}, {"--colour-page", "red", false},
      {"--batch-running", "1", true},  {"--batch-running", "yes", false},
      {"--light-curve-stamp", "FFFFFFFF", true}, {"--light-curve-stamp", "1FFFFFFFF", false},
      {"--light-curve-stamp", "", false},
  };
  for (const Case& c : cases) {
    const m470sim::Verb* verb = m470sim::FindVerb(c.option);
    ASSERT_NE(verb, nullptr) << c.option;
    m470sim::proto::Writer payload;
    EXPECT_EQ(verb->encode(std::string_view(c.value), payload), c.valid) << c.option << "=" << c.value;
  }
}

// Runs the inherited fixture with revision 2.10, the one setting that separates the 48-byte vendor
// page from the short one.
class SimulatorRevision2Test : public SimulatorDataTest {
 protected:
  SimulatorRevision2Test() : SimulatorDataTest("2.10") {}
};

TEST_F(SimulatorRevision2Test, LaterFirmwareGivesTheExtendedVendorPage) {
  const Reply standard = In(port(), {0x12, 0, 0, 0, 36, 0}, 36);
  EXPECT_EQ(std::string(standard.data.begin() + 32, standard.data.end()), "2.10");
  const Reply page = In(port(), {0x12, 0x01, 0xF0, 0, 48, 0}, 48);
  ASSERT_EQ(page.status, kStiStatusGood);
  // Byte 4 counts the bytes after the five-byte header, so 43 + 5 gives the full 48.
  EXPECT_EQ(page.data[4], 43);
  const auto decoded = wire::DecodeVendorInquiryPage(page.data);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->extension1, 10200u);
  EXPECT_EQ(decoded->extension2, 14028u);
  EXPECT_EQ(decoded->basicX, 600);
}

TEST_F(SimulatorDataTest, FirstFirmwareGivesTheShortVendorPage) {
  const Reply page = In(port(), {0x12, 0x01, 0xF0, 0, 48, 0}, 48);
  ASSERT_EQ(page.status, kStiStatusGood);
  // The host asks for 48 bytes as in the later-firmware test, but the page says 35 + 5 = 40, so
  // the device and not the request decides the length.
  EXPECT_EQ(page.data[4], 35);
  EXPECT_THAT(std::vector<uint8_t>(page.data.begin() + 40, page.data.end()), Each(0)) << "nothing past 40 bytes";
}

}  // namespace
