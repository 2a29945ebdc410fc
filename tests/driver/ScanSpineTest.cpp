// The scan spine's steps on the started model driver whose virtual scanner answers as scripted:
// the scanner-state words, the device's way back to idle, the transfer count of a page whose size
// is detected while it is read, the duplex split and its replay, the no-paper recovery with the
// no-page timer, cancel, and the patch-code partition.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/commands/SenseTable.h"
#include "framework/SDKErrors.h"
#include "platform/time/Clock.h"
#include "tests/driver/ScanSpineTestSupport.h"
#include "tests/driver/SleepLogClock.h"
#include "tests/support/ThrownCode.h"
#include "wire/Bytes.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using m470test::ThrownCode;
using ::testing::ElementsAreArray;

using spinetest::ScanSpine;
constexpr uint8_t kObjectPosition = 0x31;
constexpr uint8_t kTestUnitReady = 0x00;

// ---- Scanner-state words ----

TEST_F(ScanSpine, ScannerStateBitsFollowTheirTags) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, int32_t>> tags;
    bool back;
    int32_t mode;
    bool textOverride;
    uint32_t state;
    uint32_t state2;
  };
  constexpr uint32_t kFront = 1u << 11;
  const Case cases[] = {
      {.what = "nothing on", .tags = {}, .back = false, .mode = 0, .textOverride = false, .state = kFront,
       .state2 = 0},
      {.what = "back side", .tags = {}, .back = true, .mode = 0, .textOverride = false, .state = 0, .state2 = 0},
      // The M-470 measures the corners: deskew turns the page by them (ScannerState2 bit 6).
      {.what = "deskew by corners", .tags = {{"OxaDeskew", 1}}, .back = false, .mode = 0, .textOverride = false,
       .state = kFront | 0x3, .state2 = 1u << 6},
      {.what = "pre-scan", .tags = {{"TagPreScan", 1}}, .back = false, .mode = 0, .textOverride = false,
       .state = kFront | 1u << 4, .state2 = 1u << 1},
      {.what = "blank-skip read", .tags = {{"TagReadPage", 4}}, .back = false, .mode = 0, .textOverride = false,
       .state = kFront | 1u << 5, .state2 = 1u << 0},
      {.what = "automatic size", .tags = {{"TagAutoSize", 1}, {"TagAutoSizeMedthod", 1}}, .back = false,
       .mode = 0, .textOverride = false, .state = kFront | 1u << 3, .state2 = 0},
      {.what = "automatic size in page mode 6", .tags = {{"TagAutoSize", 1}, {"TagAutoSizeMedthod", 1}},
       .back = false, .mode = 6, .textOverride = false, .state = kFront, .state2 = 0},
      // Text enhancement takes contrast out of the user's hands: ContrastAuto reads its disabled value.
      {.what = "text enhancement", .tags = {{"FilterTextEnhanced", 1}}, .back = false, .mode = 0,
       .textOverride = false, .state = kFront | 1u << 6 | 1u << 18, .state2 = 0},
      {.what = "text enhancement overridden", .tags = {{"FilterTextEnhanced", 1}}, .back = false, .mode = 0,
       .textOverride = true, .state = kFront | 1u << 6, .state2 = 0},
      {.what = "median filter", .tags = {{"MedianFilter", 1}}, .back = false, .mode = 0, .textOverride = false,
       .state = kFront | 1u << 17, .state2 = 0},
      // The M-470 fills holes on the page alone (bit 5) while the sheet is not read again.
      {.what = "hole deletion", .tags = {{"TagDeleteHole", 1}}, .back = false, .mode = 0, .textOverride = false,
       .state = kFront, .state2 = 1u << 4 | 1u << 5},
  };
  // The pre-scan switch is offered beside the scan panel.
  Spine().panel = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<const char*, int32_t>> before;
    for (const auto& [name, value] : c.tags) before.emplace_back(name, Driver().FindTagByName(name)->GetLong(0));
    for (const auto& [name, value] : c.tags) Set(name, value);
    State().m_bFrontSide = !c.back;
    uint32_t state = 0;
    uint32_t state2 = 0;
    Driver().BuildScannerState(state, state2, c.mode, c.textOverride);
    EXPECT_EQ(state, c.state) << std::hex << state;
    EXPECT_EQ(state2, c.state2) << std::hex << state2;
    for (auto it = before.rbegin(); it != before.rend(); ++it) Set(it->first, it->second);
  }
}

// ---- Back to idle ----

using drivertest::SleepLogClock;

TEST_F(ScanSpine, InitializeScannerWaitsOutNotReadyTenTimesThenGivesUpQuietly) {
  struct Case {
    int32_t notReady;
    size_t unloads;
  };
  for (const Case c : {Case{10, 0}, Case{9, 1}, Case{0, 1}}) {
    SCOPED_TRACE(c.notReady);
    Driver().StopTimer();
    SleepLogClock clock;
    platform::ScopedClock scoped(clock);
    Script<void(int32_t, int32_t, int32_t)>("ScriptSheets")(0, 0, 0);
    Script<void(int32_t)>("ScriptNotReady")(c.notReady);
    Script<void()>("ScriptClearReceived")();
    Driver().SetScanState(kScanStatePageProcessing | kScanStateConditionsSet, 0);
    EXPECT_NO_THROW(Driver().InitializeScanner());
    const std::vector<uint8_t> ops = Operations();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), kTestUnitReady), std::min(c.notReady + 1, 10));
    EXPECT_EQ(size_t(std::count(ops.begin(), ops.end(), kObjectPosition)), c.unloads);
    EXPECT_EQ(std::count(clock.sleeps.begin(), clock.sleeps.end(), 100u), c.notReady);
    // Only a device that answered is idle.
    EXPECT_EQ(Driver().IsScanStateSet(kScanStatePageProcessing), c.unloads == 0);
  }
}

// ---- Transfer counts of a page whose size the read detects ----

TEST_F(ScanSpine, AdjustedTransferCountNeverWrapsBelowZero) {
  Set("TagAutoSize", 1);
  const int32_t dpi = 200;
  ASSERT_NO_THROW(Driver().FindTagByName("XResolution")->SetRat(0, SDKRatC(dpi)));
  const int32_t f = static_cast<int32_t>(static_cast<long>(Driver().FindTagByName("XResolution")->GetRat(0)));
  // One inch measured at the page's resolution: f bytes a line.
  Members().m_LastDetectedSize.Width = SDKRatC(1);
  Members().m_LastDetectedSize.Valid = 1;
  Members().m_DetectedXResolution = SDKRatC(dpi);
  struct Case {
    uint32_t count;
    uint32_t expected;
  };
  const uint32_t wf = static_cast<uint32_t>(f);
  for (const Case c : {Case{0, 0}, Case{3, 0}, Case{wf - 1, 4}, Case{2 * wf, (2 * wf + 3) / 4 * 4 - 4}}) {
    SCOPED_TRACE(c.count);
    State().m_SideRead[0] = SideReadRecordC{};
    EXPECT_EQ(Driver().AdjustTransferCount(c.count), c.expected);
  }
  // Without a detected width there is nothing to round to.
  Members().m_LastDetectedSize.Width = SDKRatC(0);
  EXPECT_EQ(Driver().AdjustTransferCount(1234), 1234u);
  Members().m_LastDetectedSize = {};
  Members().m_HardPaperSizeDetect.Width = SDKRatC(1);  // a right margin is no width
  EXPECT_EQ(Driver().AdjustTransferCount(1234), 1234u);
}

// ---- Duplex split and replay ----

std::unique_ptr<SDKMsgDataBaseC> Message(const Bytes& bytes) {
  std::unique_ptr<SDKMsgDataBaseC> m(new SDKMsgDataC<0x100000>());
  std::copy(bytes.begin(), bytes.end(), m->GetData());
  m->SetSize(static_cast<uint32_t>(bytes.size()));
  return m;
}
Bytes Content(const SDKMsgDataBaseC* m) { return m ? Bytes(m->GetData(), m->GetData() + m->GetSize()) : Bytes{}; }

// ---- The JPEG header of a page ----

TEST_F(ScanSpine, AJpegPagesFirstPortionGetsTheWindowsSizeOncePerPage) {
  // SOI, then SOF0 with height and width 0 as the device writes them before the page ends.
  const Bytes header = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x11, 0x00};
  ScriptVendorWindow();
  ForgetVendorInquiry();
  Script<void(int32_t, int32_t, int32_t)>("ScriptSheets")(-1, 0, 0);  // READ answers the scripted bytes
  Script<void(const uint8_t*, uint32_t)>("ScriptReadData")(header.data(), static_cast<uint32_t>(header.size()));
  State().m_lCompression = 6;
  State().m_bFrontSide = true;
  const int32_t width = Driver().FindTagByName("ImageWidth")->GetLong(0);
  const int32_t length = Driver().FindTagByName("ImageLength")->GetLong(0);
  ASSERT_GT(width, 0);
  ASSERT_GT(length, 0);
  auto read = [&] {
    std::unique_ptr<SDKMsgDataBaseC> message = Message({});
    int32_t error = 0;
    EXPECT_FALSE(Driver().ReadRound(*message, static_cast<uint32_t>(header.size()), error, 0));
    return Content(message.get());
  };
  Bytes patched = header;
  wire::StoreBE16(patched.data() + 7, static_cast<uint16_t>(length));
  wire::StoreBE16(patched.data() + 9, static_cast<uint16_t>(width));
  EXPECT_EQ(read(), patched);
  EXPECT_EQ(read(), header) << "a later portion of the page is not touched";
  // The end of the side makes the next page's first portion patched again.
  Driver().SetScanState(0, kScanStateJpegSizePatched);
  EXPECT_EQ(read(), patched);
  State().m_lCompression = 0;
  Driver().SetScanState(0, kScanStateJpegSizePatched);
  EXPECT_EQ(read(), header) << "only JPEG pages";
}

TEST_F(ScanSpine, DuplexDataSplitsIntoTheFrontMessageAndTheKeptBack) {
  struct Case {
    const char* what;
    int32_t interleave;
    int32_t mode;
    Bytes in;
    Bytes front;
    Bytes back;
  };
  const Bytes pairs = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};  // two {front, back} line pairs
  const Case cases[] = {
      {"line pairs", 1, 2, pairs, {1, 1, 1, 1, 3, 3, 3, 3}, {2, 2, 2, 2, 4, 4, 4, 4}},
      {"line pairs, sides swapped", 1, 3, pairs, {2, 2, 2, 2, 4, 4, 4, 4}, {1, 1, 1, 1, 3, 3, 3, 3}},
      {"line pairs, front only", 1, 0, pairs, pairs, {}},
      {"alternating bytes", 2, 6, {1, 2, 3, 4, 5, 6}, {1, 3, 5}, {2, 4, 6}},
      {"one side a message", 4, 2, pairs, pairs, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spine().interleave = c.interleave;
    Spine().duplexMode = c.mode;
    Driver().ClearPageImageBuffers(true, true);
    std::unique_ptr<SDKMsgDataBaseC> message = Message(c.in);
    Driver().SplitDuplex(message, false, false, true, 0);
    EXPECT_EQ(Content(message.get()), c.front);
    CLargeBuffer& kept = Members().m_pPageBackImageBuffer->Buffer();
    Bytes back(kept.GetSize());
    kept.SetPointer(0, nullptr, 0);
    if (!back.empty()) kept.Read(back.data(), static_cast<uint32_t>(back.size()));
    EXPECT_EQ(back, c.back);
  }
  Spine().interleave = 3;
  std::unique_ptr<SDKMsgDataBaseC> message = Message(pairs);
  EXPECT_EQ(ThrownCode([&] { Driver().SplitDuplex(message, false, false, true, 0); }), kErrControlSoftware);
  Spine().duplexMode = 8;
  EXPECT_EQ(ThrownCode([&] { Driver().SplitDuplex(message, false, false, true, 0); }), kErrUnknown);
}

TEST_F(ScanSpine, TheKeptBackIsReplayedInWholeLinesAndEndsItsSide) {
  Spine().interleave = 1;
  Spine().backLine = 3;
  Driver().ClearPageImageBuffers(true, true);
  Bytes back(3 * 5 + 2);  // five lines and a tail that is no line
  for (size_t i = 0; i < back.size(); ++i) back[i] = static_cast<uint8_t>(i);
  CLargeBuffer& kept = Members().m_pPageBackImageBuffer->Buffer();
  kept.Write(back.data(), static_cast<uint32_t>(back.size()));
  kept.SetPointer(0, nullptr, 0);
  State().m_Replay[1].Pending = true;
  State().m_Replay[1].BytesPerLine = 3;
  State().m_bFrontSide = false;
  Driver().ScanQueue().SetLimit(SDKMaxByteQueueC::kNoLimit);  // no consumer takes the page here
  EXPECT_EQ(ThrownCode([&] { Driver().ScanReadDataBody(0); }), ZIZ_ERR_ENDZONE);
  const auto items = Queued();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(Content(SDKMsgAsData(items[0].get())), Bytes(back.begin(), back.begin() + 15));
  EXPECT_FALSE(State().m_Replay[1].Pending);
  EXPECT_TRUE(Operations().empty());  // nothing read from the device
}

// ---- No paper, cancel, patch code ----

TEST_F(ScanSpine, ASecondNoPaperWithinTheNoPageTimerEndsTheBatchWithoutWaiting) {
  Driver().StopTimer();
  SleepLogClock clock;
  platform::ScopedClock scoped(clock);
  Spine().panel = true;
  Set("ManualFeedEx", 2);
  EXPECT_EQ(ThrownCode([&] { Driver().ScanErrProc(3, ZIZ_ERR_NOPAGE); }), ZIZ_ERR_NOPAGE);
  EXPECT_EQ(Spine().waits, 1);  // the user pressed stop at the panel
  EXPECT_EQ(ThrownCode([&] { Driver().ScanErrProc(3, ZIZ_ERR_NOPAGE); }), ZIZ_ERR_NOPAGE);
  EXPECT_EQ(Spine().waits, 1);
  // Once the timer ran out the panel is asked again.
  clock.Advance(Members().m_NoPageTimer.m_TimeoutMs + 1);
  EXPECT_EQ(ThrownCode([&] { Driver().ScanErrProc(3, ZIZ_ERR_NOPAGE); }), ZIZ_ERR_NOPAGE);
  EXPECT_EQ(Spine().waits, 2);
  // A sheet fed at the panel scans again.
  Members().m_NoPageTimer.m_Armed = false;
  Spine().waitAnswer = 0x10000;
  EXPECT_EQ(Driver().ScanErrProc(3, ZIZ_ERR_NOPAGE), 2);
}

TEST_F(ScanSpine, ErrorsOtherThanNoPaperAreNotRetried) {
  struct Case {
    int32_t code;
    int32_t thrown;
  };
  for (const Case c : {Case{-4701, ZIZ_ERR_CANCEL}, Case{kErrPaperJam, kErrPaperJam}, Case{ZIZ_ERR_NOPAGE, ZIZ_ERR_NOPAGE}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ThrownCode([&] { Driver().ScanErrProc(3, c.code); }), c.thrown);
  }
  EXPECT_EQ(Spine().waits, 0);  // no manual feeding: no wait
}

TEST_F(ScanSpine, CancelEndsWithCancelAndLeavesNoCallbackMarkedBusy) {
  Script<void(int32_t, int32_t, int32_t)>("ScriptSheets")(0, 0, 0);
  EXPECT_EQ(ThrownCode([&] { Driver().ScanCancel(0); }), ZIZ_ERR_CANCEL);
  EXPECT_FALSE(Driver().IsScanCallbackBusy());
  const std::vector<uint8_t> ops = Operations();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), kObjectPosition), 1);  // the sheet is put out
}

TEST_F(ScanSpine, StopWithScanAheadSendsStopBatchAndOnlyOutsideTheBatchFinish) {
  constexpr uint8_t kStopBatch = 0xD8;
  SetTraceLogMode(kTraceLogReopen);
  State().m_bScanBatchFinish = true;
  Driver().SetScanStop();
  // The finishing batch is not stopped again.
  EXPECT_EQ(TraceLines("Set SetScanStop is skipped because m_bScanBatchFinish").size(), 1u);
  EXPECT_TRUE(TraceLines("Set SetScanStop End").empty());
  State().m_bScanBatchFinish = false;
  State().m_bScanAhead = true;
  EXPECT_NO_THROW(Driver().ScanStop(0));
  EXPECT_TRUE(Driver().IsScanStopRequested());
  EXPECT_TRUE(State().m_bStopIssued.load());
  const std::vector<uint8_t> ops = Operations();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), kStopBatch), 1);
  EXPECT_FALSE(Driver().IsScanCallbackBusy());
}

TEST_F(ScanSpine, APatchCodeSheetEndsTheBatchOrTheWindowInTwainMode) {
  for (const bool twain : {false, true}) {
    SCOPED_TRACE(twain);
    if (twain) Driver().EnterTwainMode();
    State().m_PatchCode = true;
    EXPECT_EQ(ThrownCode([&] { Driver().PatchCodeBatchPartitionProc(); }),
              twain ? ZIZ_ERR_ENDZONE : ZIZ_ERR_BATCHSEP);
    EXPECT_TRUE(State().m_bReSamplingNotErase);  // the device keeps its sheet over the batch end
    std::vector<int32_t> tags;
    for (const auto& item : Queued()) {
      if (const SDKMsgTagLongC* tag = SDKMsgAsTagLong(item.get())) tags.push_back(tag->GetTag());
    }
    EXPECT_THAT(tags, ElementsAreArray({2099, 1448, int32_t(ISIS_TAG_DETECT_JOB_SEP)}));
  }
  State().m_PatchCode = false;
  EXPECT_NO_THROW(Driver().PatchCodeBatchPartitionProc());
  EXPECT_FALSE(State().m_bReSamplingNotErase);
}

}  // namespace
