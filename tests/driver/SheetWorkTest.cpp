// What a further sheet of a batch costs the driver and the virtual scanner besides its bytes, read
// through the driver's entry (DivOrod) with the virtual scanner loaded and the simulated device
// behind the transport: no thread of its own (the threads of the first sheet serve every later
// one, in this batch and the next), and a bounded number of looks at the registry's files (a
// sheet reads many settings, each unit of work looking at the file once).
#include <gtest/gtest.h>
#include <dirent.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/tags/TagNumbers.h"
#include "platform/registry/Registry.h"
#include "tests/driver/EntryScanSession.h"

namespace {

constexpr int32_t kDuplex = 4;

// The threads of this process now.
std::set<long> Threads() {
  std::set<long> ids;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return ids;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ids.insert(std::stol(entry->d_name));
  }
  closedir(dir);
  return ids;
}

class SheetWork : public ::testing::Test, public drivertest::EntryScanSession {
 protected:
  void SetUp() override {
    Open();
    ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(ISIS_TAG_SCAN_TYPE), kDuplex), 0);
  }
  void TearDown() override { Close(); }

  // Every page until the feeder is empty, as the application reads it; `seen` gets every thread
  // alive at a page's start and end, in the order of the pages.
  int ScanBatch(std::vector<std::set<long>>* seen = nullptr) {
    int pages = 0;
    for (;;) {
      const bool started = StartNextPage();
      if (seen) seen->push_back(Threads());
      if (!started) break;
      ReadPageWhole();
      if (seen) seen->push_back(Threads());
      if (++pages > 40) break;
    }
    return pages;
  }
};

TEST_F(SheetWork, LaterSheetsAndBatchesStartNoThread) {
  Load("text,back=text,paper=a6,sheets=3");
  std::vector<std::set<long>> seen;
  ASSERT_EQ(ScanBatch(&seen), 6);
  Load("text,back=text,paper=a6,sheets=2");
  ASSERT_EQ(ScanBatch(&seen), 4);
  // The first sheet's two pages: a start and an end each.
  std::set<long> known;
  for (size_t i = 0; i < 4; ++i) known.insert(seen[i].begin(), seen[i].end());
  for (size_t i = 4; i < seen.size(); ++i) {
    for (const long id : seen[i]) EXPECT_TRUE(known.count(id)) << "thread " << id << " new at snapshot " << i;
  }
}

TEST_F(SheetWork, ASheetsSettingsLookAtTheRegistryFileOnceAUnitOfWorkNotOnceAValue) {
  // The first batch also adjusts the sensors, which later ones leave alone.
  Load("text,back=text,paper=a6");
  ASSERT_EQ(ScanBatch(), 2);
  auto batch = [&](int sheets) {
    Load("text,back=text,paper=a6,sheets=" + std::to_string(sheets));
    const uint64_t checks = platform::registry::StoreFileChecks();
    const uint64_t reads = platform::registry::ValueReads();
    EXPECT_EQ(ScanBatch(), 2 * sheets);
    return std::pair{platform::registry::StoreFileChecks() - checks, platform::registry::ValueReads() - reads};
  };
  const auto [oneChecks, oneReads] = batch(1);
  const auto [fourChecks, fourReads] = batch(4);
  const double checksPerSheet = static_cast<double>(fourChecks - oneChecks) / 3;
  const double readsPerSheet = static_cast<double>(fourReads - oneReads) / 3;
  RecordProperty("FileChecksPerSheet", std::to_string(checksPerSheet));
  RecordProperty("ValueReadsPerSheet", std::to_string(readsPerSheet));
  EXPECT_GT(readsPerSheet, 20) << "a sheet reads its settings";
  EXPECT_LE(checksPerSheet * 4, readsPerSheet) << "checks " << checksPerSheet << " a sheet, reads " << readsPerSheet;
}

}  // namespace
