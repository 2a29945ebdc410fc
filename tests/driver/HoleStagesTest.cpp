// The punch-hole stage and the outline mask through the driver's stages and wrappers, with the
// libraries of the staged install tree, on the simulator's punched sheets.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "driver/filter/MultiScanList.h"
#include "driver/imagelibs/ImgDeleteHole.h"
#include "driver/pipeline/PipelineStages.h"
#include "simulator/pages/PageGenerator.h"
#include "tests/driver/PipelineTestSupport.h"
#include "tests/support/ThrownCode.h"

namespace {

using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using pipelinetest::PipelineFixture;

// An image that counts its deletions.
int g_Deleted = 0;
class CountedImage : public CImageInfo {
 public:
  using CImageInfo::CImageInfo;
  ~CountedImage() override { ++g_Deleted; }
};

std::unique_ptr<CImageInfo> PageImage(const PageGenerator& page, const std::vector<uint8_t>& bytes) {
  auto image = std::make_unique<CImageInfo>(int32_t(page.Width()), int32_t(page.Length()), 8, 1, 0);
  for (uint32_t y = 0; y < page.Length(); ++y) {
    std::copy_n(bytes.data() + size_t(y) * page.Width(), page.Width(), image->GetPtr() + size_t(y) * image->LinePitch());
  }
  image->SetResolution(int32_t(page.Spec().xres), int32_t(page.Spec().yres));
  return image;
}

uint8_t At(const CImageInfo& image, double x, double y) {
  return image.GetPtr()[int64_t(y) * image.LinePitch() + int64_t(x)];
}

// The 100-dpi 1-bit image of a page: a set bit where the page is darker than 128 (the backing).
std::unique_ptr<CImageInfo> ExtraImage(const CImageInfo& page) {
  const int32_t w = page.Width() / 3, h = page.Height() / 3;
  auto extra = std::make_unique<CImageInfo>(w, h, 1, 1, 0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (At(page, 3 * x + 1, 3 * y + 1) < 128) extra->GetPtr()[y * extra->LinePitch() + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  extra->SetResolution(100, 100);
  extra->SetWhiteIsZero(true);
  // SetWhiteIsZero turned the bits: set them back to the image's meaning.
  extra->Invert();
  return extra;
}

class HoleStagesTest : public ::testing::Test, public PipelineFixture {
 protected:
  HoleStagesTest() {
    spec.document.kind = DocumentKind::PunchHoles;
    spec.offsetXmm = 8.0;
  }
  // Hole centres, 12 mm from the left edge and 40 mm about the middle (upright sheet).
  std::array<std::array<double, 2>, 2> Holes() const {
    const double mm = spec.xres / 25.4;
    const double x = (spec.offsetXmm + 12.0) * mm, y = (spec.offsetYmm + spec.paperLengthMm / 2) * mm;
    return {{{x, y - 40 * mm}, {x, y + 40 * mm}}};
  }
  PageSpec spec;
};

TEST_F(HoleStagesTest, APageAloneHasItsHolesFilled) {
  const PageGenerator page(spec);
  const auto bytes = page.RenderPage();
  tip.ScannerState2 = SS2_DELETE_HOLE | SS2_DELETE_HOLE_ALONE;
  for (bool extended : {false, true}) {
    tip.ScannerState = extended ? (tip.ScannerState | SS_FIXED_MODE) : (tip.ScannerState & ~SS_FIXED_MODE);
    auto image = driver.FltDeleteHole(PageImage(page, bytes), &tip, nullptr);
    ASSERT_TRUE(image);
    for (const auto& c : Holes()) EXPECT_GT(At(*image, c[0], c[1]), 200) << extended;
  }
  // Without the stage's bit nothing happens.
  tip.ScannerState2 = 0;
  auto image = driver.FltDeleteHole(PageImage(page, bytes), &tip, nullptr);
  EXPECT_LT(At(*image, Holes()[0][0], Holes()[0][1]), 100);
}

// The pair: the other side shows the holes (mirrored) but not a black dot printed on this side,
// which the page alone would take for a hole.
TEST_F(HoleStagesTest, ThePairFillsOnlyHolesTheOtherSideShowsToo) {
  const PageGenerator page(spec);
  const auto bytes = page.RenderPage();
  auto withDot = PageImage(page, bytes);
  const double mm = spec.xres / 25.4;
  const double dotX = (spec.offsetXmm + 12.0) * mm, dotY = (spec.offsetYmm + spec.paperLengthMm / 2) * mm;
  for (int y = int(dotY - 3 * mm); y <= int(dotY + 3 * mm); ++y) {
    for (int x = int(dotX - 3 * mm); x <= int(dotX + 3 * mm); ++x) {
      if (std::hypot(x + 0.5 - dotX, y + 0.5 - dotY) <= 3 * mm) withDot->GetPtr()[y * withDot->LinePitch() + x] = 25;
    }
  }
  // The other side: the same sheet seen from behind.
  auto other = PageImage(page, bytes);
  other->Mirror();
  {
    CImageInfo alone(*withDot);
    auto copy = alone.CreateCompatible();
    std::memcpy(copy->GetPtr(), withDot->GetPtr(), withDot->GetSize());
    CImgDeleteHole hole;
    ASSERT_EQ(hole.DeleteHole(*copy), 0);
    EXPECT_GT(At(*copy, dotX, dotY), 200) << "the page alone takes the dot for a hole";
  }
  auto mask = ExtraImage(*withDot);
  CImgDeleteHole hole;
  ASSERT_EQ(hole.DeleteHoleWithPair(*withDot, *other, *mask), 0);
  for (const auto& c : Holes()) EXPECT_GT(At(*withDot, c[0], c[1]), 200);
  EXPECT_EQ(At(*withDot, dotX, dotY), 25);
  // The mask must be one bit.
  EXPECT_EQ(hole.DeleteHoleWithPair(*withDot, *other, *other), -1);
  EXPECT_EQ(hole.Process(*withDot, *other), -1);
}

// The stage with the multi-scan list's images of tag 1891: both sides give the pair, one alone
// the single confirmation.
TEST_F(HoleStagesTest, TheStageTakesTheExtraImagesOfItsTag) {
  const PageGenerator page(spec);
  const auto bytes = page.RenderPage();
  tip.ScannerState2 = SS2_DELETE_HOLE;
  CMultiScanList list;
  CImgDeleteHole request;
  list.Register(request);
  {
    auto probe = PageImage(page, bytes);
    list.SetImagesByTag(1891, ExtraImage(*probe), nullptr);
  }
  auto image = driver.FltDeleteHole(PageImage(page, bytes), &tip, &list);
  ASSERT_TRUE(image);
  for (const auto& c : Holes()) EXPECT_GT(At(*image, c[0], c[1]), 200);
  // Without any image of the tag the page stays.
  CMultiScanList empty;
  image = driver.FltDeleteHole(PageImage(page, bytes), &tip, &empty);
  EXPECT_LT(At(*image, Holes()[0][0], Holes()[0][1]), 100);
}

// A code of the hole library leaves the page pass; the page it held is deleted once.
TEST_F(HoleStagesTest, ALibraryCodeLeavingTheStageDeletesThePageOnce) {
  tip.ScannerState2 = SS2_DELETE_HOLE | SS2_DELETE_HOLE_ALONE;
  tip.ScannerState |= SS_GAMMA_OFF | SS_SHADING_OFF;
  tip.ImageWidth = 64;
  tip.ImageLength = 8;
  // 16-bit data, which the library does not take.
  g_Deleted = 0;
  auto page = std::make_unique<CountedImage>(64, 8, 16, 1, 0);
  page->SetResolution(300, 300);
  driver.BeginFilterProcess(&tip);
  EXPECT_EQ(m470test::ThrownCode([&] { driver.PageFilterProcess(std::move(page), &tip, nullptr, nullptr); }), -4433);
  EXPECT_EQ(g_Deleted, 1);
  driver.EndFilterProcess();
}

// The mask: outside the sheet's outline white, the sheet untouched.
TEST_F(HoleStagesTest, TheMaskWhitensTheBackingAndLeavesTheSheet) {
  spec.document.kind = DocumentKind::Text;
  spec.angleDegrees = 4.0;
  spec.paperWidthMm = 150;
  spec.paperLengthMm = 200;
  spec.offsetXmm = 20;
  spec.offsetYmm = 15;
  spec.xres = spec.yres = 150;
  const PageGenerator page(spec);
  const auto bytes = page.RenderPage();
  tip.CropDetect = 1;
  auto image = driver.FltMask(PageImage(page, bytes), &tip, kPageFlags, nullptr);
  ASSERT_TRUE(image);
  const auto& t = page.Truth();
  // Signed distance inside the sheet's quadrilateral (positive inside).
  const std::array<m470sim::pages::PointF, 4> poly = {t.leftTop, t.rightTop, t.rightBottom, t.leftBottom};
  auto inside = [&](double x, double y) {
    double d = 1e9;
    for (int i = 0; i < 4; ++i) {
      const auto& a = poly[i];
      const auto& b = poly[(i + 1) % 4];
      const double ex = b.x - a.x, ey = b.y - a.y, len = std::hypot(ex, ey);
      d = std::min(d, (ex * (y - a.y) - ey * (x - a.x)) / len);
    }
    return d;
  };
  int64_t outside = 0, kept = 0;
  for (uint32_t y = 0; y < page.Length(); ++y) {
    for (uint32_t x = 0; x < page.Width(); ++x) {
      const double d = inside(x + 0.5, y + 0.5);
      const uint8_t v = image->GetPtr()[int64_t(y) * image->LinePitch() + x];
      if (d < -2) {
        ASSERT_EQ(v, 255) << x << "," << y;
        ++outside;
      } else if (d > 2) {
        ASSERT_EQ(v, bytes[size_t(y) * page.Width() + x]) << x << "," << y;
        ++kept;
      }
    }
  }
  EXPECT_GT(outside, 0);
  EXPECT_GT(kept, 0);
  // Without CropDetect, or on a band, nothing happens.
  tip.CropDetect = 0;
  image = driver.FltMask(PageImage(page, bytes), &tip, kPageFlags, nullptr);
  EXPECT_EQ(image->GetPtr()[0], bytes[0]);
}

}  // namespace
