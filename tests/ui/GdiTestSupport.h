#pragma once
// A memory DC on a fresh bitmap, for pixel checks of the DC.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/SurfaceDc.h"

namespace gditest {

using namespace platform;
using namespace platform::ui;

// A memory DC with a width x height bitmap, white.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255)) : m_Width(width), m_Height(height) {
    m_Dc = CreateCompatibleDC(nullptr);
    m_Bitmap = CreateCompatibleBitmap(m_Dc, width, height);
    m_Old = SelectObject(m_Dc, m_Bitmap);
    Clear(fill);
  }
  ~Canvas() {
    SelectObject(m_Dc, m_Old);
    DeleteObject(m_Bitmap);
    DeleteDC(m_Dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return m_Dc; }
  HBITMAP bitmap() const { return m_Bitmap; }
  int width() const { return m_Width; }
  int height() const { return m_Height; }

  void Clear(COLORREF colour) {
    PixelView v = View();
    for (int y = 0; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x) v.pixels[y * (v.stride / 4) + x] = Pixel(colour);
  }
  COLORREF At(int x, int y) const {
    PixelView v = View();
    const uint32_t p = v.pixels[y * (v.stride / 4) + x];
    return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p));
  }
  uint32_t Raw(int x, int y) const {
    PixelView v = View();
    return v.pixels[y * (v.stride / 4) + x];
  }
  PixelView View() const {
    PixelView v;
    GetBitmapView(m_Bitmap, &v);
    return v;
  }
  // The pixels as text, one character per pixel: '#' where the colour is `ink`, '.' elsewhere.
  std::string Picture(COLORREF ink, int x0, int y0, int x1, int y1) const {
    std::string s;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) s += At(x, y) == ink ? '#' : '.';
      s += '\n';
    }
    return s;
  }
  // How many pixels differ from a colour.
  int CountNot(COLORREF colour) const {
    int n = 0;
    for (int y = 0; y < m_Height; ++y)
      for (int x = 0; x < m_Width; ++x) n += At(x, y) != colour;
    return n;
  }
  // The box around every pixel not of the colour; empty when there is none.
  RECT InkBox(COLORREF background) const {
    RECT box{m_Width, m_Height, 0, 0};
    for (int y = 0; y < m_Height; ++y)
      for (int x = 0; x < m_Width; ++x)
        if (At(x, y) != background) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }

  static uint32_t Pixel(COLORREF c) {
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
  }

 private:
  int m_Width;
  int m_Height;
  HDC m_Dc = nullptr;
  HBITMAP m_Bitmap = nullptr;
  HGDIOBJ m_Old = nullptr;
};

}  // namespace gditest
