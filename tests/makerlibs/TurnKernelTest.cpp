// The sheet turn's line kernels give the plain pixel-by-pixel form's bytes: on turned pages of the
// page generator (straightened by their true corners, as the rotation library does, at angles that
// step through the source lines slowly and fast, at equal and unequal resolutions) and on small
// random rasters of odd widths under frames that reach past every edge, in every depth.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "makerlibs/pagegeometry/Turn.h"
#include "simulator/pages/PageGenerator.h"

namespace {

using pagegeometry::Frame;
using pagegeometry::kPlanarColour;
using pagegeometry::Raster;

struct Image {
  std::vector<uint8_t> bytes;
  Raster raster;
};

// A w x h raster of `bits` with its pitch padded by `pad` bytes, filled from `random` (or 0x5A).
Image MakeImage(int32_t w, int32_t h, int32_t bits, int32_t pad, std::mt19937* random) {
  Image image;
  const int64_t pixelBytes = bits == 1 ? (w + 7) / 8 : bits == 24 ? 3 * int64_t{w} : w;
  const int64_t pitch = pixelBytes + pad;
  image.bytes.assign(static_cast<size_t>(pitch * h * (bits == kPlanarColour ? 3 : 1)), 0x5A);
  if (random) {
    for (uint8_t& b : image.bytes) {
      const uint32_t r = (*random)() % 8;
      b = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>((*random)());
    }
  }
  image.raster = {.data = image.bytes.data(), .pitch = pitch, .width = w, .height = h, .bits = bits};
  return image;
}

// Both forms into destinations that start alike (the kernels keep what lies outside the source),
// of the source's depth unless another is named (colour side by side and in planes mix).
void ExpectSameTurn(const Raster& source, int32_t dw, int32_t dh, const Frame& frame, const std::string& what,
                    int32_t destinationBits = 0) {
  const int32_t bits = destinationBits ? destinationBits : source.bits;
  Image plain = MakeImage(dw, dh, bits, 1, nullptr), kernel = MakeImage(dw, dh, bits, 1, nullptr);
  ASSERT_TRUE(pagegeometry::ResamplePlain(source, plain.raster, frame, 0, 0, dw, dh)) << what;
  ASSERT_TRUE(pagegeometry::Resample(source, kernel.raster, frame, 0, 0, dw, dh)) << what;
  ASSERT_EQ(kernel.bytes, plain.bytes) << what;
  // A window inside the destination, starting at an odd column and line.
  Image plainPart = MakeImage(dw, dh, bits, 1, nullptr), kernelPart = MakeImage(dw, dh, bits, 1, nullptr);
  ASSERT_TRUE(pagegeometry::ResamplePlain(source, plainPart.raster, frame, 3, 1, dw - 2, dh));
  ASSERT_TRUE(pagegeometry::Resample(source, kernelPart.raster, frame, 3, 1, dw - 2, dh));
  ASSERT_EQ(kernelPart.bytes, plainPart.bytes) << what << ", window";
  // Filling around the sheet: a destination that starts with other bytes comes out as the plain
  // form's over one cleared to the fill first, its pitch's padding too.
  for (const auto& [x0, y0, x1] : {std::tuple{0, 0, dw}, std::tuple{3, 1, dw - 2}}) {
    Image cleared = MakeImage(dw, dh, bits, 1, nullptr), filled = MakeImage(dw, dh, bits, 1, nullptr);
    std::fill(cleared.bytes.begin(), cleared.bytes.end(), uint8_t{0xFF});
    ASSERT_TRUE(pagegeometry::ResamplePlain(source, cleared.raster, frame, x0, y0, x1, dh));
    ASSERT_TRUE(pagegeometry::ResampleOnto(source, filled.raster, frame, x0, y0, x1, dh, 0xFF));
    ASSERT_EQ(filled.bytes, cleared.bytes) << what << ", filled from column " << x0;
  }
}

TEST(TurnKernel, EqualsThePlainFormOnRandomRastersOfOddWidths) {
  std::mt19937 random(470);
  std::uniform_real_distribution<double> degrees(-12, 12), scale(0.7, 1.4), shift(-9, 9);
  for (const int32_t bits : {1, 8, 24, kPlanarColour}) {
    for (int32_t width = 1; width <= 41; width += 2) {
      for (int trial = 0; trial < 6; ++trial) {
        const int32_t height = 1 + static_cast<int32_t>(random() % 23);
        Image source = MakeImage(width, height, bits, static_cast<int32_t>(random() % 5), &random);
        // Turns about a point near the middle that land off centre, so that every edge is crossed;
        // straight frames too, whose steps are 0 in one direction.
        Frame frame = pagegeometry::TurnAbout({width / 2.0 + shift(random), height / 2.0 + shift(random)},
                                              {width / 2.0, height / 2.0}, trial == 0 ? 0.0 : degrees(random));
        if (trial == 1) frame.origin.x = -2.5;
        if (trial >= 4) {
          const double s = scale(random);
          frame.along = {frame.along.x * s, frame.along.y * s};
          frame.down = {frame.down.x * s, frame.down.y * s};
        }
        const int32_t dw = width + 7, dh = height + 5;
        ExpectSameTurn(source.raster, dw, dh, frame,
                       "bits " + std::to_string(bits) + ", width " + std::to_string(width) + ", trial " +
                           std::to_string(trial));
      }
    }
  }
}

// Colour side by side turned into planes and back: the kernels write each sample to its own
// plane, or read each from its own.
TEST(TurnKernel, EqualsThePlainFormBetweenColourSideBySideAndInPlanes) {
  std::mt19937 random(471);
  std::uniform_real_distribution<double> degrees(-12, 12), shift(-9, 9);
  const int32_t pairs[][2] = {{24, kPlanarColour}, {kPlanarColour, 24}};
  for (const auto& pair : pairs) {
    for (int32_t width = 9; width <= 61; width += 4) {
      const int32_t height = 3 + static_cast<int32_t>(random() % 29);
      Image source = MakeImage(width, height, pair[0], static_cast<int32_t>(random() % 5), &random);
      const Frame frame = pagegeometry::TurnAbout({width / 2.0 + shift(random), height / 2.0 + shift(random)},
                                                  {width / 2.0, height / 2.0}, degrees(random));
      ExpectSameTurn(source.raster, width + 7, height + 5, frame,
                     "bits " + std::to_string(pair[0]) + " to " + std::to_string(pair[1]) + ", width " +
                         std::to_string(width),
                     pair[1]);
    }
  }
}

struct PageCase {
  const char* name;
  m470sim::pages::PixelFormat format;
  int32_t bits;
  double angle;
  uint32_t xres = 100, yres = 100;
};

TEST(TurnKernel, EqualsThePlainFormOnATurnedArticle) {
  using m470sim::pages::PixelFormat;
  const PageCase cases[] = {
      {"gray at 4 degrees", PixelFormat::Gray8, 8, 4},
      {"colour at -7 degrees", PixelFormat::Rgb8, 24, -7},
      {"colour in planes at 2 degrees", PixelFormat::Rgb8LineOrder, kPlanarColour, 2},
      {"1 bit at 9 degrees", PixelFormat::Gray8, 1, 9},
      // A few degrees, as a sheet comes through the feeder: the runs along a line step down a
      // source line now and then, up or down, and a steeper turn steps more often than a window
      // of sixteen pixels spans.
      {"colour at 0.4 degrees", PixelFormat::Rgb8, 24, 0.4},
      {"colour at -1.5 degrees", PixelFormat::Rgb8, 24, -1.5},
      {"colour at 3.3 degrees", PixelFormat::Rgb8, 24, 3.3},
      {"colour at -4.5 degrees", PixelFormat::Rgb8, 24, -4.5},
      {"gray at -0.7 degrees", PixelFormat::Gray8, 8, -0.7},
      {"gray at 2.5 degrees", PixelFormat::Gray8, 8, 2.5},
      {"gray at -8 degrees", PixelFormat::Gray8, 8, -8},
      // Another resolution across than down: the steps along a line are not a pixel long.
      {"colour at 2 degrees, 150 x 100 dpi", PixelFormat::Rgb8, 24, 2, 150, 100},
      {"colour at -1 degree, 100 x 200 dpi", PixelFormat::Rgb8, 24, -1, 100, 200},
      {"gray at 1.2 degrees, 100 x 150 dpi", PixelFormat::Gray8, 8, 1.2, 100, 150},
  };
  for (const PageCase& c : cases) {
    m470sim::pages::PageSpec spec;
    spec.document.kind = m470sim::pages::DocumentKind::Article;
    spec.xres = c.xres;
    spec.yres = c.yres;
    spec.angleDegrees = c.angle;
    spec.imageWidth = 1001;  // an odd width
    spec.offsetXmm = 25;
    spec.offsetYmm = 20;
    spec.format = c.format;
    spec.inkTruth = false;
    const m470sim::pages::PageGenerator generator(spec);
    std::vector<uint8_t> bytes = generator.RenderPage();
    const auto width = static_cast<int32_t>(generator.Width()), height = static_cast<int32_t>(generator.Length());
    Raster source{.data = bytes.data(), .pitch = generator.LineBytes(), .width = width, .height = height, .bits = c.bits};
    std::vector<uint8_t> packed;
    if (c.bits == 1) {
      // Dark pixels set, eight to a byte.
      source.pitch = (width + 7) / 8;
      packed.assign(static_cast<size_t>(source.pitch * height), 0);
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          if (bytes[size_t(y) * generator.LineBytes() + x] < 128) packed[size_t(y) * source.pitch + x / 8] |= 0x80 >> (x % 8);
        }
      }
      source.data = packed.data();
    } else if (c.bits == kPlanarColour) {
      source.pitch = width;
    }
    const auto& t = generator.Truth();
    pagegeometry::Quad quad;
    const m470sim::pages::PointF corners[4] = {t.leftTop, t.rightTop, t.leftBottom, t.rightBottom};
    for (int i = 0; i < 4; ++i) quad.p[i] = {corners[i].x, corners[i].y};
    const pagegeometry::Sheet sheet = pagegeometry::UprightSheet(quad, spec.xres, spec.yres);
    // The destination wider and longer than the sheet, as a page of the window's size is.
    ExpectSameTurn(source, sheet.width + 13, sheet.height + 9, sheet.frame, c.name);
  }
}

}  // namespace
