// The layouts of the two flash memories and the holder the scanner keeps them in.

#include <gtest/gtest.h>

#include "svctool/firmware/FlashMap.h"

namespace {

// The main map is uniform: block n starts at 0x10000000 + n * 0x10000, so block 6 is at 0x10060000
// and block 255 at 0x10FF0000.
TEST(FlashMap, TheMainFlashIs256BlocksOf64KiBFrom0x10000000AndTheSubFlashOneBlockAt0x8000) {
  const CSolRFlash main;
  struct Case {
    uint32_t index;
    uint32_t address;
    uint32_t size;
  };
  for (const Case c : {Case{0, 0x10000000, 0x10000}, Case{1, 0x10010000, 0x10000}, Case{6, 0x10060000, 0x10000},
                       Case{255, 0x10FF0000, 0x10000}}) {
    EXPECT_EQ(main.GetBlockAddress(c.index), c.address) << c.index;
    EXPECT_EQ(main.GetBlockSize(c.index), c.size) << c.index;
  }
  // Walking from 0 until the size is 0 visits the 256 blocks.
  uint32_t blocks = 0;
  while (main.GetBlockSize(blocks) != 0) ++blocks;
  // A size of 0 marks the end of the main map, and code that walks the blocks relies on it to
  // stop.
  EXPECT_EQ(blocks, 256u);
  // Past the end the address throws while the size merely turns 0, so a walk has to ask for the
  // size before the address.
  EXPECT_THROW(main.GetBlockAddress(256), CCmdError);
  EXPECT_THROW(main.GetBlockAddress(UINT32_MAX), CCmdError);

  const CBriskoSubFlash sub;
  // The sub flash ignores the index: 7 gives the same block as 0. A walk that waits for size 0
  // would not stop here.
  for (const uint32_t index : {0u, 1u, 7u}) {
    EXPECT_EQ(sub.GetBlockAddress(index), 0x8000u);
    EXPECT_EQ(sub.GetBlockSize(index), 0x8000u);
  }
  EXPECT_EQ(sub.GetFirstEraseSize(), 0u);
}

// The range runs from 0x10060000 to 0x10060000 + 0x10000 with the end itself counted, which makes
// it one byte longer than the block.
TEST(FlashMap, TheFirstEraseBlockIsBlock6WithBothEndsIncluded) {
  const CSolRFlash main;
  const CBriskoSubFlash sub;
  EXPECT_EQ(main.GetFirstEraseAddress(), 0x10060000u);
  EXPECT_EQ(main.GetFirstEraseSize(), 0x10000u);
  struct Case {
    uint32_t address;
    bool inMain;
  };
  for (const Case c : {Case{0x1005FFFF, false}, Case{0x10060000, true}, Case{0x1006FFFF, true},
                       Case{0x10070000, true},  // the first byte of block 7 counts as well
                       Case{0x10070001, false}, Case{0x8000, false}}) {
    EXPECT_EQ(main.IsInFirstEraseBlock(c.address), c.inMain) << std::hex << c.address;
    // With a first erase size of 0 the sub flash has no such block, so even its own start 0x8000
    // is outside.
    EXPECT_FALSE(sub.IsInFirstEraseBlock(c.address));
  }
}

// A map that says when it goes.
class CountedMap final : public CFlashMap {
 public:
  // The counter is held by reference and must outlive the map, because the destructor writes to
  // it.
  explicit CountedMap(int& deleted) : m_Deleted(deleted) {}
  ~CountedMap() override { ++m_Deleted; }
  uint32_t GetBlockAddress(uint32_t) const override { return 0; }
  uint32_t GetBlockSize(uint32_t) const override { return 0; }
  uint32_t GetFirstEraseAddress() const override { return 0; }
  uint32_t GetFirstEraseSize() const override { return 0; }
  bool IsInFirstEraseBlock(uint32_t) const override { return false; }

 private:
  int& m_Deleted;
};

TEST(FlashMap, TheHolderDeletesOnlyAMapItOwns) {
  int deleted = 0;
  CountedMap borrowed(deleted);
  {
    CFlashMapPtr holder;
    EXPECT_EQ(holder.Get(), nullptr);
    holder.Reset(std::make_unique<CountedMap>(deleted));
    EXPECT_TRUE(holder.Owns());
    holder.Reset(&borrowed, false);  // the owned predecessor goes
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(holder.Get(), &borrowed);
    holder.Reset(std::make_unique<CountedMap>(deleted));  // the borrowed one stays
    EXPECT_EQ(deleted, 1);
  }
  // Leaving the scope destroys the holder and with it the second owned map. The borrowed map is
  // still alive here, so a count of 3 would mean the holder had deleted it too.
  EXPECT_EQ(deleted, 2);
}

}  // namespace
