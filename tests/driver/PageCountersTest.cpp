// The page counters of the M-470's driver after batches read through its entry (DivOrod), the
// driver loading the virtual scanner and the simulated device behind the transport: TagFeedCount
// counts the sheets fed, TagScannedPageCount the sides read (this model reads each side of a
// two-sided sheet on its own). With each page the driver passes down the side it delivered
// (LastPageSide) and the feed count of that side's sheet (TagFeedCount), so that an application
// learns, in the order of the pages, which sheet each came from, also when blank sides are skipped
// and when the device keeps a sheet to read it again.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "driver/tags/TagNumbers.h"
#include "framework/entry/SDKEntry.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "host/isis/IsisAbi.h"
#include "host/isis/runtime/Dv1.h"
#include "host/sti/Sti.h"
#include "simulator/Simulator.h"
#include "simulator/scan/TraySheets.h"
#include "tests/driver/DriverTestSupport.h"

namespace {

template <class T>
intptr_t Ptr(T* p) {
  return reinterpret_cast<intptr_t>(p);
}

SDKDriverBaseC* MakeDriver() { return new BrskDriverC(); }
int32_t ApplicationModule(void*, uint32_t, intptr_t, intptr_t) { return 0; }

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
};

class PageCounters : public ::testing::TestWithParam<CounterRow> {
 protected:
  void SetUp() override {
    Dv1HostReset();
    drivertest::PrepareDriverSysroot(m_Root);
    m_Simulator = std::make_unique<m470sim::Simulator>();
    StiHostSetAccess(m_Simulator.get());
    ASSERT_GE(SDKDriverEntry(nullptr, ZIZ_DRV_NDRIVER, 0, Ptr(&m_Caller), &MakeDriver), 0);
    ASSERT_EQ(Send(ZIZ_DRV_SET_ERROR, 7), 0);
    ASSERT_EQ(Send(ZIZ_DRV_SETNEXT, Ptr(&m_Next)), 0);
    ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
  }
  void TearDown() override {
    if (m_Caller.instance) SDKDriverEntry(m_Caller.instance, ZIZ_DRV_EDRIVER, 0, 0, &MakeDriver);
    StiHostSetAccess(nullptr);
    Dv1HostReset();
  }
  int32_t Send(uint32_t message, intptr_t arg1 = 0, intptr_t arg2 = 0) {
    return SDKDriverEntry(m_Caller.instance, message, arg1, arg2, &MakeDriver);
  }
  int32_t GetLong(uint16_t tag) {
    int32_t value = -1;
    return Send(ZIZ_TAG_GET_LONG, IsisTagArgument(tag), Ptr(&value)) < 0 ? -1 : value;
  }
  void Load(const std::string& description) {
    const auto sheets = m470sim::scan::ParseTraySheets(description, 1);
    ASSERT_TRUE(sheets.has_value()) << description;
    for (const auto& sheet : *sheets) m_Simulator->GetDevice().LoadSheet(sheet);
  }
  // Every page until the feeder is empty, as the application reads it.
  std::vector<PageSheet> ScanBatch() {
    std::vector<PageSheet> pages;
    std::vector<uint8_t> chunk(60 * 1024);
    for (;;) {
      {
        const std::lock_guard lock(m_ForwardedLock);
        m_Forwarded.clear();
      }
      const int32_t started = Send(ZIZ_DRV_SPAGE);
      if (started < 0) {
        EXPECT_EQ(IsisErrorCode(started), ZIZ_ERR_NOPAGE);
        break;
      }
      int32_t n = 0;
      while ((n = Send(ZIZ_DRV_DATA, static_cast<intptr_t>(chunk.size()), Ptr(chunk.data()))) > 0) {
      }
      EXPECT_EQ(IsisErrorCode(n), ZIZ_ERR_ENDZONE);
      pages.push_back({Forwarded(TAG_LAST_PAGE_SIDE), Forwarded(TAG_FEED_COUNT)});
      if (pages.size() > 20) break;
    }
    return pages;
  }

  m470test::TestSysroot m_Root;
  std::unique_ptr<m470sim::Simulator> m_Simulator;

 private:
  // The page tags the driver passes on, as the application's next module takes them.
  static int32_t Forward(void* self, uint32_t message, intptr_t arg1, intptr_t arg2) {
    auto* const fixture = static_cast<PageCounters*>(self);
    if (message == ZIZ_TAG_SET_LONG) {
      const std::lock_guard lock(fixture->m_ForwardedLock);
      fixture->m_Forwarded[static_cast<uint16_t>(arg1 & 0xFFFF)] = static_cast<int32_t>(arg2);
    }
    return 0;
  }
  int32_t Forwarded(uint16_t tag) {
    const std::lock_guard lock(m_ForwardedLock);
    const auto it = m_Forwarded.find(tag);
    return it == m_Forwarded.end() ? -1 : it->second;
  }

  SDKPipeLink m_Caller{&ApplicationModule, 0, nullptr, 0};
  std::mutex m_ForwardedLock;
  std::map<uint16_t, int32_t> m_Forwarded;
  SDKPipeLink m_Next{&Forward, 0, this, 0};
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
