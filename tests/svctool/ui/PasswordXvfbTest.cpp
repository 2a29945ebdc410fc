// BriskoTool's password dialog in a real window under Xvfb: the person types a wrong code and
// presses Enter; the dialog stays where it is, says the code was wrong, and after the wait asks
// again with an empty field, as the headless run draws it; the person types the right code and the
// main dialog opens.

#include <sys/wait.h>

#include <csignal>

#include "svctool/app/AccessLevel.h"
#include "svctool/ui/PasswordDialog.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Xvfb.h"
#include "tests/svctool/app/ToolInstall.h"
#include "tests/svctool/ui/ToolWindowsTest.h"

namespace toolwindows {
namespace {

class PasswordWindow : public m470test::XvfbTest {};

TEST_F(PasswordWindow, AfterAWrongCodeTheDialogStaysAndAsksAgain) {
  if (!InXvfbProcess()) {
    // Headless, the same dialog after a wrong code and its wait.
    class Headless : public ToolWindows {
     public:
      using ToolWindows::SetUp;
      using ToolWindows::TearDown;
      void TestBody() override {}
      void Render(const std::string& render) {
        std::string problem;
        const auto codes = brisko::ParseAccessCodes(svctest::AccessFileText({{1, "WALRUSES"}}), problem);
        ASSERT_TRUE(codes) << problem;
        QueueDialogScript(DialogScript()
                              .Type("squid")
                              .Key(VK_RETURN)
                              .Wait(brisko::CPasswordDialog::kWaitStepMs)
                              .Render(render)
                              .Click(IDCANCEL));
        const brisko::LogInSources sources{.keyFile = {}, .profileKey = nullptr, .input = -1,
                                           .ask = [](brisko::PasswordCheck& check) {
                                             brisko::CPasswordDialog dialog;
                                             return dialog.AskUntilTaken(check);
                                           }};
        brisko::WrongCodeDelay delay;
        EXPECT_EQ(brisko::LogIn(*codes, sources, delay), brisko::kLevelNone);
      }
    };
    Headless headless;
    headless.SetUp();
    headless.Render(SharedFile("again.png"));
    headless.TearDown();
  }
  if (!UnderXvfb()) return;

  m470test::TestSysroot root;
  svctest::InstalledTool tool(root);
  tool.SetAccessCodes({{1, "OCTOPUSES"}, {3, "WALRUSES"}});
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  const pid_t program = m470test::SpawnTied(tool.Program().string(), {tool.Program().string()}, {});
  ASSERT_GT(program, 0) << "BriskoTool did not start";
  struct EndsWithTheTest {
    pid_t pid;
    void End() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
    ~EndsWithTheTest() { End(); }
  } ends{program};

  const unsigned long password = m470test::XWaitForWindow("Password");
  ASSERT_NE(password, 0u) << "the password dialog never showed";
  RECT shown{};
  ASSERT_TRUE(m470test::XWindowRect(password, &shown));
  m470test::XFocusWindow(password);
  ASSERT_TRUE(m470test::XType("squid"));
  ASSERT_TRUE(m470test::XKey("Return"));
  EXPECT_TRUE(ExpectScreen(shown, SharedFile("again.png"))) << "the dialog says the code was wrong and asks again";
  EXPECT_EQ(m470test::XWaitForWindow("Password"), password) << "the same window, never closed";

  ASSERT_TRUE(m470test::XType("octopuses"));
  ASSERT_TRUE(m470test::XKey("Return"));
  EXPECT_NE(m470test::XWaitForWindow("470Tool"), 0u) << "the right code opens the main dialog";
  ends.End();
  ASSERT_EQ(simulator.Stop(), 0);
}

}  // namespace
}  // namespace toolwindows
