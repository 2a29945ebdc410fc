#include "simulator/Simulator.h"

#include "simulator/Verbs.h"

namespace m470sim {

namespace {

class DevicePort final : public Port {
 public:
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

std::vector<DeviceEntry> Simulator::Devices() {
  if (!m_Device->Plugged()) return {};
  return {DeviceEntry{m_Device->Options().internalName, m_Device->Options().friendlyName}};
}

std::unique_ptr<Port> Simulator::Open(const std::string& internalName) {
  if (internalName != m_Device->Options().internalName || !m_Device->Plugged()) return nullptr;
  return std::make_unique<DevicePort>(m_Device);
}

std::optional<std::vector<uint8_t>> Simulator::Call(uint8_t request, std::span<const uint8_t> payload) {
  VerbTarget target{.device = *m_Device};
  return RunVerb(target, request, payload);
}

}  // namespace m470sim
