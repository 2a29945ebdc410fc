// The mechanics dialog headless on the simulated M-470: its picture, its buttons and the jog
// motor's scroll bar, on virtual time.

#include <gtest/gtest.h>

#include <thread>

#include "svctool/mecha/MotorDlg.h"
#include "tests/support/GoldenPictures.h"
#include "tests/svctool/service/ServiceDialogTest.h"

namespace servicetest {
namespace {

using brisko::CMotorDlg;
using Bytes = std::vector<uint8_t>;

// Runs the mechanics dialog without a screen and checks its texts, its scroll bar and the blocks
// the simulated device receives. Each test queues a script of clicks and calls first, because
// DoModal returns only once the dialog is closed; the script then runs against the open window.
// Scroll sends the bar's messages directly, and Release plays a whole drag while a second thread
// moves the virtual clock. What is sent on closing and what is sent on destroying the dialog
// object differ, so it matters whether a test looks before or after the object is gone.
class MotorDlgTest : public ServiceDialogTest {
 protected:
  // The FF blocks received since the last clear, as sub-code and data.
  std::vector<std::pair<uint8_t, Bytes>> Sent() {
    std::vector<std::pair<uint8_t, Bytes>> sent;
    for (const auto& c : Device().Received()) {
      // The length is tested first because the sub-code is read from byte 2; commands other than
      // FF are left out.
      if (c.cdb.size() > 2 && c.cdb[0] == 0xFF) sent.emplace_back(c.cdb[2], c.dataOut);
    }
    return sent;
  }
  static void Scroll(HWND dialog, int code, int position = 0) {
    // The code travels in the low 16 bits and the position in the high 16. SendMessageA returns
    // only when the dialog has handled the message.
    SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(code, position),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, CMotorDlg::kJogBar)));
  }
  static int Position(HWND dialog) { return GetScrollPos(GetDlgItem(dialog, CMotorDlg::kJogBar), SB_CTL); }
  // A release of the bar at `position`: the window thread sleeps through the motor's pause while
  // this test's other thread looks at what the device had received and lets the time pass.
  void Release(HWND dialog, int position, std::vector<std::pair<uint8_t, Bytes>>& beforePause, uint64_t& paused) {
    Scroll(dialog, SB_THUMBTRACK, position);
    Scroll(dialog, SB_THUMBPOSITION, position);
    // The thread has to exist before SB_ENDSCROLL is sent: that call sleeps on the virtual clock,
    // and with nobody to move the clock it would never return.
    std::thread clock([&] {
      // Once the dialog sleeps, everything sent before the pause has arrived, so Sent() splits the
      // blocks cleanly. A failed assertion here leaves only the lambda.
      ASSERT_TRUE(m_Clock.AwaitWaiters(1));
      beforePause = Sent();
      const uint64_t start = m_Clock.NowMs();
      m_Clock.Advance(CMotorDlg::kJogRestartMs);
      paused = m_Clock.NowMs() - start;
    });
    Scroll(dialog, SB_ENDSCROLL);
    // The caller's references are written by the thread, so they may be read only after this.
    clock.join();
  }
};

const Bytes kJogStop = {0x12, 0, 0, 0, 0, 0, 0, 0x01};
// The speed goes high byte first into bytes 2 and 3: 2000 is 07 D0 and 1000 is 03 E8.
Bytes JogRun(uint16_t speed) { return {0x11, 0, uint8_t(speed >> 8), uint8_t(speed), 0, 0, 0, 0x01}; }

TEST_F(MotorDlgTest, LooksAsItsGolden) {
  Connect();
  const std::string render = (m_Sysroot.Root() / "mecha.png").string();
  QueueDialogScript(DialogScript().Render(render).Click(CMotorDlg::kClose));
  CMotorDlg dialog(m_Scanner);
  EXPECT_EQ(dialog.DoModal(), CMotorDlg::kClose);
  const std::string difference = m470test::CompareWithGolden(render, "mecha/mecha.png");
  EXPECT_TRUE(difference.empty()) << difference;
  // The dialog object still exists here, so blocks from its destructor would not be counted.
  EXPECT_TRUE(Sent().empty()) << "opening and closing moves nothing";
}

TEST_F(MotorDlgTest, EachButtonSwitchesItsItemAndNamesTheNextClick) {
  Connect();
  std::vector<std::string> texts;
  // Makes a script step that notes a control's text. The id is captured by value, because the
  // parameter is gone when the step runs; texts outlives the script.
  auto text = [&](int id) { return [&texts, id](HWND d) { texts.push_back(Text(d, id)); }; };
  QueueDialogScript(DialogScript()
                        .Click(CMotorDlg::kMainMotor).Call(text(CMotorDlg::kMainMotor))
                        .Click(CMotorDlg::kClutch).Call(text(CMotorDlg::kClutch))
                        .Click(CMotorDlg::kShutter).Call(text(CMotorDlg::kShutter))
                        .Click(CMotorDlg::kFlapper).Call(text(CMotorDlg::kFlapper))
                        .Click(CMotorDlg::kClutch).Call(text(CMotorDlg::kClutch))
                        .Click(CMotorDlg::kMainMotor).Call(text(CMotorDlg::kMainMotor))
                        .Click(CMotorDlg::kMainMotor)
                        .Click(CMotorDlg::kClose));
  {
    // The inner scope destroys the dialog before the blocks are compared, so that those sent by
    // its destruction are included.
    CMotorDlg dialog(m_Scanner);
    EXPECT_EQ(dialog.DoModal(), CMotorDlg::kClose);
    // Clutch, shutter and flapper gave 0x07, and the clutch's second click 0x06. Closing the
    // window leaves the solenoids on; they go off with the object.
    EXPECT_EQ(Device().Mechanics().switches, 0x06);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"&Stop", "Cl&utch Off", "Shu&tter Off", "&Flapper Off", "Cl&utch On",
                                             "&Start"}));
  // Closing stops the main motor and turns off the flapper, then the shutter.
  const std::vector<std::pair<uint8_t, Bytes>> expected = {
      {0x50, {0, 200, 0x01}}, {0x5F, {0x01}}, {0x5F, {0x03}}, {0x5F, {0x07}}, {0x5F, {0x06}}, {0x50, {0, 0, 0}},
      {0x50, {0, 200, 0x01}}, {0x5F, {0x02}}, {0x5F, {0x00}}, {0x50, {0, 0, 0}},
  };
  EXPECT_EQ(Sent(), expected);
  EXPECT_EQ(CScanner::GetSwitchBits(), 0);
}

TEST_F(MotorDlgTest, ReleasingTheJogBarRestartsTheJogMotorAtItsPositionAfterAPause) {
  Connect();
  std::vector<std::pair<uint8_t, Bytes>> firstPause, secondPause;
  uint64_t firstMs = 0, secondMs = 0;
  std::vector<std::string> shown;
  QueueDialogScript(DialogScript()
                        .Call([&](HWND d) {
                          // Read before the first release, so it shows the speed the dialog opens
                          // with, 400.
                          shown.push_back(Text(d, CMotorDlg::kJogSpeed));
                          Release(d, 2000, firstPause, firstMs);
                          shown.push_back(Text(d, CMotorDlg::kJogSpeed));
                        })
                        .Call([&](HWND d) { Release(d, 1000, secondPause, secondMs); })
                        .Click(CMotorDlg::kClose));
  CMotorDlg dialog(m_Scanner);
  EXPECT_EQ(dialog.DoModal(), CMotorDlg::kClose);
  EXPECT_EQ(shown, (std::vector<std::string>{"400", "2000"}));
  // Stopped: only the run, after the pause.
  EXPECT_TRUE(firstPause.empty());
  EXPECT_EQ(firstMs, 300u);
  // Running: the stop before the pause, the run after it.
  const std::vector<std::pair<uint8_t, Bytes>> stopFirst = {{0x5E, JogRun(2000)}, {0x5E, kJogStop}};
  EXPECT_EQ(secondPause, stopFirst);
  EXPECT_EQ(secondMs, 300u);
  // Closing the dialog stops the jog motor.
  const std::vector<std::pair<uint8_t, Bytes>> all = {
      {0x5E, JogRun(2000)}, {0x5E, kJogStop}, {0x5E, JogRun(1000)}, {0x5E, kJogStop}};
  // The dialog object is still alive, so the last stop comes from closing the window and not from
  // the destructor.
  EXPECT_EQ(Sent(), all);
  EXPECT_EQ(Device().Mechanics().jogSpeed, 0);
}

TEST_F(MotorDlgTest, TheJogBarStepsWithinItsRangeAndItsStopButtonStopsIt) {
  Connect();
  std::vector<int> positions;
  std::vector<std::pair<uint8_t, Bytes>> pause;
  uint64_t ms = 0;
  QueueDialogScript(DialogScript()
                        .Call([&](HWND d) {
                          // The bar opens at its lower end, 400, so a step to the left changes
                          // nothing.
                          Scroll(d, SB_LINELEFT);
                          positions.push_back(Position(d));
                          // A page is 160, from 400 to 560, and a line is 1, to 561. SB_RIGHT
                          // jumps to the upper end, 2000, where another page has no effect.
                          Scroll(d, SB_PAGERIGHT);
                          positions.push_back(Position(d));
                          Scroll(d, SB_LINERIGHT);
                          positions.push_back(Position(d));
                          Scroll(d, SB_RIGHT);
                          positions.push_back(Position(d));
                          Scroll(d, SB_PAGERIGHT);
                          positions.push_back(Position(d));
                          // The steps above come without SB_ENDSCROLL and send nothing, so this
                          // release is what starts the motor.
                          Release(d, 2000, pause, ms);
                        })
                        .Click(CMotorDlg::kJogStop)
                        .Click(CMotorDlg::kJogStop)
                        .Call([&](HWND) { EXPECT_EQ(Device().Mechanics().jogSpeed, 0); })
                        .Click(CMotorDlg::kClose));
  CMotorDlg dialog(m_Scanner);
  EXPECT_EQ(dialog.DoModal(), CMotorDlg::kClose);
  EXPECT_EQ(positions, (std::vector<int>{400, 560, 561, 2000, 2000}));
  // One stop for the button; neither the second click nor the closing sends another.
  const std::vector<std::pair<uint8_t, Bytes>> sent = {{0x5E, JogRun(2000)}, {0x5E, kJogStop}};
  EXPECT_EQ(Sent(), sent);
}

TEST_F(MotorDlgTest, TheMainDialogsCommandOpensItOnlyForWhomTheTableAllows) {
  Connect();
  brisko::SetCurrentUserLevel(brisko::kLevelAdministrator);
  // The administrator level is not allowed in, so the call returns -1 without running the dialog,
  // and no script is queued for it.
  EXPECT_EQ(brisko::RunMotorDialog(nullptr, m_Scanner), -1);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace servicetest
