// The driver's filter thread between the scan queue and the application's output: what the
// application receives for a page, and how the thread ends on the end of the stack or an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/OxaClassLib/PageMemory.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/OxaMsgPointerC.h"
#include "driver/core/PageParams.h"
#include "driver/filter/FilterMessages.h"
#include "driver/filter/FilterThread.h"
#include "driver/filter/MultiScanList.h"
#include "driver/imagelibs/OxaCFilter.h"
#include "driver/imagelibs/AddonImageParams.h"
#include "driver/pipeline/ShadingRecord.h"
#include "driver/scan/DeskewSizeDetect.h"
#include "tests/driver/PipelineTestSupport.h"
#include "host/isis/runtime/Dv1.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/ThrownCode.h"

namespace {

using m470test::ThrownCode;

// The pipeline as the filter thread sees it, passing images through; a test makes it fail or
// shorten pages, and decode JPEG pages into an image of its choosing.
class TestPipeline final : public FilterPipelineC {
 public:
  void Begin(CTIP&) override { ++begins; }
  void End() override { ++ends; }
  std::unique_ptr<CImageInfo> Pre(std::unique_ptr<CImageInfo> image, CTIP&) override {
    // The spare line below a piece reads as zeros, whatever the memory held before.
    const size_t spare = static_cast<size_t>(image->Sync()) * (image->Order() == 1 ? image->Spp() : 1);
    const uint8_t* below = image->GetPtr() + image->GetSize();
    cleanSpareLines += std::all_of(below, below + spare, [](uint8_t b) { return b == 0; }) ? 1 : 0;
    // Lines of whole words, the bytes behind the last pixel zero.
    const int64_t used = (int64_t{image->Width()} * image->Bps() * (image->Order() == 1 ? 1 : image->Spp()) + 7) / 8;
    bool clean = image->Sync() % 4 == 0;
    for (int32_t y = 0; clean && y < image->Height(); ++y) {
      const uint8_t* line = image->GetPtr() + image->LinePitch() * y;
      clean = std::all_of(line + used, line + image->Sync(), [](uint8_t b) { return b == 0; });
    }
    wordLines += clean ? 1 : 0;
    blackIsZeroPieces += image->IsWhiteIsZero() ? 0 : 1;
    ++pieces;
    return image;
  }
  std::unique_ptr<CImageInfo> Block(std::unique_ptr<CImageInfo> band, CTIP&, void*) override {
    if (++blocks == failBlock) return nullptr;
    return band;
  }
  std::unique_ptr<CImageInfo> Page(std::unique_ptr<CImageInfo> page, CTIP&, void*) override {
    ++pages;
    pageBuffers.push_back(page->GetPtr());
    if (pageLines >= 0 && page->Height() > pageLines) page->SetHeight(pageLines);
    return page;
  }
  std::unique_ptr<CImageInfo> ImageFromJpeg(SDKMsgDataListC&, CTIP& tip) override {
    auto image = std::make_unique<CImageInfo>(tip.ImageWidth, tip.ImageLength, 8, 1, 0);
    std::memset(image->GetPtr(), 0x5A, image->GetSize());
    return image;
  }
  std::unique_ptr<SDKMsgDataBaseC> JpegPage(SDKMsgDataListC& data, CTIP&, void*) override {
    ++jpegPages;
    return data.GetAllData();
  }

  int32_t begins = 0;
  int32_t pieces = 0;
  int32_t cleanSpareLines = 0;
  int32_t wordLines = 0;
  int32_t blackIsZeroPieces = 0;
  int32_t ends = 0;
  int32_t blocks = 0;
  int32_t pages = 0;
  int32_t jpegPages = 0;
  int32_t failBlock = -1;
  int32_t pageLines = -1;
  std::vector<const uint8_t*> pageBuffers;  // where each whole page lay
};

struct PageSpec {
  int32_t width = 100;
  int32_t length = 20;
  int32_t delivered = -1;  // lines the scanner delivers (-1: length)
  int32_t partial = 0;     // bytes of an incomplete line after them
  int32_t bps = 8;
  int32_t spp = 1;
  int32_t photometric = 1;
  int32_t planar = 1;
  uint32_t chunk = 0;  // bytes per data message (0: one message)
  uint32_t state = 0;  // ScannerState
  int32_t compression = 0;
  int32_t jpegThaw = 0;
};

int32_t LineBytes(const PageSpec& p) { return (p.width * p.bps * p.spp + 7) / 8; }

// The page's delivered bytes: byte i of the page is i * 7 + 3.
std::vector<uint8_t> PageBytes(const PageSpec& p) {
  const int32_t lines = p.delivered < 0 ? p.length : p.delivered;
  std::vector<uint8_t> bytes(static_cast<size_t>(LineBytes(p)) * lines + p.partial);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

std::unique_ptr<SDKMsgC> Data(const uint8_t* bytes, uint32_t n) {
  std::unique_ptr<SDKMsgDataVarC> data = SDKMsgDataVarC::Create(n);
  std::memcpy(data->GetData(), bytes, n);
  data->SetSize(n);
  return data;
}

std::unique_ptr<SDKMsgC> Long(int32_t tag, intptr_t value) { return std::make_unique<SDKMsgTagLongC>(tag, value); }

// What the scan thread queues for one page marked for processing.
std::vector<std::unique_ptr<SDKMsgC>> PageItems(const PageSpec& p) {
  std::vector<std::unique_ptr<SDKMsgC>> items;
  items.push_back(std::make_unique<SDKMsgWindowStartC>(1));
  items.push_back(Long(INTERNAL_TAG_PROCESS_THIS_PAGE, 1));
  items.push_back(Long(256, p.width));
  items.push_back(Long(257, p.length));
  items.push_back(Long(258, p.bps));
  items.push_back(Long(277, p.spp));
  items.push_back(Long(262, p.photometric));
  items.push_back(Long(284, p.planar));
  items.push_back(Long(2106, p.state));
  if (p.compression) items.push_back(Long(259, p.compression));
  items.push_back(std::make_unique<SDKMsgTagRatC>(282, 300, 1));
  const std::vector<uint8_t> bytes = PageBytes(p);
  const uint32_t chunk = p.chunk ? p.chunk : static_cast<uint32_t>(bytes.size());
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    items.push_back(Data(bytes.data() + at, static_cast<uint32_t>(std::min<size_t>(chunk, bytes.size() - at))));
  }
  items.push_back(std::make_unique<SDKMsgWindowDoneC>());
  items.push_back(std::make_unique<SDKMsgNextPageC>());
  return items;
}

// One output item as the test compares it.
std::string Describe(const SDKMsgC& item) {
  if (const SDKMsgTagLongC* tag = SDKMsgAsTagLong(&item)) {
    return "tag " + std::to_string(tag->GetTag()) + "=" + std::to_string(tag->GetValue());
  }
  if (const SDKMsgErrorC* error = SDKMsgAsError(&item)) return "error " + std::to_string(error->GetCode());
  switch (item.GetType()) {
    case SDK_MSG_WINDOW_START: return "window start";
    case SDK_MSG_WINDOW_DONE: return "window done";
    case SDK_MSG_SCAN_DONE: return "scan done";
    case SDK_MSG_NEXTPAGE: return "next page";
    case SDK_MSG_DATA: return "data " + std::to_string(SDKMsgAsData(&item)->GetSize());
    case SDK_MSG_TAG_RAT: return "tag " + std::to_string(static_cast<const SDKMsgTagRatC&>(item).GetTag()) + " rat";
    default: return "other";
  }
}

class FilterDriver final : public OxaDriverC {};

class FilterThreadTest : public ::testing::Test {
 protected:
  FilterThreadTest() {
    Dv1HostReset();
    m_Driver.ScanQueue().SetLimit(SDKMaxByteQueueC::kNoLimit);
    m_Driver.ScanQueue().SetMaxPages(1000);
    m_Driver.ExtraQueue().SetLimit(SDKMaxByteQueueC::kNoLimit);
    m_Input.SetLimit(SDKMaxByteQueueC::kNoLimit);
  }
  ~FilterThreadTest() override { Dv1HostReset(); }

  void Queue(std::vector<std::unique_ptr<SDKMsgC>> items) {
    for (auto& item : items) m_Input.Put(std::move(item));
  }
  void Queue(std::unique_ptr<SDKMsgC> item) { m_Input.Put(std::move(item)); }

  // Runs the thread over what is queued (the stack's end included) on this thread. The input is
  // a plain queue: the scan queue's own data path would change the items on their way.
  void Run(SDKQueueC* input = nullptr) {
    FilterThreadC thread(m_Driver, input ? *input : m_Input, m_Driver.ExtraQueue(), m_Pipeline);
    thread.Run();
  }

  // The output's items described, and its page data joined.
  std::vector<std::string> Output() {
    std::vector<std::string> out;
    while (!m_Driver.ExtraQueue().IsEmpty()) {
      std::unique_ptr<SDKMsgC> item = m_Driver.ExtraQueue().Get(1, {}, 0);
      if (const SDKMsgDataBaseC* data = SDKMsgAsData(item.get())) {
        m_Data.insert(m_Data.end(), data->GetData(), data->GetData() + data->GetSize());
      }
      out.push_back(Describe(*item));
    }
    return out;
  }

  m470test::TestSysroot m_Root;
  FilterDriver m_Driver;
  SDKMaxByteQueueC m_Input;
  TestPipeline m_Pipeline;
  std::vector<uint8_t> m_Data;
};

// The parameter tags of a one-sample page, as the application receives them.
std::vector<std::string> GrayParameters(const PageSpec& p) {
  return {"tag 258=" + std::to_string(p.bps), "tag 277=1", "tag 262=" + std::to_string(p.photometric),
          "tag 256=" + std::to_string(p.width), "tag 257=" + std::to_string(p.length)};
}

TEST_F(FilterThreadTest, APageReachesTheApplicationWithItsTagsFirstAndInMegabyteMessages) {
  // 1000 x 2000 bytes in messages that split lines: the lines come out whole and in order.
  const PageSpec page{.width = 1000, .length = 2000, .chunk = 65536};
  Queue(PageItems(page));
  Queue(std::make_unique<SDKMsgScanDoneC>());
  Run();

  std::vector<std::string> expected = {"window start", "tag 282 rat"};
  for (const std::string& tag : GrayParameters(page)) expected.push_back(tag);
  // Band by band: each band's lines go out as they come, so the message sizes follow the bands.
  const std::vector<std::string> out = Output();
  ASSERT_GE(out.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + expected.size()), expected);
  EXPECT_EQ(out[expected.size()].rfind("data", 0), 0u);
  EXPECT_EQ(m_Data, PageBytes(page));
  EXPECT_EQ(out.back(), "scan done");
  EXPECT_EQ(out[out.size() - 2], "next page");
  EXPECT_EQ(out[out.size() - 3], "window done");
  EXPECT_EQ(m_Pipeline.begins, 1);
  EXPECT_EQ(m_Pipeline.ends, 1);
}

TEST_F(FilterThreadTest, AWholePageGoesOutInMessagesOfOneMegabyteTheLastOneShorter) {
  const PageSpec page{.width = 1000, .length = 2000, .chunk = 65536, .state = SS_PAGE_PROCESS};
  Queue(PageItems(page));
  Queue(std::make_unique<SDKMsgScanDoneC>());
  Run();
  std::vector<std::string> expected = {"window start", "tag 282 rat"};
  for (const std::string& tag : GrayParameters(page)) expected.push_back(tag);
  expected.insert(expected.end(), {"data 1048576", "data 951424", "window done", "next page", "scan done"});
  EXPECT_EQ(Output(), expected);
  EXPECT_EQ(m_Data, PageBytes(page));
  EXPECT_EQ(m_Pipeline.pages, 1);
}

// Whole pages of a stack are collected in one block kept from page to page: it is asked for once
// for the page announced and again only for a page larger than any before it, and no page is
// copied into a buffer of its own. Every page still comes out with its own bytes and no others,
// whatever the size of the page before it.
TEST_F(FilterThreadTest, WholePagesOfAStackReuseOneBlockThatGrowsForALargerPage) {
  const PageSpec pages[] = {
      {.width = 300, .length = 400, .chunk = 65536, .state = SS_PAGE_PROCESS},
      {.width = 1000, .length = 2000, .chunk = 65536, .state = SS_PAGE_PROCESS},
      {.width = 200, .length = 100, .chunk = 65536, .state = SS_PAGE_PROCESS},
      {.width = 1000, .length = 2000, .chunk = 65536, .state = SS_PAGE_PROCESS},
  };
  std::vector<uint8_t> expected;
  for (const PageSpec& page : pages) {
    Queue(PageItems(page));
    const std::vector<uint8_t> bytes = PageBytes(page);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  Queue(std::make_unique<SDKMsgScanDoneC>());
  // The pieces come in messages of 64 KiB; any larger request is for a whole page.
  auto pageRequests = std::make_shared<std::vector<size_t>>();
  OxaClassLib::SetAllocationFailureHook([pageRequests](OxaClassLib::MemoryRequest request, size_t bytes) {
    if (request == OxaClassLib::MemoryRequest::VirtualPages && bytes > 100'000) pageRequests->push_back(bytes);
    return false;
  });
  Run();
  OxaClassLib::SetAllocationFailureHook(nullptr);

  Output();
  EXPECT_EQ(m_Data, expected);
  ASSERT_EQ(m_Pipeline.pages, 4);
  // The announced page and one spare line, for the first page and for the larger second.
  EXPECT_EQ(*pageRequests, (std::vector<size_t>{300 * 401, 1000 * 2001}));
  EXPECT_EQ(m_Pipeline.pageBuffers[2], m_Pipeline.pageBuffers[1]);
  EXPECT_EQ(m_Pipeline.pageBuffers[3], m_Pipeline.pageBuffers[1]);
}

// Lines the scanner did not deliver, and the rest of a line it delivered in part, are white paper:
// 0xFF where black is zero (photometric 1) and in colour, 0x00 where white is zero (0).
TEST_F(FilterThreadTest, AShortPageIsFilledWithWhitePaperOfItsPhotometricInterpretation) {
  struct Case {
    const char* what;
    PageSpec page;
    uint8_t fill;
  };
  const Case cases[] = {
      {"gray, black is zero", {.width = 64, .length = 30, .delivered = 25, .bps = 8, .photometric = 1}, 0xFF},
      {"gray, white is zero", {.width = 64, .length = 30, .delivered = 25, .bps = 8, .photometric = 0}, 0x00},
      {"1-bit, white is zero", {.width = 64, .length = 30, .delivered = 25, .bps = 1, .photometric = 0}, 0x00},
      {"1-bit, black is zero", {.width = 64, .length = 30, .delivered = 25, .bps = 1, .photometric = 1}, 0xFF},
      {"whole page", {.width = 64, .length = 30, .delivered = 25, .photometric = 1, .state = SS_PAGE_PROCESS}, 0xFF},
      {"colour", {.width = 16, .length = 30, .delivered = 25, .spp = 3, .photometric = 2}, 0xFF},
      {"gray, black is zero, last line in part",
       {.width = 64, .length = 30, .delivered = 25, .partial = 10, .bps = 8, .photometric = 1}, 0xFF},
      {"gray, white is zero, last line in part",
       {.width = 64, .length = 30, .delivered = 25, .partial = 10, .bps = 8, .photometric = 0}, 0x00},
      {"colour, last line in part",
       {.width = 16, .length = 30, .delivered = 29, .partial = 7, .spp = 3, .photometric = 2}, 0xFF},
      {"1-bit, white is zero, last line in part",
       {.width = 64, .length = 30, .delivered = 29, .partial = 3, .bps = 1, .photometric = 0}, 0x00},
  };
  for (const Case& c : cases) {
    FilterDriver driver;
    driver.ExtraQueue().SetLimit(SDKMaxByteQueueC::kNoLimit);
    SDKMaxByteQueueC input;
    input.SetLimit(SDKMaxByteQueueC::kNoLimit);
    for (auto& item : PageItems(c.page)) input.Put(std::move(item));
    input.Put(std::make_unique<SDKMsgScanDoneC>());
    TestPipeline pipeline;
    FilterThreadC(driver, input, driver.ExtraQueue(), pipeline).Run();
    std::vector<uint8_t> data;
    while (!driver.ExtraQueue().IsEmpty()) {
      std::unique_ptr<SDKMsgC> item = driver.ExtraQueue().Get(1, {}, 0);
      if (const SDKMsgDataBaseC* d = SDKMsgAsData(item.get())) data.insert(data.end(), d->GetData(), d->GetData() + d->GetSize());
    }
    std::vector<uint8_t> expected = PageBytes(c.page);
    expected.resize(static_cast<size_t>(LineBytes(c.page)) * c.page.length, c.fill);
    EXPECT_EQ(data, expected) << c.what;
  }
}

TEST_F(FilterThreadTest, AJpegPageTheApplicationWantsUncompressedIsToldCompression1BeforeItsData) {
  PageSpec page{.width = 40, .length = 10, .compression = 6};
  std::vector<std::unique_ptr<SDKMsgC>> items = PageItems(page);
  // JpegThaw comes with the page's parameter record.
  auto* bulk = new PageParameterRecord;
  bulk->Compression = 6;
  bulk->JpegThaw = 1;
  items.insert(items.begin() + 2, Long(TAG_VORN_DRIVER_POINTERTAG, reinterpret_cast<intptr_t>(bulk)));
  Queue(std::move(items));
  Queue(std::make_unique<SDKMsgScanDoneC>());
  Run();
  const std::vector<std::string> out = Output();
  const auto at = [&](const std::string& s) { return std::find(out.begin(), out.end(), s) - out.begin(); };
  ASSERT_LT(at("tag 259=1"), static_cast<long>(out.size()));
  EXPECT_LT(at("tag 257=10"), at("tag 259=1"));
  EXPECT_EQ(at("tag 259=1") + 1, at("data 400"));
  EXPECT_EQ(m_Data, std::vector<uint8_t>(400, 0x5A));
}

TEST_F(FilterThreadTest, AJpegPageTheApplicationTakesCompressedPassesAsItCame) {
  const PageSpec page{.width = 40, .length = 10, .chunk = 150, .compression = 6};
  Queue(PageItems(page));
  Queue(std::make_unique<SDKMsgScanDoneC>());
  Run();
  const std::vector<std::string> out = Output();
  EXPECT_EQ(std::count(out.begin(), out.end(), "tag 259=1"), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), "tag 259=6"), 1);
  EXPECT_EQ(m_Data, PageBytes(page));
  EXPECT_EQ(m_Pipeline.jpegPages, 1);
}

TEST_F(FilterThreadTest, ItemsOutsideAMarkedPagePassUntouchedAndABatchSeparatorDoesNotEndTheStack) {
  Queue(std::make_unique<SDKMsgWindowStartC>(1));
  Queue(Long(256, 10));
  const uint8_t bytes[3] = {1, 2, 3};
  Queue(Data(bytes, 3));
  Queue(std::make_unique<SDKMsgWindowDoneC>());
  Queue(std::make_unique<SDKMsgErrorC>(ZIZ_ERR_BATCHSEP));
  Queue(Long(kTagBatchPartition, 1));
  Queue(std::make_unique<SDKMsgScanDoneC>());
  Queue(std::make_unique<SDKMsgWindowStartC>(1));  // after the end: never taken
  Run();
  EXPECT_EQ(Output(), (std::vector<std::string>{"window start", "tag 256=10", "data 3", "window done",
                                                "error " + std::to_string(ZIZ_ERR_BATCHSEP), "scan done"}));
}

TEST_F(FilterThreadTest, ExtendedInformationFollowsThePageData) {
  PageSpec page{.width = 10, .length = 2};
  std::vector<std::unique_ptr<SDKMsgC>> items = PageItems(page);
  items.insert(items.begin() + 3, std::make_unique<OxaMsgPointerC>(Long(1691, 7)));
  Queue(std::move(items));
  Queue(std::make_unique<SDKMsgScanDoneC>());
  Run();
  const std::vector<std::string> out = Output();
  const auto at = [&](const std::string& s) { return std::find(out.begin(), out.end(), s) - out.begin(); };
  EXPECT_EQ(at("tag 1691=7") + 1, at("window done"));
  EXPECT_EQ(at("data 20") + 1, at("tag 1691=7"));
}

TEST_F(FilterThreadTest, TheDeviceDeskewRecordIsHandedToThePageAndFreedOnce) {
  PageSpec page{.width = 10, .length = 2};
  std::vector<std::unique_ptr<SDKMsgC>> items = PageItems(page);
  items.insert(items.begin() + 3, std::make_unique<DeskewInfoMsgC>(std::make_unique<DESKEW_INFO>()));
  Queue(std::move(items));
  // One outside a page, too: freed with its item.
  Queue(std::make_unique<DeskewInfoMsgC>(std::make_unique<DESKEW_INFO>()));
  Queue(std::make_unique<SDKMsgScanDoneC>());
  Run();
  const std::vector<std::string> out = Output();
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& s) { return s.rfind("tag 2169", 0) == 0; }), 0);
}

// An error during a page: the scan thread is refused its next put, and once it has ended the
// application gets exactly one error with the code and then the scan done.
TEST_F(FilterThreadTest, AnErrorDuringAPageEndsTheStackWithOneErrorAfterTheScanThreadEnded) {
  m_Pipeline.failBlock = 2;
  std::atomic<bool> refused{false};
  std::thread scan([&] {
    m_Driver.SetScanThreadId(std::this_thread::get_id());
    const PageSpec page{.width = 100, .length = 50, .chunk = 500};
    try {
      for (auto& item : PageItems(page)) m_Driver.PutBuffer(&m_Driver.ScanQueue(), item);
      // Pages go on until the driver refuses them.
      for (;;) {
        std::unique_ptr<SDKMsgC> item = std::make_unique<SDKMsgWindowStartC>(1);
        m_Driver.PutBuffer(&m_Driver.ScanQueue(), item);
        std::this_thread::yield();
      }
    } catch (int code) {
      refused = code == ZIZ_ERR_CANCEL;
      m_Driver.ScanQueue().Put(std::make_unique<SDKMsgErrorC>(code));
    }
    m_Driver.SetScanThreadId({});
  });
  std::thread filter([&] { Run(&m_Driver.ScanQueue()); });
  // The application's side: everything up to the scan done.
  std::vector<std::string> out;
  bool scanEndedBeforeError = false;
  for (;;) {
    std::unique_ptr<SDKMsgC> item = m_Driver.ExtraQueue().Get(-1, {}, 0);
    if (SDKMsgAsError(item.get())) scanEndedBeforeError = m_Driver.GetScanThreadIdValue() == std::thread::id{};
    out.push_back(Describe(*item));
    if (item->GetType() == SDK_MSG_SCAN_DONE) break;
  }
  scan.join();
  filter.join();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(scanEndedBeforeError);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[out.size() - 2], "error " + std::to_string(ZIZ_ERR_NOMEM));
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& s) { return s.rfind("error", 0) == 0; }), 1);
  EXPECT_TRUE(m_Driver.ScanQueue().IsEmpty());
  EXPECT_EQ(m_Pipeline.ends, 1);
  // The failure stays until the next filter thread starts.
  std::unique_ptr<SDKMsgC> late = std::make_unique<SDKMsgWindowDoneC>();
  EXPECT_EQ(ThrownCode([&] { m_Driver.PutBuffer(&m_Driver.ScanQueue(), late); }), ZIZ_ERR_CANCEL);
}

// A filter that asks for an extra scan, registered with a list: the list tells it when it is gone.
struct ListWatch final : MultiScanRequest {
  bool IsMultiScanNeeded() override { return true; }
  int32_t GetRequestTag() override { return 1891; }
  bool ListGone() const { return m_List == nullptr; }
};

// Tag 2159 as the scan flow queues it: the address of a list that nothing else owns.
std::unique_ptr<SDKMsgC> ListItem(ListWatch& watch) {
  auto list = std::make_unique<CMultiScanList>();
  list->Register(watch);
  return Long(kTagMultiScanList, reinterpret_cast<intptr_t>(list.release()));
}

// A page's multi-scan list is the page's: freed when another list replaces it, when the page
// ends, and when the thread drains the scan queue after an error.
TEST_F(FilterThreadTest, APagesMultiScanListIsFreedWithThePage) {
  ListWatch replaced, ended;
  std::vector<std::unique_ptr<SDKMsgC>> items = PageItems(PageSpec{.width = 40, .length = 10});
  items.insert(items.begin() + 2, ListItem(replaced));
  items.insert(items.begin() + 3, ListItem(ended));
  Queue(std::move(items));
  Queue(std::make_unique<SDKMsgScanDoneC>());
  Run();
  EXPECT_TRUE(replaced.ListGone());
  EXPECT_TRUE(ended.ListGone());
  for (const std::string& item : Output()) EXPECT_NE(item.rfind("tag 2159", 0), 0u) << item;

  ListWatch failed, drained;
  m_Pipeline.failBlock = m_Pipeline.blocks + 1;
  items = PageItems(PageSpec{.width = 40, .length = 10});
  items.insert(items.begin() + 2, ListItem(failed));
  Queue(std::move(items));
  items = PageItems(PageSpec{.width = 40, .length = 10});
  items.insert(items.begin() + 2, ListItem(drained));
  Queue(std::move(items));
  Queue(std::make_unique<SDKMsgScanDoneC>());
  Run();
  EXPECT_TRUE(failed.ListGone());
  EXPECT_TRUE(drained.ListGone());
  EXPECT_TRUE(m_Input.IsEmpty());
}

TEST_F(FilterThreadTest, TheDriverEndingStopsTheThreadWithItsError) {
  m_Driver.Members()->m_Ending.store(true);
  Queue(std::make_unique<SDKMsgWindowStartC>(1));
  Run();
  m_Driver.Members()->m_Ending.store(false);
  EXPECT_EQ(Output(), (std::vector<std::string>{"error " + std::to_string(ZIZ_ERR_SOFTWARE), "scan done"}));
  EXPECT_TRUE(m_Driver.IsFilterFailed());
}

}  // namespace

namespace {

// The driver's own stage body, with the driver's page filter pipeline. A page that comes without its
// parameter record leaves every stage asked for, so the first stage whose library is not installed
// ends the page with that library's code: one error item, then the stack's end.
TEST_F(FilterThreadTest, TheDriversFilterStageRunsThePageThroughItsOwnPipeline) {
  const PageSpec page{.width = 30, .length = 4, .chunk = 7};
  Queue(PageItems(page));
  Queue(std::make_unique<SDKMsgScanDoneC>());
  m_Driver.CustomFilterPages(m_Input, m_Driver.ExtraQueue());
  const std::vector<std::string> out = Output();
  EXPECT_EQ(out, (std::vector<std::string>{"window start", "tag 282 rat", "error -4702", "scan done"}));
  EXPECT_TRUE(m_Data.empty());
  EXPECT_TRUE(m_Driver.IsFilterFailed());
}

// As a scan queues it: the page is marked before its window starts, and its parameter record comes
// after the image tags in an item that owns it. The record's settings ask for no stage of a library
// that is not installed, so the page leaves the driver's own pipeline as it came, on both pages.
TEST_F(FilterThreadTest, APageMarkedBeforeItsWindowKeepsItsRecordAndRunsOnlyTheStagesItAsksFor) {
  m_Root.InstallStage();  // the image library the pipeline always binds
  const PageSpec page{.width = 32, .length = 6, .chunk = 40};
  for (int32_t n = 0; n < 2; ++n) {
    std::vector<std::unique_ptr<SDKMsgC>> items = PageItems(page);
    std::swap(items[0], items[1]);  // 2099 first, then the window start
    PageRecordPtr record(new PageParameterRecord);
    record->ImageWidth = page.width;
    record->ImageLength = page.length;
    record->BitsPerSample = 8;
    record->SamplesPerPixel = 1;
    record->TrueSamplesPerPixel = 1;
    record->PhotometricInterpretation = 1;
    record->PlanarConfiguration = 1;
    record->TransferWidthSync = page.width;
    record->NegaPosiPolarity = 1;  // as scanned
    record->ImageWidthPercentage = record->ImageLengthPercentage = {1, 1};
    record->lpDeskewInfo = new DESKEW_INFO;
    items.insert(items.begin() + 9, std::make_unique<PageRecordMsgC>(std::move(record)));
    Queue(std::move(items));
  }
  Queue(std::make_unique<SDKMsgScanDoneC>());
  m_Driver.CustomFilterPages(m_Input, m_Driver.ExtraQueue());
  const std::vector<std::string> out = Output();
  EXPECT_EQ(std::count(out.begin(), out.end(), "window start"), 2);
  EXPECT_EQ(std::count(out.begin(), out.end(), "window done"), 2);
  // The image tags were taken into the page and sent again as the page's parameters: a one-sample
  // page says nothing of planes, and nobody outside the driver hears of its state word.
  EXPECT_EQ(std::count(out.begin(), out.end(), "tag 257=6"), 2);
  EXPECT_EQ(std::count(out.begin(), out.end(), "tag 284=1"), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), "tag 2106=0"), 0);
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& s) { return s.rfind("error", 0) == 0; }), 0);
  std::vector<uint8_t> expected = PageBytes(page);
  expected.insert(expected.end(), expected.begin(), expected.end());
  EXPECT_EQ(m_Data, expected);
  EXPECT_EQ(out.back(), "scan done");
  EXPECT_FALSE(m_Driver.IsFilterFailed());
}

// The add-on record (type 2) a page brings is the page's: freed when the page ends (the sanitizer
// build sees a leak otherwise). A fresh one is zero with type 2 and 0/0 resolutions.
TEST_F(FilterThreadTest, APagesAddOnRecordIsFreedWithThePage) {
  auto* addon = new AddonImageParams;
  EXPECT_EQ(addon->Type, 2);
  EXPECT_EQ(addon->XResolution.m_Num, 0);
  EXPECT_EQ(addon->XResolution.m_Den, 0);
  EXPECT_EQ(addon->YResolution.m_Den, 0);
  EXPECT_EQ(addon->pImage, nullptr);
  const PageSpec page{.width = 10, .length = 2};
  std::vector<std::unique_ptr<SDKMsgC>> items = PageItems(page);
  items.insert(items.begin() + 3, Long(TAG_VORN_DRIVER_POINTERTAG, reinterpret_cast<intptr_t>(addon)));
  Queue(std::move(items));
  Queue(std::make_unique<SDKMsgScanDoneC>());
  Run();
  const std::vector<std::string> out = Output();
  EXPECT_EQ(m_Data.size(), 20u);
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& s) { return s.rfind("tag 2169", 0) == 0; }), 0);
}

// SendImage on its own: the bytes of a line as the application receives them.
TEST(SendImageTest, LinesArePackedInvertedOrReorderedAsTheApplicationAsks) {
  struct Case {
    const char* what;
    int32_t bps, spp, order, photometric, planar;
    bool whiteIsZero;
    std::vector<uint8_t> line;  // the image's first line (padded to its sync)
    std::vector<uint8_t> sent;
  };
  const Case cases[] = {
      {"gray", 8, 1, 0, 1, 1, false, {1, 2, 3, 9}, {1, 2, 3}},
      {"1-bit as marked", 1, 1, 0, 0, 1, true, {0xF0, 0, 0, 0}, {0xF0}},
      {"1-bit inverted", 1, 1, 0, 1, 1, true, {0xF0, 0, 0, 0}, {0x0F}},
      {"colour interleaved", 8, 3, 0, 2, 1, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"colour to planes", 8, 3, 0, 2, 2, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}, {1, 4, 7, 2, 5, 8, 3, 6, 9}},
      {"planes to interleaved", 8, 3, 1, 2, 1, false, {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"planes kept", 8, 3, 1, 2, 2, false, {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0}, {1, 4, 7, 2, 5, 8, 3, 6, 9}},
  };
  for (const Case& c : cases) {
    FilterDriver driver;
    driver.ExtraQueue().SetLimit(SDKMaxByteQueueC::kNoLimit);
    const int32_t width = c.bps == 1 ? 4 : 3;
    const int32_t sync = c.spp == 3 && c.order == 0 ? 12 : 4;
    CImageInfo image(width, sync, 1, c.bps, c.spp, c.order);
    image.SetWhiteIsZero(c.whiteIsZero);
    std::memcpy(image.GetPtr(), c.line.data(), c.line.size());
    TIP tip{};
    tip.PhotometricInterpretation = c.photometric;
    tip.SamplesPerPixel = c.spp;
    tip.PlanarConfiguration = c.planar;
    FilterOutputC out(driver, driver.ExtraQueue());
    EXPECT_EQ(SendImage(image, tip, out), static_cast<int64_t>(c.sent.size())) << c.what;
    std::unique_ptr<SDKMsgC> item = driver.ExtraQueue().Get(1, {}, 0);
    const SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
    ASSERT_NE(data, nullptr) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(data->GetData(), data->GetData() + data->GetSize()), c.sent) << c.what;
  }
}

TEST(SendImageTest, AnImageOfAnotherKindIsRefusedAndSmallMessagesSplitTheLines) {
  FilterDriver driver;
  driver.ExtraQueue().SetLimit(SDKMaxByteQueueC::kNoLimit);
  FilterOutputC out(driver, driver.ExtraQueue());
  TIP tip{};
  CImageInfo fourBit(8, 2, 4, 1, 0);
  EXPECT_EQ(ThrownCode([&] { SendImage(fourBit, tip, out); }), ZIZ_ERR_UNKNOWN);
  CImageInfo twoSamples(8, 2, 8, 2, 0);
  EXPECT_EQ(ThrownCode([&] { SendImage(twoSamples, tip, out); }), ZIZ_ERR_UNKNOWN);
  EXPECT_TRUE(driver.ExtraQueue().IsEmpty());

  // 3000 lines of 5 bytes in 8 KB messages: 15000 bytes as 8192 + 6808.
  CImageInfo gray(5, 3000, 8, 1, 0);
  EXPECT_EQ(SendImage(gray, tip, out, kSendMessage8K), 15000);
  std::vector<uint32_t> sizes;
  while (!driver.ExtraQueue().IsEmpty()) sizes.push_back(SDKMsgAsData(driver.ExtraQueue().Get(1, {}, 0).get())->GetSize());
  EXPECT_EQ(sizes, (std::vector<uint32_t>{8192, 6808}));
}

// Gray inverted on its way out: every byte of every line, whatever the lengths of the lines and of
// the messages that split them.
TEST(SendImageTest, GrayInvertedOnItsWayOutIsInvertedInEveryByte) {
  for (const int32_t width : {1, 15, 16, 17, 1001}) {
    for (const uint32_t message : {kSendMessage8K, kSendMessage1M}) {
      SCOPED_TRACE(std::to_string(width) + " pixels, messages of " + std::to_string(message));
      FilterDriver driver;
      driver.ExtraQueue().SetLimit(SDKMaxByteQueueC::kNoLimit);
      FilterOutputC out(driver, driver.ExtraQueue());
      TIP tip{};
      tip.PhotometricInterpretation = 0;
      tip.SamplesPerPixel = 1;
      const int32_t lines = 37;
      CImageInfo image(width, (width + 3) / 4 * 4, lines, 8, 1, 0);
      std::vector<uint8_t> want;
      for (int32_t y = 0; y < lines; ++y) {
        uint8_t* line = image.GetPtr() + image.LinePitch() * y;
        for (int32_t x = 0; x < image.Sync(); ++x) line[x] = static_cast<uint8_t>(x * 31 + y * 7);
        for (int32_t x = 0; x < width; ++x) want.push_back(static_cast<uint8_t>(~line[x]));
      }
      EXPECT_EQ(SendImage(image, tip, out, message), static_cast<int64_t>(want.size()));
      std::vector<uint8_t> sent;
      while (!driver.ExtraQueue().IsEmpty()) {
        std::unique_ptr<SDKMsgC> item = driver.ExtraQueue().Get(1, {}, 0);
        const SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
        ASSERT_NE(data, nullptr);
        sent.insert(sent.end(), data->GetData(), data->GetData() + data->GetSize());
      }
      EXPECT_EQ(sent, want);
    }
  }
}

TEST(SendImageTest, TheParametersTellTheLayoutThatIsSent) {
  struct Case {
    const char* what;
    int32_t spp, photometric, planar;
    uint32_t state;
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {"gray", 1, 1, 1, 0, {"tag 258=8", "tag 277=1", "tag 262=1", "tag 256=40", "tag 257=30"}},
      {"white is zero", 1, 0, 1, 0, {"tag 258=8", "tag 277=1", "tag 262=0", "tag 256=40", "tag 257=30"}},
      {"colour", 3, 2, 1, 0, {"tag 258=8", "tag 277=3", "tag 262=2", "tag 284=1", "tag 256=40", "tag 257=30"}},
      {"colour planes", 3, 2, 2, 0, {"tag 258=8", "tag 277=3", "tag 262=2", "tag 284=2", "tag 256=40", "tag 257=30"}},
      {"quarter turn", 1, 1, 1, SS_ROTATE90, {"tag 258=8", "tag 277=1", "tag 262=1", "tag 256=30", "tag 257=40"}},
  };
  for (const Case& c : cases) {
    FilterDriver driver;
    driver.ExtraQueue().SetLimit(SDKMaxByteQueueC::kNoLimit);
    FilterOutputC out(driver, driver.ExtraQueue());
    CTIP tip;
    tip.BitsPerSample = 8;
    tip.SamplesPerPixel = c.spp;
    tip.PhotometricInterpretation = c.photometric;
    tip.PlanarConfiguration = c.planar;
    tip.ImageWidth = 40;
    tip.ImageLength = 30;
    tip.ScannerState = c.state;
    SendImageParameters(tip, out);
    std::vector<std::string> tags;
    while (!driver.ExtraQueue().IsEmpty()) tags.push_back(Describe(*driver.ExtraQueue().Get(1, {}, 0)));
    EXPECT_EQ(tags, c.tags) << c.what;
  }
}

}  // namespace

namespace {

TEST_F(FilterThreadTest, AWindowEndedByASeparatorLeavesNothingToTheNextPage) {
  const PageSpec first{.width = 10, .length = 4, .state = SS_PAGE_PROCESS};
  std::vector<std::unique_ptr<SDKMsgC>> items = PageItems(first);
  items.resize(items.size() - 2);  // no window done, no next page
  items.push_back(std::make_unique<SDKMsgErrorC>(ZIZ_ERR_BATCHSEP));
  Queue(std::move(items));
  const PageSpec second{.width = 6, .length = 3};
  Queue(PageItems(second));
  Queue(std::make_unique<SDKMsgScanDoneC>());
  Run();
  const std::vector<std::string> out = Output();
  // The held first page went with the separator; the second page is whole.
  EXPECT_EQ(m_Data, PageBytes(second));
  EXPECT_EQ(std::count(out.begin(), out.end(), "error " + std::to_string(ZIZ_ERR_BATCHSEP)), 1);
  EXPECT_EQ(out.back(), "scan done");
}

// What a scan queues for a page marked before its window, with its parameter record: an 8-bit
// one-sample page of `bytes` in messages of one line, asking for no gamma and no edge stage.
std::vector<std::unique_ptr<SDKMsgC>> RecordedPage(const PageSpec& page, const std::vector<uint8_t>& bytes,
                                                   uint32_t state, ShadingTableSet* shading) {
  std::vector<std::unique_ptr<SDKMsgC>> items;
  items.push_back(Long(INTERNAL_TAG_PROCESS_THIS_PAGE, 1));
  items.push_back(std::make_unique<SDKMsgWindowStartC>(1));
  items.push_back(Long(262, page.photometric));
  items.push_back(std::make_unique<SDKMsgTagRatC>(282, 300, 1));
  PageRecordPtr record(new PageParameterRecord);
  record->ImageWidth = page.width;
  record->ImageLength = page.length;
  record->BitsPerSample = record->TrueBitsPerSample = 8;
  record->SamplesPerPixel = record->TrueSamplesPerPixel = 1;
  record->PhotometricInterpretation = page.photometric;
  record->PlanarConfiguration = 1;
  record->TransferWidthSync = page.width;
  record->NegaPosiPolarity = 1;
  record->ScannerState = state | SS_FRONT_SIDE | SS_GAMMA_OFF | SS_EDGE_OFF;
  record->ImageWidthPercentage = record->ImageLengthPercentage = {1, 1};
  record->FrontBackShadingPointer = shading;
  items.push_back(std::make_unique<PageRecordMsgC>(std::move(record)));
  for (size_t at = 0; at < bytes.size(); at += page.width) items.push_back(Data(bytes.data() + at, page.width));
  items.push_back(std::make_unique<SDKMsgWindowDoneC>());
  items.push_back(std::make_unique<SDKMsgNextPageC>());
  return items;
}

// A page that brings the device's shading tables (a table set of 16-bit words: the front line and
// then the back line, one byte per pixel here) gets them through the driver's pipeline: black 10
// and white 250 turn 130 into 127, band by band and on a whole page alike, where every piece is
// shaded once as it comes.
TEST_F(FilterThreadTest, APageWithShadingTablesIsShadedOnceThroughTheDriversPipeline) {
  m_Root.InstallStage();
  struct Case {
    const char* what;
    uint32_t state;
  };
  const Case cases[] = {{"band by band", 0}, {"whole page", SS_PAGE_PROCESS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageSpec page{.width = 8, .length = 3};
    auto* shading = new ShadingTableSet;
    shading->Entries = page.width;
    shading->Value1 = 300;
    shading->Value2 = 1;
    for (int32_t k = 0; k < ShadingTableSet::kTables; ++k) {
      shading->Tables[k].reset(new uint16_t[page.width]);
      std::fill_n(shading->Tables[k].get(), page.width, uint16_t{0xFAFA});
    }
    std::fill_n(shading->Tables[kShadingFirstSet.black].get(), page.width, uint16_t{0x0A0A});
    const std::vector<uint8_t> bytes(static_cast<size_t>(page.width) * page.length, 130);
    Queue(RecordedPage(page, bytes, c.state, shading));
    Queue(std::make_unique<SDKMsgScanDoneC>());
    m_Data.clear();
    m_Driver.CustomFilterPages(m_Input, m_Driver.ExtraQueue());
    const std::vector<std::string> out = Output();
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& s) { return s.rfind("error", 0) == 0; }), 0);
    EXPECT_EQ(m_Data, std::vector<uint8_t>(bytes.size(), 127));
    EXPECT_FALSE(m_Driver.IsFilterFailed());
  }
}

// The pipeline works on grey levels black-is-zero: a grey page that arrives white-is-zero (as the
// scan queue hands it on) leaves as it came, in the photometric the application is told.
TEST_F(FilterThreadTest, AGreyPageLeavesInThePhotometricTheApplicationIsTold) {
  m_Root.InstallStage();
  for (const int32_t photometric : {0, 1}) {
    SCOPED_TRACE(photometric);
    const PageSpec page{.width = 8, .length = 2, .photometric = photometric};
    const std::vector<uint8_t> bytes = PageBytes(page);
    Queue(RecordedPage(page, bytes, 0, nullptr));
    Queue(std::make_unique<SDKMsgScanDoneC>());
    m_Data.clear();
    m_Driver.CustomFilterPages(m_Input, m_Driver.ExtraQueue());
    const std::vector<std::string> out = Output();
    EXPECT_EQ(std::count(out.begin(), out.end(), "tag 262=" + std::to_string(photometric)), 1);
    EXPECT_EQ(m_Data, bytes);
  }
}
// Pieces are made in memory a page before left full of other bytes: each still holds exactly the
// lines delivered (inverted and back where white is zero) and a spare line of zeros.
TEST_F(FilterThreadTest, PiecesMadeInReusedMemoryHoldOnlyTheirOwnBytes) {
  struct Case {
    const char* name;
    PageSpec page;
  };
  const Case cases[] = {
      {"gray", {.width = 1000, .length = 1200, .photometric = 1}},
      {"gray, white is zero", {.width = 1000, .length = 1200, .photometric = 0}},
      {"colour in planes", {.width = 600, .length = 800, .spp = 3, .photometric = 2, .planar = 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t bytes = PageBytes(c.page).size();
    // A block of the piece's size (its lines and the spare line) goes back dirty to be kept.
    const size_t spare = static_cast<size_t>(LineBytes(c.page));
    void* dirty = OxaClassLib::AllocateImageBuffer(bytes + spare, true);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xEE, bytes + spare);
    OxaClassLib::FreeImageBuffer(dirty);

    m_Pipeline.pieces = m_Pipeline.cleanSpareLines = 0;
    m_Data.clear();
    Queue(PageItems(c.page));
    Queue(std::make_unique<SDKMsgScanDoneC>());
    Run();
    Output();
    EXPECT_EQ(m_Data, PageBytes(c.page));
    EXPECT_GT(m_Pipeline.pieces, 0);
    EXPECT_EQ(m_Pipeline.cleanSpareLines, m_Pipeline.pieces);
  }
}

// A line of an odd number of bytes is made a line of whole words as the piece is made, so that the
// clip stage has nothing to realign; the pixels leave as they came.
TEST_F(FilterThreadTest, PiecesHoldLinesOfWholeWordsWithZerosBehindThePixels) {
  const PageSpec pages[] = {{.width = 1001, .length = 300, .chunk = 50000},
                            {.width = 1002, .length = 30, .bps = 1, .photometric = 0},
                            {.width = 333, .length = 40, .spp = 3, .photometric = 2}};
  for (const PageSpec& page : pages) {
    SCOPED_TRACE(page.width);
    m_Pipeline.pieces = m_Pipeline.wordLines = 0;
    m_Data.clear();
    Queue(PageItems(page));
    Queue(std::make_unique<SDKMsgScanDoneC>());
    Run();
    Output();
    EXPECT_EQ(m_Data, PageBytes(page));
    EXPECT_GT(m_Pipeline.pieces, 0);
    EXPECT_EQ(m_Pipeline.wordLines, m_Pipeline.pieces);
  }
}

// Gray the data path left as the device sent it (black is zero, announced white-is-zero, tag 30790)
// is taken as it is: the pieces are black-is-zero, and the page is inverted once, when it is sent
// in the photometric announced. The tag goes no further.
TEST_F(FilterThreadTest, GrayLeftAsTheDeviceSentItIsInvertedOnlyWhenSent) {
  const PageSpec page{.width = 64, .length = 50, .photometric = 0, .chunk = 1000};
  std::vector<std::unique_ptr<SDKMsgC>> items = PageItems(page);
  // Ahead of the first data, where the data path puts it.
  const auto firstData = std::find_if(items.begin(), items.end(), [](const auto& item) { return IsDataMsg(item.get()); });
  items.insert(firstData, Long(30790, 1));
  Queue(std::move(items));
  Queue(PageItems(page));  // the next page comes as announced again
  Queue(std::make_unique<SDKMsgScanDoneC>());
  Run();
  const std::vector<std::string> out = Output();
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& e) { return e.rfind("tag 30790", 0) == 0; }), 0);
  std::vector<uint8_t> want = PageBytes(page);
  for (uint8_t& b : want) b = static_cast<uint8_t>(~b);
  const std::vector<uint8_t> again = PageBytes(page);
  want.insert(want.end(), again.begin(), again.end());
  EXPECT_EQ(m_Data, want);
  EXPECT_GT(m_Pipeline.blackIsZeroPieces, 0);
  EXPECT_EQ(m_Pipeline.blackIsZeroPieces, m_Pipeline.pieces / 2);
}

// ---- A plain page through the driver's own pipeline ----

// Pages as the scan thread queues them: whole lines in 1 MB data items that have room behind
// their lines, or (`exact`) in items holding just their bytes.
class PlainPagePathTest : public ::testing::Test, public pipelinetest::PipelineFixture {
 protected:
  PlainPagePathTest() {
    Dv1HostReset();
    driver.ExtraQueue().SetLimit(SDKMaxByteQueueC::kNoLimit);
  }
  ~PlainPagePathTest() override { Dv1HostReset(); }

  struct Result {
    std::vector<std::string> items;
    std::vector<uint8_t> data;
    int32_t pageBuffers = 0;  // image buffers asked for
    int32_t sharedItems = 0;  // data items whose bytes lie in memory they share
    int32_t dataItems = 0;
  };

  Result Run(const PageSpec& page, bool polarityLeft, bool exact) {
    SDKMaxByteQueueC input;
    input.SetLimit(SDKMaxByteQueueC::kNoLimit);
    for (std::unique_ptr<SDKMsgC>& item : PageItems(page)) {
      if (IsDataMsg(item.get())) {
        if (polarityLeft) input.Put(Long(sdktag::kPolarityLeft, 1));
        polarityLeft = false;
        if (!exact) item = Roomy(*SDKMsgAsData(item.get()));
      }
      input.Put(std::move(item));
    }
    input.Put(std::make_unique<SDKMsgScanDoneC>());
    auto requests = std::make_shared<int32_t>(0);
    OxaClassLib::SetAllocationFailureHook([requests](OxaClassLib::MemoryRequest request, size_t) {
      if (request == OxaClassLib::MemoryRequest::VirtualPages) ++*requests;
      return false;
    });
    DriverFilterPipelineC pipeline(driver);
    FilterThreadC(driver, input, driver.ExtraQueue(), pipeline).Run();
    OxaClassLib::SetAllocationFailureHook(nullptr);
    Result r;
    r.pageBuffers = *requests;
    while (!driver.ExtraQueue().IsEmpty()) {
      std::unique_ptr<SDKMsgC> item = driver.ExtraQueue().Get(1, {}, 0);
      if (const SDKMsgDataBaseC* d = SDKMsgAsData(item.get())) {
        r.data.insert(r.data.end(), d->GetData(), d->GetData() + d->GetSize());
        ++r.dataItems;
        r.sharedItems += d->GetBuffer() ? 1 : 0;
      }
      r.items.push_back(Describe(*item));
    }
    return r;
  }

  static std::unique_ptr<SDKMsgC> Roomy(const SDKMsgDataBaseC& from) {
    auto item = std::make_unique<SDKMsgDataC<kSendMessage1M>>();
    std::memcpy(item->GetData(), from.GetData(), from.GetSize());
    item->SetSize(from.GetSize());
    return item;
  }
};

// The lines stay in the items they came in: no image buffer is asked for, the items the
// application gets share those bytes, and gray the device sent the other way round is inverted
// where it lies. What the application receives, item by item, is what copies of the lines give.
TEST_F(PlainPagePathTest, LinesStayInTheItemsTheyCameInAndReachTheApplicationUnchanged) {
  enum Kept { kAll, kSome, kNone };
  constexpr uint32_t kPlain = SS_GAMMA_OFF | SS_EDGE_OFF;  // no stage of the driver's works on the lines
  struct Case {
    const char* what;
    PageSpec page;
    bool polarityLeft;
    Kept kept;
  };
  const Case cases[] = {
      {"gray, black is zero", {.width = 1000, .length = 700, .chunk = 200 * 1000, .state = kPlain}, false, kAll},
      {"gray, white is zero", {.width = 1000, .length = 700, .photometric = 0, .chunk = 200 * 1000, .state = kPlain},
       false, kAll},
      {"gray as the device sent it",
       {.width = 1000, .length = 700, .photometric = 0, .chunk = 200 * 1000, .state = kPlain}, true, kAll},
      {"colour, pixels", {.width = 400, .length = 300, .spp = 3, .photometric = 2, .chunk = 120 * 1200, .state = kPlain},
       false, kAll},
      {"1-bit", {.width = 1600, .length = 300, .bps = 1, .photometric = 0, .chunk = 100 * 200, .state = kPlain}, false,
       kAll},
      // A line split between two items is put together in a copy; the lines around it stay.
      {"gray, lines split between items", {.width = 1000, .length = 700, .chunk = 65536, .state = kPlain}, false, kSome},
      // Lines a piece pads to whole words, and planes the application wants as pixels, are copied.
      {"gray, odd width", {.width = 999, .length = 300, .chunk = 100 * 999, .state = kPlain}, false, kNone},
      {"colour, planes",
       {.width = 400, .length = 300, .spp = 3, .photometric = 2, .planar = 2, .chunk = 120 * 1200, .state = kPlain},
       false, kNone},
      // Stages that work on the bands: what they give the application is the same either way.
      {"gray, gamma and edges", {.width = 1000, .length = 700, .chunk = 200 * 1000}, false, kSome},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result copied = Run(c.page, c.polarityLeft, true);
    const Result kept = Run(c.page, c.polarityLeft, false);
    if (c.page.state == kPlain) {
      EXPECT_EQ(copied.data.size(), PageBytes(c.page).size());
    }
    EXPECT_EQ(kept.items, copied.items);
    EXPECT_EQ(kept.data, copied.data);
    EXPECT_GT(copied.pageBuffers, 0);
    EXPECT_EQ(copied.sharedItems, 0);
    switch (c.kept) {
      case kAll:
        EXPECT_EQ(kept.pageBuffers, 0);
        EXPECT_EQ(kept.sharedItems, kept.dataItems);
        break;
      case kSome:
        EXPECT_LT(kept.pageBuffers, copied.pageBuffers);
        EXPECT_GT(kept.sharedItems, 0);
        break;
      case kNone:
        EXPECT_EQ(kept.sharedItems, 0);
        break;
    }
  }
  // Inverted once: the device's gray left as it came reaches the application as announced.
  const PageSpec gray{.width = 1000, .length = 700, .photometric = 0, .chunk = 200 * 1000, .state = kPlain};
  std::vector<uint8_t> inverted = Run(gray, false, false).data;
  for (uint8_t& b : inverted) b = static_cast<uint8_t>(~b);
  EXPECT_EQ(Run(gray, true, false).data, inverted);
}

}  // namespace
