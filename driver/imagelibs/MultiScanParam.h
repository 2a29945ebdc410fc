#pragma once
// The scan conditions of an extra scan that a filter asks for (a low-resolution scan of the same
// sheet for blank-page, size, direction and punch-hole work). -1 keeps the current setting.

#include <array>
#include <cstdint>

struct MultiScanParam {
  static constexpr int32_t kWords = 22;
  std::array<int32_t, kWords> Words{};

  // The scan flow reads these words.
  enum Word : int32_t {
    kModeA = 2,
    kModeB = 3,
    kXResolution = 5,
    kYResolution = 6,
    kWord7 = 7,
    kBrightness = 8,
    kFilterValue = 18,
    kDropoutColor = 19,
    kDropoutHue = 20,
    kDropoutRange = 21,
  };

  bool operator==(const MultiScanParam&) const = default;
};

// The shared instance, reset: words 0-1 and 10-17 are 0, words 2-9 and 18-21 are -1. Every call
// resets it; callers copy what they keep.
MultiScanParam* GetDefaultMultiScanParam();

// The reset record of a request at a resolution (dpi, both directions).
MultiScanParam MakeMultiScanRequest(int32_t resolution);
