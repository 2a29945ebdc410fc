// The sub-pipe's page loop through the tests' runtime modules (libtest_subpipe_modules.so): pages
// replayed through "FROMPIXM", held tags after the page's data, job separators inside a page,
// out-of-order items and failing image calls, and the sub-pipe as the filter framework's last
// stage (StartFilterThreads with CMainFilter).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/scan/SubPipePages.h"
#include "platform/ui/MessageBox.h"
#include "tests/framework/StdTagTestDriver.h"
#include "tests/framework/TagTestDriver.h"
#include "tests/framework/fixtures/SubPipeModules.h"
#include "tests/support/TestFixtures.h"

namespace {

using Items = std::vector<std::unique_ptr<SDKMsgC>>;
using Texts = std::vector<std::string>;

// Turns an item into a short text, so that a test can compare a whole output sequence as one list.
// Data shows only its size; Run collects the bytes separately. A type without a case of its own
// still prints its number, so an unexpected item shows up in the comparison instead of vanishing.
std::string Describe(const SDKMsgC& item) {
  switch (item.GetType()) {
    case SDK_MSG_WINDOW_START: return "start";
    case SDK_MSG_WINDOW_DONE: return "done";
    case SDK_MSG_NEXTPAGE: return "next";
    case SDK_MSG_SCAN_DONE: return "end";
    case SDK_MSG_BARDATAREADY: return "bardata";
    case SDK_MSG_DATA: return "data " + std::to_string(SDKMsgAsData(&item)->GetSize());
    case SDK_MSG_ERROR: return "error " + std::to_string(SDKMsgAsError(&item)->GetCode());
    case SDK_MSG_TAG_LONG: {
      const auto* tag = SDKMsgAsTagLong(&item);
      return "long " + std::to_string(tag->GetTag()) + "=" + std::to_string(tag->GetValue());
    }
    case SDK_MSG_TAG_ASCII: {
      const auto& tag = static_cast<const SDKMsgTagAsciiC&>(item);
      return "ascii " + std::to_string(tag.GetTag()) + "=" + tag.GetText();
    }
    case SDK_MSG_TAG_RAT: {
      const auto& tag = static_cast<const SDKMsgTagRatC&>(item);
      return "rat " + std::to_string(tag.GetTag()) + "=" + std::to_string(tag.GetNumerator()) + "/" +
             std::to_string(tag.GetDenominator());
    }
    default: return "item " + std::to_string(item.GetType());
  }
}

// A small script of input items.
struct In {
  // Run moves the items out and leaves null pointers behind, so a script can be run once. A test
  // that needs the input again builds a second script.
  Items items;
  In& Start() { return Add(std::make_unique<SDKMsgWindowStartC>(1)); }
  In& Done() { return Add(std::make_unique<SDKMsgWindowDoneC>()); }
  In& Next() { return Add(std::make_unique<SDKMsgNextPageC>()); }
  In& End() { return Add(std::make_unique<SDKMsgScanDoneC>()); }
  In& Error(int32_t code) { return Add(std::make_unique<SDKMsgErrorC>(code)); }
  In& Long(int32_t tag, int32_t value) { return Add(std::make_unique<SDKMsgTagLongC>(tag, value)); }
  In& Ascii(int32_t tag, const char* text) { return Add(std::make_unique<SDKMsgTagAsciiC>(tag, text)); }
  In& Rat(int32_t tag, int32_t n, int32_t d) { return Add(std::make_unique<SDKMsgTagRatC>(tag, n, d)); }
  // Byte i is first + i × 7, cut to eight bits: from 2 it goes 2, 9, 16. As 7 and 256 share no
  // factor, the pattern repeats only after 256 bytes, and a different first value per item makes
  // swapped or shifted pieces visible.
  In& Data(uint32_t bytes, uint8_t first = 0) {
    auto item = SDKMsgDataVarC::Create(bytes);
    for (uint32_t i = 0; i < bytes; ++i) item->GetData()[i] = static_cast<uint8_t>(first + i * 7);
    return Add(std::move(item));
  }
  In& Add(std::unique_ptr<SDKMsgC> item) {
    items.push_back(std::move(item));
    return *this;
  }
};

class CountingFilter final : public CFilter {
 public:
  // The thread has to end here, while this class's OnData and counter still exist; by the time the
  // base destructor runs they are gone.
  ~CountingFilter() override { Join(); }
  int32_t OnData(std::unique_ptr<SDKMsgC> item) override {
    ++data;
    return PassOn(std::move(item));
  }
  int data = 0;
};

class SubPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves the symbols at load, so a missing one fails the assertion below and not a
    // later call. RTLD_LOCAL keeps the library's names from being used to resolve those of other
    // libraries.
    m_Library = dlopen(m470test::FixturePath("SUBPIPE_MODULES_LIBRARY").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_Library, nullptr) << dlerror();
    auto runtime = reinterpret_cast<SubPipeFixtureRuntimeFn>(dlsym(m_Library, "SubPipeFixtureRuntime"));
    auto images = reinterpret_cast<SubPipeFixtureImagesFn>(dlsym(m_Library, "SubPipeFixtureImages"));
    auto state = reinterpret_cast<SubPipeFixtureStateFn>(dlsym(m_Library, "SubPipeFixtureGetState"));
    ASSERT_TRUE(runtime && images && state);
    m_State = state();
    // The state belongs to the library and not to the fixture, so counts and failures set by an
    // earlier test could still be in it.
    std::memset(m_State, 0, sizeof *m_State);
    SDKSetSubPipeRuntime(runtime());
    SDKSetImageRuntime(images());
    platform::ui::ResetMessageBoxScript();
    m_Driver.Start();
  }
  void TearDown() override {
    // The runtimes come from the library, so both are unset before dlclose can unmap their code.
    SDKSetSubPipeRuntime(nullptr);
    SDKSetImageRuntime(nullptr);
    // TearDown also runs when an assertion in SetUp has failed, and then the library may not have
    // been loaded.
    if (m_Library) dlclose(m_Library);
  }

  // Runs the items through the filter framework with the sub-pipe as its last stage (after
  // `before`, when given) and returns what came out.
  Texts Run(In& in, std::unique_ptr<CBaseFilter> before = nullptr) {
    SDKMaxByteQueueC source;
    // The whole scan is queued before a filter thread reads from it, so a limit would be reached
    // with nobody there to drain the queue.
    source.SetLimit(SDKMaxByteQueueC::kNoLimit);
    for (auto& item : in.items) source.Put(std::move(item));
    CFilterManager& manager = m_Driver.FilterManager();
    // The order matters: filters of an earlier run go first, then the source and the driver's own
    // filter are set, and only then does StartFilterThreads add the sub-pipe, which has to be the
    // last stage. After Join the output is complete and can be read without waiting.
    manager.Clear();
    manager.SetSource(&source);
    if (before) manager.AddFilter(std::move(before));
    m_Driver.StartFilterThreads();
    manager.Start();
    m_Driver.OnScanThreadStart();
    manager.Join();
    // This holds for failing runs too: after an error the sub-pipe still has to take the remaining
    // items of the scan.
    EXPECT_TRUE(source.IsEmpty()) << "the sub-pipe left items of the scan in its input";
    Texts out;
    m_Bytes.clear();
    SDKQueueC& output = *manager.GetOutput();
    while (!output.IsEmpty()) {
      std::unique_ptr<SDKMsgC> item = output.Get(1, {}, 0);
      if (const SDKMsgDataBaseC* data = SDKMsgAsData(item.get())) {
        // The bytes of all items are joined, because the replay cuts the page into other pieces
        // than the input had.
        m_Bytes.insert(m_Bytes.end(), data->GetData(), data->GetData() + data->GetSize());
      }
      out.push_back(Describe(*item));
    }
    // The manager still points to the source, a local of this call, and owns the output queue. So
    // it is cleared after the output has been read and before the source goes away.
    manager.Clear();
    return out;
  }

  m470test::TestSysroot m_Root;
  // Declared after the sysroot, so the driver is built inside it and destroyed before it.
  stdtest::StdTestDriverC m_Driver;
  void* m_Library = nullptr;
  SubPipeFixtureState* m_State = nullptr;
  std::vector<uint8_t> m_Bytes;
};

TEST_F(SubPipe, APageIsReplayedThroughTheRuntimeWithItsHeldTagsAfterItsData) {
  In in;
  // Tag 1449 comes before the window start but belongs to the page: it is held and comes out after
  // the page's data. The scan type is taken in and does not come out.
  in.Long(ISIS_TAG_SCAN_TYPE, 2).Long(1449, 5).Start();
  in.Long(256, 100).Long(257, 100).Long(258, 8).Long(277, 1).Long(262, 1).Long(284, 1).Long(259, 1);
  in.Rat(282, 300, 1).Rat(283, 40000, 2).Ascii(4000, "held");
  // The three pieces make 10000 bytes, and the replay delivers them as 4096 + 4096 + 1808. The
  // second tag 256, after the data, must not appear again in the output. Tag 5000 comes after the
  // page is done, so it passes on in its place before the next page item.
  in.Data(4000, 1).Data(4000, 2).Data(2000, 3).Long(256, 100).Done().Long(5000, 7).Next().End();
  const Texts out = Run(in);
  EXPECT_EQ(out, (Texts{"start", "long 256=100", "long 257=100", "long 277=1", "long 258=8", "long 262=1",
                        "long 284=1", "long 259=1", "data 4096", "data 4096", "data 1808", "long 1449=5",
                        "ascii 4000=held", "done", "long 5000=7", "next", "end"}));
  // The bytes come back as they went in.
  In again;
  again.Data(4000, 1).Data(4000, 2).Data(2000, 3);
  std::vector<uint8_t> expected;
  for (auto& item : again.items) {
    const SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
    expected.insert(expected.end(), data->GetData(), data->GetData() + data->GetSize());
  }
  EXPECT_EQ(m_Bytes, expected);
  // Resolutions reach the image as numerator | denominator << 16, 40000/2 reduced first.
  EXPECT_EQ(m_State->lastXResolution, 300 | 1 << 16);
  EXPECT_EQ(m_State->lastYResolution, 20000 | 1 << 16);
  EXPECT_EQ(m_State->replays, 1);
  // Images and modules are counted at open and close, so zero means that the page gave both back.
  // The starts and ends below show that the one module was also ended properly.
  EXPECT_EQ(m_State->imagesOpen, 0);
  EXPECT_EQ(m_State->modulesOpen, 0);
  EXPECT_EQ(m_State->moduleStarts, 1);
  EXPECT_EQ(m_State->moduleEnds, 1);
}

// A page of the raw compression replays as uncompressed, another with its own compression.
TEST_F(SubPipe, TheReplayTakesThePagesCompression) {
  In in;
  // The raw compression tag replaces the 4 by 1 for this page only. The second page does not set
  // it and must keep its 4, so the tag may not carry over.
  in.Start().Long(259, 4).Long(kSDKTagRawCompression, 1).Data(1).Done().Next();
  in.Start().Long(259, 4).Data(1).Done().End();
  const Texts out = Run(in);
  std::vector<std::string> compressions;
  for (const std::string& s : out) {
    if (s.rfind("long 259=", 0) == 0) compressions.push_back(s);
  }
  EXPECT_EQ(compressions, (Texts{"long 259=1", "long 259=4"}));
}

// A page cut off by a separator gets its held tags and then the error, but no done item. Its own
// tag 256 and its data are dropped. If data had already arrived, the page is opened as an empty
// one, which adds tag 30785 with 0 and a data item of size 0.
TEST_F(SubPipe, AJobSeparatorInsideAPageClosesItAsAnEmptyPage) {
  const struct {
    const char* what;
    bool afterData;
    Texts expected;
  } cases[] = {
      {.what = "before the page's data", .afterData = false,
       .expected = {"start", "long 4001=3", "ascii 4000=held", "long 1448=1", "error -4464"}},
      {.what = "after the page's first data", .afterData = true,
       .expected = {"start", "long 30785=0", "data 0", "long 4001=3", "ascii 4000=held", "long 1448=1",
                    "error -4464"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    In in;
    in.Long(4001, 3).Start().Long(256, 8).Long(ISIS_TAG_JOB_SEP_DETECTED, 1).Ascii(4000, "held");
    if (c.afterData) in.Data(1);
    in.Error(ZIZ_ERR_BATCHSEP).Next();
    // The batch goes on after the separator.
    in.Start().Long(256, 8).Data(1).Done().Next().End();
    const Texts out = Run(in);
    ASSERT_GE(out.size(), c.expected.size());
    EXPECT_EQ(Texts(out.begin(), out.begin() + static_cast<ptrdiff_t>(c.expected.size())), c.expected);
    EXPECT_EQ(out[c.expected.size()], "next");
    EXPECT_EQ(out.back(), "end");
    // The one done item belongs to the page after the separator, as the page that was cut off has
    // none.
    EXPECT_EQ(std::count(out.begin(), out.end(), "done"), 1);
    EXPECT_EQ(m_State->imagesOpen, 0);
  }
}

// A separator between pages passes on and the batch goes on (it does not end the run).
TEST_F(SubPipe, ASeparatorBetweenPagesPassesOn) {
  In in;
  // The separator comes after the done item, when no page is open, so there is nothing to close
  // and both pages count as done.
  in.Start().Data(1).Done().Error(ZIZ_ERR_BATCHSEP).Next().Start().Data(1).Done().Next().End();
  const Texts out = Run(in);
  EXPECT_EQ(std::count(out.begin(), out.end(), "error -4464"), 1);
  EXPECT_EQ(std::count(out.begin(), out.end(), "done"), 2);
  EXPECT_EQ(out.back(), "end");
}

// A page that follows without a next page item still starts (it is not taken as out of order).
TEST_F(SubPipe, APageWithoutANextPageItemBeforeItStillStarts) {
  In in;
  // The pages have different sizes, so that the second page's data can be told from the first's.
  in.Start().Data(2).Done().Start().Data(3).Done().End();
  const Texts out = Run(in);
  EXPECT_EQ(std::count(out.begin(), out.end(), "done"), 2);
  EXPECT_EQ(std::count(out.begin(), out.end(), "data 3"), 1);
  EXPECT_EQ(out.back(), "end");
  EXPECT_EQ(m_State->imagesOpen, 0);
}

TEST_F(SubPipe, FailuresEndTheRunWithTheirCodeAndTakeTheRestOfTheScan) {
  const struct {
    const char* what;
    int32_t failPutData, failOpenFromPixm;
    const char* last;
  } cases[] = {
      {.what = "data before a window start", .failPutData = 0, .failOpenFromPixm = 0, .last = "error -4433"},
      {.what = "the image refuses the data", .failPutData = ZIZ_ERR_NOMEM, .failOpenFromPixm = 0,
       .last = "error -4500"},
      {.what = "the scan ends inside a page", .failPutData = 0, .failOpenFromPixm = 0, .last = "error -4433"},
      {.what = "no replay module", .failPutData = 0, .failOpenFromPixm = ZIZ_ERR_NOTFOUND, .last = "error -4514"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both fields are set in every case, so the zeros also switch off the failure of the case
    // before.
    m_State->failPutData = c.failPutData;
    m_State->failOpenFromPixm = c.failOpenFromPixm;
    In in;
    // This case also runs into the else branch below, so the stray data is followed by a complete
    // scan of two pages that the sub-pipe must still take from its input.
    if (std::strcmp(c.what, "data before a window start") == 0) in.Data(4);
    if (std::strcmp(c.what, "the scan ends inside a page") == 0) {
      in.Start().Data(4).End();
    } else {
      in.Start().Long(256, 8).Data(4).Done().Next().Start().Data(4).Done().End();
    }
    const Texts out = Run(in);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), c.last);
    EXPECT_EQ(m_State->imagesOpen, 0);
    EXPECT_EQ(m_State->modulesOpen, 0);
    // The counts add up over the cases because the state is not cleared between them, so they are
    // compared with each other and not with a fixed number.
    EXPECT_EQ(m_State->moduleEnds, m_State->moduleStarts);
  }
}

// The sub-pipe runs as the filter framework's last stage behind a driver's filter.
TEST_F(SubPipe, StartFilterThreadsPutsTheSubPipeBehindTheDriversFilters) {
  auto filter = std::make_unique<CountingFilter>();
  CountingFilter* counting = filter.get();
  In in;
  in.Start().Long(256, 8).Data(10).Done().Next().End();
  m_Driver.FilterManager().Clear();
  const Texts out = Run(in, std::move(filter));
  (void)counting;  // deleted by the manager's Clear
  EXPECT_EQ(out.front(), "start");
  EXPECT_EQ(out.back(), "end");
  // Ten bytes are less than one 4096 byte piece of the replay, so the item keeps its size on the
  // way through the filter and the sub-pipe.
  EXPECT_EQ(std::count(out.begin(), out.end(), "data 10"), 1);
  EXPECT_EQ(m_State->replays, 1);
}

// ---- A page searched for barcodes by an engine built for the test ----

class FoundBarcode final : public IPBarcodeResult {
 public:
  std::string Text(bool* present) override {
    *present = true;
    return "4711";
  }
  uint32_t Flags() override { return 0x100; }
  // Gives 1, 2, 3 and 4 for the four positions, so that a swapped pair would show in tags 1731 to
  // 1734.
  int32_t Position(int32_t k) override { return k + 1; }
};

class BarcodeResult final : public IPResult {
 public:
  std::string TypeName() override { return "Barcode"; }
  std::string ValueText() override { return ""; }
  std::shared_ptr<IPBarcodeResult> ValueBarcode() override { return std::make_shared<FoundBarcode>(); }
};

// The page after processing is delivered by the runtime's replay module on the page image.
class SearchedPage final : public IPPage {
 public:
  // The page owns the module it opened for its delivery. One that was never asked to deliver has
  // no instance and nothing to close.
  ~SearchedPage() override {
    if (link.instance) SDKGetSubPipeRuntime().closeModule(&link);
  }
  void SetImage(void* image) override { this->image = image; }
  // Opens the replay module on the page's image and hands out a link that is a member, so the page
  // must live as long as the link is in use. If binding fails, the caller gets null, and the
  // destructor closes the module that was already opened.
  SDKPipeLink* DeliveryLink() override {
    ++g_deliveries;
    const SDKSubPipeRuntime& runtime = SDKGetSubPipeRuntime();
    if (runtime.openModule(0, "FROMPIXM", &link, 0) < 0 || runtime.bindModule(&link, 0, image) < 0) return nullptr;
    return &link;
  }
  // A result exists only once an image was set, so a search that forgot to pass the image on would
  // find no barcode.
  int32_t ResultCount() override { return image ? 1 : 0; }
  std::shared_ptr<IPResult> Result(int32_t) override { return std::make_shared<BarcodeResult>(); }
  // Borrowed: the destructor closes the module but leaves the image to its owner.
  void* image = nullptr;
  SDKPipeLink link{};
  // Static because the provider creates the pages out of the test's sight. A test that reads the
  // count sets it to zero first.
  static inline int g_deliveries = 0;
};

class Straightener final : public IPDeskew {
 public:
  void Enable(int32_t) override {}
  void SetFillColour(uint32_t) override {}
  void SetDirection(int32_t) override {}
};

// One class serves both as the engine and as the barcode reader, and also answers for the
// settings. Process returns the very page it was given, so what comes out is that page's own
// delivery and results.
class SearchingEngine final : public IPEngine, public IPSettings {
 public:
  int32_t Count() override { return m_Count; }
  void Add(std::shared_ptr<IPObject>, int32_t) override { ++m_Count; }
  std::string GetConfig() override { return "search"; }
  void SetConfig(const std::string&) override {}
  std::shared_ptr<IPPage> Process(std::shared_ptr<IPPage> page) override { return page; }
  std::string GetText() override { return "all codes"; }
  void SetText(const std::string&) override {}

 private:
  int32_t m_Count = 0;
};

class SearchingProvider final : public IPEngineProvider {
 public:
  std::shared_ptr<IPObject> Create(const char* classId, const char* interfaceId) override {
    if (std::strcmp(classId, ipclass::kPage) == 0) return std::make_shared<SearchedPage>();
    if (std::strcmp(classId, ipclass::kDeskew) == 0) return std::make_shared<Straightener>();
    if (std::strcmp(classId, ipclass::kEngine) == 0 || std::strcmp(classId, ipclass::kBarcodeReader1) == 0) {
      return std::make_shared<SearchingEngine>();
    }
    // A class the test does not expect ends in an exception and not in a null object that would
    // fail somewhere later.
    throw IPComError(interfaceId);
  }
};

class BarcodeDriver final : public stdtest::StdTestDriverC {
 public:
  BarcodeDriver() {
    AddTag(&m_Barcode);
    AddTag(&m_Deskew);
    AddTag(&m_Types);
  }
  // The tags are members and are destroyed before the base driver, so they are taken off its list
  // while both still exist.
  ~BarcodeDriver() override {
    RemoveTag(&m_Barcode);
    RemoveTag(&m_Deskew);
    RemoveTag(&m_Types);
  }
  tagtest::TestLongTagC m_Barcode{this, "BarcodeEnabled", 5801};
  tagtest::TestLongTagC m_Deskew{this, "Deskew", 5802};
  tagtest::TestLongTagC m_Types{this, "BarcodeTypes", 1692, tagtest::LongChoices::Any(0)};
};

// Does for a driver of the test's own what Run does for the fixture's. The driver is new, so there
// are no old filters to clear, and the bytes are not collected.
Texts RunDriver(BarcodeDriver& driver, In& in) {
  SDKMaxByteQueueC source;
  source.SetLimit(SDKMaxByteQueueC::kNoLimit);
  for (auto& item : in.items) source.Put(std::move(item));
  CFilterManager& manager = driver.FilterManager();
  manager.SetSource(&source);
  driver.StartFilterThreads();
  manager.Start();
  driver.OnScanThreadStart();
  manager.Join();
  Texts out;
  while (!manager.GetOutput()->IsEmpty()) out.push_back(Describe(*manager.GetOutput()->Get(1, {}, 0)));
  manager.Clear();
  return out;
}

// A one-bit page with only barcode search on: replayed, then searched; its results come after its
// data and before its held tags.
TEST_F(SubPipe, ABarcodePageIsReplayedThenSearched) {
  // Declared before the driver, so it is destroyed after it and no engine object outlives its
  // provider.
  SearchingProvider provider;
  SDKSetIPEngineProvider(&provider);
  BarcodeDriver driver;
  driver.Start();
  driver.m_Barcode.SetLong(0, 1);
  driver.m_Types.SetValueCount(2);
  driver.m_Types.SetLong(0, 8);
  driver.m_Types.SetLong(1, 4);
  In in;
  in.Start().Long(256, 8).Long(257, 1).Long(258, 1).Long(277, 1).Ascii(4000, "held").Data(1).Done().Next().End();
  const Texts out = RunDriver(driver, in);
  // The provider is a local of the test, so the global pointer to it is taken back before the test
  // ends.
  SDKSetIPEngineProvider(nullptr);
  // The driver's module searched, with the symbologies its tag lists.
  EXPECT_EQ(driver.IPManager()->Symbologies(), std::vector<int32_t>{4});
  // The script did not set tags 262, 284 and 259; they come from the replay. The barcode's text
  // and its four positions follow the data, closed by the bardata item, and only then comes the
  // held text.
  EXPECT_EQ(out, (Texts{"start", "long 256=8", "long 257=1", "long 277=1", "long 258=1", "long 262=0", "long 284=0",
                        "long 259=1", "data 1", "long 1730=2", "ascii 1735=4711", "long 1731=1", "long 1732=2",
                        "long 1733=3", "long 1734=4", "bardata", "ascii 4000=held", "done", "next", "end"}));
  EXPECT_EQ(m_State->replays, 1);
  EXPECT_EQ(m_State->imagesOpen, 0);
}

// With deskew on, a gray page goes through the processing engine, which delivers it through a
// runtime module of its own.
TEST_F(SubPipe, AGrayPageGoesThroughTheProcessingEngine) {
  SearchingProvider provider;
  SDKSetIPEngineProvider(&provider);
  BarcodeDriver driver;
  driver.Start();
  driver.m_Deskew.SetLong(0, 1);
  SearchedPage::g_deliveries = 0;
  In in;
  in.Start().Long(256, 8).Long(257, 1).Long(258, 8).Long(277, 1).Long(5000, 3).Data(8).Done().Next().End();
  const Texts out = RunDriver(driver, in);
  SDKSetIPEngineProvider(nullptr);
  // Unlike in the replay, tags 258 and 277 are missing here, since the engine's own module
  // delivers the page. Tag 5000 is set before the data but held until after it.
  EXPECT_EQ(out, (Texts{"start", "long 256=8", "long 257=1", "data 8", "long 5000=3", "done", "next", "end"}));
  EXPECT_EQ(SearchedPage::g_deliveries, 1);
  // Only the page's destructor closes the module it opened, so zero also shows that the sub-pipe
  // has let go of the page by the end of the run.
  EXPECT_EQ(m_State->modulesOpen, 0);
  EXPECT_EQ(m_State->imagesOpen, 0);
}

// The numerator goes into the low half and the denominator into the high half, each at most 32767.
// The fraction is reduced first, so 65535/3 fits exactly as 21845/1. What is still too large is
// scaled until the larger part is 32767, and the other is rounded down: for 40001/3 the
// denominator is 98301 / 40001, about 2.46, so 2; for 3/70000 the numerator is 98301 / 70000,
// about 1.40, so 1.
TEST(SubPipeResolution, PacksNumeratorAndDenominatorIntoFifteenBitsEach) {
  const struct {
    int32_t numerator, denominator;
    uint32_t packed;
  } cases[] = {
      {.numerator = 300, .denominator = 1, .packed = 300 | 1u << 16},
      {.numerator = 40000, .denominator = 2, .packed = 20000 | 1u << 16},
      {.numerator = 32767, .denominator = 32767, .packed = 32767 | 32767u << 16},
      {.numerator = 65535, .denominator = 3, .packed = 21845 | 1u << 16},
      {.numerator = 40001, .denominator = 3, .packed = 32767 | 2u << 16},  // scaled: 3 × 32767 / 40001
      {.numerator = 3, .denominator = 70000, .packed = 1 | 32767u << 16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SDKPackImageResolution(c.numerator, c.denominator), c.packed) << c.numerator << "/" << c.denominator;
  }
}

}  // namespace
