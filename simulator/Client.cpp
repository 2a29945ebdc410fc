#include "simulator/Client.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace m470sim {

namespace {

using proto::Type;

// A server that stops answering in the middle of an exchange must not hang its client for ever.
constexpr int kIoGuardSeconds = 60;

void GuardIo(int fd) {
  timeval tv{};
  tv.tv_sec = kIoGuardSeconds;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

std::optional<proto::Message> Exchange(int fd, Type type, const proto::Writer& request) {
  if (!proto::Send(fd, static_cast<uint8_t>(type), request.Payload())) return std::nullopt;
  auto reply = proto::Receive(fd);
  if (!reply || reply->type != (static_cast<uint8_t>(type) | proto::kReply)) return std::nullopt;
  return reply;
}

class ClientPort final : public Port {
 public:
  explicit ClientPort(net::Fd fd) : m_fd(std::move(fd)) {}

  EscapeResult Escape(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) override {
    std::lock_guard g(m_lock);
    if (!m_fd.Valid()) return {wire::kStiErrNotConnected, 0};
    if (in.size() > wire::kStiMaxDataLength + 1024 || out.size() > wire::kStiMaxDataLength + 1024) {
      return {wire::kStiErrInvalidArg, 0};
    }
    proto::Writer request;
    request.U32(code).U32(static_cast<uint32_t>(out.size())).Bytes(in);
    const auto reply = Exchange(m_fd.Get(), Type::Escape, request);
    if (reply) {
      proto::Reader r(reply->payload);
      const int32_t result = r.I32();
      const auto bytes = r.Bytes(static_cast<uint32_t>(out.size()));
      if (r.Done()) {
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return {result, static_cast<uint32_t>(bytes.size())};
      }
    }
    // A broken exchange leaves the connection out of step: the device is gone for this port.
    m_fd.Close();
    return {wire::kStiErrNotConnected, 0};
  }

 private:
  std::mutex m_lock;
  net::Fd m_fd;
};

}  // namespace

Client::Client(std::filesystem::path path) : m_path(std::move(path)) {}

Client::~Client() = default;

int Client::ConnectChecked(const std::filesystem::path& path, net::Fd* out) {
  const int fd = net::Connect(path);
  if (fd < 0) return fd;
  net::Fd connection(fd);
  if (!net::PeerIsSameUser(fd)) return -EACCES;
  GuardIo(fd);
  *out = std::move(connection);
  return 0;
}

std::optional<proto::Message> Client::Call(Type type, const proto::Writer& request) {
  std::lock_guard g(m_lock);
  // A kept connection may belong to a simulator that has since restarted: one fresh try then.
  const bool kept = m_control.Valid();
  if (!kept && ConnectChecked(m_path, &m_control) != 0) return std::nullopt;
  auto reply = Exchange(m_control.Get(), type, request);
  if (reply || !kept) {
    if (!reply) m_control.Close();
    return reply;
  }
  m_control.Close();
  if (ConnectChecked(m_path, &m_control) != 0) return std::nullopt;
  reply = Exchange(m_control.Get(), type, request);
  if (!reply) m_control.Close();
  return reply;
}

bool Client::CallOk(Type type, const proto::Writer& request) {
  const auto reply = Call(type, request);
  if (!reply) return false;
  proto::Reader r(reply->payload);
  const uint8_t ok = r.U8();
  return r.Done() && ok == 1;
}

std::vector<DeviceEntry> Client::Devices() {
  const auto reply = Call(Type::Devices, {});
  if (!reply) return {};
  proto::Reader r(reply->payload);
  std::vector<DeviceEntry> devices(r.U8());
  for (DeviceEntry& d : devices) {
    d.internalName = r.Text();
    d.friendlyName = r.Text();
  }
  if (!r.Done()) return {};
  return devices;
}

std::unique_ptr<Port> Client::Open(const std::string& internalName) {
  net::Fd fd;
  if (ConnectChecked(m_path, &fd) != 0) return nullptr;
  const auto reply = Exchange(fd.Get(), Type::Open, proto::Writer().Text(internalName));
  if (!reply) return nullptr;
  proto::Reader r(reply->payload);
  const int32_t result = r.I32();
  if (!r.Done() || result != wire::kStiOk) return nullptr;
  return std::make_unique<ClientPort>(std::move(fd));
}

bool Client::PressButton(PanelKey key) {
  return CallOk(Type::PressButton, proto::Writer().U8(static_cast<uint8_t>(key)));
}
bool Client::SetJobDigit(uint8_t digit) { return CallOk(Type::SetJobDigit, proto::Writer().U8(digit)); }
bool Client::LoadSheets(uint32_t count) { return CallOk(Type::LoadSheets, proto::Writer().U32(count)); }
bool Client::SetReady(bool ready) { return CallOk(Type::SetReady, proto::Writer().U8(ready ? 1 : 0)); }
bool Client::InjectHardwareError(uint16_t code, uint32_t diagnostic) {
  return CallOk(Type::InjectHardwareError, proto::Writer().U16(code).U32(diagnostic));
}
bool Client::SetBusy(uint8_t bits) { return CallOk(Type::SetBusy, proto::Writer().U8(bits)); }
bool Client::ClearReceived() { return CallOk(Type::ClearReceived, {}); }
bool Client::Stop() { return CallOk(Type::Stop, {}); }

std::optional<DeviceStatus> Client::Status() {
  const auto reply = Call(Type::Status, {});
  if (!reply) return std::nullopt;
  proto::Reader r(reply->payload);
  const uint8_t ok = r.U8();
  const DeviceStatus status = proto::ReadStatus(r);
  if (!r.Done() || ok != 1) return std::nullopt;
  return status;
}

std::optional<std::vector<ReceivedCommand>> Client::Received() {
  const auto reply = Call(Type::Received, {});
  if (!reply) return std::nullopt;
  proto::Reader r(reply->payload);
  const uint8_t ok = r.U8();
  const uint32_t count = r.U32();
  if (ok != 1 || count > kReceivedLogMax) return std::nullopt;
  std::vector<ReceivedCommand> commands;
  for (uint32_t i = 0; i < count && r.Ok(); ++i) commands.push_back(proto::ReadReceived(r));
  if (!r.Done()) return std::nullopt;
  return commands;
}

}  // namespace m470sim
