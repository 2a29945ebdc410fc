// The output pattern is the user's text that reaches a formatter: only one integer conversion.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/isisscan/ScanOptions.h"

namespace {

using isisscan::FileNameFor;
using isisscan::PatternProblem;
using isisscan::SideOfName;

// Runs tables of patterns and names through PatternProblem, FileNameFor and SideOfName. A pattern
// must pass the first before the other two use it; FileNameFor then turns a side number into a
// name, and SideOfName has to undo exactly that.
TEST(OutputPattern, TakesExactlyOneIntegerConversion) {
  struct Case {
    const char* pattern;
    bool good;
    const char* third;  // the name of side 3 of a good pattern
  };
  // A doubled percent sign is literal text and does not count as a conversion, so "100%%-%4d.tif"
  // is good and pads side 3 with blanks to "100%-   3.tif". Rows marked false leave the third
  // field null, which the loop then never reads.
  const Case cases[] = {
      {"page-%03d.tif", true, "page-003.tif"},
      {"out/scan_%d.png", true, "out/scan_3.png"},
      {"%i.jpg", true, "3.jpg"},
      {"100%%-%4d.tif", true, "100%-   3.tif"},
      {"page.tif", false, nullptr},
      {"page-%d-%d.tif", false, nullptr},
      {"page-%s.tif", false, nullptr},
      {"page-%n.tif", false, nullptr},
      {"page-%x.tif", false, nullptr},
      {"page-%ld.tif", false, nullptr},
      {"page-%*d.tif", false, nullptr},
      {"page-%-3d.tif", false, nullptr},
      {"page-%12d.tif", false, nullptr},
      {"page-%.3d.tif", false, nullptr},
      {"page-%", false, nullptr},
      {"", false, nullptr},
      {"folder-%d/", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(!PatternProblem(c.pattern).has_value(), c.good);
    if (c.good) {
      EXPECT_EQ(FileNameFor(c.pattern, 3), c.third);
      EXPECT_EQ(SideOfName(c.pattern, c.third), 3u);
    }
  }
}

// The width is a minimum: 12345 keeps its five digits under %03d. 4294967295 is the largest 32-bit
// side and would come out as -1 if formatted as signed.
TEST(OutputPattern, WideNumbersAreNotCut) {
  EXPECT_EQ(FileNameFor("p%03d.tif", 12345), "p12345.tif");
  EXPECT_EQ(FileNameFor("p%09d.tif", 4294967295u), "p4294967295.tif");
}

// The names a pattern makes, and only those, lead back to their side.
TEST(OutputPattern, ANameLeadsBackToItsSide) {
  struct Case {
    const char* pattern;
    const char* name;
    std::optional<uint32_t> side;
  };
  // A name counts only if formatting its number gives the same text: "page-0012.tif" fails because
  // side 12 is written "012". Zero is no side, and 99999999999 does not fit in 32 bits.
  const Case cases[] = {
      {"page-%03d.tif", "page-1234.tif", 1234},   {"page-%03d.tif", "page-01.tif", std::nullopt},
      {"page-%03d.tif", "page-000.tif", std::nullopt}, {"page-%03d.tif", "page-0012.tif", std::nullopt},
      {"page-%03d.tif", "page-012.tif.tmp", std::nullopt}, {"page-%03d.tif", "page-12a.tif", std::nullopt},
      {"page-%d.tif", "page-+5.tif", std::nullopt}, {"page-%d.tif", "page-99999999999.tif", std::nullopt},
      {"100%%-%4d.tif", "100%-  12.tif", 12},     {"100%%-%4d.tif", "100%%-  12.tif", std::nullopt},
      {"%d", "7", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    EXPECT_EQ(SideOfName(c.pattern, c.name), c.side);
  }
}

}  // namespace
