// The checker wizard headless on the simulated M-470, on virtual time: the pages' common rules
// (results, marks, Skip, Retry All, Retry, the wizard's buttons), the motor, firmware and final
// pages, and the wizard as the checker level and the board check open it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/gdi/Gdi.h"
#include "simulator/Identity.h"
#include "svctool/app/AccessCodes.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/app/CommandLine.h"
#include "svctool/app/SetAccessCode.h"
#include "svctool/app/UserLevel.h"
#include "platform/folders/Folders.h"
#include "svctool/checker/CheckTemplatePage.h"
#include "svctool/checker/CmosCheckPage.h"
#include "svctool/checker/CheckerTemplates.h"
#include "svctool/checker/CheckerWizard.h"
#include "svctool/checker/FinalPage.h"
#include "svctool/checker/FirmwareCheckPage.h"
#include "svctool/checker/MotorCheckPage.h"
#include "svctool/checker/ResultSet.h"
#include "svctool/checker/SensorCheckPage.h"
#include "svctool/checker/UssCheckPage.h"
#include "svctool/common/ModulePath.h"
#include "svctool/common/ToolLog.h"
#include "tests/simulator/VerbOption.h"
#include "tests/svctool/loc/LocalisationTest.h"
#include "tests/support/GoldenPictures.h"
#include "svctool/ui/ToolStartup.h"
#include "tests/svctool/service/ServiceDialogTest.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;
using brisko::CCheckTemplatePropertyPage;
using brisko::CPspFinalPageDlg;
using brisko::CPspFirmwareVersionCheckDlg;
using brisko::CPspMotorCheckDlg;
using brisko::CResultSet;
using brisko::CToolPropertySheet;
using Bytes = std::vector<uint8_t>;
using Page = CCheckTemplatePropertyPage;

// A check that reads the device's inputs until it is stopped or told to pass, as the sensor
// page's phases do; before its loop it records a part of itself as failed.
class CReadingCheckPage : public CCheckTemplatePropertyPage {
 public:
  static constexpr int kTemplate = 4901;
  CReadingCheckPage(CResultSet& results, CScanner& scanner)
      : CCheckTemplatePropertyPage(kTemplate, results), m_Scanner(scanner) {
    brisko::AddCheckPageTemplate({kTemplate, "Sensor Check", false, false});
  }
  std::string GetCheckName() const override { return "Sensor Check"; }
  bool IsAutoAdvance() const override { return true; }
  bool IsOkOnSuccess() const override { return true; }
  int DoCheck() override {
    if (recordPart.load()) SetSubResult("Sensor Off check", brisko::kResultNG);
    while (!IsStopRequested()) {
      m_Scanner.ReadSensorStatus();
      if (pass.load()) return 0;
    }
    return -1;
  }
  std::atomic<bool> pass{false};
  std::atomic<bool> recordPart{true};

 private:
  CScanner& m_Scanner;
};

class CheckerWizardTest : public ServiceDialogTest {
 protected:
  void SetUp() override {
    ServiceDialogTest::SetUp();
    m_Settings = m_Sysroot.Root() / "BriskoTool.INI";
    // No settle time, so that the window thread's checks need no clock of their own.
    WriteSettings("[Sensor Check]\nWaitTime=0\n[Motor Check]\nWaitTime=0\n[CMOS Check]\nWaitTime=0\n"
                  "[Firmware Version Check]\nWaitTime=0\n");
  }
  void WriteSettings(const std::string& text) { std::ofstream(m_Settings, std::ios::binary) << text; }

  // The device's modules, set before the connection.
  void StartWithModules(std::vector<m470sim::FirmwareModule> modules, std::string product = m470sim::kProduct) {
    m470sim::DeviceOptions options;
    options.modules = std::move(modules);
    options.product = std::move(product);
    StartDevice(std::move(options));
    // Each colour of each side answers its own LED, as a healthy scanner's sensors do.
    EXPECT_TRUE(simtest::RunOption(*m_Simulator, "--sensor", "physical"));
    Connect();
  }

  // The window thread's messages handled until `done` holds (at most two minutes of real time: a
  // guard against a hang, which a loaded machine's honest wait never reaches).
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
      Pump();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
  }
  // Whether the wizard in sheet `s` came to its final page (within PumpUntil's time).
  static bool ReachesFinal(HWND s) {
    return PumpUntil([&] { return Caption(Current(s)) == "Final"; });
  }
  // Every message waiting for the window thread handled.
  static void Pump() {
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  static HWND Current(HWND sheet) { return PropSheet_GetCurrentPageHwnd(sheet); }
  static std::string Caption(HWND window) {
    char text[128] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
  }
  // The page of the sheet with this caption (made once it was shown); null when there is none.
  static HWND PageNamed(HWND sheet, const std::string& caption) {
    for (HWND child = GetWindow(sheet, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      if (Caption(child) == caption) return child;
    }
    return nullptr;
  }
  static void Press(HWND page, int id) {
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
  }
  // The colour in the middle of the mark (32 x 16) or at `at` of the picture a control shows.
  static COLORREF MarkColour(HWND page, int id, POINT at = {16, 8}) {
    const HBITMAP mark = reinterpret_cast<HBITMAP>(SendDlgItemMessageA(page, id, STM_GETIMAGE, IMAGE_BITMAP, 0));
    if (mark == nullptr) return 0xFFFFFFFF;
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, mark);
    const COLORREF colour = GetPixel(dc, at.x, at.y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return colour;
  }
  // Which of the sheet's buttons a person sees and may press.
  struct Buttons {
    bool backEnabled, nextEnabled, finishShown;
    bool operator==(const Buttons&) const = default;
  };
  static Buttons ButtonsOf(HWND sheet) {
    return {IsWindowEnabled(GetDlgItem(sheet, IDC_BACK)) != 0,
            IsWindowVisible(GetDlgItem(sheet, IDC_NEXT)) != 0 && IsWindowEnabled(GetDlgItem(sheet, IDC_NEXT)) != 0,
            IsWindowVisible(GetDlgItem(sheet, IDC_FINISH)) != 0};
  }
  // The main motor's commands (FF 50) the device received.
  std::vector<Bytes> MainMotorCommands() {
    std::vector<Bytes> sent;
    for (const auto& c : Device().Received()) {
      if (c.cdb.size() > 2 && c.cdb[0] == 0xFF && c.cdb[2] == 0x50) sent.push_back(c.dataOut);
    }
    return sent;
  }
  // Answers the motor page's question with each answer in turn.
  void AnswerMotorQuestion(std::vector<int> answers) {
    m_Answers = std::move(answers);
    RegisterDialogScript("Motor Check", DialogScript().Call([this](HWND box) {
      const int id = m_Asked < m_Answers.size() ? m_Answers[m_Asked] : IDNO;
      ++m_Asked;
      const std::vector<Bytes> motor = MainMotorCommands();
      m_MotorWhileAsked.push_back(motor.empty() ? Bytes{} : motor.back());
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
    }));
  }
  // Virtual time passes in steps of the display's 100 ms; after each step the check has read the
  // inputs again and the page has handled its messages. True once `done` holds.
  // `read`: the vendor sub-code the check reads with (FF 52 the inputs, FF 29 the analog block).
  bool StepUntil(const std::function<bool()>& done, int steps, uint8_t read = 0x52) {
    for (int i = 0; i < steps; ++i) {
      if (done()) return true;
      Device().ClearReceived();
      m_Clock.Advance(brisko::CPspSensorCheckDlg::kDisplayMs);
      if (!PumpUntil([&] { return Reads(read) >= 2 || done(); })) return false;
      Pump();
    }
    return done();
  }
  size_t Reads(uint8_t sub) {
    size_t reads = 0;
    for (const auto& c : Device().Received()) reads += c.cdb.size() > 2 && c.cdb[0] == 0xFF && c.cdb[2] == sub;
    return reads;
  }
  // The pages before the motor page (sensor, and ultrasonic on the large model's board check),
  // skipped while they check; their captions go to `skipped`.
  static DialogScript& SkipSensorPage(DialogScript& script, std::vector<std::string>* skipped = nullptr) {
    return script.Call([skipped](HWND s) {
      while (Caption(Current(s)) != "Motor Check") {
        const std::string page = Caption(Current(s));
        if (skipped != nullptr) skipped->push_back(page);
        Press(Current(s), Page::kSkip);
        ASSERT_TRUE(PumpUntil([&] { return Caption(Current(s)) != page; }));
      }
    });
  }
  // The board check's wizard or the checker's, as the tool opens it; DoWizard's answer.
  int RunWizard(bool boardCheck) {
    return boardCheck ? brisko::RunBoardCheck(nullptr, m_Scanner, m_Settings)
                      : brisko::RunCheckerWizard(m_Scanner, m_Settings);
  }
  // A wizard of `page` and the final page, run until the final page shows, then closed by
  // `button`: DoWizard's answer and the page's status line at the final page.
  struct PageRun {
    int answer = -1;
    std::string status;
  };
  PageRun RunPageToFinal(Page& page, CResultSet& results, const std::string& caption, int button) {
    CPspFinalPageDlg final(results, m_Scanner);
    CToolPropertySheet sheet;
    AddPages(sheet, {&page, &final});
    PageRun run;
    QueueDialogScript(DialogScript()
                          .Call([&](HWND s) {
                            ASSERT_TRUE(ReachesFinal(s));
                            Pump();
                            run.status = Text(PageNamed(s, caption), Page::kStatusLine);
                          })
                          .Click(button));
    run.answer = sheet.DoWizard();
    return run;
  }
  // The pages, each reading the test's settings file, into the sheet in order.
  void AddPages(CToolPropertySheet& sheet, std::initializer_list<Page*> pages) {
    for (Page* page : pages) {
      page->SetSettingsFile(m_Settings);
      sheet.AddPage(*page);
    }
  }
  std::string Verdict(const std::string& result) {
    return std::string("Ver. ") + m470sim::kRevision + "\nQK7-???? " + result;
  }

  fs::path m_Settings;
  std::vector<int> m_Answers;
  size_t m_Asked = 0;
  std::vector<Bytes> m_MotorWhileAsked;  // the last main motor command when each question came
};

// The pages' check rules, the same on every page.
TEST(ResultSet, APageResultReplacesItsOwnEntriesOnlyAndNGFailsTheWhole) {
  CResultSet results;
  EXPECT_TRUE(results.AllPassed()) << "an empty list counts as passed";
  results.Record("Sensor Check.Sensor Off check", "OK");
  results.Record("Sensor Check.Sensor ON check", "NG");
  results.Record("Motor Check", "OK");
  EXPECT_FALSE(results.AllPassed());
  EXPECT_EQ(results.ValueOf("Sensor Check"), "");
  results.Record("Sensor Check", "OK");
  EXPECT_EQ(results.Entries(), (std::vector<std::string>{"Motor Check.result=OK", "Sensor Check.result=OK"}));
  EXPECT_TRUE(results.AllPassed());
  // A failed check keeps the parts that failed, which say why, and drops those that passed.
  results.Record("Motor Check.Fast", "NG");
  results.Record("Motor Check.Slow", "OK");
  results.Record("Motor Check", "NG");
  EXPECT_EQ(results.Entries(), (std::vector<std::string>{"Sensor Check.result=OK", "Motor Check.Fast.result=NG",
                                                         "Motor Check.result=NG"}));
  results.Record("Motor Check", "OK");
  EXPECT_EQ(results.Entries(), (std::vector<std::string>{"Sensor Check.result=OK", "Motor Check.result=OK"}));
  results.RemovePrefixed("");
  EXPECT_EQ(results.Entries().size(), 2u) << "an empty name removes nothing";
  results.RemovePrefixed("Motor Check");
  EXPECT_EQ(results.ValueOf("Motor Check"), "");
  EXPECT_EQ(results.ValueOf("Sensor Check"), "OK");
}

TEST(CheckerSettings, TheFileIsTheProgramsPathWithIniForExeAndKeepsItsCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/Tarvo/BriskoTool", "/opt/Tarvo/BriskoTool.INI"},
      {"/opt/Tarvo/BriskoTool.exe", "/opt/Tarvo/BriskoTool.INI"},
      {"/Opt/Tools.EXE", "/Opt/Tools.INI"},
      {"/a.exe/briskotool", "/a.exe/briskotool.INI"},
  };
  for (const auto& [program, file] : cases) EXPECT_EQ(BesideProgram(program, ".INI"), fs::path(file));
}

TEST_F(CheckerWizardTest, SkipWhileCheckingRecordsNGAndMovesOnAndFinishShowsOnlyOnTheLastPage) {
  StartWithModules({});
  CResultSet results;
  CReadingCheckPage reading(results, m_Scanner);
  CPspFirmwareVersionCheckDlg firmware(results, m_Scanner);
  CPspFinalPageDlg final(results, m_Scanner);
  CToolPropertySheet sheet("checker");
  AddPages(sheet, {&reading, &firmware, &final});
  std::vector<Buttons> buttons;
  std::string box, verdict;
  QueueDialogScript(DialogScript()
                        .Call([&](HWND s) {
                          ASSERT_TRUE(PumpUntil([&] { return reading.IsChecking() && !Device().Received().empty(); }));
                          buttons.push_back(ButtonsOf(s));
                          Press(Current(s), Page::kSkip);
                        })
                        .Call([&](HWND s) {
                          ASSERT_TRUE(ReachesFinal(s));
                          ASSERT_TRUE(PumpUntil([&] { return !firmware.IsChecking(); }));
                        })
                        .Call([&](HWND s) {
                          buttons.push_back(ButtonsOf(s));
                          box = Text(Current(s), Page::kResultsBox);
                          verdict = Text(Current(s), CPspFinalPageDlg::kVerdict);
                        })
                        .Click(IDC_FINISH));
  EXPECT_EQ(sheet.DoWizard(), 1);
  // The check's failed part stays with its failed page result: it says what failed.
  EXPECT_EQ(results.Entries(), (std::vector<std::string>{"Sensor Check.Sensor Off check.result=NG",
                                                         "Sensor Check.result=NG", "Firmware Version Check.result=OK"}));
  EXPECT_EQ(box, "Sensor Check.Sensor Off check.result=NG\nSensor Check.result=NG\nFirmware Version Check.result=OK\n");
  EXPECT_EQ(verdict, Verdict("NG!"));
  EXPECT_EQ(buttons, (std::vector<Buttons>{{false, false, false}, {false, false, true}}));
}

// The sensor page skipped in its second phase: its page result "NG" replaces the first phase's
// "OK", the wizard moves on, and the panel shows the operator's job number again, steady.
TEST_F(CheckerWizardTest, SkippingTheSensorPageInItsSecondPhaseRecordsNGAndGivesThePanelBack) {
  StartWithModules({});
  CResultSet results;
  brisko::CPspSensorCheckDlg sensor(results, m_Scanner);
  CPspFinalPageDlg final(results, m_Scanner);
  CToolPropertySheet sheet;
  AddPages(sheet, {&sensor, &final});
  bool released = false;
  std::string caption;
  QueueDialogScript(DialogScript()
                        .Call([&](HWND s) {
                          released = StepUntil(
                              [&] { return results.ValueOf("Sensor Check.Sensor Off check") == "OK"; }, 15);
                          Press(Current(s), Page::kSkip);
                          ASSERT_TRUE(ReachesFinal(s));
                          caption = Caption(Current(s));
                        })
                        .Click(IDC_FINISH));
  EXPECT_EQ(sheet.DoWizard(), 1);
  EXPECT_TRUE(released);
  EXPECT_EQ(caption, "Final");
  EXPECT_EQ(results.Entries(), std::vector<std::string>{"Sensor Check.result=NG"});
  const std::array<uint8_t, 8> panel = m_Scanner.ReadPanelPage();
  EXPECT_EQ(panel[3], 1);
  EXPECT_EQ(panel[2] & 0x02, 0);
}

TEST_F(CheckerWizardTest, SkipAfterTheCheckRecordsNothingAndAnEmptyListPasses) {
  StartWithModules({});
  CResultSet results;
  CPspMotorCheckDlg motor(results, m_Scanner);
  CPspFirmwareVersionCheckDlg firmware(results, m_Scanner);
  CPspFinalPageDlg final(results, m_Scanner);
  CToolPropertySheet sheet;
  AddPages(sheet, {&motor, &firmware, &final});
  std::string verdict, status;
  QueueDialogScript(DialogScript()
                        // The motor page's worker has nothing to check: it ends at once.
                        .Call([&](HWND) { ASSERT_TRUE(PumpUntil([&] { return !motor.IsChecking(); })); })
                        .Call([&](HWND s) {
                          Press(Current(s), Page::kSkip);
                          ASSERT_TRUE(ReachesFinal(s));
                        })
                        .Wait(CPspMotorCheckDlg::kTimerMs)
                        .Call([&](HWND s) {
                          Pump();
                          verdict = Text(Current(s), CPspFinalPageDlg::kVerdict);
                          status = Text(Current(s), Page::kStatusLine);
                        })
                        .Click(IDC_FINISH));
  EXPECT_EQ(sheet.DoWizard(), 1);
  EXPECT_EQ(results.Entries(), std::vector<std::string>{"Firmware Version Check.result=OK"});
  EXPECT_EQ(verdict, Verdict("OK!"));
  EXPECT_EQ(status, m_Scanner.GetProductText());
  EXPECT_TRUE(MainMotorCommands().empty()) << "a page left before its timer asks nothing";
  EXPECT_TRUE(MessageBoxLines().empty());
}

TEST_F(CheckerWizardTest, RetryAllFromTheFinalPageEmptiesTheListTheBoxAndTheMarksAndStartsAgain) {
  StartWithModules({});
  CResultSet results;
  CReadingCheckPage reading(results, m_Scanner);
  CPspFirmwareVersionCheckDlg firmware(results, m_Scanner);
  CPspFinalPageDlg final(results, m_Scanner);
  CToolPropertySheet sheet;
  AddPages(sheet, {&reading, &firmware, &final});
  std::vector<COLORREF> before, after;
  std::string boxAfter, firstPage;
  auto marks = [](HWND page) {
    std::vector<COLORREF> colours;
    for (const brisko::CheckMark& mark : brisko::kCheckMarks) colours.push_back(MarkColour(page, mark.markId));
    return colours;
  };
  QueueDialogScript(DialogScript()
                        .Call([&](HWND s) {
                          reading.pass = true;
                          ASSERT_TRUE(ReachesFinal(s));
                          ASSERT_TRUE(PumpUntil([&] { return !firmware.IsChecking(); }));
                        })
                        .Call([&](HWND s) {
                          before = marks(Current(s));
                          reading.pass = false;
                          reading.recordPart = false;
                          HWND finalPage = Current(s);
                          Press(finalPage, Page::kRetryAll);
                          firstPage = Caption(Current(s));
                          Pump();
                          boxAfter = Text(finalPage, Page::kResultsBox);
                          after = marks(finalPage);
                        })
                        .Click(IDCANCEL));
  EXPECT_EQ(sheet.DoWizard(), 0);
  const COLORREF pass = RGB(0x20, 0xC0, 0x20), pending = RGB(0xA0, 0xA0, 0xA0);
  // Sensor, USS, motor, CMOS, firmware.
  EXPECT_EQ(before, (std::vector<COLORREF>{pass, pending, pending, pending, pass}));
  EXPECT_EQ(firstPage, "Sensor Check");
  EXPECT_EQ(boxAfter, "");
  EXPECT_EQ(after, std::vector<COLORREF>(5, pending));
  // Cancelled while checking again: the stopped check failed.
  EXPECT_EQ(results.Entries(), std::vector<std::string>{"Sensor Check.result=NG"});
}

TEST_F(CheckerWizardTest, TheMotorPageRunsTheFeedMotorAsksAndMovesOnOnlyOnYes) {
  StartWithModules({});
  AnswerMotorQuestion({IDNO, IDYES});
  std::vector<std::string> results;
  std::string status;
  Bytes afterNo;
  DialogScript script;
  QueueDialogScript(SkipSensorPage(script)
                        .Wait(CPspMotorCheckDlg::kTimerMs)
                        .Call([&](HWND s) {
                          status = Text(Current(s), Page::kStatusLine);
                          results.push_back(Caption(Current(s)) + " " + Text(Current(s), Page::kResultsBox));
                          afterNo = MainMotorCommands().back();
                        })
                        .Click(Page::kRetry)
                        .Wait(CPspMotorCheckDlg::kTimerMs)
                        .Call([&](HWND s) {
                          ASSERT_TRUE(ReachesFinal(s));
                          results.push_back(Caption(Current(s)) + " " + Text(Current(s), Page::kResultsBox));
                        })
                        .Click(IDC_FINISH));
  EXPECT_EQ(brisko::RunCheckerWizard(m_Scanner, m_Settings), 1);
  EXPECT_EQ(m_Asked, 2u);
  EXPECT_EQ(status, "Feed motor check.\r\n");
  EXPECT_EQ(results, (std::vector<std::string>{"Motor Check Sensor Check.result=NG\nMotor Check.result=NG\n",
                                               "Final Sensor Check.result=NG\nMotor Check.result=OK\n"
                                               "CMOS Check.result=OK\nFirmware Version Check.result=OK\n"}));
  // Speed 600 forward with the option bit while asked, stopped after the answer.
  const Bytes run = {0x02, 0x58, 0x01}, stop = {0, 0, 0};
  EXPECT_EQ(m_MotorWhileAsked, (std::vector<Bytes>{run, run}));
  EXPECT_EQ(afterNo, stop);
}

TEST_F(CheckerWizardTest, TheSensorPageWantsEveryInputReleasedThenEachHeldLongEnoughOnce) {
  StartWithModules({});
  CResultSet results;
  brisko::CPspSensorCheckDlg sensor(results, m_Scanner);
  CPspFinalPageDlg final(results, m_Scanner);
  CToolPropertySheet sheet;
  AddPages(sheet, {&sensor, &final});
  using m470sim::HeldInput;
  // The key, cover, door, registration and feed sensors and the on/off switch, with their marks.
  const std::pair<HeldInput, int> inputs[] = {{HeldInput::Start, 1299}, {HeldInput::Cover, 1301},
                                              {HeldInput::Door, 1302},  {HeldInput::Registration, 1303},
                                              {HeldInput::Feed, 1304},  {HeldInput::Power, 1300}};
  const COLORREF pass = RGB(0x20, 0xC0, 0x20), pending = RGB(0xA0, 0xA0, 0xA0);
  std::vector<std::string> statuses;
  std::vector<COLORREF> flicker, held;
  bool released = false, passed = false;
  QueueDialogScript(DialogScript()
                        .Call([&](HWND s) {
                          HWND page = Current(s);
                          // Nothing held: phase one passes after its time, and phase two starts after
                          // the settle time that follows the result; its status comes a line at a time.
                          released = StepUntil(
                              [&] {
                                return results.ValueOf("Sensor Check.Sensor Off check") == "OK" &&
                                       Text(page, Page::kStatusLine) ==
                                           "Sensor Check II\r\nChecking keys and sensors.\r\n";
                              },
                              15);
                          statuses.push_back(Text(page, Page::kStatusLine));
                          // The cover opened for half the time: not seen.
                          Device().HoldInput(HeldInput::Cover, 500);
                          StepUntil([] { return false; }, 15);
                          flicker.push_back(MarkColour(page, 1301));
                          // Each input held on its own, one after another; the last completes the check.
                          for (size_t i = 0; i + 1 < std::size(inputs); ++i) {
                            const auto [input, mark] = inputs[i];
                            Device().HoldInput(input, 1500);
                            StepUntil([&, mark = mark] { return MarkColour(page, mark) == pass; }, 15);
                            held.push_back(MarkColour(page, mark));
                          }
                          Device().HoldInput(inputs[std::size(inputs) - 1].first, 1500);
                          passed = StepUntil([&] { return Caption(Current(s)) == "Final"; }, 15);
                          statuses.push_back(Text(page, Page::kStatusLine));
                        })
                        .Click(IDC_FINISH));
  EXPECT_EQ(sheet.DoWizard(), 1);
  EXPECT_TRUE(released);
  EXPECT_TRUE(passed);
  EXPECT_EQ(flicker, std::vector<COLORREF>{pending});
  EXPECT_EQ(held, std::vector<COLORREF>(std::size(inputs) - 1, pass));
  EXPECT_EQ(statuses, (std::vector<std::string>{"Sensor Check II\r\nChecking keys and sensors.\r\n",
                                                "Sensor Check II\r\nCompleted.\r\n"}));
  // The page result replaced both phases' results.
  EXPECT_EQ(results.Entries(), std::vector<std::string>{"Sensor Check.result=OK"});
  // The panel shows the operator's job number again.
  EXPECT_EQ(m_Scanner.GetPanelJobNumber(), "1");
}

TEST_F(CheckerWizardTest, TheUltrasonicPagePassesReadingsWithinLimitsLongEnoughAndFailsOutOfLimitsLate) {
  WriteSettings("[USS Check]\nWaitTime=0\n");
  struct Case {
    uint8_t sonic;
    const char* result;
    int steps;  // of 100 ms
  } cases[] = {
      // The device's own level (200) and noise (12): within 118..255 and 0..40.
      {200, "OK", 25},
      {100, "NG", 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    StartWithModules({});
    Device().SetAnalogValue(m470sim::AnalogValue::Sonic, c.sonic);
    Device().SetAnalogValue(m470sim::AnalogValue::Flags, 0x04);
    CResultSet results;
    brisko::CPspUssCheckDlg uss(results, m_Scanner);
    CPspFinalPageDlg final(results, m_Scanner);
    CToolPropertySheet sheet;
    AddPages(sheet, {&uss, &final});
    std::vector<std::string> shown;
    std::vector<COLORREF> lamps;
    bool early = true, done = false;
    QueueDialogScript(DialogScript()
                          .Call([&](HWND s) {
                            HWND page = Current(s);
                            // Not before the time: 2000 ms within limits, 5000 ms to fail.
                            early = !StepUntil([&] { return !results.ValueOf("USS Check").empty(); },
                                               c.steps - 6, 0x29);
                            shown = {Text(page, brisko::CPspUssCheckDlg::kSonicValue),
                                     Text(page, brisko::CPspUssCheckDlg::kNoiseValue)};
                            lamps = {MarkColour(page, brisko::CPspUssCheckDlg::kByLevelLamp, {8, 8}),
                                     MarkColour(page, brisko::CPspUssCheckDlg::kDetectLamp, {8, 8})};
                            done = StepUntil([&] { return Caption(Current(s)) == "Final"; }, 10, 0x29);
                          })
                          .Click(IDC_FINISH));
    EXPECT_EQ(sheet.DoWizard(), 1);
    EXPECT_TRUE(early);
    EXPECT_TRUE(done);
    char sonic[4];
    std::snprintf(sonic, sizeof sonic, "%02X", c.sonic);
    EXPECT_EQ(shown, (std::vector<std::string>{sonic, "0C"}));
    // "By Level" lit (flag bit 2), "Detect" out (bit 3).
    EXPECT_EQ(lamps, (std::vector<COLORREF>{RGB(0xE0, 0x20, 0x20), RGB(0x90, 0x90, 0x90)}));
    EXPECT_EQ(results.Entries(), std::vector<std::string>{std::string("USS Check.result=") + c.result});
    m_Scanner.Close();
  }
}

TEST_F(CheckerWizardTest, TheCmosPageFailsAChannelFromMoreThanItsShareOfColumnsOutOfRange) {
  WriteSettings("[CMOS Check]\nWaitTime=0\n");
  // Each run: the result, and the lines of the lit back green's response data (header first).
  struct Run {
    std::vector<std::string> entries;
    std::vector<std::string> data;
    std::string backGreen;  // its out-of-range columns with its LED lit, as logged
  };
  const auto run = [&](std::optional<uint32_t> deadColumns) {
    StartWithModules({});
    if (deadColumns) {
      Device().SetDeadColumns(m470sim::sensor::DeadColumns{.side = 1, .colour = 1, .first = 10, .count = *deadColumns});
    }
    m_Scanner.m_WriteLog = 1;
    CResultSet results;
    brisko::CPspCmosCheckDlg cmos(results, m_Scanner);
    CPspFinalPageDlg final(results, m_Scanner);
    CToolPropertySheet sheet;
    AddPages(sheet, {&cmos, &final});
    const fs::path log = m_Sysroot.Root() / "BriskoTool.log";
    fs::remove(log);
    ResetToolLog(log.string());
    QueueDialogScript(DialogScript()
                          .Call([&](HWND s) { EXPECT_TRUE(ReachesFinal(s)); })
                          .Click(IDC_FINISH));
    EXPECT_EQ(sheet.DoWizard(), 1);
    ResetToolLog("");
    Run r;
    r.entries = results.Entries();
    std::ifstream logged(log, std::ios::binary);
    for (std::string line; std::getline(logged, line);) {
      if (line.find("Back Green LED Response test - Back Green data : ") != std::string::npos) {
        r.backGreen = line.substr(line.rfind(" : ") + 3);
      }
    }
    std::ifstream in(platform::folders::TempDir() / "Back Green LED Response Data.log", std::ios::binary);
    for (std::string line; std::getline(in, line);) r.data.push_back(line);
    m_Scanner.Close();
    return r;
  };
  // A link planted where a response file goes is replaced, never written through.
  const fs::path outside = m_Sysroot.Root() / "outside.txt";
  std::ofstream(outside) << "keep";
  const fs::path planted = platform::folders::TempDir() / "Front Red LED Response Data.log";
  fs::create_symlink(outside, planted);
  const Run healthy = run(std::nullopt);
  EXPECT_FALSE(fs::is_symlink(planted));
  std::ifstream kept(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
  EXPECT_EQ(healthy.entries, std::vector<std::string>{"CMOS Check.result=OK"});
  ASSERT_GT(healthy.data.size(), 1u);
  EXPECT_EQ(healthy.data[0], "Front Red\tBack Red\tFront Green\tBack Green\tFront Blue\tBack Blue\r");
  // The columns of a channel, as the device's captures hold them.
  const uint32_t n = static_cast<uint32_t>(healthy.data.size() - 1);
  const uint32_t allowed = n * 5 / 100;
  EXPECT_EQ(healthy.backGreen, "0 / " + std::to_string(n) + "\r");
  const Run most = run(allowed);
  EXPECT_EQ(most.entries, std::vector<std::string>{"CMOS Check.result=OK"});
  EXPECT_EQ(most.backGreen, std::to_string(allowed) + " / " + std::to_string(n) + "\r");
  // One column more fails; the failed channel stays beside the page result.
  const Run failed = run(allowed + 1);
  EXPECT_EQ(failed.entries, (std::vector<std::string>{"CMOS Check.Back Green LED Response test - Back Green data.result=NG",
                                                      "CMOS Check.result=NG"}));
  EXPECT_EQ(failed.backGreen, std::to_string(allowed + 1) + " / " + std::to_string(n) + "\r");
  ASSERT_EQ(failed.data.size(), n + 1);
  // A dead column reads below the lit channel's lowest white (1600) in the fourth field.
  std::istringstream fields(failed.data[10 + 1]);
  std::string field;
  for (int i = 0; i < 4; ++i) std::getline(fields, field, '\t');
  EXPECT_LT(std::stoi(field), 1600) << failed.data[10 + 1];
}

TEST_F(CheckerWizardTest, ADeviceErrorOfACheckGoesToTheStatusLineAndFailsThePageWithoutABox) {
  WriteSettings("[USS Check]\nWaitTime=0\n");
  StartWithModules({});
  Device().SetReady(false);
  const std::string error = ErrorTextOfARead();
  CResultSet results;
  brisko::CPspUssCheckDlg uss(results, m_Scanner);
  const PageRun run = RunPageToFinal(uss, results, "USS Check", IDC_FINISH);
  EXPECT_EQ(run.answer, 1);
  EXPECT_EQ(run.status, "Ultra-sonic Sensor Check\r\n" + error);
  EXPECT_EQ(results.Entries(), std::vector<std::string>{"USS Check.result=NG"});
  EXPECT_TRUE(MessageBoxLines().empty());
}

// The command line's inspection (RunChecksHeadless) on a worker while the tool's time passes in
// the sensor page's steps; `atStep` operates the scanner's inputs. Each text the checks print, the
// verdict.
struct HeadlessRun {
  bool passed = false;
  std::string printed;
  size_t boxes = 0;
  std::vector<Bytes> panel;  // the first panel page sent (SEND 10), then the LED and job bytes read after
};

// The keys and sensors on the command line: the person at the scanner operates them; a phase
// without its inputs fails after its time, names what it missed, and the other checks still run.
TEST_F(CheckerWizardTest, TheCommandLinesSensorPhasesCountHeldInputsAndFailAfterTheirTime) {
  using m470sim::HeldInput;
  constexpr uint32_t kPhaseMs = 20'000;
  const HeldInput all[] = {HeldInput::Start, HeldInput::Cover, HeldInput::Door,
                           HeldInput::Registration, HeldInput::Feed, HeldInput::Power};
  const auto run = [&](const std::function<void(int step)>& atStep, bool deviceReady = true) {
    StartWithModules({});
    Device().SetReady(deviceReady);
    HeadlessRun r;
    std::mutex lock;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      const bool passed = brisko::RunChecksHeadless(
          m_Scanner, m_Settings,
          [&](const std::string& text) {
            std::lock_guard guard(lock);
            r.printed += text + "|";
          },
          [](const std::string&) { return IDYES; }, kPhaseMs);
      r.passed = passed;
      done = true;
    });
    const auto sensorOver = [&] {
      std::lock_guard guard(lock);
      return r.printed.find("Feed motor check.") != std::string::npos;
    };
    const auto keepPanelPages = [&] {
      for (const auto& c : Device().Received()) {
        if (r.panel.empty() && !c.cdb.empty() && c.cdb[0] == 0x2A && c.dataOut.size() == 8) r.panel.push_back(c.dataOut);
      }
      Device().ClearReceived();
    };
    for (int step = 0; step < 600 && !done && !sensorOver(); ++step) {
      atStep(step);
      keepPanelPages();
      m_Clock.Advance(brisko::CPspSensorCheckDlg::kDisplayMs);
      EXPECT_TRUE(PumpUntil([&] { return Reads(0x52) >= 2 || done || sensorOver(); }));
    }
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    if (deviceReady) {
      const std::array<uint8_t, 8> after = m_Scanner.ReadPanelPage();
      r.panel.push_back({0, 0, static_cast<uint8_t>(after[2] & 0x02), after[3], 0, 0, 0, 0});
    }
    r.boxes = MessageBoxLines().size();
    m_Scanner.Close();
    return r;
  };
  // From two seconds on, one input every two seconds, each held for one and a half.
  const auto operate = [&](size_t count) {
    return [&, count](int step) {
      if (step >= 20 && step % 20 == 0 && static_cast<size_t>(step / 20 - 1) < count) {
        Device().HoldInput(all[step / 20 - 1], 1500);
      }
    };
  };
  // While the keys and sensors are checked the panel shows 8 with the power LED blinking; then the
  // operator's job number (1) again, steady.
  const std::vector<Bytes> panel = {{0, 0, 0x02, 8, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0}};
  const HeadlessRun passed = run(operate(std::size(all)));
  EXPECT_TRUE(passed.passed) << passed.printed;
  EXPECT_EQ(passed.panel, panel);
  for (const char* text : {"Sensor Check I\r\n|Completed.\r\n|", "Sensor Check II\r\nkey OK|",
                           "Sensor Check II\r\ncover OK|", "Sensor Check II\r\non/off switch OK|",
                           "Sensor Check.result=OK|Motor Check.result=OK|"}) {
    EXPECT_NE(passed.printed.find(text), std::string::npos) << text << " in " << passed.printed;
  }
  // The on/off switch never operated: phase two fails after its time, naming it.
  const HeadlessRun missing = run(operate(std::size(all) - 1));
  EXPECT_FALSE(missing.passed);
  EXPECT_EQ(missing.panel, panel);
  for (const char* text : {"Sensor Check II\r\nfeed sensor OK|", "Sensor Check II\r\nTime out: on/off switch|",
                           "Sensor Check.result=NG|Motor Check.result=OK|CMOS Check.result=OK|"}) {
    EXPECT_NE(missing.printed.find(text), std::string::npos) << text << " in " << missing.printed;
  }
  // The cover open the whole time: phase one never sees it released.
  const HeadlessRun open = run([&](int step) {
    if (step == 0) Device().HoldInput(HeldInput::Cover, 600'000);
  });
  EXPECT_FALSE(open.passed);
  EXPECT_EQ(open.panel, panel);
  for (const char* text : {"Sensor Check I\r\nTime out: cover|Feed motor check.", "Sensor Check.result=NG|"}) {
    EXPECT_NE(open.printed.find(text), std::string::npos) << text << " in " << open.printed;
  }
  // A device that answers nothing: every check fails on its status line, and no box waits for a
  // person who is not there.
  const std::string error = [&] {
    StartWithModules({});
    Device().SetReady(false);
    std::string text = ErrorTextOfARead();
    m_Scanner.Close();
    return text;
  }();
  const HeadlessRun dead = run([](int) {}, false);
  EXPECT_FALSE(dead.passed);
  EXPECT_NE(dead.printed.find("Feed motor check.\r\n|Motor Check\r\n" + error + "|"), std::string::npos)
      << dead.printed;
  EXPECT_NE(dead.printed.find("Firmware Version Check\r\n" + error + "\r\n|"), std::string::npos) << dead.printed;
  // Modules the device could not be asked for are no pass.
  EXPECT_NE(dead.printed.find("Sensor Check.result=NG|Motor Check.result=NG|CMOS Check.result=NG|"
                              "Firmware Version Check.result=NG|"),
            std::string::npos)
      << dead.printed;
  EXPECT_EQ(dead.boxes, 0u);
}

// In the wizard a device that cannot be asked for its modules is shown in a box, and the page fails.
TEST_F(CheckerWizardTest, TheFirmwarePageFailsWhenTheDeviceCannotBeAskedForItsModules) {
  StartWithModules({{"MAIN", "0100"}});
  Device().SetReady(false);
  const std::string error = ErrorTextOfARead();
  CResultSet results;
  CPspFirmwareVersionCheckDlg firmware(results, m_Scanner);
  const PageRun run = RunPageToFinal(firmware, results, "Firmware Version Check", IDCANCEL);
  EXPECT_EQ(run.status, "Firmware Version Check\r\n");
  EXPECT_EQ(results.Entries(), std::vector<std::string>{"Firmware Version Check.result=NG"});
  EXPECT_EQ(MessageBoxLines(), std::vector<std::string>{"MessageBox [Error] " + error + " -> IDOK"});
}

// Runs a wizard that skips the motor page and reads the firmware page's status line.
struct FirmwareRun {
  std::string status;
  std::string result;
};

TEST_F(CheckerWizardTest, TheFirmwarePageComparesEachModuleWithTheSettingsAndLeavesTheSubModuleToTheBoardCheck) {
  WriteSettings("[Sensor Check]\nWaitTime=0\n[Motor Check]\nWaitTime=0\n[CMOS Check]\nWaitTime=0\n"
                "[Firmware Version Check]\nMAIN=0100\nDFD SUB=0.01\n");
  const std::vector<m470sim::FirmwareModule> modules = {{"MAIN", "0100"}, {"FPGA", "0102"}, {"DFD SUB", "0.01"}};
  const std::string kLarge = "TX-6620C";
  struct Case {
    bool boardCheck;
    std::string product;
    std::string status;
    std::string result;
  } cases[] = {
      {false, kLarge,
       "Firmware Version Check\r\nMAIN = 0100 ............. OK!\r\nFPGA = 0102 ########NG########\r\n", "NG"},
      {true, m470sim::kProduct,
       "Firmware Version Check\r\nMAIN = 0100 ............. OK!\r\nFPGA = 0102 ########NG########\r\n", "NG"},
      {true, kLarge,
       "Firmware Version Check\r\nMAIN = 0100 ............. OK!\r\nFPGA = 0102 ########NG########\r\n"
       "DFD SUB = 0.01 ............. OK!\r\n",
       "NG"},
  };
  AnswerMotorQuestion({IDYES, IDYES, IDYES});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.boardCheck ? "board check " : "checker ") + c.product);
    StartWithModules(modules, c.product);
    FirmwareRun run;
    DialogScript script;
    std::vector<std::string> skipped;
    QueueDialogScript(SkipSensorPage(script, &skipped)
                          .Wait(CPspMotorCheckDlg::kTimerMs)
                          .Call([&](HWND s) {
                            ASSERT_TRUE(ReachesFinal(s));
                            Pump();
                            run.status = Text(PageNamed(s, "Firmware Version Check"), Page::kStatusLine);
                            run.result = Text(Current(s), Page::kResultsBox);
                          })
                          .Click(IDC_FINISH));
    EXPECT_EQ(RunWizard(c.boardCheck), 1);
    EXPECT_EQ(run.status, c.status);
    // The large model's board check has the ultrasonic page after the sensor page.
    const bool uss = c.boardCheck && c.product == kLarge;
    const std::vector<std::string> before =
        uss ? std::vector<std::string>{"Sensor Check", "USS Check"} : std::vector<std::string>{"Sensor Check"};
    EXPECT_EQ(skipped, before);
    EXPECT_EQ(run.result, std::string("Sensor Check.result=NG\n") + (uss ? "USS Check.result=NG\n" : "") +
                              "Motor Check.result=OK\nCMOS Check.result=OK\nFirmware Version Check.result=" +
                              c.result + "\n");
    m_Scanner.Close();
  }
}

TEST_F(CheckerWizardTest, TheCheckerLevelHasFivePagesAndTheLargeModelsBoardCheckSix) {
  const std::vector<std::string> five = {"CMOS Check", "Final", "Firmware Version Check", "Motor Check",
                                         "Sensor Check"};
  std::vector<std::string> six = five;
  six.push_back("USS Check");
  std::sort(six.begin(), six.end());
  struct Case {
    bool boardCheck;
    const char* product;
    std::vector<std::string> pages;
  } cases[] = {{false, "TX-6620C", five}, {true, "M-470", five}, {true, "TX-6620C", six}};
  AnswerMotorQuestion({IDYES, IDYES, IDYES});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.boardCheck ? "board check " : "checker ") + c.product);
    StartWithModules({}, c.product);
    std::vector<std::string> pages;
    DialogScript script;
    QueueDialogScript(SkipSensorPage(script)
                          .Wait(CPspMotorCheckDlg::kTimerMs)
                          .Call([&](HWND s) {
                            ASSERT_TRUE(ReachesFinal(s));
                            // Every page shown has its window in the sheet.
                            for (HWND w = GetWindow(s, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
                              const std::string caption = Caption(w);
                              if (caption.ends_with(" Check") || caption == "Final") pages.push_back(caption);
                            }
                          })
                          .Click(IDC_FINISH));
    EXPECT_EQ(RunWizard(c.boardCheck), 1);
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, c.pages);
    m_Scanner.Close();
  }
}

// A checker who logs in at the windows' password dialog gets the inspection wizard as the tool's
// window, on the device the tool connects itself.
TEST_F(CheckerWizardTest, ACheckerLoggingInAtTheWindowsGetsTheWizard) {
  // The tool here is the test program: its codes are beside it, set as `--set-code` sets them.
  const fs::path access = CBriskoToolApp::InstallFolder() / brisko::kAccessFileName;
  fs::remove(access);
  // Beside the test program for this test only.
  const struct Removed {
    fs::path path;
    ~Removed() { fs::remove(path); }
  } removed{access};
  fs::permissions(access.parent_path(), fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
  int typed[2];
  ASSERT_EQ(pipe2(typed, O_CLOEXEC), 0);
  ASSERT_EQ(write(typed[1], "walruses\n", 9), 9);
  close(typed[1]);
  const std::string_view args[] = {"checker"};
  const int set = brisko::RunSetAccessCode(args, typed[0]);
  close(typed[0]);
  ASSERT_EQ(set, brisko::kExitDone);
  StartWithModules({});
  m_Scanner.Close();
  std::string title, page;
  QueueDialogScript(DialogScript().Type("walruses").Click(IDOK));
  QueueDialogScript(DialogScript()
                        .Call([&](HWND s) {
                          title = Caption(s);
                          page = Caption(Current(s));
                        })
                        .Click(IDCANCEL));
  const int code = brisko::RunToolWindows();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(title, "QK7-???? checker");
  EXPECT_EQ(page, "Sensor Check");
}

TEST_F(CheckerWizardTest, AFailingOpeningInquiryIsShownAndTheWizardOpensAllTheSame) {
  StartWithModules({});
  Device().InjectSense(wire::MakeSense(0x04, 0x8004));
  std::string title;
  QueueDialogScript(DialogScript().Call([&](HWND s) { title = Caption(s); }).Click(IDCANCEL));
  EXPECT_EQ(brisko::RunCheckerWizard(m_Scanner, m_Settings), 0);
  EXPECT_EQ(title, "QK7-???? checker");
  const std::vector<std::string> boxes = MessageBoxLines();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("MessageBox [Error] ", 0), 0u) << boxes[0];
}

// The wizard's pages are their own templates as drawn, also where the language's dialogs use another
// font (German: Arial 9): 8-point "MS Sans Serif" is 11 pixels high at 96 dpi.
TEST_F(CheckerWizardTest, ThePagesRunFromTheirOwnTemplatesWithoutTheLocalisedFont) {
  StartWithModules({});
  loctest::WriteFile(loctest::InstalledLocPath(), loctest::LocFileBytes(loctest::kFixtureLines));
  SetLocLanguage(1031);
  std::string face;
  LONG height = 0;
  QueueDialogScript(DialogScript()
                        .Call([&](HWND s) {
                          LOGFONTA font{};
                          const auto handle = reinterpret_cast<HGDIOBJ>(SendMessageA(Current(s), WM_GETFONT, 0, 0));
                          if (GetObjectA(handle, sizeof font, &font) == sizeof font) {
                            face = font.lfFaceName;
                            height = font.lfHeight;
                          }
                        })
                        .Click(IDCANCEL));
  EXPECT_EQ(brisko::RunCheckerWizard(m_Scanner, m_Settings), 0);
  SetLocLanguage(1033);
  EXPECT_EQ(face, "MS Sans Serif");
  EXPECT_EQ(height, -11);
}

TEST_F(CheckerWizardTest, ThePagesLookAsTheirGoldens) {
  StartWithModules({{"MAIN", "0100"}, {"FPGA", "0102"}});
  WriteSettings("[Sensor Check]\nWaitTime=0\n[Motor Check]\nWaitTime=0\n[CMOS Check]\nWaitTime=0\n"
                "[Firmware Version Check]\nWaitTime=0\nMAIN=0100\nFPGA=0102\n");
  AnswerMotorQuestion({IDYES});
  const std::string sensor = (m_Sysroot.Root() / "sensor.png").string();
  const std::string motor = (m_Sysroot.Root() / "motor.png").string();
  const std::string final = (m_Sysroot.Root() / "final.png").string();
  const std::string checking = "Sensor Check I\r\nDo not touch keys. Remove paper. Close cover.\r\n";
  DialogScript script;
  script.Call([&](HWND s) {
    ASSERT_TRUE(PumpUntil([&] { return Text(Current(s), Page::kStatusLine) == checking; }));
  })
      .Render(sensor);
  QueueDialogScript(SkipSensorPage(script)
                        .Render(motor)
                        .Wait(CPspMotorCheckDlg::kTimerMs)
                        .Call([&](HWND s) {
                          ASSERT_TRUE(ReachesFinal(s));
                          Pump();
                        })
                        .Render(final)
                        .Click(IDC_FINISH));
  EXPECT_EQ(brisko::RunCheckerWizard(m_Scanner, m_Settings), 1);
  // The firmware page judges as it is shown; alone in its sheet it stays to be seen.
  CResultSet results;
  CPspFirmwareVersionCheckDlg firmware(results, m_Scanner);
  firmware.SetSettingsFile(m_Settings);
  CToolPropertySheet sheet;
  sheet.AddPage(firmware);
  const std::string firmwarePng = (m_Sysroot.Root() / "firmware.png").string();
  QueueDialogScript(DialogScript()
                        .Call([&](HWND) { ASSERT_TRUE(PumpUntil([&] { return !firmware.IsChecking(); })); })
                        .Render(firmwarePng)
                        .Click(IDC_FINISH));
  EXPECT_EQ(sheet.DoWizard(), 1);
  // The CMOS page, alone in its sheet, once it has judged.
  brisko::CPspCmosCheckDlg cmos(results, m_Scanner);
  cmos.SetSettingsFile(m_Settings);
  CToolPropertySheet cmosSheet;
  cmosSheet.AddPage(cmos);
  const std::string cmosPng = (m_Sysroot.Root() / "cmos.png").string();
  QueueDialogScript(DialogScript()
                        .Call([&](HWND) { ASSERT_TRUE(PumpUntil([&] { return !cmos.IsChecking(); })); })
                        .Render(cmosPng)
                        .Click(IDC_FINISH));
  EXPECT_EQ(cmosSheet.DoWizard(), 1);
  // The ultrasonic page with its first readings shown.
  WriteSettings("[USS Check]\nWaitTime=0\n");
  Device().SetAnalogValue(m470sim::AnalogValue::Flags, 0x08);
  brisko::CPspUssCheckDlg uss(results, m_Scanner);
  uss.SetSettingsFile(m_Settings);
  CToolPropertySheet ussSheet;
  ussSheet.AddPage(uss);
  const std::string ussPng = (m_Sysroot.Root() / "uss.png").string();
  const std::string checkingUss = "Ultra-sonic Sensor Check\r\nChecking sensor.\r\n";
  QueueDialogScript(DialogScript()
                        .Call([&](HWND s) {
                          StepUntil([] { return false; }, 2, 0x29);
                          EXPECT_EQ(Text(Current(s), Page::kStatusLine), checkingUss);
                        })
                        .Render(ussPng)
                        .Click(IDCANCEL));
  EXPECT_EQ(ussSheet.DoWizard(), 0);
  for (const auto& [render, golden] : {std::pair{sensor, "checker/sensor.png"}, {motor, "checker/motor.png"},
                                       {final, "checker/final.png"}, {firmwarePng, "checker/firmware.png"},
                                       {ussPng, "checker/uss.png"}, {cmosPng, "checker/cmos.png"}}) {
    const std::string difference = m470test::CompareWithGolden(render, golden);
    EXPECT_TRUE(difference.empty()) << difference;
  }
}

}  // namespace
}  // namespace servicetest
