// The virtual scanner scanning, as the driver drives it: through the library's entry points with the
// simulated M-470 below. Pages come out of READ byte for byte as the M-470's filter makes them of the
// same raw pages, end with ILI and the residue, and the batch ends as the driver expects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/time/Clock.h"
#include "platform/folders/Folders.h"
#include "virtualscan/settings/OxaRegistry.h"
#include <filesystem>
#include "simulator/Simulator.h"
#include "tests/support/TestSysroot.h"
#include "tests/virtualscan/SimDriverHarness.h"
#include "tests/virtualscan/VirtualTicker.h"
#include "tests/virtualscan/VsLibrary.h"
#include "virtualscan/VsError.h"
#include "virtualscan/brisko/OxaVSBrisko.h"
#include "virtualscan/filter/OxaFilter.h"
#include "virtualscan/log/COxaLog.h"
#include "wire/Bytes.h"
#include "wire/ScanSettingsPages.h"

namespace {

using ::testing::Contains;

constexpr uint32_t kFullWidth = 10208;
constexpr uint32_t kPiece = 4096;
const uint8_t kSetWindowCdb[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
const uint8_t kDefineScanModeCdb[6] = {0xD6, 0x10, 0, 0, 0x14, 0};
const uint8_t kModeSelectCdb[6] = {0x15, 0x10, 0, 0, 12, 0};
const uint8_t kReadImageCdb[10] = {0x28, 0, 0x00, 0, 0, 0, 0, kPiece >> 8, kPiece & 0xFF, 0};
const uint8_t kLoadCdb[10] = {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kUnloadCdb[10] = {0x31, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};

int32_t Collect(int32_t code, void* user) {
  static_cast<std::vector<int32_t>*>(user)->push_back(code);
  return code;
}

struct Job {
  const char* name;
  uint8_t composition = wire::kCompositionGray;
  uint8_t scanSide = 0;
  uint32_t pages = 2;
  uint16_t maximumDocuments = 0;
  uint32_t length = 1200;  // 1/1200 inch: one inch, shorter than the sheet, so no padding
};

m470sim::pages::PageSpec Sheet(uint64_t seed) {
  m470sim::pages::PageSpec spec;
  spec.document.kind = seed % 2 ? m470sim::pages::DocumentKind::ColorPatches : m470sim::pages::DocumentKind::Text;
  spec.paperLengthMm = 60;
  spec.offsetYmm = 1;
  spec.seed = seed;
  return spec;
}

std::array<uint8_t, 12> UnitsPage() {
  std::array<uint8_t, 12> page{};
  page[4] = 0x03;
  page[5] = 6;
  wire::StoreBE16(&page[8], 1200);
  return page;
}

// The settings a job sends, as the driver sends them; send is ExecWrite of one or the other scanner.
template <class Send>
void SendSettings(const Job& job, Send send) {
  // Colour pages with shading lines fail in the colour-gap step of the device filter, so colour jobs
  // run without calibration here; gray jobs are calibrated against the simulated sensor.
  for (const std::string& key : {GetVScanKeyName(), GetVScanKeyName("OxaVSBrisko")}) {
    COxaRegistry general;
    ASSERT_TRUE(general.Open(key + "\\General"));
    ASSERT_TRUE(general.SetDWord("CancelAdjustImageSensor", job.composition == wire::kCompositionColor ? 1 : 0));
  }
  const auto units = UnitsPage();
  EXPECT_EQ(send(kModeSelectCdb, units.data(), units.size()), 0);
  const auto mode = wire::EncodeScanMode(
      {.scanSide = job.scanSide, .batch = true, .maximumDocuments = job.maximumDocuments});
  EXPECT_EQ(send(kDefineScanModeCdb, mode.data(), mode.size()), 0);
  for (const uint8_t code : {wire::kScanModePageDropOut, wire::kScanModePageAddOn}) {
    const auto page = wire::MakeScanModePage(code);
    EXPECT_EQ(send(kDefineScanModeCdb, page.data(), page.size()), 0);
  }
  for (uint8_t id = 0; id < (job.scanSide >= 2 ? 2 : 1); ++id) {
    const auto window = wire::EncodeWindow({.identifier = id, .xResolution = 300, .yResolution = 300, .width = kFullWidth,
                                            .length = job.length, .composition = job.composition, .bitsPerPixel = 8});
    EXPECT_EQ(send(kSetWindowCdb, window.data(), window.size()), 0);
  }
}

std::vector<uint8_t> Bytes(COxaImageRaster& raster) {
  const uint8_t* at = raster.GetBuffer();
  return at ? std::vector<uint8_t>(at, at + raster.GetSize()) : std::vector<uint8_t>{};
}

// The M-470's filter run directly on the raw pages of a second, identical device: the pages the
// virtual scanner must deliver, front and back.
struct Reference {
  std::vector<std::vector<uint8_t>> front, back;
};

Reference FilterDirectly(const Job& job) {
  m470sim::Simulator sim;
  vstest::SimDriver driver(sim.GetDevice());
  COxaVSBrisko vs;
  driver.SetSenseSink([&vs](const uint8_t* s, uint32_t n) { return vs.SetSenseData(s, n); });
  EXPECT_TRUE(vs.SetDriverInformation(driver.Information()));
  for (uint32_t i = 0; i < job.pages; ++i) sim.GetDevice().LoadSheet({.front = Sheet(i), .back = Sheet(100 + i)});
  SendSettings(job, [&vs](const uint8_t* c, const uint8_t* d, uint32_t n) { return vs.ExecWrite(c, d, n); });
  EXPECT_EQ(vs.PrepareScanSettings(), 0);
  // The calibration that PrepareBatch runs before every batch.
  EXPECT_EQ(vs.LoadLightCurveData(), 0);
  EXPECT_EQ(vs.AdjustImageSensor(), 0);
  const uint8_t ids[2] = {0, 1};
  const uint8_t scan[6] = {0x1B, 0, 0, 0, static_cast<uint8_t>(job.scanSide >= 2 ? 2 : 1), 0};
  EXPECT_EQ(vs.DeviceWrite(scan, ids, scan[4]), 0);
  std::unique_ptr<COxaFilter> filter = vs.CreateFilterObject();
  const bool duplex = job.scanSide >= 2;
  Reference out;
  for (uint32_t page = 0; page < job.pages; ++page) {
    filter->ResetBatch();
    std::vector<uint8_t> front, back;
    auto append = [](std::vector<uint8_t>& to, COxaImageRaster& r) {
      const auto b = Bytes(r);
      to.insert(to.end(), b.begin(), b.end());
    };
    VSImageStatus status = FIRST_IMAGE;
    for (bool last = false; !last;) {
      std::unique_ptr<COxaImageRaster> raw = vs.CreateImageRasterObject();
      const int32_t result = vs.ExecReadImage(*raw);
      if (result != 0) {
        const uint32_t residue = vs.GetSensePage(SCANNER).GetDataContent(SenseField::Information);
        EXPECT_TRUE(vs.GetSensePage(SCANNER).IsILISet());
        if (residue >= raw->GetSize()) break;
        raw->SetHeightFromSize(raw->GetSize() - residue);
        last = true;
      }
      if (duplex) {
        COxaImageRaster rawBack;
        EXPECT_TRUE(filter->Separate(*raw, rawBack));
        EXPECT_TRUE(filter->Filter(*raw, rawBack, status));
        EXPECT_TRUE(filter->Filter(*raw, status, FRONT));
        EXPECT_TRUE(filter->Filter(rawBack, status, BACK));
        append(back, rawBack);
      } else {
        EXPECT_TRUE(filter->ArrayCollect(*raw));
        EXPECT_TRUE(filter->Filter(*raw, status, FRONT));
      }
      append(front, *raw);
      status = MIDLE_IMAGE;
    }
    COxaImageRaster rest;
    EXPECT_TRUE(filter->Filter(rest, LAST_IMAGE, FRONT));
    append(front, rest);
    if (duplex) {
      COxaImageRaster restBack;
      EXPECT_TRUE(filter->Filter(restBack, LAST_IMAGE, BACK));
      append(back, restBack);
    }
    out.front.push_back(std::move(front));
    out.back.push_back(std::move(back));
    uint8_t ready = 0;
    const uint8_t readiness[10] = {0x28, 0, 0x9C, 0, 0, 0, 0, 0, 1, 0};
    vs.DeviceRead(readiness, &ready, 1);
  }
  return out;
}

class ScanPipelineTest : public ::testing::Test {
 protected:
  ScanPipelineTest() : m_Driver(m_Sim.GetDevice()) {
    if (!m_Library.Bound()) return;
    m_Driver.SetSenseSink(m_Vs.SetSenseData);
    EXPECT_EQ(m_Vs.CreateVirtualScan(), 1);
    const VSDriverInformation information = m_Driver.Information();
    EXPECT_EQ(m_Vs.SetDriverInformation(&information), 1);
    m_Vs.SetNotifyErrorInfo(&Collect, &m_Notified);
  }

  m470sim::Device& device() { return m_Sim.GetDevice(); }

  void Setup(const Job& job) {
    SendSettings(job, [this](const uint8_t* c, const uint8_t* d, uint32_t n) { return m_Vs.ExecWrite(c, d, n); });
  }
  int32_t Scan(const Job& job) {
    const uint8_t ids[2] = {0, 1};
    const uint8_t scan[6] = {0x1B, 0, 0, 0, static_cast<uint8_t>(job.scanSide >= 2 ? 2 : 1), 0};
    return m_Vs.ExecWrite(scan, ids, scan[4]);
  }
  COxaRequestSenseData Sense() {
    std::array<uint8_t, 14> bytes{};
    m_Vs.GetSenseData(bytes.data(), bytes.size());
    COxaRequestSenseData sense;
    sense.Copy(bytes.data(), bytes.size());
    return sense;
  }
  // One side as the driver reads it: OBJECT POSITION load, then READs up to the short one.
  std::vector<uint8_t> ReadSide(int32_t* loaded = nullptr) {
    const int32_t load = m_Vs.ExecNone(kLoadCdb, 10);
    if (loaded) *loaded = load;
    std::vector<uint8_t> side;
    std::vector<uint8_t> piece(kPiece);
    for (;;) {
      const int32_t r = m_Vs.ExecRead(kReadImageCdb, piece.data(), kPiece);
      if (r == 0) {
        side.insert(side.end(), piece.begin(), piece.end());
        continue;
      }
      EXPECT_EQ(r, kVsSenseForDriver);
      const COxaRequestSenseData sense = Sense();
      if (!sense.IsILISet()) {
        m_LastSense = sense;
        return side;
      }
      const uint32_t residue = sense.GetDataContent(SenseField::Information);
      EXPECT_LE(residue, kPiece);
      side.insert(side.end(), piece.begin(), piece.begin() + (kPiece - residue));
      m_LastResidue = residue;
      return side;
    }
  }

  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  vstest::SimDriver m_Driver;
  vstest::VsLibrary m_Library;
  const vstest::VsExports& m_Vs = *m_Library;
  std::vector<int32_t> m_Notified;
  uint32_t m_LastResidue = 0;
  COxaRequestSenseData m_LastSense;
};

class ScanPipelinePagesTest : public ScanPipelineTest, public ::testing::WithParamInterface<Job> {};

TEST_P(ScanPipelinePagesTest, PagesAreTheFiltersOwnBytesOfTheRawPages) {
  ASSERT_TRUE(m_Library.Bound());
  const Job& job = GetParam();
  const Reference want = FilterDirectly(job);
  for (uint32_t i = 0; i < job.pages; ++i) device().LoadSheet({.front = Sheet(i), .back = Sheet(100 + i)});
  // A counted batch stops with a sheet still in the tray, which the load after it finds.
  if (job.maximumDocuments != 0) device().LoadSheet({.front = Sheet(job.pages), .back = Sheet(100 + job.pages)});
  Setup(job);
  ASSERT_EQ(Scan(job), 0);
  for (uint32_t page = 0; page < job.pages; ++page) {
    const std::vector<uint8_t> front = ReadSide();
    ASSERT_FALSE(front.empty()) << page;
    EXPECT_TRUE(front == want.front[page]) << "front of page " << page << ": " << front.size() << " bytes, want "
                                           << want.front[page].size();
    EXPECT_EQ(m_LastResidue, kPiece - front.size() % kPiece) << "ILI with the residue of the short READ";
    if (job.scanSide >= 2) {
      const std::vector<uint8_t> back = ReadSide();
      EXPECT_TRUE(back == want.back[page]) << "back of page " << page << ": " << back.size() << " bytes, want "
                                           << want.back[page].size();
    }
  }
  int32_t loaded = 0;
  ReadSide(&loaded);
  if (job.maximumDocuments != 0) {
    EXPECT_EQ(loaded, 0) << "after the batch's count the load goes to the device";
    EXPECT_THAT(m_Notified, Contains(kVsNoFurtherPage));
    EXPECT_TRUE(m_LastSense.IsSense(5, 0x2C00)) << "a READ after the batch's end";
  } else {
    EXPECT_EQ(loaded, kVsSenseForDriver);
    EXPECT_TRUE(m_LastSense.IsSense(3, 0x3A00)) << "the device found no further sheet";
  }
}

TEST_F(ScanPipelineTest, AShortPageIsPaddedToItsWindow) {
  ASSERT_TRUE(m_Library.Bound());
  device().LoadSheet({.front = Sheet(0), .back = {}});
  const Job job{.name = "long window", .pages = 1, .length = 4 * 1200};  // four inches of a sheet of 60 mm
  Setup(job);
  ASSERT_EQ(Scan(job), 0);
  const std::vector<uint8_t> page = ReadSide();
  EXPECT_EQ(page.size(), 2552u * 4 * 300) << "every line of the window, the missing ones of the background";
}

TEST_F(ScanPipelineTest, UnloadingEndsTheBatchAndTheDeviceIsTold) {
  ASSERT_TRUE(m_Library.Bound());
  for (uint32_t i = 0; i < 6; ++i) device().LoadSheet({.front = Sheet(i), .back = {}});
  const Job job{.name = "unload", .pages = 6};
  Setup(job);
  ASSERT_EQ(Scan(job), 0);
  std::vector<uint8_t> piece(kPiece);
  ASSERT_EQ(m_Vs.ExecNone(kLoadCdb, 10), 0);
  ASSERT_EQ(m_Vs.ExecRead(kReadImageCdb, piece.data(), kPiece), 0);
  EXPECT_EQ(m_Vs.ExecNone(kUnloadCdb, 10), 0);
  EXPECT_EQ(device().LastObjectPosition(), 0) << "the unload reached the device";
  EXPECT_EQ(m_Vs.ExecRead(kReadImageCdb, piece.data(), kPiece), kVsSenseForDriver);
  EXPECT_TRUE(Sense().IsSense(5, 0x2C00)) << "no page after the unload";
  EXPECT_LT(device().PagesFed(), 6u) << "the scan stopped before the tray was empty";
  // The next batch starts clean.
  device().ClearTray();
  device().LoadSheet({.front = Sheet(0), .back = {}});
  ASSERT_EQ(Scan(job), 0);
  EXPECT_EQ(ReadSide().size(), 2552u * 300);
}

TEST_F(ScanPipelineTest, AJamEndsThePageWithTheDevicesSense) {
  ASSERT_TRUE(m_Library.Bound());
  for (uint32_t i = 0; i < 2; ++i) device().LoadSheet({.front = Sheet(i), .back = {}});
  device().SetScanScript({.jamPage = 1, .jamAfterBytes = 200000});
  const Job job{.name = "jam", .pages = 2};
  Setup(job);
  ASSERT_EQ(Scan(job), 0);
  ReadSide();
  EXPECT_TRUE(m_LastSense.IsSense(3, 0x8000)) << "paper jam";
}

TEST_F(ScanPipelineTest, ADeviceThatNeverGetsReadyReportsADoubleFeedAndItsThreadWaitsMeanwhile) {
  ASSERT_TRUE(m_Library.Bound());
  vstest::VirtualTicker ticker;
  ticker.Hold(true);
  for (uint32_t i = 0; i < 2; ++i) device().LoadSheet({.front = Sheet(i), .back = {}});
  device().SetScanScript({.neverReadyAfterPage = 1});
  const Job job{.name = "never ready", .pages = 2};
  Setup(job);
  ASSERT_EQ(Scan(job), 0);
  int32_t loaded = -1;
  std::vector<uint8_t> page;
  std::thread driver([&] { page = ReadSide(&loaded); });
  // The driver waits for the page, the edit thread for pieces, the scan thread between its polls: a
  // poll that spun instead would never wait on the clock.
  EXPECT_TRUE(ticker.Clock().AwaitWaiters(3));
  ticker.Hold(false);
  driver.join();
  EXPECT_EQ(loaded, 0);
  EXPECT_LT(page.size(), 2552u * 300) << "the page's last piece never came";
  EXPECT_TRUE(m_LastSense.IsSense(3, 0x8101)) << "double feed";
  int polls = 0;
  for (const m470sim::ReceivedCommand& c : device().Received()) polls += c.cdb[0] == 0x28 && c.cdb[2] == 0x9C;
  EXPECT_LE(polls, 120000 / 100 + 1) << "one poll every 100 ms for the default two minutes";
}

TEST_F(ScanPipelineTest, ABatchTheDriverLeavesUnreadEndsWithTheLibrary) {
  ASSERT_TRUE(m_Library.Bound());
  for (uint32_t i = 0; i < 30; ++i) device().LoadSheet({.front = Sheet(i % 2), .back = {}});
  const Job job{.name = "left", .pages = 30};
  Setup(job);
  ASSERT_EQ(Scan(job), 0);
  std::vector<uint8_t> piece(kPiece);
  ASSERT_EQ(m_Vs.ExecRead(kReadImageCdb, piece.data(), kPiece), 0);
  // A second SCAN while the first batch's threads wait on full queues, then the library goes.
  device().ClearTray();
  device().LoadSheet({.front = Sheet(1), .back = {}});
  ASSERT_EQ(Scan(job), 0);
  EXPECT_EQ(ReadSide().size(), 2552u * 300) << "the new batch's page, nothing of the old one";
  for (uint32_t i = 0; i < 30; ++i) device().LoadSheet({.front = Sheet(i % 2), .back = {}});
  ASSERT_EQ(Scan(job), 0);
  EXPECT_EQ(m_Vs.DestroyVirtualScan(), 1);
}

TEST_F(ScanPipelineTest, ResultReadsOfAPageComeFromTheBatchNotTheDevice) {
  ASSERT_TRUE(m_Library.Bound());
  device().LoadSheet({.front = Sheet(0), .back = {}});
  const Job job{.name = "results", .pages = 1};
  Setup(job);
  ASSERT_EQ(Scan(job), 0);
  // The operator presses the start key while the sheet is scanned.
  ASSERT_TRUE(device().PressButton(m470sim::PanelKey::Start));
  const std::vector<uint8_t> page = ReadSide();
  ASSERT_FALSE(page.empty());
  device().ClearReceived();
  std::array<uint8_t, 16> size{};
  size.fill(0xEE);
  const uint8_t autoSize[10] = {0x28, 0, 0x80, 0, 0, 0, 0, 0, 16, 0};
  ASSERT_EQ(m_Vs.ExecRead(autoSize, size.data(), size.size()), 0);
  EXPECT_THAT(size, ::testing::Each(0)) << "no automatic size asked";
  const uint8_t margins[10] = {0x28, 0, 0x80, 0, 0, 1, 0, 0, 16, 0};
  ASSERT_EQ(m_Vs.ExecRead(margins, size.data(), size.size()), 0) << "the page's margins as the device read them";
  std::array<uint8_t, 8> color{};
  const uint8_t colorMode[10] = {0x28, 0, 0xA0, 0, 0, 0, 0, 0, 8, 0};
  ASSERT_EQ(m_Vs.ExecRead(colorMode, color.data(), color.size()), 0);
  EXPECT_THAT(color, ::testing::Each(0)) << "no detection asked";
  std::array<uint8_t, 8> panel{};
  const uint8_t readPanel[10] = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};
  ASSERT_EQ(m_Vs.ExecRead(readPanel, panel.data(), panel.size()), 0);
  EXPECT_NE(panel[0] & 0x80, 0) << "the key pressed during the batch";
  EXPECT_TRUE(vstest::Opcodes(device()).empty()) << "every answer came from the batch";
}

TEST_F(ScanPipelineTest, APageKeptForResamplingIsNotReadBeforeItsRescanAndIsDroppedOnDiscard) {
  ASSERT_TRUE(m_Library.Bound());
  device().LoadSheet({.front = Sheet(0), .back = {}});
  const Job job{.name = "rescan", .pages = 1};
  Setup(job);
  auto addOn = wire::MakeScanModePage(wire::kScanModePageAddOn);
  addOn[9] = 0x08;  // re-sampling
  ASSERT_EQ(m_Vs.ExecWrite(kDefineScanModeCdb, addOn.data(), addOn.size()), 0);
  const auto resampling = wire::EncodeWindow({.identifier = 2, .xResolution = 150, .yResolution = 150,
                                              .width = kFullWidth, .length = 1200,
                                              .composition = wire::kCompositionGray, .bitsPerPixel = 8});
  ASSERT_EQ(m_Vs.ExecWrite(kSetWindowCdb, resampling.data(), resampling.size()), 0);
  ASSERT_EQ(Scan(job), 0);
  ASSERT_EQ(m_Vs.ExecNone(kLoadCdb, 10), 0);
  std::vector<uint8_t> piece(kPiece);
  EXPECT_EQ(m_Vs.ExecRead(kReadImageCdb, piece.data(), kPiece), kVsSenseForDriver) << "not re-sampled yet";
  EXPECT_TRUE(Sense().IsSense(5, 0x2C00));
  // The page's margins come after its last piece: the raw page is all here.
  std::array<uint8_t, 16> margins{};
  const uint8_t readMargins[10] = {0x28, 0, 0x80, 0, 0, 1, 0, 0, 16, 0};
  ASSERT_EQ(m_Vs.ExecRead(readMargins, margins.data(), margins.size()), 0);
  const uint8_t front = 0;
  const uint8_t discard[10] = {0xC4, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(m_Vs.ExecWrite(discard, &front, 1), 0);
  EXPECT_EQ(m_Vs.ExecWrite(discard, &front, 1), kVsInvalid) << "nothing kept any more";
}

TEST_F(ScanPipelineTest, ThePageSemaphoreHoldsColourAt600DpiToTwoPagesAhead) {
  ASSERT_TRUE(m_Library.Bound());
  vstest::VirtualTicker ticker;
  ticker.Hold(true);
  for (uint32_t i = 0; i < 5; ++i) device().LoadSheet({.front = Sheet(i), .back = {}});
  const auto units = UnitsPage();
  ASSERT_EQ(m_Vs.ExecWrite(kModeSelectCdb, units.data(), units.size()), 0);
  const auto mode = wire::EncodeScanMode({.batch = true});
  ASSERT_EQ(m_Vs.ExecWrite(kDefineScanModeCdb, mode.data(), mode.size()), 0);
  const auto window = wire::EncodeWindow({.identifier = 0, .xResolution = 600, .yResolution = 600, .width = kFullWidth,
                                          .length = 200, .composition = wire::kCompositionColor, .bitsPerPixel = 8});
  ASSERT_EQ(m_Vs.ExecWrite(kSetWindowCdb, window.data(), window.size()), 0);
  const Job job{.name = "ahead", .pages = 5};
  ASSERT_EQ(Scan(job), 0);
  // Both threads rest: the scan thread on the semaphore, the edit thread on its empty input.
  ASSERT_TRUE(ticker.Clock().AwaitWaiters(2));
  EXPECT_EQ(device().PagesFed(), 2u);
  ticker.Hold(false);
  // The library goes while the ticker still keeps the time that its threads wait on.
  EXPECT_EQ(m_Vs.DestroyVirtualScan(), 1);
}

TEST_F(ScanPipelineTest, RawDumpsGoToThePrivateFolderAndFollowNoLink) {
  ASSERT_TRUE(m_Library.Bound());
  COxaRegistry general;
  ASSERT_TRUE(general.Open(GetVScanKeyName("OxaVSBrisko") + "\\General"));
  ASSERT_TRUE(general.SetDWord("DebugScannerRawBinary", 1));
  const std::filesystem::path folder = platform::folders::TempDir();
  const std::filesystem::path target = m_Sysroot.Root() / "victim";
  std::filesystem::create_symlink(target, folder / "DebugRawScannerBin0.rusk");
  device().LoadSheet({.front = Sheet(0), .back = {}});
  const Job job{.name = "dump", .pages = 1};
  Setup(job);
  ASSERT_EQ(Scan(job), 0);
  ReadSide();
  EXPECT_FALSE(std::filesystem::exists(target)) << "the planted link was not followed";
  const auto dump = folder / "DebugRawScannerBin1.rusk";
  ASSERT_TRUE(std::filesystem::exists(dump));
  EXPECT_EQ(std::filesystem::status(dump).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_GT(std::filesystem::file_size(dump), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, ScanPipelinePagesTest,
    ::testing::Values(Job{.name = "GraySimplex", .pages = 3}, Job{.name = "ColorSimplex", .composition = 5},
                      Job{.name = "GrayDuplex", .scanSide = 2}, Job{.name = "ColorDuplexCounted", .composition = 5,
                                                                    .scanSide = 2, .maximumDocuments = 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
