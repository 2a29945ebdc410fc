#include "platform/net/Socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>


namespace platform::net {

namespace {

bool MakeSocketAddress(const std::filesystem::path& path, sockaddr_un* address) {
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof(address->sun_path)) return false;
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, text.c_str(), text.size());
  return true;
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    Close();
    m_Fd = other.Release();
  }
  return *this;
}

int Fd::Release() {
  const int fd = m_Fd;
  m_Fd = -1;
  return fd;
}

void Fd::Close() {
  if (m_Fd >= 0) close(m_Fd);
  m_Fd = -1;
}

bool SocketExists(const std::filesystem::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

int CheckSocketFile(const std::filesystem::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return -errno;
  if (S_ISLNK(st.st_mode)) return -ELOOP;
  if (!S_ISSOCK(st.st_mode)) return -ENOTSOCK;
  if (st.st_uid != geteuid()) return -EACCES;
  return 0;
}

std::filesystem::path SocketLockPath(const std::filesystem::path& socket) {
  std::filesystem::path lock = socket;
  lock += ".lock";
  return lock;
}

int LockSocket(const std::filesystem::path& socket) {
  const std::filesystem::path path = SocketLockPath(socket);
  // Not blocking: a FIFO put at the lock's place must not hold the program up.
  Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd.Valid()) return -errno;
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) return -errno;
  if (!S_ISREG(st.st_mode)) return -EEXIST;
  while (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return -EADDRINUSE;
    if (errno != EINTR) return -errno;
  }
  return fd.Release();
}

int LockAndListen(const std::filesystem::path& path, Fd& lock, Fd& listen) {
  const int locked = LockSocket(path);
  if (locked < 0) return locked;
  Fd held(locked);
  const int fd = Listen(path);
  if (fd < 0) return fd;
  lock = std::move(held);
  listen = Fd(fd);
  return 0;
}

int Connect(const std::filesystem::path& path, Deadline deadline) {
  sockaddr_un address;
  if (!MakeSocketAddress(path, &address)) return -ENAMETOOLONG;
  // connect() would follow a link; the run directory is private, so what is checked here is
  // what is connected to.
  if (const int check = CheckSocketFile(path); check != 0) return check;
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) return -errno;
  if (deadline != kNoDeadline) {
    // A server whose backlog is full keeps connect() waiting; the send time-out bounds that wait.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return -ETIMEDOUT;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(left.count() / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
    if (setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) != 0) return -errno;
  }
  while (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno == EISCONN) break;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EINPROGRESS ? -ETIMEDOUT : -errno;
  }
  return fd.Release();
}

int Listen(const std::filesystem::path& path) {
  sockaddr_un address;
  if (!MakeSocketAddress(path, &address)) return -ENAMETOOLONG;
  const int check = CheckSocketFile(path);
  if (check == 0) {
    // Only a socket nobody answers at is replaced; a full backlog (EAGAIN) is someone's too.
    Fd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe.Valid()) return -errno;
    if (connect(probe.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 || errno == EAGAIN) {
      return -EADDRINUSE;
    }
    if (errno != ECONNREFUSED) return -errno;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return -errno;
  } else if (check != -ENOENT) {
    return check;
  }
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) return -errno;
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -errno;
  // Only our user may connect. The run directory is private too, so the moment before the chmod
  // exposes nothing.
  if (chmod(path.c_str(), 0600) != 0) {
    const int error = errno;
    unlink(path.c_str());
    return -error;
  }
  if (listen(fd.Get(), 16) != 0) return -errno;
  return fd.Release();
}

namespace {

bool PeerUid(int fd, uid_t* uid) {
  ucred cred{};
  socklen_t size = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof(cred)) return false;
  *uid = cred.uid;
  return true;
}

}  // namespace

bool PeerIsSameUser(int fd) {
  uid_t uid = 0;
  return PeerUid(fd, &uid) && uid == geteuid();
}

bool PeerIsSameUserOrRoot(int fd) {
  uid_t uid = 0;
  return PeerUid(fd, &uid) && (uid == geteuid() || uid == 0);
}

namespace {

// Waits for `events` on fd until the deadline: 1 ready, 0 deadline passed, -1 error.
int WaitOnSocket(int fd, short events, Deadline deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline != kNoDeadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return 0;
      timeout = static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX));
    }
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, timeout);
    if (n > 0) return 1;
    if (n < 0 && errno != EINTR) return -1;
  }
}

}  // namespace

bool WaitReadable(int fd, Deadline deadline) { return WaitOnSocket(fd, POLLIN, deadline) != 0; }

namespace {

// Whether the deadline has passed, as a wait for the socket would find it.
bool Passed(Deadline deadline) { return deadline != kNoDeadline && deadline <= std::chrono::steady_clock::now(); }

// Reads the bytes, waiting for them first, or (`tryFirst`) only once none are there.
bool Read(int fd, std::span<uint8_t> bytes, Deadline deadline, bool* timedOut, bool tryFirst) {
  if (timedOut) *timedOut = false;
  bool wait = !tryFirst;
  while (!bytes.empty()) {
    if (wait || Passed(deadline)) {
      const int ready = WaitOnSocket(fd, POLLIN, deadline);
      if (ready <= 0) {
        if (timedOut) *timedOut = ready == 0;
        return false;
      }
    }
    const ssize_t n = recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
    wait = n < 0 && errno == EAGAIN;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, std::span<const uint8_t> bytes, Deadline deadline, bool* timedOut) {
  if (timedOut) *timedOut = false;
  // A socket mostly has room: its wait comes only when a send finds none.
  bool wait = false;
  while (!bytes.empty()) {
    if (wait || Passed(deadline)) {
      const int ready = WaitOnSocket(fd, POLLOUT, deadline);
      if (ready <= 0) {
        if (timedOut) *timedOut = ready == 0;
        return false;
      }
    }
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    wait = n < 0 && errno == EAGAIN;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

bool ReadAll(int fd, std::span<uint8_t> bytes, Deadline deadline, bool* timedOut) {
  return Read(fd, bytes, deadline, timedOut, false);
}

bool ReadRest(int fd, std::span<uint8_t> bytes, Deadline deadline, bool* timedOut) {
  return Read(fd, bytes, deadline, timedOut, true);
}

}  // namespace platform::net
