/*
 * Exercises the STI transport, as wrapped by DriverDevice, against simulated devices: opening by
 * name, command and sense flow, status mapping, reused buffers, locking and timeouts. The fixture
 * puts a Bench behind libsti, so an escape sent by the transport passes through BenchPort, which
 * records it and then lets the hook or the simulator answer. Tests therefore look at a command
 * from three sides: the code thrown to the caller, the raw request in Bench::escapes, and the
 * command blocks the simulator received. A device has to be selected before commands can run, and
 * the logs are cleared after selection so that they hold only the traffic under test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/SDKErrors.h"
#include "framework/device/SDKDevBlocks.h"
#include "framework/device/SDKDevErrors.h"
#include "framework/device/ScsiIoTypeSTI.h"
#include "framework/queue/SDKMsgC.h"
#include "tests/framework/DeviceTestSupport.h"
#include "wire/Bytes.h"
#include "wire/SenseData.h"
#include "wire/ServiceDataPage.h"
#include "wire/StiEscape.h"

namespace {

using namespace devtest;
using ::testing::ElementsAre;

// Neither block moves data, so both go through ExecNone. This one succeeds on a ready device,
// which makes it the plain probe for whether commands get through.
const uint8_t kTestUnitReady[6] = {0x00, 0, 0, 0, 0, 0};
const uint8_t kRezeroUnit[6] = {0x01, 0, 0, 0, 0, 0};  // not in the device's command set

// The opcodes the device received.
std::vector<uint8_t> Opcodes(m470sim::Simulator& sim) {
  std::vector<uint8_t> ops;
  // Kept in a local so that whatever owns the list stays alive for the whole loop.
  const auto received = sim.Received();
  for (const auto& c : *received) ops.push_back(c.cdb.at(0));
  return ops;
}

TEST(DeviceSti, OpensTheSimulatedDeviceByItsStiNameAndReadsItsIdentity) {
  m470test::TestSysroot sysroot;  // libsti's own choice: the simulator in this process
  DriverDevice dev;
  dev.Initialize(0);
  dev.SelectDevice("STI - 0000");
  EXPECT_FALSE(dev.IsSimulated());
  EXPECT_FALSE(dev.IsAspiSelected());

  // 36 bytes is the length of standard INQUIRY data, with the vendor text from byte 8 and the
  // product text from byte 16. Only the first five characters are compared, which leaves out the
  // padding behind them.
  dev.Inquiry(36);
  const auto data = dev.GetInquiryData();
  ASSERT_EQ(data.size(), 36u);
  EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 13), "TARVO");
  EXPECT_EQ(std::string(data.begin() + 16, data.begin() + 21), "M-470");

  // The same identity again, this time through the typed command and data blocks, where the field
  // is found by its specification instead of by offset.
  SDKStiInquiryCDB cdb;
  SDKStiInquiryData inquiry;
  dev.ExecReadCmd(cdb, inquiry, 36);
  const auto product = inquiry.Bytes(SDKStiInquiryData::szProductId);
  EXPECT_EQ(std::string(product.begin(), product.begin() + 5), "M-470");
  EXPECT_EQ(inquiry.Get(SDKStiInquiryData::ucDeviceType), 6u);
  EXPECT_TRUE(dev.Match("06", "1", 1)) << "an STI device matches";
  EXPECT_TRUE(dev.SupportsLargeTransfers());
  // Commands must give back the reference they take, otherwise the device would stay locked for
  // other holders.
  EXPECT_EQ(dev.GetRefCount(), 0);
}

class DeviceStiBench : public ::testing::Test {
 protected:
  DeviceStiBench() {
    m_Bench.Add("Image\\0001");
    m_Dev.Initialize(0);
  }
  m470sim::Simulator& Sim() { return m_Bench.Sim("Image\\0001"); }

  // The order of these members matters. They are destroyed in reverse, so the device goes first,
  // while the bench is still libsti's back end; then the back end is taken out, and only then does
  // the bench with its simulators end. The sysroot comes first because Bench::Add derives its
  // state file paths from the default state location.
  m470test::TestSysroot m_Sysroot;
  Bench m_Bench;
  ScopedBench m_Scoped{m_Bench};
  DriverDevice m_Dev;
};

TEST_F(DeviceStiBench, SelectingByNameFindsTheDeviceAgainInAnyCase) {
  m_Dev.SelectDevice("sti - 0001");
  EXPECT_TRUE(m_Dev.GetSti()->IsOpen());
  EXPECT_EQ(m_Dev.GetSti()->GetDeviceName(), "Image\\0001");
  // A name that is not listed is a bad argument, unlike a listed device that fails to open, which
  // is reported as busy.
  EXPECT_EQ(m470test::ThrownCode([&] { m_Dev.SelectDevice("STI - 0002"); }), ERR_BAD_ARGUMENT);
}

// A name opens only the device listed under it: its whole four-character tail, not a part of it,
// and not any device whose internal name is too short to have one.
TEST(DeviceStiNames, SelectionNeedsTheWholeListedName) {
  m470test::TestSysroot sysroot;
  Bench bench;
  bench.Add("Image\\0000");
  bench.Add("ab");
  ScopedBench scoped(bench);
  struct Case {
    const char* name;
    const char* opens;  // null: none
  };
  // The tail is the last four characters of the internal name, so Image\0000 is listed as "STI -
  // 0000". The name "ab" is too short to have one and is listed with an empty tail, which is why
  // "STI - " opens it and "STI - ab" does not. The failing names cover tails that are too short,
  // too long or simply not listed.
  const Case cases[] = {
      {"STI - 0000", "Image\\0000"}, {"sti - 0000", "Image\\0000"}, {"STI - ", "ab"},
      {"STI - 0", nullptr},           {"STI - 000", nullptr},         {"STI - 00000", nullptr},
      {"STI - ab", nullptr},          {"STI - 0001", nullptr},
  };
  for (const Case& c : cases) {
    // A new device for each name, so that a selection made by an earlier case cannot answer for
    // this one.
    DriverDevice dev;
    dev.Initialize(0);
    if (!c.opens) {
      EXPECT_EQ(m470test::ThrownCode([&] { dev.SelectDevice(c.name); }), ERR_BAD_ARGUMENT) << c.name;
      continue;
    }
    dev.SelectDevice(c.name);
    EXPECT_EQ(dev.GetSti()->GetDeviceName(), c.opens) << c.name;
    // Only the lengths are compared because the case may differ: six characters of prefix plus
    // four of tail give 10, and for "ab" the prefix alone gives 6.
    EXPECT_EQ(SDKSTIPassthroughC::StiName(c.opens).size(), std::string_view(c.name).size());
  }
}

TEST_F(DeviceStiBench, CheckConditionIsFollowedByOneSenseReadAndBecomesMinus4561) {
  m_Dev.SelectDevice("STI - 0001");
  // Drops whatever the selection sent, so that index 0 below is the failing command and index 1
  // its sense read.
  Sim().ClearReceived();
  EXPECT_EQ(m470test::ThrownCode([&] { m_Dev.ExecNone(kRezeroUnit, 0); }), ERR_DEVICE_CHECK_CONDITION);
  EXPECT_THAT(Opcodes(Sim()), ElementsAre(0x01, 0x03));
  EXPECT_EQ(Sim().Received()->at(1).cdb.at(4), 14) << "the sense length asked for";

  // The driver's judgement sees the status after the sense read, with the sense bytes in it.
  EXPECT_EQ(m_Dev.lastStatus.status, wire::kStiStatusError);
  // One reserved field of 14 bytes serves as a plain buffer to fetch the raw sense for decoding.
  SDKCmdC sense("SenseData", std::vector<SDKCmdFieldSpec>{SDKCmdReserved("bytes", 14)});
  m_Dev.GetSense(sense);
  const auto decoded = wire::DecodeSense(sense.GetBytes());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->senseKey, wire::kSenseIllegalRequest);
  // Additional sense code 0x20 with qualifier 0x00: the operation code is not valid.
  EXPECT_EQ(decoded->Code(), 0x2000);

  // A not-ready device maps the same way; the sense tells it apart.
  Sim().SetReady(false);
  EXPECT_EQ(m470test::ThrownCode([&] { m_Dev.ExecNone(kTestUnitReady, 0); }), ERR_DEVICE_CHECK_CONDITION);
  m_Dev.GetSense(sense);
  EXPECT_EQ(wire::DecodeSense(sense.GetBytes())->senseKey, wire::kSenseNotReady);
  // Once ready, the same opened device works again without a new selection, and the two failures
  // have left no reference behind.
  Sim().SetReady(true);
  m_Dev.ExecNone(kTestUnitReady, 0);
  EXPECT_EQ(m_Dev.GetRefCount(), 0);
}

TEST_F(DeviceStiBench, AFailingSenseReadDoesNotAskForItsOwnSense) {
  m_Dev.SelectDevice("STI - 0001");
  // Every command block fails.
  m_Bench.hook = [](const EscapeCall& call, std::span<uint8_t> out) -> std::optional<m470sim::EscapeResult> {
    // Other escapes fall through to the simulator; only SCSI commands are made to fail.
    if (call.code != wire::kStiEscapeScsi) return std::nullopt;
    std::fill(out.begin(), out.end(), uint8_t{0});
    // The reply starts with the status word in little-endian order. The full size is returned
    // below, so the reply counts as received and the failure comes from its status alone.
    wire::StoreLE32(out.data(), wire::kStiStatusError);
    return m470sim::EscapeResult{wire::kStiOk, static_cast<uint32_t>(out.size())};
  };
  m_Bench.escapes.clear();
  EXPECT_EQ(m470test::ThrownCode([&] { m_Dev.ExecNone(kTestUnitReady, 0); }), ERR_DEVICE_CHECK_CONDITION);
  // The sense read fails like the command before it. Without a guard it would ask for sense in
  // turn, and so on without end.
  ASSERT_EQ(m_Bench.escapes.size(), 2u) << "the command and one REQUEST SENSE";
  // The command block starts at byte 4 of the request, so this byte is the opcode.
  EXPECT_EQ(m_Bench.escapes[1].in[4], 0x03);

  // The guard is not left set: the next failure reads sense again.
  m_Bench.escapes.clear();
  EXPECT_EQ(m470test::ThrownCode([&] { m_Dev.ExecNone(kTestUnitReady, 0); }), ERR_DEVICE_CHECK_CONDITION);
  EXPECT_EQ(m_Bench.escapes.size(), 2u);
}

TEST_F(DeviceStiBench, AFailedEscapeOrAReplyOfTheWrongSizeIsNeverASuccess) {
  m_Dev.SelectDevice("STI - 0001");
  // Leaves a good status behind, so that a transport judging an old status instead of the missing
  // reply would wrongly report success.
  m_Dev.ExecNone(kTestUnitReady, 0);  // a good status word before
  struct Case {
    const char* what;
    m470sim::EscapeResult answer;
    int shorten;
  };
  // The first two cases fail the escape itself. The third succeeds but returns one byte less than
  // the buffer holds, which must count as no reply at all.
  const Case cases[] = {
      {"escape fails", {wire::kStiErrFail, 0}, 0},
      {"device gone", {wire::kStiErrNotConnected, 0}, 0},
      {"reply one byte short", {wire::kStiOk, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_Bench.hook = [&](const EscapeCall& call, std::span<uint8_t> out) -> std::optional<m470sim::EscapeResult> {
      if (call.code != wire::kStiEscapeScsi) return std::nullopt;
      std::fill(out.begin(), out.end(), uint8_t{0});
      wire::StoreLE32(out.data(), wire::kStiStatusGood);  // a good word, but the reply does not count
      m470sim::EscapeResult r = c.answer;
      if (c.shorten) r.returned = static_cast<uint32_t>(out.size()) - c.shorten;
      return r;
    };
    std::vector<uint8_t> data(36, 0xAA);
    const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
    m_Bench.escapes.clear();
    // The same code that MapStatus gives for status 0: no result has arrived.
    EXPECT_EQ(m470test::ThrownCode([&] { m_Dev.ExecRead(inquiry, data.data(), 36); }), ERR_DEVICE_PENDING);
    EXPECT_THAT(data, ::testing::Each(uint8_t{0xAA})) << "no data from a reply that does not count";
    // Nothing answered: there is no sense of this command to ask for, and a sense that came anyway
    // would be of something else.
    EXPECT_EQ(m_Bench.escapes.size(), 1u) << "no REQUEST SENSE after a command without a reply";
  }
}

// The escape's buffers are kept between commands: a short answer after a long one is still exactly
// its own.
TEST_F(DeviceStiBench, ShortAndLongAnswersInTurnEachGiveTheirOwnBytes) {
  m_Dev.SelectDevice("STI - 0001");
  std::vector<std::vector<uint8_t>> answers;
  // The short reads sit between and after long ones, so bytes left over from a longer answer would
  // show. Byte 4 of the command is the length asked for.
  for (const uint8_t length : {uint8_t{96}, uint8_t{36}, uint8_t{96}, uint8_t{5}}) {
    std::vector<uint8_t> data(length, 0xAA);
    const uint8_t inquiry[6] = {0x12, 0, 0, 0, length, 0};
    m_Dev.ExecRead(inquiry, data.data(), length);
    answers.push_back(std::move(data));
  }
  // INQUIRY cut to a shorter length is the start of the longer answer, so the 36 and 5 byte reads
  // must equal the beginning of the 96 byte one.
  EXPECT_EQ(answers[0], answers[2]);
  EXPECT_TRUE(std::equal(answers[1].begin(), answers[1].end(), answers[0].begin()));
  EXPECT_TRUE(std::equal(answers[3].begin(), answers[3].end(), answers[0].begin()));
  EXPECT_EQ(std::string(answers[0].begin() + 16, answers[0].begin() + 21), "M-470");
}

// The request bytes are kept between commands too: a READ after a SEND of data carries none of
// that data behind its fields.
TEST_F(DeviceStiBench, ARequestAfterALongerOneCarriesNoneOfItsData) {
  m_Dev.SelectDevice("STI - 0001");
  const uint8_t readBank0[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
  const uint8_t sendBank0[10] = {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
  wire::ServiceDataPage page;
  m_Dev.ExecRead(readBank0, page.Bytes().data(), 128);
  // A pattern that cannot be mistaken for the zeros expected in the later request.
  std::fill(page.Bytes().begin(), page.Bytes().end(), uint8_t{0xAA});
  m_Dev.ExecWrite(sendBank0, page.Bytes().data(), 128);
  m_Bench.escapes.clear();
  m_Dev.ExecRead(readBank0, page.Bytes().data(), 128);
  ASSERT_FALSE(m_Bench.escapes.empty());
  // A reference into the recorded escapes: another command here would append to that vector and
  // could leave it dangling.
  const EscapeCall& read = m_Bench.escapes.back();
  ASSERT_EQ(read.in.size(), wire::StiRequestSize(wire::StiSizing::Framework, wire::StiDirection::In, 128));
  EXPECT_EQ(read.in[4], 0x28);
  // Exactly four bytes follow the header of a read request, three zeros and the guard byte.
  // Leftovers of the SEND would appear here as 0xAA.
  EXPECT_THAT(std::vector<uint8_t>(read.in.begin() + wire::kStiRequestHeaderSize, read.in.end()),
              ElementsAre(0, 0, 0, wire::kStiGuardByte));
}

TEST_F(DeviceStiBench, CommandsWithoutAnOpenedDeviceFindNoDevice) {
  // Initialize alone opens nothing; without SelectDevice commands fail before touching the
  // caller's buffer or keeping a reference.
  DriverDevice fresh;
  fresh.Initialize(0);
  EXPECT_EQ(m470test::ThrownCode([&] { fresh.ExecNone(kTestUnitReady, 0); }), ERR_NO_DEVICE);
  std::vector<uint8_t> data(8, 0xAA);
  const uint8_t read[10] = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};
  EXPECT_EQ(m470test::ThrownCode([&] { fresh.ExecRead(read, data.data(), 8); }), ERR_NO_DEVICE);
  EXPECT_THAT(data, ::testing::Each(uint8_t{0xAA}));
  EXPECT_EQ(fresh.GetRefCount(), 0);

  // A device listed but not to be opened.
  m_Bench.Add("Image\\0002", "TARVO M-470 USB", false);
  // Bench::Open finds no simulator for this entry and returns null, which the selection reports as
  // busy.
  DriverDevice other;
  other.Initialize(0);
  EXPECT_EQ(m470test::ThrownCode([&] { other.SelectDevice("STI - 0002"); }), ERR_DEVICE_BUSY);
}

TEST_F(DeviceStiBench, TheSimulatedDeviceNoneReadsZeros) {
  m_Dev.SelectDevice("NONE");
  EXPECT_TRUE(m_Dev.IsSimulated());
  // Filled with 0xAA first, so that zeros afterwards prove the buffer was written and not merely
  // left alone.
  std::vector<uint8_t> data(64, 0xAA);
  const uint8_t read[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x40, 0};
  m_Dev.ExecRead(read, data.data(), 64);
  EXPECT_THAT(data, ::testing::Each(uint8_t{0}));
  SDKMsgDataC<16> message;
  std::fill_n(message.GetData(), 16, uint8_t{0x77});
  m_Dev.ExecReadMsg(SDKSenseCDB(), message);
  EXPECT_EQ(message.GetData()[15], 0);
  // The simulator rejects this opcode, while NONE accepts it.
  m_Dev.ExecNone(kRezeroUnit, 0);
  EXPECT_TRUE(m_Dev.Match("FFFF", "11", 2));
  EXPECT_TRUE(m_Bench.escapes.empty()) << "nothing reaches a device";
}

TEST_F(DeviceStiBench, ASecondHolderCannotLockTheDevice) {
  m_Dev.SelectDevice("STI - 0001");
  DriverDevice other;
  other.Initialize(0);
  other.SelectDevice("STI - 0001");
  // Makes the refused lock below fail at once.
  other.SetLockTimeout(0);

  m_Dev.AddRef();  // holds the device locked
  EXPECT_EQ(m470test::ThrownCode([&] { other.ExecNone(kTestUnitReady, 0); }), ERR_DEVICE_LOCK);
  EXPECT_EQ(other.GetRefCount(), 0) << "a lock not taken is no reference";
  // The holder can still run commands under its own lock; the command's reference nests inside the
  // one from AddRef.
  m_Dev.ExecNone(kTestUnitReady, 0);
  m_Dev.Release();
  EXPECT_FALSE(m_Dev.GetSti()->IsLocked());
  other.ExecNone(kTestUnitReady, 0);
  // The command before this took a reference and gave it back, so one more Release has nothing to
  // release and is refused.
  EXPECT_EQ(m470test::ThrownCode([&] { other.Release(); }), ERR_DEVICE_REFCOUNT);
}

TEST_F(DeviceStiBench, ServiceDataSentThroughTheDeviceSurvivesARestart) {
  m_Dev.SelectDevice("STI - 0001");
  const uint8_t readBank0[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
  const uint8_t sendBank0[10] = {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
  wire::ServiceDataPage page;
  // The page is read first so that writing it back changes the one field and keeps the others.
  m_Dev.ExecRead(readBank0, page.Bytes().data(), 128);
  page.Set(wire::ServiceField::PaperSupply, 2024);
  m_Dev.ExecWrite(sendBank0, page.Bytes().data(), 128);

  m470sim::DeviceOptions options;
  options.internalName = "Image\\0001";
  // Must be the path Bench::Add chose: it numbers state files by list length, and the fixture's
  // device is the first entry.
  options.stateFile = m470sim::StateStore::DefaultPath().parent_path() / "1.state";
  // A second simulator that shares only the state file with the first, so the value can have
  // reached it only through that file.
  m470sim::Simulator restarted(options);
  auto port = restarted.Open("Image\\0001");
  wire::StiScsiCommand c;
  c.direction = wire::StiDirection::In;
  std::copy(std::begin(readBank0), std::end(readBank0), c.cdb.begin());
  c.cdbLength = 10;
  c.dataLength = 128;
  // This request is built by hand, without the transport. A read carries no data out, so 28 bytes
  // are enough, and the reply is 68 bytes of header followed by the 128 byte page: 196 in all.
  std::vector<uint8_t> request(28);
  std::vector<uint8_t> reply(68 + 128);
  ASSERT_TRUE(wire::StiEncodeRequest(c, {}, request));
  ASSERT_EQ(port->Escape(wire::kStiEscapeScsi, request, reply).result, wire::kStiOk);
  EXPECT_EQ(wire::ServiceDataPage(std::span(reply).subspan(68)).Get(wire::ServiceField::PaperSupply), 2024u);
}

TEST_F(DeviceStiBench, SenseLengthOtherThan14IsToldToTheDevice) {
  m_Dev.SelectDevice("STI - 0001");
  m_Bench.escapes.clear();
  // 14 is already the length in use, as the earlier sense read shows, so the device need not be
  // told.
  m_Dev.SetSenseLength(14);
  EXPECT_TRUE(m_Bench.escapes.empty());
  m_Dev.SetSenseLength(18);
  ASSERT_EQ(m_Bench.escapes.size(), 1u);
  const auto& in = m_Bench.escapes[0].in;
  ASSERT_EQ(in.size(), 24u);
  // These bytes have the form of a REQUEST SENSE block with 18 as its allocation length.
  EXPECT_THAT(std::vector<uint8_t>(in.begin(), in.begin() + 6), ElementsAre(3, 0, 0, 0, 18, 0));
  EXPECT_EQ(wire::LoadLE16(&in[14]), 2);

  // The sense read then asks for 18 bytes.
  Sim().ClearReceived();
  EXPECT_EQ(m470test::ThrownCode([&] { m_Dev.ExecNone(kRezeroUnit, 0); }), ERR_DEVICE_CHECK_CONDITION);
  EXPECT_EQ(Sim().Received()->at(1).cdb.at(4), 18);
}

TEST_F(DeviceStiBench, CommandTimeoutEscapeAndStatusMapping) {
  m_Dev.SelectDevice("STI - 0001");
  uint32_t timeout = 30000;
  EXPECT_EQ(m_Dev.Escape(wire::kStiEscapeSetTimeout, &timeout, 4, nullptr, 0, nullptr), wire::kStiOk);
  EXPECT_EQ(m_Bench.escapes.back().code, wire::kStiEscapeSetTimeout);
  DriverDevice none;
  // Escape returns the STI result instead of throwing, even on a device that was never initialized
  // or opened.
  EXPECT_EQ(none.Escape(wire::kStiEscapeSetTimeout, &timeout, 4, nullptr, 0, nullptr), wire::kStiErrNotConnected);

  // A code of 0 means success. Status 0 is not one of the successes: a cleared status word counts
  // as pending. A value with no meaning of its own, such as 0x1234, falls back to a check
  // condition, so unknown statuses are failures.
  const std::pair<uint32_t, int32_t> cases[] = {
      {1, 0},     {3, 0},     {0xE0, 0},  {0xE4, 0},  {0xE6, 0},
      {0, ERR_DEVICE_PENDING},         {2, ERR_DEVICE_ABORTED},         {0x80, ERR_DEVICE_INVALID_COMMAND},
      {0x81, ERR_DEVICE_INVALID_ADAPTER}, {0x82, ERR_DEVICE_NOT_PRESENT}, {4, ERR_DEVICE_CHECK_CONDITION},
      {0x1234, ERR_DEVICE_CHECK_CONDITION},
  };
  for (const auto& [status, code] : cases) {
    EXPECT_EQ(SDKSTIPassthroughC::MapStatus(status), code) << status;
    SDKStatusBlock block;
    block.status = status;
    // The same mapping through the judgement a command goes through: the code passed in is 0, so
    // the result rests on the status block.
    EXPECT_EQ(m470test::ThrownCode([&] { m_Dev.CheckError(0, &block); }), code) << status;
  }
  // Without a block there is no status to map, and the given code is thrown unchanged.
  EXPECT_EQ(m470test::ThrownCode([&] { m_Dev.CheckError(-4401, nullptr); }), -4401);
}

}  // namespace
