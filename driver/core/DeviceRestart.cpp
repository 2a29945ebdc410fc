// Reconnecting after a device change, and finding the scanner among the system's STI devices.
#include <atomic>
#include <string>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "framework/device/ScsiIoTypeSTI.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/settings/Setscan.h"
#include "framework/stdtags/StdDeviceTags.h"

namespace {
// Process-wide: whether the last restart found the scanner connected.
std::atomic<bool> g_Connected{false};
}  // namespace

bool OxaDriverC::CheckScannerConnection(const char* connection) {
  WriteTraceLog("CheckScannerConnection");
  bool found = false;
  try {
    ScsiIoTypeSTI sti;
    const SupportedDeviceEntry* list = GetSupportedDeviceList();
    for (const SupportedDeviceEntry* entry = list; entry && entry->name && !found; ++entry) {
      for (const SDKStiDeviceRecord& record : sti.GetRecords()) {
        if (record.description != entry->name) continue;
        const size_t slash = record.internalName.find_last_of('\\');
        const std::string name = "STI - " + record.internalName.substr(slash == std::string::npos ? 0 : slash + 1);
        if (!connection) {
          const std::string module = SDKGetModuleName();
          WriteSetscanString(module.c_str(), "Connection", name.c_str());
          if (const char* model = GetStringResource(470)) WriteSetscanString(module.c_str(), "Model", model);
          found = true;
          break;
        }
        if (name == connection) {
          found = true;
          break;
        }
      }
    }
  } catch (...) {
    found = false;
  }
  WriteTraceLogF("CheckScannerConnection return %d", found ? 1 : 0);
  return found;
}

void OxaDriverC::RestartDriver() {
  // Not while the driver is being closed.
  if (pM->m_Ending.load()) return;
  try {
    if (!CheckScannerConnection(nullptr)) {
      WriteTraceLog("RestartDriver disconnect");
      g_Connected.store(false);
      return;
    }
    // The flag is the process's and may predate this connection's loss (a scanner that went and
    // came back between two notices): it stands only while the device answers.
    if (g_Connected.load() && DeviceAnswers()) return;
    WriteTraceLog("RestartDriver connect start");
    SDKDevC& device = GetDevice();
    device.Terminate();
    device.CloseDevice();
    device.Initialize(0);
    const std::string module = SDKGetModuleName();
    device.SelectDevice(GetSetscanString(module.c_str(), "Connection", ""));
    ForgetDeviceList();
    WriteTraceLog("RestartDriver success");
    g_Connected.store(true);
  } catch (int32_t code) {
    WriteTraceLogF("RestartDriver fail %d", code);
  }
}

bool OxaDriverC::DeviceAnswers() {
  if (!IsDriverStarted() || !IsDeviceOpen()) return true;
  try {
    return TestUnitReady() == 0;
  } catch (int32_t) {
    return false;
  }
}

void OxaDriverC::CloseStiDevice() {
  if (IsStiDevice()) StiDevice().CloseDevice();
}

void OxaDriverC::ReopenStiDevice() {
  if (!IsStiDevice()) return;
  const std::string module = SDKGetModuleName();
  StiDevice().SelectDevice(GetSetscanString(module.c_str(), "Connection", ""));
  PrepareStiTransport();
}
