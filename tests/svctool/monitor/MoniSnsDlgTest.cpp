// The sensor level monitor on the simulated M-470: the worker's scans drawn with their levels,
// shading, the scroll bars in the setting, the LED value file, the line file and the flash.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "svctool/monitor/LedAdjustmentFile.h"
#include "svctool/monitor/MoniSnsDlg.h"
#include "svctool/monitor/MonitorDialogs.h"
#include "wire/Bytes.h"
#include "tests/svctool/monitor/MonitorTest.h"

namespace monitortest {
namespace {

using brisko::CMoniSnsDlg;

// Runs the sensor level monitor on the simulated scanner and checks the levels it displays, the
// scans its worker makes and the LED values that pass between scroll bars, setting, file and
// device. The fixture prepares a setting, and the test then builds the dialog on it; the
// constructor already reads the setting, so changes meant for the opening must come first. The
// scans run beside the dialog, so a script uses NextDisplay to wait for a fresh result before it
// reads the texts. The scroll bars edit the current values in the scanner's setting, while the
// adjusted and gray records are separate copies, checked after the buttons that fill them.
class SensorMonitor : public MonitorTest {
 protected:
  // The setting of a colour scan of both sides at 300 dpi (the sensor's own), as the monitor opens
  // on it.
  void ColourAt300() {
    Scanner().composition = 5;
    Scanner().samplesPerPixel = 3;
    Scanner().duplex = 1;
    Scanner().SetResolution(300, 300);
    Scanner().SetWidth(Scanner().GetMaxWidth());
    DimLeds();
  }
  // Lamps well below saturation, each colour at its own level, as the monitor starts from them.
  void DimLeds() {
    // Both sides get the same three levels, so the front and back lines start from equal lamps.
    for (tagLEDRECORD* side : {&Scanner().led[kLedAdjusted].front, &Scanner().led[kLedAdjusted].back}) {
      side->Red = 600;
      side->Green = 1200;
      side->Blue = 1800;
    }
  }
};

TEST_F(SensorMonitor, OpensOnTheFeedersBothSidesAtAResolutionOfItsList) {
  Scanner().sourceType = 0;
  Scanner().duplex = 0;
  struct Case {
    uint16_t resolution;
    const char* shown;
    uint16_t kept;
  };
  // A resolution that is not in the list becomes 200, whether it is 250 or 0. Unlike a
  // display-only fallback, the new value is also written to the setting.
  const Case cases[] = {{250, "200", 200}, {300, "300", 300}, {600, "600", 600}, {0, "200", 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    Scanner().xResolution = c.resolution;
    CMoniSnsDlg dialog(nullptr, Scanner());
    QueueDialogScript(DialogScript()
                          .Call([&](HWND d) {
                            EXPECT_EQ(Text(d, CMoniSnsDlg::kResolution), c.shown);
                            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, CMoniSnsDlg::kBlack)));
                          })
                          .Click(IDCANCEL));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // These values stay after Cancel: the dialog sets the resolution, the feeder and both sides as
    // it opens and does not restore them.
    EXPECT_EQ(Scanner().xResolution, c.kept);
    EXPECT_EQ(Scanner().sourceType, kSourceFeeder);
    EXPECT_EQ(Scanner().duplex, 1);
  }
}

TEST_F(SensorMonitor, EachScanIsDrawnWithTheLevelsOfBothSidesAndLooksAsItsGolden) {
  Scanner().composition = 5;
  Scanner().samplesPerPixel = 3;
  Scanner().xResolution = 300;
  DimLeds();
  CMoniSnsDlg dialog(nullptr, Scanner());
  const std::string render = RenderPath("sensor-monitor.png");
  std::string front, back;
  DialogScript script;
  script.Call([&](HWND d) { EXPECT_EQ(Text(d, CMoniSnsDlg::kColour), "Color"); });
  script.Click(CMoniSnsDlg::kMonitor);
  // NextDisplay adds its waiting step to the same script, so the steps chained here and those
  // added later follow in one sequence.
  NextDisplay(script, dialog).Call([&](HWND d) {
    front = Text(d, CMoniSnsDlg::kFrontLevels);
    back = Text(d, CMoniSnsDlg::kBackLevels);
    EXPECT_NE(dialog.Graph().Data().GetSize(), 0u);
  });
  // Cancel comes while monitoring is still on, so this also closes the dialog with the worker
  // running.
  script.Render(render).Click(IDCANCEL);
  QueueDialogScript(script);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // A colour scan gives one line of text for each colour, starting with red; a gray scan gives a
  // single line marked "F".
  EXPECT_TRUE(front.starts_with("R : Max = ")) << front;
  EXPECT_NE(front.find("\nG : Max = "), std::string::npos) << front;
  EXPECT_NE(front.find("\nB : Max = "), std::string::npos) << front;
  EXPECT_TRUE(back.starts_with("R : Max = ")) << back;
  EXPECT_EQ(Scanner().sideCode, CMoniSnsDlg::kSideBothSides);
  ExpectGolden(render, "monitor/sensor-monitor.png");
  EXPECT_TRUE(MessageBoxLines().empty());
}

TEST_F(SensorMonitor, GrayChosenWhileMonitoringTakesEffectAtTheWorkersNextScan) {
  ColourAt300();
  CMoniSnsDlg dialog(nullptr, Scanner());
  std::string front;
  DialogScript script;
  script.Click(CMoniSnsDlg::kMonitor);
  NextDisplay(script, dialog).Pick(CMoniSnsDlg::kColour, "Gray");
  // The scan already started may still be in colour; the one after it is gray.
  NextDisplay(script, dialog);
  // This is the third display: the first came before the choice, and the second may belong to a
  // scan that had already begun in colour.
  NextDisplay(script, dialog).Call([&](HWND d) { front = Text(d, CMoniSnsDlg::kFrontLevels); });
  // The second click on the same button stops the monitoring before the dialog is closed.
  script.Click(CMoniSnsDlg::kMonitor).Click(IDCANCEL);
  QueueDialogScript(script);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(front.starts_with("F : Max = ")) << front;
  EXPECT_EQ(front.find('\n'), std::string::npos) << front;
  EXPECT_EQ(Scanner().samplesPerPixel, 1);
}

TEST_F(SensorMonitor, AScanThatFailsShowsAnEmptyLineAndTheMonitorGoesOn) {
  struct Case {
    const char* what;
    bool plugged;
    bool limits;
  };
  // The rows make the scan fail at different places: at the device, which no longer answers, and
  // in the setting, which lacks a limit.
  const Case cases[] = {
      {"a device that went away", false, true},
      {"a setting without the device's limits", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColourAt300();
    // The limit is removed after ColourAt300, which works out the width while the limits are still
    // present.
    if (!c.limits) Scanner().baseXResolution = 0;
    Device().SetPlugged(c.plugged);
    CMoniSnsDlg dialog(nullptr, Scanner());
    std::vector<std::string> shown;
    DialogScript script;
    script.Click(CMoniSnsDlg::kMonitor);
    // Two displays are awaited, since a worker that stopped at its first failure would give only
    // one.
    for (int scan = 0; scan < 2; ++scan) {
      NextDisplay(script, dialog).Call([&](HWND d) { shown.push_back(Text(d, CMoniSnsDlg::kFrontLevels)); });
    }
    script.Click(IDCANCEL);
    QueueDialogScript(script);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // These are the figures for a line without elements: the minimum of -1 shows that no value was
    // found, as a real level cannot be negative.
    const std::string empty = "Max =   0, Min =  -1, Avg =   0";
    EXPECT_EQ(shown, std::vector<std::string>(2, "R : " + empty + "\nG : " + empty + "\nB : " + empty));
    EXPECT_EQ(dialog.Graph().Data().GetSize(), 0u) << "nothing drawn";
    EXPECT_TRUE(MessageBoxLines().empty());
    // The device is plugged in and connected again so that the next row starts from a working
    // scanner and fails only for its own reason.
    Device().SetPlugged(true);
    ConnectAsTheToolDoes();
  }
}

TEST_F(SensorMonitor, WithShadingStaysOffWithoutReferencesAndClampsWithThem) {
  ColourAt300();
  {
    CMoniSnsDlg dialog(nullptr, Scanner());
    // Starts as true, so that the false expected below proves the step ran and found the box
    // cleared.
    bool checked = true;
    QueueDialogScript(DialogScript()
                          .Click(CMoniSnsDlg::kWithShading)
                          .Call([&](HWND d) {
                            checked = IsDlgButtonChecked(d, CMoniSnsDlg::kWithShading) == BST_CHECKED;
                            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, CMoniSnsDlg::kResolution)));
                          })
                          .Click(IDCANCEL));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(checked);
    EXPECT_EQ(MessageBoxLines(), std::vector<std::string>{"MessageBox [ Parnix.exe] No Shading Data. -> IDOK"});
  }
  struct Case {
    uint32_t black;
    uint32_t gain;
    const char* levels;
  };
  // The two rows push the correction to its ends. With no black level and the highest gain the
  // result stops at 4095; with the largest possible black level it stops at 0 instead of wrapping
  // round.
  const Case cases[] = {
      {0, 0xFFFF, "Max = 4095, Min = 4095, Avg = 4095"},
      {0xFFFFFFFF, 0xFFFF, "Max =   0, Min =   0, Avg =   0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    // Both reference buffers need one entry for each element of a line at the present setting, so
    // the size is taken after the setting has been made.
    const size_t elements = LineElementsNow();
    Scanner().m_BlackCopy = CSumBuf(elements);
    Scanner().m_BlackCopy.Fill(c.black);
    Scanner().m_WhiteGainTable = CSumBuf(elements);
    Scanner().m_WhiteGainTable.Fill(c.gain);
    CMoniSnsDlg dialog(nullptr, Scanner());
    std::string front, back;
    DialogScript script;
    // While shading is on, the resolution and colour lists are locked: the references were sized
    // for this line, and a change of either would no longer match them.
    script.Click(CMoniSnsDlg::kWithShading).Call([&](HWND d) {
      EXPECT_EQ(IsDlgButtonChecked(d, CMoniSnsDlg::kWithShading), BST_CHECKED);
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, CMoniSnsDlg::kResolution)));
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, CMoniSnsDlg::kColour)));
    });
    script.Click(CMoniSnsDlg::kMonitor);
    NextDisplay(script, dialog).Call([&](HWND d) {
      front = Text(d, CMoniSnsDlg::kFrontLevels);
      back = Text(d, CMoniSnsDlg::kBackLevels);
    });
    script.Click(IDCANCEL);
    QueueDialogScript(script);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The clamped levels hide the lamps' differences, so the three colours and both sides must
    // give identical figures.
    for (const std::string& text : {front, back}) {
      EXPECT_EQ(text, std::string("R : ") + c.levels + "\nG : " + c.levels + "\nB : " + c.levels);
    }
  }
}

TEST_F(SensorMonitor, TheBarsEditTheSettingAndTheLedFileRoundTripsIntoTheDevice) {
  ColourAt300();
  // This value differs from the 600 that ColourAt300 set, so finding it in the current values
  // shows that the constructor copied the adjusted record.
  Scanner().led[kLedAdjusted].front.Red = 1111;
  CMoniSnsDlg dialog(nullptr, Scanner());
  EXPECT_EQ(Scanner().setLEDFront().Red, 1111) << "the bars start from the adjusted values";
  const std::filesystem::path file = brisko::LedAdjustmentPath();
  QueueDialogScript(
      DialogScript()
          .Call([&](HWND d) {
            // The bar is checked before it is moved, to show that it was bound to the setting's
            // value at opening.
            EXPECT_EQ(SendMessageA(GetDlgItem(d, 1002), SBM_GETPOS, 0, 0), 1111);
            Scroll(d, 1002, SB_THUMBPOSITION, 4321);   // LED Red (Front)
            Scroll(d, 1064, SB_THUMBPOSITION, 8191);   // Opposite LED Blue (Back)
            Scroll(d, 1013, SB_THUMBPOSITION, 200);    // Offset(FrontP1)
            Scroll(d, 1048, SB_LINERIGHT);             // Offset(BackP3)
            EXPECT_EQ(Scanner().setLEDFront().Red, 4321);
            EXPECT_EQ(Scanner().setLEDBack().OppositeBlue, 8191);
            EXPECT_EQ(Scanner().setOffset().FrontPara1, 200);
          })
          .Wait(100)
          .Call([&](HWND d) { EXPECT_EQ(Text(d, 1018), "4321"); })
          .Click(CMoniSnsDlg::kSaveLed)
          .Call([&](HWND) {
            EXPECT_TRUE(std::filesystem::is_regular_file(file));
            // Both values are spoiled after saving, so that only reading the file can bring 4321
            // and 8191 back.
            Scanner().setLEDFront().Red = 5;
            Scanner().setLEDBack().OppositeBlue = 6;
          })
          .Click(CMoniSnsDlg::kReadLed)
          .Call([&](HWND d) {
            EXPECT_EQ(Scanner().setLEDFront().Red, 4321);
            EXPECT_EQ(Scanner().setLEDBack().OppositeBlue, 8191);
            EXPECT_EQ(SendMessageA(GetDlgItem(d, 1002), SBM_GETPOS, 0, 0), 4321) << "re-bound";
            // The level is stored with its high byte first at offset 8 of the block, and finding
            // it there shows that reading the file also sends the values on.
            const auto adjust = Device().ToolAdjustDataBlock();
            EXPECT_EQ(wire::LoadBE16(&adjust[8]), 4321) << "the adjust data went to the device";
            // Spoiled once more, this time for the button that reads from the device: the 4321
            // found next cannot have been left over in the setting.
            Scanner().setLEDFront().Red = 7;
          })
          .Click(CMoniSnsDlg::kGetLed)
          .Call([&](HWND d) {
            EXPECT_EQ(Scanner().setLEDFront().Red, 4321) << "read back from the device";
            EXPECT_EQ(SendMessageA(GetDlgItem(d, 1002), SBM_GETPOS, 0, 0), 4321);
          })
          .Click(CMoniSnsDlg::kSetLed)
          .Click(IDCANCEL));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // The adjusted record began at 1111, so it took over the bar's value during this run.
  EXPECT_EQ(Scanner().led[kLedAdjusted].front.Red, 4321);
  EXPECT_EQ(Scanner().offset[kGroupAdjusted].FrontPara1, 200);
  EXPECT_TRUE(MessageBoxLines().empty());

  // A file with a bad value says so and changes nothing.
  std::ofstream(file, std::ios::trunc) << "LED Front Red\n9000\n";
  CMoniSnsDlg again(nullptr, Scanner());
  // Cleared after the dialog has been built, so that only what the read button sends is counted.
  Device().ClearReceived();
  QueueDialogScript(DialogScript().Click(CMoniSnsDlg::kReadLed).Click(IDCANCEL));
  again.DoModal();
  EXPECT_EQ(Scanner().setLEDFront().Red, 4321);
  ASSERT_EQ(MessageBoxLines().size(), 1u);
  EXPECT_TRUE(MessageBoxLines()[0].starts_with("MessageBox [470Tool] ledAdjustment.txt was not read: line 2:"))
      << MessageBoxLines()[0];
  EXPECT_TRUE(Device().Received().empty()) << "no adjust data sent";
}

TEST_F(SensorMonitor, SaveToFileWritesOneLineAndAColourReferenceReordered) {
  ColourAt300();
  const std::filesystem::path folder = m_Machine.root.Root() / "lines";
  std::filesystem::create_directories(folder);
  // The two runs differ only in the file name, and the name decides the format: "cwhite.txt" gets
  // the reordered line.
  for (const char* name : {"line.txt", "cwhite.txt"}) {
    AnswerFileDialog(folder / name);
    CMoniSnsDlg dialog(nullptr, Scanner());
    // Set to 0 after the constructor, so the value for both sides must come from the run itself.
    Scanner().sideCode = 0;
    QueueDialogScript(DialogScript().Click(CMoniSnsDlg::kSaveToFile).Click(IDCANCEL));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(Scanner().sideCode, CMoniSnsDlg::kSideBothSides);
  }
  ASSERT_EQ(m_Requests.size(), 2u);
  EXPECT_EQ(m_Requests[0].defaultExt, "txt");
  ASSERT_EQ(m_Requests[0].filters.size(), 2u);
  EXPECT_EQ(m_Requests[0].filters[0].pattern, "*.txt");
  const std::vector<uint32_t> plain = NumberLines(folder / "line.txt");
  const std::vector<uint32_t> reordered = NumberLines(folder / "cwhite.txt");
  // The sizes are asserted and not merely expected, because the loop below indexes both lists by
  // them.
  ASSERT_EQ(plain.size(), LineElementsNow());
  ASSERT_EQ(reordered.size(), plain.size());
  // The plain line holds three equal blocks one after another, and the reordered one holds triples
  // taken from the last, the middle and the first block. With blocks of 100, the first triple is
  // made of plain elements 200, 100 and 0.
  const size_t third = plain.size() / 3;
  // A step of 97 takes samples across the whole block without comparing every element.
  for (size_t i = 0; i < third; i += 97) {
    EXPECT_EQ(reordered[3 * i], plain[2 * third + i]) << i;
    EXPECT_EQ(reordered[3 * i + 1], plain[third + i]) << i;
    EXPECT_EQ(reordered[3 * i + 2], plain[i]) << i;
  }
  // If all elements were equal, the loop would pass without any reordering, so the two lists must
  // also differ.
  EXPECT_NE(plain, reordered);
}

TEST_F(SensorMonitor, SaveToFlashKeepsTheValuesInTheDeviceAcrossARestart) {
  ColourAt300();
  CMoniSnsDlg dialog(nullptr, Scanner());
  // The file supplies a gain and an offset and the bars supply two LED levels, so values from both
  // routes have to reach the flash.
  std::ofstream(brisko::LedAdjustmentPath()) << "Gain Front and Red\n77\nOffset Back and Blue\n66\n";
  QueueDialogScript(DialogScript()
                        .Click(CMoniSnsDlg::kReadLed)
                        .Call([&](HWND d) {
                          Scroll(d, 1002, SB_THUMBPOSITION, 1234);  // LED Red (Front)
                          Scroll(d, 1007, SB_THUMBPOSITION, 4321);  // LED Blue (Back)
                        })
                        .Click(CMoniSnsDlg::kSaveToFlash)
                        .Click(IDCANCEL));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(MessageBoxLines().empty());
  // Saving fills the gray records as well, the group from which the current values are taken after
  // the restart.
  EXPECT_EQ(Scanner().led[kLedGray].front.Red, 1234);
  EXPECT_EQ(Scanner().gain[kGroupGray].FrontAndFBRed, 77);

  RestartDevice();
  // Identification reads the block from the device and makes its gray values the current ones.
  EXPECT_EQ(Scanner().setLEDFront().Red, 1234);
  EXPECT_EQ(Scanner().setLEDBack().Blue, 4321);
  EXPECT_EQ(Scanner().setGain().FrontAndFBRed, 77);
  EXPECT_EQ(Scanner().setOffset().BackAndFBBlueGrayEven, 66);
  const auto block = Device().LightAdjustmentBlock();
  // The device's own block is checked too, so the values are known to be stored there and not just
  // kept in the scanner object.
  EXPECT_EQ(wire::LoadBE16(&block[0]), 1234);
}

TEST_F(SensorMonitor, TheMainDialogsButtonOpensItForTheAdministratorOnly) {
  // The script is registered by caption because the dialog is created inside RunMoniSnsDialog, and
  // it stays registered for the second call.
  RegisterDialogScript("CMOS Monitor", DialogScript().Click(IDCANCEL));
  EXPECT_EQ(brisko::RunMoniSnsDialog(nullptr, Scanner()), IDCANCEL);
  EXPECT_TRUE(MessageBoxLines().empty());
  brisko::SetCurrentUserLevel(brisko::kLevelService);
  // The refused call returns IDCANCEL just like a cancelled dialog, so the message and the log
  // entry are what prove the refusal.
  EXPECT_EQ(brisko::RunMoniSnsDialog(nullptr, Scanner()), IDCANCEL);
  EXPECT_EQ(MessageBoxLines(), std::vector<std::string>{"MessageBox [470Tool] Your access level may not do this. -> IDOK"});
  EXPECT_TRUE(Logged("Refused at the service level: \"CM&OS Monitor...\" of dialog 102.")) ;
}

}  // namespace
}  // namespace monitortest
