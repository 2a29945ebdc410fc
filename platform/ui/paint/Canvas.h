#pragma once
// Cairo over a DC's pixels. Shapes are drawn without anti-aliasing, so edges land on whole pixels as
// GDI's do; a path in logical coordinates is drawn at the DC's viewport and clip.
//
// Mix modes other than copying (XOR, NOT, ...) are drawn in two steps: Cairo draws the shape into an
// 8-bit mask, then the pixels under the mask are combined with the colour row by row.

#include <cairo.h>

#include <functional>

#include "platform/ui/gdi/GdiTable.h"
#include "platform/ui/gdi/Rows.h"

namespace platform::ui::paint {

using namespace gdi;

using PathFn = std::function<void(cairo_t*)>;
// Draws a pen's part of a shape. `copy`: on the pixels, setting its own colours (a styled pen's
// gaps in the background colour when the background mode is opaque); else into a mask, with the
// source and operator as given.
using StrokeFn = std::function<void(cairo_t*, bool copy)>;

// A Cairo context drawing on the DC's target in its logical coordinates, clipped; null cr when the
// DC has nothing to draw on or the clip is empty.
class Canvas {
 public:
  explicit Canvas(Dc& dc);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return m_Cr; }
  const Target& target() const { return m_Target; }
  // Logical (0,0) in pixels.
  POINT offset() const { return m_Offset; }

 private:
  Target m_Target;
  POINT m_Offset;
  cairo_surface_t* m_Surface = nullptr;
  cairo_t* m_Cr = nullptr;
};

// Puts the clip rectangles (pixels) on a context whose user space is `offset` pixels from them.
void ClipTo(cairo_t* cr, const std::vector<RECT>& clip, double dx, double dy);
void SetColour(cairo_t* cr, COLORREF colour);

// Paints a shape with the DC's mix mode (SetROP2): `fill` sets a path that the brush fills (none
// when the brush is null or hollow), `stroke` draws the pen's part in `penColour`. Where both cover
// a pixel the pen wins, and a mix mode combines each pixel once.
void PaintShape(Dc& dc, int mix, const PathFn& fill, const Brush* brush, const StrokeFn& stroke, COLORREF penColour);

// A brush as a Cairo source in the DC (a pattern brush repeats from the DC's origin). False for a
// hollow brush.
bool SetBrushSource(cairo_t* cr, Dc& dc, const Brush& brush, POINT offset);

}  // namespace platform::ui::paint
