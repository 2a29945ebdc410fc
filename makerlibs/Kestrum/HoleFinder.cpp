#include "makerlibs/Kestrum/HoleFinder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "makerlibs/Kestrum/HoleKernels.h"

namespace kestrum {

namespace {

struct Run {
  int32_t y, x0, x1;  // [x0, x1)
  int32_t parent;
};

struct Area {
  int32_t x0, y0, x1, y1;  // box, exclusive ends
  int64_t pixels;
  bool border;
};

// The working memory, kept from page to page (the library stays loaded once loaded); one page at a
// time uses it (static rather than per thread: a thread's own would go with the thread).
struct Scratch {
  std::vector<Run> runs;
  std::vector<Area> areas;
  std::vector<int32_t> areaOf;  // per root run, its index in areas
  std::vector<uint8_t> dark;
  std::vector<int32_t> edges;  // of one line's runs
  std::vector<int32_t> left, right;  // the paper of each line; right < left: none
  std::vector<int32_t> candidateOf;
  std::vector<uint8_t> candidateFilled;
  std::vector<std::vector<int32_t>> candidateRuns;
  std::vector<uint8_t> mask, grown;
  std::vector<int32_t> roots;
  // Areas joined to print, opened: their runs grouped by area, the area's box and its pixels.
  std::vector<int32_t> groupStart, groupRuns;
  std::vector<uint8_t> box, opened;
  std::vector<int32_t> stack;
  std::vector<MaskSpan> spans;
  std::vector<uint16_t> columnRuns;
  // Holes cut into print: the band's outline seen from one side.
  std::vector<int32_t> profile;
  std::vector<double> arcU, arcT;
};
std::mutex g_WorkLock;
Scratch g_Work;
// The pass inside one dark area (FillHolesInPrint) has its own runs and areas.
Scratch g_Inner;

// Room for n elements. A vector that must grow takes twice its room at least: pages differ a little
// in their runs and boxes, and a block a few bytes larger each time would be fresh memory each
// time, faulted in page by page.
template <class V>
void Room(V& v, size_t n) {
  if (v.capacity() < n) v.reserve(std::max(n, v.capacity() * 2));
}

// The work areas indexed by run: sized with the runs' own room, so that they grow only when the
// runs do (the runs double), not for every page with a few more runs than the last.
void RunRoom(Scratch& s) {
  const size_t n = s.runs.capacity() + 1;
  Room(s.areas, n);
  Room(s.areaOf, n);
  Room(s.candidateOf, n);
  Room(s.groupStart, n);
  Room(s.groupRuns, n);
  Room(s.stack, n);
}

int32_t Root(std::vector<Run>& runs, int32_t i) {
  while (runs[i].parent != i) {
    runs[i].parent = runs[runs[i].parent].parent;
    i = runs[i].parent;
  }
  return i;
}

void Join(std::vector<Run>& runs, int32_t a, int32_t b) {
  a = Root(runs, a), b = Root(runs, b);
  if (a == b) return;
  if (a < b) std::swap(a, b);
  runs[a].parent = b;
}

// 1 where the pixel shows the backing.
void DarkLine(const View& v, int32_t y, int32_t level, uint8_t* dark) {
  const uint8_t* line = v.pixels + y * v.pitch;
  const int32_t w = v.width;
  switch (v.bits) {
    case 1: DarkOfBits(line, w, dark); break;
    case 8: DarkOfGray(line, w, level, dark); break;
    default: DarkOfColour(line, w, v.order == 1 ? v.pitch / 3 : 0, level, dark);
  }
}

bool DarkAt(const View& v, int32_t x, int32_t y, int32_t level) {
  if (x < 0 || y < 0 || x >= v.width || y >= v.height) return false;
  const uint8_t* line = v.pixels + y * v.pitch;
  switch (v.bits) {
    case 1: return (line[x >> 3] >> (7 - (x & 7))) & 1;
    case 8: return line[x] < level;
    default:
      if (v.order == 1) {
        const int64_t plane = v.pitch / 3;
        return line[x] + 2 * line[plane + x] + line[2 * plane + x] < 4 * level;
      }
      return line[3 * x] + 2 * line[3 * x + 1] + line[3 * x + 2] < 4 * level;
  }
}

// Whether the image shows the backing about a point given in another image's pixels (scale:
// this image's resolution over the other's), mirrored left to right when asked.
bool ShowsBacking(const View& v, double x, double y, double scale, bool mirrored, int32_t level) {
  int32_t cx = static_cast<int32_t>(x * scale), cy = static_cast<int32_t>(y * scale);
  if (mirrored) cx = v.width - 1 - cx;
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      if (DarkAt(v, cx + dx, cy + dy, level)) return true;
    }
  }
  return false;
}

void FindRuns(const View& v, int32_t level, Scratch& s) {
  s.runs.clear();
  s.dark.resize(static_cast<size_t>(v.width) + 8);
  s.edges.resize(static_cast<size_t>(v.width) + 1);
  s.left.assign(static_cast<size_t>(v.height), 0);
  s.right.assign(static_cast<size_t>(v.height), v.width - 1);
  uint8_t* dark = s.dark.data();
  int32_t* edges = s.edges.data();
  size_t previous = 0, previousEnd = 0;
  for (int32_t y = 0; y < v.height; ++y) {
    const size_t begin = s.runs.size();
    int32_t count = 0;
    if (v.bits == 24) {
      count = ColourRunEdges(v.pixels + y * v.pitch, v.width, v.order == 1 ? v.pitch / 3 : 0, level, edges);
    } else {
      DarkLine(v, y, level, dark);
      count = RunEdges(dark, v.width, edges);
    }
    for (int32_t i = 0; i + 1 < count; i += 2) {
      const auto index = static_cast<int32_t>(s.runs.size());
      s.runs.push_back(Run{y, edges[i], edges[i + 1], index});
    }
    const size_t end = s.runs.size();
    // The paper of the line: between the backing that reaches its two ends.
    if (end > begin) {
      const Run& first = s.runs[begin];
      const Run& last = s.runs[end - 1];
      if (first.x0 == 0) s.left[y] = first.x1;
      if (last.x1 >= v.width) s.right[y] = last.x0 - 1;
    }
    // Joins with the line above, 8-connected.
    size_t a = previous;
    for (size_t b = begin; b < end; ++b) {
      Run& r = s.runs[b];
      while (a < previousEnd && s.runs[a].x1 < r.x0) ++a;
      for (size_t k = a; k < previousEnd && s.runs[k].x0 <= r.x1; ++k) {
        Join(s.runs, static_cast<int32_t>(k), static_cast<int32_t>(b));
      }
    }
    previous = begin;
    previousEnd = end;
  }
}

// The areas in the order of their first runs; each run's area by its root (a run before any it is
// joined to).
void MeasureAreas(const View& v, Scratch& s) {
  RunRoom(s);
  s.areas.clear();
  s.areaOf.resize(s.runs.size());
  for (size_t i = 0; i < s.runs.size(); ++i) {
    const int32_t root = Root(s.runs, static_cast<int32_t>(i));
    s.runs[i].parent = root;
    const Run& r = s.runs[i];
    const bool border = r.x0 == 0 || r.x1 >= v.width || r.y == 0 || r.y == v.height - 1;
    if (root == static_cast<int32_t>(i)) {
      s.areaOf[i] = static_cast<int32_t>(s.areas.size());
      s.areas.push_back(Area{r.x0, r.y, r.x1, r.y + 1, r.x1 - r.x0, border});
      continue;
    }
    Area& a = s.areas[static_cast<size_t>(s.areaOf[static_cast<size_t>(root)])];
    a.x0 = std::min(a.x0, r.x0);
    a.x1 = std::max(a.x1, r.x1);
    a.y1 = std::max(a.y1, r.y + 1);
    a.pixels += r.x1 - r.x0;
    a.border = a.border || border;
  }
}

// The runs grouped by their area (counted, then placed): the runs of root run i, in order, are
// groupRuns[groupStart[i] .. groupStart[i + 1]).
void GroupRuns(Scratch& s) {
  const size_t n = s.runs.size();
  s.groupStart.assign(n + 1, 0);
  for (size_t i = 0; i < n; ++i) ++s.groupStart[static_cast<size_t>(s.runs[i].parent) + 1];
  for (size_t i = 0; i < n; ++i) s.groupStart[i + 1] += s.groupStart[i];
  s.groupRuns.resize(n);
  s.stack.assign(s.groupStart.begin(), s.groupStart.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    s.groupRuns[static_cast<size_t>(s.stack[static_cast<size_t>(s.runs[i].parent)]++)] = static_cast<int32_t>(i);
  }
}

// The area of a root run.
const Area& AreaOfRoot(const Scratch& s, size_t root) { return s.areas[static_cast<size_t>(s.areaOf[root])]; }

struct Limits {
  int32_t shortMin, shortMax, longMax, edge, grow, ring, neck;
};

Limits LimitsFor(int32_t resolution, bool extended) {
  auto px = [&](double mm) { return static_cast<int32_t>(mm * resolution / 25.4 + 0.5); };
  return Limits{.shortMin = std::max(2, px(3.0)),
                .shortMax = px(extended ? 15.0 : 10.0),
                .longMax = px(extended ? 35.0 : 25.0),
                .edge = px(extended ? 50.0 : 25.0),
                .grow = std::max(2, px(0.2)),
                .ring = std::max(2, px(0.25)),
                .neck = std::max(2, px(1.0))};
}

bool HoleShaped(const Area& a, const Limits& l, int32_t widen = 0) {
  if (a.border) return false;
  const int32_t w = a.x1 - a.x0 + 2 * widen, h = a.y1 - a.y0 + 2 * widen;
  const int32_t shortSide = std::min(w, h), longSide = std::max(w, h);
  if (shortSide < l.shortMin || shortSide > l.shortMax || longSide > l.longMax || longSide > 3 * shortSide) {
    return false;
  }
  return a.pixels * 10 >= int64_t{a.x1 - a.x0} * (a.y1 - a.y0) * 6;
}

// A punched hole's outline is convex: one run a line, and down each column one stretch. Letters of
// a heavy face that fill as much of their box as a hole does ('o', 'u', 's') have counters and
// turns. `runs` are the area's, in line order.
bool Convex(const std::vector<Run>& all, const std::vector<int32_t>& runs, const Area& a) {
  int64_t extra = 0, starts = 0;
  size_t previous = 0, previousEnd = 0;
  for (size_t i = 0; i < runs.size();) {
    const int32_t y = all[static_cast<size_t>(runs[i])].y;
    size_t end = i;
    while (end < runs.size() && all[static_cast<size_t>(runs[end])].y == y) ++end;
    extra += static_cast<int64_t>(end - i) - 1;
    const bool above = previousEnd > previous && all[static_cast<size_t>(runs[previous])].y == y - 1;
    // The pixels of this line under none of the line above: where a column's stretch begins.
    size_t k = previous;
    for (size_t j = i; j < end; ++j) {
      const Run& r = all[static_cast<size_t>(runs[j])];
      int64_t covered = 0;
      if (above) {
        while (k < previousEnd && all[static_cast<size_t>(runs[k])].x1 <= r.x0) ++k;
        for (size_t m = k; m < previousEnd && all[static_cast<size_t>(runs[m])].x0 < r.x1; ++m) {
          const Run& q = all[static_cast<size_t>(runs[m])];
          covered += std::min(q.x1, r.x1) - std::max(q.x0, r.x0);
        }
      }
      starts += r.x1 - r.x0 - covered;
    }
    previous = i, previousEnd = end, i = end;
  }
  const int64_t lines = a.y1 - a.y0, columns = a.x1 - a.x0;
  return extra * 10 <= lines && starts <= columns + columns / 10 + 1;
}

// Distance from the area to the nearest edge of the paper, or -1 when it lies on no paper.
int32_t EdgeDistance(const View& v, const Area& a, const Scratch& s) {
  int32_t best = INT32_MAX;
  for (int32_t y = a.y0; y < a.y1; ++y) {
    if (s.right[y] < s.left[y]) return -1;
    best = std::min({best, a.x0 - s.left[y], s.right[y] - (a.x1 - 1)});
  }
  const int32_t cx = (a.x0 + a.x1) / 2;
  auto paper = [&](int32_t y) { return s.left[y] <= cx && cx <= s.right[y]; };
  int32_t top = a.y0;
  while (top > 0 && paper(top - 1)) --top;
  int32_t bottom = a.y1 - 1;
  while (bottom + 1 < v.height && paper(bottom + 1)) ++bottom;
  return std::min({best, a.y0 - top, bottom - (a.y1 - 1)});
}

// The paper about a hole, level by level; a hole is filled with its median, per colour: the light
// parts of a picture beside it pass for paper too, but are the fewer.
struct PaperLevels {
  int32_t count[3][256] = {};
  int64_t pixels = 0;
  void Add(const View& v, int32_t x, int32_t y) {
    ++pixels;
    const uint8_t* line = v.pixels + y * v.pitch;
    if (v.bits == 8) {
      ++count[0][line[x]];
    } else if (v.bits == 24) {
      const int64_t step = v.order == 1 ? v.pitch / 3 : 1;
      const uint8_t* p = v.order == 1 ? line + x : line + 3 * x;
      for (int c = 0; c < 3; ++c) ++count[c][p[c * step]];
    }
  }
  void Median(uint8_t fill[3]) const {
    for (int c = 0; c < 3; ++c) {
      int64_t below = 0;
      int level = 0;
      while (level < 255 && (below += count[c][level]) * 2 < pixels) ++level;
      fill[c] = static_cast<uint8_t>(level);
    }
  }
};

// Pixels [x0, x1) of line y take the fill (a 1-bit line is cleared to white).
void FillSpan(const View& v, int32_t y, int32_t x0, int32_t x1, const uint8_t fill[3]) {
  x0 = std::max(0, x0), x1 = std::min(v.width, x1);
  if (y < 0 || y >= v.height || x0 >= x1) return;
  uint8_t* line = v.pixels + y * v.pitch;
  if (v.bits == 1) {
    for (int32_t x = x0; x < x1; ++x) line[x >> 3] &= static_cast<uint8_t>(~(0x80u >> (x & 7)));
  } else if (v.bits == 8) {
    std::memset(line + x0, fill[0], static_cast<size_t>(x1 - x0));
  } else if (v.order == 1) {
    const int64_t plane = v.pitch / 3;
    for (int c = 0; c < 3; ++c) std::memset(line + c * plane + x0, fill[c], static_cast<size_t>(x1 - x0));
  } else {
    for (int32_t x = x0; x < x1; ++x) std::memcpy(line + 3 * x, fill, 3);
  }
}

// Calls span(x0, x1) for every run of `value` (0 or 1) in a row of 0 and 1 bytes.
template <class Span>
void ForEachRun(const uint8_t* row, int32_t w, uint8_t value, Span span) {
  for (int32_t x = 0; x < w;) {
    const auto* at = static_cast<const uint8_t*>(std::memchr(row + x, value, static_cast<size_t>(w - x)));
    if (!at) return;
    const auto x0 = static_cast<int32_t>(at - row);
    const auto* end = static_cast<const uint8_t*>(std::memchr(at, value ^ 1, static_cast<size_t>(w - x0)));
    x = end ? static_cast<int32_t>(end - row) : w;
    span(x0, x);
  }
}

// The paper pixels of [x0, x1) on line y into the levels (the span lies inside the image).
void AddPaperSpan(const View& v, int32_t y, int32_t x0, int32_t x1, int32_t level, PaperLevels& paper) {
  const uint8_t* line = v.pixels + y * v.pitch;
  if (v.bits == 1) {
    for (int32_t x = x0; x < x1; ++x) paper.pixels += ((line[x >> 3] >> (7 - (x & 7))) & 1) ^ 1;
  } else if (v.bits == 8) {
    for (int32_t x = x0; x < x1; ++x) {
      const uint8_t g = line[x];
      if (g < level) continue;
      ++paper.pixels;
      ++paper.count[0][g];
    }
  } else {
    const int64_t step = v.order == 1 ? v.pitch / 3 : 1;
    const int32_t stride = v.order == 1 ? 1 : 3;
    for (int32_t x = x0; x < x1; ++x) {
      const uint8_t* p = line + int64_t{stride} * x;
      if (p[0] + 2 * p[step] + p[2 * step] < 4 * level) continue;
      ++paper.pixels;
      for (int c = 0; c < 3; ++c) ++paper.count[c][p[c * step]];
    }
  }
}

// Fills one hole: the pixels `paint` marks (in the box of `a`), grown by `grow`, with the paper of
// the ring around them. False when less than paperTenths of the ring is paper (a dark figure, not
// a hole).
template <class Paint>
bool FillHole(const View& v, const Area& a, Paint paint, int32_t grow, int32_t paperTenths, int32_t level,
              const Limits& l, Scratch& s) {
  const int32_t margin = grow + l.ring;
  const int32_t bx0 = std::max(0, a.x0 - margin), by0 = std::max(0, a.y0 - margin);
  const int32_t bx1 = std::min(v.width, a.x1 + margin), by1 = std::min(v.height, a.y1 + margin);
  const int32_t bw = bx1 - bx0, bh = by1 - by0;
  Room(s.mask, static_cast<size_t>(bw) * bh);
  Room(s.grown, static_cast<size_t>(bw) * bh);
  s.mask.assign(static_cast<size_t>(bw) * bh, 0);
  s.grown.assign(static_cast<size_t>(bw) * bh, 0);
  paint([&](int32_t x, int32_t y, int32_t n) {
    std::memset(&s.mask[static_cast<size_t>(y - by0) * bw + (x - bx0)], 1, static_cast<size_t>(n));
  });
  // Grown both ways: across, a run at a time, then down.
  for (int32_t y = 0; y < bh; ++y) {
    uint8_t* out = &s.grown[static_cast<size_t>(y) * bw];
    ForEachRun(&s.mask[static_cast<size_t>(y) * bw], bw, 1, [&](int32_t x0, int32_t x1) {
      const int32_t from = std::max(0, x0 - grow), to = std::min(bw, x1 + grow);
      std::memset(out + from, 1, static_cast<size_t>(to - from));
    });
  }
  std::swap(s.mask, s.grown);
  std::fill(s.grown.begin(), s.grown.end(), 0);
  for (int32_t y = 0; y < bh; ++y) {
    const uint8_t* in = &s.mask[static_cast<size_t>(y) * bw];
    for (int32_t d = std::max(0, y - grow); d < std::min(bh, y + grow + 1); ++d) {
      uint8_t* out = &s.grown[static_cast<size_t>(d) * bw];
      for (int32_t x = 0; x < bw; ++x) out[x] |= in[x];
    }
  }
  // The ring: the box outside the grown hole.
  int64_t total = 0;
  PaperLevels paper;
  for (int32_t y = 0; y < bh; ++y) {
    ForEachRun(&s.grown[static_cast<size_t>(y) * bw], bw, 0, [&](int32_t x0, int32_t x1) {
      total += x1 - x0;
      AddPaperSpan(v, by0 + y, bx0 + x0, bx0 + x1, level, paper);
    });
  }
  if (total == 0 || paper.pixels * 10 < total * paperTenths) return false;
  uint8_t fill[3];
  paper.Median(fill);
  for (int32_t y = 0; y < bh; ++y) {
    ForEachRun(&s.grown[static_cast<size_t>(y) * bw], bw, 1,
               [&](int32_t x0, int32_t x1) { FillSpan(v, by0 + y, bx0 + x0, bx0 + x1, fill); });
  }
  return true;
}

// The sides of a band from which its outline is seen.
enum class Side { Left, Right, Top, Bottom };

// How deep the band's first dark pixel lies seen from one side, per line across that side; -1 where
// a line has none.
void Profile(const uint8_t* box, int32_t w, int32_t h, Side side, std::vector<int32_t>& p) {
  const bool rows = side == Side::Left || side == Side::Right;
  p.assign(static_cast<size_t>(rows ? h : w), -1);
  if (rows) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = box + static_cast<size_t>(y) * w;
      if (side == Side::Left) {
        const void* first = std::memchr(row, 1, static_cast<size_t>(w));
        if (first) p[static_cast<size_t>(y)] = static_cast<int32_t>(static_cast<const uint8_t*>(first) - row);
      } else {
        const void* last = memrchr(row, 1, static_cast<size_t>(w));
        if (last) p[static_cast<size_t>(y)] = w - 1 - static_cast<int32_t>(static_cast<const uint8_t*>(last) - row);
      }
    }
    return;
  }
  ColumnDepths(box, w, h, side == Side::Bottom, p.data());
}

// A circle through points (u, t) by least squares (u*u + t*t + D u + E t + F = 0); false when the
// points lie on a line.
bool FitCircle(const std::vector<double>& u, const std::vector<double>& t, double& uc, double& tc, double& r) {
  const size_t n = u.size();
  if (n < 5) return false;
  double mu = 0, mt = 0;
  for (size_t i = 0; i < n; ++i) mu += u[i], mt += t[i];
  mu /= double(n), mt /= double(n);
  double suu = 0, sut = 0, stt = 0, suz = 0, stz = 0, sz = 0;
  for (size_t i = 0; i < n; ++i) {
    const double a = u[i] - mu, b = t[i] - mt, z = a * a + b * b;
    suu += a * a, sut += a * b, stt += b * b, suz += a * z, stz += b * z, sz += z;
  }
  // Centred, the sums of a and b are 0: D and E from a 2 x 2 system, F = -mean(z).
  const double det = suu * stt - sut * sut;
  if (std::fabs(det) < 1e-9 * std::max(1.0, suu * stt)) return false;
  const double d = (-suz * stt + stz * sut) / det, e = (-stz * suu + suz * sut) / det, f = -sz / double(n);
  const double rr = (d * d + e * e) / 4 - f;
  if (rr <= 0) return false;
  uc = mu - d / 2, tc = mt - e / 2, r = std::sqrt(rr);
  return true;
}

// A hole punched into print near the paper's edge (a picture reaching into the punch's row) is one
// dark area with the print, joined along a chord as wide as the hole: no opening parts them. Its
// outline against the paper is still a circle's arc. Seen from each uncut side of the band, the
// area's outline is a profile; a bulge of it that follows a circle of a hole's size for most of a
// half turn, with the whole disc dark, the ring beyond the arc paper and the ring as a whole mostly
// paper, is a hole. It is filled to its circle, grown by l.grow, with that paper; the print beside
// it stays. A filled disc is taken out of the band's mask. The number filled.
template <class Confirmed>
int32_t FillCutHoles(const View& v, int32_t level, const Limits& l, Confirmed confirmed, Scratch& s, int32_t bx0,
                     int32_t by0, int32_t w, int32_t h, const bool cut[4]) {
  const double rMin = l.shortMin / 2.0, rMax = l.shortMax / 2.0;
  const double tolerance = std::max(1.5, 0.04 * rMax);
  const auto reachMin = static_cast<int32_t>(rMin);
  const auto jump = static_cast<int32_t>(std::sqrt(2 * rMax)) + 2;
  const int32_t ring = std::max(2, l.ring * 2);
  int32_t filled = 0;
  for (const Side side : {Side::Left, Side::Right, Side::Top, Side::Bottom}) {
    double lastU = -1, lastT = -1, lastR = -1;
    if (cut[static_cast<int>(side)]) continue;
    Profile(s.box.data(), w, h, side, s.profile);
    const std::vector<int32_t>& p = s.profile;
    const auto n = static_cast<int32_t>(p.size());
    const auto at = [&](int32_t t) { return t < 0 || t >= n ? -1 : p[static_cast<size_t>(t)]; };
    for (int32_t t = 0; t < n; ++t) {
      const int32_t p0 = p[static_cast<size_t>(t)];
      if (p0 < 0 || at(t - 1) == p0) continue;
      // A plateau nearest the side, the profile falling away from it on both hands.
      int32_t t2 = t;
      while (at(t2 + 1) == p0) ++t2;
      bool tip = true;
      for (int32_t k = t - reachMin; k <= t2 + reachMin && tip; ++k) tip = at(k) < 0 || at(k) >= p0;
      const int32_t before = at(t - reachMin), after = at(t2 + reachMin);
      if (!tip || (before >= 0 && before <= p0) || (after >= 0 && after <= p0)) continue;
      // The arc: outward from the plateau while the profile keeps falling away, in steps a circle
      // of a hole's size makes.
      int32_t ta = t, tb = t2;
      while (at(ta - 1) >= 0 && at(ta - 1) >= at(ta) - 1 && at(ta - 1) - at(ta) <= jump && at(ta - 1) - p0 <= rMax + 1) --ta;
      while (at(tb + 1) >= 0 && at(tb + 1) >= at(tb) - 1 && at(tb + 1) - at(tb) <= jump && at(tb + 1) - p0 <= rMax + 1) ++tb;
      if (tb - ta + 1 < 2 * reachMin) continue;
      s.arcU.clear(), s.arcT.clear();
      for (int32_t k = ta; k <= tb; ++k) s.arcU.push_back(at(k)), s.arcT.push_back(k + 0.5);
      double uc = 0, tc = 0, r = 0;
      bool fitted = FitCircle(s.arcU, s.arcT, uc, tc, r);
      // Points off the circle (the print's own edge where the arc ends) out, and again.
      for (int pass = 0; pass < 2 && fitted; ++pass) {
        size_t kept = 0;
        for (size_t i = 0; i < s.arcU.size(); ++i) {
          if (std::fabs(std::hypot(s.arcU[i] - uc, s.arcT[i] - tc) - r) > tolerance) continue;
          s.arcU[kept] = s.arcU[i], s.arcT[kept] = s.arcT[i], ++kept;
        }
        if (kept == s.arcU.size()) break;
        s.arcU.resize(kept), s.arcT.resize(kept);
        fitted = FitCircle(s.arcU, s.arcT, uc, tc, r);
      }
      if (!fitted || r < rMin || r > rMax || uc < r - 1) continue;
      // The same circle from another tip of its arc is judged once.
      if (std::fabs(uc - lastU) < 1 && std::fabs(tc - lastT) < 1 && std::fabs(r - lastR) < 1) continue;
      lastU = uc, lastT = tc, lastR = r;
      // The profile follows the circle over most of its near half.
      int32_t lines = 0, on = 0;
      for (auto k = static_cast<int32_t>(std::ceil(tc - 0.95 * r - 0.5)); k + 0.5 <= tc + 0.95 * r; ++k) {
        ++lines;
        on += at(k) >= 0 && std::fabs(std::hypot(at(k) - uc, k + 0.5 - tc) - r) <= tolerance;
      }
      if (lines == 0 || on * 10 < lines * 9) continue;
      // The circle in the box, and in the image.
      double cx = 0, cy = 0, ex = 0, ey = 0;
      switch (side) {
        case Side::Left: cx = uc, cy = tc, ex = -1; break;
        case Side::Right: cx = w - uc, cy = tc, ex = 1; break;
        case Side::Top: cx = tc, cy = uc, ey = -1; break;
        case Side::Bottom: cx = tc, cy = h - uc, ey = 1; break;
      }
      // The disc within the band, clear of the sides where the band cuts the area.
      const double reach = r + l.grow + 1;
      if (cx - r < -1 || cy - r < -1 || cx + r > w + 1 || cy + r > h + 1) continue;
      if ((cut[0] && cx - reach < 0) || (cut[1] && cx + reach > w) || (cut[2] && cy - reach < 0) ||
          (cut[3] && cy + reach > h)) {
        continue;
      }
      const double outer = r + l.grow + ring;
      // The disc dark throughout.
      bool dark = true;
      const double core = r - 1.5;  // the edge's blur left out
      for (auto y = static_cast<int32_t>(std::ceil(cy - core - 0.5)); y + 0.5 <= cy + core && dark; ++y) {
        const double dy = y + 0.5 - cy, half = std::sqrt(std::max(0.0, core * core - dy * dy));
        const int32_t x0 = std::max(0, static_cast<int32_t>(std::ceil(cx - half - 0.5)));
        const int32_t x1 = std::min(w, static_cast<int32_t>(std::floor(cx + half - 0.5)) + 1);
        if (y >= 0 && y < h && x1 > x0) dark = !std::memchr(&s.box[static_cast<size_t>(y) * w + x0], 0, static_cast<size_t>(x1 - x0));
      }
      if (!dark) continue;
      const Area hole{bx0 + static_cast<int32_t>(cx - r), by0 + static_cast<int32_t>(cy - r),
                      bx0 + static_cast<int32_t>(std::ceil(cx + r)), by0 + static_cast<int32_t>(std::ceil(cy + r)),
                      0, false};
      const int32_t distance = EdgeDistance(v, hole, s);
      if (distance < 0 || distance > l.edge || !confirmed(hole)) continue;
      // The ring beyond the grown disc: paper on the side the arc faces, mostly paper all round.
      const double X = bx0 + cx, Y = by0 + cy, inner = r + l.grow;
      int64_t all = 0, allPaper = 0, facing = 0;
      PaperLevels paper;
      for (auto y = static_cast<int32_t>(Y - outer); y <= static_cast<int32_t>(Y + outer); ++y) {
        for (auto x = static_cast<int32_t>(X - outer); x <= static_cast<int32_t>(X + outer); ++x) {
          const double dx = x + 0.5 - X, dy = y + 0.5 - Y, d = std::hypot(dx, dy);
          if (d < inner || d > outer || x < 0 || y < 0 || x >= v.width || y >= v.height) continue;
          const bool white = !DarkAt(v, x, y, level);
          ++all, allPaper += white;
          if (dx * ex + dy * ey <= 0) continue;
          ++facing;
          if (white) paper.Add(v, x, y);
        }
      }
      if (facing == 0 || paper.pixels * 10 < facing * 8 || allPaper * 2 < all) continue;
      uint8_t fill[3];
      paper.Median(fill);
      for (auto y = static_cast<int32_t>(std::ceil(cy - inner - 0.5)); y + 0.5 <= cy + inner; ++y) {
        const double dy = y + 0.5 - cy, half = std::sqrt(std::max(0.0, inner * inner - dy * dy));
        const auto x0 = static_cast<int32_t>(std::ceil(cx - half - 0.5)), x1 = static_cast<int32_t>(std::floor(cx + half - 0.5)) + 1;
        FillSpan(v, by0 + y, bx0 + x0, bx0 + x1, fill);
        const int32_t m0 = std::max(0, x0), m1 = std::min(w, x1);
        if (y >= 0 && y < h && m1 > m0) std::memset(&s.box[static_cast<size_t>(y) * w + m0], 0, static_cast<size_t>(m1 - m0));
      }
      ++filled;
      // The outline changed: seen again from this side.
      Profile(s.box.data(), w, h, side, s.profile);
    }
  }
  return filled;
}

// Opens the dark pixels of s.box (w x h) by a square of side 2k + 1: worn across into s.opened (a
// pixel stays when the span about it is dark), then down back into the box, moved up by k rows.
void OpenBox(Scratch& s, int32_t w, int32_t h, int32_t k) {
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
  Room(s.opened, size);
  s.opened.assign(size, 0);
  for (int32_t y = 0; y < h; ++y) WearAcross(&s.box[static_cast<size_t>(y) * w], w, k, &s.opened[static_cast<size_t>(y) * w]);
  std::fill(s.box.begin(), s.box.end(), 0);
  s.columnRuns.assign(static_cast<size_t>(w), 0);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = y >= k ? &s.box[static_cast<size_t>(y - k) * w] : nullptr;
    WearDown(&s.opened[static_cast<size_t>(y) * w], w, 2 * k + 1, s.columnRuns.data(), out);
  }
}

// A hole whose edge touches print (a picture, a rule) is one dark area with it, which no hole's
// shape fits. Such an area is opened within its box: worn away by l.neck and grown back, where hole
// and print meet goes and the hole stands alone (a hole only touching the print; one cut into it
// stays joined). The hole found so is filled as
// far as it was dark, grown back and by l.grow; a ring that is paper for 60 % is enough, as the
// print it touches takes part of it.
template <class Confirmed>
int32_t FillJoinedHoles(const View& v, int32_t level, const Limits& l, Confirmed confirmed, Scratch& s) {
  const size_t n = s.runs.size();
  // The paper's first and last lines.
  int32_t paperTop = -1, paperBottom = -1;
  for (int32_t y = 0; y < v.height; ++y) {
    if (s.right[static_cast<size_t>(y)] < s.left[static_cast<size_t>(y)]) continue;
    if (paperTop < 0) paperTop = y;
    paperBottom = y;
  }
  if (paperTop < 0) return 0;
  const int32_t k = l.neck;
  // A hole lies within l.edge of the paper's edge: only bands that wide and a hole's length more
  // are looked at. A piece at a band's inner side may be cut by it, and is no hole.
  const int32_t reach = l.edge + l.longMax;
  const int64_t smallest = int64_t{l.shortMin} * l.shortMin / 2;
  int32_t filled = 0;
  const auto openBand = [&](size_t i, int32_t bx0, int32_t by0, int32_t bx1, int32_t by1, bool discsOnly) {
    const Area& a = AreaOfRoot(s, i);
    const int32_t w = bx1 - bx0, h = by1 - by0;
    if (w < l.shortMin || h < l.shortMin) return;
    const bool cutLeft = bx0 > a.x0, cutRight = bx1 < a.x1, cutTop = by0 > a.y0, cutBottom = by1 < a.y1;
    const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
    Room(s.box, size);
    s.box.assign(size, 0);
    for (int32_t g = s.groupStart[i]; g < s.groupStart[i + 1]; ++g) {
      const Run& r = s.runs[static_cast<size_t>(s.groupRuns[static_cast<size_t>(g)])];
      if (r.y < by0 || r.y >= by1) continue;
      const int32_t x0 = std::max(r.x0, bx0), x1 = std::min(r.x1, bx1);
      if (x0 < x1) std::memset(&s.box[static_cast<size_t>(r.y - by0) * w + (x0 - bx0)], 1, static_cast<size_t>(x1 - x0));
    }
    const bool cut[4] = {cutLeft, cutRight, cutTop, cutBottom};
    filled += FillCutHoles(v, level, l, confirmed, s, bx0, by0, w, h, cut);
    if (discsOnly) return;
    OpenBox(s, w, h, k);
    // The pieces left, one at a time.
    for (size_t start = 0; start < size; ++start) {
      const void* next = std::memchr(&s.box[start], 1, size - start);
      if (!next) break;
      start = static_cast<size_t>(static_cast<const uint8_t*>(next) - s.box.data());
      const PieceExtent e = TakePiece(s.box.data(), w, h, static_cast<int32_t>(start), s.spans, s.stack);
      Area c{e.x0, e.y0, e.x1, e.y1, e.pixels, false};
      if ((cutLeft && c.x0 <= k) || (cutRight && c.x1 >= w - k) || (cutTop && c.y0 <= k) || (cutBottom && c.y1 >= h - k)) {
        continue;
      }
      c.x0 += bx0, c.x1 += bx0, c.y0 += by0, c.y1 += by0;
      // The hole it stands for is k wider all round.
      if (!HoleShaped(c, l, k)) continue;
      const Area hole{std::max(0, c.x0 - k), std::max(0, c.y0 - k), std::min(v.width, c.x1 + k),
                      std::min(v.height, c.y1 + k), c.pixels, false};
      const int32_t distance = EdgeDistance(v, hole, s);
      if (distance < 0 || distance > l.edge || !confirmed(hole)) continue;
      const auto paint = [&](auto mark) {
        for (const MaskSpan& span : s.spans) mark(bx0 + span.x0, by0 + span.y, span.x1 - span.x0);
      };
      if (FillHole(v, c, paint, k + l.grow, 6, level, l, s)) ++filled;
    }
  };
  for (size_t i = 0; i < n; ++i) {
    if (s.runs[i].parent != static_cast<int32_t>(i)) continue;
    const Area a = AreaOfRoot(s, i);
    // A hole-shaped area not filled (its ring too dark: print beside it) may still hold a disc.
    const int32_t candidate = s.candidateOf[i];
    const bool shaped = candidate >= 0 || HoleShaped(a, l);
    if (a.border || a.pixels < smallest || (shaped && (candidate < 0 || s.candidateFilled[static_cast<size_t>(candidate)]))) {
      continue;
    }
    if (a.x1 - a.x0 < l.shortMin || a.y1 - a.y0 < l.shortMin) continue;
    // The paper's sides along the area.
    int32_t left = INT32_MAX, right = INT32_MIN;
    for (int32_t y = a.y0; y < a.y1; ++y) {
      if (s.right[static_cast<size_t>(y)] < s.left[static_cast<size_t>(y)]) continue;
      left = std::min(left, s.left[static_cast<size_t>(y)]);
      right = std::max(right, s.right[static_cast<size_t>(y)]);
    }
    if (left > right) continue;
    // Left and right bands down the area; top and bottom bands between them.
    const int32_t leftEnd = std::min(a.x1, left + reach), rightStart = std::max(leftEnd, right + 1 - reach);
    openBand(i, a.x0, a.y0, leftEnd, a.y1, shaped);
    if (rightStart < a.x1) openBand(i, std::max(a.x0, rightStart), a.y0, a.x1, a.y1, shaped);
    const int32_t midStart = std::max(a.x0, leftEnd), midEnd = std::min(a.x1, rightStart);
    if (midStart >= midEnd) continue;
    const int32_t topEnd = std::min(a.y1, paperTop + reach), bottomStart = std::max(topEnd, paperBottom + 1 - reach);
    if (a.y0 < topEnd) openBand(i, midStart, a.y0, midEnd, topEnd, shaped);
    if (bottomStart < a.y1) openBand(i, midStart, std::max(a.y0, bottomStart), midEnd, a.y1, shaped);
  }
  return filled;
}


// The level of a pixel as DarkOfColour weighs it (r + 2 g + b) / 4; 1-bit images have none.
int32_t LevelAt(const View& v, int32_t x, int32_t y) {
  const uint8_t* line = v.pixels + y * v.pitch;
  if (v.bits == 8) return line[x];
  if (v.order == 1) {
    const int64_t plane = v.pitch / 3;
    return (line[x] + 2 * line[plane + x] + line[2 * plane + x]) / 4;
  }
  return (line[3 * x] + 2 * line[3 * x + 1] + line[3 * x + 2]) / 4;
}

// A hole punched into a picture darker than the level is one dark area with it, and no outline of
// it shows the hole. The hole still shows the backing: darker than the picture and even. Within
// such an area near the paper's edge, the split of its levels that parts them best (Otsu's) is a
// second level when the two parts lie well apart; below it the hole stands alone, and is judged by
// the same rules, its ring (the picture and the paper, both above the second level) being the
// paper it is filled with. When the backing shows around the sheet, the hole must be as dark as it.
template <class Confirmed>
int32_t FillHolesInPrint(const View& v, int32_t level, const Limits& l, Confirmed confirmed, Scratch& s) {
  if (v.bits == 1) return 0;
  constexpr int32_t kApart = 24;     // the two parts' mean levels at least this far apart
  constexpr int32_t kEven = 24;      // the hole's levels: the middle half within this span
  constexpr int32_t kBacking = 24;   // the hole's middle level this near the backing's
  // The backing around the sheet: the areas that reach the image's border.
  int32_t backing = -1;
  {
    int64_t count[256] = {}, total = 0;
    for (const Run& r : s.runs) {
      if (!AreaOfRoot(s, static_cast<size_t>(r.parent)).border) continue;
      for (int32_t x = r.x0; x < r.x1; x += 4) ++count[LevelAt(v, x, r.y)], ++total;
    }
    if (total >= int64_t{l.shortMin} * l.shortMin) {
      int64_t below = 0;
      backing = 0;
      while (backing < 255 && (below += count[backing]) * 2 < total) ++backing;
    }
  }
  const int32_t reach = l.edge + l.longMax;
  const int64_t smallest = int64_t{l.shortMin} * l.shortMin;
  Scratch& in = g_Inner;
  int32_t filled = 0;
  for (size_t i = 0; i < s.runs.size(); ++i) {
    if (s.runs[i].parent != static_cast<int32_t>(i)) continue;
    const Area a = AreaOfRoot(s, i);
    if (a.border || a.pixels < 2 * smallest) continue;
    const int32_t c = s.candidateOf[i];
    if (c >= 0 && s.candidateFilled[static_cast<size_t>(c)]) continue;
    // Near a side of the paper.
    int32_t left = INT32_MAX, right = INT32_MIN;
    for (int32_t y = a.y0; y < a.y1; ++y) {
      if (s.right[static_cast<size_t>(y)] < s.left[static_cast<size_t>(y)]) continue;
      left = std::min(left, s.left[static_cast<size_t>(y)]);
      right = std::max(right, s.right[static_cast<size_t>(y)]);
    }
    if (left > right) continue;
    // The area's levels, from its runs (every second pixel is enough).
    int64_t count[256] = {}, total = 0;
    for (int32_t g = s.groupStart[i]; g < s.groupStart[i + 1]; ++g) {
      const Run& r = s.runs[static_cast<size_t>(s.groupRuns[static_cast<size_t>(g)])];
      for (int32_t x = r.x0; x < r.x1; x += 2) ++count[LevelAt(v, x, r.y)], ++total;
    }
    // Otsu's split: the most variance between the parts.
    int64_t sum = 0;
    for (int32_t g = 0; g < 256; ++g) sum += g * count[g];
    int64_t n0 = 0, sum0 = 0;
    double best = -1;
    int32_t split = -1;
    for (int32_t g = 0; g < level; ++g) {
      n0 += count[g], sum0 += g * count[g];
      const int64_t n1 = total - n0;
      if (n0 == 0 || n1 == 0) continue;
      const double m0 = double(sum0) / double(n0), m1 = double(sum - sum0) / double(n1);
      const double between = double(n0) * double(n1) * (m1 - m0) * (m1 - m0);
      if (between > best && m1 - m0 >= kApart) best = between, split = g + 1;
    }
    // The backing, where it shows, gives the split: the hole is as dark as it.
    if (backing >= 0) split = backing + kBacking < level ? backing + kBacking : -1;
    if (split < 0) continue;
    // The area's box with room for a ring, cut to the edge band along each side of the paper.
    const int32_t room = l.grow + l.ring + 2;
    const int32_t bx0 = std::max(0, a.x0 - room), bx1 = std::min(v.width, a.x1 + room);
    const int32_t by0 = std::max(0, a.y0 - room), by1 = std::min(v.height, a.y1 + room);
    if (bx0 > left + reach && bx1 < right + 1 - reach && a.y0 > reach && a.y1 < v.height - reach) continue;
    View box = v;
    box.pixels = v.pixels + by0 * v.pitch + (v.bits == 24 && v.order == 0 ? 3 * bx0 : bx0);
    box.width = bx1 - bx0, box.height = by1 - by0;
    // Below the split, opened by l.neck: the picture's own dark grain goes, a hole stays.
    const int32_t w = box.width, h = box.height, k = l.neck;
    const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
    Room(in.box, size);
    in.box.assign(size, 0);
    for (int32_t y = 0; y < h; ++y) DarkLine(box, y, split, &in.box[static_cast<size_t>(y) * w]);
    OpenBox(in, w, h, k);
    for (size_t start = 0; start < size; ++start) {
      const void* next = std::memchr(&in.box[start], 1, size - start);
      if (!next) break;
      start = static_cast<size_t>(static_cast<const uint8_t*>(next) - in.box.data());
      const PieceExtent e = TakePiece(in.box.data(), w, h, static_cast<int32_t>(start), in.spans, in.stack);
      const Area piece{e.x0, e.y0, e.x1, e.y1, e.pixels, e.x0 <= k || e.y0 <= k || e.x1 >= w - k || e.y1 >= h - k};
      if (!HoleShaped(piece, l, k)) continue;
      const Area whole{std::max(0, piece.x0 + bx0 - k), std::max(0, piece.y0 + by0 - k),
                       std::min(v.width, piece.x1 + bx0 + k), std::min(v.height, piece.y1 + by0 + k), piece.pixels, false};
      const int32_t distance = EdgeDistance(v, whole, s);
      if (distance < 0 || distance > l.edge || !confirmed(whole)) continue;
      // Even, and as dark as the backing when it shows: the middle half of the piece's levels.
      int64_t levels[256] = {}, n = 0;
      for (const MaskSpan& sp : in.spans) {
        for (int32_t x = sp.x0; x < sp.x1; ++x) ++levels[LevelAt(box, x, sp.y)], ++n;
      }
      int32_t q1 = 0, q2 = 0, q3 = 0;
      int64_t below = 0;
      for (int32_t g = 0; g < 256; ++g) {
        const int64_t before = below;
        below += levels[g];
        if (before * 4 < n && below * 4 >= n) q1 = g;
        if (before * 2 < n && below * 2 >= n) q2 = g;
        if (before * 4 < 3 * n && below * 4 >= 3 * n) q3 = g;
      }
      if (q3 - q1 > kEven || (backing >= 0 && std::abs(q2 - backing) > kBacking)) continue;
      const auto paint = [&](auto mark) {
        for (const MaskSpan& sp : in.spans) mark(sp.x0, sp.y, sp.x1 - sp.x0);
      };
      if (FillHole(box, piece, paint, k + l.grow, 8, split, l, in)) ++filled;
    }
  }
  return filled;
}

}  // namespace

View CheckImage(const KestrumImage* image) {
  if (!image) throw kKestrumBadRecord;
  View v;
  v.pixels = image->Buffer;
  v.width = image->Width;
  v.height = image->Height;
  v.pitch = image->Pitch;
  v.bits = static_cast<int32_t>(image->Bits & 0xFF);
  v.order = image->Order;
  v.resolution = image->Resolution;
  if ((image->Bits & ~0xFFu) != 0 || (v.bits != 1 && v.bits != 8 && v.bits != 24)) throw kKestrumBadImage;
  if (!v.pixels || v.width <= 0 || v.height <= 0 || v.resolution <= 0 || v.resolution > 4800) throw kKestrumBadImage;
  if (v.order != 0 && v.order != 1) throw kKestrumBadImage;
  const int64_t planes = v.bits == 24 && v.order == 1 ? 3 : 1;
  const int64_t lineBytes = v.bits == 24 && v.order == 1 ? int64_t{v.width} : (int64_t{v.width} * v.bits + 7) / 8;
  if (v.pitch <= 0 || v.pitch % planes != 0 || lineBytes > v.pitch / planes) throw kKestrumBadImage;
  if ((int64_t{v.height} - 1) * v.pitch + (planes - 1) * (v.pitch / planes) + lineBytes > int64_t{image->Size}) {
    throw kKestrumBadImage;
  }
  return v;
}

int32_t DeleteHoles(const View& v, int32_t level, bool extended, const Confirmation& confirm) {
  if (level <= 0 || level > 255) level = 128;
  const std::lock_guard<std::mutex> lock(g_WorkLock);
  Scratch& s = g_Work;
  FindRuns(v, level, s);
  MeasureAreas(v, s);
  const Limits limits = LimitsFor(v.resolution, extended);
  const auto confirmed = [&](const Area& a) {
    const double cx = (a.x0 + a.x1) / 2.0, cy = (a.y0 + a.y1) / 2.0;
    if (confirm.same && !ShowsBacking(*confirm.same, cx, cy, double(confirm.same->resolution) / v.resolution, false, level)) {
      return false;
    }
    return !confirm.other ||
           ShowsBacking(*confirm.other, cx, cy, double(confirm.other->resolution) / v.resolution, true, level);
  };
  // The holes that pass by shape, place and the confirming images.
  s.candidateOf.assign(s.runs.size(), -1);
  int32_t candidates = 0;
  for (size_t i = 0; i < s.runs.size(); ++i) {
    if (s.runs[i].parent != static_cast<int32_t>(i)) continue;
    const Area& a = AreaOfRoot(s, i);
    if (!HoleShaped(a, limits)) continue;
    const int32_t distance = EdgeDistance(v, a, s);
    if (distance < 0 || distance > limits.edge) continue;
    if (!confirmed(a)) continue;
    s.candidateOf[i] = candidates++;
  }
  int32_t filled = 0;
  s.candidateFilled.assign(static_cast<size_t>(candidates), 0);
  if (candidates > 0) {
    if (s.candidateRuns.size() < static_cast<size_t>(candidates)) s.candidateRuns.resize(static_cast<size_t>(candidates));
    for (int32_t c = 0; c < candidates; ++c) s.candidateRuns[static_cast<size_t>(c)].clear();
    std::vector<int32_t>& roots = s.roots;
    roots.assign(static_cast<size_t>(candidates), 0);
    for (size_t i = 0; i < s.runs.size(); ++i) {
      const int32_t root = s.runs[i].parent;  // flattened by MeasureAreas
      const int32_t c = s.candidateOf[static_cast<size_t>(root)];
      if (c < 0) continue;
      s.candidateRuns[static_cast<size_t>(c)].push_back(static_cast<int32_t>(i));
      roots[static_cast<size_t>(c)] = root;
    }
    for (int32_t c = 0; c < candidates; ++c) {
      const Area& a = AreaOfRoot(s, static_cast<size_t>(roots[static_cast<size_t>(c)]));
      const std::vector<int32_t>& runs = s.candidateRuns[static_cast<size_t>(c)];
      const auto paint = [&](auto mark) {
        for (int32_t r : runs) {
          const Run& run = s.runs[static_cast<size_t>(r)];
          mark(run.x0, run.y, run.x1 - run.x0);
        }
      };
      const bool done = Convex(s.runs, runs, a) && FillHole(v, a, paint, limits.grow, 8, level, limits, s);
      s.candidateFilled[static_cast<size_t>(c)] = done;
      filled += done;
    }
  }
  // Both later passes walk an area's runs by its group, the pass inside print for every large area.
  GroupRuns(s);
  filled += FillJoinedHoles(v, level, limits, confirmed, s);
  return filled + FillHolesInPrint(v, level, limits, confirmed, s);
}

}  // namespace kestrum
