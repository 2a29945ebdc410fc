#pragma once
// A simulator in another process, reached over its Unix socket: the device list, opened devices
// (one connection each) and the verbs. A server that is not our user's is not talked to, and one
// that does not answer within the reply time-out counts as unreachable, never as a device
// without devices.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "simulator/Access.h"
#include "simulator/Control.h"
#include "simulator/Protocol.h"
#include "simulator/Socket.h"

namespace m470sim {

class Client final : public Access, public Control {
 public:
  // Longer than anything the device does in one request, short enough that a stalled program
  // is reported while its user still waits.
  static constexpr std::chrono::milliseconds kReplyTimeout{30000};

  explicit Client(std::filesystem::path path = net::SocketPath(), std::chrono::milliseconds replyTimeout = kReplyTimeout);
  ~Client() override;

  // Connects within the time-out and checks the peer. 0, or -errno: -ECONNREFUSED or -ENOENT when
  // nobody serves the socket, -EACCES when the server runs as another user, -ELOOP for a link at
  // the path, -ETIMEDOUT when the server takes no new connection.
  static int ConnectChecked(const std::filesystem::path& path, net::Fd* out,
                            std::chrono::milliseconds timeout = kReplyTimeout);

  const std::filesystem::path& Path() const { return m_Path; }

  // Access.
  std::vector<DeviceEntry> Devices() override;
  std::unique_ptr<Port> Open(const std::string& internalName) override;

  // Control. Nothing when the simulator cannot be reached.
  std::optional<std::vector<uint8_t>> Call(uint8_t request, std::span<const uint8_t> payload) override;

 private:
  // One request and its reply on the control connection (made on first use, again after a failure).
  std::optional<proto::Message> Request(uint8_t type, std::span<const uint8_t> payload, bool* timedOut);
  [[noreturn]] void ThrowUnreachable(bool timedOut) const;

  std::filesystem::path m_Path;
  std::chrono::milliseconds m_ReplyTimeout;
  std::mutex m_Lock;
  net::Fd m_Control;
};

}  // namespace m470sim
