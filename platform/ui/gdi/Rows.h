#pragma once
// A DC's pixels row by row, for the operations that set pixels themselves rather than through the
// painting library.

#include <cstdint>

#include "platform/ui/gdi/GdiTable.h"

namespace platform::ui::gdi {

// The pixels of a logical rectangle that the DC may draw, row by row: fn(row, left, right, y) with
// the row's first pixel at `row`, columns [left, right) and row y in pixels.
template <class Fn>
void ForEachRow(Dc& dc, const RECT& logical, Fn&& fn) {
  Target target;
  if (!TargetOf(dc, &target)) return;
  const int64_t dx = int64_t(target.origin.x) + dc.state.viewport.x;
  const int64_t dy = int64_t(target.origin.y) + dc.state.viewport.y;
  const RECT r = Normalised(logical);
  const RECT pixels = RectOf(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
  for (const RECT& clip : target.clip) {
    const RECT c = Intersect(clip, pixels);
    for (int y = c.top; y < c.bottom; ++y) fn(target.view.pixels + size_t(y) * (target.view.stride / 4), c.left, c.right, y);
  }
}

// Whether a hatch style sets pixel (x, y) of its 8x8 cell.
bool HatchBit(UINT hatch, int x, int y);

// A brush's pixel at a device position (patterns start at the device's origin).
uint32_t BrushPixelAt(const Dc& dc, const Brush& brush, int x, int y);

// Combines the pixels under a mask with a colour by a mix mode, row by row.
void MixUnderMask(const Target& target, const uint8_t* mask, int maskStride, RECT maskRect, uint32_t colour, int mix);

}  // namespace platform::ui::gdi
