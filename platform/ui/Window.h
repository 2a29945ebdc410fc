#pragma once
// Windows and messages in the Win32 manner.
//
// A window belongs to the thread that created it; each thread has one message queue. SendMessage to
// a window of another thread waits until its owner thread handles it (while it reads its queue) and
// meanwhile handles sends made to the waiting thread, so two threads sending to each other do not
// deadlock. PostMessage puts a message into the owner thread's queue and returns. Timers run on the
// process clock (platform/time/Clock.h), so tests move them with virtual time.
//
// Every call checks its handle: a handle of a destroyed window fails as IsWindow says (0, null or
// FALSE, last error ERROR_INVALID_WINDOW_HANDLE), never reaching freed memory.
//
// Classes: the system classes BUTTON, EDIT, STATIC, LISTBOX, SCROLLBAR and COMBOBOX also answer to
// their atoms 0x80-0x85 (as dialog templates name them); the common controls are registered at
// start-up too (InitCommonControlsEx only reports success). Class names compare without case.
//
// Geometry: screen pixels at 96 dpi. Top-level windows draw their own frame (caption, border) with
// the classic metrics below, so a window looks the same headless and on a real display.

#include <cstdint>
#include <string>

#include "platform/ui/KeyState.h"
#include "platform/ui/UiTypes.h"

namespace platform::ui {

inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_NOT_ALL_ASSIGNED = 1300;
DWORD GetLastError();
void SetLastError(DWORD error);

// Window messages.
enum : UINT {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_ENABLE = 0x000A,
  WM_SETREDRAW = 0x000B,
  WM_SETTEXT = 0x000C,
  WM_GETTEXT = 0x000D,
  WM_GETTEXTLENGTH = 0x000E,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  // WM_QUIT is 0x0012 (platform/WinTypes.h).
  WM_ERASEBKGND = 0x0014,
  WM_SYSCOLORCHANGE = 0x0015,
  WM_SHOWWINDOW = 0x0018,
  WM_ACTIVATEAPP = 0x001C,
  WM_CANCELMODE = 0x001F,
  WM_SETCURSOR = 0x0020,
  WM_MOUSEACTIVATE = 0x0021,
  WM_GETMINMAXINFO = 0x0024,
  WM_NEXTDLGCTL = 0x0028,
  WM_DRAWITEM = 0x002B,
  WM_MEASUREITEM = 0x002C,
  WM_DELETEITEM = 0x002D,
  WM_SETFONT = 0x0030,
  WM_GETFONT = 0x0031,
  WM_WINDOWPOSCHANGING = 0x0046,
  WM_WINDOWPOSCHANGED = 0x0047,
  WM_NOTIFY = 0x004E,
  WM_HELP = 0x0053,
  WM_CONTEXTMENU = 0x007B,
  WM_STYLECHANGING = 0x007C,
  WM_STYLECHANGED = 0x007D,
  WM_GETICON = 0x007F,
  WM_SETICON = 0x0080,
  WM_NCCREATE = 0x0081,
  WM_NCDESTROY = 0x0082,
  WM_NCCALCSIZE = 0x0083,
  WM_NCHITTEST = 0x0084,
  WM_NCPAINT = 0x0085,
  WM_NCACTIVATE = 0x0086,
  WM_GETDLGCODE = 0x0087,
  WM_NCMOUSEMOVE = 0x00A0,
  WM_NCLBUTTONDOWN = 0x00A1,
  WM_NCLBUTTONUP = 0x00A2,
  WM_NCLBUTTONDBLCLK = 0x00A3,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCHAR = 0x0106,
  WM_INITDIALOG = 0x0110,
  WM_COMMAND = 0x0111,
  WM_SYSCOMMAND = 0x0112,
  // WM_TIMER is 0x0113 (platform/WinTypes.h).
  WM_HSCROLL = 0x0114,
  WM_VSCROLL = 0x0115,
  WM_INITMENU = 0x0116,
  WM_INITMENUPOPUP = 0x0117,
  WM_MENUSELECT = 0x011F,
  WM_ENTERIDLE = 0x0121,
  WM_CHANGEUISTATE = 0x0127,
  WM_UPDATEUISTATE = 0x0128,
  WM_QUERYUISTATE = 0x0129,
  WM_CTLCOLORMSGBOX = 0x0132,
  WM_CTLCOLOREDIT = 0x0133,
  WM_CTLCOLORLISTBOX = 0x0134,
  WM_CTLCOLORBTN = 0x0135,
  WM_CTLCOLORDLG = 0x0136,
  WM_CTLCOLORSCROLLBAR = 0x0137,
  WM_CTLCOLORSTATIC = 0x0138,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,
  WM_PARENTNOTIFY = 0x0210,
  WM_ENTERMENULOOP = 0x0211,
  WM_EXITMENULOOP = 0x0212,
  WM_CAPTURECHANGED = 0x0215,
  WM_MOVING = 0x0216,
  WM_DEVICECHANGE = 0x0219,
  WM_ENTERSIZEMOVE = 0x0231,
  WM_EXITSIZEMOVE = 0x0232,
  WM_MOUSEHOVER = 0x02A1,
  WM_MOUSELEAVE = 0x02A3,
  WM_ENDSESSION = 0x0016,
  WM_QUERYENDSESSION = 0x0011,
};

// Window styles.
enum : DWORD {
  WS_OVERLAPPED = 0x00000000,
  WS_POPUP = 0x80000000,
  WS_CHILD = 0x40000000,
  WS_MINIMIZE = 0x20000000,
  WS_VISIBLE = 0x10000000,
  WS_DISABLED = 0x08000000,
  WS_CLIPSIBLINGS = 0x04000000,
  WS_CLIPCHILDREN = 0x02000000,
  WS_MAXIMIZE = 0x01000000,
  WS_CAPTION = 0x00C00000,
  WS_BORDER = 0x00800000,
  WS_DLGFRAME = 0x00400000,
  WS_VSCROLL = 0x00200000,
  WS_HSCROLL = 0x00100000,
  WS_SYSMENU = 0x00080000,
  WS_THICKFRAME = 0x00040000,
  WS_GROUP = 0x00020000,
  WS_TABSTOP = 0x00010000,
  WS_MINIMIZEBOX = 0x00020000,
  WS_MAXIMIZEBOX = 0x00010000,
  WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
  WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU,
};
enum : DWORD {
  WS_EX_DLGMODALFRAME = 0x00000001,
  WS_EX_NOPARENTNOTIFY = 0x00000004,
  WS_EX_TOPMOST = 0x00000008,
  WS_EX_TRANSPARENT = 0x00000020,
  WS_EX_TOOLWINDOW = 0x00000080,
  WS_EX_WINDOWEDGE = 0x00000100,
  WS_EX_CLIENTEDGE = 0x00000200,
  WS_EX_CONTEXTHELP = 0x00000400,
  WS_EX_STATICEDGE = 0x00020000,
  WS_EX_APPWINDOW = 0x00040000,
  WS_EX_CONTROLPARENT = 0x00010000,
};

// Class styles.
enum : UINT {
  CS_VREDRAW = 0x0001,
  CS_HREDRAW = 0x0002,
  CS_DBLCLKS = 0x0008,
  CS_OWNDC = 0x0020,
  CS_CLASSDC = 0x0040,
  CS_PARENTDC = 0x0080,
  CS_NOCLOSE = 0x0200,
  CS_SAVEBITS = 0x0800,
  CS_GLOBALCLASS = 0x4000,
};

// The atoms of the system classes.
enum : ATOM {
  kAtomButton = 0x80,
  kAtomEdit = 0x81,
  kAtomStatic = 0x82,
  kAtomListBox = 0x83,
  kAtomScrollBar = 0x84,
  kAtomComboBox = 0x85,
};

// Get/SetWindowLongPtr and Get/SetClassLongPtr indexes; non-negative indexes address the extra bytes.
enum : int {
  GWLP_WNDPROC = -4,
  GWLP_HINSTANCE = -6,
  GWLP_HWNDPARENT = -8,
  GWLP_ID = -12,
  GWL_STYLE = -16,
  GWL_EXSTYLE = -20,
  GWLP_USERDATA = -21,
  DWLP_MSGRESULT = 0,  // dialogs: the result of the message the dialog procedure handled
  DWLP_DLGPROC = 8,
  DWLP_USER = 16,
  GCLP_HBRBACKGROUND = -10,
  GCLP_HCURSOR = -12,
  GCLP_HICON = -14,
  GCLP_WNDPROC = -24,
  GCL_CBWNDEXTRA = -18,
  GCL_CBCLSEXTRA = -20,
  GCL_STYLE = -26,
};

// ShowWindow.
enum : int {
  SW_HIDE = 0,
  SW_SHOWNORMAL = 1,
  SW_SHOWMINIMIZED = 2,
  SW_SHOWMAXIMIZED = 3,
  SW_SHOWNOACTIVATE = 4,
  SW_SHOW = 5,
  SW_MINIMIZE = 6,
  SW_SHOWNA = 8,
  SW_RESTORE = 9,
};

// SetWindowPos.
enum : UINT {
  SWP_NOSIZE = 0x0001,
  SWP_NOMOVE = 0x0002,
  SWP_NOZORDER = 0x0004,
  SWP_NOREDRAW = 0x0008,
  SWP_NOACTIVATE = 0x0010,
  SWP_FRAMECHANGED = 0x0020,
  SWP_SHOWWINDOW = 0x0040,
  SWP_HIDEWINDOW = 0x0080,
  SWP_NOOWNERZORDER = 0x0200,
};
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(-3);
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(0xFFFF);

// GetWindow and GetAncestor.
enum : UINT { GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4, GW_CHILD = 5 };
enum : UINT { GA_PARENT = 1, GA_ROOT = 2, GA_ROOTOWNER = 3 };

// WM_NCHITTEST results.
enum : int {
  HTERROR = -2,
  HTTRANSPARENT = -1,
  HTNOWHERE = 0,
  HTCLIENT = 1,
  HTCAPTION = 2,
  HTSYSMENU = 3,
  HTHSCROLL = 6,
  HTVSCROLL = 7,
  HTLEFT = 10,
  HTRIGHT = 11,
  HTTOP = 12,
  HTTOPLEFT = 13,
  HTTOPRIGHT = 14,
  HTBOTTOM = 15,
  HTBOTTOMLEFT = 16,
  HTBOTTOMRIGHT = 17,
  HTBORDER = 18,
  HTCLOSE = 20,
};

// Mouse message key flags (wParam).
enum : WPARAM { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10 };
inline constexpr int WHEEL_DELTA = 120;

// WM_ACTIVATE, WM_MOUSEACTIVATE, WM_SIZE, WM_SYSCOMMAND.
enum : WORD { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
enum : int { MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3, MA_NOACTIVATEANDEAT = 4 };
enum : WPARAM { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : WPARAM { SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120 };

// Scroll bars (WM_HSCROLL/WM_VSCROLL codes and SetScrollInfo).
enum : WORD {
  SB_LINEUP = 0,
  SB_LINELEFT = 0,
  SB_LINEDOWN = 1,
  SB_LINERIGHT = 1,
  SB_PAGEUP = 2,
  SB_PAGELEFT = 2,
  SB_PAGEDOWN = 3,
  SB_PAGERIGHT = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_LEFT = 6,
  SB_BOTTOM = 7,
  SB_RIGHT = 7,
  SB_ENDSCROLL = 8,
};
enum : int { SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3 };
enum : UINT { SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10,
              SIF_ALL = 0x17 };
struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};
// SB_CTL addresses a scroll bar control (its class does the work). SB_HORZ and SB_VERT keep a
// window's own range, page and position; the controls with WS_HSCROLL/WS_VSCROLL draw their bars
// inside their client area, so the frame has none.
int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw);  // the new position
BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info);
int SetScrollPos(HWND window, int bar, int pos, BOOL redraw);  // the previous position
int GetScrollPos(HWND window, int bar);
BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND window, int bar, int* min, int* max);
BOOL ShowScrollBar(HWND window, int bar, BOOL show);
BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows);

// Owner-draw (WM_DRAWITEM) control types, actions and states.
enum : UINT { ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5, ODT_LISTVIEW = 102 };
enum : UINT { ODA_DRAWENTIRE = 0x1, ODA_SELECT = 0x2, ODA_FOCUS = 0x4 };
enum : UINT { ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8, ODS_FOCUS = 0x10,
              ODS_DEFAULT = 0x20, ODS_NOACCEL = 0x100, ODS_NOFOCUSRECT = 0x200 };

// PeekMessage, RedrawWindow, MsgWaitForMultipleObjects-like waits.
enum : UINT { PM_NOREMOVE = 0x0, PM_REMOVE = 0x1, PM_NOYIELD = 0x2 };
enum : UINT {
  RDW_INVALIDATE = 0x1,
  RDW_INTERNALPAINT = 0x2,
  RDW_ERASE = 0x4,
  RDW_VALIDATE = 0x8,
  RDW_ALLCHILDREN = 0x80,
  RDW_UPDATENOW = 0x100,
  RDW_ERASENOW = 0x200,
  RDW_FRAME = 0x400,
};

// System metrics at 96 dpi, classic look.
enum : int {
  SM_CXSCREEN = 0,
  SM_CYSCREEN = 1,
  SM_CXVSCROLL = 2,
  SM_CYHSCROLL = 3,
  SM_CYCAPTION = 4,
  SM_CXBORDER = 5,
  SM_CYBORDER = 6,
  SM_CXDLGFRAME = 7,
  SM_CXFIXEDFRAME = 7,
  SM_CYDLGFRAME = 8,
  SM_CYFIXEDFRAME = 8,
  SM_CYVTHUMB = 9,
  SM_CXHTHUMB = 10,
  SM_CXICON = 11,
  SM_CYICON = 12,
  SM_CXCURSOR = 13,
  SM_CYCURSOR = 14,
  SM_CYMENU = 15,
  SM_CXFULLSCREEN = 16,
  SM_CYFULLSCREEN = 17,
  SM_CYVSCROLL = 20,
  SM_CXHSCROLL = 21,
  SM_CXMIN = 28,
  SM_CYMIN = 29,
  SM_CXSIZE = 30,
  SM_CYSIZE = 31,
  SM_CXFRAME = 32,
  SM_CXSIZEFRAME = 32,
  SM_CYFRAME = 33,
  SM_CYSIZEFRAME = 33,
  SM_CXDOUBLECLK = 36,
  SM_CYDOUBLECLK = 37,
  SM_CXEDGE = 45,
  SM_CYEDGE = 46,
  SM_CXSMICON = 49,
  SM_CYSMICON = 50,
  SM_CYSMCAPTION = 51,
  SM_CXMAXIMIZED = 61,
  SM_CYMAXIMIZED = 62,
  SM_CXDRAG = 68,
  SM_CYDRAG = 69,
  SM_CXFOCUSBORDER = 83,
  SM_CYFOCUSBORDER = 84,
  SM_XVIRTUALSCREEN = 76,
  SM_YVIRTUALSCREEN = 77,
  SM_CXVIRTUALSCREEN = 78,
  SM_CYVIRTUALSCREEN = 79,
  SM_CMONITORS = 80,
};
int GetSystemMetrics(int index);
// SystemParametersInfoA: only SPI_GETWORKAREA (a RECT) is answered.
inline constexpr UINT SPI_GETWORKAREA = 0x0030;
BOOL SystemParametersInfoA(UINT action, UINT param, void* out, UINT winIni);
inline constexpr UINT GetDoubleClickTime() { return 500; }

// Cursors. The standard ones are built in; LoadCursorA with a module finds the module's resources.
extern const char* const IDC_ARROW;
extern const char* const IDC_IBEAM;
extern const char* const IDC_WAIT;
extern const char* const IDC_CROSS;
extern const char* const IDC_SIZENWSE;
extern const char* const IDC_SIZENESW;
extern const char* const IDC_SIZEWE;
extern const char* const IDC_SIZENS;
extern const char* const IDC_SIZEALL;
extern const char* const IDC_NO;
extern const char* const IDC_HAND;
extern const char* const IDI_APPLICATION;
extern const char* const IDI_WARNING;
extern const char* const IDI_ERROR;
extern const char* const IDI_INFORMATION;
extern const char* const IDI_QUESTION;
HCURSOR LoadCursorA(HINSTANCE module, const char* name);
HICON LoadIconA(HINSTANCE module, const char* name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
int ShowCursor(BOOL show);

// Classes.
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL UnregisterClassA(const char* name, HINSTANCE module);
BOOL GetClassInfoExA(HINSTANCE module, const char* name, WNDCLASSEXA* wc);
int GetClassNameA(HWND window, char* name, int size);

// Windows.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* text, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE module, void* param);
inline constexpr int CW_USEDEFAULT = int(0x80000000);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);  // the previous value
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
uintptr_t GetClassLongPtrA(HWND window, int index);
uintptr_t SetClassLongPtrA(HWND window, int index, LONG_PTR value);
int GetWindowTextA(HWND window, char* text, int size);
int GetWindowTextLengthA(HWND window);
BOOL SetWindowTextA(HWND window, const char* text);
std::string GetWindowTextString(HWND window);  // the whole text, for code of our own
BOOL SetPropA(HWND window, const char* name, void* data);
void* GetPropA(HWND window, const char* name);
void* RemovePropA(HWND window, const char* name);
// The help topic of a window: a dialog gives each control its template item's, and F1 hands the
// focus window's to WM_HELP in HELPINFO::dwContextId. 0: none.
BOOL SetWindowContextHelpId(HWND window, DWORD id);
DWORD GetWindowContextHelpId(HWND window);

// The tree.
HWND GetParent(HWND window);  // the parent of a child, the owner of a top-level window
HWND SetParent(HWND window, HWND parent);
HWND GetAncestor(HWND window, UINT flags);
HWND GetWindow(HWND window, UINT relation);
HWND GetTopWindow(HWND window);
BOOL IsChild(HWND parent, HWND window);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);  // all descendants, depth first
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);                    // top-level windows
HWND FindWindowA(const char* className, const char* title);
HWND GetDesktopWindow();
DWORD GetWindowThreadProcessId(HWND window, DWORD* process);

// State.
BOOL ShowWindow(HWND window, int command);  // was it visible before
BOOL IsWindowVisible(HWND window);          // it and all its ancestors
BOOL EnableWindow(HWND window, BOOL enable);  // was it disabled before
BOOL IsWindowEnabled(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
HWND SetFocus(HWND window);  // the previous focus of this thread
HWND GetFocus();             // this thread's
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
inline BOOL _TrackMouseEvent(TRACKMOUSEEVENT* track) { return TrackMouseEvent(track); }
enum : DWORD { TME_HOVER = 0x1, TME_LEAVE = 0x2, TME_CANCEL = 0x80000000 };

// Geometry.
BOOL GetWindowRect(HWND window, RECT* rect);  // screen coordinates
BOOL GetClientRect(HWND window, RECT* rect);  // (0, 0, width, height) of the client area
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);  // a RECT is two points
HWND WindowFromPoint(POINT point);
HWND ChildWindowFromPoint(HWND parent, POINT point);  // client coordinates of parent
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL BringWindowToTop(HWND window);

// Rectangles.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL CopyRect(RECT* out, const RECT* in);

// Painting. WM_PAINT is generated when a thread's queue is empty and one of its windows has an
// invalid region; BeginPaint validates it. GetDC draws on the client area at once.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);  // null window: every window of the thread
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC GetDC(HWND window);        // null window: the screen
HDC GetWindowDC(HWND window);  // the whole window, frame included
int ReleaseDC(HWND window, HDC dc);
BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip);

// Messages.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
enum : UINT { SMTO_NORMAL = 0x0, SMTO_BLOCK = 0x1, SMTO_ABORTIFHUNG = 0x2 };
LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            uintptr_t* result);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);  // null window: the thread's queue
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// -1 on error, 0 for WM_QUIT, else nonzero. Waits (on the process clock) for a message, a due timer,
// a paint or a send from another thread.
BOOL GetMessageA(MSG* msg, HWND window, UINT first, UINT last);
BOOL PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL WaitMessage();
// Waits up to `ms` (kInfinite for ever, platform/time/Clock.h) for input to this thread's queue.
// True when a message is there.
bool WaitForQueue(int64_t ms);
BOOL InSendMessage();
BOOL ReplyMessage(LRESULT result);
DWORD GetMessageTime();
LPARAM GetMessageExtraInfo();
DWORD GetQueueStatus(UINT flags);
DWORD GetCurrentThreadId();
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
UINT RegisterWindowMessageA(const char* name);  // 0xC000-0xFFFF, the same number for the same name
SHORT GetKeyState(int vk);                      // as of the message being handled
BOOL MessageBeep(UINT type);
BOOL FlashWindow(HWND window, BOOL invert);

// Timers: WM_TIMER is generated when a thread's queue has no posted message, in due order; a timer
// that fell behind fires once, not once per missed period. A TIMERPROC is called instead of
// posting to the window's procedure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// Menus: the system menu of a top-level window, as far as the programs change it.
HMENU GetSystemMenu(HWND window, BOOL revert);
enum : UINT { MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400, MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_ENABLED = 0x0,
              MF_STRING = 0x0, MF_SEPARATOR = 0x800 };
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* text);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
BOOL DrawMenuBar(HWND window);

// Accelerators.
struct ACCEL {
  BYTE fVirt = 0;  // FVIRTKEY | FSHIFT | FCONTROL | FALT
  WORD key = 0;
  WORD cmd = 0;
};
enum : BYTE { FVIRTKEY = 0x1, FSHIFT = 0x4, FCONTROL = 0x8, FALT = 0x10 };
struct AccelObject;
using HACCEL = AccelObject*;
HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int TranslateAcceleratorA(HWND window, HACCEL table, MSG* msg);

// Common controls: all are registered at start-up; this only says so.
struct INITCOMMONCONTROLSEX {
  DWORD dwSize = sizeof(INITCOMMONCONTROLSEX);
  DWORD dwICC = 0;
};
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
void InitCommonControls();

}  // namespace platform::ui
