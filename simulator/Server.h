#pragma once
// Serves a simulator to other processes over the Unix socket: the still-image stand-in of each
// process opens the device through it, and the control role of m470-simulator drives the panel and
// the feeder. One thread per connection; the device itself handles one command at a time.

#include <atomic>
#include <filesystem>
#include <list>
#include <mutex>
#include <thread>

#include "simulator/Protocol.h"
#include "simulator/Simulator.h"
#include "simulator/Socket.h"

namespace m470sim {

class Server {
 public:
  static constexpr size_t kMaxConnections = 32;

  explicit Server(Simulator& simulator);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens at the path (the sysroot's socket unless given). 0 or -errno; -EADDRINUSE when another
  // simulator answers there.
  int Listen(const std::filesystem::path& path = net::SocketPath());
  // Serves until a stop is requested, then closes the socket, ends every connection and joins
  // their threads.
  void Run();
  // Safe from any thread and from a signal handler.
  void RequestStop();

 private:
  struct Connection {
    std::thread thread;
    int fd = -1;
    std::atomic<bool> done{false};
  };

  void Accept();
  void Reap(bool all);
  void Serve(Connection& connection);
  // Answers one request; false ends the connection.
  bool Handle(int fd, const proto::Message& request, std::unique_ptr<Port>& port);

  Simulator& m_simulator;
  net::Fd m_listen;
  std::filesystem::path m_path;
  int m_wake[2] = {-1, -1};
  std::atomic<bool> m_stop{false};
  std::list<Connection> m_connections;  // touched by the Run thread only
};

}  // namespace m470sim
