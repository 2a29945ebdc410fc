// Pixels between surfaces: each raster operation against a plain loop, stretching, DIBs of every
// depth both ways up, hostile DIB headers, alpha blending arithmetic, colour keys, PNG files.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/ui/GdiTestSupport.h"

namespace {

using namespace gditest;

// Runs GDI copy, stretch, blend, DIB, icon and PNG calls on tiny surfaces and compares single
// pixels with values worked out separately. Noise gives every position a repeatable opaque colour
// that depends on x, y and a seed, so a copy shifted by a pixel or taken from the wrong surface
// shows up. FillNoise spreads it over a Canvas, MakeDib and Put build device-independent bitmaps
// in memory, and the raster operation table supplies a plain formula for each operation.
uint32_t Noise(int x, int y, int seed) {
  uint32_t v = uint32_t(x * 73856093 ^ y * 19349663 ^ seed * 83492791);
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return 0xFF000000u | (v & 0xFFFFFF);
}

// The stride is in bytes and pixels are 32 bits wide, so it is divided by 4 to step between rows;
// using the width instead would go wrong if rows were padded.
void FillNoise(Canvas& c, int seed) {
  PixelView v = c.View();
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) v.pixels[y * (v.stride / 4) + x] = Noise(x, y, seed);
}

// The reference function receives the old destination pixel and the source pixel as 0xAARRGGBB and
// returns what the blit must leave.
struct RopCase {
  DWORD rop;
  const char* name;
  uint32_t (*reference)(uint32_t d, uint32_t s);
};
// The masks keep the alpha byte out of the operation: SRCINVERT and SRCPAINT clear the source's
// alpha, SRCAND sets it to FF, and in each case the destination's alpha survives. PATCOPY expects
// 0xFF123456, the brush the test selects, with red in the higher byte.
const RopCase kRops[] = {
    {.rop = SRCCOPY, .name = "SRCCOPY", .reference = [](uint32_t, uint32_t s) { return s; }},
    {.rop = SRCINVERT, .name = "SRCINVERT", .reference = [](uint32_t d, uint32_t s) { return d ^ (s & 0xFFFFFF); }},
    {.rop = SRCAND, .name = "SRCAND", .reference = [](uint32_t d, uint32_t s) { return d & (s | 0xFF000000u); }},
    {.rop = SRCPAINT, .name = "SRCPAINT", .reference = [](uint32_t d, uint32_t s) { return d | (s & 0xFFFFFF); }},
    {.rop = DSTINVERT, .name = "DSTINVERT", .reference = [](uint32_t d, uint32_t) { return d ^ 0xFFFFFF; }},
    {.rop = BLACKNESS, .name = "BLACKNESS", .reference = [](uint32_t, uint32_t) { return 0xFF000000u; }},
    {.rop = WHITENESS, .name = "WHITENESS", .reference = [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }},
    {.rop = PATCOPY, .name = "PATCOPY", .reference = [](uint32_t, uint32_t) { return 0xFF123456u; }},
};

TEST(GdiBlit, EachRasterOperationMatchesAPlainLoop) {
  for (const RopCase& rc : kRops) {
    Canvas src(16, 12), dst(20, 14);
    FillNoise(src, 1);
    // A second seed makes the destination differ from the source; with equal pixels a blit that
    // did nothing could pass SRCCOPY.
    FillNoise(dst, 2);
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    HGDIOBJ old = SelectObject(dst.dc(), brush);
    // The old pixels must be saved before the blit, since most operations depend on them. They are
    // taken as one run of 20 * 14 values, which relies on rows without padding.
    std::vector<uint32_t> before(dst.View().pixels, dst.View().pixels + 20 * 14);
    ASSERT_TRUE(BitBlt(dst.dc(), 3, 2, 10, 8, src.dc(), 4, 1, rc.rop)) << rc.name;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool inside = x >= 3 && x < 13 && y >= 2 && y < 10;
        const uint32_t d = before[y * 20 + x];
        // The blit maps destination (3,2) to source (4,1), so (5,4) is checked against source
        // (6,3). Pixels outside the 10 by 8 rectangle must be unchanged.
        const uint32_t expected = inside ? rc.reference(d, src.Raw(x - 3 + 4, y - 2 + 1)) : d;
        ASSERT_EQ(dst.Raw(x, y), expected) << rc.name << " at " << x << "," << y;
      }
    // The old brush goes back first, because an object still selected into a device context must
    // not be deleted.
    SelectObject(dst.dc(), old);
    DeleteObject(brush);
  }
}

TEST(GdiBlit, OverlappingBlitWithinOneBitmapReadsTheOldPixels) {
  Canvas c(10, 10);
  FillNoise(c, 3);
  std::vector<uint32_t> before(c.View().pixels, c.View().pixels + 100);
  // Source 0 to 5 and destination 2 to 7 overlap in both directions. A simple forward copy would
  // fill (4,4) from (2,2) after that pixel had already been overwritten.
  BitBlt(c.dc(), 2, 2, 6, 6, c.dc(), 0, 0, SRCCOPY);
  for (int y = 2; y < 8; ++y)
    for (int x = 2; x < 8; ++x) ASSERT_EQ(c.Raw(x, y), before[(y - 2) * 10 + x - 2]);
}

TEST(GdiBlit, BlitHonoursViewportAndClipOfBoth) {
  Canvas src(8, 8), dst(8, 8);
  FillNoise(src, 4);
  SetViewportOrgEx(src.dc(), 1, 1, nullptr);
  SetViewportOrgEx(dst.dc(), 2, 0, nullptr);
  // Set after the viewport origin because the rectangle is given in logical coordinates: 0 to 2
  // becomes pixels 2 to 4.
  IntersectClipRect(dst.dc(), 0, 0, 2, 2);  // pixels (2,0)-(4,2)
  BitBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, SRCCOPY);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 4 && y < 2;
      // Both origins count: destination pixel (2,0) shows source pixel (1,1), and (3,1) shows
      // (2,2). Everything else keeps the white of a new canvas.
      ASSERT_EQ(dst.Raw(x, y), inside ? src.Raw(x - 2 + 1, y + 1) : 0xFFFFFFFFu) << x << "," << y;
    }
}

TEST(GdiBlit, StretchDoublesAndMirrors) {
  Canvas src(2, 2), dst(4, 4);
  SetPixel(src.dc(), 0, 0, RGB(255, 0, 0));
  SetPixel(src.dc(), 1, 0, RGB(0, 255, 0));
  SetPixel(src.dc(), 0, 1, RGB(0, 0, 255));
  SetPixel(src.dc(), 1, 1, RGB(0, 0, 0));
  // Each source pixel covers a block of 2 by 2, so (1,1) still belongs to source (0,0) and (2,1)
  // already to (1,0).
  StretchBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(dst.At(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(2, 1), RGB(0, 255, 0));
  EXPECT_EQ(dst.At(1, 2), RGB(0, 0, 255));
  EXPECT_EQ(dst.At(3, 3), RGB(0, 0, 0));
  // A negative width mirrors: the destination runs from x + width to x.
  StretchBlt(dst.dc(), 4, 0, -4, 4, src.dc(), 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(dst.At(3, 0), RGB(255, 0, 0));
}

TEST(GdiBlit, MonochromeSourceTakesTextAndBackgroundColours) {
  const uint8_t bits[] = {0xA0, 0x00, 0x50, 0x00};  // rows of 4 pixels, padded to 16 bits: 1010 / 0101
  HBITMAP mono = CreateBitmap(4, 2, 1, 1, bits);
  ASSERT_NE(mono, nullptr);
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mdc, mono);
  Canvas dst(4, 2);
  SetTextColor(dst.dc(), RGB(255, 0, 0));
  SetBkColor(dst.dc(), RGB(0, 0, 255));
  BitBlt(dst.dc(), 0, 0, 4, 2, mdc, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), RGB(0, 0, 255));  // a set bit is white: the background colour
  // A clear bit takes the destination's text colour, red. The second row, 0101, swaps the pattern,
  // so (1,1) is blue.
  EXPECT_EQ(dst.At(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(1, 1), RGB(0, 0, 255));
  SelectObject(mdc, old);
  DeleteDC(mdc);
  DeleteObject(mono);
}

// A DIB with its colour table, built byte by byte.
struct Dib {
  std::vector<uint8_t> header;
  std::vector<uint8_t> bits;
  // Points into header, with the colour table directly behind the fixed part. The pointer is valid
  // only while that vector is neither resized nor destroyed.
  BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(header.data()); }
};

// A negative height marks a DIB stored from the top row down, so the size of the bits uses its
// absolute value.
Dib MakeDib(int width, int height, int bpp, const std::vector<RGBQUAD>& table) {
  Dib d;
  d.header.resize(sizeof(BITMAPINFOHEADER) + table.size() * sizeof(RGBQUAD));
  BITMAPINFOHEADER h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = WORD(bpp);
  h.biClrUsed = DWORD(table.size());
  std::memcpy(d.header.data(), &h, sizeof h);
  if (!table.empty()) std::memcpy(d.header.data() + sizeof h, table.data(), table.size() * sizeof(RGBQUAD));
  // Rows are rounded up to a multiple of 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32
  // = 3 words, so 12 bytes.
  const size_t stride = (size_t(width) * bpp + 31) / 32 * 4;
  d.bits.assign(stride * size_t(std::abs(height)), 0);
  return d;
}

// Sets pixel (x, row) of a DIB's stored row `row` to value v (an index or a BGR triple).
void Put(Dib& d, int bpp, int width, int row, int x, uint32_t v) {
  const size_t stride = (size_t(width) * bpp + 31) / 32 * 4;
  uint8_t* r = d.bits.data() + stride * size_t(row);
  switch (bpp) {
    // The leftmost pixel sits in the highest bits, so x = 2 is shifted by 5. The depths below 8
    // are OR-ed in, which works only because MakeDib zeroed the bits and each pixel is written
    // once.
    case 1: r[x / 8] |= uint8_t(v << (7 - x % 8)); break;
    case 2: r[x / 4] |= uint8_t(v << (6 - 2 * (x % 4))); break;
    // The even pixel of a pair goes into the high half of the byte and the odd one into the low
    // half.
    case 4: r[x / 2] |= uint8_t(x % 2 ? v : v << 4); break;
    case 8: r[x] = uint8_t(v); break;
    // Lowest byte first, so red, 0xFF0000, is stored as 00 00 FF: blue, green, red.
    case 24: r[x * 3] = uint8_t(v); r[x * 3 + 1] = uint8_t(v >> 8); r[x * 3 + 2] = uint8_t(v >> 16); break;
    case 32: std::memcpy(r + x * 4, &v, 4); break;
  }
}

TEST(GdiBlit, DibsOfEveryDepthDecodeBothWaysUp) {
  const std::vector<RGBQUAD> table = {{.rgbBlue = 0, .rgbGreen = 0, .rgbRed = 0},
                                      {.rgbBlue = 0, .rgbGreen = 0, .rgbRed = 255},
                                      {.rgbBlue = 0, .rgbGreen = 255, .rgbRed = 0},
                                      {.rgbBlue = 255, .rgbGreen = 0, .rgbRed = 0}};
  // The image: top row red, green, blue; bottom row black, red, green.
  const COLORREF image[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                                {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0)}};
  const uint32_t index[2][3] = {{1, 2, 3}, {0, 1, 2}};
  for (int bpp : {1, 2, 4, 8, 24, 32})
    for (bool topDown : {false, true}) {
      const bool indexed = bpp <= 8;
      // One bit can address two entries, so that depth gets only black and red; 24 and 32 bits
      // carry their colour directly and need no table.
      std::vector<RGBQUAD> t = bpp == 1 ? std::vector<RGBQUAD>{table[0], table[1]} : indexed ? table
                                                                                            : std::vector<RGBQUAD>{};
      Dib d = MakeDib(3, topDown ? -2 : 2, bpp, t);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
          // In a bottom-up DIB the picture's top row, y = 0, is stored last, as row 1.
          const int stored = topDown ? y : 1 - y;
          const COLORREF c = image[y][x];
          uint32_t v = indexed ? index[y][x] : (uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c));
          // Indexes 2 and 3 do not fit into one bit and become 0. That is why black is expected
          // wherever the index is not 1.
          if (bpp == 1) v = v == 1 ? 1 : 0;
          Put(d, bpp, 3, stored, x, v);
        }
      Canvas c(3, 2);
      ASSERT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 3, 2, 0, 0, 0, 2, d.bits.data(), d.info(), DIB_RGB_COLORS), 2)
          << bpp << " " << topDown;
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
          COLORREF want = image[y][x];
          if (bpp == 1 && index[y][x] != 1) want = RGB(0, 0, 0);
          EXPECT_EQ(c.At(x, y), want) << bpp << (topDown ? " top-down " : " bottom-up ") << x << "," << y;
        }
      // Stretched to twice the size, the same picture.
      Canvas big(6, 4);
      // The result counts the source's scan lines, so it is 2 although 4 rows are drawn.
      ASSERT_EQ(StretchDIBits(big.dc(), 0, 0, 6, 4, 0, 0, 3, 2, d.bits.data(), d.info(), DIB_RGB_COLORS, SRCCOPY), 2);
      // Compares with the unstretched drawing at half the coordinates: (5,3) must equal (2,1).
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(big.At(x, y), c.At(x / 2, y / 2)) << bpp << " stretched " << x << "," << y;
    }
}

TEST(GdiBlit, BadDibHeadersFailWithoutReading) {
  Canvas c(4, 4);
  const uint8_t bits[64] = {};
  const auto header = [](LONG w, LONG h, WORD bpp) {
    BITMAPINFO i;
    i.bmiHeader.biWidth = w;
    i.bmiHeader.biHeight = h;
    i.bmiHeader.biBitCount = bpp;
    return i;
  };
  struct Bad {
    const char* what;
    BITMAPINFO info;
  };
  std::vector<Bad> cases = {
      {"zero width", header(0, 2, 32)},          {"negative width", header(-4, 2, 32)},
      {"zero height", header(2, 0, 32)},         {"odd depth", header(2, 2, 7)},
      {"huge", header(1 << 20, 1 << 20, 32)},    {"too many colours", header(2, 2, 8)},
      {"compressed", header(2, 2, 8)},           {"short header", header(2, 2, 32)},
  };
  // These indexes follow the order of the list above, so a case inserted before them would shift
  // the changes to the wrong entries. 257 is one more than 8 bits can address.
  cases[5].info.bmiHeader.biClrUsed = 257;
  cases[6].info.bmiHeader.biCompression = 1;  // BI_RLE8
  // Smaller than the 40 bytes of a BITMAPINFOHEADER.
  cases[7].info.bmiHeader.biSize = 12;
  for (Bad& b : cases) {
    EXPECT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 2, 2, 0, 0, 0, 2, bits, &b.info, DIB_RGB_COLORS), 0) << b.what;
    EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 2, 2, 0, 0, 2, 2, bits, &b.info, DIB_RGB_COLORS, SRCCOPY), 0) << b.what;
  }
  // More scan lines than the image has: refused rather than read past the bits.
  BITMAPINFO ok = header(2, 2, 32);
  EXPECT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 2, 2, 0, 0, 0, 3, bits, &ok, DIB_RGB_COLORS), 0);
  EXPECT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 2, 2, 0, 0, 2, 1, bits, &ok, DIB_RGB_COLORS), 0);
  EXPECT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 2, 2, 0, 0, 0, 2, nullptr, &ok, DIB_RGB_COLORS), 0);
  // A source rectangle past the image only draws what is there.
  EXPECT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 50, 2, 0, 0, 0, 2, bits, &ok, DIB_RGB_COLORS), 2);
  // The request was 50 wide but the image only 2, so column 2 keeps the canvas white while column
  // 1 turns black from the zero bits.
  EXPECT_EQ(c.At(2, 1), RGB(255, 255, 255));
  EXPECT_EQ(c.At(1, 1), RGB(0, 0, 0));
}

TEST(GdiBlit, AlphaBlendArithmetic) {
  // Constant alpha: Dst = Src * a + Dst * (1 - a).
  Canvas src(2, 1, RGB(200, 100, 0)), dst(2, 1, RGB(100, 100, 200));
  // 128 of 255 is just over one half. Green is 100 on both sides and stays 100; blue falls from
  // 200 to 200 * 127 / 255 = 99.6, rounded to 100.
  BLENDFUNCTION half{.BlendOp = AC_SRC_OVER, .BlendFlags = 0, .SourceConstantAlpha = 128, .AlphaFormat = 0};
  ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 2, 1, half));
  // 200*128/255 + 100*127/255 = 100.4 + 49.8
  EXPECT_EQ(dst.At(0, 0), RGB(150, 100, 100));
  // Per-pixel premultiplied alpha: a half-transparent pure red over blue.
  const uint32_t premultiplied[2] = {0x80800000u, 0x00000000u};
  HBITMAP bm = CreateBitmapFromBgra(2, 1, premultiplied);
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mdc, bm);
  Canvas blue(2, 1, RGB(0, 0, 255));
  // A constant alpha of 255 adds no fading, so the result depends on each pixel's own alpha alone.
  BLENDFUNCTION perPixel{.BlendOp = AC_SRC_OVER, .BlendFlags = 0, .SourceConstantAlpha = 255, .AlphaFormat = AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(blue.dc(), 0, 0, 2, 1, mdc, 0, 0, 2, 1, perPixel));
  EXPECT_EQ(blue.At(0, 0), RGB(128, 0, 127));  // 128 + 0; 255 * 127/255
  EXPECT_EQ(blue.At(1, 0), RGB(0, 0, 255));    // fully transparent: unchanged
  // A source rectangle outside the source fails.
  EXPECT_FALSE(AlphaBlend(blue.dc(), 0, 0, 2, 1, mdc, 1, 0, 2, 1, perPixel));
  SelectObject(mdc, old);
  DeleteDC(mdc);
  DeleteObject(bm);
}

TEST(GdiBlit, TransparentBltSkipsTheKeyColour) {
  Canvas src(3, 1, RGB(255, 0, 255)), dst(3, 1, RGB(1, 2, 3));
  SetPixel(src.dc(), 1, 0, RGB(9, 9, 9));
  // The outer two pixels have the key colour and leave the destination as it was; only the middle
  // one is copied.
  ASSERT_TRUE(TransparentBlt(dst.dc(), 0, 0, 3, 1, src.dc(), 0, 0, 3, 1, RGB(255, 0, 255)));
  EXPECT_EQ(dst.At(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(dst.At(1, 0), RGB(9, 9, 9));
  EXPECT_EQ(dst.At(2, 0), RGB(1, 2, 3));
}

TEST(GdiBlit, BottomUpDibSectionIsDrawnTheRightWayUp) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 2;  // bottom-up
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  // The memory belongs to the bitmap, so p may be used only until DeleteObject. With 2 pixels per
  // row, p[2] starts the second stored row.
  auto* p = static_cast<uint32_t*>(bits);
  p[0] = p[1] = 0xFF0000FFu;  // the bottom row, blue
  p[2] = p[3] = 0xFFFF0000u;  // the top row, red
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mdc, dib);
  Canvas dst(2, 2);
  BitBlt(dst.dc(), 0, 0, 2, 2, mdc, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(0, 1), RGB(0, 0, 255));
  // Drawing on it keeps the caller's row order.
  SetPixel(mdc, 0, 0, RGB(0, 255, 0));
  // Device (0,0) is the top left, which in bottom-up storage is the first pixel of the last row,
  // p[2].
  EXPECT_EQ(p[2], 0xFF00FF00u);
  SelectObject(mdc, old);
  DeleteDC(mdc);
  DeleteObject(dib);
}

TEST(GdiBlit, IconsDrawWithTheirAlpha) {
  // Colours here are not multiplied by alpha: 0x800000FF is full blue at alpha 128 and over black
  // gives 255 * 128 / 255 = 128.
  const uint32_t straight[4] = {0xFFFF0000u, 0x00000000u, 0x800000FFu, 0xFF00FF00u};
  HICON icon = CreateIconFromBgra(2, 2, straight, 0, 0);
  ASSERT_NE(icon, nullptr);
  SIZE s;
  EXPECT_TRUE(GetIconSize(icon, &s));
  EXPECT_EQ(s.cx, 2);
  Canvas c(4, 4, RGB(0, 0, 0));
  // Width and height of 0 mean the icon's own size, so its four pixels land at (1,1) to (2,2).
  EXPECT_TRUE(DrawIconEx(c.dc(), 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(c.At(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(c.At(2, 1), RGB(0, 0, 0));
  EXPECT_EQ(c.At(1, 2), RGB(0, 0, 128));
  EXPECT_EQ(c.At(2, 2), RGB(0, 255, 0));
  EXPECT_TRUE(DestroyIcon(icon));
  // After DestroyIcon the handle must be recognised as dead, and drawing must fail instead of
  // using it.
  EXPECT_FALSE(DrawIconEx(c.dc(), 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
}

TEST(GdiBlit, PngFilesHoldThePixels) {
  const std::string dir = testing::TempDir();
  Canvas c(3, 2);
  SetPixel(c.dc(), 0, 0, RGB(10, 20, 30));
  SetPixel(c.dc(), 2, 1, RGB(200, 100, 50));
  const std::string path = dir + "/gdi-view.png";
  ASSERT_TRUE(WritePixelsPng(c.View(), path.c_str()));
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPngPixels(path.c_str(), &px, &w, &h));
  ASSERT_EQ(w, 3);
  ASSERT_EQ(h, 2);
  // 10, 20, 30 in hexadecimal are 0A, 14, 1E. The other pixel is in row 1, column 2, at index 1 *
  // 3 + 2 = 5.
  EXPECT_EQ(px[0], 0xFF0A141Eu);
  EXPECT_EQ(px[1 * 3 + 2], 0xFFC86432u);
  EXPECT_EQ(px[1], 0xFFFFFFFFu);
  // A bitmap with alpha keeps it.
  const uint32_t pre[1] = {0x80400000u};
  HBITMAP bm = CreateBitmapFromBgra(1, 1, pre);
  const std::string alpha = dir + "/gdi-alpha.png";
  ASSERT_TRUE(WriteBitmapPng(bm, alpha.c_str()));
  ASSERT_TRUE(ReadPngPixels(alpha.c_str(), &px, &w, &h));
  // The value comes back unchanged, with red 0x40 still premultiplied by alpha 0x80.
  EXPECT_EQ(px[0], 0x80400000u);
  EXPECT_FALSE(ReadPngPixels((dir + "/none.png").c_str(), &px, &w, &h));
  DeleteObject(bm);
  // The handle was deleted a line earlier, so writing must fail; this leaves the existing file to
  // be removed below.
  EXPECT_FALSE(WriteBitmapPng(bm, alpha.c_str()));
  EXPECT_FALSE(WritePixelsPng(c.View(), (dir + "/no/such/dir/x.png").c_str()));
  std::filesystem::remove(path);
  std::filesystem::remove(alpha);
}

}  // namespace

namespace {

using namespace gditest;

TEST(GdiBlit, ExtremeSourceRectanglesCopyNothingAndNeverOverflow) {
  Canvas src(4, 4), dst(4, 4);
  // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
  // Adding such origins and sizes as plain ints, big + big for instance, would overflow.
  const int big = 0x7FFFFFFF, small = -0x7FFFFFFF - 1;
  EXPECT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 4, src.dc(), small, big, big, small, SRCCOPY));
  EXPECT_TRUE(TransparentBlt(dst.dc(), 0, 0, 4, 4, src.dc(), big, big, big, big, 0));
  BLENDFUNCTION b{.BlendOp = AC_SRC_OVER, .BlendFlags = 0, .SourceConstantAlpha = 10, .AlphaFormat = 0};
  // A source outside the bitmap is an error for AlphaBlend, while StretchBlt and TransparentBlt
  // succeed and draw nothing.
  EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 4, 4, src.dc(), big, big, big, big, b));
  BITMAPINFO info;
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biBitCount = 32;
  const uint32_t bits[4] = {};
  // Still reports both scan lines although the source origin is far outside the image and no pixel
  // is drawn.
  EXPECT_EQ(SetDIBitsToDevice(dst.dc(), 0, 0, 2, 2, big, small, 0, 2, bits, &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(StretchDIBits(dst.dc(), 0, 0, 4, 4, small, big, small, big, bits, &info, DIB_RGB_COLORS, SRCCOPY), 1 << 21);
  // The DIB bits are all zero, so a pixel copied from them would be black and would be counted
  // here.
  EXPECT_EQ(dst.CountNot(RGB(255, 255, 255)), 0);
}

}  // namespace
