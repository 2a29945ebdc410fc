#pragma once
// What a scanner model offers, derived from its capability table when the driver starts: the
// lists and limits the standard tags offer as choices. Rebuilt from scratch by every derivation.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/caps/SDKCapsC.h"
#include "framework/values/SDKAsciiChoiceItemC.h"
#include "framework/values/SDKLongC.h"
#include "framework/values/SDKRatC.h"

// Image types: the index of the per-type features.
enum : int32_t { SDK_IMAGE_BINARY = 0, SDK_IMAGE_GRAY = 1, SDK_IMAGE_COLOR = 2 };

// Palette kinds of the image-mode word (bits 16-23).
enum : int32_t { SDK_PALETTE_NONE = 0, SDK_PALETTE_OPTIMIZED = 2, SDK_PALETTE_FIXED = 3 };

// Fields of the image-mode word.
constexpr int32_t SDKModeBits(int32_t mode) { return mode & 0xFF; }
constexpr int32_t SDKModeSamples(int32_t mode) { return (mode >> 8) & 0xFF; }
constexpr int32_t SDKModePalette(int32_t mode) { return (mode >> 16) & 0xFF; }
constexpr int32_t SDKModeScanBits(int32_t mode) { return static_cast<int32_t>(static_cast<uint32_t>(mode) >> 24); }

// The resolutions of one axis and image type.
struct SDKResolutionSetC {
  enum Kind : int32_t { kRange = 0, kList = 1, kFollowsX = 2 };
  int32_t m_Kind = kRange;
  SDKRatC m_Default{200};
  SDKRatC m_Minimum{100};
  SDKRatC m_Maximum{1200};
  SDKRatC m_Step{100};
  std::vector<SDKRatC> m_List;  // kList
};

// A measure in inches and a count of pixels, both limits of one side of the scan area.
struct SDKAreaLimitC {
  SDKRatC m_Inches{0};
  int32_t m_Pixels = 0;
};

struct SDKAreaLimitsC {
  SDKAreaLimitC m_MinWidth, m_MaxWidth, m_MinLength, m_MaxLength;
};

struct SDKFeaturesC {
  static constexpr size_t kMaxModes = 24;
  static constexpr size_t kMaxCompressions = 10;

  // Image modes.
  std::vector<SDKLongC> m_ModeList;
  int32_t m_nPaletteModes = 0;  // palette modes at the end of m_ModeList
  std::vector<SDKLongC> m_ValidModeList;
  uint32_t m_ModeMask = 0;
  std::vector<SDKLongC> m_SamplesList;
  std::array<std::vector<SDKLongC>, 2> m_BitsList;       // [0] one sample, [1] three samples
  std::array<std::vector<SDKLongC>, 2> m_ValidBitsList;
  std::array<int32_t, 3> m_ScanPhotometric{};            // per image type
  bool m_Gray4Through8 = false;                          // 4-bit gray is scanned at 8 bits
  bool m_Color1Bit = false;
  bool m_Color2Or4Bit = false;
  bool m_Color2Bit = false;

  // Compression, planar configuration, fill order, dithers.
  std::array<std::vector<SDKLongC>, 3> m_CompressionList;  // per image type
  bool m_G4Offered = false;
  bool m_G3OneDimensional = false;
  bool m_G3TwoDimensional = false;
  bool m_JbigForGray = false;
  bool m_JbigForBinary = false;
  bool m_JpegOffered = false;
  bool m_JpegForGray = false;
  std::vector<SDKLongC> m_PlanarList;
  bool m_ChunkyAsIs = false;
  int32_t m_FillOrder = 1;
  std::vector<std::string> m_DitherNames;
  std::vector<SDKAsciiChoiceItemC> m_DitherItems;  // the same as choice entries

  // Geometry: start X, start Y, extent X, extent Y; the device's line alignment in bytes.
  std::array<int32_t, 4> m_Alignment{1, 1, 1, 1};
  int32_t m_LineAlignment = 1;
  // X for each image type, then Y for each.
  std::array<SDKResolutionSetC, 6> m_ResolutionSets;

  // Preview, brightness and contrast.
  std::array<SDKRatC, 3> m_PreviewResolution{};
  std::array<int32_t, 3> m_PreviewMode{};
  int32_t m_BrightnessLevels = 255;                         // the maximum
  std::array<int32_t, 3> m_BrightnessPresets{150, 128, 115};  // presets -2, -1, 0
  int32_t m_AutoBrightness = 0;                             // automatic maximum and default
  int32_t m_ContrastMaximum = 255;
  int32_t m_AutoContrast = 0;
  std::array<bool, 3> m_AutoBrightnessOffered{};
  std::array<bool, 3> m_AutoContrastOffered{};

  // The scan engine's queue: pages ahead and bytes (0: no limit).
  int32_t m_PagesAhead = 5;
  int64_t m_ByteLimit = 2048 * 1024;

  // Sources and feeding.
  uint32_t m_SourceFlags = 0;
  std::vector<SDKLongC> m_ScanTypeList;
  uint32_t m_FeatureBits = 0;
  int32_t m_MaxPages = 500;
  std::array<int32_t, 3> m_ManualTimeout{3, 60, 30};  // minimum, maximum, default
  bool m_OrientationExtent = false;

  bool m_JpegRepair = false;
  bool m_OrientationOffered = true;
  int32_t m_RotationKind = 1;
  int32_t m_OffsetRule = 1;

  // Image-processing words for the driver start: 13100, 13200, 12050, 13150.
  int32_t m_ImageProcessing = 0;
  int32_t m_ImageProcessingVariant = 0;
  int32_t m_EngineOnly = 1;
  int32_t m_EngineVariant = 1;
  uint32_t m_PaletteOptions = 0;  // bit 0 palette modes on, bit 1 optimized palette allowed

  // Page sizes: {name, packed width, packed length}; the last is "Scanner's Maximum".
  std::vector<SDKAsciiChoiceItemC> m_PageSizes;
  SDKAsciiChoiceItemC m_DefaultPageSize;
  SDKAreaLimitsC m_AreaLimits;
  std::array<int32_t, 2> m_ImageLimitPixels{};  // 3108, 3109
};

// The page-size list and area limits of a set (what BuildPageSizeList fills in).
void SDKBuildPageSizes(const SDKCapsC& caps, SDKFeaturesC& features);

// The whole derivation. `bit2` is the driver's GetBit2 of the source word.
SDKFeaturesC SDKDeriveFeatures(const SDKCapsC& caps, bool bit2);

// Modes the data path can deliver: every palette mode, and 1, 4 or 8 bits of one sample or 8 bits
// of three samples.
bool SDKIsModeDeliverable(int32_t mode) noexcept;

// The measure of a text ("8.5in", "21.0cm", "8 1/2 in"), in inches; 0 for a text it cannot read.
SDKRatC SDKMeasureInches(const char* text) noexcept;
