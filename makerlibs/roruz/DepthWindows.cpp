/*
 * Offers the middle of each well-filled window of depths to a callback until one is accepted. One
 * search sorts everything first; the other partitions off the outermost window, tries its middle,
 * and sorts only if that fails. Both then share the same sorted walk, which resumes after whatever
 * was already offered.
 */
#include "makerlibs/roruz/DepthWindows.h"

#include <algorithm>

namespace roruz {

namespace {

// The windows from depth[from] on, the depths sorted.
bool SearchSortedFrom(const std::vector<double>& depth, size_t from, double band, size_t minPoints,
                      const std::function<bool(double)>& take) {
  for (size_t i = from; i + minPoints <= depth.size();) {
    const auto end = std::upper_bound(depth.begin() + static_cast<std::ptrdiff_t>(i), depth.end(), depth[i] + band);
    const auto j = static_cast<size_t>(end - depth.begin());
    if (j - i < minPoints) {
      ++i;
      continue;
    }
    // Taken at the upper middle: with i = 4 and j = 9 the index is 6, with j = 8 also 6.
    if (take(depth[i + (j - i) / 2])) return true;
    i = j;
  }
  return false;
}

}  // namespace

bool SearchDepthWindowsPlain(std::vector<double>& depth, double band, size_t minPoints,
                             const std::function<bool(double)>& take) {
  std::sort(depth.begin(), depth.end());
  return SearchSortedFrom(depth, 0, band, minPoints, take);
}

bool SearchDepthWindows(std::vector<double>& depth, double band, size_t minPoints,
                        const std::function<bool(double)>& take) {
  // min_element returns the end for an empty range, which must not be dereferenced.
  if (depth.empty()) return false;
  size_t from = 0;
  const double outermost = *std::min_element(depth.begin(), depth.end());
  // The outermost window's depths come first, all below the rest: its middle is the same depth
  // in either order.
  const auto end = std::partition(depth.begin(), depth.end(), [&](double d) { return d <= outermost + band; });
  const auto inWindow = static_cast<size_t>(end - depth.begin());
  if (inWindow >= minPoints) {
    const auto middle = depth.begin() + static_cast<std::ptrdiff_t>(inWindow / 2);
    std::nth_element(depth.begin(), middle, end);
    if (take(*middle)) return true;
    // These depths are the smallest, so the full sort below keeps them in the first inWindow
    // places and none is offered twice.
    from = inWindow;
  }
  std::sort(depth.begin(), depth.end());
  return SearchSortedFrom(depth, from, band, minPoints, take);
}

}  // namespace roruz
