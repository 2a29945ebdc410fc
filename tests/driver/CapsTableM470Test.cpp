// The M-470's capability table: what its set names and, once derived, what the model offers, item
// by item.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/caps/CapsTableM470.h"
#include "framework/caps/SDKFeatures.h"
#include "framework/values/PackRational16.h"

namespace {

// Checks the capability table in two steps: raw items looked up by number in an SDKCapsC, then the
// feature structure that SDKDeriveFeatures makes from the same set. The fixture derives that
// structure anew for each test and keeps it const, so the tests share no state. Expected values
// are written out as literals, so a change to the table or to the derivation rules shows up here
// and has to be matched by hand.
std::vector<int32_t> Ints(const std::vector<SDKLongC>& list) { return {list.begin(), list.end()}; }

TEST(CapsTableM470, TheModelsSetNamesItsDevice) {
  const SDKCapsC caps(SDK_CAPS_SET_M470, CapsTableM470());
  // The second argument is the fallback for a missing item. It differs from the expected value in
  // these checks, so an item dropped from the table fails them.
  EXPECT_EQ(caps.GetLong(12000, 0), 36);
  // The identity: device type 06 and "TARVO   M-470" in the hex text, compared under the mask.
  const char* identity = caps.GetString(12001, "");
  EXPECT_EQ(std::strlen(identity), 72u);
  EXPECT_EQ(std::strncmp(identity, "06", 2), 0);
  // The hex digits are the ASCII codes of the name, 54 for T, padded with three spaces (20) to
  // eight characters.
  EXPECT_NE(std::strstr(identity, "544152564F202020"), nullptr);
  EXPECT_EQ(std::strlen(caps.GetString(12002, "")), 36u);
  EXPECT_EQ(caps.GetLong(12004, 0), 30000);
  EXPECT_EQ(caps.GetLong(12003, 0), 1000);
  EXPECT_STREQ(caps.GetString(14001, ""), "Tarvo Electronics Inc.");
}

class CapsFeatures470 : public ::testing::Test {
 protected:
  const SDKFeaturesC f = SDKDeriveFeatures(SDKCapsC(SDK_CAPS_SET_M470, CapsTableM470()), true);
};

TEST_F(CapsFeatures470, ImageModesAndDepths) {
  // Each mode holds the samples per pixel in its high byte and the bits per sample in its low
  // byte: 0x308 is 3 samples of 8 bits.
  EXPECT_EQ(Ints(f.m_ModeList), (std::vector<int32_t>{0x101, 0x108, 0x308}));
  EXPECT_EQ(Ints(f.m_ValidModeList), Ints(f.m_ModeList));
  EXPECT_EQ(f.m_nPaletteModes, 0);
  // A mode sets the bit numbered one below its bits per pixel: 1 bit gives bit 0, 8 give bit 7,
  // and 3 x 8 = 24 give bit 23.
  EXPECT_EQ(f.m_ModeMask, (1u << 0) | (1u << 7) | (1u << 23));
  EXPECT_EQ(Ints(f.m_SamplesList), (std::vector<int32_t>{1, 3}));
  // The index follows m_SamplesList: entry 0 belongs to one sample, entry 1 to three.
  EXPECT_EQ(Ints(f.m_BitsList[0]), (std::vector<int32_t>{1, 8}));
  EXPECT_EQ(Ints(f.m_BitsList[1]), (std::vector<int32_t>{8}));
  EXPECT_EQ(Ints(f.m_ValidBitsList[0]), (std::vector<int32_t>{1, 8}));
  EXPECT_EQ(f.m_ScanPhotometric, (std::array<int32_t, 3>{0, 1, 2}));
  for (const auto& list : f.m_CompressionList) EXPECT_EQ(Ints(list), (std::vector<int32_t>{1}));
  EXPECT_FALSE(f.m_JpegOffered || f.m_G4Offered || f.m_JbigForGray || f.m_JbigForBinary);
  // Planar configuration 1 only, packed from line-planar data.
  EXPECT_EQ(Ints(f.m_PlanarList), (std::vector<int32_t>{1}));
  EXPECT_FALSE(f.m_ChunkyAsIs);
  EXPECT_EQ(f.m_FillOrder, 1);
  EXPECT_EQ(f.m_DitherNames, (std::vector<std::string>{"None", "Error Diffusion"}));
}

TEST_F(CapsFeatures470, SourcesAndFeeding) {
  EXPECT_EQ(Ints(f.m_ScanTypeList), (std::vector<int32_t>{0, 3, 4, 5, 6}));
  // The whole word is compared, so a bit that is set in addition fails as surely as one that is
  // missing.
  EXPECT_EQ(f.m_FeatureBits, 0x8290005u);
  EXPECT_EQ(f.m_SourceFlags, 0xDFB4u);
  EXPECT_EQ(f.m_MaxPages, 50);
  EXPECT_EQ(f.m_ManualTimeout, (std::array<int32_t, 3>{1, 30, 10}));
  EXPECT_EQ(f.m_PagesAhead, 5);
  EXPECT_EQ(f.m_ByteLimit, 64 * 1024 * 1024);
}

TEST_F(CapsFeatures470, ResolutionsBrightnessContrastAndPreview) {
  const std::vector<SDKRatC> dpi{SDKRatC(150), SDKRatC(200), SDKRatC(300), SDKRatC(400), SDKRatC(600)};
  for (int t = 0; t < 3; ++t) {
    SCOPED_TRACE(t);
    const SDKResolutionSetC& x = f.m_ResolutionSets[static_cast<size_t>(t)];
    EXPECT_EQ(x.m_Kind, SDKResolutionSetC::kList);
    EXPECT_EQ(x.m_List, dpi);
    EXPECT_EQ(x.m_Default, SDKRatC(200));
    // The array holds the three sets checked above at 0 to 2 and their partners at 3 to 5, which
    // carry no list of their own but follow the first.
    EXPECT_EQ(f.m_ResolutionSets[static_cast<size_t>(t + 3)].m_Kind, SDKResolutionSetC::kFollowsX);
    EXPECT_EQ(f.m_PreviewResolution[static_cast<size_t>(t)], SDKRatC(150));
    EXPECT_EQ(f.m_PreviewMode[static_cast<size_t>(t)], 0);
    EXPECT_TRUE(f.m_AutoBrightnessOffered[static_cast<size_t>(t)]);
  }
  EXPECT_EQ(f.m_BrightnessLevels, 255);
  // The model's presets, not the framework's defaults of 150, 128 and 115.
  EXPECT_EQ(f.m_BrightnessPresets, (std::array<int32_t, 3>{160, 128, 96}));
  EXPECT_EQ(f.m_AutoBrightness, 1);
  EXPECT_EQ(f.m_ContrastMaximum, 7);
  EXPECT_EQ(f.m_AutoContrast, 0);
  EXPECT_TRUE(f.m_OrientationOffered);
  EXPECT_EQ(f.m_RotationKind, 0);
  EXPECT_EQ(f.m_OffsetRule, 0);
  EXPECT_EQ(f.m_Alignment, (std::array<int32_t, 4>{1, 1, 1, 1}));
}

TEST_F(CapsFeatures470, PageSizesAndAreaLimits) {
  struct Page {
    const char* name;
    SDKRatC width, length;
  };
  // Metric sizes are tenths of a millimetre over 254, the tenths in an inch: A4's 210 mm is
  // 2100/254, about 8.27 inches. Keeping the fraction avoids rounding. The order counts too, as
  // the loop compares by position.
  const Page pages[] = {
      {"Legal - 8.5 x 14 in", SDKRatC(17, 2), SDKRatC(14)},
      {"Letter - 8.5 x 11 in", SDKRatC(17, 2), SDKRatC(11)},
      {"A4 - 210 x 297 mm", SDKRatC(2100, 254), SDKRatC(2970, 254)},
      {"A5 - 148 x 210 mm", SDKRatC(1480, 254), SDKRatC(2100, 254)},
      {"A5 (Rotated) - 210 x 148 mm", SDKRatC(2100, 254), SDKRatC(1480, 254)},
      {"A6 - 105 x 148 mm", SDKRatC(1050, 254), SDKRatC(1480, 254)},
      {"A6 (Rotated) - 148 x 105 mm", SDKRatC(1480, 254), SDKRatC(1050, 254)},
      {"B5 (JIS) - 182 x 257 mm", SDKRatC(1820, 254), SDKRatC(2570, 254)},
      {"B6 (JIS) - 128 x 182 mm", SDKRatC(1280, 254), SDKRatC(1820, 254)},
      {"B6 (JIS) (Rotated) - 182 x 128 mm", SDKRatC(1820, 254), SDKRatC(1280, 254)},
      {"Scanner's Maximum", SDKRatC(2161, 254), SDKRatC(3556, 254)},
  };
  // Has to stop the test on a mismatch, because the loop below indexes m_PageSizes by the length
  // of this table.
  ASSERT_EQ(f.m_PageSizes.size(), std::size(pages));
  for (size_t k = 0; k < std::size(pages); ++k) {
    SCOPED_TRACE(pages[k].name);
    EXPECT_STREQ(f.m_PageSizes[k].m_Text.Get(), pages[k].name);
    EXPECT_EQ(UnpackRational16(static_cast<uint32_t>(f.m_PageSizes[k].m_Value1)), pages[k].width);
    EXPECT_EQ(UnpackRational16(static_cast<uint32_t>(f.m_PageSizes[k].m_Value2)), pages[k].length);
  }
  EXPECT_STREQ(f.m_DefaultPageSize.m_Text.Get(), "Letter - 8.5 x 11 in");
  EXPECT_EQ(f.m_AreaLimits.m_MinWidth.m_Pixels, 64);
  // The pixel limits agree with the largest page at 600 dpi, rounded down: 2161/254 x 600 = 5104.7
  // gives 5104, and 3556/254 is exactly 14 inches, so 14 x 600 = 8400.
  EXPECT_EQ(f.m_AreaLimits.m_MaxWidth.m_Pixels, 5104);
  EXPECT_EQ(f.m_AreaLimits.m_MaxLength.m_Pixels, 8400);
  EXPECT_EQ(f.m_AreaLimits.m_MaxWidth.m_Inches, SDKRatC(2161, 254));
  EXPECT_EQ(f.m_AreaLimits.m_MinLength.m_Inches, SDKRatC(0));
}

}  // namespace
