// The dialog manager headless: keyboard navigation, the default button, the modal loop and its
// ends, nesting, and messages posted from another thread, each seen in the dialog's message log.

#include <atomic>
#include <thread>

#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Static.h"
#include "tests/ui/DialogTestSupport.h"

using namespace dlgtest;

namespace {

// The dialog procedure of these tests writes what it sees into the log of the running test.
std::vector<std::string>* g_log = nullptr;

// Lines are dropped while no test of this fixture is running.
void Log(std::string line) {
  if (g_log) g_log->push_back(std::move(line));
}

// Shared by most tests here. The log shows whether Enter had to ask for a default id or a button
// sent its command directly.
INT_PTR LoggingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE_;
    case DM_GETDEFID:
      Log("DM_GETDEFID");
      // FALSE_ leaves the answer to the dialog's own handling, which knows the id set by
      // DM_SETDEFID. Returning TRUE_ here would hide it.
      return FALSE_;
    case WM_COMMAND:
      // BN_CLICKED is 0, the same high word that the commands made from Enter and Escape carry, so
      // these pass as well.
      if (HIWORD(wParam) != BN_CLICKED) return FALSE_;  // the edit's EN_* notes are not looked at
      Log("WM_COMMAND " + std::to_string(LOWORD(wParam)));
      // These three ids end the dialog with the id as its result. Another id is logged and the
      // dialog stays open, which the script that runs out relies on.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == 100) {
        EndDialog(dialog, LOWORD(wParam));
      }
      return TRUE_;
    default:
      return FALSE_;
  }
}

// Binds g_log to this test's own log for the length of the test, so the procedures can be lambdas
// without captures.
class DialogManagerTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_log = &log;
  }
  void TearDown() override {
    g_log = nullptr;
    DialogTest::TearDown();
  }
  std::vector<std::string> log;
};

// Name, edit, buttons: the order a person tabs through, with a hidden and a disabled button.
DialogTemplate TabOrderDialog() {
  // All of these controls are created visible, including 11; a test that wants it hidden has to
  // hide it from its script. Control 12 is disabled from the start, and the two labels are no tab
  // stops.
  return Dialog("Tab order", 200, 100,
                {
                    Control("STATIC", "&Name:", -1, 5, 5, 40, 8, SS_LEFT),
                    Control("EDIT", "", 10, 50, 5, 100, 12, DWORD(WS_TABSTOP | WS_BORDER) | ES_AUTOHSCROLL),
                    Control("BUTTON", "Hidden", 11, 5, 25, 50, 14, WS_TABSTOP),
                    Control("BUTTON", "Disabled", 12, 60, 25, 50, 14, WS_TABSTOP | WS_DISABLED),
                    Control("BUTTON", "&Check", 13, 5, 45, 60, 10, DWORD(WS_TABSTOP) | BS_AUTOCHECKBOX),
                    Control("STATIC", "Label", -1, 5, 60, 60, 8, SS_LEFT),
                    Control("BUTTON", "Go", 14, 5, 75, 50, 14, WS_TABSTOP),
                    Control("BUTTON", "Cancel", IDCANCEL, 60, 75, 50, 14, WS_TABSTOP),
                });
}

// The id of whichever window has the focus, read while a script step runs.
int FocusId() { return GetDlgCtrlID(GetFocus()); }

// The base units measured once on the project's fonts: DejaVu Sans in place of MS Sans Serif at
// 8 pt is a little wider than Windows' 6 x 13.
constexpr int kMeasuredBaseX = 7;
// The dialog unit test compares the measured values with these, so another font moves both that
// test and these numbers.
constexpr int kMeasuredBaseY = 13;

}  // namespace

TEST_F(DialogManagerTest, EnterAsksForTheDefaultIdAndEscapeCancels) {
  // No default push button: Enter is IDOK; with DM_SETDEFID it is that id; Escape is IDCANCEL.
  const DialogTemplate dialog = Dialog("Keys", 150, 60,
                                       {
                                           Control("EDIT", "", 10, 5, 5, 100, 12, WS_TABSTOP | WS_BORDER),
                                           Control("BUTTON", "Apply", 100, 5, 25, 50, 14, WS_TABSTOP),
                                           Control("BUTTON", "Cancel", IDCANCEL, 60, 25, 50, 14, WS_TABSTOP),
                                       });
  // The edit has the focus and is no push button, so Enter makes the dialog ask for its default
  // id. None is set, which gives IDOK, 1.
  QueueDialogScript(DialogScript().Type("abc").Key(VK_RETURN));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, dialog, nullptr, LoggingProc, 0), IDOK);
  EXPECT_EQ(log, (std::vector<std::string>{"DM_GETDEFID", "WM_COMMAND 1"}));

  log.clear();
  // The step runs inside the open dialog, ahead of the key, so the id 100 is in place when Enter
  // asks for it.
  QueueDialogScript(DialogScript().Call([](HWND d) { SendMessageA(d, DM_SETDEFID, 100, 0); }).Key(VK_RETURN));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, dialog, nullptr, LoggingProc, 0), 100);
  EXPECT_EQ(log, (std::vector<std::string>{"DM_GETDEFID", "WM_COMMAND 100"}));

  log.clear();
  QueueDialogScript(DialogScript().Key(VK_ESCAPE));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, dialog, nullptr, LoggingProc, 0), IDCANCEL);
  // Escape goes straight to the Cancel command, 2, without asking for a default id.
  EXPECT_EQ(log, (std::vector<std::string>{"WM_COMMAND 2"}));
}

TEST_F(DialogManagerTest, EnterOnAFocusedPushButtonPressesIt) {
  const DialogTemplate dialog = Dialog("Keys", 150, 60,
                                       {
                                           Control("BUTTON", "OK", IDOK, 5, 25, 50, 14, DWORD(WS_TABSTOP) | BS_DEFPUSHBUTTON),
                                           Control("BUTTON", "Apply", 100, 60, 25, 50, 14, WS_TABSTOP),
                                       });
  // OK is the default in the template. Tab moves both the focus and the default look to Apply, so
  // Enter must now send 100 and not 1.
  QueueDialogScript(DialogScript()
                        .Key(VK_TAB)
                        .Call([](HWND d) {
                          EXPECT_EQ(FocusId(), 100);
                          // The default push button's look follows the focus.
                          EXPECT_EQ(GetWindowLongA(GetDlgItem(d, 100), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
                          EXPECT_EQ(GetWindowLongA(GetDlgItem(d, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
                        })
                        .Key(VK_RETURN));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, dialog, nullptr, LoggingProc, 0), 100);
  EXPECT_EQ(log, (std::vector<std::string>{"WM_COMMAND 100"})) << "no DM_GETDEFID: the focused button is pressed";
}

TEST_F(DialogManagerTest, TabAndShiftTabSkipHiddenAndDisabledControls) {
  std::vector<int> order;
  // Writes to a local by reference, which holds because the steps run inside the modal call below.
  auto note = [&order](HWND) { order.push_back(FocusId()); };
  QueueDialogScript(DialogScript()
                        .Call([](HWND d) { ShowWindow(GetDlgItem(d, 11), SW_HIDE); })
                        .Call(note)
                        .Key(VK_TAB)
                        .Call(note)
                        .Key(VK_TAB)
                        .Call(note)
                        .Key(VK_TAB)
                        .Call(note)
                        .Key(VK_TAB)
                        .Call(note)
                        .Key(VK_TAB, {VK_SHIFT})
                        .Call(note)
                        .Key(VK_TAB, {VK_SHIFT})
                        .Call(note)
                        .Key(VK_TAB, {VK_SHIFT})
                        .Call(note)
                        .Key(VK_ESCAPE));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, TabOrderDialog(), nullptr, LoggingProc, 0), IDCANCEL);
  // Control 11 is hidden by the first step and 12 is disabled. Tab goes 10, 13, 14, Cancel and
  // wraps to 10; Shift+Tab wraps back to Cancel and goes on to 14 and 13.
  EXPECT_EQ(order, (std::vector<int>{10, 13, 14, IDCANCEL, 10, IDCANCEL, 14, 13}));
  EXPECT_TRUE(Traced("Script [Tab order] key Shift+Tab"));
}

TEST_F(DialogManagerTest, MnemonicsFocusTheControlAfterALabelAndClickButtons) {
  // The first Tab takes the focus off the edit, so that Alt+N has to bring it back. The label
  // cannot take the focus and hands it to the next control. Alt+C does more than focus: it clicks
  // the check box, which then checks itself.
  QueueDialogScript(DialogScript()
                        .Key(VK_TAB)
                        .Key('N', {VK_MENU})
                        .Call([](HWND) { EXPECT_EQ(FocusId(), 10) << "Alt+N: the edit after its label"; })
                        .Key('C', {VK_MENU})
                        .Call([](HWND d) {
                          EXPECT_EQ(FocusId(), 13);
                          EXPECT_EQ(IsDlgButtonChecked(d, 13), UINT(BST_CHECKED));
                        })
                        .Key(VK_ESCAPE));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, TabOrderDialog(), nullptr, LoggingProc, 0), IDCANCEL);
}

TEST_F(DialogManagerTest, ArrowsMoveThroughARadioGroupAndCheckAutoRadios) {
  const DialogTemplate dialog =
      Dialog("Radio", 150, 80,
             {
                 Control("BUTTON", "One", 21, 5, 5, 60, 10, DWORD(WS_TABSTOP | WS_GROUP) | BS_AUTORADIOBUTTON),
                 Control("BUTTON", "Two", 22, 5, 17, 60, 10, BS_AUTORADIOBUTTON),
                 Control("BUTTON", "Three", 23, 5, 29, 60, 10, DWORD(WS_DISABLED) | BS_AUTORADIOBUTTON),
                 Control("BUTTON", "Four", 24, 5, 41, 60, 10, BS_AUTORADIOBUTTON),
                 Control("BUTTON", "Cancel", IDCANCEL, 80, 5, 50, 14, WS_TABSTOP | WS_GROUP),
             });
  std::vector<std::string> seen;
  // Records the focus and the four marks as one string: "22:-x--" means that 22 has the focus and
  // is the one checked.
  auto note = [&seen](HWND d) {
    std::string state = std::to_string(FocusId()) + ":";
    for (int id = 21; id <= 24; ++id) state += IsDlgButtonChecked(d, id) == BST_CHECKED ? "x" : "-";
    seen.push_back(state);
  };
  // The group runs from WS_GROUP on 21 up to the next WS_GROUP on Cancel, so the arrows stay
  // within it. Down goes from 21 to 22, skips the disabled 23 to reach 24 and wraps to 21; Up
  // wraps back to 24. The mark follows the focus without a click.
  QueueDialogScript(DialogScript()
                        .Call([](HWND d) { CheckRadioButton(d, 21, 24, 21); })
                        .Call(note)
                        .Key(VK_DOWN)
                        .Call(note)
                        .Key(VK_DOWN)
                        .Call(note)
                        .Key(VK_DOWN)
                        .Call(note)
                        .Key(VK_UP)
                        .Call(note)
                        .Key(VK_ESCAPE));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, dialog, nullptr, LoggingProc, 0), IDCANCEL);
  EXPECT_EQ(seen, (std::vector<std::string>{"21:x---", "22:-x--", "24:---x", "21:x---", "24:---x"}));
}

TEST_F(DialogManagerTest, EndDialogFromACommandAndFromATimer) {
  const DialogTemplate dialog = Dialog("Ends", 150, 60, {Control("BUTTON", "OK", IDOK, 5, 25, 50, 14, WS_TABSTOP)});
  QueueDialogScript(DialogScript().Click(IDOK));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, dialog, nullptr, LoggingProc, 0), IDOK);
  log.clear();

  // A 500 ms timer ends the dialog with 7 once virtual time reaches it, and not before.
  auto timerProc = [](HWND d, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      SetTimer(d, 1, 500, nullptr);
      return TRUE_;
    }
    if (message == WM_TIMER) {
      Log("WM_TIMER");
      EndDialog(d, 7);
      return TRUE_;
    }
    return FALSE_;
  };
  // The waits add up to 499 + 1 = 500, the timer's delay. The check in between proves that nothing
  // fired at 499, and the timer, not a script step, closes the dialog.
  QueueDialogScript(DialogScript()
                        .Wait(499)
                        .Call([this](HWND) { EXPECT_TRUE(log.empty()); })
                        .Wait(1));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, dialog, nullptr, timerProc, 0), 7);
  EXPECT_EQ(log, (std::vector<std::string>{"WM_TIMER"}));
}

TEST_F(DialogManagerTest, AScriptThatRunsOutEndsTheLoopWithAFailure) {
  const DialogTemplate dialog = Dialog("Stuck", 150, 60, {Control("BUTTON", "Details", 101, 5, 25, 50, 14, WS_TABSTOP)});
  QueueDialogScript(DialogScript().Click(101));
  // LoggingProc does not end the dialog for 101, so it is still open when the steps run out. The
  // call then returns -1 instead of waiting for input that will not come.
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, dialog, nullptr, LoggingProc, 0), -1);
  EXPECT_TRUE(Traced("Script [Stuck] click 101"));
  EXPECT_TRUE(Traced("Script [Stuck] ended without closing the dialog"));
}

TEST_F(DialogManagerTest, AMessageBoxInsideTheModalLoopNests) {
  auto proc = [](HWND d, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) return TRUE_;
    if (message == WM_COMMAND && LOWORD(wParam) == 100) {
      // Runs a second modal loop inside this handler. The lines after it wait until the box is
      // answered, and by then the dialog must be enabled again.
      const int answer = MessageBoxA(d, "Replace the file?", "Confirm", MB_YESNO | MB_ICONQUESTION);
      Log("answer " + AnswerName(answer));
      EXPECT_TRUE(IsWindowEnabled(d)) << "the box gave its owner back";
      // Passes the box's answer on as the dialog's result, which is how IDNO reaches the caller
      // below.
      EndDialog(d, answer);
      return TRUE_;
    }
    return FALSE_;
  };
  // The box runs its own script: it is registered for its caption.
  RegisterDialogScript("Confirm", DialogScript()
                                      .Call([](HWND box) {
                                        EXPECT_EQ(GetWindowTextString(box), "Confirm");
                                        EXPECT_FALSE(IsWindowEnabled(GetWindow(box, GW_OWNER)))
                                            << "the box disables its owner, the dialog";
                                      })
                                      .Click(IDNO));
  const DialogTemplate dialog = Dialog("Outer", 150, 60, {Control("BUTTON", "Save", 100, 5, 25, 50, 14, WS_TABSTOP)});
  // The queued script goes to the outer dialog, while the box picks up the one registered for
  // "Confirm".
  QueueDialogScript(DialogScript().Click(100));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, dialog, nullptr, proc, 0), IDNO);
  EXPECT_EQ(log, (std::vector<std::string>{"answer IDNO"}));
  EXPECT_TRUE(Traced("MessageBox [Confirm] Replace the file? -> IDNO"));
}

TEST_F(DialogManagerTest, PostsFromAWorkerThreadArriveInOrderDuringTheModalLoop) {
  // Static, so that the lambda can reach it without a capture and still serve as a plain dialog
  // procedure.
  static std::thread* worker = nullptr;
  auto proc = [](HWND d, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      // Started from WM_INITDIALOG because the handle to post to does not exist earlier.
      worker = new std::thread([d] {
        for (WPARAM i = 0; i < 50; ++i) PostMessageA(d, WM_APP, i, 0);
        // Posts from one thread keep their order, so this closing message arrives after all 50
        // numbers. Posting it earlier would end the dialog with numbers missing.
        PostMessageA(d, WM_APP + 1, 0, 0);
      });
      return TRUE_;
    }
    if (message == WM_APP) {
      Log(std::to_string(wParam));
      return TRUE_;
    }
    if (message == WM_APP + 1) {
      EndDialog(d, 5);
      return TRUE_;
    }
    return FALSE_;
  };
  const DialogTemplate dialog = Dialog("Worker", 150, 60, {Control("BUTTON", "OK", IDOK, 5, 25, 50, 14, WS_TABSTOP)});
  // No script: the loop waits for the worker's messages.
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, dialog, nullptr, proc, 0), 5);
  // Joined before the delete, because destroying a std::thread that is still joinable terminates
  // the process.
  worker->join();
  delete worker;
  worker = nullptr;
  std::vector<std::string> expected;
  for (int i = 0; i < 50; ++i) expected.push_back(std::to_string(i));
  // Compares the whole sequence 0 to 49, so a lost, doubled or swapped message shows up.
  EXPECT_EQ(log, expected);
}

TEST_F(DialogManagerTest, TheOwnerIsDisabledDuringTheLoopAndEnabledAfter) {
  const DialogTemplate ownerTemplate = Dialog("Owner", 100, 50, {});
  // Made modeless, so the call returns at once and leaves a live window to serve as the owner.
  HWND owner = CreateDialogIndirectParamA(nullptr, ownerTemplate, nullptr, nullptr, 0);
  ASSERT_NE(owner, nullptr);
  const DialogTemplate dialog = Dialog("Child", 150, 60, {Control("BUTTON", "OK", IDOK, 5, 25, 50, 14, WS_TABSTOP)});
  // The owner's state is checked from inside the loop, the one time it should be disabled.
  QueueDialogScript(DialogScript().Call([owner](HWND) { EXPECT_FALSE(IsWindowEnabled(owner)); }).Key(VK_RETURN));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, dialog, owner, LoggingProc, 0), IDOK);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST_F(DialogManagerTest, DialogsComeFromTheirModuleByNameAndCloseToCancel) {
  HINSTANCE module = RegisterModule("DialogManagerTest");
  AddDialogTemplate(module, "IDD_ASK", Dialog("Ask", 150, 60, {Control("BUTTON", "OK", IDOK, 5, 25, 50, 14, WS_TABSTOP)}));
  // The script is registered under the template's name, not its caption "Ask". WM_CLOSE is posted,
  // so the dialog's loop handles it after the step has returned.
  RegisterDialogScript("IDD_ASK", DialogScript().Call([](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }));
  EXPECT_EQ(DialogBoxParamA(module, "IDD_ASK", nullptr, LoggingProc, 0), IDCANCEL);
  EXPECT_EQ(log, (std::vector<std::string>{"WM_COMMAND 2"})) << "WM_CLOSE is the Cancel command";
  // A name that the module does not have fails with -1 before any dialog opens.
  EXPECT_EQ(DialogBoxParamA(module, "IDD_NONE", nullptr, LoggingProc, 0), -1);
}

TEST_F(DialogManagerTest, ItemFunctions) {
  const DialogTemplate dialog = Dialog("Items", 150, 60,
                                       {
                                           Control("EDIT", "", 10, 5, 5, 100, 12, WS_TABSTOP | WS_BORDER),
                                           Control("BUTTON", "A", 21, 5, 20, 40, 10, DWORD(WS_GROUP) | BS_RADIOBUTTON),
                                           Control("BUTTON", "B", 22, 50, 20, 40, 10, BS_RADIOBUTTON),
                                           Control("BUTTON", "C", 23, 5, 35, 40, 10, BS_CHECKBOX),
                                       });
  // Modeless, so the item functions can be called directly from the test without a script or a
  // loop.
  HWND d = CreateDialogIndirectParamA(nullptr, dialog, nullptr, nullptr, 0);
  ASSERT_NE(d, nullptr);
  // The value is the expected result as raw bits, so -17 appears as its unsigned pattern. The rows
  // show the rules: spaces around a number are allowed, while a trailing letter, an empty text and
  // a minus sign in unsigned mode fail with 0. The limits are tested on both sides: 4294967295 is
  // the last unsigned value and 4294967296 fails; -2147483648 is the lowest signed value and
  // 2147483648 fails.
  struct Case {
    const char* text;
    BOOL isSigned;
    UINT value;
    BOOL ok;
  } cases[] = {
      {"42", FALSE_, 42, TRUE_},      {" -17 ", TRUE_, UINT(-17), TRUE_}, {"-17", FALSE_, 0, FALSE_},
      {"4294967295", FALSE_, 4294967295u, TRUE_}, {"4294967296", FALSE_, 0, FALSE_},
      {"2147483648", TRUE_, 0, FALSE_}, {"-2147483648", TRUE_, 0x80000000u, TRUE_},
      {"12x", FALSE_, 0, FALSE_},     {"", FALSE_, 0, FALSE_},
  };
  for (const Case& c : cases) {
    SetDlgItemTextA(d, 10, c.text);
    // Starts as neither TRUE_ nor FALSE_, so a call that leaves it unwritten fails the check.
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(d, 10, &ok, c.isSigned), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  // The signed flag makes the bits of -5 come out as "-5"; read as unsigned they would be
  // 4294967291.
  SetDlgItemInt(d, 10, UINT(-5), TRUE_);
  char text[16];
  EXPECT_EQ(GetDlgItemTextA(d, 10, text, sizeof text), 2u);
  EXPECT_STREQ(text, "-5");
  // The range 21 to 22 ends before the check box 23, which is set on its own below.
  EXPECT_TRUE(CheckRadioButton(d, 21, 22, 22));
  EXPECT_EQ(IsDlgButtonChecked(d, 21), UINT(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(d, 22), UINT(BST_CHECKED));
  EXPECT_TRUE(CheckDlgButton(d, 23, BST_CHECKED));
  EXPECT_EQ(SendDlgItemMessageA(d, 23, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
  EXPECT_FALSE(SetDlgItemTextA(d, 99, "x")) << "no control 99";
  DestroyWindow(d);
  // The handle is now stale, and the functions must report failure for it.
  EXPECT_FALSE(SetDlgItemTextA(d, 10, "x")) << "a destroyed dialog";
  EXPECT_FALSE(EndDialog(d, 1));
}

TEST_F(DialogManagerTest, DialogUnitsOfThe8PointMsSansSerifFont) {
  const DialogTemplate dialog = Dialog("Units", 100, 50, {});
  HWND d = CreateDialogIndirectParamA(nullptr, dialog, nullptr, nullptr, 0);
  ASSERT_NE(d, nullptr);
  // 4 by 8 dialog units are exactly one base unit each way, so mapping this rectangle yields the
  // base units themselves.
  RECT r{0, 0, 4, 8};
  ASSERT_TRUE(MapDialogRect(d, &r));
  const int baseX = r.right, baseY = r.bottom;
  // With a base of 7 by 13 this maps to 18, 33, 175, 81. Adding half the divisor before the
  // integer division rounds: 10 * 7 / 4 is 17.5, and (70 + 2) / 4 gives 18.
  RECT big{10, 20, 100, 50};
  ASSERT_TRUE(MapDialogRect(d, &big));
  // As Windows: x * base / 4 and y * base / 8, rounded.
  EXPECT_EQ(big.left, (10 * baseX + 2) / 4);
  EXPECT_EQ(big.right, (100 * baseX + 2) / 4);
  EXPECT_EQ(big.top, (20 * baseY + 4) / 8);
  EXPECT_EQ(big.bottom, (50 * baseY + 4) / 8);
  RECT client{};
  GetClientRect(d, &client);
  // The template's 100 by 50 units give the client area, not the outer window with its frame: 175
  // by 81 pixels.
  EXPECT_EQ(client.right, (100 * baseX + 2) / 4);
  EXPECT_EQ(client.bottom, (50 * baseY + 4) / 8);
  EXPECT_EQ(baseX, kMeasuredBaseX);
  EXPECT_EQ(baseY, kMeasuredBaseY);
  DestroyWindow(d);
}

TEST_F(DialogManagerTest, TabGoesIntoAndOutOfAControlParentChildDialog) {
  // A DS_CONTROL child dialog (as a property page is) takes part in its parent's tab order.
  auto proc = [](HWND d, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      // Created once the outer dialog's own controls exist, so its edit comes after them in the
      // tab order.
      DialogTemplate inner = Dialog("", 80, 30, {Control("EDIT", "", 31, 5, 5, 60, 12, DWORD(WS_TABSTOP | WS_BORDER))});
      // DS_CONTROL lets the tab order go down into the child, and WS_CHILD places it inside the
      // dialog instead of opening a popup.
      inner.style = DS_CONTROL | DS_SETFONT | DWORD(WS_CHILD | WS_VISIBLE);
      inner.rect = {60, 0, 140, 30};
      EXPECT_NE(CreateDialogIndirectParamA(nullptr, inner, d, nullptr, 0), nullptr);
      return TRUE_;
    }
    // The dialog has no Cancel button; Escape sends this command all the same.
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
      EndDialog(d, IDCANCEL);
      return TRUE_;
    }
    return FALSE_;
  };
  const DialogTemplate dialog = Dialog("Pages", 150, 60,
                                       {
                                           Control("BUTTON", "A", 21, 5, 5, 50, 14, WS_TABSTOP),
                                           Control("BUTTON", "C", 23, 5, 40, 50, 14, WS_TABSTOP),
                                       });
  std::vector<int> order;
  auto note = [&order](HWND) { order.push_back(FocusId()); };
  QueueDialogScript(DialogScript()
                        .Call(note)
                        .Key(VK_TAB)
                        .Call(note)
                        .Key(VK_TAB)
                        .Call(note)
                        .Key(VK_TAB)
                        .Call(note)
                        .Key(VK_TAB, {VK_SHIFT})
                        .Call(note)
                        .Key(VK_ESCAPE));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, dialog, nullptr, proc, 0), IDCANCEL);
  // Tab goes from 21 to 23, enters the child at 31 and leaves it again for 21. Shift+Tab from 21
  // wraps back into the child at 31.
  EXPECT_EQ(order, (std::vector<int>{21, 23, 31, 21, 31}));
}

TEST_F(DialogManagerTest, ATimerOfTheOuterDialogEndsItWhileANestedBoxRuns) {
  auto proc = [](HWND d, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) return TRUE_;
    if (message == WM_COMMAND && LOWORD(wParam) == 100) {
      // The timer has to be set before the message box, since that call does not return until the
      // box is answered. The box's own loop then delivers the WM_TIMER to this dialog.
      SetTimer(d, 1, 100, nullptr);
      Log("box " + AnswerName(MessageBoxA(d, "Waiting", "Busy", MB_OKCANCEL)));
      return TRUE_;
    }
    if (message == WM_TIMER) {
      // The timer would otherwise fire again every 100 ms.
      KillTimer(d, 1);
      Log("timer");
      EndDialog(d, 9);
      return TRUE_;
    }
    return FALSE_;
  };
  // The box waits 150 ms and the timer is due at 100, so EndDialog is called on the outer dialog
  // while the box is still open. The box stays until Enter answers it at 150; then the handler
  // logs "box IDOK" and the outer loop ends with 9.
  RegisterDialogScript("Busy", DialogScript().Wait(150).Key(VK_RETURN));
  const DialogTemplate dialog = Dialog("Outer", 150, 60, {Control("BUTTON", "Go", 100, 5, 25, 50, 14, WS_TABSTOP)});
  QueueDialogScript(DialogScript().Click(100));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, dialog, nullptr, proc, 0), 9);
  EXPECT_EQ(log, (std::vector<std::string>{"timer", "box IDOK"})) << "the box ends first, then the dialog";
}

TEST_F(DialogManagerTest, AModelessDialogRunsInTheProgramsOwnLoop) {
  const DialogTemplate dialog = [] {
    DialogTemplate d = Dialog("Modeless", 150, 60,
                              {Control("EDIT", "", 10, 5, 5, 100, 12, DWORD(WS_TABSTOP | WS_BORDER)),
                               Control("BUTTON", "OK", IDOK, 5, 25, 50, 14, WS_TABSTOP)});
    // A modeless dialog is shown by its template's style, so without this bit the visibility check
    // below would fail.
    d.style |= WS_VISIBLE;
    return d;
  }();
  HWND d = CreateDialogIndirectParamA(nullptr, dialog, nullptr, LoggingProc, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(IsWindowVisible(d));
  EXPECT_EQ(FocusId(), 10);
  // All four key events wait in the queue before the loop starts. Tab moves the focus from the
  // edit to OK, and Enter then presses it.
  InputKey(VK_TAB, true);
  InputKey(VK_TAB, false);
  InputKey(VK_RETURN, true);
  InputKey(VK_RETURN, false);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The dialog gets first look at each message, which is what turns Tab and Enter into
    // navigation. Dispatching regardless would handle the same key twice.
    if (!IsDialogMessageA(d, &msg)) DispatchMessageA(&msg);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"WM_COMMAND 1"}));
  EXPECT_FALSE(IsWindowVisible(d)) << "EndDialog hides a modeless dialog";
  EXPECT_TRUE(IsWindow(d)) << "and leaves destroying it to the program";
  // EndDialog has just hidden the window, so the test has to destroy it.
  DestroyWindow(d);
}
