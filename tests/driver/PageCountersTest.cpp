// The page counters of the M-470's driver after batches read through its entry (DivOrod), the
// driver loading the virtual scanner and the simulated device behind the transport: TagFeedCount
// counts the sheets fed, TagScannedPageCount the sides read (this model reads each side of a
// two-sided sheet on its own). With each page the driver passes down the side it delivered
// (LastPageSide) and the feed count of that side's sheet (TagFeedCount), so that an application
// learns, in the order of the pages, which sheet each came from, also when blank sides are skipped
// and when the device keeps a sheet to read it again.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/tags/TagNumbers.h"
#include "tests/driver/EntryScanSession.h"

namespace {

// A page as the application's next module learns it: the side and the sheet passed down with it.
struct PageSheet {
  int32_t side = -1;
  int32_t sheet = -1;
  bool operator==(const PageSheet&) const = default;
};

void PrintTo(const PageSheet& p, std::ostream* out) { *out << "{side " << p.side << ", sheet " << p.sheet << "}"; }

struct CounterRow {
  const char* name;
  std::vector<std::string> tray;
  std::map<uint16_t, int32_t> settings;
  std::vector<PageSheet> pages;
  int32_t feeds;
  int32_t sides;
};

void PrintTo(const CounterRow& row, std::ostream* out) { *out << row.name; }

constexpr int32_t kDuplex = 4;

const CounterRow kRows[] = {
    {.name = "OneSided",
     .tray = {"text,paper=a6,sheets=3"},
     .settings = {},
     .pages = {{0, 1}, {0, 2}, {0, 3}},
     .feeds = 3,
     .sides = 3},
    {.name = "TwoSided",
     .tray = {"text,back=text,paper=a6,sheets=3"},
     .settings = {{ISIS_TAG_SCAN_TYPE, kDuplex}},
     .pages = {{0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}},
     .feeds = 3,
     .sides = 6},
    {.name = "TwoSidedScanningAhead",
     .tray = {"text,back=text,paper=a6,sheets=3"},
     .settings = {{ISIS_TAG_SCAN_TYPE, kDuplex}, {ISIS_TAG_SCAN_AHEAD, 1}},
     .pages = {{0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}},
     .feeds = 3,
     .sides = 6},
    // A blank back and a blank front go: the second sheet's back comes in the place of the first's.
    {.name = "TwoSidedBlankSidesSkipped",
     .tray = {"text,paper=a6", "blank,back=text,paper=a6", "text,back=text,paper=a6", "text,paper=a6"},
     .settings = {{ISIS_TAG_SCAN_TYPE, kDuplex}, {TAG_BLANK_SKIP, 1}},
     .pages = {{0, 1}, {1, 2}, {0, 3}, {1, 3}, {0, 4}},
     .feeds = 4,
     .sides = 8},
    {.name = "OneSidedBlankSheetSkipped",
     .tray = {"text,paper=a6", "blank,paper=a6", "text,paper=a6"},
     .settings = {{TAG_BLANK_SKIP, 1}},
     .pages = {{0, 1}, {0, 3}},
     .feeds = 3,
     .sides = 3},
    // Two images of each side: the device keeps the sheet, read again for the second.
    {.name = "OneSidedTwoWindows",
     .tray = {"text,paper=a6,sheets=2"},
     .settings = {{ISIS_TAG_WINDOW_COUNT_FRONT, 2}},
     .pages = {{0, 1}, {0, 1}, {0, 2}, {0, 2}},
     .feeds = 2,
     .sides = 2},
    {.name = "TwoSidedTwoFrontWindows",
     .tray = {"text,back=text,paper=a6,sheets=2"},
     .settings = {{ISIS_TAG_SCAN_TYPE, kDuplex}, {ISIS_TAG_WINDOW_COUNT_FRONT, 2}},
     .pages = {{0, 1}, {0, 1}, {1, 1}, {0, 2}, {0, 2}, {1, 2}},
     .feeds = 2,
     .sides = 4},
    // A blank sheet the device keeps for a second image is dropped whole: one sheet, its sides.
    {.name = "OneSidedTwoWindowsBlankSheetSkipped",
     .tray = {"text,paper=a6", "blank,paper=a6", "text,paper=a6"},
     .settings = {{ISIS_TAG_WINDOW_COUNT_FRONT, 2}, {TAG_BLANK_SKIP, 1}},
     .pages = {{0, 1}, {0, 1}, {0, 3}, {0, 3}},
     .feeds = 3,
     .sides = 3},
    {.name = "TwoSidedTwoFrontWindowsBlankSheetSkipped",
     .tray = {"text,back=text,paper=a6", "blank,paper=a6", "text,back=text,paper=a6"},
     .settings = {{ISIS_TAG_SCAN_TYPE, kDuplex}, {ISIS_TAG_WINDOW_COUNT_FRONT, 2}, {TAG_BLANK_SKIP, 1}},
     .pages = {{0, 1}, {0, 1}, {1, 1}, {0, 3}, {0, 3}, {1, 3}},
     .feeds = 3,
     .sides = 6},
    // Hole removal keeps each sheet for a second look at both its sides; the application asked
    // for one side of each.
    {.name = "OneSidedHolesRemoved",
     .tray = {"text,paper=a6,holes=2,sheets=2"},
     .settings = {{TAG_DELETE_HOLE, 1}},
     .pages = {{0, 1}, {0, 2}},
     .feeds = 2,
     .sides = 2},
    {.name = "OneSidedHolesRemovedBlankSheetSkipped",
     .tray = {"text,paper=a6,holes=2", "blank,paper=a6,holes=2", "text,paper=a6,holes=2"},
     .settings = {{TAG_DELETE_HOLE, 1}, {TAG_BLANK_SKIP, 1}},
     .pages = {{0, 1}, {0, 3}},
     .feeds = 3,
     .sides = 3},
    {.name = "TwoSidedHolesRemoved",
     .tray = {"text,back=text,paper=a6,holes=2,sheets=2"},
     .settings = {{ISIS_TAG_SCAN_TYPE, kDuplex}, {TAG_DELETE_HOLE, 1}},
     .pages = {{0, 1}, {1, 1}, {0, 2}, {1, 2}},
     .feeds = 2,
     .sides = 4},
    {.name = "TwoSidedHolesRemovedBlankSheetSkipped",
     .tray = {"text,back=text,paper=a6,holes=2", "blank,paper=a6,holes=2", "text,back=text,paper=a6,holes=2"},
     .settings = {{ISIS_TAG_SCAN_TYPE, kDuplex}, {TAG_DELETE_HOLE, 1}, {TAG_BLANK_SKIP, 1}},
     .pages = {{0, 1}, {1, 1}, {0, 3}, {1, 3}},
     .feeds = 3,
     .sides = 6},
};

class PageCounters : public ::testing::TestWithParam<CounterRow>, public drivertest::EntryScanSession {
 protected:
  void SetUp() override { Open(); }
  void TearDown() override { Close(); }

  // Every page until the feeder is empty, as the application reads it.
  std::vector<PageSheet> ScanBatch() {
    std::vector<PageSheet> pages;
    for (;;) {
      ClearForwarded();
      if (!ReadNextPage()) break;
      pages.push_back({Forwarded(TAG_LAST_PAGE_SIDE), Forwarded(TAG_FEED_COUNT)});
      if (pages.size() > 20) break;
    }
    return pages;
  }
};

TEST_P(PageCounters, CountTheSheetsFedAndTheSidesReadAndNameEachPagesSheet) {
  const CounterRow& row = GetParam();
  for (const std::string& sheets : row.tray) Load(sheets);
  for (const auto& [tag, value] : row.settings) {
    ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(tag), value), 0) << tag;
    ASSERT_EQ(GetLong(tag), value) << tag;
  }
  ASSERT_EQ(GetLong(TAG_FEED_COUNT), 0);
  ASSERT_EQ(GetLong(TAG_SCANNED_PAGE_COUNT), 0);
  EXPECT_EQ(ScanBatch(), row.pages);
  EXPECT_EQ(GetLong(TAG_FEED_COUNT), row.feeds);
  EXPECT_EQ(GetLong(TAG_SCANNED_PAGE_COUNT), row.sides);
  // The counts go on over the next batch of the same start.
  Load("text,paper=a6");
  const std::vector<PageSheet> next = ScanBatch();
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next.front().sheet, row.feeds + 1);
  EXPECT_EQ(GetLong(TAG_FEED_COUNT), row.feeds + 1);
}

INSTANTIATE_TEST_SUITE_P(, PageCounters, ::testing::ValuesIn(kRows), [](const auto& info) { return info.param.name; });

}  // namespace
