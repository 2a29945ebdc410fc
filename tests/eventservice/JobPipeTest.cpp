// The job pipes: what a client says, what it gets, and clients that misbehave.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "eventservice/JobPipeServer.h"
#include "tests/eventservice/PluginHost.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace svctest;

class JobPipes : public PluginHost {
 protected:
  void SetUp() override {
    PluginHost::SetUp();
    // The first poll makes the pipes.
    ASSERT_TRUE(m_Control.SetJobDigit(6));
    ASSERT_TRUE(PressAndPoll());
  }
};

TEST_F(JobPipes, TheFunctionPipeAnswersNothingPendingAndAnUnknownMessageHangsUp) {
  PipeClient function(kSkendra);
  ASSERT_TRUE(function.Valid());
  ASSERT_TRUE(function.Send(6));
  EXPECT_EQ(function.Receive(), 0u);
  ASSERT_TRUE(function.Send(2));
  EXPECT_TRUE(function.HungUp());
  PipeClient job(kQuorvel);
  ASSERT_TRUE(job.Send(7));
  EXPECT_TRUE(job.HungUp());
  // A new client is served by a fresh conversation.
  EXPECT_EQ(AskJobNumber(), 6u);
}

// A client checks the pipe folders before it trusts the socket in them; one opened to others since
// the server made it is made private again, by the client as by the server, and the client served.
TEST_F(JobPipes, AClientMakesAnOpenedPipeFolderPrivateAgain) {
  const std::filesystem::path pipes = platform::pipe::PipePath(kQuorvel).parent_path();
  const std::filesystem::path run = pipes.parent_path();
  const struct {
    const char* opened;
    std::filesystem::path dir;
    mode_t mode;
  } cases[] = {{"the run folder", run, 0755}, {"the pipe folder", pipes, 0750}, {"both", {}, 0777}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opened);
    for (const std::filesystem::path& dir : {run, pipes}) {
      if (c.dir.empty() || c.dir == dir) ASSERT_EQ(chmod(dir.c_str(), c.mode), 0) << dir;
    }
    EXPECT_EQ(AskJobNumber(), 6u);
    for (const std::filesystem::path& dir : {run, pipes}) {
      struct stat st {};
      ASSERT_EQ(lstat(dir.c_str(), &st), 0) << dir;
      EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
  }
}

// Clients that send too little, garbage, or go away mid-message: the server hangs up on them and
// serves the next.
struct Misbehaviour {
  const char* name;
  std::vector<uint8_t> bytes;
};

class JobPipeMisbehaviour : public JobPipes, public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(JobPipeMisbehaviour, TheServerKeepsServing) {
  for (const char* pipe : {kQuorvel, kSkendra}) {
    PipeClient client(pipe);
    ASSERT_TRUE(client.Valid());
    ASSERT_TRUE(client.SendBytes(GetParam().bytes));
    // Gone without a word more: the conversation ends.
    client.Close();
  }
  EXPECT_EQ(AskJobNumber(), 6u);
  PipeClient function(kSkendra);
  ASSERT_TRUE(function.Send(6));
  EXPECT_EQ(function.Receive(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Clients, JobPipeMisbehaviour,
                         ::testing::Values(Misbehaviour{"OneByte", {2}}, Misbehaviour{"TwoBytes", {2, 0}},
                                           Misbehaviour{"ThreeBytes", {2, 0, 0}},
                                           Misbehaviour{"Garbage", {0xFF, 0x13, 0x80, 0x00, 0x41, 0x41, 0x41, 0x41}},
                                           Misbehaviour{"HalfASecondMessage", {2, 0, 0, 0, 2, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobPipes, ManyClientsAreServedInTurn) {
  constexpr int kClients = 12;
  std::vector<std::unique_ptr<PipeClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<PipeClient>(kQuorvel));
    ASSERT_TRUE(clients.back()->Valid());
    ASSERT_TRUE(clients.back()->Send(2));
    ASSERT_TRUE(clients.back()->Send(5));
  }
  for (auto& client : clients) EXPECT_EQ(client->Receive(), 6u);
}

// The pipes' files are ours alone; were they opened to everybody, a client of another user would
// still be turned away by the server.
TEST_F(JobPipes, AClientOfAnotherUserIsTurnedAway) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user nobody";
  const std::filesystem::path socketPath = platform::pipe::PipePath(kQuorvel);
  for (std::filesystem::path dir = socketPath.parent_path(); dir != m_Sysroot.Root().parent_path(); dir = dir.parent_path()) {
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0) << dir;
  }
  ASSERT_EQ(chmod(socketPath.c_str(), 0777), 0);
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const m470test::ChildOutcome outcome = m470test::RunInChild([&] {
    if (setgid(gid) != 0 || setuid(uid) != 0) return 10;
    // Straight to the socket: our own client would refuse a pipe directory of another user.
    platform::net::Fd stranger(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.native().size() >= sizeof(address.sun_path)) return 11;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.native().size());
    if (connect(stranger.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 12;
    const uint8_t message[4] = {2, 0, 0, 0};
    platform::net::WriteAll(stranger.Get(), message, platform::net::After(std::chrono::seconds(30)));
    // Hung up on at once, nothing answered.
    uint8_t answer = 0;
    return platform::net::ReadAll(stranger.Get(), std::span(&answer, 1), platform::net::After(std::chrono::seconds(30)))
               ? 13
               : 0;
  });
  EXPECT_TRUE(outcome.Succeeded()) << outcome.code;
  EXPECT_EQ(AskJobNumber(), 6u);
  EXPECT_EQ(TraceLines::Get().Count(std::string("pipe ") + kQuorvel + ": a client of another user was turned away"), 1u);
}

// A client stuck in the middle of a message does not keep the server from stopping.
TEST(JobPipeServer, StopEndsTheThreadWhileAClientIsStuckMidMessage) {
  m470test::TestSysroot sysroot;
  svc::CJobPipeServerBetweenServiceAndQuorvel server;
  ASSERT_EQ(server.start("test pipe"), 0);
  EXPECT_EQ(server.PipeName(), "\\\\.\\pipe\\test pipe");
  PipeClient client("test pipe");
  ASSERT_TRUE(client.Valid());
  ASSERT_TRUE(client.Send(2));
  EXPECT_EQ(client.Receive(), 0u);
  // In the conversation now: half a message and nothing more.
  ASSERT_TRUE(client.SendBytes(std::vector<uint8_t>{4, 0}));
  server.stop();
  EXPECT_FALSE(server.IsRunning());
  EXPECT_TRUE(client.HungUp());
  // Started again, it serves again.
  ASSERT_EQ(server.start("test pipe"), 0);
  PipeClient again("test pipe");
  ASSERT_TRUE(again.Send(2));
  EXPECT_EQ(again.Receive(), 0u);
}

// A server whose pipe cannot be made counts as not running; the next poll makes it again.
TEST_F(PluginHost, AServerThatCouldNotMakeItsPipeIsMadeAgainByTheNextPoll) {
  platform::pipe::PipeServer squatter;
  ASSERT_EQ(squatter.Open(kQuorvel), 0);
  ASSERT_TRUE(m_Control.SetJobDigit(2));
  ASSERT_TRUE(m_Control.PressButton(m470sim::PanelKey::Start));
  EXPECT_FALSE(Poll());
  squatter.Close();
  EXPECT_TRUE(Poll()) << "the press waited in the device";
  EXPECT_EQ(AskJobNumber(), 2u);
}

}  // namespace
