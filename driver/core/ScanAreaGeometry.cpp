// The two steps of the scan-area geometry; see ScanAreaGeometry.h. Pixels are always the inch value
// times r, cut toward zero; clamps run in the order the device's firmware checks them.
#include "driver/core/ScanAreaGeometry.h"

#include <algorithm>
#include <utility>

#include "driver/scan/ScanGeometry.h"

namespace {

// Each field is cut to pixels on its own, so x + w can fall short of the far edge: a start and a
// width of 1.5 pixels each give 1 + 1, not 3.
struct AreaPixels {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
};

bool IsQuarterTurn(int32_t orientation) { return orientation == 2 || orientation == 4; }

// (device maximum width x r - the page's device width) / 2, cut, exactly on the rational.
int32_t CentringOffset(const ScanAreaInputs& in) {
  if (!in.Centre) return 0;
  const int64_t den = in.MaxWidth.m_Den == 0 ? 1 : in.MaxWidth.m_Den;
  // Scaling by the denominator leaves a single cut at the end: 17/2 inch at 300 with a 2480-pixel
  // page gives 5100 - 4960 = 140, and 140 / 4 = 35. A page wider than the device gives a negative
  // offset.
  const int64_t num = static_cast<int64_t>(in.MaxWidth.m_Num) * in.Resolution - int64_t{in.Page.DeviceWidth} * den;
  return static_cast<int32_t>(num / (2 * den));
}

int32_t EffectiveMargin(const ScanAreaInputs& in) {
  if (in.AutoSize) return 0;
  return MarginPixels(in.MarginMm, in.Resolution, in.SecondResolution);
}

// The custom area in inches, fitted into the page P x L (step page over r) and the device's minimum.
AreaPixels CustomArea(const ScanAreaInputs& in, int32_t pageWidth, int32_t pageLength, bool windowStep) {
  const int32_t r = in.Resolution;
  SDKRatC x = in.AreaX, y = in.AreaY, w = in.AreaWidth, h = in.AreaLength;
  SDKRatC p = PixelsToInch(pageWidth, r), l = PixelsToInch(pageLength, r);
  if (windowStep) {
    const bool turned = IsQuarterTurn(in.DataOrientation);
    if (turned) std::swap(p, l);
    InchRect rect{QuantizeInch(x), QuantizeInch(y), QuantizeInch(x + w), QuantizeInch(y + h)};
    // The frame grows to hold an area that overhangs the page, so the turn is made within bounds
    // containing its right and bottom edges.
    const SDKRatC width = std::max(p, rect.right), length = std::max(l, rect.bottom);
    // Exchanging 2 and 4 selects the opposite quarter turn; other orientations pass unchanged.
    const int32_t from = in.DataOrientation == 2 ? 4 : in.DataOrientation == 4 ? 2 : in.DataOrientation;
    MapInchRectOrientation(width, length, rect, from, 1);
    x = rect.left, y = rect.top, w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (turned) std::swap(p, l);
  }
  const SDKRatC zero(0);
  if (x < zero) x = zero;
  // Keeping the start a minimum width before the page's end lets a small width be raised to the
  // minimum below and still fit, provided the page itself is that wide.
  if (x > p - in.MinWidth) x = p - in.MinWidth;
  if (y < zero) y = zero;
  if (y > l - in.MinLength) y = l - in.MinLength;
  // An overhanging area is moved, not trimmed: on an 8.5 inch page, x = 2 with w = 8 becomes x =
  // 0.5. A width beyond the page starts at 0 and stays as it is.
  if (x + w > p) x = std::max(p - w, zero);
  if (y + h > l) y = std::max(l - h, zero);
  if (w < in.MinWidth) w = in.MinWidth;
  if (h < in.MinLength) h = in.MinLength;
  return {InchToPixels(x, r), InchToPixels(y, r), InchToPixels(w, r), InchToPixels(h, r)};
}

AreaPixels SelectWindowArea(const ScanAreaInputs& in) {
  const int32_t r = in.Resolution;
  if (!in.AutoSize) return CustomArea(in, in.Page.DeviceWidth, in.Page.DeviceLength, true);
  const DetectedSizeRecord& d = in.Detected;
  if (!d.IsValid()) return {0, 0, in.Page.DeviceWidth, in.Page.DeviceLength};
  if (!in.RecognizeDirection || in.Direction.Valid || in.Direction.Recognised) {
    // The record counts in its own resolutions, so each value goes through inches to reach r. The
    // hard offsets move only the window; the image step leaves them out.
    return {InchToPixels(SDKRatC(d.X, d.XResolution) + in.HardX, r),
            InchToPixels(SDKRatC(d.Y, d.YResolution) + in.HardY, r), InchToPixels(SDKRatC(d.Width, d.XResolution), r),
            InchToPixels(SDKRatC(d.Length, d.YResolution), r)};
  }
  const DetectedArea& a = in.Area;
  // At these angles the axes trade places: the top gives x and the length gives the width.
  if (in.RecognisedAngle == 90 || in.RecognisedAngle == 270) {
    return {InchToPixels(in.HardX + a.Top, r), InchToPixels(in.HardY + a.Left, r), InchToPixels(a.Length, r),
            InchToPixels(a.Width, r)};
  }
  return {InchToPixels(in.HardX + a.Left, r), InchToPixels(in.HardY + a.Top, r), InchToPixels(a.Width, r),
          InchToPixels(a.Length, r)};
}

AreaPixels SelectImageArea(const ScanAreaInputs& in, int32_t maxWidth, int32_t maxLength) {
  const int32_t r = in.Resolution;
  if (!in.AutoSize) return CustomArea(in, in.Page.ImageWidth, in.Page.ImageLength, false);
  // Without a detected size the image takes the device's maximum, whereas the window step takes
  // the page's device rectangle.
  if (!in.Detected.IsValid()) return {0, 0, maxWidth, maxLength};
  const DetectedArea& a = in.Area;
  return {InchToPixels(a.Left, r), InchToPixels(a.Top, r), InchToPixels(a.Width, r), InchToPixels(a.Length, r)};
}

}  // namespace

int32_t MarginPixels(int32_t marginMm, int32_t resolution, int32_t secondResolution) {
  int64_t v = int64_t{resolution} * marginMm * 10 / 254;
  // 2 mm at 300 gives 23; with a second resolution of 200 that becomes 15, then 22 back at 300,
  // cut each time.
  if (secondResolution > 0 && resolution > 0) v = (v * secondResolution / resolution) * resolution / secondResolution;
  return static_cast<int32_t>(v);
}

int64_t ComputeWindowArea(const ScanAreaInputs& in, PlusArea& area) {
  const int32_t r = in.Resolution;
  const int32_t wMax = InchToPixels(in.MaxWidth, r), lMax = InchToPixels(in.MaxLength, r);
  const int32_t wMin = InchToPixels(in.MinWidth, r), lMin = InchToPixels(in.MinLength, r);
  const int32_t c = CentringOffset(in), v = EffectiveMargin(in);
  const AreaPixels a = SelectWindowArea(in);
  // With a 2480-pixel area at 0, an offset of 35, a margin of 23 and a 2550-pixel device, left is
  // 12 and right 2538.
  int32_t left = std::max(a.x + c - v, 0);
  int32_t right = std::min(a.x + a.w + v + c, wMax);
  // Left moves back first, so that widening to the minimum on the next line cannot push right past
  // the device.
  if (left + wMin > wMax) left = wMax - wMin;
  if (right - left < wMin) right = left + wMin;
  int32_t top = a.y - v;
  if (top + lMin > lMax) top = lMax - lMin;
  int32_t bottom = a.y + a.h + v;
  if (bottom - top < lMin) bottom = top + lMin;
  area[kTrueImageXPositionPLUS] = left;
  area[kTrueImageYPositionPLUS] = top;
  area[kTrueImageWidthPLUS] = right - left;
  area[kTrueImageLengthPLUS] = bottom - top;
  // Going through uint32_t keeps sign bits of the width out of the half that holds the length.
  return static_cast<int64_t>(static_cast<uint32_t>(right - left)) |
         (static_cast<int64_t>(static_cast<uint32_t>(bottom - top)) << 32);
}

int32_t ComputeImageArea(const ScanAreaInputs& in, PlusArea& area) {
  const int32_t r = in.Resolution;
  const int32_t wMax = InchToPixels(in.MaxWidth, r), lMax = InchToPixels(in.MaxLength, r);
  const int32_t wMin = InchToPixels(in.MinWidth, r), lMin = InchToPixels(in.MinLength, r);
  const int32_t c = CentringOffset(in), v = EffectiveMargin(in);
  const AreaPixels a = SelectImageArea(in, wMax, lMax);
  PixelRect rect{a.x, a.y, a.x + a.w, a.y + a.h};
  // A custom area is given as the application sees the page; a measured sheet (or the whole device
  // without one) lies as the device reads it, in the lines the page pass receives, and the turn the
  // orientation asks comes after that pass.
  if (!in.AutoSize) MapRectOrientation(in.Page.ImageWidth, in.Page.ImageLength, rect, in.ScanOrientation, 1);
  // Left is needed only for the width, since the position words are written as 0. Clipping at the
  // device's edges shortens the margin here just as in the window step.
  const int32_t left = std::max(rect.left + c - v, 0);
  const int32_t right = std::min(rect.right + v + c, wMax);
  const int32_t width = std::max(right - left, wMin);
  const int32_t length = std::max(rect.Height() + 2 * v, lMin);
  area[kImageXPositionPLUS] = 0;
  area[kImageYPositionPLUS] = 0;
  area[kImageWidthPLUS] = width;
  area[kImageLengthPLUS] = length;
  return width;
}
