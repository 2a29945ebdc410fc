// How the derivation of a model's offer answers sets that lack or differ in what it reads.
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
  const auto other = Set({SDKCap(SDK_CAP_BW_OFFERED, 1), SDKCap(SDK_CAP_SOURCES, 0xDFB4)});
  const SDKFeaturesC missing = SDKDeriveFeatures(SDKCapsC(999, other.data()), true);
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
