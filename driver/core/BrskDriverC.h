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

  // ---- Device commands (driver/commands/) ----
  // The 40-byte vendor page, once per process (VendorInquiry.cpp).
  VendorInquiryInfo GetVendorInquiry(bool force) override;
  // The connection's maximum, capped at 4 MiB.
  uint32_t GetMaxTransferBytes(int32_t adapter) override;
  // Both sides come in one line each: a duplex line is not doubled.
  int32_t GetDuplexReadMode() override { return 4; }
};
