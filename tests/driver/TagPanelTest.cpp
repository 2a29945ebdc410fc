// The panel, button, counter and status tags of a started driver against the simulated M-470: what
// the device's panel, service data and feeder answer, and the scan panel the recording panel
// library shows.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/tags/SDKTagBaseC.h"
#include "tests/driver/PanelTestSupport.h"
#include "wire/ServiceDataPage.h"

namespace {

using namespace paneltest;

// Runs each test on a driver that is started first and ended afterwards. The tests change the
// device or the driver's members behind the tags' back, through the simulator, the driver's own
// calls or the latches, then read tags by name and compare. Order matters throughout, as some
// reads use up what they report.
class TagPanel : public PanelTest {
 protected:
  void SetUp() override { Start(Driver()); }
  void TearDown() override { Driver().EndDriver(); }
  // A wrong name is recorded as a failure that shows the name. ASSERT_NE cannot be used here,
  // because it returns without a value, so the null pointer still goes back to the caller.
  SDKTagBaseC* Tag(const char* name) {
    SDKTagBaseC* const tag = Driver().FindTagByName(name);
    EXPECT_NE(tag, nullptr) << name;
    return tag;
  }
  int32_t Read(const char* name) { return Tag(name)->GetLong(0); }
  // The device's counters page as a service program leaves it.
  void SeedTotalCounter(uint32_t count) {
    wire::ServiceDataPage page;
    page.Set(wire::ServiceField::PaperSupply, count);
    // Bytes 6 to 8 hold the transfer length, high byte first: 0x000080 is the 128 bytes passed
    // below, so the two must change together.
    const uint8_t send[10] = {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
    Driver().ExecWrite(send, page.Bytes().data(), 128);
  }
};

TEST_F(TagPanel, AStartPressReadsOnce) {
  ASSERT_TRUE(Sim().PressButton(m470sim::PanelKey::Start));
  EXPECT_EQ(Read("ScannerButton"), 1);
  m_Clock.Advance(1000);
  EXPECT_EQ(Read("ScannerButton"), 0);
  EXPECT_FALSE(Members().m_Spine.m_StartKeyLatch.load());
}

TEST_F(TagPanel, LatchedStartAndStopReadThreeOnceThenTheDeviceIsAsked) {
  // Both latches are set directly, without a press on the device; one read reports them together
  // as 3 and clears both.
  Members().m_Spine.m_StartKeyLatch = true;
  Members().m_Spine.m_StopKeyLatch[0] = true;
  EXPECT_EQ(Read("ScannerButton"), 3);
  EXPECT_FALSE(Members().m_Spine.m_StartKeyLatch.load());
  EXPECT_FALSE(Members().m_Spine.m_StopKeyLatch[0].load());
  m_Clock.Advance(1000);
  // Forgets the commands received so far, so a 0x28 found below can only come from the second
  // read.
  Sim().ClearReceived();
  EXPECT_EQ(Read("ScannerButton"), 0);
  const std::vector<uint8_t> ops = Opcodes();
  EXPECT_NE(std::count(ops.begin(), ops.end(), 0x28), 0) << "the next read asks the device";
}

TEST_F(TagPanel, TheTotalCounterIsTheServiceDataCounter) {
  SeedTotalCounter(4321);
  EXPECT_EQ(Read("ScannerTotalCounter"), 4321);
  Driver().HookWriteScannerCounter(Tag("ScannerTotalCounter"), 17);
  EXPECT_EQ(Read("ScannerTotalCounter"), 17);
  // A device that does not answer: 0, not an error.
  Sim().InjectSense(0x4, 0x4400);
  // The injected sense spoils one command only: this read gives 0, and the next gives 17 again, so
  // the failure did not overwrite the counter.
  EXPECT_EQ(Read("ScannerTotalCounter"), 0);
  EXPECT_EQ(Read("ScannerTotalCounter"), 17);
}

TEST_F(TagPanel, TheTotalCounterOfADriverWithoutDeviceReadsZero) {
  // A second driver, separate from the fixture's and never started; its number reads 0 and its
  // text reads empty rather than null.
  BrskDriverC unconnected;
  SDKTagBaseC* const tag = unconnected.FindTagByName("ScannerTotalCounter");
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->GetLong(0), 0);
  EXPECT_STREQ(unconnected.FindTagByName("ScannerProductInfo")->GetAscii(), "");
}

TEST_F(TagPanel, ADocumentIsDetectedOnlyWithPaperInTheFeeder) {
  EXPECT_EQ(Read("DocumentDetected"), 0);
  LoadPaper(2);
  EXPECT_EQ(Read("DocumentDetected"), 1);
}

TEST_F(TagPanel, TheStatusTextGoesToTheDriverAndReadsBack) {
  Tag("PanelStatusText")->SetAscii("Feeding");
  EXPECT_STREQ(Tag("PanelStatusText")->GetAscii(), "Feeding");
  const std::string longText(400, 'x');
  Tag("PanelStatusText")->SetAscii(longText.c_str());
  // Of the 400 characters set, the first read back keeps 255.
  EXPECT_EQ(std::string(Tag("PanelStatusText")->GetAscii()).size(), 255u);
}

TEST_F(TagPanel, TheStartButtonColourFollowsTheStartLED) {
  Driver().SetStartLED(0);
  EXPECT_EQ(Tag("StartButtonColor")->GetLongRaw(0), 0) << "the LED is off";
  Tag("StartButtonColor")->SetLong(0, 1);
  EXPECT_EQ(Read("StartButtonColor"), 1);
}

// Has no SetUp that starts the driver, because the test must set the panel switches before it
// calls Start.
class TagScanPanel : public PanelLibraryTest {
 protected:
  void TearDown() override { Driver().EndDriver(); }
};

// A model with a scan panel: PanelMode 2 shows it and tells the panel library the mode.
TEST_F(TagScanPanel, PanelModeAlwaysShowsTheScanPanel) {
  EnhancePanelSwitchesC& s = Members().m_EnhancePanel;
  s.m_NoPanel = 0;
  s.m_PanelModeNever = s.m_PanelModeAuto = s.m_PanelModeAlways = 1;
  Start(Driver());
  // Drops the calls made during the start, so those checked below come from the PanelMode change.
  ClearCalls();
  Set(Driver(), "PanelMode", 2);
  const std::vector<std::string> calls = Calls();
  // Only the name and the last argument are compared; the space in " 8" keeps a value such as 18
  // from matching.
  EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                         [](const std::string& c) { return c.rfind("ShowPanel", 0) == 0 && c.ends_with(" 8"); }),
            calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "NotifyPanel 0 23 2 0"), calls.end());
  ClearCalls();
  Set(Driver(), "PanelMode", 0);
  const std::vector<std::string> hidden = Calls();
  EXPECT_NE(std::find_if(hidden.begin(), hidden.end(),
                         [](const std::string& c) { return c.rfind("ShowPanel", 0) == 0 && c.ends_with(" 0"); }),
            hidden.end());
}

}  // namespace
