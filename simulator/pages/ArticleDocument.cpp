/*
 * Lays out a one-page report in points, from the top margin down, and paints invented photographs
 * into it, with text, figures and pictures picked by the seed. DrawArticle moves a cursor y past
 * what it has placed and only notes the photographs' rectangles on the way. Once the layout is
 * complete it converts those to pixels for DrawPhoto, and the typesetter inks text and rules last.
 * DrawPhoto composes each line in a buffer, shades it onto the sheet, and finally records its
 * rectangle among the coloured areas.
 */
#include "simulator/pages/ArticleDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "simulator/pages/Canvas.h"
#include "simulator/pages/PhotoLine.h"
#include "simulator/pages/Typesetting.h"

namespace m470sim::pages {

namespace {

// 72 points to 25.4 mm: a 210 mm page is about 595.3 points wide.
constexpr double kPtPerMm = 72.0 / 25.4;

struct Shape {
  double cx, cy, r;  // in the photo's own units: 0 to 1 across and down
  Rgb colour;
};

// Needs t within 0 to 1, or the cast to a byte could wrap. The difference is taken as int, so y
// may be smaller than x.
Rgb Mix(Rgb a, Rgb b, double t) {
  const auto m = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Face and size in one string, the size to one decimal: 9.5 at scale 0.55 is 5.225 and gives
// "5.2".
std::string Font(const char* face, double size) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %.1f", face, size);
  return text;
}

}  // namespace

void DrawPhoto(Sheet& sheet, const Area& area, uint64_t seed, double darkFrom) {
  const uint32_t x0 = std::min(area.x0, sheet.width), x1 = std::min(area.x1, sheet.width);
  const uint32_t y0 = std::min(area.y0, sheet.length), y1 = std::min(area.y1, sheet.length);
  // Less than two pixels either way after clipping draws nothing and records no coloured area.
  if (x1 < x0 + 2 || y1 < y0 + 2) return;
  const uint32_t w = x1 - x0, h = y1 - y0;
  // Each number n draws its own value from the seed, so reusing or renumbering one changes the
  // pictures.
  const auto unit = [seed](uint64_t n) { return Unit(Hash(seed, 0xf070, n)); };
  const Rgb skyTop{uint8_t(60 + 40 * unit(1)), uint8_t(100 + 40 * unit(2)), uint8_t(170 + 50 * unit(3))};
  const Rgb skyLow{205, 212, 222};
  const Rgb ground{uint8_t(60 + 50 * unit(4)), uint8_t(80 + 40 * unit(5)), uint8_t(35 + 30 * unit(6))};
  const Rgb deep{20, 25, 15};
  const double horizon = 0.35 + 0.2 * unit(7);
  const double f1 = 1 + 2 * unit(8), p1 = unit(9), f2 = 5 + 6 * unit(10), p2 = unit(11);
  const Shape shapes[] = {
      {0.15 + 0.3 * unit(12), 0.15 + 0.1 * unit(13), 0.06 + 0.04 * unit(14), Rgb{250, 236, 180}},  // a sun
      {0.5 + 0.3 * unit(15), 0.7 + 0.15 * unit(16), 0.08 + 0.05 * unit(17), Rgb{190, 40, 35}},    // a red ball
  };
  const Rgb kWall{28, 28, 34}, kWindow{225, 200, 120};
  // A building: dark, with lit windows, its hard edges against the sky.
  const double bx0 = 0.55 + 0.2 * unit(18), bx1 = bx0 + 0.12 + 0.08 * unit(19), btop = horizon - 0.15 - 0.1 * unit(20);
  // What depends on the column alone is worked out once, and what depends on the line alone once
  // a line: the pixels themselves only choose and add, whole lines at a time (PhotoLine.h).
  std::vector<uint32_t> skyline(w);  // the first line of ground
  std::vector<uint16_t> shades(w);   // 256: full light
  std::vector<uint8_t> building(w);  // 0 none, 1 wall, 2 a column of windows
  // u is the pixel centre's place across the photograph, so it stays below 1.
  for (uint32_t x = 0; x < w; ++x) {
    const double u = (x + 0.5) / w;
    const double sky = horizon + 0.06 * std::sin(2 * M_PI * (f1 * u + p1)) + 0.03 * std::sin(2 * M_PI * (f2 * u + p2));
    // The first branch also keeps darkFrom 1 away from the division by zero. With darkFrom 0.6 the
    // light falls from u = 0.6 and reaches its floor of 0.12 at u = 0.85, stored as 30 of 256.
    const double shade =
        u <= darkFrom ? 1.0 : std::max(0.12, 1.0 - 0.88 * std::min(1.0, 1.6 * (u - darkFrom) / (1 - darkFrom)));
    const bool inBuilding = u >= bx0 && u < bx1;
    skyline[x] = static_cast<uint32_t>(std::clamp(sky * h, 0.0, double(h)));
    shades[x] = static_cast<uint16_t>(shade * 256);
    // Window columns repeat every 1/60 of the width, the first 40% of each step being glass.
    building[x] = static_cast<uint8_t>(!inBuilding ? 0 : std::fmod((u - bx0) * 60, 1.0) < 0.4 ? 2 : 1);
  }
  const auto buildingTop = static_cast<uint32_t>(std::clamp(btop * h, 0.0, double(h)));
  // The two waves lower the skyline by at most 0.09, so a foot at 0.12 below the horizon leaves no
  // sky under the building.
  const auto buildingFoot = static_cast<uint32_t>(std::clamp((horizon + 0.12) * h, 0.0, double(h)));
  // The building stands in one run of columns.
  uint32_t buildingFrom = w, buildingTo = 0;
  for (uint32_t x = 0; x < w; ++x) {
    if (building[x] != 0) buildingFrom = std::min(buildingFrom, x), buildingTo = x + 1;
  }
  const auto put = [](uint8_t* p, Rgb c) { p[0] = c.r, p[1] = c.g, p[2] = c.b; };
  // A line is laid out in colours, back to front, then shaded onto the sheet.
  std::vector<uint8_t> line(4 * size_t{w});
  for (uint32_t y = 0; y < h; ++y) {
    const double v = (y + 0.5) / h;
    // The gradient ends at horizon + 0.09, the lowest the skyline can reach.
    const Rgb skyRow = Mix(skyTop, skyLow, std::min(1.0, v / (horizon + 0.09)));
    const Rgb groundRow = Mix(ground, deep, 0.6 * std::clamp((v - horizon) / (1 - horizon), 0.0, 1.0));
    const bool windowRow = std::fmod((v - btop) * 40, 1.0) < 0.5;
    SkyAndGroundLine(skyline.data(), w, PhotoRow{.sky = skyRow, .ground = groundRow, .seed = seed, .y = y},
                     line.data());
    if (y >= buildingTop && y < buildingFoot) {
      for (uint32_t x = buildingFrom; x < buildingTo; ++x) {
        if (building[x] != 0) put(&line[4 * size_t{x}], building[x] == 2 && windowRow ? kWindow : kWall);
      }
    }
    // The shapes over it, each on its span of this line.
    for (const Shape& sh : shapes) {
      // Radius and distance are both in pixels, the radius a share of the shorter side, so a disc
      // is not stretched with the photograph.
      const double r = sh.r * std::min(w, h), dv = (v - sh.cy) * h;
      // A line that misses the disc gets -1, which sets `to` to 0 below and so leaves the span
      // empty.
      const double half = dv * dv < r * r ? std::sqrt(r * r - dv * dv) : -1;
      const auto from = static_cast<uint32_t>(std::clamp(sh.cx * w - half, 0.0, double(w)));
      const uint32_t to = half < 0 ? 0 : static_cast<uint32_t>(std::clamp(sh.cx * w + half, 0.0, double(w)));
      for (uint32_t x = from; x < to; ++x) put(&line[4 * size_t{x}], sh.colour);
    }
    ShadeLine(line.data(), shades.data(), w, sheet.rgba.data() + 4 * (size_t{sheet.width} * (y0 + y) + x0));
  }
  // The clipped rectangle is recorded, so it never reaches outside the sheet.
  sheet.colorAreas.push_back(Area{x0, y0, x1, y1});
}

void DrawArticle(Sheet& sheet, uint32_t xres, uint32_t yres, uint64_t seed, uint8_t inkLevel) {
  // Photographs first; the text then goes over paper only.
  struct Photo {
    double x, y, width, height;  // points
    double darkFrom;
  };
  std::vector<Photo> photos;
  Typesetter t(sheet.width, sheet.length, xres, yres);
  const double pageW = t.WidthPt(), pageL = t.LengthPt();
  const double margin = (pageW >= 150 * kPtPerMm ? 15 : 10) * kPtPerMm;
  // Type is full size from 210 mm up and shrinks with the width: 148 mm gives about 0.70, and
  // below 115.5 mm it stays at 0.55.
  const double scale = std::clamp(pageW / (210 * kPtPerMm), 0.55, 1.0);
  const double left = margin, width = pageW - 2 * margin, bottom = pageL - margin;
  const std::string body = Font("DejaVu Serif", 9.5 * scale);
  double y = margin;

  std::string heading = Sentence(seed, 0xa71, 3 + Hash(seed, 0xa71, 1) % 3);
  heading.pop_back();
  y += t.Block(heading, Font("DejaVu Sans Bold", 20 * scale).c_str(), left, y, width, bottom) + 3;
  y += t.Block("Report " + std::to_string(100 + seed % 900) + " from the harbour office",
               Font("DejaVu Sans Oblique", 8 * scale).c_str(), left, y, width, bottom) + 8;
  const double lead = t.Block(Paragraph(seed, 0), Font("DejaVu Serif", 11 * scale).c_str(), left, y, width, bottom);
  // A lead that overruns the bottom leaves y where it was, so the following parts are still tried
  // from there.
  if (y + lead <= bottom) y += lead + 8;

  // The wide photograph, out to the paper's right edge.
  const double wideH = std::min(0.22 * pageL, 0.4 * pageW);
  if (y + wideH <= bottom) {
    photos.push_back({left, y, pageW - kArticleEdgePhotoGapMm * kPtPerMm - left, wideH, 0.6});
    y += wideH + 10;
  }

  // Two columns, the second photograph at the top of the left one.
  const double gap = 6 * kPtPerMm, column = (width - gap) / 2;
  // The columns take at most 0.3 of the page's length, leaving room for the table and the closing
  // text.
  const double columnsEnd = std::min(bottom, y + 0.3 * pageL);
  double end = y;
  for (int c = 0; c < 2; ++c) {
    const double x = left + c * (column + gap);
    double at = y;
    if (c == 0 && at + 0.6 * column <= columnsEnd) {
      photos.push_back({x, at, column, 0.6 * column, 1.0});
      at += 0.6 * column + 6;
    }
    // Paragraph numbers are kept apart: 0 is the lead, 1 to 9 and 11 to 19 the columns, 30 onwards
    // the closing text.
    for (uint64_t n = 1 + 10u * c; n < 10 + 10u * c; ++n) {
      const double height = t.Block(Paragraph(seed, n), body.c_str(), x, at, column, columnsEnd);
      if (at + height > columnsEnd) break;
      at += height + 6;
    }
    // The longer column decides where the table starts.
    end = std::max(end, at);
  }
  y = end + 8;

  // A ruled table of figures: a heading line and five rows.
  const std::string cellFont = Font("DejaVu Sans", 8.5 * scale);
  const double row = 14 * scale, rule = 0.6;
  constexpr int kRows = 6, kColumns = 4;
  // The table is drawn whole or not at all; at full scale it needs 84.6 points.
  if (y + kRows * row + rule <= bottom) {
    static constexpr const char* kHead[kColumns] = {"Item", "Quantity", "Unit price", "Total"};
    const double cell = width / kColumns;
    for (int r = 0; r < kRows; ++r) {
      // Prices are whole cents, 100 to 9999, so the total is an exact product.
      const uint64_t count = 1 + Hash(seed, 0x7ab, r) % 40, price = 100 + Hash(seed, 0x7ac, r) % 9900;
      for (int c = 0; c < kColumns; ++c) {
        std::string text;
        if (r == 0) {
          text = kHead[c];
        } else if (c == 0) {
          text = Sentence(seed, 0x7ad + r, 1);
          text.pop_back();
        } else {
          const uint64_t cents = c == 1 ? count * 100 : c == 2 ? price : count * price;
          // The two decimals are written digit by digit to keep zeros: 1205 cents gives "12.05".
          text = c == 1 ? std::to_string(count) : std::to_string(cents / 100) + "." + std::to_string(cents / 10 % 10) +
                                                      std::to_string(cents % 10);
        }
        t.Block(text, r == 0 ? Font("DejaVu Sans Bold", 8.5 * scale).c_str() : cellFont.c_str(), left + c * cell + 3,
                y + r * row + 2, cell - 6);
      }
      // Row 1's upper rule, the one under the heading line, is twice as thick.
      t.Rule(left, y + r * row, width, r == 1 ? 2 * rule : rule);
    }
    t.Rule(left, y + kRows * row, width, rule);
    // One more rule than columns, each centred on its cell boundary.
    for (int c = 0; c <= kColumns; ++c) t.Rule(left + c * cell - rule / 2, y, rule, kRows * row);
    y += kRows * row + 10;
  }

  for (uint64_t n = 30; n < 200; ++n) {
    const double height = t.Block(Paragraph(seed, n), body.c_str(), left, y, width, bottom);
    if (y + height > bottom) break;
    y += height + 6;
  }

  const double px = xres / 72.0, py = yres / 72.0;
  for (size_t i = 0; i < photos.size(); ++i) {
    const Photo& p = photos[i];
    // Both edges are rounded from their own positions, not from a rounded size, and the axes use
    // their own resolutions.
    const Area area{static_cast<uint32_t>(std::lround(p.x * px)), static_cast<uint32_t>(std::lround(p.y * py)),
                    static_cast<uint32_t>(std::lround((p.x + p.width) * px)),
                    static_cast<uint32_t>(std::lround((p.y + p.height) * py))};
    DrawPhoto(sheet, area, Hash(seed, 0xf0, i), p.darkFrom);
  }
  t.Ink(sheet, inkLevel, false);
}

}  // namespace m470sim::pages
