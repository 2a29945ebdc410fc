// A firmware file checked whole and turned into the flash blocks a download writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "svctool/firmware/FirmwareLoad.h"
#include "svctool/firmware/FlashMap.h"
#include "tests/svctool/firmware/FirmwareFiles.h"

namespace {

using ::testing::HasSubstr;

// Builds small S-record texts, passes them to CFirmLoadJob::PrepareText with both flash maps, and
// checks either the blocks that result or the error that is thrown. Blocks have the fixed size of
// their memory, 0x10000 in main flash and 0x8000 in sub flash, and bytes that no record sets hold
// 0xFF. The maps are built once per test and lent to the jobs by pointer, so they are declared
// ahead of them.
struct Maps {
  CSolRFlash main;
  CBriskoSubFlash sub;
};

// The type sets the address width of the line: 1 takes 16 bits, 2 takes 24 and 3 takes 32.
// RecordLine gives the bare line, so the line end is added here.
std::string Record(int type, uint32_t address, std::vector<uint8_t> bytes) {
  return srec::RecordLine(type, address, bytes) + "\r\n";
}

TEST(FirmwareBlocks, BlocksAreWholeAndInFlashOrderWithGapsErased) {
  const Maps maps;
  struct Block {
    uint32_t address;
    uint32_t size;
    std::vector<std::pair<uint32_t, uint8_t>> bytes;  // (offset, value) checked
  };
  struct Case {
    const char* name;
    std::string text;
    std::vector<Block> blocks;
  };
  const Case cases[] = {
      {"data only in the first 64 KiB: one block of 65,536",
       Record(3, 0x10000010, {1, 2, 3}) + Record(3, 0x1000FFFE, {9, 8}),
       {{0x10000000, 0x10000, {{0x0F, 0xFF}, {0x10, 1}, {0x12, 3}, {0x13, 0xFF}, {0xFFFE, 9}, {0xFFFF, 8}}}}},
      {"the sub flash's block comes after every main block, whatever the file's order",
       Record(2, 0x8000, {0xAA}) + Record(3, 0x10FF0000, {0xBB}) + Record(1, 0xFFFF, {0xCC}),
       {{0x10FF0000, 0x10000, {{0, 0xBB}, {1, 0xFF}}}, {0x8000, 0x8000, {{0, 0xAA}, {0x7FFF, 0xCC}, {1, 0xFF}}}}},
      {"a record that spans two blocks is copied partly into each",
       Record(3, 0x1002FFFE, {1, 2, 3, 4}),
       {{0x10020000, 0x10000, {{0xFFFE, 1}, {0xFFFF, 2}, {0, 0xFF}}}, {0x10030000, 0x10000, {{0, 3}, {1, 4}, {2, 0xFF}}}}},
      {"the blocks on both sides of the adjustment data",
       Record(3, 0x1007FFFF, {1}) + Record(3, 0x10100000, {2}),
       {{0x10070000, 0x10000, {{0xFFFF, 1}}}, {0x10100000, 0x10000, {{0, 2}}}}},
      {"records side by side fill one block",
       Record(3, 0x10050000, {1}) + Record(3, 0x10050001, {2}),
       {{0x10050000, 0x10000, {{0, 1}, {1, 2}, {2, 0xFF}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFirmLoadJob job;
    job.PrepareText("S00600004844521B\r\n" + c.text + "S70500000000FA\r\n", "test.mot", &maps.main, &maps.sub);
    // Fatal on a mismatch, because the loop below indexes the job's blocks by the expected count;
    // the length check inside it guards the byte offsets in the same way.
    ASSERT_EQ(job.Blocks().size(), c.blocks.size());
    uint64_t total = 0;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      const CAddressData& block = *job.Blocks()[i];
      EXPECT_EQ(block.GetAddress(), c.blocks[i].address);
      ASSERT_EQ(block.GetLength(), c.blocks[i].size);
      for (const auto& [offset, value] : c.blocks[i].bytes) EXPECT_EQ(block.GetData()[offset], value) << offset;
      total += block.GetLength();
    }
    // For the sub flash case this is 0x10000 + 0x8000 = 98,304 bytes: the job counts whole blocks,
    // not the three bytes the file holds.
    EXPECT_EQ(job.JobBytes(), total);
  }
}

TEST(FirmwareBlocks, AFileThatIsNotWhollyGoodIsRefusedWithItsReason) {
  const Maps maps;
  std::string badChecksum = srec::RecordLine(3, 0x10000000, std::vector<uint8_t>{1, 2});
  // The last character is the low checksum digit; swapping it for a different digit guarantees a
  // mismatch.
  badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
  std::string lowerCase = srec::RecordLine(3, 0x10000000, std::vector<uint8_t>{0xAB});
  // The four last characters are the data byte and the checksum. Only the letter case of the data
  // changes, so its value still fits the checksum and the case alone must cause the refusal.
  lowerCase.replace(lowerCase.size() - 4, 2, "ab");
  std::string badCount = srec::RecordLine(3, 0x10000000, std::vector<uint8_t>{1, 2});
  // The count covers 4 address bytes, 2 data bytes and the checksum, so 07 is right here and 08 is
  // not.
  badCount.replace(2, 2, "08");
  struct Case {
    const char* name;
    std::string lines;
    const char* reason;
  };
  const Case cases[] = {
      {"bad checksum", badChecksum + "\r\n", "line 2"},
      {"lower-case data", lowerCase + "\r\n", "line 2"},
      {"count byte that does not match", badCount + "\r\n", "line 2"},
      {"data outside both flash memories", Record(3, 0x10000000, {1}) + Record(3, 0x11000000, {2}),
       "data at 0x11000000 lies outside"},
      {"data between the memories", Record(1, 0x7FFF, {1, 2}), "data at 0x00007FFF lies outside"},
      {"no data at all", "", "holds no data"},
      {"two records writing the same address", Record(3, 0x10050000, {1, 1}) + Record(3, 0x10050001, {2}),
       "lines 2 and 3"},
      {"data reaching into the adjustment data", Record(3, 0x1007FFFF, {1, 2}),
       "data at 0x1007FFFF lies in the adjustment data (0x10080000-0x100FFFFF)"},
      {"data at its last byte", Record(3, 0x100FFFFF, {1}), "lies in the adjustment data"},
      {"data after the end record", Record(3, 0x10050000, {1}) + "S70500000000FA\r\n" + Record(3, 0x10060000, {2}),
       "line 4 follows the end record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFirmLoadJob job;
    try {
      job.PrepareText("S00600004844521B\r\n" + c.lines + "S70500000000FA\r\n", "bad.mot", &maps.main, &maps.sub);
      ADD_FAILURE() << "taken";
    } catch (const CCmdError& error) {
      EXPECT_THAT(error.GetErrorText(), HasSubstr(c.reason));
      EXPECT_THAT(error.GetErrorText(), HasSubstr("bad.mot"));
    }
    // A refused file must leave no partial blocks behind that a download could pick up.
    EXPECT_TRUE(job.Blocks().empty());
  }
  // Without the maps of an identified device nothing can be checked, so nothing is taken.
  CFirmLoadJob job;
  EXPECT_THROW(job.PrepareText(Record(3, 0x10000000, {1}), "x.mot", nullptr, nullptr), CCmdError);
}

}  // namespace
