/*
 * Builds command blocks from tables of field specs and compares the resulting bytes with literal
 * ones. A block lays its fields out in table order in one buffer of its own, and each field is a
 * view that reads and writes that buffer, so a change through a field shows at once in the block's
 * bytes. Bit fields take no room but share the byte placed before them. The tests go from layout
 * and defaults through bit masks and typed access to copying, moving and lookup, and also cover
 * tables and accesses that cannot be honoured.
 */
#include "framework/cmd/SDKCmdC.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "framework/SDKErrors.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Returns a copy, so the result stays as it was when the block is changed or destroyed later.
std::vector<uint8_t> Bytes(const SDKCmdC& block) {
  return {block.GetBytes().begin(), block.GetBytes().end()};
}

// The field has to belong to this very block, since subtracting pointers is defined only within
// one buffer.
size_t Offset(const SDKCmdC& block, size_t index) {
  return static_cast<size_t>(block.GetField(index).GetData() - block.GetBuffer());
}

// Every kind once, with defaults that show byte order and placement.
constexpr SDKCmdFieldSpec kAllKinds[] = {
    SDKCmdByte("Byte", 0x1AB),                // 0: low byte only
    SDKCmdWord("Word", 0xFF1234),             // 1-2
    SDKCmd3Byte("Three", 0x01020304),         // 3-5
    SDKCmdDword("Dword", 0x80000001),         // 6-9
    SDKCmdHolder(),                           // 10
    SDKCmdBits("High", 0xF0, 0xA),            //   bits 7-4
    SDKCmdBits("Low", 0x07, 0xD),             //   bits 2-0, value cut to 3 bits
    SDKCmdReserved("reserved_1", 3, "xyz"),   // 11-13
    SDKCmdString("Text", 5, "JFIF"),          // 14-18: shorter default, zero-filled
    SDKCmdReserved("reserved_2", 2),          // 19-20: zeros
    SDKCmdByte("Last", 0x7F),                 // 21
};

// The lengths add up as 1 + 2 + 3 + 4 + 1 + 3 + 5 + 2 + 1 = 22, with nothing for the two bit
// fields. Their shared byte is 0xA5: 0xA shifted to bits 7-4 gives 0xA0, and 0xD cut to three bits
// gives 5.
TEST(CmdBlock, FieldsOfEveryKindLieBackToBackBigEndian) {
  SDKCmdC block("AllKinds", kAllKinds);
  EXPECT_EQ(block.GetBuildResult(), 0);
  EXPECT_STREQ(block.GetName(), "AllKinds");
  ASSERT_EQ(block.GetLength(), 22u);
  // The length worked out at compile time has to agree with the one of the block built at run
  // time.
  static_assert(SDKCmdLayoutLength(kAllKinds) == 22);
  EXPECT_THAT(Bytes(block), ElementsAre(0xAB, 0x12, 0x34, 0x02, 0x03, 0x04, 0x80, 0x00, 0x00, 0x01, 0xA5, 'x', 'y',
                                        'z', 'J', 'F', 'I', 'F', 0, 0, 0, 0x7F));

  // Offset 10 appears three times, for the holder and the two bit fields in it.
  const size_t offsets[] = {0, 1, 3, 6, 10, 10, 10, 11, 14, 19, 21};
  ASSERT_EQ(block.GetFieldCount(), std::size(offsets));
  for (size_t i = 0; i < std::size(offsets); ++i) {
    EXPECT_STREQ(block.GetField(i).GetName(), kAllKinds[i].name);
    EXPECT_EQ(block.GetField(i).GetKind(), kAllKinds[i].kind);
    // A bit field points at its holder: the byte before the current position.
    EXPECT_EQ(Offset(block, i), offsets[i]) << kAllKinds[i].name;
  }

  EXPECT_EQ(block.Get(0), 0xABu);
  EXPECT_EQ(block.Get(1), 0x1234u);
  EXPECT_EQ(block.Get(2), 0x020304u);
  // Equals 0x80000001: a dword with its top bit set is read as unsigned and does not turn
  // negative.
  EXPECT_EQ(block.Get(3), 2'147'483'649u);
  EXPECT_EQ(block.Get(5), 0xAu);
  EXPECT_EQ(block.Get(6), 5u);
  EXPECT_EQ(block.Get(7), 0u);  // opaque bytes have no numeric accessor
  EXPECT_THAT(block.GetField(8).GetBytes(), ElementsAre('J', 'F', 'I', 'F', 0));
}

// A default-constructed spec is the end entry. What follows it gets neither a field nor a byte,
// although the array goes on.
TEST(CmdBlock, AnEndEntryEndsTheTable) {
  constexpr SDKCmdFieldSpec fields[] = {SDKCmdWord("A", 0x0102), SDKCmdFieldSpec{}, SDKCmdByte("B", 3)};
  SDKCmdC block("Short", fields);
  EXPECT_EQ(block.GetFieldCount(), 1u);
  EXPECT_THAT(Bytes(block), ElementsAre(1, 2));
}

TEST(CmdBlock, OneByteFieldBuildsAOneByteBuffer) {
  constexpr SDKCmdFieldSpec fields[] = {SDKCmdByte("OperationCode", 0x312)};
  SDKCmdC block("One", fields);
  EXPECT_THAT(Bytes(block), ElementsAre(0x12));
}

TEST(CmdBlock, BitFieldsShareTheirHolderByte) {
  constexpr SDKCmdFieldSpec fields[] = {SDKCmdHolder(), SDKCmdBits("Top", 0x80, 1), SDKCmdBits("Low", 0x07, 5)};
  SDKCmdC block("Bits", fields);
  EXPECT_EQ(block.GetLength(), 1u);
  EXPECT_THAT(Bytes(block), ElementsAre(0x85));
  // Refers to the field inside the block, so SetBits changes the shared byte directly. 0x0F cut by
  // the mask 0x07 is 7, and with bit 7 kept the byte goes from 0x85 to 0x87; clearing the top bit
  // then leaves 0x07.
  SDKCmdFieldC& low = block.GetField(2);
  EXPECT_EQ(low.GetBits(), 5u);
  low.SetBits(0x0F);  // bits past the mask are dropped; bit 7 stays
  EXPECT_THAT(Bytes(block), ElementsAre(0x87));
  EXPECT_EQ(low.GetBits(), 7u);
  block.GetField(1).SetBits(0);
  EXPECT_THAT(Bytes(block), ElementsAre(0x07));
}

// The shift is the number of zero bits below the run: 0x18 is 00011000, hence 3. A mask with a
// gap, such as 0xF7 with bit 3 missing, or with no bit at all gives 99.
TEST(CmdBlock, ShiftTableGivesTheLowestSetBitOfContiguousMasks) {
  const std::pair<uint8_t, uint8_t> cases[] = {
      {0x01, 0}, {0x06, 1}, {0x0F, 0}, {0x18, 3}, {0x80, 7}, {0xE0, 5}, {0xFE, 1}, {0xFF, 0},
      {0x00, 99}, {0x05, 99}, {0x81, 99}, {0xA0, 99}, {0xF7, 99}, {0x5A, 99},
  };
  for (auto [mask, shift] : cases) EXPECT_EQ(kSDKCmdShiftTable[mask], shift) << int{mask};
}

// An unusable bit field is inert and Build reports 99; the rest of the block is built as usual.
TEST(CmdBlock, UnplaceableBitFieldIsInert) {
  struct Case {
    const char* what;
    std::vector<SDKCmdFieldSpec> fields;
    size_t bits;  // index of the bad field
  };
  // In the last case a holder does exist, but after the bit field; only a byte already placed
  // counts. All three tables come to the same two bytes, 0 for the holder and 9 for the field
  // after it.
  const Case cases[] = {
      {"mask not contiguous", {SDKCmdHolder(), SDKCmdBits("Bad", 0x05, 5), SDKCmdByte("Next", 9)}, 1},
      {"mask 0", {SDKCmdHolder(), SDKCmdBits("Bad", 0x00, 1), SDKCmdByte("Next", 9)}, 1},
      {"no byte before it", {SDKCmdBits("Bad", 0x01, 1), SDKCmdHolder(), SDKCmdByte("Next", 9)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDKCmdC block;
    EXPECT_EQ(block.Build("Bad", c.fields), 99);
    EXPECT_EQ(block.GetBuildResult(), 99);
    EXPECT_THAT(Bytes(block), ElementsAre(0, 9));
    SDKCmdFieldC& bad = block.GetField(c.bits);
    EXPECT_EQ(bad.GetMask(), 0);
    // With the mask at 0 both setters have no bit to write, so the holder keeps its 0 and the
    // neighbouring 9 is not touched.
    bad.SetBits(0xFF);
    bad.Set(0xFF);
    EXPECT_EQ(bad.GetBits(), 0u);
    EXPECT_THAT(Bytes(block), ElementsAre(0, 9));
  }
}

TEST(CmdBlock, TypedAccessorsAreBigEndianAndDropExcessBits) {
  constexpr SDKCmdFieldSpec fields[] = {SDKCmdByte("B"), SDKCmdWord("W"), SDKCmd3Byte("T"), SDKCmdDword("D")};
  SDKCmdC block("Values", fields);
  block.GetField(0).SetByte(0x1FF);
  block.GetField(1).SetWord(0x1234);
  block.GetField(2).Set3Byte(0x01020304);
  // A negative number is stored as its two's complement, 0xFFFFFE28 for -472, and comes back
  // through the cast to int32_t.
  block.GetField(3).SetDword(static_cast<uint32_t>(-472));
  EXPECT_THAT(Bytes(block), ElementsAre(0xFF, 0x12, 0x34, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFE, 0x28));
  EXPECT_EQ(static_cast<int32_t>(block.GetField(3).GetDword()), -472);

  const uint8_t page[] = {1, 0, 0, 0, 0, 0, 0x80, 0, 0, 1};
  // Load replaces the whole content and returns the number of bytes taken, 1 + 2 + 3 + 4 = 10. The
  // field references need no renewal, as they read the same buffer.
  EXPECT_EQ(block.Load(page), 10u);
  EXPECT_EQ(block.GetField(3).GetDword(), 2'147'483'649u);
  EXPECT_EQ(block.GetField(0).GetByte(), 1u);
}

// An accessor wider than its field reads 0 and writes nothing rather than leave the field.
TEST(CmdBlock, AccessorWiderThanTheFieldDoesNothing) {
  constexpr SDKCmdFieldSpec fields[] = {SDKCmdWord("W", 0x0102), SDKCmdByte("B", 3), SDKCmdHolder(),
                                        SDKCmdBits("Bit", 0x01, 1)};
  SDKCmdC block("Narrow", fields);
  // The byte field lies at offset 2 of a 4-byte buffer, so a dword written there would overwrite
  // the holder and run two bytes past the end. The word written through the bit field at offset 3
  // would run one byte past it.
  block.GetField(1).SetDword(0xFFFFFFFF);
  block.GetField(3).SetWord(0xFFFF);
  EXPECT_EQ(block.GetField(1).GetDword(), 0u);
  EXPECT_EQ(block.GetField(1).Get3Byte(), 0u);
  EXPECT_EQ(block.GetField(3).GetByte(), 1u);  // a bit field reaches its holder byte
  EXPECT_THAT(Bytes(block), ElementsAre(1, 2, 3, 1));
}

// The text is cut to its 8 bytes, five letters and three blanks, and no terminating zero is added.
// A reserved field of length 0 still has an index in the block but takes no byte, so the length is
// 4 + 8 = 12.
TEST(CmdBlock, OpaqueBytesAreZerosOrACopyOfTheirDefault) {
  static constexpr char kVendor[] = "TARVO   M-470 extra";
  constexpr SDKCmdFieldSpec fields[] = {SDKCmdReserved("reserved_1", 4), SDKCmdString("Vendor", 8, kVendor),
                                        SDKCmdReserved("reserved_2", 0)};
  SDKCmdC block("Opaque", fields);
  EXPECT_EQ(block.GetLength(), 12u);
  EXPECT_THAT(Bytes(block), ElementsAre(0, 0, 0, 0, 'T', 'A', 'R', 'V', 'O', ' ', ' ', ' '));
  EXPECT_TRUE(block.GetField(2).GetBytes().empty());
}

TEST(CmdBlock, EveryBlockOwnsItsBuffer) {
  constexpr SDKCmdFieldSpec fields[] = {SDKCmdWord("W", 0x0102), SDKCmdHolder(), SDKCmdBits("Bit", 0x10, 1)};
  // Held by pointer so that it can be destroyed midway. A copy whose fields still pointed into
  // this block's buffer would then read freed memory.
  auto first = std::make_unique<SDKCmdC>("Own", fields);
  SDKCmdC second("Own", fields);
  EXPECT_NE(first->GetBuffer(), second.GetBuffer());
  first->GetField(0).SetWord(0xAAAA);
  EXPECT_EQ(second.GetField(0).GetWord(), 0x0102u);

  SDKCmdC copy(*first);
  EXPECT_NE(copy.GetBuffer(), first->GetBuffer());
  first.reset();
  EXPECT_THAT(Bytes(second), ElementsAre(1, 2, 0x10));
  EXPECT_THAT(Bytes(copy), ElementsAre(0xAA, 0xAA, 0x10));
  copy.GetField(2).SetBits(0);  // the copy's fields point into the copy's buffer
  EXPECT_THAT(Bytes(copy), ElementsAre(0xAA, 0xAA, 0));

  // Assignment has to replace the buffer and re-point the fields as copying does. The write to the
  // source afterwards shows that the two share nothing.
  second = copy;
  copy.GetField(0).SetWord(0);
  EXPECT_THAT(Bytes(second), ElementsAre(0xAA, 0xAA, 0));

  SDKCmdC moved(std::move(second));
  EXPECT_THAT(Bytes(moved), ElementsAre(0xAA, 0xAA, 0));
  // The fields have to work after the move too: this write must land in the bytes that the new
  // block reports.
  moved.GetField(2).SetBits(1);
  EXPECT_THAT(Bytes(moved), ElementsAre(0xAA, 0xAA, 0x10));
  EXPECT_EQ(second.GetLength(), 0u);  // NOLINT(bugprone-use-after-move): moved-from blocks are empty
  EXPECT_EQ(second.GetFieldCount(), 0u);
  EXPECT_THROW(second.GetField(0), int);
}

TEST(CmdBlock, FieldsAreFoundByName) {
  SDKCmdC block("AllKinds", kAllKinds);
  ASSERT_NE(block.FindField("Dword"), nullptr);
  EXPECT_EQ(block.FindField("Dword")->GetDword(), 0x80000001u);
  EXPECT_EQ(block.FindField("Missing"), nullptr);
  try {
    // The count is the first index past the table. The test catches the thrown int itself because
    // EXPECT_THROW would check only its type, not the code.
    block.GetField(block.GetFieldCount());
    FAIL() << "no error for an index past the table";
  } catch (int code) {
    EXPECT_EQ(code, ERR_BAD_ARGUMENT);
  }
}

}  // namespace
