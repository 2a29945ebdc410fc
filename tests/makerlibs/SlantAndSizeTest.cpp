// Slant and size of sheets on the backing, fed piece by piece as the device filter feeds them,
// against the truth of the page generator.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tests/makerlibs/RorUzFixture.h"

namespace {

using namespace roruztest;
using m470sim::pages::DocumentKind;
using m470sim::pages::PageTruth;
using m470sim::pages::PointF;

class SlantAndSize : public RorUzLibrary {
 protected:
  // Start, the pieces (first, middle, last), compute; the record as the compute phase left it.
  RorUzSlantRecord Detect(const PageGenerator& page, std::vector<uint8_t>& bytes, uint32_t pieceLines,
                          const PageGenerator* back = nullptr, std::vector<uint8_t>* backBytes = nullptr) {
    RorUzSlantRecord r = NewSlantRecord();
    const RorUzImageInfo start = StartBlock(page);
    r.Phase = kSlantStart;
    EXPECT_EQ(detectSlant(&start, &r), kRorUzOk);
    for (uint32_t y = 0; y < page.Length(); y += pieceLines) {
      const uint32_t n = std::min(pieceLines, page.Length() - y);
      RorUzImageInfo piece = Describe(page, bytes, y, n);
      if (piece.Spp == 1) piece.Order = m_GrayOrder;
      RorUzImageInfo backPiece{};
      if (back != nullptr) {
        backPiece = Describe(*back, *backBytes, y, n);
        r.Back = &backPiece;
      }
      r.Phase = y == 0 ? kSlantFirst : y + n == page.Length() ? kSlantLast : kSlantMiddle;
      EXPECT_EQ(detectSlant(&piece, &r), kRorUzOk) << "piece at line " << y;
      r.Back = nullptr;
    }
    RorUzImageInfo empty{};
    empty.StructSize = sizeof empty;
    r.Phase = kSlantCompute;
    EXPECT_EQ(detectSlant(&empty, &r), kRorUzOk);
    RorUzSlantRecord result = r;
    r.Phase = kSlantRelease;
    EXPECT_EQ(detectSlant(nullptr, &r), kRorUzOk);
    EXPECT_EQ(r.Handle, 0u);
    return result;
  }

  uint32_t m_GrayOrder = 0;
};

// The page's angle from a slant vector in pixels of xres x yres: the vector's direction on paper.
double AngleOf(const RorUzPoint& slant, uint32_t xres = 1, uint32_t yres = 1) {
  return std::atan2(static_cast<double>(slant.y) * xres, static_cast<double>(slant.x) * yres) * 180.0 / M_PI;
}

void ExpectNear(const RorUzPoint& found, const PointF& truth, double pixels, const char* name) {
  EXPECT_NEAR(found.x, truth.x, pixels) << name;
  EXPECT_NEAR(found.y, truth.y, pixels) << name;
}

void ExpectMatches(const RorUzRect& rect, const RorUzCorners& corners, const RorUzPoint& slant, const PageTruth& t,
                   uint32_t xres = 1, uint32_t yres = 1) {
  EXPECT_NEAR(rect.left, t.left, 2);
  EXPECT_NEAR(rect.top, t.top, 2);
  EXPECT_NEAR(rect.width, t.width, 2);
  EXPECT_NEAR(rect.height, t.height, 2);
  ExpectNear(corners.leftTop, t.leftTop, 3, "left-top");
  ExpectNear(corners.rightTop, t.rightTop, 3, "right-top");
  ExpectNear(corners.leftBottom, t.leftBottom, 3, "left-bottom");
  ExpectNear(corners.rightBottom, t.rightBottom, 3, "right-bottom");
  EXPECT_NEAR(AngleOf(slant, xres, yres), t.angleDegrees, 0.05);
  EXPECT_NEAR(std::hypot(slant.x, slant.y), kSlantVectorLength, 1.0);
  EXPECT_NEAR(slant.x, t.slantX, 60);
  EXPECT_NEAR(slant.y, t.slantY, 60);
}

struct AngleCase {
  double degrees;
  PixelFormat format;
  DocumentKind document;
};

class SlantAngles : public SlantAndSize, public ::testing::WithParamInterface<AngleCase> {};

TEST_P(SlantAngles, PiecesGiveTheSheetWithinTolerance) {
  const AngleCase& c = GetParam();
  PageSpec spec;
  spec.xres = spec.yres = 150;
  spec.angleDegrees = c.degrees;
  spec.offsetXmm = 6;
  spec.offsetYmm = 20;
  spec.format = c.format;
  spec.document.kind = c.document;
  spec.seed = 7;
  const PageGenerator page(spec);
  std::vector<uint8_t> bytes = page.RenderPage();
  const RorUzSlantRecord r = Detect(page, bytes, 37);
  ExpectMatches(r.Front, r.FrontCorners, r.FrontSlant, page.Truth());
}

INSTANTIATE_TEST_SUITE_P(
    Angles, SlantAngles,
    ::testing::Values(AngleCase{-10, PixelFormat::Gray8, DocumentKind::Text},
                      AngleCase{-5, PixelFormat::Rgb8, DocumentKind::ColorPatches},
                      AngleCase{-1, PixelFormat::Gray8, DocumentKind::PunchHoles},
                      AngleCase{-0.3, PixelFormat::Gray16, DocumentKind::Text},
                      AngleCase{0, PixelFormat::Gray8, DocumentKind::Blank},
                      AngleCase{0.3, PixelFormat::Rgb16LineOrder, DocumentKind::ThinLines},
                      AngleCase{1, PixelFormat::Rgb8LineOrder, DocumentKind::Halftone},
                      AngleCase{5, PixelFormat::Gray8, DocumentKind::ShowThrough},
                      AngleCase{10, PixelFormat::Gray8, DocumentKind::CustomColor}));

// The device scans 300 x 200 for 200 dpi: pixels higher than they are wide (or wider than high)
// give the same corners, rectangle and angle, within the tolerances of square pixels.
struct ResolutionCase {
  uint32_t xres, yres;
  double degrees;
};

class NonSquarePixels : public SlantAndSize, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(NonSquarePixels, GiveTheSheetWithinTheTolerancesOfSquareOnes) {
  const ResolutionCase& c = GetParam();
  PageSpec spec;
  spec.xres = c.xres;
  spec.yres = c.yres;
  spec.paperWidthMm = 150;
  spec.paperLengthMm = 200;
  spec.angleDegrees = c.degrees;
  spec.offsetXmm = 25;
  spec.offsetYmm = 20;
  spec.document.kind = DocumentKind::Text;
  const PageGenerator page(spec);
  std::vector<uint8_t> bytes = page.RenderPage();
  const RorUzSlantRecord r = Detect(page, bytes, 64);
  ExpectMatches(r.Front, r.FrontCorners, r.FrontSlant, page.Truth(), c.xres, c.yres);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, NonSquarePixels,
                         ::testing::Values(ResolutionCase{300, 200, 4}, ResolutionCase{300, 200, 1},
                                           ResolutionCase{300, 200, -6}, ResolutionCase{300, 150, 4},
                                           ResolutionCase{300, 150, -2.5}, ResolutionCase{600, 400, 3},
                                           ResolutionCase{200, 300, -4}));

// A sheet turned 7 degrees whose left side carries a dark band (a copier's shadow, a dark margin)
// from a little below its top down to its bottom: its left edge shows only along that first
// stretch, yet it is the edge, and both left corners lie inside the image where the sheet has them.
TEST_F(SlantAndSize, ALeftEdgeShowingOnlyAShortStretchStillGivesTheCorners) {
  PageSpec spec;
  spec.xres = spec.yres = 300;
  spec.paperWidthMm = 150;
  spec.paperLengthMm = 250;
  spec.angleDegrees = 7;
  spec.offsetXmm = 25;
  spec.offsetYmm = 15;
  spec.document.kind = DocumentKind::Text;
  const PageGenerator page(spec);
  std::vector<uint8_t> bytes = page.RenderPage();
  const PageTruth& t = page.Truth();
  // Sheet coordinates of a pixel's centre: along the top edge from the left-top corner, and down
  // the left edge.
  const double ux = t.rightTop.x - t.leftTop.x, uy = t.rightTop.y - t.leftTop.y, width = std::hypot(ux, uy);
  const double vx = t.leftBottom.x - t.leftTop.x, vy = t.leftBottom.y - t.leftTop.y, length = std::hypot(vx, vy);
  const double band = 15 * 300 / 25.4, shown = 0.08 * length;
  for (uint32_t y = 0; y < page.Length(); ++y) {
    for (uint32_t x = 0; x < page.Width(); ++x) {
      const double dx = x + 0.5 - t.leftTop.x, dy = y + 0.5 - t.leftTop.y;
      const double u = (dx * ux + dy * uy) / width, v = (dx * vx + dy * vy) / length;
      if (u > -1 && u < band && v > shown && v < length + 1) bytes[size_t{y} * page.LineBytes() + x] = 30;
    }
  }
  ASSERT_GT(t.leftBottom.x, 100) << "both left corners lie well inside the image";
  const RorUzSlantRecord r = Detect(page, bytes, 100);
  ExpectMatches(r.Front, r.FrontCorners, r.FrontSlant, t);
}

// The convention the driver's deskew follows: along the top edge, y down, length 65536.
TEST_F(SlantAndSize, SlantVectorFollowsTheTopEdgeWithItsSign) {
  for (double degrees : {4.0, -4.0}) {
    PageSpec spec;
    spec.xres = spec.yres = 100;
    spec.angleDegrees = degrees;
    spec.offsetXmm = 10;
    const PageGenerator page(spec);
    std::vector<uint8_t> bytes = page.RenderPage();
    const RorUzSlantRecord r = Detect(page, bytes, 64);
    const double expected = kSlantVectorLength * std::sin(degrees * M_PI / 180);
    EXPECT_NEAR(r.FrontSlant.y, expected, 60) << degrees;
    EXPECT_GT(r.FrontSlant.x, 65000);
    // The top edge runs from the left-top corner towards the right-top one along the vector.
    const double dy = r.FrontCorners.rightTop.y - r.FrontCorners.leftTop.y;
    EXPECT_EQ(dy > 0, degrees > 0);
  }
}

TEST_F(SlantAndSize, PiecewiseEqualsWholePage) {
  PageSpec spec;
  spec.xres = spec.yres = 100;
  spec.angleDegrees = 3.7;
  spec.format = PixelFormat::Rgb8;
  spec.document.kind = DocumentKind::ColorPatches;
  const PageGenerator page(spec);
  std::vector<uint8_t> bytes = page.RenderPage();
  const RorUzSlantRecord whole = Detect(page, bytes, page.Length());
  for (uint32_t lines : {1u, 2u, 13u, 200u}) {
    const RorUzSlantRecord pieces = Detect(page, bytes, lines);
    EXPECT_EQ(std::memcmp(&pieces.Front, &whole.Front, sizeof whole.Front), 0) << lines;
    EXPECT_EQ(std::memcmp(&pieces.FrontCorners, &whole.FrontCorners, sizeof whole.FrontCorners), 0) << lines;
    EXPECT_EQ(std::memcmp(&pieces.FrontSlant, &whole.FrontSlant, sizeof whole.FrontSlant), 0) << lines;
  }
}

// The scanner marks every raw piece line-ordered; with one sample per pixel that is one plane.
TEST_F(SlantAndSize, GrayPiecesMarkedLineOrderedAreTheSameGray) {
  PageSpec spec;
  spec.xres = spec.yres = 100;
  spec.angleDegrees = -2.5;
  spec.document.kind = DocumentKind::Text;
  const PageGenerator page(spec);
  std::vector<uint8_t> bytes = page.RenderPage();
  const RorUzSlantRecord plain = Detect(page, bytes, 24);
  m_GrayOrder = kRorUzLineOrder;
  const RorUzSlantRecord marked = Detect(page, bytes, 24);
  ExpectMatches(marked.Front, marked.FrontCorners, marked.FrontSlant, page.Truth());
  EXPECT_EQ(std::memcmp(&marked.FrontCorners, &plain.FrontCorners, sizeof plain.FrontCorners), 0);
}

TEST_F(SlantAndSize, TwoSidedPageGivesBothSides) {
  PageSpec front;
  front.xres = front.yres = 100;
  front.angleDegrees = 2;
  PageSpec back = front;
  back.angleDegrees = -2;
  back.offsetXmm = 8;
  back.document.kind = DocumentKind::ShowThrough;
  const PageGenerator frontPage(front), backPage(back);
  ASSERT_EQ(frontPage.Length(), backPage.Length());
  std::vector<uint8_t> frontBytes = frontPage.RenderPage(), backBytes = backPage.RenderPage();
  const RorUzSlantRecord r = Detect(frontPage, frontBytes, 50, &backPage, &backBytes);
  ExpectMatches(r.Front, r.FrontCorners, r.FrontSlant, frontPage.Truth());
  ExpectMatches(r.BackRect, r.BackCorners, r.BackSlant, backPage.Truth());
}

// A sheet longer than the image (a window shorter than the sheet). Without the device's length its
// bottom is the image's last line. With it, the bottom lies that length below the top edge and
// parallel to it: the corners are the sheet's, beyond the image. A top edge away from where the
// device found the leading edge is no sheet's (a dark sheet's print): the device's measurement stands.
TEST_F(SlantAndSize, SheetRunningOffTheImageEndsAtTheBorderOrTheDevicesLength) {
  enum class Expect { Border, Sheet, Device };
  struct Case {
    const char* what;
    bool length;         // the device measured the sheet's length
    double topMovedBy;   // pixels between the device's leading edge and the sheet's top
    Expect expect;
  };
  const Case cases[] = {
      {"no length", false, 0, Expect::Border},
      {"the device's length", true, 0, Expect::Sheet},
      {"a top edge 4 mm below the device's", true, 16, Expect::Device},
  };
  PageSpec spec;
  spec.xres = spec.yres = 100;
  spec.angleDegrees = 1.5;
  spec.imageLength = 800;
  const PageGenerator page(spec);
  const PageTruth& t = page.Truth();
  ASSERT_GT(t.leftBottom.y, 800) << "the sheet does not run off the image";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = page.RenderPage();
    RorUzSlantRecord r = NewSlantRecord();
    const RorUzImageInfo start = StartBlock(page);
    ASSERT_EQ(detectSlant(&start, &r), kRorUzOk);
    const RorUzImageInfo whole = Describe(page, bytes, 0, page.Length());
    r.Phase = kSlantFirst;
    ASSERT_EQ(detectSlant(&whole, &r), kRorUzOk);
    if (c.length) {
      r.PaperLength = t.paperLength;
      r.Margins = RorUzMargins{.right = 0, .bottom = 0, .left = 0, .top = static_cast<int32_t>(t.top - c.topMovedBy)};
    }
    r.Phase = kSlantCompute;
    ASSERT_EQ(detectSlant(nullptr, &r), kRorUzOk);
    switch (c.expect) {
      case Expect::Border:
        ExpectNear(r.FrontCorners.leftTop, t.leftTop, 3, "left-top");
        ExpectNear(r.FrontCorners.rightTop, t.rightTop, 3, "right-top");
        EXPECT_EQ(r.FrontCorners.leftBottom.y, 800);
        EXPECT_EQ(r.Front.top + r.Front.height, 800);
        EXPECT_NEAR(AngleOf(r.FrontSlant), 1.5, 0.05);
        break;
      case Expect::Sheet:
        ExpectNear(r.FrontCorners.leftTop, t.leftTop, 3, "left-top");
        ExpectNear(r.FrontCorners.rightTop, t.rightTop, 3, "right-top");
        ExpectNear(r.FrontCorners.leftBottom, t.leftBottom, 3, "left-bottom");
        ExpectNear(r.FrontCorners.rightBottom, t.rightBottom, 3, "right-bottom");
        EXPECT_EQ(r.Front.top + r.Front.height, 800) << "the rectangle is cut to the image";
        EXPECT_NEAR(AngleOf(r.FrontSlant), 1.5, 0.05);
        break;
      case Expect::Device:
        EXPECT_EQ(r.Front.top, static_cast<int32_t>(t.top - c.topMovedBy));
        EXPECT_EQ(r.Front.height, static_cast<int32_t>(t.paperLength));
        EXPECT_EQ(r.FrontSlant.x, kSlantVectorLength);
        break;
    }
    r.Phase = kSlantRelease;
    EXPECT_EQ(detectSlant(nullptr, &r), kRorUzOk);
  }
}

TEST_F(SlantAndSize, EmptyBackingFallsBackOnTheDeviceOrFails) {
  PageSpec spec;
  spec.xres = spec.yres = 100;
  spec.offsetXmm = 500;  // the sheet is beside the image
  spec.imageLength = 300;
  const PageGenerator page(spec);
  std::vector<uint8_t> bytes = page.RenderPage();
  RorUzSlantRecord r = NewSlantRecord();
  const RorUzImageInfo start = StartBlock(page);
  ASSERT_EQ(detectSlant(&start, &r), kRorUzOk);
  const RorUzImageInfo whole = Describe(page, bytes, 0, page.Length());
  r.Phase = kSlantFirst;
  ASSERT_EQ(detectSlant(&whole, &r), kRorUzOk);
  r.Phase = kSlantCompute;
  EXPECT_EQ(detectSlant(nullptr, &r), kRorUzNoPaper);
  EXPECT_EQ(lastError(), kRorUzNoPaper);
  r.PaperLength = 250;
  r.Margins = RorUzMargins{.right = 20, .bottom = 0, .left = 30, .top = 10};
  ASSERT_EQ(detectSlant(nullptr, &r), kRorUzOk);
  EXPECT_EQ(r.Front.left, 30);
  EXPECT_EQ(r.Front.top, 10);
  EXPECT_EQ(r.Front.width, static_cast<int32_t>(page.Width()) - 50);
  EXPECT_EQ(r.Front.height, 250);
  EXPECT_EQ(r.FrontSlant.x, kSlantVectorLength);
  r.Phase = kSlantRelease;
  EXPECT_EQ(detectSlant(nullptr, &r), kRorUzOk);
}

// A cover printed as dark as the backing shows only its light print: the marks' white rings near
// its corners line up on a rectangle inside the sheet. Shorter than the device measured the sheet,
// that is no sheet, and the device's measurement stands; a sheet the finder sees whole, skewed,
// keeps its own corners against the same measurement.
TEST_F(SlantAndSize, EdgesInsideWhatTheDeviceMeasuredGiveWayToTheDevice) {
  struct Case {
    const char* what;
    DocumentKind kind;
    double skew;
    bool device;  // the device's measurement stands
  };
  for (const Case c : {Case{"dark cover", DocumentKind::Cover, 0, true}, Case{"text at 8 degrees", DocumentKind::Text, 8, false},
                       Case{"text upright", DocumentKind::Text, 0, false}}) {
    SCOPED_TRACE(c.what);
    PageSpec spec;
    spec.document.kind = c.kind;
    spec.marks = true;
    spec.number = 3;
    spec.paperWidthMm = 148;
    spec.paperLengthMm = 210;
    spec.offsetXmm = 30;
    spec.angleDegrees = c.skew;
    spec.xres = spec.yres = 100;
    const PageGenerator page(spec);
    const PageTruth& t = page.Truth();
    std::vector<uint8_t> bytes = page.RenderPage();
    RorUzSlantRecord r = NewSlantRecord();
    const RorUzImageInfo start = StartBlock(page);
    ASSERT_EQ(detectSlant(&start, &r), kRorUzOk);
    const RorUzImageInfo whole = Describe(page, bytes, 0, page.Length());
    r.Phase = kSlantFirst;
    ASSERT_EQ(detectSlant(&whole, &r), kRorUzOk);
    r.PaperLength = t.paperLength;
    r.Margins = RorUzMargins{.right = 0, .bottom = 0, .left = 0, .top = t.top};
    r.Phase = kSlantCompute;
    ASSERT_EQ(detectSlant(nullptr, &r), kRorUzOk);
    if (c.device) {
      EXPECT_EQ(r.Front.top, t.top);
      EXPECT_EQ(r.Front.height, static_cast<int32_t>(t.paperLength));
      EXPECT_EQ(r.Front.width, static_cast<int32_t>(page.Width()));
      EXPECT_EQ(r.FrontSlant.x, kSlantVectorLength);
    } else {
      ExpectMatches(r.Front, r.FrontCorners, r.FrontSlant, t);
    }
    r.Phase = kSlantRelease;
    EXPECT_EQ(detectSlant(nullptr, &r), kRorUzOk);
  }
}

}  // namespace
