#include "simulator/Server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace m470sim {

namespace {

using proto::Type;

bool Reply(int fd, Type type, const proto::Writer& w) {
  return proto::Send(fd, static_cast<uint8_t>(type) | proto::kReply, w.Payload());
}

bool ReplyOk(int fd, Type type, bool ok) { return Reply(fd, type, proto::Writer().U8(ok ? 1 : 0)); }

}  // namespace

Server::Server(Simulator& simulator) : m_simulator(simulator) {
  if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
}

Server::~Server() {
  RequestStop();
  Reap(true);
  if (m_listen.Valid()) {
    m_listen.Close();
    unlink(m_path.c_str());
  }
  for (int fd : m_wake) {
    if (fd >= 0) close(fd);
  }
}

int Server::Listen(const std::filesystem::path& path) {
  if (m_wake[0] < 0) return -EMFILE;
  const int fd = net::Listen(path);
  if (fd < 0) return fd;
  m_listen = net::Fd(fd);
  m_path = path;
  return 0;
}

void Server::RequestStop() {
  m_stop.store(true);
  if (m_wake[1] >= 0) {
    const char c = 1;
    (void)!write(m_wake[1], &c, 1);
  }
}

void Server::Run() {
  while (!m_stop.load() && m_listen.Valid()) {
    pollfd fds[2] = {{m_listen.Get(), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents != 0) continue;  // the loop condition sees the stop
    Reap(false);
    if (fds[0].revents & POLLIN) Accept();
  }
  if (m_listen.Valid()) {
    m_listen.Close();
    unlink(m_path.c_str());
  }
  Reap(true);
}

void Server::Accept() {
  net::Fd fd(accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!fd.Valid()) return;
  if (!net::PeerIsSameUser(fd.Get()) || m_connections.size() >= kMaxConnections) return;
  Connection& connection = m_connections.emplace_back();
  connection.fd = fd.Release();
  connection.thread = std::thread([this, &connection] { Serve(connection); });
}

void Server::Reap(bool all) {
  for (auto it = m_connections.begin(); it != m_connections.end();) {
    // Wake a connection thread out of its read; the descriptor stays open until it is joined, so
    // its number cannot meanwhile name another file.
    if (all) shutdown(it->fd, SHUT_RDWR);
    if (all || it->done.load()) {
      it->thread.join();
      close(it->fd);
      it = m_connections.erase(it);
    } else {
      ++it;
    }
  }
}

void Server::Serve(Connection& connection) {
  std::unique_ptr<Port> port;
  while (!m_stop.load()) {
    const auto request = proto::Receive(connection.fd);
    if (!request || !Handle(connection.fd, *request, port)) break;
  }
  port.reset();
  // Hang up now; the descriptor itself is closed when the accept loop joins this thread.
  shutdown(connection.fd, SHUT_RDWR);
  connection.done.store(true);
}

bool Server::Handle(int fd, const proto::Message& request, std::unique_ptr<Port>& port) {
  proto::Reader r(request.payload);
  const auto type = static_cast<Type>(request.type);
  switch (type) {
    case Type::Devices: {
      if (!r.Done()) return false;
      const auto devices = m_simulator.Devices();
      proto::Writer w;
      w.U8(static_cast<uint8_t>(devices.size()));
      for (const DeviceEntry& d : devices) w.Text(d.internalName).Text(d.friendlyName);
      return Reply(fd, type, w);
    }
    case Type::Open: {
      const std::string name = r.Text();
      if (!r.Done()) return false;
      wire::StiResult result = wire::kStiErrInvalidArg;  // one device per connection
      if (!port) {
        port = m_simulator.Open(name);
        result = port ? wire::kStiOk : wire::kStiErrNoDevice;
      }
      return Reply(fd, type, proto::Writer().I32(result));
    }
    case Type::Escape: {
      const uint32_t code = r.U32();
      const uint32_t outSize = r.U32();
      const auto in = r.Bytes();
      if (!r.Done() || outSize > proto::kMaxFrame - 1024) return false;
      std::vector<uint8_t> out(outSize);
      EscapeResult result{wire::kStiErrNoDevice, 0};
      if (port) result = port->Escape(code, in, out);
      const uint32_t returned = std::min<uint32_t>(result.returned, outSize);
      return Reply(fd, type, proto::Writer().I32(result.result).Bytes(std::span(out).first(returned)));
    }
    case Type::PressButton: {
      const uint8_t key = r.U8();
      if (!r.Done()) return false;
      return ReplyOk(fd, type, key <= 1 && m_simulator.PressButton(static_cast<PanelKey>(key)));
    }
    case Type::SetJobDigit: {
      const uint8_t digit = r.U8();
      if (!r.Done()) return false;
      return ReplyOk(fd, type, m_simulator.SetJobDigit(digit));
    }
    case Type::LoadSheets: {
      const uint32_t count = r.U32();
      if (!r.Done()) return false;
      return ReplyOk(fd, type, m_simulator.LoadSheets(count));
    }
    case Type::SetReady: {
      const uint8_t ready = r.U8();
      if (!r.Done()) return false;
      return ReplyOk(fd, type, m_simulator.SetReady(ready != 0));
    }
    case Type::InjectHardwareError: {
      const uint16_t code = r.U16();
      const uint32_t diagnostic = r.U32();
      if (!r.Done()) return false;
      return ReplyOk(fd, type, m_simulator.InjectHardwareError(code, diagnostic));
    }
    case Type::SetBusy: {
      const uint8_t bits = r.U8();
      if (!r.Done()) return false;
      return ReplyOk(fd, type, m_simulator.SetBusy(bits));
    }
    case Type::Status: {
      if (!r.Done()) return false;
      proto::Writer w;
      w.U8(1);
      proto::WriteStatus(w, *m_simulator.Status());
      return Reply(fd, type, w);
    }
    case Type::Received: {
      if (!r.Done()) return false;
      const auto received = *m_simulator.Received();
      proto::Writer w;
      w.U8(1).U32(static_cast<uint32_t>(received.size()));
      for (const ReceivedCommand& c : received) proto::WriteReceived(w, c);
      return Reply(fd, type, w);
    }
    case Type::ClearReceived:
      if (!r.Done()) return false;
      return ReplyOk(fd, type, m_simulator.ClearReceived());
    case Type::Stop:
      if (!r.Done()) return false;
      ReplyOk(fd, type, true);
      RequestStop();
      return false;
  }
  return false;  // an unknown type
}

}  // namespace m470sim
