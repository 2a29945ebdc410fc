// The output pattern is the user's text that reaches a formatter: only one integer conversion.
#include <gtest/gtest.h>

#include "host/isisscan/ScanOptions.h"

namespace {

using isisscan::FileNameFor;
using isisscan::PatternProblem;

TEST(OutputPattern, TakesExactlyOneIntegerConversion) {
  struct Case {
    const char* pattern;
    bool good;
    const char* third;  // the name of side 3 of a good pattern
  };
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
    }
  }
}

TEST(OutputPattern, WideNumbersAreNotCut) {
  EXPECT_EQ(FileNameFor("p%03d.tif", 12345), "p12345.tif");
  EXPECT_EQ(FileNameFor("p%09d.tif", 4294967295u), "p4294967295.tif");
}

}  // namespace
