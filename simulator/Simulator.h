#pragma once
// The simulated M-470 in this process: the device a still-image client opens (Access) and the
// control panel of a test or a person (Control). Ports opened here keep the device alive after the
// Simulator object is gone.

#include <memory>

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

  Device& GetDevice() { return *m_device; }

  // Access
  std::vector<DeviceEntry> Devices() override;
  std::unique_ptr<Port> Open(const std::string& internalName) override;

  // Control
  bool PressButton(PanelKey key) override { return m_device->PressButton(key); }
  bool SetJobDigit(uint8_t digit) override { return m_device->SetJobDigit(digit); }
  bool LoadSheets(uint32_t count) override;
  bool SetReady(bool ready) override;
  bool InjectHardwareError(uint16_t code, uint32_t diagnostic) override;
  bool SetBusy(uint8_t bits) override;
  std::optional<DeviceStatus> Status() override { return m_device->Status(); }
  std::optional<std::vector<ReceivedCommand>> Received() override { return m_device->Received(); }
  bool ClearReceived() override;

 private:
  std::shared_ptr<Device> m_device;
};

}  // namespace m470sim
