// The edit control's text buffer alone: UTF-8 stepping, limits, deletion, words and line splits.

#include <gtest/gtest.h>

#include "platform/ui/controls/EditBuffer.h"

namespace {

using namespace platform::ui::controls;

// The code points start at bytes 0, 1, 3, 6, 10, 11 and 12 of 13. A broken lead byte or a stray
// continuation byte counts as one code point of one byte, so stepping always moves on.
TEST(EditBufferTest, CodePointSteps) {
  // a, é (2 bytes), € (3), 😀 (4), then a broken lead byte and a stray continuation byte.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3z\x80";
  std::vector<size_t> forward;
  for (size_t at = 0; at < text.size(); at = NextCodePoint(text, at)) forward.push_back(at);
  EXPECT_EQ(forward, (std::vector<size_t>{0, 1, 3, 6, 10, 11, 12}));
  std::vector<size_t> backward;
  // Records the position after each step, so the list ends with 0 and never holds the text's size.
  for (size_t at = text.size(); at > 0;) backward.push_back(at = PreviousCodePoint(text, at));
  EXPECT_EQ(backward, (std::vector<size_t>{12, 11, 10, 6, 3, 1, 0}));
  EXPECT_EQ(CodePointCount(text), 7u);
  EXPECT_EQ(SnapToCodePoint(text, 4), 3u);
  EXPECT_EQ(SnapToCodePoint(text, 9), 6u);
  // Five bytes would end inside the € at 3 to 5, so the fit falls back to 3.
  EXPECT_EQ(FitCodePoints(text, 5), 3u);
  EXPECT_EQ(FitCodePoints("ab\r\ncd", 3), 2u) << "never half a line break";
}

TEST(EditBufferTest, EncodesCodePoints) {
  EXPECT_EQ(EncodeUtf8('A'), "A");
  EXPECT_EQ(EncodeUtf8(0xE9), "\xC3\xA9");
  EXPECT_EQ(EncodeUtf8(0x20AC), "\xE2\x82\xAC");
  EXPECT_EQ(EncodeUtf8(0x1F600), "\xF0\x9F\x98\x80");
  // A surrogate half and a value above 0x10FFFF are no characters; both become U+FFFD, the bytes
  // EF BF BD.
  EXPECT_EQ(EncodeUtf8(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(EncodeUtf8(0x110000), "\xEF\xBF\xBD");
}

// The limit is in bytes and applies to the whole text once the selection is gone. "abc" with "b"
// selected and limit 3 keeps 2 bytes, so only the X of "XY" fits. The anchor may lie behind the
// caret: 4 and 1 remove bytes 1 to 3 and leave the caret at 1.
TEST(EditBufferTest, ReplaceWithinALimit) {
  struct Case {
    const char* text;
    size_t anchor, caret, limit;
    const char* insert;
    const char* expect;
    size_t caretAfter;
    bool cut;
  };
  const Case cases[] = {
      {"abc", 3, 3, 10, "def", "abcdef", 6, false},   {"abc", 3, 3, 5, "def", "abcde", 5, true},
      {"abc", 1, 2, 3, "XY", "aXc", 2, true},         {"abc", 0, 3, 3, "\xE2\x82\xAC", "\xE2\x82\xAC", 3, false},
      {"ab", 2, 2, 4, "\xE2\x82\xAC", "ab", 2, true},  // no half code point
      {"abcdef", 4, 1, 100, "", "aef", 1, false},     {"", 0, 0, 0, "x", "", 0, true},
  };
  for (const Case& c : cases) {
    EditBuffer b;
    b.SetText(c.text);
    b.Select(c.anchor, c.caret);
    bool cut = false;
    b.ReplaceSelection(c.insert, c.limit, &cut);
    EXPECT_EQ(b.text(), c.expect) << c.text << " + " << c.insert;
    EXPECT_EQ(b.caret(), c.caretAfter) << c.text << " + " << c.insert;
    EXPECT_FALSE(b.hasSelection());
    EXPECT_EQ(cut, c.cut) << c.text << " + " << c.insert;
  }
}

TEST(EditBufferTest, DeletesWholeCodePointsAndLineBreaks) {
  EditBuffer b;
  b.SetText("a\r\n\xC3\xA9z");
  // Byte 5 lies between é and z. The first deletion takes both bytes of é, the second takes \r\n
  // as one, which leaves the caret at 1.
  b.MoveCaret(5, false);
  EXPECT_TRUE(b.DeleteBackward());
  EXPECT_EQ(b.text(), "a\r\nz");
  EXPECT_TRUE(b.DeleteBackward());
  EXPECT_EQ(b.text(), "az");
  EXPECT_EQ(b.caret(), 1u);
  EXPECT_TRUE(b.DeleteForward());
  EXPECT_EQ(b.text(), "a");
  EXPECT_FALSE(b.DeleteForward());
  b.MoveCaret(0, false);
  EXPECT_FALSE(b.DeleteBackward());
}

// The words start at 0, 5, 9 and 16, and the text ends at 20. Going left, the line break is a stop
// of its own: from 16 the caret lands on 14, the end of "three". At either end of the text the
// position stays put.
TEST(EditBufferTest, WordMoves) {
  EditBuffer b;
  b.SetText("one  two\tthree\r\nfour");
  struct Case {
    size_t from;
    size_t left;
    size_t right;
  };
  const Case cases[] = {{0, 0, 5}, {2, 0, 5}, {5, 0, 9}, {7, 5, 9}, {14, 9, 16}, {16, 14, 20}, {20, 16, 20}};
  for (const Case& c : cases) {
    EXPECT_EQ(b.WordLeft(c.from), c.left) << "from " << c.from;
    EXPECT_EQ(b.WordRight(c.from), c.right) << "from " << c.from;
  }
}

TEST(EditBufferTest, SplitsAtBreaksAndWrapsAtWords) {
  // Every byte one unit wide.
  MeasureText width = [](std::string_view s) { return int(s.size()); };
  // end stops before the line break and next lies after it, so the empty line in the middle starts
  // and ends at 4. The width of 0 has no effect without wrapping.
  auto lines = SplitLines("ab\r\n\r\ncd", false, 0, width);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].end, 2u);
  EXPECT_EQ(lines[0].next, 4u);
  EXPECT_EQ(lines[1].start, 4u);
  EXPECT_EQ(lines[1].end, 4u);
  EXPECT_EQ(lines[2].start, 6u);

  lines = SplitLines("the quick brown fox", true, 10, width);
  std::vector<std::string> shown;
  const std::string text = "the quick brown fox";
  for (const EditLine& l : lines) shown.push_back(text.substr(l.start, l.end - l.start));
  // The space after "quick" stays on the first line, which it fills to exactly 10 units.
  EXPECT_EQ(shown, (std::vector<std::string>{"the quick ", "brown fox"}));

  // A word longer than the line is broken inside.
  lines = SplitLines("abcdefghij", true, 4, width);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].start, 4u);
  EXPECT_EQ(lines[2].start, 8u);
  // Offset 4 is both the end of the first line and the start of the second, and counts as the
  // second. The end of the text, 10, belongs to the last line.
  EXPECT_EQ(LineOf(lines, 4), 1u);
  EXPECT_EQ(LineOf(lines, 10), 2u);
  // Even empty text has one line.
  EXPECT_EQ(SplitLines("", true, 5, width).size(), 1u);
}

}  // namespace
