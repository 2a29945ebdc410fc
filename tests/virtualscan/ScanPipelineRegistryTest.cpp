// The registry values the page path obeys are read before the pieces come: a read of the registry
// costs more than most steps' work on a piece, so the reads of a batch do not grow with its pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/virtualscan/ScanPipelineFixture.h"

namespace {

using namespace vstest;

// One page, scanned and read as the driver reads it, up to the load that finds no further sheet;
// gives the page's bytes and the registry reads the batch made.
struct ReadBatch {
  std::vector<uint8_t> page;
  uint64_t registryReads = 0;
};

class ScanPipelineRegistryTest : public ScanPipelineTest {
 protected:
  ReadBatch ScanOnePage(uint32_t lengthInches) {
    ReadBatch out;
    device().LoadSheet({.front = Sheet(0), .back = {}});
    const Job job{.name = "one page", .pages = 1, .length = lengthInches * 1200};
    SendJobSettings(job);
    const uint64_t before = platform::registry::ValueReads();
    EXPECT_EQ(Scan(job), 0);
    out.page = ReadSide();
    int32_t loaded = 0;
    ReadSide(&loaded);
    EXPECT_EQ(loaded, kVsSenseForDriver) << "the device found no further sheet";
    // Every read of the batch is behind: a page's reads come before its bytes reach the driver,
    // and the sense of the empty tray after the last page.
    out.registryReads = platform::registry::ValueReads() - before;
    return out;
  }
};

TEST_F(ScanPipelineRegistryTest, APageOfManyPiecesReadsTheRegistryAsOftenAsAPageOfFew) {
  ASSERT_TRUE(m_Library.Bound());
  // The first batch also adjusts the sensors, which later ones leave alone.
  ScanOnePage(1);
  const ReadBatch few = ScanOnePage(1);
  const ReadBatch many = ScanOnePage(4);
  ASSERT_GE(many.page.size(), 3 * few.page.size()) << "the longer window's page has more pieces";
  EXPECT_GT(few.registryReads, 0u) << "the batch reads its values";
  EXPECT_EQ(many.registryReads, few.registryReads);
}

}  // namespace
