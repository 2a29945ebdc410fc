// The socket's guards: who may connect, how many, and how long a silent peer is waited for. The
// time-outs are configured short; the tests check outcomes (served, dropped, reported), never
// how long something took.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "simulator/Client.h"
#include "simulator/Server.h"
#include "simulator/Simulator.h"
#include "simulator/Verbs.h"
#include "tests/simulator/SimHost.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"

namespace {

using namespace std::chrono_literals;
using m470sim::Client;
using m470sim::net::Fd;

// Long enough never to be reached when the code is right; it only keeps a wrong build from
// hanging the test.
constexpr auto kGuard = 30s;

class GuardedServer : public ::testing::Test {
 protected:
  void Serve(m470sim::ServerLimits limits) {
    m_Server = std::make_unique<m470sim::Server>(m_Sim, limits);
    ASSERT_EQ(m_Server->Listen(), 0);
    m_Thread = std::thread([this] { m_Server->Run(); });
  }
  void TearDown() override {
    if (m_Server) m_Server->RequestStop();
    if (m_Thread.joinable()) m_Thread.join();
  }

  // A connection that sends what a test wants.
  static Fd Raw() {
    Fd fd;
    EXPECT_EQ(Client::ConnectChecked(m470sim::net::SocketPath(), &fd), 0);
    return fd;
  }
  // Whether the server hung up on the connection (rather than leaving it waiting).
  static bool HungUp(const Fd& fd) {
    uint8_t byte;
    bool timedOut = false;
    const bool read = m470sim::net::ReadAll(fd.Get(), std::span(&byte, 1), m470sim::net::After(kGuard), &timedOut);
    return !read && !timedOut;
  }

  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  std::unique_ptr<m470sim::Server> m_Server;
  std::thread m_Thread;
};

TEST_F(GuardedServer, DropsAConnectionThatStopsTalking) {
  // The idle time-out leaves room between a connect and the request that follows it at once.
  Serve({.maxConnections = 8, .idleTimeout = 500ms, .ioTimeout = 100ms});
  auto openDevice = [](const Fd& fd) {
    ASSERT_TRUE(m470sim::proto::Send(fd.Get(), 2, m470sim::proto::Writer().Text(m470sim::kInternalName).Payload()));
    ASSERT_TRUE(m470sim::proto::Receive(fd.Get(), m470sim::net::After(kGuard)));
  };
  const std::vector<uint8_t> halfHeader = {9, 0};
  const std::vector<uint8_t> halfFrame = {9, 0, 0, 0, 3, 1};
  struct Case {
    const char* what;
    bool opened;
    std::vector<uint8_t> sent;
  };
  const Case cases[] = {
      {.what = "says nothing", .opened = false, .sent = {}},
      {.what = "half a header", .opened = false, .sent = halfHeader},
      {.what = "half a frame", .opened = false, .sent = halfFrame},
      {.what = "half a frame with a device open", .opened = true, .sent = halfFrame},
  };
  for (const Case& c : cases) {
    Fd fd = Raw();
    if (c.opened) openDevice(fd);
    ASSERT_TRUE(m470sim::net::WriteAll(fd.Get(), c.sent));
    EXPECT_TRUE(HungUp(fd)) << c.what;
  }
  Client client;
  EXPECT_EQ(client.Devices().size(), 1u) << "the server serves on";
}

TEST_F(GuardedServer, KeepsAnIdleOpenedDeviceWhileThereIsRoom) {
  Serve({.maxConnections = 8, .idleTimeout = 100ms, .ioTimeout = 5s});
  Client client;
  auto port = client.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  // The port stays idle past the time-out while other clients come and go; there is room, so it
  // keeps its device.
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Client().Devices().size(), 1u);
  EXPECT_EQ(simtest::None(*port, {0x00, 0, 0, 0, 0, 0}).result, wire::kStiOk);
}

// Clients that hold every connection and do nothing do not keep a new client out.
TEST_F(GuardedServer, MakesRoomAtTheLimit) {
  Serve({.maxConnections = 2, .idleTimeout = 100ms, .ioTimeout = 5s});
  Client holder;
  struct Case {
    const char* what;
    bool opened;
  };
  for (const Case& c : {Case{"silent connections", false}, Case{"idle opened devices", true}}) {
    std::vector<Fd> silent;
    std::vector<std::unique_ptr<m470sim::Port>> ports;
    for (size_t i = 0; i < 2; ++i) {
      if (c.opened) {
        ports.push_back(holder.Open(m470sim::kInternalName));
        ASSERT_TRUE(ports.back());
      } else {
        silent.push_back(Raw());
      }
    }
    Client late(m470sim::net::SocketPath(), kGuard);
    EXPECT_EQ(late.Devices().size(), 1u) << c.what;
    EXPECT_TRUE(late.PressButton(m470sim::PanelKey::Start)) << c.what;
    if (c.opened) {
      int working = 0;
      for (auto& port : ports) {
        const auto reply = simtest::None(*port, {0x00, 0, 0, 0, 0, 0});
        if (reply.result == wire::kStiOk) {
          ++working;
        } else {
          EXPECT_EQ(reply.result, wire::kStiErrNotConnected) << "a dropped port says its device went away";
        }
      }
      EXPECT_EQ(working, 1) << "one idle device made room, no more";
    }
  }
}

// A program that listens but never answers, or takes no new connection: the client reports it
// as an error, never as a simulator without devices.
TEST(SimulatorClient, AStalledServerIsAnError) {
  m470test::TestSysroot sysroot;
  const std::filesystem::path path = m470sim::net::SocketPath();
  Fd stalled(m470sim::net::Listen(path));
  ASSERT_TRUE(stalled.Valid());

  struct Case {
    const char* what;
    bool fillBacklog;
  };
  std::vector<Fd> queued;
  for (const Case& c : {Case{"never answers", false}, Case{"backlog full", true}}) {
    if (c.fillBacklog) {
      // Connections nobody accepts, until the server takes no more.
      for (int i = 0; i < 1024; ++i) {
        Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) break;
        queued.push_back(std::move(fd));
      }
      Fd probe;
      EXPECT_EQ(Client::ConnectChecked(path, &probe, 50ms), -ETIMEDOUT);
    }
    Client client(path, 100ms);
    try {
      client.Devices();
      ADD_FAILURE() << c.what << ": a list came back";
    } catch (const m470sim::Unreachable& e) {
      EXPECT_EQ(e.Result(), wire::kStiErrTimeout) << c.what;
    }
    EXPECT_THROW(client.Open(m470sim::kInternalName), m470sim::Unreachable) << c.what;
    EXPECT_FALSE(client.Status()) << c.what;
  }
}

TEST(SimulatorServer, ALeftoverSocketIsNotReplacedWhileAnotherServerHoldsItsLock) {
  m470test::TestSysroot sysroot;
  const std::filesystem::path path = m470sim::net::SocketPath();
  const Fd held(m470sim::net::LockSocket(path));
  ASSERT_TRUE(held.Valid());
  EXPECT_EQ(m470sim::net::LockSocket(path), -EADDRINUSE);
  // The holder is between its check and its bind: the file there is about to be replaced by it.
  Fd(m470sim::net::Listen(path)).Close();
  struct stat before {};
  ASSERT_EQ(lstat(path.c_str(), &before), 0);

  m470sim::Simulator sim;
  m470sim::Server server(sim);
  EXPECT_EQ(server.Listen(), -EADDRINUSE);
  struct stat after {};
  ASSERT_EQ(lstat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the socket file was left alone";
}

// Run as root, the test can be another user: a child process that gives up root. The server
// refuses such a peer, and a client refuses such a server even behind a socket file of its own.
TEST(SimulatorSocket, APeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  constexpr uid_t kNobody = 65534;
  m470test::TestSysroot sysroot;
  const std::filesystem::path shared = sysroot.Root() / "shared";
  std::filesystem::create_directory(shared);
  ASSERT_EQ(chmod(sysroot.Root().c_str(), 0711), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);

  auto asNobody = [](auto body) {
    const pid_t child = fork();
    if (child == 0) {
      alarm(30);
      _exit(setgid(kNobody) == 0 && setuid(kNobody) == 0 ? body() : 3);
    }
    return child;
  };
  auto exitCode = [](pid_t child) {
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  };
  auto address = [](const std::filesystem::path& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
    return a;
  };

  // Server side: the connection is closed without an answer.
  {
    const std::filesystem::path path = shared / "sim.sock";
    m470sim::Simulator sim;
    m470sim::Server server(sim);
    ASSERT_EQ(server.Listen(path), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    std::thread serving([&] { server.Run(); });
    const pid_t child = asNobody([&] {
      const sockaddr_un a = address(path);
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) return 2;
      const uint8_t devices[] = {1, 0, 0, 0, 1};
      if (send(fd, devices, sizeof(devices), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(devices))) {
        return 0;  // hung up already
      }
      uint8_t byte;
      return read(fd, &byte, 1) <= 0 ? 0 : 1;
    });
    EXPECT_EQ(exitCode(child), 0) << "1: the server answered another user";
    EXPECT_EQ(Client(path).Devices().size(), 1u) << "our own user is served";
    server.RequestStop();
    serving.join();
  }

  // Client side: another user's server, its socket file made ours.
  {
    const std::filesystem::path path = shared / "other.sock";
    int listening[2];
    int finished[2];
    ASSERT_EQ(pipe(listening), 0);
    ASSERT_EQ(pipe(finished), 0);
    const pid_t child = asNobody([&] {
      const sockaddr_un a = address(path);
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0 || listen(fd, 4) != 0) return 2;
      if (write(listening[1], "l", 1) != 1) return 2;
      char end;
      return read(finished[0], &end, 1) >= 0 ? 0 : 2;  // until the parent is done
    });
    char byte = 0;
    ASSERT_EQ(read(listening[0], &byte, 1), 1);
    ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
    Fd fd;
    EXPECT_EQ(Client::ConnectChecked(path, &fd), -EACCES);
    EXPECT_THROW(Client(path).Devices(), m470sim::Unreachable);
    ASSERT_EQ(write(finished[1], "f", 1), 1);
    EXPECT_EQ(exitCode(child), 0);
    for (int end : {listening[0], listening[1], finished[0], finished[1]}) close(end);
  }
}

// The threads of this process.
std::set<std::string> Threads() {
  std::set<std::string> threads;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    threads.insert(entry.path().filename().string());
  }
  return threads;
}

// A client that has seen the server hang up comes back to a server that has let go of its
// connection: the thread that served it serves the next one.
TEST_F(GuardedServer, ServesOneClientAfterAnotherOnTheSameThread) {
  Serve({});
  // The threads while the server serves a client (which it does once it has answered).
  const auto threadsServing = [] {
    const Fd fd = Raw();
    EXPECT_TRUE(m470sim::proto::Send(fd.Get(), static_cast<uint8_t>(m470sim::proto::Type::Devices), {},
                                     m470sim::net::After(kGuard)));
    EXPECT_TRUE(m470sim::proto::Receive(fd.Get(), m470sim::net::After(kGuard)));
    const std::set<std::string> threads = Threads();
    EXPECT_EQ(shutdown(fd.Get(), SHUT_WR), 0);
    EXPECT_TRUE(HungUp(fd));
    return threads;
  };
  const std::set<std::string> first = threadsServing();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(threadsServing(), first) << i;
}

// A frame's memory follows the bytes that arrived: a peer that announces the largest frame and
// hangs up does not make its reader hold that much.
TEST(SimulatorProtocol, AnAnnouncedFrameThatDoesNotArriveTakesNoMemoryOfItsLength) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  Fd reader(pair[0]), writer(pair[1]);
  std::vector<uint8_t> start(5 + 100, 0x5A);
  wire::StoreLE32(start.data(), m470sim::proto::kMaxFrame);
  ASSERT_TRUE(m470sim::net::WriteAll(writer.Get(), start));
  writer.Close();
  m470sim::proto::Message message;
  EXPECT_FALSE(m470sim::proto::Receive(reader.Get(), message, m470sim::net::After(kGuard)));
  EXPECT_LT(message.payload.capacity(), size_t{1} << 20);
}

// Frames on both sides of the first piece a reader takes arrive whole, into one reused message.
TEST(SimulatorProtocol, FramesOfEverySizeArriveWholeIntoAReusedMessage) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  Fd reader(pair[0]), writer(pair[1]);
  const size_t sizes[] = {0, 1, 65535, 65536, 65537, 300001, 7, m470sim::proto::kMaxFrame - 1};
  std::thread sender([&] {
    for (const size_t size : sizes) {
      std::vector<uint8_t> payload(size);
      for (size_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>(i * 7 + size);
      if (!m470sim::proto::Send(writer.Get(), static_cast<uint8_t>(size), payload, m470sim::net::After(kGuard))) break;
    }
  });
  m470sim::proto::Message message;
  for (const size_t size : sizes) {
    ASSERT_TRUE(m470sim::proto::Receive(reader.Get(), message, m470sim::net::After(kGuard))) << size;
    EXPECT_EQ(message.type, static_cast<uint8_t>(size));
    ASSERT_EQ(message.payload.size(), size);
    size_t wrong = 0;
    for (size_t i = 0; i < size; ++i) wrong += message.payload[i] != static_cast<uint8_t>(i * 7 + size);
    EXPECT_EQ(wrong, 0u) << size;
  }
  sender.join();
}

}  // namespace
