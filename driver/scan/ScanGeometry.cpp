// Orientation codes, quantisation and turns of the scan area; see ScanGeometry.h.
#include "driver/scan/ScanGeometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "driver/core/TraceLog.h"

namespace {

// Converts scan-area positions between inches and pixels and turns points and rectangles from one
// page orientation to another. Orientation codes become degrees through one table, a pair of codes
// becomes a turn, and the rectangle functions apply it to two opposite corners before putting them
// back in order. Inch rectangles take the same path in rational arithmetic, through the grid
// quantiser. Nothing is kept between calls.
constexpr int64_t kInchGrid = 12000;
constexpr int32_t kPartLimit = 32767;

struct OrientationRow {
  int32_t code;
  int32_t degrees;
};
constexpr OrientationRow kOrientations[] = {
    {.code = 1, .degrees = 0},
    {.code = 2, .degrees = 90},
    {.code = 3, .degrees = 180},
    {.code = 4, .degrees = 270},
};

SDKRatC Quantized(const SDKRatC& v) { return QuantizeInch(v); }

}  // namespace

SDKRatC QuantizeInch(const SDKRatC& value) {
  if (value.m_Num == 0) return value;
  const int32_t den = value.m_Den == 0 ? 1 : value.m_Den;
  // For a positive value the small addend lifts a product that floating point left just under a
  // whole grid step, so that trunc does not drop it a step.
  const double scaled = static_cast<double>(value.m_Num) / den * static_cast<double>(kInchGrid) + 0.0005;
  const SDKRatC grid(static_cast<long>(std::trunc(scaled)), static_cast<long>(kInchGrid));
  int32_t num = grid.m_Num;
  int32_t gridDen = grid.m_Den;
  // Halving both parts together keeps the ratio, apart from what an odd part loses: 102000/12000
  // becomes 51000/6000, then 25500/3000, still 8.5 inches.
  while (num > kPartLimit || num < -kPartLimit - 1 || gridDen > kPartLimit || gridDen < -kPartLimit - 1) {
    num /= 2;
    gridDen /= 2;
  }
  // A value so large that its denominator halves away has no 1/12000 form left; one whole unit is
  // the nearest that still divides.
  if (gridDen == 0) gridDen = 1;
  return SDKRatC::Raw(num, gridDen);
}

std::optional<int32_t> OrientationDegrees(int32_t code) {
  for (const OrientationRow& row : kOrientations) {
    if (row.code == code) return row.degrees;
  }
  return std::nullopt;
}

int32_t OrientationDifference(int32_t fromCode, int32_t toCode) {
  // The difference is never below -270, so adding one full turn is enough: code 4 to code 1 gives
  // -270, hence 90.
  const int32_t turn = OrientationDegrees(toCode).value_or(0) - OrientationDegrees(fromCode).value_or(0);
  return turn < 0 ? turn + 360 : turn;
}

int32_t CodeFromOrientationTag(int32_t value) {
  switch (value) {
    case 2: return 4;
    case 3: return 3;
    case 4: return 2;
    default: return 1;
  }
}

int32_t BackSideOrientation(int32_t code, bool backSide, int32_t duplexOrientation) {
  if (!backSide || duplexOrientation != 1) return code;
  if (code == 2) return 4;
  if (code == 4) return 2;
  return code;
}

void RotatePoint(int32_t width, int32_t height, int32_t& x, int32_t& y, int32_t degrees) {
  // The cases overwrite both references, so the turn has to work from copies.
  const int32_t px = x, py = y;
  switch (degrees) {
    case 0: break;
    case 90: x = height - py, y = px; break;
    case 180: x = width - px, y = height - py; break;
    case 270: x = py, y = width - px; break;
    default: x = 0, y = 0; break;
  }
}

void RotateRect(int32_t width, int32_t height, PixelRect& rect, int32_t degrees) {
  // In a 100 x 200 page, (10,20)-(30,50) turned by 90 gives corners (180,10) and (150,30); the
  // swaps make that (150,10)-(180,30).
  RotatePoint(width, height, rect.left, rect.top, degrees);
  RotatePoint(width, height, rect.right, rect.bottom, degrees);
  if (rect.left > rect.right) std::swap(rect.left, rect.right);
  if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
}

void MapRectOrientation(int32_t width, int32_t length, PixelRect& rect, int32_t fromCode, int32_t toCode) {
  RotateRect(width, length, rect, OrientationDifference(fromCode, toCode));
}

void MapInchRectOrientation(const SDKRatC& width, const SDKRatC& length, InchRect& rect, int32_t fromCode,
                            int32_t toCode) {
  const int32_t turn = OrientationDifference(fromCode, toCode);
  auto map = [&](const SDKRatC& x, const SDKRatC& y) -> std::pair<SDKRatC, SDKRatC> {
    switch (turn) {
      case 90: return {Quantized(length - y), Quantized(x)};
      case 180: return {Quantized(width - x), Quantized(length - y)};
      case 270: return {Quantized(y), Quantized(width - x)};
      default: return {Quantized(x), Quantized(y)};
    }
  };
  // Both corners are mapped from the old rect before it is written; width and length are the
  // page's before the turn.
  auto [left, top] = map(rect.left, rect.top);
  auto [right, bottom] = map(rect.right, rect.bottom);
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  rect.left = QuantizeInch(left);
  rect.top = QuantizeInch(top);
  rect.right = QuantizeInch(right);
  rect.bottom = QuantizeInch(bottom);
}

int32_t InchToPixels(const SDKRatC& inches, int32_t resolution) {
  const int64_t den = inches.m_Den == 0 ? 1 : inches.m_Den;
  // The product is formed in 64 bits and divided last, so the fraction counts: 17/2 inches at 300
  // gives 5100 / 2 = 2550.
  const int64_t pixels = static_cast<int64_t>(inches.m_Num) * resolution / den;
  return static_cast<int32_t>(std::clamp<int64_t>(pixels, INT32_MIN, INT32_MAX));
}

SDKRatC PixelsToInch(int32_t pixels, int32_t resolution) {
  return SDKRatC(static_cast<long>(pixels), static_cast<long>(resolution == 0 ? 1 : resolution));
}

void LogRect(const char* name, const PixelRect& rect) {
  WriteTraceLogF("%s: (%d,%d)-(%d,%d)  width=%d, height=%d", name, rect.left, rect.top, rect.right, rect.bottom,
                 rect.Width(), rect.Height());
}
