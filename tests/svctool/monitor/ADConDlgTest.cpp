// The AD converter monitor on the simulated M-470: the running average of each channel, the count
// kept in the profile and guarded in its edit, the double-feed adjustment mode switched and
// switched off on close, and the openers of the main dialog and the DCON check.

#include <gtest/gtest.h>

#include "platform/ui/controls/Edit.h"
#include "svctool/common/AppProfile.h"
#include "svctool/monitor/ADConDlg.h"
#include "svctool/monitor/DCONCheckDlg.h"
#include "svctool/ui/BriskoToolDlg.h"
#include "tests/svctool/monitor/MonitorTest.h"
#include "wire/SenseData.h"

namespace monitortest {
namespace {

using brisko::CADConDlg;

// The device's receiver channel reads 255 minus the double-feed emitter's level.
constexpr int kReceiver = 2;
constexpr int kDoubleFeed = 3;

// Runs the monitor dialog against the simulated device, which a test steers by setting the emitter
// level and letting one poll pass. The count comes from the profile when the dialog opens and goes
// back there when it closes, so a test stores it before Run and reads it afterwards.
class ADConMonitor : public MonitorTest {
 protected:
  // The emitter set so that the receiver channel reads `value` from the next reading on.
  DialogScript& Reading(DialogScript& script, uint8_t value) {
    // The channel reads 255 minus the emitter level, so the level is the complement: for a reading
    // of 10 the emitter is set to 245. The wait of one poll period lets the dialog take that
    // reading before the next step runs.
    return script.Call([this, value](HWND) { Scanner().SetDFDCalByte(static_cast<uint8_t>(0xFF - value)); })
        .Wait(CADConDlg::kPollMs);
  }
  static void Expect(HWND d, int channel, const char* hex, const char* dec) {
    EXPECT_EQ(Text(d, CADConDlg::HexStatic(channel)), hex) << "channel " << channel;
    EXPECT_EQ(Text(d, CADConDlg::DecStatic(channel)), dec) << "channel " << channel;
  }
  // The count typed over the edit's whole text, as a person replaces it.
  static void TypeCount(HWND d, const char* text) {
    const HWND edit = GetDlgItem(d, CADConDlg::kCountEdit);
    // Selecting everything first makes the insertion replace the old count in one change. Typed
    // digit by digit, 30 would pass through 3, which is a valid count of its own.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(text));
  }
  INT_PTR Run(DialogScript script) {
    QueueDialogScript(std::move(script));
    CADConDlg dialog(Scanner(), brisko::kLevelAdministrator);
    return dialog.DoModal();
  }
  // The default of -1 lies outside 1 to 30, so a count that was not stored cannot pass for a real
  // one.
  static int32_t StoredCount() { return GetToolProfile().GetProfileInt(CADConDlg::kCaption, "Chata Count", -1); }
  // The double-feed adjustment modes the device was sent, in order.
  std::vector<uint8_t> AdjustModesSent() {
    std::vector<uint8_t> modes;
    for (const auto& c : Device().Received()) {
      // The mode is the first data byte of the command, so one without data is skipped before that
      // byte is read. A command the device refused is listed too, since this looks at what was
      // received and not at what took effect.
      if (c.cdb.size() > 2 && c.cdb[0] == 0xFF && c.cdb[2] == 0xC9 && !c.dataOut.empty()) modes.push_back(c.dataOut[0]);
    }
    return modes;
  }
};

TEST_F(ADConMonitor, ThreeReadingsOfTenElevenElevenShowTheRoundedAverageInHexAndDecimal) {
  ASSERT_TRUE(GetToolProfile().WriteProfileInt(CADConDlg::kCaption, "Chata Count", 3));
  DialogScript script;
  script.Call([](HWND d) {
    EXPECT_EQ(Text(d, CADConDlg::kCountEdit), "3");
    Expect(d, kReceiver, "", "");  // nothing read yet
  });
  // With one reading taken, the average is that reading: the sum is divided by the readings there
  // are, not by the count of 3.
  Reading(script, 10).Call([](HWND d) { Expect(d, kReceiver, "0Ah", "010"); });
  Reading(script, 11);
  // The 1 added to the sum is half the count, cut to a whole number, and makes the division round:
  // 32 / 3 alone would give 10, and 33 / 3 gives 11.
  Reading(script, 11).Call([](HWND d) {
    // (10 + 11 + 11 + 1) / 3
    Expect(d, kReceiver, "0Bh", "011");
    Expect(d, kDoubleFeed, "5Ah", "090");
    Expect(d, 15, "00h", "000");
  });
  // The 10 leaves the window: (11 + 11 + 20 + 1) / 3 = 14.
  Reading(script, 20).Call([](HWND d) { Expect(d, kReceiver, "0Eh", "014"); }).Click(CADConDlg::kClose);
  EXPECT_EQ(Run(script), IDCANCEL);
  EXPECT_EQ(StoredCount(), 3);
}

TEST_F(ADConMonitor, TheCountEditTakesOneToThirtyAndRestoresThePreviousCountOtherwise) {
  struct Case {
    const char* typed;
    const char* shown;
    int32_t count;
  };
  const Case cases[] = {{"7", "7", 7}, {"0", "5", 5}, {"31", "5", 5}, {"", "5", 5}, {"x", "5", 5}, {"30", "30", 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Stored again for each case, because closing the dialog writes its count and the next case
    // would otherwise open with that of the last.
    ASSERT_TRUE(GetToolProfile().WriteProfileInt(CADConDlg::kCaption, "Chata Count", 5));
    CADConDlg dialog(Scanner(), brisko::kLevelAdministrator);
    QueueDialogScript(DialogScript()
                          .Call([&](HWND d) {
                            TypeCount(d, c.typed);
                            // The edit is corrected at once, while the dialog is open. A refused
                            // text, be it 0, 31, empty or a letter, brings back the 5 that was
                            // there, and the 5 is also what closing stores.
                            EXPECT_EQ(Text(d, CADConDlg::kCountEdit), c.shown);
                            EXPECT_EQ(dialog.Count(), c.count);
                          })
                          .Click(CADConDlg::kClose));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(StoredCount(), c.count);
  }
}

TEST_F(ADConMonitor, ACountLoweredFromThirtyToOneShowsTheNewestReadingAloneAtTheNextTick) {
  ASSERT_TRUE(GetToolProfile().WriteProfileInt(CADConDlg::kCaption, "Chata Count", 30));
  DialogScript script;
  // These 29 readings and the 40 after them fill the window of 30 exactly, so the average shown
  // still holds all of them.
  for (int i = 0; i < 29; ++i) Reading(script, 100);
  Reading(script, 40).Call([](HWND d) {
    // (29 x 100 + 40 + 15) / 30 = 98
    Expect(d, kReceiver, "62h", "098");
    TypeCount(d, "1");
  });
  // Lowering the count does not by itself redraw the average. The next poll shows 41 alone, 29h,
  // with none of the earlier 100s in it.
  Reading(script, 41).Call([](HWND d) { Expect(d, kReceiver, "29h", "041"); }).Click(CADConDlg::kClose);
  EXPECT_EQ(Run(script), IDCANCEL);
  EXPECT_EQ(StoredCount(), 1);
}

TEST_F(ADConMonitor, TheSpinStepsTheCountWithinOneToThirty) {
  ASSERT_TRUE(GetToolProfile().WriteProfileInt(CADConDlg::kCaption, "Chata Count", 29));
  CADConDlg dialog(Scanner(), brisko::kLevelAdministrator);
  std::vector<int32_t> counts;
  // The arrow key acts on the control that has the focus, so the count edit gets it first. The
  // first step goes from 29 to 30, and the second finds the upper end and stays there.
  QueueDialogScript(DialogScript()
                        .Call([](HWND d) { SetFocus(GetDlgItem(d, CADConDlg::kCountEdit)); })
                        .Key(VK_UP)
                        .Call([&](HWND) { counts.push_back(dialog.Count()); })
                        .Key(VK_UP)
                        .Call([&](HWND d) {
                          counts.push_back(dialog.Count());
                          EXPECT_EQ(Text(d, CADConDlg::kCountEdit), "30");
                        })
                        .Click(CADConDlg::kClose));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(counts, (std::vector<int32_t>{30, 30}));
}

TEST_F(ADConMonitor, AStoredCountOutsideItsRangeOpensAtTheNearestEnd) {
  struct Case {
    int32_t stored;
    const char* shown;
  };
  // Unlike a bad text typed in the edit, a bad stored count has no previous value to go back to,
  // so it is moved to the nearer end: 0 and -4 to 1, 1000 to 30.
  for (const Case& c : {Case{0, "1"}, Case{-4, "1"}, Case{1000, "30"}}) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(GetToolProfile().WriteProfileInt(CADConDlg::kCaption, "Chata Count", c.stored));
    EXPECT_EQ(Run(DialogScript()
                      .Call([&](HWND d) { EXPECT_EQ(Text(d, CADConDlg::kCountEdit), c.shown); })
                      .Click(CADConDlg::kClose)),
              IDCANCEL);
    // Closing writes the corrected count back, so the value out of range does not stay in the
    // profile.
    EXPECT_EQ(StoredCount(), std::stoi(c.shown));
  }
}

TEST_F(ADConMonitor, AFailedReadLeavesTheDisplayAsItWas) {
  DialogScript script;
  Reading(script, 10).Call([this](HWND) {
    // The emitter is set before the error is injected; the other way round, this command would
    // meet the error and not the poll that follows.
    Scanner().SetDFDCalByte(0xFF - 50);
    Device().InjectSense(wire::MakeSense(wire::kSenseHardwareError, 0x4400));
  });
  // The first poll fails and leaves 10 on display although the channel already stands at 50. The
  // second succeeds and shows 50 by itself, not a mean with the 10, which would be 30.
  script.Wait(CADConDlg::kPollMs).Call([](HWND d) { Expect(d, kReceiver, "0Ah", "010"); });
  script.Wait(CADConDlg::kPollMs).Call([](HWND d) { Expect(d, kReceiver, "32h", "050"); }).Click(CADConDlg::kClose);
  EXPECT_EQ(Run(script), IDCANCEL);
  // A failed poll stays silent: the monitor goes on at the next tick and raises no box.
  EXPECT_TRUE(MessageBoxLines().empty());
}

TEST_F(ADConMonitor, DFDAdjSwitchesTheModeAndClosingSwitchesItOff) {
  bool onWhileOpen = false;
  EXPECT_EQ(Run(DialogScript()
                    .Click(CADConDlg::kDFDAdjust)
                    .Call([&](HWND d) {
                      onWhileOpen = Device().DoubleFeedAdjustMode();
                      EXPECT_EQ(IsDlgButtonChecked(d, CADConDlg::kDFDAdjust), BST_CHECKED);
                    })
                    .Click(CADConDlg::kClose)),
            IDCANCEL);
  EXPECT_TRUE(onWhileOpen);
  EXPECT_FALSE(Device().DoubleFeedAdjustMode());
  // The 1 is from the click and the 0 from closing, which switches the mode off because it was
  // still on.
  EXPECT_EQ(AdjustModesSent(), (std::vector<uint8_t>{1, 0}));

  // Switched on and off again by hand: closing sends nothing more.
  Device().ClearReceived();
  // Two clicks leave the mode off before Escape closes the dialog, so the 1 and the 0 counted
  // below both come from the button.
  EXPECT_EQ(Run(DialogScript().Click(CADConDlg::kDFDAdjust).Click(CADConDlg::kDFDAdjust).Key(VK_ESCAPE)), IDCANCEL);
  EXPECT_EQ(AdjustModesSent(), (std::vector<uint8_t>{1, 0}));
  EXPECT_FALSE(Device().DoubleFeedAdjustMode());
}

TEST_F(ADConMonitor, ARefusedModeSwitchLeavesTheButtonAndTheModeUnchanged) {
  Device().ClearReceived();
  // The error is injected right before the click, with no wait between them, so that the mode
  // switch meets it and not a poll.
  EXPECT_EQ(Run(DialogScript()
                    .Call([this](HWND) { Device().InjectSense(wire::MakeSense(wire::kSenseHardwareError, 0x4400)); })
                    .Click(CADConDlg::kDFDAdjust)
                    .Call([](HWND d) { EXPECT_EQ(IsDlgButtonChecked(d, CADConDlg::kDFDAdjust), BST_UNCHECKED); })
                    .Click(CADConDlg::kClose)),
            IDCANCEL);
  // The refused switch only: closing has no mode to switch off.
  EXPECT_EQ(AdjustModesSent(), std::vector<uint8_t>{1});
  EXPECT_FALSE(Device().DoubleFeedAdjustMode());
  EXPECT_TRUE(MessageBoxLines().empty());
}

TEST_F(ADConMonitor, LooksAsItsGolden) {
  // With a count of 2 the readings 10 and 11 give (10 + 11 + 1) / 2 = 11, so the picture shows 0Bh
  // and 011 for the receiver channel.
  ASSERT_TRUE(GetToolProfile().WriteProfileInt(CADConDlg::kCaption, "Chata Count", 2));
  const std::string render = RenderPath("ad-converter.png");
  DialogScript script;
  Reading(script, 10);
  Reading(script, 11).Click(CADConDlg::kDFDAdjust).Render(render).Click(CADConDlg::kClose);
  EXPECT_EQ(Run(script), IDCANCEL);
  ExpectGolden(render, "monitor/ad-converter.png");
}

// "ADCo&n..." of the main dialog and "ADCon..." of the DCON check open it for the administrator;
// the service level may not.
TEST_F(ADConMonitor, TheAdministratorOpensItFromTheMainDialogAndTheDconCheck) {
  int opened = 0;
  // This script is bound to the caption and serves both times the monitor opens, while the queued
  // ones belong to the dialogs around it. Its counter tells how often the monitor came up.
  RegisterDialogScript(CADConDlg::kCaption, DialogScript().Call([&](HWND) { ++opened; }).Click(CADConDlg::kClose));
  brisko::CBriskoToolDlg main(brisko::kLevelAdministrator);
  QueueDialogScript(DialogScript()
                        .Click(1026)
                        .Call([](HWND d) {
                          // The script for the DCON check is queued from inside the main dialog,
                          // just before the command that opens the check. SendMessageA does not
                          // return until that command has been handled, so the main dialog's
                          // closing click comes after it.
                          QueueDialogScript(DialogScript().Click(brisko::CDCONCheckDlg::kADCon).Click(8));
                          SendMessageA(d, WM_COMMAND, MAKEWPARAM(1003, BN_CLICKED), 0);
                        })
                        .Click(8));
  EXPECT_EQ(main.DoModal(), IDCANCEL);
  EXPECT_EQ(opened, 2);

  brisko::SetCurrentUserLevel(brisko::kLevelService);
  brisko::CBriskoToolDlg service(brisko::kLevelService);
  // The command is sent to the dialog itself and not by a click, so the refusal is tested whatever
  // state the button is in. The count stays at 2 because the monitor does not open.
  QueueDialogScript(DialogScript()
                        .Call([](HWND d) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(1026, BN_CLICKED), 0); })
                        .Click(8));
  EXPECT_EQ(service.DoModal(), IDCANCEL);
  EXPECT_EQ(opened, 2);
}

}  // namespace
}  // namespace monitortest
