// Lines and shapes with GDI's pixel rules: a thin pen runs through pixel centres; a line leaves out
// its last pixel; a rectangle's right and bottom edges lie outside it; a shape without a pen is one
// pixel smaller. Styled pens have GDI's cosmetic dash lengths.

#include <algorithm>
#include <cmath>

#include "platform/ui/paint/Canvas.h"
#include "platform/ui/paint/Paint.h"

namespace platform::ui::paint {

using namespace gdi;

namespace {

// Lengths alternate between drawn and gap, starting with drawn; `count` says how many of the six
// are used.
struct DashRow {
  int style;
  double lengths[6];
  int count;
};
constexpr DashRow kDashes[] = {
    {.style = PS_DASH, .lengths = {18, 6}, .count = 2},
    {.style = PS_DOT, .lengths = {3, 3}, .count = 2},
    {.style = PS_DASHDOT, .lengths = {9, 6, 3, 6}, .count = 4},
    {.style = PS_DASHDOTDOT, .lengths = {9, 3, 3, 3, 3, 3}, .count = 6},
};

// Null means the style has no dashes and the line is drawn solid. The rows are static, so the
// pointer can be kept in a stroke function.
const DashRow* DashesOf(int style) {
  for (const DashRow& row : kDashes)
    if (row.style == style) return &row;
  return nullptr;
}

// This and SelectedBrush dereference the lookup directly, so the DC must have a live pen and brush
// selected, and its own handle must be checked first.
Pen& SelectedPen(Dc& dc) { return *GetPen(dc.state.pen); }
Brush& SelectedBrush(Dc& dc) { return *GetBrush(dc.state.brush); }
bool HasPen(Dc& dc) { return SelectedPen(dc).style != PS_NULL; }

// The pen's part of a shape whose centre line `path` draws; `dashOffset` puts dash ends on pixel
// edges for that path.
StrokeFn PenStroke(Dc& dc, const PathFn& path, double dashOffset = 0) {
  // What is needed from the pen and the DC is copied out here. The returned function holds values
  // and a pointer into the static dash table, and doesn't refer to the DC when it runs.
  const Pen& pen = SelectedPen(dc);
  // A null pen gives an empty function, which stands for no pen part at all.
  if (pen.style == PS_NULL) return {};
  const COLORREF colour = PenColour(dc, pen);
  const int width = pen.width;
  // Only pens one pixel wide are dashed; a wider pen with a dash style is drawn solid.
  const DashRow* dashes = width == 1 ? DashesOf(pen.style) : nullptr;
  const bool opaqueGaps = dc.state.bkMode == OPAQUE;
  const COLORREF background = dc.state.bkColour;
  return [=](cairo_t* cr, bool copy) {
    cairo_save(cr);
    cairo_set_line_width(cr, width);
    // A thin line needs butt ends: other caps would lengthen it and upset the half-pixel ends that
    // OpenPath works out.
    cairo_set_line_cap(cr, width > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, width > 1 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    path(cr);
    if (dashes != nullptr) {
      // The gaps are made by stroking the whole line in the background colour before the dash
      // pattern is set, then the dashes over it. The path is preserved for that second stroke.
      // When drawing into a mask the gaps are left out.
      if (copy && opaqueGaps) {
        SetColour(cr, background);
        cairo_stroke_preserve(cr);
      }
      cairo_set_dash(cr, dashes->lengths, dashes->count, dashOffset);
    }
    if (copy) SetColour(cr, colour);
    cairo_stroke(cr);
    cairo_restore(cr);
  };
}

// An odd width has to be centred on a pixel to cover whole ones: width 1 at x = 5 is centred on
// 5.5 and covers 5 to 6. An even width is centred on the edge: width 2 covers 4 to 6.
double CentreOffset(int width) { return width % 2 == 1 ? 0.5 : 0.0; }

// An open line through points; a thin one leaves out its last pixel, as GDI's lines do.
PathFn OpenPath(std::vector<POINT> points, int width) {
  for (POINT& p : points) p = POINT{Clamped(p.x), Clamped(p.y)};
  return [points = std::move(points), width](cairo_t* cr) {
    const double c = CentreOffset(width);
    const size_t n = points.size();
    const auto at = [&](size_t i) { return std::pair<double, double>(points[i].x + c, points[i].y + c); };
    // Half a pixel back along a segment, from point `from` towards `to`.
    const auto pulled = [&](size_t from, size_t to, double amount) {
      auto [x, y] = at(from);
      const double dx = double(points[to].x - points[from].x);
      const double dy = double(points[to].y - points[from].y);
      const double len = std::hypot(dx, dy);
      // Two equal points give no direction, and dividing by the length would divide by zero, so
      // the point stays put.
      if (len > 0) {
        x += dx / len * amount;
        y += dy / len * amount;
      }
      return std::pair<double, double>(x, y);
    };
    // The start moves half a pixel outwards and the end half a pixel inwards. A thin line from
    // (0,0) to (5,0) then runs from x = 0 to x = 5, which covers pixels 0 to 4 and leaves out
    // pixel 5.
    const double pull = width == 1 ? 0.5 : 0.0;
    // Reads points 0 and 1, and n - 2 further down, so there must be at least two points; the
    // callers see to that.
    auto [x0, y0] = pulled(0, 1, -pull);
    cairo_move_to(cr, x0, y0);
    for (size_t i = 1; i + 1 < n; ++i) {
      auto [x, y] = at(i);
      cairo_line_to(cr, x, y);
    }
    auto [x1, y1] = pulled(n - 1, n - 2, pull);
    cairo_line_to(cr, x1, y1);
  };
}

// Draws a unit circle under a scale and undoes the scale before returning, so a later stroke keeps
// an even pen width. The radii must not be zero, because Cairo can't use a scale that has no
// inverse.
void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
  cairo_new_sub_path(cr);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_close_path(cr);
}

// Arc is an open curve without a fill, Chord is closed by a straight line between its ends, and
// Pie is closed through the centre.
enum class ArcKind { Arc, Chord, Pie };

BOOL DrawArc(HDC dc, ArcKind kind, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    const RECT r = Normalised(RECT{left, top, right, bottom});
    const double cx = (r.left + r.right) / 2.0;
    const double cy = (r.top + r.bottom) / 2.0;
    // The right and bottom edges lie outside, so the diameter is one less than the width. For 0 to
    // 20 the centre is 10 and the radius 9.5, so the curve runs from 0.5 to 19.5, through the
    // centres of pixels 0 and 19.
    const double rx = (r.right - r.left - 1) / 2.0;
    const double ry = (r.bottom - r.top - 1) / 2.0;
    // A rectangle one pixel wide or high, or empty, draws nothing and still succeeds. It also
    // keeps zero out of the divisions and the scale below.
    if (rx <= 0 || ry <= 0) return TRUE_;
    // Dividing by the radii turns the ellipse into the unit circle that the path draws under its
    // scale, so the angles fit there. The given points need not lie on the curve; only their
    // direction from the centre counts.
    double a1 = std::atan2((ys - cy) / ry, (xs - cx) / rx);
    double a2 = std::atan2((ye - cy) / ry, (xe - cx) / rx);
    // Equal directions mean the whole ellipse. Without the full turn taken off, the arc would have
    // no length.
    if (std::fabs(a1 - a2) < 1e-9) a2 = a1 - 2 * M_PI;
    // GDI goes counter-clockwise on the screen, which is Cairo's negative direction (y runs down).
    const PathFn path = [=](cairo_t* cr) {
      if (kind == ArcKind::Pie) cairo_move_to(cr, cx, cy);
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, rx, ry);
      // A pie already has the centre as its current point, and this line is its first straight
      // side. The other kinds start afresh at the arc's first point.
      if (kind == ArcKind::Pie)
        cairo_line_to(cr, std::cos(a1), std::sin(a1));
      else
        cairo_new_sub_path(cr);
      cairo_arc_negative(cr, 0, 0, 1, a1, a2);
      cairo_restore(cr);
      if (kind != ArcKind::Arc) cairo_close_path(cr);
    };
    const bool fill = kind != ArcKind::Arc;
    // An open arc passes an empty fill, so the brush isn't used for it.
    PaintShape(*d, d->state.rop2, fill ? path : PathFn{}, &SelectedBrush(*d), PenStroke(*d, path),
               PenColour(*d, SelectedPen(*d)));
    return TRUE_;
  });
}

}  // namespace


BOOL Polyline(HDC dc, const POINT* points, int count) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    if (points == nullptr || count < 2) {
      Fail(ERROR_INVALID_PARAMETER);
      return FALSE_;
    }
    // The points are copied into the path, and the DC's current position is neither read nor
    // moved.
    const PathFn path = OpenPath(std::vector<POINT>(points, points + count), SelectedPen(*d).width);
    PaintShape(*d, d->state.rop2, {}, nullptr, PenStroke(*d, path), PenColour(*d, SelectedPen(*d)));
    return TRUE_;
  });
}

BOOL LineTo(HDC dc, int x, int y) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    const POINT from = d->state.current;
    // The position moves before the drawing, so it also moves when the line has no length or the
    // pen is null.
    d->state.current = POINT{x, y};
    // A line without its last pixel has nothing left when both ends are the same.
    if (from.x == x && from.y == y) return TRUE_;
    const PathFn path = OpenPath({from, POINT{x, y}}, SelectedPen(*d).width);
    PaintShape(*d, d->state.rop2, {}, nullptr, PenStroke(*d, path), PenColour(*d, SelectedPen(*d)));
    return TRUE_;
  });
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    if (points == nullptr || count < 2) {
      Fail(ERROR_INVALID_PARAMETER);
      return FALSE_;
    }
    std::vector<POINT> pts(points, points + count);
    for (POINT& p : pts) p = POINT{Clamped(p.x), Clamped(p.y)};
    // Makes the outline at a given offset: the fill uses pixel edges, the pen its own centre
    // offset. After cairo_new_sub_path the first cairo_line_to acts as a move.
    const auto closed = [pts](double c) {
      return [pts, c](cairo_t* cr) {
        cairo_new_sub_path(cr);
        for (const POINT& p : pts) cairo_line_to(cr, p.x + c, p.y + c);
        cairo_close_path(cr);
      };
    };
    const PathFn fill = [f = closed(0.0)](cairo_t* cr) {
      // With even-odd, areas that the outline encloses twice stay open, such as the middle of a
      // five-pointed star drawn in one line.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      f(cr);
    };
    PaintShape(*d, d->state.rop2, fill, &SelectedBrush(*d),
               PenStroke(*d, closed(CentreOffset(SelectedPen(*d).width))), PenColour(*d, SelectedPen(*d)));
    return TRUE_;
  });
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    const RECT r = Normalised(RECT{left, top, right, bottom});
    // Below two pixels the width or height less one would be zero, leaving no area to draw.
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return TRUE_;
    const PathFn fill = [r](cairo_t* cr) {
      // For (0,0,10,10) the fill covers pixels 0 to 8 each way, while a thin pen's frame runs
      // through the centres of 0 and 9. The pen's left and top lines lie over the fill; without a
      // pen, the 9x9 fill is the whole shape.
      cairo_rectangle(cr, r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1);
    };
    const PathFn frame = [r](cairo_t* cr) {
      cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
    };
    // The frame starts at a pixel's centre, so the dash pattern starts half a pixel in. A dash 3
    // long then ends 2.5 further on, at a pixel edge.
    PaintShape(*d, d->state.rop2, fill, &SelectedBrush(*d), PenStroke(*d, frame, 0.5),
               PenColour(*d, SelectedPen(*d)));
    return TRUE_;
  });
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    const RECT r = Normalised(RECT{left, top, right, bottom});
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return TRUE_;
    const auto rounded = [=](double c) {
      return [=](cairo_t* cr) {
        const double x0 = r.left + c, y0 = r.top + c, x1 = r.right - 1 + c, y1 = r.bottom - 1 + c;
        // `width` and `height` are the full size of the corner's ellipse, and their sign is
        // ignored. Each radius is at most half the side, so the corners can meet but not overlap:
        // a width of 40 on a side of 20 gives 10, not 20.
        const double rx = std::min(std::abs(width) / 2.0, (x1 - x0) / 2);
        const double ry = std::min(std::abs(height) / 2.0, (y1 - y0) / 2);
        // Without a radius there is no corner to round, and scaling by zero would put the Cairo
        // context into an error state.
        if (rx <= 0 || ry <= 0) {
          cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
          return;
        }
        const auto corner = [&](double cx, double cy, double a1, double a2) {
          cairo_save(cr);
          cairo_translate(cr, cx, cy);
          cairo_scale(cr, rx, ry);
          cairo_arc(cr, 0, 0, 1, a1, a2);
          cairo_restore(cr);
        };
        // The corners must go round in this order, clockwise on the screen from the top right.
        // cairo_arc draws a line from the current point to where the arc starts, and those lines
        // are the straight sides.
        cairo_new_sub_path(cr);
        corner(x1 - rx, y0 + ry, -M_PI / 2, 0);
        corner(x1 - rx, y1 - ry, 0, M_PI / 2);
        corner(x0 + rx, y1 - ry, M_PI / 2, M_PI);
        corner(x0 + rx, y0 + ry, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
      };
    };
    PaintShape(*d, d->state.rop2, rounded(0.0), &SelectedBrush(*d), PenStroke(*d, rounded(0.5)),
               PenColour(*d, SelectedPen(*d)));
    return TRUE_;
  });
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    const RECT r = Normalised(RECT{left, top, right, bottom});
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return TRUE_;
    const PathFn centreLine = [r](cairo_t* cr) {
      EllipsePath(cr, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0, (r.right - r.left - 1) / 2.0,
                  (r.bottom - r.top - 1) / 2.0);
    };
    // Without a pen the ellipse is a pixel smaller, as GDI draws it.
    const PathFn penless = [r](cairo_t* cr) {
      // For (0,0,10,10) this ellipse spans 0 to 9. The one for a pen spans 0.5 to 9.5, and the pen
      // adds half its width outside that.
      EllipsePath(cr, (r.left + r.right - 1) / 2.0, (r.top + r.bottom - 1) / 2.0, (r.right - r.left - 1) / 2.0,
                  (r.bottom - r.top - 1) / 2.0);
    };
    PaintShape(*d, d->state.rop2, HasPen(*d) ? centreLine : penless, &SelectedBrush(*d), PenStroke(*d, centreLine),
               PenColour(*d, SelectedPen(*d)));
    return TRUE_;
  });
}

BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return DrawArc(dc, ArcKind::Arc, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return DrawArc(dc, ArcKind::Chord, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return DrawArc(dc, ArcKind::Pie, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  return Guarded<int>(0, [&]() -> int {
    Dc* d = GetDc(dc);
    Brush* b = BrushArgument(brush);
    if (d == nullptr || b == nullptr || rect == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return 0;
    }
    const RECT r = Normalised(*rect);
    // Drawn on a Canvas directly and not through PaintShape, so the mix mode in the DC's state
    // isn't consulted. The rectangle is filled to its full width and height, unlike Rectangle's
    // fill.
    Canvas canvas(*d);
    // A hollow brush, an empty rectangle or a DC with nothing to draw on leaves the pixels alone,
    // and the call still returns 1.
    if (canvas.cr() != nullptr && !IsEmpty(r) && SetBrushSource(canvas.cr(), *d, *b, canvas.offset())) {
      cairo_rectangle(canvas.cr(), r.left, r.top, r.right - r.left, r.bottom - r.top);
      cairo_fill(canvas.cr());
    }
    return 1;
  });
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  return Guarded<int>(0, [&]() -> int {
    Dc* d = GetDc(dc);
    Brush* b = BrushArgument(brush);
    if (d == nullptr || b == nullptr || rect == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return 0;
    }
    const RECT r = RectOf(rect->left, rect->top, rect->right, rect->bottom);
    if (IsEmpty(r)) return 1;
    Canvas canvas(*d);
    cairo_t* cr = canvas.cr();
    if (cr != nullptr && SetBrushSource(cr, *d, *b, canvas.offset())) {
      const double w = r.right - r.left, h = r.bottom - r.top;
      cairo_rectangle(cr, r.left, r.top, w, 1);
      cairo_rectangle(cr, r.left, r.bottom - 1, w, 1);
      cairo_rectangle(cr, r.left, r.top, 1, h);
      cairo_rectangle(cr, r.right - 1, r.top, 1, h);
      // The four strips are filled as one path. They overlap at the corners but run in the same
      // direction, so Cairo's default winding rule fills each pixel just once, even when the
      // rectangle is one pixel thick.
      cairo_fill(cr);
    }
    return 1;
  });
}

// Inverting is its own opposite, so drawing the same rectangle again with the same viewport takes
// the focus mark away.
BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  return Guarded<BOOL>(FALSE_, [&]() -> BOOL {
    Dc* d = GetDc(dc);
    if (d == nullptr || rect == nullptr) {
      Fail(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
    const RECT r = RectOf(rect->left, rect->top, rect->right, rect->bottom);
    if (IsEmpty(r)) return TRUE_;
    // Every other pixel of the frame, counted from the device's origin, inverted.
    const PathFn frame = [r](cairo_t* cr) {
      const double w = r.right - r.left, h = r.bottom - r.top;
      cairo_rectangle(cr, r.left, r.top, w, 1);
      // The conditions keep the strips apart in thin rectangles: a height of 1 has just the top
      // row, a height of 2 has two rows and no sides.
      if (h > 1) cairo_rectangle(cr, r.left, r.bottom - 1, w, 1);
      if (h > 2) {
        cairo_rectangle(cr, r.left, r.top + 1, 1, h - 2);
        if (w > 1) cairo_rectangle(cr, r.right - 1, r.top + 1, 1, h - 2);
      }
    };
    Target target;
    if (!TargetOf(*d, &target)) return TRUE_;
    // The mask is only as large as the clip's bounds, so a big rectangle costs no more than what
    // can show.
    const RECT bounds = ClipBoundsOf(target);
    if (IsEmpty(bounds)) return TRUE_;
    cairo_surface_t* mask =
        cairo_image_surface_create(CAIRO_FORMAT_A8, bounds.right - bounds.left, bounds.bottom - bounds.top);
    cairo_t* cr = cairo_create(mask);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Logical (0,0) in pixels, moved into the mask by taking off the corner of its bounds. With an
    // origin of 100, a viewport of 5 and bounds starting at 90, it falls on mask column 15.
    const int ox = target.origin.x + d->state.viewport.x, oy = target.origin.y + d->state.viewport.y;
    cairo_translate(cr, ox - bounds.left, oy - bounds.top);
    // The checker pattern as alpha, anchored at the device's origin (pixel `target.origin`).
    cairo_surface_t* checker = cairo_image_surface_create(CAIRO_FORMAT_A8, 2, 2);
    // Cairo needs a flush before its pixels are written directly and cairo_surface_mark_dirty
    // afterwards, or it may use stale contents.
    cairo_surface_flush(checker);
    unsigned char* c = cairo_image_surface_get_data(checker);
    const int cs = cairo_image_surface_get_stride(checker);
    // Sets the two pixels on one diagonal. The second row starts at the stride, which may be more
    // than the two bytes in use.
    c[0] = 0xFF;
    c[1] = 0;
    c[cs] = 0;
    c[cs + 1] = 0xFF;
    cairo_surface_mark_dirty(checker);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(checker);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    // A pattern's matrix leads from user space to the pattern. Adding the viewport makes the
    // squares count from the device's origin: with a viewport of 3, logical column 0 reads pattern
    // column 3, which repeats as 1.
    cairo_matrix_init_translate(&m, d->state.viewport.x, d->state.viewport.y);
    cairo_pattern_set_matrix(pattern, &m);
    // The pattern is tied to the user space in force at this call, so the translation above has to
    // be set already.
    cairo_set_source(cr, pattern);
    frame(cr);
    cairo_fill(cr);
    cairo_surface_flush(mask);
    // Inverts the pixels where the mask is set. R2_NOT uses the pixel alone, so the colour passed
    // is just 0.
    MixUnderMask(target, cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask), bounds, 0,
                 R2_NOT);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(checker);
    cairo_destroy(cr);
    cairo_surface_destroy(mask);
    return TRUE_;
  });
}

}  // namespace platform::ui::paint
