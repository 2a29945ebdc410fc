// Cairo contexts over a DC's pixels, brushes as sources, and mix modes through a mask.

#include "platform/ui/paint/Canvas.h"

#include <cmath>
#include <cstring>

namespace platform::ui::paint {

using namespace gdi;

// Each early return leaves the context null, so users must test cr() before drawing.
Canvas::Canvas(Dc& dc) {
  if (!TargetOf(dc, &m_Target) || m_Target.clip.empty()) return;
  m_Offset = POINT{m_Target.origin.x + dc.state.viewport.x, m_Target.origin.y + dc.state.viewport.y};
  // The surface borrows the DC's pixels rather than copying them, so drawing lands in them
  // directly.
  m_Surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(m_Target.view.pixels),
                                                  CAIRO_FORMAT_ARGB32, m_Target.view.width, m_Target.view.height,
                                                  m_Target.view.stride);
  if (cairo_surface_status(m_Surface) != CAIRO_STATUS_SUCCESS) return;
  m_Cr = cairo_create(m_Surface);
  // The clip is in the view's pixels, so it is set before the translation; set afterwards it would
  // be shifted by the offset. From the translation on, callers draw in logical coordinates.
  ClipTo(m_Cr, m_Target.clip, 0, 0);
  cairo_translate(m_Cr, m_Offset.x, m_Offset.y);
  cairo_set_antialias(m_Cr, CAIRO_ANTIALIAS_NONE);
}

Canvas::~Canvas() {
  if (m_Cr != nullptr) cairo_destroy(m_Cr);
  if (m_Surface != nullptr) {
    // Completes pending drawing, so that code reading the pixels directly afterwards sees it.
    cairo_surface_flush(m_Surface);
    cairo_surface_destroy(m_Surface);
  }
}

// All rectangles go into one path, which clips to their union; a cairo_clip for each would leave
// only their intersection. An empty list clips everything away.
void ClipTo(cairo_t* cr, const std::vector<RECT>& clip, double dx, double dy) {
  cairo_new_path(cr);
  for (const RECT& r : clip) cairo_rectangle(cr, r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top);
  cairo_clip(cr);
}

void SetColour(cairo_t* cr, COLORREF colour) {
  cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
}

namespace {

// A pattern surface Cairo owns, from BGRA pixels.
cairo_pattern_t* RepeatingPattern(const uint32_t* pixels, int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  // Copied row by row because Cairo chooses the surface's stride, while the source rows are packed
  // without gaps.
  for (int y = 0; y < height; ++y) std::memcpy(data + size_t(y) * stride, pixels + size_t(y) * width, size_t(width) * 4);
  cairo_surface_mark_dirty(s);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
  // The pattern holds its own reference to the surface, so this one can go.
  cairo_surface_destroy(s);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  return p;
}

}  // namespace

// False means there is nothing to fill with and the source is unchanged, so the caller must skip
// its fill.
bool SetBrushSource(cairo_t* cr, Dc& dc, const Brush& brush, POINT offset) {
  (void)offset;
  if (brush.style == BS_NULL) return false;
  if (brush.style == BS_SOLID) {
    SetColour(cr, BrushColour(dc, brush));
    return true;
  }
  cairo_pattern_t* pattern = nullptr;
  if (brush.style == BS_HATCHED) {
    uint32_t pixels[64];
    // In transparent mode the gaps between hatch lines are 0, fully transparent, and what lies
    // beneath shows through.
    const uint32_t background = dc.state.bkMode == OPAQUE ? PixelOf(dc.state.bkColour) : 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = HatchBit(brush.hatch, x, y) ? PixelOf(brush.colour) : background;
    pattern = RepeatingPattern(pixels, 8, 8);
  } else {
    pattern = RepeatingPattern(brush.pattern.data(), brush.patternWidth, brush.patternHeight);
  }
  // Patterns start at the device's origin, wherever the viewport is.
  cairo_matrix_t m;
  // A pattern's matrix maps user space to pattern space, so the viewport is added: with a viewport
  // x of 20, logical -20 falls on the pattern's column 0.
  cairo_matrix_init_translate(&m, dc.state.viewport.x, dc.state.viewport.y);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
  return true;
}

// Outside R2_COPYPEN, `fill` can run twice and `stroke` three times, so both must give the same
// path at each call. `stroke` gets true when it draws straight on the pixels and false when only
// its coverage is wanted.
void PaintShape(Dc& dc, int mix, const PathFn& fill, const Brush* brush, const StrokeFn& stroke, COLORREF penColour) {
  if (mix == R2_NOP) return;
  const bool filled = fill && brush != nullptr && brush->style != BS_NULL;
  if (mix == R2_COPYPEN) {
    Canvas canvas(dc);
    cairo_t* cr = canvas.cr();
    if (cr == nullptr) return;
    if (filled && SetBrushSource(cr, dc, *brush, canvas.offset())) {
      fill(cr);
      cairo_fill(cr);
    }
    if (stroke) stroke(cr, true);
    return;
  }
  // Every other mode: the coverage into a mask, then the pixels under it mixed once each.
  Target target;
  if (!TargetOf(dc, &target)) return;
  const double ox = double(target.origin.x) + dc.state.viewport.x;
  const double oy = double(target.origin.y) + dc.state.viewport.y;
  // The mask covers only what the shape can touch: a shape's extents, recorded first.
  RECT reach{};
  {
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    cairo_t* rc = cairo_create(recording);
    cairo_set_antialias(rc, CAIRO_ANTIALIAS_NONE);
    cairo_translate(rc, ox, oy);
    cairo_set_source_rgba(rc, 0, 0, 0, 1);
    if (filled) {
      fill(rc);
      cairo_fill(rc);
    }
    if (stroke) stroke(rc, false);
    cairo_destroy(rc);
    // The extents are rounded outwards with a pixel to spare on each side: x = 10.2 and w = 5.5
    // give columns 9 to 17. A shape that left no ink keeps `reach` empty, and the function ends at
    // the IsEmpty test.
    double x = 0, y = 0, w = 0, h = 0;
    cairo_recording_surface_ink_extents(recording, &x, &y, &w, &h);
    cairo_surface_destroy(recording);
    if (w > 0 && h > 0)
      reach = RectOf(int64_t(std::floor(x)) - 1, int64_t(std::floor(y)) - 1, int64_t(std::ceil(x + w)) + 1,
                     int64_t(std::ceil(y + h)) + 1);
  }
  const RECT bounds = Intersect(ClipBoundsOf(target), reach);
  if (IsEmpty(bounds)) return;
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    throw std::bad_alloc();
  }
  cairo_t* cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Moves the mask's first pixel onto the corner of `bounds`: with ox = 100 and bounds.left = 90,
  // logical 0 falls on mask column 10.
  cairo_translate(cr, ox - bounds.left, oy - bounds.top);
  const auto mixed = [&](COLORREF colour) {
    // The mask's bytes are read directly, so Cairo must finish its drawing first.
    cairo_surface_flush(mask);
    MixUnderMask(target, cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask), bounds,
                 PixelOf(colour), mix);
  };
  const auto clear = [&] {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
  };
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  if (filled) {
    fill(cr);
    cairo_fill(cr);
    // A pixel under both brush and pen would otherwise be mixed twice; under R2_NOT the second
    // pass would undo the first.
    if (stroke) {
      // The pen's pixels out of the brush's mask (DEST_OUT: Cairo's CLEAR sets them in an A8 mask
      // drawn without anti-aliasing).
      cairo_save(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
      stroke(cr, false);
      cairo_restore(cr);
    }
    mixed(BrushColour(dc, *brush));
    // Without this the brush's area would still be in the mask and be mixed again, in the pen's
    // colour.
    clear();
  }
  if (stroke) {
    stroke(cr, false);
    mixed(penColour);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(mask);
}

}  // namespace platform::ui::paint
