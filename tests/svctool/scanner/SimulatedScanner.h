#pragma once
// The service tool's scanner object against the simulated M-470: a private sysroot, the simulator
// in this process as the still-image service's device (with the options a test gives it), and the
// commands the device received.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/sti/Sti.h"
#include "simulator/Simulator.h"
#include "svctool/scanner/Scanner.h"
#include "tests/support/TestSysroot.h"

namespace scannertest {

inline constexpr const char* kM470Candidate = "STI\\TARVO M-470 USB";

// Several still-image devices: each listed entry opens its own simulator, or none for an entry
// that cannot be made.
class ListedDevices final : public m470sim::Access {
 public:
  void Add(m470sim::DeviceEntry entry, m470sim::Access* device) {
    m_Entries.push_back(entry);
    m_Devices[entry.internalName] = device;
  }
  std::vector<m470sim::DeviceEntry> Devices() override { return m_Entries; }
  std::unique_ptr<m470sim::Port> Open(const std::string& name) override {
    m470sim::Access* device = m_Devices[name];
    return device ? device->Open(name) : nullptr;
  }

 private:
  std::vector<m470sim::DeviceEntry> m_Entries;
  std::map<std::string, m470sim::Access*> m_Devices;
};

class SimulatedScanner : public ::testing::Test {
 protected:
  void TearDown() override { StiHostSetAccess(nullptr); }

  // The device with these options behind the still-image service from now on.
  void StartDevice(m470sim::DeviceOptions options = {}) {
    m_Simulator = std::make_unique<m470sim::Simulator>(std::move(options));
    StiHostSetAccess(m_Simulator.get());
  }
  m470sim::DeviceOptions WithRevision(const std::string& revision) {
    m470sim::DeviceOptions options;
    options.revision = revision;
    return options;
  }
  // A scanner connected to the device as the tool connects: the M-470's candidate, flags 0.
  void Connect(CScanner& scanner) {
    scanner.AddDeviceName(kM470Candidate);
    ASSERT_EQ(scanner.Connect(0), 1);
  }
  std::vector<m470sim::ReceivedCommand> Received() { return m_Simulator->GetDevice().Received(); }
  void ClearReceived() { m_Simulator->GetDevice().ClearReceived(); }
  // The operation codes received, in order.
  std::vector<uint8_t> Opcodes() {
    std::vector<uint8_t> codes;
    for (const auto& c : Received()) codes.push_back(c.cdb.empty() ? 0xEE : c.cdb[0]);
    return codes;
  }

  m470test::TestSysroot m_Sysroot;
  std::unique_ptr<m470sim::Simulator> m_Simulator;
};

}  // namespace scannertest
