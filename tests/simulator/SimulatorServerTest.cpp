#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "simulator/Client.h"
#include "simulator/ReplyRoom.h"
#include "simulator/Server.h"
#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"
#include "wire/PanelPage.h"
#include "wire/ServiceDataPage.h"

namespace {

using namespace simtest;
using m470sim::Client;
using m470sim::PanelKey;
using wire::kStiStatusGood;

// A simulator served from a thread of the test.
class ServedSimulator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_Server.Listen(), 0);
    m_Thread = std::thread([this] { m_Server.Run(); });
  }
  void TearDown() override {
    m_Server.RequestStop();
    if (m_Thread.joinable()) m_Thread.join();
  }

  // A raw connection to the socket, for messages a well-behaved client never sends.
  m470sim::net::Fd Raw() {
    m470sim::net::Fd fd;
    EXPECT_EQ(Client::ConnectChecked(m470sim::net::SocketPath(), &fd), 0);
    return fd;
  }

  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  m470sim::Server m_Server{m_Sim};
  std::thread m_Thread;
};

TEST_F(ServedSimulator, AClientInAnotherRoleSeesTheSameDevice) {
  Client client;
  const auto devices = client.Devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].internalName, m470sim::kInternalName);
  EXPECT_EQ(devices[0].friendlyName, "TARVO M-470 USB");

  auto port = client.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  EXPECT_FALSE(client.Open("M-470\\0009"));

  const Reply inquiry = In(*port, {0x12, 0, 0, 0, 36, 0}, 36);
  ASSERT_EQ(inquiry.status, kStiStatusGood);
  EXPECT_EQ(std::string(inquiry.data.begin() + 16, inquiry.data.begin() + 21), "M-470");

  // Control over the socket reaches the device that the port talks to.
  ASSERT_TRUE(client.SetJobDigit(6));
  ASSERT_TRUE(client.PressButton(PanelKey::Start));
  EXPECT_FALSE(client.SetJobDigit(12));
  const auto first = wire::PanelPage(In(*port, ReadCdb(wire::kDataTypePanel, 0, 8), 8).data);
  EXPECT_TRUE(first.HasEvent());
  EXPECT_EQ(first.JobNumber(), 6);
  EXPECT_FALSE(wire::PanelPage(In(*port, ReadCdb(wire::kDataTypePanel, 0, 8), 8).data).HasEvent());

  ASSERT_TRUE(client.LoadSheets(2));
  ASSERT_TRUE(client.SetBusy(2));
  ASSERT_TRUE(client.InjectHardwareError(0x8001, 7));
  const auto status = client.Status();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->sensorSheets, 2u);
  EXPECT_EQ(status->sheets, 0u) << "none of them in the tray";
  EXPECT_EQ(status->busy, 2);
  EXPECT_TRUE(status->hardwareErrorPending);
  EXPECT_EQ(status->jobDigit, 6);

  const auto received = client.Received();
  ASSERT_TRUE(received);
  ASSERT_EQ(received->size(), 3u);
  EXPECT_EQ((*received)[0].cdb[0], 0x12);
  EXPECT_EQ((*received)[1].cdb[2], wire::kDataTypePanel);
  ASSERT_TRUE(client.ClearReceived());
  EXPECT_TRUE(client.Received()->empty());

  // Value escapes cross as well.
  std::vector<uint8_t> word(4);
  const auto r = port->Escape(wire::kStiEscapeDeviceStatus, {}, word);
  EXPECT_EQ(r.result, wire::kStiOk);
  EXPECT_EQ(r.returned, 4u);
  EXPECT_EQ(wire::LoadLE32(word.data()) & wire::kStiDevicePaper, wire::kStiDevicePaper);
}

// A connection's reply memory serves reply after reply: what a reply does not carry reads as zeros,
// never as an earlier reply's bytes.
TEST_F(ServedSimulator, AReplyShowsNothingOfAnEarlierOne) {
  using namespace wire;
  Client client;
  auto port = client.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  const auto escape = [&](const std::vector<uint8_t>& cdb, StiDirection direction, uint32_t dataIn, size_t replySize) {
    StiScsiCommand command;
    command.direction = direction;
    std::copy(cdb.begin(), cdb.end(), command.cdb.begin());
    command.cdbLength = static_cast<uint16_t>(cdb.size());
    command.dataLength = dataIn;
    std::vector<uint8_t> request(StiRequestSize(StiSizing::Framework, direction, dataIn));
    EXPECT_TRUE(StiEncodeRequest(command, {}, request));
    std::vector<uint8_t> reply(replySize, 0xEE);
    const auto r = port->Escape(kStiEscapeScsi, request, reply);
    EXPECT_EQ(r.result, kStiOk);
    EXPECT_EQ(r.returned, replySize);
    return reply;
  };
  const size_t size = StiReplySize(StiSizing::Framework, StiDirection::In, 96);
  // The inquiry data fills the reply's first bytes after the status block; the allocation length
  // leaves the rest of its 96 empty.
  const auto inquiry = escape({0x12, 0, 0, 0, 36, 0}, StiDirection::In, 96, size);
  EXPECT_EQ(std::string(inquiry.begin() + kStiStatusBlockSize + 16, inquiry.begin() + kStiStatusBlockSize + 21), "M-470");
  EXPECT_THAT(std::vector<uint8_t>(inquiry.begin() + kStiStatusBlockSize + 36, inquiry.end()), ::testing::Each(0));
  // A command without data in the same room: all after its status block is zeros.
  const auto ready = escape({0x00, 0, 0, 0, 0, 0}, StiDirection::None, 0, size);
  EXPECT_EQ(LoadLE32(ready.data()), kStiStatusGood);
  EXPECT_THAT(std::vector<uint8_t>(ready.begin() + kStiStatusBlockSize, ready.end()), ::testing::Each(0));
}

// A reply placed apart, its status block in one buffer and its data in another, is the reply
// Escape gives in one; a reply that fails is read off and placed nowhere, and the port goes on.
TEST_F(ServedSimulator, AReplyPlacedApartIsTheSameBytesAndPlacedOnlyWhenItSucceeds) {
  using namespace wire;
  Client client;
  auto port = client.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  StiScsiCommand command;
  command.direction = StiDirection::In;
  const uint8_t inquiry[6] = {0x12, 0, 0, 0, 96, 0};
  std::copy(std::begin(inquiry), std::end(inquiry), command.cdb.begin());
  command.cdbLength = 6;
  command.dataLength = 96;
  std::vector<uint8_t> request(StiRequestSize(StiSizing::Framework, StiDirection::In, 96));
  ASSERT_TRUE(StiEncodeRequest(command, {}, request));
  std::vector<uint8_t> whole(StiReplySize(StiSizing::Framework, StiDirection::In, 96), 0xEE);
  const auto together = port->Escape(kStiEscapeScsi, request, whole);
  ASSERT_EQ(together.result, kStiOk);
  ASSERT_EQ(together.returned, whole.size());
  struct Case {
    const char* what;
    bool cut;  // the request loses its last bytes: the escape fails
  };
  for (const Case c : {Case{"good", false}, Case{"failing", true}, Case{"good again", false}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> head(kStiStatusBlockSize, 0xEE), data(96, 0xEE);
    const std::span<const uint8_t> sent(request.data(), c.cut ? 10 : request.size());
    const auto apart = port->EscapeApart(kStiEscapeScsi, sent, head, data);
    ASSERT_TRUE(apart) << "the socket's port places replies apart";
    if (c.cut) {
      EXPECT_FALSE(StiSucceeded(apart->result));
      EXPECT_THAT(head, ::testing::Each(0xEE));
      EXPECT_THAT(data, ::testing::Each(0xEE));
      continue;
    }
    EXPECT_EQ(apart->result, kStiOk);
    EXPECT_EQ(apart->returned, whole.size());
    head.insert(head.end(), data.begin(), data.end());
    EXPECT_EQ(head, whole);
  }
}

TEST_F(ServedSimulator, BadMessagesEndOnlyTheirConnection) {
  Client client;
  auto port = client.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);

  const std::vector<std::vector<uint8_t>> bad = {
      {0, 0, 0, 0},                              // empty frame
      {0xFF, 0xFF, 0xFF, 0x7F, 3},               // announces far too much
      {1, 0, 0, 0, 99},                          // unknown type
      {3, 0, 0, 0, 3, 1, 0},                     // escape cut short
      {4, 0, 0, 0, 2, 0x10, 0, 'x'},             // text longer than sent
      {4, 0, 0, 0, 2, 1, 0, 0},                  // text with a zero byte
      {5, 0, 0, 0, 1, 0, 0, 0, 0},               // devices request with a payload
      {2, 0, 0, 0, 4, 0},                        // reply room request with a payload
      {13, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},  // escape into a reply room it has not got
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    m470sim::net::Fd fd = Raw();
    ASSERT_TRUE(m470sim::net::WriteAll(fd.Get(), bad[i]));
    shutdown(fd.Get(), SHUT_WR);
    uint8_t byte;
    // The server hangs up without an answer.
    EXPECT_FALSE(m470sim::net::ReadAll(fd.Get(), std::span(&byte, 1))) << i;
  }
  EXPECT_EQ(In(*port, {0x12, 0, 0, 0, 36, 0}, 36).status, kStiStatusGood) << "others are served on";
}

TEST_F(ServedSimulator, EscapesNeedAnOpenedDeviceAndOneDevicePerConnection) {
  m470sim::net::Fd fd = Raw();
  m470sim::proto::Writer escape;
  std::vector<uint8_t> none;
  escape.U32(wire::kStiEscapeLargeTransferQuery).U32(4).Bytes(none);
  ASSERT_TRUE(m470sim::proto::Send(fd.Get(), 3, escape.Payload()));
  auto reply = m470sim::proto::Receive(fd.Get());
  ASSERT_TRUE(reply);
  m470sim::proto::Reader r(reply->payload);
  EXPECT_EQ(r.I32(), wire::kStiErrNoDevice);

  m470sim::proto::Writer open;
  open.Text(m470sim::kInternalName);
  for (int32_t expected : {wire::kStiOk, wire::kStiErrInvalidArg}) {
    ASSERT_TRUE(m470sim::proto::Send(fd.Get(), 2, open.Payload()));
    reply = m470sim::proto::Receive(fd.Get());
    ASSERT_TRUE(reply);
    m470sim::proto::Reader answer(reply->payload);
    EXPECT_EQ(answer.I32(), expected);
  }
}

// A connection gets one reply room: a sealed file of the room's size that an escape's bytes are
// written to, its answer carrying their length alone. A second room is refused.
TEST_F(ServedSimulator, AConnectionGetsOneReplyRoomAndAnEscapeAnswersInIt) {
  using m470sim::proto::Type;
  m470sim::net::Fd fd = Raw();
  m470sim::proto::Writer open;
  open.Text(m470sim::kInternalName);
  ASSERT_TRUE(m470sim::proto::Send(fd.Get(), static_cast<uint8_t>(Type::Open), open.Payload()));
  ASSERT_TRUE(m470sim::proto::Receive(fd.Get()));

  const auto askRoom = [&](m470sim::net::Fd& file) {
    EXPECT_TRUE(m470sim::proto::Send(fd.Get(), static_cast<uint8_t>(Type::ReplyRoom), {}));
    m470sim::proto::Message reply;
    EXPECT_TRUE(m470sim::proto::ReceiveWithFile(fd.Get(), reply, file));
    EXPECT_EQ(reply.type, static_cast<uint8_t>(Type::ReplyRoom) | m470sim::proto::kReply);
    m470sim::proto::Reader r(reply.payload);
    const int32_t result = r.I32();
    EXPECT_TRUE(r.Done());
    return result;
  };
  m470sim::net::Fd file;
  ASSERT_EQ(askRoom(file), wire::kStiOk);
  ASSERT_TRUE(file.Valid());
  EXPECT_EQ(fcntl(file.Get(), F_GET_SEALS) & (F_SEAL_SHRINK | F_SEAL_GROW), F_SEAL_SHRINK | F_SEAL_GROW);
  const m470sim::proto::ReplyRoom room =
      m470sim::proto::ReplyRoom::Adopt(std::move(file), m470sim::proto::kReplyRoomBytes);
  ASSERT_TRUE(room.Valid());

  m470sim::net::Fd second;
  EXPECT_EQ(askRoom(second), wire::kStiErrInvalidArg);
  EXPECT_FALSE(second.Valid());

  // The device's status word through the socket, then in the room: the same word.
  m470sim::proto::Writer escape;
  std::vector<uint8_t> none;
  escape.U32(wire::kStiEscapeDeviceStatus).U32(4).Bytes(none);
  ASSERT_TRUE(m470sim::proto::Send(fd.Get(), static_cast<uint8_t>(Type::Escape), escape.Payload()));
  const auto inFrame = m470sim::proto::Receive(fd.Get());
  ASSERT_TRUE(inFrame);
  m470sim::proto::Reader framed(inFrame->payload);
  EXPECT_EQ(framed.I32(), wire::kStiOk);
  const std::span<const uint8_t> word = framed.Bytes();
  ASSERT_EQ(word.size(), 4u);
  ASSERT_TRUE(m470sim::proto::Send(fd.Get(), static_cast<uint8_t>(Type::EscapeInRoom), escape.Payload()));
  const auto reply = m470sim::proto::Receive(fd.Get());
  ASSERT_TRUE(reply);
  m470sim::proto::Reader r(reply->payload);
  EXPECT_EQ(r.I32(), wire::kStiOk);
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_TRUE(r.Done()) << "the bytes are not in the frame";
  EXPECT_EQ(wire::LoadLE32(room.Bytes().data()), wire::LoadLE32(word.data()));
}

// A file handed over that could shrink under its reader, or is smaller than the room, is no room.
TEST(SimulatorReplyRoom, OnlyASealedFileOfTheRoomsSizeIsTakenAsARoom) {
  const auto memoryFile = [](size_t size, unsigned seals) {
    m470sim::net::Fd file(memfd_create("room-test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    EXPECT_TRUE(file.Valid());
    EXPECT_EQ(ftruncate(file.Get(), static_cast<off_t>(size)), 0);
    if (seals != 0) {
      EXPECT_EQ(fcntl(file.Get(), F_ADD_SEALS, seals), 0);
    }
    return file;
  };
  constexpr size_t kSize = 1 << 20;
  struct Case {
    const char* what;
    size_t size;
    unsigned seals;
    bool taken;
  };
  for (const Case c : {Case{"sealed", kSize, F_SEAL_SHRINK | F_SEAL_GROW, true},
                       Case{"unsealed", kSize, 0, false},
                       Case{"sealed against growing only", kSize, F_SEAL_GROW, false},
                       Case{"too small", kSize / 2, F_SEAL_SHRINK, false}}) {
    EXPECT_EQ(m470sim::proto::ReplyRoom::Adopt(memoryFile(c.size, c.seals), kSize).Valid(), c.taken) << c.what;
  }
  EXPECT_FALSE(m470sim::proto::ReplyRoom::Adopt(m470sim::net::Fd(), kSize).Valid()) << "no file";
}

TEST_F(ServedSimulator, ASecondServerIsRefused) {
  m470sim::Simulator other;
  m470sim::Server second(other);
  EXPECT_EQ(second.Listen(), -EADDRINUSE);
}

TEST(SimulatorClient, NobodyServingIsAnErrorNotAnEmptyList) {
  m470test::TestSysroot sysroot;
  Client client;
  try {
    client.Devices();
    ADD_FAILURE() << "a list came back";
  } catch (const m470sim::Unreachable& e) {
    EXPECT_EQ(e.Result(), wire::kStiErrNotConnected);
  }
  EXPECT_THROW(client.Open(m470sim::kInternalName), m470sim::Unreachable);
  EXPECT_FALSE(client.PressButton(PanelKey::Start));
  EXPECT_FALSE(client.Status());
  m470sim::net::Fd fd;
  EXPECT_EQ(Client::ConnectChecked(m470sim::net::SocketPath(), &fd), -ENOENT);
}

TEST(SimulatorServer, ALeftoverSocketFileIsReplaced) {
  m470test::TestSysroot sysroot;
  {
    // A socket file whose server is gone.
    const int fd = m470sim::net::Listen(m470sim::net::SocketPath());
    ASSERT_GE(fd, 0);
    close(fd);
  }
  ASSERT_TRUE(m470sim::net::SocketExists(m470sim::net::SocketPath()));
  m470sim::Simulator sim;
  m470sim::Server server(sim);
  EXPECT_EQ(server.Listen(), 0);
}

}  // namespace
