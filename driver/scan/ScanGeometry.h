#pragma once
// Plane geometry of the scan area, free of any driver state: inch values quantised to the device's
// 1/12000 inch grid, the four page orientations (codes 1, 2, 3, 4 = 0, 90, 180, 270 degrees), and
// points and rectangles turned inside a page of W x H. A turn by 90 maps (x, y) to (H - y, x), by
// 180 to (W - x, H - y), by 270 to (y, W - x); any other angle sends a point to (0, 0). Turned
// rectangles are put back in order (left <= right, top <= bottom).
//
// Inch to pixel conversions always cut toward zero (the rational times the resolution, integer
// quotient), so a window never reaches past what the application asked for.

#include <cstdint>
#include <optional>

#include "framework/values/SDKRatC.h"

// Corners in pixels.
struct PixelRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

// Corners in inches.
struct InchRect {
  SDKRatC left;
  SDKRatC top;
  SDKRatC right;
  SDKRatC bottom;
};

// The value rounded to the nearest 1/12000 inch, its parts then halved together until both fit
// 16 bits. Zero stays as it is.
SDKRatC QuantizeInch(const SDKRatC& value);

// 0, 90, 180, 270 for codes 1 to 4; nothing for another code.
std::optional<int32_t> OrientationDegrees(int32_t code);
// The turn from one orientation code to another, 0..359 (an unknown code counts as 0 degrees).
int32_t OrientationDifference(int32_t fromCode, int32_t toCode);
// The orientation tag's code as a DataOrientation value (2 -> 4, 3 -> 3, 4 -> 2, else 1).
int32_t CodeFromOrientationTag(int32_t value);
// On the back side with DuplexOrientation 1 the quarter turns run the other way.
int32_t BackSideOrientation(int32_t code, bool backSide, int32_t duplexOrientation);

void RotatePoint(int32_t width, int32_t height, int32_t& x, int32_t& y, int32_t degrees);
void RotateRect(int32_t width, int32_t height, PixelRect& rect, int32_t degrees);
// Moves the rectangle in place within a page of width x length (pixels) from one orientation code
// to another.
void MapRectOrientation(int32_t width, int32_t length, PixelRect& rect, int32_t fromCode, int32_t toCode);
// The same in inches; every coordinate goes through QuantizeInch.
void MapInchRectOrientation(const SDKRatC& width, const SDKRatC& length, InchRect& rect, int32_t fromCode,
                            int32_t toCode);

// Inches at a resolution, cut toward zero; and pixels back to inches.
int32_t InchToPixels(const SDKRatC& inches, int32_t resolution);
SDKRatC PixelsToInch(int32_t pixels, int32_t resolution);

// "name: (l,t)-(r,b)  width=w, height=h" into the trace log.
void LogRect(const char* name, const PixelRect& rect);
