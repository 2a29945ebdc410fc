// Image mode, depth, photometric and compression tags of a started driver: what this model offers,
// what a mode sets, and how dialog options, ModeLimit and an application's restrictions narrow it.
#include <optional>

#include "framework/dialogs/SDKDialogRunner.h"
#include "framework/stdtags/StdImageTags.h"
#include "tests/framework/StdTagTestDriver.h"

namespace stdtest {
namespace {

using Ints = std::vector<int32_t>;

TEST_F(StdTagTest, TheModelsModesAndWhatEachSets) {
  EXPECT_EQ(Longs(Tags().m_Mode), (Ints{0x101, 0x108, 0x308}));
  EXPECT_EQ(Longs(Tags().m_SamplesPerPixel), (Ints{1, 3}));
  EXPECT_EQ(Longs(Tags().m_BitsPerSample), (Ints{1, 8}));
  EXPECT_EQ(Longs(Tags().m_Compression), (Ints{1}));
  EXPECT_EQ(Tags().m_Mode.GetLong(0), 0x101);
  EXPECT_STREQ(Tags().m_Mode.GetChoiceText(0, 0), "Black and White");
  EXPECT_STREQ(Tags().m_Mode.GetChoiceText(1, 0), "256-level Gray");
  EXPECT_STREQ(Tags().m_Mode.GetChoiceText(2, 0), "24-bit Color");

  struct Case {
    int32_t mode;
    int32_t samples, bits, photometric, scanPhotometric;
    Ints bitsOffered;
    bool planarAvailable, ditherAvailable;
    int32_t imageType;
  };
  const Case cases[] = {
      {0x308, 3, 8, 2, 2, {8}, true, false, SDK_IMAGE_COLOR},
      {0x108, 1, 8, 0, 1, {1, 8}, false, false, SDK_IMAGE_GRAY},
      {0x101, 1, 1, 0, 0, {1, 8}, false, true, SDK_IMAGE_BINARY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Tags().m_Mode.SetLong(0, c.mode);
    EXPECT_EQ(Tags().m_Mode.GetLong(0), c.mode);
    EXPECT_EQ(Tags().m_SamplesPerPixel.GetLong(0), c.samples);
    EXPECT_EQ(Tags().m_BitsPerSample.GetLong(0), c.bits);
    EXPECT_EQ(Tags().m_PhotoMetric.GetLong(0), c.photometric);
    EXPECT_EQ(Tags().m_PhotoMetric.GetScanLong(0), c.scanPhotometric);
    EXPECT_EQ(Longs(Tags().m_BitsPerSample), c.bitsOffered);
    EXPECT_EQ(Tags().m_PlanarConfiguration.IsAvailable(), c.planarAvailable);
    EXPECT_EQ(Tags().m_Dither.IsAvailable(), c.ditherAvailable);
    EXPECT_EQ(Longs(Tags().m_Compression), (Ints{1}));
    EXPECT_EQ(Tags().m_ScanBitsPerPixel.GetValidLong(0, false), c.samples * c.bits);
    EXPECT_EQ(m_Driver.GetImageType(), c.imageType);
  }
  // Colour is asked of the device as line-planar data, which the data path packs.
  Tags().m_Mode.SetLong(0, 0x308);
  EXPECT_EQ(Tags().m_PlanarConfiguration.GetLong(0), 1);
  EXPECT_EQ(Tags().m_PlanarConfiguration.GetScanLong(0), 5000);
  // Gray or black and white: the unavailable tags read their disabled values.
  Tags().m_Mode.SetLong(0, 0x108);
  EXPECT_EQ(Tags().m_PlanarConfiguration.GetLong(0), 1);
  EXPECT_STREQ(Tags().m_Dither.GetAscii(), "None");
  EXPECT_EQ(Tags().m_KFactor.GetLong(0), 4);
}

TEST_F(StdTagTest, DialogOptionsAndModeLimitNarrowTheModes) {
  struct Seen {
    Ints modes, samples, bits;
  };
  std::optional<Seen> seen;
  SDKSetDialogScript([&](const SDKDialogRun&) -> std::optional<int32_t> {
    seen = Seen{Longs(Tags().m_Mode), Longs(Tags().m_SamplesPerPixel), Longs(Tags().m_BitsPerSample)};
    return std::nullopt;
  });
  m_Driver.ShowSettingsDialog(nullptr, 0x01);  // black and white only
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->modes, (Ints{0x101}));
  EXPECT_EQ(seen->samples, (Ints{1}));
  EXPECT_EQ(seen->bits, (Ints{1}));
  seen.reset();
  m_Driver.ShowSettingsDialog(nullptr, 0x10);  // no colour
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->modes, (Ints{0x101, 0x108, 0x308}));  // the deliverable modes
  EXPECT_EQ(seen->bits, (Ints{1, 8}));
  SDKResetDialogScript();

  // Everything excluded: black and white stays.
  Tags().m_ModeLimit.SetLong(0, static_cast<int32_t>(m_Driver.Features().m_ModeMask));
  EXPECT_EQ(Longs(Tags().m_Mode), (Ints{0x101}));
  EXPECT_EQ(Longs(Tags().m_SamplesPerPixel), (Ints{1}));
  EXPECT_EQ(Longs(Tags().m_BitsPerSample), (Ints{1}));
  // Colour excluded only.
  Tags().m_ModeLimit.SetLong(0, 1 << 23);
  EXPECT_EQ(Longs(Tags().m_Mode), (Ints{0x101, 0x108}));
  EXPECT_EQ(Longs(Tags().m_SamplesPerPixel), (Ints{1}));
  Tags().m_ModeLimit.SetLong(0, 0);

  // An application that takes 8 bits away leaves the modes whose parts survive.
  Tags().m_BitsPerSample.AddExcludedChoice(8);
  EXPECT_EQ(Longs(Tags().m_Mode), (Ints{0x101}));
  Tags().m_BitsPerSample.ClearExcludedChoices();
  EXPECT_EQ(Longs(Tags().m_Mode), (Ints{0x101, 0x108, 0x308}));
}

// The image type the rules are told follows a dialog's options as they come and go.
TEST_F(StdTagTest, TheImageTypeFollowsTheDialogsOptions) {
  Tags().m_Mode.SetLong(0, 0x308);
  ASSERT_EQ(m_Driver.GetImageType(), SDK_IMAGE_COLOR);
  std::optional<int32_t> inside;
  SDKSetDialogScript([&](const SDKDialogRun&) -> std::optional<int32_t> {
    inside = m_Driver.GetImageType();
    return std::nullopt;
  });
  // 0x01: black and white only.
  for (const uint32_t options : {0x01u, 0x00u, 0x01u}) {
    inside.reset();
    m_Driver.ShowSettingsDialog(nullptr, options);
    ASSERT_TRUE(inside) << options;
    EXPECT_EQ(*inside, options == 0x01u ? SDK_IMAGE_BINARY : SDK_IMAGE_COLOR) << options;
    EXPECT_EQ(m_Driver.GetImageType(), SDK_IMAGE_COLOR) << options;
  }
  SDKResetDialogScript();
}

// A model with 4- and 8-bit gray, 1-bit and 4-bit colour and palette modes.
class StdTagPaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Driver.m_Table = m_Table;
    m_Driver.Start();
  }
  static constexpr SDKCapsEntry m_Table[] = {SDKCapsSet(470), SDKCap(1000, 1), SDKCap(1100, 1), SDKCap(1105, 0x88),
                                             SDKCap(1200, 1), SDKCap(1205, 0x9),
                                             SDKCap(13300, 1), SDKCapsEnd()};
  m470test::TestSysroot m_Root;
  StdTestDriverC m_Driver;
};

TEST_F(StdTagPaletteTest, AFixedPaletteModeSetsItsParts) {
  SDKStdTagSet& tags = m_Driver.m_Tags;
  EXPECT_EQ(Longs(tags.m_Mode), (Ints{0x101, 0x104, 0x108, 0x301, 0x304, 0x3030104, static_cast<int32_t>(0xC030108)}));
  tags.m_Mode.SetLong(0, 0x3030104);
  EXPECT_EQ(tags.m_SamplesPerPixel.GetLongRaw(0), 1);
  EXPECT_EQ(tags.m_BitsPerSample.GetLongRaw(0), 4);
  EXPECT_EQ(tags.m_PhotoMetric.GetLongRaw(0), 3);
  EXPECT_EQ(tags.m_ScanBitsPerPixel.GetLongRaw(0), 3);
  EXPECT_EQ(tags.m_ColorReductMethod.GetLongRaw(0), 3);
  EXPECT_STREQ(tags.m_Mode.GetChoiceText(5, 0), "3-Bit Color -> 4-Bit Palette");
  EXPECT_EQ(tags.m_Mode.GetLong(0), 0x3030104);
  // A palette image is scanned in colour.
  EXPECT_EQ(tags.m_SamplesPerPixel.GetScanLong(0), 3);
  EXPECT_TRUE(m_Driver.IsImageType(2));
  EXPECT_EQ(m_Driver.GetImageType(), SDK_IMAGE_COLOR);
  tags.m_Mode.SetLong(0, 0x104);
  EXPECT_EQ(m_Driver.GetImageType(), SDK_IMAGE_GRAY);
}

TEST(StdTagColorMap, SixteenBitLevelsOfTheColourCube) {
  struct Case {
    int32_t i, bits, scanBits, value;
  };
  const Case cases[] = {
      // 4 bits: the eight corners of the cube, then zeros.
      {0, 4, 3, 0}, {4, 4, 3, 65535}, {16 + 2, 4, 3, 65535}, {32 + 1, 4, 3, 65535}, {32 + 2, 4, 3, 0},
      {8, 4, 3, 0}, {48, 4, 3, 0},
      // 8 bits: six levels a colour over 216 entries, the rest 0.
      {0, 8, 24, 0}, {36, 8, 24, 13107}, {215, 8, 24, 65535}, {216, 8, 24, 0}, {255, 8, 24, 0},
      {256 + 6, 8, 24, 13107}, {256 + 35, 8, 24, 65535}, {512 + 5, 8, 24, 65535}, {512 + 216, 8, 24, 0},
      // Scanned at 6 bits: four levels a colour over 64 entries.
      {16, 8, 6, 21845}, {63, 8, 6, 65535}, {64, 8, 6, 0}, {512 + 3, 8, 6, 65535},
      {768, 8, 24, 0}, {-1, 8, 24, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SDKStdColorMapValue(c.i, c.bits, c.scanBits), c.value) << c.i << " " << c.bits << " " << c.scanBits;
  }
}

}  // namespace
}  // namespace stdtest
