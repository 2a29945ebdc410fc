#pragma once
// Scan-area geometry of a side: where the device's window lies and how large the delivered image is,
// in pixels at a resolution r, from the page scan rectangle, the device's limits, the area the
// application asked for (or the detected paper) and the margin.
//
// Two steps fill the nine-word record of a side: the image-size step words 0-3 (offsets 0, image
// width, image length), the window step words 4-7 (window left, top, width, length); word 8 is the
// page flow's. The model centres the page on the device's width and scans a margin around it; the
// window's top may lie above the sheet (negative), its other edges stay on the device. With the
// automatic size on no margin is added: the detected paper is the area.

#include <array>
#include <cstdint>

#include "driver/core/PageFlowState.h"
#include "framework/values/SDKRatC.h"

enum PlusWord : int32_t {
  kImageXPositionPLUS = 0,
  kImageYPositionPLUS,
  kImageWidthPLUS,
  kImageLengthPLUS,
  kTrueImageXPositionPLUS,
  kTrueImageYPositionPLUS,
  kTrueImageWidthPLUS,
  kTrueImageLengthPLUS,
  kPlusFlowWord,
  kPlusWords
};
using PlusArea = std::array<int32_t, kPlusWords>;

// The page scan rectangle of GetScanRect: pixels (or units) at one resolution.
struct PageScanRect {
  int32_t ImageWidth = 0;
  int32_t ImageLength = 0;
  int32_t DeviceWidth = 0;
  int32_t DeviceLength = 0;
};

// The page rectangle of GetPageRect, in inches.
struct PageInchRect {
  SDKRatC ImageWidth;
  SDKRatC ImageLength;
  SDKRatC DeviceWidth;
  SDKRatC DeviceLength;
};

// Everything both steps read, gathered from the tags and the member block by the driver.
struct ScanAreaInputs {
  int32_t Resolution = 0;        // r
  int32_t SecondResolution = 0;  // s: the margin is made whole pixels at it (0: none)
  PageScanRect Page;
  SDKRatC MaxWidth;   // the device's, inches
  SDKRatC MaxLength;
  SDKRatC MinWidth;
  SDKRatC MinLength;
  int32_t MarginMm = 0;
  // The model's sheet feeder centres the paper; a device that does not starts at 0.
  bool Centre = true;
  bool AutoSize = false;
  int32_t DataOrientation = 1;
  int32_t ScanOrientation = 1;  // OxaScanOrientation
  // The custom area in inches (the window's inch tags, or the page size).
  SDKRatC AreaX;
  SDKRatC AreaY;
  SDKRatC AreaWidth;
  SDKRatC AreaLength;
  // What the page flow found on the current side.
  DetectedSizeRecord Detected;
  bool RecognizeDirection = false;
  ScanFlagsC Direction;
  int32_t RecognisedAngle = 0;
  SDKRatC HardX;
  SDKRatC HardY;
  DetectedArea Area;
};

// Margin in pixels at r (mm x 10 / 254, cut), made a whole number of pixels at s when s is given.
int32_t MarginPixels(int32_t marginMm, int32_t resolution, int32_t secondResolution);

// The window step: writes words 4-7; the width in the low half of the result, the length in the
// high half.
int64_t ComputeWindowArea(const ScanAreaInputs& in, PlusArea& area);
// The image-size step: writes words 0-3; the result is the image width.
int32_t ComputeImageArea(const ScanAreaInputs& in, PlusArea& area);
