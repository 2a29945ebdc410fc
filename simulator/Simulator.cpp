#include "simulator/Simulator.h"

#include "simulator/Verbs.h"

namespace m470sim {

namespace {

class DevicePort final : public Port {
 public:
  explicit DevicePort(std::shared_ptr<Device> device) : m_device(std::move(device)), m_session(m_device->OpenSession()) {}
  ~DevicePort() override { m_device->CloseSession(m_session); }

  EscapeResult Escape(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) override {
    return m_device->Escape(m_session, code, in, out);
  }

 private:
  std::shared_ptr<Device> m_device;
  Session m_session;
};

}  // namespace

Simulator::Simulator(DeviceOptions options) : m_device(std::make_shared<Device>(std::move(options))) {}

Simulator::~Simulator() = default;

std::vector<DeviceEntry> Simulator::Devices() {
  return {DeviceEntry{m_device->Options().internalName, m_device->Options().friendlyName}};
}

std::unique_ptr<Port> Simulator::Open(const std::string& internalName) {
  if (internalName != m_device->Options().internalName) return nullptr;
  return std::make_unique<DevicePort>(m_device);
}

std::optional<std::vector<uint8_t>> Simulator::Call(uint8_t request, std::span<const uint8_t> payload) {
  VerbTarget target{.device = *m_device};
  return RunVerb(target, request, payload);
}

}  // namespace m470sim
