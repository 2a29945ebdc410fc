// Hardware size detection against the simulated M-470: the polls, the document's rectangle with
// the user's margin, and the checks against the window the page was scanned with. The device
// reports in the unit the driver's MODE SELECT told it: here 300 an inch, half its basic resolution,
// so a detection that took the vendor page's 600 would read every sheet twice its size. The
// simulator is scripted in its basic resolution (1/600 inch).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "driver/scan/SizeDetect.h"
#include "platform/time/Clock.h"
#include "tests/driver/CommandTestSupport.h"

namespace {

using m470test::ThrownCode;

TEST(SizeDetectData, TheReadAndItsAnswerByteForByte) {
  // READ, data type 0x80, identification 101, 16 bytes.
  EXPECT_EQ(SizeDetectCdb(kSizeDetectReference),
            (std::array<uint8_t, 10>{0x28, 0x00, 0x80, 0x00, 0x00, 0x65, 0x00, 0x00, 0x10, 0x00}));
  const uint8_t data[kSizeDetectDataLength] = {0x00, 0x00, 0x03, 0xE8,  0x00, 0x00, 0x00, 0x00,
                                               0x00, 0x00, 0x12, 0x5C,  0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(ParseSizeDetectData(data), (SizeAreaC{1000, 0, 4700, -1}));
}

class SizeDetectTest : public cmdtest::CommandTest {
 protected:
  SizeDetectTest() {
    // The common class sends its commands to the device itself.
    Connect(m_Common);
    m_Common.NewDriver();
    for (int32_t k = 0; k < m_Common.GetTagCount(); ++k) m_Common.GetTagEntry(k).m_Tag->InitValues();
    // The common class tells the device its X resolution as the unit.
    D().FindTagByName("XResolution")->SetRat(0, SDKRatC(300));
    D().ModeSelect();
    EXPECT_EQ(M().m_BaseUnit, 300);
    Sim().ClearReceived();
    // The window of the page: 10 x 14 inches at 300 dpi (3000 x 4200 pixels).
    SentWindowC& window = M().m_ScanSetup.m_LastWindow;
    window.XResolution = 300;
    window.YResolution = 300;
    window.Width = 12000;
    window.Length = 16800;
  }

  // SizeDetect on a thread of its own while this one moves virtual time on; the code it threw.
  int32_t Detect(DetectedSizeC* out = nullptr) {
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    std::atomic<bool> done{false};
    int32_t code = 0;
    const uint64_t start = clock.NowMs();
    std::thread detection([&] {
      code = ThrownCode([&] {
        DetectedSizeC result = D().SizeDetect(true);
        if (out) *out = result;
      });
      done = true;
    });
    while (!done.load()) {
      if (clock.AwaitWaiters(1, 20)) clock.Advance(OxaDriverC::kSizeDetectPollMs);
    }
    detection.join();
    m_Waited = clock.NowMs() - start;
    return code;
  }

  // The identifications of the size reads the device received, in order.
  std::vector<int> SizeReads() {
    std::vector<int> ids;
    for (const auto& cdb : Cdbs()) {
      if (cdb.at(0) == 0x28 && cdb.at(2) == 0x80) ids.push_back(cdb.at(4) * 256 + cdb.at(5));
    }
    return ids;
  }

  DetectedRectC Rect() { return M().m_DetectedRect[0]; }
  cmdtest::CommonDriver& D() { return m_Common; }
  DriverMembersC& M() { return *m_Common.Members(); }

  uint64_t m_Waited = 0;
  cmdtest::CommonDriver m_Common;
};

TEST_F(SizeDetectTest, TheDocumentIsPolledUntilMeasuredThenBoundedByTheReferenceArea) {
  m470sim::SizeResult result;
  // As the simulated connection answers both reads.
  result.detected = {1000, 0, 4700, 2300};
  result.reference = {1000, 0, 4700, 2300};
  result.pendingPolls = 3;
  ASSERT_TRUE(Sim().SetSizeResult(result));
  DetectedSizeC size;
  ASSERT_EQ(Detect(&size), 0);
  EXPECT_EQ(SizeReads(), (std::vector<int>{0, 0, 0, 0, 101}));
  EXPECT_EQ(m_Waited, 3 * 200u) << "a pause after each read that found no document";
  // No margin: the width (2350 in 1/300 inch) cut to the multiple of 12 below it.
  EXPECT_EQ(Rect().Left, 500);
  EXPECT_EQ(Rect().Top, 0);
  EXPECT_EQ(Rect().Right, 500 + 2340);
  EXPECT_EQ(Rect().Bottom, 1150);
  EXPECT_EQ(size.Valid, 1);
  EXPECT_EQ(size.UpperLeftX, SDKRatC(5, 3));
  EXPECT_EQ(size.Width, SDKRatC(2340, 300));
  EXPECT_EQ(size.Length, SDKRatC(1150, 300));
  EXPECT_EQ(size.ReferenceWidth, SDKRatC(2350, 300));
}

TEST(SizeDetectArea, TheMarginWidensTheDocumentWithinTheReferenceArea) {
  struct Case {
    const char* what;
    int64_t margin;
    SizeAreaC detected;
    SizeAreaC widened;
  };
  // In units of 1/300 inch (2 mm is 23 of them); the reference area is the device's window.
  const SizeAreaC reference{0, 0, 2552, 4200};
  const Case cases[] = {
      {"a sheet at the left edge starts at 0", 23, {10, 50, 2350, 1150}, {0, 27, 2388, 1196}},
      {"the right edge stops at the reference", 23, {500, 0, 2050, 1150}, {477, 0, 2064, 1196}},
      {"the bottom stops at the reference", 23, {0, 4000, 1200, 300}, {0, 3977, 1236, 223}},
      {"a width of 5 becomes 12", 0, {300, 0, 5, 1150}, {300, 0, 12, 1150}},
      {"a document below the reference keeps no length", 0, {0, 4300, 100, 100}, {0, 4300, 96, -100}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WidenWithinReference(c.detected, reference, c.margin), c.widened) << c.what;
  }
}

TEST_F(SizeDetectTest, AMarginAskedForIsNotKeptAndWidensNothing) {
  // The model offers no margin: Margin and Marginmm keep their disabled values.
  D().FindTagByName("Margin")->SetLong(0, 1);
  D().FindTagByName("Marginmm")->SetLong(0, 2);
  EXPECT_EQ(D().FindTagByName("Margin")->GetLong(0), 0);
  EXPECT_EQ(D().FindTagByName("Marginmm")->GetLong(0), 0);
  m470sim::SizeResult result;
  result.detected = {20, 100, 4700, 2300};
  ASSERT_TRUE(Sim().SetSizeResult(result));
  ASSERT_EQ(Detect(), 0);
  EXPECT_EQ(Rect().Left, 10);
  EXPECT_EQ(Rect().Top, 50);
  EXPECT_EQ(Rect().Right, 10 + 2340);
  EXPECT_EQ(Rect().Bottom, 50 + 1150);
}

TEST_F(SizeDetectTest, ADocumentNeverMeasuredIsTheWindowsOwnExtent) {
  m470sim::SizeResult result;
  result.pendingPolls = 1000;
  ASSERT_TRUE(Sim().SetSizeResult(result));
  ASSERT_EQ(Detect(), 0);
  const std::vector<int> reads = SizeReads();
  EXPECT_EQ(std::count(reads.begin(), reads.end(), 0), 200);
  EXPECT_EQ(m_Waited, 200 * 200u);
  // 3000 x 4200 pixels at 300 dpi in units of 1/300 inch; the reference area (2552) bounds the width.
  EXPECT_EQ(Rect().Right, 2544);
  EXPECT_EQ(Rect().Bottom, 4200);
}

TEST_F(SizeDetectTest, AWindowFinerThanTheDevicesUnitsStillGivesItsExtent) {
  // At 1200 dpi a device unit is four pixels: the window's extent is its pixels quartered, not 0.
  SentWindowC& window = M().m_ScanSetup.m_LastWindow;
  window.XResolution = 1200;
  window.YResolution = 1200;
  window.Width = 6000;
  window.Length = 6000;
  m470sim::SizeResult result;
  result.pendingPolls = 1000;
  ASSERT_TRUE(Sim().SetSizeResult(result));
  ASSERT_EQ(Detect(), 0);
  EXPECT_EQ(Rect().Right, 1500);
  EXPECT_EQ(Rect().Bottom, 1500);
}

TEST_F(SizeDetectTest, ADocumentOutsideTheWindowIsRefused) {
  struct Case {
    const char* what;
    m470sim::PaperArea detected;
  };
  const Case cases[] = {
      {"right of the window", {4000, 0, 1000, 2300}},
      {"below the window and its slack", {0, 8000, 3000, 300}},
  };
  SentWindowC& window = M().m_ScanSetup.m_LastWindow;
  window.Width = 8000;   // 2000 pixels
  window.Length = 8000;  // 2000 pixels
  for (const Case& c : cases) {
    m470sim::SizeResult result;
    result.detected = c.detected;
    ASSERT_TRUE(Sim().SetSizeResult(result));
    EXPECT_EQ(Detect(), ZIZ_ERR_SOFTWARE) << c.what;
  }
}

TEST_F(SizeDetectTest, AnUnusableReportTakesTheDevicesWindow) {
  m470sim::SizeResult result;
  result.detected = {10, 10, -20, 300};
  ASSERT_TRUE(Sim().SetSizeResult(result));
  ASSERT_EQ(Detect(), 0);
  EXPECT_EQ(Rect().Left, 0);
  // The device's window, 5104 x 8400 at its basic resolution, in 1/300 inch.
  EXPECT_EQ(Rect().Right, 2544);
  EXPECT_EQ(Rect().Bottom, 4200);
}

TEST_F(SizeDetectTest, TheMarginsAndTheSidesRecordFollowTheDetection) {
  D().FindTagByName("TagAutoSize")->SetLong(0, 1);
  m470sim::SizeResult result;
  result.detected = {600, 0, 3000, 1200};
  result.margins = {60, 120, 180, 240};
  ASSERT_TRUE(Sim().SetSizeResult(result));
  DetectedSizeRecord record;
  {
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    record = D().SizeDetectToRect(300, 200);
  }
  EXPECT_EQ(SizeReads(), (std::vector<int>{0, 101, 1}));
  EXPECT_EQ(record.X, 300);        // where the document lies: an inch in, at the top
  EXPECT_EQ(record.Y, 0);
  EXPECT_EQ(record.Width, 1500);   // 5 inches at 300 dpi
  EXPECT_EQ(record.Length, 400);   // 2 inches at 200 dpi
  EXPECT_TRUE(record.IsValid());
  EXPECT_EQ(M().m_PageState[0].Size.Width, 1500);
  EXPECT_EQ(M().m_LastDetectedSize.Valid, 1);
  const HardPaperSizeC& margins = M().m_HardPaperSizeDetect;
  EXPECT_EQ(margins.X, SDKRatC(1, 10));
  EXPECT_EQ(margins.Y, SDKRatC(1, 5));
  EXPECT_EQ(margins.Width, SDKRatC(3, 10));
  EXPECT_EQ(margins.Length, SDKRatC(2, 5));
}

TEST_F(SizeDetectTest, AReadOfAPageOfUnknownSizeTakesWholeLinesOfTheWidthTheDeviceMeasured) {
  D().FindTagByName("TagAutoSize")->SetLong(0, 1);
  ASSERT_NO_THROW(D().FindTagByName("XResolution")->SetRat(0, SDKRatC(300)));
  ASSERT_EQ(static_cast<long>(D().FindTagByName("XResolution")->GetRat(0)), 300);
  m470sim::SizeResult result;
  result.detected = {600, 0, 3000, 1200};  // five inches wide: 1500 pixels at 300 dpi
  result.margins = {60, 120, 180, 240};    // the sheet's margins, which are no width
  ASSERT_TRUE(Sim().SetSizeResult(result));
  Sim().GetDevice().LoadSheet({.front = {}, .back = {}});  // a sheet in the tray to feed
  Sim().ClearReceived();
  M().m_Spine.m_bFrontSide = true;
  M().m_Spine.m_SideRead[0] = SideReadRecordC{};
  uint32_t count = 0;
  {
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    count = D().AdjustTransferCount(10000);
  }
  // Six lines of 1500 rounded to whole words; the request reaches four bytes past them.
  EXPECT_EQ(count, 9004u);
  EXPECT_EQ(SizeReads(), (std::vector<int>{0, 101, 1}));
  const std::vector<uint8_t> ops = Opcodes();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.front(), 0x31) << "the sheet is fed before it is measured";
  EXPECT_EQ(M().m_LastDetectedSize.Width, SDKRatC(5));
  // Once a piece count is known, later pieces round to whole lines without measuring again.
  M().m_Spine.m_SideRead[0].PieceCount = 3;
  Sim().ClearReceived();
  EXPECT_EQ(D().AdjustTransferCount(4000), 3000u);
  EXPECT_TRUE(SizeReads().empty());
}

TEST_F(SizeDetectTest, AnAreaGivenByTheCallerIsKeptPerSide) {
  const int32_t area[4] = {300, 600, 900, 1200};
  D().SetDetectedArea(-1, area, 300);
  EXPECT_EQ(M().m_FoldedDetectedSize[0].Width, SDKRatC(3));
  EXPECT_EQ(M().m_FoldedDetectedSize[0].Valid, 1);
  EXPECT_EQ(M().m_FoldedDetectedSize[1].Valid, 0);
  D().SetDetectedArea(2, area, 600);
  EXPECT_EQ(M().m_FoldedDetectedSize[1].UpperLeftY, SDKRatC(1));
  D().SetDetectedArea(1, nullptr, 0);
  EXPECT_EQ(M().m_FoldedDetectedSize[0].Valid, 0);
  EXPECT_EQ(ThrownCode([&] { D().SetDetectedArea(1, area, 0); }), -4463);
}

}  // namespace
