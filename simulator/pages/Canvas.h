/*
 * Turns millimetre positions into pixel edges held within the sheet and writes colour and cover
 * bytes straight into its rows. Rectangles and discs alike end in Fill, whose ranges exclude their
 * far edge, so neighbours sharing an edge neither overlap nor leave a gap. The canvas keeps a
 * reference, so the sheet must outlive it.
 */
#pragma once
// Drawing in millimetres on a sheet of pixels: what the documents, the holes and the marks share.
// Every fill is clipped to the sheet.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "simulator/pages/Documents.h"

namespace m470sim::pages {

// Values of a pixel's fourth byte.
inline constexpr uint8_t kCovered = 255, kHole = 0;

class Canvas {
 public:
  Canvas(Sheet& sheet, uint32_t xres, uint32_t yres) : m_Sheet(sheet), m_Xres(xres), m_Yres(yres) {}

  uint32_t X(double mm) const { return ToPixels(mm, m_Xres, m_Sheet.width); }
  uint32_t Y(double mm) const { return ToPixels(mm, m_Yres, m_Sheet.length); }
  double WidthMm() const { return m_Sheet.width * 25.4 / m_Xres; }
  double LengthMm() const { return m_Sheet.length * 25.4 / m_Yres; }
  double PixelMm() const { return 25.4 / m_Xres; }

  // Only the far edges are clipped; a start at or beyond them paints nothing.
  void Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Rgb c, uint8_t cover = kCovered) {
    x1 = std::min(x1, m_Sheet.width);
    y1 = std::min(y1, m_Sheet.length);
    for (uint32_t y = y0; y < y1; ++y) {
      uint8_t* p = Row(y) + 4 * size_t{x0};
      for (uint32_t x = x0; x < x1; ++x, p += 4) {
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = cover;
      }
    }
  }
  void FillMm(double x0, double y0, double x1, double y1, Rgb c) { Fill(X(x0), Y(y0), X(x1), Y(y1), c); }
  void Colored(double x0, double y0, double x1, double y1, Rgb c) {
    FillMm(x0, y0, x1, y1, c);
    // Recorded with the same rounded edges that were filled.
    m_Sheet.colorAreas.push_back(Area{X(x0), Y(y0), X(x1), Y(y1)});
  }
  // A disc; cover 0 punches it out.
  void Disc(double cxMm, double cyMm, double rMm, Rgb c, uint8_t cover) {
    const double cx = cxMm * m_Xres / 25.4, cy = cyMm * m_Yres / 25.4;
    // Separate radii keep the disc round in millimetres when the resolutions differ.
    const double rx = rMm * m_Xres / 25.4, ry = rMm * m_Yres / 25.4;
    const uint32_t y0 = Clip(cy - ry, m_Sheet.length), y1 = Clip(cy + ry + 1, m_Sheet.length);
    for (uint32_t y = y0; y < y1; ++y) {
      const double dy = (y + 0.5 - cy) / ry;
      if (dy * dy > 1) continue;
      // With cx 10 and half 2 the span is 8 to 12, exclusive: centres 8.5 to 11.5.
      const double half = rx * std::sqrt(1 - dy * dy);
      // The pixels whose centres lie within it.
      Fill(Clip(cx - half + 0.5, m_Sheet.width), y, Clip(cx + half + 0.5, m_Sheet.width), y + 1, c, cover);
    }
  }
  // Does not check y, which must be below the sheet's length.
  uint8_t* Row(uint32_t y) { return m_Sheet.rgba.data() + 4 * size_t{m_Sheet.width} * y; }
  uint32_t Xres() const { return m_Xres; }
  uint32_t Yres() const { return m_Yres; }
  Sheet& Target() { return m_Sheet; }

 private:
  static uint32_t Clip(double px, uint32_t limit) {
    // Clamped before the cast, since converting a negative double to unsigned is undefined.
    return static_cast<uint32_t>(std::clamp(std::floor(px), 0.0, static_cast<double>(limit)));
  }
  // Adding 0.5 before the floor rounds to the nearest edge.
  static uint32_t ToPixels(double mm, uint32_t res, uint32_t limit) { return Clip(mm * res / 25.4 + 0.5, limit); }

  Sheet& m_Sheet;
  uint32_t m_Xres, m_Yres;
};

}  // namespace m470sim::pages
