#include "makerlibs/vashel20/Direction.h"

#include "makerlibs/vashel20/ColumnCount.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kMaxSide = 1 << 17;
constexpr int64_t kMaxBytes = int64_t{1} << 30;  // of the page's bits

struct Line {
  int32_t first, last;  // along the lines: the first and last ink position
};

struct Work {
  std::vector<uint8_t> bits;  // the page's ink, (width + 7) / 8 bytes a line, pad bits clear
  std::vector<std::pair<int32_t, int32_t>> seeds;
  std::vector<std::pair<int32_t, int32_t>> lines;  // the text lines: runs of the profile across them
  std::vector<int32_t> rows, columns;
  std::vector<int32_t> at, start, end;  // per line: its middle across, its first and last ink along
  std::vector<int32_t> scratch;
  std::vector<double> slopes;
  std::vector<uint64_t> counters;  // the column profile's byte counters
};

// Runs of non-empty profile entries at least `minimum` long, separated by empty ones.
std::vector<std::pair<int32_t, int32_t>> Runs(const std::vector<int32_t>& profile, int32_t minimum) {
  std::vector<std::pair<int32_t, int32_t>> runs;
  const int32_t n = static_cast<int32_t>(profile.size());
  for (int32_t i = 0; i < n;) {
    if (profile[i] == 0) {
      ++i;
      continue;
    }
    int32_t j = i;
    while (j < n && profile[j] != 0) ++j;
    if (j - i >= minimum) runs.emplace_back(i, j);
    i = j;
  }
  return runs;
}

int32_t MedianOf(std::vector<int32_t>& v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// The slant the values share along `at`: the median of the slopes between pairs (Theil-Sen),
// which a few lines out of their edge do not move.
double MedianSlope(const std::vector<int32_t>& at, const std::vector<int32_t>& values, std::vector<double>& slopes) {
  slopes.clear();
  for (size_t i = 0; i < values.size(); ++i) {
    for (size_t j = i + 1; j < values.size(); ++j) {
      if (at[j] != at[i]) slopes.push_back(double(values[j] - values[i]) / double(at[j] - at[i]));
    }
  }
  double slope = 0;
  if (!slopes.empty()) {
    std::nth_element(slopes.begin(), slopes.begin() + slopes.size() / 2, slopes.end());
    slope = slopes[slopes.size() / 2];
  }
  return slope;
}

// How far the lines' ends stray from the straight edge they would share when aligned: the
// median absolute deviation from the edge fitted through them (Theil-Sen, the median of the slopes
// between pairs), so that a sheet lying a little turned keeps its aligned edge.
int32_t Scatter(const std::vector<int32_t>& at, const std::vector<int32_t>& values, std::vector<double>& slopes,
                std::vector<int32_t>& scratch) {
  const double slope = MedianSlope(at, values, slopes);
  scratch.resize(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    scratch[i] = values[i] - static_cast<int32_t>(slope * double(at[i] - at[0]));
  }
  const int32_t median = MedianOf(scratch);
  for (int32_t& v : scratch) v = std::abs(v - median);
  return MedianOf(scratch);
}

// How many neighbouring lines share their end, within `slack` once the slant the ends share is
// taken out (the median of the slopes between pairs): flush text has nearly every neighbour on
// its edge, also in columns or blocks of their own, where a ragged end has few.
int32_t AlignedNeighbours(const std::vector<int32_t>& at, const std::vector<int32_t>& values, int32_t slack,
                          std::vector<double>& slopes) {
  const double slope = MedianSlope(at, values, slopes);
  int32_t aligned = 0;
  for (size_t i = 1; i < values.size(); ++i) {
    const double step = double(values[i] - values[i - 1]) - slope * double(at[i] - at[i - 1]);
    if (std::abs(step) <= slack) ++aligned;
  }
  return aligned;
}

// A copy of the page's bits in `work`, each line's pad bits clear.
struct Bits {
  uint8_t* data;
  int32_t pitch, width, height;
  bool At(int32_t x, int32_t y) const { return (data[int64_t{y} * pitch + (x >> 3)] >> (7 - (x & 7))) & 1; }
  void Clear(int32_t x, int32_t y) { data[int64_t{y} * pitch + (x >> 3)] &= static_cast<uint8_t>(~(0x80u >> (x & 7))); }
};

// Clears the ink joined (along lines and columns) to the page's edge, span by span.
void ClearEdgeInk(Bits& bits, std::vector<std::pair<int32_t, int32_t>>& seeds) {
  seeds.clear();
  for (int32_t x = 0; x < bits.width; ++x) seeds.emplace_back(x, 0), seeds.emplace_back(x, bits.height - 1);
  for (int32_t y = 0; y < bits.height; ++y) seeds.emplace_back(0, y), seeds.emplace_back(bits.width - 1, y);
  while (!seeds.empty()) {
    const auto [sx, y] = seeds.back();
    seeds.pop_back();
    if (!bits.At(sx, y)) continue;
    int32_t left = sx, right = sx;
    while (left > 0 && bits.At(left - 1, y)) --left;
    while (right + 1 < bits.width && bits.At(right + 1, y)) ++right;
    for (int32_t x = left; x <= right; ++x) bits.Clear(x, y);
    for (const int32_t ny : {y - 1, y + 1}) {
      if (ny < 0 || ny >= bits.height) continue;
      for (int32_t x = left; x <= right; ++x) {
        if (bits.At(x, ny) && (x == left || !bits.At(x - 1, ny))) seeds.emplace_back(x, ny);
      }
    }
  }
}

int32_t Recognize(const VashelImage& im, Work& work, int32_t* direction) {
  const int32_t pitch = (im.width + 7) / 8;
  work.bits.resize(size_t(pitch) * size_t(im.height));
  const uint8_t lastMask = static_cast<uint8_t>(0xFF00u >> (im.width % 8 == 0 ? 8 : im.width % 8));
  for (int32_t y = 0; y < im.height; ++y) {
    uint8_t* line = work.bits.data() + int64_t{y} * pitch;
    std::memcpy(line, im.buffer + int64_t{y} * im.sync, size_t(pitch));
    line[pitch - 1] &= lastMask;
  }
  Bits bits{work.bits.data(), pitch, im.width, im.height};
  ClearEdgeInk(bits, work.seeds);

  work.rows.assign(im.height, 0);
  work.columns.assign(im.width, 0);
  for (int32_t y = 0; y < im.height; ++y) {
    const uint8_t* line = bits.data + int64_t{y} * pitch;
    work.rows[y] = vashel::LineBits(line, pitch);
  }
  vashel::AddColumnCounts({bits.data, pitch, im.width, im.height}, work.rows.data(), work.columns.data(),
                          work.counters);
  const int32_t minimum = std::max(2, im.resolution / 150);
  const auto rowRuns = Runs(work.rows, minimum), columnRuns = Runs(work.columns, minimum);
  const bool horizontal = rowRuns.size() >= columnRuns.size();
  const auto& runs = horizontal ? rowRuns : columnRuns;
  if (runs.size() < 3) return kVashelNotRecognised;
  // Text lines share a height; a run much thicker or thinner is something else (a picture, a
  // patch, a rule, marks or holes in the margin) whose ends say nothing of where lines begin.
  work.scratch.clear();
  for (const auto& [a, b] : runs) work.scratch.push_back(b - a);
  const int32_t height = MedianOf(work.scratch);
  std::vector<std::pair<int32_t, int32_t>>& lines = work.lines;
  lines.clear();
  for (const auto& run : runs) {
    const int32_t h = run.second - run.first;
    if (2 * h >= height && h <= 2 * height) lines.push_back(run);
  }
  if (lines.size() < 3) return kVashelNotRecognised;

  // Each line's first and last ink position along it.
  work.at.clear();
  work.start.clear();
  work.end.clear();
  for (const auto& [a, b] : lines) {
    int32_t first = horizontal ? im.width : im.height, last = -1;
    if (horizontal) {
      for (int32_t y = a; y < b; ++y) {
        for (int32_t x = 0; x < im.width; ++x) {
          if (bits.At(x, y)) {
            first = std::min(first, x);
            break;
          }
        }
        for (int32_t x = im.width - 1; x >= 0; --x) {
          if (bits.At(x, y)) {
            last = std::max(last, x);
            break;
          }
        }
      }
    } else {
      for (int32_t y = 0; y < im.height && first == im.height; ++y) {
        for (int32_t x = a; x < b; ++x) {
          if (bits.At(x, y)) {
            first = y;
            break;
          }
        }
      }
      for (int32_t y = im.height - 1; y >= 0 && last < 0; --y) {
        for (int32_t x = a; x < b; ++x) {
          if (bits.At(x, y)) {
            last = y;
            break;
          }
        }
      }
    }
    if (last < 0) continue;
    work.at.push_back((a + b) / 2);
    work.start.push_back(first);
    work.end.push_back(last);
  }
  if (work.start.size() < 3) return kVashelNotRecognised;
  const int32_t slack = std::max(2, im.resolution / 100);
  // The edge most neighbouring lines share is where they begin; when neither is clearly it, the
  // edge whose positions scatter less.
  const int32_t startNeighbours = AlignedNeighbours(work.at, work.start, slack, work.slopes);
  const int32_t endNeighbours = AlignedNeighbours(work.at, work.end, slack, work.slopes);
  const int32_t clearly = std::max<int32_t>(2, static_cast<int32_t>(work.start.size()) / 5);
  bool startAligned;
  if (std::abs(startNeighbours - endNeighbours) >= clearly) {
    startAligned = startNeighbours > endNeighbours;
  } else {
    const int32_t startScatter = Scatter(work.at, work.start, work.slopes, work.scratch);
    const int32_t endScatter = Scatter(work.at, work.end, work.slopes, work.scratch);
    // One side must be clearly the aligned one.
    if (std::abs(startScatter - endScatter) < slack) return kVashelNotRecognised;
    startAligned = startScatter < endScatter;
  }
  if (horizontal) {
    *direction = startAligned ? 0 : 180;
  } else {
    *direction = startAligned ? 270 : 90;
  }
  return kVashelRecognised;
}

}  // namespace

VASHEL_EXPORT int32_t OcrRecognizeDirection(VashelImage* image, int32_t* direction) {
  if (!direction) return kVashelBadRecord;
  *direction = 0;
  if (!image || !image->buffer || image->width <= 0 || image->height <= 0 || image->width > kMaxSide ||
      image->height > kMaxSide || image->sync < (image->width + 7) / 8 ||
      int64_t{image->sync} * image->height > kMaxBytes) {
    return kVashelBadRecord;
  }
  thread_local Work work;
  try {
    return Recognize(*image, work, direction);
  } catch (const std::bad_alloc&) {
    work = Work{};
    return kVashelNoMemory;
  }
}
