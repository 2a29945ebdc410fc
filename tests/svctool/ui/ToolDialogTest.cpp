// The tool's dialog base: a dialog object sees its messages through its handlers, is localised
// before it initialises, and ends with the id of the button that closed it.

#include <gtest/gtest.h>

#include "svctool/ui/ToolDialog.h"
#include "svctool/ui/ToolModule.h"
#include "tests/svctool/loc/LocalisationTest.h"
#include "tests/ui/DialogTestSupport.h"

namespace tooldialogtest {

using namespace dlgtest;
using namespace loctest;

namespace {

// Drives a small dialog class through its whole life to pin down what the base class promises its
// subclasses. The dialog registers its own template, records what it sees in its init, command and
// destroy handlers, and the test reads those records after DoModal has returned.
constexpr int kTemplate = 30001;
constexpr int kEdit = 1001;
constexpr int kApply = 1002;

class EchoDialog : public brisko::CToolDialog {
 public:
  EchoDialog() : CToolDialog(kTemplate, nullptr) {
    // The base constructor was given the id alone, so adding the template in the body is early
    // enough: it has to be there by DoModal.
    brisko::AddToolDialog(kTemplate, Dialog("Cancel", 160, 80,
                                            {
                                                Control("EDIT", "", kEdit, 5, 5, 80, 12, WS_TABSTOP | WS_BORDER),
                                                Control("BUTTON", "Apply", kApply, 5, 25, 60, 14, WS_TABSTOP),
                                                Control("BUTTON", "OK", IDOK, 5, 45, 60, 14, WS_TABSTOP),
                                                Control("BUTTON", "Cancel", IDCANCEL, 70, 45, 60, 14, WS_TABSTOP),
                                            }));
  }
  std::string captionAtInit;
  std::string applied;
  bool destroyed = false;

 protected:
  bool OnInitDialog() override {
    char caption[64] = {};
    GetWindowTextA(m_hWnd, caption, sizeof caption);
    // Read at this point to show that the translation has already taken place when a subclass
    // initialises.
    captionAtInit = caption;
    SetDlgItemText(kEdit, "start");
    return true;
  }
  bool OnCommand(int id, int code, HWND control) override {
    if (id == kApply) {
      applied = GetDlgItemText(kEdit);
      return true;
    }
    // Other ids must reach the base class, which closes the dialog for OK and Cancel.
    return CToolDialog::OnCommand(id, code, control);
  }
  // True only if the child controls still exist while this handler runs, so a subclass may read
  // them here.
  void OnDestroy() override { destroyed = GetDlgItem(kEdit) != nullptr; }
};

}  // namespace

using ToolDialog = DialogTest;

TEST_F(ToolDialog, RunsLocalisedAndEndsWithTheButtonThatClosedIt) {
  LocMachine machine;
  // Under this language the template's "Cancel" caption must turn into the "Abbrechen" expected
  // below.
  SetLocLanguage(1031);
  for (const int button : {IDOK, IDCANCEL}) {
    EchoDialog dialog;
    QueueDialogScript(DialogScript().Call([button](HWND window) {
      SendMessageA(window, WM_COMMAND, kApply, 0);
      SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(button), 0);
    }));
    EXPECT_EQ(dialog.DoModal(), button);
    EXPECT_EQ(dialog.captionAtInit, "Abbrechen");
    EXPECT_EQ(dialog.applied, "start");
    EXPECT_TRUE(dialog.destroyed);
    // The handle is cleared after closing, so the object does not keep a dead window.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
  }
}

TEST_F(ToolDialog, ADialogTheModuleDoesNotHoldDoesNotOpen) {
  class Missing : public brisko::CToolDialog {
   public:
    // No template is added under 30999, so DoModal has to fail with -1 instead of opening an empty
    // window.
    Missing() : CToolDialog(30999, nullptr) {}
  } dialog;
  EXPECT_EQ(dialog.DoModal(), -1);
}

}  // namespace tooldialogtest
