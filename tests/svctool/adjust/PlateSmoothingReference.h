#pragma once
// The plate ratio's smoothing by its definition, for the tool's smoothing to be checked against
// and timed beside: every position over all 2n + 1 taps of its kernel (those that are 0.0
// included), mirrored at the ends, summed from -n to n.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "svctool/adjust/PlateAdjustment.h"

namespace platetest {

class EveryTapSmoothing {
 public:
  // The kernel of every width the positions of a line of n columns use, made once.
  EveryTapSmoothing(size_t n, uint32_t resolution) : m_N(ptrdiff_t(n)) {
    for (size_t i = 0; i < n; ++i) {
      const int s = brisko::adjust::GetPlateFilterWidth(i, n, resolution);
      m_Widths.push_back(s);
      if (m_Kernels.count(s) != 0) continue;
      Kernel& k = m_Kernels[s];
      for (ptrdiff_t j = -m_N; j <= m_N; ++j) {
        k.taps.push_back(std::exp(-double(j * j) / (2.0 * s * s)));
        k.total += k.taps.back();
      }
    }
  }

  std::vector<uint32_t> operator()(const CSumBuf& in) const {
    std::vector<uint32_t> out(m_Widths.size());
    for (ptrdiff_t i = 0; i < m_N; ++i) {
      const Kernel& k = m_Kernels.at(m_Widths[size_t(i)]);
      double sum = 0;
      for (ptrdiff_t j = -m_N; j <= m_N; ++j) {
        ptrdiff_t m = i + j;
        if (m < 0) m = -m;
        if (m >= m_N) m = 2 * m_N - m - 1;
        sum += k.taps[size_t(j + m_N)] * double(in.GetAt(size_t(m)));
      }
      out[size_t(i)] = uint32_t(sum / k.total);
    }
    return out;
  }

 private:
  struct Kernel {
    std::vector<double> taps;  // k(-n) .. k(n)
    double total = 0;
  };
  ptrdiff_t m_N;
  std::vector<int> m_Widths;
  std::map<int, Kernel> m_Kernels;
};

// A ratio around 1.05 (4300 / 4096) with a slow wave and some column noise, as a plate leaves it.
inline CSumBuf NoisyRatioLine(size_t n) {
  CSumBuf line(n);
  for (size_t i = 0; i < n; ++i) {
    const double wave = 200.0 * std::sin(double(i) / double(n) * 6.0);
    line.SetAt(i, uint32_t(4300.0 + wave) + uint32_t((i * 2654435761u) >> 27));
  }
  line.SetLineCount(1);
  return line;
}

}  // namespace platetest
