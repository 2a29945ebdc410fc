#pragma once
// Unix-domain stream sockets between our processes (the simulator program and its clients, the
// event service's pipes and theirs). Sockets live in private directories of the sysroot's run
// directory; both sides take only a socket file of our own user at the path (never a link), and
// each checks who the peer runs as.
//
// Every transfer has a deadline, so that a stalled peer costs a bounded wait. Deadlines are real
// time on purpose: the wait is for another process, which no test clock moves.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace platform::net {

using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();
inline Deadline After(std::chrono::milliseconds time) { return std::chrono::steady_clock::now() + time; }

// An owned descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_Fd(fd) {}
  ~Fd() { Close(); }
  Fd(Fd&& other) noexcept : m_Fd(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int Get() const { return m_Fd; }
  bool Valid() const { return m_Fd >= 0; }
  int Release();
  void Close();

 private:
  int m_Fd = -1;
};

// Whether a socket file is at the path (a plain file or a link there does not count).
bool SocketExists(const std::filesystem::path& path);
// What is at a socket's path: 0 for a socket of our user, -ENOENT for nothing, -ELOOP for a
// link, -ENOTSOCK for anything else that is not a socket, -EACCES for another user's socket.
int CheckSocketFile(const std::filesystem::path& path);

// The lock that whoever serves a socket holds for as long as it serves: "<socket>.lock" beside it,
// held with flock. The descriptor, -EADDRINUSE while another holds it, or -errno.
std::filesystem::path SocketLockPath(const std::filesystem::path& socket);
int LockSocket(const std::filesystem::path& socket);

// Listens at the path; the caller holds the socket's lock. A socket file nobody answers at is a
// leftover and is replaced; one that answers belongs to someone else (-EADDRINUSE); what is not a
// socket file of ours is left alone (CheckSocketFile's error). Returns the descriptor or -errno.
int Listen(const std::filesystem::path& path);
// Takes the socket's lock, then listens at the path: 0 with both descriptors set, or -errno with
// neither touched.
int LockAndListen(const std::filesystem::path& path, Fd& lock, Fd& listen);
// Connects to the path, waiting at most until the deadline for a full server's backlog. Refuses
// what CheckSocketFile refuses. Returns the descriptor or -errno (-ETIMEDOUT).
int Connect(const std::filesystem::path& path, Deadline deadline = kNoDeadline);

// True when the peer of a connected socket runs as our own user.
bool PeerIsSameUser(int fd);
// True when the peer runs as our own user or as root.
bool PeerIsSameUserOrRoot(int fd);

// Waits until the descriptor has something to read (or its peer hung up): true, or false when
// the deadline passed first.
bool WaitReadable(int fd, Deadline deadline);
// Whole transfers; false on an error, the peer's end or the deadline (a transfer may then be
// partial). timedOut (may be null) tells the deadline apart.
bool WriteAll(int fd, std::span<const uint8_t> bytes, Deadline deadline = kNoDeadline, bool* timedOut = nullptr);
bool ReadAll(int fd, std::span<uint8_t> bytes, Deadline deadline = kNoDeadline, bool* timedOut = nullptr);
// ReadAll for the rest of a frame whose start has arrived: the bytes are most likely there, so
// they are read before any wait for them.
bool ReadRest(int fd, std::span<uint8_t> bytes, Deadline deadline = kNoDeadline, bool* timedOut = nullptr);

}  // namespace platform::net
