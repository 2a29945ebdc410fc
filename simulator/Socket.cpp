/*
 * Builds the listening and connecting ends of a Unix stream socket and moves whole buffers over
 * it. Listen and Connect return a descriptor the caller must close, or a negative errno. Listen
 * calls Connect on an existing socket file to tell a running server from a leftover.
 */
#include "simulator/Socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/folders/Folders.h"

namespace m470sim::net {

namespace {

bool MakeAddress(const std::filesystem::path& path, sockaddr_un* address) {
  const std::string& text = path.native();
  // The terminating NUL must fit too: with Linux's 108-byte sun_path, the longest path accepted is
  // 107 bytes.
  if (text.empty() || text.size() >= sizeof(address->sun_path)) return false;
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, text.c_str(), text.size());
  return true;
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this check a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    Close();
    m_fd = other.Release();
  }
  return *this;
}

int Fd::Release() {
  const int fd = m_fd;
  m_fd = -1;
  return fd;
}

void Fd::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

std::filesystem::path SocketPath() { return platform::folders::RunDir() / "m470-simulator.sock"; }

bool SocketExists(const std::filesystem::path& path) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a socket does not count.
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

int Connect(const std::filesystem::path& path) {
  sockaddr_un address;
  if (!MakeAddress(path, &address)) return -ENAMETOOLONG;
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) return -errno;
  if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -errno;
  return fd.Release();
}

int Listen(const std::filesystem::path& path) {
  sockaddr_un address;
  if (!MakeAddress(path, &address)) return -ENAMETOOLONG;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    // Anything but a socket is left in place, so a mistyped path cannot delete a user's file.
    if (!S_ISSOCK(st.st_mode)) return -EEXIST;
    const int probe = Connect(path);
    if (probe >= 0) {
      close(probe);
      return -EADDRINUSE;
    }
    // Only a refused connection shows that nobody listens behind the file; after any other error
    // it is not removed.
    if (probe != -ECONNREFUSED) return probe;
    unlink(path.c_str());
  }
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) return -errno;
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -errno;
  // Only our user may connect. The run directory is private too, so the moment before the chmod
  // exposes nothing.
  if (chmod(path.c_str(), 0600) != 0) {
    // Saved first, since unlink may overwrite errno.
    const int error = errno;
    unlink(path.c_str());
    return -error;
  }
  if (listen(fd.Get(), 16) != 0) return -errno;
  return fd.Release();
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t size = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof(cred)) return false;
  return cred.uid == geteuid();
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into a false return; otherwise SIGPIPE could end the
    // process.
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

bool ReadAll(int fd, std::span<uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = recv(fd, bytes.data(), bytes.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed before the span was full; bytes already received stay in it.
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace m470sim::net
