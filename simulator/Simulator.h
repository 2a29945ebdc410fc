#pragma once
// The simulated M-470 in this process: the device a still-image client opens (Access) and the
// control panel of a test or a person (Control). Ports opened here keep the device alive after the
// Simulator object is gone.

#include <memory>
#include <mutex>

#include "simulator/Access.h"
#include "simulator/Control.h"
#include "simulator/Device.h"

namespace m470sim {

class Simulator final : public Access, public Control {
 public:
  explicit Simulator(DeviceOptions options = {});
  ~Simulator() override;
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  Device& GetDevice() { return *m_Device; }
  // A second device, "TARVO TX-470 USB", listed after the M-470 while it is attached; its state is
  // kept apart from the M-470's. The verbs act on the M-470 only.
  void SetSecondDevice(bool attached);

  // Access
  std::vector<DeviceEntry> Devices() override;
  std::unique_ptr<Port> Open(const std::string& internalName) override;

  // Control: the verbs run on the device here.
  std::optional<std::vector<uint8_t>> Call(uint8_t request, std::span<const uint8_t> payload) override;

 private:
  std::shared_ptr<Device> m_Device;
  std::mutex m_SecondLock;
  std::shared_ptr<Device> m_Second;  // guarded by m_SecondLock
};

}  // namespace m470sim
