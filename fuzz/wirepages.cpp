// The device's panel and service-data pages and the scan-settings pages (scan mode, drop-out,
// window, adjust) are read by the driver, the virtual scanner, the service tool and the simulator
// alike: any bytes decode without reading past the page, and what decodes encodes to a page that
// decodes the same.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "wire/PanelPage.h"
#include "wire/ScanSettingsPages.h"
#include "wire/ServiceDataPage.h"

namespace {

bool Same(const wire::ScanModeFields& a, const wire::ScanModeFields& b) {
  return a.scanSide == b.scanSide && a.bothScanMode == b.bothScanMode && a.platen == b.platen &&
         a.autoSize == b.autoSize && a.batch == b.batch && a.multiFeed == b.multiFeed &&
         a.maximumDocuments == b.maximumDocuments;
}

bool Same(const wire::WindowDescriptor& a, const wire::WindowDescriptor& b) {
  return a.identifier == b.identifier && a.xResolution == b.xResolution && a.yResolution == b.yResolution &&
         a.ulx == b.ulx && a.uly == b.uly && a.width == b.width && a.length == b.length &&
         a.composition == b.composition && a.bitsPerPixel == b.bitsPerPixel && a.rgbFormat == b.rgbFormat;
}

bool Same(const wire::AdjustSide& a, const wire::AdjustSide& b) {
  return a.gain == b.gain && a.offset == b.offset && a.leds == b.leds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);

  const wire::PanelPage panel(bytes);
  fuzz::Check(panel.Busy() <= wire::PanelPage::kBusyMask);
  fuzz::Check(wire::PanelPage(panel.Bytes()).PanelCounter() == panel.PanelCounter());
  fuzz::Check(panel.IsEmpty() || size > 0);

  const wire::ServiceDataPage service(bytes);
  for (const wire::ServiceFieldSpec& spec : wire::kServiceFields) service.Get(spec.field);
  fuzz::Check(service.SerialNumber().size() <= wire::ServiceDataPage::kSerialSize);
  for (int index : {0, 1}) {
    fuzz::Check(std::abs(int64_t{service.PlausibleVendorValue(index)}) <= wire::ServiceDataPage::kVendorValueLimit);
  }

  if (const auto code = wire::ScanModePageCode(bytes)) {
    fuzz::Check(wire::ScanModePageCode(wire::MakeScanModePage(*code)) == code);
  }
  if (const auto mode = wire::DecodeScanMode(bytes)) {
    const auto again = wire::DecodeScanMode(wire::EncodeScanMode(*mode));
    fuzz::Check(again && Same(*again, *mode));
  }
  wire::DecodeDropOut(bytes);
  if (const auto window = wire::DecodeWindow(bytes)) {
    const auto again = wire::DecodeWindow(wire::EncodeWindow(*window));
    fuzz::Check(again && Same(*again, *window));
  }
  if (const auto adjust = wire::DecodeAdjust(bytes)) {
    const auto again = wire::DecodeAdjust(wire::EncodeAdjust(*adjust));
    fuzz::Check(again && Same(again->front, adjust->front) && Same(again->back, adjust->back));
  }
  return 0;
}
