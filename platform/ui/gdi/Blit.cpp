// Pixels between surfaces: blits with raster operations, stretching (nearest pixel), DIBs from
// outside, alpha blending and colour-keyed copies. Every operation gathers a row of source pixels,
// then combines it with the destination row word by word.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/gdi/Dib.h"
#include "platform/ui/gdi/GdiTable.h"

namespace platform::ui::gdi {

namespace {

// Source pixels in the coordinates of their surface: pixel (x, y) is at pixels[(y - top) * stride + x - left].
struct Source {
  // Points either into the surface itself or into this object's own `copy`. Copying a filled
  // Source would leave the new pointer aimed at the old object's buffer.
  const uint32_t* pixels = nullptr;
  RECT bounds;  // where the pixels are
  // Counted in pixels, not bytes: a view's byte stride is divided by 4 before it lands here.
  size_t stride = 0;
  bool monochrome = false;
  COLORREF bkColour = 0xFFFFFF;  // a colour source's background, for copies to monochrome
  std::vector<uint32_t> copy;    // when the pixels had to be copied or decoded
  // There is no range check, so callers test `bounds` first. With left 10, top 5 and stride 20,
  // pixel (12, 6) is index 1 * 20 + 2 = 22.
  uint32_t At(int x, int y) const { return pixels[size_t(y - bounds.top) * stride + size_t(x - bounds.left)]; }
};

// A source DC's pixels; copied when they are the destination's too, so overlapping blits read the
// pixels as they were.
bool SourceOf(Dc& src, Dc& dst, Source* source, POINT* offset) {
  Target t;
  if (!TargetOf(src, &t)) return false;
  *offset = POINT{t.origin.x + src.state.viewport.x, t.origin.y + src.state.viewport.y};
  // The bounds are the whole surface; the source DC's clip does not limit what may be read.
  source->bounds = RECT{0, 0, t.view.width, t.view.height};
  source->stride = size_t(t.view.stride / 4);
  source->pixels = t.view.pixels;
  source->bkColour = src.state.bkColour;
  // Only a memory DC has a bitmap to ask; a view DC's pixels count as colour.
  if (src.memory) {
    Bitmap* b = GetBitmap(src.state.bitmap);
    source->monochrome = b != nullptr && b->monochrome;
  }
  Target d;
  if (TargetOf(dst, &d) && d.view.pixels == t.view.pixels) {
    // The whole surface is copied, not just the rectangle in use, so bounds, stride and offset
    // stay valid for the copy.
    source->copy.assign(t.view.pixels, t.view.pixels + size_t(t.view.height) * source->stride);
    source->pixels = source->copy.data();
  }
  // A bottom-up DIB section is upright only while `t` lives; keep a copy.
  if (src.memory && t.upright != nullptr && source->copy.empty()) {
    // When the shared-surface branch above already made a copy, it holds the upright pixels and
    // this step is skipped.
    Bitmap* b = GetBitmap(src.state.bitmap);
    if (b != nullptr && b->bottomUp) {
      source->copy.assign(t.view.pixels, t.view.pixels + size_t(t.view.height) * source->stride);
      source->pixels = source->copy.data();
    }
  }
  return true;
}

enum class Op { Copy, Paint, And, Invert, Blend, Keyed };

// A destination rectangle (logical) drawn from a source rectangle (source pixels), each pixel from
// the nearest source pixel; negative sizes mirror. fn(dstRow, srcRow, count) combines a row.
template <class Fn>
void Transfer(Dc& dst, int x, int y, int w, int h, const Source& src, double sx, double sy, double sw, double sh,
              Fn&& fn) {
  // Nothing is drawn for an empty rectangle on either side, and aw and ah are thereby never zero
  // in the divisions below.
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return;
  Target t;
  if (!TargetOf(dst, &t)) return;
  const bool mono = dst.memory && GetBitmap(dst.state.bitmap) != nullptr && GetBitmap(dst.state.bitmap)->monochrome;
  // Mirroring needs the signs to differ; a width negative on both sides cancels out and copies
  // straight.
  const bool flipX = (w < 0) != (sw < 0);
  const bool flipY = (h < 0) != (sh < 0);
  // The absolute value is taken in 64 bits because negating INT_MIN would overflow an int; kFar
  // then caps the size.
  const int aw = int(std::min<int64_t>(std::abs(int64_t(w)), kFar)), ah = int(std::min<int64_t>(std::abs(int64_t(h)), kFar));
  const double asw = std::abs(sw), ash = std::abs(sh);
  // A negative extent runs leftwards or upwards from its start, so the low edge is start plus
  // extent: sx = 10 with sw = -4 covers 6 to 10.
  const double sx0 = sw < 0 ? sx + sw : sx, sy0 = sh < 0 ? sy + sh : sy;
  // The destination moves from logical to surface coordinates by the target's origin plus the
  // viewport. A negative width puts the left edge at x - aw.
  const int dx0 = Clamped((w < 0 ? int64_t(x) - aw : int64_t(x)) + t.origin.x + dst.state.viewport.x);
  const int dy0 = Clamped((h < 0 ? int64_t(y) - ah : int64_t(y)) + t.origin.y + dst.state.viewport.y);
  const RECT area = RectOf(dx0, dy0, int64_t(dx0) + aw, int64_t(dy0) + ah);
  std::vector<uint32_t> row;
  std::vector<uint8_t> present;
  // Each clip rectangle is combined separately, so they must not overlap: an inverting blit would
  // otherwise hit a shared pixel twice and undo itself.
  for (const RECT& clip : t.clip) {
    const RECT r = Intersect(clip, area);
    if (IsEmpty(r)) continue;
    const int n = r.right - r.left;
    row.resize(size_t(n));
    present.resize(size_t(n));
    for (int py = r.top; py < r.bottom; ++py) {
      // When flipped, destination rows count from the far end: with ah = 4 the first row takes j =
      // 3.
      const int j = flipY ? ah - 1 - (py - dy0) : py - dy0;
      // Samples at the centre of the destination pixel. Stretching 2 source rows over 4 gives
      // 0.25, 0.75, 1.25 and 1.75, so rows 0, 0, 1, 1.
      const double fy = std::floor(sy0 + (double(j) + 0.5) * ash / ah);
      // Tested while still a double, so a value too large for an int is never converted. Rows
      // outside the source leave the destination as it was.
      if (fy < src.bounds.top || fy >= src.bounds.bottom) continue;
      const int syy = int(fy);
      bool any = false;
      for (int px = r.left; px < r.right; ++px) {
        const int i = flipX ? aw - 1 - (px - dx0) : px - dx0;
        const double fx = std::floor(sx0 + (double(i) + 0.5) * asw / aw);
        const bool in = fx >= src.bounds.left && fx < src.bounds.right;
        const int sxx = in ? int(fx) : 0;
        // Marks which entries of `row` hold a real source pixel; the combining function must leave
        // the others alone, since their value here is only a filler 0.
        present[size_t(px - r.left)] = in;
        any |= in;
        uint32_t p = in ? src.At(sxx, syy) : 0;
        // From monochrome to colour, set pixels become the destination's background colour and
        // clear ones its text colour. From colour to monochrome, pixels equal to the source's
        // background turn white and the rest black, ignoring alpha. Surfaces of the same kind copy
        // unchanged.
        if (in && src.monochrome && !mono)
          p = PixelOf((p & 0xFFFFFF) ? dst.state.bkColour : dst.state.textColour);
        else if (in && mono && !src.monochrome)
          p = (p & 0xFFFFFF) == (PixelOf(src.bkColour) & 0xFFFFFF) ? 0xFFFFFFFFu : 0xFF000000u;
        row[size_t(px - r.left)] = p;
      }
      if (!any) continue;
      // Starts at the clipped left edge, so index 0 of out, row and present all mean column
      // r.left.
      uint32_t* out = t.view.pixels + size_t(py) * (t.view.stride / 4) + r.left;
      fn(out, row.data(), present.data(), n);
    }
  }
  // Windows are opaque: whatever alpha a source had, a window's pixels keep theirs at full.
  if (!dst.memory)
    for (const RECT& clip : t.clip) {
      // This runs over the whole clipped rectangle, including pixels the source did not reach.
      const RECT r = Intersect(clip, area);
      for (int py = r.top; py < r.bottom; ++py) {
        uint32_t* out = t.view.pixels + size_t(py) * (t.view.stride / 4);
        for (int px = r.left; px < r.right; ++px) out[px] |= 0xFF000000u;
      }
    }
}

// Accepts just the raster operations that Combine can carry out; for others it returns false with
// *op unset, and the callers report a bad parameter.
bool RopOp(DWORD rop, Op* op) {
  switch (rop) {
    case SRCCOPY: *op = Op::Copy; return true;
    case SRCPAINT: *op = Op::Paint; return true;
    case SRCAND: *op = Op::And; return true;
    case SRCINVERT: *op = Op::Invert; return true;
    default: return false;
  }
}

// Copy takes the source's alpha along, while the other three operations change colour bits and
// keep the destination's alpha byte.
void Combine(Op op, uint32_t* d, const uint32_t* s, const uint8_t* present, int n) {
  constexpr uint32_t kRgb = 0x00FFFFFFu;
  switch (op) {
    case Op::Copy:
      for (int i = 0; i < n; ++i)
        if (present[i]) d[i] = s[i];
      break;
    case Op::Paint:
      for (int i = 0; i < n; ++i)
        if (present[i]) d[i] |= s[i] & kRgb;
      break;
    case Op::And:
      // Filling the source's top byte with ones makes the AND leave the destination's alpha
      // unchanged.
      for (int i = 0; i < n; ++i)
        if (present[i]) d[i] &= s[i] | ~kRgb;
      break;
    case Op::Invert:
      for (int i = 0; i < n; ++i)
        if (present[i]) d[i] ^= s[i] & kRgb;
      break;
    default:
      break;
  }
}

// These operations read no source, so StretchBlt can hand them to PatBlt before it looks at the
// source handle.
bool PatternOnly(DWORD rop) {
  return rop == PATCOPY || rop == PATINVERT || rop == DSTINVERT || rop == BLACKNESS || rop == WHITENESS;
}

// The DIB's rows [top, bottom) (counted from the image's top) and columns [left, right), decoded;
// `firstRow` is the image row (from the top) that `bits` starts with, `rows` how many it holds.
bool DecodeDib(const DibLayout& layout, const uint8_t* bits, int firstRow, int rows, RECT want, Source* out) {
  // Trims the request to rows that `bits` really holds and to the image itself; the narrower
  // result becomes `bounds`, which Transfer uses to skip the missing pixels.
  want = Intersect(want, RECT{0, std::max(0, firstRow), layout.width, std::min(layout.height, firstRow + rows)});
  out->bounds = want;
  // On false `pixels` is still null, so the callers must not go on to Transfer.
  if (IsEmpty(want)) return false;
  const int w = want.right - want.left;
  out->stride = size_t(w);
  out->copy.resize(size_t(w) * size_t(want.bottom - want.top));
  // For a bottom-up band with firstRow 4 and rows 3, image row 4 is stored last (index 2) and
  // image row 6 first (index 0).
  for (int y = want.top; y < want.bottom; ++y) {
    // Rows run from the bottom in a bottom-up DIB.
    const int stored = layout.topDown ? y - firstRow : (firstRow + rows - 1) - y;
    DecodeDibRow(layout, bits + size_t(stored) * layout.stride, want.left, w,
                 out->copy.data() + size_t(y - want.top) * w);
  }
  out->pixels = out->copy.data();
  return true;
}

}  // namespace

// Checks the header and describes its rows for DecodeDibRow. On failure the layout may already be
// partly filled and must not be used.
bool ParseDib(const BITMAPINFO* info, DibLayout* layout) {
  if (info == nullptr) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024 || h.biPlanes != 1) return false;
  // The sign of the height gives the row order. INT32_MIN is refused because the next line could
  // not negate it.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (!SaneBitmapSize(h.biWidth, height)) return false;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (h.biCompression == BI_BITFIELDS) {
    // Only the masks that mean the plain layout; they follow the first 40 bytes of any header.
    const auto* masks = reinterpret_cast<const DWORD*>(reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER));
    // DecodeDibRow knows no masks: it assumes 8-8-8 in 32 bits and 5-5-5 in 16, so a 5-6-5 image
    // is refused here.
    const bool plain32 = bpp == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    const bool plain16 = bpp == 16 && masks[0] == 0x7C00 && masks[1] == 0x3E0 && masks[2] == 0x1F;
    if (!plain32 && !plain16) return false;
  } else if (h.biCompression != BI_RGB) {
    return false;
  }
  layout->width = h.biWidth;
  layout->height = height;
  layout->topDown = h.biHeight < 0;
  layout->bitsPerPixel = bpp;
  // Rows are padded to whole 32-bit words. Width 5 at 24 bits is 120 bits, and (120 + 31) / 32 * 4
  // gives 16 bytes.
  layout->stride = (size_t(h.biWidth) * size_t(bpp) + 31) / 32 * 4;
  layout->colours = nullptr;
  layout->colourCount = 0;
  if (bpp <= 8) {
    const DWORD most = DWORD(1) << bpp;
    // A count of zero means a full table, for example 16 entries at 4 bits per pixel.
    const DWORD used = h.biClrUsed == 0 ? most : h.biClrUsed;
    if (used > most) return false;
    // The palette follows the header's own declared size, which may exceed 40 bytes. The pointer
    // leads into the caller's `info`, so the layout is usable only while that memory lives.
    layout->colours = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + h.biSize);
    layout->colourCount = int(used);
  }
  return true;
}

// Writes `count` opaque pixels starting at column x; `row` must point at the start of the stored
// row, because packed formats find their bits from the column number.
void DecodeDibRow(const DibLayout& layout, const uint8_t* row, int x, int count, uint32_t* out) {
  const auto indexed = [&](unsigned index) -> uint32_t {
    // An index past a shortened palette gives opaque black instead of a read beyond the table.
    if (int(index) >= layout.colourCount) return 0xFF000000u;
    const RGBQUAD& q = layout.colours[index];
    return 0xFF000000u | (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
  };
  for (int i = 0; i < count; ++i) {
    const size_t c = size_t(x + i);
    switch (layout.bitsPerPixel) {
      case 32: {
        const uint8_t* p = row + c * 4;
        // The bytes are stored blue, green, red; the fourth is ignored and alpha is set to full.
        out[i] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        break;
      }
      case 24: {
        const uint8_t* p = row + c * 3;
        out[i] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        break;
      }
      case 16: {
        const unsigned v = unsigned(row[c * 2]) | (unsigned(row[c * 2 + 1]) << 8);
        // Repeats the top bits in the low ones so the range stretches to its ends: 0 stays 0, 16
        // becomes 132 and 31 becomes 255.
        const auto five = [](unsigned f) { return uint32_t((f << 3) | (f >> 2)); };
        out[i] = 0xFF000000u | (five((v >> 10) & 31) << 16) | (five((v >> 5) & 31) << 8) | five(v & 31);
        break;
      }
      case 8: out[i] = indexed(row[c]); break;
      // The left pixel of a pair sits in the high four bits, so even columns shift by 4.
      case 4: out[i] = indexed((row[c / 2] >> (c % 2 ? 0 : 4)) & 0xF); break;
      // Four pixels share a byte, leftmost highest: column 0 shifts by 6 and column 3 by 0.
      case 2: out[i] = indexed((row[c / 4] >> (6 - 2 * (c % 4))) & 0x3); break;
      // Only 1 bit per pixel is left after ParseDib's check; column 0 is the byte's top bit.
      default: out[i] = indexed((row[c / 8] >> (7 - c % 8)) & 1); break;
    }
  }
}

}  // namespace platform::ui::gdi

namespace platform::ui {

using namespace gdi;

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                DWORD rop) {
  if (PatternOnly(rop)) return PatBlt(dst, x, y, width, height, rop);
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dst);
    Dc* s = GetDc(src);
    Op op;
    if (d == nullptr || s == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    if (!RopOp(rop, &op)) {
      Fail(ERROR_INVALID_PARAMETER);
      return FALSE_;
    }
    Source source;
    POINT offset;
    // Must come before Transfer: when both DCs share a surface, this takes the snapshot that the
    // writes would otherwise spoil.
    if (!SourceOf(*s, *d, &source, &offset)) return FALSE_;
    Transfer(*d, x, y, width, height, source, double(xSrc) + offset.x, double(ySrc) + offset.y, srcWidth, srcHeight,
             [op](uint32_t* out, const uint32_t* in, const uint8_t* present, int n) { Combine(op, out, in, present, n); });
    return TRUE_;
  });
}

// With equal sizes the centre sampling maps each pixel to its own counterpart, and a negative size
// cancels on both sides, so nothing is stretched or mirrored.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  return StretchBlt(dst, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  return Guarded<int>(0, [&]() -> int {
    Dc* d = GetDc(dc);
    DibLayout layout;
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return 0;
    }
    // The order matters: startScan is known to be below the height before it is subtracted, so the
    // unsigned difference cannot wrap.
    if (bits == nullptr || usage != DIB_RGB_COLORS || !ParseDib(info, &layout) || width > DWORD(kMaxBitmapSide) ||
        height > DWORD(kMaxBitmapSide) || startScan >= UINT(layout.height) || lines == 0 ||
        lines > UINT(layout.height) - startScan) {
      Fail(ERROR_INVALID_PARAMETER);
      return 0;
    }
    xSrc = Clamped(xSrc);
    ySrc = Clamped(ySrc);
    // The scan lines the bits hold, as image rows from the top.
    const int first = layout.topDown ? int(startScan) : layout.height - int(startScan) - int(lines);
    // The source rectangle: (xSrc, ySrc) is its lower-left corner in a bottom-up DIB.
    const int top = layout.topDown ? ySrc : layout.height - ySrc - int(height);
    // For a bottom-up image 100 rows high, startScan 10 with 20 lines gives first = 70, image rows
    // 70 to 89. Likewise ySrc 10 with height 20 gives top = 70.
    Source source;
    if (DecodeDib(layout, static_cast<const uint8_t*>(bits), first, int(lines),
                  RECT{xSrc, top, xSrc + int(width), top + int(height)}, &source))
      Transfer(*d, x, y, int(width), int(height), source, xSrc, top, int(width), int(height),
               [](uint32_t* out, const uint32_t* in, const uint8_t* present, int n) {
                 Combine(Op::Copy, out, in, present, n);
               });
    // Reports the lines supplied, even when none of them fell inside the requested rectangle.
    return int(lines);
  });
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  return Guarded<int>(0, [&]() -> int {
    Dc* d = GetDc(dc);
    DibLayout layout;
    Op op;
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return 0;
    }
    if (bits == nullptr || usage != DIB_RGB_COLORS || !ParseDib(info, &layout) || !RopOp(rop, &op)) {
      Fail(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Clamping first keeps the sums and differences below within int range.
    xSrc = Clamped(xSrc);
    ySrc = Clamped(ySrc);
    srcWidth = Clamped(srcWidth);
    srcHeight = Clamped(srcHeight);
    const int left = std::min(xSrc, xSrc + srcWidth);
    const int h = std::abs(srcHeight);
    const int low = std::min(ySrc, ySrc + srcHeight);
    // In a bottom-up image of height 100, ySrc 10 and srcHeight 30 give top = 100 - 10 - 30 = 60,
    // so image rows 60 to 89.
    const int top = layout.topDown ? low : layout.height - low - h;
    Source source;
    if (DecodeDib(layout, static_cast<const uint8_t*>(bits), 0, layout.height,
                  RECT{left, top, left + std::abs(srcWidth), top + h}, &source)) {
      // In a bottom-up DIB the rectangle's rows count upwards from its lower-left corner; either
      // way a positive height shows the image the right way up.
      const double sx = srcWidth < 0 ? left + std::abs(srcWidth) : left;
      // Transfer adds a negative extent to its start, so it must be given the far edge: top + h
      // with -h leads back to top, and the sign still causes the mirroring.
      const double sy = srcHeight < 0 ? top + h : top;
      Transfer(*d, x, y, width, height, source, sx, sy, srcWidth, srcHeight,
               [op](uint32_t* out, const uint32_t* in, const uint8_t* present, int n) {
                 Combine(op, out, in, present, n);
               });
    }
    // The result is the source height asked for, also when the rectangle missed the image and
    // nothing was drawn.
    return h;
  });
}

BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                BLENDFUNCTION blend) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dst);
    Dc* s = GetDc(src);
    if (d == nullptr || s == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    Source source;
    POINT offset;
    // Negative sizes are refused, so this blend never mirrors. SourceOf stands last and does its
    // possible copying only once the other arguments pass.
    if (blend.BlendOp != AC_SRC_OVER || width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0 ||
        !SourceOf(*s, *d, &source, &offset)) {
      Fail(ERROR_INVALID_PARAMETER);
      return FALSE_;
    }
    // The source rectangle must lie inside the source, as Windows requires.
    const int64_t left = int64_t(xSrc) + offset.x, top = int64_t(ySrc) + offset.y;
    const RECT want = RectOf(left, top, left + srcWidth, top + srcHeight);
    // Unlike StretchBlt, which skips pixels the source lacks, a rectangle reaching outside fails
    // before anything is drawn.
    if (want.left < source.bounds.left || want.top < source.bounds.top || want.right > source.bounds.right ||
        want.bottom > source.bounds.bottom) {
      Fail(ERROR_INVALID_PARAMETER);
      return FALSE_;
    }
    const uint32_t ca = blend.SourceConstantAlpha;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    Transfer(*d, x, y, width, height, source, want.left, want.top, srcWidth, srcHeight,
             [ca, perPixel](uint32_t* out, const uint32_t* in, const uint8_t* present, int n) {
               for (int i = 0; i < n; ++i) {
                 if (!present[i]) continue;
                 const uint32_t sp = in[i], dp = out[i];
                 // The pixel's alpha scaled by the constant one; adding 127 before dividing by 255
                 // rounds to nearest. Without per-pixel alpha the constant alone decides.
                 const uint32_t sa = perPixel ? ((sp >> 24) * ca + 127) / 255 : ca;
                 uint32_t r = 0;
                 for (int shift = 0; shift < 32; shift += 8) {
                   // Without per-pixel alpha the source's top byte means nothing, so the pixel is
                   // treated as fully opaque.
                   const uint32_t sc = shift == 24 ? (perPixel ? (sp >> 24) : 255) : (sp >> shift) & 0xFF;
                   // With ca = 128 and no per-pixel alpha, a source channel of 200 over 100 gives
                   // 100 + 50 = 150.
                   const uint32_t dc = (dp >> shift) & 0xFF;
                   // Premultiplied source: Dst = Src * ca + Dst * (1 - Src.a * ca).
                   const uint32_t v = (sc * ca + 127) / 255 + (dc * (255 - sa) + 127) / 255;
                   // A colour larger than its alpha can push the sum above 255; the cap stops it
                   // from spilling into the next channel.
                   r |= std::min<uint32_t>(v, 255) << shift;
                 }
                 out[i] = r;
               }
             });
    return TRUE_;
  });
}

BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, UINT transparent) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dst);
    Dc* s = GetDc(src);
    if (d == nullptr || s == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    Source source;
    POINT offset;
    if (width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0 || !SourceOf(*s, *d, &source, &offset)) {
      Fail(ERROR_INVALID_PARAMETER);
      return FALSE_;
    }
    // The key is brought into the surface's channel order, and alpha is left out on both sides of
    // the comparison.
    const uint32_t key = PixelOf(transparent) & 0x00FFFFFFu;
    // The comparison sees pixels after Transfer's conversion, so for a monochrome source drawn in
    // colour the key is matched against the destination's text and background colours.
    Transfer(*d, x, y, width, height, source, double(xSrc) + offset.x, double(ySrc) + offset.y, srcWidth, srcHeight,
             [key](uint32_t* out, const uint32_t* in, const uint8_t* present, int n) {
               for (int i = 0; i < n; ++i)
                 if (present[i] && (in[i] & 0x00FFFFFFu) != key) out[i] = in[i];
             });
    return TRUE_;
  });
}

}  // namespace platform::ui
