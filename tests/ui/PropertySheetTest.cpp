// Property sheets and wizards headless: the notifications each page hears, the vetoes that keep a
// page or the sheet, Apply, and what PropertySheetA returns.

#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/controls/Button.h"
#include "tests/ui/DialogTestSupport.h"

using namespace dlgtest;

namespace {

// What each page does, by its lParam: the log it writes to and the vetoes it gives.
struct PageBehaviour {
  // Starts each of the page's log entries, as in "p1 SETACTIVE".
  std::string name;
  // Not owned. PageProc writes through it unchecked, so it must be set before the page is created.
  std::vector<std::string>* log = nullptr;
  int vetoKillActive = 0;  // times PSN_KILLACTIVE is answered TRUE
  int vetoQueryCancel = 0;
  int invalidApply = 0;  // times PSN_APPLY is answered PSNRET_INVALID_NOCHANGEPAGE
  // The answer to PSN_WIZNEXT: 0 lets the wizard move on and -1 keeps the page. Unlike the
  // counters above, it is not used up and holds until a test changes it.
  LRESULT wizNext = 0;
};

// Returns null for a code not listed here. PageProc then leaves the notification unhandled and
// unlogged, so the expected logs hold only the codes below.
const char* CodeName(UINT code) {
  switch (code) {
    case PSN_SETACTIVE:
      return "SETACTIVE";
    case PSN_KILLACTIVE:
      return "KILLACTIVE";
    case PSN_APPLY:
      return "APPLY";
    case PSN_RESET:
      return "RESET";
    case PSN_QUERYCANCEL:
      return "QUERYCANCEL";
    case PSN_WIZNEXT:
      return "WIZNEXT";
    case PSN_WIZBACK:
      return "WIZBACK";
    case PSN_WIZFINISH:
      return "WIZFINISH";
    case PSN_HELP:
      return "HELP";
    default:
      return nullptr;
  }
}

// The dialog procedure shared by all the test pages. WM_INITDIALOG ties the page window to its
// PageBehaviour; after that each known notification is logged first and then answered from that
// behaviour, so a vetoed notification shows in the log too.
INT_PTR PageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // A property page gets its own PROPSHEETPAGEA as the lParam of WM_INITDIALOG, and the lParam
    // inside that record is the PageBehaviour pointer that the test put there.
    const auto* record = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
    // Later messages do not carry the page record, so the pointer is kept in the window for the
    // WM_NOTIFY branch to find.
    SetWindowLongPtrA(page, DWLP_USER, record->lParam);
    auto* b = reinterpret_cast<PageBehaviour*>(record->lParam);
    b->log->push_back(b->name + " INITDIALOG");
    return TRUE_;
  }
  if (message != WM_NOTIFY) return FALSE_;
  auto* b = reinterpret_cast<PageBehaviour*>(GetWindowLongPtrA(page, DWLP_USER));
  const auto* notify = reinterpret_cast<const PSHNOTIFY*>(lParam);
  const char* name = CodeName(notify->hdr.code);
  // The pointer is null if a notification comes before WM_INITDIALOG has stored it.
  if (!b || !name) return FALSE_;
  // PSN_APPLY has a nonzero lParam when OK pressed it and zero when Apply did, so the log tells
  // "p1 APPLY ok" from "p1 APPLY".
  b->log->push_back(b->name + " " + name + (notify->hdr.code == PSN_APPLY && notify->lParam ? " ok" : ""));
  LRESULT answer = 0;
  // The comma expression uses up one veto and answers TRUE. With a count of 1 the first
  // PSN_KILLACTIVE is refused and the second goes through.
  if (notify->hdr.code == PSN_KILLACTIVE && b->vetoKillActive > 0) answer = (b->vetoKillActive--, TRUE_);
  if (notify->hdr.code == PSN_QUERYCANCEL && b->vetoQueryCancel > 0) answer = (b->vetoQueryCancel--, TRUE_);
  if (notify->hdr.code == PSN_APPLY && b->invalidApply > 0) answer = (b->invalidApply--, PSNRET_INVALID_NOCHANGEPAGE);
  if (notify->hdr.code == PSN_WIZNEXT) answer = b->wizNext;
  // The return value of a dialog procedure only says that the message was handled; the sheet reads
  // the real answer from DWLP_MSGRESULT. It is written for a plain 0 too, so an earlier veto does
  // not linger.
  SetWindowLongPtrA(page, DWLP_MSGRESULT, answer);
  return TRUE_;
}

// Gives each test three page templates, three behaviours and one log. A test sets the vetoes it
// wants, registers a script for the sheet, calls Run, and then compares the return value and the
// whole log.
class PropertySheetTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    module = RegisterModule("PropertySheetTest");
    for (const char* name : {"PAGE1", "PAGE2", "PAGE3"}) {
      AddDialogTemplate(module, name,
                        Dialog(name, 180, 100,
                               {Control("BUTTON", "&Option", 100, 10, 10, 80, 10, DWORD(WS_TABSTOP) | BS_AUTOCHECKBOX)}));
    }
    for (int i = 0; i < 3; ++i) {
      behaviour[i].name = "p" + std::to_string(i + 1);
      // All pages share one log, so it also records the order of notifications between pages. The
      // pointer stays good because both are members of the same fixture.
      behaviour[i].log = &log;
    }
  }

  // Shows a sheet with the first pages of the three and returns what PropertySheetA gives: a
  // result for a modal sheet, a window handle with PSH_MODELESS. The arrays hold three entries, so
  // pages must not be above 3.
  INT_PTR Run(DWORD flags, int pages = 2) {
    static const char* const names[] = {"PAGE1", "PAGE2", "PAGE3"};
    PROPSHEETPAGEA records[3];
    for (int i = 0; i < pages; ++i) {
      records[i].hInstance = module;
      records[i].pszTemplate = names[i];
      records[i].pfnDlgProc = PageProc;
      records[i].lParam = reinterpret_cast<LPARAM>(&behaviour[i]);
    }
    PROPSHEETHEADERA header;
    // PSH_PROPSHEETPAGE says that the pages come as an array of records in ppsp and not as handles
    // in phpage.
    header.dwFlags = PSH_PROPSHEETPAGE | flags;
    // The same text the tests give to RegisterDialogScript, so a changed caption must be changed
    // there as well.
    header.pszCaption = "Scanner";
    header.nPages = UINT(pages);
    header.ppsp = records;
    return PropertySheetA(&header);
  }

  HINSTANCE module = nullptr;
  PageBehaviour behaviour[3];
  std::vector<std::string> log;
};

HWND CurrentPage(HWND sheet) { return PropSheet_GetCurrentPageHwnd(sheet); }

}  // namespace

TEST_F(PropertySheetTest, OkAppliesEveryPageMadeAndReturnsOne) {
  // The script is registered before Run, because a modal sheet does not return until something
  // closes it.
  RegisterDialogScript("Scanner", DialogScript().Click(IDOK));
  EXPECT_EQ(Run(0), 1);
  // OK first asks the current page with PSN_KILLACTIVE and only then sends PSN_APPLY. Page 2 was
  // never selected, so it has no entries at all.
  EXPECT_EQ(log, (std::vector<std::string>{"p1 INITDIALOG", "p1 SETACTIVE", "p1 KILLACTIVE", "p1 APPLY ok"}))
      << "a page never shown is never made";
}

TEST_F(PropertySheetTest, AKillActiveVetoKeepsThePageAndTheSheetThenApplyGoesThrough) {
  behaviour[0].vetoKillActive = 1;
  HWND firstPage = nullptr;
  RegisterDialogScript("Scanner", DialogScript()
                                      .Call([&firstPage](HWND sheet) { firstPage = CurrentPage(sheet); })
                                      .Click(IDOK)
                                      .Call([&](HWND sheet) {
                                        EXPECT_TRUE(IsWindowVisible(sheet)) << "the sheet stays";
                                        EXPECT_EQ(CurrentPage(sheet), firstPage) << "so does the page";
                                      })
                                      .Click(IDOK));
  EXPECT_EQ(Run(0), 1);
  // The first OK stops at the refused PSN_KILLACTIVE and sends no PSN_APPLY. The second is
  // allowed, which gives two KILLACTIVE entries but one APPLY.
  EXPECT_EQ(log, (std::vector<std::string>{"p1 INITDIALOG", "p1 SETACTIVE", "p1 KILLACTIVE", "p1 KILLACTIVE",
                                           "p1 APPLY ok"}));
}

TEST_F(PropertySheetTest, AKillActiveVetoKeepsThePageWhenAnotherTabIsChosen) {
  behaviour[0].vetoKillActive = 1;
  HWND firstPage = nullptr;
  RegisterDialogScript("Scanner", DialogScript()
                                      .Call([&firstPage](HWND sheet) {
                                        firstPage = CurrentPage(sheet);
                                        // The page uses up its single veto here, so the same call
                                        // succeeds two lines further on.
                                        EXPECT_FALSE(PropSheet_SetCurSel(sheet, nullptr, 1));
                                        EXPECT_EQ(CurrentPage(sheet), firstPage);
                                        EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
                                        EXPECT_NE(CurrentPage(sheet), firstPage);
                                        // The page that was left is hidden but not destroyed; it
                                        // still hears PSN_RESET when the sheet is cancelled.
                                        EXPECT_FALSE(IsWindowVisible(firstPage));
                                      })
                                      .Key(VK_ESCAPE));
  EXPECT_EQ(Run(0), 0);
  // Page 2 is created only when it is first selected. On Escape just the current page is asked
  // with PSN_QUERYCANCEL, while PSN_RESET goes to both pages that were made.
  EXPECT_EQ(log, (std::vector<std::string>{"p1 INITDIALOG", "p1 SETACTIVE", "p1 KILLACTIVE", "p1 KILLACTIVE",
                                           "p2 INITDIALOG", "p2 SETACTIVE", "p2 QUERYCANCEL", "p1 RESET",
                                           "p2 RESET"}));
}

TEST_F(PropertySheetTest, AQueryCancelVetoKeepsTheSheet) {
  behaviour[0].vetoQueryCancel = 1;
  RegisterDialogScript("Scanner", DialogScript()
                                      .Click(IDCANCEL)
                                      .Call([](HWND sheet) { EXPECT_TRUE(IsWindowVisible(sheet)); })
                                      .Click(IDCANCEL));
  EXPECT_EQ(Run(0), 0);
  // The refused Cancel sends no PSN_RESET; it follows only once the second PSN_QUERYCANCEL is
  // allowed.
  EXPECT_EQ(log, (std::vector<std::string>{"p1 INITDIALOG", "p1 SETACTIVE", "p1 QUERYCANCEL", "p1 QUERYCANCEL",
                                           "p1 RESET"}));
}

// Apply starts disabled, is enabled by PropSheet_Changed, stays enabled while the page refuses,
// and is disabled again once the page accepts.
TEST_F(PropertySheetTest, ApplyIsEnabledByAChangeAndAnAppliedSheetReturnsOneOnCancel) {
  behaviour[0].invalidApply = 1;
  RegisterDialogScript("Scanner",
                       DialogScript()
                           .Call([](HWND sheet) { EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDAPPLY))); })
                           .Call([](HWND sheet) { PropSheet_Changed(sheet, CurrentPage(sheet)); })
                           .Call([](HWND sheet) { EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, IDAPPLY))); })
                           .Click(IDAPPLY)
                           .Call([](HWND sheet) {
                             EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, IDAPPLY))) << "the page refused";
                           })
                           .Click(IDAPPLY)
                           .Call([](HWND sheet) { EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDAPPLY))); })
                           .Click(IDCANCEL));
  // Cancel closes the sheet, yet the result is 1 and not 0, because changes had already been
  // applied by then.
  EXPECT_EQ(Run(0), 1);
  // Both APPLY entries lack " ok", since they came from the Apply button and not from OK.
  EXPECT_EQ(log, (std::vector<std::string>{"p1 INITDIALOG", "p1 SETACTIVE", "p1 KILLACTIVE", "p1 APPLY",
                                           "p1 KILLACTIVE", "p1 APPLY", "p1 QUERYCANCEL", "p1 RESET"}));
}

TEST_F(PropertySheetTest, WithoutApplyNowThereIsNoApplyButton) {
  RegisterDialogScript("Scanner", DialogScript()
                                      .Call([](HWND sheet) {
                                        EXPECT_EQ(GetDlgItem(sheet, IDAPPLY), nullptr);
                                        EXPECT_NE(GetDlgItem(sheet, IDOK), nullptr);
                                      })
                                      .Call([](HWND sheet) { PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0); }));
  // The script posts PSM_PRESSBUTTON, so the press is handled from the queue after the callback
  // has returned. It ends the sheet as a click on OK would, with 1.
  EXPECT_EQ(Run(PSH_NOAPPLYNOW), 1);
}

TEST_F(PropertySheetTest, AWizardGoesNextAndBackAndFinishes) {
  behaviour[1].wizNext = -1;  // page 2 refuses Next once told to
  RegisterDialogScript("Scanner",
                       DialogScript()
                           .Call([](HWND sheet) {
                             PropSheet_SetWizButtons(sheet, PSWIZB_NEXT);
                             // A wizard has Back, Next and Finish in place of OK.
                             EXPECT_EQ(GetDlgItem(sheet, IDOK), nullptr);
                           })
                           .Click(IDC_NEXT)
                           .Call([](HWND sheet) { PropSheet_SetWizButtons(sheet, PSWIZB_BACK | PSWIZB_NEXT); })
                           .Click(IDC_NEXT)
                           .Click(IDC_BACK)
                           .Click(IDC_NEXT)
                           .Call([this](HWND sheet) {
                             behaviour[1].wizNext = 0;
                             // Asking for PSWIZB_FINISH puts Finish in place of Next, which the
                             // following step checks.
                             PropSheet_SetWizButtons(sheet, PSWIZB_BACK | PSWIZB_FINISH);
                           })
                           .Call([](HWND sheet) {
                             EXPECT_TRUE(IsWindowVisible(GetDlgItem(sheet, IDC_FINISH)));
                             EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDC_NEXT)));
                           })
                           .Click(IDC_FINISH));
  EXPECT_EQ(Run(PSH_WIZARD, 2), 1);
  // The second Next is refused by page 2, so WIZNEXT is followed by no SETACTIVE. Back and Finish
  // send no KILLACTIVE here, and coming back to a page made earlier gives SETACTIVE without a
  // second INITDIALOG.
  EXPECT_EQ(log, (std::vector<std::string>{"p1 INITDIALOG", "p1 SETACTIVE", "p1 KILLACTIVE", "p1 WIZNEXT",
                                           "p2 INITDIALOG", "p2 SETACTIVE", "p2 KILLACTIVE", "p2 WIZNEXT",
                                           "p2 WIZBACK", "p1 SETACTIVE", "p1 KILLACTIVE", "p1 WIZNEXT",
                                           "p2 SETACTIVE", "p2 WIZFINISH"}));
}

TEST_F(PropertySheetTest, SheetMessages) {
  RegisterDialogScript("Scanner",
                       DialogScript()
                           .Call([](HWND sheet) {
                             // With PSH_PROPTITLE the sheet puts "Properties for " before the
                             // given text.
                             SendMessageA(sheet, PSM_SETTITLEA, PSH_PROPTITLE, reinterpret_cast<LPARAM>("M-470"));
                             EXPECT_EQ(GetWindowTextString(sheet), "Properties for M-470");
                             // OK keeps its id and only its text becomes "Close", so the click on
                             // IDOK at the end still finds it.
                             SendMessageA(sheet, PSM_CANCELTOCLOSE, 0, 0);
                             EXPECT_EQ(GetWindowTextString(GetDlgItem(sheet, IDOK)), "Close");
                             EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDCANCEL)));
                             // PageProc handles nothing but WM_INITDIALOG and WM_NOTIFY, so no
                             // page answers the query and the result is 0.
                             EXPECT_EQ(SendMessageA(sheet, PSM_QUERYSIBLINGS, 1, 2), 0);
                             EXPECT_NE(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0), 0);
                           })
                           .Click(IDOK));
  EXPECT_EQ(Run(0, 3), 1);
}

TEST_F(PropertySheetTest, PageHandlesAndBadHeaders) {
  PROPSHEETPAGEA record;
  record.hInstance = module;
  record.pszTemplate = "PAGE1";
  record.pfnDlgProc = PageProc;
  record.lParam = reinterpret_cast<LPARAM>(&behaviour[0]);
  HPROPSHEETPAGE page = CreatePropertySheetPageA(&record);
  ASSERT_NE(page, nullptr);
  PROPSHEETHEADERA header;
  // PSH_PROPSHEETPAGE is not set in this header, so the pages are taken from the handles in
  // phpage.
  header.pszCaption = "Scanner";
  header.nPages = 1;
  header.phpage = &page;
  RegisterDialogScript("Scanner", DialogScript().Click(IDOK));
  EXPECT_EQ(PropertySheetA(&header), 1);
  // The handle outlives the sheet that showed it, so it can be destroyed once here; the second try
  // must fail.
  EXPECT_TRUE(DestroyPropertySheetPage(page));
  EXPECT_FALSE(DestroyPropertySheetPage(page)) << "a destroyed page handle";
  EXPECT_EQ(PropertySheetA(&header), -1) << "a sheet of a destroyed page";
  header.nPages = 0;
  EXPECT_EQ(PropertySheetA(&header), -1);
  EXPECT_EQ(PropertySheetA(nullptr), -1);
}

// No script is needed, since a modeless sheet returns to the caller at once and the test presses
// the button itself.
TEST_F(PropertySheetTest, AModelessSheetSaysWhenItWasClosed) {
  const INT_PTR result = Run(PSH_MODELESS);
  HWND sheet = reinterpret_cast<HWND>(result);
  // Everything below uses the handle, so the test stops here if none came back.
  ASSERT_TRUE(IsWindow(sheet));
  EXPECT_NE(PropSheet_GetCurrentPageHwnd(sheet), nullptr);
  SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  // OK leaves a modeless sheet's window in being. A null current page is the sign that it was
  // closed, and the caller must then call DestroyWindow.
  EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), nullptr) << "the program destroys it now";
  EXPECT_EQ(log.back(), "p1 APPLY ok");
  DestroyWindow(sheet);
  EXPECT_FALSE(IsWindow(sheet));
}
