#pragma once
// Serves a simulator to other processes over the Unix socket: the still-image stand-in of each
// process opens the device through it, and the control role of m470-simulator sends it verbs.
// One thread per connection, kept for the next connection once its own ends; the device itself
// handles one command at a time.
//
// Whoever serves holds the socket's lock (net::LockSocket) until the socket is gone, so two
// servers never both listen. A connection stays open while its client uses it, within limits:
//   - a request that has begun must arrive whole, and its reply be taken, within the I/O time-out;
//   - a connection without an opened device is dropped after the idle time-out;
//   - at the connection limit, new clients wait in the backlog, and a connection with an opened
//     device that has been idle past the idle time-out makes room for one.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "simulator/Protocol.h"
#include "simulator/ReplyRoom.h"
#include "simulator/Simulator.h"
#include "simulator/Socket.h"

namespace m470sim {

struct ServerLimits {
  size_t maxConnections = 32;
  std::chrono::milliseconds idleTimeout{10000};
  std::chrono::milliseconds ioTimeout{10000};
};

class Server {
 public:
  explicit Server(Simulator& simulator, ServerLimits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Takes the socket's lock and listens at the path (the sysroot's socket unless given). 0 or
  // -errno; -EADDRINUSE when another simulator serves there.
  int Listen(const std::filesystem::path& path = net::SocketPath());
  // The same with the socket's lock taken already (net::LockSocket), so that a program claims the
  // socket before it builds the device it will serve. The lock goes with a failure.
  int Listen(net::Fd lock, const std::filesystem::path& path = net::SocketPath());
  // Serves until a stop is requested, then closes the socket, ends every connection and joins
  // their threads.
  void Run();
  // Safe from any thread and from a signal handler.
  void RequestStop();

 private:
  using Clock = std::chrono::steady_clock;

  struct Connection {
    int fd = -1;
    std::atomic<bool> done{false};
    std::atomic<bool> busy{false};        // inside a request
    std::atomic<bool> dropped{false};     // hung up on to make room
    std::atomic<bool> hasDevice{false};
    std::atomic<Clock::rep> lastActive{0};  // end of the last request
    proto::Frame reply;  // the memory of its escape replies, reused
    proto::ReplyRoom room;  // shared with the client once it asks for it
  };

  void Accept();
  // Hands the connection to a waiting thread, or to a new one when none waits.
  void Start(Connection& connection);
  // A connection thread: serves the connections it is handed until the server stops.
  void Work();
  void Reap(bool all);
  // At the limit with a client waiting: drops one connection idle past the time-out. The time
  // until one can be dropped (none: one was dropped, or none will become idle by itself).
  std::optional<std::chrono::milliseconds> MakeRoom();
  void Serve(Connection& connection);
  // Answers one request; false ends the connection.
  bool Handle(Connection& connection, const proto::Message& request, std::unique_ptr<Port>& port);
  bool Reply(int fd, uint8_t type, const proto::Writer& w);
  // Gives the connection's reply room for `size` payload bytes from an ended connection's, when
  // one has it.
  void RoomFromSpare(Connection& connection, size_t size);
  void Wake();

  Simulator& m_Simulator;
  const ServerLimits m_Limits;
  net::Fd m_Lock;
  net::Fd m_Listen;
  std::filesystem::path m_Path;
  int m_Wake[2] = {-1, -1};
  std::atomic<bool> m_Stop{false};
  std::list<Connection> m_Connections;  // touched by the Run thread only
  // The connection threads and the connections accepted that none has taken yet.
  std::mutex m_WorkLock;
  std::condition_variable m_WorkReady;
  std::vector<Connection*> m_Pending;
  size_t m_Free = 0;  // threads that serve none and will take the next connection
  bool m_Quit = false;
  std::vector<std::thread> m_Workers;
  // The reply memory of ended connections, for the next ones: a client that connects for each
  // batch does not fault its large replies' memory in again.
  std::mutex m_SpareLock;
  std::vector<proto::Frame> m_SpareFrames;
};

}  // namespace m470sim
