// The scan button and the maintenance warning on a real desktop under Xvfb: the simulator serves a
// scanner whose roller is past its replacement count, m470-eventsvc polls it and m470-logon starts
// the log-on entries. A press reaches the job application; the messenger's warning appears, and a
// person ticks "Do not show this message again" and clicks OK.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "eventservice/Messenger.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "tests/eventservice/MessengerPrograms.h"
#include "tests/eventservice/RunningProgram.h"
#include "simulator/Identity.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/Xvfb.h"

namespace {

using namespace svctest;
namespace ui = platform::ui;

constexpr uint32_t kRollerResetTime = 4242;

ui::INT_PTR MeasuringProc(ui::HWND, platform::UINT message, platform::WPARAM, platform::LPARAM) {
  return message == ui::WM_INITDIALOG ? 1 : 0;
}

// Where the check box and OK lie from the warning's top-left corner, laid out from its template.
bool MeasureWarning(ui::POINT* box, ui::POINT* ok) {
  const platform::WORD language = ui::GetThreadUILanguage();
  ui::SetThreadUILanguage(1033);
  const ui::HWND dialog = ui::CreateDialogParamA(svc::MessengerModule(), svc::kRollerDialog, nullptr, &MeasuringProc, 0);
  ui::SetThreadUILanguage(language);
  if (!dialog) return false;
  ui::RECT window{};
  ui::GetWindowRect(dialog, &window);
  for (auto [id, at] : {std::pair{svc::kDontShowBox, box}, std::pair{int(ui::IDOK), ok}}) {
    ui::RECT r{};
    ui::GetWindowRect(ui::GetDlgItem(dialog, id), &r);
    // A check box is ticked on its box, at its left.
    const int x = id == svc::kDontShowBox ? r.left + 6 : (r.left + r.right) / 2;
    *at = {x - window.left, (r.top + r.bottom) / 2 - window.top};
  }
  ui::DestroyWindow(dialog);
  return true;
}

class MessengerWindowTest : public m470test::XvfbTest {};

TEST_F(MessengerWindowTest, APressReachesTheJobApplicationAndAPersonSilencesTheRollerWarning) {
  if (!InXvfbProcess()) {
    ui::POINT box{}, ok{};
    ASSERT_TRUE(MeasureWarning(&box, &ok));
    std::ofstream(SharedFile("places.txt")) << box.x << ' ' << box.y << ' ' << ok.x << ' ' << ok.y << '\n';
  }
  if (!UnderXvfb()) return;
  ui::POINT box{}, ok{};
  std::ifstream(SharedFile("places.txt")) >> box.x >> box.y >> ok.x >> ok.y;
  ASSERT_GT(ok.x, 0) << "the headless run measured the warning";

  m470test::TestSysroot root;
  root.InstallStage();
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  ASSERT_EQ(simtest::RunSimulator({"--service-data=PaperSupply=150000,RollerBaseCount=0,RollerResetTime=" +
                                   std::to_string(kRollerResetTime) + ",PadBaseCount=150000"})
                .exitCode,
            0);
  ASSERT_TRUE(RegisterJobApplication(root.Root() / "bin" / "m470-jobapp"));
  RunningProgram service;
  ASSERT_TRUE(service.Start(root.Root() / "bin" / "m470-eventsvc", {}));
  ASSERT_TRUE(service.WaitForLine(std::string("arrival ") + m470sim::kInternalName)) << Joined(service.Lines());

  // The log-on: its messenger is no child of ours, so it is asked to end whatever happens.
  struct EndsTheMessenger {
    ~EndsTheMessenger() {
      Program(Messenger(), {"--shutdown"}).Finish();
      EXPECT_TRUE(WaitForMessengerLock(false)) << "the messenger ended";
    }
  } endsTheMessenger;
  {
    Program logon(root.Root() / "bin" / "m470-logon", {});
    ASSERT_EQ(logon.Finish(), 0);
  }

  ASSERT_EQ(simtest::RunSimulator({"--job-digit=3", "--press-button"}).exitCode, 0);
  EXPECT_TRUE(service.WaitForLine("event SCAN_TO_PC")) << Joined(service.Lines());
  EXPECT_TRUE(service.WaitForLine("job 3")) << Joined(service.Lines());
  const simtest::RunResult status = simtest::RunSimulator({"--status"});
  EXPECT_NE(status.output.find(" events=0 "), std::string::npos) << status.output;

  const unsigned long window = m470test::XWaitForWindow("M-470 Attention!");
  ASSERT_NE(window, 0u) << "the roller warning never showed";
  ui::RECT shown{};
  ASSERT_TRUE(m470test::XWindowRect(window, &shown));
  m470test::XScreenshotWindow(window, SharedFile("warning.png"));
  m470test::XFocusWindow(window);
  m470test::XClick(shown.left + box.x, shown.top + box.y);
  m470test::XClick(shown.left + ok.x, shown.top + ok.y);
  const auto kept = [] {
    return platform::registry::GetQword(platform::HKEY_CURRENT_USER, svc::kMessengerKey, "Roller Reset Time");
  };
  EXPECT_TRUE(WaitUntil([&] { return kept() == kRollerResetTime; })) << "HKCU holds the device's roller reset time";
  EXPECT_EQ(platform::registry::GetDword(platform::HKEY_CURRENT_USER, svc::kMessengerKey,
                                         "Not display any more Roller"),
            1u);
  EXPECT_EQ(service.Terminate(), 0);
}

}  // namespace
