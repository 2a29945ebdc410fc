// Context help in a dialog made from a template: each control keeps its template item's help id,
// and F1 on the focused control brings the dialog WM_HELP naming that control and its topic.

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "tests/ui/DialogTestSupport.h"

using namespace dlgtest;

namespace {

// A copy of the HELPINFO fields that matter, so they can be compared after the dialog has closed.
struct HelpAsked {
  int control;
  HWND window;
  DWORD topic;
  int kind;
};
// The dialog procedure is a plain function without access to the fixture, so it records through
// this pointer. It is set for the length of one test; while null, nothing is recorded.
std::vector<HelpAsked>* g_asked = nullptr;

INT_PTR HelpProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE_;
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (g_asked && info) g_asked->push_back({info->iCtrlId, info->hItemHandle, info->dwContextId, info->iContextType});
      return TRUE_;
    }
    // Escape arrives here as the IDCANCEL command, and ending the dialog is what lets the modal
    // call return.
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
      return TRUE_;
    default:
      return FALSE_;
  }
}

class ContextHelpTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_asked = &asked;
  }
  void TearDown() override {
    g_asked = nullptr;
    DialogTest::TearDown();
  }
  std::vector<HelpAsked> asked;
};

TEST_F(ContextHelpTest, F1OnAControlBringsTheTopicItsTemplateItemGives) {
  DialogTemplate dialog = Dialog("Help", 150, 60,
                                 {
                                     Control("EDIT", "", 10, 5, 5, 100, 12, WS_TABSTOP | WS_BORDER),
                                     Control("BUTTON", "Apply", 11, 5, 25, 50, 14, WS_TABSTOP),
                                     Control("BUTTON", "Cancel", IDCANCEL, 60, 25, 50, 14, WS_TABSTOP),
                                 });
  dialog.helpId = 4700;
  dialog.items[0].helpId = 4710;
  // Item 2, Cancel, is given no id on purpose of the expectation below: it must report topic 0 and
  // not fall back to the dialog's own 4700.
  dialog.items[1].helpId = 4711;
  // The person presses F1 in the edit, tabs to Apply and presses F1, tabs to Cancel (no topic)
  // and presses F1, then Escape.
  HWND edit = nullptr, apply = nullptr, cancel = nullptr;
  // The handles and the dialog's topic are read while the dialog is alive, since the windows are
  // gone once the modal call returns. Afterwards the handles serve as values to compare with.
  DWORD dialogTopic = 0;
  QueueDialogScript(DialogScript()
                        .Call([&](HWND d) {
                          edit = GetDlgItem(d, 10);
                          apply = GetDlgItem(d, 11);
                          cancel = GetDlgItem(d, IDCANCEL);
                          dialogTopic = GetWindowContextHelpId(d);
                        })
                        .Key(VK_F1)
                        .Key(VK_TAB)
                        .Key(VK_F1)
                        .Key(VK_TAB)
                        .Key(VK_F1)
                        .Key(VK_ESCAPE));
  // Blocks until the script's Escape ends the dialog, so the script has to be queued before this
  // call.
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, dialog, nullptr, HelpProc, 0), IDCANCEL);
  EXPECT_EQ(dialogTopic, 4700u);
  // Fatal, because the loop below indexes the three expected entries by the number recorded.
  ASSERT_EQ(asked.size(), 3u) << "each F1 reaches the dialog once";
  const HelpAsked expected[] = {{10, edit, 4710, HELPINFO_WINDOW},
                                {11, apply, 4711, HELPINFO_WINDOW},
                                {IDCANCEL, cancel, 0, HELPINFO_WINDOW}};
  for (size_t i = 0; i < asked.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(asked[i].control, expected[i].control);
    EXPECT_EQ(asked[i].window, expected[i].window);
    // Tells apart a topic set on the item, 4710 and 4711, from the 0 of an item without one.
    EXPECT_EQ(asked[i].topic, expected[i].topic);
    EXPECT_EQ(asked[i].kind, expected[i].kind);
  }
}

}  // namespace
