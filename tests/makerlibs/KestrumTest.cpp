// The punch-hole library as its wrapper loads it (from the staged install tree), on punched sheets
// of the simulator's page generator lying straight and turned on the dark backing.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "makerlibs/Kestrum/Kestrum.h"
#include "platform/library/Library.h"
#include "simulator/pages/PageGenerator.h"
#include "simulator/pages/SheetMarks.h"
#include "simulator/scan/TraySheets.h"
#include "tests/support/TestSysroot.h"

namespace {

using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PixelFormat;

// The tests on the generator's own punched pages measure against circles of this radius round
// HoleCentres, not against the hole list in the page's truth.
constexpr double kHoleRadiusMm = 3.0;

class KestrumTest : public ::testing::Test {
 protected:
  // The install tree must be staged before the library is loaded from it. A failed ASSERT here
  // makes the test framework skip the test body, so the tests call the three function pointers
  // without checking them again.
  void SetUp() override {
    m_Sysroot.InstallStage();
    auto loaded = platform::library::Library::Load("Shared Files", "Kestrum.dll");
    ASSERT_TRUE(loaded) << loaded.Error();
    m_Library = loaded.Take();
    hole1 = m_Library.Resolve<KestrumDeleteHole1Fn>("ImgDeleteHole1");
    hole2 = m_Library.Resolve<KestrumDeleteHole2Fn>("ImgDeleteHole2");
    lastError = m_Library.Resolve<KestrumLastErrorFn>("IpGetLastError");
    ASSERT_TRUE(hole1 && hole2 && lastError);
  }

  // The hole centres in image pixels, from the sheet's corners: 12 mm from the left edge, 40 mm
  // above and below the middle.
  static std::vector<std::array<double, 2>> HoleCentres(const PageGenerator& page) {
    const auto& t = page.Truth();
    // Pixels per millimetre: 200 dpi gives 7.87. The horizontal resolution serves both directions,
    // so a page with a different yres would get wrong centres.
    const double mm = page.Spec().xres / 25.4;
    // The sheet's top and left edges as vectors. Divided by their lengths they become unit steps
    // along and down the paper, so the same millimetre offsets land on the holes of a turned sheet
    // too.
    const double ux = t.rightTop.x - t.leftTop.x, uy = t.rightTop.y - t.leftTop.y;
    const double vx = t.leftBottom.x - t.leftTop.x, vy = t.leftBottom.y - t.leftTop.y;
    const double ul = std::hypot(ux, uy), vl = std::hypot(vx, vy);
    std::vector<std::array<double, 2>> centres;
    for (double dy : {-40.0, 40.0}) {
      const double along = 12.0 * mm, down = (page.Spec().paperLengthMm / 2 + dy) * mm;
      centres.push_back({t.leftTop.x + ux / ul * along + vx / vl * down, t.leftTop.y + uy / ul * along + vy / vl * down});
    }
    return centres;
  }

  m470test::TestSysroot m_Sysroot;
  // Members are destroyed in reverse order, so the library goes before the staged tree it was
  // loaded from. The function pointers below come from it and must not be called once it is gone.
  platform::library::Library m_Library;
  KestrumDeleteHole1Fn* hole1 = nullptr;
  KestrumDeleteHole2Fn* hole2 = nullptr;
  KestrumLastErrorFn* lastError = nullptr;
};

// The block borrows the vector's memory: the vector must outlive it and must not grow or be
// reassigned while the block is in use. The library writes its changes straight into those bytes.
KestrumImage Block(std::vector<uint8_t>& bytes, const PageGenerator& page, uint32_t bits) {
  return KestrumImage{.Buffer = bytes.data(),
                      .Width = static_cast<int32_t>(page.Width()),
                      .Height = static_cast<int32_t>(page.Length()),
                      .Pitch = static_cast<int32_t>(page.LineBytes()),
                      .Size = static_cast<uint32_t>(bytes.size()),
                      .Resolution = static_cast<int32_t>(page.Spec().xres),
                      .Bits = bits,
                      .Order = 0};
}

// A gray page as one bit per pixel, a set bit black, lines padded to whole words.
struct OneBit {
  std::vector<uint8_t> bytes;
  uint32_t pitch = 0;
};

OneBit PackBits(const std::vector<uint8_t>& gray, uint32_t width, uint32_t length) {
  OneBit out;
  // Rounded up to 32 pixels and counted in bytes: a width of 100 gives 131 / 32 = 4 words, or 16
  // bytes a line.
  out.pitch = (width + 31) / 32 * 4;
  out.bytes.assign(size_t(out.pitch) * length, 0);
  for (uint32_t y = 0; y < length; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The leftmost pixel is the top bit of its byte: x = 10 sets 0x20 in byte 1. The gray lines
      // are read as exactly width bytes long, without padding, and the limit of 128 equals the
      // level in kPlain.
      if (gray[size_t(y) * width + x] < 128) out.bytes[size_t(y) * out.pitch + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return out;
}

constexpr KestrumHoleOptions kPlain{.Size = sizeof(KestrumHoleOptions), .Level = 128, .Extended = 0};

TEST_F(KestrumTest, HolesOfStraightAndTurnedSheetsTakeThePaperAroundThem) {
  for (double angle : {0.0, 5.0, -5.0}) {
    for (PixelFormat format : {PixelFormat::Gray8, PixelFormat::Rgb8}) {
      SCOPED_TRACE(testing::Message() << angle << " degrees, format " << int(format));
      PageSpec spec;
      spec.document.kind = DocumentKind::PunchHoles;
      spec.angleDegrees = angle;
      spec.offsetXmm = 8.0;
      spec.format = format;
      const PageGenerator page(spec);
      const std::vector<uint8_t> before = page.RenderPage();
      std::vector<uint8_t> after = before;
      const KestrumImage block = Block(after, page, format == PixelFormat::Gray8 ? 8 : 24);
      // The result is the number of holes filled. The test stops here on any other count, since
      // the pixel checks below assume both holes were found.
      ASSERT_EQ(hole1(&block, nullptr, &kPlain), 2);
      EXPECT_EQ(lastError(), 0);
      const int spp = format == PixelFormat::Gray8 ? 1 : 3;
      const double mm = spec.xres / 25.4, r = kHoleRadiusMm * mm;
      const auto centres = HoleCentres(page);
      for (const auto& c : centres) {
        // The paper around the hole, before.
        double paper[3] = {};
        int n = 0;
        // 5 mm each way is enough for the ring sampled below, whose outer radius is 3 + 1.5 = 4.5
        // mm.
        for (int y = int(c[1] - 5 * mm); y < int(c[1] + 5 * mm); ++y) {
          for (int x = int(c[0] - 5 * mm); x < int(c[0] + 5 * mm); ++x) {
            const double d = std::hypot(x + 0.5 - c[0], y + 0.5 - c[1]);
            // The ring starts half a millimetre outside the rim, so that blended edge pixels and
            // the hole's own dark do not pull the paper's mean down. The 0.5 measures from pixel
            // centres.
            if (d < r + 0.5 * mm || d > r + 1.5 * mm) continue;
            for (int s = 0; s < spp; ++s) paper[s] += before[size_t(y) * page.LineBytes() + size_t(x) * spp + s];
            ++n;
          }
        }
        // n divides the sums below, so an empty ring must end the test first.
        ASSERT_GT(n, 0);
        for (int y = int(c[1] - r); y <= int(c[1] + r); ++y) {
          for (int x = int(c[0] - r); x <= int(c[0] + r); ++x) {
            if (std::hypot(x + 0.5 - c[0], y + 0.5 - c[1]) > r) continue;
            for (int s = 0; s < spp; ++s) {
              const int v = after[size_t(y) * page.LineBytes() + size_t(x) * spp + s];
              // Each channel is held to its own mean within 10 levels, so a fill of the right
              // brightness but the wrong tint fails on the colour pages.
              ASSERT_NEAR(v, paper[s] / n, 10.0) << "at " << x << "," << y;
            }
          }
        }
      }
      // Nothing further than 3 mm from a hole changes.
      for (uint32_t y = 0; y < page.Length(); ++y) {
        for (uint32_t x = 0; x < page.Width(); ++x) {
          bool near = false;
          // The band from the rim to 3 mm outside it is left unchecked, as the fill may touch the
          // paper there. With a radius of 3 mm, pixels more than 6 mm from both centres must be
          // identical.
          for (const auto& c : centres) near = near || std::hypot(x + 0.5 - c[0], y + 0.5 - c[1]) <= r + 3 * mm;
          if (near) continue;
          const size_t at = size_t(y) * page.LineBytes() + size_t(x) * spp;
          for (int s = 0; s < spp; ++s) ASSERT_EQ(after[at + s], before[at + s]) << "at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(KestrumTest, TextOnAnUnpunchedSheetIsNoHole) {
  PageSpec spec;
  spec.document.kind = DocumentKind::Text;
  spec.angleDegrees = 3.0;
  const PageGenerator page(spec);
  const std::vector<uint8_t> before = page.RenderPage();
  std::vector<uint8_t> after = before;
  const KestrumImage block = Block(after, page, 8);
  EXPECT_EQ(hole1(&block, nullptr, &kPlain), 0);
  // A result of 0 is not enough: the page must also come back byte for byte as it went in.
  EXPECT_EQ(after, before);
}

// One bit per pixel, a set bit black: the holes are cleared to white.
TEST_F(KestrumTest, OneBitHolesAreCleared) {
  PageSpec spec;
  spec.document.kind = DocumentKind::PunchHoles;
  spec.angleDegrees = -5.0;
  spec.xres = spec.yres = 200;
  const PageGenerator page(spec);
  OneBit packed = PackBits(page.RenderPage(), page.Width(), page.Length());
  const uint32_t pitch = packed.pitch;
  std::vector<uint8_t>& bits = packed.bytes;
  // Copied before the call, because bits refers to the very buffer the library changes.
  const std::vector<uint8_t> before = bits;
  KestrumImage block{.Buffer = bits.data(), .Width = int32_t(page.Width()), .Height = int32_t(page.Length()),
                     .Pitch = int32_t(pitch), .Size = uint32_t(bits.size()), .Resolution = 200, .Bits = 1, .Order = 0};
  ASSERT_EQ(hole1(&block, nullptr, &kPlain), 2);
  const double mm = 200 / 25.4, r = kHoleRadiusMm * mm;
  const auto centres = HoleCentres(page);
  // Reads a pixel the way PackBits wrote it, top bit first: x = 10 is byte 1 shifted right by 5.
  auto bit = [&](const std::vector<uint8_t>& v, uint32_t x, uint32_t y) { return (v[size_t(y) * pitch + x / 8] >> (7 - x % 8)) & 1; };
  for (uint32_t y = 0; y < page.Length(); ++y) {
    for (uint32_t x = 0; x < page.Width(); ++x) {
      double d = 1e9;
      for (const auto& c : centres) d = std::min(d, std::hypot(x + 0.5 - c[0], y + 0.5 - c[1]));
      // Three zones round the nearest hole. At 200 dpi the radius is 23.6 pixels: inside it each
      // bit must be clear, from there to 47.2 pixels nothing is checked, and beyond that each bit
      // must be as before.
      if (d <= r) {
        ASSERT_EQ(bit(bits, x, y), 0) << x << "," << y;
      } else if (d > r + 3 * mm) {
        ASSERT_EQ(bit(bits, x, y), bit(before, x, y)) << x << "," << y;
      }
    }
  }
}

TEST_F(KestrumTest, RecordsAndImagesItCannotTakeAreRefused) {
  // An even 200 is lighter than the level of 128, so the good page has nothing dark to take for a
  // hole and gives 0. Each bad case below differs from it in a single field.
  std::vector<uint8_t> bytes(100 * 10, 200);
  KestrumImage good{.Buffer = bytes.data(), .Width = 100, .Height = 10, .Pitch = 100, .Size = 1000, .Resolution = 300,
                    .Bits = 8, .Order = 0};
  struct Case {
    const char* what;
    KestrumImage image;
    KestrumHoleOptions options;
    int32_t result;
  };
  KestrumImage shortBuffer = good;
  // Ten lines of 100 bytes need 1000, so 999 is one byte short.
  shortBuffer.Size = 999;
  KestrumImage sixteen = good;
  sixteen.Bits = 16;
  KestrumImage narrowPitch = good;
  narrowPitch.Pitch = 99;
  KestrumHoleOptions wrongSize = kPlain;
  wrongSize.Size = 16;
  const Case cases[] = {
      {"a plain page", good, kPlain, 0},
      {"lines past the buffer", shortBuffer, kPlain, kKestrumBadImage},
      {"16-bit data", sixteen, kPlain, kKestrumBadImage},
      {"a pitch shorter than a line", narrowPitch, kPlain, kKestrumBadImage},
      {"options of another size", good, wrongSize, kKestrumBadRecord},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hole1(&c.image, nullptr, &c.options), c.result) << c.what;
    // The last error is the result with its sign turned: 0 after a good call, a positive number
    // after a refusal. It is read straight after the call it belongs to.
    EXPECT_EQ(lastError(), -c.result) << c.what;
  }
  EXPECT_EQ(hole1(nullptr, nullptr, &kPlain), kKestrumBadRecord);
  EXPECT_EQ(hole1(&good, nullptr, nullptr), kKestrumBadRecord);
}

// An oblong hole (a slot of 4 by 10 mm) near the top edge is a hole too; a bar of the same size in
// the middle of the sheet is not (it is no hole near an edge).
TEST_F(KestrumTest, OblongHolesNearAnEdgeAreFilledAndFiguresInTheMiddleStay) {
  PageSpec spec;
  spec.document.kind = DocumentKind::Blank;
  // No specks, so the two drawn slots are the dark figures the test puts on the paper.
  spec.document.specks = 0;
  const PageGenerator page(spec);
  std::vector<uint8_t> bytes = page.RenderPage();
  const double mm = spec.xres / 25.4;
  const auto& t = page.Truth();
  auto slot = [&](double cx, double cy) {
    // A stadium: 10 mm across, 4 mm down, round ends.
    for (int y = int(cy - 2 * mm); y <= int(cy + 2 * mm); ++y) {
      for (int x = int(cx - 5 * mm); x <= int(cx + 5 * mm); ++x) {
        // dx is how far a pixel lies beyond the middle 6 mm, and 0 within them. 4 mm from the
        // centre it is 1 mm, leaving about 1.7 mm up or down inside the 2 mm round end.
        const double dx = std::max(0.0, std::abs(x + 0.5 - cx) - 3 * mm), dy = y + 0.5 - cy;
        // 40 is well below the level of 128. The index takes one byte per pixel and lines without
        // padding, so this works on gray pages.
        if (std::hypot(dx, dy) <= 2 * mm) bytes[size_t(y) * page.Width() + x] = 40;
      }
    }
  };
  const double nearX = (t.leftTop.x + t.rightTop.x) / 2, nearY = t.leftTop.y + 10 * mm;
  const double midX = nearX, midY = (t.leftTop.y + t.leftBottom.y) / 2;
  slot(nearX, nearY);
  slot(midX, midY);
  const KestrumImage block = Block(bytes, page, 8);
  // One hole, though both slots have the same shape and darkness: the place on the sheet alone
  // decides.
  EXPECT_EQ(hole1(&block, nullptr, &kPlain), 1);
  EXPECT_GT(bytes[size_t(nearY) * page.Width() + size_t(nearX)], 200);
  EXPECT_EQ(bytes[size_t(midY) * page.Width() + size_t(midX)], 40);
}

// A sheet's registration marks (rings round a dot) and its number cells lie near its edges, where
// a dark disc of a few millimetres is a hole; they are shapes the library leaves, straight and
// turned, in gray and in 1-bit, plain and extended, while the sheet's own holes are filled.
TEST_F(KestrumTest, RegistrationMarksAndNumberCellsAreNoHoles) {
  struct Case {
    uint32_t dpi;
    double angle;
    uint32_t bits;
    int32_t extended;
  };
  // Gray lying straight, 1-bit turned one way, and gray turned the other way with the extended
  // search on.
  const Case cases[] = {{150, 0, 8, 0}, {150, -9, 1, 0}, {200, 6, 8, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.angle << " degrees, " << c.bits << " bits");
    PageSpec spec;
    spec.document.kind = DocumentKind::Text;
    spec.inkTruth = false;
    spec.paperWidthMm = 148;
    spec.paperLengthMm = 210;
    spec.offsetXmm = 20;
    spec.angleDegrees = c.angle;
    spec.xres = spec.yres = c.dpi;
    spec.holes = {.count = 3, .edge = m470sim::pages::HoleEdge::Left, .diameterMm = 6};
    spec.marks = true;
    spec.number = 0xFFFF;  // every cell black: the row at its darkest
    const PageGenerator page(spec);
    const std::vector<uint8_t> gray = page.RenderPage();
    std::vector<uint8_t> bytes = gray;
    uint32_t pitch = page.Width();
    if (c.bits == 1) {
      OneBit packed = PackBits(gray, page.Width(), page.Length());
      // The pitch is taken along with the packed bytes, since the gray pitch no longer fits. The
      // copy kept for comparison is made after this, so both buffers have the same layout.
      pitch = packed.pitch;
      bytes = std::move(packed.bytes);
    }
    const std::vector<uint8_t> before = bytes;
    const KestrumImage block{.Buffer = bytes.data(), .Width = int32_t(page.Width()), .Height = int32_t(page.Length()),
                             .Pitch = int32_t(pitch), .Size = uint32_t(bytes.size()), .Resolution = int32_t(c.dpi),
                             .Bits = c.bits, .Order = 0};
    const KestrumHoleOptions options{.Size = sizeof(KestrumHoleOptions), .Level = 128, .Extended = c.extended};
    EXPECT_EQ(hole1(&block, nullptr, &options), 3) << "the sheet's three holes, and nothing else";
    const auto& t = page.Truth();
    const double mm = c.dpi / 25.4;
    // Nothing changes on a mark's white disc or about the number's cells.
    std::vector<m470sim::pages::PointF> kept(t.marks.begin(), t.marks.end());
    kept.insert(kept.end(), t.numberCells.begin(), t.numberCells.end());
    size_t changed = 0;
    for (const auto& k : kept) {
      // The clear disc's width in millimetres, halved and turned into pixels. The same radius is
      // used round each number cell.
      const double r = m470sim::pages::kMarkClearMm / 2 * mm;
      for (int y = int(k.y - r); y <= int(k.y + r); ++y) {
        for (int x = int(k.x - r); x <= int(k.x + r); ++x) {
          if (std::hypot(x + 0.5 - k.x, y + 0.5 - k.y) > r) continue;
          // In 1-bit a whole byte of eight pixels is compared, so a change up to seven pixels
          // outside the disc counts, and one byte can be counted for several pixels. The count
          // therefore means something only as zero or not zero.
          const size_t at = c.bits == 1 ? size_t(y) * pitch + size_t(x) / 8 : size_t(y) * pitch + size_t(x);
          changed += bytes[at] != before[at];
        }
      }
    }
    EXPECT_EQ(changed, 0u);
  }
}

// A hole punched through the edge of a photograph is one dark area with the photograph's dark
// ground, joined along a chord as wide as the hole: it is filled with the paper around it and the
// photograph beside it stays. The same article unpunched, its photographs reaching towards the
// paper's edges, keeps every pixel. The sheets as the tray's description makes them.
TEST_F(KestrumTest, AHoleCutIntoAPhotographIsFilledAndPhotographsStay) {
  struct Case {
    const char* sheet;
    uint32_t dpi;
    uint32_t bits;
    int32_t holes;
  };
  // The first three sheets are punched and cover gray, 1-bit and colour; the last two have no
  // holes, and any hole found there is a piece of the article taken by mistake.
  const Case cases[] = {
      {"article,marks,paper=a4,skew=-1,holes=2:left:8", 150, 8, 2},
      {"article,marks,paper=a4,skew=-1,holes=2:left:8", 150, 1, 2},
      {"article,marks,paper=a4,skew=0.8,holes=2:left:7", 150, 24, 2},
      {"article,marks,paper=a4,skew=-1", 150, 8, 0},
      {"article,marks,paper=a5,skew=6", 100, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sheet << " at " << c.dpi << " dpi, " << c.bits << " bits");
    // The seed of the batch's tenth sheet.
    const auto sheets = m470sim::scan::ParseTraySheets(c.sheet, 19);
    ASSERT_TRUE(sheets.has_value());
    PageSpec spec = sheets->front().front;
    spec.xres = spec.yres = c.dpi;
    spec.inkTruth = false;
    spec.format = c.bits == 24 ? PixelFormat::Rgb8 : PixelFormat::Gray8;
    const PageGenerator page(spec);
    const uint32_t width = page.Width(), length = page.Length();
    std::vector<uint8_t> bytes = page.RenderPage();
    // The generator's own line length, three bytes per pixel in colour; packing replaces it for
    // 1-bit. The lookups below all go through this value.
    uint32_t pitch = page.LineBytes();
    if (c.bits == 1) {
      OneBit packed = PackBits(bytes, width, length);
      pitch = packed.pitch;
      bytes = std::move(packed.bytes);
    }
    const std::vector<uint8_t> before = bytes;
    const KestrumImage block{.Buffer = bytes.data(), .Width = int32_t(width), .Height = int32_t(length),
                             .Pitch = int32_t(pitch), .Size = uint32_t(bytes.size()), .Resolution = int32_t(c.dpi),
                             .Bits = c.bits, .Order = 0};
    EXPECT_EQ(hole1(&block, nullptr, &kPlain), c.holes);
    // A pixel's gray (the luma of a colour); a 1-bit pixel 0 or 255.
    const auto gray = [&](const std::vector<uint8_t>& b, uint32_t x, uint32_t y) -> int {
      const uint8_t* line = b.data() + size_t(y) * pitch;
      if (c.bits == 1) return (line[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
      if (c.bits == 8) return line[x];
      // The weights add up to 1000 and the 500 rounds to the nearest level: pure red gives 76745 /
      // 1000 = 76.
      return (299 * line[3 * x] + 587 * line[3 * x + 1] + 114 * line[3 * x + 2] + 500) / 1000;
    };
    const double mm = c.dpi / 25.4;
    const auto& holes = page.Truth().holes;
    for (const auto& hole : holes) {
      const double r = hole.radiusX;
      double inside = 0, n = 0;
      // Kept as a list for its median, not summed for a mean: the photograph darkens part of the
      // ring, and the median still gives the paper's level as long as paper makes up more than
      // half of it.
      std::vector<int> ring;
      for (int y = int(hole.centre.y - r - 3 * mm); y <= int(hole.centre.y + r + 3 * mm); ++y) {
        for (int x = int(hole.centre.x - r - 3 * mm); x <= int(hole.centre.x + r + 3 * mm); ++x) {
          const double d = std::hypot(x + 0.5 - hole.centre.x, y + 0.5 - hole.centre.y);
          // One pixel is left off at the rim, where hole and paper mix.
          if (d <= r - 1) inside += gray(bytes, x, y), ++n;
          if (d >= r + 1 * mm && d <= r + 2.5 * mm) ring.push_back(gray(bytes, x, y));
        }
      }
      ASSERT_GT(n, 0);
      // This puts just the middle value in its place, which is all the comparison needs; the rest
      // of the ring stays unsorted.
      std::nth_element(ring.begin(), ring.begin() + ring.size() / 2, ring.end());
      EXPECT_NEAR(inside / n, ring[ring.size() / 2], 10) << "the hole at " << hole.centre.x << ", " << hole.centre.y;
    }
    // Nothing further than 3 mm from a hole changes.
    size_t changed = 0;
    // Goes over bytes rather than pixels, so any padding at the ends of lines must stay unchanged
    // too.
    for (size_t at = 0; at < bytes.size(); ++at) {
      if (bytes[at] == before[at]) continue;
      const double y = double(at / pitch) + 0.5;
      // Back from a byte to its column. In colour, byte 7 of a line is 7 / 3 = pixel 2, centre
      // 2.5. A 1-bit byte stands for eight pixels and is placed at its left edge, so its distance
      // can be off by up to eight pixels.
      const double x = c.bits == 1 ? double(at % pitch * 8) : double(at % pitch / (c.bits / 8)) + 0.5;
      bool near = false;
      for (const auto& hole : holes) near = near || std::hypot(x - hole.centre.x, y - hole.centre.y) <= hole.radiusX + 3 * mm;
      // On a sheet without holes near stays false, so each changed byte counts and the whole page
      // must be identical.
      changed += !near;
    }
    EXPECT_EQ(changed, 0u);
  }
}

}  // namespace
