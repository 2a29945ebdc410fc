/*
 * Checks a byte buffer that also serves as a queue message: numbers stored high byte first at any
 * offset, refusal of access outside the buffer, changes of content and size, and averaging of
 * lines into columns. Each test builds its own buffer and compares the resulting bytes, so the
 * tests do not depend on each other.
 */
#include "svctool/data/MsgBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(MsgBuffer, BigEndianNumbersAtTheirOffsets) {
  CMsgBuffer b(12);
  EXPECT_EQ(b.GetType(), 5);
  // A value too wide for its field loses its high bits: 0x1AB is stored as 0xAB, 0x12345 as
  // 0x2345, and 0xAABBCCDD as the three bytes BB CC DD.
  b.SetByte(0, 0x1AB);
  b.SetWord(1, 0x12345);
  b.Set3Bytes(3, 0xAABBCCDD);
  b.SetDWord(6, 0x01020304);
  EXPECT_THAT(b.Bytes(), ElementsAre(0xAB, 0x23, 0x45, 0xBB, 0xCC, 0xDD, 0x01, 0x02, 0x03, 0x04, 0, 0));
  EXPECT_EQ(b.GetByte(0), 0xAB);
  EXPECT_EQ(b.GetWord(1), 0x2345);
  EXPECT_EQ(b.GetDWord(6), 0x01020304u);
  // Offset 8 is the last one where four bytes fit into 12. The two bytes not written still hold 0.
  EXPECT_EQ(b.GetDWord(8), 0x03040000u);
  EXPECT_EQ(b.GetSum(), 0xABu + 0x23 + 0x45 + 0xBB + 0xCC + 0xDD + 1 + 2 + 3 + 4);
}

TEST(MsgBuffer, AccessPastTheEndIsRefused) {
  CMsgBuffer b(4);
  EXPECT_THROW(b.GetDWord(1), std::out_of_range);
  EXPECT_THROW(b.SetWord(3, 1), std::out_of_range);
  EXPECT_THROW(b.GetByte(4), std::out_of_range);
  // Adding the field size to this offset would wrap around to 1 and seem to fit, so the bounds
  // check must not depend on that sum.
  EXPECT_THROW(b.GetWord(SIZE_MAX), std::out_of_range);
  EXPECT_NO_THROW(b.SetDWord(0, 7));
  EXPECT_THROW(CMsgBuffer(-1), std::invalid_argument);
}

TEST(MsgBuffer, SetAppendFillRemove) {
  const std::vector<uint8_t> first = {1, 2, 3};
  CMsgBuffer b(10);
  // SetData replaces the size as well as the bytes: the buffer shrinks from 10 to 3, and so Append
  // continues right after the 3.
  b.SetData(first.data(), first.size());
  CMsgBuffer more;
  more.SetData(std::vector<uint8_t>{4, 5});
  b.Append(more);
  EXPECT_THAT(b.Bytes(), ElementsAre(1, 2, 3, 4, 5));
  b.RemoveFront(2);
  EXPECT_THAT(b.Bytes(), ElementsAre(3, 4, 5));
  b.Fill(9);
  EXPECT_THAT(b.Bytes(), ElementsAre(9, 9, 9));
  // Removing more bytes than are left empties the buffer and is no error.
  b.RemoveFront(7);
  EXPECT_EQ(b.GetSize(), 0u);
}

TEST(MsgBuffer, AverageColumnsRoundsAndSkipsAPartialLine) {
  struct Case {
    std::vector<uint8_t> bytes;
    size_t columns;
    std::vector<uint8_t> expected;
  };
  // Averages are rounded to the nearest number: 10 / 3 gives 3 and 11 / 3 gives 4. In the third
  // case the sum 1019 is far beyond a byte, and 254.75 rounds to 255.
  const Case cases[] = {
      // Three lines with column sums 10, 11, 12, 13.
      {{3, 3, 4, 4, 3, 4, 4, 4, 4, 4, 4, 5}, 4, {3, 4, 4, 4}},
      // The half line at the end is left out.
      {{10, 20, 30, 40, 255}, 2, {20, 30}},
      {{255, 255, 255, 254}, 1, {255}},
      // No whole line.
      {{7}, 2, {0, 0}},
  };
  for (const Case& c : cases) {
    CMsgBuffer b;
    b.SetData(c.bytes);
    // The filler shows that the output is really written, even when there is no whole line and the
    // result is 0.
    std::vector<uint8_t> out(c.columns, 0xEE);
    b.AverageColumns(out);
    EXPECT_THAT(out, ElementsAreArray(c.expected));
  }
  CMsgBuffer b(4);
  // Zero columns would mean lines of no length, so the call is refused.
  EXPECT_THROW(b.AverageColumns({}), std::invalid_argument);
}

}  // namespace
