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
    // The paper of a line: from the first run of kRun levels above the threshold to the end of the
    // last, found from either end, so that a line is mostly not looked at.
    const uint16_t* v = level.data();
    static_assert(kRun == 3);
    const auto above = [&](uint32_t x) { return v[x] > threshold && v[x + 1] > threshold && v[x + 2] > threshold; };
    if (w < kRun) continue;
    uint32_t start = 0;
    while (start + kRun <= w && !above(start)) ++start;
    if (start + kRun > w) continue;
    uint32_t end = w - 1;
    while (!above(end + 1 - kRun)) --end;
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
