#pragma once
// Text set in the window system's fonts (the DejaVu faces, through its own fontconfig set-up) on an
// 8-bit coverage plane the caller owns: one byte a pixel, rows `stride` bytes apart, glyphs
// anti-aliased in grey levels, laid out in points and scaled to the plane's pixels. Drawn by the
// painting library, which the first plane loads.

#include <cstdint>
#include <string_view>

namespace platform::ui {

namespace gdi {
struct PlaneState;
}

class TextPlane {
 public:
  // The row length a plane `width` pixels wide must have; 0 for a width no plane can have. Throws
  // std::runtime_error, as the constructor does, when there is no painting library.
  static int Stride(int width);
  // xScale, yScale: pixels per point across and down. Throws std::runtime_error with a sentence for
  // a person when there is no painting library or it cannot draw on the plane.
  TextPlane(uint8_t* bytes, int width, int height, int stride, double xScale, double yScale);
  ~TextPlane();
  TextPlane(const TextPlane&) = delete;
  TextPlane& operator=(const TextPlane&) = delete;

  // Lays the text out at (x, y) in `font` (a Pango font name such as "DejaVu Sans 10"), wrapped at
  // words to `width`, and draws it when it ends at or above `limit`; returns the height it takes,
  // drawn or not. All in points.
  double Block(std::string_view text, const char* font, double x, double y, double width, double limit);
  // A filled rectangle, in points.
  void Rule(double x, double y, double width, double height);
  // Everything drawn so far is in the plane's bytes.
  void Flush();

 private:
  gdi::PlaneState* m_State = nullptr;
};

}  // namespace platform::ui
