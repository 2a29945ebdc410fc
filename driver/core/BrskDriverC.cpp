/*
 * Adapts the common driver to one scanner model, mostly by running the common step first and
 * adding the model's own after it. NewDriver sets the flag that routes commands through the
 * virtual scanner, and the destructor stops background work before it ends that scanner.
 */
#include "driver/core/BrskDriverC.h"

#include "driver/caps/CapsTableM470.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/DriverResources.h"

namespace {

constexpr uint32_t kTransferGranularity = 2;

constexpr SupportedDeviceEntry kSupportedDevices[] = {
    {.name = "TARVO M-470 USB", .modelNumber = SDK_CAPS_SET_M470, .busKind = kBusUsb},
    {.name = nullptr, .modelNumber = 0, .busKind = 0},
};

}  // namespace

BrskDriverC::BrskDriverC() = default;

BrskDriverC::~BrskDriverC() {
  StopBackgroundWork();
  // TermVirtualScan clears this flag, so a virtual scanner that was already ended is not ended
  // again.
  if (m_VirtualScanCreated) TermVirtualScan();
}

void BrskDriverC::StartDriver() {
  OxaDriverC::StartDriver();
  try {
    GetVendorInquiry(false);
  } catch (int32_t) {
  }
  try {
    SetStartLED(0);
  } catch (int32_t) {
  }
}

void BrskDriverC::RestartDriver() {
  OxaDriverC::RestartDriver();
  if (const int32_t code = ReserveUnit()) WriteTraceLogF("RestartDriver ReserveUnit %d", code);
}

void BrskDriverC::NewDriver() {
  OxaDriverC::NewDriver();
  pM->m_TransferGranularity = kTransferGranularity;
  pM->UseVirtualScanner.store(true);
  m_LatticeLoaded = false;
}

const SupportedDeviceEntry* BrskDriverC::GetSupportedDeviceList() const { return kSupportedDevices; }

const char* BrskDriverC::GetStringResource(uint32_t id) const {
  // The model's text wins, and an id it has no text for falls through to the common class.
  if (const char* text = M470StringResource(id)) return text;
  return OxaDriverC::GetStringResource(id);
}

const SDKCapsEntry* BrskDriverC::GetCapabilities() const { return CapsTableM470(); }
