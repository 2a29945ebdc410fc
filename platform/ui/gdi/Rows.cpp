// Pixels set row by row: mix modes under a mask, and brushes' pixels.

#include "platform/ui/gdi/Rows.h"

#include <cstring>

namespace platform::ui::gdi {

namespace {

// One of the sixteen mix modes: R2_x - 1 is the truth table of (pen, destination) per bit.
inline uint32_t MixBits(uint32_t pen, uint32_t dst, int mix) {
  const unsigned table = unsigned(mix - 1);
  uint32_t r = 0;
  if (table & 1) r |= ~pen & ~dst;
  if (table & 2) r |= ~pen & dst;
  if (table & 4) r |= pen & ~dst;
  if (table & 8) r |= pen & dst;
  return r;
}

}  // namespace

bool HatchBit(UINT hatch, int x, int y) {
  switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 7 || y == 7;
    default: return x == y || x + y == 7;
  }
}

void MixUnderMask(const Target& target, const uint8_t* mask, int maskStride, RECT maskRect, uint32_t colour, int mix) {
  for (const RECT& clip : target.clip) {
    const RECT r = Intersect(clip, maskRect);
    for (int y = r.top; y < r.bottom; ++y) {
      const uint8_t* m = mask + size_t(y - maskRect.top) * maskStride - maskRect.left;
      uint32_t* row = target.view.pixels + size_t(y) * (target.view.stride / 4);
      for (int x = r.left; x < r.right;) {
        // Masks of outlines are mostly empty: eight mask bytes at a time where none is set.
        if (r.right - x >= 8) {
          uint64_t word;
          std::memcpy(&word, m + x, sizeof word);
          if ((word & 0x8080808080808080ull) == 0) {
            x += 8;
            continue;
          }
        }
        if (m[x] >= 0x80) row[x] = (MixBits(colour, row[x], mix) & 0xFFFFFFu) | (row[x] & 0xFF000000u);
        ++x;
      }
    }
  }
}

uint32_t BrushPixelAt(const Dc& dc, const Brush& brush, int x, int y) {
  const auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
  switch (brush.style) {
    case BS_HATCHED:
      if (HatchBit(brush.hatch, wrap(x, 8), wrap(y, 8))) return PixelOf(brush.colour);
      return PixelOf(dc.state.bkColour);
    case BS_PATTERN:
      return brush.pattern[size_t(wrap(y, brush.patternHeight)) * brush.patternWidth + wrap(x, brush.patternWidth)];
    default:
      return PixelOf(BrushColour(dc, brush));
  }
}

}  // namespace platform::ui::gdi
