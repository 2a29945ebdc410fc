// The classic 3-D look: edges, frame controls (push buttons, check boxes, radio buttons, scroll
// arrows, the caption's close button) and icons, in the system colours.

#include <algorithm>
#include <cmath>

#include "platform/ui/paint/Canvas.h"
#include "platform/ui/paint/Paint.h"

namespace platform::ui::paint {

using namespace gdi;

namespace {

// Cairo would draw a rectangle of negative size mirrored about its corner, so sizes of zero or
// less are dropped here. That lets Ring and Edge pass sizes worked out from a rectangle that has
// shrunk past nothing.
void Fill(cairo_t* cr, COLORREF colour, double x, double y, double w, double h) {
  if (w <= 0 || h <= 0) return;
  SetColour(cr, colour);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// One ring of an edge: top and left in one colour, bottom and right (corners included) in another.
void Ring(cairo_t* cr, const RECT& r, COLORREF topLeft, COLORREF bottomRight, UINT sides) {
  // The order decides the corners. Bottom and right are painted last at full length, so they cover
  // the top-right and bottom-left pixels that the first two strips had set.
  const double w = r.right - r.left, h = r.bottom - r.top;
  if (sides & BF_TOP) Fill(cr, topLeft, r.left, r.top, w, 1);
  if (sides & BF_LEFT) Fill(cr, topLeft, r.left, r.top, 1, h);
  if (sides & BF_BOTTOM) Fill(cr, bottomRight, r.left, r.bottom - 1, w, 1);
  if (sides & BF_RIGHT) Fill(cr, bottomRight, r.right - 1, r.top, 1, h);
}

// Moves in just the sides that were drawn; a side left out keeps its place for the next ring and
// the middle. Nothing stops the sides from crossing: a rectangle one pixel wide ends with a width
// of -1, which Fill then ignores.
void Shrink(RECT* r, UINT sides) {
  if (sides & BF_LEFT) ++r->left;
  if (sides & BF_TOP) ++r->top;
  if (sides & BF_RIGHT) --r->right;
  if (sides & BF_BOTTOM) --r->bottom;
}

// Works from the outside in on a copy: outer ring, shrink, inner ring, shrink, then the middle.
// The caller's rectangle is written only with BF_ADJUST.
void Edge(cairo_t* cr, RECT* rect, UINT edge, UINT flags) {
  const UINT sides = flags & BF_RECT;
  RECT r = RectOf(rect->left, rect->top, rect->right, rect->bottom);
  const UINT outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
  const UINT inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
  // These styles give a ring one colour on all its sides, so raised and sunken look alike. BF_MONO
  // wins when both flags are set.
  if (flags & (BF_MONO | BF_FLAT)) {
    const COLORREF ring = (flags & BF_MONO) ? GetSysColor(COLOR_WINDOWFRAME) : GetSysColor(COLOR_BTNSHADOW);
    const COLORREF in = (flags & BF_MONO) ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE);
    if (outer) {
      Ring(cr, r, ring, ring, sides);
      Shrink(&r, sides);
    }
    if (inner) {
      Ring(cr, r, in, in, sides);
      Shrink(&r, sides);
    }
  } else {
    if (outer) {
      // Raised is tested first, so it wins if the raised and sunken bits are both set. BF_SOFT
      // swaps the two light colours between the outer and the inner ring and leaves the dark ones
      // alone.
      if (outer & BDR_RAISEDOUTER)
        Ring(cr, r, GetSysColor((flags & BF_SOFT) ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW),
             sides);
      else
        Ring(cr, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT), sides);
      Shrink(&r, sides);
    }
    if (inner) {
      if (inner & BDR_RAISEDINNER)
        Ring(cr, r, GetSysColor((flags & BF_SOFT) ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW),
             sides);
      else
        Ring(cr, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT), sides);
      Shrink(&r, sides);
    }
  }
  // This uses the rectangle left after the rings, so the middle never paints over them.
  if (flags & BF_MIDDLE)
    Fill(cr, GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE), r.left, r.top, r.right - r.left,
         r.bottom - r.top);
  // The caller gets what is left inside the rings: EDGE_RAISED with BF_RECT on (0,0,20,20) gives
  // back (2,2,18,18).
  if (flags & BF_ADJUST) *rect = r;
}

// The check mark of a 13x13 box: seven columns, three pixels high each.
void CheckMark(cairo_t* cr, COLORREF colour, int x, int y) {
  // The top row of each column, counted down from y. The mark falls for three columns and rises
  // for four; the lowest column covers rows 4 to 6, so the whole mark is 7x7.
  static constexpr int kRise[7] = {2, 3, 4, 3, 2, 1, 0};
  for (int i = 0; i < 7; ++i) Fill(cr, colour, x + i, y + kRise[i], 1, 3);
}

void CheckBox(cairo_t* cr, const RECT& rect, UINT state) {
  const int size = 13;
  // The box keeps its size and is centred: a rectangle 20 wide puts it 3 pixels in. It isn't
  // scaled down, so it overhangs a rectangle smaller than 13.
  const int x = rect.left + (int(rect.right - rect.left) - size) / 2;
  const int y = rect.top + (int(rect.bottom - rect.top) - size) / 2;
  RECT box{x, y, x + size, y + size};
  // BF_ADJUST leaves the 9x9 inside of the two rings in `box`. The mark at x + 3, y + 3 therefore
  // has one pixel free on every side.
  Edge(cr, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  // Pushed and inactive boxes share the grey inside, but only an inactive one gets a grey mark.
  const bool grey = (state & (DFCS_INACTIVE | DFCS_PUSHED)) != 0;
  Fill(cr, GetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW), box.left, box.top, box.right - box.left,
       box.bottom - box.top);
  if (state & DFCS_CHECKED) CheckMark(cr, GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT), x + 3, y + 3);
}

// cairo_arc would draw a line from a current point left by an earlier path, so the path must be
// empty on entry. The fill at the end empties it again for the next disc.
void Disc(cairo_t* cr, COLORREF colour, double cx, double cy, double r) {
  SetColour(cr, colour);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_fill(cr);
}

// A 12x12 radio button: two rings, their upper-left halves dark and lower-right halves light.
void RadioButton(cairo_t* cr, const RECT& rect, UINT state) {
  const int size = 12;
  const double x = rect.left + (int(rect.right - rect.left) - size) / 2;
  const double y = rect.top + (int(rect.bottom - rect.top) - size) / 2;
  const double c = size / 2.0;
  // Paints the whole disc in the lower colour, then the upper colour again through a triangle cut
  // along the diagonal from top right to bottom left. A Cairo clip can only get smaller, so the
  // save and restore are needed to draw outside the triangle afterwards.
  const auto halves = [&](double radius, COLORREF upper, COLORREF lower) {
    Disc(cr, lower, x + c, y + c, radius);
    cairo_save(cr);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + size, y);
    cairo_line_to(cr, x, y + size);
    cairo_close_path(cr);
    cairo_clip(cr);
    Disc(cr, upper, x + c, y + c, radius);
    cairo_restore(cr);
  };
  // The discs go from large to small, radius 6, 5, 4 and then 2. Each covers the middle of the one
  // before, which leaves rings one pixel wide.
  halves(6, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  halves(5, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
  const bool grey = (state & (DFCS_INACTIVE | DFCS_PUSHED)) != 0;
  Disc(cr, GetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW), x + c, y + c, 4);
  if (state & DFCS_CHECKED)
    Disc(cr, GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT), x + c, y + c, 2);
}

// Draws the button's border and face and leaves the inside in `r`, where the callers centre their
// glyph. DFCS_FLAT is tested first, so a flat button keeps the same border when pushed; its single
// ring takes one pixel a side, the other two forms take two.
void ButtonFace(cairo_t* cr, RECT* r, UINT state) {
  if (state & DFCS_FLAT) {
    Edge(cr, r, BDR_SUNKENOUTER, BF_RECT | BF_FLAT | BF_ADJUST | BF_MIDDLE);
  } else if (state & (DFCS_PUSHED | DFCS_CHECKED)) {
    // With BF_FLAT the outer ring is in the shadow colour and the inner one in the face colour, so
    // a single dark line shows. Two rings are still taken off, so the inside is as large as a
    // raised button's.
    Edge(cr, r, EDGE_SUNKEN, BF_RECT | BF_ADJUST | BF_MIDDLE | BF_FLAT);
  } else {
    Edge(cr, r, EDGE_RAISED, BF_RECT | BF_ADJUST | BF_MIDDLE);
  }
}

// A solid triangle pointing up, down, left or right, centred in the rectangle; `size` is the
// button's smaller side (a 16-pixel button has a 4-row arrow).
void Arrow(cairo_t* cr, const RECT& r, UINT which, COLORREF colour, int size) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int rows = std::max(1, size / 4);
  const bool vertical = which == DFCS_SCROLLUP || which == DFCS_SCROLLDOWN;
  const int cx = r.left + w / 2, cy = r.top + h / 2;
  for (int i = 0; i < rows; ++i) {
    // Half the width of this slice, from which the slice is 2k + 1 long. With 4 rows an up arrow
    // has slices of 1, 3, 5 and 7 pixels and a down arrow the reverse. A direction other than up,
    // down or left is drawn as right.
    const int k = (which == DFCS_SCROLLUP || which == DFCS_SCROLLLEFT) ? i : rows - 1 - i;
    // Slices run down the screen for vertical arrows and rightwards for the others, starting half
    // the arrow's depth before the centre.
    const int along = (vertical ? cy : cx) - rows / 2 + i;
    if (vertical)
      Fill(cr, colour, cx - k, along, 2 * k + 1, 1);
    else
      Fill(cr, colour, along, cy - k, 1, 2 * k + 1);
  }
}

// The caption's close glyph: two crossing strokes two pixels wide; `size` is the button's smaller
// side (a 14-pixel button has an 8-pixel cross).
void CloseCross(cairo_t* cr, const RECT& r, COLORREF colour, int size) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The lower limit keeps something to draw on a tiny button, where size - 6 would be zero or
  // negative.
  const int n = std::max(2, size - 6);
  const int x = r.left + (w - n) / 2, y = r.top + (h - n) / 2;
  for (int i = 0; i < n; ++i) {
    Fill(cr, colour, x + i, y + i, 2, 1);
    Fill(cr, colour, x + n - 2 - i, y + i, 2, 1);
  }
}

}  // namespace


BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr || rect == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    Canvas canvas(*d);
    if (canvas.cr() != nullptr) {
      Edge(canvas.cr(), rect, edge, flags);
    } else if (flags & BF_ADJUST) {
      // Nothing shows, but the caller still gets the inner rectangle.
      RECT r = RectOf(rect->left, rect->top, rect->right, rect->bottom);
      // Counts the rings Edge would have drawn, from the two outer bits and the two inner bits, so
      // the result is the same whether or not anything shows. EDGE_RAISED counts 2,
      // BDR_SUNKENOUTER alone counts 1.
      const int rings = ((edge & 0x3) != 0) + ((edge & 0xC) != 0);
      for (int i = 0; i < rings; ++i) Shrink(&r, flags & BF_RECT);
      *rect = r;
    }
    return TRUE_;
  });
}

BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr || rect == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    Canvas canvas(*d);
    cairo_t* cr = canvas.cr();
    // Having nothing to draw on counts as success, and it is decided before `type` is looked at.
    if (cr == nullptr) return TRUE_;
    RECT r = RectOf(rect->left, rect->top, rect->right, rect->bottom);
    // Taken before ButtonFace shrinks `r`, because glyphs are sized from the whole button. A
    // 16-pixel button gives an arrow of 4 rows; its 12-pixel inside would give 3.
    const int size = std::min(r.right - r.left, r.bottom - r.top);
    const COLORREF glyph = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    switch (type) {
      case DFC_BUTTON: {
        // The low byte holds the kind and the state bits lie above it, so a checked or inactive
        // push button still compares equal to DFCS_BUTTONPUSH.
        const UINT kind = state & 0xFF;
        if (kind == DFCS_BUTTONPUSH)
          ButtonFace(cr, &r, state);
        else if ((kind & 0xF) == DFCS_BUTTONRADIO || kind == DFCS_BUTTONRADIO)
          RadioButton(cr, r, state);
        else
          CheckBox(cr, r, state);
        return TRUE_;
      }
      case DFC_SCROLL: {
        ButtonFace(cr, &r, state);
        // The face is already drawn, so this moves only the glyph, one pixel right and down, to
        // look pressed in.
        if (state & DFCS_PUSHED) r = RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        // An inactive glyph looks engraved: a highlight copy goes down first, one pixel right and
        // down, and the grey glyph is drawn over it. The other order would hide part of the grey.
        if (state & DFCS_INACTIVE) {
          const RECT lit{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
          Arrow(cr, lit, state & 0xF, GetSysColor(COLOR_BTNHIGHLIGHT), size);
        }
        Arrow(cr, r, state & 0xF, glyph, size);
        return TRUE_;
      }
      case DFC_CAPTION: {
        ButtonFace(cr, &r, state);
        if (state & DFCS_PUSHED) r = RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        if (state & DFCS_INACTIVE) {
          const RECT lit{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
          CloseCross(cr, lit, GetSysColor(COLOR_BTNHIGHLIGHT), size);
        }
        CloseCross(cr, r, glyph, size);
        return TRUE_;
      }
      case DFC_MENU:
        // The 7x7 mark is centred straight on what is already there; no face or border is drawn
        // for a menu.
        CheckMark(cr, glyph, r.left + (int(r.right - r.left) - 7) / 2, r.top + (int(r.bottom - r.top) - 7) / 2);
        return TRUE_;
      default:
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
  });
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker, UINT flags) {
  (void)step;
  (void)flicker;
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    Icon* i = GetIcon(icon);
    if (d == nullptr || i == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    // A width or height of zero or less means the icon's own size, separately for each direction.
    const int w = width > 0 ? width : i->width;
    const int h = height > 0 ? height : i->height;
    Canvas canvas(*d);
    cairo_t* cr = canvas.cr();
    if (cr == nullptr) return TRUE_;
    // The surface uses the icon's pixels in place, without a copy, so it must be gone before they
    // are. The rows have no padding, hence the stride of four bytes a pixel.
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(i->pixels.data()),
                                                             CAIRO_FORMAT_ARGB32, i->width, i->height, i->width * 4);
    cairo_save(cr);
    // The clip is set in the DC's units before the scale, so the drawing stays within the w by h
    // target. Translating before scaling keeps x and y unscaled; a 16-pixel icon drawn 32 wide
    // gets a factor of 2.
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, double(w) / i->width, double(h) / i->height);
    if ((flags & DI_NORMAL) == DI_MASK) {
      // The mask alone: black where the icon shows, the background left as it is.
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_mask_surface(cr, s, 0, 0);
    } else {
      cairo_set_source_surface(cr, s, 0, 0);
      // The filter belongs to the pattern that the line above creates, so it has to be set after
      // it. Nearest keeps enlarged icons in hard-edged blocks instead of blurring them.
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
      cairo_paint(cr);
    }
    // Puts back the earlier source, so the context lets go of the icon's surface before it is
    // destroyed.
    cairo_restore(cr);
    cairo_surface_destroy(s);
    return TRUE_;
  });
}

}  // namespace platform::ui::paint
