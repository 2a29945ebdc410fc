// The slant-and-size wrappers as the device filter drives them, on generated sheets.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/TestSysroot.h"
#include "tests/virtualscan/ImageLibraryFixture.h"
#include "virtualscan/imagelib/DetectSlantAndSize.h"

namespace {

using imagelibtest::PageGenerator;
using imagelibtest::PageInfo;
using imagelibtest::PieceOf;
using m470sim::pages::PageSpec;
using m470sim::pages::PointF;

constexpr uint32_t kUnit = 1200;

PageSpec Sheet(uint32_t dpi, double degrees) {
  PageSpec spec;
  spec.xres = spec.yres = dpi;
  spec.angleDegrees = degrees;
  spec.offsetXmm = 5;
  return spec;
}

void ExpectScaled(const RorUzPoint& found, const PointF& truth, double scale, const char* name) {
  EXPECT_NEAR(found.x, truth.x * scale, 3 * scale) << name;
  EXPECT_NEAR(found.y, truth.y * scale, 3 * scale) << name;
}

class SlantWrapper : public ::testing::Test {
 protected:
  void SetUp() override { m_Sysroot.InstallStage(); }

  // Init, then the page in pieces of `lines` (first, middle..., last), as the one-sided chain does.
  static void Feed(COxaDetectSlantAndSize& d, const PageGenerator& page, const std::vector<uint8_t>& bytes,
                   uint32_t lines) {
    const uint32_t centre = page.Width() / 2, seven = page.Spec().xres * 70 / 254;
    ASSERT_TRUE(d.Init(PageInfo(page, page.Length()), RorUzPoint{int32_t(centre - seven), 0},
                       RorUzPoint{int32_t(centre + seven), 0}));
    for (uint32_t y = 0; y < page.Length(); y += lines) {
      const uint32_t n = std::min(lines, page.Length() - y);
      auto piece = PieceOf(page, bytes, y, n);
      ASSERT_TRUE(y == 0 ? d.FirstPiece(*piece) : y + n == page.Length() ? d.LastPiece(*piece) : d.MiddlePiece(*piece));
    }
  }

  m470test::TestSysroot m_Sysroot;
};

struct ScaleCase {
  uint32_t dpi;
  double degrees;
};

// 250 dpi does not divide the unit: scaled by the quotient 4 the corners would be 17 % short.
TEST_F(SlantWrapper, ResultsAreScaledToTheUnitExactly) {
  for (const ScaleCase& c : {ScaleCase{150, 6}, ScaleCase{250, -4}}) {
    SCOPED_TRACE(c.dpi);
    const PageGenerator page(Sheet(c.dpi, c.degrees));
    const std::vector<uint8_t> bytes = page.RenderPage();
    COxaDetectSlantAndSize d;
    Feed(d, page, bytes, 60);
    const double scale = double(kUnit) / c.dpi;
    RorUzPoint lt, rt, lb, rb, slant;
    ASSERT_TRUE(d.GetFourPointResult(lt, rt, lb, rb, slant, kUnit, DetectPaperSize{0, 0}, nullptr));
    const auto& t = page.Truth();
    ExpectScaled(lt, t.leftTop, scale, "left-top");
    ExpectScaled(rt, t.rightTop, scale, "right-top");
    ExpectScaled(lb, t.leftBottom, scale, "left-bottom");
    ExpectScaled(rb, t.rightBottom, scale, "right-bottom");
    EXPECT_NEAR(std::atan2(slant.y, slant.x) * 180 / M_PI, c.degrees, 0.05);
    EXPECT_EQ(lt.x, static_cast<int32_t>(int64_t{d.Record().FrontCorners.leftTop.x} * kUnit / c.dpi));
    int32_t left, top, width, length;
    ASSERT_TRUE(d.GetAutoSizeResult(left, top, width, length, kUnit, DetectPaperSize{0, 0}, nullptr));
    // Two pixels, and the scaled value's rounding towards zero.
    EXPECT_NEAR(left, t.left * scale, 2 * scale + 1);
    EXPECT_NEAR(top, t.top * scale, 2 * scale + 1);
    EXPECT_NEAR(width, t.width * scale, 2 * scale + 1);
    EXPECT_NEAR(length, t.height * scale, 2 * scale + 1);
  }
}

// The filter holds margins as left, right, top, bottom; the record names them; the result is computed once.
TEST_F(SlantWrapper, MarginsGoInByNameAndTheResultIsComputedOnce) {
  const PageGenerator page(Sheet(100, 2));
  const std::vector<uint8_t> bytes = page.RenderPage();
  COxaDetectSlantAndSize d;
  Feed(d, page, bytes, 100);
  const DetectMargins margins{.left = 11, .right = 22, .top = 33, .bottom = 44};
  int32_t left, top, width, length;
  ASSERT_TRUE(d.GetAutoSizeResult(left, top, width, length, 0, DetectPaperSize{0, 1234}, &margins));
  const RorUzSlantRecord& r = d.Record();
  EXPECT_EQ(r.Margins.left, 11);
  EXPECT_EQ(r.Margins.right, 22);
  EXPECT_EQ(r.Margins.top, 33);
  EXPECT_EQ(r.Margins.bottom, 44);
  EXPECT_EQ(r.PaperLength, 1234u);
  EXPECT_EQ(r.Phase, uint32_t{kSlantCompute});
  const DetectMargins other{.left = 1, .right = 2, .top = 3, .bottom = 4};
  RorUzPoint lt, rt, lb, rb, slant;
  ASSERT_TRUE(d.GetFourPointResult(lt, rt, lb, rb, slant, 0, DetectPaperSize{0, 99}, &other));
  EXPECT_EQ(r.Margins.left, 11);
  EXPECT_EQ(r.PaperLength, 1234u);
  EXPECT_EQ(lt.x, r.FrontCorners.leftTop.x);
  // The one-sided detector has no back side.
  EXPECT_FALSE(d.GetAutoSizeBackSideResult(left, top, width, length, 0, DetectPaperSize{0, 0}, nullptr));
}

// The side that reads the sheet later (the back for a positive front/back offset) loses its first
// offset lines from its page: it is measured without them, so its results lie on its page.
TEST_F(SlantWrapper, TwoSidedFormAnswersBothSides) {
  PageSpec frontSpec = Sheet(100, 3), backSpec = Sheet(100, -1.5);
  frontSpec.imageLength = backSpec.imageLength = 1300;  // both sides of one sheet have the same lines
  const PageGenerator front(frontSpec), back(backSpec);
  const std::vector<uint8_t> frontBytes = front.RenderPage(), backBytes = back.RenderPage();
  for (const int32_t offset : {0, 12, -12}) {
    SCOPED_TRACE(offset);
    const PointF frontUp{0, offset < 0 ? double(-offset) : 0}, backUp{0, offset > 0 ? double(offset) : 0};
    COxaDetectSlantAndSizeWithDuplex d;
    d.SetFrontBackOffset(offset);
    ASSERT_TRUE(
        d.Init(PageInfo(front, front.Length()), RorUzPoint{int32_t(front.Width() / 2), 0}, RorUzPoint{-1, -1}));
    for (uint32_t y = 0; y < front.Length(); y += 80) {
      const uint32_t n = std::min(80u, front.Length() - y);
      auto f = PieceOf(front, frontBytes, y, n);
      auto b = PieceOf(back, backBytes, y, n);
      const bool fed = y == 0 ? d.FirstPiece(*f, *b) : y + n == front.Length() ? d.LastPiece(*f, *b)
                                                                                : d.MiddlePiece(*f, *b);
      ASSERT_TRUE(fed);
    }
    const auto less = [](PointF p, PointF by) { return PointF{p.x - by.x, p.y - by.y}; };
    RorUzPoint lt, rt, lb, rb, slant;
    ASSERT_TRUE(d.GetFourPointResult(lt, rt, lb, rb, slant, 0, DetectPaperSize{0, 0}, nullptr));
    ExpectScaled(lt, less(front.Truth().leftTop, frontUp), 1, "front left-top");
    EXPECT_NEAR(std::atan2(slant.y, slant.x) * 180 / M_PI, 3, 0.05);
    ASSERT_TRUE(d.GetFourPointAndSlantBackSideResult(lt, rt, lb, rb, slant, 0, DetectPaperSize{0, 0}, nullptr));
    ExpectScaled(lt, less(back.Truth().leftTop, backUp), 1, "back left-top");
    ExpectScaled(rb, less(back.Truth().rightBottom, backUp), 1, "back right-bottom");
    EXPECT_NEAR(std::atan2(slant.y, slant.x) * 180 / M_PI, -1.5, 0.05);
    int32_t left, top, width, length;
    ASSERT_TRUE(d.GetAutoSizeBackSideResult(left, top, width, length, 0, DetectPaperSize{0, 0}, nullptr));
    EXPECT_NEAR(width, back.Truth().width, 2);
    EXPECT_EQ(d.Record().Back, nullptr);  // no descriptor address outlives its call
  }
}

TEST_F(SlantWrapper, EmptyPiecesSucceedWithoutTheLibrary) {
  COxaDetectSlantAndSize d;
  COxaImageRaster empty;
  EXPECT_TRUE(d.FirstPiece(empty));  // not even bound yet
  EXPECT_TRUE(d.LastPiece(empty));
  COxaDetectSlantAndSizeWithDuplex duplex;
  EXPECT_TRUE(duplex.MiddlePiece(empty, empty));
}

}  // namespace
