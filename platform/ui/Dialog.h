#pragma once
// Dialogs: templates as data, the dialog manager and the modal loop.
//
// A template says what a resource script says of a dialog: caption, style, font, and per control its
// class (a name or a system atom 0x80-0x85), text (or an image's ordinal), id, rectangle in dialog
// units, style and help id. Templates, strings and images are held per module (Resources.h); the
// dialog functions find a template by its module and name or number.
//
// Dialog units come from the template's font: a horizontal unit is a quarter of the font's average
// character width, a vertical one an eighth of its height (MapDialogRect), as Windows computes them.
//
// The modal loop (DialogBoxParamA, and every modal loop of the toolkit: property sheets, message
// boxes) reads the thread's queue until EndDialog; the owner is disabled meanwhile. Headless, a
// script (Script.h) drives it through the real input path.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace platform::ui {

// Dialog styles.
enum : DWORD {
  DS_ABSALIGN = 0x01,
  DS_SYSMODAL = 0x02,
  DS_LOCALEDIT = 0x20,
  DS_SETFONT = 0x40,
  DS_MODALFRAME = 0x80,
  DS_NOIDLEMSG = 0x100,
  DS_SETFOREGROUND = 0x200,
  DS_3DLOOK = 0x0004,
  DS_FIXEDSYS = 0x0008,
  DS_NOFAILCREATE = 0x0010,
  DS_CONTROL = 0x0400,
  DS_CENTER = 0x0800,
  DS_CENTERMOUSE = 0x1000,
  DS_CONTEXTHELP = 0x2000,
  DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS,
};

// Dialog messages and WM_GETDLGCODE answers.
enum : UINT { DM_GETDEFID = 0x0400, DM_SETDEFID = 0x0401, DM_REPOSITION = 0x0402 };
inline constexpr WORD DC_HASDEFID = 0x534B;
enum : LRESULT {
  DLGC_WANTARROWS = 0x0001,
  DLGC_WANTTAB = 0x0002,
  DLGC_WANTALLKEYS = 0x0004,
  DLGC_WANTMESSAGE = 0x0004,
  DLGC_HASSETSEL = 0x0008,
  DLGC_DEFPUSHBUTTON = 0x0010,
  DLGC_UNDEFPUSHBUTTON = 0x0020,
  DLGC_RADIOBUTTON = 0x0040,
  DLGC_WANTCHARS = 0x0080,
  DLGC_STATIC = 0x0100,
  DLGC_BUTTON = 0x2000,
};

// The standard command ids (IDOK ... are in MessageBox.h).
enum : int { IDCLOSE = 8, IDHELP = 9, IDC_STATIC = -1 };

// One control of a template.
struct DialogItem {
  std::string className;  // "BUTTON", "SysListView32", ... or empty when `atom` names the class
  ATOM atom = 0;          // 0x80-0x85, or 0
  std::string text;       // empty with `textOrdinal` for an image named by number
  WORD textOrdinal = 0;
  int id = 0;
  RECT rect;  // dialog units: left, top, right = left + cx, bottom = top + cy
  DWORD style = 0;
  DWORD exStyle = 0;
  DWORD helpId = 0;
  std::vector<BYTE> creationData;  // handed to the control in WM_CREATE's lpCreateParams
};

struct DialogTemplate {
  std::string caption;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect;  // dialog units
  std::string fontFace = "MS Sans Serif";
  int pointSize = 8;  // with DS_SETFONT; DS_FIXEDSYS and no font: the system font
  int weight = 400;
  bool italic = false;
  std::string menu;
  std::string windowClass;  // empty: the dialog class
  DWORD helpId = 0;
  std::vector<DialogItem> items;
};

// Dialogs from a template held by a module, by name or MAKEINTRESOURCEA(number).
INT_PTR DialogBoxParamA(HINSTANCE module, const char* name, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateDialogParamA(HINSTANCE module, const char* name, HWND owner, DLGPROC proc, LPARAM param);
// From a template given directly (a program that edits a template before showing it).
INT_PTR DialogBoxIndirectParamA(HINSTANCE module, const DialogTemplate& dialog, HWND owner, DLGPROC proc,
                                LPARAM param);
HWND CreateDialogIndirectParamA(HINSTANCE module, const DialogTemplate& dialog, HWND owner, DLGPROC proc,
                                LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL IsDialogMessageA(HWND dialog, MSG* msg);
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL MapDialogRect(HWND dialog, RECT* rect);
LONG GetDialogBaseUnits();  // of the system font: LOWORD horizontal, HIWORD vertical
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// Items.
BOOL SetDlgItemTextA(HWND dialog, int id, const char* text);
UINT GetDlgItemTextA(HWND dialog, int id, char* text, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

}  // namespace platform::ui
