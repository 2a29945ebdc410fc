/*
 * Tests CSumBuf, a row of 32-bit column sums with a count of the lines added, and DistributeItems,
 * which divides items among groups. Most tests build a buffer from literal sums and a line count,
 * run one operation, then compare both the sums and the count, because the operations treat the
 * count differently. Normalize and GetAverage divide by that count, so a wrong count gives wrong
 * levels even where the sums are right. The save tests write into a folder of their own and read
 * the files back byte for byte.
 */
#include "svctool/adjust/SumBuf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Sums = std::vector<uint32_t>;

// SetAt stores sums without counting a line, so the count is set separately; this lets a test pair
// sums with a count that no real adding would give, such as sums with 0 lines.
CSumBuf Make(const Sums& sums, int lines) {
  CSumBuf buf(sums.size());
  for (size_t i = 0; i < sums.size(); ++i) buf.SetAt(i, sums[i]);
  buf.SetLineCount(lines);
  return buf;
}

// Returns a copy, so the result stays valid when the buffer passed in is a temporary, as in
// Elements(CSumBuf(3)).
Sums Elements(const CSumBuf& buf) { return Sums(buf.Elements().begin(), buf.Elements().end()); }

// Binary mode keeps zero bytes and line ends as they are on disk. A file that cannot be opened
// also reads as "", so callers first assert that the save succeeded.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SumBuf, ConstructionClearFillAndCopy) {
  EXPECT_EQ(CSumBuf().GetSize(), 0u);
  EXPECT_EQ(CSumBuf().GetLineCount(), 0);
  EXPECT_THAT(Elements(CSumBuf(3)), ElementsAre(0, 0, 0));

  CSumBuf buf = Make({5, 6, 7}, 4);
  const CSumBuf copy(buf);  // deep
  // Changing the source after the copy was made shows that the two do not share storage.
  buf.Fill(9);
  EXPECT_THAT(Elements(buf), ElementsAre(9, 9, 9));
  EXPECT_EQ(buf.GetLineCount(), 4) << "Fill keeps the line count";
  EXPECT_THAT(Elements(copy), ElementsAre(5, 6, 7));
  EXPECT_EQ(copy.GetLineCount(), 4);

  buf.Clear();
  EXPECT_THAT(Elements(buf), ElementsAre(0, 0, 0));
  EXPECT_EQ(buf.GetLineCount(), 0);

  CSumBuf other;
  // Copy into an empty buffer takes over the size as well as the sums and the line count.
  other.Copy(copy);
  EXPECT_THAT(Elements(other), ElementsAre(5, 6, 7));
  EXPECT_EQ(other.GetLineCount(), 4);
  // Index 3 is the first one past a buffer of three; access there throws and does not grow the
  // buffer.
  EXPECT_THROW(other.GetAt(3), std::out_of_range);
  EXPECT_THROW(other.SetAt(3, 1), std::out_of_range);
}

// Lines are added column by column, only as far as the buffer reaches; every line counts once.
TEST(SumBuf, AddsEightAndSixteenBitLines) {
  // Two lines of 4 bytes, 5 bytes apart (one pad byte); the buffer has 3 columns.
  const std::vector<uint8_t> bytes = {10, 20, 30, 40, 0xEE, 1, 2, 255, 7};
  CSumBuf b8(3);
  // The second line starts at byte 5, so the third column is 30 + 255 = 285, more than a byte
  // holds. The fourth byte of each line, 40 and 7, has no column and is dropped.
  b8.AddLines8(bytes, 4, 5, 2);
  EXPECT_THAT(Elements(b8), ElementsAre(11, 22, 285));
  EXPECT_EQ(b8.GetLineCount(), 2);
  // The third column stays at 285, yet the line count still rises: a line counts as one however
  // few columns it fills.
  b8.AddLine8(bytes, 2);  // only the first two columns
  EXPECT_THAT(Elements(b8), ElementsAre(21, 42, 285));
  EXPECT_EQ(b8.GetLineCount(), 3);

  // Two lines of 12-bit samples, 8 bytes (4 samples) apart; the buffer has 4 columns, n is 3.
  const std::vector<uint16_t> words = {4095, 1, 2, 0xBEEF, 4000, 3, 65535, 0xBEEF};
  CSumBuf b16(4);
  // The stride is in bytes while n is in samples. Column 0 becomes 4095 + 4000 = 8095; column 3
  // stays 0 because n stops before the 0xBEEF samples.
  b16.AddLines16(words, 3, 8, 2);
  EXPECT_THAT(Elements(b16), ElementsAre(8095, 4, 65537, 0));
  EXPECT_EQ(b16.GetLineCount(), 2);
  b16.AddLine16(words, 4);
  EXPECT_THAT(Elements(b16), ElementsAre(12190, 5, 65539, 0xBEEF));
  EXPECT_EQ(b16.GetLineCount(), 3);
  // One count serves all columns: the last one received a sample from just one of the three lines
  // and is still divided by 3, (48879 + 1) / 3 = 16293.
  b16.Normalize();
  EXPECT_THAT(Elements(b16), ElementsAre(4063, 2, 21846, 16293));  // (s + 1) / 3
}

// The summing works many columns a step: every width, cut anywhere, gives the plain column sums.
TEST(SumBuf, AddedLinesMatchAPlainSumAtEveryWidth) {
  constexpr int kLines = 3;
  // Must be at least the widest n, 50 + 3, or the last line would run past the block and be
  // refused. Being odd, it also starts the byte lines at differing alignments.
  constexpr size_t kStride = 53;
  std::vector<uint8_t> bytes(kStride * kLines);
  std::vector<uint16_t> words(kStride * kLines);
  // A fixed multiplicative pattern: neighbouring samples differ, and a failure repeats identically
  // on the next run.
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
    words[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
  }
  for (size_t size = 0; size <= 50; ++size) {
    // Covers no samples, half a line, an exact fit, and three samples more than the buffer has
    // columns.
    for (const size_t n : {size_t{0}, size / 2, size, size + 3}) {
      // Starting from 1 instead of 0 exposes code that overwrites a column where it should add to
      // it.
      Sums plain8(size, 1), plain16(size, 1);
      for (size_t line = 0; line < kLines; ++line) {
        for (size_t i = 0; i < std::min(n, size); ++i) {
          plain8[i] += bytes[line * kStride + i];
          plain16[i] += words[line * kStride + i];
        }
      }
      CSumBuf b8(size), b16(size);
      b8.Fill(1);
      b16.Fill(1);
      b8.AddLines8(bytes, n, kStride, kLines);
      // The same layout as the byte lines, but the stride counts bytes, hence two per sample.
      b16.AddLines16(words, n, kStride * 2, kLines);
      ASSERT_EQ(Elements(b8), plain8) << size << " columns, " << n << " samples";
      ASSERT_EQ(Elements(b16), plain16) << size << " columns, " << n << " samples";
      // Lines count even when n or the buffer size is 0.
      ASSERT_EQ(b8.GetLineCount(), kLines);
    }
  }
}

TEST(SumBuf, LinesPastTheBlockAreRefusedWhole) {
  const std::vector<uint8_t> bytes(9, 1);
  CSumBuf b8(4);
  EXPECT_THROW(b8.AddLines8(bytes, 4, 6, 2), std::out_of_range);  // the second line would end at byte 10 of 9
  // Here a single line is too long: 4 samples asked for from a span of 3.
  EXPECT_THROW(b8.AddLine8(std::span<const uint8_t>(bytes).first(3), 4), std::out_of_range);
  // The first line of the refused pair would have fitted, so the bounds of the whole block must be
  // checked before any column changes.
  EXPECT_THAT(Elements(b8), ElementsAre(0, 0, 0, 0)) << "nothing added";
  EXPECT_EQ(b8.GetLineCount(), 0);
  b8.AddLines8(bytes, 4, 5, 1);
  EXPECT_EQ(b8.GetLineCount(), 1);

  const std::vector<uint16_t> words(7, 1);
  CSumBuf b16(4);
  // The second line starts at sample 4 and would end at sample 8 of 7.
  EXPECT_THROW(b16.AddLines16(words, 4, 8, 2), std::out_of_range);
  // The block is long enough for these lines, 3 + 4 = 7 bytes of 14, so the odd stride alone
  // causes the error, and its type differs from the bounds error.
  EXPECT_THROW(b16.AddLines16(words, 2, 3, 2), std::invalid_argument) << "a stride between samples";
  // This stride is even, so it passes the sample check. Adding the 8 bytes of a line to it wraps
  // round to 6, which would look as if it lay inside the 14-byte block; the bounds check has to
  // withstand that overflow.
  EXPECT_THROW(b16.AddLines16(words, 4, SIZE_MAX - 1, 2), std::out_of_range);
  EXPECT_EQ(b16.GetLineCount(), 0);
}

// Selects the method in the switch below. Multiply and Divide use k, SubtractFloor uses both b and
// k, and the rest use b.
enum class Op { Add, Subtract, SubtractRaw, SubtractFloor, DivideBy, Multiply, Divide };

// Line counts follow the operation: Add sums them, 2 + 3 = 5; Subtract takes the difference but
// not below 1, so 5 - 2 = 3 while 2 - 8 gives 1; the others keep the count of a.
TEST(SumBuf, ElementWiseArithmetic) {
  struct Case {
    const char* name;
    Op op;
    Sums a;
    int aLines;
    Sums b = {};  // the other buffer
    int bLines = 0;
    uint32_t k = 0;  // the factor, divisor or floor
    Sums expected;
    int expectedLines;
  };
  // Add, SubtractRaw and Multiply wrap at 32 bits, whereas Subtract stops at 0. SubtractFloor
  // gives a - b, or k where that difference would be smaller. A zero divisor leaves the value
  // unchanged, per column in DivideBy and for the whole buffer in Divide.
  const Case cases[] = {
      {.name = "add", .op = Op::Add, .a = {1, 0xFFFFFFFF, 3}, .aLines = 2, .b = {10, 2, 30}, .bLines = 3,
       .expected = {11, 1, 33}, .expectedLines = 5},
      {.name = "add to empty takes the size", .op = Op::Add, .a = {}, .aLines = 0, .b = {4, 5}, .bLines = 1,
       .expected = {4, 5}, .expectedLines = 1},
      {.name = "add a shorter buffer", .op = Op::Add, .a = {1, 2, 3}, .aLines = 1, .b = {1}, .bLines = 1,
       .expected = {2, 2, 3}, .expectedLines = 2},
      {.name = "subtract saturates", .op = Op::Subtract, .a = {10, 5, 7}, .aLines = 5, .b = {3, 6, 7}, .bLines = 2,
       .expected = {7, 0, 0}, .expectedLines = 3},
      {.name = "subtract more lines", .op = Op::Subtract, .a = {10}, .aLines = 2, .b = {1}, .bLines = 8,
       .expected = {9}, .expectedLines = 1},
      {.name = "subtract raw wraps", .op = Op::SubtractRaw, .a = {1, 9}, .aLines = 4, .b = {2, 4}, .bLines = 1,
       .expected = {0xFFFFFFFF, 5}, .expectedLines = 4},
      {.name = "subtract floor", .op = Op::SubtractFloor, .a = {100, 100, 100, 5}, .aLines = 3,
       .b = {10, 95, 91, 0xFFFFFFF0}, .bLines = 1, .k = 8,
       // 100 < 8 + 10 no; 100 < 8 + 95 yes; 100 < 8 + 91 no (9 >= 8); 5 < 8 + 0xFFFFFFF0 (no wrap)
       .expected = {90, 8, 9, 8}, .expectedLines = 3},
      {.name = "divide by", .op = Op::DivideBy, .a = {100, 7, 9}, .aLines = 2, .b = {7, 0, 3}, .bLines = 1,
       .expected = {14, 7, 3}, .expectedLines = 2},
      {.name = "multiply wraps", .op = Op::Multiply, .a = {3, 0x80000001}, .aLines = 2, .k = 2,
       .expected = {6, 2}, .expectedLines = 2},
      {.name = "divide truncates", .op = Op::Divide, .a = {7, 8, 0xFFFFFFFF}, .aLines = 2, .k = 4,
       .expected = {1, 2, 0x3FFFFFFF}, .expectedLines = 2},
      {.name = "divide by zero keeps", .op = Op::Divide, .a = {7, 8}, .aLines = 2, .k = 0,
       .expected = {7, 8}, .expectedLines = 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSumBuf a = Make(c.a, c.aLines);
    const CSumBuf b = Make(c.b, c.bLines);
    switch (c.op) {
      case Op::Add: a.Add(b); break;
      case Op::Subtract: a.Subtract(b); break;
      case Op::SubtractRaw: a.SubtractRaw(b); break;
      case Op::SubtractFloor: a.SubtractFloor(b, c.k); break;
      case Op::DivideBy: a.DivideBy(b); break;
      case Op::Multiply: {
        // Copied before Multiply changes a, so both methods start from the same sums.
        CSumBuf twin = a;
        twin.MultiplyBy(c.k);
        a.Multiply(c.k);
        EXPECT_EQ(Elements(twin), Elements(a)) << "MultiplyBy is Multiply";
        break;
      }
      case Op::Divide: a.Divide(c.k); break;
    }
    EXPECT_EQ(Elements(a), c.expected);
    EXPECT_EQ(a.GetLineCount(), c.expectedLines);
  }
}

// Adds half the line count, rounded down, before dividing. The count then becomes 1, so a second
// call would change nothing; a count of 0 leaves sums and count as they are, which avoids a
// division by zero.
TEST(SumBuf, NormalizeRoundsHalfUp) {
  struct Case {
    Sums sums;
    int lines;
    Sums expected;
    int expectedLines;
  };
  const Case cases[] = {
      {{6, 5, 7, 0}, 4, {2, 1, 2, 0}, 1},                // (s + 2) / 4
      {{4, 5, 3}, 3, {1, 2, 1}, 1},                      // (s + 1) / 3
      {{0xFFFFFFFF, 0xFFFFFFFE}, 2, {0x80000000, 0x7FFFFFFF}, 1},  // s + 1 passes 2^32
      {{9, 3}, 1, {9, 3}, 1},
      {{0, 0}, 0, {0, 0}, 0},  // a capture that delivered no line
      {{5}, 0, {5}, 0},
  };
  for (const Case& c : cases) {
    CSumBuf buf = Make(c.sums, c.lines);
    buf.Normalize();
    EXPECT_EQ(Elements(buf), c.expected) << c.lines << " lines";
    EXPECT_EQ(buf.GetLineCount(), c.expectedLines);
  }
}

TEST(SumBuf, MinimaMaximaTotalAndAverage) {
  // A value no result can have, so that an index left unwritten is noticed.
  size_t index = 99;
  // On a tie the first position wins, here 1 and not 2.
  EXPECT_EQ(Make({3, 7, 7}, 1).GetMax(&index), 7u);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(Make({5, 1, 1}, 1).GetMin(&index), 1u);
  EXPECT_EQ(index, 1u);
  // An empty buffer yields the neutral value of each search, 0 for the maximum and 0xFFFFFFFF for
  // the minimum, and still sets the index to 0.
  EXPECT_EQ(CSumBuf().GetMax(&index), 0u);
  EXPECT_EQ(index, 0u);
  index = 99;
  EXPECT_EQ(CSumBuf().GetMin(&index), 0xFFFFFFFFu);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(Make({3, 7}, 1).GetMax(), 7u);

  struct Range {
    int start, length;
    uint32_t max, min;
  };
  const CSumBuf buf = Make({4, 9, 2, 8, 1}, 1);
  // A negative length means up to the end, and a length that is too long is cut there. A start
  // outside the buffer or a length of 0 gives the neutral values; a start of -1 is not moved to 0,
  // or the range -1+2 would find the 4.
  const Range ranges[] = {
      {0, 5, 9, 1},           {1, 3, 9, 2},           {2, -1, 8, 1},  // to the last element
      {3, 10, 8, 1},          {4, 1, 1, 1},           {5, 1, 0, 0xFFFFFFFF},
      {0, 0, 0, 0xFFFFFFFF},  {-1, 2, 0, 0xFFFFFFFF},
  };
  for (const Range& r : ranges) {
    EXPECT_EQ(buf.GetMaxIn(r.start, r.length), r.max) << r.start << "+" << r.length;
    EXPECT_EQ(buf.GetMinIn(r.start, r.length), r.min) << r.start << "+" << r.length;
  }

  // The total wraps at 32 bits: 0xFFFFFFFF + 2 leaves 1.
  EXPECT_EQ(Make({0xFFFFFFFF, 2}, 1).GetTotal(), 1u);
  struct Average {
    Sums sums;
    int lines;
    uint32_t expected;
  };
  // The divisor is columns times lines, so 10 and 20 over 2 lines divide by 4. The pair of
  // 0xFFFFFFFF shows that the average cannot be built on the wrapping GetTotal, which would lead
  // to about half the right value. No columns or no lines gives 0.
  const Average averages[] = {
      {{10, 20}, 2, 8},  // (30 + 2) / 4
      {{10, 19}, 2, 7},  // (29 + 2) / 4
      {{0xFFFFFFFF, 0xFFFFFFFF}, 1, 0xFFFFFFFF},
      {{}, 3, 0},
      {{10, 20}, 0, 0},
  };
  for (const Average& a : averages) EXPECT_EQ(Make(a.sums, a.lines).GetAverage(), a.expected);
}

TEST(SumBuf, SplitsJoinAndReverse) {
  const CSumBuf buf = Make({0, 1, 2, 3, 4, 5, 6, 7}, 3);
  CSumBuf a, b, c;
  // The outputs take their size from the split and inherit the line count, since each column still
  // holds the sum of the same lines. Reusing a and b below checks that old contents and sizes do
  // not survive.
  buf.SplitInterleaved2(a, b);
  EXPECT_THAT(Elements(a), ElementsAre(0, 2, 4, 6));
  EXPECT_THAT(Elements(b), ElementsAre(1, 3, 5, 7));
  EXPECT_EQ(a.GetLineCount(), 3);
  EXPECT_EQ(b.GetLineCount(), 3);

  buf.SplitInterleaved3(a, b, c);  // 8 / 3: two each, the last two dropped
  EXPECT_THAT(Elements(a), ElementsAre(0, 3));
  EXPECT_THAT(Elements(b), ElementsAre(1, 4));
  EXPECT_THAT(Elements(c), ElementsAre(2, 5));
  EXPECT_EQ(c.GetLineCount(), 3);

  buf.SplitPlanar2(a, b);
  EXPECT_THAT(Elements(a), ElementsAre(0, 1, 2, 3));
  EXPECT_THAT(Elements(b), ElementsAre(4, 5, 6, 7));

  // Both variants must agree: 8 / 3 gives planes of two, and the last two elements are dropped.
  for (const bool loop : {false, true}) {
    CSumBuf x, y, z;
    loop ? buf.SplitPlanar3Loop(x, y, z) : buf.SplitPlanar3(x, y, z);
    EXPECT_THAT(Elements(x), ElementsAre(0, 1));
    EXPECT_THAT(Elements(y), ElementsAre(2, 3));
    EXPECT_THAT(Elements(z), ElementsAre(4, 5));
    EXPECT_EQ(z.GetLineCount(), 3);
  }

  CSumBuf joined;
  // The line count comes from the first buffer, 4, and the 9 of the second is ignored.
  joined.Join(Make({1, 2}, 4), Make({3}, 9));
  EXPECT_THAT(Elements(joined), ElementsAre(1, 2, 3));
  EXPECT_EQ(joined.GetLineCount(), 4);
  // Destination and both sources are the same buffer, so the sources must be read before the
  // destination is overwritten.
  joined.Join(joined, joined);
  EXPECT_THAT(Elements(joined), ElementsAre(1, 2, 3, 1, 2, 3));
  joined.Reverse();
  EXPECT_THAT(Elements(joined), ElementsAre(3, 2, 1, 3, 2, 1));

  // A split into the buffer itself reads it whole first.
  CSumBuf self = Make({1, 2, 3, 4}, 2);
  self.SplitPlanar2(self, a);
  EXPECT_THAT(Elements(self), ElementsAre(1, 2));
  EXPECT_THAT(Elements(a), ElementsAre(3, 4));
}

TEST(SumBufDistribution, SpreadsItemsEvenlyInOrder) {
  struct Case {
    size_t items, groups;
    Sums counts;
  };
  // A remainder is not simply given to the first groups: 7 into 3 is 2, 3, 2. With fewer items
  // than groups the leading groups get one each and the rest 0; no groups gives an empty list.
  const Case cases[] = {
      {10, 5, {2, 2, 2, 2, 2}}, {5, 3, {2, 2, 1}}, {4, 3, {1, 2, 1}}, {7, 3, {2, 3, 2}},
      {9, 4, {2, 2, 3, 2}},     {3, 1, {3}},       {3, 3, {1, 1, 1}}, {2, 5, {1, 1, 0, 0, 0}},
      {4, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DistributeItems(c.items, c.groups), c.counts) << c.items << " into " << c.groups;
  }
  // Every item lands in a group, and no group stays empty while there are more items than groups.
  for (size_t groups = 1; groups < 64; ++groups) {
    // Starts at items = groups because fewer items must leave some groups empty, as 2 into 5 does
    // above.
    for (size_t items = groups; items < 4 * groups + 3; ++items) {
      const Sums counts = DistributeItems(items, groups);
      ASSERT_EQ(std::accumulate(counts.begin(), counts.end(), size_t{0}), items) << items << "/" << groups;
      ASSERT_EQ(std::count(counts.begin(), counts.end(), 0u), 0) << items << "/" << groups;
    }
  }
}

TEST(SumBuf, ResizeStretchesAndShrinksByMode) {
  struct Case {
    const char* name;
    Sums from;
    size_t n;
    int mode;
    Sums expected;
  };
  // Mode 4 takes the groups in pairs and writes the maximum of both, then the minimum of both.
  // Here {5, 1} and {9, 2, 4} give 9 and 1, and the unpaired last group {3, 8} gives its maximum,
  // 8.
  const Sums seven = {5, 1, 9, 2, 4, 3, 8};  // groups of 2, 3 and 2 when shrunk to 3
  // Stretching repeats elements, with the extra copies spread as DistributeItems does: 3 to 7
  // repeats them 2, 3 and 2 times. Averages round half up. An unlisted mode such as 7 does no
  // grouping and keeps the first n elements.
  const Case cases[] = {
      {"5 to 10", {1, 2, 3, 4, 5}, 10, 1, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
      {"3 to 7", {1, 2, 3}, 7, 0, {1, 1, 2, 2, 2, 3, 3}},
      {"10 to 5 average", {1, 2, 3, 4, 10, 11, 0, 1, 7, 7}, 5, 1, {2, 4, 11, 1, 7}},
      {"7 to 3 first", seven, 3, 0, {5, 9, 3}},
      {"7 to 3 average", seven, 3, 1, {3, 5, 6}},  // (6+1)/2, (15+1)/3, (11+1)/2
      {"7 to 3 max", seven, 3, 2, {5, 9, 8}},
      {"7 to 3 min", seven, 3, 3, {1, 2, 3}},
      {"7 to 3 max-min, odd", seven, 3, 4, {9, 1, 8}},
      {"9 to 4 max-min", {1, 8, 6, 2, 3, 9, 4, 7, 5}, 4, 4, {8, 1, 9, 3}},
      {"7 to 3 other mode", seven, 3, 7, {5, 1, 9}},
      {"average does not wrap", {0xFFFFFFFF, 0xFFFFFFFF, 2, 4}, 2, 1, {0xFFFFFFFF, 3}},
      {"same size", {4, 5}, 2, 1, {4, 5}},
      {"empty grows by zeros", {}, 3, 1, {0, 0, 0}},
      {"to nothing", {1, 2}, 0, 1, {}},
  };
  for (const Case& c : cases) {
    CSumBuf buf = Make(c.from, 6);
    buf.Resize(c.n, c.mode);
    EXPECT_EQ(Elements(buf), c.expected) << c.name;
    // Resizing changes columns, not lines, so the count stays.
    EXPECT_EQ(buf.GetLineCount(), 6) << c.name;
  }
}

// GoogleTest builds a new fixture for each test, so each gets its own TestSysroot and files saved
// by one test do not meet those of another.
class SumBufSave : public ::testing::Test {
 protected:
  fs::path Path(const char* name) const { return m_Sysroot.Root() / name; }
  m470test::TestSysroot m_Sysroot;
};

TEST_F(SumBufSave, TextAndRawForms) {
  const CSumBuf buf = Make({0, 7, 65535, 4294967295u}, 2);
  ASSERT_TRUE(buf.SaveText(Path("sums.txt")));
  EXPECT_EQ(ReadWhole(Path("sums.txt")), "0\n7\n65535\n4294967295\n");
  ASSERT_TRUE(buf.Save(Path("text.txt"), CSumBuf::kSaveText));
  EXPECT_EQ(ReadWhole(Path("text.txt")), "0\n7\n65535\n4294967295\n");

  // Without kSaveText the file is raw: four bytes per sum, lowest byte first, with no header and
  // no line count.
  ASSERT_TRUE(buf.Save(Path("sums.raw"), 0));
  const std::string raw = ReadWhole(Path("sums.raw"));
  // The explicit length of 16 is needed because the literal begins with a zero byte; without it
  // the string would end there and be empty.
  const std::string expected("\x00\x00\x00\x00"
                             "\x07\x00\x00\x00"
                             "\xFF\xFF\x00\x00"
                             "\xFF\xFF\xFF\xFF",
                             16);
  EXPECT_EQ(raw, expected);

  // Saved again, the file holds only the new content.
  ASSERT_TRUE(Make({3}, 1).SaveText(Path("sums.txt")));
  EXPECT_EQ(ReadWhole(Path("sums.txt")), "3\n");
  // An empty buffer still creates its file, with nothing in it.
  ASSERT_TRUE(CSumBuf().SaveText(Path("empty.txt")));
  EXPECT_EQ(ReadWhole(Path("empty.txt")), "");
}

TEST_F(SumBufSave, NeverWritesThroughALinkOrOverAFolder) {
  {
    // The inner scope closes the stream, so "keep" is on disk before the links are made and
    // compared.
    std::ofstream(Path("victim")) << "keep";
  }
  fs::create_symlink(Path("victim"), Path("dump.txt"));
  // A hard link is the same file under a second name and cannot be recognised as a symlink can.
  // Writing into it in place would change victim, so the save has to put a new file under the
  // name.
  fs::create_hard_link(Path("victim"), Path("hard.txt"));
  const CSumBuf buf = Make({1, 2}, 1);
  ASSERT_TRUE(buf.SaveText(Path("dump.txt")));
  ASSERT_TRUE(buf.SaveText(Path("hard.txt")));
  EXPECT_EQ(ReadWhole(Path("victim")), "keep");
  EXPECT_FALSE(fs::is_symlink(Path("dump.txt")));
  EXPECT_EQ(ReadWhole(Path("dump.txt")), "1\n2\n");
  EXPECT_EQ(ReadWhole(Path("hard.txt")), "1\n2\n");

  fs::create_directory(Path("folder"));
  // A folder in the way makes the save return false, and the folder stays where it is, still
  // empty.
  EXPECT_FALSE(buf.SaveText(Path("folder")));
  EXPECT_TRUE(fs::is_directory(Path("folder")));
  EXPECT_TRUE(fs::is_empty(Path("folder")));
  // A missing parent folder is likewise reported by false and is not created.
  EXPECT_FALSE(buf.Save(Path("missing") / "sums.raw", 0));
  EXPECT_FALSE(fs::exists(Path("missing")));

  // Nothing but the files saved is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(m_Sysroot.Root())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ::testing::IsSupersetOf({"dump.txt", "folder", "hard.txt", "victim"}));
  // Runs after the failed saves too, so a temporary file left in the root by the refused folder
  // save would show up here.
  for (const std::string& name : names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

}  // namespace
