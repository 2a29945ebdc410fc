// The start-up's dialogs (password, device chooser), the about box, and the command line's switch
// that runs the dialogs headless with their texts as output lines.

#include <atomic>
#include <cstdio>
#include <thread>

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
    std::string password = "unchanged";
    EXPECT_EQ(dialog.GetPassword(password), c.result);
    EXPECT_EQ(password, c.password);
    EXPECT_NE(style & ES_PASSWORD, 0u);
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
    Device().SetPlugged(false);
    m_Scanner.reset();
    m_Scanner = std::make_unique<CScannerBrisko>();
    const std::string render = RenderPath("chooser.png");
    CConfig chooser(brisko::DeviceNamesFor(brisko::kLevelService));
    DialogScript script = DialogScript().Render(render);
    if (c.plugInAndRescan) {
      script.Call([&](HWND) { Device().SetPlugged(true); }).Click(CConfig::kRescan);
    } else {
      script.Key(VK_ESCAPE);
    }
    QueueDialogScript(script);
    int attempts = 0;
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
        QueueDialogScript(DialogScript().Call([&](HWND) { wait.WaitForWorker(); }).Wait(brisko::CWaitDialog::kPollMs));
        return wait.RunModal([] {
          GetScanner().VendorCommand(0x99);  // refused by the device
          return 0;
        });
      },
      out);
  EXPECT_EQ(result, -1);
  std::rewind(out);
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
  std::fclose(out);
  EXPECT_TRUE(text.starts_with("Clearing the counters\nMessageBox [470Tool] ")) << text;
  EXPECT_TRUE(text.ends_with(" -> IDOK\n")) << "the box took its default answer: " << text;
  EXPECT_FALSE(brisko::DialogsRunHeadless());
}

}  // namespace
}  // namespace toolwindows

namespace toolwindows {
namespace {

// The log-in with the password dialog in place of typed input: after a wrong code it waits, then
// asks again, until a code is taken or the dialog is cancelled.
TEST_F(StartDialogs, ThePasswordDialogAsksAgainAfterEachWrongCode) {
  std::string problem;
  const auto codes = brisko::ParseAccessCodes(svctest::AccessFileText({{1, "OCTOPUS"}, {3, "WALRUS"}}), problem);
  ASSERT_TRUE(codes) << problem;
  struct Case {
    std::vector<DialogScript> entries;
    int32_t level;
    uint64_t waitedMs;
  };
  const Case cases[] = {
      {{DialogScript().Type("squid").Key(VK_RETURN), DialogScript().Type("walrus").Key(VK_RETURN)},
       brisko::kLevelChecker, 1000},
      {{DialogScript().Type("squid").Key(VK_RETURN), DialogScript().Type("eel").Key(VK_RETURN),
        DialogScript().Click(IDCANCEL)},
       brisko::kLevelNone, 3000},
  };
  for (const Case& c : cases) {
    for (const DialogScript& entry : c.entries) QueueDialogScript(entry);
    int asked = 0;
    const brisko::LogInSources sources{.keyFile = {}, .profileKey = nullptr, .input = -1, .ask = [&]() -> std::optional<std::string> {
                                         ++asked;
                                         CPasswordDialog dialog;
                                         std::string entered;
                                         if (dialog.GetPassword(entered) != IDOK) return std::nullopt;
                                         return entered;
                                       }};
    brisko::WrongCodeDelay delay;
    // The waits after wrong codes pass on virtual time, moved on by a second thread.
    std::atomic<bool> done{false};
    std::thread clockHand([&] {
      while (!done) {
        if (m_Clock.AwaitWaiters(1, 200)) m_Clock.Advance(1000);
      }
    });
    const uint64_t start = m_Clock.NowMs();
    const int32_t level = brisko::LogIn(*codes, sources, delay);
    done = true;
    clockHand.join();
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(asked, static_cast<int>(c.entries.size()));
    EXPECT_EQ(m_Clock.NowMs() - start, c.waitedMs) << "1 s after the first wrong code, 2 s after the second";
  }
}

}  // namespace
}  // namespace toolwindows
