#include "simulator/Client.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "simulator/ReplyRoom.h"
#include "wire/Bytes.h"

namespace m470sim {

namespace {

using proto::Type;

std::optional<proto::Message> Exchange(int fd, uint8_t type, std::span<const uint8_t> payload, net::Deadline deadline,
                                       bool* timedOut) {
  if (!proto::Send(fd, type, payload, deadline, timedOut)) return std::nullopt;
  auto reply = proto::Receive(fd, deadline, timedOut);
  if (!reply || reply->type != (type | proto::kReply)) return std::nullopt;
  return reply;
}

// Replies from this size on come through the reply room: below it the socket's copies cost less
// than the room's pages the reply would touch.
constexpr size_t kRoomLeast = 64 * 1024;

class ClientPort final : public Port {
 public:
  ClientPort(net::Fd fd, std::chrono::milliseconds replyTimeout, proto::ReplyRoom room)
      : m_Fd(std::move(fd)), m_ReplyTimeout(replyTimeout), m_Room(std::move(room)) {}

  EscapeResult Escape(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) override {
    return Exchange(code, in, out, {}, false);
  }

  std::optional<EscapeResult> EscapeApart(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> head,
                                          std::span<uint8_t> data) override {
    return Exchange(code, in, head, data, true);
  }

 private:
  // One escape; the reply's bytes go to `head` and then `data`. With `exact`, only a successful
  // reply that fills both is placed, any other is read and dropped.
  EscapeResult Exchange(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> head, std::span<uint8_t> data,
                        bool exact) {
    std::lock_guard g(m_Lock);
    if (!m_Fd.Valid()) return {wire::kStiErrNotConnected, 0};
    const uint64_t outSize = uint64_t{head.size()} + data.size();
    if (in.size() > wire::kStiMaxDataLength + 1024 || outSize > wire::kStiMaxDataLength + 1024) {
      return {wire::kStiErrInvalidArg, 0};
    }
    // u32 code, u32 out size, bytes in: built where it is sent from, in memory the port keeps, so
    // that a scan's reads allocate nothing.
    constexpr size_t kFields = 12;
    const std::span<uint8_t> request = m_Request.Payload(kFields + in.size());
    wire::StoreLE32(request.data(), code);
    wire::StoreLE32(request.data() + 4, static_cast<uint32_t>(outSize));
    wire::StoreLE32(request.data() + 8, static_cast<uint32_t>(in.size()));
    if (!in.empty()) std::memcpy(request.data() + kFields, in.data(), in.size());
    const bool inRoom = m_Room.Valid() && outSize >= kRoomLeast && outSize <= m_Room.Bytes().size();
    const auto type = static_cast<uint8_t>(inRoom ? Type::EscapeInRoom : Type::Escape);
    const net::Deadline deadline = net::After(m_ReplyTimeout);
    bool timedOut = false;
    int32_t result = 0;
    uint32_t returned = 0;
    if (m_Request.Send(m_Fd.Get(), type, kFields + in.size(), deadline, &timedOut) &&
        ReceiveReply(type, inRoom, head, data, exact, result, returned, deadline, &timedOut)) {
      return {result, returned};
    }
    // A broken exchange leaves the connection out of step: the device is gone for this port.
    m_Fd.Close();
    return {timedOut ? wire::kStiErrTimeout : wire::kStiErrNotConnected, 0};
  }

  // The reply's bytes go straight where the caller wants them: no message of their own, no
  // clearing, no second copy. False when the frame is not the escape's reply or its bytes would
  // not fit.
  bool ReceiveReply(uint8_t type, bool inRoom, std::span<uint8_t> head, std::span<uint8_t> data, bool exact,
                    int32_t& result, uint32_t& returned, net::Deadline deadline, bool* timedOut) {
    // u32 frame length, u8 type, i32 result, u32 length of the bytes.
    uint8_t frame[13];
    if (!net::ReadAll(m_Fd.Get(), frame, deadline, timedOut)) return false;
    const uint32_t length = wire::LoadLE32(frame);
    const uint32_t bytes = wire::LoadLE32(frame + 9);
    if (frame[4] != (type | proto::kReply) || length > proto::kMaxFrame || bytes > head.size() + data.size() ||
        length != 1 + 8 + (inRoom ? 0 : uint64_t{bytes})) {
      return false;
    }
    result = static_cast<int32_t>(wire::LoadLE32(frame + 5));
    returned = bytes;
    if (inRoom) {
      // The bytes wait in the room: one that is not placed costs nothing to pass over.
      if (exact && (!wire::StiSucceeded(result) || bytes != head.size() + data.size())) return true;
      const uint8_t* from = m_Room.Bytes().data();
      const size_t first = std::min<size_t>(bytes, head.size());
      if (first > 0) std::memcpy(head.data(), from, first);
      if (bytes > first) std::memcpy(data.data(), from + first, bytes - first);
      return true;
    }
    if (exact && (!wire::StiSucceeded(result) || bytes != head.size() + data.size())) return Drop(bytes, deadline, timedOut);
    const size_t first = std::min<size_t>(bytes, head.size());
    if (first > 0 && !net::ReadRest(m_Fd.Get(), head.first(first), deadline, timedOut)) return false;
    if (bytes > first && !net::ReadRest(m_Fd.Get(), data.first(bytes - first), deadline, timedOut)) return false;
    return true;
  }

  // Reads and forgets `bytes` of a reply that is not placed.
  bool Drop(uint32_t bytes, net::Deadline deadline, bool* timedOut) {
    uint8_t scrap[4096];
    while (bytes > 0) {
      const uint32_t n = std::min<uint32_t>(bytes, sizeof scrap);
      if (!net::ReadAll(m_Fd.Get(), std::span(scrap, n), deadline, timedOut)) return false;
      bytes -= n;
    }
    return true;
  }

  std::mutex m_Lock;
  net::Fd m_Fd;
  const std::chrono::milliseconds m_ReplyTimeout;
  proto::Frame m_Request;
  const proto::ReplyRoom m_Room;  // invalid: every reply comes through the socket
};

}  // namespace

Client::Client(std::filesystem::path path, std::chrono::milliseconds replyTimeout)
    : m_Path(std::move(path)), m_ReplyTimeout(replyTimeout) {}

Client::~Client() = default;

int Client::ConnectChecked(const std::filesystem::path& path, net::Fd* out, std::chrono::milliseconds timeout) {
  const int fd = net::Connect(path, net::After(timeout));
  if (fd < 0) return fd;
  net::Fd connection(fd);
  if (!net::PeerIsSameUser(fd)) return -EACCES;
  *out = std::move(connection);
  return 0;
}

std::optional<proto::Message> Client::Request(uint8_t type, std::span<const uint8_t> payload, bool* timedOut) {
  std::lock_guard g(m_Lock);
  *timedOut = false;
  // A kept connection may have been dropped as idle or belong to a simulator that has since
  // restarted: one fresh try then. A server that let the time run out gets no second wait.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool kept = m_Control.Valid();
    if (!kept) {
      const int connected = ConnectChecked(m_Path, &m_Control, m_ReplyTimeout);
      if (connected != 0) {
        *timedOut = connected == -ETIMEDOUT;
        return std::nullopt;
      }
    }
    auto reply = Exchange(m_Control.Get(), type, payload, net::After(m_ReplyTimeout), timedOut);
    if (reply) return reply;
    m_Control.Close();
    if (!kept || *timedOut) break;
  }
  return std::nullopt;
}

void Client::ThrowUnreachable(bool timedOut) const {
  throw Unreachable(timedOut ? wire::kStiErrTimeout : wire::kStiErrNotConnected,
                    "the simulator at " + m_Path.string() + (timedOut ? " does not answer" : " cannot be reached"));
}

std::optional<std::vector<uint8_t>> Client::Call(uint8_t request, std::span<const uint8_t> payload) {
  bool timedOut = false;
  auto reply = Request(request, payload, &timedOut);
  if (!reply) return std::nullopt;
  return std::move(reply->payload);
}

std::vector<DeviceEntry> Client::Devices() {
  bool timedOut = false;
  const auto reply = Request(static_cast<uint8_t>(Type::Devices), {}, &timedOut);
  if (!reply) ThrowUnreachable(timedOut);
  proto::Reader r(reply->payload);
  std::vector<DeviceEntry> devices(r.U8());
  for (DeviceEntry& d : devices) {
    d.internalName = r.Text();
    d.friendlyName = r.Text();
  }
  if (!r.Done()) ThrowUnreachable(false);
  return devices;
}

std::unique_ptr<Port> Client::Open(const std::string& internalName) {
  net::Fd fd;
  const int connected = ConnectChecked(m_Path, &fd, m_ReplyTimeout);
  if (connected != 0) ThrowUnreachable(connected == -ETIMEDOUT);
  bool timedOut = false;
  const auto reply = Exchange(fd.Get(), static_cast<uint8_t>(Type::Open), proto::Writer().Text(internalName).Payload(),
                              net::After(m_ReplyTimeout), &timedOut);
  if (!reply) ThrowUnreachable(timedOut);
  proto::Reader r(reply->payload);
  const int32_t result = r.I32();
  if (!r.Done()) ThrowUnreachable(false);
  if (result != wire::kStiOk) return nullptr;
  // Large replies come through shared memory where the server makes it; without, through the socket.
  const auto roomType = static_cast<uint8_t>(Type::ReplyRoom);
  const net::Deadline deadline = net::After(m_ReplyTimeout);
  if (!proto::Send(fd.Get(), roomType, {}, deadline, &timedOut)) ThrowUnreachable(timedOut);
  proto::Message answer;
  net::Fd file;
  if (!proto::ReceiveWithFile(fd.Get(), answer, file, deadline, &timedOut) || answer.type != (roomType | proto::kReply)) {
    ThrowUnreachable(timedOut);
  }
  proto::Reader roomReply(answer.payload);
  const int32_t granted = roomReply.I32();
  if (!roomReply.Done()) ThrowUnreachable(false);
  proto::ReplyRoom room;
  if (granted == wire::kStiOk) room = proto::ReplyRoom::Adopt(std::move(file), proto::kReplyRoomBytes);
  return std::make_unique<ClientPort>(std::move(fd), m_ReplyTimeout, std::move(room));
}

}  // namespace m470sim
