#pragma once
// Named pipes as Unix-domain stream sockets: a pipe "\\.\pipe\NAME" is the socket NAME in the run
// directory's private pipe directory (mode 0700). The server listens there and takes one client at
// a time; a client that runs as another user (other than root) is turned away at once. Every wait
// of the server has a time-out and ends early when the server is asked to stop, so that a thread
// serving a pipe can always be joined.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/net/Socket.h"

namespace platform::pipe {

inline constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";

// The name without the "\\.\pipe\" prefix; empty when what is left cannot name a socket file
// (empty, "." or "..", a separator, a control character, longer than 80 bytes).
std::string PipeBaseName(std::string_view name);
// The socket's path; empty when the name is not acceptable.
std::filesystem::path PipePath(std::string_view name);

enum class PipeStatus {
  Done,
  NoClient,  // nobody connected within the wait
  TimedOut,  // the peer sent (or took) nothing within the wait
  Closed,    // the peer hung up, or the connection failed
  Stopped,   // Stop was called
};

class PipeServer {
 public:
  PipeServer();
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Listens at the pipe's socket: 0 or -errno (-EINVAL for a bad name, -EADDRINUSE when another
  // server serves the name).
  int Open(std::string_view name);
  bool IsOpen() const { return m_Listen.Valid(); }
  // Waits up to waitMs for a client and makes it the current one. Clients of another user are
  // closed and not counted. Done, NoClient, Stopped or Closed (the socket failed).
  PipeStatus Accept(int waitMs);
  bool HasClient() const { return m_Client.Valid(); }
  // Exact transfers with the current client, each bounded by waitMs.
  PipeStatus Read(std::span<uint8_t> bytes, int waitMs);
  PipeStatus Write(std::span<const uint8_t> bytes, int waitMs);
  // Hangs up on the current client.
  void Disconnect();
  // Stops the listening socket and removes its file.
  void Close();

  // Wakes every wait, now and later, from any thread.
  void Stop();
  bool StopRequested() const { return m_Stop.load(); }
  // Takes a stop back, so that the server can be opened and serve again.
  void Rearm();

 private:
  // Waits for `events` on fd or the stop: 1 ready, 0 the wait passed, -1 stopped, -2 error.
  int Wait(int fd, short events, int waitMs) const;
  // Moves `size` bytes with the current client: `io(done)` sends or receives from byte `done` on,
  // without blocking, and answers as send or recv do.
  PipeStatus Transfer(short events, size_t size, const std::function<ssize_t(size_t)>& io, int waitMs);

  net::Fd m_Listen;
  net::Fd m_Lock;
  net::Fd m_Client;
  net::Fd m_WakeRead;
  net::Fd m_WakeWrite;
  std::filesystem::path m_Path;
  std::atomic<bool> m_Stop{false};
};

// A client's connection to the pipe: the descriptor or -errno. Refuses a socket of another user.
int ConnectPipe(std::string_view name, net::Deadline deadline = net::After(std::chrono::seconds(5)));

}  // namespace platform::pipe
