// The DCON check on the simulated M-470: the sensor pictures following the status word, the feed
// motor restarted by a change while it runs, the LED command from the check boxes, the panel
// drained on close, and who sees the administrator's buttons.

#include <gtest/gtest.h>

#include "platform/ui/controls/Static.h"
#include "svctool/monitor/DCONCheckDlg.h"
#include "svctool/service/PaperPathDialogs.h"
#include "svctool/ui/BriskoToolDlg.h"
#include "svctool/ui/ToolBitmaps.h"
#include "tests/svctool/monitor/MonitorTest.h"

namespace monitortest {
namespace {

using brisko::CDCONCheckDlg;

// The tests play scripts against the modal dialog and judge it from two sides: the pictures, texts
// and check boxes of its windows, and the commands, motors and LEDs recorded by the simulated
// device. Sensor tests go through NextPictures, because a status must first be read by the poller
// and then be drawn by the picture timer. What a step sees is stored in test locals, since the
// windows are gone once Run returns. Some checks depend on the dialog object's destructor, so
// where the object's scope ends matters.
class DconCheck : public MonitorTest {
 protected:
  INT_PTR Run(CDCONCheckDlg& dialog, DialogScript script) {
    QueueDialogScript(std::move(script));
    return dialog.DoModal();
  }
  // Virtual time passes until the poller has read the status again; the picture timer's next tick
  // then shows what it read.
  DialogScript& NextPictures(DialogScript& script, const CDCONCheckDlg& dialog) {
    // This adds two steps, a Call and a Wait, in that order. Waiting first could let the timer
    // draw the old status before the new read was made.
    return script
        .Call([this, &dialog](HWND) {
          const uint32_t before = dialog.StatusReads();
          // The poller parked in its wait gets its time once: the read it then makes is the next.
          while (dialog.StatusReads() == before) {
            // The second comparison catches a read that finished while this thread waited. Without
            // it the clock would move once more and the poller would get ahead of the script.
            if (m_Clock.AwaitWaiters(1, 50) && dialog.StatusReads() == before) {
              m_Clock.Advance(CDCONCheckDlg::kPollMs);
            }
          }
        })
        .Wait(CDCONCheckDlg::kPictureMs);
  }
  // Whether picture i shows its "set" bitmap (false: its "clear" one).
  static bool ShowsSet(HWND d, const CDCONCheckDlg& dialog, size_t i) {
    // The index i is a position in Pictures(), not a control id; that order is 1024, 1025, 1023,
    // 1250, 1318, 1026.
    const auto shown = reinterpret_cast<HBITMAP>(
        SendMessageA(GetDlgItem(d, CDCONCheckDlg::Pictures()[i].control), STM_GETIMAGE, IMAGE_BITMAP, 0));
    EXPECT_TRUE(shown == dialog.PictureBitmap(i, true) || shown == dialog.PictureBitmap(i, false)) << i;
    return shown == dialog.PictureBitmap(i, true);
  }
  // The data of every feed motor command (FF 50) received, in order.
  std::vector<std::vector<uint8_t>> FeedMotorCommands() {
    std::vector<std::vector<uint8_t>> sent;
    for (const auto& c : Device().Received()) {
      // The length is tested first, so commands too short to have a byte 2 are passed over instead
      // of read out of bounds.
      if (c.cdb.size() > 2 && c.cdb[0] == 0xFF && c.cdb[2] == 0x50) sent.push_back(c.dataOut);
    }
    return sent;
  }
  // An item picked from the dropped list, as the combo box tells its dialog.
  static void PickFromList(HWND d, int combo, int index) {
    // CB_SETCURSEL sends the parent no notification, so the WM_COMMAND messages are sent by hand.
    // The selection is set before them, so a handler asking for the current item gets the new one
    // whichever code it acts on.
    SendMessageA(GetDlgItem(d, combo), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    for (const WORD code : {WORD(CBN_SELENDOK), WORD(CBN_CLOSEUP), WORD(CBN_SELCHANGE)}) {
      SendMessageA(d, WM_COMMAND, MAKEWPARAM(combo, code), reinterpret_cast<LPARAM>(GetDlgItem(d, combo)));
    }
  }
  size_t PanelReads() {
    size_t reads = 0;
    // Each comparison adds 0 or 1, so this counts the commands with opcode 28 and 84 in byte 2. It
    // counts from the last ClearReceived, if there was one.
    for (const auto& c : Device().Received()) reads += c.cdb.size() > 2 && c.cdb[0] == 0x28 && c.cdb[2] == 0x84;
    return reads;
  }
  // Held by a person for a minute: the start key, the door and the feed sensor (s0 0x85) and the
  // on/off switch (s1 0x80); the status word reads 85 80 00 00.
  void Hold85And80() {
    for (const auto input : {m470sim::HeldInput::Start, m470sim::HeldInput::Door, m470sim::HeldInput::Feed,
                             m470sim::HeldInput::Power}) {
      // The hold of 60,000 ms has to outlast the polls a test makes, or a sensor would clear by
      // itself and the pictures would change.
      Device().HoldInput(input, 60'000);
    }
  }
};

TEST_F(DconCheck, StatusBytes85And80ShowTheirFourSensorsSetAndTheOtherTwoClear) {
  Hold85And80();
  CDCONCheckDlg dialog(Scanner(), brisko::kLevelAdministrator);
  std::vector<bool> set;
  uint32_t word = 0;
  DialogScript script;
  script.Call([&](HWND d) {
    // Nothing read yet: every sensor clear.
    for (size_t i = 0; i < 6; ++i) EXPECT_FALSE(ShowsSet(d, dialog, i)) << i;
  });
  NextPictures(script, dialog).Call([&](HWND d) {
    word = dialog.StatusWord();
    for (size_t i = 0; i < 6; ++i) set.push_back(ShowsSet(d, dialog, i));
  });
  script.Click(CDCONCheckDlg::kClose);
  EXPECT_EQ(Run(dialog, script), IDCANCEL);
  // The first status byte is the highest byte of the word, so 85 80 00 00 becomes 0x85800000.
  EXPECT_EQ(word, 0x85800000u);
  // 1024, 1025, 1023, 1250, 1318, 1026
  EXPECT_EQ(set, (std::vector<bool>{false, true, true, true, false, true}));
}

TEST_F(DconCheck, AFailedStatusReadShowsEverySensorClear) {
  Hold85And80();
  CDCONCheckDlg dialog(Scanner(), brisko::kLevelAdministrator);
  std::vector<bool> before, after;
  DialogScript script;
  NextPictures(script, dialog).Call([&](HWND d) {
    for (size_t i = 0; i < 6; ++i) before.push_back(ShowsSet(d, dialog, i));
    // The scanner is unplugged only after the set pictures were noted, and the inputs are still
    // held. Pictures that clear afterwards do so because of the failed read, not because an input
    // was let go.
    Device().SetPlugged(false);
  });
  // NextPictures loops until StatusReads rises, so it relies on a failed read being counted too;
  // otherwise this step would not end.
  NextPictures(script, dialog).Call([&](HWND d) {
    for (size_t i = 0; i < 6; ++i) after.push_back(ShowsSet(d, dialog, i));
  });
  script.Click(CDCONCheckDlg::kClose);
  EXPECT_EQ(Run(dialog, script), IDCANCEL);
  EXPECT_EQ(before, (std::vector<bool>{false, true, true, true, false, true}));
  EXPECT_EQ(after, std::vector<bool>(6, false));
  // The poller goes on without a message box, which would otherwise come up again at each failed
  // poll.
  EXPECT_TRUE(MessageBoxLines().empty());
}

TEST_F(DconCheck, ASpeedOrColourChangeWhileTheMotorRunsStopsItAndStartsItWithTheNewValues) {
  CDCONCheckDlg dialog(Scanner(), brisko::kLevelAdministrator);
  const auto& feed = CDCONCheckDlg::FeedMotorControls();
  std::string running, stopped;
  m470sim::MotorState whileRunning;
  EXPECT_EQ(Run(dialog, DialogScript()
                            .Call([&](HWND d) { PickFromList(d, feed.speed, 1); })  // stopped: nothing is sent
                            .Call([&](HWND d) { PickFromList(d, feed.speed, 0); })
                            .Click(feed.startStop)
                            .Call([&](HWND d) {
                              running = Text(d, feed.startStop);
                              // Two changes are made in one step while the motor runs. Speed comes
                              // first, so the restart for the colour must keep the new speed of
                              // 400 and not fall back to 100.
                              PickFromList(d, feed.speed, 3);
                              PickFromList(d, feed.colour, 1);
                            })
                            .Call([&](HWND) { whileRunning = Device().Mechanics().main; })
                            .Click(feed.startStop)
                            .Call([&](HWND d) { stopped = Text(d, feed.startStop); })
                            .Click(CDCONCheckDlg::kClose)),
            IDCANCEL);
  EXPECT_EQ(running, "&Stop");
  EXPECT_EQ(stopped, "&Start");
  // The state is taken after both restarts and before the second click on the button, so it shows
  // the motor running with both new values.
  EXPECT_EQ(whileRunning, (m470sim::MotorState{400, 0x01}));
  // The first two bytes are the speed, high byte first: 0x00 0x64 is 100, and 0x01 0x90 is 256 +
  // 144 = 400. The third byte is 0x00 for forward and gray and becomes 0x01 with the other colour.
  // Each change sends a zero command before the new start.
  const std::vector<std::vector<uint8_t>> expected = {
      {0x00, 0x64, 0x00},  // started at 100, forward, gray
      {0x00, 0x00, 0x00}, {0x01, 0x90, 0x00},  // 400
      {0x00, 0x00, 0x00}, {0x01, 0x90, 0x01},  // colour
      {0x00, 0x00, 0x00},                      // stopped by the button
  };
  // The whole list is compared, so a command sent by the two picks made before the start would
  // show up as an extra first entry.
  EXPECT_EQ(FeedMotorCommands(), expected);
  // The dialog object still exists here, so it is the button that stopped the motor and not the
  // destructor.
  EXPECT_EQ(Device().Mechanics().main, m470sim::MotorState{});
}

TEST_F(DconCheck, TheLedCommandCarriesTheColoursOfTheSidesSwitchedOn) {
  std::vector<uint8_t> leds;
  // Left lit by another program: the dialog starts with all off.
  Scanner().SetLEDControl(true, true, true, true, true, true, false);
  // This proves that the LEDs were lit beforehand; otherwise the first 0x00 noted below would say
  // nothing about the dialog's start.
  ASSERT_EQ(Device().Mechanics().leds, 0x77);
  {
    // The inner block destroys the dialog before the last check, which looks at the LEDs after it
    // has gone.
    CDCONCheckDlg dialog(Scanner(), brisko::kLevelAdministrator);
    const auto keep = [&](HWND) { leds.push_back(Device().Mechanics().leds); };
    EXPECT_EQ(Run(dialog, DialogScript()
                              .Call(keep)  // all off at the start
                              .Click(CDCONCheckDlg::kRed)
                              .Call(keep)  // no side on
                              .Click(CDCONCheckDlg::kFront)
                              .Call(keep)
                              .Click(CDCONCheckDlg::kBack)
                              .Call(keep)
                              .Click(CDCONCheckDlg::kBlue)
                              .Call(keep)
                              .Click(CDCONCheckDlg::kFront)
                              .Call([&](HWND d) {
                                keep(d);
                                // Switching the front off must leave the back's check box alone,
                                // just as the LED value keeps the back's half.
                                EXPECT_EQ(IsDlgButtonChecked(d, CDCONCheckDlg::kFront), BST_UNCHECKED);
                                EXPECT_EQ(IsDlgButtonChecked(d, CDCONCheckDlg::kBack), BST_CHECKED);
                              })
                              .Click(CDCONCheckDlg::kClose)),
              IDCANCEL);
  }
  // The front is the high half and the back the low half, with red as 4 and blue as 1. Red without
  // a side gives 0x00, the front adds 0x40, the back makes it 0x44, blue makes it 0x55, and
  // without the front 0x05 is left.
  EXPECT_EQ(leds, (std::vector<uint8_t>{0x00, 0x00, 0x40, 0x44, 0x55, 0x05}));
  EXPECT_EQ(Device().Mechanics().leds, 0x00) << "the LEDs go off with the dialog";
}

TEST_F(DconCheck, ClosingDrainsThePanelAtMostAHundredTimesAndStopsTheMotors) {
  struct Case {
    const char* what;
    uint8_t jobDigit;
    int presses;
    size_t reads;
  };
  // A job digit shown makes every page non-zero; without one the page after the presses is empty.
  const Case cases[] = {{"never empty", 1, 0, 100}, {"two presses", 0, 2, 3}, {"nothing waits", 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The digit is set in every case, also to 0, because the device is shared by the loop and
    // would keep the digit of the first case.
    ASSERT_TRUE(Device().SetJobDigit(c.jobDigit));
    for (int i = 0; i < c.presses; ++i) ASSERT_TRUE(Device().PressButton(m470sim::PanelKey::Start));
    CDCONCheckDlg dialog(Scanner(), brisko::kLevelAdministrator);
    // The motor is started so that the checks after the close have something to see stop. The
    // record is then cleared, so that panel reads from before the close are not counted.
    QueueDialogScript(DialogScript().Click(CDCONCheckDlg::FeedMotorControls().startStop).Call([this](HWND) {
      Device().ClearReceived();
    }).Click(CDCONCheckDlg::kClose));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The drain ends with the first empty page, which is a read too: two presses take 2 + 1 = 3
    // reads and an empty panel takes 1. With the job digit shown no page is empty, so the limit of
    // 100 ends it.
    EXPECT_EQ(PanelReads(), c.reads);
    EXPECT_NE(Device().Mechanics().main.speed, 0) << "the motor runs until the dialog object goes";
  }
  // The last dialog was destroyed at the end of its loop pass, so the states below are what its
  // destructor left.
  EXPECT_EQ(Device().Mechanics().main, m470sim::MotorState{});
  EXPECT_EQ(Device().Mechanics().pick, m470sim::MotorState{});
  EXPECT_FALSE(Device().Mechanics().flatbed);
}

TEST_F(DconCheck, AFeedMotorLeftRunningByAnotherProgramStopsWhenTheDialogGoes) {
  // The motor is started through the scanner before the dialog exists and Start is never clicked.
  // The stop must therefore not depend on the dialog having started the motor itself.
  Scanner().DriveMainMotor(300, 0);
  {
    CDCONCheckDlg dialog(Scanner(), brisko::kLevelService);
    EXPECT_EQ(Run(dialog, DialogScript().Click(CDCONCheckDlg::kClose)), IDCANCEL);
  }
  EXPECT_EQ(Device().Mechanics().main, m470sim::MotorState{});
}

TEST_F(DconCheck, OnlyTheAdministratorSeesADConAndFeedSensor) {
  struct Case {
    int32_t level;
    bool shown;
  };
  for (const Case& c : {Case{brisko::kLevelAdministrator, true}, Case{brisko::kLevelService, false}}) {
    SCOPED_TRACE(c.level);
    // The current user level and the constructor's argument are set alike, so the result does not
    // depend on which of them a button's check uses.
    brisko::SetCurrentUserLevel(c.level);
    CDCONCheckDlg dialog(Scanner(), c.level);
    EXPECT_EQ(Run(dialog, DialogScript()
                              .Call([&](HWND d) {
                                for (const int id : {CDCONCheckDlg::kADCon, CDCONCheckDlg::kFeedSensor}) {
                                  // The Windows calls return a BOOL in which any non-zero value
                                  // means true, so it is reduced to a bool before the comparison.
                                  EXPECT_EQ(IsWindowVisible(GetDlgItem(d, id)) != 0, c.shown) << id;
                                  EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, id)) != 0, c.shown) << id;
                                }
                                for (const int id : {CDCONCheckDlg::kUSS, CDCONCheckDlg::kDFDSetting,
                                                     CDCONCheckDlg::kFeedSensorEdit,
                                                     CDCONCheckDlg::SeparationMotorControls().startStop,
                                                     CDCONCheckDlg::FeedMotorControls().direction}) {
                                  // These controls are hidden at both levels, so c.shown plays no
                                  // part here.
                                  EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, id))) << id;
                                }
                              })
                              .Click(CDCONCheckDlg::kClose)),
              IDCANCEL);
  }
}

// "&Dcon Check..." is every main dialog user's; "&Feed Sensor" opens the feed sensor adjustment.
TEST_F(DconCheck, TheMainDialogOpensItAndItOpensTheFeedSensorAdjustment) {
  int checks = 0;
  int feedSensor = 0;
  // Scripts registered by caption serve the dialogs opened from inside another one, while the
  // queued script drives the main dialog. This one is used twice, once for each level.
  RegisterDialogScript(CDCONCheckDlg::kCaption, DialogScript()
                                                    .Call([&](HWND) { ++checks; })
                                                    .Click(CDCONCheckDlg::kFeedSensor)
                                                    .Click(CDCONCheckDlg::kClose));
  RegisterDialogScript("Feed Sensor Adjustment", DialogScript().Call([&](HWND) { ++feedSensor; }).Click(1));
  for (const int32_t level : {brisko::kLevelAdministrator, brisko::kLevelService}) {
    brisko::SetCurrentUserLevel(level);
    brisko::CBriskoToolDlg main(level);
    // 1003 opens the DCON check from the main dialog. The click on 8 takes effect once that dialog
    // has closed, and it ends the main one with IDCANCEL.
    QueueDialogScript(DialogScript().Click(1003).Click(8));
    EXPECT_EQ(main.DoModal(), IDCANCEL);
  }
  EXPECT_EQ(checks, 2);
  // The script clicks the feed sensor button at both levels, so a count of 1 shows that the click
  // at the service level opened nothing.
  EXPECT_EQ(feedSensor, 1) << "the service level's button is hidden";
}

// The pixels of a bitmap of the tool's module, row by row.
std::vector<COLORREF> PixelsOf(int id) {
  std::vector<COLORREF> pixels;
  const HBITMAP bitmap = brisko::LoadToolBitmap(id);
  BITMAP size{};
  // A bitmap that cannot be loaded or measured gives an empty list, which the caller must test
  // for, since two empty lists would compare as equal.
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof size, &size) == 0) return pixels;
  const HDC dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  for (int y = 0; y < size.bmHeight; ++y) {
    for (int x = 0; x < size.bmWidth; ++x) pixels.push_back(GetPixel(dc, x, y));
  }
  // The old object goes back first, because a bitmap cannot be deleted while it is selected into a
  // device context.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return pixels;
}

// A checker tells the six inputs apart by their pictures, set or clear, and by the names beside them.
TEST_F(DconCheck, EachInputHasItsOwnPicturesAndItsName) {
  std::vector<std::pair<int, std::vector<COLORREF>>> pictures;
  for (const auto& picture : CDCONCheckDlg::Pictures()) {
    // Six inputs with two bitmaps each give 12 entries, and the loops below compare each pair
    // once: 12 * 11 / 2 = 66 comparisons.
    for (const int id : {picture.setBitmap, picture.clearBitmap}) pictures.emplace_back(id, PixelsOf(id));
  }
  for (size_t i = 0; i < pictures.size(); ++i) {
    ASSERT_FALSE(pictures[i].second.empty()) << "no bitmap " << pictures[i].first;
    for (size_t j = i + 1; j < pictures.size(); ++j) {
      // The comparison sits inside EXPECT_TRUE, so a failure names the two bitmaps instead of
      // printing all their pixels. Bitmaps of different sizes count as different when their pixel
      // counts differ.
      EXPECT_TRUE(pictures[i].second != pictures[j].second)
          << "bitmaps " << pictures[i].first << " and " << pictures[j].first << " look the same";
    }
  }
  // Under each lamp, in the dialog, the name of its input.
  CDCONCheckDlg dialog(Scanner(), brisko::kLevelService);
  std::vector<std::string> names;
  DialogScript script;
  script.Call([&](HWND d) {
    for (const auto& picture : CDCONCheckDlg::Pictures()) {
      RECT lamp{};
      GetWindowRect(GetDlgItem(d, picture.control), &lamp);
      // The point lies 6 pixels under the middle of the lamp. A lamp from 100 to 132 with its
      // bottom at 80 gives (116, 86).
      POINT below{(lamp.left + lamp.right) / 2, lamp.bottom + 6};
      // GetWindowRect gives screen coordinates but ChildWindowFromPoint expects the dialog's
      // client coordinates.
      ScreenToClient(d, &below);
      // Where no child lies at the point, the dialog itself is returned, so a label out of place
      // shows up as the dialog's caption in the list.
      names.push_back(GetWindowTextString(ChildWindowFromPoint(d, below)));
    }
  });
  script.Click(CDCONCheckDlg::kClose);
  EXPECT_EQ(Run(dialog, script), IDCANCEL);
  // 1024, 1025, 1023, 1250, 1318, 1026
  EXPECT_EQ(names, (std::vector<std::string>{"Reg. sensor", "Feed sensor", "Door", "Key", "Cover", "Switch"}));
}

TEST_F(DconCheck, LooksAsItsGolden) {
  Hold85And80();
  CDCONCheckDlg dialog(Scanner(), brisko::kLevelAdministrator);
  const std::string render = RenderPath("dcon-check.png");
  DialogScript script;
  // The pictures are brought up to date before the clicks, and the render is taken while the motor
  // runs and the red front LED is on, so the golden holds the sensors, the checked boxes and the
  // button as "&Stop".
  NextPictures(script, dialog)
      .Click(CDCONCheckDlg::kRed)
      .Click(CDCONCheckDlg::kFront)
      .Click(CDCONCheckDlg::FeedMotorControls().startStop)
      .Render(render)
      .Click(CDCONCheckDlg::kClose);
  EXPECT_EQ(Run(dialog, script), IDCANCEL);
  ExpectGolden(render, "monitor/dcon-check.png");
}

}  // namespace
}  // namespace monitortest
