/*
 * Ties together a first device, an optional second one and the ports clients hold on them. Open
 * matches an internal name to a device and returns a port, which keeps one session on it for the
 * port's whole life; Call bypasses ports and runs a verb straight on the first device. The lock
 * covers the second device's pointer, so attaching or detaching cannot race with listing or
 * opening.
 */
#include "simulator/Simulator.h"

#include "simulator/Verbs.h"

#include "platform/folders/Folders.h"

namespace m470sim {

namespace {

class DevicePort final : public Port {
 public:
  // The session is opened through m_Device because the parameter is already moved from; this
  // relies on m_Device being declared before m_Session.
  explicit DevicePort(std::shared_ptr<Device> device) : m_Device(std::move(device)), m_Session(m_Device->OpenSession()) {}
  ~DevicePort() override { m_Device->CloseSession(m_Session); }

  EscapeResult Escape(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) override {
    return m_Device->Escape(m_Session, code, in, out);
  }

 private:
  std::shared_ptr<Device> m_Device;
  Session m_Session;
};

}  // namespace

Simulator::Simulator(DeviceOptions options) : m_Device(std::make_shared<Device>(std::move(options))) {}

Simulator::~Simulator() = default;

void Simulator::SetSecondDevice(bool attached) {
  std::lock_guard g(m_SecondLock);
  if (!attached) {
    // Drops this reference only: ports still open on the second device hold their own.
    m_Second.reset();
  } else if (!m_Second) {
    // Reached only when none is attached, so attaching twice keeps the existing device and its
    // sessions.
    m_Second = std::make_shared<Device>(DeviceOptions{
        .stateFile = platform::folders::Sysroot() / "simulator" / "TX-470.state",
        .internalName = kSecondInternalName,
        .friendlyName = kSecondFriendlyName,
        .revision = m_Device->Revision(),
        .product = kSecondProduct,
    });
  }
}

std::vector<DeviceEntry> Simulator::Devices() {
  std::vector<DeviceEntry> devices;
  if (m_Device->Plugged()) devices.push_back({m_Device->Options().internalName, m_Device->Options().friendlyName});
  std::lock_guard g(m_SecondLock);
  if (m_Second) devices.push_back({m_Second->Options().internalName, m_Second->Options().friendlyName});
  return devices;
}

std::unique_ptr<Port> Simulator::Open(const std::string& internalName) {
  if (internalName == m_Device->Options().internalName) {
    // An unplugged first device ends the search with null.
    return m_Device->Plugged() ? std::make_unique<DevicePort>(m_Device) : nullptr;
  }
  std::lock_guard g(m_SecondLock);
  if (m_Second && internalName == m_Second->Options().internalName) return std::make_unique<DevicePort>(m_Second);
  return nullptr;
}

std::optional<std::vector<uint8_t>> Simulator::Call(uint8_t request, std::span<const uint8_t> payload) {
  VerbTarget target{.device = *m_Device, .simulator = this};
  return RunVerb(target, request, payload);
}

}  // namespace m470sim
