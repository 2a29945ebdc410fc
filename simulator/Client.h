#pragma once
// A simulator in another process, reached over its Unix socket: the device list, opened devices
// (one connection each) and the control panel. A server that is not our user's is not talked to.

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
  explicit Client(std::filesystem::path path = net::SocketPath());
  ~Client() override;

  // Connects and checks the peer. 0, or -errno: -ECONNREFUSED or -ENOENT when nobody serves the
  // socket, -EACCES when the server runs as another user.
  static int ConnectChecked(const std::filesystem::path& path, net::Fd* out);

  const std::filesystem::path& Path() const { return m_path; }

  // Access. An unreachable simulator lists no device and opens none.
  std::vector<DeviceEntry> Devices() override;
  std::unique_ptr<Port> Open(const std::string& internalName) override;

  // Control. False (or nothing) when the simulator cannot be reached.
  bool PressButton(PanelKey key) override;
  bool SetJobDigit(uint8_t digit) override;
  bool LoadSheets(uint32_t count) override;
  bool SetReady(bool ready) override;
  bool InjectHardwareError(uint16_t code, uint32_t diagnostic) override;
  bool SetBusy(uint8_t bits) override;
  std::optional<DeviceStatus> Status() override;
  std::optional<std::vector<ReceivedCommand>> Received() override;
  bool ClearReceived() override;
  // Asks the simulator program to stop.
  bool Stop();

 private:
  // One request and its reply on the control connection (made on first use, again after a failure).
  std::optional<proto::Message> Call(proto::Type type, const proto::Writer& request);
  bool CallOk(proto::Type type, const proto::Writer& request);

  std::filesystem::path m_path;
  std::mutex m_lock;
  net::Fd m_control;
};

}  // namespace m470sim
