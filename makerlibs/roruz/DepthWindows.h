#pragma once
// The slant detector's search for an edge among the points of a profile, by their depth inward
// from the outside of the sheet: windows of depths from the outermost in, each the depths within
// a band of its first. A window with too few points moves the search on by one depth; a larger one
// offers its middle depth, and the search moves past it unless that depth is taken. The plain form
// sorts all depths first and is the reference; the one the detector runs finds the outermost
// window by selection, which mostly ends the search, and sorts only when the search goes on. Both
// offer the same depths in the same order.

#include <cstddef>
#include <functional>
#include <vector>

namespace roruz {

// take(depth): whether the window of that middle depth holds the edge. Returns whether one did.
// The depths are reordered.
bool SearchDepthWindowsPlain(std::vector<double>& depth, double band, size_t minPoints,
                             const std::function<bool(double)>& take);
bool SearchDepthWindows(std::vector<double>& depth, double band, size_t minPoints,
                        const std::function<bool(double)>& take);

}  // namespace roruz
