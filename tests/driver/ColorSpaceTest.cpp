// Colour-space conversion through the re-created dialog library from the stage, and the -4538 of
// a missing library or export.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "driver/core/ColorSpace.h"
#include "tests/driver/MakerLibraryFixture.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/ThrownCode.h"
#include "tests/support/TestFixtures.h"

namespace {

using m470test::ThrownCode;

// Checks DialogColorLibrary, which converts between packed RGB, red in the lowest byte, and hue,
// saturation and value. The conversion needs the dialog library in place, so the tests of results
// install the stage first, and the last two leave the library out or put one without the needed
// exports there. Exact round trips are expected for the table and for pure hues, and a small error
// for colours in general.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

struct ColorCase {
  const char* name;
  uint32_t colour;
  int32_t hue, saturation, value;
};

// Hue is in degrees, saturation and value run from 0 to 255. PaleBlue has 255 as its largest
// channel and 200 as its smallest: (255 - 200) x 255 / 255 = 55. Colours without saturation have
// no hue of their own and report 0.
constexpr ColorCase kColors[] = {
    {.name = "Red", .colour = Rgb(255, 0, 0), .hue = 0, .saturation = 255, .value = 255},
    {.name = "Orange", .colour = Rgb(255, 128, 0), .hue = 30, .saturation = 255, .value = 255},
    {.name = "Yellow", .colour = Rgb(255, 255, 0), .hue = 60, .saturation = 255, .value = 255},
    {.name = "Green", .colour = Rgb(0, 255, 0), .hue = 120, .saturation = 255, .value = 255},
    {.name = "Cyan", .colour = Rgb(0, 255, 255), .hue = 180, .saturation = 255, .value = 255},
    {.name = "Blue", .colour = Rgb(0, 0, 255), .hue = 240, .saturation = 255, .value = 255},
    {.name = "Magenta", .colour = Rgb(255, 0, 255), .hue = 300, .saturation = 255, .value = 255},
    {.name = "Rose", .colour = Rgb(255, 0, 128), .hue = 330, .saturation = 255, .value = 255},
    {.name = "DarkRed", .colour = Rgb(128, 0, 0), .hue = 0, .saturation = 255, .value = 128},
    {.name = "PaleBlue", .colour = Rgb(200, 200, 255), .hue = 240, .saturation = 55, .value = 255},
    {.name = "White", .colour = Rgb(255, 255, 255), .hue = 0, .saturation = 0, .value = 255},
    {.name = "Grey", .colour = Rgb(128, 128, 128), .hue = 0, .saturation = 0, .value = 128},
    {.name = "Black", .colour = Rgb(0, 0, 0), .hue = 0, .saturation = 0, .value = 0},
};

class ColorSpaceTest : public ::testing::Test {
 protected:
  m470test::TestSysroot root;
};

TEST_F(ColorSpaceTest, TableOfColoursGoesToHsvAndBack) {
  root.InstallStage();
  DialogColorLibrary library;
  for (const ColorCase& c : kColors) {
    SCOPED_TRACE(c.name);
    // -1 is outside the range of each result, so an output the call leaves unset fails the checks.
    int32_t h = -1, s = -1, v = -1;
    library.RGBtoHSV(c.colour, h, s, v);
    EXPECT_EQ(h, c.hue);
    EXPECT_EQ(s, c.saturation);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(library.HSVtoRGB(h, s, v), c.colour);
  }
}

TEST_F(ColorSpaceTest, EveryFullHueComesBackExactly) {
  root.InstallStage();
  DialogColorLibrary library;
  for (int32_t hue = 0; hue < 360; ++hue) {
    int32_t h = -1, s = -1, v = -1;
    // At full saturation and value one degree moves a channel by about 255 / 60 = 4.25 steps, so
    // neighbouring hues stay distinct after rounding.
    library.RGBtoHSV(library.HSVtoRGB(hue, 255, 255), h, s, v);
    EXPECT_EQ(h, hue);
    EXPECT_EQ(s, 255);
    EXPECT_EQ(v, 255);
  }
  // Hues wrap round the circle; saturation and value are held in range.
  EXPECT_EQ(library.HSVtoRGB(-120, 255, 255), library.HSVtoRGB(240, 255, 255));
  EXPECT_EQ(library.HSVtoRGB(480, 255, 255), library.HSVtoRGB(120, 255, 255));
  // -5 is held at 0, and a value of 0 is black whatever the saturation.
  EXPECT_EQ(library.HSVtoRGB(0, 999, -5), Rgb(0, 0, 0));
}

TEST_F(ColorSpaceTest, AnyColourComesBackWithinRounding) {
  root.InstallStage();
  DialogColorLibrary library;
  int worst = 0;
  // Steps of 5 reach both ends, as 51 x 5 = 255, and give 52 levels per channel, about 140,000
  // colours in all.
  for (uint32_t r = 0; r < 256; r += 5) {
    for (uint32_t g = 0; g < 256; g += 5) {
      for (uint32_t b = 0; b < 256; b += 5) {
        int32_t h, s, v;
        library.RGBtoHSV(Rgb(r, g, b), h, s, v);
        ASSERT_TRUE(h >= 0 && h < 360 && s >= 0 && s <= 255 && v >= 0 && v <= 255);
        const uint32_t back = library.HSVtoRGB(h, s, v);
        for (int shift : {0, 8, 16}) {
          const int was = static_cast<int>((Rgb(r, g, b) >> shift) & 0xFF);
          worst = std::max(worst, std::abs(static_cast<int>((back >> shift) & 0xFF) - was));
        }
      }
    }
  }
  // Whole degrees are coarser than the channel steps, so a general colour may come back slightly
  // off; 3 is the largest error accepted in any channel.
  EXPECT_LE(worst, 3);
}

TEST_F(ColorSpaceTest, MissingLibraryThrows4538) {
  // Created outside ThrownCode: construction has to succeed without the library, and the error
  // belongs to the first conversion.
  DialogColorLibrary library;
  int32_t h, s, v;
  EXPECT_EQ(ThrownCode([&] { library.RGBtoHSV(Rgb(1, 2, 3), h, s, v); }), -4538);
  EXPECT_EQ(ThrownCode([&] { library.HSVtoRGB(0, 255, 255); }), -4538);
}

TEST_F(ColorSpaceTest, LibraryWithoutTheExportsThrows4538) {
  // Puts another library under the expected file name, so the load finds a file and the failure
  // comes from the missing functions.
  drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_WITH_EXPORT").c_str(), "derizi.dll");
  DialogColorLibrary library;
  int32_t h, s, v;
  EXPECT_EQ(ThrownCode([&] { library.RGBtoHSV(Rgb(1, 2, 3), h, s, v); }), -4538);
  EXPECT_EQ(ThrownCode([&] { library.HSVtoRGB(0, 255, 255); }), -4538);
}

}  // namespace
