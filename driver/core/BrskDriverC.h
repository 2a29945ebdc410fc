#pragma once
// The model class of the M-470: what differs for this scanner from the maker's common driver. It is
// the only driver class the factory makes.

#include "driver/core/OxaDriverC.h"

class BrskDriverC final : public OxaDriverC {
 public:
  BrskDriverC();
  ~BrskDriverC() override;

  // The common options, then the model's: transfers in multiples of 2 bytes, every command through
  // the virtual scanner.
  void NewDriver() override;
  const SupportedDeviceEntry* GetSupportedDeviceList() const override;
  const char* GetStringResource(uint32_t id) const override;
  const SDKCapsEntry* GetCapabilities() const override;
  bool ReportsScannedPaperSize() const override { return true; }
  int32_t GetPageInfoValue() const override { return 1; }
};
