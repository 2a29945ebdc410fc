#include "makerlibs/roruz/PieceWidth.h"

#include <algorithm>
#include <vector>

#include "makerlibs/roruz/EdgeTracker.h"

namespace roruz {

namespace {

constexpr uint32_t kRun = 3;
constexpr uint32_t kMinPercent = 5, kMaxPercent = 95;

uint32_t ThresholdOf(const ImageView& piece, uint32_t thresholdPercent) {
  const uint32_t percent =
      thresholdPercent == 0 ? kDefaultPaperPercent : std::clamp(thresholdPercent, kMinPercent, kMaxPercent);
  return piece.FullScale() * percent / 100;
}

// Adds line y's paper [start, end] to the rectangle's sides.
struct PaperBounds {
  uint32_t left, right = 0, first = 0, last = 0;
  bool any = false;

  void Add(uint32_t y, uint32_t start, uint32_t end) {
    left = std::min(left, start);
    right = std::max(right, end);
    if (!any) first = y;
    last = y;
    any = true;
  }
  PieceRect Rect() const {
    if (!any) return PieceRect{};
    return PieceRect{.x = static_cast<int32_t>(left),
                     .y = static_cast<int32_t>(first),
                     .width = static_cast<int32_t>(right - left + 1),
                     .length = static_cast<int32_t>(last - first + 1)};
  }
};

}  // namespace

// The paper of a line runs from its first run of kRun levels above the threshold to the end of
// its last. Searched from either end, a level at a time, so that only the backing beside the
// sheet is read: on a line of paper that is a few hundred pixels, not the line.
PieceRect FindPaperInPiece(const ImageView& piece, uint32_t thresholdPercent) {
  if (piece.Empty()) return PieceRect{};
  const uint32_t threshold = ThresholdOf(piece, thresholdPercent);
  const uint32_t w = piece.Width();
  PaperBounds bounds{.left = w};
  if (w < kRun) return PieceRect{};
  for (uint32_t y = 0; y < piece.Height(); ++y) {
    piece.WithLevelsOf(y, [&](const auto& level) {
      uint32_t run = 0, x = 0;
      for (; x < w && run < kRun; ++x) run = level(x) > threshold ? run + 1 : 0;
      if (run < kRun) return;
      const uint32_t start = x - kRun;
      // A run exists, so the search from the right ends at one, at the latest at this one.
      run = 0;
      for (x = w; run < kRun;) run = level(--x) > threshold ? run + 1 : 0;
      bounds.Add(y, start, x + kRun - 1);
    });
  }
  return bounds.Rect();
}

PieceRect FindPaperInPiecePlain(const ImageView& piece, uint32_t thresholdPercent) {
  if (piece.Empty()) return PieceRect{};
  const uint32_t threshold = ThresholdOf(piece, thresholdPercent);
  const uint32_t w = piece.Width();
  std::vector<uint16_t> level(w);
  PaperBounds bounds{.left = w};
  for (uint32_t y = 0; y < piece.Height(); ++y) {
    piece.Levels(y, level.data());
    const uint16_t* v = level.data();
    static_assert(kRun == 3);
    const auto above = [&](uint32_t x) { return v[x] > threshold && v[x + 1] > threshold && v[x + 2] > threshold; };
    if (w < kRun) continue;
    uint32_t start = 0;
    while (start + kRun <= w && !above(start)) ++start;
    if (start + kRun > w) continue;
    uint32_t end = w - 1;
    while (!above(end + 1 - kRun)) --end;
    bounds.Add(y, start, end);
  }
  return bounds.Rect();
}

}  // namespace roruz
