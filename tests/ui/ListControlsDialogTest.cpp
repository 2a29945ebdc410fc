// The list controls inside a dialog, driven through the dialog manager by a script: keys the
// controls ask for (WM_GETDLGCODE) reach them instead of the dialog's buttons.

#include <gtest/gtest.h>

#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/ListBox.h"
#include "tests/ui/DialogTestSupport.h"
#include "tests/ui/SampleDialog.h"

namespace {

using namespace dlgtest;

// Checks who wins a key when a list control and the dialog manager could both use it. Each test
// queues a script of clicks and keys before it opens the sample dialog, because
// DialogBoxIndirectParamA does not return until the dialog ends. A Call step in the script copies
// state into locals while the dialog's controls still exist, and a last key closes it.
class ListControlsDialogTest : public DialogTest {};

TEST_F(ListControlsDialogTest, EnterOnADroppedComboPicksAndLeavesTheDialogOpen) {
  int selection = -1;
  bool dropped = true;
  QueueDialogScript(DialogScript()
                        .Click(sample::kCombo)
                        .Key(VK_DOWN)
                        .Key(VK_RETURN)
                        .Call([&](HWND d) {
                          selection = int(SendDlgItemMessageA(d, sample::kCombo, CB_GETCURSEL, 0, 0));
                          dropped = SendDlgItemMessageA(d, sample::kCombo, CB_GETDROPPEDSTATE, 0, 0) != 0;
                        })
                        .Key(VK_ESCAPE));
  // IDCANCEL comes from the final Escape, so the earlier Enter cannot have pressed the default
  // button.
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, sample::Template(), nullptr, sample::Proc, 0), IDCANCEL);
  EXPECT_EQ(selection, 2);
  EXPECT_FALSE(dropped);
}

TEST_F(ListControlsDialogTest, EscapeOnADroppedComboClosesItNotTheDialog) {
  bool open = false;
  int selection = -1;
  QueueDialogScript(DialogScript()
                        .Click(sample::kCombo)
                        .Key(VK_DOWN)
                        .Key(VK_ESCAPE)
                        .Call([&](HWND d) {
                          open = IsWindow(d) != 0;
                          selection = int(SendDlgItemMessageA(d, sample::kCombo, CB_GETCURSEL, 0, 0));
                        })
                        .Key(VK_RETURN));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, sample::Template(), nullptr, sample::Proc, 0), IDOK);
  EXPECT_TRUE(open);
  // The same keys ended with Enter give 2 in the test above; Escape drops the move made in the
  // open list.
  EXPECT_EQ(selection, 1);
}

TEST_F(ListControlsDialogTest, ArrowsInAListBoxMoveItsSelectionNotTheFocus) {
  int selection = -1;
  HWND focus = nullptr;
  HWND list = nullptr;
  QueueDialogScript(DialogScript()
                        .Click(sample::kList)
                        .Key(VK_DOWN)
                        .Call([&](HWND d) {
                          list = GetDlgItem(d, sample::kList);
                          focus = GetFocus();
                          selection = int(SendMessageA(list, LB_GETCURSEL, 0, 0));
                        })
                        .Key(VK_ESCAPE));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, sample::Template(), nullptr, sample::Proc, 0), IDCANCEL);
  // Had the dialog taken the arrow key, the focus would be on another control.
  EXPECT_EQ(focus, list);
  EXPECT_GE(selection, 1);
}

}  // namespace
