// The rotation, slant, free-rotation and direction libraries on generated sheets with known truth:
// each straightens the sheet within 0.1 degrees and keeps its size within 3 pixels, measured on the
// result by the image-processing library's slant detection (the sheet put on a dark margin).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "makerlibs/dasker/Dasker.h"
#include "makerlibs/quendl/Quendl.h"
#include "makerlibs/torvix/Torvix.h"
#include "makerlibs/vashel20/Direction.h"
#include "tests/makerlibs/RorUzFixture.h"

namespace {

using namespace roruztest;
using m470sim::pages::DocumentKind;
using m470sim::pages::PageTruth;

// Bits 1 (a set bit is paper), 8, 24 or 124 (three planes).
struct Raster {
  std::vector<uint8_t> bytes;
  int32_t width = 0, height = 0, pitch = 0, bits = 8;
  // The raster as the turning library sees it, its image cx by cy (the whole raster by default).
  TorvixImage Image(int32_t cx = -1, int32_t cy = -1) {
    return {bytes.data(), pitch, height, cx < 0 ? width : cx, cy < 0 ? height : cy, bits, width};
  }
  uint8_t* Line(int32_t y) { return bytes.data() + size_t(y) * pitch * (bits == 124 ? 3 : 1); }
  const uint8_t* Line(int32_t y) const { return bytes.data() + size_t(y) * pitch * (bits == 124 ? 3 : 1); }
  uint8_t Level(int32_t x, int32_t y) const {
    const uint8_t* l = Line(y);
    switch (bits) {
      case 1: return (l[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
      case 8: return l[x];
      case 24: return std::max({l[3 * x], l[3 * x + 1], l[3 * x + 2]});
      default: return std::max({l[x], l[x + pitch], l[x + 2 * pitch]});
    }
  }
};

Raster Empty(int32_t width, int32_t height, int32_t bits) {
  Raster r;
  r.width = width, r.height = height, r.bits = bits;
  r.pitch = bits == 1 ? (width + 31) / 32 * 4 : bits == 24 ? (3 * width + 3) / 4 * 4 : (width + 3) / 4 * 4;
  r.bytes.assign(size_t(r.pitch) * height * (bits == 124 ? 3 : 1), 0);
  return r;
}

// The rendered page in the given depth (1-bit: paper where the gray is 128 or above).
Raster FromPage(const PageGenerator& page, int32_t bits) {
  const std::vector<uint8_t> rendered = page.RenderPage();
  Raster r;
  r.width = static_cast<int32_t>(page.Width());
  r.height = static_cast<int32_t>(page.Length());
  r.bits = bits;
  if (bits != 1) {
    r.pitch = static_cast<int32_t>(bits == 124 ? page.LineBytes() / 3 : page.LineBytes());
    r.bytes = rendered;
    return r;
  }
  r = Empty(r.width, r.height, 1);
  for (int32_t y = 0; y < r.height; ++y) {
    for (int32_t x = 0; x < r.width; ++x) {
      if (rendered[size_t(y) * page.LineBytes() + x] >= 128) r.Line(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
  }
  return r;
}

PixelFormat FormatOf(int32_t bits) {
  return bits == 24 ? PixelFormat::Rgb8 : bits == 124 ? PixelFormat::Rgb8LineOrder : PixelFormat::Gray8;
}

struct Measure {
  double angle = 0, width = 0, height = 0;
};

class RotationLibraries : public RorUzLibrary {
 protected:
  template <class F>
  F* Bind(const char* library, const char* name) {
    for (auto& [n, lib] : m_Others) {
      if (n == library) return lib.template Resolve<F>(name);
    }
    auto loaded = platform::library::Library::Load("Shared Files", library);
    EXPECT_TRUE(loaded) << loaded.Error();
    if (!loaded) return nullptr;
    m_Others.emplace_back(library, loaded.Take());
    return m_Others.back().second.Resolve<F>(name);
  }

  // The turning library's paper size and its two fits (0 and 1).
  struct TorvixCalls {
    TorvixPaperSizeFn* paperSize;
    TorvixFn* fit[2];
  };
  TorvixCalls BindTorvix() {
    return {Bind<TorvixPaperSizeFn>("Torvix.dll", "fnGetPaperSize"),
            {Bind<TorvixFn>("Torvix.dll", "fnTorvix2"), Bind<TorvixFn>("Torvix.dll", "fnTorvix3")}};
  }

  // The sheet in `r` (on black) put on a dark margin and measured by the slant detection.
  Measure MeasureSheet(const Raster& r, uint32_t dpi) {
    constexpr int32_t kMargin = 24;
    const int32_t w = r.width + 2 * kMargin, h = r.height + 2 * kMargin;
    std::vector<uint8_t> canvas(size_t(w) * h, 20);
    for (int32_t y = 0; y < r.height; ++y) {
      for (int32_t x = 0; x < r.width; ++x) canvas[size_t(y + kMargin) * w + x + kMargin] = std::max<uint8_t>(20, r.Level(x, y));
    }
    RorUzImageInfo info{};
    info.StructSize = sizeof info;
    info.Width = w, info.Height = 0, info.Sync = w, info.Bps = 8, info.Spp = 1, info.XRes = dpi, info.YRes = dpi;
    RorUzSlantRecord rec = NewSlantRecord();
    rec.Phase = kSlantStart;
    info.Height = h;
    EXPECT_EQ(detectSlant(&info, &rec), kRorUzOk);
    info.Image = canvas.data();
    info.Size = uint32_t(canvas.size());
    rec.Phase = kSlantFirst;
    EXPECT_EQ(detectSlant(&info, &rec), kRorUzOk);
    RorUzImageInfo none{};
    none.StructSize = sizeof none;
    rec.Phase = kSlantLast;
    none.Width = w, none.Bps = 8, none.Spp = 1, none.Sync = w;
    EXPECT_EQ(detectSlant(&none, &rec), kRorUzOk);
    rec.Phase = kSlantCompute;
    EXPECT_EQ(detectSlant(&none, &rec), kRorUzOk);
    Measure m;
    const RorUzCorners& c = rec.FrontCorners;
    m.angle = std::atan2(double(rec.FrontSlant.y), double(rec.FrontSlant.x)) * 180 / M_PI;
    m.width = (std::hypot(c.rightTop.x - c.leftTop.x, c.rightTop.y - c.leftTop.y) +
               std::hypot(c.rightBottom.x - c.leftBottom.x, c.rightBottom.y - c.leftBottom.y)) / 2;
    m.height = (std::hypot(c.leftBottom.x - c.leftTop.x, c.leftBottom.y - c.leftTop.y) +
                std::hypot(c.rightBottom.x - c.rightTop.x, c.rightBottom.y - c.rightTop.y)) / 2;
    rec.Phase = kSlantRelease;
    detectSlant(nullptr, &rec);
    m_WorstAngle = std::max(m_WorstAngle, std::fabs(m.angle));
    return m;
  }

  void TearDown() override {
    if (m_WorstAngle >= 0) std::printf("largest residual angle: %.3f degrees\n", m_WorstAngle);
  }

  std::vector<std::pair<std::string, platform::library::Library>> m_Others;
  double m_WorstAngle = -1;
};

struct SheetCase {
  double degrees;
  int32_t bits;  // 1, 8, 24, 124
  uint32_t dpi;
};

std::string Name(const SheetCase& c) {
  return std::to_string(c.degrees) + " degrees, " + std::to_string(c.bits) + " bits, " + std::to_string(c.dpi) + " dpi";
}

// The block of a sheet's known corners, as the deskew detector would give them.
TorvixBlock CornersOf(const PageTruth& t, uint32_t dpi) {
  TorvixBlock block;
  block.XRes = block.YRes = int32_t(dpi);
  const auto at = [](const m470sim::pages::PointF& p) { return TorvixPoint{int32_t(std::lround(p.x)), int32_t(std::lround(p.y))}; };
  block.LeftTop = at(t.leftTop), block.RightTop = at(t.rightTop);
  block.LeftBottom = at(t.leftBottom), block.RightBottom = at(t.rightBottom);
  return block;
}

// Sheets small enough for 600 dpi to stay quick: 150 x 200 mm, 25 mm in from the left.
PageGenerator SheetPage(const SheetCase& c) {
  PageSpec spec;
  spec.xres = spec.yres = c.dpi;
  spec.paperWidthMm = 150;
  spec.paperLengthMm = 200;
  spec.angleDegrees = c.degrees;
  spec.offsetXmm = 25;
  spec.offsetYmm = 25;
  spec.imageLength = static_cast<uint32_t>(260 * c.dpi / 25.4);
  spec.format = FormatOf(c.bits);
  spec.document.kind = DocumentKind::Text;
  spec.seed = 3;
  return PageGenerator(spec);
}

const SheetCase kSheets[] = {
    {-10, 8, 150}, {-7, 24, 300}, {-3, 124, 200}, {-0.3, 1, 300}, {0, 8, 300},
    {0.3, 24, 150}, {3, 1, 600}, {7, 8, 600}, {10, 124, 300}, {10, 1, 150},
};

TEST_F(RotationLibraries, TorvixTurnsAndCutsTheSheetUprightFromItsCorners) {
  const TorvixCalls torvix = BindTorvix();
  ASSERT_TRUE(torvix.paperSize && torvix.fit[0] && torvix.fit[1]);
  for (const SheetCase& c : kSheets) {
    SCOPED_TRACE(Name(c));
    const PageGenerator page = SheetPage(c);
    const PageTruth& t = page.Truth();
    Raster source = FromPage(page, c.bits);
    TorvixBlock block = CornersOf(t, c.dpi);
    ASSERT_EQ(torvix.paperSize(&block), kTorvixOk);
    EXPECT_NEAR(block.PaperCx, t.paperWidth, 3);
    EXPECT_NEAR(block.PaperCy, t.paperLength, 3);
    for (int fit = 0; fit < 2; ++fit) {
      SCOPED_TRACE(fit ? "fit 1" : "fit 0");
      // A destination wider than the paper shows where the fit puts the sheet; black, so the sheet shows.
      Raster out = Empty(block.PaperCx + 40, block.PaperCy, c.bits == 124 ? 24 : c.bits);
      const TorvixImage from = source.Image();
      TorvixImage to = out.Image(block.PaperCx, block.PaperCy);
      ASSERT_EQ(torvix.fit[fit](&from, &to, &block), kTorvixOk);
      // Fit 0 leaves the 40 columns at the right untouched, fit 1 those at the left.
      const int32_t blank = fit ? 20 : out.width - 20;
      int64_t lit = 0;
      for (int32_t y = 0; y < out.height; y += 7) lit += out.Level(blank, y) > 0;
      EXPECT_EQ(lit, 0);
      const Measure m = MeasureSheet(out, c.dpi);
      EXPECT_NEAR(m.angle, 0.0, 0.1);
      EXPECT_NEAR(m.width, t.paperWidth, 3);
      EXPECT_NEAR(m.height, t.paperLength, 3);
    }
  }
}

// A caller that asks is offered the fill around the sheet; asked for it, a turn into a destination
// of stale bytes, wider and longer than the paper, gives the bytes of a turn into one cleared to
// the fill first, at both fits. A caller that does not ask is offered nothing.
TEST_F(RotationLibraries, TorvixFillsAroundTheSheetAsAClearedDestinationWouldShowIt) {
  const TorvixCalls torvix = BindTorvix();
  ASSERT_TRUE(torvix.paperSize && torvix.fit[0] && torvix.fit[1]);
  for (const SheetCase& c : kSheets) {
    SCOPED_TRACE(Name(c));
    const PageGenerator page = SheetPage(c);
    const PageTruth& t = page.Truth();
    Raster source = FromPage(page, c.bits);
    TorvixBlock block = CornersOf(t, c.dpi);
    ASSERT_EQ(torvix.paperSize(&block), kTorvixOk);
    EXPECT_EQ(block.Reserved[1], 0);
    block.Reserved[0] = kTorvixFillAsked;
    ASSERT_EQ(torvix.paperSize(&block), kTorvixOk);
    ASSERT_EQ(block.Reserved[1], kTorvixFillOffered);
    const uint8_t fill = c.bits == 1 ? 0x00 : 0xFF;
    for (int fit = 0; fit < 2; ++fit) {
      SCOPED_TRACE(fit ? "fit 1" : "fit 0");
      Raster cleared = Empty(block.PaperCx + 40, block.PaperCy + 9, c.bits == 124 ? 24 : c.bits);
      Raster filled = cleared;
      std::fill(cleared.bytes.begin(), cleared.bytes.end(), fill);
      std::fill(filled.bytes.begin(), filled.bytes.end(), uint8_t{0x5A});
      const TorvixImage from = source.Image();
      TorvixImage toCleared = cleared.Image(block.PaperCx, block.PaperCy);
      TorvixImage toFilled = filled.Image(block.PaperCx, block.PaperCy);
      TorvixBlock plain = block;
      plain.Reserved[0] = plain.Reserved[1] = 0;
      ASSERT_EQ(torvix.fit[fit](&from, &toCleared, &plain), kTorvixOk);
      TorvixBlock asked = block;
      asked.Reserved[2] = fill;
      ASSERT_EQ(torvix.fit[fit](&from, &toFilled, &asked), kTorvixOk);
      EXPECT_TRUE(filled.bytes == cleared.bytes);
    }
  }
}

TEST_F(RotationLibraries, DaskerFindsTheSlantAndWritesTheSheetStraightAtTheOrigin) {
  auto remove = Bind<decltype(rm_slant)>("dasker.dll", "rm_slant");
  auto slant = Bind<decltype(get_slant)>("dasker.dll", "get_slant");
  auto width = Bind<decltype(rms_getwidth)>("dasker.dll", "rms_getwidth");
  auto height = Bind<decltype(rms_getheight)>("dasker.dll", "rms_getheight");
  auto mode = Bind<decltype(rms_modeset)>("dasker.dll", "rms_modeset");
  ASSERT_TRUE(remove && slant && width && height && mode);
  for (const SheetCase& c : kSheets) {
    SCOPED_TRACE(Name(c));
    const PageGenerator page = SheetPage(c);
    const PageTruth& t = page.Truth();
    Raster source = FromPage(page, c.bits);
    Raster out = source;
    std::fill(out.bytes.begin(), out.bytes.end(), 0);
    mode(c.bits == 1 ? 0 : 1);
    ASSERT_EQ(remove(source.bytes.data(), out.bytes.data(), source.pitch, source.width, source.height, c.bits, 128), kDaskerOk);
    EXPECT_NEAR(slant(), t.angleDegrees, 0.1);
    EXPECT_NEAR(width(), t.paperWidth, 3);
    EXPECT_NEAR(height(), t.paperLength, 3);
    // The sheet's left-top corner at the origin.
    EXPECT_GT(out.Level(4, 4), 100);
    const Measure m = MeasureSheet(out, c.dpi);
    EXPECT_NEAR(m.angle, 0.0, 0.1);
    EXPECT_NEAR(m.width, t.paperWidth, 3);
    EXPECT_NEAR(m.height, t.paperLength, 3);
  }
}

TEST_F(RotationLibraries, SlantsOfOppositeAnglesHaveOppositeSigns) {
  auto remove = Bind<decltype(rm_slant)>("dasker.dll", "rm_slant");
  auto slant = Bind<decltype(get_slant)>("dasker.dll", "get_slant");
  ASSERT_TRUE(remove && slant);
  for (double degrees : {0.3, 2.0, 10.0}) {
    double found[2];
    for (int s = 0; s < 2; ++s) {
      const PageGenerator page = SheetPage({s ? -degrees : degrees, 8, 150});
      Raster source = FromPage(page, 8), out = source;
      ASSERT_EQ(remove(source.bytes.data(), out.bytes.data(), source.pitch, source.width, source.height, 8, 128), 0);
      found[s] = slant();
    }
    EXPECT_GT(found[0], 0) << degrees;
    EXPECT_LT(found[1], 0) << degrees;
  }
}

TEST_F(RotationLibraries, DaskerRefusesAPageWithoutASheet) {
  auto remove = Bind<decltype(rm_slant)>("dasker.dll", "rm_slant");
  Raster dark = Empty(300, 200, 8), out = dark;
  EXPECT_EQ(remove(dark.bytes.data(), out.bytes.data(), dark.pitch, dark.width, dark.height, 8, 128), kDaskerNoSheet);
  EXPECT_EQ(remove(nullptr, out.bytes.data(), dark.pitch, dark.width, dark.height, 8, 128), kDaskerBadImage);
  EXPECT_EQ(remove(dark.bytes.data(), out.bytes.data(), dark.pitch, dark.width, dark.height, 16, 128), kDaskerBadImage);
}

TEST_F(RotationLibraries, QuendlTurnsTheSheetUprightAboutTheCentres) {
  QuendlRotateFn* rotate[3] = {Bind<QuendlRotateFn>("quendl.dll", "free_rotate1s"),
                               Bind<QuendlRotateFn>("quendl.dll", "free_rotate8s"),
                               Bind<QuendlRotateFn>("quendl.dll", "free_rotate24s")};
  ASSERT_TRUE(rotate[0] && rotate[1] && rotate[2]);
  for (const SheetCase& c : kSheets) {
    if (c.bits == 124) continue;  // the free rotation takes interleaved colour
    SCOPED_TRACE(Name(c));
    const PageGenerator page = SheetPage(c);
    const PageTruth& t = page.Truth();
    Raster source = FromPage(page, c.bits), out = source;
    std::fill(out.bytes.begin(), out.bytes.end(), 0);
    QuendlRecord from{source.bytes.data(), source.pitch, source.width, 0, 0, source.width, source.height};
    QuendlRecord to{out.bytes.data(), out.pitch, out.width, 0, 0, out.width, out.height};
    QuendlCentre a{source.width / 2, source.height / 2}, b{out.width / 2, out.height / 2};
    ASSERT_EQ(rotate[c.bits == 1 ? 0 : c.bits == 8 ? 1 : 2](&from, &to, &a, &b, t.angleDegrees), 0);
    const Measure m = MeasureSheet(out, c.dpi);
    EXPECT_NEAR(m.angle, 0.0, 0.1);
    EXPECT_NEAR(m.width, t.paperWidth, 3);
    EXPECT_NEAR(m.height, t.paperLength, 3);
  }
}

// A text page cut from the rendered sheet, 1-bit with a set bit black, turned clockwise by k.
Raster TextPage(uint32_t dpi, int32_t k, DocumentKind kind = DocumentKind::Text) {
  PageSpec spec;
  spec.xres = spec.yres = dpi;
  spec.paperWidthMm = 150;
  spec.paperLengthMm = 200;
  spec.offsetXmm = 25;
  spec.offsetYmm = 25;
  spec.document.kind = kind;
  // The article on A5 paper with the registration marks in its corners, as the simulator feeds it.
  if (kind == DocumentKind::Article) spec.paperWidthMm = 148, spec.paperLengthMm = 210, spec.marks = true;
  const PageGenerator page(spec);
  const PageTruth& t = page.Truth();
  const std::vector<uint8_t> rendered = page.RenderPage();
  const int32_t inset = 4;
  const int32_t w = t.width - 2 * inset, h = t.height - 2 * inset;
  const bool quarter = k % 180 == 90;
  Raster r = Empty(quarter ? h : w, quarter ? w : h, 1);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (rendered[size_t(t.top + inset + y) * page.LineBytes() + t.left + inset + x] >= 128) continue;
      // Clockwise by k: (x, y) goes to (h-1-y, x) for 90, (w-1-x, h-1-y) for 180, (y, w-1-x) for 270.
      int32_t u = x, v = y;
      if (k == 90) u = h - 1 - y, v = x;
      if (k == 180) u = w - 1 - x, v = h - 1 - y;
      if (k == 270) u = y, v = w - 1 - x;
      r.Line(v)[u >> 3] |= uint8_t(0x80 >> (u & 7));
    }
  }
  return r;
}

// Plain text, and an article: a heading, a column beside a picture and a table whose rows end on
// one edge, where the lines' starts lie on two edges.
TEST_F(RotationLibraries, TextPagesInFourOrientationsAreRecognised) {
  auto recognise = Bind<VashelRecognizeFn>("vashel20.dll", "OcrRecognizeDirection");
  ASSERT_TRUE(recognise);
  for (const DocumentKind kind : {DocumentKind::Text, DocumentKind::Article}) {
    for (uint32_t dpi : {150u, 200u, 300u}) {
      for (int32_t k : {0, 90, 180, 270}) {
        SCOPED_TRACE(std::string(kind == DocumentKind::Text ? "text, " : "article, ") + std::to_string(dpi) +
                     " dpi, turned " + std::to_string(k));
        Raster page = TextPage(dpi, k, kind);
        VashelImage image{page.bytes.data(), page.pitch, page.width, page.height, int32_t(dpi)};
        int32_t direction = -1;
        ASSERT_EQ(recognise(&image, &direction), kVashelRecognised);
        EXPECT_EQ(direction, (360 - k) % 360);
        // On the dark backing, the sheet not cut to its paper, it reads the same: 8 mm of ink around
        // the sheet and more below it.
        const int32_t band = int32_t(8 * dpi / 25.4) / 8 * 8;
        Raster backed = Empty(page.width + 2 * band, page.height + 4 * band, 1);
        std::fill(backed.bytes.begin(), backed.bytes.end(), 0xFF);
        for (int32_t y = 0; y < page.height; ++y) {
          for (int32_t x = 0; x < page.width; ++x) {
            const bool ink = (page.Line(y)[x >> 3] >> (7 - (x & 7))) & 1;
            const int32_t u = x + band;
            if (!ink) backed.Line(y + band)[u >> 3] &= uint8_t(~(0x80 >> (u & 7)));
          }
        }
        VashelImage onBacking{backed.bytes.data(), backed.pitch, backed.width, backed.height, int32_t(dpi)};
        direction = -1;
        ASSERT_EQ(recognise(&onBacking, &direction), kVashelRecognised);
        EXPECT_EQ(direction, (360 - k) % 360);
      }
    }
  }
}

TEST_F(RotationLibraries, ABlankPageHasNoDirection) {
  auto recognise = Bind<VashelRecognizeFn>("vashel20.dll", "OcrRecognizeDirection");
  Raster blank = Empty(800, 1000, 1);
  VashelImage image{blank.bytes.data(), blank.pitch, blank.width, blank.height, 300};
  int32_t direction = -1;
  EXPECT_EQ(recognise(&image, &direction), kVashelNotRecognised);
  EXPECT_EQ(direction, 0);
  image.sync = 1;
  EXPECT_EQ(recognise(&image, &direction), kVashelBadRecord);
}

// The corner record is device data: the library refuses corners that make no sheet.
TEST_F(RotationLibraries, TorvixRefusesCornersThatMakeNoSheet) {
  auto fit0 = Bind<TorvixFn>("Torvix.dll", "fnTorvix2");
  auto paperSize = Bind<TorvixPaperSizeFn>("Torvix.dll", "fnGetPaperSize");
  Raster source = Empty(400, 500, 8), out = source;
  TorvixImage from{source.bytes.data(), source.pitch, source.height, 400, 500, 8, 400};
  TorvixImage to{out.bytes.data(), out.pitch, out.height, 400, 500, 8, 400};
  struct Bad {
    const char* what;
    TorvixPoint p[4];
  };
  const Bad cases[] = {
      {"outside the image", {{10, 10}, {900, 20}, {5, 400}, {380, 410}}},
      {"crossed", {{10, 10}, {380, 20}, {380, 410}, {5, 400}}},
      {"a point", {{10, 10}, {10, 10}, {10, 10}, {10, 10}}},
      {"negative", {{-450, 10}, {380, 20}, {5, 400}, {380, 410}}},
  };
  for (const Bad& c : cases) {
    TorvixBlock block;
    block.XRes = block.YRes = 200;
    block.LeftTop = c.p[0], block.RightTop = c.p[1], block.LeftBottom = c.p[2], block.RightBottom = c.p[3];
    EXPECT_EQ(fit0(&from, &to, &block), kTorvixBadCorners) << c.what;
  }
  TorvixBlock wrongSize;
  wrongSize.Size = 52;
  EXPECT_EQ(paperSize(&wrongSize), kTorvixBadBlock);
}

}  // namespace
