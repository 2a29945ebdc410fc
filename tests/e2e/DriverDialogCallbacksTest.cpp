// The settings dialogs' callbacks as an application meets them through DivOrod with the simulated
// M-470: the OK button's label, help for the page shown, the scanner adjustment program started
// with the device released and the device taken back when it ends, and the pictures of the other
// sheets and dialogs.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/dialogs/DriverResources.h"
#include "platform/folders/Folders.h"
#include "platform/library/Library.h"
#include "platform/time/Clock.h"
#include "platform/ui/Help.h"
#include "platform/ui/PropertySheet.h"
#include "tests/e2e/DialogSession.h"
#include "tests/support/GoldenPictures.h"
#include "tests/support/TestFixtures.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace platform;
using namespace platform::ui;

// Message numbers handed to Send. The sheet runs inside that Send and its script steps are
// executed there, so a test collects what it sees in captured variables and checks them once
// RunSheet has returned.
constexpr uint32_t kShowSettings = 288;
constexpr uint32_t kShowMore = 291;
// The values are the zero-based positions handed to PropSheet_SetCurSel, so they have to follow
// the order of the sheet's pages.
enum Page { kBasic = 0, kBrightness = 1, kImageProcessing = 2, kOthers = 3 };

// Reads a file once it exists (a program started elsewhere writes it); empty after ten seconds.
std::string AwaitFile(const fs::path& file) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(file);
    std::stringstream text;
    if (in) {
      text << in.rdbuf();
      // The closing newline marks a complete record: text read while the program is still writing
      // is dropped and the file is read again from the start. The empty check comes first because
      // back() needs at least one character.
      if (!text.str().empty() && text.str().back() == '\n') return text.str();
    }
    // This sleeps in real time, so the program started elsewhere gets time to work even while a
    // test has virtual time switched on.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

// Whether the program has ended (a zombie until the driver reaps it, or gone).
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The process name stands in parentheses and may itself hold spaces or parentheses, so the last
  // one closes it and the state letter follows one space later.
  const size_t close = text.rfind(')');
  // For "4321 (shading.exe) Z 1" the parenthesis is at 17 and the state at 19, a zombie. Empty
  // text means that /proc has no such entry, so the process is gone.
  return text.empty() || (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
}

// Waits up to about ten seconds of real time. Process 0 has no /proc entry and counts as ended at
// once, so a pid that could not be read has to be caught by a check of its own.
bool AwaitEnd(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    if (Ended(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class DialogCallbacks : public DialogSession {
 protected:
  // One fixture program is installed under two names. Each copy writes its pid, directory,
  // arguments and device state to "<program>.record" and runs until the test creates
  // "<program>.stop".
  void BeforeLoad() override {
    fs::copy_file(m470test::FixturePath("FIXTURE_VEDAVAVI"),
                  folders::SharedFiles() / library::SharedObjectName("vedavavi.dll"));
    fs::copy_file(m470test::FixturePath("FIXTURE_OUTSIDE_PROGRAM"), Adjustment(), fs::copy_options::overwrite_existing);
    fs::copy_file(m470test::FixturePath("FIXTURE_OUTSIDE_PROGRAM"), folders::SharedFiles() / "utility.exe");
  }
  static fs::path Adjustment() { return folders::ProgramFiles() / "Tarvo Electronics" / "M470" / "shading.exe"; }
  // RunSheet registers its script under this text, so it has to equal the sheet's title. When the
  // device list has no entry, the title is built from the scanner's id instead.
  std::string Caption() {
    const std::string config = GetText(ISIS_TAG_CONFIG_1);
    const std::string device = config == "no devices found" ? GetText(ISIS_TAG_SCANNER_ID) + " <Simulated>" : config;
    return "Properties for " + device;
  }
  // The script has to be registered before the message goes out, since Send returns only after the
  // sheet has closed. The caption is worked out afresh on each call, because the driver may have
  // been restarted in between.
  int32_t RunSheet(uint32_t message, DialogScript script) {
    RegisterDialogScript(Caption(), std::move(script));
    return Send(message, 0, 0);
  }
  // Asking for a tag's TWAIN capability is what switches the driver to TWAIN mode; the value read
  // is not used. A failed ASSERT here leaves only this helper, and the calling test goes on.
  void EnterTwainMode() {
    int32_t word = 0;
    ASSERT_EQ(Send(ZIZ_TAG_GET_TWAIN_CAP, IsisTagArgument(ISIS_TAG_XRESOLUTION), Ptr(&word)), 0);
  }
  static void ShowPage(HWND sheet, int page) { PropSheet_SetCurSel(sheet, nullptr, page); }
  // The adjustment push button of the page shown, and the button inside it, can be pressed.
  static bool AdjustmentEnabled(HWND sheet) {
    // The outer control and the button inside it carry the same id, so the second lookup starts
    // from the first one's result. Only the page shown is searched, so the page with the
    // adjustment button must be selected first.
    HWND control = GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), kSheetAdjustment);
    HWND inner = GetDlgItem(control, kSheetAdjustment);
    return control && inner && IsWindowEnabled(control) && IsWindowEnabled(inner);
  }
};

TEST_F(DialogCallbacks, OkReadsScanInTwainModeAndOkOutsideIt) {
  struct Case {
    bool twain;
    const char* ok;
  };
  // The order matters: both cases share one driver session and nothing here leaves TWAIN mode
  // again, so the case outside it has to run first.
  const Case cases[] = {{.twain = false, .ok = "OK"}, {.twain = true, .ok = "Scan"}};
  for (const Case& c : cases) {
    if (c.twain) EnterTwainMode();
    std::string ok;
    EXPECT_EQ(RunSheet(kShowSettings, DialogScript()
                                          .Call([&](HWND d) {
                                            ShowPage(d, kBrightness);
                                            // The label is read inside the script because the
                                            // sheet's windows no longer exist once RunSheet
                                            // returns.
                                            ok = GetWindowTextString(GetDlgItem(d, IDOK));
                                          })
                                          .Click(IDCANCEL)),
              0);
    EXPECT_EQ(ok, c.ok) << c.twain;
  }
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(DialogCallbacks, HelpShowsTheTopicOfThePageShown) {
  std::mutex lock;
  std::vector<HelpRequest> shown;
  // The sink captures local variables by reference, so it has to be removed before the test ends.
  // Requests of other kinds than WinHelp are not recorded, which keeps the count below exact.
  SetHelpSink([&](const HelpRequest& r) {
    std::lock_guard g(lock);
    if (r.kind == HelpKind::WinHelp) shown.push_back(r);
  });
  // The scan-wait dialog is no listed kind: the help file's contents.
  RegisterDialogScript("TAB_SCANWAIT_SETTING", DialogScript().Click(kSheetHelpFunc).Click(IDCANCEL));
  EXPECT_EQ(RunSheet(kShowSettings, DialogScript()
                                        .Call([](HWND d) { ShowPage(d, kBrightness); })
                                        // What the sheet's Help button sends.
                                        .Call([](HWND d) { SendMessageA(d, WM_COMMAND, 9, 0); })
                                        .Call([](HWND d) { ShowPage(d, kOthers); })
                                        .Click(kSheetScanWait)
                                        .Click(IDCANCEL)),
            0);
  SetHelpSink(nullptr);
  // The first request comes from the brightness page, the second from the scan-wait dialog opened
  // from the page after it. The ASSERT protects the indexing that follows.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].command, HELP_CONTEXT);
  EXPECT_EQ(shown[0].contextId, 402u) << "the brightness page";
  EXPECT_FALSE(shown[0].file.empty()) << "the scan panel's help file";
  EXPECT_EQ(shown[1].command, HELP_FINDER);
  EXPECT_EQ(shown[1].file, shown[0].file);
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(DialogCallbacks, TheAdjustmentProgramRunsWithTheDeviceReleasedUntilItEnds) {
  const fs::path record = Adjustment().string() + ".record";
  std::string started;
  // All start as false, so a script step that never ran fails the checks after the sheet.
  bool okBlocked = false, cancelBlocked = false, adjustmentBlocked = false, freeAfter = false;
  pid_t pid = 0;
  // Declared before the scope that installs it, so that it is destroyed after that scope even when
  // the test leaves early.
  VirtualClock clock;
  std::optional<ScopedClock> virtualTime;
  DialogScript script;
  script.Call([](HWND d) { ShowPage(d, kOthers); })
      .Call([&](HWND) { virtualTime.emplace(clock); })
      .Click(kSheetAdjustment)
      .Call([&](HWND d) {
        // Waiting for the record first makes sure the program is running when the buttons are
        // looked at.
        started = AwaitFile(record);
        const size_t at = started.find("pid=");
        // The number starts four characters after the match and stoi stops at the first non-digit:
        // "pid=4321 cwd=/x" gives 4321. Without a match the pid is 0.
        pid = at == std::string::npos ? 0 : std::stoi(started.substr(at + 4));
        okBlocked = !IsWindowEnabled(GetDlgItem(d, IDOK));
        cancelBlocked = !IsWindowEnabled(GetDlgItem(d, IDCANCEL));
        // After the press the dialog was refreshed: the button stays disabled all the same.
        adjustmentBlocked = !AdjustmentEnabled(d);
      })
      // A second press while it runs starts nothing.
      .Click(kSheetAdjustment)
      .Call([&](HWND) {
        // The temporary stream closes at the end of the statement, so the stop file is on disk
        // before the wait for the program begins.
        std::ofstream(Adjustment().string() + ".stop") << "stop\n";
        // The end is awaited in real time before the script's 500 ms wait, so that the driver's
        // watch has an ended program to find during it.
        ASSERT_TRUE(AwaitEnd(pid));
      })
      .Wait(500)
      .Call([&](HWND d) {
        freeAfter = IsWindowEnabled(GetDlgItem(d, IDOK)) && IsWindowEnabled(GetDlgItem(d, IDCANCEL)) &&
                    AdjustmentEnabled(d);
        virtualTime.reset();
      })
      .Click(IDCANCEL);
  EXPECT_EQ(RunSheet(kShowSettings, script), 0);
  // "device=taken" is the program's own report that it could take the device, which needs the
  // driver to have let go of it. Under language 1033 the arguments hold "-lang 1033".
  const std::string expected = "cwd=" + Adjustment().parent_path().string() + " args=-card 0 -target 0 -lang " +
                               std::to_string(Dv1GetLanguage()) + " -ignore_multiple device=taken\n";
  EXPECT_NE(started.find(expected), std::string::npos) << started;
  EXPECT_TRUE(okBlocked);
  EXPECT_TRUE(cancelBlocked);
  EXPECT_TRUE(adjustmentBlocked);
  EXPECT_TRUE(freeAfter) << "the watch saw the program end";
  // The record is read again after the sheet has closed; a second start would have left another
  // pid in it, and the text would differ from the first reading.
  std::ifstream in(record);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(), started) << "started once";
  EXPECT_TRUE(m_Boxes.empty());
  // The device is the driver's again.
  EXPECT_GE(GetLong(ISIS_TAG_XRESOLUTION), 0);
}

// The program is started and watched, its sheet is closed, and the driver is ended before the
// watch can notice the program's end. A second driver in the same host then repeats the start,
// with the first one's watch period already past.
TEST_F(DialogCallbacks, ADriverEndedWhileItsAdjustmentProgramRunsLeavesNoWatchBehind) {
  const fs::path record = Adjustment().string() + ".record";
  const fs::path stop = Adjustment().string() + ".stop";
  // Virtual time per sheet; each clock goes before the driver ends, so that no thread the driver
  // joins stays parked on it.
  std::optional<VirtualClock> clock;
  std::optional<ScopedClock> virtualTime;
  // emplace returns the new clock, which the scope then installs. Virtual time must be off before
  // this is called again, or the old clock would be destroyed while still installed.
  const auto virtualTimeOn = [&](HWND) { virtualTime.emplace(clock.emplace()); };
  const auto virtualTimeOff = [&] {
    // The scope goes first because it refers to the clock.
    virtualTime.reset();
    clock.reset();
  };
  std::vector<pid_t> pids;
  const auto started = [&](HWND d) {
    const std::string text = AwaitFile(record);
    const size_t at = text.rfind("pid=");
    pids.push_back(at == std::string::npos ? 0 : std::stoi(text.substr(at + 4)));
    // With the old record gone, the next AwaitFile can only return what the second program writes.
    fs::remove(record);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK))) << "watched";
  };
  // The sheet goes while the program is watched (what the sheet's close sends), then the driver ends.
  EXPECT_EQ(RunSheet(kShowSettings, DialogScript()
                                        .Call([](HWND d) { ShowPage(d, kOthers); })
                                        .Call(virtualTimeOn)
                                        .Click(kSheetAdjustment)
                                        .Call(started)
                                        .Call([&](HWND d) {
                                          virtualTimeOff();
                                          // Cancel is disabled while the program is watched, so
                                          // the command is sent to the sheet directly instead of
                                          // clicking the button.
                                          SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
                                        })),
            0);
  ASSERT_EQ(pids.size(), 1u);
  // A pid of 0 would make AwaitEnd succeed at once without proving anything.
  ASSERT_NE(pids[0], 0);
  // The program gives the device back; no message has been handled since, so the watch has not
  // seen it end when the driver ends.
  std::ofstream(stop) << "stop\n";
  ASSERT_TRUE(AwaitEnd(pids[0]));
  // Left in place, the stop file would already be there when the second driver's program starts,
  // and that program would end at once.
  fs::remove(stop);
  // Ending the driver and starting another takes these steps in this order; each is an ASSERT
  // because the second sheet needs a started driver.
  ASSERT_EQ(m_Host.Close(), 0);
  ASSERT_GE(m_Host.Open(), 0);
  ASSERT_EQ(m_Host.LinkNextModule(), 0);
  ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
  // The new driver's sheet runs past the old watch's period: nothing of the ended driver is
  // reached, and the new driver starts and watches its own program.
  EXPECT_EQ(RunSheet(kShowSettings, DialogScript()
                                        .Call(virtualTimeOn)
                                        .Wait(1000)
                                        .Call([](HWND d) { ShowPage(d, kOthers); })
                                        .Click(kSheetAdjustment)
                                        .Call(started)
                                        .Call([&](HWND) {
                                          std::ofstream(stop) << "stop\n";
                                          // The step before has added the second program's pid, so
                                          // back() refers to the new driver's program.
                                          ASSERT_TRUE(AwaitEnd(pids.back()));
                                        })
                                        .Wait(500)
                                        .Call([&](HWND d) {
                                          EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK))) << "the end was seen";
                                          virtualTimeOff();
                                        })
                                        .Click(IDCANCEL)),
            0);
  EXPECT_EQ(pids.size(), 2u);
  EXPECT_NE(pids.back(), 0) << "started again by the new driver";
  EXPECT_TRUE(m_Boxes.empty());
  EXPECT_GE(GetLong(ISIS_TAG_XRESOLUTION), 0);
}

TEST_F(DialogCallbacks, AnAdjustmentProgramThatCannotStartIsReportedWithTheDeviceBack) {
  // Removing the program before the sheet opens makes the press on the adjustment button fail to
  // start it.
  fs::remove(Adjustment());
  EXPECT_EQ(RunSheet(kShowSettings, DialogScript()
                                        .Call([](HWND d) { ShowPage(d, kOthers); })
                                        .Click(kSheetAdjustment)
                                        .Call([](HWND d) { EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK))); })
                                        .Click(IDCANCEL)),
            0);
  // Exactly one box is expected, known by its caption; the tag read after it shows that the driver
  // can use the device again.
  EXPECT_EQ(m_Boxes, std::vector<std::string>{"Scanner Adjustment"});
  EXPECT_GE(GetLong(ISIS_TAG_XRESOLUTION), 0);
}

TEST_F(DialogCallbacks, TheScannerUtilityStartsFromTheSharedFilesWithoutArguments) {
  const fs::path utility = folders::SharedFiles() / "utility.exe";
  std::string started;
  EXPECT_EQ(RunSheet(kShowSettings, DialogScript()
                                        .Call([](HWND d) { ShowPage(d, kOthers); })
                                        .Click(kSheetUtility)
                                        .Call([&](HWND) {
                                          // The stop file is written only after the record has
                                          // arrived, so the program has reported before it is told
                                          // to end.
                                          started = AwaitFile(utility.string() + ".record");
                                          std::ofstream(utility.string() + ".stop") << "stop\n";
                                        })
                                        .Click(IDCANCEL)),
            0);
  // Nothing between "args=" and " device=" means no arguments, and the directory is the test's own
  // rather than the program's. The text compared ends at "device=", so the state reported there is
  // left open.
  EXPECT_NE(started.find(" cwd=" + fs::current_path().string() + " args= device="), std::string::npos)
      << started;
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(DialogCallbacks, TheAboutBoxShowsTheScannerAndTheInstalledServicePack) {
  const fs::path ini = folders::ProgramFiles() / "Tarvo Electronics" / "M470" / "version.ini";
  // The section name joins the model and the id the scanner reports, so it is built from the tag.
  // The file has to be complete before the about box opens, and the temporary stream closes with
  // this statement.
  std::ofstream(ini) << "[M470-" << GetText(ISIS_TAG_SCANNER_ID) << "]\nCSDVersion=Service Pack 2\n";
  std::string product, count, pack, notice;
  bool packShown = false, certificationGone = false;
  RegisterDialogScript("ABOUTDIALOG", DialogScript()
                                          .Call([&](HWND d) {
                                            product = GetWindowTextString(GetDlgItem(d, kAboutProduct));
                                            count = GetWindowTextString(GetDlgItem(d, kAboutTotalCount));
                                            pack = GetWindowTextString(GetDlgItem(d, kAboutServicePack));
                                            // Text alone would not do, since a hidden control can
                                            // still hold it.
                                            packShown = IsWindowVisible(GetDlgItem(d, kAboutServicePack));
                                            notice = GetWindowTextString(GetDlgItem(d, kAboutNotice));
                                            // A null handle means that the control does not exist
                                            // in the dialog, which is more than being hidden.
                                            certificationGone = GetDlgItem(d, kAboutCertification) == nullptr;
                                          })
                                          .Click(IDOK));
  ASSERT_EQ(Send(289), 0);
  EXPECT_EQ(product, "TARVO M-470") << "vendor and product as the scanner tells them";
  // An empty count would also pass the digits check below, because find_first_not_of finds nothing
  // in it.
  ASSERT_FALSE(count.empty());
  EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << count << ": the scanner's page count";
  EXPECT_EQ(pack, "Service Pack 2");
  EXPECT_TRUE(packShown);
  // rfind with position 0 tests only the beginning, so the notice may go on after this sentence.
  EXPECT_EQ(notice.rfind("Portions of this software are based in part on the work of the Independent JPEG Group.", 0), 0u);
  EXPECT_TRUE(certificationGone) << "no certification value from the runtime";
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(DialogCallbacks, TheMoreSheetAndItsPagesLookAsTheirGoldens) {
  struct PageCase {
    int page;
    const char* golden;
  };
  const PageCase pages[] = {
      {.page = kBasic, .golden = "driver-more-basic.png"},
  };
  DialogScript script;
  for (const PageCase& p : pages) {
    // The step runs later, inside RunSheet, so the page number is copied into the lambda rather
    // than referred to.
    const int page = p.page;
    script.Call([page](HWND d) { ShowPage(d, page); }).Render((m_Root.Root() / p.golden).string());
  }
  // All pictures are taken in a single run of the sheet and compared afterwards. The ASSERT stops
  // the test before it compares pictures from a sheet that failed.
  ASSERT_EQ(RunSheet(kShowMore, script.Click(IDCANCEL)), 0);
  EXPECT_TRUE(m_Boxes.empty());
  for (const PageCase& p : pages) {
    // An empty string means that the picture matches; otherwise it describes the difference.
    const std::string difference = m470test::CompareWithGolden((m_Root.Root() / p.golden).string(), p.golden);
    EXPECT_TRUE(difference.empty()) << p.golden << ": " << difference;
  }
}

}  // namespace
}  // namespace e2e
