// Property sheets and wizards: a toolkit dialog holding a tab control (or, in a wizard, nothing but
// the pages) and its buttons; each page a DS_CONTROL child dialog made when first shown.

#include "platform/ui/PropertySheet.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/controls/TabControl.h"
#include "platform/ui/dialog/DialogState.h"
#include "platform/ui/dialog/ToolkitDialogs.h"

namespace platform::ui {

// What a page handle points to: a heap copy of the caller's record, alive until
// DestroyPropertySheetPage. A sheet copies the record again, so it does not read the handle's
// object after it has been set up, except to match a handle in PSM_SETCURSEL.
struct PropSheetPageObject {
  PROPSHEETPAGEA record;
};

namespace {

constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kEtchedId = 0x3026;

// Guards the set, not the records its handles point to.
std::mutex g_pagesLock;
std::set<HPROPSHEETPAGE> g_pages;  // the live page handles

// Looks the pointer up without following it, so a handle already destroyed can be tested.
bool IsPageHandle(HPROPSHEETPAGE page) {
  std::lock_guard g(g_pagesLock);
  return page && g_pages.count(page);
}

// One page of a sheet. The address of `record` goes to the page's dialog and to its callback, so
// `Sheet::pages` must not grow once a page has been made. `dialog` is borrowed, `name` is empty
// for a page given by a direct template, and `hwnd` is null until the page is first needed.
struct Page {
  PROPSHEETPAGEA record;
  const DialogTemplate* dialog = nullptr;
  std::string name;
  std::string title;
  HWND hwnd = nullptr;
  bool changed = false;
};

// The state behind a sheet window, reached through DWLP_USER. PropertySheetA owns it during a
// modal run; a modeless sheet's window takes it over and frees it in WM_NCDESTROY.
struct Sheet {
  DWORD flags = 0;
  std::vector<Page> pages;
  int current = -1;
  // Set by the first apply that succeeds and not reset, so a later Cancel still reports 1: changes
  // were made.
  bool applied = false;
  // Tells a modeless sheet's owner, through PSM_GETCURRENTPAGEHWND answering 0, that the sheet is
  // finished.
  bool closed = false;
  INT_PTR result = 0;
  HWND tab = nullptr;
  RECT pageRect;  // where pages sit, in the sheet's client coordinates
  bool wizard() const { return flags & PSH_WIZARD; }
};

// Null before WM_INITDIALOG and again after WM_NCDESTROY.
Sheet* SheetOf(HWND sheet) { return reinterpret_cast<Sheet*>(GetWindowLongPtrA(sheet, DWLP_USER)); }

// Sends a page notification and returns the page's answer. A page not yet made answers 0, which
// the callers take as no objection, so they can loop over the pages without a check.
LRESULT Notify(HWND sheet, HWND page, UINT code, LPARAM lParam = 0) {
  if (!page || !IsWindow(page)) return 0;
  PSHNOTIFY notify;
  notify.hdr.hwndFrom = sheet;
  notify.hdr.idFrom = 0;
  notify.hdr.code = code;
  notify.lParam = lParam;
  return SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

HWND CurrentPage(const Sheet& s) {
  return s.current >= 0 && size_t(s.current) < s.pages.size() ? s.pages[size_t(s.current)].hwnd : nullptr;
}

// Where a page sits now: inside the tab control as it stands (the sheet's owner may have moved
// it since the sheet was laid out), else the area the layout gave the pages.
RECT PageArea(HWND sheet, const Sheet& s) {
  if (!s.tab) return s.pageRect;
  RECT area{};
  GetWindowRect(s.tab, &area);
  // Treats the rectangle as two points, turning both corners from screen to sheet coordinates.
  MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&area), 2);
  // FALSE turns the control's window rectangle into the display area below its tabs.
  SendMessageA(s.tab, TCM_ADJUSTRECT, FALSE_, reinterpret_cast<LPARAM>(&area));
  return area;
}

// Makes the page's window on first use and reports success at once when it exists. It stays
// hidden; SetCurrent shows it after the page has accepted PSN_SETACTIVE.
bool CreatePage(HWND sheet, Sheet& s, Page& page) {
  if (page.hwnd) return true;
  if (!page.dialog) return false;
  // A callback that returns 0 for PSPCB_CREATE refuses the page.
  if ((page.record.dwFlags & PSP_USECALLBACK) && page.record.pfnCallback &&
      !page.record.pfnCallback(nullptr, PSPCB_CREATE, &page.record)) {
    return false;
  }
  // The template belongs to someone else and may serve again, so the styles are changed on a copy.
  DialogTemplate child = *page.dialog;
  const DWORD frameStyles = DWORD(WS_POPUP) | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE | WS_DISABLED;
  // A page may be designed as a window of its own. As a child it must lose the frame, and without
  // WS_VISIBLE it does not appear before its turn.
  child.style &= ~(frameStyles | DS_MODALFRAME | DS_CENTER);
  // DS_CONTROL makes the page's controls part of the sheet's tab order.
  child.style |= DWORD(WS_CHILD) | DS_CONTROL | DS_3DLOOK;
  // Moves the origin to zero and keeps the size: {10, 20, 210, 120} becomes {0, 0, 200, 100}.
  child.rect = {0, 0, child.rect.right - child.rect.left, child.rect.bottom - child.rect.top};
  page.hwnd = CreateDialogFromTemplate(page.record.hInstance, child, page.name, sheet, page.record.pfnDlgProc,
                                       reinterpret_cast<LPARAM>(&page.record), false);
  if (!page.hwnd) return false;
  const RECT area = PageArea(sheet, s);
  MoveWindow(page.hwnd, area.left, area.top, area.right - area.left, area.bottom - area.top, FALSE_);
  // The page sits above the tab control in z-order, as its contents must paint over it.
  SetWindowPos(page.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

// Turns a page's answer into an index by the template's number: 105 is looked up as "#105". Pages
// made from a direct template have no name and don't match; -1 means not found.
int FindPageByResource(const Sheet& s, LRESULT id) {
  const std::string key = TemplateKey(MAKEINTRESOURCEA(uintptr_t(id)));
  for (size_t i = 0; i < s.pages.size(); ++i) {
    if (s.pages[i].name == key) return int(i);
  }
  return -1;
}

// Makes page `index` current; `direction` (+1, -1) lets a wizard skip a page that refuses
// PSN_SETACTIVE with -1. `askCurrent`: the current page may veto with PSN_KILLACTIVE.
bool SetCurrent(HWND sheet, Sheet& s, int index, int direction, bool askCurrent) {
  if (index < 0 || size_t(index) >= s.pages.size()) return false;
  HWND old = CurrentPage(s);
  // Asked before anything changes, so a veto leaves the sheet as it was.
  if (askCurrent && old && index != s.current && Notify(sheet, old, PSN_KILLACTIVE)) return false;
  // Looks for a page that can be made and accepts. If wizard page 2 answers -1 on the way forward,
  // page 3 is tried; running past either end fails below with the old page still showing.
  while (index >= 0 && size_t(index) < s.pages.size()) {
    Page& page = s.pages[size_t(index)];
    if (CreatePage(sheet, s, page)) {
      const LRESULT answer = Notify(sheet, page.hwnd, PSN_SETACTIVE);
      if (answer == 0) break;
      if (answer != -1) {
        // Another answer names a page by its resource number, and that page is then made and asked
        // in its turn. An unknown number, or the page's own, settles on the page at hand.
        const int target = FindPageByResource(s, answer);
        if (target >= 0 && target != index) {
          index = target;
          continue;
        }
        break;
      }
    }
    // Without a direction there is no neighbour to try, so a refusal ends the move.
    if (direction == 0) return false;
    index += direction;
  }
  if (index < 0 || size_t(index) >= s.pages.size()) return false;
  HWND now = s.pages[size_t(index)].hwnd;
  // A person on the tab strip stays there, so the arrow keys go on choosing pages; asked before the
  // old page goes, as hiding it moves a focus it held.
  const bool onStrip = s.tab && GetFocus() == s.tab;
  if (old && old != now) ShowWindow(old, SW_HIDE);
  s.current = index;
  // Brings the strip into step when the move came from a key, a message or a refusal rather than
  // from a click on it.
  if (s.tab) SendMessageA(s.tab, TCM_SETCURSEL, WPARAM(index), 0);
  // A page made or hidden while the tab control stood elsewhere comes along to where it is now.
  const RECT area = PageArea(sheet, s);
  SetWindowPos(now, nullptr, area.left, area.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(now, SW_SHOW);
  if (!onStrip) {
    // Entering a page puts the focus on its first tab stop; a page without one leaves the focus
    // where it is.
    if (HWND first = GetNextDlgTabItem(now, nullptr, FALSE_)) SetDialogFocus(sheet, first);
  }
  return true;
}

// The sheet's tab order: the tab strip, then the current page's controls, then the buttons.
std::vector<HWND> SheetTabOrder(HWND sheet, const Sheet& s) {
  std::vector<HWND> order;
  HWND first = GetNextDlgTabItem(sheet, nullptr, FALSE_);
  // GetNextDlgTabItem goes round in a ring, so the walk ends when it is back at the first window
  // or at any other one already listed. The cap bounds it in any case.
  for (HWND w = first; w && order.size() < 4096; w = GetNextDlgTabItem(sheet, w, FALSE_)) {
    if (!order.empty() && w == first) break;
    if (std::find(order.begin(), order.end(), w) != order.end()) break;
    order.push_back(w);
  }
  // A page is placed above the tab control in z-order, so the walk meets its controls before the
  // strip. The strip is moved in front of them: edit, check box, strip, OK becomes strip, edit,
  // check box, OK.
  const auto tab = std::find(order.begin(), order.end(), s.tab);
  HWND page = CurrentPage(s);
  // A wizard has no strip, and its order stands as walked.
  if (tab == order.end() || !page) return order;
  // Erasing makes iterators into the vector stale, so the page's first control is searched for
  // afterwards. If the page has no tab stop the strip goes to the end, which in a ring is still
  // just before the first button.
  order.erase(tab);
  const auto inPage = std::find_if(order.begin(), order.end(), [&](HWND w) { return IsChild(page, w) != 0; });
  order.insert(inPage, s.tab);
  return order;
}

// The tab stop after or before the focus, going round the end. Null when the sheet has no tab stop
// at all.
HWND NextTabStop(HWND sheet, const Sheet& s, bool previous) {
  const std::vector<HWND> order = SheetTabOrder(sheet, s);
  if (order.empty()) return nullptr;
  const int n = int(order.size());
  int at = -1;
  // A window inside a control (a combo's edit) counts as that control.
  for (HWND w = GetFocus(); w && at < 0 && w != sheet; w = GetParent(w)) {
    const auto found = std::find(order.begin(), order.end(), w);
    if (found != order.end()) at = int(found - order.begin());
  }
  // With the focus outside the order, Tab starts at the first stop and Shift+Tab at the last.
  if (at < 0) return order[size_t(previous ? n - 1 : 0)];
  // Adding n before the second remainder keeps the index from going negative: with 5 stops, back
  // from 0 gives (-1 + 5) % 5 = 4, and forward from 4 gives 0.
  return order[size_t(((at + (previous ? -1 : 1)) % n + n) % n)];
}

// Ctrl+Tab and Ctrl+PageDown go to the next page, Ctrl+Shift+Tab and Ctrl+PageUp to the one before,
// round the end; no control on the page sees them.
bool SheetKeys(HWND sheet, const MSG& msg) {
  // With Alt held as well the combination is left to others.
  if (msg.message != WM_KEYDOWN || !(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return false;
  int step = 0;
  if (msg.wParam == VK_TAB) step = (GetKeyState(VK_SHIFT) & 0x8000) ? -1 : 1;
  if (msg.wParam == VK_NEXT) step = 1;
  if (msg.wParam == VK_PRIOR) step = -1;
  if (step == 0) return false;
  Sheet* sp = SheetOf(sheet);
  // A wizard has no free choice of page, so there the keys go on to the controls.
  if (!sp || !sp->tab) return false;
  Sheet& s = *sp;
  const int n = int(s.pages.size());
  // With 3 pages, a step back from 0 gives 2. The current page may veto the move; the key counts
  // as taken all the same.
  if (n > 1 && s.current >= 0) SetCurrent(sheet, s, ((s.current + step) % n + n) % n, 0, true);
  return true;
}

// Apply is enabled while at least one page has unsaved changes. A wizard, or a sheet made with
// PSH_NOAPPLYNOW, has no such button and nothing happens.
void UpdateApply(HWND sheet, const Sheet& s) {
  const bool any = std::any_of(s.pages.begin(), s.pages.end(), [](const Page& p) { return p.changed; });
  if (HWND apply = GetDlgItem(sheet, IDAPPLY)) EnableWindow(apply, any ? TRUE_ : FALSE_);
}

// PSN_APPLY to every page made; false when one keeps the sheet open.
bool ApplyAll(HWND sheet, Sheet& s, bool ok) {
  // The current page checks its input before a single page is told to save.
  if (HWND current = CurrentPage(s); current && Notify(sheet, current, PSN_KILLACTIVE)) return false;
  for (size_t i = 0; i < s.pages.size(); ++i) {
    // lParam tells a page whether the sheet is about to close (OK) or stays open (Apply).
    const LRESULT answer = Notify(sheet, s.pages[i].hwnd, PSN_APPLY, ok ? TRUE_ : FALSE_);
    if (answer == PSNRET_INVALID || answer == PSNRET_INVALID_NOCHANGEPAGE) {
      // PSNRET_INVALID brings the refusing page to the front, while the other answer leaves the
      // current one showing. Pages before it have already applied, but their `changed` marks stay,
      // as those are cleared after the whole round.
      if (answer == PSNRET_INVALID) SetCurrent(sheet, s, int(i), 0, false);
      return false;
    }
  }
  for (Page& p : s.pages) p.changed = false;
  s.applied = true;
  UpdateApply(sheet, s);
  return true;
}

// Ends the sheet, modal or not. A modal sheet leaves its loop through EndDialog; a modeless one is
// just hidden, and its owner destroys it. The result is kept in the sheet because PropertySheetA
// returns it from there.
void Close(HWND sheet, Sheet& s, INT_PTR result) {
  s.result = result;
  s.closed = true;
  if (FindDialogState(sheet) && FindDialogState(sheet)->modal) {
    EndDialog(sheet, result);
  } else {
    ShowWindow(sheet, SW_HIDE);
  }
}

// The current page alone may refuse. After that each page already made gets PSN_RESET to undo what
// it holds.
void Cancel(HWND sheet, Sheet& s) {
  if (Notify(sheet, CurrentPage(s), PSN_QUERYCANCEL)) return;
  for (Page& p : s.pages) Notify(sheet, p.hwnd, PSN_RESET);
  Close(sheet, s, s.applied ? 1 : 0);
}

// Going on needs the page's consent through PSN_KILLACTIVE, going back does not. The answer to the
// step then decides: 0 goes to the neighbour, -1 stays, and another value names a page by resource
// number. An unknown number gives index -1, which SetCurrent turns down.
void WizardStep(HWND sheet, Sheet& s, bool next) {
  HWND current = CurrentPage(s);
  if (next && Notify(sheet, current, PSN_KILLACTIVE)) return;
  const LRESULT answer = Notify(sheet, current, next ? PSN_WIZNEXT : PSN_WIZBACK);
  if (answer == -1) return;
  const int index = answer == 0 ? s.current + (next ? 1 : -1) : FindPageByResource(s, answer);
  // askCurrent is false because the page has been asked above; true would ask it twice.
  SetCurrent(sheet, s, index, next ? 1 : -1, false);
}

// `flags` is the whole state, not a change to it: a button whose bit is missing is disabled.
void SetWizardButtons(HWND sheet, DWORD flags) {
  HWND back = GetDlgItem(sheet, IDC_BACK), next = GetDlgItem(sheet, IDC_NEXT), finish = GetDlgItem(sheet, IDC_FINISH);
  const Sheet* s = SheetOf(sheet);
  EnableWindow(back, (flags & PSWIZB_BACK) ? TRUE_ : FALSE_);
  const bool finishShown = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) || (s && (s->flags & PSH_WIZARDHASFINISH));
  if (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) {
    // Finish takes the place of Next, unless the sheet was made with PSH_WIZARDHASFINISH and shows
    // both.
    ShowWindow(next, (s && (s->flags & PSH_WIZARDHASFINISH)) ? SW_SHOW : SW_HIDE);
    ShowWindow(finish, SW_SHOW);
    EnableWindow(finish, (flags & PSWIZB_FINISH) ? TRUE_ : FALSE_);
    // Enter must follow the button now offered, so the default moves with it.
    SendMessageA(sheet, DM_SETDEFID, IDC_FINISH, 0);
  } else {
    ShowWindow(next, SW_SHOW);
    EnableWindow(next, (flags & PSWIZB_NEXT) ? TRUE_ : FALSE_);
    ShowWindow(finish, finishShown ? SW_SHOW : SW_HIDE);
    SendMessageA(sheet, DM_SETDEFID, IDC_NEXT, 0);
  }
}

// Clicks arrive here through WM_COMMAND and code through PSM_PRESSBUTTON, so both meet the same
// vetoes. The wizard buttons do nothing in a tabbed sheet.
void PressButton(HWND sheet, Sheet& s, int button) {
  switch (button) {
    case PSBTN_BACK:
      if (s.wizard()) WizardStep(sheet, s, false);
      break;
    case PSBTN_NEXT:
      if (s.wizard()) WizardStep(sheet, s, true);
      break;
    case PSBTN_FINISH:
      // A nonzero answer to PSN_WIZFINISH keeps the wizard open.
      if (s.wizard() && !Notify(sheet, CurrentPage(s), PSN_WIZFINISH)) Close(sheet, s, 1);
      break;
    case PSBTN_OK:
      // OK closes the sheet only after each page has applied; one refusal keeps it open.
      if (ApplyAll(sheet, s, true)) Close(sheet, s, 1);
      break;
    case PSBTN_APPLYNOW:
      ApplyAll(sheet, s, false);
      break;
    case PSBTN_CANCEL:
      Cancel(sheet, s);
      break;
    case PSBTN_HELP:
      Notify(sheet, CurrentPage(s), PSN_HELP);
      break;
    default:
      break;
  }
}

// Lays the sheet out in pixels: the pages' area from their templates, the tab control around it
// (its TCM_ADJUSTRECT), the buttons in a row below.
void LayOut(HWND sheet, Sheet& s) {
  const std::shared_ptr<DialogState> state = FindDialogState(sheet);
  const int bx = state ? state->baseX : 6, by = state ? state->baseY : 13;
  int pageWidth = 0, pageHeight = 0;
  for (const Page& p : s.pages) {
    if (!p.dialog) continue;
    // Dialog units to pixels: a quarter of the base width across, an eighth of the base height
    // down. With bases 6 and 13, a page of 227 by 200 units needs 340 by 325 pixels. The largest
    // width and height among the pages set the area.
    pageWidth = std::max(pageWidth, int((p.dialog->rect.right - p.dialog->rect.left) * bx / 4));
    pageHeight = std::max(pageHeight, int((p.dialog->rect.bottom - p.dialog->rect.top) * by / 8));
  }
  RECT area{kMargin, kMargin, kMargin + pageWidth, kMargin + pageHeight};
  int bottom = area.bottom;
  int right = area.right;
  if (s.tab) {
    RECT tabRect = {0, 0, pageWidth, pageHeight};
    // TRUE asks the other way round: how large the control must be for its display area to hold
    // the pages.
    SendMessageA(s.tab, TCM_ADJUSTRECT, TRUE_, reinterpret_cast<LPARAM>(&tabRect));
    const int tw = tabRect.right - tabRect.left, th = tabRect.bottom - tabRect.top;
    MoveWindow(s.tab, kMargin, kMargin, tw, th, FALSE_);
    RECT display{0, 0, tw, th};
    // Then back again, to learn where inside the control that display area lies.
    SendMessageA(s.tab, TCM_ADJUSTRECT, FALSE_, reinterpret_cast<LPARAM>(&display));
    area = {kMargin + display.left, kMargin + display.top, kMargin + display.right, kMargin + display.bottom};
    bottom = kMargin + th;
    right = kMargin + tw;
  } else {
    // A wizard's pages reach the window's edges, with an etched line between them and the buttons.
    area = {0, 0, pageWidth, pageHeight};
    bottom = pageHeight;
    right = pageWidth;
    if (HWND line = GetDlgItem(sheet, kEtchedId)) MoveWindow(line, kMargin, bottom + kMargin, right - 2 * kMargin, 2, FALSE_);
    bottom += 2;
  }
  // PageArea falls back on this when there is no tab control.
  s.pageRect = area;
  std::vector<HWND> buttons;
  // The order here is the order of the row from left to right; ids the template left out are
  // skipped.
  for (int id : {int(IDC_BACK), int(IDC_NEXT), int(IDC_FINISH), int(IDOK), int(IDCANCEL), int(IDAPPLY), int(IDHELP)}) {
    if (HWND b = GetDlgItem(sheet, id)) buttons.push_back(b);
  }
  const int count = int(buttons.size());
  // OK, Cancel and Apply take 3 * 75 + 2 * 6 = 237 pixels, so the client area is at least 251 wide
  // even for narrow pages.
  const int rowWidth = count * kButtonWidth + (count - 1) * kButtonGap;
  const int width = std::max(right + kMargin, rowWidth + 2 * kMargin);
  const int top = bottom + kMargin;
  // The row is set against the right margin.
  int x = width - kMargin - rowWidth;
  for (HWND b : buttons) {
    const int id = GetDlgCtrlID(b);
    MoveWindow(b, x, top, kButtonWidth, kButtonHeight, FALSE_);
    // Next and Finish share their place, as a wizard shows one of them.
    if (id != IDC_NEXT || !GetDlgItem(sheet, IDC_FINISH)) x += kButtonWidth + kButtonGap;
  }
  RECT frame{0, 0, width, top + kButtonHeight + kMargin};
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongA(sheet, GWL_STYLE)), FALSE_, DWORD(GetWindowLongA(sheet, GWL_EXSTYLE)));
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  MoveWindow(sheet, std::max<int>(work.left, (work.left + work.right - w) / 2),
             std::max<int>(work.top, (work.top + work.bottom - h) / 2), w, h, FALSE_);
}

// The sheet's dialog procedure. A message handled here leaves its answer in DWLP_MSGRESULT and
// returns TRUE; returning FALSE passes it to the dialog manager's default handling.
INT_PTR SheetProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(sheet, DWLP_USER, lParam);
    Sheet& s = *reinterpret_cast<Sheet*>(lParam);
    s.tab = GetDlgItem(sheet, IDC_PSTAB);
    for (Page& p : s.pages) {
      if (!s.tab) break;
      TCITEMA item;
      item.mask = TCIF_TEXT;
      item.pszText = p.title.data();
      // The page's position in the vector is the tab's index, which lets tab and page numbers be
      // used for each other elsewhere.
      SendMessageA(s.tab, TCM_INSERTITEMA, WPARAM(&p - s.pages.data()), reinterpret_cast<LPARAM>(&item));
    }
    LayOut(sheet, s);
    // Lets the dialog manager offer keys to SheetKeys before the controls get them.
    if (const std::shared_ptr<DialogState> state = FindDialogState(sheet)) state->ownKeys = SheetKeys;
    if (HWND apply = GetDlgItem(sheet, IDAPPLY)) EnableWindow(apply, FALSE_);
    // A wizard starts with Back disabled; its pages change the buttons later with
    // PSM_SETWIZBUTTONS.
    if (s.wizard()) SetWizardButtons(sheet, DWORD(PSWIZB_NEXT) | ((s.flags & PSH_WIZARDHASFINISH) ? DWORD(PSWIZB_FINISH) : 0));
    return FALSE_;
  }
  Sheet* sp = SheetOf(sheet);
  if (!sp) return FALSE_;
  Sheet& s = *sp;
  LRESULT answer = 0;
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          PressButton(sheet, s, PSBTN_OK);
          break;
        case IDCANCEL:
          PressButton(sheet, s, PSBTN_CANCEL);
          break;
        case IDAPPLY:
          PressButton(sheet, s, PSBTN_APPLYNOW);
          break;
        case IDHELP:
          PressButton(sheet, s, PSBTN_HELP);
          break;
        case IDC_BACK:
          PressButton(sheet, s, PSBTN_BACK);
          break;
        case IDC_NEXT:
          PressButton(sheet, s, PSBTN_NEXT);
          break;
        case IDC_FINISH:
          PressButton(sheet, s, PSBTN_FINISH);
          break;
        default:
          return FALSE_;
      }
      return TRUE_;
    case WM_NEXTDLGCTL:
      // A nonzero lParam means wParam is the very window to focus, which needs no order. That
      // case, and wizards, go to the default handling.
      if (lParam || !s.tab) return FALSE_;
      if (HWND target = NextTabStop(sheet, s, wParam != 0)) SetDialogFocus(sheet, target);
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header || header->hwndFrom != s.tab) return FALSE_;
      if (header->code == TCN_SELCHANGING) {
        // TRUE keeps the strip from changing its tab. As the page is asked here, the TCN_SELCHANGE
        // that follows passes askCurrent as false.
        answer = Notify(sheet, CurrentPage(s), PSN_KILLACTIVE) ? TRUE_ : FALSE_;
      } else if (header->code == TCN_SELCHANGE) {
        const int index = int(SendMessageA(s.tab, TCM_GETCURSEL, 0, 0));
        // The strip has already moved, so when the new page refuses it is set back to the page
        // still showing.
        if (!SetCurrent(sheet, s, index, 0, false)) SendMessageA(s.tab, TCM_SETCURSEL, WPARAM(s.current), 0);
      } else {
        return FALSE_;
      }
      break;
    }
    case PSM_SETCURSEL: {
      int index = int(wParam);
      // A page handle takes precedence over the index.
      if (lParam) {
        index = -1;
        auto* handle = reinterpret_cast<HPROPSHEETPAGE>(lParam);
        if (IsPageHandle(handle)) {
          for (size_t i = 0; i < s.pages.size(); ++i) {
            // The sheet holds copies of the records, not handles, so a page is recognised by its
            // procedure, template and parameter together. Among equal pages the last one is taken.
            // A handle that matches none leaves -1, and the move fails.
            if (s.pages[i].record.pfnDlgProc == handle->record.pfnDlgProc &&
                s.pages[i].record.pszTemplate == handle->record.pszTemplate &&
                s.pages[i].record.lParam == handle->record.lParam) {
              index = int(i);
            }
          }
        }
      }
      answer = SetCurrent(sheet, s, index, 0, true) ? TRUE_ : FALSE_;
      break;
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED:
      for (Page& p : s.pages) {
        // Pages identify themselves by window, and a window of no page changes nothing.
        if (p.hwnd == reinterpret_cast<HWND>(wParam)) p.changed = message == PSM_CHANGED;
      }
      UpdateApply(sheet, s);
      break;
    case PSM_APPLY:
      answer = ApplyAll(sheet, s, false) ? TRUE_ : FALSE_;
      break;
    case PSM_PRESSBUTTON:
      PressButton(sheet, s, int(wParam));
      break;
    case PSM_SETTITLEA: {
      const char* text = reinterpret_cast<const char*>(lParam);
      // A resource number is not a readable string, so it counts as an empty title.
      std::string title = text && !IS_INTRESOURCE(text) ? text : "";
      if (wParam & PSH_PROPTITLE) title = "Properties for " + title;
      SetWindowTextA(sheet, title.c_str());
      break;
    }
    case PSM_GETCURRENTPAGEHWND:
      answer = s.closed ? 0 : reinterpret_cast<LRESULT>(CurrentPage(s));
      break;
    case PSM_GETTABCONTROL:
      answer = reinterpret_cast<LRESULT>(s.tab);
      break;
    case PSM_QUERYSIBLINGS:
      for (const Page& p : s.pages) {
        if (!p.hwnd) continue;
        answer = SendMessageA(p.hwnd, PSM_QUERYSIBLINGS, wParam, lParam);
        // The first page with a nonzero answer ends the round, and later pages are not asked.
        if (answer) break;
      }
      break;
    case PSM_CANCELTOCLOSE:
      if (HWND cancel = GetDlgItem(sheet, IDCANCEL)) EnableWindow(cancel, FALSE_);
      if (HWND ok = GetDlgItem(sheet, IDOK)) SetWindowTextA(ok, "Close");
      break;
    case PSM_SETWIZBUTTONS:
      if (s.wizard()) SetWizardButtons(sheet, DWORD(lParam));
      break;
    case PSM_SETFINISHTEXTA:
      // Setting the text also turns the wizard to its end: Finish stands alone as the default, and
      // Next and Back are hidden.
      if (HWND finish = GetDlgItem(sheet, IDC_FINISH)) {
        const char* text = reinterpret_cast<const char*>(lParam);
        SetWindowTextA(finish, text && !IS_INTRESOURCE(text) ? text : "");
        ShowWindow(finish, SW_SHOW);
        EnableWindow(finish, TRUE_);
        ShowWindow(GetDlgItem(sheet, IDC_NEXT), SW_HIDE);
        ShowWindow(GetDlgItem(sheet, IDC_BACK), SW_HIDE);
        SendMessageA(sheet, DM_SETDEFID, IDC_FINISH, 0);
      }
      break;
    case PSM_ISDIALOGMESSAGE:
      answer = IsDialogMessageA(sheet, reinterpret_cast<MSG*>(lParam));
      break;
    case WM_NCDESTROY:
      // Each page gets its PSPCB_RELEASE, including pages whose window was not made.
      for (Page& p : s.pages) {
        if ((p.record.dwFlags & PSP_USECALLBACK) && p.record.pfnCallback) {
          p.record.pfnCallback(nullptr, PSPCB_RELEASE, &p.record);
        }
      }
      // `s` refers to the object freed here, so it must not be used from this point on. For a
      // modal sheet PropertySheetA still owns it and reads the result.
      if (s.flags & PSH_MODELESS) delete sp;
      // Messages that arrive later then find no sheet and get the default handling.
      SetWindowLongPtrA(sheet, DWLP_USER, 0);
      return FALSE_;
    default:
      return FALSE_;
  }
  SetWindowLongPtrA(sheet, DWLP_MSGRESULT, answer);
  return TRUE_;
}

// Lists the controls without positions, which LayOut works out from the pages. The order is the
// tab order the sheet starts from.
DialogTemplate SheetTemplate(const PROPSHEETHEADERA& header, const std::string& caption) {
  DialogTemplate dialog;
  dialog.caption = caption;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_CONTEXTHELP;
  const bool wizard = header.dwFlags & PSH_WIZARD;
  if (!wizard) {
    dialog.items.push_back(ToolkitItem(WC_TABCONTROLA, IDC_PSTAB, WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS));
  } else {
    dialog.items.push_back(ToolkitItem(kAtomStatic, kEtchedId, DWORD(WS_VISIBLE) | SS_ETCHEDHORZ));
    dialog.items.push_back(ToolkitItem(kAtomButton, IDC_BACK, WS_VISIBLE | WS_TABSTOP | WS_GROUP, "< &Back"));
    dialog.items.push_back(ToolkitItem(kAtomButton, IDC_NEXT, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, "&Next >"));
    // Not visible at first; SetWizardButtons shows it when a page asks for it.
    dialog.items.push_back(ToolkitItem(kAtomButton, IDC_FINISH, WS_TABSTOP, "Finish"));
  }
  if (!wizard) {
    dialog.items.push_back(ToolkitItem(kAtomButton, IDOK, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, "OK"));
  }
  dialog.items.push_back(ToolkitItem(kAtomButton, IDCANCEL, WS_VISIBLE | WS_TABSTOP, "Cancel"));
  if (!wizard && !(header.dwFlags & PSH_NOAPPLYNOW)) {
    dialog.items.push_back(ToolkitItem(kAtomButton, IDAPPLY, WS_VISIBLE | WS_TABSTOP, "&Apply"));
  }
  if (header.dwFlags & PSH_HASHELP) dialog.items.push_back(ToolkitItem(kAtomButton, IDHELP, WS_VISIBLE | WS_TABSTOP, "Help"));
  return dialog;
}

// Resolves a page's template and title before the window exists. A missing template fails the
// whole sheet, so the pages that get in all have a non-null `dialog`.
bool AddPage(Sheet& s, const PROPSHEETPAGEA& record) {
  Page page;
  page.record = record;
  if (record.dwFlags & PSP_DLGINDIRECT) {
    // `name` stays empty here, so such a page can't be reached by resource number.
    page.dialog = record.pResource;
  } else {
    page.dialog = FindDialogTemplate(record.hInstance, record.pszTemplate);
    page.name = TemplateKey(record.pszTemplate);
  }
  if (!page.dialog) {
    Trace("PropertySheet: no page template \"" + OneLine(TemplateKey(record.pszTemplate)) + "\"");
    return false;
  }
  // A title counts only when the flag asks for it and it is a real string; otherwise the
  // template's caption labels the tab.
  page.title = (record.dwFlags & PSP_USETITLE) && record.pszTitle && !IS_INTRESOURCE(record.pszTitle)
                   ? record.pszTitle
                   : page.dialog->caption;
  s.pages.push_back(std::move(page));
  return true;
}

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPageA(const PROPSHEETPAGEA* page) {
  if (!page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    // Copies the record alone; strings and templates it points to remain the caller's and must
    // stay valid.
    auto* object = new PropSheetPageObject{*page};
    {
      std::lock_guard g(g_pagesLock);
      g_pages.insert(object);
    }
    // Called after the lock is released, as a callback that makes or destroys a page would wait
    // for it on its own thread.
    if ((page->dwFlags & PSP_USECALLBACK) && page->pfnCallback) {
      page->pfnCallback(nullptr, PSPCB_ADDREF, &object->record);
    }
    return object;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  {
    std::lock_guard g(g_pagesLock);
    // Taking the handle out of the set under the lock decides who deletes it; a second call finds
    // nothing and fails with ERROR_INVALID_HANDLE.
    if (!page || !g_pages.erase(page)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE_;
    }
  }
  delete page;
  return TRUE_;
}

// Runs a sheet from a header: collects the pages, makes the hidden window, shows the start page,
// then either hands a modeless window to the caller or runs the modal loop. A modal sheet gives 1
// for applied changes, 0 for a plain cancel and -1 for failure.
INT_PTR PropertySheetA(const PROPSHEETHEADERA* header) {
  try {
    if (!header || header->nPages == 0 || ((header->dwFlags & PSH_PROPSHEETPAGE) ? !header->ppsp : !header->phpage)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    auto owned = std::make_unique<Sheet>();
    Sheet& s = *owned;
    s.flags = header->dwFlags;
    // The pages are complete before the window is made, as their addresses are handed out from
    // then on.
    for (UINT i = 0; i < header->nPages; ++i) {
      if (header->dwFlags & PSH_PROPSHEETPAGE) {
        if (!AddPage(s, header->ppsp[i])) return -1;
      } else {
        if (!IsPageHandle(header->phpage[i])) {
          SetLastError(ERROR_INVALID_HANDLE);
          return -1;
        }
        if (!AddPage(s, header->phpage[i]->record)) return -1;
      }
    }
    std::string caption = header->pszCaption && !IS_INTRESOURCE(header->pszCaption) ? header->pszCaption : "";
    if (header->dwFlags & PSH_PROPTITLE) caption = "Properties for " + caption;
    if ((header->dwFlags & PSH_USECALLBACK) && header->pfnCallback) header->pfnCallback(nullptr, PSCB_PRECREATE, 0);

    HWND sheet = CreateDialogFromTemplate(header->hInstance, SheetTemplate(*header, caption), caption,
                                          header->hwndParent, SheetProc, reinterpret_cast<LPARAM>(&s), false);
    if (!sheet) return -1;
    if ((header->dwFlags & PSH_USECALLBACK) && header->pfnCallback) header->pfnCallback(sheet, PSCB_INITIALIZED, 0);
    int start = int(header->nStartPage);
    if (header->dwFlags & PSH_USEPSTARTPAGE) {
      start = 0;
      for (size_t i = 0; i < s.pages.size(); ++i) {
        // Compares titles as AddPage resolved them; with equal titles the last page is taken.
        if (header->pStartPage && !IS_INTRESOURCE(header->pStartPage) && s.pages[i].title == header->pStartPage) {
          start = int(i);
        }
      }
    }
    // A start page out of range falls back to the first.
    if (start < 0 || size_t(start) >= s.pages.size()) start = 0;
    // In a wizard, a first page that refuses is passed over for the next one.
    SetCurrent(sheet, s, start, s.wizard() ? 1 : 0, false);

    if (header->dwFlags & PSH_MODELESS) {
      owned.release();  // the sheet's window frees it
      ShowWindow(sheet, SW_SHOW);
      return reinterpret_cast<INT_PTR>(sheet);
    }
    const INT_PTR loop = RunModalDialog(sheet, GetWindow(sheet, GW_OWNER));
    // -1 from the loop is a failure only when the sheet did not close itself. Otherwise the result
    // stored by Close counts, and it can still be read because `owned` outlives the window.
    return loop == -1 && !s.closed ? -1 : s.result;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
}

}  // namespace platform::ui
