// What the model's capability set offers once derived, item by item, and how the derivation
// answers sets that lack or differ in what it reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/caps/SDKFeatures.h"
#include "framework/values/PackRational16.h"

namespace {

std::vector<int32_t> Ints(const std::vector<SDKLongC>& list) { return {list.begin(), list.end()}; }

std::vector<SDKCapsEntry> Set(std::initializer_list<SDKCapsEntry> entries) {
  std::vector<SDKCapsEntry> table{SDKCapsSet(1)};
  table.insert(table.end(), entries);
  table.push_back(SDKCapsEnd());
  return table;
}

SDKFeaturesC Derive(const std::vector<SDKCapsEntry>& table) { return SDKDeriveFeatures(SDKCapsC(1, table.data()), true); }

class CapsFeatures470 : public ::testing::Test {
 protected:
  const SDKFeaturesC f = SDKDeriveFeatures(SDKCapsC(SDK_CAPS_SET_M470, SDKCapsTableM470()), true);
};

TEST_F(CapsFeatures470, ImageModesAndDepths) {
  EXPECT_EQ(Ints(f.m_ModeList), (std::vector<int32_t>{0x101, 0x108, 0x308}));
  EXPECT_EQ(Ints(f.m_ValidModeList), Ints(f.m_ModeList));
  EXPECT_EQ(f.m_nPaletteModes, 0);
  EXPECT_EQ(f.m_ModeMask, (1u << 0) | (1u << 7) | (1u << 23));
  EXPECT_EQ(Ints(f.m_SamplesList), (std::vector<int32_t>{1, 3}));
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
  ASSERT_EQ(f.m_PageSizes.size(), std::size(pages));
  for (size_t k = 0; k < std::size(pages); ++k) {
    SCOPED_TRACE(pages[k].name);
    EXPECT_STREQ(f.m_PageSizes[k].m_Text.Get(), pages[k].name);
    EXPECT_EQ(UnpackRational16(static_cast<uint32_t>(f.m_PageSizes[k].m_Value1)), pages[k].width);
    EXPECT_EQ(UnpackRational16(static_cast<uint32_t>(f.m_PageSizes[k].m_Value2)), pages[k].length);
  }
  EXPECT_STREQ(f.m_DefaultPageSize.m_Text.Get(), "Letter - 8.5 x 11 in");
  EXPECT_EQ(f.m_AreaLimits.m_MinWidth.m_Pixels, 64);
  EXPECT_EQ(f.m_AreaLimits.m_MaxWidth.m_Pixels, 5104);
  EXPECT_EQ(f.m_AreaLimits.m_MaxLength.m_Pixels, 8400);
  EXPECT_EQ(f.m_AreaLimits.m_MaxWidth.m_Inches, SDKRatC(2161, 254));
  EXPECT_EQ(f.m_AreaLimits.m_MinLength.m_Inches, SDKRatC(0));
}

TEST(CapsFeatures, ModesOfSetsThatDiffer) {
  struct Case {
    const char* what;
    std::vector<SDKCapsEntry> table;
    std::vector<int32_t> modes;
    uint32_t mask;
  };
  const Case cases[] = {
      {"neither black and white nor gray", Set({SDKCap(1200, 1), SDKCap(1205, 128)}), {0x308}, 1u << 23},
      {"gray only: black and white with its depths", Set({SDKCap(1100, 1), SDKCap(1105, 0x88)}), {0x101, 0x104, 0x108},
       0x89},
      {"4-bit gray made at 8 bits", Set({SDKCap(1100, 1), SDKCap(1105, 0x80), SDKCap(13500, 1)}), {0x101, 0x104, 0x108},
       0x89},
      {"2-bit colour adds no mode", Set({SDKCap(1200, 1), SDKCap(1205, 2)}), {}, 0xC0000000u},
      {"palettes of 1- and 4-bit colour", Set({SDKCap(1200, 1), SDKCap(1205, 0x9), SDKCap(13300, 3)}),
       {0x301, 0x304, 0x3030104, static_cast<int32_t>(0xC030108), 0x20108}, 0xE0090000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SDKFeaturesC f = Derive(c.table);
    EXPECT_EQ(Ints(f.m_ModeList), c.modes);
    EXPECT_EQ(f.m_ModeMask, c.mask);
  }
  const SDKFeaturesC palettes = Derive(cases[4].table);
  EXPECT_EQ(palettes.m_nPaletteModes, 3);
  // Only the 8-bit colour and the palette modes can be delivered.
  EXPECT_EQ(Ints(palettes.m_ValidModeList), (std::vector<int32_t>{}));
}

TEST(CapsFeatures, EdgesOfTheDerivation) {
  // A list whose first value is 0 is empty.
  EXPECT_TRUE(Derive(Set({SDKCap(5000, 1), SDKCap(5010, 0), SDKCap(5011, 300)})).m_ResolutionSets[0].m_List.empty());
  // A range takes its four values.
  const SDKResolutionSetC range = Derive(Set({SDKCap(6000, 0), SDKCap(6001, 75), SDKCap(6003, 25)})).m_ResolutionSets[1];
  EXPECT_EQ(range.m_Minimum, SDKRatC(75));
  EXPECT_EQ(range.m_Maximum, SDKRatC(1200));
  EXPECT_EQ(range.m_Step, SDKRatC(25));
  // A byte limit of 0 is no limit.
  EXPECT_EQ(Derive(Set({SDKCap(11001, 0)})).m_ByteLimit, 0);
  // Without page sizes: the default text, then the scanner's maximum.
  const SDKFeaturesC bare = Derive(Set({}));
  ASSERT_EQ(bare.m_PageSizes.size(), 2u);
  EXPECT_STREQ(bare.m_PageSizes[0].m_Text.Get(), "Letter - 8.5 x 11 in");
  EXPECT_EQ(UnpackRational16(static_cast<uint32_t>(bare.m_PageSizes[0].m_Value1)), SDKRatC(17, 2));
  EXPECT_STREQ(bare.m_PageSizes[1].m_Text.Get(), "Scanner's Maximum");
  // Framework defaults: brightness presets, the source word 37 (flatbed and feeder).
  EXPECT_EQ(bare.m_BrightnessPresets, (std::array<int32_t, 3>{150, 128, 115}));
  EXPECT_EQ(Ints(bare.m_ScanTypeList), (std::vector<int32_t>{0}));
  EXPECT_EQ(bare.m_FeatureBits, 0x210003u);
  EXPECT_EQ(bare.m_DitherNames, (std::vector<std::string>{"None"}));
  // A set the table does not hold answers every default, as an empty set does.
  const SDKFeaturesC missing = SDKDeriveFeatures(SDKCapsC(999, SDKCapsTableM470()), true);
  EXPECT_EQ(missing.m_FeatureBits, bare.m_FeatureBits);
  EXPECT_TRUE(missing.m_ModeList.empty());
  // Rotation kind 1 forces the offset rule to 0.
  EXPECT_EQ(Derive(Set({SDKCap(13001, 1), SDKCap(13002, 1)})).m_OffsetRule, 0);
}

TEST(CapsFeatures, DeliverableModes) {
  const std::pair<int32_t, bool> cases[] = {
      {0x101, true}, {0x104, true}, {0x108, true}, {0x308, true}, {0x102, false}, {0x110, false},
      {0x304, false}, {0x301, false}, {0x20108, true}, {0x3030104, true},
  };
  for (const auto& [mode, deliverable] : cases) EXPECT_EQ(SDKIsModeDeliverable(mode), deliverable) << std::hex << mode;
}

}  // namespace
