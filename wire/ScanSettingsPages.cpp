#include "wire/ScanSettingsPages.h"

#include "wire/Bytes.h"

namespace wire {

namespace {
constexpr size_t kCodeByte = 4;
constexpr size_t kLengthByte = 5;
constexpr uint8_t kCodeMask = 0x3F;
constexpr uint8_t kFieldBytes = kScanModePageSize - kLengthByte - 1;

constexpr size_t kScanSide = 6;
constexpr size_t kBothScanMode = 7;
constexpr size_t kFlags = 10;
constexpr uint8_t kPlaten = 0x10;
constexpr uint8_t kAutoSize = 0x20;
constexpr uint8_t kBatch = 0x40;
constexpr uint8_t kMultiFeed = 0x80;
constexpr size_t kMaximumDocuments = 12;

constexpr size_t kFrontDropOut = 11;
constexpr size_t kBackDropOut = 12;
constexpr size_t kFrontEmphasis = 13;
constexpr size_t kBackEmphasis = 14;

constexpr size_t kDescriptorLength = 6;
constexpr uint16_t kDescriptorSize = kWindowPageSize - 8;
constexpr size_t kIdentifier = 8;
constexpr size_t kXResolution = 10;
constexpr size_t kYResolution = 12;
constexpr size_t kUlx = 14;
constexpr size_t kUly = 18;
constexpr size_t kWidth = 22;
constexpr size_t kLength = 26;
constexpr size_t kComposition = 33;
constexpr size_t kBitsPerPixel = 34;
constexpr size_t kRgbFormat = 37;
constexpr uint8_t kRgbFormatMask = 0x70;
constexpr int kRgbFormatShift = 4;

constexpr size_t kAdjustBack = 16;
constexpr size_t kGain = 0;
constexpr size_t kOffset = 2;
constexpr size_t kLeds = 4;

AdjustSide DecodeAdjustSide(const uint8_t* p) {
  AdjustSide side;
  side.gain = p[kGain];
  side.offset = p[kOffset];
  for (size_t i = 0; i < kAdjustLeds; ++i) side.leds[i] = LoadBE16(p + kLeds + 2 * i);
  return side;
}

void EncodeAdjustSide(const AdjustSide& side, uint8_t* p) {
  p[kGain] = side.gain;
  p[kOffset] = side.offset;
  for (size_t i = 0; i < kAdjustLeds; ++i) StoreBE16(p + kLeds + 2 * i, side.leds[i]);
}
}  // namespace

std::array<uint8_t, kScanModePageSize> MakeScanModePage(uint8_t code) {
  std::array<uint8_t, kScanModePageSize> page{};
  page[kCodeByte] = code & kCodeMask;
  page[kLengthByte] = kFieldBytes;
  return page;
}

std::optional<uint8_t> ScanModePageCode(std::span<const uint8_t> page) {
  if (page.size() <= kCodeByte) return std::nullopt;
  return static_cast<uint8_t>(page[kCodeByte] & kCodeMask);
}

std::optional<ScanModeFields> DecodeScanMode(std::span<const uint8_t> page) {
  if (page.size() < kScanModePageSize || ScanModePageCode(page) != kScanModePageScanMode) return std::nullopt;
  ScanModeFields f;
  f.scanSide = page[kScanSide];
  f.bothScanMode = page[kBothScanMode];
  f.platen = (page[kFlags] & kPlaten) != 0;
  f.autoSize = (page[kFlags] & kAutoSize) != 0;
  f.batch = (page[kFlags] & kBatch) != 0;
  f.multiFeed = (page[kFlags] & kMultiFeed) != 0;
  f.maximumDocuments = LoadBE16(&page[kMaximumDocuments]);
  return f;
}

std::array<uint8_t, kScanModePageSize> EncodeScanMode(const ScanModeFields& f) {
  auto page = MakeScanModePage(kScanModePageScanMode);
  page[kScanSide] = f.scanSide;
  page[kBothScanMode] = f.bothScanMode;
  page[kFlags] = static_cast<uint8_t>((f.platen ? kPlaten : 0) | (f.autoSize ? kAutoSize : 0) |
                                      (f.batch ? kBatch : 0) | (f.multiFeed ? kMultiFeed : 0));
  StoreBE16(&page[kMaximumDocuments], f.maximumDocuments);
  return page;
}

std::optional<DropOutColors> DecodeDropOut(std::span<const uint8_t> page) {
  if (page.size() < kScanModePageSize || ScanModePageCode(page) != kScanModePageDropOut) return std::nullopt;
  return DropOutColors{.frontDropOut = page[kFrontDropOut],
                       .backDropOut = page[kBackDropOut],
                       .frontEmphasis = page[kFrontEmphasis],
                       .backEmphasis = page[kBackEmphasis]};
}

std::optional<WindowDescriptor> DecodeWindow(std::span<const uint8_t> page) {
  if (page.size() < kWindowPageSize) return std::nullopt;
  const uint8_t* p = page.data();
  WindowDescriptor w;
  w.identifier = p[kIdentifier];
  w.xResolution = LoadBE16(p + kXResolution);
  w.yResolution = LoadBE16(p + kYResolution);
  w.ulx = LoadBE32(p + kUlx);
  w.uly = LoadBE32(p + kUly);
  w.width = LoadBE32(p + kWidth);
  w.length = LoadBE32(p + kLength);
  w.composition = p[kComposition];
  w.bitsPerPixel = p[kBitsPerPixel];
  w.rgbFormat = static_cast<uint8_t>((p[kRgbFormat] & kRgbFormatMask) >> kRgbFormatShift);
  return w;
}

std::array<uint8_t, kWindowPageSize> EncodeWindow(const WindowDescriptor& w) {
  std::array<uint8_t, kWindowPageSize> page{};
  uint8_t* p = page.data();
  StoreBE16(p + kDescriptorLength, kDescriptorSize);
  p[kIdentifier] = w.identifier;
  StoreBE16(p + kXResolution, w.xResolution);
  StoreBE16(p + kYResolution, w.yResolution);
  StoreBE32(p + kUlx, w.ulx);
  StoreBE32(p + kUly, w.uly);
  StoreBE32(p + kWidth, w.width);
  StoreBE32(p + kLength, w.length);
  p[kComposition] = w.composition;
  p[kBitsPerPixel] = w.bitsPerPixel;
  p[kRgbFormat] = static_cast<uint8_t>((w.rgbFormat << kRgbFormatShift) & kRgbFormatMask);
  return page;
}

std::optional<AdjustFields> DecodeAdjust(std::span<const uint8_t> page) {
  if (page.size() < kAdjustPageSize) return std::nullopt;
  return AdjustFields{.front = DecodeAdjustSide(page.data()), .back = DecodeAdjustSide(page.data() + kAdjustBack)};
}

std::array<uint8_t, kAdjustPageSize> EncodeAdjust(const AdjustFields& fields) {
  std::array<uint8_t, kAdjustPageSize> page{};
  EncodeAdjustSide(fields.front, page.data());
  EncodeAdjustSide(fields.back, page.data() + kAdjustBack);
  return page;
}

}  // namespace wire
