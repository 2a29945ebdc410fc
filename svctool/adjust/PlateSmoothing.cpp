// The plate ratio's Gaussian smoothing. Taps that are exactly 0.0 in double precision add nothing,
// so each kernel keeps only the taps up to its reach: the sums are the same, bit for bit, as over
// the whole 2n + 1 taps.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "svctool/adjust/PlateAdjustment.h"
#include "svctool/common/AppProfile.h"

namespace brisko::adjust {

namespace {

constexpr int32_t kDefaultPlateFilterWidth = 11;
constexpr int32_t kPlateNarrowWidth = 10;

struct PlateKernel {
  std::vector<double> taps;  // k(0) .. k(reach); k(-j) = k(j)
  double total = 0;          // of all 2n + 1 taps, summed from -n to n
  bool built = false;
};

// One kernel per width for the current line length, each made when first used.
struct PlateKernelTable {
  std::mutex lock;
  size_t n = 0;
  std::vector<PlateKernel> kernels = std::vector<PlateKernel>(kPlateFilterMax + 1);

  const PlateKernel& Get(int s) {
    PlateKernel& k = kernels[size_t(s)];
    if (k.built) return k;
    const double twoS2 = 2.0 * double(s) * double(s);
    k.taps.clear();
    for (size_t j = 0; j <= n; ++j) {
      const double t = std::exp(-double(j * j) / twoS2);
      if (t == 0.0) break;
      k.taps.push_back(t);
    }
    const ptrdiff_t reach = ptrdiff_t(k.taps.size()) - 1;
    k.total = 0;
    for (ptrdiff_t j = -reach; j <= reach; ++j) k.total += k.taps[size_t(j < 0 ? -j : j)];
    k.built = true;
    return k;
  }
  void Prepare(size_t length) {
    if (length == n) return;
    n = length;
    for (PlateKernel& k : kernels) k.built = false;
  }
};

PlateKernelTable& PlateKernels() {
  static PlateKernelTable table;
  return table;
}

}  // namespace

int32_t PlateFilterBaseWidth() {
  return GetToolProfile().GetProfileInt(kPlateProfileSection, "DokotaiFilterWidth", kDefaultPlateFilterWidth);
}

int GetPlateFilterWidth(size_t i, size_t n, uint32_t resolution, int32_t baseWidth) {
  if (n == 0) return 1;
  const int64_t p = int64_t(i) * 100 / int64_t(n);
  const int64_t w = baseWidth;
  int64_t e = w;
  if (p > 80) e = w + 5 * (p - 90);
  else if (p < 20) e = w + 5 * (10 - p);
  const int64_t width = std::min(w, std::max<int64_t>(e, kPlateNarrowWidth)) * int64_t(resolution) / 300;
  // A width outside the kernels would leave the rest of the curve at 0, and a curve of 0 darkens
  // every page the device scans.
  return int(std::clamp<int64_t>(width, 1, kPlateFilterMax));
}

int GetPlateFilterWidth(size_t i, size_t n, uint32_t resolution) {
  return GetPlateFilterWidth(i, n, resolution, PlateFilterBaseWidth());
}

void SmoothPlateRatio(CSumBuf& out, const CSumBuf& in, uint32_t resolution, bool mirror) {
  const size_t n = in.GetSize();
  out.SetSize(n);
  out.SetLineCount(in.GetLineCount());
  if (n == 0) return;
  const int32_t base = PlateFilterBaseWidth();
  const std::span<const uint32_t> src = in.Elements();
  const std::span<uint32_t> dst = out.Elements();
  const ptrdiff_t len = ptrdiff_t(n);

  PlateKernelTable& table = PlateKernels();
  std::lock_guard<std::mutex> guard(table.lock);
  table.Prepare(n);
  for (ptrdiff_t i = 0; i < len; ++i) {
    const PlateKernel& k = table.Get(GetPlateFilterWidth(size_t(i), n, resolution, base));
    const ptrdiff_t reach = ptrdiff_t(k.taps.size()) - 1;
    double sum = 0;
    for (ptrdiff_t j = -reach; j <= reach; ++j) {
      ptrdiff_t m = i + j;
      if (mirror) {
        // Reflected once at each end: the taps reach at most n past either end.
        if (m < 0) m = -m;
        if (m >= len) m = 2 * len - m - 1;
      } else if (m < 0 || m >= len) {
        continue;
      }
      sum += k.taps[size_t(j < 0 ? -j : j)] * double(src[size_t(m)]);
    }
    dst[size_t(i)] = static_cast<uint32_t>(sum / k.total);
  }
}

}  // namespace brisko::adjust
