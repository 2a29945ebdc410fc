// The maintenance-warning messenger the way the desktop runs it: the plug-in of the install tree
// fills the counters block from the simulated scanner at arrival, and its messenger export runs on
// a thread of the test in virtual time (the desktop's m470-messenger calls the same export), its
// dialogs answered by scripts through the real input path.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "eventservice/Messenger.h"
#include "eventservice/MessengerAbi.h"
#include "eventservice/RunEntry.h"
#include "eventservice/SharedCounters.h"
#include "platform/folders/Folders.h"
#include "platform/registry/Registry.h"
#include "platform/time/Clock.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "tests/eventservice/MessengerPrograms.h"
#include "tests/eventservice/PluginHost.h"
#include "tests/support/GoldenPictures.h"
#include "tests/support/NoWindows.h"
#include "tests/svctool/app/ToolInstall.h"

extern char** environ;

namespace {

using namespace svctest;
namespace ui = platform::ui;
namespace fs = std::filesystem;

constexpr const char* kRollerEnglish =
    "To maintain maximum performance,\ncurrent rollers should be replaced now.\nPlease follow the \"Replacing the "
    "Rollers\" in the Instructions.";
constexpr const char* kPadEnglish =
    "To maintain maximum performance,\ncurrent pads should be replaced now.\nPlease follow the \"Replacing the Pads\" in "
    "the Instructions.";
constexpr uint32_t kTotal = 500000;
struct UserSettings {
  std::optional<platform::DWORD> rollerFlag;
  std::optional<platform::QWORD> rollerTime;
  std::optional<platform::DWORD> padFlag;
  std::optional<platform::QWORD> padTime;
};

void Store(const UserSettings& settings) {
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, svc::kMessengerKey, 0, nullptr, 0,
                                      platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
            platform::ERROR_SUCCESS);
  using namespace platform::registry;
  if (settings.rollerFlag) EXPECT_EQ(SetDword(key, "Not display any more Roller", *settings.rollerFlag), 0);
  if (settings.rollerTime) EXPECT_EQ(SetQword(key, "Roller Reset Time", *settings.rollerTime), 0);
  if (settings.padFlag) EXPECT_EQ(SetDword(key, "Not display any more Pad", *settings.padFlag), 0);
  if (settings.padTime) EXPECT_EQ(SetQword(key, "Pad Reset Time", *settings.padTime), 0);
  platform::RegCloseKey(key);
}

UserSettings Settings() {
  using namespace platform::registry;
  return {GetDword(platform::HKEY_CURRENT_USER, svc::kMessengerKey, "Not display any more Roller"),
          GetQword(platform::HKEY_CURRENT_USER, svc::kMessengerKey, "Roller Reset Time"),
          GetDword(platform::HKEY_CURRENT_USER, svc::kMessengerKey, "Not display any more Pad"),
          GetQword(platform::HKEY_CURRENT_USER, svc::kMessengerKey, "Pad Reset Time")};
}

// What a dialog showed.
struct Shown {
  std::string dialog;
  std::string title;
  std::string text;
  bool ticked = false;  // the box as the dialog opened
};

// How the person answers a warning.
enum class Answer { Ok, TickAndOk, TickAndEsc };

class MessengerTest : public PluginHost {
 protected:
  void SetUp() override {
    PluginHost::SetUp();
    if (HasFatalFailure()) return;
    m_UserMessage = m_Plugin.Resolve<MessengerEntryPoint>(kMessengerExport);
    m_Display = m_Plugin.Resolve<MessengerEntryPoint>(kMessengerDisplayExport);
    m_ShutDown = m_Plugin.Resolve<MessengerEntryPoint>(kMessengerShutDownExport);
    ASSERT_TRUE(m_UserMessage && m_Display && m_ShutDown);
    ASSERT_EQ(m_Initialize(nullptr, nullptr), 1);
    ASSERT_EQ(m_Block.Open(), 0);
  }
  void TearDown() override {
    ui::ResetDialogScripts();
    PluginHost::TearDown();
  }

  // The device's counters as a replacement left them, then an arrival.
  void Arrive(uint32_t rollerCount, uint32_t rollerTime, uint32_t padCount = 0, uint32_t padTime = 0) {
    const std::string data = "--service-data=PaperSupply=" + std::to_string(kTotal) +
                             ",RollerBaseCount=" + std::to_string(kTotal - rollerCount) +
                             ",RollerResetTime=" + std::to_string(rollerTime) +
                             ",PadBaseCount=" + std::to_string(kTotal - padCount) +
                             ",PadResetTime=" + std::to_string(padTime);
    ASSERT_EQ(simtest::RunSimulator({data}).exitCode, 0);
    ASSERT_EQ(m_Arrival(m_Device.get()), 1);
  }

  // Each showing of the dialog is kept (rendered into `render` when given) and answered.
  void AnswerWith(const char* dialog, Answer answer, const std::string& render = {}) {
    ui::DialogScript script;
    const std::string name = dialog;
    script.Call([this, name](ui::HWND d) {
      char text[1024] = {};
      ui::GetDlgItemTextA(d, svc::kWarningText, text, sizeof(text));
      m_Shown.push_back({name, ui::GetWindowTextString(d), text,
                         ui::IsDlgButtonChecked(d, svc::kDontShowBox) == ui::BST_CHECKED});
    });
    if (!render.empty()) script.Render(render);
    if (answer != Answer::Ok) script.Click(svc::kDontShowBox);
    if (answer == Answer::TickAndEsc) {
      script.Key(ui::VK_ESCAPE);
    } else {
      script.Click(ui::IDOK);
    }
    ui::RegisterDialogScript(dialog, script);
  }

  // Runs the messenger (or the display) for `ticks` of its timer, then asks it to end; its result.
  int32_t RunMessenger(int ticks, MessengerEntryPoint* entry = nullptr) {
    if (!entry) entry = m_UserMessage;
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    int32_t result = -1;
    std::thread messenger([&] { result = entry(nullptr, nullptr, "", 1); });
    for (int i = 0; i < ticks; ++i) {
      EXPECT_TRUE(clock.AwaitWaiters(1)) << "the messenger waits for its timer";
      clock.Advance(300);
    }
    EXPECT_TRUE(clock.AwaitWaiters(1));
    m_ShutDown(nullptr, nullptr, "", 1);
    clock.Advance(300);
    messenger.join();
    return result;
  }

  svc::SharedCounters m_Block;
  MessengerEntryPoint* m_UserMessage = nullptr;
  MessengerEntryPoint* m_Display = nullptr;
  MessengerEntryPoint* m_ShutDown = nullptr;
  std::vector<Shown> m_Shown;
};

// The dialogs shown, in order.
std::vector<std::string> Dialogs(const std::vector<Shown>& shown) {
  std::vector<std::string> dialogs;
  for (const Shown& s : shown) dialogs.push_back(s.dialog);
  return dialogs;
}

struct ThresholdCase {
  uint32_t rollerCount;
  uint32_t padCount;
  std::vector<std::string> shown;  // dialogs, in order
};

TEST_F(MessengerTest, AWarningShowsFromItsReplacementCountOn) {
  const ThresholdCase cases[] = {
      {99999, 9999, {}},
      {100000, 0, {svc::kRollerDialog}},
      {0, 10000, {svc::kPadDialog}},
      {250000, 20000, {svc::kRollerDialog, svc::kPadDialog}},
  };
  AnswerWith(svc::kRollerDialog, Answer::Ok);
  AnswerWith(svc::kPadDialog, Answer::Ok);
  for (const ThresholdCase& c : cases) {
    m_Shown.clear();
    Arrive(c.rollerCount, 7, c.padCount, 8);
    EXPECT_EQ(RunMessenger(2), 0);
    std::vector<std::string> dialogs;
    for (const Shown& s : m_Shown) dialogs.push_back(s.dialog);
    EXPECT_EQ(dialogs, c.shown) << "roller " << c.rollerCount << ", pad " << c.padCount;
    for (const Shown& s : m_Shown) {
      EXPECT_EQ(s.title, "M-470 Attention!");
      EXPECT_EQ(s.text, s.dialog == svc::kRollerDialog ? kRollerEnglish : kPadEnglish);
    }
  }
}

TEST_F(MessengerTest, TickAndOkSilenceTheWarningUntilTheNextReplacement) {
  AnswerWith(svc::kRollerDialog, Answer::TickAndOk);
  Arrive(100000, 1111);
  EXPECT_EQ(RunMessenger(1), 0);
  ASSERT_EQ(m_Shown.size(), 1u);
  const UserSettings kept = Settings();
  EXPECT_EQ(kept.rollerFlag, 1u);
  EXPECT_EQ(kept.rollerTime, 1111u);

  // The same replacement at the next arrival: nothing.
  m_Shown.clear();
  Arrive(100001, 1111);
  EXPECT_EQ(RunMessenger(2), 0);
  EXPECT_TRUE(m_Shown.empty());

  // A new replacement (the device's reset time changed) that is due again.
  Arrive(100000, 2222);
  EXPECT_EQ(RunMessenger(1), 0);
  EXPECT_EQ(m_Shown.size(), 1u);
}

// A reset made with the service tool is a replacement as the property page's is: the pad warning a
// person silenced comes back once the new pad is due.
TEST_F(MessengerTest, AServiceToolResetBringsASilencedWarningBackWhenTheNewPartIsDue) {
  svctest::InstalledTool tool(m_Sysroot);
  tool.SetAccessCodes({{1, "OCTOPUSES"}});
  AnswerWith(svc::kPadDialog, Answer::TickAndOk);
  Arrive(0, 0, 10000, 1111);
  EXPECT_EQ(RunMessenger(1), 0);
  ASSERT_EQ(m_Shown.size(), 1u);
  ASSERT_EQ(Settings().padTime, 1111u);

  const svctest::ToolRun reset = tool.Run({"-c", "reset", "pad"}, "octopuses\n");
  ASSERT_EQ(reset.exitCode, 0) << reset.errors;
  EXPECT_NE(reset.output.find("Pad Count: 0\n"), std::string::npos) << reset.output;
  // The new pad is due: ten thousand more sheets.
  ASSERT_EQ(simtest::RunSimulator({"--service-data=PaperSupply=" + std::to_string(kTotal + 10000)}).exitCode, 0);
  m_Shown.clear();
  ASSERT_EQ(m_Arrival(m_Device.get()), 1);
  EXPECT_EQ(m_Block.Get(svc::CounterField::PadCount), 10000);
  EXPECT_NE(m_Block.Get(svc::CounterField::PadResetTime), 1111) << "the reset recorded its time";
  EXPECT_EQ(m_Block.Get(svc::CounterField::RollerResetTime), 0) << "the roller's replacement stays";
  EXPECT_EQ(RunMessenger(1), 0);
  ASSERT_EQ(m_Shown.size(), 1u) << "the warning of the new pad";
  EXPECT_EQ(m_Shown[0].dialog, svc::kPadDialog);
}

TEST_F(MessengerTest, TickAndEscKeepTheFlagButNotTheTime) {
  AnswerWith(svc::kRollerDialog, Answer::TickAndEsc);
  Arrive(100000, 1111);
  EXPECT_EQ(RunMessenger(1), 0);
  ASSERT_EQ(m_Shown.size(), 1u);
  const UserSettings kept = Settings();
  EXPECT_EQ(kept.rollerFlag, 1u);
  EXPECT_EQ(kept.rollerTime, 0u);

  m_Shown.clear();
  Arrive(100000, 1111);
  EXPECT_EQ(RunMessenger(1), 0);
  ASSERT_EQ(m_Shown.size(), 1u) << "the warning comes back at the next arrival";
  EXPECT_TRUE(m_Shown[0].ticked) << "its box shows the flag kept";
}

// A pad silenced, then replaced (a new reset time at the next arrival) while the roller warning is
// answered: the new pad is warned of when it is due, though the person never saw its warning.
TEST_F(MessengerTest, EachWarningIsAcknowledgedOnlyByItsOwnDialog) {
  AnswerWith(svc::kPadDialog, Answer::TickAndOk);
  AnswerWith(svc::kRollerDialog, Answer::Ok);
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  int32_t result = -1;
  std::thread messenger([&] { result = m_UserMessage(nullptr, nullptr, "", 1); });
  const auto tick = [&] {
    EXPECT_TRUE(clock.AwaitWaiters(1)) << "the messenger waits for its timer";
    clock.Advance(300);
    EXPECT_TRUE(clock.AwaitWaiters(1)) << "the messenger is done with its tick";
  };
  Arrive(0, 5, 10000, 1);
  tick();
  const UserSettings silenced = Settings();
  EXPECT_EQ(silenced.padFlag, 1u);
  EXPECT_EQ(silenced.padTime, 1u);

  // The pad replaced and its counter reset; the roller due.
  Arrive(100000, 5, 0, 2);
  tick();
  const UserSettings afterRoller = Settings();
  EXPECT_EQ(afterRoller.padFlag, 1u);
  EXPECT_EQ(afterRoller.padTime, 1u) << "the roller's OK acknowledged no pad replacement";

  // The new pad due.
  AnswerWith(svc::kPadDialog, Answer::Ok);
  Arrive(0, 5, 10000, 2);
  tick();
  m_ShutDown(nullptr, nullptr, "", 1);
  clock.Advance(300);
  messenger.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Dialogs(m_Shown), (std::vector<std::string>{svc::kPadDialog, svc::kRollerDialog, svc::kPadDialog}));
  const UserSettings kept = Settings();
  EXPECT_EQ(kept.padFlag, 1u);
  EXPECT_EQ(kept.padTime, 2u) << "the new replacement is acknowledged by its own dialog";
  EXPECT_EQ(kept.rollerFlag, 0u);
  EXPECT_EQ(kept.rollerTime, 0u);
}

TEST_F(MessengerTest, TheWarningIsShownOncePerArrival) {
  AnswerWith(svc::kRollerDialog, Answer::Ok);
  Arrive(100000, 1111);
  EXPECT_EQ(RunMessenger(4), 0);
  EXPECT_EQ(m_Shown.size(), 1u);
  EXPECT_EQ(m_Block.Get(svc::CounterField::RollerPending), 0);
}

TEST_F(MessengerTest, EveryLanguageGetsTheEnglishWarning) {
  AnswerWith(svc::kRollerDialog, Answer::Ok);
  const char* old = std::getenv("LANG");
  const std::string previous = old ? old : "";
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const char* locale : {"en_GB.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8", "C"}) {
    m_Shown.clear();
    setenv("LANG", locale, 1);
    Arrive(100000, 5);
    EXPECT_EQ(RunMessenger(1), 0);
    ASSERT_EQ(m_Shown.size(), 1u) << locale;
    EXPECT_EQ(m_Shown[0].title, "M-470 Attention!") << locale;
    EXPECT_EQ(m_Shown[0].text, kRollerEnglish) << locale;
  }
  if (old) {
    setenv("LANG", previous.c_str(), 1);
  } else {
    unsetenv("LANG");
  }
}

TEST_F(MessengerTest, ASecondMessengerOfTheUserEndsAt183) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  int32_t result = -1;
  std::thread messenger([&] { result = m_UserMessage(nullptr, nullptr, "", 1); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  Program second(Messenger(), {});
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.Finish(), svc::kMessengerAlreadyRuns);
  EXPECT_EQ(m_UserMessage(nullptr, nullptr, "", 1), svc::kMessengerAlreadyRuns);
  m_ShutDown(nullptr, nullptr, "", 1);
  clock.Advance(300);
  messenger.join();
  EXPECT_EQ(result, 0);
}

TEST_F(MessengerTest, DisplayEndsTheOtherMessengerThenShowsBothWarnings) {
  Arrive(100000, 1, 10000, 2);
  // The other messenger, a program of its own that shows its roller warning meanwhile.
  Program other(Messenger(), {});
  ASSERT_TRUE(other.Started());
  ASSERT_TRUE(WaitForMessengerLock(true));

  AnswerWith(svc::kRollerDialog, Answer::Ok);
  AnswerWith(svc::kPadDialog, Answer::Ok);
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  int32_t result = -1;
  std::thread display([&] { result = m_Display(nullptr, nullptr, "", 1); });
  // It asks the other to end and waits, showing nothing, until the other is gone.
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_EQ(other.Finish(), 0) << "the other messenger ended at the request";
  EXPECT_TRUE(m_Shown.empty());
  clock.Advance(300);

  // Then it shows both warnings and goes on as the user's messenger until it is asked to end.
  EXPECT_TRUE(clock.AwaitWaiters(1));
  EXPECT_EQ(Dialogs(m_Shown), (std::vector<std::string>{svc::kRollerDialog, svc::kPadDialog}));
  EXPECT_TRUE(MessengerLockHeld());
  clock.Advance(300);
  EXPECT_TRUE(clock.AwaitWaiters(1));
  Program another(Messenger(), {});
  EXPECT_EQ(another.Finish(), svc::kMessengerAlreadyRuns);
  m_ShutDown(nullptr, nullptr, "", 1);
  clock.Advance(300);
  display.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(MessengerLockHeld());
}

// While the display's first warning is up it is already the user's one messenger.
TEST_F(MessengerTest, DisplayHoldsTheUsersLockBeforeItShowsAWarning) {
  Arrive(100000, 1);
  bool held = false;
  std::optional<int> second;
  ui::DialogScript script;
  script.Call([&](ui::HWND) {
    held = MessengerLockHeld();
    Program program(Messenger(), {});
    second = program.Finish();
  });
  script.Click(ui::IDOK);
  ui::RegisterDialogScript(svc::kRollerDialog, script);
  EXPECT_EQ(RunMessenger(1, m_Display), 0);
  EXPECT_TRUE(held);
  EXPECT_EQ(second, svc::kMessengerAlreadyRuns);
}

// What the user answered before holds for the warnings shown now, and is written back unchanged.
TEST_F(MessengerTest, DisplayHonoursAndKeepsTheUsersAnswers) {
  // The pad silenced for its current replacement; the roller's box ticked but its warning closed
  // with Esc (the flag without a time).
  Store({.rollerFlag = 1, .rollerTime = 0, .padFlag = 1, .padTime = 2});
  Arrive(100000, 1, 10000, 2);
  AnswerWith(svc::kRollerDialog, Answer::Ok);
  AnswerWith(svc::kPadDialog, Answer::Ok);
  EXPECT_EQ(RunMessenger(1, m_Display), 0);
  ASSERT_EQ(Dialogs(m_Shown), std::vector<std::string>{svc::kRollerDialog});
  EXPECT_TRUE(m_Shown[0].ticked) << "its box shows the flag kept";
  const UserSettings kept = Settings();
  EXPECT_EQ(kept.padFlag, 1u);
  EXPECT_EQ(kept.padTime, 2u);
  EXPECT_EQ(kept.rollerFlag, 1u);
  EXPECT_EQ(kept.rollerTime, 1u) << "OK with the box ticked acknowledges the roller's replacement";
}

// A request made while no messenger runs is for none: the next messenger runs on and warns.
TEST_F(MessengerTest, AShutdownWithNoMessengerRunningEndsNoLaterOne) {
  ASSERT_FALSE(MessengerLockHeld());
  Program shutdown(Messenger(), {"--shutdown"});
  EXPECT_EQ(shutdown.Finish(), 0);
  AnswerWith(svc::kRollerDialog, Answer::Ok);
  Arrive(100000, 1);
  EXPECT_EQ(RunMessenger(2), 0);
  EXPECT_EQ(Dialogs(m_Shown), std::vector<std::string>{svc::kRollerDialog});
  EXPECT_EQ(m_Block.Get(svc::CounterField::ShutdownRequest), 0) << "the messenger that obeyed cleared the request";
}

TEST_F(MessengerTest, TheWarningsLookAsTheirGoldens) {
  const std::filesystem::path dir = m_Sysroot.Root() / "renders";
  std::filesystem::create_directories(dir);
  AnswerWith(svc::kRollerDialog, Answer::Ok, (dir / "roller.png").string());
  AnswerWith(svc::kPadDialog, Answer::Ok, (dir / "pad.png").string());
  Arrive(100000, 1, 10000, 2);
  EXPECT_EQ(RunMessenger(1), 0);
  EXPECT_EQ(m470test::CompareWithGolden((dir / "roller.png").string(), "eventservice/roller-warning.png"), "");
  EXPECT_EQ(m470test::CompareWithGolden((dir / "pad.png").string(), "eventservice/pad-warning.png"), "");
}

// The ways no window can be shown that are not windows turned off on purpose: there the messenger
// could never show a warning.
std::vector<m470test::NoWindowsCase> WindowsMissing() {
  std::vector<m470test::NoWindowsCase> cases;
  for (const m470test::NoWindowsCase& c : m470test::kNoWindowsCases) {
    if (c.way != m470test::NoWindowsWay::TurnedOff) cases.push_back(c);
  }
  return cases;
}

// The user's messenger lock, held by the test while it lives.
class HeldMessengerLock {
 public:
  HeldMessengerLock() {
    const std::string path = (platform::folders::TempDir() / "M470SVC_EntryPointUserMessage.lock").string();
    m_Fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    m_Held = m_Fd >= 0 && flock(m_Fd, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldMessengerLock() {
    if (m_Fd >= 0) close(m_Fd);
  }
  bool Held() const { return m_Held; }

 private:
  int m_Fd = -1;
  bool m_Held = false;
};

// Where no window can be shown, the messenger says why and ends before it takes the user's lock:
// it ends so also while another holds the lock, and holds it never.
TEST_F(MessengerTest, WithoutAWindowTheMessengerSaysWhyAndNeverTakesTheLock) {
  // A copy: it loads the sysroot's libraries, where the window library may be taken away.
  ASSERT_EQ(m470test::CopyProgramIntoSysroot(m_Sysroot, "bin/m470-messenger"), Messenger());
  const fs::path said = m_Sysroot.Root() / "said.txt";
  for (const m470test::NoWindowsCase& c : WindowsMissing()) {
    const m470test::NoWindowsSetting setting(c.way, m_Sysroot);
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--display"}}) {
      SCOPED_TRACE(std::string(c.name) + (args.empty() ? "" : " --display"));
      {
        const HeldMessengerLock other;
        ASSERT_TRUE(other.Held());
        Program messenger(Messenger(), args, said);
        EXPECT_EQ(messenger.Finish(), platform::ui::kExitNoWindows) << FileText(said);
      }
      Program messenger(Messenger(), args, said);
      EXPECT_EQ(messenger.Finish(), platform::ui::kExitNoWindows) << FileText(said);
      const std::string text = FileText(said);
      EXPECT_TRUE(text.starts_with("m470-messenger: the warnings cannot be shown: " + setting.Said())) << text;
      EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
      EXPECT_FALSE(MessengerLockHeld());
      EXPECT_EQ(m_Block.Get(svc::CounterField::ShutdownRequest), 0) << "no other messenger was asked to end";
    }
  }
}

// m470-logon starts nothing where no window can be shown, and says why.
TEST_F(MessengerTest, WithoutAWindowLogOnStartsNothing) {
  for (const char* program : {"bin/m470-logon", "bin/m470-messenger"}) {
    m470test::CopyProgramIntoSysroot(m_Sysroot, program);
  }
  ASSERT_EQ(platform::registry::GetString(platform::HKEY_LOCAL_MACHINE, svc::kRunKey, svc::kRunValue),
            Messenger().string());
  const fs::path said = m_Sysroot.Root() / "logon.txt";
  for (const m470test::NoWindowsCase& c : WindowsMissing()) {
    SCOPED_TRACE(c.name);
    const m470test::NoWindowsSetting setting(c.way, m_Sysroot);
    Program logon(m_Sysroot.Root() / "bin" / "m470-logon", {}, said);
    EXPECT_EQ(logon.Finish(), platform::ui::kExitNoWindows) << FileText(said);
    const std::string text = FileText(said);
    EXPECT_TRUE(text.starts_with("m470-logon: nothing is started, no window can be shown: " + setting.Said())) << text;
    EXPECT_EQ(text.find("started \""), std::string::npos) << text;
    EXPECT_FALSE(MessengerLockHeld());
  }
}

// The log-on entry: written by Initialize when missing, never over someone else's.
TEST_F(MessengerTest, InitializeWritesTheLogOnEntryOnlyWhereItIsMissing) {
  const std::string ours = Messenger().string();
  EXPECT_EQ(platform::registry::GetString(platform::HKEY_LOCAL_MACHINE, svc::kRunKey, svc::kRunValue), ours);
  EXPECT_EQ(ours.front(), '/');

  platform::HKEY run = nullptr;
  ASSERT_EQ(platform::RegOpenKeyExA(platform::HKEY_LOCAL_MACHINE, svc::kRunKey, 0, platform::KEY_ALL_ACCESS, &run),
            platform::ERROR_SUCCESS);
  platform::registry::SetString(run, svc::kRunValue, "/opt/elsewhere/messenger");
  platform::RegCloseKey(run);
  ASSERT_EQ(m_Initialize(nullptr, nullptr), 1);
  EXPECT_EQ(platform::registry::GetString(platform::HKEY_LOCAL_MACHINE, svc::kRunKey, svc::kRunValue),
            "/opt/elsewhere/messenger");
}

// The installer's entry point: the log-on entry, and a messenger at once.
TEST_F(MessengerTest, InstallingWritesTheLogOnEntryAndStartsAMessenger) {
  platform::HKEY run = nullptr;
  ASSERT_EQ(platform::RegOpenKeyExA(platform::HKEY_LOCAL_MACHINE, svc::kRunKey, 0, platform::KEY_ALL_ACCESS, &run),
            platform::ERROR_SUCCESS);
  platform::RegDeleteValueA(run, svc::kRunValue);
  platform::RegCloseKey(run);
  auto* install = m_Plugin.Resolve<MessengerEntryPoint>(kMessengerInstallExport);
  ASSERT_TRUE(install);
  EXPECT_EQ(install(nullptr, nullptr, "", 1), 1);
  EXPECT_EQ(platform::registry::GetString(platform::HKEY_LOCAL_MACHINE, svc::kRunKey, svc::kRunValue),
            Messenger().string());
  EXPECT_TRUE(WaitForMessengerLock(true)) << "a messenger runs";
  Program shutdown(Messenger(), {"--shutdown"});
  EXPECT_EQ(shutdown.Finish(), 0);
  EXPECT_TRUE(WaitForMessengerLock(false));
}

// m470-logon starts what the log-on entries name when it is an executable file by absolute path.
TEST_F(MessengerTest, LogOnStartsTheMessengerAndSkipsWhatIsNoProgramPath) {
  platform::HKEY run = nullptr;
  ASSERT_EQ(platform::RegOpenKeyExA(platform::HKEY_LOCAL_MACHINE, svc::kRunKey, 0, platform::KEY_ALL_ACCESS, &run),
            platform::ERROR_SUCCESS);
  platform::registry::SetString(run, "Old style", "rundll32.exe M470SVC.dll,EntryPointUserMessage");
  platform::registry::SetString(run, "A folder", m_Sysroot.Root().string());
  platform::registry::SetString(run, "Gone", (m_Sysroot.Root() / "no-such-program").string());
  // Programs that would run as the user but that others may change: each leaves a mark if started.
  struct Loose {
    const char* name;
    fs::perms folderMode;
    fs::perms mode;
  };
  const fs::perms closed = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
  const Loose loose[] = {{"Loose", closed, fs::perms::all}, {"Open folder", fs::perms::all, closed}};
  std::vector<fs::path> marks;
  std::vector<std::string> folders;
  for (const Loose& l : loose) {
    const fs::path folder = m_Sysroot.Root() / (std::string("run-") + std::to_string(marks.size()));
    const fs::path mark = folder.string() + ".ran";
    fs::create_directories(folder);
    const fs::path script = folder / "entry.sh";
    std::ofstream(script) << "#!/bin/sh\necho ran > '" << mark.string() << "'\n";
    fs::permissions(script, l.mode);
    fs::permissions(folder, l.folderMode);
    platform::registry::SetString(run, l.name, script.string());
    marks.push_back(mark);
    folders.push_back(fs::canonical(folder).string());
  }
  platform::RegCloseKey(run);

  // Its output goes to a file: the programs it starts keep what they inherit.
  const std::string saidPath = (m_Sysroot.Root() / "logon.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, saidPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string logon = (m_Sysroot.Root() / "bin" / "m470-logon").string();
  char* argv[] = {const_cast<char*>(logon.c_str()), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, logon.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream saidFile(saidPath);
  const std::string said((std::istreambuf_iterator<char>(saidFile)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_NE(said.find("started \"TARVO M470 SVC\": " + Messenger().string()), std::string::npos) << said;
  EXPECT_NE(said.find("skipped \"Old style\": not an absolute path"), std::string::npos) << said;
  EXPECT_NE(said.find("skipped \"A folder\": not an executable file"), std::string::npos) << said;
  EXPECT_NE(said.find("skipped \"Gone\": not an executable file"), std::string::npos) << said;
  EXPECT_NE(said.find("skipped \"Loose\": its group or others may write it (mode 0777)"), std::string::npos) << said;
  EXPECT_NE(said.find("skipped \"Open folder\": its folder " + folders[1] + ": its group or others may write it (mode "
                      "0777)"),
            std::string::npos)
      << said;
  for (const Loose& l : loose) EXPECT_EQ(said.find(std::string("started \"") + l.name), std::string::npos) << said;

  // The messenger it started runs until it is asked to end.
  EXPECT_TRUE(WaitForMessengerLock(true));
  Program shutdown(Messenger(), {"--shutdown"});
  EXPECT_EQ(shutdown.Finish(), 0);
  EXPECT_TRUE(WaitForMessengerLock(false));
  for (const fs::path& mark : marks) EXPECT_FALSE(fs::exists(mark)) << mark << " was started";
}

}  // namespace
