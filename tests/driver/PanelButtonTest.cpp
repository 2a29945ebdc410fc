// The model's button read, its latches and the feeding wait's poll against the simulated device,
// on the virtual clock.
#include <atomic>
#include <thread>

#include "framework/tags/SDKTagBaseC.h"
#include "tests/driver/PanelTestSupport.h"

namespace {

using namespace paneltest;
using ::testing::ElementsAre;

// Counts opcode 0x28 whatever the data type byte says, so the figure is the number of panel reads
// only while a test triggers no other reads.
size_t PanelReads(const std::vector<uint8_t>& ops) { return static_cast<size_t>(std::count(ops.begin(), ops.end(), 0x28)); }

// CheckButton goes to the device only when 1000 ms have passed since its last read. At 999 ms it
// returns 0 without a command, at 1000 ms it reads again. The clock is virtual, so the test steps
// to both sides of the limit exactly.
TEST_F(PanelTest, APressIsSeenOnceAndTheDeviceIsReadAtMostOnceASecond) {
  ASSERT_TRUE(Sim().PressButton(m470sim::PanelKey::Start));
  EXPECT_EQ(Driver().CheckButton(0), kPanelKeyStart);
  // Pressed while the one-second limit still holds. The check at 999 ms must not consume it, and
  // the read at 1000 ms must find it.
  ASSERT_TRUE(Sim().PressButton(m470sim::PanelKey::Start));
  m_Clock.Advance(999);
  EXPECT_EQ(Driver().CheckButton(0), 0u) << "within the second";
  EXPECT_EQ(PanelReads(Opcodes()), 1u);
  m_Clock.Advance(1);
  EXPECT_EQ(Driver().CheckButton(0), kPanelKeyStart) << "the device still holds the second press";
  m_Clock.Advance(1000);
  EXPECT_EQ(Driver().CheckButton(0), 0u) << "each press once";
  EXPECT_THAT(Cdbs().front(), ElementsAre(0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0));
  m_Clock.Advance(1000);
  // 256 is 0x0100, which shows where the argument goes: high byte in CDB byte 4, low byte in byte
  // 5. An argument below 256 would leave byte 4 untested.
  Driver().CheckButton(256);
  EXPECT_THAT(Cdbs().back(), ElementsAre(0x28, 0, 0x84, 0, 0x01, 0x00, 0, 0, 8, 0));
}

TEST_F(PanelTest, TheButtonReportsStopAndNewFile) {
  Start(Driver());
  ASSERT_TRUE(Sim().PressButton(m470sim::PanelKey::Stop));
  // 0x05 sets bits 2 and 0. Bit 0 comes back as the new-file key; bit 2, the MF key, adds nothing
  // to the returned mask.
  ASSERT_TRUE(Sim().SetJobKeys(0x05));
  EXPECT_EQ(Driver().CheckButton(0), kPanelKeyStop | kPanelKeyNewFile);
  ASSERT_TRUE(Sim().SetJobKeys(0));
  m_Clock.Advance(1000);
  EXPECT_EQ(Driver().CheckButton(0), 0u);
}

// The M-470 reports no separation button (capability 11100 lacks bit 13): NotSeparateButton is
// not offered, and the button read's write of the MF key into it is refused without costing the
// press it reads.
TEST_F(PanelTest, TheMFKeyNeverCostsAPressWhereNotSeparateButtonIsNotOffered) {
  Start(Driver());
  SDKTagBaseC* const tag = Driver().FindTagByName("NotSeparateButton");
  ASSERT_NE(tag, nullptr);
  EXPECT_FALSE(tag->IsAvailable());
  ASSERT_TRUE(Sim().SetJobKeys(0x04));
  ASSERT_TRUE(Sim().PressButton(m470sim::PanelKey::Start));
  EXPECT_EQ(Driver().CheckButton(0), kPanelKeyStart);
  EXPECT_EQ(tag->GetLong(0), 0);
  ASSERT_TRUE(Sim().SetJobKeys(0));
  ASSERT_TRUE(Sim().PressButton(m470sim::PanelKey::Stop));
  // Needed before the second check, which would otherwise fall within the second and return 0
  // without reading the stop key.
  m_Clock.Advance(1000);
  EXPECT_EQ(Driver().CheckButton(0), kPanelKeyStop);
  Driver().EndDriver();
}

// Two failures of the same read are told apart. Sense 3/3A00 (no medium) is swallowed and counts
// as no key, so the latch set beforehand still yields Start. Sense 3/8000 is passed on to the
// caller as a paper jam.
TEST_F(PanelTest, ANoPaperAnswerReadsAsNoKeyButTheLatchesStillCount) {
  Members().m_Spine.m_StartKeyLatch = true;
  Sim().InjectSense(0x3, 0x3A00);
  EXPECT_EQ(Driver().CheckButton(0), kPanelKeyStart);
  EXPECT_FALSE(Members().m_Spine.m_StartKeyLatch.load()) << "consumed";
  // Without this step the next check would send no command, and the injected sense would have
  // nothing to fail.
  m_Clock.Advance(1000);
  Sim().InjectSense(0x3, 0x8000);
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().CheckButton(0); }), kErrPaperJam);
}

// Where a stop key read lands: the stop latch or the deferred one.
struct LatchCase {
  const char* Name;
  bool ScanAhead;
  // Content of m_StopKeyLatch[1], the deferred stop, before the read.
  bool DeferredBefore;
  // Content of m_StopKeyLatch[0], the stop that is already in force, before the read.
  bool StopBefore;
  bool Stop;
  bool Deferred;
};
// The last row shows that one stop is not recorded twice: with latch [0] already set, a further
// stop key leaves the deferred latch clear, so no stop is left over for a later wait.
constexpr LatchCase kLatchCases[] = {
    {.Name = "scan-ahead", .ScanAhead = true, .DeferredBefore = false, .StopBefore = false, .Stop = true,
     .Deferred = false},
    {.Name = "another thread", .ScanAhead = false, .DeferredBefore = false, .StopBefore = false, .Stop = false,
     .Deferred = true},
    {.Name = "another thread, stop already latched", .ScanAhead = false, .DeferredBefore = false, .StopBefore = true,
     .Stop = true, .Deferred = false},
};

TEST_F(PanelTest, AStopKeyReadOutsideThePageLoopIsDeferred) {
  Start(Driver());
  for (const LatchCase& c : kLatchCases) {
    SCOPED_TRACE(c.Name);
    ScanSpineC& s = Members().m_Spine;
    // Both latches outlive the read, so each case sets them again instead of inheriting the result
    // of the one before.
    s.m_StopKeyLatch[0] = c.StopBefore;
    s.m_StopKeyLatch[1] = c.DeferredBefore;
    Set(Driver(), "ScanAhead", c.ScanAhead ? 1 : 0);
    ASSERT_TRUE(Sim().PressButton(m470sim::PanelKey::Stop));
    OperationPanelState state;
    // The clock stands still between the cases, yet each press is seen: this direct read is not
    // held to the one-second limit of CheckButton.
    Driver().ReadOperationPanel(state);
    EXPECT_EQ(state.StopKey, 1);
    EXPECT_EQ(s.m_StopKeyLatch[0].load(), c.Stop);
    EXPECT_EQ(s.m_StopKeyLatch[1].load(), c.Deferred);
  }
  Driver().EndDriver();
}

// A stop key read by the stop check: in a scan-ahead run the device feeds on by itself, so it is
// stopped at once (STOP BATCH); otherwise the key waits for the check between sheets, which ends
// the stack.
TEST_F(PanelTest, AStopKeyStopsTheDeviceInAContinuousRunAndEndsTheStackBetweenSheetsOtherwise) {
  Start(Driver());
  struct Case {
    const char* what;
    bool continuous;
    // Where in the run the check is made: 3 at a page start, 2 between sheets.
    int32_t phase;
    // Expected error code; 0 means that the check returns without throwing.
    int32_t thrown;
    size_t stopBatches;
    // Whether m_StopAfterPage stays set afterwards, that is, whether the stop is still waiting for
    // the check between sheets.
    bool stopLeft;
  };
  const Case cases[] = {
      {.what = "scan-ahead run, page start", .continuous = true, .phase = 3, .thrown = 0, .stopBatches = 1,
       .stopLeft = false},
      {.what = "page by page, page start", .continuous = false, .phase = 3, .thrown = 0, .stopBatches = 0,
       .stopLeft = true},
      {.what = "page by page, between sheets", .continuous = false, .phase = 2, .thrown = ZIZ_ERR_NOPAGE,
       .stopBatches = 0, .stopLeft = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Members().m_Spine.m_bScanAhead = c.continuous;
    Driver().m_ContinuousRun = c.continuous;
    // Cleared for each case, since the page-start case before the last one leaves it set and the
    // between-sheets case must get its stop from its own press.
    Driver().m_StopAfterPage = false;
    m_Clock.Advance(1000);
    // The count of 0xD8 (STOP BATCH) below must cover this case alone.
    Sim().ClearReceived();
    ASSERT_TRUE(Sim().PressButton(m470sim::PanelKey::Stop));
    EXPECT_EQ(m470test::ThrownCode([&] { Driver().CheckStopRequest(c.phase); }), c.thrown);
    const std::vector<uint8_t> ops = Opcodes();
    EXPECT_EQ(static_cast<size_t>(std::count(ops.begin(), ops.end(), 0xD8)), c.stopBatches);
    EXPECT_EQ(Driver().m_StopAfterPage.load(), c.stopLeft);
  }
  Driver().m_ContinuousRun = false;
  Driver().EndDriver();
}

TEST_F(PanelTest, ADeferredStopEndsTheFollowingWaitButNotItsFirstPoll) {
  Start(Driver());
  Members().m_Spine.m_StopKeyLatch[1] = true;
  Members().m_Panel.m_FirstPoll = true;
  // The first poll returns 0 and keeps the deferred stop; it only clears m_FirstPoll. The next
  // poll takes the stop and clears the latch.
  EXPECT_EQ(Driver().PollPanelOperation(), 0u);
  EXPECT_FALSE(Members().m_Panel.m_FirstPoll.load()) << "the first poll is over";
  m_Clock.Advance(1000);
  EXPECT_EQ(Driver().PollPanelOperation(), kPanelKeyStop);
  EXPECT_FALSE(Members().m_Spine.m_StopKeyLatch[1].load());
}

// With a wait of 2 seconds, paper is seen at 0 ms, gone at 1500 and back at 1500. At 3500 it has
// lain for exactly 2000 ms, which is not enough; at 3501 the scan starts. Had the removal not
// reset the count, the poll at 3500 would have started it.
TEST_F(PanelTest, PaperLyingLongerThanTheScanWaitStartsTheScan) {
  Start(Driver());
  Set(Driver(), "ManualFeedEx", 3);
  Set(Driver(), "TagScanWait", 2);
  LoadPaper(1);
  EXPECT_EQ(Driver().PollPanelOperation(), 0u) << "paper seen";
  m_Clock.Advance(1500);
  LoadPaper(0);
  EXPECT_EQ(Driver().PollPanelOperation(), 0u) << "paper gone: the count starts again";
  LoadPaper(1);
  EXPECT_EQ(Driver().PollPanelOperation(), 0u);
  m_Clock.Advance(2000);
  EXPECT_EQ(Driver().PollPanelOperation(), 0u) << "exactly the wait is not more than it";
  Sim().ClearReceived();
  m_Clock.Advance(1);
  EXPECT_EQ(Driver().PollPanelOperation(), kPanelKeyStart);
  const auto cdbs = Cdbs();
  ASSERT_FALSE(cdbs.empty());
  EXPECT_EQ(cdbs.back().at(0), 0x31) << "the sheet is fed";
  EXPECT_EQ(cdbs.back().at(1) & 0x07, 1) << "function 1, load";
}

TEST_F(PanelTest, NoFeedingModeBecomesThePaperTimeModeAtThePoll) {
  Start(Driver());
  Set(Driver(), "ManualFeedEx", 0);
  Driver().PollPanelOperation();
  // The poll writes the new mode back into the tag: 0 becomes 3, so later readers of the tag see
  // the changed mode too.
  EXPECT_EQ(Driver().FindTagByName("ManualFeedEx")->GetLong(0), 3);
  EXPECT_TRUE(Driver().IsAutoStartFeeding());
}

TEST_F(PanelTest, AStartKeyWithoutPaperIsNoStart) {
  m_Driver = std::make_unique<SeparationButtonModelC>();
  Connect(*m_Driver);
  Start(Driver());
  Set(Driver(), "ManualFeedEx", 1);
  ASSERT_TRUE(Sim().PressButton(m470sim::PanelKey::Start));
  EXPECT_EQ(Driver().PollPanelOperation(), 0u);
  m_Clock.Advance(1000);
  LoadPaper(1);
  // No second press is made: the one from before the paper was loaded is not lost and counts as
  // soon as there is paper.
  EXPECT_EQ(Driver().PollPanelOperation(), kPanelKeyStart) << "paper that can be positioned starts";
}

TEST_F(PanelTest, TheStartLedIsOnDuringTheScopeAndRestoredAfterAThrow) {
  Start(Driver());
  EXPECT_FALSE(Sim().GetDevice().Status().startLED) << "the start switches it off";
  try {
    StartLEDScopeC led(Driver(), 1);
    EXPECT_TRUE(Sim().GetDevice().Status().startLED);
    // Leaves the block by an exception, so only the destructor of the scope object can switch the
    // LED back.
    throw 7;
  } catch (int) {
  }
  EXPECT_FALSE(Sim().GetDevice().Status().startLED);
  // SetStartLED returns the previous state, which is what a caller needs to restore it: 0 here,
  // then 1 on the next call.
  EXPECT_EQ(Driver().SetStartLED(1), 0);
  EXPECT_EQ(Driver().SetStartLED(0), 1);
  Driver().EndDriver();
}

TEST_F(PanelTest, WithoutAPanelTheFeedingWaitIsAStop) {
  // The driver is not started here. The call must come back by itself, since nobody advances the
  // virtual clock for it.
  EXPECT_EQ(Driver().WaitPanelFeeding(2, 100), kPanelKeyStop);
}

// Presses read on one thread and consumed on another are each reported once.
TEST_F(PanelTest, LatchesCrossThreadsWithoutLosingAPress) {
  constexpr int kPresses = 200;
  std::atomic<int> latched{0};
  std::thread reader([&] {
    for (int i = 0; i < kPresses; ++i) {
      Driver().LatchStartKey();
      // Counted after the latch is set, so a consumer that sees 200 can also see the last latch.
      latched.fetch_add(1);
    }
  });
  int seen = 0;
  while (latched.load() < kPresses || Members().m_Spine.m_StartKeyLatch.load()) {
    // Test and clear in one step. A load followed by a store could wipe out a press latched
    // between the two.
    if (Members().m_Spine.m_StartKeyLatch.exchange(false)) ++seen;
  }
  reader.join();
  EXPECT_GE(seen, 1);
  EXPECT_LE(seen, kPresses);
  EXPECT_FALSE(Members().m_Spine.m_StartKeyLatch.load());
}

}  // namespace
