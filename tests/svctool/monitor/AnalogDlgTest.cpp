// The analog monitor on the simulated M-470: the worker's blocks shown on the USS page (levels as
// bars and hexadecimal numbers, the detection lamps), short blocks and failed reads leaving the
// page as it was, and the worker ended with the dialog.

#include <gtest/gtest.h>

#include "platform/ui/controls/Progress.h"
#include "platform/ui/controls/Static.h"
#include "svctool/monitor/AnalogDlg.h"
#include "svctool/monitor/MonitorDialogs.h"
#include "tests/svctool/monitor/MonitorTest.h"

namespace monitortest {
namespace {

using brisko::CAnalogDlg;
using brisko::CAnalogUSSExDlg;
using m470sim::AnalogValue;

// A test fills the simulated device with SetBlock, builds a script, and lets Run play it while the
// modal dialog is open. NextBlock ties the script to the worker by moving virtual time until
// another block counts as read, and Read copies the page into a Shown that outlives the windows.
// The script's lambdas hold references to the dialog and to test locals, so both must live until
// Run returns.
class AnalogMonitor : public MonitorTest {
 protected:
  // DoModal blocks until the dialog closes, so the script is queued first and has to contain the
  // click that closes it.
  INT_PTR Run(CAnalogDlg& dialog, DialogScript script) {
    QueueDialogScript(std::move(script));
    return dialog.DoModal();
  }
  // Virtual time passes until the worker has read another block; the window hands it to the page
  // before the script's next step.
  DialogScript& NextBlock(DialogScript& script, const CAnalogDlg& dialog) {
    return script.Call([this, &dialog](HWND) {
      // The count is taken when the step runs, not when the script is built. Taken at build time
      // it would be 0 for every NextBlock, and a second one would return at once without a new
      // read.
      const uint32_t before = dialog.BlocksRead();
      // The worker parked in its wait gets its time once: the read it then makes is the next.
      while (dialog.BlocksRead() == before) {
        // The count is compared again after the wait because the worker may have finished its read
        // since the loop test. Advancing then would cause one read too many. When AwaitWaiters
        // gives false, the loop goes round with the clock unmoved.
        if (m_Clock.AwaitWaiters(1, 50) && dialog.BlocksRead() == before) m_Clock.Advance(CAnalogDlg::kReadMs);
      }
    });
  }
  // Page 0 must already be created. Casting to a reference throws std::bad_cast if the page is of
  // another class.
  static CAnalogUSSExDlg& USS(const CAnalogDlg& dialog) { return dynamic_cast<CAnalogUSSExDlg&>(*dialog.Page(0)); }
  static HWND PageItem(const CAnalogDlg& dialog, int id) { return GetDlgItem(USS(dialog).m_hWnd, id); }
  static std::string PageText(const CAnalogDlg& dialog, int id) { return GetWindowTextString(PageItem(dialog, id)); }
  static int BarPosition(const CAnalogDlg& dialog, int id) {
    return static_cast<int>(SendMessageA(PageItem(dialog, id), PBM_GETPOS, 0, 0));
  }
  // Which of the lamps 1266 to 1269 are lit.
  static std::vector<bool> Lamps(const CAnalogDlg& dialog) {
    std::vector<bool> lit;
    // The ids must stay consecutive: the result has one entry per id, so index 0 is 1266 and index
    // 3 is 1269.
    for (int id = CAnalogUSSExDlg::kDetectLamp; id <= CAnalogUSSExDlg::kPaperLamp; ++id) {
      const auto shown = reinterpret_cast<HBITMAP>(SendMessageA(PageItem(dialog, id), STM_GETIMAGE, IMAGE_BITMAP, 0));
      // Lamps are recognised by bitmap handle, not by pixels. A control showing neither handle
      // fails here with its id and counts as unlit below.
      EXPECT_TRUE(shown == USS(dialog).LampBitmap(true) || shown == USS(dialog).LampBitmap(false)) << id;
      lit.push_back(shown == USS(dialog).LampBitmap(true));
    }
    return lit;
  }
  // The bars start at -1 so that a Shown which no step filled cannot pass for a page with levels
  // of 0.
  struct Shown {
    std::string sonic, noise, paper;
    int sonicBar = -1, noiseBar = -1, paperBar = -1;
    std::vector<bool> lamps;
  };
  // The initialisers follow the member order of Shown. Swapping two texts or two bars would still
  // compile. Call it from a script step, while the page's windows exist.
  static Shown Read(const CAnalogDlg& dialog) {
    return Shown{PageText(dialog, CAnalogUSSExDlg::kSonicEdit),
                 PageText(dialog, CAnalogUSSExDlg::kNoiseEdit),
                 PageText(dialog, CAnalogUSSExDlg::kPaperSonicEdit),
                 BarPosition(dialog, CAnalogUSSExDlg::kSonicBar),
                 BarPosition(dialog, CAnalogUSSExDlg::kNoiseBar),
                 BarPosition(dialog, CAnalogUSSExDlg::kPaperSonicBar),
                 Lamps(dialog)};
  }
  // This changes only the device; the page shows the new values after the worker's next read.
  void SetBlock(uint8_t sonic, uint8_t noise, uint8_t paper, uint8_t flags) {
    Device().SetAnalogValue(AnalogValue::Sonic, sonic);
    Device().SetAnalogValue(AnalogValue::Noise, noise);
    Device().SetAnalogValue(AnalogValue::PaperSonic, paper);
    Device().SetAnalogValue(AnalogValue::Flags, flags);
  }
};

TEST_F(AnalogMonitor, TheUSSPageShowsTheThreeLevelsAndLightsALampPerDetectionFlag) {
  struct Case {
    uint8_t flags;
    std::vector<bool> lamps;  // 1266 detected, 1267 by level, 1268 by phase, 1269 paper
  };
  // Flag 0x04 alone lights the paper lamp. 0x8C adds 0x80 and 0x08 to it and lights the detected
  // and level lamps too. 0xFF shows that the phase lamp stays dark even with every bit set.
  const Case cases[] = {
      {0x8C, {true, true, false, true}},
      {0x00, {false, false, false, false}},
      {0x04, {false, false, false, true}},
      {0xFF, {true, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flags));
    SetBlock(0x3A, 0x05, 0xF0, c.flags);
    // A fresh dialog for each case keeps the lamps of the previous flags from carrying over.
    CAnalogDlg dialog(Scanner(), brisko::kLevelAdministrator);
    Shown shown;
    DialogScript script;
    NextBlock(script, dialog).Call([&](HWND) { shown = Read(dialog); }).Click(CAnalogDlg::kClose);
    EXPECT_EQ(Run(dialog, script), IDCANCEL);
    // The numbers are two upper-case hexadecimal digits, so a level of 5 reads "05".
    EXPECT_EQ(shown.sonic, "3A");
    EXPECT_EQ(shown.noise, "05");
    EXPECT_EQ(shown.paper, "F0");
    EXPECT_EQ(shown.sonicBar, 0x3A);
    EXPECT_EQ(shown.noiseBar, 0x05);
    // 0xF0 is 240, above a progress bar's default upper limit of 100, so this also needs a range
    // wide enough for a byte.
    EXPECT_EQ(shown.paperBar, 0xF0);
    EXPECT_EQ(shown.lamps, c.lamps);
  }
}

TEST_F(AnalogMonitor, TheUSSPageIsTheOnlyPageAndSitsWhereTheFrameMarks) {
  CAnalogDlg dialog(Scanner(), brisko::kLevelAdministrator);
  EXPECT_EQ(Run(dialog, DialogScript()
                            .Call([&](HWND d) {
                              EXPECT_EQ(SendDlgItemMessageA(d, CAnalogDlg::kPageList, CB_GETCOUNT, 0, 0), 1);
                              EXPECT_EQ(Text(d, CAnalogDlg::kPageList), "USS");
                              EXPECT_EQ(dialog.PageShown(), 0);
                              const HWND page = USS(dialog).m_hWnd;
                              // A failed ASSERT leaves only this lambda. The script goes on to the
                              // closing click, so the dialog does not hang.
                              ASSERT_NE(page, nullptr);
                              EXPECT_TRUE(IsWindowVisible(page));
                              EXPECT_TRUE(IsWindowEnabled(page));
                              RECT frame, placed;
                              GetWindowRect(GetDlgItem(d, CAnalogDlg::kPageFrame), &frame);
                              GetWindowRect(page, &placed);
                              // Both rectangles are in screen coordinates, so they compare
                              // directly although the windows may have different parents. Only the
                              // top left corner is compared.
                              EXPECT_EQ(placed.left, frame.left);
                              EXPECT_EQ(placed.top, frame.top);
                              // The "By Phase" row stays hidden; the level row is enabled.
                              EXPECT_FALSE(IsWindowVisible(PageItem(dialog, CAnalogUSSExDlg::kByPhaseLamp)));
                              EXPECT_TRUE(IsWindowEnabled(PageItem(dialog, CAnalogUSSExDlg::kSonicEdit)));
                              EXPECT_TRUE(IsWindowEnabled(PageItem(dialog, CAnalogUSSExDlg::kNoiseBar)));
                            })
                            .Click(CAnalogDlg::kClose)),
            IDCANCEL);
}

TEST_F(AnalogMonitor, AShortBlockOrAFailedReadLeavesThePageAsItWas) {
  SetBlock(0x40, 0x10, 0x80, 0x8C);
  CAnalogDlg dialog(Scanner(), brisko::kLevelAdministrator);
  Shown first, afterShort, afterFailure, afterRecovery;
  DialogScript script;
  NextBlock(script, dialog).Call([&](HWND) {
    first = Read(dialog);
    // A block one byte short, handed over as the monitor hands blocks.
    std::vector<uint8_t> shortBlock(CScanner::kAnalogBlockSize - 1, 0xEE);
    // SendMessageA returns after the page has handled the block, so the local buffer stays valid
    // and the next line sees the outcome. Had the block been taken, the levels would read "EE"
    // instead of "40".
    SendMessageA(USS(dialog).m_hWnd, WM_APP, shortBlock.size(), reinterpret_cast<LPARAM>(shortBlock.data()));
    afterShort = Read(dialog);
    // The new levels are set together with the error, so the page tells the reads apart: "40" is
    // still the first block, "41" is one read after the failure.
    SetBlock(0x41, 0x11, 0x81, 0x00);
    Device().InjectSense(wire::MakeSense(wire::kSenseHardwareError, 0x4400));
  });
  // A refused read does not raise BlocksRead, so this step keeps advancing the clock until a later
  // read succeeds.
  NextBlock(script, dialog).Call([&](HWND) { afterFailure = Read(dialog); });
  NextBlock(script, dialog).Call([&](HWND) { afterRecovery = Read(dialog); }).Click(CAnalogDlg::kClose);
  EXPECT_EQ(Run(dialog, script), IDCANCEL);
  EXPECT_EQ(first.sonic, "40");
  EXPECT_EQ(afterShort.sonic, "40");
  EXPECT_EQ(afterShort.lamps, first.lamps);
  // The read after the refused one was the first to arrive.
  EXPECT_EQ(afterFailure.sonic, "41");
  EXPECT_EQ(afterRecovery.noise, "11");
  EXPECT_EQ(afterRecovery.lamps, std::vector<bool>(4, false));
  EXPECT_TRUE(MessageBoxLines().empty());
}

TEST_F(AnalogMonitor, TheWorkerEndsWithTheDialog) {
  CAnalogDlg dialog(Scanner(), brisko::kLevelAdministrator);
  DialogScript script;
  NextBlock(script, dialog);
  // A second block shows that the worker keeps reading, so its silence after the close means
  // something.
  NextBlock(script, dialog).Click(CAnalogDlg::kClose);
  EXPECT_EQ(Run(dialog, script), IDCANCEL);
  // The dialog object still exists here. The worker must therefore have ended by the time DoModal
  // returned, not in the destructor.
  const uint32_t reads = dialog.BlocksRead();
  Device().ClearReceived();
  // A worker still waiting for a time within these 1000 ms would wake and read, changing the count
  // or leaving a command at the device.
  m_Clock.Advance(1000);
  EXPECT_EQ(dialog.BlocksRead(), reads);
  EXPECT_TRUE(Device().Received().empty());
}

// "&USS..." stays hidden in the DCON check and nobody may run it.
TEST_F(AnalogMonitor, NobodyOpensItFromTheDconCheck) {
  EXPECT_EQ(brisko::RunAnalogDialog(nullptr, Scanner()), IDCANCEL);
  // A dialog closed normally gives IDCANCEL as well, so the log line is what proves the refusal.
  EXPECT_TRUE(Logged("Refused at the administrator level: \"&USS...\" of dialog 153."));
}

TEST_F(AnalogMonitor, LooksAsItsGolden) {
  // Fixed levels of 200, 12 and 100 make the picture repeatable and give each bar a different
  // length.
  SetBlock(0xC8, 0x0C, 0x64, 0x8C);
  CAnalogDlg dialog(Scanner(), brisko::kLevelAdministrator);
  const std::string render = RenderPath("analog.png");
  DialogScript script;
  NextBlock(script, dialog).Render(render).Click(CAnalogDlg::kClose);
  EXPECT_EQ(Run(dialog, script), IDCANCEL);
  ExpectGolden(render, "monitor/analog.png");
}

}  // namespace
}  // namespace monitortest
