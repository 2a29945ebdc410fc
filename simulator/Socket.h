#pragma once
// Unix-domain stream sockets between the simulator program and its clients. The socket lives in
// the sysroot's private run directory, and each side checks that the peer runs as the same user.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace m470sim::net {

// An owned descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() { Close(); }
  Fd(Fd&& other) noexcept : m_fd(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int Get() const { return m_fd; }
  bool Valid() const { return m_fd >= 0; }
  int Release();
  void Close();

 private:
  int m_fd = -1;
};

// The simulator's socket: <run directory>/m470-simulator.sock.
std::filesystem::path SocketPath();
// Whether a socket file is at the path (a plain file or a link there does not count).
bool SocketExists(const std::filesystem::path& path);

// Listens at the path. A socket file nobody answers at is a leftover and is replaced; one that
// answers belongs to a running simulator (EADDRINUSE). Returns the descriptor or -errno.
int Listen(const std::filesystem::path& path);
// Connects to the path. Returns the descriptor or -errno.
int Connect(const std::filesystem::path& path);

// True when the peer of a connected socket runs as our own user.
bool PeerIsSameUser(int fd);

// Whole transfers; false on an error or the peer's end (a transfer may then be partial).
bool WriteAll(int fd, std::span<const uint8_t> bytes);
bool ReadAll(int fd, std::span<uint8_t> bytes);

}  // namespace m470sim::net
