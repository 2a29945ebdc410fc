// The page generator renders a line row-wise (the sheet's span found once per line, only its edge
// and hole pixels blended): every pixel as the documented rule gives it, pixel by pixel, for
// upright and turned sheets, near the image's edges and past them; and its noise stays in range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "simulator/pages/PageGenerator.h"

namespace {

using namespace m470sim::pages;

// The rule, one pixel at a time: sample the sheet at the pixel's centre, weighted by a one-pixel
// ramp across each edge, over the backing (noise 0).
std::vector<uint8_t> ByTheRule(const PageSpec& s, const Sheet& sheet, uint32_t width, uint32_t length) {
  const double px = s.xres / 25.4, py = s.yres / 25.4;
  const double a = s.angleDegrees * M_PI / 180.0, c = std::cos(a), sn = std::sin(a);
  const double hw = s.paperWidthMm / 2, hl = s.paperLengthMm / 2;
  const double cx = s.offsetXmm + hw, cy = s.offsetYmm + hl;
  std::vector<uint8_t> out(size_t{3} * width * length);
  for (uint32_t y = 0; y < length; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const double dx = (x + 0.5) / px - cx, dy = (y + 0.5) / py - cy;
      const double u = dx * c + dy * sn, v = -dx * sn + dy * c;
      const double ramp = std::clamp(0.5 + (hw - std::fabs(u)) * px, 0.0, 1.0) *
                          std::clamp(0.5 + (hl - std::fabs(v)) * py, 0.0, 1.0);
      int rgb[3] = {s.backing.r, s.backing.g, s.backing.b};
      if (ramp > 0) {
        const auto sx = std::clamp<int64_t>(static_cast<int64_t>(std::floor((u + hw) * px)), 0, sheet.width - 1);
        const auto sy = std::clamp<int64_t>(static_cast<int64_t>(std::floor((v + hl) * py)), 0, sheet.length - 1);
        const uint8_t* q = sheet.rgba.data() + 4 * (sy * sheet.width + sx);
        const double k = ramp * q[3] / 255.0;
        for (int i = 0; i < 3; ++i) rgb[i] += static_cast<int>(std::lround((q[i] - rgb[i]) * k));
      }
      for (int i = 0; i < 3; ++i) out[3 * (size_t{y} * width + x) + i] = static_cast<uint8_t>(rgb[i]);
    }
  }
  return out;
}

TEST(PageRows, EveryPixelIsAsTheRuleGivesIt) {
  struct Case {
    const char* what;
    double degrees, offsetX, offsetY;
    uint32_t imageWidth;
  };
  const Case cases[] = {
      {"upright", 0, 5.3, 7.1, 0},
      {"turned clockwise", 7.5, 30, 20, 0},
      {"turned anticlockwise", -12, 30, 25, 0},
      {"cut by the image's right edge", 3, 120, 10, 400},
      {"reaching out past the left edge", -4, -8, 10, 0},
      {"at the largest angle", 45, 60, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageSpec spec;
    spec.document.kind = DocumentKind::PunchHoles;  // holes: the blend of a cover byte below 255
    spec.paperWidthMm = 100;
    spec.paperLengthMm = 140;
    spec.xres = 75;
    spec.yres = 60;
    spec.angleDegrees = c.degrees;
    spec.offsetXmm = c.offsetX;
    spec.offsetYmm = c.offsetY;
    spec.imageWidth = c.imageWidth;
    spec.noise = 0;
    spec.format = PixelFormat::Rgb8;
    const PageGenerator page(spec);
    const Sheet sheet = DrawSheet(spec.document, page.Truth().paperWidth, page.Truth().paperLength, spec.xres,
                                  spec.yres, spec.seed);
    const std::vector<uint8_t> rendered = page.RenderPage();
    const std::vector<uint8_t> expected = ByTheRule(spec, sheet, page.Width(), page.Length());
    ASSERT_EQ(rendered.size(), expected.size());
    size_t differ = 0;
    for (size_t i = 0; i < rendered.size(); ++i) differ += rendered[i] != expected[i];
    EXPECT_EQ(differ, 0u);
  }
}

TEST(PageRows, NoiseStaysWithinItsStepAndIsTheSameForAPixelsSamples) {
  PageSpec spec;
  spec.document.kind = DocumentKind::Blank;
  spec.document.specks = 0;
  spec.xres = spec.yres = 50;
  spec.noise = 3;
  spec.format = PixelFormat::Rgb8;
  spec.backing = {100, 150, 200};
  const PageGenerator page(spec);
  const std::vector<uint8_t> bytes = page.RenderPage();
  // The first line lies above the sheet: backing and noise only.
  std::vector<int> seen(7, 0);
  for (uint32_t x = 0; x < page.Width(); ++x) {
    const int n = bytes[3 * x] - 100;
    ASSERT_GE(n, -3);
    ASSERT_LE(n, 3);
    EXPECT_EQ(bytes[3 * x + 1] - 150, n);
    EXPECT_EQ(bytes[3 * x + 2] - 200, n);
    ++seen[n + 3];
  }
  // Every step shows up across a line of 425 pixels.
  for (int count : seen) EXPECT_GT(count, 0);
}

}  // namespace
