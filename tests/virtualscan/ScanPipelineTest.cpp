// The virtual scanner scanning, as the driver drives it: through the library's entry points with the
// simulated M-470 below. Pages come out of READ byte for byte as the M-470's filter makes them of the
// same raw pages, end with ILI and the residue, and the batch ends as the driver expects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders/Folders.h"
#include "tests/virtualscan/ScanPipelineFixture.h"
#include "tests/virtualscan/VirtualTicker.h"
#include "virtualscan/settings/OxaRegistry.h"

namespace {

using ::testing::Contains;
using namespace vstest;

class ScanPipelinePagesTest : public ScanPipelineTest, public ::testing::WithParamInterface<Job> {};

TEST_P(ScanPipelinePagesTest, PagesAreTheFiltersOwnBytesOfTheRawPages) {
  ASSERT_TRUE(m_Library.Bound());
  const Job& job = GetParam();
  const Reference want = FilterDirectly(job);
  for (uint32_t i = 0; i < job.pages; ++i) device().LoadSheet({.front = Sheet(i), .back = Sheet(100 + i)});
  // A counted batch stops with a sheet still in the tray, which the load after it finds.
  if (job.maximumDocuments != 0) device().LoadSheet({.front = Sheet(job.pages), .back = Sheet(100 + job.pages)});
  SendJobSettings(job);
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
  SendJobSettings(job);
  ASSERT_EQ(Scan(job), 0);
  const std::vector<uint8_t> page = ReadSide();
  EXPECT_EQ(page.size(), 2552u * 4 * 300) << "every line of the window, the missing ones of the background";
}

// Colour-or-gray detection has the device scan colour for a gray window; without a calibration the
// page still comes out gray, the colour page's luminance (gamma, which is not the same for gray and
// colour, left out).
TEST_F(ScanPipelineTest, AGrayPageOfAColourScanComesOutWithoutCalibration) {
  ASSERT_TRUE(m_Library.Bound());
  for (const std::string& scanner : {GetVScanKeyName(), GetVScanKeyName("OxaVSBrisko")}) {
    COxaRegistry filter;
    ASSERT_TRUE(filter.Open(scanner + "\\Filter"));
    ASSERT_TRUE(filter.SetDWord("CancelGamma", 1));
  }
  const Job colour{.name = "colour", .composition = wire::kCompositionColor, .pages = 1};
  const Reference want = FilterDirectly(colour);
  ASSERT_EQ(want.front[0].size(), 2552u * 300 * 3);
  device().LoadSheet({.front = Sheet(0), .back = {}});
  const Job job{.name = "detected", .pages = 1, .detectColorOrGray = true};
  SendJobSettings(job);
  ASSERT_EQ(Scan(job), 0);
  const std::vector<uint8_t> page = ReadSide();
  ASSERT_EQ(page.size(), 2552u * 300);
  size_t far = 0;
  for (size_t i = 0; i < page.size(); ++i) {
    const uint8_t* rgb = &want.front[0][3 * i];
    const int luma = (299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2]) / 1000;
    far += std::abs(page[i] - luma) > 1;
  }
  EXPECT_EQ(far, 0u);
}

TEST_F(ScanPipelineTest, UnloadingEndsTheBatchAndTheDeviceIsTold) {
  ASSERT_TRUE(m_Library.Bound());
  for (uint32_t i = 0; i < 6; ++i) device().LoadSheet({.front = Sheet(i), .back = {}});
  const Job job{.name = "unload", .pages = 6};
  SendJobSettings(job);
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
  SendJobSettings(job);
  ASSERT_EQ(Scan(job), 0);
  ReadSide();
  EXPECT_TRUE(m_LastSense.IsSense(3, 0x8000)) << "paper jam";
}

// The device delivers its first page whole and then never gets ready again: the page stands, and
// the next read reports the device not ready, after the readiness limit, never a double feed.
TEST_F(ScanPipelineTest, ADeviceThatNeverGetsReadyAgainKeepsThePageAndReportsNotReadyAndItsThreadWaitsMeanwhile) {
  ASSERT_TRUE(m_Library.Bound());
  vstest::VirtualTicker ticker;
  ticker.Hold(true);
  for (uint32_t i = 0; i < 2; ++i) device().LoadSheet({.front = Sheet(i), .back = {}});
  device().SetScanScript({.neverReadyAfterPage = 1});
  const Job job{.name = "never ready", .pages = 2};
  SendJobSettings(job);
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
  EXPECT_EQ(page.size(), 2552u * 300) << "the page the device delivered, whole";
  EXPECT_TRUE(ReadSide().empty());
  EXPECT_TRUE(m_LastSense.IsSense(2, 0x0400)) << "not ready";
  EXPECT_FALSE(m_LastSense.IsSense(3, 0x8101)) << "no double feed";
  int polls = 0;
  for (const m470sim::ReceivedCommand& c : device().Received()) polls += c.cdb[0] == 0x28 && c.cdb[2] == 0x9C;
  EXPECT_LE(polls, 120000 / 100 + 1) << "one poll every 100 ms for the default two minutes";
}

TEST_F(ScanPipelineTest, ABatchTheDriverLeavesUnreadEndsWithTheLibrary) {
  ASSERT_TRUE(m_Library.Bound());
  vstest::VirtualTicker ticker;
  ticker.Hold(true);
  for (uint32_t i = 0; i < 30; ++i) device().LoadSheet({.front = Sheet(i % 2), .back = {}});
  const Job job{.name = "left", .pages = 30};
  SendJobSettings(job);
  ASSERT_EQ(Scan(job), 0);
  std::vector<uint8_t> piece(kPiece);
  ASSERT_EQ(m_Vs.ExecRead(kReadImageCdb, piece.data(), kPiece), 0);
  // A second SCAN while the first batch's threads wait on full queues, then the library goes. Until
  // both wait, the first batch still feeds: a sheet loaded before then would be its own.
  ASSERT_TRUE(ticker.Clock().AwaitWaiters(2)) << "the scan and edit threads on full queues";
  ticker.Hold(false);
  device().ClearTray();
  device().LoadSheet({.front = Sheet(1), .back = {}});
  ASSERT_EQ(Scan(job), 0);
  EXPECT_EQ(ReadSide().size(), 2552u * 300) << "the new batch's page, nothing of the old one";
  for (uint32_t i = 0; i < 30; ++i) device().LoadSheet({.front = Sheet(i % 2), .back = {}});
  ASSERT_EQ(Scan(job), 0);
  EXPECT_EQ(m_Vs.DestroyVirtualScan(), 1);
}

// The threads alive in this process now.
std::set<std::string> ThreadsNow() {
  std::set<std::string> threads;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    threads.insert(entry.path().filename().string());
  }
  return threads;
}

// A batch's reading and editing threads are the last batch's: none is made again per batch.
TEST_F(ScanPipelineTest, ASecondBatchRunsOnTheThreadsOfTheFirst) {
  ASSERT_TRUE(m_Library.Bound());
  const Job job{.name = "six pages", .pages = 6};
  std::set<std::string> during[2];
  for (std::set<std::string>& threads : during) {
    for (uint32_t i = 0; i < job.pages; ++i) device().LoadSheet({.front = Sheet(i), .back = {}});
    SendJobSettings(job);
    ASSERT_EQ(Scan(job), 0);
    threads = ThreadsNow();
    ASSERT_FALSE(ReadSide().empty());
    const std::set<std::string> later = ThreadsNow();
    threads.insert(later.begin(), later.end());
    for (uint32_t page = 1; page < job.pages; ++page) ASSERT_FALSE(ReadSide().empty()) << page;
    int32_t loaded = 0;
    ReadSide(&loaded);
    EXPECT_EQ(loaded, kVsSenseForDriver) << "the device found no further sheet";
  }
  for (const std::string& thread : during[1]) {
    EXPECT_TRUE(during[0].count(thread)) << "thread " << thread << " was made for the second batch";
  }
}

TEST_F(ScanPipelineTest, ResultReadsOfAPageComeFromTheBatchNotTheDevice) {
  ASSERT_TRUE(m_Library.Bound());
  device().LoadSheet({.front = Sheet(0), .back = {}});
  const Job job{.name = "results", .pages = 1};
  SendJobSettings(job);
  // The operator's start key waits in the device for the panel read the batch makes after the page:
  // pressed once the scan runs, it could come after that read, which the batch may already have made.
  ASSERT_TRUE(device().PressButton(m470sim::PanelKey::Start));
  device().ClearReceived();
  ASSERT_EQ(Scan(job), 0);
  const std::vector<uint8_t> page = ReadSide();
  ASSERT_FALSE(page.empty());
  std::array<uint8_t, 16> size{};
  size.fill(0xEE);
  const uint8_t autoSize[10] = {0x28, 0, 0x80, 0, 0, 0, 0, 0, 16, 0};
  ASSERT_EQ(m_Vs.ExecRead(autoSize, size.data(), size.size()), 0);
  EXPECT_THAT(size, ::testing::Each(0)) << "no automatic size asked";
  // The batch reads the margins from the device after the page's last piece; this read waits for
  // them.
  const uint8_t margins[10] = {0x28, 0, 0x80, 0, 0, 1, 0, 0, 16, 0};
  ASSERT_EQ(m_Vs.ExecRead(margins, size.data(), size.size()), 0) << "the page's margins as the device read them";
  int marginReads = 0;
  for (const m470sim::ReceivedCommand& c : device().Received()) {
    marginReads += c.cdb[0] == 0x28 && c.cdb[2] == 0x80 && c.cdb[5] == 1;
  }
  EXPECT_EQ(marginReads, 1) << "the batch's own read alone";
  std::array<uint8_t, 8> color{};
  const uint8_t colorMode[10] = {0x28, 0, 0xA0, 0, 0, 0, 0, 0, 8, 0};
  ASSERT_EQ(m_Vs.ExecRead(colorMode, color.data(), color.size()), 0);
  EXPECT_THAT(color, ::testing::Each(0)) << "no detection asked";
  // The batch reads the panel after the margins, and then tries the next sheet: once the driver
  // hears that there is none, the batch has sent all it will to the device.
  int32_t loaded = 0;
  EXPECT_TRUE(ReadSide(&loaded).empty());
  EXPECT_EQ(loaded, kVsSenseForDriver);
  EXPECT_TRUE(m_LastSense.IsSense(3, 0x3A00)) << "the device found no further sheet";
  for (const m470sim::ReceivedCommand& c : device().Received()) {
    EXPECT_FALSE(c.cdb[0] == 0x28 && c.cdb[2] == 0xA0) << "the colour mode read went to the device";
  }
  device().ClearReceived();
  std::array<uint8_t, 8> panel{};
  const uint8_t readPanel[10] = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};
  ASSERT_EQ(m_Vs.ExecRead(readPanel, panel.data(), panel.size()), 0);
  EXPECT_NE(panel[0] & 0x80, 0) << "the key the batch collected";
  EXPECT_TRUE(vstest::Opcodes(device()).empty()) << "every answer came from the batch";
}

TEST_F(ScanPipelineTest, APageKeptForResamplingIsNotReadBeforeItsRescanAndIsDroppedOnDiscard) {
  ASSERT_TRUE(m_Library.Bound());
  device().LoadSheet({.front = Sheet(0), .back = {}});
  const Job job{.name = "rescan", .pages = 1};
  SendJobSettings(job);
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
  SendJobSettings(job);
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
