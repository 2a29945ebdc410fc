// The main dialog: the buttons of the user's level, every command checked against the level
// whatever sent it, the device line, the serial-number warning and the accelerators.

#include <algorithm>
#include <set>

#include "platform/ui/KeyState.h"
#include "platform/ui/controls/Button.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/ui/BriskoToolDlg.h"
#include "svctool/ui/AdjustmentDlg.h"
#include "svctool/ui/WaitDialog.h"
#include "tests/svctool/ui/ToolWindowsTest.h"

namespace toolwindows {
namespace {

using brisko::CBriskoToolDlg;

// Runs the main dialog modally against a simulated device, with the user's actions scripted, and
// judges it by what the script captured, the log, the recorded message boxes and rendered
// pictures. A test starts the device, connects at a level and usually sets a serial number so the
// registration warning stays away; Run then queues the script and blocks until a step of it closes
// the dialog. VisibleButtons walks the program's button table and keeps the ids whose control
// exists, is visible and is enabled, so a button that is hidden, greyed or not created counts as
// not offered.
std::set<int> VisibleButtons(HWND dialog) {
  std::set<int> ids;
  for (const brisko::MainButton& b : brisko::MainButtons()) {
    const HWND button = GetDlgItem(dialog, b.id);
    if (button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button)) ids.insert(b.id);
  }
  return ids;
}

class MainDialog : public ToolWindows {
 protected:
  // Opens the main dialog of `level` on the connected device, runs `script` in it.
  INT_PTR Run(int32_t level, DialogScript script) {
    CBriskoToolDlg dialog(level);
    // The script has to be queued before DoModal, which returns only once the dialog has closed.
    // The script must therefore contain the closing step itself, such as Click(8) or Escape, or
    // the test would hang here.
    QueueDialogScript(std::move(script));
    return dialog.DoModal();
  }
  // Goes to the connected scanner, so the tests call it after Connect. An empty string is a case
  // of its own: the device then counts as not registered.
  void SetSerial(const std::string& serial) { m_Scanner->SetSerialNumber(serial); }
};

TEST_F(MainDialog, EachLevelSeesItsButtons) {
  StartDevice();
  const std::set<int> service = {1029, 1028, 1289, 1292, 1025, 8, 1143, 1003, 1031, 1138};
  // Starting from a copy of the service set states that the administrator loses nothing: the 10
  // service ids plus 9 more make the 19 checked below.
  std::set<int> administrator = service;
  administrator.insert({1020, 1127, 1030, 1002, 1026, 1024, 1249, 1290, 1291});
  struct Case {
    int32_t level;
    const std::set<int>& shown;
    const char* golden;
  };
  const Case cases[] = {
      {brisko::kLevelService, service, "main-dialog-service.png"},
      {brisko::kLevelAdministrator, administrator, "main-dialog-administrator.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Connect(c.level);
    SetSerial("M470-0042");
    std::set<int> seen;
    const std::string render = RenderPath(c.golden);
    // The lambda fills `seen` while DoModal is still running, because the controls are gone once
    // it returns. The picture is taken before button 8 closes the dialog for the same reason.
    EXPECT_EQ(Run(c.level, DialogScript().Call([&](HWND d) { seen = VisibleButtons(d); }).Render(render).Click(8)),
              IDCANCEL);
    EXPECT_EQ(seen, c.shown);
    // A set drops duplicates silently, so an id typed twice in the lists above would shrink both
    // sides unnoticed; the plain counts catch that.
    EXPECT_EQ(seen.size(), c.level == brisko::kLevelService ? 10u : 19u);
    ExpectGolden(render, c.golden);
  }
}

TEST_F(MainDialog, ACommandTheLevelMayNotRunIsRefusedWhateverSendsIt) {
  StartDevice();
  Connect(brisko::kLevelService);
  SetSerial("M470-0042");
  struct Case {
    int id;
    const char* refusal;
  };
  const Case cases[] = {
      {1020, "The service level may not run \"Test(&y)\"; refused."},                       // administrator's
      {1291, "The service level may not run \"&Board Check...\"; refused."},                // administrator's
      {9, "The service level may not run \"&Initialize\"; refused."},                       // nobody's
      {1250, "The service level may not run \"Serial No (&X)\"; refused."},                 // nobody's
      {1185, "The service level may not run \"maximum document size\"; refused."},          // bound without a control
      {4242, "The service level may not run \"command 4242\"; refused."},                   // not in the table
  };
  std::vector<bool> open;
  DialogScript script;
  for (const Case& c : cases) {
    // The id is copied into the closure because the closure runs later, inside Run, when the loop
    // variable is out of scope. `open` is captured by reference and outlives the run.
    script.Call([&, id = c.id](HWND d) {
      // Sending WM_COMMAND straight to the dialog reaches commands that have no button to click at
      // this level. SendMessage returns after the handler has finished, so the next line sees the
      // state the command left.
      SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
      open.push_back(IsWindowVisible(d) != 0);
    });
  }
  EXPECT_EQ(Run(brisko::kLevelService, script.Click(8)), IDCANCEL);
  for (const Case& c : cases) EXPECT_TRUE(Logged(c.refusal)) << c.refusal;
  // Comparing with six true entries also proves that all six steps ran, since a skipped step would
  // leave the vector shorter.
  EXPECT_EQ(open, std::vector<bool>(std::size(cases), true)) << "the dialog stays";
  EXPECT_TRUE(MessageBoxLines().empty()) << "nothing was opened";
  const std::vector<std::string> dialogs = Trace();
  EXPECT_EQ(std::count_if(dialogs.begin(), dialogs.end(), [](const std::string& l) { return l.find("Script [") == 0 && l.find("] ended") != std::string::npos; }), 0);

  // The administrator is refused nobody's commands too.
  Connect(brisko::kLevelAdministrator);
  // 1137 is in neither of the button sets of the first test, so the highest of the two levels
  // tried here is refused as well.
  EXPECT_EQ(Run(brisko::kLevelAdministrator, DialogScript()
                                                 .Call([](HWND d) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(1137, BN_CLICKED), 0); })
                                                 .Click(8)),
            IDCANCEL);
  EXPECT_TRUE(Logged("The administrator level may not run \"C&lear\"; refused."));
}

TEST_F(MainDialog, TheDeviceLineShowsProductSerialAndTotal) {
  struct Case {
    const char* revision;
    const char* serial;
    bool boot;
    bool warned;
  };
  const Case cases[] = {
      {"0.13", "M470-0042", false, false},
      {"0.13", "0000000000000000", false, true},  // all "0" characters: not registered
      {"0.13", "", false, true},                  // sixteen zero bytes
      {"B0.1", "", true, false},                  // boot loader: nothing read, no warning
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.revision + std::string(" ") + c.serial);
    StartDevice();
    // Set before connecting, so the total is on the device by the time the dialog asks for it.
    Device().SetServiceField(wire::ServiceField::PaperSupply, 12345);
    Connect(brisko::kLevelService);
    SetSerial(c.serial);
    // The serial number is written while the device still runs its normal revision. The boot
    // revision is set afterwards, and the second Connect is what makes the scanner notice it.
    if (c.boot) {
      Device().SetRevision(c.revision);
      Connect(brisko::kLevelService);
      ASSERT_TRUE(m_Scanner->IsBootMode());
    }
    // The list can still hold boxes of earlier cases, so a case is judged by the difference. With
    // one box from the second case, the third goes from 1 to 2 and counts as 1.
    const size_t boxesBefore = MessageBoxLines().size();
    std::string line, total;
    const std::string golden = c.boot ? "main-dialog-boot.png" : "";
    const std::string render = RenderPath("boot.png");
    DialogScript script;
    script.Call([&](HWND d) {
      line = GetWindowTextString(GetDlgItem(d, CBriskoToolDlg::kDeviceLine));
      total = GetWindowTextString(GetDlgItem(d, CBriskoToolDlg::kTotalCount));
    });
    if (c.boot) script.Render(render);
    EXPECT_EQ(Run(brisko::kLevelService, script.Click(8)), IDCANCEL);
    // Testing the first character tells an empty serial from a set one. Sixteen "0" characters are
    // therefore still expected in the line although they also raise the warning; an empty serial
    // leaves the product text alone.
    const std::string serialText = !c.boot && c.serial[0] ? std::string("        Serial No : ") + c.serial : "";
    EXPECT_EQ(line, m_Scanner->GetProductText() + serialText);
    // In boot mode the total stays "0" although the device's field was set to 12345, which shows
    // that the field was not read.
    EXPECT_EQ(total, c.boot ? "0" : "12345");
    const std::vector<std::string> boxes = MessageBoxLines();
    // This has to stop the test on a mismatch, because back() below needs a list that is not
    // empty.
    ASSERT_EQ(boxes.size() - boxesBefore, c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(boxes.back(), "MessageBox [470Tool] Serial Number is not registered. -> IDOK");
    }
    if (c.boot) ExpectGolden(render, golden);
  }
}

TEST_F(MainDialog, TheKeysReachTheirCommandsThroughTheLevelCheck) {
  StartDevice();
  Connect(brisko::kLevelService);
  SetSerial("M470-0042");
  // Numpad 1 is "&All Adjustment": its first step's waiting dialog opens as No.1; the second step
  // finds no sheet in the tray, which ends the sequence; the main dialog stays.
  bool stayed = false;
  std::string firstStep;
  // Reads the dialog object from the window's DWLP_USER slot and lets dynamic_cast choose the
  // kind; another kind of dialog, or a null pointer, is left alone. Waiting for the worker first
  // means that the scripted poll interval afterwards finds the work done, whatever the thread's
  // speed.
  const auto finish = [](HWND w) {
    auto* dialog = reinterpret_cast<brisko::CToolDialog*>(GetWindowLongPtrA(w, DWLP_USER));
    if (auto* wait = dynamic_cast<brisko::CWaitDialog*>(dialog)) wait->WaitForWorker();
    if (auto* adjustment = dynamic_cast<brisko::CAdjustmentDlg*>(dialog)) adjustment->WaitForWorker();
  };
  EXPECT_EQ(Run(brisko::kLevelService,
                DialogScript()
                    .Call([&](HWND) {
                      // These are queued from inside the main dialog's script because Run queues
                      // that script itself: queued earlier, they would stand ahead of it and the
                      // main dialog would take the wrong one. Their order is the order in which
                      // the two steps open their dialogs.
                      QueueDialogScript(DialogScript()
                                            .Call([&](HWND w) {
                                              firstStep = GetWindowTextString(GetDlgItem(w, brisko::CWaitDialog::kMessage));
                                              finish(w);
                                            })
                                            .Wait(brisko::CWaitDialog::kPollMs));
                      QueueDialogScript(DialogScript().Call(finish).Wait(brisko::CAdjustmentDlg::kPollMs));
                    })
                    .Key(VK_NUMPAD1)
                    .Call([&](HWND d) { stayed = IsWindowVisible(d) != 0; })
                    .Key(VK_NUMPAD9, {VK_CONTROL})),
            IDCANCEL)
      << "Ctrl+Numpad 9 closes the dialog";
  EXPECT_TRUE(stayed);
  // rfind with position 0 can match at the very start only, so this is a prefix test.
  EXPECT_EQ(firstStep.rfind("No.1", 0), 0u) << firstStep;
  // A sequence that ended early must not report success in any box.
  for (const std::string& box : MessageBoxLines()) EXPECT_EQ(box.find("Completed"), std::string::npos) << box;
  // The same keys at a level that may not run it are refused by the table first.
  Connect(brisko::kLevelService);
  // The connection is made at the service level but the dialog is built for the checker, so the
  // refusal must come from the dialog's own level.
  EXPECT_EQ(Run(brisko::kLevelChecker, DialogScript().Key(VK_NUMPAD1).Key(VK_ESCAPE)), IDCANCEL);
  EXPECT_TRUE(Logged("The checker level may not run \"&All Adjustment\"; refused."));
}

TEST_F(MainDialog, TheAboutBoxOpensFromItsButtonAndTheSystemMenu) {
  StartDevice();
  Connect(brisko::kLevelService);
  SetSerial("M470-0042");
  std::vector<std::string> names;
  std::string menuText;
  // The about box has the main dialog's caption: its script is registered once the main dialog
  // runs its own.
  const DialogScript about =
      DialogScript().Call([&](HWND d) { names.push_back(GetWindowTextString(GetDlgItem(d, 1111))); }).Click(IDOK);
  EXPECT_EQ(Run(brisko::kLevelService, DialogScript()
                                           .Call([&](HWND) { RegisterDialogScript("470Tool", about); })
                                           .Click(1143)
                                           .Call([&](HWND d) {
                                             // A zero second argument returns the window's own
                                             // menu for reading; a nonzero one would reset it to
                                             // the default and lose the added entry.
                                             HMENU menu = GetSystemMenu(d, 0);
                                             const int n = GetMenuItemCount(menu);
                                             // GetMenuItemCount gives -1 on failure, hence the
                                             // check before n - 1 is used as the position of the
                                             // last entry.
                                             if (n > 0 && GetMenuItemID(menu, n - 1) == CBriskoToolDlg::kAboutCommand) {
                                               menuText = "found";
                                             }
                                             // Sent whether or not the entry was found, so the
                                             // menu's content and the command's handling are
                                             // checked independently.
                                             SendMessageA(d, WM_SYSCOMMAND, CBriskoToolDlg::kAboutCommand, 0);
                                           })
                                           .Click(8)),
            IDCANCEL);
  EXPECT_EQ(menuText, "found");
  // The button gives names[0] and the system menu names[1]; both are indexed below, so a box that
  // did not open must end the test here.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with("Service Tool for TX470/M470 ")) << names[0];
  EXPECT_EQ(names[0], names[1]);
}

}  // namespace
}  // namespace toolwindows
