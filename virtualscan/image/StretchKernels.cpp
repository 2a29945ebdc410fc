/*
 * Resizes a line horizontally, either by a map or by a fixed three-to-two rule. The map has one
 * entry for each source pixel: how many output pixels it makes, or 0 when it joins the run that
 * the next nonzero entry closes. MakeStretchMap builds it once for a pair of widths, and the gray,
 * colour and one-bit kernels walk the source along it. The two-thirds kernels ignore the map and
 * return −1, with the output untouched, when the line is too short for them.
 */
#include "virtualscan/image/StretchKernels.h"

#include <algorithm>
#include <cstring>

void MakeStretchMap(uint32_t n, int32_t* map, uint32_t m) {
  if (!map || n == 0) return;
  std::fill(map, map + n, 0);
  // Counters in 64 bits: n × m passes 32 bits for wide lines.
  const int64_t sn = n, sm = m;
  // Shrinking spreads the ones evenly: 3 to 2 gives 1, 0, 1, so pixel 0 stands alone and pixels 1
  // and 2 are merged.
  if (m < n) {
    int64_t a = 0, s = 0;
    for (uint32_t i = 0; i < n; ++i) {
      a += sm - 1;
      if (a - s >= sn - sm) {
        map[i] = 1;
        s += sn - 1;
      }
    }
    // At half width or less the loop places one output too few. For 6 to 3 it marks pixels 1 and
    // 3, and this adds pixel 5, which also closes the last run.
    if (sn >= 2 * sm) map[n - 1] += 1;
  } else if (m > n) {
    int64_t a = 0, s = 0;
    uint32_t c = 0;
    // Every source pixel gets at least one output, since its count is raised before c moves on; 2
    // to 5 gives 3, 2.
    for (uint32_t k = 0; k < m && c < n; ++k) {
      map[c] += 1;
      s += sn - 1;
      if (s - a >= sm - sn) {
        a += sm - 1;
        ++c;
      }
    }
  } else {
    std::fill(map, map + n, 1);
  }
}

// The map alone decides how much is written, so dst must hold the sum of its entries. A merged run
// gives its truncated mean: 10, 20, 31 become 20.
int StretchData(uint8_t* dst, uint32_t dstWidth, const uint8_t* src, uint32_t srcWidth, const int32_t* map) {
  (void)dstWidth;
  uint32_t runSum = 0, runLength = 0;
  for (uint32_t j = 0; j < srcWidth; ++j) {
    const int32_t v = map[j];
    const uint32_t p = src[j];
    if (v == 0) {
      runSum += p;
      ++runLength;
    } else if (runLength) {
      *dst++ = static_cast<uint8_t>((runSum + p) / (runLength + 1));
      runSum = runLength = 0;
    } else {
      for (int32_t k = 0; k < v; ++k) *dst++ = static_cast<uint8_t>(p);
    }
  }
  return 0;
}

// Works like StretchData with a sum for each channel; one run length serves all three, and widths
// count pixels, not bytes.
int StretchRGBData(uint8_t* dst, uint32_t dstWidth, const uint8_t* src, uint32_t srcWidth, const int32_t* map) {
  (void)dstWidth;
  uint32_t sumR = 0, sumG = 0, sumB = 0, runLength = 0;
  for (uint32_t j = 0; j < srcWidth; ++j, src += 3) {
    const int32_t v = map[j];
    if (v == 0) {
      sumR += src[0];
      sumG += src[1];
      sumB += src[2];
      ++runLength;
    } else if (runLength) {
      const uint32_t count = runLength + 1;
      dst[0] = static_cast<uint8_t>((sumR + src[0]) / count);
      dst[1] = static_cast<uint8_t>((sumG + src[1]) / count);
      dst[2] = static_cast<uint8_t>((sumB + src[2]) / count);
      dst += 3;
      sumR = sumG = sumB = runLength = 0;
    } else {
      for (int32_t k = 0; k < v; ++k, dst += 3) std::memcpy(dst, src, 3);
    }
  }
  return 0;
}

int StretchBinData(uint8_t* dst, uint32_t dstWidth, const uint8_t* src, uint32_t srcWidth, const int32_t* map) {
  // Cleared first because put only ever sets bits; the first pixel is the top bit of its byte.
  std::memset(dst, 0, (size_t{dstWidth} + 7) / 8);
  uint32_t o = 0, runSet = 0, runLength = 0;
  const auto put = [&](bool set) {
    if (set) dst[o >> 3] |= static_cast<uint8_t>(0x80u >> (o & 7));
    ++o;
  };
  for (uint32_t j = 0; j < srcWidth; ++j) {
    const int32_t v = map[j];
    const uint32_t p = (src[j >> 3] >> (7 - (j & 7))) & 1u;
    if (v == 0) {
      runSet += p;
      ++runLength;
    } else if (runLength) {
      put(runSet + 2 * p > runLength + 1);
      runSet = runLength = 0;
    } else {
      for (int32_t k = 0; k < v; ++k) put(p != 0);
    }
  }
  return 0;
}

bool IsTwoThirdsRatio(uint32_t dstWidth, uint32_t srcWidth) {
  if (srcWidth == 0) return false;
  // An exact two thirds gives 170.67, cut to 170; accepting 171 as well lets through widths
  // rounded slightly above it.
  const uint64_t ratio = uint64_t{dstWidth} * 256 / srcWidth;
  return ratio == 170 || ratio == 171;
}

bool CanRunTwoThirds(uint32_t dstWidth, uint32_t srcWidth) {
  // Made signed before the subtraction, since an unsigned 0 − 1 would wrap and pass. At least 4
  // output and 6 source pixels are needed.
  return static_cast<int64_t>(std::min(dstWidth / 2, srcWidth / 3)) - 1 > 0;
}

namespace {

// Groups of three samples `step` bytes apart (1 gray, 3 colour) give two samples each; the rest of
// the line is interpolated. `channels` samples per pixel are handled side by side.
template <uint32_t kChannels>
int TwoThirds(uint8_t* dst, uint32_t dstWidth, const uint8_t* src, uint32_t srcWidth) {
  if (!CanRunTwoThirds(dstWidth, srcWidth)) return -1;
  // One group is held back, so the interpolated rest has at least two output and three source
  // pixels and its divisor is never 0.
  const uint32_t groups = std::min(dstWidth / 2, srcWidth / 3) - 1;
  for (uint32_t g = 0; g < groups; ++g, src += 3 * kChannels, dst += 2 * kChannels) {
    for (uint32_t c = 0; c < kChannels; ++c) {
      const uint32_t s0 = src[c], s1 = src[kChannels + c], s2 = src[2 * kChannels + c];
      // The weights add up to 256, about two thirds for the outer sample and one third for the
      // middle: 30, 60, 90 give 39 and 80.
      dst[c] = static_cast<uint8_t>((171 * s0 + 85 * s1) >> 8);
      dst[kChannels + c] = static_cast<uint8_t>((171 * s2 + 85 * s1) >> 8);
    }
  }
  const uint32_t restDst = dstWidth - 2 * groups, restSrc = srcWidth - 3 * groups;
  for (uint32_t j = 0; j + 1 < restDst; ++j, dst += kChannels) {
    // Source position in 1/256 pixel. As j stays below restDst − 1, i is at most restSrc − 2 and
    // the right neighbour is still inside the line.
    const uint64_t t = uint64_t{j} * (restSrc - 1) * 256 / (restDst - 1);
    const uint32_t i = static_cast<uint32_t>(t >> 8), f = static_cast<uint32_t>(t & 255);
    const uint8_t* r = src + size_t{i} * kChannels;
    for (uint32_t c = 0; c < kChannels; ++c) {
      dst[c] = static_cast<uint8_t>((r[c] * (256 - f) + r[kChannels + c] * f + 128) >> 8);
    }
  }
  // The last output pixel is copied from the last source pixel, because interpolating there would
  // read one pixel past the end.
  std::memcpy(dst, src + size_t{restSrc - 1} * kChannels, kChannels);
  return 0;
}

}  // namespace

int StretchFix2_3Data(uint8_t* dst, uint32_t dstWidth, const uint8_t* src, uint32_t srcWidth, const int32_t*) {
  return TwoThirds<1>(dst, dstWidth, src, srcWidth);
}

int StretchFix2_3RGBData(uint8_t* dst, uint32_t dstWidth, const uint8_t* src, uint32_t srcWidth, const int32_t*) {
  return TwoThirds<3>(dst, dstWidth, src, srcWidth);
}
