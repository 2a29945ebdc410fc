// The pixel operations that need no painting library: each walks the DC's rows itself.

#include <algorithm>

#include "platform/ui/gdi/Rows.h"

namespace platform::ui::gdi {

namespace {

// The handle's brush is dereferenced unchecked, so a DC must have a live brush selected at all
// times.
Brush& SelectedBrush(Dc& dc) { return *GetBrush(dc.state.brush); }

}  // namespace

}  // namespace platform::ui::gdi

namespace platform::ui {

using namespace gdi;

// Stores the point as given, in logical coordinates, and touches no pixels. The old position is
// copied out before it is overwritten.
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    if (previous != nullptr) *previous = d->state.current;
    d->state.current = POINT{x, y};
    return TRUE_;
  });
}

BOOL InvertRect(HDC dc, const RECT* rect) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr || rect == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    // The XOR spares the top byte, so alpha stays: 0xFF102030 becomes 0xFFEFDFCF, and a second
    // call restores it. A pixel lying in two clip rectangles would be flipped back, so the clip's
    // rectangles must not overlap.
    ForEachRow(*d, *rect, [](uint32_t* row, int x0, int x1, int) {
      for (int x = x0; x < x1; ++x) row[x] ^= 0x00FFFFFFu;
    });
    return TRUE_;
  });
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    // The sums are made in 64 bits so that x + width cannot overflow an int before RectOf takes
    // them.
    const RECT r = RectOf(x, y, int64_t(x) + width, int64_t(y) + height);
    const Brush& brush = SelectedBrush(*d);
    // With a hollow brush the two operations that use the brush succeed and change nothing; the
    // others never look at it.
    const bool hollow = brush.style == BS_NULL;
    Target target;
    TargetOf(*d, &target);
    // ForEachRow reports positions in the view's pixels, while BrushPixelAt wants them from the
    // DC's origin. With an origin at x = 100, pixel 103 takes the brush's column 3.
    const int bx = target.origin.x, by = target.origin.y;
    switch (rop) {
      case PATCOPY:
        if (hollow) return TRUE_;
        ForEachRow(*d, r, [&](uint32_t* row, int x0, int x1, int py) {
          for (int px = x0; px < x1; ++px) row[px] = BrushPixelAt(*d, brush, px - bx, py - by);
        });
        return TRUE_;
      case PATINVERT:
        if (hollow) return TRUE_;
        ForEachRow(*d, r, [&](uint32_t* row, int x0, int x1, int py) {
          for (int px = x0; px < x1; ++px) row[px] ^= BrushPixelAt(*d, brush, px - bx, py - by) & 0x00FFFFFFu;
        });
        return TRUE_;
      case DSTINVERT:
        ForEachRow(*d, r, [](uint32_t* row, int x0, int x1, int) {
          for (int px = x0; px < x1; ++px) row[px] ^= 0x00FFFFFFu;
        });
        return TRUE_;
      case BLACKNESS:
      case WHITENESS: {
        // Both values carry full alpha, so the filled pixels are opaque.
        const uint32_t v = rop == BLACKNESS ? 0xFF000000u : 0xFFFFFFFFu;
        ForEachRow(*d, r, [v](uint32_t* row, int x0, int x1, int) { std::fill(row + x0, row + x1, v); });
        return TRUE_;
      }
      default:
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
  });
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  return Guarded<COLORREF>(CLR_INVALID, [&]() -> COLORREF {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return CLR_INVALID;
    }
    // The callback runs only when the pixel falls inside the clip. Otherwise `done` stays false
    // and the caller gets CLR_INVALID, with no last error set here.
    bool done = false;
    ForEachRow(*d, RectOf(x, y, int64_t(x) + 1, int64_t(y) + 1), [&](uint32_t* row, int x0, int, int) {
      row[x0] = PixelOf(colour);
      done = true;
    });
    return done ? (colour & 0xFFFFFF) : CLR_INVALID;
  });
}

COLORREF GetPixel(HDC dc, int x, int y) {
  return Guarded<COLORREF>(CLR_INVALID, [&]() -> COLORREF {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return CLR_INVALID;
    }
    // Stays CLR_INVALID when the pixel lies outside what the DC may draw on.
    COLORREF found = CLR_INVALID;
    ForEachRow(*d, RectOf(x, y, int64_t(x) + 1, int64_t(y) + 1), [&](uint32_t* row, int x0, int, int) { found = ColourOf(row[x0]); });
    return found;
  });
}

}  // namespace platform::ui
