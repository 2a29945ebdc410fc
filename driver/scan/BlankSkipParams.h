#pragma once
// The blank-page test's parameters: the dot-count scale and the per-resolution addends, as the
// driver starts with them and as the maker's "OxaScanParam.dat" may change them per driver module.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "driver/scan/BlankSkipImage.h"

struct BlankSkipParamsC {
  static constexpr int32_t kPlusSlots = 20;
  static constexpr int32_t kDefaultPlusLength = 14;

  int32_t MaxLimitDotCount = 1931188;
  int32_t ProductMaxLimitDotCount = 40087;
  int32_t Max = 100;
  int32_t Min = 0;
  int32_t Default = 10;
  int32_t TurningPoint = 0;
  int32_t TurningPointDotCount = 0;
  // A dot count the device measured; never set on this system, so the test always counts.
  bool HardwareResult = false;
  double HardwareCount = 0.0;
  // Pairs {dots per inch, addend}; the table ends at the first {0, 0}.
  std::array<double, kPlusSlots> BlankSkipPlus = {100.0, 0.0, 150.0, 0.0, 200.0, 0.0, 240.0,
                                                  0.0,   300.0, 0.8, 400.0, 1.1, 600.0, 1.8};
  // The test's image, kept from sheet to sheet.
  BlankImageWorkC Work;
};

// Reads the module's section of the parameter file over `params`; a missing file or key keeps
// what is there. Always true.
bool LoadBlankSkipParams(BlankSkipParamsC& params, const std::filesystem::path& file, std::string_view module);

// The dot threshold for the slice setting `slice` (BlankSkipSliceNew).
int32_t BlankSkipThreshold(const BlankSkipParamsC& params, int32_t slice);

// The addend paired with the resolution; 0 when the table has none.
double BlankSkipAddend(const BlankSkipParamsC& params, int32_t resolution);

// Whether a page with `darkDots` dark dots at `resolution` is blank under the threshold.
bool IsBlankByDotCount(const BlankSkipParamsC& params, int32_t threshold, int64_t darkDots, int32_t resolution);
