#include "simulator/Server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "simulator/Verbs.h"
#include "wire/Bytes.h"

namespace m470sim {

namespace {

using proto::Type;

// Connections that read large pieces at once are few: the scan thread's and the application's.
constexpr size_t kSpareFrames = 2;

// Room in the socket for a whole reply of image data (the system caps it at its own limit): with
// the default the reply goes out in some twenty sends, each waiting for the client to drain the
// last and waking it.
constexpr int kSendBufferBytes = 8 << 20;

int Milliseconds(std::chrono::milliseconds time) {
  return static_cast<int>(std::clamp<int64_t>(time.count(), 0, INT32_MAX));
}

}  // namespace

Server::Server(Simulator& simulator, ServerLimits limits) : m_Simulator(simulator), m_Limits(limits) {
  if (pipe2(m_Wake, O_CLOEXEC | O_NONBLOCK) != 0) m_Wake[0] = m_Wake[1] = -1;
}

Server::~Server() {
  RequestStop();
  Reap(true);
  if (m_Listen.Valid()) {
    m_Listen.Close();
    unlink(m_Path.c_str());
  }
  for (int fd : m_Wake) {
    if (fd >= 0) close(fd);
  }
}

int Server::Listen(const std::filesystem::path& path) {
  if (m_Wake[0] < 0) return -EMFILE;
  if (const int result = net::LockAndListen(path, m_Lock, m_Listen); result < 0) return result;
  m_Path = path;
  return 0;
}

int Server::Listen(net::Fd lock, const std::filesystem::path& path) {
  if (m_Wake[0] < 0) return -EMFILE;
  if (!lock.Valid()) return -EBADF;
  const int fd = net::Listen(path);
  if (fd < 0) return fd;
  m_Lock = std::move(lock);
  m_Listen = net::Fd(fd);
  m_Path = path;
  return 0;
}

void Server::Wake() {
  if (m_Wake[1] >= 0) {
    const char c = 1;
    (void)!write(m_Wake[1], &c, 1);
  }
}

void Server::RequestStop() {
  m_Stop.store(true);
  Wake();
}

void Server::Run() {
  while (!m_Stop.load() && m_Listen.Valid()) {
    Reap(false);
    // At the limit, the listening socket is only looked at to learn that a client waits.
    int timeout = -1;
    bool accepting = m_Connections.size() < m_Limits.maxConnections;
    if (!accepting) {
      pollfd waiting{m_Listen.Get(), POLLIN, 0};
      if (poll(&waiting, 1, 0) > 0) {
        const auto wait = MakeRoom();
        timeout = wait ? Milliseconds(*wait) : -1;
      } else {
        accepting = true;  // wake when one arrives; the next round makes room
      }
    }
    pollfd fds[2] = {{m_Wake[0], POLLIN, 0}, {m_Listen.Get(), static_cast<short>(accepting ? POLLIN : 0), 0}};
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) {
      char drain[64];
      while (read(m_Wake[0], drain, sizeof(drain)) > 0) {
      }
    }
    if ((fds[1].revents & POLLIN) && m_Connections.size() < m_Limits.maxConnections) Accept();
  }
  if (m_Listen.Valid()) {
    m_Listen.Close();
    unlink(m_Path.c_str());
  }
  Reap(true);
  m_Lock.Close();
}

void Server::Accept() {
  net::Fd fd(accept4(m_Listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!fd.Valid() || !net::PeerIsSameUser(fd.Get())) return;
  // Advice only: a smaller buffer still delivers every reply, in more sends.
  const int sendBuffer = kSendBufferBytes;
  (void)setsockopt(fd.Get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  Connection& connection = m_Connections.emplace_back();
  connection.fd = fd.Release();
  connection.lastActive.store(Clock::now().time_since_epoch().count());
  Start(connection);
}

void Server::Start(Connection& connection) {
  std::lock_guard g(m_WorkLock);
  m_Pending.push_back(&connection);
  if (m_Free < m_Pending.size()) {
    ++m_Free;
    m_Workers.emplace_back([this] { Work(); });
  }
  m_WorkReady.notify_one();
}

void Server::Work() {
  std::unique_lock g(m_WorkLock);
  for (;;) {
    m_WorkReady.wait(g, [this] { return !m_Pending.empty() || m_Quit; });
    if (m_Pending.empty()) return;  // stopping, with every connection served
    Connection* connection = m_Pending.front();  // in the order they came
    m_Pending.erase(m_Pending.begin());
    --m_Free;
    g.unlock();
    Serve(*connection);
    g.lock();
  }
}

std::optional<std::chrono::milliseconds> Server::MakeRoom() {
  const auto now = Clock::now();
  std::optional<std::chrono::milliseconds> soonest;
  for (Connection& c : m_Connections) {
    // One at a time: room is made once the dropped one has ended.
    if (c.dropped.load() && !c.done.load()) return std::nullopt;
  }
  for (Connection& c : m_Connections) {
    if (c.done.load() || c.busy.load()) continue;
    const auto idleSince = Clock::time_point(Clock::duration(c.lastActive.load()));
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(idleSince + m_Limits.idleTimeout - now);
    if (left.count() <= 0) {
      // Its thread sees the hang-up, ends and wakes the accept loop.
      c.dropped.store(true);
      shutdown(c.fd, SHUT_RDWR);
      return std::nullopt;
    }
    soonest = soonest ? std::min(*soonest, left) : left;
  }
  // All busy: one is done or dropped within the I/O time-out.
  return soonest ? soonest : std::optional(m_Limits.ioTimeout);
}

void Server::Reap(bool all) {
  if (all) {
    // Wakes every connection thread out of its wait; a descriptor stays open until its
    // connection is done, so its number cannot meanwhile name another file.
    for (Connection& c : m_Connections) shutdown(c.fd, SHUT_RDWR);
    {
      std::lock_guard g(m_WorkLock);
      m_Quit = true;
      m_WorkReady.notify_all();
    }
    for (std::thread& worker : m_Workers) worker.join();
    m_Workers.clear();
  }
  for (auto it = m_Connections.begin(); it != m_Connections.end();) {
    // Done: its thread no longer touches it.
    if (it->done.load()) {
      const int fd = it->fd;
      it = m_Connections.erase(it);
      shutdown(fd, SHUT_RDWR);
      close(fd);
    } else {
      ++it;
    }
  }
}

void Server::Serve(Connection& connection) {
  {
    std::unique_ptr<Port> port;
    proto::Message request;  // its memory is reused from request to request
    while (!m_Stop.load()) {
      // A client holding a device may pause between requests; one without may not for long.
      const net::Deadline idle = connection.hasDevice.load() ? net::kNoDeadline : net::After(m_Limits.idleTimeout);
      if (!net::WaitReadable(connection.fd, idle)) break;
      connection.busy.store(true);
      if (!proto::Receive(connection.fd, request, net::After(m_Limits.ioTimeout)) ||
          !Handle(connection, request, port)) {
        break;
      }
      connection.lastActive.store(Clock::now().time_since_epoch().count());
      connection.busy.store(false);
    }
  }
  {
    // The largest are kept.
    std::lock_guard g(m_SpareLock);
    m_SpareFrames.push_back(std::move(connection.reply));
    std::sort(m_SpareFrames.begin(), m_SpareFrames.end(),
              [](const proto::Frame& a, const proto::Frame& b) { return a.Room() > b.Room(); });
    if (m_SpareFrames.size() > kSpareFrames) m_SpareFrames.pop_back();
  }
  // The accept loop hangs up once it has let go of the connection: a client that sees the end
  // knows the server holds nothing of it any more.
  {
    // Free before the connection is done: a client that comes once it has seen the hang-up finds
    // this thread to serve it.
    std::lock_guard g(m_WorkLock);
    ++m_Free;
  }
  connection.done.store(true);
  Wake();
}

void Server::RoomFromSpare(Connection& connection, size_t size) {
  std::lock_guard g(m_SpareLock);
  for (proto::Frame& spare : m_SpareFrames) {
    if (spare.Room() < size) continue;
    std::swap(spare, connection.reply);
    return;
  }
}

bool Server::Reply(int fd, uint8_t type, const proto::Writer& w) {
  return proto::Send(fd, type | proto::kReply, w.Payload(), net::After(m_Limits.ioTimeout));
}

bool Server::Handle(Connection& connection, const proto::Message& request, std::unique_ptr<Port>& port) {
  const int fd = connection.fd;
  proto::Reader r(request.payload);
  switch (static_cast<Type>(request.type)) {
    case Type::Devices: {
      if (!r.Done()) return false;
      const auto devices = m_Simulator.Devices();
      proto::Writer w;
      w.U8(static_cast<uint8_t>(devices.size()));
      for (const DeviceEntry& d : devices) w.Text(d.internalName).Text(d.friendlyName);
      return Reply(fd, request.type, w);
    }
    case Type::Open: {
      const std::string name = r.Text();
      if (!r.Done()) return false;
      wire::StiResult result = wire::kStiErrInvalidArg;  // one device per connection
      if (!port) {
        port = m_Simulator.Open(name);
        result = port ? wire::kStiOk : wire::kStiErrNoDevice;
        connection.hasDevice.store(port != nullptr);
      }
      return Reply(fd, request.type, proto::Writer().I32(result));
    }
    case Type::ReplyRoom: {
      if (!r.Done()) return false;
      // A second room would leave the first one's client reading the wrong memory.
      if (connection.room.Valid()) return Reply(fd, request.type, proto::Writer().I32(wire::kStiErrInvalidArg));
      connection.room = proto::ReplyRoom::Make(proto::kReplyRoomBytes);
      if (!connection.room.Valid()) return Reply(fd, request.type, proto::Writer().I32(wire::kStiErrOutOfMemory));
      const bool sent = proto::SendWithFile(fd, request.type | proto::kReply, proto::Writer().I32(wire::kStiOk).Payload(),
                                            connection.room.File(), net::After(m_Limits.ioTimeout));
      connection.room.DropFile();
      return sent;
    }
    case Type::Escape:
    case Type::EscapeInRoom: {
      const bool inRoom = static_cast<Type>(request.type) == Type::EscapeInRoom;
      const uint32_t code = r.U32();
      const uint32_t outSize = r.U32();
      const auto in = r.Bytes();
      if (!r.Done() || outSize > proto::kMaxFrame - 1024) return false;
      if (inRoom && outSize > connection.room.Bytes().size()) return false;
      // i32 result, u32 length, the bytes out: written in place, the device's bytes where they go
      // (in the room, the fields alone are sent).
      constexpr size_t kFields = 8;
      const size_t carried = inRoom ? 0 : outSize;
      if (connection.reply.Room() < kFields + carried) RoomFromSpare(connection, kFields + carried);
      const std::span<uint8_t> payload = connection.reply.Payload(kFields + carried);
      // The device writes every byte it returns (Access.h), so an earlier reply's cannot show.
      const std::span<uint8_t> out = inRoom ? connection.room.Bytes().first(outSize) : payload.subspan(kFields);
      EscapeResult result{wire::kStiErrNoDevice, 0};
      if (port) result = port->Escape(code, in, out);
      const uint32_t returned = std::min<uint32_t>(result.returned, outSize);
      wire::StoreLE32(payload.data(), static_cast<uint32_t>(result.result));
      wire::StoreLE32(payload.data() + 4, returned);
      return connection.reply.Send(fd, request.type | proto::kReply, kFields + (inRoom ? 0 : returned),
                                   net::After(m_Limits.ioTimeout));
    }
  }
  VerbTarget target{.device = m_Simulator.GetDevice(), .simulator = &m_Simulator, .served = true};
  const auto reply = RunVerb(target, request.type, request.payload);
  if (!reply) return false;  // an unknown type, or a payload that does not parse
  const bool sent = proto::Send(fd, request.type | proto::kReply, *reply, net::After(m_Limits.ioTimeout));
  if (target.stop) {
    RequestStop();
    return false;
  }
  return sent;
}

}  // namespace m470sim
