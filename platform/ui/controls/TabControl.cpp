/*
 * Implements the tab control: it keeps a list of tabs, lays them out in rows, paints them and
 * tells the parent about selection changes. TabControlInner creates a TabState on WM_CREATE, sends
 * the TCM_ range to TcMessage and handles mouse, keyboard and painting itself. TcLayout stores a
 * rectangle in each tab, and painting, hit testing and TCM_GETITEMRECT read those, so whatever
 * changes text, images, font, style, size or selection must run it before the next repaint. User
 * selection goes through TcChoose, which lets the parent refuse; TCM_SETCURSEL sets it directly
 * and sends nothing.
 */
#include "platform/ui/controls/TabControl.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageList.h"
#include "platform/ui/controls/ListCommon.h"
#include "platform/ui/gdi/Gdi.h"

namespace platform::ui {

namespace {

// Margins of the classic look: tabs start 2 pixels in and down; the selected tab grows by 2 on
// each side; the display area lies 4 pixels inside the frame (2 below the tabs).
inline constexpr int kTabsTop = 2;
inline constexpr int kTabsLeft = 2;
inline constexpr int kFrameMargin = 4;
inline constexpr int kBelowTabs = 2;
inline constexpr int kButtonGap = 3;
inline constexpr int kFixedWidth = 96;

// `rect` and `row` are results of TcLayout and mean nothing before it has run. `image` is an index
// into the image list, with -1 for no image.
struct TabItem {
  std::string text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
  RECT rect;  // as laid out
  int row = 0;
};

// `selected` and `focusItem` are indexes into `items`, or -1 for none, so inserting and deleting
// must shift both. `style` is a cached copy, refreshed on WM_STYLECHANGED. `fixedHeight` 0 means
// the height follows the font and images, while `tabHeight` is the height in use. The font and
// image list belong to whoever set them.
struct TabState : lists::StateBase {
  HWND self = nullptr;
  HWND parent = nullptr;
  DWORD style = 0;
  std::vector<TabItem> items;
  int selected = -1;
  int focusItem = -1;
  HFONT font = nullptr;
  HIMAGELIST images = nullptr;
  int padX = 6;
  int padY = 3;
  int fixedWidth = kFixedWidth;
  int fixedHeight = 0;
  int minWidth = 0;
  int tabHeight = 19;
  int rows = 1;
  bool focused = false;
  bool pressed = false;
  DWORD exStyle = 0;
};

TabState* TcState(HWND window) { return lists::StateOf<TabState>(window); }
int TcCount(const TabState& tc) { return int(tc.items.size()); }
bool TcButtons(const TabState& tc) { return (tc.style & TCS_BUTTONS) != 0; }

// Returns 0 for no list, a negative index or a failed size query; callers take 0 as no image and
// then leave out the gap beside it too.
int TcImageWidth(const TabState& tc, int image) {
  int cx = 0;
  int cy = 0;
  if (tc.images == nullptr || image < 0 || !ImageList_GetIconSize(tc.images, &cx, &cy)) return 0;
  return cx;
}

// Works in three passes: measure each tab, break the tabs into rows, then place the rows and store
// the rectangles. It changes only state and does not repaint, so callers invalidate afterwards
// when the change should show.
void TcLayout(TabState& tc) {
  const lists::FontMetrics metrics = lists::MeasureFont(tc.font);
  int imageHeight = 0;
  int cx = 0;
  if (tc.images != nullptr) ImageList_GetIconSize(tc.images, &cx, &imageHeight);
  // With a 13 pixel font, 16 pixel images and the default padding of 3 the tabs are 16 + 6 = 22
  // high; without images they are 19. A height set by the program wins over both.
  tc.tabHeight = tc.fixedHeight > 0 ? tc.fixedHeight : std::max(metrics.height, imageHeight) + 2 * tc.padY;
  RECT client;
  GetClientRect(tc.self, &client);
  const int gap = TcButtons(tc) ? kButtonGap : 0;
  const int rowStep = tc.tabHeight + gap;
  // Kept at least one pixel past the left margin, so a client area of no width, as during
  // creation, still gives a usable limit.
  const int right = std::max<int>(kTabsLeft + 1, client.right - kTabsLeft);
  const bool multi = (tc.style & TCS_MULTILINE) != 0;
  // Widths, then rows filled left to right.
  std::vector<int> widths;
  for (const TabItem& item : tc.items) {
    int w = tc.fixedWidth;
    if (!(tc.style & TCS_FIXEDWIDTH)) {
      const int image = TcImageWidth(tc, item.image);
      // Text 40 wide with padding 6 needs 52; a 16 pixel image adds itself and one more padding,
      // giving 74.
      w = lists::TextWidth(tc.font, item.text) + 2 * tc.padX + (image > 0 ? image + tc.padX : 0);
    }
    widths.push_back(std::max(w, tc.minWidth));
  }
  // Starts with one empty row, so a control without tabs still counts one row and the modulo by
  // tc.rows below can't divide by zero.
  std::vector<std::vector<int>> rows(1);
  int x = kTabsLeft;
  for (int i = 0; i < TcCount(tc); ++i) {
    // A new row starts only if the current one holds something, so a tab wider than the control
    // still gets placed. With `right` at 198 and tabs of 80, the first two end at 82 and 162; the
    // third would reach 242 and wraps.
    if (multi && !rows.back().empty() && x + widths[size_t(i)] > right) {
      rows.emplace_back();
      x = kTabsLeft;
    }
    rows.back().push_back(i);
    x += widths[size_t(i)] + gap;
  }
  tc.rows = int(rows.size());
  // The selected tab's row lies next to the display area.
  int selectedRow = 0;
  for (int r = 0; r < tc.rows; ++r) {
    for (int i : rows[size_t(r)]) {
      if (i == tc.selected) selectedRow = r;
    }
  }
  for (int r = 0; r < tc.rows; ++r) {
    const std::vector<int>& row = rows[size_t(r)];
    int used = 0;
    for (int i : row) used += widths[size_t(i)] + gap;
    int extra = 0;
    if (multi && tc.rows > 1 && !(tc.style & TCS_RAGGEDRIGHT) && !row.empty()) {
      // `used` counts a gap after the last tab as well, which is added back here. The clamp keeps
      // an overlong row from getting a negative share.
      extra = std::max(0, right - kTabsLeft - used + gap);
    }
    // Rotates the rows so that the selected one comes last, next to the frame. With three rows and
    // the selection in row 0, rows 0, 1 and 2 go to places 2, 0 and 1. Buttons have no frame to
    // join and keep their order.
    const int place = TcButtons(tc) ? r : (r + (tc.rows - 1 - selectedRow)) % tc.rows;
    const int top = kTabsTop + place * rowStep;
    x = kTabsLeft;
    for (size_t k = 0; k < row.size(); ++k) {
      // The remainder goes to the first tabs one pixel at a time: 26 spare pixels over three tabs
      // become 9, 9 and 8, so the row ends exactly at `right`.
      const int share = row.empty() ? 0 : extra / int(row.size()) + (int(k) < extra % int(row.size()) ? 1 : 0);
      TabItem& item = tc.items[size_t(row[k])];
      item.row = place;
      item.rect = RECT{x, top, x + widths[size_t(row[k])] + share, top + tc.tabHeight};
      x = item.rect.right + gap;
    }
  }
}

// The height the tabs take above the display area.
int TcTabsHeight(const TabState& tc) {
  if (TcButtons(tc)) return kTabsTop + tc.rows * (tc.tabHeight + kButtonGap);
  return kTabsTop + tc.rows * tc.tabHeight;
}

// Converts between the control's rectangle and its display area, in place; `larger` goes from
// display area to control and is the exact inverse of the other direction. With one row of 19
// pixel tabs, {0, 0, 300, 200} becomes {4, 23, 296, 196}. In button style only the top edge moves.
void TcAdjust(const TabState& tc, bool larger, RECT* r) {
  const int tabs = TcTabsHeight(tc);
  if (TcButtons(tc)) {
    r->top += larger ? -tabs : tabs;
    return;
  }
  const int s = larger ? -1 : 1;
  r->left += s * kFrameMargin;
  r->right -= s * kFrameMargin;
  r->bottom -= s * kFrameMargin;
  r->top += s * (tabs + kBelowTabs);
}

// Uses the rectangles from the last TcLayout and returns -1 when no tab is hit. `flags` may be
// null, as the mouse handler passes it.
int TcHitTest(const TabState& tc, POINT point, UINT* flags) {
  for (int i = 0; i < TcCount(tc); ++i) {
    RECT r = tc.items[size_t(i)].rect;
    // The stored rectangle lacks the selected tab's growth, so it is added here to match the sides
    // and top that TcDrawTab paints.
    if (i == tc.selected && !TcButtons(tc)) {
      InflateRect(&r, 2, 0);
      r.top -= 2;
    }
    if (PtInRect(&r, point)) {
      if (flags != nullptr) *flags = TCHT_ONITEMLABEL;
      return i;
    }
  }
  if (flags != nullptr) *flags = TCHT_NOWHERE;
  return -1;
}

void TcInvalidate(TabState& tc) { InvalidateRect(tc.self, nullptr, TRUE_); }

// The user's selection of `index`: the parent may keep the old one.
bool TcChoose(TabState& tc, int index) {
  if (index < 0 || index >= TcCount(tc) || index == tc.selected) return false;
  NMHDR header;
  // A nonzero answer to TCN_SELCHANGING is the parent's refusal, and nothing has changed yet at
  // that point.
  if (lists::SendNotify(tc.self, tc.parent, TCN_SELCHANGING, &header) != 0) return false;
  // The parent may destroy the control while handling the notification, so this is checked before
  // anything is changed or drawn.
  if (!IsWindow(tc.self)) return false;
  tc.selected = index;
  tc.focusItem = index;
  // Needed because a new selection can reorder the rows. It runs before TCN_SELCHANGE, so a parent
  // that asks for the selection or a tab's rectangle there gets the new values.
  TcLayout(tc);
  TcInvalidate(tc);
  NMHDR changed;
  lists::SendNotify(tc.self, tc.parent, TCN_SELCHANGE, &changed);
  return true;
}

void TcDrawTab(TabState& tc, HDC dc, int index) {
  const TabItem& item = tc.items[size_t(index)];
  const bool selected = index == tc.selected;
  const bool enabled = IsWindowEnabled(tc.self) != 0;
  RECT r = item.rect;
  // The parent draws the whole tab, label included, and gets the rectangle as laid out, without
  // the growth of a selected tab. `itemData` carries the tab's own lParam.
  if (tc.style & TCS_OWNERDRAWFIXED) {
    DRAWITEMSTRUCT di;
    di.CtlType = ODT_TAB;
    di.CtlID = UINT(GetDlgCtrlID(tc.self));
    di.itemID = UINT(index);
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = (selected ? UINT(ODS_SELECTED) : 0u) | (enabled ? 0u : UINT(ODS_DISABLED));
    di.hwndItem = tc.self;
    di.hDC = dc;
    di.rcItem = r;
    di.itemData = uintptr_t(item.param);
    SendMessageA(tc.parent, WM_DRAWITEM, WPARAM(di.CtlID), reinterpret_cast<LPARAM>(&di));
    return;
  }
  if (TcButtons(tc)) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = r;
    DrawEdge(dc, &edge, selected ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  } else {
    if (selected) {
      InflateRect(&r, 2, 0);
      r.top -= 2;
      // The extra pixel row lets the face cover the top line of the frame beneath the tab, so the
      // selected tab looks open to its page.
      r.bottom += 1;
    }
    RECT face = {r.left + 1, r.top + 1, r.right - 1, r.bottom};
    FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW));
    HGDIOBJ old = SelectObject(dc, light);
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.left, r.top + 2);
    LineTo(dc, r.left + 2, r.top);
    LineTo(dc, r.right - 2, r.top);
    SelectObject(dc, shadow);
    MoveToEx(dc, r.right - 2, r.top + 1, nullptr);
    LineTo(dc, r.right - 2, r.bottom);
    SelectObject(dc, dark);
    MoveToEx(dc, r.right - 1, r.top + 2, nullptr);
    LineTo(dc, r.right - 1, r.bottom);
    // The old pen goes back first, because a pen must not be deleted while it is selected into a
    // DC.
    SelectObject(dc, old);
    DeleteObject(light);
    DeleteObject(shadow);
    DeleteObject(dark);
  }
  // Image and label, centred in the tab.
  const int image = TcImageWidth(tc, item.image);
  const int textWidth = lists::TextWidth(tc.font, item.text);
  const int content = textWidth + (image > 0 ? image + tc.padX : 0);
  // A 40 pixel label in a 96 pixel tab starts 28 pixels in. If the content doesn't fit, it starts
  // at the padding and runs over on the right rather than on both sides.
  int x = r.left + std::max<int>(tc.padX, (r.right - r.left - content) / 2);
  const int lift = selected && !TcButtons(tc) ? 1 : 0;
  if (image > 0) {
    int cx = 0;
    int cy = 0;
    ImageList_GetIconSize(tc.images, &cx, &cy);
    ImageList_Draw(tc.images, item.image, dc, x, r.top + (r.bottom - r.top - cy) / 2 - lift, ILD_TRANSPARENT);
    x += image + tc.padX;
  }
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  // Measured from the laid-out rectangle, not the grown one, so selecting a tab raises its label
  // by exactly one pixel.
  const int y = item.rect.top + (item.rect.bottom - item.rect.top - tm.tmHeight) / 2 - lift;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  TextOutA(dc, x, y, item.text.data(), int(item.text.size()));
  if (selected && tc.focused) {
    RECT focus = {x - 2, y - 1, x + textWidth + 2, y + tm.tmHeight + 1};
    DrawFocusRect(dc, &focus);
  }
}

void TcPaint(TabState& tc) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(tc.self, &ps);
  if (dc == nullptr) return;
  // Selected before any tab is drawn, since TcDrawTab takes its text metrics from the DC and they
  // must agree with the font TcLayout measured.
  HGDIOBJ oldFont = SelectObject(dc, tc.font);
  RECT client;
  GetClientRect(tc.self, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  if (!TcButtons(tc)) {
    RECT frame = client;
    frame.top = TcTabsHeight(tc);
    DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT | BF_SOFT);
  }
  for (int i = 0; i < TcCount(tc); ++i) {
    if (i != tc.selected) TcDrawTab(tc, dc, i);
  }
  // Drawn last, so that its grown edges cover its neighbours and the frame. The range check also
  // skips this when nothing is selected.
  if (tc.selected >= 0 && tc.selected < TcCount(tc)) TcDrawTab(tc, dc, tc.selected);
  if (oldFont != nullptr) SelectObject(dc, oldFont);
  EndPaint(tc.self, &ps);
}

void TcSetFields(TabItem& item, const TCITEMA& in) {
  if (in.mask & TCIF_TEXT) item.text = lists::TextFrom(in.pszText);
  if (in.mask & TCIF_IMAGE) item.image = in.iImage;
  if (in.mask & TCIF_PARAM) item.param = in.lParam;
  // Only the bits named in the mask change: state 3 with mask 1 and new value 0 becomes 2.
  if (in.mask & TCIF_STATE) item.state = (item.state & ~in.dwStateMask) | (in.dwState & in.dwStateMask);
}

// Answers the TCM_ messages. `index` and `valid` are worked out up front for the messages that
// carry a tab index in wParam; others give wParam their own meaning and must not rely on them.
LRESULT TcMessage(TabState& tc, UINT message, WPARAM wParam, LPARAM lParam) {
  const int index = int(intptr_t(wParam));
  const bool valid = index >= 0 && index < TcCount(tc);
  switch (message) {
    case TCM_INSERTITEMA: {
      const auto* in = reinterpret_cast<const TCITEMA*>(lParam);
      if (in == nullptr || index < 0) return -1;
      // An index past the end appends, so callers can pass a large number; the position really
      // used is returned.
      const int at = std::min(index, TcCount(tc));
      TabItem item;
      TcSetFields(item, *in);
      tc.items.insert(tc.items.begin() + at, std::move(item));
      // Keeps the same tab selected: inserting at 1 while tab 1 is selected moves the selection to
      // 2. With no selection, -1 is below any position and stays.
      if (tc.selected >= at) ++tc.selected;
      if (tc.focusItem >= at) ++tc.focusItem;
      // The first tab becomes selected by itself, without a notification to the parent.
      if (TcCount(tc) == 1) tc.selected = tc.focusItem = 0;
      TcLayout(tc);
      TcInvalidate(tc);
      return at;
    }
    case TCM_SETITEMA: {
      const auto* in = reinterpret_cast<const TCITEMA*>(lParam);
      if (in == nullptr || !valid) return FALSE_;
      TcSetFields(tc.items[size_t(index)], *in);
      TcLayout(tc);
      TcInvalidate(tc);
      return TRUE_;
    }
    case TCM_GETITEMA: {
      auto* out = reinterpret_cast<TCITEMA*>(lParam);
      if (out == nullptr || !valid) return FALSE_;
      const TabItem& item = tc.items[size_t(index)];
      if (out->mask & TCIF_TEXT) lists::CopyText(item.text, out->pszText, out->cchTextMax);
      if (out->mask & TCIF_IMAGE) out->iImage = item.image;
      if (out->mask & TCIF_PARAM) out->lParam = item.param;
      if (out->mask & TCIF_STATE) out->dwState = item.state & out->dwStateMask;
      return TRUE_;
    }
    case TCM_DELETEITEM:
      if (!valid) return FALSE_;
      tc.items.erase(tc.items.begin() + index);
      // Deleting the selected tab leaves no selection: no neighbour takes over and the parent
      // isn't notified. Later tabs move down by one, so a higher selection follows them.
      if (tc.selected == index) {
        tc.selected = -1;
      } else if (tc.selected > index) {
        --tc.selected;
      }
      if (tc.focusItem == index) {
        tc.focusItem = -1;
      } else if (tc.focusItem > index) {
        --tc.focusItem;
      }
      TcLayout(tc);
      TcInvalidate(tc);
      return TRUE_;
    case TCM_DELETEALLITEMS:
      tc.items.clear();
      tc.selected = tc.focusItem = -1;
      TcLayout(tc);
      TcInvalidate(tc);
      return TRUE_;
    case TCM_GETITEMCOUNT: return TcCount(tc);
    case TCM_GETCURSEL: return tc.selected;
    case TCM_SETCURSEL: {
      if (!valid) return -1;
      const int previous = tc.selected;
      tc.selected = tc.focusItem = index;
      TcLayout(tc);
      TcInvalidate(tc);
      return previous;
    }
    case TCM_GETCURFOCUS: return tc.focusItem;
    case TCM_SETCURFOCUS:
      if (!valid) return 0;
      // Buttons can hold the focus apart from the selection, so only the focus moves. For tabs the
      // two go together, and the parent is asked as for a click.
      if (TcButtons(tc)) {
        tc.focusItem = index;
        TcInvalidate(tc);
      } else {
        TcChoose(tc, index);
      }
      return 0;
    case TCM_GETITEMRECT: {
      RECT* out = reinterpret_cast<RECT*>(lParam);
      if (out == nullptr || !valid) return FALSE_;
      *out = tc.items[size_t(index)].rect;
      return TRUE_;
    }
    case TCM_ADJUSTRECT: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (r == nullptr) return 0;
      TcAdjust(tc, wParam != 0, r);
      return 0;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
      if (info == nullptr) return -1;
      return TcHitTest(tc, info->pt, &info->flags);
    }
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = tc.images;
      tc.images = reinterpret_cast<HIMAGELIST>(lParam);
      TcLayout(tc);
      TcInvalidate(tc);
      return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(tc.images);
    case TCM_REMOVEIMAGE:
      if (tc.images != nullptr) ImageList_Remove(tc.images, index);
      // Removing an image moves the later ones down by one, so the tabs' indexes must follow or
      // they would show the wrong picture.
      for (TabItem& item : tc.items) {
        if (item.image == index) {
          item.image = -1;
        } else if (item.image > index) {
          --item.image;
        }
      }
      TcLayout(tc);
      TcInvalidate(tc);
      return 0;
    case TCM_SETITEMSIZE: {
      // Taken before the change. The height reported is the one in use, which may come from the
      // font, not just from an earlier call. A zero in either half of lParam leaves that setting
      // alone.
      const LRESULT old = MAKELRESULT(WORD(tc.fixedWidth), WORD(tc.tabHeight));
      const int cx = LOWORD(uintptr_t(lParam));
      const int cy = HIWORD(uintptr_t(lParam));
      if (cx > 0) tc.fixedWidth = cx;
      if (cy > 0) tc.fixedHeight = cy;
      TcLayout(tc);
      TcInvalidate(tc);
      return old;
    }
    case TCM_SETPADDING:
      tc.padX = LOWORD(uintptr_t(lParam));
      tc.padY = HIWORD(uintptr_t(lParam));
      TcLayout(tc);
      TcInvalidate(tc);
      return 0;
    case TCM_SETMINTABWIDTH: {
      const int old = tc.minWidth;
      tc.minWidth = std::max(0, int(lParam));
      TcLayout(tc);
      TcInvalidate(tc);
      return old;
    }
    case TCM_GETROWCOUNT: return tc.rows;
    case TCM_SETITEMEXTRA: return TcCount(tc) == 0 ? TRUE_ : FALSE_;
    case TCM_DESELECTALL:
      for (TabItem& item : tc.items) item.state &= ~TCIS_BUTTONPRESSED;
      TcInvalidate(tc);
      return 0;
    case TCM_HIGHLIGHTITEM:
      if (!valid) return FALSE_;
      if (LOWORD(uintptr_t(lParam))) {
        tc.items[size_t(index)].state |= TCIS_HIGHLIGHTED;
      } else {
        tc.items[size_t(index)].state &= ~TCIS_HIGHLIGHTED;
      }
      TcInvalidate(tc);
      return TRUE_;
    case TCM_SETEXTENDEDSTYLE: {
      const DWORD old = tc.exStyle;
      // A mask of 0 means that all bits are replaced.
      const DWORD mask = wParam != 0 ? DWORD(wParam) : 0xFFFFFFFF;
      tc.exStyle = (tc.exStyle & ~mask) | (DWORD(lParam) & mask);
      return old;
    }
    case TCM_GETEXTENDEDSTYLE: return tc.exStyle;
    case TCM_GETTOOLTIPS:
    case TCM_SETTOOLTIPS: return 0;
    default: return 0;
  }
}

LRESULT TabControlInner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* tc = new (std::nothrow) TabState;
    // Returning -1 from WM_CREATE makes the window's creation fail.
    if (tc == nullptr) return -1;
    lists::SetState(window, tc);
    const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    tc->self = window;
    tc->parent = GetParent(window);
    tc->style = cs != nullptr ? DWORD(cs->style) : DWORD(GetWindowLongA(window, GWL_STYLE));
    tc->font = lists::DefaultFont();
    TcLayout(*tc);
    return 0;
  }
  TabState* tc = TcState(window);
  // Messages sent before WM_CREATE, such as WM_NCCREATE, arrive without a state and get the
  // default handling.
  if (tc == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  if (message >= TCM_FIRST && message <= TCM_GETEXTENDEDSTYLE) return TcMessage(*tc, message, wParam, lParam);
  const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_NCDESTROY:
      lists::Release(window, tc);
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_PAINT: TcPaint(*tc); return 0;
    // TcPaint fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      TcLayout(*tc);
      TcInvalidate(*tc);
      return 0;
    case WM_STYLECHANGED:
      tc->style = DWORD(GetWindowLongA(window, GWL_STYLE));
      TcLayout(*tc);
      TcInvalidate(*tc);
      return 0;
    case WM_SETFONT:
      tc->font = wParam != 0 ? reinterpret_cast<HFONT>(wParam) : lists::DefaultFont();
      // Widths and height depend on the font, so the layout is redone even when lParam asks for no
      // redraw.
      TcLayout(*tc);
      if (LOWORD(uintptr_t(lParam))) TcInvalidate(*tc);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(tc->font);
    // Without DLGC_WANTARROWS a dialog would use the arrow keys to move between controls and they
    // would never reach WM_KEYDOWN.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ENABLE: TcInvalidate(*tc); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      tc->focused = message == WM_SETFOCUS;
      TcInvalidate(*tc);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const int hit = TcHitTest(*tc, point, nullptr);
      if (!(tc->style & TCS_FOCUSNEVER) && GetFocus() != window) SetFocus(window);
      tc->pressed = true;
      if (hit >= 0) TcChoose(*tc, hit);
      return 0;
    }
    case WM_LBUTTONUP:
      // NM_CLICK needs a press that began on this control; a release after a press elsewhere sends
      // nothing.
      if (tc->pressed) {
        tc->pressed = false;
        NMHDR header;
        lists::SendNotify(window, tc->parent, NM_CLICK, &header);
      }
      return 0;
    case WM_RBUTTONUP: {
      NMHDR header;
      lists::SendNotify(window, tc->parent, NM_RCLICK, &header);
      return DefWindowProcA(window, message, wParam, lParam);
    }
    case WM_KEYDOWN: {
      NMTCKEYDOWN key;
      key.wVKey = WORD(wParam);
      key.flags = UINT(lParam >> 16);
      lists::SendNotify(window, tc->parent, TCN_KEYDOWN, &key.hdr);
      // The parent hears of the key first and may close the window in response.
      if (!IsWindow(window)) return 0;
      // Read after the notification, so a selection the parent changed there counts. From -1, Left
      // does nothing and Right goes to tab 0; neither key wraps at the ends.
      const int from = TcButtons(*tc) ? tc->focusItem : tc->selected;
      if (wParam == VK_LEFT && from > 0) TcChoose(*tc, from - 1);
      if (wParam == VK_RIGHT && from + 1 < TcCount(*tc)) TcChoose(*tc, from + 1);
      return 0;
    }
    default: break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT TabControlWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return lists::RunProc(&TabControlInner, window, message, wParam, lParam, 0);
}

}  // namespace platform::ui
