/*
 * Sends raw escape codes and buffers to the simulated port and checks result codes, returned sizes
 * and reply bytes. Value escapes carry a little-endian word; SCSI commands are packed by
 * StiEncodeRequest, run by Escape, and answered with a status block followed by data. Each test
 * starts with a fresh simulator and an open port. The simulator's command counter tells a request
 * that reached the device from one settled before it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"

namespace {

using namespace simtest;
using m470sim::Simulator;
using namespace wire;

class SimulatorEscape : public ::testing::Test {
 protected:
  // The port is opened in the initialiser list, which works because m_Sim is declared, and so
  // built, before m_Port.
  SimulatorEscape() : m_Port(m_Sim.Open(m470sim::kInternalName)) {}

  // The size of out is the reply room offered to the port, so callers size it before the call; the
  // result's returned field says how much of it was filled.
  m470sim::EscapeResult Escape(uint32_t code, std::vector<uint8_t> in, std::vector<uint8_t>& out) {
    return m_Port->Escape(code, in, out);
  }

  m470test::TestSysroot m_Sysroot;
  Simulator m_Sim;
  std::unique_ptr<m470sim::Port> m_Port;
};

TEST_F(SimulatorEscape, OnlyTheDevicesOwnNameOpens) {
  EXPECT_EQ(m_Sim.Devices().size(), 1u);
  EXPECT_EQ(m_Sim.Devices()[0].friendlyName, "TARVO M-470 USB");
  EXPECT_FALSE(m_Sim.Open("M-470\\0001"));
  EXPECT_FALSE(m_Sim.Open(""));
}

TEST_F(SimulatorEscape, ValueEscapes) {
  std::vector<uint8_t> word(4);
  auto r = Escape(kStiEscapeLargeTransferQuery, {}, word);
  EXPECT_EQ(r.result, kStiOk);
  EXPECT_EQ(r.returned, 4u);
  EXPECT_EQ(LoadLE32(word.data()), 1u);

  std::vector<uint8_t> none;
  EXPECT_EQ(Escape(kStiEscapeLargeTransferSet, {1, 0, 0, 0}, none).result, kStiOk);
  // The timeout is a little-endian word: 0x30, 0x75, 0, 0 is 0x7530, or 30000. A single byte is
  // refused, not padded.
  EXPECT_EQ(Escape(kStiEscapeSetTimeout, {0x30, 0x75, 0, 0}, none).result, kStiOk);
  EXPECT_EQ(Escape(kStiEscapeSetTimeout, {0x30}, none).result, kStiErrInvalidArg);

  // The loaded sheet and the waiting key press each add a bit to the ready bit, so the word read
  // next must be exactly the three combined.
  m_Sim.LoadSheets(1);
  m_Sim.PressButton(m470sim::PanelKey::Start);
  ASSERT_EQ(Escape(kStiEscapeDeviceStatus, {}, word).result, kStiOk);
  EXPECT_EQ(LoadLE32(word.data()), kStiDeviceReady | kStiDevicePaper | kStiDeviceButtonEvent);
  // Three bytes cannot hold the four-byte status word, and the escape fails instead of returning
  // part of it.
  std::vector<uint8_t> small(3);
  EXPECT_EQ(Escape(kStiEscapeDeviceStatus, {}, small).result, kStiErrInvalidArg);

  // An unknown code has its own result, distinct from the invalid argument given for a known code
  // with wrong buffers.
  EXPECT_EQ(Escape(0x8002, {}, word).result, kStiErrNotImplemented);
}

TEST_F(SimulatorEscape, MalformedPassThroughRequestsAreRefused) {
  std::vector<uint8_t> reply(72);
  // Too short for a header.
  EXPECT_EQ(Escape(kStiEscapeScsi, std::vector<uint8_t>(20), reply).result, kStiErrInvalidArg);

  // A data-in request whose reply cannot hold the data.
  StiScsiCommand c;
  c.direction = StiDirection::In;
  c.cdb[0] = 0x12;
  c.cdb[4] = 36;
  c.cdbLength = 6;
  c.dataLength = 36;
  // Reply data begins at byte 68, so the 72-byte reply has room for 4 of the 36 bytes this request
  // asks for.
  std::vector<uint8_t> request(28);
  ASSERT_TRUE(StiEncodeRequest(c, {}, request));
  EXPECT_EQ(Escape(kStiEscapeScsi, request, reply).result, kStiErrInvalidArg);
  std::vector<uint8_t> tiny(60);
  // With no data to return, the reply size alone can cause the refusal: 60 bytes are fewer than
  // the 68 that come before the data.
  c.direction = StiDirection::None;
  c.dataLength = 0;
  ASSERT_TRUE(StiEncodeRequest(c, {}, request));
  EXPECT_EQ(Escape(kStiEscapeScsi, request, tiny).result, kStiErrInvalidArg);
  EXPECT_EQ(m_Sim.Status()->commands, 0u) << "nothing reached the device";
}

TEST_F(SimulatorEscape, ServiceSizedRequestsWorkToo) {
  // The plug-in's form: a 28-byte request and a 72-byte reply for a 2-byte data-in.
  StiScsiCommand c;
  c.direction = StiDirection::In;
  c.cdb = {0x12, 0, 0, 0, 2, 0};
  c.cdbLength = 6;
  c.dataLength = 2;
  std::vector<uint8_t> request(StiRequestSize(StiSizing::Service, c.direction, 2));
  std::vector<uint8_t> reply(StiReplySize(StiSizing::Service, c.direction, 2));
  ASSERT_TRUE(StiEncodeRequest(c, {}, request));
  const auto r = Escape(kStiEscapeScsi, request, reply);
  ASSERT_EQ(r.result, kStiOk);
  // The whole 72-byte reply counts as returned, although the status block and two data bytes end
  // at 68 + 2 = 70.
  EXPECT_EQ(r.returned, 72u);
  StiStatusBlock status;
  ASSERT_TRUE(StiDecodeReply(reply, r.returned, &status));
  EXPECT_EQ(status.status, kStiStatusGood);
  EXPECT_EQ(reply[68], 0x06);
  EXPECT_EQ(reply[69], 0x00);
  EXPECT_EQ(reply[70], 0x00) << "only the two bytes asked for";
}

// The port answers this direction itself: the reply carries a good status, yet the device's
// command count stays at zero.
TEST_F(SimulatorEscape, SetSenseLengthIsAcceptedWithoutACommand) {
  StiScsiCommand c;
  c.direction = StiDirection::SetSenseLength;
  c.cdb = {18, 0};
  c.cdbLength = 2;
  std::vector<uint8_t> request(24);
  std::vector<uint8_t> reply(72);
  ASSERT_TRUE(StiEncodeRequest(c, {}, request));
  const auto r = Escape(kStiEscapeScsi, request, reply);
  ASSERT_EQ(r.result, kStiOk);
  EXPECT_EQ(LoadLE32(reply.data()), kStiStatusGood);
  EXPECT_EQ(m_Sim.Status()->commands, 0u);
}

}  // namespace
