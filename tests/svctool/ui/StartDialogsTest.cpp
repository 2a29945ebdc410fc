// The start-up's dialogs (password, device chooser), the about box, and the command line's switch
// that runs the dialogs headless with their texts as output lines.

#include <cstdio>

#include "svctool/app/LogIn.h"
#include "tests/svctool/app/ToolInstall.h"

#include "platform/ui/controls/Edit.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/HeadlessDialogs.h"
#include "svctool/ui/AboutDlg.h"
#include "svctool/ui/ConfigDialog.h"
#include "svctool/ui/PasswordDialog.h"
#include "svctool/ui/WaitDialog.h"
#include "tests/svctool/ui/ToolWindowsTest.h"

namespace toolwindows {
namespace {

using brisko::CConfig;
using brisko::CPasswordDialog;

// Checks the dialogs a user meets around start-up by running them with scripted input: the
// password dialog, the device chooser, the about box and the waiting dialog with its text sent to
// a stream. A test queues a script, calls the dialog's blocking entry point, and then compares the
// returned value with what the script captured while the window existed. The log-in test goes one
// layer higher and lets LogIn drive the password dialog through its `ask` callback, with the
// fixture's clock standing in for real waiting.
class StartDialogs : public ToolWindows {};

TEST_F(StartDialogs, ThePasswordDialogMasksTheCodeAndHandsItOverOnlyOnOK) {
  struct Case {
    int button;
    INT_PTR result;
    std::string password;
  };
  const Case cases[] = {{IDOK, IDOK, "walrus"}, {IDCANCEL, IDCANCEL, "unchanged"}};
  for (const Case& c : cases) {
    const std::string render = RenderPath("password.png");
    // Captured inside the script, since the edit control no longer exists after GetPassword
    // returns.
    DWORD style = 0;
    std::string shown;
    CPasswordDialog dialog;
    QueueDialogScript(DialogScript()
                          .Type("walrus")
                          .Call([&](HWND d) {
                            style = DWORD(GetWindowLongA(GetDlgItem(d, CPasswordDialog::kEdit), GWL_STYLE));
                          })
                          .Render(render)
                          .Click(c.button));
    // A recognisable starting value shows whether the dialog wrote to the string: OK must replace
    // it with "walrus", Cancel must leave it as it is.
    std::string password = "unchanged";
    EXPECT_EQ(dialog.GetPassword(password), c.result);
    EXPECT_EQ(password, c.password);
    EXPECT_NE(style & ES_PASSWORD, 0u);
    // Both cases share one picture because it is taken before the button is clicked.
    ExpectGolden(render, "password.png");
  }
}

TEST_F(StartDialogs, TheChooserRescansUntilTheDeviceIsThereOrTheUserGivesUp) {
  struct Case {
    const char* what;
    bool plugInAndRescan;
    int connected;
    int attempts;
  };
  const Case cases[] = {{"plugged in, then Rescan", true, 1, 2}, {"closed", false, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDevice();
    // Unplugged before the new scanner makes its first attempt, so that attempt fails and the
    // chooser has to open.
    Device().SetPlugged(false);
    // The old scanner is destroyed first. Plain assignment would build the new one while the old
    // one still existed.
    m_Scanner.reset();
    m_Scanner = std::make_unique<CScannerBrisko>();
    const std::string render = RenderPath("chooser.png");
    CConfig chooser(brisko::DeviceNamesFor(brisko::kLevelService));
    DialogScript script = DialogScript().Render(render);
    if (c.plugInAndRescan) {
      // The device is plugged in from within the script, that is after the first attempt has
      // failed; Rescan then triggers the second.
      script.Call([&](HWND) { Device().SetPlugged(true); }).Click(CConfig::kRescan);
    } else {
      script.Key(VK_ESCAPE);
    }
    QueueDialogScript(script);
    int attempts = 0;
    // The callback is one connection attempt and its count tells the paths apart: a failed try and
    // a successful rescan give 2 attempts and the result 1, while closing the chooser gives 1
    // attempt and 0.
    EXPECT_EQ(chooser.ConnectDevice([&] {
      ++attempts;
      return m_Scanner->ConnectTo(chooser.DeviceNames()) != 0;
    }),
              c.connected);
    EXPECT_EQ(attempts, c.attempts);
    ExpectGolden(render, "chooser.png");
  }
}

TEST_F(StartDialogs, TheAboutBoxShowsTheToolAndItsVersion) {
  const std::string render = RenderPath("about.png");
  std::string name;
  brisko::CAboutDlg about;
  QueueDialogScript(DialogScript()
                        .Call([&](HWND d) { name = GetWindowTextString(GetDlgItem(d, brisko::CAboutDlg::kName)); })
                        .Render(render)
                        .Click(IDOK));
  EXPECT_EQ(about.DoModal(), IDOK);
  // The test program has no version block: the name and the blank.
  EXPECT_EQ(name, "Service Tool for TX470/M470 ");
  ExpectGolden(render, "about.png");
}

TEST_F(StartDialogs, OnTheCommandLineDialogTextsAndBoxesBecomeOutputLines) {
  StartDevice();
  Connect(brisko::kLevelService);
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  const int result = brisko::RunDialogsHeadless(
      [&] {
        brisko::CWaitDialog wait;
        wait.SetMessage("Clearing the counters", false);
        // `wait` is captured by reference, which holds because RunModal returns before it goes out
        // of scope. The script lets the worker finish and then passes one poll interval, so the
        // dialog notices the end without depending on thread timing.
        QueueDialogScript(DialogScript().Call([&](HWND) { wait.WaitForWorker(); }).Wait(brisko::CWaitDialog::kPollMs));
        return wait.RunModal([] {
          // The job would return 0, so the -1 expected below can come only from the refused
          // command.
          GetScanner().VendorCommand(0x99);  // refused by the device
          return 0;
        });
      },
      out);
  EXPECT_EQ(result, -1);
  // Needed between writing and reading the same stream; without it the read would start at the end
  // of the output.
  std::rewind(out);
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
  std::fclose(out);
  // The message has to come out before the box, in the order in which a user would have seen them.
  EXPECT_TRUE(text.starts_with("Clearing the counters\nMessageBox [470Tool] ")) << text;
  EXPECT_TRUE(text.ends_with(" -> IDOK\n")) << "the box took its default answer: " << text;
  // The headless mode lasts for the call only; left on, it would affect dialogs opened later in
  // the process.
  EXPECT_FALSE(brisko::DialogsRunHeadless());
}

}  // namespace
}  // namespace toolwindows

namespace toolwindows {
namespace {

// The log-in with the password dialog in place of typed input: after a wrong code the dialog stays,
// says the code was wrong and counts down the wait (no code is taken meanwhile), then asks again,
// until a code is taken or the dialog is cancelled.
TEST_F(StartDialogs, ThePasswordDialogStaysAfterAWrongCodeAndShowsTheWait) {
  std::string problem;
  // The codes are given in capitals and typed in small letters below, so the log-in must match
  // them regardless of case.
  const auto codes = brisko::ParseAccessCodes(svctest::AccessFileText({{1, "OCTOPUS"}, {3, "WALRUS"}}), problem);
  ASSERT_TRUE(codes) << problem;
  // What the person sees after each step of the script.
  struct Seen {
    std::string answer;
    bool editEnabled;
    bool okEnabled;
    std::string edit;
  };
  // Returns a script step that appends a snapshot of the window to `seen`. The step keeps a
  // reference, so the vector must live until LogIn has returned.
  const auto look = [](std::vector<Seen>& seen) {
    return [&seen](HWND d) {
      seen.push_back({GetWindowTextString(GetDlgItem(d, CPasswordDialog::kAnswer)),
                      IsWindowEnabled(GetDlgItem(d, CPasswordDialog::kEdit)) != 0,
                      IsWindowEnabled(GetDlgItem(d, IDOK)) != 0,
                      GetWindowTextString(GetDlgItem(d, CPasswordDialog::kEdit))});
    };
  };
  struct Case {
    const char* what;
    bool cancel;
    int32_t level;
  };
  for (const Case& c : {Case{"the right code after the wait", false, brisko::kLevelChecker},
                        Case{"cancelled during the second wait", true, brisko::kLevelNone}}) {
    SCOPED_TRACE(c.what);
    std::vector<Seen> seen;
    const std::string waiting = RenderPath("password-waiting.png");
    const std::string again = RenderPath("password-again.png");
    uint64_t start = 0;
    DialogScript script;
    // The start time is taken in the first step, once the dialog is open, so that only the time
    // passed by the script is measured.
    script.Call([&](HWND) { start = m_Clock.NowMs(); })
        .Type("squid")
        .Key(VK_RETURN)
        .Call(look(seen))
        .Render(waiting)
        // Enter during the wait takes nothing.
        .Type("walrus")
        .Key(VK_RETURN)
        .Call(look(seen))
        .Wait(999)
        .Call(look(seen))
        .Wait(1)
        .Call(look(seen))
        .Render(again);
    if (c.cancel) {
      // A second wrong code must wait longer: 2 s are announced, 1000 ms later 1 s is left, and
      // Cancel is clicked while the edit is still disabled.
      script.Type("eel").Key(VK_RETURN).Call(look(seen)).Wait(1000).Call(look(seen)).Click(IDCANCEL);
    } else {
      script.Type("walrus").Key(VK_RETURN);
    }
    QueueDialogScript(script);
    int asked = 0;
    // No key file, no profile key and no input descriptor are given, which leaves `ask` to supply
    // the code.
    const brisko::LogInSources sources{.keyFile = {},
                                       .profileKey = nullptr,
                                       .input = -1,
                                       .ask = [&](brisko::PasswordCheck& check) {
                                         ++asked;
                                         CPasswordDialog dialog;
                                         return dialog.AskUntilTaken(check);
                                       }};
    // A new delay for each case, so the second case starts again at a wait of 1 s and does not
    // inherit the first one's wrong code.
    brisko::WrongCodeDelay delay;
    EXPECT_EQ(brisko::LogIn(*codes, sources, delay), c.level);
    EXPECT_EQ(asked, 1) << "one dialog, open all along";
    // The rows are the looks after "squid", after Enter during the wait, after 999 ms and after
    // 1000 ms. With 1 ms left the text still says 1 s, so the remaining time is rounded up.
    std::vector<Seen> expected = {
        {"Wrong access code. Wait 1 s.", false, false, ""},
        {"Wrong access code. Wait 1 s.", false, false, ""},
        {"Wrong access code. Wait 1 s.", false, false, ""},
        {"Wrong access code. Enter it again.", true, true, ""},
    };
    if (c.cancel) {
      expected.push_back({"Wrong access code. Wait 2 s.", false, false, ""});
      expected.push_back({"Wrong access code. Wait 1 s.", false, false, ""});
    }
    // Both lists are indexed together below, so unequal lengths must stop the test.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(seen[i].answer, expected[i].answer);
      EXPECT_EQ(seen[i].editEnabled, expected[i].editEnabled);
      EXPECT_EQ(seen[i].okEnabled, expected[i].okEnabled);
      EXPECT_EQ(seen[i].edit, expected[i].edit) << "the code never stays in the window";
    }
    // Checked only without cancelling, where the waits add up to 999 + 1 = 1000 ms; the cancelled
    // case passes another 1000.
    if (!c.cancel) EXPECT_EQ(m_Clock.NowMs() - start, 1000u) << "the wait after one wrong code";
    ExpectGolden(waiting, "password-waiting.png");
    ExpectGolden(again, "password-again.png");
  }
}

}  // namespace
}  // namespace toolwindows
