#pragma once
// The tags the framework's own code reaches through the driver's cached pointers: found by name
// (the image-processing switch by number) the first time they are asked for after the driver last
// re-examined its tags. Any of them may be missing; StartDriver requires some.

#include <cstdint>

enum class SDKStdTagId : int32_t {
  kWindow,
  kSubWindow,
  kWindowCountFront,
  kWindowCountBack,
  kSubWindowCount,
  kXResolution,
  kYResolution,
  kUnits,
  kXPositionInch,
  kYPositionInch,
  kImageWidthInch,
  kImageLengthInch,
  kXPosition,
  kYPosition,
  kImageWidth,
  kImageLength,
  kPageSize,
  kDefaultPageSize,
  kCustomPageSizeWidthInch,
  kCustomPageSizeLengthInch,
  kScanOrientation,
  kDataOrientation,
  kPageOrientation,
  kFeedOrientation,
  kTotalOrientation,
  kBrightness,
  kBrightnessAuto,
  kBrightnessManual,
  kContrast,
  kContrastAuto,
  kContrastManual,
  kPreviewSpeed,
  kMode,
  kSamplesPerPixel,
  kBitsPerSample,
  kPhotoMetric,
  kScanBitsPerPixel,
  kModeLimit,
  kCompression,
  kColorReductMethod,
  kUseOldAffects,
  kConfig1,
  kScannerId,
  kManualFeed,
  kNotUsingCitrix,
  kPatchcodeEnabled,
  kBarcodeEnabled,
  kBlackBorderRemoval,
  kDeskew,
  kImageProcessingSwitch,  // found by number
  kScanType,
  kUIPreviewWindow,
  kCount
};

inline constexpr int32_t kSDKStdTagCount = static_cast<int32_t>(SDKStdTagId::kCount);

struct SDKStdTagKey {
  SDKStdTagId id = SDKStdTagId::kCount;
  const char* name = nullptr;  // null: found by number
  uint16_t number = 0;
};

// The extended numbers of the scan-area tags that have no ISIS number.
inline constexpr uint32_t SDK_TAG_EX_SNAP_COORDS = 0x100010;
inline constexpr uint32_t SDK_TAG_EX_XPOSITION_INCH = 0x100011;  // then Y position, width, length

// One key per id, in id order.
extern const SDKStdTagKey kSDKStdTagKeys[kSDKStdTagCount];
