// DCs: memory DCs and the window system's view DCs, their state, saved states, viewport and clip.

#include <algorithm>
#include <climits>

#include "platform/ui/gdi/GdiTable.h"

namespace platform::ui::gdi {

bool SelectedAnywhere(HGDIOBJ object);

// Without a clip of its own a DC draws anywhere on its surface.
constexpr RECT kUnclipped{INT_MIN / 4, INT_MIN / 4, INT_MAX / 4, INT_MAX / 4};

// Gives a new DC a pen, brush and font from stock, so drawing has objects to use before anything
// is selected. The bitmap is left to CreateCompatibleDC, as only memory DCs have one.
DcState InitialState() {
  DcState s;
  s.pen = Stock(BLACK_PEN);
  s.brush = Stock(WHITE_BRUSH);
  s.font = Stock(SYSTEM_FONT);
  return s;
}

// Judges by the number of rectangles alone, so lists must hold no empty ones: a leftover empty
// rectangle would count as a region.
int RegionType(const std::vector<RECT>& rects) {
  if (rects.empty()) return NULLREGION;
  return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Describes the clip TargetOf works out for drawing, not just the one set in the DC's state.
int ClipTypeOf(Dc& dc) {
  Target target;
  if (!TargetOf(dc, &target)) return ERROR_REGION;
  return RegionType(target.clip);
}

// Adds the viewport but not the target's origin; this is the form in which state.clip is kept. The
// sums are made in 64 bits so that extreme coordinates cannot overflow.
RECT ToDevice(const Dc& dc, int left, int top, int right, int bottom) {
  const int64_t dx = dc.state.viewport.x, dy = dc.state.viewport.y;
  return Normalised(RectOf(left + dx, top + dy, right + dx, bottom + dy));
}

}  // namespace platform::ui::gdi

namespace platform::ui {

using namespace gdi;

HDC CreateCompatibleDC(HDC dc) {
  return Guarded<HDC>(nullptr, [&]() -> HDC {
    // Null is accepted. A given DC is only checked for validity; nothing is taken over from it.
    if (dc != nullptr && GetDc(dc) == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    auto d = std::make_unique<Dc>();
    d->memory = true;
    d->state = InitialState();
    // Until the caller selects its own bitmap, the DC draws on the shared default one.
    d->state.bitmap = DefaultBitmap();
    return HandleOf<HDC>(Insert(std::move(d)));
  });
}

BOOL DeleteDC(HDC dc) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    // A window's DC goes back to the window system (EndPaint, ReleaseDC), not here.
    if (d == nullptr || !d->memory) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    return Erase(reinterpret_cast<uintptr_t>(dc)) ? TRUE_ : FALSE_;
  });
}

HDC CreateViewDc(const PixelView& view, POINT origin, const RECT& clip) {
  return Guarded<HDC>(nullptr, [&]() -> HDC {
    // The stride is in bytes: it must hold four per pixel and be a multiple of 4, because the
    // blits divide it by 4 to step through rows of 32-bit pixels.
    if (view.pixels == nullptr || view.width <= 0 || view.height <= 0 || view.stride < view.width * 4 ||
        view.stride % 4 != 0) {
      Fail(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto d = std::make_unique<Dc>();
    // Just the description is stored, so the caller's pixel memory must outlive the DC.
    d->view = view;
    d->origin = origin;
    d->viewClip = clip;
    d->state = InitialState();
    return HandleOf<HDC>(Insert(std::move(d)));
  });
}

void DeleteViewDc(HDC dc) {
  Guarded<bool>(false, [&]() -> bool {
    Dc* d = GetDc(dc);
    // The counterpart of the check in DeleteDC: memory DCs are refused here, view DCs there.
    if (d == nullptr || d->memory) {
      Fail(ERROR_INVALID_HANDLE);
      return false;
    }
    return Erase(reinterpret_cast<uintptr_t>(dc));
  });
}

bool GetDcView(HDC dc, PixelView* view) {
  return Guarded<bool>(false, [&]() -> bool {
    Dc* d = GetDc(dc);
    Target target;
    if (d == nullptr || view == nullptr || !TargetOf(*d, &target)) {
      Fail(ERROR_INVALID_HANDLE);
      return false;
    }
    *view = target.view;
    return true;
  });
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  return Guarded<HGDIOBJ>(nullptr, [&]() -> HGDIOBJ {
    Dc* d = GetDc(dc);
    // The object's kind comes from its table entry, and that decides which slot of the state is
    // exchanged. The old handle is returned so the caller can put it back.
    Entry* e = Find(reinterpret_cast<uintptr_t>(object));
    if (d == nullptr || e == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HGDIOBJ previous = nullptr;
    switch (e->kind) {
      case Kind::Pen:
        previous = d->state.pen;
        d->state.pen = object;
        return previous;
      case Kind::Brush:
        previous = d->state.brush;
        d->state.brush = object;
        return previous;
      case Kind::Font:
        previous = d->state.font;
        d->state.font = object;
        return previous;
      // Selecting the bitmap this DC already holds has to pass before SelectedAnywhere is asked,
      // as that bitmap is in use by this very DC. View DCs take no bitmap at all.
      case Kind::Bitmap: {
        // A bitmap belongs to one memory DC at a time (the shared 1x1 default excepted).
        if (!d->memory || (object != d->state.bitmap && object != DefaultBitmap() && SelectedAnywhere(object))) {
          Fail(ERROR_INVALID_PARAMETER);
          return nullptr;
        }
        previous = d->state.bitmap;
        d->state.bitmap = object;
        return previous;
      }
      case Kind::Region: {
        const int type = SelectClipRgn(dc, object);
        // For a region the result is the clip's type disguised as a handle, not a previous object,
        // so it must not be selected back.
        return reinterpret_cast<HGDIOBJ>(uintptr_t(type));
      }
      default:
        Fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
  });
}

HGDIOBJ GetCurrentObject(HDC dc, UINT kind) {
  return Guarded<HGDIOBJ>(nullptr, [&]() -> HGDIOBJ {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    switch (kind) {
      case OBJ_PEN: return d->state.pen;
      case OBJ_BRUSH: return d->state.brush;
      case OBJ_FONT: return d->state.font;
      // A view DC has no bitmap; null is the plain answer here and no error is set.
      case OBJ_BITMAP: return d->memory ? d->state.bitmap : nullptr;
      default: Fail(ERROR_INVALID_PARAMETER); return nullptr;
    }
  });
}

int SaveDC(HDC dc) {
  return Guarded<int>(0, [&]() -> int {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return 0;
    }
    // Saves the whole state, clip and viewport included. The returned level counts from 1, which
    // leaves 0 free to mean failure.
    d->saved.push_back(d->state);
    return int(d->saved.size());
  });
}

BOOL RestoreDC(HDC dc, int saved) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    const int count = int(d->saved.size());
    // Negative levels count back from the newest: with 3 saved, -1 means level 3 and -3 means
    // level 1. Zero is refused by the check below.
    const int level = saved < 0 ? count + 1 + saved : saved;
    if (level < 1 || level > count) {
      Fail(ERROR_INVALID_PARAMETER);
      return FALSE_;
    }
    // Works on a copy, since the bitmap may have to be replaced before the state is put in force.
    DcState state = d->saved[size_t(level - 1)];
    // A saved bitmap that another DC took meanwhile stays with that DC.
    if (d->memory && state.bitmap != d->state.bitmap && state.bitmap != DefaultBitmap()) {
      // Falling back to the default bitmap keeps two DCs from drawing on one bitmap. Once
      // replaced, a further match can only be with the default, which changes nothing.
      for (Dc* other : LiveDcs())
        if (other != d && other->state.bitmap == state.bitmap) state.bitmap = DefaultBitmap();
    }
    // Objects deleted while saved cannot be: DeleteObject refuses them.
    d->state = std::move(state);
    // Drops the restored level and those above it: restoring level 2 of 3 leaves one, and level 2
    // cannot be restored again.
    d->saved.resize(size_t(level - 1));
    return TRUE_;
  });
}

int GetDeviceCaps(HDC dc, int index) {
  return Guarded<int>(0, [&]() -> int {
    if (GetDc(dc) == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return 0;
    }
    // The answers are fixed and the same for memory and view DCs; an unknown index gives 0 without
    // an error.
    switch (index) {
      case HORZRES: return 1280;
      case VERTRES: return 1024;
      case BITSPIXEL: return 32;
      case LOGPIXELSX:
      case LOGPIXELSY: return kScreenDpi;
      default: return 0;
    }
  });
}

namespace {

// Sets one field of the DC's state and returns the old value, or `failure` for a bad DC.
template <class T, class Field>
T Exchange(HDC dc, T failure, Field field, T value) {
  return Guarded<T>(failure, [&]() -> T {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return failure;
    }
    // The reference binds straight to the member, so T must be the field's exact type. Values are
    // not checked here; the setters do that before calling.
    T& slot = d->state.*field;
    const T old = slot;
    slot = value;
    return old;
  });
}

template <class T, class Field>
T Read(HDC dc, T failure, Field field) {
  return Guarded<T>(failure, [&]() -> T {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return failure;
    }
    return d->state.*field;
  });
}

}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  // Clearing the top byte also means a stored colour can never equal CLR_INVALID, so the returned
  // old value is not mistaken for a failure.
  return Exchange<COLORREF>(dc, CLR_INVALID, &DcState::textColour, colour & 0xFFFFFF);
}
COLORREF GetTextColor(HDC dc) { return Read<COLORREF>(dc, CLR_INVALID, &DcState::textColour); }
COLORREF SetBkColor(HDC dc, COLORREF colour) {
  return Exchange<COLORREF>(dc, CLR_INVALID, &DcState::bkColour, colour & 0xFFFFFF);
}
COLORREF GetBkColor(HDC dc) { return Read<COLORREF>(dc, CLR_INVALID, &DcState::bkColour); }
int SetBkMode(HDC dc, int mode) {
  // Both valid modes are nonzero, so a returned 0 clearly means failure.
  if (mode != TRANSPARENT && mode != OPAQUE) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Exchange<int>(dc, 0, &DcState::bkMode, mode);
}
int SetROP2(HDC dc, int mode) {
  if (mode < R2_BLACK || mode > R2_WHITE) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Exchange<int>(dc, 0, &DcState::rop2, mode);
}
COLORREF SetDCBrushColor(HDC dc, COLORREF colour) {
  return Exchange<COLORREF>(dc, CLR_INVALID, &DcState::dcBrushColour, colour & 0xFFFFFF);
}
COLORREF SetDCPenColor(HDC dc, COLORREF colour) {
  return Exchange<COLORREF>(dc, CLR_INVALID, &DcState::dcPenColour, colour & 0xFFFFFF);
}
// Zero is a valid alignment (left and top), so failure needs a different value here.
UINT SetTextAlign(HDC dc, UINT align) { return Exchange<UINT>(dc, 0xFFFFFFFF, &DcState::textAlign, align); }
int SetStretchBltMode(HDC dc, int mode) {
  // The mode is range-checked and remembered; Transfer picks the nearest pixel whichever is set.
  if (mode < BLACKONWHITE || mode > HALFTONE) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Exchange<int>(dc, 0, &DcState::stretchMode, mode);
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    if (previous != nullptr) *previous = d->state.viewport;
    // An existing clip does not move along: it was stored with the viewport of its time already
    // added.
    d->state.viewport = POINT{Clamped(x), Clamped(y)};
    return TRUE_;
  });
}

BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    if (previous != nullptr) *previous = d->state.viewport;
    // The sum is made in 64 bits and then clamped, so repeated offsets stop at the limit instead
    // of overflowing.
    d->state.viewport.x = Clamped(int64_t(d->state.viewport.x) + dx);
    d->state.viewport.y = Clamped(int64_t(d->state.viewport.y) + dy);
    return TRUE_;
  });
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  return Guarded<int>(ERROR_REGION, [&]() -> int {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return ERROR_REGION;
    }
    const RECT r = ToDevice(*d, left, top, right, bottom);
    // From here on the DC has a clip of its own. An empty list means nothing can be drawn, while
    // an absent one means no limit.
    std::vector<RECT> clip = d->state.clip.value_or(std::vector<RECT>{kUnclipped});
    for (RECT& c : clip) c = Intersect(c, r);
    // Rectangles that missed the new one are now empty and have to go, or RegionType would count
    // them.
    std::erase_if(clip, [](const RECT& c) { return IsEmpty(c); });
    d->state.clip = std::move(clip);
    return ClipTypeOf(*d);
  });
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  return Guarded<int>(ERROR_REGION, [&]() -> int {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return ERROR_REGION;
    }
    std::vector<RECT> clip;
    // A DC without a clip starts from the huge kUnclipped rectangle, so there is something to cut
    // the hole from. What remains can be several rectangles.
    Subtract(d->state.clip.value_or(std::vector<RECT>{kUnclipped}), ToDevice(*d, left, top, right, bottom), &clip);
    d->state.clip = std::move(clip);
    return ClipTypeOf(*d);
  });
}

int SelectClipRgn(HDC dc, HRGN region) {
  return Guarded<int>(ERROR_REGION, [&]() -> int {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return ERROR_REGION;
    }
    if (region == nullptr) {
      // Removes the limit altogether, unlike a region without rectangles, which blocks all
      // drawing.
      d->state.clip.reset();
      return ClipTypeOf(*d);
    }
    Region* r = GetRegion(region);
    if (r == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return ERROR_REGION;
    }
    // The rectangles are copied, so later changes to the region do not reach this DC. No viewport
    // is added, unlike in IntersectClipRect and ExcludeClipRect.
    d->state.clip = r->rects;  // device coordinates, as GDI keeps regions
    return ClipTypeOf(*d);
  });
}

int GetClipBox(HDC dc, RECT* box) {
  return Guarded<int>(ERROR_REGION, [&]() -> int {
    Dc* d = GetDc(dc);
    Target target;
    if (d == nullptr || box == nullptr || !TargetOf(*d, &target)) {
      Fail(ERROR_INVALID_HANDLE);
      return ERROR_REGION;
    }
    RECT b = ClipBoundsOf(target);
    const int dx = target.origin.x + d->state.viewport.x;
    const int dy = target.origin.y + d->state.viewport.y;
    // Turns surface coordinates back into logical ones: with origin 100 and viewport 5, a left
    // edge of 110 is reported as 5. An empty box is passed on unshifted.
    if (!IsEmpty(b)) b = RECT{b.left - dx, b.top - dy, b.right - dx, b.bottom - dy};
    *box = b;
    // The type describes the full clip, so COMPLEXREGION tells the caller that the box also covers
    // places where drawing is blocked.
    return RegionType(target.clip);
  });
}

}  // namespace platform::ui
