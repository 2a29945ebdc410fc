// The test-image settings dialog on the simulated M-470: its lists opened from the scanner's
// setting, the choices applied to it, the TIFF capture and the test scan through the scanning
// dialog.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "svctool/common/AppProfile.h"
#include "svctool/common/ProfileArchive.h"
#include "svctool/monitor/DalvoSettingDlg.h"
#include "svctool/monitor/MonitorDialogs.h"
#include "svctool/scan/ScanningDlg.h"
#include "svctool/ui/AdjustmentDlg.h"
#include "tests/simulator/VerbOption.h"
#include "tests/svctool/monitor/MonitorTest.h"

namespace monitortest {
namespace {

using brisko::CDalvoSettingDlg;

// Runs the test-image settings dialog against a simulated scanner and checks what it showed, what
// it left in the scanner's setting, and what reached the device, the message boxes and the log. A
// test writes fields of Scanner(), and Run then queues a script of clicks and picks and shows the
// dialog modally. A window opened from inside that dialog needs its answer in place before the
// click that opens it: a file answer for the file dialog, a queued or registered script for the
// progress and scanning dialogs. Requests, message boxes and device commands pile up within a
// test, so later checks count on top of earlier runs.
std::string RememberedFile() {
  COxaArchiveString archive;
  return GetProfileArchiveString(archive, "", CDalvoSettingDlg::kFileEntry, "<none>");
}

class TestImageSettings : public MonitorTest {
 protected:
  INT_PTR Run(DialogScript script) {
    // A new dialog object serves each run, so what one run passes to the next lives in the
    // scanner's setting or in the profile, not in the dialog.
    CDalvoSettingDlg dialog(nullptr, Scanner());
    // The script has to be queued first: DoModal returns only once the dialog has closed, and the
    // script's last click is what closes it.
    QueueDialogScript(std::move(script));
    return dialog.DoModal();
  }
  static bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
  // The progress dialog a capture or an adjustment runs in (the next dialog shown): it ends at its
  // first poll after the work.
  static void EndNextProgressDialogWithItsWork(HWND) {
    // This must run as a step of the settings dialog's own script, just before the click that
    // starts the work. The settings dialog is up by then, so the next dialog shown is the progress
    // dialog.
    QueueDialogScript(DialogScript()
                          .Call([](HWND d) {
                            // Waiting for the worker first means that a single poll period
                            // afterwards is enough for the dialog to find the work finished.
                            DialogBehind<brisko::CAdjustmentDlg>(d).WaitForWorker();
                          })
                          .Wait(brisko::CAdjustmentDlg::kPollMs));
  }
};

TEST_F(TestImageSettings, TheListsOpenFromTheSetting) {
  // The first four fields go into the setting and the rest is what the dialog must show.
  // sidesEnabled has a second use after the run: it tells whether the duplex value survives the
  // opening.
  struct Case {
    uint8_t source;
    int32_t duplex;
    uint16_t resolution;
    int32_t composition;
    bool sidesEnabled;
    const char* side;
    const char* shownResolution;
    int colourRadio;
  };
  // The third row holds a resolution the list does not offer: 400 is shown as "100". The last two
  // rows ask for duplex without the feeder, so the side list is disabled on "Simplex". Composition
  // 5 selects the colour button, while 2 and 0 both select gray.
  const Case cases[] = {
      {kSourceFeeder, 1, 200, 5, true, "Duplex", "200", CDalvoSettingDlg::kColour},
      {kSourceFeeder, 0, 600, 2, true, "Simplex", "600", CDalvoSettingDlg::kGray},
      {kSourceFeeder, 0, 400, 5, true, "Simplex", "100", CDalvoSettingDlg::kColour},
      {0, 1, 300, 0, false, "Simplex", "300", CDalvoSettingDlg::kGray},  // a device in boot mode
      {kSourceFlatbed, 1, 100, 2, false, "Simplex", "100", CDalvoSettingDlg::kGray},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.source) << " " << c.resolution);
    // All four fields are written for each row, because an earlier opening may have changed the
    // setting: a row without the feeder leaves duplex at 0.
    Scanner().sourceType = c.source;
    Scanner().duplex = c.duplex;
    Scanner().xResolution = c.resolution;
    Scanner().composition = c.composition;
    EXPECT_EQ(Run(DialogScript()
                      .Call([&](HWND d) {
                        EXPECT_EQ(Enabled(d, CDalvoSettingDlg::kSideList), c.sidesEnabled);
                        EXPECT_EQ(Text(d, CDalvoSettingDlg::kSideList), c.side);
                        EXPECT_EQ(Text(d, CDalvoSettingDlg::kResolutionList), c.shownResolution);
                        EXPECT_EQ(IsDlgButtonChecked(d, c.colourRadio), BST_CHECKED);
                        EXPECT_EQ(IsDlgButtonChecked(d, CDalvoSettingDlg::kNoOption), BST_CHECKED);
                        EXPECT_FALSE(Enabled(d, CDalvoSettingDlg::kAnapro));
                      })
                      .Click(IDCANCEL)),
              IDCANCEL);
    EXPECT_EQ(Scanner().sourceType, c.source) << "Cancel applies nothing";
    // Opening the dialog is enough to clear duplex when the source is not the feeder, and Cancel
    // does not bring it back: the boot-mode and flatbed rows go in with 1 and come out with 0.
    EXPECT_EQ(Scanner().duplex, c.sidesEnabled ? c.duplex : 0) << "no duplex without the feeder";
    // The fallback is for display only: the row with 400 shows "100" but still has 400 in the
    // setting after Cancel.
    EXPECT_EQ(Scanner().xResolution, c.resolution);
  }
}

TEST_F(TestImageSettings, OkAppliesTheChoicesAndCancelLeavesTheSetting) {
  Scanner().sourceType = 0;
  // Duplex must start at 0 here. With source 0 the opening itself would clear a 1, and the byte
  // comparison after Cancel would then fail.
  Scanner().duplex = 0;
  Scanner().xResolution = 400;
  Scanner().composition = 5;
  Scanner().samplesPerPixel = 3;
  // These three start at nonzero values so that the zeros expected after OK can only come from the
  // dialog having written them.
  Scanner().dropoutFront = 2;
  Scanner().emphasisFront = 1;
  Scanner().thirdColourFront = 1;
  const CSetting before(static_cast<const CSetting*>(&Scanner()));
  // Both runs make the same choices and differ only in the closing button, so a difference in the
  // setting is due to that button.
  const DialogScript choices =
      DialogScript().Click(CDalvoSettingDlg::kGray).Pick(CDalvoSettingDlg::kResolutionList, "300");
  EXPECT_EQ(Run(DialogScript(choices).Click(IDCANCEL)), IDCANCEL);
  // Comparing the whole tagSETTING block catches a change in a field that this test does not name.
  // Members of the scanner outside that block are not covered.
  EXPECT_EQ(std::memcmp(static_cast<const tagSETTING*>(&before), static_cast<const tagSETTING*>(&Scanner()), sizeof(tagSETTING)), 0);

  EXPECT_EQ(Run(DialogScript(choices).Click(IDOK)), IDOK);
  // OK also moves the source from 0 to the feeder, although the script made no choice about it.
  EXPECT_EQ(Scanner().sourceType, kSourceFeeder);
  // Composition and samples per pixel change together: gray is 2 with one sample, colour is 5 with
  // three.
  EXPECT_EQ(Scanner().composition, 2);
  EXPECT_EQ(Scanner().samplesPerPixel, 1);
  EXPECT_EQ(Scanner().xResolution, 300);
  EXPECT_EQ(Scanner().duplex, 0);
  EXPECT_EQ(Scanner().dropoutFront, 0);
  EXPECT_EQ(Scanner().emphasisFront, 0);
  EXPECT_EQ(Scanner().thirdColourFront, 0);

  // The feeder is set now: the next opening lets the sides be chosen.
  EXPECT_EQ(Run(DialogScript()
                    .Call([&](HWND d) { EXPECT_TRUE(Enabled(d, CDalvoSettingDlg::kSideList)); })
                    .Pick(CDalvoSettingDlg::kSideList, "Duplex")
                    .Click(CDalvoSettingDlg::kColour)
                    .Click(IDOK)),
            IDOK);
  // The second OK takes all three values back the other way, from simplex gray to duplex colour,
  // which shows that the first one did not merely leave defaults behind.
  EXPECT_EQ(Scanner().duplex, 1);
  EXPECT_EQ(Scanner().composition, 5);
  EXPECT_EQ(Scanner().samplesPerPixel, 3);
}

TEST_F(TestImageSettings, TestScanRefusesDuplexAndCapturesTheSimplexImageIntoTheChosenFile) {
  Scanner().sourceType = kSourceFeeder;
  Scanner().duplex = 1;
  Scanner().xResolution = 100;
  const std::filesystem::path tiff = m_Machine.root.Root() / "capture.tif";
  // The file answer is prepared once for two runs. The first is refused before a file is asked
  // for, so the answer is still there when the second run needs it.
  AnswerFileDialog(tiff);
  EXPECT_EQ(Run(DialogScript().Click(CDalvoSettingDlg::kTestScan).Click(IDCANCEL)), IDCANCEL);
  EXPECT_EQ(MessageBoxLines(), std::vector<std::string>{"MessageBox [470Tool] Duplex is not support -> IDOK"});
  EXPECT_TRUE(m_Requests.empty()) << "no file asked for";
  EXPECT_EQ(Scanner().duplex, 1) << "applied before the refusal";

  m470sim::scan::Sheet strip;  // a strip of white paper
  strip.front.paperLengthMm = 20;
  Device().LoadSheet(strip);
  // The profile entry is written before the run, so that it is in place when the capture starts.
  EXPECT_TRUE(GetToolProfile().WriteProfileInt("Scanner", "Scan Length", 6));
  // The order of the steps matters. The refused run left duplex at 1, so "Simplex" has to be
  // picked before the button or the scan would be refused again, and the progress dialog's script
  // has to be queued right before the click.
  EXPECT_EQ(Run(DialogScript()
                    .Pick(CDalvoSettingDlg::kSideList, "Simplex")
                    .Pick(CDalvoSettingDlg::kResolutionList, "300")
                    .Call(&EndNextProgressDialogWithItsWork)
                    .Click(CDalvoSettingDlg::kTestScan)
                    .Click(IDCANCEL)),
            IDCANCEL);
  // The one line still in the list is the duplex refusal from the first run; a capture error would
  // make it two.
  EXPECT_EQ(MessageBoxLines().size(), 1u) << "the capture reported no error: " << MessageBoxLines().back();
  ASSERT_EQ(m_Requests.size(), 1u);
  EXPECT_EQ(m_Requests[0].defaultExt, "tif");
  // Nothing has been remembered yet, so the file dialog opens with an empty name. The later
  // request below opens with this file's path instead.
  EXPECT_EQ(m_Requests[0].fileName, "");
  ASSERT_EQ(m_Requests[0].filters.size(), 2u);
  EXPECT_EQ(m_Requests[0].filters[0].label, "Tiff File(*.TIF)");
  EXPECT_EQ(Scanner().xResolution, 300);
  EXPECT_TRUE(std::filesystem::is_regular_file(tiff));
  EXPECT_GT(std::filesystem::file_size(tiff), 0u);
  EXPECT_EQ(RememberedFile(), tiff.string());

  // The next choice starts from the remembered file; a cancelled dialog captures nothing.
  AnswerFileDialog({});
  // The captured file is deleted first; otherwise its presence at the end would not tell whether
  // the cancelled run had written it again.
  std::filesystem::remove(tiff);
  EXPECT_EQ(Run(DialogScript().Pick(CDalvoSettingDlg::kSideList, "Simplex").Click(CDalvoSettingDlg::kTestScan).Click(IDCANCEL)),
            IDCANCEL);
  ASSERT_EQ(m_Requests.size(), 2u);
  EXPECT_EQ(m_Requests[1].fileName, tiff.string());
  EXPECT_FALSE(std::filesystem::exists(tiff));
  // Cancelling the file dialog keeps the remembered name rather than replacing it with an empty
  // one.
  EXPECT_EQ(RememberedFile(), tiff.string());
}

TEST_F(TestImageSettings, TestScan2HandsItsChoicesToTheScanningDialog) {
  Scanner().sourceType = kSourceFeeder;
  Scanner().duplex = 1;
  Scanner().xResolution = 600;
  Scanner().composition = 2;
  // Starts at 0, so the 1 found afterwards shows that the button's path switched it on.
  Scanner().autoSize = 0;
  const std::filesystem::path bmp = m_Machine.root.Root() / "scan.bmp";
  AnswerFileDialog(bmp);
  // The texts are copied out while the scanning dialog is still up, because its controls are gone
  // once Run returns.
  std::string colour, side, resolution, error;
  // This script is tied to the dialog's caption instead of being queued, so the settings dialog
  // that opens first does not take it.
  RegisterDialogScript("Scanning...", DialogScript()
                                          .Call([&](HWND d) {
                                            colour = Text(d, 1267);
                                            side = Text(d, 1266);
                                            resolution = Text(d, 1265);
                                            error = Text(d, 1264);
                                          })
                                          .Click(1165));
  EXPECT_EQ(Run(DialogScript().Click(CDalvoSettingDlg::kTestScan2).Click(IDCANCEL)), IDCANCEL);
  EXPECT_EQ(colour, "Gray");
  EXPECT_EQ(side, "Duplex") << "side value 0";
  EXPECT_EQ(resolution, "600");
  EXPECT_EQ(Scanner().autoSize, 1);
  ASSERT_EQ(m_Requests.size(), 1u);
  EXPECT_EQ(m_Requests[0].defaultExt, "bmp");
  EXPECT_EQ(RememberedFile(), bmp.string());
  EXPECT_TRUE(MessageBoxLines().empty());
  // This rules out only a complaint about the bitmap. Another error text would pass, and a failure
  // prints what the dialog said.
  EXPECT_EQ(error.find("bitmap"), std::string::npos) << "the chosen file is the test page's bitmap: " << error;
}

// The adjustment buttons, pressed in a technician's order on the sensor model: each runs its step
// in the progress dialog on the choices made (the connection check on the setting as it is), and
// the step's result is in the setting afterwards.
TEST_F(TestImageSettings, EachAdjustmentButtonRunsItsStepInTheProgressDialog) {
  CScannerBrisko& s = Scanner();
  // The results of earlier adjustments are emptied, so that whatever the checks find afterwards
  // was put there by the buttons.
  s.led[kLedAdjusted] = {};
  s.gain[kGroupAdjusted] = {};
  s.m_WhiteGainTable.SetSize(0);
  size_t progressDialogs = 0;
  // A registered script serves all five presses, whereas a queued one would have to be supplied
  // again for each. The counter lets the loop check that one press opens exactly one progress
  // dialog.
  RegisterDialogScript("Adjustment", DialogScript()
                                         .Call([&](HWND d) {
                                           ++progressDialogs;
                                           DialogBehind<brisko::CAdjustmentDlg>(d).WaitForWorker();
                                         })
                                         .Wait(brisko::CAdjustmentDlg::kPollMs));
  // One colour on each side stands for the whole record: zero means not adjusted, and both sides
  // must be filled because the scan is duplex.
  const auto ledsAdjusted = [&] { return s.led[kLedAdjusted].front.Green != 0 && s.led[kLedAdjusted].back.Green != 0; };
  const auto gainsAdjusted = [&] {
    return s.gain[kGroupAdjusted].FrontAndFBRed != 0 && s.gain[kGroupAdjusted].BackAndFBBlueGrayEven != 0;
  };
  // The result is a function and not a value because it has to look at the scanner after the
  // button's step has run, not when the table is built.
  struct Case {
    int button;
    bool applied;
    std::function<bool()> result;
  };
  // The rows depend on their order. The light adjustment expects the gains to be still empty, so
  // it must come before the row that fills them. The connection check has no result of its own
  // here; it is judged by the scans it caused and by the unchanged setting.
  const Case cases[] = {
      {CDalvoSettingDlg::kLightAdjustment, true, [&] { return ledsAdjusted() && !gainsAdjusted(); }},
      {CDalvoSettingDlg::kAnaproAdjustment, true, gainsAdjusted},
      {CDalvoSettingDlg::kShadingAdjust, true, [&] { return s.m_WhiteGainTable.GetSize() > 0; }},
      {CDalvoSettingDlg::kConnectCheck, false, [] { return true; }},
      {CDalvoSettingDlg::kAllAdjust, true,
       [&] { return ledsAdjusted() && gainsAdjusted() && s.m_WhiteGainTable.GetSize() > 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The earlier rows have already filled these three, so without emptying them the last row
    // would pass even if its button did nothing.
    if (c.button == CDalvoSettingDlg::kAllAdjust) {
      s.led[kLedAdjusted] = {};
      s.gain[kGroupAdjusted] = {};
      s.m_WhiteGainTable.SetSize(0);
    }
    // The setting goes back to gray at 200 for each row, since an earlier row may have applied
    // colour at 300. The script then picks colour, so composition tells the two outcomes apart: 5
    // when the choices were applied, 2 when not.
    s.sourceType = kSourceFeeder;
    s.duplex = 1;
    s.composition = 2;
    s.samplesPerPixel = 1;
    s.xResolution = 200;
    // The copy is taken after the reset, as the connection check is compared with the state just
    // before its own run.
    const CSetting before(static_cast<const CSetting*>(&s));
    Device().ClearReceived();
    const size_t dialogsBefore = progressDialogs;
    EXPECT_EQ(Run(DialogScript()
                      .Click(CDalvoSettingDlg::kColour)
                      .Pick(CDalvoSettingDlg::kResolutionList, "300")
                      .Click(c.button)
                      .Click(IDCANCEL)),
              IDCANCEL);
    EXPECT_EQ(progressDialogs, dialogsBefore + 1);
    // The streamed text is evaluated only when the check fails, and then the list has at least one
    // line for back() to return.
    EXPECT_TRUE(MessageBoxLines().empty()) << MessageBoxLines().back();
    size_t scans = 0;
    // Each comparison adds 0 or 1, which counts the commands whose first byte is 0x1B. The list
    // was cleared before the run, so they belong to this button.
    for (const auto& command : Device().Received()) scans += command.cdb[0] == 0x1B;
    EXPECT_GT(scans, 0u) << "the step ran on the device";
    EXPECT_TRUE(c.result());
    if (c.applied) {
      EXPECT_EQ(s.composition, 5) << "the choices applied first";
      EXPECT_EQ(s.duplex, 1);
    } else {
      EXPECT_EQ(std::memcmp(static_cast<const tagSETTING*>(&before), static_cast<const tagSETTING*>(&s), sizeof(tagSETTING)), 0)
          << "nothing applied, and the check restores what it changed";
    }
  }
}

TEST_F(TestImageSettings, AnAdjustmentsDeviceErrorIsShownByTheProgressDialogAndTheSettingsStayOpen) {
  Scanner().sourceType = kSourceFeeder;
  Scanner().duplex = 1;
  Scanner().composition = 5;
  Scanner().samplesPerPixel = 3;
  Scanner().xResolution = 300;
  // The sensors are adjusted while the lamps are still as they were; the ageing set next makes
  // those values out of date, and the shading step then fails on the white level.
  Scanner().SensorAdjustment();
  // The test stops here if the option is not accepted, because without the ageing the expected
  // error would have no cause.
  ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--lamp-ageing", "3"));
  // The final click and the IDOK result can only come from a settings dialog that stayed open
  // after the error was shown.
  EXPECT_EQ(Run(DialogScript()
                    .Call(&EndNextProgressDialogWithItsWork)
                    .Click(CDalvoSettingDlg::kShadingAdjust)
                    .Click(IDOK)),
            IDOK);
  EXPECT_EQ(MessageBoxLines(), std::vector<std::string>{"MessageBox [470Tool] White Level Error - Front -> IDOK"});
}

TEST_F(TestImageSettings, TheAdjustmentsTestScansAndTheRegisterDumpAreTheAdministratorsOnly) {
  // With a source of 0 this field reveals whether the choices were applied, because applying them
  // changes it to the feeder.
  Scanner().sourceType = 0;
  // "&Anapro" stays disabled: its command comes as a message, as nothing of the dialog sends it.
  const auto anapro = [](HWND d) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(CDalvoSettingDlg::kAnapro, BN_CLICKED), 0); };
  // Counts the dump commands by bytes 0 and 2 of the command block, over what the device has
  // received up to the moment of the call.
  const auto dumps = [&] {
    size_t n = 0;
    for (const auto& command : Device().Received()) n += command.cdb[0] == 0xFF && command.cdb[2] == 0x10;
    return n;
  };
  brisko::SetCurrentUserLevel(brisko::kLevelService);
  // All the commands go into one run. A refusal leaves the dialog open, so the next click still
  // reaches it, and Cancel closes it at the end.
  DialogScript everything;
  for (const int id : {CDalvoSettingDlg::kAllAdjust, CDalvoSettingDlg::kShadingAdjust, CDalvoSettingDlg::kLightAdjustment,
                       CDalvoSettingDlg::kAnaproAdjustment, CDalvoSettingDlg::kConnectCheck, CDalvoSettingDlg::kTestScan,
                       CDalvoSettingDlg::kTestScan2}) {
    everything.Click(id);
  }
  everything.Call(anapro).Click(IDCANCEL);
  EXPECT_EQ(Run(everything), IDCANCEL);
  // Seven buttons and the command sent as a message make eight refusals, each with the same text.
  EXPECT_EQ(MessageBoxLines(), std::vector<std::string>(8, "MessageBox [470Tool] Your access level may not do this. -> IDOK"));
  EXPECT_TRUE(Device().Received().empty()) << "nothing sent";
  EXPECT_EQ(Scanner().sourceType, 0) << "nothing applied";
  EXPECT_TRUE(Logged("Refused at the service level: \"&All Adjust...\" of dialog 155."));
  EXPECT_TRUE(Logged("Refused at the service level: \"&Anapro\" of dialog 155."));
  EXPECT_TRUE(Logged("Refused at the service level: \"TestScan2\" of dialog 155."));

  brisko::SetCurrentUserLevel(brisko::kLevelAdministrator);
  EXPECT_EQ(Run(DialogScript().Call(anapro).Click(IDCANCEL)), IDCANCEL);
  // The count covers the whole test, but the refused run sent nothing, so the single dump belongs
  // to the administrator's run.
  EXPECT_EQ(dumps(), 1u);
  EXPECT_TRUE(Logged("Anapro Dump->"));
  EXPECT_EQ(Scanner().sourceType, kSourceFeeder) << "applied before the dump";
}

TEST_F(TestImageSettings, LooksAsItsGoldenAndOpensFromTheMainDialogForTheAdministratorOnly) {
  // The fields that decide what the dialog shows are fixed here, because the picture is compared
  // with a stored one.
  Scanner().sourceType = kSourceFeeder;
  Scanner().duplex = 1;
  Scanner().xResolution = 300;
  Scanner().composition = 5;
  const std::string render = RenderPath("test-image-settings.png");
  // The picture has to be rendered before Cancel takes the window away.
  RegisterDialogScript("Dalvo Setting", DialogScript().Render(render).Click(IDCANCEL));
  EXPECT_EQ(brisko::RunDalvoSettingDialog(nullptr, Scanner()), IDCANCEL);
  ExpectGolden(render, "monitor/test-image-settings.png");
  EXPECT_TRUE(MessageBoxLines().empty());
  brisko::SetCurrentUserLevel(brisko::kLevelService);
  // Refusal and cancelling both return IDCANCEL, so the return value cannot tell them apart; the
  // message box below does.
  EXPECT_EQ(brisko::RunDalvoSettingDialog(nullptr, Scanner()), IDCANCEL);
  EXPECT_EQ(MessageBoxLines(), std::vector<std::string>{"MessageBox [470Tool] Your access level may not do this. -> IDOK"});
}

}  // namespace
}  // namespace monitortest
