// The scan button and the maintenance warning on a real desktop under Xvfb: the simulator serves a
// scanner whose counters the test sets, m470-eventsvc polls it and tells the plug-in of each
// arrival, m470-logon starts the log-on entries and m470-messenger runs as the user would run it. A
// person answers the warnings with the mouse.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

constexpr const char* kWarningTitle = "M-470 Attention!";
constexpr uint32_t kPaperSupply = 150000;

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

// The device's counters: a part is due (its count far past its replacement count) or just replaced.
struct Counters {
  bool rollerDue;
  uint32_t rollerTime;
  bool padDue;
  uint32_t padTime;
};

std::string ServiceData(const Counters& c) {
  return "--service-data=PaperSupply=" + std::to_string(kPaperSupply) +
         ",RollerBaseCount=" + std::to_string(c.rollerDue ? 0 : kPaperSupply) +
         ",RollerResetTime=" + std::to_string(c.rollerTime) +
         ",PadBaseCount=" + std::to_string(c.padDue ? 0 : kPaperSupply) + ",PadResetTime=" + std::to_string(c.padTime);
}

std::optional<platform::DWORD> StoredFlag(const char* name) {
  return platform::registry::GetDword(platform::HKEY_CURRENT_USER, svc::kMessengerKey, name);
}
std::optional<platform::QWORD> StoredTime(const char* name) {
  return platform::registry::GetQword(platform::HKEY_CURRENT_USER, svc::kMessengerKey, name);
}

// The user's messenger is no child of the test, so it is asked to end whatever happens.
struct EndsTheMessenger {
  ~EndsTheMessenger() {
    Program(Messenger(), {"--shutdown"}).Finish();
    EXPECT_TRUE(WaitForMessengerLock(false)) << "the messenger ended";
  }
};

class MessengerWindowTest : public m470test::XvfbTest {
 protected:
  // In the test's own process: measures the warning for the run under Xvfb. True in that run.
  bool OnDesktop() {
    if (!InXvfbProcess()) {
      ui::POINT box{}, ok{};
      EXPECT_TRUE(MeasureWarning(&box, &ok));
      std::ofstream(SharedFile("places.txt")) << box.x << ' ' << box.y << ' ' << ok.x << ' ' << ok.y << '\n';
    }
    if (!UnderXvfb()) return false;
    std::ifstream(SharedFile("places.txt")) >> m_Box.x >> m_Box.y >> m_Ok.x >> m_Ok.y;
    EXPECT_GT(m_Ok.x, 0) << "the headless run measured the warning";
    return m_Ok.x > 0;
  }

  // The install tree, the scanner with these counters and the event service, which has told the
  // plug-in of the scanner's arrival.
  void StartMachine(const Counters& counters) {
    m_Root.emplace().InstallStage();
    ASSERT_TRUE(m_Simulator.Start());
    ASSERT_EQ(simtest::RunSimulator({ServiceData(counters)}).exitCode, 0);
    ASSERT_TRUE(m_Service.Start(m_Root->Root() / "bin" / "m470-eventsvc", {}));
    ASSERT_TRUE(m_Service.WaitForLine(std::string("arrival ") + m470sim::kInternalName)) << Joined(m_Service.Lines());
  }

  // The scanner's counters changed (a replacement, pages fed), then unplugged and plugged in again:
  // the next arrival.
  void Arrive(const Counters& counters) {
    ASSERT_EQ(simtest::RunSimulator({ServiceData(counters)}).exitCode, 0);
    ASSERT_EQ(simtest::RunSimulator({"--unplug"}).exitCode, 0);
    ASSERT_TRUE(m_Service.WaitForLine(std::string("removal ") + m470sim::kInternalName)) << Joined(m_Service.Lines());
    ASSERT_EQ(simtest::RunSimulator({"--plug"}).exitCode, 0);
    ASSERT_TRUE(m_Service.WaitForLine(std::string("arrival ") + m470sim::kInternalName)) << Joined(m_Service.Lines());
  }

  void LogOn() {
    Program logon(m_Root->Root() / "bin" / "m470-logon", {});
    ASSERT_EQ(logon.Finish(), 0);
  }

  // The person answers the next warning that shows: ticks its box when asked to, and clicks OK.
  void AnswerWarning(bool tick, const std::string& screenshot = {}) {
    const unsigned long window = m470test::XWaitForWindow(kWarningTitle);
    ASSERT_NE(window, 0u) << "no warning showed";
    ui::RECT shown{};
    ASSERT_TRUE(m470test::XWindowRect(window, &shown));
    if (!screenshot.empty()) m470test::XScreenshotWindow(window, SharedFile(screenshot));
    m470test::XFocusWindow(window);
    if (tick) m470test::XClick(shown.left + m_Box.x, shown.top + m_Box.y);
    m470test::XClick(shown.left + m_Ok.x, shown.top + m_Ok.y);
  }

  // Waits until the user's key holds the acknowledged time (a warning's answer is stored after
  // its window has gone).
  bool WaitForStoredTime(const char* name, platform::QWORD time) {
    return WaitUntil([&] { return StoredTime(name) == time; });
  }

  void TearDown() override {
    if (UnderXvfbRun()) EXPECT_EQ(m_Service.Terminate(), 0);
    m470test::XvfbTest::TearDown();
  }

  // Made only in the run under Xvfb.
  std::optional<m470test::TestSysroot> m_Root;
  simtest::SimulatorProgram m_Simulator;
  RunningProgram m_Service;
  ui::POINT m_Box{}, m_Ok{};

 private:
  bool UnderXvfbRun() const { return m_Ok.x > 0; }
};

TEST_F(MessengerWindowTest, APressReachesTheJobApplicationAndAPersonSilencesTheRollerWarning) {
  if (!OnDesktop()) return;
  constexpr uint32_t kRollerTime = 4242;
  constexpr uint32_t kPadTime = 77;
  StartMachine({.rollerDue = true, .rollerTime = kRollerTime, .padDue = false, .padTime = kPadTime});
  ASSERT_TRUE(RegisterJobApplication(m_Root->Root() / "bin" / "m470-jobapp"));
  const EndsTheMessenger endsTheMessenger;
  LogOn();

  ASSERT_EQ(simtest::RunSimulator({"--job-digit=3", "--press-button"}).exitCode, 0);
  EXPECT_TRUE(m_Service.WaitForLine("event SCAN_TO_PC")) << Joined(m_Service.Lines());
  EXPECT_TRUE(m_Service.WaitForLine("job 3")) << Joined(m_Service.Lines());
  const simtest::RunResult status = simtest::RunSimulator({"--status"});
  EXPECT_NE(status.output.find(" events=0 "), std::string::npos) << status.output;

  AnswerWarning(true, "warning.png");
  EXPECT_TRUE(WaitForStoredTime("Roller Reset Time", kRollerTime)) << "HKCU holds the device's roller reset time";
  EXPECT_EQ(StoredFlag("Not display any more Roller"), 1u);

  // The next arrival, the same roller now with the pad due too: the messenger looks at the roller
  // before the pad, so the first warning that shows is the pad's when the roller's stays away.
  Arrive({.rollerDue = true, .rollerTime = kRollerTime, .padDue = true, .padTime = kPadTime});
  AnswerWarning(true);
  EXPECT_TRUE(WaitForStoredTime("Pad Reset Time", kPadTime)) << "the first warning was the pad's";
  EXPECT_EQ(StoredFlag("Not display any more Pad"), 1u);
  EXPECT_EQ(StoredTime("Roller Reset Time"), kRollerTime);
}

// The pad silenced, then replaced; the roller warning answered; the new pad due: it is warned of,
// since nobody has seen its warning.
TEST_F(MessengerWindowTest, EachWarningShowsOnceForEachReplacement) {
  if (!OnDesktop()) return;
  constexpr uint32_t kRollerTime = 10;
  StartMachine({.rollerDue = false, .rollerTime = kRollerTime, .padDue = true, .padTime = 1});
  const EndsTheMessenger endsTheMessenger;
  LogOn();
  AnswerWarning(true);
  ASSERT_TRUE(WaitForStoredTime("Pad Reset Time", 1)) << "the pad's warning showed first";

  // The pad replaced and its counter reset (a new reset time); the roller due.
  Arrive({.rollerDue = true, .rollerTime = kRollerTime, .padDue = false, .padTime = 2});
  AnswerWarning(true);
  ASSERT_TRUE(WaitForStoredTime("Roller Reset Time", kRollerTime)) << "the roller's warning showed";
  EXPECT_EQ(StoredTime("Pad Reset Time"), 1u);

  // The new pad due.
  Arrive({.rollerDue = true, .rollerTime = kRollerTime, .padDue = true, .padTime = 2});
  AnswerWarning(false);
  EXPECT_TRUE(WaitForStoredTime("Pad Reset Time", 2)) << "the new pad's warning showed, its box ticked as kept";
  EXPECT_EQ(StoredFlag("Not display any more Pad"), 1u);
}

// What the user answered before holds for `m470-messenger --display` and is written back unchanged.
TEST_F(MessengerWindowTest, AStoredDoNotShowSurvivesDisplay) {
  if (!OnDesktop()) return;
  constexpr uint32_t kRollerTime = 31;
  constexpr uint32_t kPadTime = 32;
  StartMachine({.rollerDue = true, .rollerTime = kRollerTime, .padDue = true, .padTime = kPadTime});
  // The pad silenced for this replacement; the roller's box ticked but its warning closed with Esc.
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, svc::kMessengerKey, 0, nullptr, 0,
                                      platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
            platform::ERROR_SUCCESS);
  platform::registry::SetDword(key, "Not display any more Roller", 1);
  platform::registry::SetQword(key, "Roller Reset Time", 0);
  platform::registry::SetDword(key, "Not display any more Pad", 1);
  platform::registry::SetQword(key, "Pad Reset Time", kPadTime);
  platform::RegCloseKey(key);

  const EndsTheMessenger endsTheMessenger;
  Program display(Messenger(), {"--display"});
  // Its box shows the kept flag: OK alone acknowledges the roller's replacement.
  AnswerWarning(false);
  EXPECT_TRUE(WaitForStoredTime("Roller Reset Time", kRollerTime));
  Program shutdown(Messenger(), {"--shutdown"});
  EXPECT_EQ(shutdown.Finish(), 0);
  EXPECT_EQ(display.Finish(), 0);
  EXPECT_EQ(StoredFlag("Not display any more Roller"), 1u);
  EXPECT_EQ(StoredFlag("Not display any more Pad"), 1u);
  EXPECT_EQ(StoredTime("Pad Reset Time"), kPadTime);
}

// Two messengers of the user started together: one is left, and one request ends it.
TEST_F(MessengerWindowTest, TwoMessengersStartedTogetherLeaveOne) {
  if (!OnDesktop()) return;
  StartMachine({.rollerDue = false, .rollerTime = 1, .padDue = false, .padTime = 1});
  const std::vector<std::string> kDisplay{"--display"};
  const std::vector<std::string> kPlain{};
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {kDisplay, kDisplay}, {kDisplay, kPlain}, {kPlain, kDisplay}, {kPlain, kPlain}};
  for (const auto& [first, second] : cases) {
    SCOPED_TRACE((first.empty() ? "plain" : first[0]) + " and " + (second.empty() ? "plain" : second[0]));
    Program one(Messenger(), first);
    Program two(Messenger(), second);
    std::optional<int> ended;
    Program* left = nullptr;
    EXPECT_TRUE(WaitUntil([&] {
      if ((ended = one.Exited())) left = &two;
      if (!ended && (ended = two.Exited())) left = &one;
      return ended.has_value();
    }, 30)) << "one of them ended";
    if (!left) continue;
    EXPECT_TRUE(ended == 0 || ended == svc::kMessengerAlreadyRuns) << *ended;
    // A displaying process takes the lock a moment after the one it ended has let it go.
    EXPECT_TRUE(WaitForMessengerLock(true)) << "the other runs on";
    Program shutdown(Messenger(), {"--shutdown"});
    EXPECT_EQ(shutdown.Finish(), 0);
    EXPECT_EQ(left->Finish(), 0) << "one request ended the one left";
    EXPECT_FALSE(MessengerLockHeld());
  }
}

// A `--shutdown` while no messenger runs ends none started later: the log-on's messenger warns.
TEST_F(MessengerWindowTest, AShutdownWithNoMessengerRunningEndsNoLaterOne) {
  if (!OnDesktop()) return;
  StartMachine({.rollerDue = false, .rollerTime = 5, .padDue = false, .padTime = 5});
  Program shutdown(Messenger(), {"--shutdown"});
  EXPECT_EQ(shutdown.Finish(), 0);
  const EndsTheMessenger endsTheMessenger;
  LogOn();
  ASSERT_TRUE(WaitForMessengerLock(true));
  Arrive({.rollerDue = true, .rollerTime = 5, .padDue = false, .padTime = 5});
  AnswerWarning(true);
  EXPECT_TRUE(WaitForStoredTime("Roller Reset Time", 5)) << "the log-on's messenger warned";
}

}  // namespace
