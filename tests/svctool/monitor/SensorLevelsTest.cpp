// The monitor's arithmetic: shading by the level check's references, the statistics texts, and the
// plane order of a colour reference file.

#include <gtest/gtest.h>

#include "svctool/monitor/SensorLevels.h"

namespace monitortest {
namespace {

using namespace brisko;

// Checks the level arithmetic on small hand-made lines, with no scanner behind them. Line turns
// literal values into a CSumBuf, which the tests shade, format as text or reorder. ApplyShading
// and InterleavePlanesReversed change the line they are given, so their results are read back from
// that same buffer.
CSumBuf Line(std::initializer_list<uint32_t> values) {
  CSumBuf line(values.size());
  size_t i = 0;
  for (const uint32_t v : values) line.SetAt(i++, v);
  return line;
}

TEST(SensorLevels, ShadingClampsAt4095AndAtZeroBelowTheBlackLevel) {
  struct Case {
    uint32_t value, black, gain, shaded;
  };
  // Each result is (value - black) x gain / 256, held to 0..4095: (1000 - 100) x 1024 / 256 =
  // 3600, while a gain of 2048 gives 7200 and is cut to 4095.
  const Case cases[] = {
      {1000, 100, 256, 900},           // unity gain: the black level taken off
      {1000, 100, 512, 1800},          // doubled
      {1000, 100, 1024, 3600},         //
      {1000, 100, 2048, 4095},         // would be 7200
      {4095, 0, 0xFFFFFFFF, 4095},     // the product passes 32 bits
      {99, 100, 256, 0},               // below the black level
      {100, 100, 65535, 0},            // at it
      {101, 100, 255, 0},              // (1 x 255) / 256 truncates
      {0xFFFFFFFF, 0, 256, 4095},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " black " << c.black << " gain " << c.gain);
    CSumBuf line = Line({c.value});
    ApplyShading(line, Line({c.black}), Line({c.gain}), 1);
    EXPECT_EQ(line.GetAt(0), c.shaded);
  }
}

TEST(SensorLevels, ShadingStopsAtTheCountAndAtTheShortestOfLineAndReferences) {
  CSumBuf line = Line({500, 500, 500, 500});
  // The count asks for four elements but the black line has three, so the first three become (500
  // - 100) x 512 / 256 = 800 and the fourth keeps its raw 500.
  ApplyShading(line, Line({100, 100, 100}), Line({512, 512, 512, 512}), 4);
  EXPECT_EQ(line.GetAt(0), 800u);
  EXPECT_EQ(line.GetAt(2), 800u);
  EXPECT_EQ(line.GetAt(3), 500u) << "no black level for it";
  CSumBuf counted = Line({500, 500});
  ApplyShading(counted, Line({100, 100}), Line({512, 512}), 1);
  EXPECT_EQ(counted.GetAt(1), 500u);
}

TEST(SensorLevels, ShadingFitsOnlyAGainForEveryElementOfTheSettingsLine) {
  CSetting setting;
  setting.width = 10;
  setting.samplesPerPixel = 3;
  setting.duplex = 1;
  // 10 pixels x 3 samples x 2 sides. The gains must cover all 60, whereas a black line of a single
  // element is accepted.
  EXPECT_EQ(LineElements(setting), 60u);
  EXPECT_TRUE(ShadingFits(CSumBuf(1), CSumBuf(60), setting));
  EXPECT_FALSE(ShadingFits(CSumBuf(), CSumBuf(60), setting)) << "no black level";
  EXPECT_FALSE(ShadingFits(CSumBuf(60), CSumBuf(30), setting)) << "the simplex line's gains";
  setting.duplex = 0;
  EXPECT_TRUE(ShadingFits(CSumBuf(60), CSumBuf(30), setting));
  // A width of 0 is refused even with both references filled.
  setting.width = 0;
  EXPECT_FALSE(ShadingFits(CSumBuf(60), CSumBuf(30), setting));
}

TEST(SensorLevels, TheStatisticsOfAGrayAndAColourLine) {
  // The first half of a gray line is the front, the second the back. Averages round to the nearest
  // whole number, halves upwards: 61 / 3 gives 20, and 7 and 8 give 8.
  const SideTexts gray = FormatLineLevels(Line({10, 20, 31, 4095, 0, 1}), false);
  EXPECT_EQ(gray.front, "F : Max =  31, Min =  10, Avg =  20");
  EXPECT_EQ(gray.back, "B : Max = 4095, Min =   0, Avg = 1365");
  // Planes of four: front half, back half.
  const SideTexts colour = FormatLineLevels(Line({1, 3, 100, 100, 7, 8, 9, 10, 0, 0, 0, 1}), true);
  EXPECT_EQ(colour.front, "R : Max =   3, Min =   1, Avg =   2\nG : Max =   8, Min =   7, Avg =   8\n"
                          "B : Max =   0, Min =   0, Avg =   0");
  EXPECT_EQ(colour.back, "R : Max = 100, Min = 100, Avg = 100\nG : Max =  10, Min =   9, Avg =  10\n"
                         "B : Max =   1, Min =   0, Avg =   1");
  // A scan that failed: an empty line.
  EXPECT_EQ(FormatLineLevels(CSumBuf(), false).front, "F : Max =   0, Min =  -1, Avg =   0");
}

TEST(SensorLevels, AColourReferenceIsInterleavedLastPlaneFirst) {
  // Ten values make three planes of three. The tenth belongs to no full triple and stays at the
  // end.
  CSumBuf line = Line({1, 2, 3, 10, 20, 30, 100, 200, 300, 7});
  InterleavePlanesReversed(line);
  const std::vector<uint32_t> expected = {100, 10, 1, 200, 20, 2, 300, 30, 3, 7};
  EXPECT_EQ(std::vector<uint32_t>(line.Elements().begin(), line.Elements().end()), expected);
  // The whole name has to match, including case and extension.
  for (const char* name : {"cwhite.txt", "cblack.txt"}) EXPECT_TRUE(IsColourReferenceName(name)) << name;
  for (const char* name : {"CWHITE.txt", "cwhite.txt.txt", "white.txt", "cwhite"}) {
    EXPECT_FALSE(IsColourReferenceName(name)) << name;
  }
}

}  // namespace
}  // namespace monitortest
