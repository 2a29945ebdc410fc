#pragma once
// The small records of the page flow's state in the member block: what the device and the size
// detection found on each side, the direction result, and the page-state record of a side.

#include <cstdint>

#include "framework/values/SDKRatC.h"

// A side's detected size in pixels at its own resolutions; valid once the size has been noticed.
struct DetectedSizeRecord {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Length = 0;
  int32_t XResolution = 0;
  int32_t YResolution = 0;
  uint8_t Valid = 0;
  // The size follows the guide plates (automatic size by the guides).
  uint8_t Extended = 0;

  bool IsValid() const { return Valid != 0 && XResolution > 0 && YResolution > 0; }
  void Clear() { *this = DetectedSizeRecord{}; }
};

// The detected image area in inches, as the size detection leaves it.
struct DetectedArea {
  SDKRatC Left;
  SDKRatC Top;
  SDKRatC Width;
  SDKRatC Length;
  SDKRatC VerticalShift;
};

// The paper rectangle the device's own size detection found, in inches.
struct HardPaperSizeC {
  SDKRatC X;
  SDKRatC Y;
  SDKRatC Width;
  SDKRatC Length;
};

// The direction recognition's result of the page.
struct ScanFlagsC {
  uint8_t Valid = 0;
  uint8_t Recognised = 0;
  int32_t Angle = 0;  // degrees as recognised
  void Clear() { *this = ScanFlagsC{}; }
};

// Per side: three counters and the side's detected size.
struct PageStateC {
  int32_t Counters[3] = {};
  DetectedSizeRecord Size;
  void ClearCounters() { Counters[0] = Counters[1] = Counters[2] = 0; }
  void ClearInfo() { Size.Clear(); }
};

// The blank-skip step of a side runs once per page while its done flag is set.
struct BlankSkipRecordC {
  uint8_t Done = 0;
};
