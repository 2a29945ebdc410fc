/*
 * Builds a dialog template in memory, fills its controls with fixed contents when the dialog
 * starts, and records what the user entered when OK closes it. A caller passes Template and Proc
 * to a dialog function; Proc runs Fill on WM_INITDIALOG and writes to g_result on OK. The result
 * is a global, so it can still be read after the window is gone, until the next dialog with this
 * procedure starts and clears it.
 */
#pragma once
// The sample dialog with every control, as a resource script would describe it: button styles,
// statics, an edit, a combo box, a list box, a scroll bar, a trackbar, an up-down with its buddy,
// a progress bar, a tab control, a list view and group boxes. Its procedure fills the lists and
// keeps, when OK ends it, the name typed and whether "Duplex" was checked.

#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/ListBox.h"
#include "platform/ui/controls/ListView.h"
#include "platform/ui/controls/Progress.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/controls/TabControl.h"
#include "platform/ui/controls/Trackbar.h"
#include "platform/ui/controls/UpDown.h"

namespace sample {

using namespace platform;
using namespace platform::ui;

inline constexpr const char* kCaption = "Sample dialog";
// The ids of each radio pair must stay next to each other, as CheckRadioButton works on a range
// from first to last id.
enum : int {
  kNameEdit = 101,
  kDuplexCheck = 102,
  kAutoCheck = 103,
  kThreeState = 104,
  kRadioA = 105,
  kRadioB = 106,
  kAutoRadioA = 107,
  kAutoRadioB = 108,
  kCombo = 109,
  kList = 110,
  kScroll = 111,
  kTrack = 112,
  kCopiesEdit = 113,
  kSpin = 114,
  kProgress = 115,
  kTabs = 116,
  kListView = 117,
};

// What OK kept.
struct Result {
  std::string name;
  bool duplex = false;
};
// One object for the whole program, even when several sources include this header. After Cancel it
// holds the defaults set at WM_INITDIALOG.
inline Result g_result;

// Takes position and size as a resource script gives them and stores edges: 7, 9, 30, 8 becomes
// the rectangle 7, 9, 37, 17.
inline DialogItem Item(const char* cls, const char* text, int id, int x, int y, int cx, int cy, DWORD style,
                       DWORD exStyle = 0) {
  DialogItem item;
  item.className = cls;
  item.text = text;
  item.id = id;
  item.rect = {x, y, x + cx, y + cy};
  // The child and visible bits are added here, so the rows in Template list only what is special
  // to each control.
  item.style = style | DWORD(WS_CHILD | WS_VISIBLE);
  item.exStyle = exStyle;
  return item;
}

// The order of the items matters. It sets the tab order, a label's mnemonic goes to the control
// after it, and UDS_AUTOBUDDY takes the control just before the up-down, so kCopiesEdit must stay
// right in front of kSpin. Each WS_GROUP starts a new group, which keeps the two radio pairs
// apart.
inline DialogTemplate Template() {
  DialogTemplate d;
  d.caption = kCaption;
  d.style = DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_CENTER | DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU);
  d.rect = {0, 0, 330, 222};
  const DWORD tab = WS_TABSTOP;
  d.items = {
      Item("STATIC", "&Name:", IDC_STATIC, 7, 9, 30, 8, SS_LEFT),
      Item("EDIT", "", kNameEdit, 40, 7, 110, 12, tab | DWORD(WS_BORDER) | ES_AUTOHSCROLL),
      Item("BUTTON", "&Duplex", kDuplexCheck, 14, 36, 60, 10, tab | BS_AUTOCHECKBOX),
      Item("BUTTON", "Deskew", kAutoCheck, 80, 36, 60, 10, tab | BS_CHECKBOX),
      Item("BUTTON", "Blank skip", kThreeState, 14, 49, 60, 10, tab | BS_AUTO3STATE),
      Item("BUTTON", "Gray", kRadioA, 14, 62, 50, 10, tab | DWORD(WS_GROUP) | BS_RADIOBUTTON),
      Item("BUTTON", "Colour", kRadioB, 80, 62, 50, 10, BS_RADIOBUTTON),
      Item("BUTTON", "Front", kAutoRadioA, 14, 75, 50, 10, tab | DWORD(WS_GROUP) | BS_AUTORADIOBUTTON),
      Item("BUTTON", "Back", kAutoRadioB, 80, 75, 50, 10, BS_AUTORADIOBUTTON),
      Item("BUTTON", "Options", IDC_STATIC, 7, 24, 143, 76, BS_GROUPBOX),
      Item("COMBOBOX", "", kCombo, 7, 106, 143, 60, tab | DWORD(WS_GROUP | WS_VSCROLL) | CBS_DROPDOWNLIST),
      Item("LISTBOX", "", kList, 7, 124, 70, 40, tab | DWORD(WS_BORDER | WS_VSCROLL) | LBS_NOTIFY),
      Item("SCROLLBAR", "", kScroll, 80, 124, 70, 10, SBS_HORZ),
      Item(TRACKBAR_CLASSA, "", kTrack, 80, 138, 70, 18, tab | TBS_AUTOTICKS),
      Item("EDIT", "1", kCopiesEdit, 80, 158, 40, 12, tab | DWORD(WS_BORDER) | ES_NUMBER),
      Item(UPDOWN_CLASSA, "", kSpin, 120, 158, 10, 12, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY),
      Item(PROGRESS_CLASSA, "", kProgress, 7, 176, 143, 10, 0),
      Item(WC_TABCONTROLA, "", kTabs, 157, 7, 166, 80, tab),
      Item(WC_LISTVIEWA, "", kListView, 157, 94, 166, 92, tab | DWORD(WS_BORDER) | LVS_REPORT),
      Item("STATIC", "A static text, etched below:", IDC_STATIC, 7, 190, 143, 8, SS_LEFT),
      Item("BUTTON", "OK", IDOK, 217, 201, 50, 14, tab | DWORD(WS_GROUP) | BS_DEFPUSHBUTTON),
      Item("BUTTON", "Cancel", IDCANCEL, 273, 201, 50, 14, tab),
  };
  return d;
}

// Gives the controls fixed contents. The picture and the indexes that tests compare depend on
// these values and their order.
inline void Fill(HWND d) {
  for (const char* s : {"A4", "Letter", "Legal", "A5"}) SendDlgItemMessageA(d, kCombo, CB_ADDSTRING, 0, LPARAM(s));
  // Indexes start at 0, so this selects "Letter".
  SendDlgItemMessageA(d, kCombo, CB_SETCURSEL, 1, 0);
  for (const char* s : {"100 dpi", "200 dpi", "300 dpi", "400 dpi", "600 dpi"}) {
    SendDlgItemMessageA(d, kList, LB_ADDSTRING, 0, LPARAM(s));
  }
  // Selects "300 dpi".
  SendDlgItemMessageA(d, kList, LB_SETCURSEL, 2, 0);
  SCROLLINFO info;
  // Only the fields named in the mask are taken from the structure.
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = 100;
  // With a page of 20 in the range 0 to 100, the highest position a scroll bar allows is 100 - 20
  // + 1 = 81, so 30 fits.
  info.nPage = 20;
  info.nPos = 30;
  SendDlgItemMessageA(d, kScroll, SBM_SETSCROLLINFO, TRUE_, LPARAM(&info));
  SendDlgItemMessageA(d, kTrack, TBM_SETRANGE, TRUE_, MAKELPARAM(0, 10));
  SendDlgItemMessageA(d, kTrack, TBM_SETPOS, TRUE_, 4);
  // The 32-bit form takes the lowest value in wParam and the highest in lParam, not both packed in
  // one.
  SendDlgItemMessageA(d, kSpin, UDM_SETRANGE32, 1, 99);
  SendDlgItemMessageA(d, kProgress, PBM_SETPOS, 60, 0);
  const char* tabs[] = {"General", "Paper", "Advanced"};
  for (int i = 0; i < 3; ++i) {
    TCITEMA item;
    item.mask = TCIF_TEXT;
    // The field is not const because the same structure also serves to read text back; inserting
    // only reads it.
    item.pszText = const_cast<char*>(tabs[i]);
    SendDlgItemMessageA(d, kTabs, TCM_INSERTITEMA, WPARAM(i), LPARAM(&item));
  }
  const char* columns[] = {"Page", "Size"};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNA column;
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 100;
    column.pszText = const_cast<char*>(columns[i]);
    SendDlgItemMessageA(d, kListView, LVM_INSERTCOLUMNA, WPARAM(i), LPARAM(&column));
  }
  const char* rows[][2] = {{"1", "A4"}, {"2", "Letter"}, {"3", "A5"}};
  for (int r = 0; r < 3; ++r) {
    LVITEMA item;
    item.mask = LVIF_TEXT;
    item.iItem = r;
    item.pszText = const_cast<char*>(rows[r][0]);
    SendDlgItemMessageA(d, kListView, LVM_INSERTITEMA, 0, LPARAM(&item));
    // The insert sets only the first column. The second is subitem 1 and needs its own message
    // once the row exists.
    item.iSubItem = 1;
    item.pszText = const_cast<char*>(rows[r][1]);
    SendDlgItemMessageA(d, kListView, LVM_SETITEMTEXTA, WPARAM(r), LPARAM(&item));
  }
  // Checks the last argument's button and clears the others in the range, here leaving "Colour"
  // checked.
  CheckRadioButton(d, kRadioA, kRadioB, kRadioB);
  CheckRadioButton(d, kAutoRadioA, kAutoRadioB, kAutoRadioA);
}

// Handles the start and the two ways to end; any other message gets FALSE, which leaves it to the
// default handling.
inline INT_PTR Proc(HWND d, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // Cleared first, so a result from an earlier dialog cannot be taken for this one's.
    g_result = Result();
    Fill(d);
    return TRUE_;
  }
  // Enter and Escape arrive here too, as the commands IDOK and IDCANCEL.
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    if (LOWORD(wParam) == IDOK) {
      // The controls are read before EndDialog, while they still exist.
      g_result.name = GetWindowTextString(GetDlgItem(d, kNameEdit));
      g_result.duplex = IsDlgButtonChecked(d, kDuplexCheck) == BST_CHECKED;
    }
    // The command id becomes the return value of the modal call.
    EndDialog(d, LOWORD(wParam));
    return TRUE_;
  }
  return FALSE_;
}

}  // namespace sample
