#include "simulator/pages/Documents.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

#include "simulator/pages/ArticleDocument.h"
#include "simulator/pages/Canvas.h"
#include "simulator/pages/LetterDocument.h"
#include "simulator/pages/PictureFile.h"

namespace m470sim::pages {

namespace {

constexpr double kBorderMm = 10.0;
constexpr uint8_t kShowThroughLevels = 22;

// Lines of words made of strokes, from top down to bottom, inside the border; mirrored for the
// other side of the sheet seen through it.
// left and right bound the lines (0: the page's text width).
void Words(Canvas& c, uint64_t seed, double topMm, double bottomMm, Rgb ink, bool mirrored, double leftMm = 0,
           double rightMm = 0) {
  const double left = leftMm != 0 ? leftMm : kBorderMm + 10;
  const double right = rightMm != 0 ? rightMm : c.WidthMm() - kBorderMm - 10;
  const double stroke = std::max(0.3, c.PixelMm()), gap = 0.45;
  uint64_t line = 0;
  for (double y = topMm; y + 3.0 <= bottomMm; y += 6.0, ++line) {
    double x = left;
    for (uint64_t word = 0; x < right; ++word) {
      const double length = 4.0 + 16.0 * Unit(Hash(seed, line, word));
      const double end = std::min(x + length, right);
      for (double s = x; s + stroke <= end; s += stroke + gap) {
        const double a = mirrored ? c.WidthMm() - s - stroke : s;
        c.FillMm(a, y, a + stroke, y + 3.0, ink);
      }
      x = end + 2.5;
    }
  }
}

void DrawText(Canvas& c, uint64_t seed, double topMm) {
  Words(c, seed, topMm, c.LengthMm() - kBorderMm - 10, kInk, false);
}

void DrawPatches(Canvas& c, uint64_t seed) {
  constexpr Rgb kColors[] = {{210, 40, 40}, {40, 160, 60}, {40, 70, 200}, {40, 180, 200}, {200, 50, 170}, {230, 210, 40}};
  double x = kBorderMm + 10;
  for (const Rgb& colour : kColors) {
    c.Colored(x, 20, x + 25, 35, colour);
    x += 28;
  }
  x = kBorderMm + 10;
  for (int step = 0; step < 8; ++step, x += 20) {
    const uint8_t level = static_cast<uint8_t>(20 + step * 30);
    c.FillMm(x, 40, x + 20, 50, Rgb{level, level, level});
  }
  DrawText(c, seed, 60);
}

void DrawThinLines(Canvas& c) {
  const uint32_t x0 = c.X(kBorderMm + 10), x1 = c.X(c.WidthMm() - kBorderMm - 10);
  const uint32_t y0 = c.Y(kBorderMm + 10), y1 = c.Y(c.LengthMm() - kBorderMm - 10);
  for (double y = kBorderMm + 10; y < c.LengthMm() / 2; y += 5) c.Fill(x0, c.Y(y), x1, c.Y(y) + 1, kInk);
  for (double x = kBorderMm + 10; x < c.WidthMm() - kBorderMm - 10; x += 5) {
    c.Fill(c.X(x), c.Y(c.LengthMm() / 2), c.X(x) + 1, y1, kInk);
  }
  // A fan of one-pixel lines from the left-top corner of the drawing.
  for (int ray = 1; ray < 12; ++ray) {
    const double a = ray * 3.14159265358979 / 48;
    const double steps = std::hypot(x1 - x0, y1 - y0);
    for (double s = 0; s < steps; s += 0.5) {
      const double x = x0 + s * std::cos(a), y = y0 + s * std::sin(a);
      if (x >= x1 || y >= y1) break;
      c.Fill(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(x) + 1,
             static_cast<uint32_t>(y) + 1, kInk);
    }
  }
}

void DrawHalftone(Canvas& c) {
  constexpr double kLinesPerInch = 85.0;
  const double cell = 25.4 / kLinesPerInch;
  const double band = (c.LengthMm() - 2 * kBorderMm - 20) / 4;
  const uint32_t x0 = c.X(kBorderMm + 10), x1 = c.X(c.WidthMm() - kBorderMm - 10);
  for (int b = 0; b < 4; ++b) {
    const double coverage = 0.15 + 0.2 * b;
    const double radius = cell * std::sqrt(coverage / 3.14159265358979);
    const uint32_t y0 = c.Y(kBorderMm + 10 + b * band), y1 = c.Y(kBorderMm + 10 + (b + 1) * band - 3);
    for (uint32_t y = y0; y < y1; ++y) {
      uint8_t* p = c.Row(y);
      const double ym = (y + 0.5) * 25.4 / c.Yres();
      for (uint32_t x = x0; x < x1; ++x) {
        const double xm = (x + 0.5) * 25.4 / c.Xres();
        // The screen turned by 45 degrees; the distance to the nearest dot centre.
        const double u = (xm + ym) * 0.70710678 / cell, v = (ym - xm) * 0.70710678 / cell;
        const double du = (u - std::floor(u) - 0.5) * cell, dv = (v - std::floor(v) - 0.5) * cell;
        if (du * du + dv * dv <= radius * radius) {
          uint8_t* q = p + 4 * size_t{x};
          q[0] = q[1] = q[2] = kInk.r;
        }
      }
    }
  }
}

void DrawSpecks(Canvas& c, uint64_t seed, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const double x = kBorderMm + (c.WidthMm() - 2 * kBorderMm) * Unit(Hash(seed, 0x5ec, 3 * i));
    const double y = kBorderMm + (c.LengthMm() - 2 * kBorderMm) * Unit(Hash(seed, 0x5ec, 3 * i + 1));
    const double r = 0.1 + 0.2 * Unit(Hash(seed, 0x5ec, 3 * i + 2));
    c.Disc(x, y, r, kInk, kCovered);
  }
}

// Two holes of 6 mm, 80 mm apart about the middle, their centres 12 mm from the left edge of the
// front (and so from the right edge of the back).
constexpr double kHoleEdgeMm = 12, kHoleApartMm = 40, kHoleRadiusMm = 3;

void DrawHoles(Canvas& c, double centreXMm) {
  for (double dy : {-kHoleApartMm, kHoleApartMm}) {
    c.Disc(centreXMm, c.LengthMm() / 2 + dy, kHoleRadiusMm, Rgb{0, 0, 0}, kHole);
  }
}

void DrawPunchHoles(Canvas& c, uint64_t seed) {
  DrawText(c, seed, 20);
  DrawHoles(c, kHoleEdgeMm);
}

// The print of the sheet's other side, seen through the paper: mirrored text `levels` below it.
void DrawShowThrough(Canvas& c, uint64_t seed, Rgb paper, uint8_t levels) {
  const auto faint = [levels](uint8_t v) { return static_cast<uint8_t>(v > levels ? v - levels : 0); };
  Words(c, seed ^ 0xbac, 20, c.LengthMm() - kBorderMm - 10, Rgb{faint(paper.r), faint(paper.g), faint(paper.b)}, true);
}

// One short line of words somewhere on an otherwise blank sheet: a note, a stamp, a page number.
void DrawShortLine(Canvas& c, uint64_t seed) {
  const double length = 25.0 + 20.0 * Unit(Hash(seed, 0x11e, 0));
  const double roomX = std::max(0.0, c.WidthMm() - 2 * (kBorderMm + 10) - length);
  const double roomY = std::max(0.0, c.LengthMm() - 2 * (kBorderMm + 10) - 3.0);
  const double x = kBorderMm + 10 + roomX * Unit(Hash(seed, 0x11e, 1));
  const double y = kBorderMm + 10 + roomY * Unit(Hash(seed, 0x11e, 2));
  Words(c, seed, y, y + 3.0, kInk, false, x, std::min(x + length, c.WidthMm() - kBorderMm));
}

// A cover printed dark to its very edges, a dark blue-gray about as dark as the backing, with its
// title in light letters.
void DrawCover(Canvas& c, uint64_t seed) {
  constexpr Rgb kCoverInk{36, 40, 56};
  constexpr uint8_t kShade = 12;  // darker by this much from the top down
  Sheet& sheet = c.Target();
  for (uint32_t y = 0; y < sheet.length; ++y) {
    const auto drop = static_cast<uint8_t>(kShade * y / std::max(1u, sheet.length - 1));
    c.Fill(0, y, sheet.width, y + 1, Rgb{uint8_t(kCoverInk.r - drop / 2), uint8_t(kCoverInk.g - drop / 2),
                                        uint8_t(kCoverInk.b - drop)});
  }
  const double top = c.LengthMm() / 3;
  Words(c, seed, top, top + 15, Rgb{215, 215, 210}, false);
}

// A sharp edge from the paper to black at a known row, which the registration adjustment finds
// in any column of the sheet; below the bar only paper down to the sheet's trailing edge.
void DrawRegistBar(Canvas& c) {
  c.FillMm(kBorderMm, kRegistBarTopMm, c.WidthMm() - kBorderMm, kRegistBarTopMm + kRegistBarMm, kInk);
}

void DrawCustom(Canvas& c, uint64_t seed, const Document& d) {
  const double side = std::clamp(d.customSizeMm, 0.5, std::min(c.WidthMm(), c.LengthMm()) - 2 * kBorderMm - 20);
  c.Colored(kBorderMm + 10, kBorderMm + 10, kBorderMm + 10 + side, kBorderMm + 10 + side, d.custom);
  DrawText(c, seed, kBorderMm + 15 + side);
}

void DrawPicture(Canvas& c, const std::string& file) {
  const Picture picture = LoadPicture(file);
  const uint32_t x0 = c.X(kBorderMm), x1 = c.X(c.WidthMm() - kBorderMm);
  const uint32_t y0 = c.Y(kBorderMm), y1 = c.Y(c.LengthMm() - kBorderMm);
  if (x1 <= x0 || y1 <= y0) return;
  for (uint32_t y = y0; y < y1; ++y) {
    const uint64_t py = uint64_t{y - y0} * picture.height / (y1 - y0);
    const uint8_t* src = picture.rgb.data() + 3 * py * picture.width;
    uint8_t* p = c.Row(y) + 4 * size_t{x0};
    for (uint32_t x = x0; x < x1; ++x, p += 4) {
      const uint8_t* s = src + 3 * (uint64_t{x - x0} * picture.width / (x1 - x0));
      p[0] = s[0], p[1] = s[1], p[2] = s[2];
    }
  }
}

// Memory of sheets that went, for the next ones (and of the planes text is set on). Small sheets
// are not worth keeping.
constexpr size_t kSparesKept = 4;
constexpr size_t kSmallestKept = size_t{1} << 20;
constexpr size_t kHugePage = size_t{2} << 20;

struct Spare {
  SheetPixels::Bytes bytes;
  size_t capacity;
};

// Never destroyed: a sheet may go while the program ends.
struct Spares {
  std::mutex lock;
  std::vector<Spare> kept;  // the most recent last
  // The largest block asked for yet: a new block is made this large, so that the memory of any
  // sheet that goes serves any that comes, an A4 after an A5. Pages of a block that a sheet does
  // not reach are never touched and cost nothing.
  size_t largest = 0;
};
std::atomic<uint64_t> blocksMade{0};

Spares& TheSpares() {
  static Spares* spares = new Spares;
  return *spares;
}

}  // namespace

SheetPixels::SheetPixels(size_t size) : m_Size(size) {
  {
    Spares& spares = TheSpares();
    std::lock_guard g(spares.lock);
    // The smallest that fits, so that a text plane leaves a whole sheet's memory for the sheet;
    // of equal ones the most recent, the likeliest still to be in memory.
    auto best = spares.kept.rend();
    for (auto it = spares.kept.rbegin(); it != spares.kept.rend(); ++it) {
      if (it->capacity >= size && (best == spares.kept.rend() || it->capacity < best->capacity)) best = it;
    }
    if (best != spares.kept.rend()) {
      m_Bytes = std::move(best->bytes);
      m_Capacity = best->capacity;
      spares.kept.erase(std::next(best).base());
      return;
    }
    if (size >= kSmallestKept) {
      spares.largest = std::max(spares.largest, (size + kHugePage - 1) / kHugePage * kHugePage);
      m_Capacity = spares.largest;
    }
  }
  if (m_Capacity == 0) m_Capacity = size;
  m_Bytes = Allocate(m_Capacity);
}

void SheetBytesRelease::operator()(uint8_t* bytes) const {
  if (mapped == 0) {
    delete[] bytes;
  } else {
    munmap(bytes, mapped);
  }
}

uint64_t SheetPixels::BlocksMade() { return blocksMade.load(); }

SheetPixels::Bytes SheetPixels::Allocate(size_t size) {
  if (size < kSmallestKept) return Bytes(new uint8_t[size], SheetBytesRelease{});
  blocksMade.fetch_add(1);
  // Mapped one huge page over and cut to whole huge pages on a huge page's boundary.
  const size_t mapped = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* raw = mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<uint8_t*>(raw);
  auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
  if (aligned != start) munmap(start, static_cast<size_t>(aligned - start));
  const size_t after = static_cast<size_t>(start + mapped + kHugePage - (aligned + mapped));
  if (after != 0) munmap(aligned + mapped, after);
  // Advice only: without huge pages the block still works, in small pages.
  madvise(aligned, mapped, MADV_HUGEPAGE);
  return Bytes(aligned, SheetBytesRelease{mapped});
}

SheetPixels::~SheetPixels() { Release(); }

SheetPixels::SheetPixels(SheetPixels&& other) noexcept
    : m_Bytes(std::move(other.m_Bytes)), m_Size(other.m_Size), m_Capacity(other.m_Capacity) {
  other.m_Size = other.m_Capacity = 0;
}

SheetPixels& SheetPixels::operator=(SheetPixels&& other) noexcept {
  if (this != &other) {
    Release();
    m_Bytes = std::move(other.m_Bytes);
    m_Size = other.m_Size;
    m_Capacity = other.m_Capacity;
    other.m_Size = other.m_Capacity = 0;
  }
  return *this;
}

void SheetPixels::Release() {
  if (m_Bytes && m_Capacity >= kSmallestKept) {
    Spares& spares = TheSpares();
    std::lock_guard g(spares.lock);
    if (spares.kept.size() >= kSparesKept) spares.kept.erase(spares.kept.begin());
    spares.kept.push_back(Spare{std::move(m_Bytes), m_Capacity});
  }
  m_Bytes.reset();
  m_Size = m_Capacity = 0;
}

Sheet DrawSheet(const Document& document, uint32_t width, uint32_t length, uint32_t xres, uint32_t yres,
                uint64_t seed, bool inkMask) {
  Sheet sheet;
  sheet.width = width;
  sheet.length = length;
  sheet.inkMask = inkMask;
  // The paper colour row by row: clearing the sheet first would write every byte twice.
  std::vector<uint8_t> row(4 * size_t{width});
  const auto fall = [&](uint8_t level, size_t x) {
    const int64_t drop = width > 1 ? int64_t{document.paperFall} * static_cast<int64_t>(x) / (width - 1) : 0;
    return static_cast<uint8_t>(std::max<int64_t>(0, level - drop));
  };
  for (size_t i = 0; i < row.size(); i += 4) {
    row[i] = fall(document.paper.r, i / 4), row[i + 1] = fall(document.paper.g, i / 4);
    row[i + 2] = fall(document.paper.b, i / 4), row[i + 3] = kCovered;
  }
  sheet.rgba = SheetPixels(row.size() * length);
  for (uint32_t y = 0; y < length; ++y) std::memcpy(sheet.rgba.data() + row.size() * y, row.data(), row.size());
  Canvas c(sheet, xres, yres);
  if (document.through != 0 && document.kind != DocumentKind::ShowThrough) {
    DrawShowThrough(c, seed, document.paper, document.through);
  }
  switch (document.kind) {
    case DocumentKind::Text: DrawText(c, seed, 20); break;
    case DocumentKind::ColorPatches: DrawPatches(c, seed); break;
    case DocumentKind::ThinLines: DrawThinLines(c); break;
    case DocumentKind::Halftone: DrawHalftone(c); break;
    case DocumentKind::Blank: DrawSpecks(c, seed, document.specks); break;
    case DocumentKind::PunchHoles: DrawPunchHoles(c, seed); break;
    case DocumentKind::ShowThrough:
      DrawShowThrough(c, seed, document.paper, document.through != 0 ? document.through : kShowThroughLevels);
      break;
    case DocumentKind::NearBlank: DrawShortLine(c, seed); break;
    case DocumentKind::Cover: DrawCover(c, seed); break;
    case DocumentKind::Article: DrawArticle(sheet, xres, yres, seed, kInk.r); break;
    case DocumentKind::CustomColor: DrawCustom(c, seed, document); break;
    case DocumentKind::Picture: DrawPicture(c, document.picture); break;
    case DocumentKind::Letter: DrawLetter(sheet, xres, yres, seed, kInk.r); break;
    case DocumentKind::RegistChart: DrawRegistBar(c); break;
  }
  if (document.holesFromFront) DrawHoles(c, c.WidthMm() - kHoleEdgeMm);
  return sheet;
}

}  // namespace m470sim::pages
