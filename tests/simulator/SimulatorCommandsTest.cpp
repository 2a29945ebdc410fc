/*
 * Sends raw command blocks to the simulated scanner through a port and checks the status, sense
 * and data that come back. The fixture opens one simulator and one port; tests change the device's
 * state on the simulator object and read the effect through commands, or the other way round.
 * Sense and reservations belong to the port that sent the command, so some tests open a second
 * one. A failure is mostly checked with a following REQUEST SENSE, which uses up the sense, so the
 * order of commands within a test matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"
#include "wire/PanelPage.h"
#include "wire/ServiceDataPage.h"

namespace {

using namespace simtest;
using m470sim::PanelKey;
using m470sim::Simulator;
using ::testing::ElementsAreArray;
using wire::kStiStatusError;
using wire::kStiStatusGood;

// The port is declared after the simulator, so it is opened once the simulator exists and closed
// before it goes.
class SimulatorTest : public ::testing::Test {
 protected:
  SimulatorTest() : m_Port(m_Sim.Open(m470sim::kInternalName)) {}

  m470sim::Port& port() { return *m_Port; }

  void ExpectCondition(const Reply& r, uint8_t key, uint16_t code) {
    // This member hides the free function of the same name, so the call has to be qualified.
    simtest::ExpectCondition(port(), r, key, code);
  }

  m470test::TestSysroot m_Sysroot;
  Simulator m_Sim;
  std::unique_ptr<m470sim::Port> m_Port;
};

TEST_F(SimulatorTest, StandardInquiryNamesTheDevice) {
  const Reply r = In(port(), {0x12, 0, 0, 0, 36, 0}, 36);
  ASSERT_EQ(r.status, kStiStatusGood);
  ASSERT_EQ(r.data.size(), 36u);
  EXPECT_THAT(std::vector<uint8_t>(r.data.begin(), r.data.begin() + 8),
              ElementsAreArray<uint8_t>({0x06, 0, 0x02, 0x02, 0x1F, 0, 0, 0x10}));
  // Bytes 8 to 31 hold vendor and product as fixed-width text padded with spaces, so the trailing
  // spaces are part of the expected value.
  EXPECT_EQ(std::string(r.data.begin() + 8, r.data.begin() + 32), "TARVO   M-470           ");
  EXPECT_EQ(std::string(r.data.begin() + 32, r.data.end()), "1.00");

  // The allocation length bounds the answer; the rest of the reply's data area reads as zeros.
  const Reply shortAnswer = In(port(), {0x12, 0, 0, 0, 5, 0}, 36);
  EXPECT_EQ(shortAnswer.status, kStiStatusGood);
  EXPECT_THAT(std::vector<uint8_t>(shortAnswer.data.begin() + 5, shortAnswer.data.end()),
              ::testing::Each(uint8_t{0}));
}

// The numbers in the page are big-endian, of two or four bytes. The two refusals at the end show
// that the page needs both its code and the bit in byte 1: another code with the bit set fails,
// and so does 0xF0 without the bit.
TEST_F(SimulatorTest, VendorPageGivesTheOpticalLimits) {
  const Reply r = In(port(), {0x12, 0x01, 0xF0, 0, 40, 0}, 40);
  ASSERT_EQ(r.status, kStiStatusGood);
  const uint8_t* p = r.data.data();
  EXPECT_EQ(p[1], 0xF0);
  EXPECT_EQ(wire::LoadBE16(p + 5), 600);  // basic X
  EXPECT_EQ(wire::LoadBE16(p + 7), 600);  // basic Y
  EXPECT_EQ(p[9], 0x11);
  EXPECT_EQ(wire::LoadBE16(p + 10), 600);  // maximum X
  EXPECT_EQ(wire::LoadBE32(p + 20), 5104u);
  EXPECT_EQ(wire::LoadBE32(p + 24), 8400u);
  EXPECT_EQ(p[31] & 0x40, 0x40) << "ultrasonic double-feed sensor";
  EXPECT_EQ(wire::LoadBE32(p + 34), 128u << 20);

  ExpectCondition(In(port(), {0x12, 0x01, 0x80, 0, 40, 0}, 40), wire::kSenseIllegalRequest, 0x2400);
  ExpectCondition(In(port(), {0x12, 0, 0xF0, 0, 40, 0}, 40), wire::kSenseIllegalRequest, 0x2400);
}

// The codes join the additional sense code and its qualifier: 0x2000 is an unknown operation code,
// 0x2400 a bad field in the command block, 0x1A00 a wrong parameter length. A READ(10) of three
// bytes counts as unknown although its operation code is a known one.
TEST_F(SimulatorTest, WhatTheDeviceDoesNotKnowIsAnIllegalRequest) {
  const std::vector<std::vector<uint8_t>> unknown = {
      {0x01, 0, 0, 0, 0, 0},                            // REZERO UNIT
      {0xC7, 0, 0, 0, 0, 0},                            // a command of a later model
      {0xE4, 0, 0, 0, 0, 0, 0, 0, 0x18, 0},             // imprinter, not fitted
      {0x28, 0, 0x28},                                  // READ(10) cut short
  };
  for (const auto& cdb : unknown) {
    SCOPED_TRACE(cdb[0]);
    ExpectCondition(None(port(), cdb), wire::kSenseIllegalRequest, 0x2000);
  }
  // Known commands with fields the device does not take.
  ExpectCondition(In(port(), ReadCdb(0x42, 0, 8), 8), wire::kSenseIllegalRequest, 0x2400);
  ExpectCondition(In(port(), ReadCdb(wire::kDataTypeServiceData, 2, 128), 128), wire::kSenseIllegalRequest, 0x2400);
  ExpectCondition(Out(port(), SendCdb(0x42, 0, 8), std::vector<uint8_t>(8)), wire::kSenseIllegalRequest, 0x2400);
  // The command block announces 8 bytes but no data goes with it, so the length is what fails and
  // not the data type.
  ExpectCondition(None(port(), SendCdb(wire::kDataTypePanel, 0, 8)), wire::kSenseIllegalRequest, 0x1A00);
}

TEST_F(SimulatorTest, SenseLastsUntilTheNextCommandOfItsInitiator) {
  ASSERT_EQ(None(port(), {0x01, 0, 0, 0, 0, 0}).status, kStiStatusError);
  // The status block carries the sense as well.
  const Reply again = None(port(), {0x01, 0, 0, 0, 0, 0});
  EXPECT_EQ(wire::DecodeSense(again.sense)->Code(), 0x2000);

  // Another initiator has no sense of its own.
  auto other = m_Sim.Open(m470sim::kInternalName);
  // This REQUEST SENSE goes out on the second port and leaves the first port's sense in place, as
  // the next check shows. Reading the status block above did not use it up either.
  EXPECT_EQ(Sense(*other).senseKey, wire::kSenseNoSense);

  EXPECT_EQ(Sense(port()).senseKey, wire::kSenseIllegalRequest);
  EXPECT_EQ(Sense(port()).senseKey, wire::kSenseNoSense) << "REQUEST SENSE takes the sense";

  ASSERT_EQ(None(port(), {0x01, 0, 0, 0, 0, 0}).status, kStiStatusError);
  // TEST UNIT READY succeeds here, and that success replaces the sense the failed command left.
  ASSERT_EQ(None(port(), {0x00, 0, 0, 0, 0, 0}).status, kStiStatusGood);
  EXPECT_EQ(Sense(port()).senseKey, wire::kSenseNoSense) << "a later command clears it";
}

// REQUEST SENSE has to answer while the device is not ready, or ExpectCondition could not learn
// the reason for the failure.
TEST_F(SimulatorTest, NotReadyAnswersOnlyIdentityAndSense) {
  m_Sim.SetReady(false);
  ExpectCondition(None(port(), {0x00, 0, 0, 0, 0, 0}), wire::kSenseNotReady, 0x0401);
  ExpectCondition(In(port(), ReadCdb(wire::kDataTypePanel, 0, 8), 8), wire::kSenseNotReady, 0x0401);
  EXPECT_EQ(In(port(), {0x12, 0, 0, 0, 36, 0}, 36).status, kStiStatusGood);
  m_Sim.SetReady(true);
  EXPECT_EQ(None(port(), {0x00, 0, 0, 0, 0, 0}).status, kStiStatusGood);
}

TEST_F(SimulatorTest, InjectedHardwareErrorFailsOneCommandAndLeavesItsDiagnostic) {
  // The error waits for a command that can fail: INQUIRY passes without using it up, the first
  // TEST UNIT READY takes it and the second succeeds.
  m_Sim.InjectHardwareError(0x8003, 0x2A);
  EXPECT_EQ(In(port(), {0x12, 0, 0, 0, 36, 0}, 36).status, kStiStatusGood) << "identity still answers";
  ExpectCondition(None(port(), {0x00, 0, 0, 0, 0, 0}), wire::kSenseHardwareError, 0x8003);
  EXPECT_EQ(None(port(), {0x00, 0, 0, 0, 0, 0}).status, kStiStatusGood);

  const Reply diag = In(port(), {0x1C, 0, 0, 0, 8, 0}, 8);
  ASSERT_EQ(diag.status, kStiStatusGood);
  // Four header bytes, with the page length 4 in bytes 2 and 3, then four bytes that end in the
  // injected 0x2A. The diagnostic is still there after a later command has succeeded.
  EXPECT_THAT(diag.data, ElementsAreArray<uint8_t>({0x80, 0, 0, 4, 0, 0, 0, 0x2A}));
}

// The page has 128 bytes, so asking for 200 leaves 72 undelivered, which the sense reports as its
// information. The status is an error although the sense key is NO SENSE; the ILI flag marks the
// short transfer.
TEST_F(SimulatorTest, ReadingPastThePageIsAShortTransfer) {
  const Reply r = In(port(), ReadCdb(wire::kDataTypeServiceData, 0, 200), 200);
  EXPECT_EQ(r.status, kStiStatusError);
  EXPECT_EQ(wire::ServiceDataPage(r.data).SerialNumber(), "M470SIM000000001") << "the page itself arrives";
  EXPECT_THAT(std::vector<uint8_t>(r.data.begin() + 128, r.data.end()), ::testing::Each(uint8_t{0}));
  const wire::SenseData sense = Sense(port());
  EXPECT_TRUE(sense.ili);
  EXPECT_TRUE(sense.valid);
  EXPECT_EQ(sense.senseKey, wire::kSenseNoSense);
  EXPECT_EQ(sense.information, 72u);

  // Less than the page is fine.
  const Reply part = In(port(), ReadCdb(wire::kDataTypeServiceData, 0, 16), 16);
  EXPECT_EQ(part.status, kStiStatusGood);
}

TEST_F(SimulatorTest, ModeSelectTakesTheUnitsPage) {
  // A header of 4 bytes, then page code 0x03 with length 6. Bytes 8 and 9 hold the divisor
  // big-endian: 0x04B0 is 1200.
  std::vector<uint8_t> page = {0, 0, 0, 0, 0x03, 6, 0, 0, 0x04, 0xB0, 0, 0};
  EXPECT_EQ(Out(port(), {0x15, 0x10, 0, 0, 12, 0}, page).status, kStiStatusGood);
  EXPECT_EQ(m_Sim.Status()->unitsDivisor, 1200);

  // An unknown page code is a fault in the data, hence 0x2600. The last case sends 6 bytes where
  // the command block announces 12, hence 0x1A00.
  page[4] = 0x32;
  ExpectCondition(Out(port(), {0x15, 0x10, 0, 0, 12, 0}, page), wire::kSenseIllegalRequest, 0x2600);
  ExpectCondition(Out(port(), {0x15, 0x10, 0, 0, 12, 0}, std::vector<uint8_t>(6)), wire::kSenseIllegalRequest,
                  0x1A00);
}

TEST_F(SimulatorTest, ReservationEndsWithItsInitiator) {
  auto other = m_Sim.Open(m470sim::kInternalName);
  EXPECT_EQ(None(*other, {0x16, 0, 0, 0, 0, 0}).status, kStiStatusGood);
  EXPECT_TRUE(m_Sim.Status()->reserved);
  // RELEASE from a port that does not hold the reservation answers GOOD but changes nothing.
  EXPECT_EQ(None(port(), {0x17, 0, 0, 0, 0, 0}).status, kStiStatusGood);
  EXPECT_TRUE(m_Sim.Status()->reserved) << "released only by its holder";
  // Closing the holder's port ends the reservation without a RELEASE.
  other.reset();
  EXPECT_FALSE(m_Sim.Status()->reserved);
}

TEST_F(SimulatorTest, PaperChecksFollowTheFeeder) {
  EXPECT_THAT(In(port(), ReadCdb(0x8B, 0, 1), 1).data, ElementsAreArray<uint8_t>({0}));
  m_Sim.LoadSheets(3);
  EXPECT_THAT(In(port(), ReadCdb(0x8B, 0, 1), 1).data, ElementsAreArray<uint8_t>({1}));
  EXPECT_THAT(In(port(), ReadCdb(0x9C, 0, 1), 1).data, ElementsAreArray<uint8_t>({1}));
  // The loaded sheets are counted in sensorSheets, while sheets stays 0; both paper checks answer
  // 1 in this state.
  EXPECT_EQ(m_Sim.Status()->sensorSheets, 3u);
  EXPECT_EQ(m_Sim.Status()->sheets, 0u);
}

TEST_F(SimulatorTest, ReceivedCommandsCanBeReadBack) {
  // Empties the log first, so that the count of two covers just the commands sent below, in the
  // order they were sent.
  m_Sim.ClearReceived();
  None(port(), {0x00, 0, 0, 0, 0, 0});
  Out(port(), SendCdb(wire::kDataTypePanel, 0, 8), {0, 0, 1, 0, 0, 0, 0, 0});
  const auto received = m_Sim.Received();
  ASSERT_TRUE(received);
  ASSERT_EQ(received->size(), 2u);
  EXPECT_THAT((*received)[0].cdb, ElementsAreArray<uint8_t>({0, 0, 0, 0, 0, 0}));
  EXPECT_EQ((*received)[1].direction, static_cast<uint8_t>(wire::StiDirection::Out));
  EXPECT_EQ((*received)[1].dataLength, 8u);
  EXPECT_THAT((*received)[1].dataOut, ElementsAreArray<uint8_t>({0, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ((*received)[1].status, kStiStatusGood);
  // The 1 in byte 2 of the panel data is what lights the start LED, so the command was carried out
  // as well as logged.
  EXPECT_TRUE(m_Sim.Status()->startLED);
}

}  // namespace
