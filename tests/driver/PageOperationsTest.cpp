// The common driver's page, window and image-parameter operations with its real tags: window
// counts, the heaviest image of a page, table copies, the end of a page side and the counters, and
// the device's deskew read (its command bytes to the device and a scripted answer).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "driver/caps/CapsTableM470.h"
#include "driver/core/OxaMsgPointerC.h"
#include "framework/caps/SDKFeatures.h"
#include "driver/scan/DeskewSizeDetect.h"
#include "driver/tags/TagNumbers.h"
#include "wire/Bytes.h"
#include "tests/driver/CommandTestSupport.h"
#include "tests/driver/PageParamsTestSupport.h"

namespace {

// The common class whose raw READs and WRITEs are answered by the test: the deskew page, DISCARD.
class ScriptedDriver final : public OxaDriverC {
 public:
  const SupportedDeviceEntry* GetSupportedDeviceList() const override { return cmdtest::ModelDeviceList(); }
  // The command bytes are noted before the scripted error is thrown, so a failed read still counts
  // in reads. The deskew error test relies on this: it expects one read after the throw and still
  // one after a call that must not read.
  void ExecRead(const uint8_t* cdb, uint8_t* buffer, uint32_t length) override {
    reads.emplace_back(cdb, cdb + 10);
    if (readError != 0) throw readError;
    // Copies no more than the reply holds. A request longer than that leaves the rest of the
    // caller's buffer as it was.
    std::memcpy(buffer, reply, std::min<uint32_t>(length, sizeof(reply)));
  }
  // Joins the six command bytes and the data into one entry, so a test can compare a whole write
  // at once. A DISCARD with one data byte becomes seven bytes, the last of them the side.
  void ExecWrite(const uint8_t* cdb, const uint8_t* buffer, uint32_t length) override {
    std::vector<uint8_t> bytes(cdb, cdb + 6);
    bytes.insert(bytes.end(), buffer, buffer + length);
    writes.push_back(bytes);
  }
  VendorInquiryInfo GetVendorInquiry(bool) override { return pagetest::TestVendorInquiry(); }
  // Tests change readMode to reach both ways of counting a two-sided sheet; see the cases of
  // CountersGrowPerSheetAndFeed.
  int32_t GetDuplexReadMode() override { return readMode; }

  uint8_t reply[kDeskewDataLength] = {};
  // Zero means that reads succeed. Another value is thrown as a plain int32_t and stays set for
  // later reads until the test changes it.
  int32_t readError = 0;
  int32_t readMode = 1;
  std::vector<std::vector<uint8_t>> reads;
  std::vector<std::vector<uint8_t>> writes;
};

// Tests set the driver's members directly through M(), run one operation and then look at the
// members, the scan queue and the recorded reads and writes.
class PageOperationsTest : public pagetest::ModelFixture<ScriptedDriver> {
 protected:
  // The items put into the scan queue so far: {tag, value} of each long tag (unwrapped from its
  // pointer item).
  std::vector<std::pair<int32_t, intptr_t>> Items() {
    std::vector<std::pair<int32_t, intptr_t>> items;
    SDKQueueC& queue = m_Driver.ScanQueue();
    // Taking the items out empties the queue, so a second call to Items() returns what was queued
    // since the first. Tests use this to show that a later step added nothing.
    while (!queue.IsEmpty()) {
      std::unique_ptr<SDKMsgC> item = queue.Get(0, nullptr, 0);
      if (!item) break;
      const SDKMsgC* inner = item.get();
      // The inner item still belongs to its pointer item. It may be used until the end of this
      // pass, when item is destroyed.
      if (const auto* pointer = dynamic_cast<const OxaMsgPointerC*>(inner)) inner = pointer->Item();
      // A deskew item is listed with its left top x in place of an address, which differs from run
      // to run. The expected list can then hold a plain number.
      if (const auto* deskew = dynamic_cast<const DeskewInfoMsgC*>(inner)) {
        items.emplace_back(TAG_VORN_DRIVER_POINTERTAG, deskew->Info()->leftTop.x);
      } else if (const auto* tag = SDKMsgAsTagLong(inner)) {
        items.emplace_back(tag->GetTag(), tag->GetValue());
      }
    }
    return items;
  }
};

using ItemList = std::vector<std::pair<int32_t, intptr_t>>;

TEST_F(PageOperationsTest, ReSamplingWindowTableIsReadOnlyWithinItsBounds) {
  // Entries 1 and 2 are set because the queries below land there: windows 1 and 0 on entry 1, and
  // window -1 on the entry after the front window.
  M().m_ReSamplingWindows[1] = 1;
  M().m_ReSamplingWindows[2] = 1;
  EXPECT_TRUE(m_Driver.IsReSamplingWindow(1));
  EXPECT_TRUE(m_Driver.IsReSamplingWindow(0));  // the current window, 0 read as 1
  EXPECT_TRUE(m_Driver.IsReSamplingWindow(-1));  // back window 1 after the front windows
  // The bytes past the table belong to other members: a window beyond it is never a re-sampling
  // window, whatever lies there.
  M().m_ReSamplingCounters[0] = 0x01010101;
  // Every byte of the counters is now 1. A lookup that ran past the table into them would find a
  // set entry and wrongly answer true.
  M().m_ReSamplingCounters[1] = 0x01010101;
  // The list goes past both ends. INT32_MIN is the hardest value: it has no positive counterpart
  // in 32 bits, so simply negating a back window's number would overflow.
  for (int32_t window : {50, 52, 53, 56, -60, 1000000, INT32_MIN, INT32_MAX}) {
    EXPECT_FALSE(m_Driver.IsReSamplingWindow(window)) << window;
  }
}

TEST_F(PageOperationsTest, WindowCountsShareAndLastSide) {
  Set("WindowCountFront", 2);
  Set("WindowCountBack", 1);
  // 7 / 2 rounds down to 3, and the other share below is 4, so the two together give the whole 7
  // and nothing is lost in rounding.
  EXPECT_EQ(m_Driver.DivideByWindowCount(7, true), 3);
  EXPECT_EQ(m_Driver.DivideByWindowCount(7, false), 4);
  EXPECT_EQ(m_Driver.DivideByWindowCount(0, true), 0);
  // A count of 1 would round down to 0 when divided by 2, but the share stays at 1. A count of 0
  // above stays 0.
  EXPECT_EQ(m_Driver.DivideByWindowCount(1, true), 1);
  EXPECT_TRUE(m_Driver.IsMultiWindowSelected());
  // With scan type 4 the windows of both sides count: 2 front + 1 back = 3. It also makes the back
  // the last side, which the IsLastSide checks below need.
  Set("ScanType", 4);
  m_Driver.CountActiveWindows();
  EXPECT_EQ(M().m_ActiveWindows, 3);
  M().m_ReadingBackSide = false;
  EXPECT_FALSE(m_Driver.IsLastSide());
  M().m_ReadingBackSide = true;
  EXPECT_TRUE(m_Driver.IsLastSide());
}

TEST_F(PageOperationsTest, CountersGrowPerSheetAndFeed) {
  struct Case {
    int32_t scanType, readMode;
    bool back;
    int32_t pages, feeds;
  };
  // A two-sided sheet must come to two pages and one feed in either read mode. In mode 1 one call
  // counts both pages and the feed. In mode 4 the front call adds one page and no feed, and the
  // back call adds one page and the feed: 1 + 1 = 2 pages, 0 + 1 = 1 feed.
  const Case cases[] = {
      {.scanType = 0, .readMode = 1, .back = false, .pages = 1, .feeds = 1},
      {.scanType = 4, .readMode = 1, .back = false, .pages = 2, .feeds = 1},
      {.scanType = 4, .readMode = 4, .back = false, .pages = 1, .feeds = 0},
      {.scanType = 4, .readMode = 4, .back = true, .pages = 1, .feeds = 1},
  };
  for (const Case& c : cases) {
    Set("ScanType", c.scanType);
    // Both counters restart at 0 for each case, so the expected numbers are what a single
    // CountPage call adds.
    Set("TagScannedPageCount", 0);
    Set("TagFeedCount", 0);
    m_Driver.readMode = c.readMode;
    M().m_ReadingBackSide = c.back;
    m_Driver.CountPage(true, true);
    EXPECT_EQ(Tag("TagScannedPageCount")->GetLong(0), c.pages) << c.scanType << "/" << c.readMode << "/" << c.back;
    EXPECT_EQ(Tag("TagFeedCount")->GetLong(0), c.feeds) << c.scanType << "/" << c.readMode << "/" << c.back;
  }
}

TEST_F(PageOperationsTest, JamlessFeedingReadsFeederErrorsAsNoPaper) {
  Set("FeederJamless", 0);
  EXPECT_EQ(m_Driver.FilterJamlessError(-4426), -4426);
  Set("FeederJamless", 1);
  for (int32_t code : {-4426, -4429, -4619, -4709, -4710}) EXPECT_EQ(m_Driver.FilterJamlessError(code), -4401);
  // A code outside the list above passes through unchanged even with jam-less feeding on.
  EXPECT_EQ(m_Driver.FilterJamlessError(-4400), -4400);
}

TEST_F(PageOperationsTest, ScanStateDefaultsAndFilterDefaults) {
  EXPECT_TRUE(m_Driver.ResetScanState());
  for (int32_t k = 0; k < DriverMembersC::kScanStateFlags; ++k) {
    // Flag 22 is the one gap in the run from 20 to 26. Flags 24 and 25 are on by default; the page
    // parameter tests clear them before they expect table copies in a page record.
    const bool on = k == 1 || k == 2 || k == 4 || k == 15 || (k >= 20 && k <= 26 && k != 22) || k == 30;
    EXPECT_EQ(M().m_ScanStateFlags[k], on ? 1 : 0) << k;
  }
  std::array<uint32_t, OxaDriverC::kFilterDefaultWords> record{};
  EXPECT_FALSE(m_Driver.GetFilterDefaults(record, 2));
  ASSERT_TRUE(m_Driver.GetFilterDefaults(record, 1));
  EXPECT_EQ(record[0], 8u);
  // The record is an array of 32-bit words, and word 7 holds the bits of a float. Comparing it as
  // an integer would not show 1.5.
  EXPECT_EQ(std::bit_cast<float>(record[7]), 1.5f);
  EXPECT_EQ(record[12], 64u);
  // With two tries left the first call answers false and the second true. The third shows that a
  // used-up counter keeps answering true and does not start again.
  M().m_RetryCounter = 2;
  EXPECT_FALSE(m_Driver.CountDownRetry());
  EXPECT_TRUE(m_Driver.CountDownRetry());
  EXPECT_TRUE(m_Driver.CountDownRetry());
}

TEST_F(PageOperationsTest, TableCopiesAreWholeAndFreed) {
  ShadingTableSet shading;
  // Entries must match the length of the arrays in the set, since a bare array pointer carries no
  // length. Here both are 4.
  shading.Entries = 4;
  shading.Value1 = 7;
  shading.Tables[3].reset(new uint16_t[4]{1, 2, 3, 4});
  std::unique_ptr<ShadingTableSet> copy = m_Driver.CopyShadingSet(&shading);
  ASSERT_TRUE(copy->Tables[3]);
  EXPECT_EQ(copy->Tables[3][3], 4);
  EXPECT_FALSE(copy->Tables[0]);
  EXPECT_EQ(copy->Value1, 7);
  // Freeing releases the tables but not the set itself, which copy still owns and which is read on
  // the next line.
  m_Driver.FreeShadingSet(copy.get());
  EXPECT_FALSE(copy->Tables[3]);
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver.FreeShadingSet(nullptr); }), -4523);
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver.FreeGammaSet(nullptr); }), -4523);
  GammaTableSet gamma;
  // A gamma set without tables gives no copy at all, so callers must expect a null result.
  EXPECT_EQ(m_Driver.CopyGammaSet(&gamma), nullptr);
}

TEST(MergeHeavyImages, DifferentDropOutsOnOneSideReadTheWholeColour) {
  HEAVY_IMAGE red{.valid = 1, .lBps = 1, .lSpp = 1, .dropOutFrontValid = 1, .lDropOutFront = 1};
  HEAVY_IMAGE green{.valid = 1, .lBps = 1, .lSpp = 1, .dropOutFrontValid = 1, .lDropOutFront = 2};
  HEAVY_IMAGE out;
  // Both images are one bit, but they drop different colours on the front. One bi-level pass
  // cannot serve both, so the merged image is read as 8 bits with 3 samples.
  MergeHeavyImages(red, green, out);
  EXPECT_EQ(out.lBps, 8);
  EXPECT_EQ(out.lSpp, 3);
  // Equal drop-outs do not conflict: the image stays at one bit and keeps its drop-out.
  MergeHeavyImages(red, red, out);
  EXPECT_EQ(out.lBps, 1);
  EXPECT_EQ(out.lDropOutFront, 1);
  HEAVY_IMAGE four{.valid = 1, .lBps = 1, .lSpp = 1, .dropOutBackValid = 1, .lDropOutBack = 4};
  MergeHeavyImages(four, HEAVY_IMAGE{}, out);
  EXPECT_EQ(out.lSpp, 3);  // a combination the device cannot do in one pass
  HEAVY_IMAGE back{.valid = 1, .lBps = 8, .lSpp = 1, .emphasisBackValid = 1, .lColorEmphasisBack = 3};
  // The front drop-out and the back emphasis belong to different sides, so both survive. The depth
  // is the larger of the two, max(1, 8) = 8, and one sample is enough.
  MergeHeavyImages(red, back, out);
  EXPECT_EQ(out.lBps, 8);
  EXPECT_EQ(out.lSpp, 1);
  EXPECT_EQ(out.lDropOutFront, 1);
  EXPECT_EQ(out.lColorEmphasisBack, 3);
}

TEST(MergeHeavyImages, AreasJoinAtTheHigherResolution) {
  HEAVY_IMAGE a{.valid = 1, .positionValid = 1, .lXpos = 100, .lYpos = 100, .lWidth = 200, .lHeight = 300,
                .lXResolution = 200, .lYResolution = 200, .ditherValid = 1, .lDither = 2};
  HEAVY_IMAGE b{.valid = 1, .positionValid = 1, .lXpos = 0, .lYpos = 600, .lWidth = 300, .lHeight = 300,
                .lXResolution = 300, .lYResolution = 300, .aeValid = 1, .AE_mode = 3};
  HEAVY_IMAGE out;
  // Image a is first scaled from 200 to 300 dpi, a factor of 1.5: x 150, y 150, width 300, height
  // 450. It then covers y 150 to 600, and b covers 600 to 900. The joined area is the box around
  // both.
  MergeHeavyImages(a, b, out);
  EXPECT_EQ(out.lXResolution, 300);
  EXPECT_EQ(out.positionValid, 1);
  EXPECT_EQ(out.lXpos, 0);
  EXPECT_EQ(out.lYpos, 150);
  EXPECT_EQ(out.lWidth, 450);     // 150 + 300 at 300 dpi
  EXPECT_EQ(out.lHeight, 750);    // 150 .. 900
  EXPECT_EQ(out.lDither, 2);
  EXPECT_EQ(out.AE_mode, 3);
  // out still holds the joined area from above, so this also shows that a merge of two empty
  // images overwrites an old result.
  MergeHeavyImages(HEAVY_IMAGE{}, HEAVY_IMAGE{}, out);
  EXPECT_EQ(out.positionValid, 0);
}

TEST_F(PageOperationsTest, HeavistImageOfEveryWindowPutsWindowBack) {
  HEAVY_IMAGE image;
  m_Driver.GetHeavistImageMulti(image);
  EXPECT_EQ(image.valid, 1);
  EXPECT_GT(image.lXResolution, 0);
  // Going through the windows moves the Window tag, and later code reads the settings of whichever
  // window is current. The tag must therefore be back at its starting value.
  EXPECT_EQ(Tag("Window")->GetLong(0), 0);
}

TEST_F(PageOperationsTest, DeskewReadSendsItsCommandAndQueuesTheCornersLessTheOffsets) {
  const int32_t words[10] = {110, 20, 2510, 25, 105, 3300, 2505, 3305, 1000, 2};
  // The device sends big-endian words. The first pair is the left top corner, the fourth the right
  // bottom one and the last pair the slant vector.
  for (int k = 0; k < 10; ++k) wire::StoreBE32(m_Driver.reply + 4 * k, static_cast<uint32_t>(words[k]));
  M().m_DeskewOffsetX = 10;
  M().m_DeskewOffsetY = 20;
  EXPECT_TRUE(m_Driver.ImageRotDeskewProccess(true));
  ASSERT_EQ(m_Driver.reads.size(), 1u);
  // This is a READ(10) command. Its length bytes 0x00 0x00 0x28 ask for 40 bytes, which is ten
  // words of four bytes.
  EXPECT_EQ(m_Driver.reads[0], (std::vector<uint8_t>{0x28, 0x00, 0x80, 0x00, 0x00, 0x64, 0x00, 0x00, 0x28, 0x00}));
  const DESKEW_INFO& front = M().m_DeskewInfo[0];
  EXPECT_EQ(front.isPrecise, 1);
  // The offsets are taken from the corners: 110 - 10 = 100, 20 - 20 = 0 and 3305 - 20 = 3285. The
  // slant vector is a direction, not a position, and stays 1000, 2.
  EXPECT_EQ(front.leftTop.x, 100);
  EXPECT_EQ(front.leftTop.y, 0);
  EXPECT_EQ(front.rightBottom.y, 3285);
  EXPECT_EQ(front.slantVector.x, 1000);
  EXPECT_EQ(front.slantVector.y, 2);
  EXPECT_EQ(Items(), (ItemList{{TAG_VORN_DRIVER_POINTERTAG, 100}}));
  // A valid record is not read again.
  EXPECT_TRUE(m_Driver.ImageRotDeskewProccess(false));
  EXPECT_EQ(m_Driver.reads.size(), 1u);
  EXPECT_TRUE(Items().empty());
}

TEST_F(PageOperationsTest, DeskewReadErrorIsTracedAndPassedOn) {
  m_Driver.readError = -4431;
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver.ImageRotDeskewProccess(true); }), -4431);
  // The record stays invalid after a failed read, so no later step takes its corners for measured
  // ones.
  EXPECT_EQ(M().m_DeskewInfo[0].isPrecise, 0);
  EXPECT_TRUE(Items().empty());
  // The scripted error is still set, so a read would throw again. The call returns true and the
  // count stays at the one failed read: without device deskew nothing is sent.
  M().m_DeskewByDevice = 0;
  EXPECT_TRUE(m_Driver.ImageRotDeskewProccess(true));
  EXPECT_EQ(m_Driver.reads.size(), 1u);
}

TEST_F(PageOperationsTest, FinishPageSideWithoutTagsDoesNothing) {
  // Set to values that finishing a side would clear, so that a reset made by mistake would show.
  M().m_PageStart = 1;
  M().m_BlankSkip[0].Done = 1;
  m_Driver.FinishPageSide(false);
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(M().m_PageStart, 1);
  EXPECT_EQ(M().m_BlankSkip[0].Done, 1);
  EXPECT_TRUE(m_Driver.reads.empty());
}

TEST_F(PageOperationsTest, FinishPageSideEndsTheFrontOfAOneSidedPage) {
  M().m_DeskewByDevice = 0;
  M().m_PageStart = 1;
  M().m_BlankSkip[0].Done = 1;
  M().m_PageState[0].Size = {.X = 1, .Y = 2, .Width = 3, .Length = 4, .XResolution = 300, .YResolution = 300,
                             .Valid = 1, .Extended = 0};
  M().m_DeskewInfo[0].isPrecise = 1;
  m_Driver.FinishPageSide(true);
  // The value of the last-side item is the side: 0 here for the front, 1 in the test that finishes
  // the back.
  EXPECT_EQ(Items(), (ItemList{{TAG_LAST_PAGE_SIDE, 0}}));
  // From here on the state of the finished page must be gone, or the next page would take over its
  // corners, blank test result and size.
  EXPECT_EQ(M().m_DeskewInfo[0].isPrecise, 0);
  EXPECT_EQ(M().m_PageStart, 0);
  EXPECT_EQ(M().m_BlankSkip[0].Done, 0);
  EXPECT_EQ(M().m_PageState[0].Size.Valid, 0);
  EXPECT_TRUE(m_Driver.writes.empty());
}

TEST_F(PageOperationsTest, FinishPageSideMirrorsTheDetectedSizeWithAutomaticSize) {
  M().m_DeskewByDevice = 0;
  M().m_AutoSizeOptionSupported = 1;
  Set("TagAutoSize", 1);
  Set("TagAutoSizeOption", 1);
  {
    // The busy scope covers the resolution change and ends with this block, before the side is
    // finished.
    SDKTagBusyScopeC busy(&m_Driver);
    Tag("XResolution")->SetRat(0, SDKRatC(300));
  }
  M().m_PageState[0].Size = {.X = 100, .Y = 2, .Width = 2000, .Length = 4, .XResolution = 300, .YResolution = 300,
                             .Valid = 1, .Extended = 0};
  M().m_ReSamplingRequest = 0;
  M().m_ScannerState = 0xFFFF;
  m_Driver.FinishPageSide(true);
  EXPECT_EQ(M().m_PageState[1].Size.Valid, 1);
  // The back sees the sheet mirrored. The front area ends at 100 + 2000 = 2100, so within 2552 the
  // back's area starts at 452.
  EXPECT_EQ(M().m_PageState[1].Size.X, 2552 - 2000 - 100);
  // The front's size stays valid here, while the plain one-sided case above clears it.
  EXPECT_EQ(M().m_PageState[0].Size.Valid, 1);
}

TEST_F(PageOperationsTest, FinishPageSideQueuesTheRecognisedAngleAndResetsTheDirection) {
  M().m_DeskewByDevice = 0;
  Set("RecognizeDirection", 1);
  M().m_Direction = {.Valid = 1, .Recognised = 1, .Angle = 270};
  M().m_ReadingBackSide = true;
  m_Driver.FinishPageSide(true);
  // The angle is queued as a code and not in degrees: 270 becomes 4. It follows the item for the
  // last side.
  EXPECT_EQ(Items(), (ItemList{{TAG_LAST_PAGE_SIDE, 1}, {TAG_RECOGNIZED_ANGLE, 4}}));
  EXPECT_EQ(M().m_Direction.Recognised, 0);
  EXPECT_EQ(M().m_Direction.Valid, 0);
}

TEST_F(PageOperationsTest, FinishPageSideOfAKeptPageEndsBothSidesAndAsksForTheNextSheet) {
  M().m_DeskewByDevice = 0;
  Set("TagDeleteHole", 1);
  M().m_SizePass = 1;
  M().m_SideDone = 1;
  M().m_TwoSidedProcessing = 1;
  M().m_ReSampling = {.m_Value = 1, .m_Active = true, .m_FullReread = true};
  M().m_ReSamplingRequest = 1;
  // All of the low 16 bits start set, so the check of 0xB21 below (bits 0, 5, 8, 9 and 11) can
  // show that they were cleared.
  M().m_ScannerState = 0xFFFF;
  m_Driver.FinishPageSide(true);
  // DISCARD of the front, then of the back.
  ASSERT_EQ(m_Driver.writes.size(), 2u);
  EXPECT_EQ(m_Driver.writes[0], (std::vector<uint8_t>{0xC4, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(m_Driver.writes[1], (std::vector<uint8_t>{0xC4, 0, 0, 0, 1, 0, 1}));
  EXPECT_FALSE(M().m_ReSampling.IsFull());
  EXPECT_EQ(M().m_ScannerState & 0xB21u, 0u);
  EXPECT_EQ(M().m_SizePass, 0);
}

TEST_F(PageOperationsTest, FinishPageSideMarksTheSidesOfPageProcessing) {
  M().m_DeskewByDevice = 0;
  M().m_PageProcessingRequest = 1;
  m_Driver.FinishPageSide(true);
  EXPECT_TRUE(M().m_PageProcessingSides.IsFront());
  EXPECT_FALSE(M().m_PageProcessingSides.IsBack());
  // Without this reset the front mark of the first call would remain, and the check for both sides
  // would not show that the second call set them both.
  M().m_PageProcessingSides.Reset();
  M().m_TwoSidedProcessing = 1;
  m_Driver.FinishPageSide(true);
  EXPECT_TRUE(M().m_PageProcessingSides.Both());
}

}  // namespace
