#include "platform/pipe/NamedPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/debug/DebugOutput.h"
#include "platform/folders/Folders.h"

namespace platform::pipe {

namespace {

constexpr size_t kMaxPipeName = 80;

// The pipes' directory: ours alone, made on first use.
std::filesystem::path PipeDirectory() {
  const std::filesystem::path dir = folders::RunDir() / "pipes";
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::filesystem::filesystem_error("cannot create the pipe directory", dir,
                                            std::error_code(errno, std::generic_category()));
  }
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      ((st.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0)) {
    throw std::filesystem::filesystem_error("not a private directory", dir,
                                            std::make_error_code(std::errc::permission_denied));
  }
  return dir;
}

// A private directory as PipeDirectory leaves it: ours, a directory, no access for others.
bool IsPrivateDir(const std::filesystem::path& dir) {
  struct stat st {};
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0077) == 0;
}

// The socket's path for a client when both directories are already in order (a server made
// them), checked but neither made nor repaired: a client connects at every message. Empty
// otherwise, where PipePath does the rest.
std::filesystem::path ExistingPipePath(std::string_view name) {
  const std::string base = PipeBaseName(name);
  if (base.empty()) return {};
  std::filesystem::path dir = folders::Sysroot() / "run";
  if (!IsPrivateDir(dir)) return {};
  dir /= "pipes";
  if (!IsPrivateDir(dir)) return {};
  return dir / base;
}

}  // namespace

std::string PipeBaseName(std::string_view name) {
  if (name.substr(0, kPipePrefix.size()) == kPipePrefix) name.remove_prefix(kPipePrefix.size());
  if (name.empty() || name.size() > kMaxPipeName || name == "." || name == "..") return {};
  for (const char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
  }
  return std::string(name);
}

std::filesystem::path PipePath(std::string_view name) {
  const std::string base = PipeBaseName(name);
  if (base.empty()) return {};
  return PipeDirectory() / base;
}

PipeServer::PipeServer() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    m_WakeRead = net::Fd(ends[0]);
    m_WakeWrite = net::Fd(ends[1]);
  }
}

PipeServer::~PipeServer() { Close(); }

int PipeServer::Open(std::string_view name) {
  if (!m_WakeRead.Valid()) return -EMFILE;
  Close();
  std::filesystem::path path;
  try {
    path = PipePath(name);
  } catch (const std::filesystem::filesystem_error& e) {
    return -(e.code().value() ? e.code().value() : EACCES);
  }
  if (path.empty()) return -EINVAL;
  if (const int result = net::LockAndListen(path, m_Lock, m_Listen); result < 0) return result;
  m_Path = path;
  return 0;
}

int PipeServer::Wait(int fd, short events, int waitMs) const {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (m_Stop.load()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return 0;
    pollfd p[2] = {{fd, events, 0}, {m_WakeRead.Get(), POLLIN, 0}};
    const int n = poll(p, 2, static_cast<int>(left));
    if (n < 0 && errno != EINTR) return -2;
    if (p[1].revents != 0 || m_Stop.load()) return -1;
    if (n > 0 && p[0].revents != 0) return 1;
  }
}

PipeStatus PipeServer::Accept(int waitMs) {
  if (!m_Listen.Valid()) return PipeStatus::Closed;
  Disconnect();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    const int ready = Wait(m_Listen.Get(), POLLIN, static_cast<int>(left > 0 ? left : 0));
    if (ready == 0) return PipeStatus::NoClient;
    if (ready == -1) return PipeStatus::Stopped;
    if (ready < 0) return PipeStatus::Closed;
    net::Fd client(accept4(m_Listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.Valid()) {
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
      return PipeStatus::Closed;
    }
    // The socket file is ours alone, but a process of root or of our user may pass a connection
    // on; whoever is at the other end must be one of those.
    if (!net::PeerIsSameUserOrRoot(client.Get())) {
      const std::string line = "pipe " + m_Path.filename().string() + ": a client of another user was turned away";
      OutputDebugLine(line.c_str());
      continue;
    }
    m_Client = std::move(client);
    return PipeStatus::Done;
  }
}

PipeStatus PipeServer::Transfer(short events, size_t size, const std::function<ssize_t(size_t)>& io, int waitMs) {
  if (!m_Client.Valid()) return PipeStatus::NoClient;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
  size_t done = 0;
  // What a client has sent usually waits in the socket already: the transfer is tried first and
  // only waited for when it cannot go on, with the stop and the time-out looked at as a wait would.
  bool tryFirst = true;
  while (done < size) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (!tryFirst || m_Stop.load() || left <= 0) {
      const int ready = Wait(m_Client.Get(), events, static_cast<int>(left > 0 ? left : 0));
      if (ready == 0) return PipeStatus::TimedOut;
      if (ready == -1) return PipeStatus::Stopped;
      if (ready < 0) return PipeStatus::Closed;
    }
    const ssize_t n = io(done);
    tryFirst = n > 0;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return PipeStatus::Closed;
    done += static_cast<size_t>(n);
  }
  return PipeStatus::Done;
}

PipeStatus PipeServer::Read(std::span<uint8_t> bytes, int waitMs) {
  return Transfer(POLLIN, bytes.size(), [&](size_t done) {
    return recv(m_Client.Get(), bytes.data() + done, bytes.size() - done, MSG_DONTWAIT);
  }, waitMs);
}

PipeStatus PipeServer::Write(std::span<const uint8_t> bytes, int waitMs) {
  return Transfer(POLLOUT, bytes.size(), [&](size_t done) {
    return send(m_Client.Get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
  }, waitMs);
}

void PipeServer::Disconnect() { m_Client.Close(); }

void PipeServer::Close() {
  Disconnect();
  if (m_Listen.Valid()) {
    m_Listen.Close();
    unlink(m_Path.c_str());
  }
  m_Lock.Close();
  m_Path.clear();
}

void PipeServer::Stop() {
  m_Stop.store(true);
  if (m_WakeWrite.Valid()) {
    const char byte = 1;
    // The pipe stays readable once written: every later wait sees the stop too.
    [[maybe_unused]] const ssize_t n = write(m_WakeWrite.Get(), &byte, 1);
  }
}

void PipeServer::Rearm() {
  char bytes[16];
  while (m_WakeRead.Valid() && read(m_WakeRead.Get(), bytes, sizeof(bytes)) > 0) {
  }
  m_Stop.store(false);
}

int ConnectPipe(std::string_view name, net::Deadline deadline) {
  std::filesystem::path path;
  try {
    path = ExistingPipePath(name);
    if (path.empty()) path = PipePath(name);
  } catch (const std::filesystem::filesystem_error& e) {
    return -(e.code().value() ? e.code().value() : EACCES);
  }
  if (path.empty()) return -EINVAL;
  return net::Connect(path, deadline);
}

}  // namespace platform::pipe
