// The stages one by one: unpacking, clip, shading arithmetic and the banded filters of the real
// image library.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <tuple>

#include "driver/imagelibs/RorUzWrappers.h"
#include "driver/pipeline/PipelineStages.h"
#include "driver/pipeline/Shading.h"
#include "tests/driver/PipelineTestSupport.h"
#include "platform/folders/Folders.h"
#include "tests/support/ThrownCode.h"

namespace {

using pipelinetest::Bytes;
using pipelinetest::MakeImage;
using pipelinetest::PipelineFixture;
using pipelinetest::Shading;

// Copies only the first line, Width() samples of 16 bits, so it suits images with one 16-bit
// sample per pixel; a narrower depth would make the copy run past the line's own data.
std::vector<uint16_t> Words(const CImageInfo& image) {
  std::vector<uint16_t> out(static_cast<size_t>(image.Width()));
  std::memcpy(out.data(), image.GetPtr(), out.size() * 2);
  return out;
}

// The second base supplies the driver, the scan settings in tip and the Set helper. GoogleTest
// builds a new fixture object for each test, so a changed tip lasts only within one test,
// including from one loop pass to the next.
class FltStageTest : public ::testing::Test, public PipelineFixture {};

TEST_F(FltStageTest, UnpackSplitsEveryPairIntoTheTwoHalvesOfTheLine) {
  struct Case {
    std::vector<uint8_t> packed;
    int32_t width;
    std::vector<uint16_t> words;
  };
  // Three bytes hold two pixels, low bits first: 0x21 0x43 0x65 gives 0x21 + (0x3 << 8) = 0x321
  // and 0x4 + (0x65 << 4) = 0x654. The first pixels of the pairs fill the front of the line and
  // the second ones the rest. With an odd width the front part is one longer, as 0x321, 0xBA9 and
  // then 0x654 show.
  const std::vector<Case> cases = {
      {{0x21, 0x43, 0x65, 0xA9, 0xCB, 0xED}, 4, {0x321, 0xBA9, 0x654, 0xEDC}},
      {{0x21, 0x43, 0x65, 0xA9, 0x0B, 0x00}, 3, {0x321, 0xBA9, 0x654}},
      {{0xFF, 0x0F, 0x00}, 1, {0xFFF}},
      {{0x21, 0x43, 0x65}, 2, {0x321, 0x654}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    auto image = MakeImage(c.width, 1, 12, 1, 0, c.packed, 8);
    auto out = driver.FltUnpack12(std::move(image), &tip, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Bps(), 16);
    EXPECT_EQ(out->XRes(), 300);
    EXPECT_EQ(Words(*out), c.words);
  }
  auto eight = MakeImage(4, 1, 8, 1, 0, {1, 2, 3, 4});
  // The address is noted before the move empties the pointer; getting it back shows that an image
  // which is not 12 bits deep passes through as the same object.
  CImageInfo* before = eight.get();
  EXPECT_EQ(driver.FltUnpack12(std::move(eight), &tip, 0).get(), before);
}

TEST_F(FltStageTest, UnpackRefusesLinesLongerThanTheirBuffer) {
  auto image = std::make_unique<CImageInfo>(100, 4, 1, 12, 1, 0, nullptr, 0);
  // At 12 bits, 100 pixels need 150 bytes a line, but the buffer holds 16 in all, so the call has
  // to throw before it unpacks a line.
  std::vector<uint8_t> small(16);
  image->SetBufferPointer(small.data());
  EXPECT_EQ(m470test::ThrownCode([&] { driver.FltUnpack12(std::move(image), &tip, 0); }), -4433);
}

TEST_F(FltStageTest, ClipNeverReadsPastTheSourceLine) {
  // A width and a start beyond the pixels the line holds keep only what is there.
  std::vector<uint8_t> bytes(8 * 2);
  // Every byte equals its own index, so the expected values name the source positions that were
  // copied.
  std::iota(bytes.begin(), bytes.end(), 0);
  // The output starts at byte 3, which is (12 - 6) / 2, and the second line at 8 + 3 = 11. From
  // there 8 - 3 = 5 pixels remain, so the requested 100 shrink to 5.
  tip.DpiImageSensorValidWidth = 12;
  tip.ScanPageWidth = 6;
  tip.AddScaleWidth = 100;
  auto out = driver.FltClip(MakeImage(8, 2, 8, 1, 0, bytes), &tip, kPageFlags, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Width(), 5);
  EXPECT_EQ(Bytes(*out, 5), (std::vector<uint8_t>{3, 4, 5, 6, 7, 11, 12, 13, 14, 15}));
}

TEST_F(FltStageTest, ClipWithDeskewOnlyTrimsToTheSensorsValidWidth) {
  tip.ScannerState |= SS_SKEW_CORRECT;
  tip.DpiImageSensorValidWidth = 5;
  // Both offsets are non-zero so that a clip which still applied them would show: all 3 lines must
  // remain, and the width must follow the valid width of 5. The pixels are all alike, so only the
  // size is checked.
  tip.UpperOffset = 1;
  tip.XPosition = 2;
  auto out = driver.FltClip(MakeImage(8, 3, 8, 1, 0, std::vector<uint8_t>(24, 9)), &tip, kPageFlags, nullptr);
  EXPECT_EQ(out->Width(), 5);
  EXPECT_EQ(out->Height(), 3);
}

TEST_F(FltStageTest, ClipCutsToTheScaledLengthOnlyWhenShorter) {
  for (auto [length, height, stored] : {std::tuple{2, 2, 2}, std::tuple{10, 3, 7}}) {
    // Set again in each pass because the first one overwrites it with 2. In the second pass 10
    // exceeds the 3 lines present, so both the height and the stored 7 stay.
    tip.ImageLength = 7;
    tip.AddScaleLength = length;
    auto out = driver.FltClip(MakeImage(4, 3, 8, 1, 0, std::vector<uint8_t>(12, 1)), &tip, kPageFlags, nullptr);
    EXPECT_EQ(out->Height(), height);
    EXPECT_EQ(tip.ImageLength, stored);
  }
}

TEST_F(FltStageTest, GrayFromPlanesTakesTheSamePositionOfEachPlane) {
  tip.TrueSamplesPerPixel = 1;
  // Two pixels: planes R {255, 0}, G {0, 255}, B {0, 0}.
  auto colour = MakeImage(2, 1, 8, 3, 1, {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0}, 4);
  // Each plane takes 4 bytes, two pixels and two of padding. Pure red gives 0.299 * 255 = 76.2, so
  // 76, and pure green 0.587 * 255 = 149.7, so 150.
  auto gray = driver.FltColorToGray(std::move(colour), &tip, kPageFlags, nullptr);
  ASSERT_NE(gray, nullptr);
  EXPECT_EQ(Bytes(*gray, 2), (std::vector<uint8_t>{76, 150}));
}

// The 8-bit arithmetic at one position: black 10, white 250.
TEST_F(FltStageTest, ShadingEightBitArithmetic) {
  tip.BitsPerSample = 8;
  // The last position has its white, 20, below its black, 30, so there is no positive range to
  // scale by. The first gives (130 - 10) * 255 / 240 = 127.5, cut to 127.
  Shading shading({10, 10, 10, 10, 30}, {250, 250, 250, 250, 20});
  auto out = driver.FltShading(MakeImage(5, 1, 8, 1, 0, {130, 250, 255, 5, 100}), &tip, &shading.record);
  // 130 -> 127; at or above the white -> 255; below black -> 0; white below black -> 255.
  EXPECT_EQ(Bytes(*out, 5), (std::vector<uint8_t>{127, 255, 255, 0, 255}));
}

TEST_F(FltStageTest, ShadingWithADropoutColourCorrectsThatChannelByItsLineAndPassesTheOthers) {
  tip.BitsPerSample = 8;
  tip.FrontDropout = 1;
  // Channel 1 gives 120 * 243 / 240 = 121.5, cut to 121. For the others 120 * 255 / 245 is 124.9,
  // and the expected 125 fits a gain rounded up beforehand: in steps of 1/256 it is 267, and 120 *
  // 267 / 256 = 125.2.
  Shading shading({10, 10, 10}, {250, 250, 250});
  auto out = driver.FltShading(MakeImage(1, 1, 8, 3, 0, {130, 130, 130}), &tip, &shading.record);
  ASSERT_NE(out, nullptr);
  // Channel 1 (target 243) against white 250; channels 2 and 3 (target 255) against the filled 255.
  EXPECT_EQ(Bytes(*out, 3), (std::vector<uint8_t>{121, 125, 125}));
}

TEST_F(FltStageTest, ShadingIsSkippedWhenCancelledAndMakesNoObject) {
  tip.BitsPerSample = 8;
  Set("Shading Cancel", 1);
  Shading shading({10}, {250});
  auto out = driver.FltShading(MakeImage(1, 1, 8, 1, 0, {130}), &tip, &shading.record);
  EXPECT_EQ(Bytes(*out, 1), std::vector<uint8_t>{130});
  // An empty slot shows that the cancel setting is honoured before a shading object is created for
  // this filter index.
  EXPECT_EQ(driver.FilterStages(tip.nFilterIndex).shading, nullptr);
}

TEST_F(FltStageTest, ShadingBackSideReadsTablesAtTheLineOffset) {
  tip.BitsPerSample = 8;
  tip.ScannerState &= ~SS_FRONT_SIDE;
  Shading shading({10}, {250});
  // With a line of one pixel the back side's entries sit at index 1. Black 0 and white 255 leave
  // 130 as it is, whereas the front entries 10 and 250 would turn it into 127, so the result tells
  // which were read.
  shading.black[1] = 0;
  shading.white[1] = 255;
  auto out = driver.FltShading(MakeImage(1, 1, 8, 1, 0, {130}), &tip, &shading.record);
  EXPECT_EQ(Bytes(*out, 1), std::vector<uint8_t>{130});
}

TEST_F(FltStageTest, ShadingRefusesTablesItCannotStretchOrThatAreShorterThanTheLine) {
  tip.BitsPerSample = 8;
  // Tables of 100 dpi for a 300 dpi image.
  Shading coarse(std::vector<uint8_t>(4, 10), std::vector<uint8_t>(4, 250), 100);
  // Four entries at 100 dpi would cover exactly 12 pixels at 300 dpi if stretched, so the refusal
  // here is about the resolution and not the length.
  EXPECT_EQ(m470test::ThrownCode([&] {
              driver.FltShading(MakeImage(12, 1, 8, 1, 0, std::vector<uint8_t>(12, 100)), &tip, &coarse.record);
            }),
            -4433);
  // No separate resolution is given here; the 4 entries simply fall short of the 12 pixels.
  Shading shorter(std::vector<uint8_t>(4, 10), std::vector<uint8_t>(4, 250));
  EXPECT_EQ(m470test::ThrownCode([&] {
              driver.FltShading(MakeImage(12, 1, 8, 1, 0, std::vector<uint8_t>(12, 100)), &tip, &shorter.record);
            }),
            -4433);
}

TEST(ShadingTest, SixteenBitSamplesAndWhitesAreTakenAsTwelveBits) {
  CShading shading(4095, 0, 0, 0);
  shading.Configure(2, 16, 1, 1, 1);
  shading.Black().SetData({0xF064, 0x0000}, {});
  shading.Main().SetData({0xFFFF, 0xFFFF}, {});
  CImageInfo image(2, 1, 16, 1, 0);
  // The first pixel becomes 0xFFF, and less the black of 100 it equals the white's range of 3995,
  // so it reaches full scale. The second has black 0 and white 4095, a gain of exactly one, and
  // stays 2048.
  const uint16_t pixels[2] = {0xFFFF, 0x0800};
  std::memcpy(image.GetPtr(), pixels, 4);
  shading.Correct(image);
  // Masked: black 0x064 and 0, white 0xFFF; the gain table of 4096 entries is never passed.
  EXPECT_EQ(Words(image), (std::vector<uint16_t>{4095, 2048}));
}

TEST(ShadingTest, LightCurveStartBeyondTheCurveIsHeldAtItsLastEntry) {
  CShading shading(4095, 0, 0, 0);
  shading.Configure(1, 12, 1, 1, 1);
  shading.Black().SetData({0}, {});
  shading.Main().SetData({4000}, {});
  // Curve entries are fractions of 4096, so the last one halves the white: 4000 * 2048 / 4096 =
  // 2000. Index 50 lies far beyond the two entries.
  shading.Main().SetCurve({4096, 2048});
  shading.SetCurveIndex(50, 2);
  CImageInfo image(1, 2, 16, 1, 0);
  const uint16_t pixels[4] = {1000, 0, 1000, 0};
  std::memcpy(image.GetPtr(), pixels, 2);
  // The second line is reached through Sync(), since a line may take more bytes than its pixels
  // need.
  std::memcpy(image.GetPtr() + image.Sync(), pixels, 2);
  shading.Correct(image);
  // Both lines use the last entry (half the white): 1000 of 2000.
  const uint32_t d = 2000, gain = (4095u * 4096 + d - 1) / d;
  // The gain is rounded up so that a sample equal to the white reaches 4095 and not 4094 after the
  // final division. Here it is 8387, and 8387 * 1000 / 4096 gives 2047; the curve's first entry
  // would have given 1023.
  const auto v = static_cast<uint16_t>(gain * 1000 / 4096);
  uint16_t out[2];
  std::memcpy(&out[0], image.GetPtr(), 2);
  std::memcpy(&out[1], image.GetPtr() + image.Sync(), 2);
  EXPECT_EQ(out[0], v);
  EXPECT_EQ(out[1], v);
}

TEST_F(FltStageTest, FrameDetectionOnEightBitDataCorrectsWithoutALightCurve) {
  tip.BitsPerSample = 8;
  // The flag asks for frame detection, yet all three lines must come out as 127, the value plain
  // 8-bit shading gives for 130 between 10 and 250.
  tip.ScannerState |= SS_DETECT_WAKU;
  Set("ShadingDebug", 1);
  Shading shading({10}, {250});
  auto out = driver.FltShading(MakeImage(1, 3, 8, 1, 0, {130, 130, 130}), &tip, &shading.record);
  EXPECT_EQ(Bytes(*out, 1), (std::vector<uint8_t>{127, 127, 127}));
}

TEST_F(FltStageTest, MissingLightAdjustFileFallsBackToThePlainWhiteLine) {
  tip.BitsPerSample = 16;
  tip.UsedBitsPerSample = 12;
  tip.ScannerState |= SS_DETECT_WAKU;
  Set("ShadingDebug", 1);
  Shading shading({100, 0}, {0xB8, 0x0B});  // black 100, white 3000, as 16-bit words
  auto image = std::make_unique<CImageInfo>(1, 1, 16, 1, 0);
  const uint16_t pixel = 1000;
  std::memcpy(image->GetPtr(), &pixel, 2);
  auto out = driver.FltShading(std::move(image), &tip, &shading.record);
  // Without a light curve the white stays 3000, so the range is 3000 - 100 = 2900 and the pixel's
  // share 1000 - 100 = 900. The gain rounds up to 5784, and 900 * 5784 / 4096 gives 1270.
  const uint32_t d = 2900, e = 900, gain = (4095u * 4096 + d - 1) / d;
  EXPECT_EQ(Words(*out)[0], e * gain / 4096);
  EXPECT_TRUE(std::filesystem::exists(platform::folders::TempDir() / "ShMainNoLens.txt"));
}

// The plain median of the 3 x 3 neighbourhood, edges repeated.
std::vector<uint8_t> ReferenceMedian(const std::vector<uint8_t>& in, int32_t width, int32_t height) {
  std::vector<uint8_t> out(in.size());
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      std::vector<uint8_t> v;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          // Clamping keeps the count at nine even at the borders: in a corner the pixel itself
          // enters four times, its two direct neighbours twice each and the diagonal one once.
          // Index 4 after sorting is therefore always the middle.
          v.push_back(in[std::clamp(y + dy, 0, height - 1) * width + std::clamp(x + dx, 0, width - 1)]);
        }
      }
      std::sort(v.begin(), v.end());
      out[y * width + x] = v[4];
    }
  }
  return out;
}

TEST_F(FltStageTest, MedianOfTheImageLibraryIsTheNeighbourhoodsMedian) {
  constexpr int32_t width = 7, height = 5;
  std::vector<uint8_t> bytes(width * height);
  // The multiplier is odd, so the 35 values are all different modulo 256 and a wrongly picked
  // neighbour cannot hide behind an equal value.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 89 + 13) % 256);
  Set("Median", 1);
  driver.BeginFilterProcess(&tip);
  auto out = driver.FltMedian(MakeImage(width, height, 8, 1, 0, bytes), &tip, kPageFlags, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Bytes(*out, width), ReferenceMedian(bytes, width, height));
}

// The real library's banded filters: a page fed in bands comes out as the page fed whole.
TEST_F(FltStageTest, BandedMedianAndEdgeGiveThePageTheyGiveWhole) {
  constexpr int32_t width = 9, height = 12;
  std::vector<uint8_t> bytes(width * height);
  // The term i / 9 is the row number and must follow the width; it shifts each row by a further
  // 11.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 37 + i / 9 * 11) % 256);
  tip.TrueSamplesPerPixel = 1;
  tip.ScannerState |= SS_MEDIAN;
  tip.ScannerState &= ~SS_EDGE_OFF;
  tip.EdgeEmphasisIntensity = 3;
  for (const char* stage : {"median", "edge"}) {
    SCOPED_TRACE(stage);
    auto run = [&](OxaDriverC::ImagePtr image, uint32_t flags) {
      return std::string(stage) == "median" ? driver.FltMedian(std::move(image), &tip, flags, nullptr)
                                            : driver.FltEdge(std::move(image), &tip, flags, nullptr);
    };
    // The whole page and the bands share one begin and end pair, so kFirstPiece on the first band
    // has to start afresh, with no lines left over from the whole page.
    driver.BeginFilterProcess(&tip);
    auto whole = run(MakeImage(width, height, 8, 1, 0, bytes), kFirstPiece | kLastPiece);
    ASSERT_NE(whole, nullptr);
    const std::vector<uint8_t> expected = Bytes(*whole, width);
    std::vector<uint8_t> banded;
    int32_t lines = 0;
    // The bands hold 5, 4 and 3 lines, together the 12 of the page; the middle one carries neither
    // flag, so it has neighbours on both sides.
    for (auto [first, count, flags] :
         {std::tuple{0, 5, kFirstPiece}, std::tuple{5, 4, 0u}, std::tuple{9, 3, kLastPiece}}) {
      std::vector<uint8_t> part(bytes.begin() + first * width, bytes.begin() + (first + count) * width);
      auto band = run(MakeImage(width, count, 8, 1, 0, part), flags);
      ASSERT_NE(band, nullptr);
      // Only the total is compared with the page. A filter that looks at the line below may hold
      // back a band's last lines until the next band arrives, so single bands may differ in height
      // from their input.
      lines += band->Height();
      const std::vector<uint8_t> out = Bytes(*band, width);
      banded.insert(banded.end(), out.begin(), out.end());
    }
    EXPECT_EQ(lines, height);
    EXPECT_EQ(banded, expected);
    driver.EndFilterProcess();
  }
}

}  // namespace
