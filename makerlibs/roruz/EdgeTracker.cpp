#include "makerlibs/roruz/EdgeTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "makerlibs/roruz/CrossingKernel.h"
#include "makerlibs/roruz/DepthWindows.h"
#include "makerlibs/roruz/Failure.h"

namespace roruz {

namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t kRun = 3;               // paper samples in a row that make an edge
constexpr double kMaxSlope = 0.3;          // beyond about 17 degrees a local slope is a corner
constexpr double kCoarseBand = 3.0;        // pixels around an edge's median offset
constexpr double kFineBand = 1.0;          // pixels around its first line
constexpr size_t kMinPoints = 16;
constexpr double kMinSpread = 32.0;        // pixels an edge must cover to count
constexpr size_t kSlopeStride = 16;
constexpr size_t kReserveCap = 1u << 16;
// Which way is out of the sheet for each profile: a smaller offset above the top and left of the
// left edge, a larger one below the bottom and right of the right edge.
constexpr int kOutward[4] = {-1, +1, -1, +1};

// The points of one profile: r = a + sign x t x s, with t the page's slope; s and r in square units
// (see Pitch), pitch the step of s from one sample to the next.
struct Profile {
  std::vector<double> s, r;
  int sign;
  double pitch;
};

// One pixel of each axis in a common square unit, the pixel of the coarser axis: a sheet's edges
// share one slope only where a pixel is as high as it is wide (the device gives 300 x 200 for a
// 200 dpi scan).
struct Pitch {
  double x = 1, y = 1;
};

Pitch SquarePitch(uint32_t xres, uint32_t yres) {
  if (xres == 0 || yres == 0 || xres == yres) return {};
  const double coarse = std::min(xres, yres);
  return Pitch{coarse / xres, coarse / yres};
}

struct EdgeLine {
  bool found = false;
  double slope = 0;   // t as this edge shows it
  double weight = 0;  // points times spread: how well the edge fixes the slope
  double offset = 0;  // a, once the common slope is known
  std::vector<size_t> inliers;
};

double Median(std::vector<double>& v) {
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// Profiles 0 and 1 run along x (sign +1), 2 and 3 along y (sign -1).
Profile ColumnProfile(const std::vector<float>& values, int sign, const Pitch& pitch) {
  const double along = sign > 0 ? pitch.x : pitch.y, across = sign > 0 ? pitch.y : pitch.x;
  Profile p{.s = {}, .r = {}, .sign = sign, .pitch = along};
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] >= 0) {  // NaN (none) and negatives (touching the border) stay out
      p.s.push_back((static_cast<double>(i) + 0.5) * along);
      p.r.push_back(values[i] * across);
    }
  }
  return p;
}

void LocalSlopes(const Profile& p, std::vector<double>& out) {
  for (size_t i = 0; i + kSlopeStride < p.s.size(); ++i) {
    const size_t j = i + kSlopeStride;
    const double ds = p.s[j] - p.s[i];
    if (ds > 2.0 * kSlopeStride * p.pitch) continue;  // a gap: the points need not lie on one edge
    const double slope = p.sign * (p.r[j] - p.r[i]) / ds;
    if (std::fabs(slope) < kMaxSlope) out.push_back(slope);
  }
}

// Least squares r = a + b s over the chosen points; false when they do not fix a line.
bool FitLine(const Profile& p, const std::vector<size_t>& points, double& a, double& b, double& spread) {
  if (points.size() < kMinPoints) return false;
  double ms = 0, mr = 0;
  for (size_t i : points) {
    ms += p.s[i];
    mr += p.r[i];
  }
  ms /= static_cast<double>(points.size());
  mr /= static_cast<double>(points.size());
  double sss = 0, ssr = 0, lo = p.s[points.front()], hi = lo;
  for (size_t i : points) {
    sss += (p.s[i] - ms) * (p.s[i] - ms);
    ssr += (p.s[i] - ms) * (p.r[i] - mr);
    lo = std::min(lo, p.s[i]);
    hi = std::max(hi, p.s[i]);
  }
  if (hi - lo < kMinSpread || sss <= 0) return false;
  b = ssr / sss;
  a = mr - b * ms;
  spread = sss;
  return true;
}

// The line through the points whose offset lies within kCoarseBand of `centre`, refined once.
bool FitAround(const Profile& p, const std::vector<double>& offsets, double centre, EdgeLine& edge) {
  std::vector<size_t> chosen;
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (std::fabs(offsets[i] - centre) < kCoarseBand) chosen.push_back(i);
  }
  double a = 0, b = 0, spread = 0;
  if (!FitLine(p, chosen, a, b, spread)) return false;
  std::vector<size_t> fine;
  for (size_t i : chosen) {
    if (std::fabs(p.r[i] - a - b * p.s[i]) < kFineBand) fine.push_back(i);
  }
  if (!FitLine(p, fine, a, b, spread)) return false;
  edge.found = true;
  edge.slope = p.sign * b;
  edge.weight = spread;
  edge.inliers = std::move(fine);
  return true;
}

// The sheet is convex on a darker backing, so every point of a profile lies on its edge or inside
// it: the edge is the outermost line of points that holds one, however few of the profile's points
// it has. (The line most points agree on can be a dark band's inner border along the sheet, with
// the sheet's own edge showing only for a stretch.) `outward` is -1 where outside means a smaller
// offset (top, left), +1 where it means a larger one.
EdgeLine FitEdge(const Profile& p, double t0, int outward) {
  EdgeLine edge;
  if (p.s.size() < kMinPoints) return edge;
  std::vector<double> offsets(p.s.size());
  for (size_t i = 0; i < p.s.size(); ++i) offsets[i] = p.r[i] - p.sign * t0 * p.s[i];
  // Depths inward from the outermost point.
  std::vector<double> depth(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) depth[i] = -outward * offsets[i];
  // One reference captured: the search's function holds it in place, with no memory of its own.
  struct Fit {
    const Profile& p;
    const std::vector<double>& offsets;
    int outward;
    EdgeLine& edge;
  } fit{p, offsets, outward, edge};
  SearchDepthWindows(depth, 2 * kCoarseBand, kMinPoints, [&fit](double middle) {
    return FitAround(fit.p, fit.offsets, -fit.outward * middle, fit.edge);
  });
  return edge;
}

// The slope all found edges agree on, and each edge's offset with it.
double CommonSlope(const Profile (&profiles)[4], EdgeLine (&edges)[4]) {
  double sum = 0, weights = 0;
  for (const EdgeLine& e : edges) {
    if (e.found) {
      sum += e.weight * e.slope;
      weights += e.weight;
    }
  }
  const double t = weights > 0 ? std::clamp(sum / weights, -kMaxSlope, kMaxSlope) : 0.0;
  for (int e = 0; e < 4; ++e) {
    if (!edges[e].found) continue;
    const Profile& p = profiles[e];
    double offset = 0;
    for (size_t i : edges[e].inliers) offset += p.r[i] - p.sign * t * p.s[i];
    edges[e].offset = offset / static_cast<double>(edges[e].inliers.size());
  }
  return t;
}

// How many points of an edge lie beyond another edge's line by more than kOverstep pixels, on
// the outer side (sign +1: beyond means larger). Profiles 0, 1 run along x; 2, 3 along y.
size_t Overstepping(const Profile& p, const EdgeLine& points, const EdgeLine& line, int lineIndex, int outward,
                    double t) {
  constexpr double kOverstep = 1.5;
  size_t count = 0;
  for (size_t i : points.inliers) {
    // The point in image coordinates.
    const bool alongX = p.sign > 0;
    const double x = alongX ? p.s[i] : p.r[i], y = alongX ? p.r[i] : p.s[i];
    const double beyond = lineIndex < 2 ? y - (line.offset + t * x) : x - (line.offset - t * y);
    if (outward * beyond > kOverstep) ++count;
  }
  return count;
}

bool DropOverstepped(const Profile (&profiles)[4], EdgeLine (&edges)[4], double t) {
  constexpr size_t kTolerated = 2;
  bool dropped[4] = {};
  for (int line = 0; line < 4; ++line) {
    if (!edges[line].found) continue;
    const int first = line < 2 ? 2 : 0;  // the crossing edges
    for (int other = first; other < first + 2; ++other) {
      if (edges[other].found &&
          Overstepping(profiles[other], edges[other], edges[line], line, kOutward[line], t) > kTolerated) {
        dropped[line] = true;
      }
    }
  }
  bool any = false;
  for (int e = 0; e < 4; ++e) {
    if (dropped[e]) edges[e].found = false, any = true;
  }
  return any;
}

struct Corner {
  double x, y;
  RorUzPoint Rounded() const {
    return RorUzPoint{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
  }
};

// x = (av + nv ah) / (1 - nv mh) for y = ah + mh x and x = av + nv y.
Corner Cross(double ah, double mh, double av, double nv) {
  constexpr double kFar = 1 << 24;  // far outside any image; keeps a wild line inside int32
  const double x = std::clamp((av + nv * ah) / (1.0 - nv * mh), -kFar, kFar);
  const double y = std::clamp(ah + mh * x, -kFar, kFar);
  return Corner{x, y};
}

// The top edge's direction (1, t) in square units, as pixels of the image.
RorUzPoint SlantOf(double t, const Pitch& pitch) {
  const double x = 1.0 / pitch.x, y = t / pitch.y, n = std::hypot(x, y);
  return RorUzPoint{static_cast<int32_t>(std::lround(kSlantVectorLength * x / n)),
                    static_cast<int32_t>(std::lround(kSlantVectorLength * y / n))};
}

// The pixel-aligned rectangle that holds the corners, cut to the image.
RorUzRect Bounds(const Corner (&c)[4], int64_t width, int64_t lines) {
  double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (const Corner& p : c) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  const auto cut = [](double v, int64_t limit) {
    return std::clamp<int64_t>(static_cast<int64_t>(v), 0, limit);
  };
  const int64_t left = cut(std::floor(x0), width), right = cut(std::ceil(x1), width);
  const int64_t top = cut(std::floor(y0), lines), bottom = cut(std::ceil(y1), lines);
  return RorUzRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                   static_cast<int32_t>(bottom - top)};
}

// A sheet found this much shorter than the device measured it is not the sheet.
constexpr double kShorterThanDevice = 0.02;
// A sheet that runs on past the image's last line is taken at the device's length only when its
// top edge lies where the device found the leading edge, to this share of that length: a dark
// sheet's light print lines up a few millimetres inside it.
constexpr double kTopAgainstDevice = 0.005;
// The last line shows paper over this share of its width or more: the sheet goes on past it.
constexpr uint32_t kPastLastLineShare = 8;

SideResult FromDevice(const DeviceMeasure& device, uint32_t width, uint32_t lines) {
  const RorUzMargins& m = device.margins;
  if (device.paperLength == 0 && m.left == 0 && m.right == 0 && m.top == 0 && m.bottom == 0) {
    Fail(kRorUzNoPaper);
  }
  const int64_t left = std::clamp<int64_t>(m.left, 0, width);
  const int64_t top = std::clamp<int64_t>(m.top, 0, kMaxLines);
  const int64_t right = std::clamp<int64_t>(int64_t{width} - m.right, left, width);
  const int64_t bottom = device.paperLength != 0
                             ? top + std::min<int64_t>(device.paperLength, kMaxLines)
                             : std::clamp<int64_t>(int64_t{lines} - m.bottom, top, kMaxLines);
  const auto at = [](int64_t x, int64_t y) { return RorUzPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)}; };
  SideResult r{};
  r.corners = RorUzCorners{at(left, top), at(right, top), at(left, bottom), at(right, bottom)};
  r.rect = RorUzRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                     static_cast<int32_t>(bottom - top)};
  r.slant = RorUzPoint{kSlantVectorLength, 0};
  return r;
}

}  // namespace

EdgeTracker::EdgeTracker(uint32_t width, uint32_t lengthHint, uint32_t xres, uint32_t yres)
    : m_Width(width), m_XRes(xres), m_YRes(yres) {
  m_Left.reserve(std::min<size_t>(lengthHint, kReserveCap));
  m_Right.reserve(std::min<size_t>(lengthHint, kReserveCap));
}

void EdgeTracker::Feed(const ImageView& piece) {
  if (piece.Empty()) return;
  if (m_Lines == 0 && m_Threshold == 0) {
    m_Width = piece.Width();
    m_Bps = piece.Bps();
    m_Threshold = piece.FullScale() * kDefaultPaperPercent / 100;
    m_Level.assign(m_Width, 0);
    m_Previous.assign(m_Width, 0);
    m_Top.assign(m_Width, kNone);
    m_Bottom.assign(m_Width, kNone);
  }
  if (piece.Width() != m_Width || piece.Bps() != m_Bps) Fail(kRorUzBadImage);
  if (uint64_t{m_Lines} + piece.Height() > kMaxLines) Fail(kRorUzBadImage);
  // Side-by-side 8-bit colour is the device's own: its levels and crossings come in one pass.
  const bool rgb8 = piece.Bps() == 8 && piece.Spp() == 3 && !piece.LineOrder();
  for (uint32_t y = 0; y < piece.Height(); ++y) {
    const uint32_t line = m_Lines++;
    if (line == 0) {
      piece.Levels(y, m_Level.data());
      for (uint32_t x = 0; x < m_Width; ++x) {
        if (m_Level[x] > m_Threshold) m_Top[x] = -1.0f;  // the sheet starts before the image
      }
    } else if (rgb8) {
      RgbLevelsMarkCrossings(piece.RgbLine(y, nullptr), m_Previous.data(), m_Level.data(), m_Width, m_Threshold, line,
                             m_Top.data(), m_Bottom.data());
    } else {
      piece.Levels(y, m_Level.data());
      MarkCrossings(m_Previous.data(), m_Level.data(), m_Width, m_Threshold, line, m_Top.data(), m_Bottom.data());
    }
    TrackLine();
  }
}

void EdgeTracker::TrackLine() {
  const uint16_t* l = m_Level.data();
  const float t = static_cast<float>(m_Threshold);
  const uint32_t w = m_Width;

  float left = kNone, right = kNone;
  static_assert(kRun == 3, "the paper search looks for three levels in a row");
  const uint32_t x0 = FirstPaperRun(l, w, m_Threshold);
  if (x0 < w) {
    if (x0 > 0) left = static_cast<float>(x0) - 0.5f + (t - l[x0 - 1]) / static_cast<float>(l[x0] - l[x0 - 1]);
    // A run from the left is a run from the right.
    const uint32_t x1 = LastPaperRun(l, w, m_Threshold) + kRun - 1;
    if (x1 + 1 < w) right = static_cast<float>(x1) + 0.5f + (l[x1] - t) / static_cast<float>(l[x1] - l[x1 + 1]);
  }
  m_Left.push_back(left);
  m_Right.push_back(right);
  m_Level.swap(m_Previous);
}

size_t EdgeTracker::HeldBytes() const {
  return (m_Level.capacity() + m_Previous.capacity()) * sizeof(uint16_t) +
         (m_Top.capacity() + m_Bottom.capacity() + m_Left.capacity() + m_Right.capacity()) * sizeof(float);
}

SideResult EdgeTracker::Compute(const DeviceMeasure& device) const {
  if (m_Lines == 0) return FromDevice(device, m_Width, m_Lines);
  std::vector<float> bottom = m_Bottom;
  uint32_t pastLastLine = 0;
  for (uint32_t x = 0; x < m_Width; ++x) {
    if (m_Previous[x] > m_Threshold) {
      bottom[x] = -1.0f;  // the sheet goes on past the last line
      ++pastLastLine;
    }
  }
  const Pitch pitch = SquarePitch(m_XRes, m_YRes);
  const Profile profiles[4] = {ColumnProfile(m_Top, +1, pitch), ColumnProfile(bottom, +1, pitch),
                               ColumnProfile(m_Left, -1, pitch), ColumnProfile(m_Right, -1, pitch)};
  std::vector<double> slopes;
  for (const Profile& p : profiles) LocalSlopes(p, slopes);
  const double t0 = slopes.empty() ? 0.0 : Median(slopes);

  EdgeLine edges[4];
  for (int e = 0; e < 4; ++e) edges[e] = FitEdge(profiles[e], t0, kOutward[e]);
  double t = CommonSlope(profiles, edges);
  // Text near the image's first or last line ends strokes along a line parallel to the sheet: an
  // edge that the other edges' points overstep is such a line, not the sheet's edge.
  if (DropOverstepped(profiles, edges, t)) t = CommonSlope(profiles, edges);
  const bool across = edges[0].found || edges[1].found, along = edges[2].found || edges[3].found;
  if (!across || !along) return FromDevice(device, m_Width, m_Lines);
  // Lines y = a + m x (top, bottom) and x = a + n y (left, right) in square units; the border where
  // an edge is missing.
  const double top = edges[0].found ? edges[0].offset : 0.0, mTop = edges[0].found ? t : 0.0;
  double bot = edges[1].found ? edges[1].offset : m_Lines * pitch.y, mBot = edges[1].found ? t : 0.0;
  // A sheet longer than the image (a window shorter than the sheet) has no bottom edge here; its
  // bottom lies the device's length below its top edge, parallel to it, so that the corners are
  // the sheet's and straighten it whole rather than pinned to the image's last line.
  const bool longerThanImage = device.paperLength != 0 && edges[0].found && !edges[1].found &&
                               pastLastLine * kPastLastLineShare >= m_Width;
  if (longerThanImage) {
    bot = top + device.paperLength * pitch.y * std::sqrt(1.0 + t * t);
    mBot = t;
  }
  const double lft = edges[2].found ? edges[2].offset : 0.0, nLft = edges[2].found ? -t : 0.0;
  const double rgt = edges[3].found ? edges[3].offset : m_Width * pitch.x, nRgt = edges[3].found ? -t : 0.0;

  Corner corners[4] = {Cross(top, mTop, lft, nLft), Cross(top, mTop, rgt, nRgt), Cross(bot, mBot, lft, nLft),
                       Cross(bot, mBot, rgt, nRgt)};
  for (Corner& c : corners) c = Corner{c.x / pitch.x, c.y / pitch.y};
  // Edges found inside what the device measured are no sheet's: the light print of a sheet as dark
  // as the backing lines up on a smaller rectangle. The device's measurement then stands.
  if (longerThanImage) {
    const double high = std::min(corners[0].y, corners[1].y);
    if (std::fabs(high - device.margins.top) > device.paperLength * kTopAgainstDevice) {
      return FromDevice(device, m_Width, m_Lines);
    }
  } else if (device.paperLength != 0) {
    const double high = std::min({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
    const double low = std::max({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
    if (low - high < device.paperLength * (1.0 - kShorterThanDevice)) return FromDevice(device, m_Width, m_Lines);
  }
  SideResult r{};
  r.corners = RorUzCorners{corners[0].Rounded(), corners[1].Rounded(), corners[2].Rounded(), corners[3].Rounded()};
  r.rect = Bounds(corners, m_Width, m_Lines);
  r.slant = SlantOf(t, pitch);
  return r;
}

}  // namespace roruz
