/*
 * Checks the ready-made READ(6) and SEND(6) command blocks byte by byte. Values set through a
 * field index must land in the right bits of the six-byte buffer and read back the same, and a
 * copied block must own its bytes.
 */
#include "framework/device/SDKDevBlocks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using ::testing::ElementsAre;

template <class Block>
std::vector<uint8_t> Bytes(const Block& block) {
  return {block.GetBytes().begin(), block.GetBytes().end()};
}

template <class Block>
std::vector<std::string> FieldNames(const Block& block) {
  std::vector<std::string> names;
  for (size_t i = 0; i < block.GetFieldCount(); ++i) names.emplace_back(block.GetField(i).GetName());
  return names;
}

TEST(DeviceBlocks, ReadCDBIsSixBytesOfRead6) {
  SDKReadCDB cdb;
  EXPECT_STREQ(cdb.GetName(), "ReadCDB");
  EXPECT_EQ(cdb.GetBuildResult(), 0);
  EXPECT_THAT(Bytes(cdb), ElementsAre(0x08, 0, 0, 0, 0, 0));
  EXPECT_THAT(FieldNames(cdb), ElementsAre("OperationCode", "bitfield", "LUN", "TransferLength", "reserved_58"));

  cdb.Set(SDKReadCDB::LUN, 3);
  cdb.Set(SDKReadCDB::TransferLength, 0x01123456);  // 24 bits
  // LUN 3 sits in the top three bits of byte 1, 3 << 5 = 0x60, under the mask 0xE0. Of 0x01123456
  // only the low 24 bits fit, so the 0x01 is dropped.
  EXPECT_THAT(Bytes(cdb), ElementsAre(0x08, 0x60, 0x12, 0x34, 0x56, 0));
  EXPECT_EQ(cdb.Get(SDKReadCDB::TransferLength), 0x123456u);
  EXPECT_EQ(cdb.Get(SDKReadCDB::LUN), 3u);
  EXPECT_EQ(cdb.Field(SDKReadCDB::LUN).GetMask(), 0xE0);
  // Bytes() gives access to the block's own storage, so this write shows in the buffer.
  cdb.Bytes(SDKReadCDB::reserved_58)[0] = 0x80;
  EXPECT_EQ(cdb.GetBuffer()[5], 0x80);
}

TEST(DeviceBlocks, SendCDBDiffersInOperationCodeAndControlName) {
  SDKSendCDB cdb;
  EXPECT_STREQ(cdb.GetName(), "SendCDB");
  cdb.Set(SDKSendCDB::TransferLength, 128);
  EXPECT_THAT(Bytes(cdb), ElementsAre(0x0A, 0, 0, 0, 0x80, 0));
  EXPECT_STREQ(cdb.Field(SDKSendCDB::reserved_76).GetName(), "reserved_76");
}

TEST(DeviceBlocks, BlocksCopyAsValues) {
  SDKReadCDB a;
  a.Set(SDKReadCDB::TransferLength, 6);
  SDKReadCDB b = a;
  // Changing the copy must leave the original at 6; shared storage would show 7 in both.
  b.Set(SDKReadCDB::TransferLength, 7);
  EXPECT_EQ(a.Get(SDKReadCDB::TransferLength), 6u);
  EXPECT_EQ(b.Get(SDKReadCDB::TransferLength), 7u);
}

}  // namespace
