#include "makerlibs/roruz/PieceWidth.h"

#include <algorithm>
#include <vector>

#include "makerlibs/roruz/EdgeTracker.h"

namespace roruz {

namespace {

constexpr uint32_t kRun = 3;
constexpr uint32_t kMinPercent = 5, kMaxPercent = 95;

}  // namespace

PieceRect FindPaperInPiece(const ImageView& piece, uint32_t thresholdPercent) {
  if (piece.Empty()) return PieceRect{};
  const uint32_t percent =
      thresholdPercent == 0 ? kDefaultPaperPercent : std::clamp(thresholdPercent, kMinPercent, kMaxPercent);
  const uint32_t threshold = piece.FullScale() * percent / 100;
  const uint32_t w = piece.Width();
  std::vector<uint16_t> level(w);
  uint32_t left = w, right = 0, first = 0, last = 0;
  bool any = false;
  for (uint32_t y = 0; y < piece.Height(); ++y) {
    piece.Levels(y, level.data());
    uint32_t run = 0, start = w, end = 0;
    for (uint32_t x = 0; x < w; ++x) {
      run = level[x] > threshold ? run + 1 : 0;
      if (run >= kRun) {
        start = std::min(start, x + 1 - kRun);
        end = x;
      }
    }
    if (start > end) continue;
    left = std::min(left, start);
    right = std::max(right, end);
    if (!any) first = y;
    last = y;
    any = true;
  }
  if (!any) return PieceRect{};
  return PieceRect{.x = static_cast<int32_t>(left),
                   .y = static_cast<int32_t>(first),
                   .width = static_cast<int32_t>(right - left + 1),
                   .length = static_cast<int32_t>(last - first + 1)};
}

}  // namespace roruz
