// Pens, brushes, fonts, bitmaps, regions and icons: creation, deletion and description.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ui/gdi/Dib.h"
#include "platform/ui/gdi/GdiTable.h"

namespace platform::ui::gdi {

// Creates GDI objects, fills in their records and hands them to the table, then describes or
// deletes them by handle. The exported calls check their arguments, build the record and insert it
// inside Guarded, which holds the table lock and turns exceptions into a failure value and last
// error. Bitmaps are stored with 32 bits per pixel whatever depth they report, and go through
// NewBitmap, which expects a size already checked. Deletion looks through the live DCs first, so
// an object still selected, even in a saved state, is kept.
bool SaneBitmapSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
         int64_t(width) * height <= kMaxBitmapPixels;
}

// An object is in use while a DC has it selected, now or in a saved state.
bool SelectedAnywhere(HGDIOBJ object) {
  // Covers the four handles a DcState keeps. A DC's clip is stored as rectangles, not as a region
  // handle, so regions need no check here.
  const auto holds = [object](const DcState& s) {
    return s.pen == object || s.brush == object || s.font == object || s.bitmap == object;
  };
  for (Dc* dc : LiveDcs()) {
    if (holds(dc->state)) return true;
    for (const DcState& s : dc->saved)
      if (holds(s)) return true;
  }
  return false;
}

// Allocates width * height pixels without checking them, so callers pass sizes that are positive
// and bounded. The caller must hold the lock. The record's defaults describe a 32-bit, top-down
// bitmap without alpha; callers change the fields afterwards.
HBITMAP NewBitmap(int width, int height, uint32_t fill) {
  auto b = std::make_unique<Bitmap>();
  b->width = width;
  b->height = height;
  b->pixels.assign(size_t(width) * height, fill);
  return HandleOf<HBITMAP>(Insert(std::move(b)));
}

}  // namespace platform::ui::gdi

namespace platform::ui {

using namespace gdi;

HPEN CreatePen(int style, int width, COLORREF colour) {
  return Guarded<HPEN>(nullptr, [&]() -> HPEN {
    if (style < PS_SOLID || style > PS_INSIDEFRAME || width < 0) {
      Fail(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto p = std::make_unique<Pen>();
    p->style = style;
    // A width of 0 asks for the thinnest pen, stored as one pixel.
    p->width = std::max(width, 1);
    // Drops the top byte, which is not part of the RGB value, so that GetObjectA reports a plain
    // colour.
    p->colour = colour & 0xFFFFFF;
    return HandleOf<HPEN>(Insert(std::move(p)));
  });
}

// Takes no lock of its own, as CreatePen does; Fail only sets the calling thread's error. Only the
// x member of the width is used.
HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (pen == nullptr) {
    Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  LOGBRUSH b;
  b.lbColor = colour;
  return CreateBrushIndirect(&b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  // For a pattern brush lbHatch carries the bitmap's handle, not a hatch number. This has to come
  // before the range check below, which refuses styles above BS_HATCHED.
  if (brush != nullptr && brush->lbStyle == BS_PATTERN) return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
  return Guarded<HBRUSH>(nullptr, [&]() -> HBRUSH {
    // A null brush skips the test above and is reported here. The hatch number is checked only for
    // hatched brushes, since the other styles do not use it.
    if (brush == nullptr || brush->lbStyle > BS_HATCHED ||
        (brush->lbStyle == BS_HATCHED && brush->lbHatch > HS_DIAGCROSS)) {
      Fail(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto b = std::make_unique<Brush>();
    b->style = brush->lbStyle;
    b->colour = brush->lbColor & 0xFFFFFF;
    b->hatch = UINT(brush->lbHatch);
    return HandleOf<HBRUSH>(Insert(std::move(b)));
  });
}

HBRUSH CreatePatternBrush(HBITMAP pattern) {
  return Guarded<HBRUSH>(nullptr, [&]() -> HBRUSH {
    Bitmap* bitmap = GetBitmap(pattern);
    if (bitmap == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // Turns a bottom-up section's rows top-down while they are copied; the destructor puts them
    // back on return. Without it the pattern would be upside down.
    Upright upright(bitmap);
    auto b = std::make_unique<Brush>();
    b->style = BS_PATTERN;
    b->patternWidth = bitmap->width;
    b->patternHeight = bitmap->height;
    // A copy, so the bitmap can be changed or deleted afterwards without touching the brush.
    b->pattern = bitmap->pixels;
    // Forces full alpha: the colour bytes are kept, and a pixel of 0x00102030 becomes 0xFF102030.
    for (uint32_t& p : b->pattern) p |= 0xFF000000u;
    return HandleOf<HBRUSH>(Insert(std::move(b)));
  });
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, const char* face) {
  LOGFONTA f;
  f.lfHeight = height;
  f.lfWidth = width;
  f.lfEscapement = escapement;
  f.lfOrientation = orientation;
  f.lfWeight = weight;
  // The three flags arrive as DWORDs and are reduced to 0 or 1. A bare cast would turn a value
  // such as 0x100 into 0.
  f.lfItalic = BYTE(italic != 0);
  f.lfUnderline = BYTE(underline != 0);
  f.lfStrikeOut = BYTE(strikeOut != 0);
  f.lfCharSet = BYTE(charSet);
  f.lfOutPrecision = BYTE(outPrecision);
  f.lfClipPrecision = BYTE(clipPrecision);
  f.lfQuality = BYTE(quality);
  f.lfPitchAndFamily = BYTE(pitchAndFamily);
  // snprintf cuts a name that is too long and still ends it with a null.
  if (face != nullptr) std::snprintf(f.lfFaceName, sizeof f.lfFaceName, "%s", face);
  return CreateFontIndirectA(&f);
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  return Guarded<HFONT>(nullptr, [&]() -> HFONT {
    if (font == nullptr) {
      Fail(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto f = std::make_unique<Font>();
    f->log = *font;
    // The caller's array may be full to its last byte, so the copy is ended here and later reads
    // of the name stay inside it.
    f->log.lfFaceName[sizeof f->log.lfFaceName - 1] = '\0';
    return HandleOf<HFONT>(Insert(std::move(f)));
  });
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    // The DC serves only as a validity check. The new bitmap has 32 bits per pixel whatever the DC
    // holds.
    if (GetDc(dc) == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // Must come before the size check, which refuses 0: a zero side yields a one-pixel bitmap
    // instead of a failure. Negative sizes with no zero side fall through and fail.
    if (width == 0 || height == 0) return NewBitmap(1, 1, 0xFF000000u);
    if (!SaneBitmapSize(width, height)) {
      Fail(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    return NewBitmap(width, height, 0xFF000000u);
  });
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32) || !SaneBitmapSize(width, height)) {
      Fail(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    HBITMAP h = NewBitmap(width, height, bitsPerPixel == 1 ? 0xFF000000u : 0xFF000000u);
    Bitmap* b = GetBitmap(h);
    if (bitsPerPixel == 1) {
      b->bitsPerPixel = 1;
      b->monochrome = true;
      if (bits != nullptr) {
        // Monochrome rows are padded to 16 bits; a set bit is white.
        const size_t stride = size_t((width + 15) / 16) * 2;
        const auto* in = static_cast<const uint8_t*>(bits);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            if ((in[y * stride + size_t(x / 8)] >> (7 - x % 8)) & 1) b->pixels[size_t(y) * width + x] = 0xFFFFFFFFu;
      }
    } else if (bits != nullptr) {
      // Rows of 32-bit pixels need no padding, so the whole block is copied at once. The caller
      // must supply width * height * 4 bytes.
      std::memcpy(b->pixels.data(), bits, b->pixels.size() * 4);
    }
    return h;
  });
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset) {
  // Done ahead of all checks, so the caller sees a null pointer on each failure path.
  if (bits != nullptr) *bits = nullptr;
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    (void)dc;
    DibLayout layout;
    // Only 32-bit sections: their memory is our pixels, which the caller writes directly.
    if (usage != DIB_RGB_COLORS || section != nullptr || offset != 0 || !ParseDib(info, &layout) ||
        layout.bitsPerPixel != 32) {
      Fail(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // Starts as all zeros, which is fully transparent because the section is marked as carrying
    // alpha.
    HBITMAP h = NewBitmap(layout.width, layout.height, 0);
    Bitmap* b = GetBitmap(h);
    b->dibSection = true;
    b->alpha = true;
    // The rows stay in the order the caller writes them; an Upright guard turns them for the time
    // of a drawing call.
    b->bottomUp = !layout.topDown;
    // Hands out the vector's own storage. The vector must not be resized or replaced while the
    // bitmap lives, or the caller's pointer would dangle.
    if (bits != nullptr) *bits = b->pixels.data();
    return h;
  });
}

// Corners may come in either order. An empty rectangle still yields a valid handle, to a region
// with no rectangles, because Region keeps only non-empty ones.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return Guarded<HRGN>(nullptr, [&]() -> HRGN {
    auto r = std::make_unique<Region>();
    const RECT rect = Normalised(RECT{left, top, right, bottom});
    if (!IsEmpty(rect)) r->rects.push_back(rect);
    return HandleOf<HRGN>(Insert(std::move(r)));
  });
}

BOOL DeleteObject(HGDIOBJ object) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Entry* e = Find(reinterpret_cast<uintptr_t>(object));
    // DCs and icons share the table but are not deleted here; icons go through DestroyIcon.
    if (e == nullptr || e->kind == Kind::Dc || e->kind == Kind::Icon) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    // Refused without setting an error, unlike the other failures here.
    if (e->stock) return FALSE_;
    // The lock is held from this check until Erase, so no other thread can select the object in
    // between.
    if (SelectedAnywhere(object)) {
      Fail(kErrorObjectInUse);
      return FALSE_;
    }
    return Erase(reinterpret_cast<uintptr_t>(object)) ? TRUE_ : FALSE_;
  });
}

int GetObjectA(HGDIOBJ object, int size, void* out) {
  return Guarded<int>(0, [&]() -> int {
    Entry* e = Find(reinterpret_cast<uintptr_t>(object));
    if (e == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return 0;
    }
    // Shared ending for each record type. A null buffer asks for the size needed, a short one
    // fails, and a larger one gets only the record's own bytes.
    const auto give = [&](const auto& record) -> int {
      const int need = int(sizeof record);
      if (out == nullptr) return need;
      if (size < need) {
        Fail(ERROR_INVALID_PARAMETER);
        return 0;
      }
      std::memcpy(out, &record, sizeof record);
      return need;
    };
    switch (e->kind) {
      case Kind::Pen: {
        const auto* p = static_cast<Pen*>(e);
        LOGPEN r;
        r.lopnStyle = UINT(p->style);
        r.lopnWidth.x = p->width;
        r.lopnColor = p->colour;
        return give(r);
      }
      case Kind::Brush: {
        const auto* b = static_cast<Brush*>(e);
        LOGBRUSH r;
        r.lbStyle = b->style;
        r.lbColor = b->colour;
        // For a pattern brush this is 0, since the brush keeps pixels and no bitmap handle.
        r.lbHatch = b->hatch;
        return give(r);
      }
      case Kind::Font:
        return give(static_cast<Font*>(e)->log);
      case Kind::Bitmap: {
        auto* b = static_cast<Bitmap*>(e);
        BITMAP r;
        r.bmWidth = b->width;
        r.bmHeight = b->height;
        r.bmBitsPixel = WORD(b->bitsPerPixel);
        // Describes the rows as the reported depth would lay them out, not as they are stored: a
        // monochrome bitmap 17 wide says 4 bytes, a 32-bit one 68.
        r.bmWidthBytes = b->bitsPerPixel == 1 ? (b->width + 15) / 16 * 2 : b->width * 4;
        // Only a DIB section exposes its memory; for other bitmaps the pointer is null.
        r.bmBits = b->dibSection ? b->pixels.data() : nullptr;
        return give(r);
      }
      default:
        Fail(ERROR_INVALID_HANDLE);
        return 0;
    }
  });
}

DWORD GetObjectType(HGDIOBJ object) {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    Entry* e = Find(reinterpret_cast<uintptr_t>(object));
    if (e == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return 0;
    }
    switch (e->kind) {
      case Kind::Pen: return OBJ_PEN;
      case Kind::Brush: return OBJ_BRUSH;
      case Kind::Font: return OBJ_FONT;
      case Kind::Bitmap: return OBJ_BITMAP;
      case Kind::Region: return OBJ_REGION;
      case Kind::Dc: return static_cast<Dc*>(e)->memory ? OBJ_MEMDC : OBJ_DC;
      // The handle is valid but has no OBJ_ number, so 0 comes back without an error being set.
      case Kind::Icon: return 0;
    }
    return 0;
  });
}

HBITMAP CreateBitmapFromBgra(int width, int height, const uint32_t* pixels) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    if (pixels == nullptr || !SaneBitmapSize(width, height)) {
      Fail(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    HBITMAP h = NewBitmap(width, height, 0);
    Bitmap* b = GetBitmap(h);
    std::memcpy(b->pixels.data(), pixels, b->pixels.size() * 4);
    // Marks the bitmap as having alpha only if some pixel is not fully opaque. The pixels are
    // copied unchanged, so the caller supplies them premultiplied, unlike those of an icon.
    b->alpha = std::any_of(b->pixels.begin(), b->pixels.end(), [](uint32_t p) { return (p >> 24) != 0xFF; });
    return h;
  });
}

HICON CreateIconFromBgra(int width, int height, const uint32_t* pixels, int xHotSpot, int yHotSpot) {
  return Guarded<HICON>(nullptr, [&]() -> HICON {
    if (pixels == nullptr || !SaneBitmapSize(width, height)) {
      Fail(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto icon = std::make_unique<Icon>();
    icon->width = width;
    icon->height = height;
    icon->hotSpot = POINT{xHotSpot, yHotSpot};
    icon->pixels.resize(size_t(width) * height);
    // Icons come with straight alpha, as icon files hold them; Cairo wants it premultiplied.
    for (size_t i = 0; i < icon->pixels.size(); ++i) {
      const uint32_t p = pixels[i];
      const uint32_t a = p >> 24;
      // Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      // Alpha 255 leaves a channel as it is and alpha 0 makes it 0.
      const auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
      icon->pixels[i] = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
    }
    return HandleOf<HICON>(Insert(std::move(icon)));
  });
}

// Needs no search through the DCs, because a DcState holds no icon.
BOOL DestroyIcon(HICON icon) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Icon* i = GetIcon(icon);
    if (i == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    if (i->stock) return FALSE_;
    return Erase(reinterpret_cast<uintptr_t>(icon)) ? TRUE_ : FALSE_;
  });
}

BOOL GetIconSize(HICON icon, SIZE* size) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Icon* i = GetIcon(icon);
    // A null size is reported with the same error as a bad icon handle.
    if (i == nullptr || size == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    *size = SIZE{i->width, i->height};
    return TRUE_;
  });
}

// The view borrows the bitmap's pixels and the lock is released on return, so the caller must keep
// the bitmap alive while using it.
bool GetBitmapView(HBITMAP bitmap, PixelView* view) {
  return Guarded<bool>(false, [&]() -> bool {
    Bitmap* b = GetBitmap(bitmap);
    if (b == nullptr || view == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return false;
    }
    *view = b->View();
    return true;
  });
}

}  // namespace platform::ui
