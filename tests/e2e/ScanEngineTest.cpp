// Scanning through DivOrod: an application starts pages and reads their data from a driver whose
// scan hooks read a scripted feeder; the framework's scan engine runs the batch on its own thread.
#include <dlfcn.h>
#include <malloc.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/time/Clock.h"
#include "tests/e2e/fixtures/EngineScript.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/TestFixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

int32_t Err(int32_t code) { return IsisErrorResult(code, isis::IsisHost::kDriverModuleId); }

Bytes Expected(const EngineScript& script, int32_t page) {
  Bytes out(static_cast<size_t>(script.pageBytes));
  for (int32_t i = 0; i < script.pageBytes; ++i) out[static_cast<size_t>(i)] = PageByte(script.seed, page, i);
  return out;
}

Bytes Inverted(Bytes bytes) {
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b);
  return bytes;
}

struct Page {
  int32_t start = 0;  // the page start's result
  Bytes bytes;
  int32_t end = 0;    // the result of the data message that ended the page
  int32_t strips = 0;
};

class ScanEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    ASSERT_EQ(m_Host.Load(m470test::FixturePath("FIXTURE_ENGINE_DRIVER")), 0) << m_Host.LastError();
    m_Library = dlopen(m470test::FixturePath("FIXTURE_ENGINE_DRIVER").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(m_Library, nullptr);
    m_SetScript = reinterpret_cast<EngineSetScriptFunc>(dlsym(m_Library, "EngineSetScript"));
    m_GetCounts = reinterpret_cast<EngineGetCountsFunc>(dlsym(m_Library, "EngineGetCounts"));
    m_Request = reinterpret_cast<EngineRequestFunc>(dlsym(m_Library, "EngineRequest"));
    ASSERT_TRUE(m_SetScript && m_GetCounts && m_Request);
  }
  void TearDown() override {
    m_Host.Close();
    if (m_Library) dlclose(m_Library);
    m_Host.Unload();
    Dv1HostReset();
  }

  void Start(const EngineScript& script) {
    m_Script = script;
    m_SetScript(&script);
    m_Host.Next().Clear();
    ASSERT_GE(m_Host.Open(), 0);
    ASSERT_EQ(m_Host.LinkNextModule(), 0);
    ASSERT_GE(m_Host.Send(ZIZ_DRV_SDRIVER), 0);
  }

  int32_t Send(uint32_t message, intptr_t arg1 = 0, intptr_t arg2 = 0) { return m_Host.Send(message, arg1, arg2); }

  // A page start, then data messages of `strip` bytes until the page ends.
  Page ReadPage(int32_t strip = 4096) {
    Page page;
    page.start = Send(ZIZ_DRV_SPAGE);
    if (page.start < 0) return page;
    Bytes buffer(static_cast<size_t>(strip));
    for (;;) {
      const int32_t n = Send(ZIZ_DRV_DATA, strip, reinterpret_cast<intptr_t>(buffer.data()));
      if (n <= 0) {
        page.end = n;
        return page;
      }
      ++page.strips;
      page.bytes.insert(page.bytes.end(), buffer.begin(), buffer.begin() + n);
    }
  }

  EngineCounts Counts() {
    EngineCounts counts{};
    m_GetCounts(&counts);
    return counts;
  }

  // Waits (in real time, for a test that fails otherwise) until the condition holds.
  template <class Condition>
  static bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  m470test::TestSysroot m_Root;
  isis::IsisHost m_Host;
  void* m_Library = nullptr;
  EngineSetScriptFunc m_SetScript = nullptr;
  EngineGetCountsFunc m_GetCounts = nullptr;
  EngineRequestFunc m_Request = nullptr;
  EngineScript m_Script;
};

TEST_F(ScanEngine, ABatchReachesTheApplicationInStripsByteForByte) {
  struct Case {
    const char* what;
    int32_t scanType;
    int32_t sheets;
    int32_t pages;
  };
  const Case cases[] = {
      {"simplex", 3, 3, 3},
      {"duplex", 4, 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineScript script;
    script.sheets = c.sheets;
    script.scanType = c.scanType;
    script.pageBytes = 10'000;
    script.chunkBytes = 3'000;
    script.seed = 7;
    Start(script);
    for (int32_t p = 1; p <= c.pages; ++p) {
      const Page page = ReadPage();
      ASSERT_EQ(page.start, 0) << "page " << p << ": " << m_Host.ErrorText(page.start);
      EXPECT_EQ(page.end, Err(ZIZ_ERR_ENDZONE));
      EXPECT_EQ(page.strips, 3);  // 4096 + 4096 + 1808
      EXPECT_EQ(page.bytes, Expected(script, p)) << "page " << p;
    }
    EXPECT_EQ(ReadPage().start, Err(ZIZ_ERR_NOPAGE));
    const EngineCounts counts = Counts();
    EXPECT_EQ(counts.batchStarts, 1);
    EXPECT_EQ(counts.batchFinishes, 1);
    EXPECT_EQ(counts.pageStarts, c.pages + 1);  // the last start finds the feeder empty
    EXPECT_EQ(counts.pageFinishes, c.pages + 1);
    // Each page's data went to the next module as the application read it.
    EXPECT_EQ(m_Host.Next().Count(ZIZ_DRV_DATA), size_t(3 * c.pages));
    m_Host.Close();
  }
}

// Line-planar colour pages reach the application chunky, whatever its strips: the chain writes
// the converted lines into the application's buffer, or into items read from.
TEST_F(ScanEngine, LinePlanarPagesReachTheApplicationChunkyInStripsOfAnySize) {
  constexpr int32_t kWidth = 500, kLines = 120;
  EngineScript script;
  script.sheets = 2;
  script.pageBytes = 3 * kWidth * kLines;
  script.chunkBytes = 4'001;
  script.seed = 3;
  script.linePlanarWidth = kWidth;
  for (int32_t strip : {7, 3 * kWidth - 1, 3 * kWidth, 3 * kWidth * 3 + 1, 65'535}) {
    SCOPED_TRACE("strips of " + std::to_string(strip));
    Start(script);
    for (int32_t p = 1; p <= script.sheets; ++p) {
      const Bytes planar = Expected(script, p);
      Bytes chunky(planar.size());
      for (size_t line = 0; line < kLines; ++line) {
        for (size_t i = 0; i < 3 * kWidth; ++i) {
          chunky[line * 3 * kWidth + i] = planar[line * 3 * kWidth + (i % 3) * kWidth + i / 3];
        }
      }
      const Page page = ReadPage(strip);
      ASSERT_EQ(page.start, 0) << m_Host.ErrorText(page.start);
      EXPECT_EQ(page.end, Err(ZIZ_ERR_ENDZONE));
      EXPECT_EQ(page.bytes, chunky) << "page " << p;
    }
    EXPECT_EQ(ReadPage().start, Err(ZIZ_ERR_NOPAGE));
    m_Host.Close();
  }
}

TEST_F(ScanEngine, AnEmptyFeederAnswersNoPageAtPageStartAndAtTheFeederCheck) {
  EngineScript script;
  Start(script);
  int32_t feeder = -1;
  EXPECT_EQ(Send(ZIZ_DRV_STACK, 1, reinterpret_cast<intptr_t>(&feeder)), 0);
  EXPECT_EQ(feeder, 1);
  EXPECT_EQ(Send(ZIZ_DRV_STACK, 0, reinterpret_cast<intptr_t>(&feeder)), 0);
  EXPECT_EQ(feeder, 0);  // the application did not ask about paper
  EXPECT_EQ(ReadPage().start, Err(ZIZ_ERR_NOPAGE));
  EXPECT_EQ(Counts().batchFinishes, 0);  // the batch never started
  // Data without a page.
  uint8_t buffer[16];
  EXPECT_EQ(Send(ZIZ_DRV_DATA, 16, reinterpret_cast<intptr_t>(buffer)), Err(ZIZ_ERR_SOFTWARE));
}

TEST_F(ScanEngine, TheFeederCheckSeesPaperAndTheScanStartsThere) {
  EngineScript script;
  script.sheets = 2;
  Start(script);
  int32_t feeder = -1;
  EXPECT_EQ(Send(ZIZ_DRV_STACK, 1, reinterpret_cast<intptr_t>(&feeder)), 0);
  EXPECT_EQ(feeder, 2);
  for (int32_t p = 1; p <= 2; ++p) EXPECT_EQ(ReadPage().bytes, Expected(script, p));
  EXPECT_EQ(ReadPage().start, Err(ZIZ_ERR_NOPAGE));
}

TEST_F(ScanEngine, AJobSeparatorEndsItsPageAndTheNextPageStartContinues) {
  EngineScript script;
  script.sheets = 4;
  script.separatorSheet = 2;
  Start(script);
  EXPECT_EQ(ReadPage().bytes, Expected(script, 1));
  const Page separator = ReadPage();
  EXPECT_EQ(separator.start, 0);
  EXPECT_EQ(separator.end, Err(ZIZ_ERR_BATCHSEP));
  EXPECT_TRUE(separator.bytes.empty());
  for (int32_t p = 3; p <= 4; ++p) EXPECT_EQ(ReadPage().bytes, Expected(script, p)) << p;
  EXPECT_EQ(ReadPage().start, Err(ZIZ_ERR_NOPAGE));
  EXPECT_EQ(Counts().batchStarts, 1);  // one scan all along
}

TEST_F(ScanEngine, AFailedReadEndsTheScanWithItsCode) {
  EngineScript script;
  script.sheets = 5;
  script.failPage = 2;
  script.failCode = ERR_SHORT_READ;
  Start(script);
  EXPECT_EQ(ReadPage().bytes, Expected(script, 1));
  EXPECT_EQ(ReadPage().start, Err(ERR_SHORT_READ));
  EXPECT_EQ(Counts().batchFinishes, 1);
  // The next page start is a new scan: the sheet after the failed one.
  EXPECT_EQ(ReadPage().bytes, Expected(script, 3));
}

TEST_F(ScanEngine, ACancelFromAnotherThreadEndsTheScanWithCancel) {
  EngineScript script;
  script.sheets = 50;
  Start(script);
  EXPECT_EQ(ReadPage().bytes, Expected(script, 1));
  std::thread([&] { m_Request(1); }).join();
  int32_t result = 0;
  int32_t pages = 1;
  for (; pages < 50; ++pages) {
    const Page page = ReadPage();
    if (page.start < 0 || page.end != Err(ZIZ_ERR_ENDZONE)) {
      result = page.start < 0 ? page.start : page.end;
      break;
    }
  }
  EXPECT_EQ(result, Err(ZIZ_ERR_CANCEL));
  EXPECT_LE(pages, 7);  // at most the pages already scanned ahead
  const EngineCounts counts = Counts();
  EXPECT_EQ(counts.cancels, 1);
  EXPECT_EQ(counts.batchFinishes, 1);
}

class ScanEngineVirtualTime : public ScanEngine {
 protected:
  void SetUp() override {
    ScanEngine::SetUp();
    m_Clock.emplace(m_Virtual);
  }
  void TearDown() override {
    m_Host.Close();
    m_Clock.reset();
    ScanEngine::TearDown();
  }
  // The scan thread is parked on the scan queue's page limit with `queued` pages queued.
  bool EngineBlockedAt(int32_t queued) {
    return Eventually([&] { return Counts().pagesQueued == queued && m_Virtual.Waiters() == 1; });
  }

  platform::VirtualClock m_Virtual;
  std::optional<platform::ScopedClock> m_Clock;
};

TEST_F(ScanEngineVirtualTime, TheScanAheadLimitBlocksTheEngineUntilAPageIsTaken) {
  EngineScript script;
  script.sheets = 20;
  Start(script);
  ASSERT_EQ(Send(ZIZ_DRV_SPAGE), 0);
  // Five pages ahead: four pass, the fifth waits at its end for the application.
  ASSERT_TRUE(EngineBlockedAt(4));
  EXPECT_EQ(Counts().pageStarts, 5);
  Bytes buffer(script.pageBytes);
  EXPECT_EQ(Send(ZIZ_DRV_DATA, script.pageBytes, reinterpret_cast<intptr_t>(buffer.data())), script.pageBytes);
  EXPECT_EQ(Send(ZIZ_DRV_DATA, 16, reinterpret_cast<intptr_t>(buffer.data())), Err(ZIZ_ERR_ENDZONE));
  ASSERT_TRUE(EngineBlockedAt(5));
  EXPECT_EQ(Counts().pageStarts, 6);
}

TEST_F(ScanEngineVirtualTime, StopEndsTheBatchAfterThePageBeingScanned) {
  struct Case {
    const char* what;
    int32_t stopCapable;
    int32_t stops;
  };
  for (const Case& c : {Case{"without device stop", 0, 0}, Case{"with device stop", 1, 1}}) {
    SCOPED_TRACE(c.what);
    EngineScript script;
    script.sheets = 20;
    script.stopCapable = c.stopCapable;
    Start(script);
    ASSERT_EQ(Send(ZIZ_DRV_SPAGE), 0);
    ASSERT_TRUE(EngineBlockedAt(4));
    // The application sets ScanAhead to 0: stop after the page being scanned (the fifth).
    ASSERT_EQ(Send(ZIZ_TAG_SET_LONG, ISIS_TAG_SCAN_AHEAD, 0), 0);
    Bytes buffer(script.pageBytes);
    EXPECT_EQ(Send(ZIZ_DRV_DATA, script.pageBytes, reinterpret_cast<intptr_t>(buffer.data())), script.pageBytes);
    EXPECT_EQ(Send(ZIZ_DRV_DATA, 16, reinterpret_cast<intptr_t>(buffer.data())), Err(ZIZ_ERR_ENDZONE));
    // The application takes longer than the no-page time-out over the pages before: the stopped
    // batch still ends for it, and no new scan feeds the sheets held back.
    ASSERT_TRUE(Eventually([&] { return Counts().batchFinishes == 1; }));
    m_Virtual.Advance(1000);
    for (int32_t p = 2; p <= 5; ++p) EXPECT_EQ(ReadPage().bytes, Expected(script, p)) << p;
    EXPECT_EQ(ReadPage().start, Err(ZIZ_ERR_NOPAGE));
    const EngineCounts counts = Counts();
    EXPECT_EQ(counts.stops, c.stops);
    EXPECT_EQ(counts.batchFinishes, 1);
    m_Host.Close();
  }
}

TEST_F(ScanEngineVirtualTime, ScanAheadClearDiscardsThePagesAheadAndCountsThem) {
  EngineScript script;
  script.sheets = 20;
  Start(script);
  ASSERT_EQ(Send(ZIZ_DRV_SPAGE), 0);
  ASSERT_TRUE(EngineBlockedAt(4));
  // The count answered is that of the abort before: none yet.
  EXPECT_EQ(Send(ZIZ_DRV_SCANAHEADCLEAR), 0);
  EXPECT_EQ(Send(ZIZ_DRV_SCANAHEADCLEAR), 5);
  EXPECT_EQ(Counts().batchFinishes, 1);
  // A new scan begins with the sheet after the discarded ones.
  EXPECT_EQ(ReadPage().bytes, Expected(script, 6));
}

TEST_F(ScanEngine, FilterStagesSitBetweenTheScanQueueAndTheApplication) {
  EngineScript script;
  script.sheets = 3;
  script.firstStage = 1;
  script.invertFilter = 1;
  script.pageBytes = 5000;
  Start(script);
  for (int32_t p = 1; p <= 3; ++p) EXPECT_EQ(ReadPage().bytes, Inverted(Expected(script, p))) << p;
  EXPECT_EQ(ReadPage().start, Err(ZIZ_ERR_NOPAGE));
}

TEST_F(ScanEngine, AFailingStageEndsThePageWithItsErrorAndLeaksNothing) {
  const int32_t live = Dv1HostLiveAllocations();
  EngineScript script;
  script.sheets = 10;
  script.firstStage = 1;
  script.failStagePage = 2;
  Start(script);
  EXPECT_EQ(ReadPage().bytes, Expected(script, 1));
  EXPECT_EQ(ReadPage().start, Err(ERR_BAD_ARGUMENT));
  EXPECT_EQ(Counts().batchFinishes, 1);
  EXPECT_EQ(m_Host.Close(), 0);
  EXPECT_EQ(Dv1HostLiveAllocations(), live);
}

TEST_F(ScanEngine, WithoutItsRuntimeModuleTheSubPipeEndsTheScanWithTheRuntimesCode) {
  EngineScript script;
  script.sheets = 3;
  script.subPipe = 1;
  Start(script);
  EXPECT_EQ(ReadPage().start, Err(DV1_ERR_NOT_AVAILABLE));
  EXPECT_EQ(Counts().batchFinishes, 1);
}

TEST_F(ScanEngine, TenThousandSmallPagesWithoutGrowth) {
  constexpr int32_t kPages = 10'000;
  constexpr int32_t kWarmUp = 200;
  EngineScript script;
  script.sheets = kPages;
  script.pageBytes = 64;
  script.chunkBytes = 64;
  Start(script);
  size_t before = 0;
  for (int32_t p = 1; p <= kPages; ++p) {
    const Page page = ReadPage(256);
    ASSERT_EQ(page.start, 0) << p;
    ASSERT_EQ(page.bytes, Expected(script, p)) << p;
    if (p % 100 == 0) m_Host.Next().Clear();
    if (p == kWarmUp) before = mallinfo2().uordblks;
  }
  EXPECT_EQ(ReadPage().start, Err(ZIZ_ERR_NOPAGE));
  m_Host.Next().Clear();
  const size_t after = mallinfo2().uordblks;
  // Allocator noise only (the sanitizers' allocators report nothing here).
  EXPECT_LE(after, before + 64 * 1024);
}

}  // namespace
