#include "simulator/pages/PageGenerator.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "simulator/pages/Canvas.h"
#include "simulator/pages/ChannelShift.h"
#include "simulator/pages/LineFormats.h"
#include "simulator/pages/SensorNoise.h"
#include "simulator/pages/SheetMarks.h"
#include "simulator/pages/SheetTurn.h"

namespace m470sim::pages {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr uint32_t kMinRes = 50, kMaxRes = 1200;
constexpr uint32_t kMaxPixels = 30000;  // along either side of the image
constexpr double kMinSheetMm = 20.0, kMaxSheetMm = 1000.0, kMaxAngle = 45.0;
constexpr int32_t kSlantLength = 65536;

// Floor and ceiling that do not step past a whole number the arithmetic missed by a rounding error.
double Down(double v) { return std::floor(v + 1e-6); }
double Up(double v) { return std::ceil(v - 1e-6); }

uint8_t Luma(const uint8_t* p) { return static_cast<uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u); }

// The gray of a pixel under some of the lamps (not all): the mean of the colours they light, none
// lit reads black.
uint8_t UnderLamps(const uint8_t* p, uint8_t lamps) {
  uint32_t sum = 0, lit = 0;
  for (uint32_t c = 0; c < 3; ++c) {
    if (lamps & (1u << c)) sum += p[c], ++lit;
  }
  return static_cast<uint8_t>(lit ? sum / lit : 0);
}
constexpr std::array<uint16_t, 256> kTo12 = [] {
  std::array<uint16_t, 256> levels{};
  for (uint32_t v = 0; v < 256; ++v) levels[v] = static_cast<uint16_t>((v * 4095u + 127u) / 255u);
  return levels;
}();
uint16_t To12(uint8_t v) { return kTo12[v]; }

void Store16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, sizeof v); }

// The sheet pixel q over the backing at p, weighted by ramp (0 to 1) and its cover; a hole leaves
// the backing.
void Blend(const uint8_t* q, double ramp, Rgb back, uint8_t* p) {
  if (ramp >= 1 && q[3] == kCovered) {
    p[0] = q[0], p[1] = q[1], p[2] = q[2];
  } else if (q[3] != kHole) {
    const double k = ramp * q[3] / 255.0;
    p[0] = static_cast<uint8_t>(back.r + std::lround((q[0] - back.r) * k));
    p[1] = static_cast<uint8_t>(back.g + std::lround((q[1] - back.g) * k));
    p[2] = static_cast<uint8_t>(back.b + std::lround((q[2] - back.b) * k));
  }
}

}  // namespace

uint32_t BytesPerLine(PixelFormat format, uint32_t width) {
  switch (format) {
    case PixelFormat::Gray8: return width;
    case PixelFormat::Rgb8:
    case PixelFormat::Rgb8LineOrder: return 3 * width;
    case PixelFormat::Gray16: return 2 * width;
    case PixelFormat::Rgb16LineOrder: return 6 * width;
  }
  return 0;
}

PageGenerator::PageGenerator(const PageSpec& spec) : PageGenerator(spec, nullptr) {}

PageGenerator::PageGenerator(const PageSpec& spec, std::shared_ptr<const Sheet> drawn) : m_Spec(spec) {
  const PageSpec& s = m_Spec;
  if (s.xres < kMinRes || s.xres > kMaxRes || s.yres < kMinRes || s.yres > kMaxRes) {
    throw std::runtime_error("page: resolution out of range");
  }
  if (!(s.paperWidthMm >= kMinSheetMm && s.paperWidthMm <= kMaxSheetMm && s.paperLengthMm >= kMinSheetMm &&
        s.paperLengthMm <= kMaxSheetMm && std::fabs(s.angleDegrees) <= kMaxAngle && std::isfinite(s.offsetXmm) &&
        std::isfinite(s.offsetYmm) && std::fabs(s.offsetXmm) < kMaxSheetMm && std::fabs(s.offsetYmm) < kMaxSheetMm)) {
    throw std::runtime_error("page: sheet size, angle or offset out of range");
  }
  for (const double shift : s.channelShiftLines) {
    if (!(shift >= 0.0 && shift <= 1.0)) throw std::runtime_error("page: channel shift out of range");
  }
  const double px = s.xres / kMmPerInch, py = s.yres / kMmPerInch;
  const auto sheetWidth = static_cast<uint32_t>(std::lround(s.paperWidthMm * px));
  const auto sheetLength = static_cast<uint32_t>(std::lround(s.paperLengthMm * py));
  if (s.quarterTurns > 3) throw std::runtime_error("page: quarter turns out of range");
  // A sheet drawn for another page of the same sheet serves as it is; a page that marks its ink
  // draws its own, with the mask.
  std::shared_ptr<Sheet> own;
  if (!drawn || s.inkTruth) {
    if (s.quarterTurns % 2 == 1) {
      // Drawn upright, the sheet's sides and resolutions exchanged, then turned onto the feeder.
      own = std::make_shared<Sheet>(TurnSheet(
          DrawFoldedHalf(s.document, s.fold, sheetLength, sheetWidth, s.yres, s.xres, s.seed, s.inkTruth),
          s.quarterTurns));
    } else {
      own = std::make_shared<Sheet>(TurnSheet(
          DrawFoldedHalf(s.document, s.fold, sheetWidth, sheetLength, s.xres, s.yres, s.seed, s.inkTruth),
          s.quarterTurns));
    }
    m_Sheet = own;
  } else {
    m_Sheet = std::move(drawn);
  }

  const std::optional<std::vector<PointF>> holes = HolePlaces(s.holes, s.paperWidthMm, s.paperLengthMm);
  if (!holes) throw std::runtime_error("page: the holes do not fit the sheet's edge");
  if (s.marks && (s.number > kLargestNumber || s.paperWidthMm < kMarkedSheetLeastMm ||
                  s.paperLengthMm < kMarkedSheetLeastMm)) {
    throw std::runtime_error("page: the sheet cannot carry its marks");
  }
  const MarkPlaces marks = PlaceMarks(s.paperWidthMm, s.paperLengthMm);
  // Printed first, then punched.
  if (own) {
    if (s.marks) PrintMarks(*own, s.xres, s.yres, marks, s.number);
    PunchHoles(*own, s.xres, s.yres, s.holes, *holes);
  }

  const double a = s.angleDegrees * M_PI / 180.0, c = std::cos(a), sn = std::sin(a);
  const double cx = s.offsetXmm + s.paperWidthMm / 2, cy = s.offsetYmm + s.paperLengthMm / 2;
  // A point of the upright sheet, relative to its centre, to image pixels.
  const auto place = [&](double u, double v) { return PointF{(cx + u * c - v * sn) * px, (cy + u * sn + v * c) * py}; };
  const double hw = s.paperWidthMm / 2, hl = s.paperLengthMm / 2;
  PageTruth& t = m_Truth;
  t.leftTop = place(-hw, -hl);
  t.rightTop = place(hw, -hl);
  t.leftBottom = place(-hw, hl);
  t.rightBottom = place(hw, hl);
  const double xs[] = {t.leftTop.x, t.rightTop.x, t.leftBottom.x, t.rightBottom.x};
  const double ys[] = {t.leftTop.y, t.rightTop.y, t.leftBottom.y, t.rightBottom.y};
  const double lowest = *std::max_element(ys, ys + 4);

  m_Width = s.imageWidth != 0 ? s.imageWidth : static_cast<uint32_t>(std::lround(8.5 * s.xres));
  m_Length = s.imageLength != 0 ? s.imageLength : static_cast<uint32_t>(std::max(1.0, Up(lowest + kLeadOutMm * py)));
  if (m_Width > kMaxPixels || m_Length > kMaxPixels) throw std::runtime_error("page: image too large");

  t.angleDegrees = s.angleDegrees;
  const double dx = t.rightTop.x - t.leftTop.x, dy = t.rightTop.y - t.leftTop.y, n = std::hypot(dx, dy);
  t.slantX = static_cast<int32_t>(std::lround(kSlantLength * dx / n));
  t.slantY = static_cast<int32_t>(std::lround(kSlantLength * dy / n));
  const auto clampTo = [](double v, uint32_t limit) { return static_cast<int32_t>(std::clamp(v, 0.0, double(limit))); };
  t.left = clampTo(Down(*std::min_element(xs, xs + 4)), m_Width);
  t.top = clampTo(Down(*std::min_element(ys, ys + 4)), m_Length);
  const int32_t right = clampTo(Up(*std::max_element(xs, xs + 4)), m_Width);
  const int32_t bottom = clampTo(Up(lowest), m_Length);
  t.width = right - t.left;
  t.height = bottom - t.top;
  t.marginLeft = t.left;
  t.marginTop = t.top;
  t.marginRight = static_cast<int32_t>(m_Width) - right;
  t.marginBottom = static_cast<int32_t>(m_Length) - bottom;
  t.paperWidth = sheetWidth;
  t.paperLength = sheetLength;
  if (s.marks) {
    for (const PointF& m : marks.marks) t.marks.push_back(place(m.x - hw, m.y - hl));
    t.number = s.number;
    for (const PointF& cell : marks.cells) t.numberCells.push_back(place(cell.x - hw, cell.y - hl));
  }
  for (const PointF& h : *holes) {
    t.holes.push_back({place(h.x - hw, h.y - hl), s.holes.diameterMm / 2 * px, s.holes.diameterMm / 2 * py});
  }
  for (const Area& area : m_Sheet->colorAreas) {
    double lo = 1e18, hi = -1e18;
    for (uint32_t sx : {area.x0, area.x1}) {
      for (uint32_t sy : {area.y0, area.y1}) {
        const PointF p = place(sx / px - hw, sy / py - hl);
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
      }
    }
    t.colorLines.push_back({static_cast<uint32_t>(clampTo(Down(lo), m_Length)),
                            static_cast<uint32_t>(clampTo(Up(hi), m_Length))});
  }
  // A sheet drawn without its mask still has its text area.
  if (!m_Sheet->ink.empty() || m_Sheet->textArea.x1 > m_Sheet->textArea.x0) {
    const Area& area = m_Sheet->textArea;
    double xlo = 1e18, xhi = -1e18, ylo = 1e18, yhi = -1e18;
    for (uint32_t sx : {area.x0, area.x1}) {
      for (uint32_t sy : {area.y0, area.y1}) {
        const PointF p = place(sx / px - hw, sy / py - hl);
        xlo = std::min(xlo, p.x), xhi = std::max(xhi, p.x), ylo = std::min(ylo, p.y), yhi = std::max(yhi, p.y);
      }
    }
    t.textLeft = clampTo(Down(xlo), m_Width), t.textRight = clampTo(Up(xhi), m_Width);
    t.textTop = clampTo(Down(ylo), m_Length), t.textBottom = clampTo(Up(yhi), m_Length);
  }
  MapColumns();
  if (s.inkTruth) MarkInk();
  // The page keeps its own mask; the sheet's is not read again.
  if (own) std::vector<uint8_t>().swap(own->ink);
}

bool PageGenerator::SameSheet(const PageSpec& a, const PageSpec& b) {
  return !a.inkTruth && !b.inkTruth && a.document == b.document && a.fold == b.fold &&
         a.paperWidthMm == b.paperWidthMm && a.paperLengthMm == b.paperLengthMm && a.quarterTurns == b.quarterTurns &&
         a.xres == b.xres && a.yres == b.yres && a.seed == b.seed && a.holes == b.holes && a.marks == b.marks &&
         a.number == b.number;
}

PageGenerator::LineMap PageGenerator::MapLine(uint32_t y) const {
  const PageSpec& s = m_Spec;
  const double px = s.xres / kMmPerInch, py = s.yres / kMmPerInch;
  const double a = s.angleDegrees * M_PI / 180.0, c = std::cos(a), sn = std::sin(a);
  const double hw = s.paperWidthMm / 2, hl = s.paperLengthMm / 2;
  const double cx = s.offsetXmm + hw, cy = s.offsetYmm + hl;
  const double dx0 = 0.5 / px - cx, dy = (y + 0.5) / py - cy;
  LineMap m{dx0 * c + dy * sn, -dx0 * sn + dy * c, c / px, -sn / px, 0, 0};
  // Only the pixels whose centre lies within half a pixel of the sheet see it; one more each way
  // keeps the rounding of the bounds harmless.
  double lo = 0, hi = m_Width;
  const auto within = [&](double start, double step, double limit) {
    if (step == 0) {
      if (std::fabs(start) >= limit) hi = lo;
      return;
    }
    double x0 = (-limit - start) / step, x1 = (limit - start) / step;
    if (x0 > x1) std::swap(x0, x1);
    lo = std::max(lo, x0);
    hi = std::min(hi, x1);
  };
  within(m.u0, m.du, hw + 0.5 / px);
  within(m.v0, m.dv, hl + 0.5 / py);
  m.first = static_cast<uint32_t>(std::clamp(std::floor(lo) - 1, 0.0, double(m_Width)));
  m.last = static_cast<uint32_t>(std::clamp(std::ceil(hi) + 1, 0.0, double(m_Width)));
  return m;
}

// The run of the line's pixels whose ramps are both 1: from the bounds worked out in reals, two
// pixels in from each end, then checked at its ends with the very sums the pixels use. u and v move
// monotonically with x even as rounded, so a run whose end pixels lie a full pixel inside the
// sheet's edges has every pixel inside them.
PageGenerator::InnerRun PageGenerator::InnerPixels(const LineMap& m) const {
  const PageSpec& s = m_Spec;
  const double px = s.xres / kMmPerInch, py = s.yres / kMmPerInch;
  const double hw = s.paperWidthMm / 2, hl = s.paperLengthMm / 2;
  const InnerRun none{m.first, m.first};
  double lo = m.first, hi = m.last;
  const auto within = [&](double start, double step, double limit) {
    if (limit <= 0) {
      hi = lo;
    } else if (step == 0) {
      if (std::fabs(start) > limit) hi = lo;
    } else {
      double x0 = (-limit - start) / step, x1 = (limit - start) / step;
      if (x0 > x1) std::swap(x0, x1);
      lo = std::max(lo, x0);
      hi = std::min(hi, x1);
    }
  };
  within(m.u0, m.du, hw - 0.5 / px);
  within(m.v0, m.dv, hl - 0.5 / py);
  if (!(hi - lo > 4)) return none;
  const InnerRun run{static_cast<uint32_t>(std::ceil(lo)) + 2, static_cast<uint32_t>(std::floor(hi)) - 2};
  if (run.first >= run.last || run.first < m.first || run.last > m.last) return none;
  const auto whole = [&](uint32_t x) {
    const double u = m.u0 + x * m.du, v = m.v0 + x * m.dv;
    return std::clamp(0.5 + (hw - std::fabs(u)) * px, 0.0, 1.0) == 1.0 &&
           std::clamp(0.5 + (hl - std::fabs(v)) * py, 0.0, 1.0) == 1.0;
  };
  return whole(run.first) && whole(run.last - 1) ? run : none;
}

void PageGenerator::MarkInk() {
  const PageSpec& s = m_Spec;
  const double px = s.xres / kMmPerInch, py = s.yres / kMmPerInch;
  const double hw = s.paperWidthMm / 2, hl = s.paperLengthMm / 2;
  const int64_t sw = m_Sheet->width, sl = m_Sheet->length;
  PageTruth& t = m_Truth;
  t.ink.assign(size_t{m_Width} * m_Length, 0);
  const bool drawnInk = !m_Sheet->ink.empty();
  const uint8_t* rgba = m_Sheet->rgba.data();
  const uint8_t paper[3] = {s.document.paper.r, s.document.paper.g, s.document.paper.b};
  const uint8_t paperLevel = Luma(paper);
  const int threshold = (paperLevel - s.document.paperFall / 2 + kInk.r) / 2;
  t.inkLevel = threshold;
  for (uint32_t y = 0; y < m_Length; ++y) {
    const LineMap m = MapLine(y);
    uint8_t* out = t.ink.data() + size_t{m_Width} * y;
    for (uint32_t x = m.first; x < m.last; ++x) {
      const double u = m.u0 + x * m.du, v = m.v0 + x * m.dv;
      if ((hw - std::fabs(u)) * px < 0.5 || (hl - std::fabs(v)) * py < 0.5) continue;
      const int64_t sx = std::clamp<int64_t>(static_cast<int64_t>((u + hw) * px), 0, sw - 1);
      const int64_t sy = std::clamp<int64_t>(static_cast<int64_t>((v + hl) * py), 0, sl - 1);
      const size_t at = static_cast<size_t>(sy * sw + sx);
      const uint8_t* q = rgba + 4 * at;
      // A hole punched through the print shows the backing, not ink.
      if (q[3] != kCovered) continue;
      out[x] = drawnInk ? m_Sheet->ink[at] : static_cast<uint8_t>(Luma(q) <= threshold);
    }
  }
}

void PageGenerator::MapColumns() {
  const PageSpec& s = m_Spec;
  // Turned by any angle, each line crosses the sheet elsewhere.
  if (std::sin(s.angleDegrees * M_PI / 180.0) != 0.0) return;
  const double px = s.xres / kMmPerInch;
  const double hw = s.paperWidthMm / 2;
  const int64_t sw = m_Sheet->width;
  // Lying straight, a line's pixels lie at the same u on every line: the line's v adds nothing.
  const LineMap map = MapLine(0);
  m_ColumnX.resize(m_Width);
  m_ColumnRamp.resize(m_Width);
  m_InnerFirst = m_InnerLast = m_Width;
  for (uint32_t x = 0; x < m_Width; ++x) {
    const double u = map.u0 + x * map.du;
    m_ColumnRamp[x] = std::clamp(0.5 + (hw - std::fabs(u)) * px, 0.0, 1.0);
    m_ColumnX[x] = static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>((u + hw) * px), 0, sw - 1));
    if (m_ColumnRamp[x] >= 1 && m_InnerFirst == m_Width) m_InnerFirst = x;
  }
  // u grows along the line, so the columns wholly on the sheet are one run.
  m_InnerLast = m_InnerFirst;
  while (m_InnerLast < m_Width && m_ColumnRamp[m_InnerLast] >= 1) ++m_InnerLast;
  m_ColumnRunEnd.resize(m_Width);
  for (uint32_t x = m_Width; x-- > 0;) {
    m_ColumnRunEnd[x] = x + 1 < m_Width && m_ColumnX[x + 1] == m_ColumnX[x] + 1 ? m_ColumnRunEnd[x + 1] : x + 1;
  }
}

void PageGenerator::SamplePixel(double u, double v, double ramp, uint8_t* p) const {
  const PageSpec& s = m_Spec;
  const double px = s.xres / kMmPerInch, py = s.yres / kMmPerInch;
  const double hw = s.paperWidthMm / 2, hl = s.paperLengthMm / 2;
  const int64_t sw = m_Sheet->width, sl = m_Sheet->length;
  // Truncation is the floor here: what it gets wrong below zero the clamp makes 0 either way.
  const int64_t sx = std::clamp<int64_t>(static_cast<int64_t>((u + hw) * px), 0, sw - 1);
  const int64_t sy = std::clamp<int64_t>(static_cast<int64_t>((v + hl) * py), 0, sl - 1);
  Blend(m_Sheet->rgba.data() + 4 * (sy * sw + sx), ramp, s.backing, p);
}

void PageGenerator::SampleLine(uint32_t y, uint8_t* rgb) const {
  SampleSheet(y, rgb);
  AddNoise(y, rgb);
}

void PageGenerator::SampleSheet(uint32_t y, uint8_t* rgb) const {
  const PageSpec& s = m_Spec;
  const double px = s.xres / kMmPerInch, py = s.yres / kMmPerInch;
  const double hw = s.paperWidthMm / 2, hl = s.paperLengthMm / 2;
  const LineMap map = MapLine(y);
  const double u0 = map.u0, v0 = map.v0, du = map.du, dv = map.dv;
  const uint32_t first = map.first, last = map.last;
  const Rgb back = s.backing;
  FillPixels(rgb, m_Width, back.r, back.g, back.b);
  if (m_ColumnX.empty()) {
    const auto rampAt = [&](uint32_t x) {
      const double u = u0 + x * du, v = v0 + x * dv;
      return std::clamp(0.5 + (hw - std::fabs(u)) * px, 0.0, 1.0) * std::clamp(0.5 + (hl - std::fabs(v)) * py, 0.0, 1.0);
    };
    const auto edge = [&](uint32_t x) {
      const double ramp = rampAt(x);
      if (ramp > 0) SamplePixel(u0 + x * du, v0 + x * dv, ramp, rgb + 3 * size_t{x});
    };
    const InnerRun inner = InnerPixels(map);
    for (uint32_t x = first; x < inner.first; ++x) edge(x);
    // Wholly on the sheet, each pixel takes its sheet pixel at full weight: no ramps to work out.
    const TurnedLine turned{.u0 = u0, .du = du, .hw = hw, .px = px, .v0 = v0, .dv = dv, .hl = hl, .py = py,
                            .width = static_cast<int32_t>(m_Sheet->width),
                            .length = static_cast<int32_t>(m_Sheet->length)};
    for (uint32_t x = inner.first; x < inner.last;) {
      x = SampleTurnedPixels(m_Sheet->rgba.data(), turned, x, inner.last, rgb);
      if (x < inner.last) {
        SamplePixel(u0 + x * du, v0 + x * dv, 1.0, rgb + 3 * size_t{x});
        ++x;
      }
    }
    for (uint32_t x = std::max(inner.last, first); x < last; ++x) edge(x);
  } else if (first < last) {
    // Lying straight, the line reads one line of the sheet through the columns' map.
    const double rampV = std::clamp(0.5 + (hl - std::fabs(v0)) * py, 0.0, 1.0);
    const int64_t sl = m_Sheet->length;
    const int64_t sy = std::clamp<int64_t>(static_cast<int64_t>((v0 + hl) * py), 0, sl - 1);
    const uint8_t* row = m_Sheet->rgba.data() + 4 * size_t{m_Sheet->width} * static_cast<size_t>(sy);
    const uint32_t* columns = m_ColumnX.data();
    const double* ramps = m_ColumnRamp.data();
    uint32_t innerFirst = last, innerLast = last;
    if (rampV >= 1) {
      innerFirst = std::clamp(m_InnerFirst, first, last);
      innerLast = std::clamp(m_InnerLast, innerFirst, last);
    }
    const auto edge = [&](uint32_t x) {
      const double ramp = ramps[x] * rampV;
      if (ramp > 0) Blend(row + 4 * size_t{columns[x]}, ramp, back, rgb + 3 * size_t{x});
    };
    for (uint32_t x = first; x < innerFirst; ++x) edge(x);
    // Along a run of neighbouring sheet columns the covered pixels are copied as they lie.
    for (uint32_t x = innerFirst; x < innerLast;) {
      const uint32_t end = std::min(m_ColumnRunEnd[x], innerLast);
      x += CopyCoveredPixels(row + 4 * size_t{columns[x]}, end - x, rgb + 3 * size_t{x});
      if (x < end) {
        Blend(row + 4 * size_t{columns[x]}, 1.0, back, rgb + 3 * size_t{x});
        ++x;
      }
    }
    for (uint32_t x = innerLast; x < last; ++x) edge(x);
  }
}

void PageGenerator::AddNoise(uint32_t y, uint8_t* rgb) const {
  AddNoiseLine(rgb, m_Width, m_Spec.seed, y, m_Spec.noise);
}

void PageGenerator::ShiftChannels(uint32_t y, uint8_t* rgb, uint8_t* next) const {
  SampleLine(y + 1, next);
  ShiftChannelsLine(rgb, next, m_Width, m_Spec.channelShiftLines);
}

void PageGenerator::RenderLine(uint32_t y, uint8_t* out, Rows& rows, bool sampled) const {
  const PageSpec& s = m_Spec;
  const size_t n = 3 * size_t{m_Width};
  if (s.format == PixelFormat::Gray8 && s.lamps == sensor::kAllLamps && !Shifted()) {
    // Gray straight from the sheet's levels and the noise, the noisy colours never stored.
    uint8_t* rgb = rows.rgb.data();
    SampleSheet(y, rgb);
    NoisyGrayLine(rgb, m_Width, s.seed, y, s.noise, out);
    return;
  }
  // The line sampled with the last one is where it was sampled: the two halves change places.
  if (sampled) rows.current = n - rows.current;
  uint8_t* rgb = rows.rgb.data() + rows.current;
  if (!sampled) SampleLine(y, rgb);
  if (Shifted()) ShiftChannels(y, rgb, rows.rgb.data() + (n - rows.current));
  const uint8_t* src = rgb;
  const uint32_t w = m_Width;
  if (s.lamps != sensor::kAllLamps) {
    // One gray level per pixel, in every plane.
    const uint32_t planes = s.format == PixelFormat::Gray8 || s.format == PixelFormat::Gray16 ? 1 : 3;
    const bool interleaved = s.format == PixelFormat::Rgb8;
    const bool wide = s.format == PixelFormat::Gray16 || s.format == PixelFormat::Rgb16LineOrder;
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t gray = UnderLamps(src + 3 * x, s.lamps);
      for (uint32_t k = 0; k < planes; ++k) {
        const size_t at = interleaved ? 3 * size_t{x} + k : k * size_t{w} + x;
        if (wide) {
          Store16(out + 2 * at, To12(gray));
        } else {
          out[at] = gray;
        }
      }
    }
    return;
  }
  switch (s.format) {
    case PixelFormat::Gray8: LumaLine(src, w, out); break;
    case PixelFormat::Rgb8: std::memcpy(out, src, 3 * size_t{w}); break;
    case PixelFormat::Rgb8LineOrder: SplitPlanes(src, w, out); break;
    case PixelFormat::Gray16:
      for (uint32_t x = 0; x < w; ++x) Store16(out + 2 * x, To12(Luma(src + 3 * x)));
      break;
    case PixelFormat::Rgb16LineOrder:
      for (uint32_t x = 0; x < w; ++x) {
        for (uint32_t k = 0; k < 3; ++k) Store16(out + 2 * (k * size_t{w} + x), To12(src[3 * x + k]));
      }
      break;
  }
}

void PageGenerator::RenderLines(uint32_t first, uint32_t count, uint8_t* out) const {
  Rows rows;
  RenderLines(first, count, out, rows);
}

void PageGenerator::RenderLines(uint32_t first, uint32_t count, uint8_t* out, Rows& rows) const {
  // Room for the next line too, which a shifted channel is blended with.
  if (rows.rgb.size() < 6 * size_t{m_Width}) rows.rgb.resize(6 * size_t{m_Width});
  rows.current = 0;
  const size_t lineBytes = LineBytes();
  // A shifted line blends the next one in: that one, sampled once, serves as the next line too.
  for (uint32_t i = 0; i < count && first + i < m_Length; ++i) {
    RenderLine(first + i, out + i * lineBytes, rows, i > 0 && Shifted());
  }
}

std::vector<uint8_t> PageGenerator::RenderPage() const {
  std::vector<uint8_t> page(size_t{LineBytes()} * m_Length);
  RenderLines(0, m_Length, page.data());
  return page;
}

}  // namespace m470sim::pages
