/*
 * Checks a single address record and the block operations built on it. A text line goes through
 * Parse, which splits it and reads the address, and then through ConvertData, which turns the data
 * digits into bytes and throws a CCmdError when the record is malformed. Blocks can also be built
 * straight from bytes, or erased to 0xFF when no bytes are given. The later tests send a block
 * through a message queue and compare or merge two blocks by their address ranges.
 */
#include "svctool/firmware/AddressData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "svctool/data/MessageQueue.h"
#include "svctool/scanner/CmdError.h"

namespace {

std::vector<uint8_t> Bytes(const CAddressData& r) { return {r.GetData(), r.GetData() + r.GetLength()}; }

// One text line through Parse and ConvertData.
struct LineCase {
  const char* name;
  const char* line;
  // False rows expect address and text length 0, and a ConvertData that does nothing and does not
  // throw.
  bool parses;
  uint32_t address;
  // Counts data digits, not bytes, so it can be odd: S10500FFABC83 gives 3.
  int32_t textLength;
  std::vector<uint8_t> bytes;  // after a conversion that succeeds
  const char* error;           // found in the error text, when the conversion fails
};

// The rows show which step refuses what. Parse rejects a wrong type, a short line, or bad digits
// in the count, address or checksum; the data digits, checksum value, count and address range wait
// for ConvertData. Lower-case address digits pass in S1 but not in S3. Two bytes at 0xFFFFFFFE end
// exactly at 4 GiB and are taken, while two at 0xFFFFFFFF run past it.
const std::vector<LineCase> kLines = {
    {"S1", "S1137AF00A0A0D0000000000000000000000000061", true, 0x7AF0, 32,
     {0x0A, 0x0A, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
    {"S2", "S2080123450102030484", true, 0x012345, 8, {1, 2, 3, 4}, nullptr},
    {"S3", "S30910000000DEADBEEFAE", true, 0x10000000, 8, {0xDE, 0xAD, 0xBE, 0xEF}, nullptr},
    {"S1 lower-case address", "S10500ffABCD83", true, 0x00FF, 4, {0xAB, 0xCD}, nullptr},
    {"S2 lower-case address", "S2080123450102030484", true, 0x012345, 8, {1, 2, 3, 4}, nullptr},
    {"lower-case count and checksum", "S3071000ABCDDEADe5", true, 0x1000ABCD, 4, {0xDE, 0xAD}, nullptr},
    {"no data bytes", "S1030000FC", true, 0, 0, {}, nullptr},
    {"S3 lower-case address", "S3071000abcdDEADE5", false, 0, 0, {}, nullptr},
    {"lower-case type", "s1137AF00A0A0D0000000000000000000000000061", false, 0, 0, {}, nullptr},
    {"header", "S00600004844521B", false, 0, 0, {}, nullptr},
    {"count", "S5030003F9", false, 0, 0, {}, nullptr},
    {"end", "S9030000FC", false, 0, 0, {}, nullptr},
    {"shorter than six", "S1030", false, 0, 0, {}, nullptr},
    {"S3 without room for its checksum", "S3071000ABCDE", false, 0, 0, {}, nullptr},
    {"count not hexadecimal", "S1G30000FC", false, 0, 0, {}, nullptr},
    {"S1 address not hexadecimal", "S10500FXABCD83", false, 0, 0, {}, nullptr},
    {"checksum not hexadecimal", "S10500FFABCD8Z", false, 0, 0, {}, nullptr},
    {"bad checksum", "S30910000000DEADBEEFAF", true, 0x10000000, 8, {}, "wrong checksum"},
    {"bad checksum without data", "S1030000FD", true, 0, 0, {}, "wrong checksum"},
    {"odd data digits", "S10500FFABC83", true, 0x00FF, 3, {}, "odd number"},
    {"lower-case data", "S10500FFabcd83", true, 0x00FF, 4, {}, "upper-case hexadecimal"},
    {"data not hexadecimal", "S10500FFABCG83", true, 0x00FF, 4, {}, "upper-case hexadecimal"},
    {"S3 ending at 4 GiB", "S307FFFFFFFEDEAD72", true, 0xFFFFFFFE, 4, {0xDE, 0xAD}, nullptr},
    {"S3 past 4 GiB", "S307FFFFFFFFDEAD71", true, 0xFFFFFFFF, 4, {}, "past the end of the address space"},
    // The checksum holds, but the count byte says one data byte less than the line has.
    {"count does not match the line", "S10312341234561A", true, 0x1234, 6, {}, "count byte"},
};

// Run for both record classes, so a change in one that the other does not follow shows up here.
template <class Record>
void CheckLine(const LineCase& c) {
  Record r;
  EXPECT_EQ(r.Parse(c.line), c.parses);
  EXPECT_EQ(r.GetAddress(), c.address);
  EXPECT_EQ(r.GetTextLength(), c.textLength);
  EXPECT_EQ(r.GetLength(), 0u) << "nothing is converted by Parse";
  EXPECT_FALSE(r.IsConverted());
  if (!c.error) {
    EXPECT_NO_THROW(r.ConvertData());
    EXPECT_EQ(Bytes(r), c.bytes);
    // A parsed record without data bytes also counts as converted, so the flag is not the same as
    // having bytes.
    EXPECT_EQ(r.IsConverted(), c.parses);
    return;
  }
  // The second call must throw again. The first failure already marks the record as converted, and
  // returning early on that mark would hide the error.
  for (int call = 0; call < 2; ++call) {
    try {
      r.ConvertData();
      ADD_FAILURE() << "call " << call << " converted a malformed record";
    } catch (const CCmdError& e) {
      EXPECT_NE(e.GetErrorText().find(c.error), std::string::npos) << e.GetErrorText();
    }
    EXPECT_EQ(r.GetLength(), 0u) << "a malformed record holds no bytes";
    // True even after a failure, so IsConverted alone does not mean that the data is good.
    EXPECT_TRUE(r.IsConverted());
  }
}

TEST(AddressRecord, LinesParseAndConvertAsTheTableSays) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.name);
    CheckLine<CAddressData>(c);
    CheckLine<CAddressDataEx>(c);
  }
}

TEST(AddressRecord, CheckByteAndByteCountComeFromTheLine) {
  CAddressDataEx r;
  // The check byte expected below is 09 + AE + 10 = C7 and leaves out the data. Adding DE + AD +
  // BE + EF = 338 gives 3FF, whose low byte FF is what a correct checksum produces.
  ASSERT_TRUE(r.Parse("S30910000000DEADBEEFAE"));
  // count 09 + checksum AE + address bytes 10 00 00 00.
  EXPECT_EQ(r.GetCheckByte(), static_cast<uint8_t>(0x09 + 0xAE + 0x10));
  // Known before any conversion: count 9 less four address bytes and one checksum byte.
  EXPECT_EQ(r.GetByteCount(), 4);
  EXPECT_EQ(r.GetType(), kMsgAddressData);
  // A parse failure afterwards leaves nothing of the earlier line.
  EXPECT_FALSE(r.Parse("S9030000FC"));
  EXPECT_EQ(r.GetByteCount(), 0);
  EXPECT_EQ(r.GetCheckByte(), 0);
  EXPECT_NO_THROW(r.ConvertData());
  EXPECT_EQ(r.GetLength(), 0u);
}

TEST(AddressRecord, ConvertingTwiceKeepsTheFirstBytes) {
  CAddressDataEx r;
  ASSERT_TRUE(r.Parse("S2080123450102030484"));
  r.ConvertData();
  r.GetData()[0] = 0x55;  // a caller's change survives a second conversion
  r.ConvertData();
  EXPECT_EQ(Bytes(r), (std::vector<uint8_t>{0x55, 2, 3, 4}));
}

TEST(AddressRecord, ErrorNamesTheLineOfItsFile) {
  CAddressDataEx r;
  // Set before Parse, so parsing must not clear the line number.
  r.SetLineNumber(17);
  ASSERT_TRUE(r.Parse("S1030000FD"));
  try {
    r.ConvertData();
    FAIL();
  } catch (const CCmdError& e) {
    EXPECT_EQ(e.GetErrorText(), "line 17 has a wrong checksum");
  }
}

TEST(AddressBlock, BuiltFromBytesOrErased) {
  const uint8_t bytes[] = {1, 2, 3};
  const CAddressData given(0x8000, bytes, 3);
  EXPECT_EQ(given.GetAddress(), 0x8000u);
  EXPECT_EQ(Bytes(given), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(given.IsConverted());
  // There is no source line behind a block made from bytes, hence no text length.
  EXPECT_EQ(given.GetTextLength(), 0);

  // A null pointer asks for an erased block: the bytes exist and read 0xFF, but the block does not
  // count as converted.
  const CAddressData erased(0x10000000, nullptr, 4);
  EXPECT_EQ(Bytes(erased), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(erased.IsConverted());
  EXPECT_FALSE(CAddressData(0, bytes, 0).IsConverted());

  const CAddressData copy(given);
  EXPECT_EQ(copy.GetAddress(), 0x8000u);
  EXPECT_EQ(Bytes(copy), Bytes(given));

  // A parsed record copied after conversion is a block of its bytes.
  CAddressDataEx parsed;
  ASSERT_TRUE(parsed.Parse("S2080123450102030484"));
  // Must come before the copy below, which is expected to carry the bytes and drop the text.
  parsed.ConvertData();
  CAddressData block;
  block.SetData(0x7000, nullptr, 2);
  EXPECT_EQ(Bytes(block), (std::vector<uint8_t>{0xFF, 0xFF}));
  const CAddressData fromParsed(parsed);
  EXPECT_EQ(Bytes(fromParsed), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(fromParsed.GetTextLength(), 0);
}

TEST(AddressBlock, TravelsThroughAQueueAsItsType) {
  CMessageQueue queue;
  const uint8_t bytes[] = {9, 8};
  queue.Post(std::make_unique<CAddressData>(0x1234, bytes, 2));
  const std::unique_ptr<CMessage> taken = queue.Get(false);
  ASSERT_TRUE(taken);
  // Has to stop the test on a mismatch, because the static_cast below does no check of its own.
  ASSERT_EQ(taken->GetType(), kMsgAddressData);
  EXPECT_EQ(Bytes(static_cast<const CAddressData&>(*taken)), (std::vector<uint8_t>{9, 8}));
}

// Two blocks and the range they have in common.
struct OverlapCase {
  const char* name;
  uint32_t aAddress;
  size_t aLength;
  uint32_t bAddress;
  size_t bLength;
  size_t overlap;
};

// The overlap is the smaller end less the larger start: for b across a's end, 0x1100 - 0x10F0 =
// 0x10. The last two rows end at 0x100000000, which does not fit in 32 bits; a wrapped end of 0
// would lose the first of these overlaps.
const std::vector<OverlapCase> kOverlaps = {
    {"b inside a", 0x1000, 0x100, 0x1010, 0x10, 0x10},
    {"a inside b", 0x1010, 0x10, 0x1000, 0x100, 0x10},
    {"b across a's end", 0x1000, 0x100, 0x10F0, 0x20, 0x10},
    {"b across a's start", 0x1000, 0x100, 0x0FF0, 0x20, 0x10},
    {"adjacent", 0x1000, 0x100, 0x1100, 0x100, 0},
    {"apart", 0x1000, 0x10, 0x2000, 0x10, 0},
    {"same", 0x1000, 0x40, 0x1000, 0x40, 0x40},
    {"empty inside", 0x1000, 0x100, 0x1010, 0, 0},
    {"ending at 4 GiB", 0xFFFFFF00, 0x100, 0xFFFFFFF0, 0x10, 0x10},
    {"ending at 4 GiB and low", 0xFFFFFF00, 0x100, 0x00000000, 0x10, 0},
};

TEST(AddressBlock, OverlapAndItsCopyTakeTheCommonRangeOnly) {
  for (const OverlapCase& c : kOverlaps) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> source(c.bLength);
    // Values differ by offset, so a copy shifted by some bytes is noticed. None that falls into a
    // common range of the table is 0xFF, the erased value.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i + 1);
    const CAddressData b(c.bAddress, source.data(), source.size());
    // Erased first, so bytes that CopyOverlap should leave alone can be told from copied ones.
    CAddressData a(c.aAddress, nullptr, c.aLength);
    EXPECT_EQ(GetOverlap(a, b), c.overlap);
    EXPECT_EQ(GetOverlap(b, a), c.overlap);
    CopyOverlap(a, b);
    // Every byte of a inside b's range is b's, every other one still erased.
    for (size_t i = 0; i < c.aLength; ++i) {
      const uint64_t at = uint64_t{c.aAddress} + i;
      // Computed in 64 bits: b's end at 0xFFFFFFF0 + 0x10 would otherwise wrap to 0 and put no
      // byte inside.
      const bool inside = at >= c.bAddress && at < uint64_t{c.bAddress} + c.bLength;
      ASSERT_EQ(a.GetData()[i], inside ? source[at - c.bAddress] : 0xFF) << "offset " << i;
    }
  }
}

TEST(AddressBlock, SameDataComparesTheShorterLength) {
  const uint8_t x[] = {1, 2, 3, 4}, y[] = {1, 2, 3}, z[] = {1, 2, 9};
  // Addresses are ignored, and just the first three bytes are compared. By the same rule an empty
  // block, in the last check, equals anything.
  EXPECT_TRUE(IsSameData(CAddressData(0, x, 4), CAddressData(0x500, y, 3)));
  EXPECT_FALSE(IsSameData(CAddressData(0, x, 4), CAddressData(0, z, 3)));
  EXPECT_TRUE(IsSameData(CAddressData(0, x, 4), CAddressData()));
}

}  // namespace
