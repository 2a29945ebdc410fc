// Trimming blanks and control characters off either end of a text.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/core/TextTrim.h"

namespace {

// Each end is trimmed on its own, so right and left keep the blanks of the opposite end.
struct TrimCase {
  const char* name;
  std::string text;
  std::string right;
  std::string left;
};

TEST(TextTrimTest, BlanksAndControlsAtTheEnds) {
  const TrimCase kCases[] = {
      {.name = "blanks", .text = "  abc  ", .right = "  abc", .left = "abc  "},
      {.name = "controls", .text = "\t\r\n\x01" "a b\x7F\x1F", .right = "\t\r\n\x01" "a b", .left = "a b\x7F\x1F"},
      {.name = "empty", .text = "", .right = "", .left = ""},
      {.name = "only blanks", .text = " \t ", .right = "", .left = ""},
      {.name = "nothing to trim", .text = "abc", .right = "abc", .left = "abc"},
      {.name = "high bytes stay", .text = "\xA0x\xA0", .right = "\xA0x\xA0", .left = "\xA0x\xA0"},
      {.name = "utf-8 stays whole", .text = " \xC3\xA9 ", .right = " \xC3\xA9", .left = "\xC3\xA9 "},
  };
  for (const TrimCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string right = c.text;
    // The size passed in includes the terminator, the length returned does not: for "  abc  " 8
    // goes in and 5 comes back.
    EXPECT_EQ(TrimRightSpaces(right.data(), right.size() + 1), c.right.size());
    EXPECT_STREQ(right.c_str(), c.right.c_str());
    // Trimming works in place, so the left trim needs a fresh copy of the text.
    std::string left = c.text;
    EXPECT_EQ(TrimLeftSpaces(left.data(), left.size() + 1), c.left.size());
    EXPECT_STREQ(left.c_str(), c.left.c_str());
  }
}

TEST(TextTrimTest, TextThatFillsItsBufferStaysInside) {
  // No terminator lies within the 5 bytes passed, so the size alone must stop the scan; the '#'
  // behind them shows any overrun.
  char right[6] = {'a', 'b', ' ', ' ', ' ', '#'};
  EXPECT_EQ(TrimRightSpaces(right, 5), 2u);
  EXPECT_STREQ(right, "ab");
  EXPECT_EQ(right[5], '#');

  char left[6] = {' ', ' ', 'a', 'b', 'c', '#'};
  EXPECT_EQ(TrimLeftSpaces(left, 5), 3u);
  EXPECT_STREQ(left, "abc");
  EXPECT_EQ(left[5], '#');

  // With nothing trimmed there is no room for a terminator, so the text is compared by its length.
  char full[3] = {'a', 'b', 'c'};
  EXPECT_EQ(TrimRightSpaces(full, sizeof full), 3u);
  EXPECT_EQ(std::string(full, 3), "abc");

  EXPECT_EQ(TrimRightSpaces(nullptr, 4), 0u);
  EXPECT_EQ(TrimLeftSpaces(nullptr, 4), 0u);
}

}  // namespace
