/*
 * Cuts one half out of a double-width drawing: pixels and ink are copied row by row, and areas are
 * clipped and shifted to the half's own columns. Each call draws the whole again, so two halves
 * join up only when document, sizes and seed are the same.
 */
#include "simulator/pages/FoldedSheet.h"

#include <algorithm>
#include <cstring>

namespace m470sim::pages {

namespace {

constexpr size_t kRgba = 4;

// The area's part in columns [x0, x1), moved to start at x0; false when none of it is there.
bool ClipArea(Area& area, uint32_t x0, uint32_t x1) {
  const uint32_t left = std::max(area.x0, x0), right = std::min(area.x1, x1);
  // Tested before the unsigned subtractions, which would wrap; on false the area is left
  // unchanged.
  if (left >= right || area.y0 >= area.y1) return false;
  // With x0 = 100 and x1 = 200, columns 80 to 130 become 0 to 30.
  area.x0 = left - x0;
  area.x1 = right - x0;
  return true;
}

}  // namespace

Sheet DrawUnfolded(const Document& document, uint32_t halfWidth, uint32_t length, uint32_t xres, uint32_t yres,
                   uint64_t seed, bool inkMask) {
  return DrawSheet(document, 2 * halfWidth, length, xres, yres, seed, inkMask);
}

Sheet DrawFoldedHalf(const Document& document, FoldHalf half, uint32_t halfWidth, uint32_t length, uint32_t xres,
                     uint32_t yres, uint64_t seed, bool inkMask) {
  if (half == FoldHalf::None) return DrawSheet(document, halfWidth, length, xres, yres, seed, inkMask);
  const Sheet whole = DrawUnfolded(document, halfWidth, length, xres, yres, seed, inkMask);
  const uint32_t x0 = half == FoldHalf::Left ? 0 : halfWidth;
  const uint32_t x1 = x0 + halfWidth;
  Sheet out;
  out.width = halfWidth;
  out.length = length;
  out.inkMask = whole.inkMask;
  // This memory starts uncleared; the loop below fills every row.
  out.rgba = SheetPixels(kRgba * halfWidth * length);
  for (uint32_t y = 0; y < length; ++y) {
    const uint8_t* from = whole.rgba.data() + kRgba * (size_t{whole.width} * y + x0);
    std::memcpy(out.rgba.data() + kRgba * halfWidth * y, from, kRgba * halfWidth);
  }
  for (Area area : whole.colorAreas) {
    if (ClipArea(area, x0, x1)) out.colorAreas.push_back(area);
  }
  // One byte per pixel here, so offsets go without kRgba.
  if (!whole.ink.empty()) {
    out.ink.resize(size_t{halfWidth} * length);
    for (uint32_t y = 0; y < length; ++y) {
      const uint8_t* from = whole.ink.data() + size_t{whole.width} * y + x0;
      std::copy(from, from + halfWidth, out.ink.begin() + static_cast<ptrdiff_t>(size_t{halfWidth} * y));
    }
  }
  Area text = whole.textArea;
  // A failed clip leaves whole-sheet columns in text, hence the explicit empty area.
  out.textArea = ClipArea(text, x0, x1) ? text : Area{0, 0, 0, 0};
  return out;
}

}  // namespace m470sim::pages
