#pragma once
// Property sheets and wizards: pages made from dialog templates in a dialog with a tab control and
// OK, Cancel, Apply (and Help), or Back, Next, Finish and Cancel in wizard mode. Pages hear of what
// happens through WM_NOTIFY with a PSHNOTIFY (PSN_*) and answer through DWLP_MSGRESULT: a page that
// answers PSN_KILLACTIVE with TRUE keeps itself and the sheet; PSN_APPLY with PSNRET_INVALID keeps
// the sheet; PSN_QUERYCANCEL with TRUE keeps the sheet.
//
// PropertySheetA returns 1 after OK or an Apply, 0 when cancelled, -1 on failure; a modeless sheet
// (PSH_MODELESS) returns its window, and PSM_GETCURRENTPAGEHWND answers null once it was closed.

#include <cstdint>

#include "platform/ui/Dialog.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

namespace platform::ui {

struct PROPSHEETPAGEA;
using LPFNPSPCALLBACKA = UINT (*)(HWND, UINT, PROPSHEETPAGEA*);
using PFNPROPSHEETCALLBACK = int (*)(HWND, UINT, LPARAM);

enum : DWORD {
  PSP_DEFAULT = 0x0,
  PSP_DLGINDIRECT = 0x1,
  PSP_USEHICON = 0x2,
  PSP_USEICONID = 0x4,
  PSP_USETITLE = 0x8,
  PSP_HASHELP = 0x20,
  PSP_USEREFPARENT = 0x40,
  PSP_USECALLBACK = 0x80,
};
enum : UINT { PSPCB_ADDREF = 0, PSPCB_RELEASE = 1, PSPCB_CREATE = 2 };

struct PROPSHEETPAGEA {
  DWORD dwSize = sizeof(PROPSHEETPAGEA);
  DWORD dwFlags = PSP_DEFAULT;
  HINSTANCE hInstance = nullptr;
  const char* pszTemplate = nullptr;          // a name or MAKEINTRESOURCEA(number) in hInstance
  const DialogTemplate* pResource = nullptr;  // with PSP_DLGINDIRECT
  HICON hIcon = nullptr;
  const char* pszTitle = nullptr;  // with PSP_USETITLE
  DLGPROC pfnDlgProc = nullptr;
  LPARAM lParam = 0;
  LPFNPSPCALLBACKA pfnCallback = nullptr;  // with PSP_USECALLBACK
  UINT* pcRefParent = nullptr;
};

enum : DWORD {
  PSH_DEFAULT = 0x0,
  PSH_PROPTITLE = 0x1,
  PSH_USEHICON = 0x2,
  PSH_PROPSHEETPAGE = 0x8,
  PSH_WIZARDHASFINISH = 0x10,
  PSH_WIZARD = 0x20,
  PSH_USEPSTARTPAGE = 0x40,
  PSH_NOAPPLYNOW = 0x80,
  PSH_USECALLBACK = 0x100,
  PSH_HASHELP = 0x200,
  PSH_MODELESS = 0x400,
};
enum : UINT { PSCB_INITIALIZED = 1, PSCB_PRECREATE = 2 };

struct PROPSHEETHEADERA {
  DWORD dwSize = sizeof(PROPSHEETHEADERA);
  DWORD dwFlags = PSH_DEFAULT;
  HWND hwndParent = nullptr;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  const char* pszCaption = nullptr;
  UINT nPages = 0;
  UINT nStartPage = 0;
  const char* pStartPage = nullptr;     // with PSH_USEPSTARTPAGE: the title of the first page
  const PROPSHEETPAGEA* ppsp = nullptr;  // with PSH_PROPSHEETPAGE
  HPROPSHEETPAGE* phpage = nullptr;      // otherwise
  PFNPROPSHEETCALLBACK pfnCallback = nullptr;  // with PSH_USECALLBACK
};

// Notifications (WM_NOTIFY to the page, NMHDR.code) and their answers.
enum : UINT {
  PSN_SETACTIVE = UINT(-200),
  PSN_KILLACTIVE = UINT(-201),
  PSN_APPLY = UINT(-202),
  PSN_RESET = UINT(-203),
  PSN_HELP = UINT(-205),
  PSN_WIZBACK = UINT(-206),
  PSN_WIZNEXT = UINT(-207),
  PSN_WIZFINISH = UINT(-208),
  PSN_QUERYCANCEL = UINT(-209),
};
enum : LRESULT { PSNRET_NOERROR = 0, PSNRET_INVALID = 1, PSNRET_INVALID_NOCHANGEPAGE = 2 };
struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam = 0;  // PSN_APPLY: TRUE when OK was pressed
};

// Messages to the sheet.
enum : UINT {
  PSM_SETCURSEL = 0x0465,
  PSM_REMOVEPAGE = 0x0466,
  PSM_ADDPAGE = 0x0467,
  PSM_CHANGED = 0x0468,
  PSM_CANCELTOCLOSE = 0x046B,
  PSM_QUERYSIBLINGS = 0x046C,
  PSM_UNCHANGED = 0x046D,
  PSM_APPLY = 0x046E,
  PSM_SETTITLEA = 0x046F,
  PSM_SETTITLE = PSM_SETTITLEA,
  PSM_SETWIZBUTTONS = 0x0470,
  PSM_PRESSBUTTON = 0x0471,
  PSM_SETFINISHTEXTA = 0x0473,
  PSM_SETFINISHTEXT = PSM_SETFINISHTEXTA,
  PSM_GETTABCONTROL = 0x0474,
  PSM_ISDIALOGMESSAGE = 0x0475,
  PSM_GETCURRENTPAGEHWND = 0x0476,
};
enum : DWORD { PSWIZB_BACK = 0x1, PSWIZB_NEXT = 0x2, PSWIZB_FINISH = 0x4, PSWIZB_DISABLEDFINISH = 0x8 };
enum : int { PSBTN_BACK = 0, PSBTN_NEXT = 1, PSBTN_FINISH = 2, PSBTN_OK = 3, PSBTN_APPLYNOW = 4, PSBTN_CANCEL = 5,
             PSBTN_HELP = 6 };

// The sheet's own controls.
enum : int { IDC_PSTAB = 0x3020, IDAPPLY = 0x3021, IDC_BACK = 0x3023, IDC_NEXT = 0x3024, IDC_FINISH = 0x3025 };

HPROPSHEETPAGE CreatePropertySheetPageA(const PROPSHEETPAGEA* page);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
INT_PTR PropertySheetA(const PROPSHEETHEADERA* header);

// PropSheet_* helpers as the Windows macros.
inline BOOL PropSheet_SetCurSel(HWND sheet, HPROPSHEETPAGE page, int index) {
  return BOOL(SendMessageA(sheet, PSM_SETCURSEL, WPARAM(index), reinterpret_cast<LPARAM>(page)));
}
inline void PropSheet_Changed(HWND sheet, HWND page) {
  SendMessageA(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}
inline void PropSheet_UnChanged(HWND sheet, HWND page) {
  SendMessageA(sheet, PSM_UNCHANGED, reinterpret_cast<WPARAM>(page), 0);
}
inline void PropSheet_SetWizButtons(HWND sheet, DWORD flags) { PostMessageA(sheet, PSM_SETWIZBUTTONS, 0, flags); }
inline HWND PropSheet_GetCurrentPageHwnd(HWND sheet) {
  return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

}  // namespace platform::ui
