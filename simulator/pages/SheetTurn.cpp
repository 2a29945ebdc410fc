#include "simulator/pages/SheetTurn.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace m470sim::pages {

namespace {

// Where the upright sheet's pixel (x, y) lands on a sheet of w x l turned by `turns`.
struct Place {
  uint32_t w, l, turns;
  void operator()(uint32_t x, uint32_t y, uint32_t& tx, uint32_t& ty) const {
    switch (turns) {
      case 1: tx = l - 1 - y, ty = x; break;
      case 2: tx = w - 1 - x, ty = l - 1 - y; break;
      case 3: tx = y, ty = w - 1 - x; break;
      default: tx = x, ty = y; break;
    }
  }
  // An area [x0, x1) x [y0, y1) turned.
  Area operator()(const Area& a) const {
    uint32_t ax, ay, bx, by;
    (*this)(a.x0, a.y0, ax, ay);
    (*this)(a.x1 - 1, a.y1 - 1, bx, by);
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx) + 1, std::max(ay, by) + 1};
  }
};

// Turns `plane` (w x l pixels of Bytes each) into `out` of the same size.
template <size_t Bytes>
void TurnInto(const uint8_t* plane, uint8_t* out, const Place& place, uint32_t turnedWidth) {
  for (uint32_t y = 0; y < place.l; ++y) {
    for (uint32_t x = 0; x < place.w; ++x) {
      uint32_t tx, ty;
      place(x, y, tx, ty);
      std::memcpy(&out[(size_t{ty} * turnedWidth + tx) * Bytes], &plane[(size_t{y} * place.w + x) * Bytes], Bytes);
    }
  }
}

}  // namespace

Sheet TurnSheet(Sheet upright, uint32_t quarterTurns) {
  quarterTurns %= 4;
  if (quarterTurns == 0 || upright.width == 0 || upright.length == 0) return upright;
  const Place place{upright.width, upright.length, quarterTurns};
  Sheet turned;
  const bool across = quarterTurns % 2 == 1;
  turned.width = across ? upright.length : upright.width;
  turned.length = across ? upright.width : upright.length;
  turned.inkMask = upright.inkMask;
  turned.rgba = SheetPixels(upright.rgba.size());
  TurnInto<4>(upright.rgba.data(), turned.rgba.data(), place, turned.width);
  if (!upright.ink.empty()) {
    turned.ink.resize(upright.ink.size());
    TurnInto<1>(upright.ink.data(), turned.ink.data(), place, turned.width);
  }
  const Area& text = upright.textArea;
  if (text.x1 > text.x0 && text.y1 > text.y0) turned.textArea = place(text);
  for (const Area& a : upright.colorAreas) {
    if (a.x1 > a.x0 && a.y1 > a.y0) turned.colorAreas.push_back(place(a));
  }
  return turned;
}

}  // namespace m470sim::pages
