// BriskoTool in real windows under Xvfb against the simulator program: no key file, so the
// password dialog asks; a person types a service code, the main dialog shows the device as the
// headless run draws it, the person sets the total count and restarts the roller count in the
// counters dialog, and a click on "&Close" ends the tool.

#include <sys/wait.h>

#include <csignal>
#include <fstream>

#include "simulator/Client.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/UserLevel.h"
#include "svctool/ui/BriskoToolDlg.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Xvfb.h"
#include "tests/svctool/app/ToolInstall.h"
#include "tests/svctool/ui/ToolWindowsTest.h"

namespace toolwindows {
namespace {

// Checks the whole tool as a separate program in real windows, in two stages that hand over
// through shared files. The headless stage runs the same dialogs in process, saves the expected
// picture and writes down where the controls lie within their windows. The windowed stage reads
// those places, prepares the simulator, starts the tool, and types and clicks at the stored
// offsets. It then reads the device's service data back through a scanner of its own, so the
// result is judged by what reached the device as well as by the screen.
constexpr uint32_t kTotal = 4321;
constexpr uint32_t kNewTotal = 12345;
// The main dialog's "Co&unter" and, in the counters dialog, the total's edit and "Set(&R)",
// "Reset(&Q)" and "&Close".
constexpr int kCounterButton = 1138;
constexpr int kTotalEdit = 1253;
constexpr int kSetTotal = 1052;
constexpr int kRollerReset = 10;
constexpr int kCountersClose = 2;
constexpr const char* kSerial = "M470-0042";

// Gives the control's centre relative to the window's top left corner, so it stays valid wherever
// the real window is placed. A control from 100 to 160 across in a window starting at 40 gives 130
// - 40 = 90; the click later adds the real window's left edge again.
POINT CentreFrom(HWND control, const RECT& window) {
  RECT r{};
  GetWindowRect(control, &r);
  return {(r.left + r.right) / 2 - window.left, (r.top + r.bottom) / 2 - window.top};
}

class ToolWindow : public m470test::XvfbTest {};

TEST_F(ToolWindow, APersonLogsInAndTheMainDialogShowsTheDevice) {
  if (!InXvfbProcess()) {
    // Headless, the same dialog gives the picture and the place of "&Close".
    class Headless : public ToolWindows {
     public:
      using ToolWindows::SetUp;
      using ToolWindows::TearDown;
      // Needed to create an object of the fixture by hand, since the base class leaves TestBody
      // pure virtual.
      void TestBody() override {}
      POINT Find(const std::string& render) {
        StartDevice();
        Device().SetServiceField(wire::ServiceField::PaperSupply, kTotal);
        // Total and serial number are those given to the simulator below; with other values the
        // saved picture could not match the real window.
        Connect(brisko::kLevelService).SetSerialNumber(kSerial);
        POINT close{};
        // As the log-in leaves it for the dialogs the main dialog opens.
        brisko::SetCurrentUserLevel(brisko::kLevelService);
        brisko::CBriskoToolDlg dialog(brisko::kLevelService);
        QueueDialogScript(DialogScript()
                              .Call([&](HWND d) {
                                RECT at{};
                                GetWindowRect(d, &at);
                                close = CentreFrom(GetDlgItem(d, 8), at);
                                counter = CentreFrom(GetDlgItem(d, kCounterButton), at);
                              })
                              .Render(render)
                              .Click(kCounterButton)
                              .Click(8));
        // Queued second, so it goes to the counters dialog that the main dialog's script opens. It
        // ends that dialog itself, which lets the first script go on to button 8.
        QueueDialogScript(DialogScript().Call([&](HWND d) {
          RECT at{};
          GetWindowRect(d, &at);
          total = CentreFrom(GetDlgItem(d, kTotalEdit), at);
          setTotal = CentreFrom(GetDlgItem(d, kSetTotal), at);
          reset = CentreFrom(GetDlgItem(d, kRollerReset), at);
          closeCounters = CentreFrom(GetDlgItem(d, kCountersClose), at);
          EndDialog(d, kCountersClose);
        }));
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // The level is process-wide state, so it is put back for whatever runs next.
        brisko::SetCurrentUserLevel(brisko::kLevelNone);
        return close;
      }
      POINT counter{}, total{}, setTotal{}, reset{}, closeCounters{};
    };
    Headless headless;
    headless.SetUp();
    const POINT close = headless.Find(SharedFile("main.png"));
    headless.TearDown();
    // Six points as twelve numbers; the order must stay the same as in the reading code below. The
    // temporary stream is closed at the end of the statement, so the file is complete from then
    // on.
    std::ofstream(SharedFile("close.txt")) << close.x << ' ' << close.y << ' ' << headless.counter.x << ' '
                                           << headless.counter.y << ' ' << headless.total.x << ' ' << headless.total.y
                                           << ' ' << headless.setTotal.x << ' ' << headless.setTotal.y << ' '
                                           << headless.reset.x << ' ' << headless.reset.y << ' '
                                           << headless.closeCounters.x << ' ' << headless.closeCounters.y << '\n';
  }
  if (!UnderXvfb()) return;

  POINT close{}, counter{}, total{}, setTotal{}, reset{}, closeCounters{};
  {
    std::ifstream places(SharedFile("close.txt"));
    places >> close.x >> close.y >> counter.x >> counter.y >> total.x >> total.y >> setTotal.x >> setTotal.y >>
        reset.x >> reset.y >> closeCounters.x >> closeCounters.y;
    // The stream has failed if the file is absent or any of the twelve numbers is missing, so a
    // partial file cannot lead to clicks at 0, 0.
    ASSERT_TRUE(places) << "the headless run left no places";
  }
  m470test::TestSysroot root;
  svctest::InstalledTool tool(root);
  tool.SetAccessCodes({{1, "OCTOPUSES"}, {3, "WALRUSES"}, {5, "NARWHALS"}});
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  m470sim::Client control;
  ASSERT_TRUE(control.SetServiceData({{"PaperSupply", kTotal}}));
  {
    CScannerBrisko scanner;
    ASSERT_EQ(scanner.ConnectTo(brisko::DeviceNamesFor(brisko::kLevelService)), 1);
    scanner.SetSerialNumber(kSerial);
    scanner.Close();
  }

  const pid_t program = m470test::SpawnTied(tool.Program().string(), {tool.Program().string()}, {});
  ASSERT_GT(program, 0) << "BriskoTool did not start";
  // A failed ASSERT returns from the test at once, so the destructor has to end and reap the
  // program. Once `waited` is set the pid has been reaped and may belong to another process, so it
  // must not be signalled.
  struct EndsWithTheTest {
    pid_t pid;
    bool waited = false;
    ~EndsWithTheTest() {
      if (!waited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } ends{program};

  const unsigned long password = m470test::XWaitForWindow("Password");
  ASSERT_NE(password, 0u) << "the password dialog never showed";
  m470test::XFocusWindow(password);
  ASSERT_TRUE(m470test::XType("octopuses"));
  ASSERT_TRUE(m470test::XKey("Return"));

  const unsigned long main = m470test::XWaitForWindow("470Tool");
  ASSERT_NE(main, 0u) << "the main dialog never showed";
  RECT shown{};
  ASSERT_TRUE(m470test::XWindowRect(main, &shown));
  m470test::XFocusWindow(main);
  EXPECT_TRUE(ExpectScreen(shown, SharedFile("main.png"))) << "the main dialog shows the device and the service buttons";

  // The person opens the counters, types a new total, sets it and restarts the roller count.
  ASSERT_TRUE(m470test::XClick(shown.left + counter.x, shown.top + counter.y));
  const unsigned long counters = m470test::XWaitForWindow("Counter");
  ASSERT_NE(counters, 0u) << "the counters dialog never showed";
  RECT at{};
  ASSERT_TRUE(m470test::XWindowRect(counters, &at));
  m470test::XFocusWindow(counters);
  ASSERT_TRUE(m470test::XClick(at.left + total.x, at.top + total.y));
  // End puts the caret behind the last digit wherever the click landed. Ten deletions are enough
  // for any 32-bit value, and the presses left over after the four digits of 4321 find an empty
  // field.
  ASSERT_TRUE(m470test::XKey("End"));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(m470test::XKey("BackSpace"));
  ASSERT_TRUE(m470test::XType(std::to_string(kNewTotal)));
  // The total is set before the roller count is restarted, because the base checked at the end
  // must be the new 12345 and not the old 4321.
  ASSERT_TRUE(m470test::XClick(at.left + setTotal.x, at.top + setTotal.y));
  ASSERT_TRUE(m470test::XClick(at.left + reset.x, at.top + reset.y));
  ASSERT_TRUE(m470test::XClick(at.left + closeCounters.x, at.top + closeCounters.y));

  // Uses the main window's rectangle from before the counters were opened, so it relies on the
  // window not having moved.
  ASSERT_TRUE(m470test::XClick(shown.left + close.x, shown.top + close.y));
  int status = -1;
  // WNOHANG makes waitpid return 0 while the tool is still running, so the condition can be
  // polled; it holds once the pid itself comes back, with the status filled in.
  ASSERT_TRUE(WaitUntil([&] { return waitpid(program, &status, WNOHANG) == program; }, 60)) << "the tool did not end";
  ends.waited = true;
  // The exit code means something only after a normal exit, hence the order of the two tests.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Bank 0 holds the new total and the roller base at it, also after the simulator restarts.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "as the tool left it" : "after the simulator restarted");
    // The second round reads the values after a full stop and start, which shows that they were
    // stored and not merely held by the running simulator.
    if (round == 1) {
      ASSERT_EQ(simulator.Stop(), 0);
      ASSERT_TRUE(simulator.Start());
    }
    CScannerBrisko scanner;
    ASSERT_EQ(scanner.ConnectTo(brisko::DeviceNamesFor(brisko::kLevelService)), 1);
    const wire::ServiceDataPage bank(scanner.ReadServiceDataBank(0));
    scanner.Close();
    EXPECT_EQ(bank.Get(wire::ServiceField::PaperSupply), kNewTotal);
    EXPECT_EQ(bank.Get(wire::ServiceField::RollerBaseCount), kNewTotal);
  }
  ASSERT_EQ(simulator.Stop(), 0);
}

}  // namespace
}  // namespace toolwindows
