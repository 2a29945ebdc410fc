/*
 * Runs the list box window, both on its own and as the list of a combo box, from window messages
 * to painting and owner notifications. Each message passes from the exported procedure to LbProc,
 * which finds the window's ListBoxState and hands list messages to LbMessage and input or paint
 * messages to the other helpers. A change to items, heights or size has to be followed by
 * LbLayout, which brings the first visible index back into range and refills the scroll bar, and
 * then by a repaint. The state is created in WM_CREATE and released in WM_NCDESTROY, so messages
 * outside that span get default handling.
 */
#include "platform/ui/controls/ListBox.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/text/NoCase.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/CommonNotify.h"
#include "platform/ui/controls/ListCommon.h"
#include "platform/ui/gdi/Gdi.h"

namespace platform::ui {

namespace {

using lists::InnerScroll;
using lists::ScrollPart;

// With strings, the item is its text and `data` is a value the program may attach. Without
// strings, `data` is the item itself and the text stays empty.
struct ListBoxItem {
  std::string text;
  uintptr_t data = 0;
  // Read only for multiple and extended selection; a single selection lives in
  // ListBoxState::selected.
  bool selected = false;
  int height = 0;  // owner-draw variable only
};

// Not stored anywhere: LbKind works it out from the style bits whenever it is needed.
enum class SelectionKind { None, Single, Multiple, Extended };

// One per window. The index fields use -1 for none, and LbInsert and LbDelete move them so that
// they keep pointing at the same items.
struct ListBoxState : lists::StateBase {
  HWND self = nullptr;
  HWND owner = nullptr;  // notifications, owner-draw and colour requests
  DWORD style = 0;
  bool comboList = false;
  bool dropped = false;  // a combo's list while shown
  std::vector<ListBoxItem> items;
  // Index of the first visible item, kept between 0 and LbMaxTop by LbLayout.
  int top = 0;
  int caret = -1;
  // The fixed end of an extended range; a Shift click or a drag selects from here to the item
  // under the mouse.
  int anchor = -1;
  int selected = -1;  // single selection
  // Row height in pixels for every item, except in owner-draw variable lists, where each item has
  // its own.
  int itemHeight = 13;
  HFONT font = nullptr;
  lists::FontMetrics metrics;
  bool focused = false;
  bool tracking = false;  // the button is down over the items
  InnerScroll scroll;
  std::vector<int> tabStops;  // pixels
  int tabEvery = 0;
  // Set while LbFitHeight resizes the window, so that a nested call returns at once.
  bool fitting = false;
};

ListBoxState* LbState(HWND window) { return lists::StateOf<ListBoxState>(window); }

bool LbOwnerDraw(const ListBoxState& lb) { return (lb.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool LbVariable(const ListBoxState& lb) { return (lb.style & LBS_OWNERDRAWVARIABLE) != 0; }
// A list that is not owner-drawn always has strings; an owner-drawn one has them only with
// LBS_HASSTRINGS. This decides whether an LPARAM is read as a text pointer or as a plain value.
bool LbHasStrings(const ListBoxState& lb) { return !LbOwnerDraw(lb) || (lb.style & LBS_HASSTRINGS) != 0; }
int LbCount(const ListBoxState& lb) { return int(lb.items.size()); }

// The order of the tests matters: a combo's list is single whatever its bits say, LBS_NOSEL beats
// both multi-select bits, and a list with both of those is extended.
SelectionKind LbKind(const ListBoxState& lb) {
  if (lb.comboList) return SelectionKind::Single;
  if (lb.style & LBS_NOSEL) return SelectionKind::None;
  if (lb.style & LBS_EXTENDEDSEL) return SelectionKind::Extended;
  if (lb.style & LBS_MULTIPLESEL) return SelectionKind::Multiple;
  return SelectionKind::Single;
}
bool LbMulti(const ListBoxState& lb) {
  const SelectionKind k = LbKind(lb);
  return k == SelectionKind::Multiple || k == SelectionKind::Extended;
}

// Never below 1, so loops that add up heights make progress and divisions by a height cannot fail.
// In a variable list, an index with no item gets the common height.
int LbHeightOf(const ListBoxState& lb, int index) {
  if (LbVariable(lb) && index >= 0 && index < LbCount(lb)) return std::max(1, lb.items[size_t(index)].height);
  return std::max(1, lb.itemHeight);
}

// Repaints the whole window, borders and scroll bar included; no caller tracks single rows.
void LbInvalidate(ListBoxState& lb) { InvalidateRect(lb.self, nullptr, TRUE_); }

// Without LBS_NOTIFY, these three codes are dropped for a plain list box. A combo's list sends
// them regardless of that bit.
void LbNotify(ListBoxState& lb, WORD code) {
  const bool needsNotify = code == LBN_SELCHANGE || code == LBN_DBLCLK || code == LBN_SELCANCEL;
  if (needsNotify && !lb.comboList && !(lb.style & LBS_NOTIFY)) return;
  lists::SendCommand(lb.self, lb.owner, code);
}

// The items' area: inside the border, left of the scroll bar when it shows.
RECT LbArea(const ListBoxState& lb) {
  RECT r = lists::InnerRect(lb.self);
  if (lb.scroll.shown) r.right = std::max(r.left, lb.scroll.bar.left);
  return r;
}

int LbTotalHeight(const ListBoxState& lb) {
  if (!LbVariable(lb)) return LbCount(lb) * std::max(1, lb.itemHeight);
  int total = 0;
  for (int i = 0; i < LbCount(lb); ++i) total += LbHeightOf(lb, i);
  return total;
}

// How many items show whole from `top` in `height` pixels (at least one).
int LbPageFrom(const ListBoxState& lb, int top, int height) {
  int y = 0;
  int n = 0;
  for (int i = top; i < LbCount(lb); ++i) {
    y += LbHeightOf(lb, i);
    if (y > height) break;
    ++n;
  }
  // When the items run out before the area does, a fixed-height list reports what the area could
  // hold. Three items of 13 pixels in 65 pixels give 5, not 3.
  if (!LbVariable(lb) && top + n >= LbCount(lb)) n = std::max(n, height / std::max(1, lb.itemHeight));
  return std::max(1, n);
}

// The last top index that still fills the area.
int LbMaxTop(const ListBoxState& lb, int height) {
  // Adds heights from the last item upwards until they overflow. With 10 items of 13 pixels in 40
  // pixels, items 9, 8 and 7 take 39 and item 6 overflows, so the answer is 7. The std::min covers
  // a last item taller than the area, which then becomes the top itself.
  int y = 0;
  for (int i = LbCount(lb) - 1; i >= 0; --i) {
    y += LbHeightOf(lb, i);
    if (y > height) return std::min(LbCount(lb) - 1, i + 1);
  }
  return 0;
}

// Recomputes everything derived from the items, their heights and the window size. It does not
// repaint, so callers invalidate as well.
void LbLayout(ListBoxState& lb) {
  const RECT inner = lists::InnerRect(lb.self);
  const int height = std::max<int>(0, inner.bottom - inner.top);
  lb.scroll.shown = false;
  lb.scroll.enabled = false;
  // WS_VSCROLL is read from the live window style, while the LBS_ bits come from the copy taken at
  // creation.
  if (GetWindowLongA(lb.self, GWL_STYLE) & WS_VSCROLL) {
    const bool overflow = LbTotalHeight(lb) > height;
    lb.scroll.shown = overflow || (lb.style & LBS_DISABLENOSCROLL);
    lb.scroll.enabled = overflow;
  }
  if (lb.scroll.shown) {
    const int width = std::min<int>(GetSystemMetrics(SM_CXVSCROLL), inner.right - inner.left);
    lb.scroll.bar = RECT{inner.right - width, inner.top, inner.right, inner.bottom};
  }
  // The top has to be clamped before the page is counted, because LbPageFrom counts from the top.
  lb.top = std::clamp(lb.top, 0, LbMaxTop(lb, height));
  lb.scroll.total = LbCount(lb);
  lb.scroll.page = LbPageFrom(lb, lb.top, height);
  lb.scroll.pos = lb.top;
  // With rows of different heights, the page counted at the current top may not fit the item
  // count. Raising the total keeps the position within the bar's range.
  if (lb.scroll.total > 0 && lb.scroll.pos > lb.scroll.MaxPos()) lb.scroll.total = lb.scroll.pos + lb.scroll.page;
}

int LbAreaHeight(const ListBoxState& lb) {
  const RECT a = LbArea(lb);
  return std::max<int>(0, a.bottom - a.top);
}

// Accepts any index, so callers may pass top - 1 at the start or top + page near the end. If the
// clamped value is unchanged, nothing is laid out or repainted.
void LbSetTop(ListBoxState& lb, int top) {
  const int clamped = std::clamp(top, 0, LbMaxTop(lb, LbAreaHeight(lb)));
  if (clamped == lb.top) return;
  lb.top = clamped;
  LbLayout(lb);
  LbInvalidate(lb);
}

// Scrolls as little as possible; an index out of range is ignored.
void LbEnsureVisible(ListBoxState& lb, int index) {
  if (index < 0 || index >= LbCount(lb)) return;
  if (index < lb.top) {
    LbSetTop(lb, index);
    return;
  }
  const int height = LbAreaHeight(lb);
  int top = lb.top;
  // Moves the top down until the rows from it through `index` fit. For index 5 with 13-pixel rows
  // in 40 pixels, the top stops at 3, where three rows take 39. An item taller than the area ends
  // up as the top itself.
  while (top < index) {
    int y = 0;
    for (int i = top; i <= index; ++i) y += LbHeightOf(lb, i);
    if (y <= height) break;
    ++top;
  }
  LbSetTop(lb, top);
}

// Works for items outside the view too: with top 4 and 13-pixel rows, item 2 starts 26 pixels
// above the area. Nothing is clipped here.
RECT LbItemRect(const ListBoxState& lb, int index) {
  const RECT area = LbArea(lb);
  int y = area.top;
  if (!LbVariable(lb)) {
    y += (index - lb.top) * std::max(1, lb.itemHeight);
  } else if (index >= lb.top) {
    for (int i = lb.top; i < index; ++i) y += LbHeightOf(lb, i);
  } else {
    for (int i = index; i < lb.top; ++i) y -= LbHeightOf(lb, i);
  }
  return RECT{area.left, y, area.right, y + LbHeightOf(lb, index)};
}

// The item at a point of the client area; -1 below the last one. Points above or below the area
// give the items just outside it (for dragging a selection).
int LbItemAt(const ListBoxState& lb, POINT point, bool* outside = nullptr) {
  const RECT area = LbArea(lb);
  if (outside != nullptr) *outside = !PtInRect(&area, point);
  if (LbCount(lb) == 0) return -1;
  // One item above the top, so a drag held above the list scrolls up by one item for each mouse
  // move, through LbEnsureVisible in LbClick.
  if (point.y < area.top) return std::max(0, lb.top - 1);
  int y = area.top;
  // Only the height is compared, so a point to the left or right of a row still gives its item;
  // `outside` tells the difference. Rows past the bottom edge are walked as well.
  for (int i = lb.top; i < LbCount(lb); ++i) {
    y += LbHeightOf(lb, i);
    if (point.y < y) return i;
  }
  // Blank space under the last item counts as outside even when it lies within the area.
  if (outside != nullptr) *outside = true;
  return -1;
}

// Hides the two ways a selection is stored: flags on the items for multi-select lists, one index
// for the others.
bool LbIsSelected(const ListBoxState& lb, int index) {
  if (index < 0 || index >= LbCount(lb)) return false;
  if (LbMulti(lb)) return lb.items[size_t(index)].selected;
  return index == lb.selected;
}

// Clears both forms of selection but leaves the caret and anchor, and neither repaints nor
// notifies.
void LbClearSelection(ListBoxState& lb) {
  for (auto& item : lb.items) item.selected = false;
  lb.selected = -1;
}

// Takes the ends in either order and cuts them to the existing items; on an empty list the loop
// does not run. Items outside the range keep their state.
void LbSelectRange(ListBoxState& lb, int from, int to, bool on) {
  if (from > to) std::swap(from, to);
  from = std::max(0, from);
  to = std::min(LbCount(lb) - 1, to);
  for (int i = from; i <= to; ++i) lb.items[size_t(i)].selected = on;
}

// A single selection moved to `index`; true when it changed.
bool LbSelectSingle(ListBoxState& lb, int index) {
  // The caret and anchor move even when the selection stays the same. The owner is not told here:
  // input handlers send LBN_SELCHANGE from the result, and list messages send nothing.
  const bool changed = lb.selected != index;
  lb.selected = index;
  lb.caret = index;
  lb.anchor = index;
  if (changed) LbInvalidate(lb);
  return changed;
}

// Asks the owner for a height, offering the font's height as the default. LbCreate calls it with
// index 0 before any item exists, and the answer then becomes the common height.
void LbMeasure(ListBoxState& lb, int index) {
  MEASUREITEMSTRUCT mi;
  mi.CtlType = ODT_LISTBOX;
  mi.CtlID = UINT(GetDlgCtrlID(lb.self));
  mi.itemID = UINT(index);
  RECT client;
  GetClientRect(lb.self, &client);
  mi.itemWidth = UINT(std::max<LONG>(0, client.right));
  mi.itemHeight = UINT(lb.metrics.height);
  mi.itemData = index >= 0 && index < LbCount(lb) ? lb.items[size_t(index)].data : 0;
  SendMessageA(lb.owner, WM_MEASUREITEM, WPARAM(mi.CtlID), reinterpret_cast<LPARAM>(&mi));
  // The answer is held to 1..255: an owner that returns 0 gets 1, and one that returns 300 gets
  // 255.
  const int height = std::clamp<int>(int(mi.itemHeight), 1, 255);
  if (LbVariable(lb) && index >= 0 && index < LbCount(lb)) {
    lb.items[size_t(index)].height = height;
  } else {
    lb.itemHeight = height;
  }
}

// Has to run before the item is erased, because it reads the item and the owner may need its data
// to free something. `index` must be valid. A list that is not owner-drawn sends this only for
// items with nonzero data.
void LbDeleteNotice(ListBoxState& lb, int index) {
  const ListBoxItem& item = lb.items[size_t(index)];
  if (!LbOwnerDraw(lb) && item.data == 0) return;
  DELETEITEMSTRUCT di;
  di.CtlType = ODT_LISTBOX;
  di.CtlID = UINT(GetDlgCtrlID(lb.self));
  di.itemID = UINT(index);
  di.hwndItem = lb.self;
  di.itemData = item.data;
  SendMessageA(lb.owner, WM_DELETEITEM, WPARAM(di.CtlID), reinterpret_cast<LPARAM>(&di));
}

// Returns the index of the new item. `value` is a text pointer or the item's data, depending on
// LbHasStrings.
int LbInsert(ListBoxState& lb, int index, LPARAM value, bool sorted) {
  ListBoxItem item;
  if (LbHasStrings(lb)) {
    item.text = lists::TextFrom(reinterpret_cast<const char*>(value));
  } else {
    item.data = uintptr_t(value);
  }
  if (sorted && LbHasStrings(lb)) {
    // upper_bound places a new item after those equal to it, ignoring case. "Beta" added to alpha,
    // beta, gamma goes to index 2.
    auto at = std::upper_bound(lb.items.begin(), lb.items.end(), item.text,
                               [](const std::string& text, const ListBoxItem& other) {
                                 return platform::text::CompareNoCase(text, other.text) < 0;
                               });
    index = int(at - lb.items.begin());
  } else if (index < 0) {
    index = LbCount(lb);
  } else if (index > LbCount(lb)) {
    return LB_ERR;
  }
  lb.items.insert(lb.items.begin() + index, std::move(item));
  // The item that was at `index` has moved down by one, so a mark on it or after it follows. A
  // mark of -1 is below any index and stays.
  if (lb.selected >= index) ++lb.selected;
  if (lb.caret >= index) ++lb.caret;
  if (lb.anchor >= index) ++lb.anchor;
  // Measured after the insertion because LbMeasure stores the height in the item, and before
  // LbLayout because the layout adds the heights up.
  if (LbVariable(lb)) LbMeasure(lb, index);
  LbLayout(lb);
  LbInvalidate(lb);
  return index;
}

// Returns the number of items left, or LB_ERR for a bad index.
int LbDelete(ListBoxState& lb, int index) {
  if (index < 0 || index >= LbCount(lb)) return LB_ERR;
  LbDeleteNotice(lb, index);
  lb.items.erase(lb.items.begin() + index);
  // A mark on the deleted item is lost; a mark after it moves up with its item.
  auto shift = [&](int& at) {
    if (at == index) {
      at = -1;
    } else if (at > index) {
      --at;
    }
  };
  shift(lb.selected);
  shift(lb.anchor);
  // The caret does not vanish with its item: it stays at the same index, on the item that moved
  // up. Deleting item 2 of three with the caret on it leaves the caret at 1, and deleting the only
  // item leaves -1.
  if (lb.caret > index || lb.caret >= LbCount(lb)) --lb.caret;
  LbLayout(lb);
  LbInvalidate(lb);
  return LbCount(lb);
}

// Every notice goes out while all the items still exist; only then are they cleared.
void LbReset(ListBoxState& lb) {
  for (int i = 0; i < LbCount(lb); ++i) LbDeleteNotice(lb, i);
  lb.items.clear();
  lb.selected = lb.caret = lb.anchor = -1;
  lb.top = 0;
  LbLayout(lb);
  LbInvalidate(lb);
}

// Searches from the item after `start`, wraps round and tries `start` last. With 5 items and start
// 3 the order is 4, 0, 1, 2, 3. A start of -1 or past the end begins at 0.
int LbFind(const ListBoxState& lb, int start, LPARAM value, bool exact) {
  const int n = LbCount(lb);
  if (n == 0) return LB_ERR;
  const int first = (start < 0 || start >= n) ? 0 : start + 1;
  const std::string wanted = LbHasStrings(lb) ? lists::TextFrom(reinterpret_cast<const char*>(value)) : "";
  for (int k = 0; k < n; ++k) {
    const int i = (first + k) % n;
    const ListBoxItem& item = lb.items[size_t(i)];
    // Without strings the value itself is compared, and `exact` makes no difference.
    if (!LbHasStrings(lb)) {
      if (item.data == uintptr_t(value)) return i;
    } else if (exact ? platform::text::CompareNoCase(item.text, wanted) == 0 : platform::text::StartsWithNoCase(item.text, wanted)) {
      return i;
    }
  }
  return LB_ERR;
}

// Resizes the list to whole items, as a list box without LBS_NOINTEGRALHEIGHT is.
void LbFitHeight(ListBoxState& lb) {
  if ((lb.style & LBS_NOINTEGRALHEIGHT) || LbVariable(lb) || lb.comboList || lb.fitting) return;
  const RECT inner = lists::InnerRect(lb.self);
  const int height = inner.bottom - inner.top;
  // The part of a row left at the bottom. An inner height of 100 with 13-pixel rows leaves 9, so
  // the window shrinks by 9 to show 7 whole rows. A list no taller than one row is left alone.
  const int extra = height % std::max(1, lb.itemHeight);
  if (height <= lb.itemHeight || extra == 0) return;
  RECT window;
  GetWindowRect(lb.self, &window);
  lb.fitting = true;
  SetWindowPos(lb.self, nullptr, 0, 0, window.right - window.left, window.bottom - window.top - extra,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  lb.fitting = false;
}

// A null font selects the default one. An owner-drawn list keeps its row height, since that came
// from the owner and not from the font.
void LbSetFont(ListBoxState& lb, HFONT font) {
  lb.font = font != nullptr ? font : lists::DefaultFont();
  lb.metrics = lists::MeasureFont(lb.font);
  if (!LbOwnerDraw(lb)) lb.itemHeight = lb.metrics.height;
  // Tab stops are given in quarters of the average character width, so the default of 32 units is
  // 8 characters: 48 pixels at an average width of 6.
  lb.tabEvery = 32 * lb.metrics.aveWidth / 4;
}

// Index -1 stands for the empty list. The caret is -1 then too, so a focused empty list still
// shows a focus mark where its first row would be.
void LbPaintItem(ListBoxState& lb, HDC dc, int index, const RECT& r, COLORREF text, COLORREF back) {
  const bool enabled = IsWindowEnabled(lb.self) != 0;
  const bool selected = LbIsSelected(lb, index);
  const bool focus = lb.focused && index == lb.caret && !lb.comboList;
  if (LbOwnerDraw(lb)) {
    DRAWITEMSTRUCT di;
    di.CtlType = ODT_LISTBOX;
    di.CtlID = UINT(GetDlgCtrlID(lb.self));
    di.itemID = UINT(index);
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = (selected ? UINT(ODS_SELECTED) : 0u) | (focus ? UINT(ODS_FOCUS) : 0u) |
                   (enabled ? 0u : UINT(ODS_DISABLED));
    di.hwndItem = lb.self;
    di.hDC = dc;
    di.rcItem = r;
    di.itemData = index >= 0 ? lb.items[size_t(index)].data : 0;
    // The DC is saved and clipped so that the owner can neither draw over neighbouring rows nor
    // leave changed colours or objects for the next one.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    SendMessageA(lb.owner, WM_DRAWITEM, WPARAM(di.CtlID), reinterpret_cast<LPARAM>(&di));
    RestoreDC(dc, saved);
    return;
  }
  if (index < 0) {
    if (focus) DrawFocusRect(dc, &r);
    return;
  }
  if (selected) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    SetTextColor(dc, enabled ? text : GetSysColor(COLOR_GRAYTEXT));
  }
  SetBkColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHT) : back);
  // The row's background is already filled, so the text is drawn over it without a box of its own.
  SetBkMode(dc, TRANSPARENT);
  const std::string& s = lb.items[size_t(index)].text;
  if (lb.style & LBS_USETABSTOPS) {
    lists::DrawTabbedText(dc, r.left + 2, r.top, s, lb.tabStops, lb.tabEvery);
  } else {
    TextOutA(dc, r.left + 2, r.top, s.data(), int(s.size()));
  }
  if (focus) DrawFocusRect(dc, &r);
}

void LbPaint(ListBoxState& lb) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(lb.self, &ps);
  if (dc == nullptr) return;
  HGDIOBJ oldFont = SelectObject(dc, lb.font);
  lists::DrawBorder(lb.self, dc);
  HBRUSH back = lists::AskColours(lb.self, lb.owner, dc, WM_CTLCOLORLISTBOX, COLOR_WINDOWTEXT, COLOR_WINDOW);
  // The owner may have set its own colours while answering, so they are read back from the DC.
  // They are kept because each row may change the DC's colours.
  const COLORREF text = GetTextColor(dc);
  const COLORREF backColour = GetBkColor(dc);
  const RECT area = LbArea(lb);
  FillRect(dc, &area, back);
  // The clip stops a partly visible last row from running over the border. It is undone before the
  // scroll bar is painted, since the bar lies outside this area.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  if (LbCount(lb) == 0) {
    LbPaintItem(lb, dc, -1, RECT{area.left, area.top, area.right, area.top + lb.itemHeight}, text, backColour);
  }
  for (int i = lb.top; i < LbCount(lb); ++i) {
    const RECT r = LbItemRect(lb, i);
    // Stops at the first row wholly below the area; one that shows in part is still drawn.
    if (r.top >= area.bottom) break;
    LbPaintItem(lb, dc, i, r, text, backColour);
  }
  RestoreDC(dc, saved);
  lb.scroll.Paint(dc);
  // The list's font has to be out of the DC before EndPaint gives the DC back.
  if (oldFont != nullptr) SelectObject(dc, oldFont);
  EndPaint(lb.self, &ps);
}

// A click or a drag over item `index` with the key flags of the mouse message.
void LbClick(ListBoxState& lb, int index, WPARAM keys, bool drag) {
  if (index < 0 || index >= LbCount(lb)) return;
  bool changed = false;
  switch (LbKind(lb)) {
    case SelectionKind::None:
      lb.caret = index;
      break;
    case SelectionKind::Single:
      changed = LbSelectSingle(lb, index);
      break;
    case SelectionKind::Multiple:
      if (!drag) {
        lb.items[size_t(index)].selected = !lb.items[size_t(index)].selected;
        changed = true;
      }
      lb.caret = index;
      break;
    case SelectionKind::Extended: {
      // A drag acts like Shift: it stretches the range from the anchor. The anchor stays put, so
      // later Shift clicks turn about the same item.
      const bool shift = (keys & MK_SHIFT) != 0 || drag;
      const bool ctrl = (keys & MK_CONTROL) != 0;
      // The old flags are kept for comparison, so clicking an item that is already the only one
      // selected sends no LBN_SELCHANGE.
      std::vector<bool> before;
      for (const auto& item : lb.items) before.push_back(item.selected);
      if (shift && lb.anchor >= 0) {
        // Without Ctrl the range replaces the selection. With Ctrl it is added to the rest and
        // takes the anchor's state: if anchor 2 is off, Ctrl+Shift on item 5 turns 2 to 5 off and
        // leaves the others.
        const bool on = !ctrl || lb.items[size_t(lb.anchor)].selected;
        if (!ctrl) LbClearSelection(lb);
        LbSelectRange(lb, lb.anchor, index, on);
      } else if (ctrl) {
        lb.items[size_t(index)].selected = !lb.items[size_t(index)].selected;
        lb.anchor = index;
      } else {
        LbClearSelection(lb);
        lb.items[size_t(index)].selected = true;
        lb.anchor = index;
      }
      lb.caret = index;
      for (size_t i = 0; i < lb.items.size(); ++i) changed = changed || before[i] != lb.items[i].selected;
      break;
    }
  }
  LbInvalidate(lb);
  LbEnsureVisible(lb, index);
  // A dropped combo list stays silent here; its owner hears of the choice through kComboListPicked
  // when the button is released.
  if (changed && !lb.dropped) LbNotify(lb, LBN_SELCHANGE);
}

void LbScrollPress(ListBoxState& lb, ScrollPart part, POINT point) {
  lb.scroll.pressed = part;
  const int page = std::max(1, lb.scroll.page);
  switch (part) {
    case ScrollPart::LineUp: LbSetTop(lb, lb.top - 1); break;
    case ScrollPart::LineDown: LbSetTop(lb, lb.top + 1); break;
    case ScrollPart::PageUp: LbSetTop(lb, lb.top - page); break;
    case ScrollPart::PageDown: LbSetTop(lb, lb.top + page); break;
    // Remembers where the thumb was gripped so that it does not jump. Gripped at 47 with its top
    // at 40, the offset is 7, and a pointer at 60 later puts the top at 53.
    case ScrollPart::Thumb: lb.scroll.dragOffset = point.y - lb.scroll.Thumb().top; break;
    case ScrollPart::None: break;
  }
  // The capture brings the button release here even when the mouse has left the window. A dropped
  // list already holds it.
  if (GetCapture() != lb.self) SetCapture(lb.self);
  LbInvalidate(lb);
}

void LbMouseDown(ListBoxState& lb, WPARAM keys, POINT point) {
  // The scroll bar is tested first because LbItemAt ignores the horizontal position and would
  // return the row beside the bar.
  const ScrollPart part = lb.scroll.HitTest(point);
  if (part != ScrollPart::None) {
    LbScrollPress(lb, part, point);
    return;
  }
  // A combo's list does not take the focus itself; the combo gets it, unless it or one of its
  // children has it already.
  if (lb.comboList) {
    if (!lb.dropped) {
      HWND combo = lb.owner;
      if (GetFocus() != combo && !IsChild(combo, GetFocus())) SetFocus(combo);
    }
  } else if (GetFocus() != lb.self) {
    SetFocus(lb.self);
  }
  bool outside = false;
  const int index = LbItemAt(lb, point, &outside);
  if (index < 0) return;
  lb.tracking = true;
  if (GetCapture() != lb.self) SetCapture(lb.self);
  LbClick(lb, index, keys, false);
}

void LbMouseMove(ListBoxState& lb, WPARAM keys, POINT point) {
  if (lb.scroll.pressed == ScrollPart::Thumb) {
    const int pos = lb.scroll.PosFromThumbTop(point.y - lb.scroll.dragOffset);
    LbSetTop(lb, pos);
    return;
  }
  if (lb.scroll.pressed != ScrollPart::None) return;
  // A dropped list follows the mouse with no button down. The highlight moves without scrolling or
  // notifying, because nothing is picked yet.
  if (lb.dropped && !lb.tracking) {
    const RECT area = LbArea(lb);
    if (!PtInRect(&area, point)) return;
    const int index = LbItemAt(lb, point);
    if (index >= 0) LbSelectSingle(lb, index);
    return;
  }
  if (!lb.tracking) return;
  const int index = LbItemAt(lb, point);
  if (index < 0) return;
  switch (LbKind(lb)) {
    case SelectionKind::Single: LbClick(lb, index, keys, true); break;
    case SelectionKind::Extended:
      // Dragging with Ctrl held leaves the selection as the press made it.
      if (!(keys & MK_CONTROL)) LbClick(lb, index, keys | MK_SHIFT, true);
      break;
    default: lb.caret = index; LbInvalidate(lb); break;
  }
}

void LbMouseUp(ListBoxState& lb, POINT point) {
  if (lb.scroll.pressed != ScrollPart::None) {
    lb.scroll.pressed = ScrollPart::None;
    LbInvalidate(lb);
    // A dropped list keeps the capture after scrolling, because losing it would cancel the drop in
    // WM_CAPTURECHANGED.
    if (!lb.dropped) ReleaseCapture();
    return;
  }
  const bool wasTracking = lb.tracking;
  lb.tracking = false;
  if (lb.dropped) {
    const RECT area = LbArea(lb);
    // The press need not have started in the list, so the user can press on the combo, drag down
    // and release on an item. Releasing outside the items picks nothing and leaves the list open.
    const int index = PtInRect(&area, point) ? LbItemAt(lb, point) : -1;
    if (index >= 0) SendMessageA(lb.owner, lists::kComboListPicked, WPARAM(index), 0);
    return;
  }
  if (wasTracking && GetCapture() == lb.self) ReleaseCapture();
}

void LbKey(ListBoxState& lb, int vk) {
  const int n = LbCount(lb);
  if (n == 0) return;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  // With neither caret nor selection this is -1, from which Down goes to item 0.
  const int from = lb.caret >= 0 ? lb.caret : (lb.selected >= 0 ? lb.selected : -1);
  const int page = std::max(1, LbPageFrom(lb, lb.top, LbAreaHeight(lb)));
  int next = from;
  switch (vk) {
    case VK_UP: next = from < 0 ? 0 : from - 1; break;
    case VK_DOWN: next = from + 1; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = n - 1; break;
    // A page step is one item short of the page, so one row stays in view as a link: a page of 5
    // moves by 4.
    case VK_PRIOR: next = from < 0 ? 0 : from - std::max(1, page - 1); break;
    case VK_NEXT: next = from + std::max(1, page - 1); break;
    // Space toggles in a multiple list; in an extended one it selects the caret item alone, or
    // toggles it with Ctrl. A single selection ignores it.
    case VK_SPACE:
      if (from < 0) return;
      if (LbKind(lb) == SelectionKind::Multiple) {
        LbClick(lb, from, 0, false);
      } else if (LbKind(lb) == SelectionKind::Extended) {
        LbClick(lb, from, ctrl ? WPARAM(MK_CONTROL) : 0, false);
      }
      return;
    default: return;
  }
  next = std::clamp(next, 0, n - 1);
  switch (LbKind(lb)) {
    case SelectionKind::Single:
      if (LbSelectSingle(lb, next)) LbNotify(lb, LBN_SELCHANGE);
      break;
    case SelectionKind::Extended:
      // Ctrl with an arrow moves only the caret, which lets the user reach a distant item and
      // toggle it with Ctrl+Space.
      if (ctrl && !shift) {
        lb.caret = next;
        LbInvalidate(lb);
      } else {
        LbClick(lb, next, (shift ? WPARAM(MK_SHIFT) : 0) | (ctrl ? WPARAM(MK_CONTROL) : 0), false);
      }
      break;
    default:
      lb.caret = next;
      LbInvalidate(lb);
      break;
  }
  LbEnsureVisible(lb, next);
}

// Type-to-find: the next item after the caret whose text starts with the character.
void LbChar(ListBoxState& lb, WPARAM ch) {
  if (!LbHasStrings(lb) || ch < 0x20 || ch >= 0x7F) return;
  const char text[2] = {char(ch), '\0'};
  // Because the search starts after the caret and wraps, pressing the same letter again steps
  // through all matches and comes back to the first.
  const int index = LbFind(lb, lb.caret, reinterpret_cast<LPARAM>(text), false);
  if (index == LB_ERR) return;
  if (LbKind(lb) == SelectionKind::Single || LbKind(lb) == SelectionKind::Extended) {
    LbClick(lb, index, 0, false);
  } else {
    lb.caret = index;
    LbInvalidate(lb);
  }
  LbEnsureVisible(lb, index);
}

// Returning -1 makes the window's creation fail.
LRESULT LbCreate(HWND window, const CREATESTRUCTA* cs, bool comboList) {
  auto* lb = new (std::nothrow) ListBoxState;
  if (lb == nullptr) return -1;
  // The state has to be attached before the calls below, since measuring and resizing send
  // messages that can come back to this window.
  lists::SetState(window, lb);
  lb->self = window;
  lb->owner = GetParent(window);
  // A combo box names itself: a dropped list is a top-level window whose owner is the dialog.
  if (comboList && cs != nullptr && cs->lpCreateParams != nullptr) lb->owner = static_cast<HWND>(cs->lpCreateParams);
  lb->style = cs != nullptr ? DWORD(cs->style) : DWORD(GetWindowLongA(window, GWL_STYLE));
  lb->comboList = comboList;
  LbSetFont(*lb, nullptr);
  // Done after the font is set, because its height is the size offered to the owner, and before
  // the layout, which uses the answer. Variable lists are measured item by item on insertion.
  if (lb->style & LBS_OWNERDRAWFIXED) LbMeasure(*lb, 0);
  LbLayout(*lb);
  LbFitHeight(*lb);
  return 0;
}

LRESULT LbMessage(ListBoxState& lb, UINT message, WPARAM wParam, LPARAM lParam) {
  const int n = LbCount(lb);
  // Narrowing turns a WPARAM of -1 back into the int -1, which means append, search from the start
  // or clear the selection, depending on the message.
  const int index = int(intptr_t(wParam));
  const bool valid = index >= 0 && index < n;
  switch (message) {
    case LB_ADDSTRING: return LbInsert(lb, -1, lParam, (lb.style & LBS_SORT) != 0);
    case LB_INSERTSTRING: return LbInsert(lb, index, lParam, false);
    case LB_DELETESTRING: return LbDelete(lb, index);
    case LB_RESETCONTENT: LbReset(lb); return 0;
    case LB_GETCOUNT: return n;
    case LB_GETTEXT: {
      if (!valid) return LB_ERR;
      const ListBoxItem& item = lb.items[size_t(index)];
      if (!LbHasStrings(lb)) {
        if (lParam != 0) std::memcpy(reinterpret_cast<void*>(lParam), &item.data, sizeof(item.data));
        return LRESULT(sizeof(item.data));
      }
      if (lParam == 0) return LB_ERR;
      // The caller's buffer must hold the text and its closing zero; LB_GETTEXTLEN gives the
      // length without the zero.
      return lists::CopyText(item.text, reinterpret_cast<char*>(lParam), int(item.text.size()) + 1);
    }
    case LB_GETTEXTLEN:
      if (!valid) return LB_ERR;
      return LbHasStrings(lb) ? LRESULT(lb.items[size_t(index)].text.size()) : LRESULT(sizeof(uintptr_t));
    case LB_GETITEMDATA: return valid ? LRESULT(lb.items[size_t(index)].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid) return LB_ERR;
      lb.items[size_t(index)].data = uintptr_t(lParam);
      return TRUE_;
    case LB_SETCURSEL:
      if (LbMulti(lb) || LbKind(lb) == SelectionKind::None) return LB_ERR;
      // An index of -1 is the normal way to clear the selection, and LB_ERR is its expected
      // result. The caret stays where it was.
      if (!valid) {
        if (lb.selected >= 0) LbInvalidate(lb);
        lb.selected = -1;
        return LB_ERR;
      }
      LbSelectSingle(lb, index);
      LbEnsureVisible(lb, index);
      return index;
    case LB_GETCURSEL:
      // In a multi-select list the current item is the caret, whether or not it is selected.
      if (LbMulti(lb)) return lb.caret >= 0 ? LRESULT(lb.caret) : LRESULT(LB_ERR);
      return lb.selected >= 0 ? LRESULT(lb.selected) : LRESULT(LB_ERR);
    case LB_SETSEL: {
      if (!LbMulti(lb)) return LB_ERR;
      const int at = int(lParam);
      // An lParam of -1 applies to every item and leaves the anchor alone.
      if (at == -1) {
        LbSelectRange(lb, 0, n - 1, wParam != 0);
      } else {
        if (at < 0 || at >= n) return LB_ERR;
        lb.items[size_t(at)].selected = wParam != 0;
        if (wParam != 0) lb.anchor = at;
      }
      LbInvalidate(lb);
      return LB_OKAY;
    }
    case LB_GETSEL: return valid ? LRESULT(LbIsSelected(lb, index) ? 1 : 0) : LRESULT(LB_ERR);
    case LB_GETSELCOUNT:
      if (!LbMulti(lb)) return LB_ERR;
      return std::count_if(lb.items.begin(), lb.items.end(), [](const ListBoxItem& i) { return i.selected; });
    case LB_GETSELITEMS: {
      if (!LbMulti(lb)) return LB_ERR;
      int* out = reinterpret_cast<int*>(lParam);
      int count = 0;
      // Fills at most wParam entries, in ascending order.
      for (int i = 0; i < n && count < int(wParam) && out != nullptr; ++i) {
        if (lb.items[size_t(i)].selected) out[count++] = i;
      }
      return count;
    }
    case LB_SELITEMRANGE:
      if (!LbMulti(lb)) return LB_ERR;
      // Both ends are packed into lParam as 16-bit numbers, so this form reaches only index 65535.
      LbSelectRange(lb, LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)), wParam != 0);
      LbInvalidate(lb);
      return LB_OKAY;
    case LB_SELITEMRANGEEX: {
      if (!LbMulti(lb)) return LB_ERR;
      const int first = int(intptr_t(wParam));
      const int last = int(lParam);
      // The order of the ends chooses the action: 2 to 5 selects those items, and 5 to 2 deselects
      // the same ones.
      LbSelectRange(lb, first, last, first <= last);
      LbInvalidate(lb);
      return LB_OKAY;
    }
    case LB_FINDSTRING: return LbFind(lb, index, lParam, false);
    case LB_FINDSTRINGEXACT: return LbFind(lb, index, lParam, true);
    case LB_SELECTSTRING: {
      if (LbMulti(lb)) return LB_ERR;
      const int found = LbFind(lb, index, lParam, false);
      if (found == LB_ERR) return LB_ERR;
      LbSelectSingle(lb, found);
      LbEnsureVisible(lb, found);
      return found;
    }
    case LB_GETTOPINDEX: return lb.top;
    case LB_SETTOPINDEX:
      // Index 0 is accepted for an empty list, as it is for LB_GETITEMRECT.
      if (!valid && !(index == 0 && n == 0)) return LB_ERR;
      LbSetTop(lb, index);
      return LB_OKAY;
    case LB_GETITEMHEIGHT:
      if (LbVariable(lb) && !valid) return LB_ERR;
      return LbHeightOf(lb, index);
    case LB_SETITEMHEIGHT: {
      const int height = int(LOWORD(uintptr_t(lParam)));
      if (height <= 0 || height > 255) return LB_ERR;
      if (LbVariable(lb)) {
        if (!valid) return LB_ERR;
        lb.items[size_t(index)].height = height;
      } else {
        lb.itemHeight = height;
      }
      LbLayout(lb);
      LbInvalidate(lb);
      return LB_OKAY;
    }
    case LB_GETITEMRECT: {
      RECT* out = reinterpret_cast<RECT*>(lParam);
      if (out == nullptr || (!valid && !(index == 0 && n == 0))) return LB_ERR;
      *out = LbItemRect(lb, index);
      return 1;
    }
    case LB_ITEMFROMPOINT: {
      const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      bool outside = false;
      int at = LbItemAt(lb, point, &outside);
      // Gives the last item when the point is below them all, with the high word of the result set
      // to 1.
      if (at < 0) at = std::max(0, n - 1);
      return MAKELRESULT(WORD(at), outside ? 1 : 0);
    }
    case LB_SETCARETINDEX:
      if (!valid) return LB_ERR;
      lb.caret = index;
      // In a single-selection list the caret and the selection go together, so the item is
      // selected too.
      if (!LbMulti(lb) && LbKind(lb) == SelectionKind::Single) LbSelectSingle(lb, index);
      LbEnsureVisible(lb, index);
      LbInvalidate(lb);
      return LB_OKAY;
    case LB_GETCARETINDEX: return lb.caret >= 0 ? LRESULT(lb.caret) : (n > 0 ? LRESULT(0) : LRESULT(LB_ERR));
    case LB_SETANCHORINDEX:
      if (!valid) return LB_ERR;
      lb.anchor = index;
      return LB_OKAY;
    case LB_GETANCHORINDEX: return lb.anchor;
    case LB_SETTABSTOPS: {
      const int count = int(wParam);
      const int* stops = reinterpret_cast<const int*>(lParam);
      lb.tabStops.clear();
      lb.tabEvery = 32 * lb.metrics.aveWidth / 4;
      // One stop is a spacing repeated across the row, while several are separate positions,
      // sorted here. At an average width of 6, a stop of 40 units is 60 pixels. A count of 0
      // returns to the default spacing.
      if (count == 1 && stops != nullptr) {
        lb.tabEvery = stops[0] * lb.metrics.aveWidth / 4;
      } else if (count > 1 && stops != nullptr) {
        for (int i = 0; i < count; ++i) lb.tabStops.push_back(stops[i] * lb.metrics.aveWidth / 4);
        std::sort(lb.tabStops.begin(), lb.tabStops.end());
      }
      LbInvalidate(lb);
      return TRUE_;
    }
    case LB_INITSTORAGE:
      lb.items.reserve(size_t(n) + wParam);
      return n + LRESULT(wParam);
    case LB_GETHORIZONTALEXTENT: return 0;
    case LB_SETHORIZONTALEXTENT:
    case LB_SETCOLUMNWIDTH: return 0;
    case LB_GETLOCALE: return 0x0409;
    case LB_SETLOCALE: return 0x0409;
    case LB_SETCOUNT:
    case LB_DIR:
    case LB_ADDFILE: return LB_ERR;
    default: return 0;
  }
}

LRESULT LbProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool comboList) {
  // Both creation messages come before the lookup because no state exists yet.
  if (message == WM_NCCREATE) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_CREATE) return LbCreate(window, reinterpret_cast<const CREATESTRUCTA*>(lParam), comboList);
  ListBoxState* lb = LbState(window);
  if (lb == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  if (message >= LB_ADDSTRING && message <= LB_ITEMFROMPOINT) return LbMessage(*lb, message, wParam, lParam);
  const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_NCDESTROY:
      lists::Release(window, lb);
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_DESTROY:
      // The owner is told about the items here, while the window still exists; the state itself
      // lasts until WM_NCDESTROY.
      for (int i = 0; i < LbCount(*lb); ++i) LbDeleteNotice(*lb, i);
      lb->items.clear();
      return 0;
    case WM_PAINT: LbPaint(*lb); return 0;
    // Claims the background is erased. LbPaint fills the area itself, which avoids a flash between
    // erasing and painting.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      LbSetFont(*lb, reinterpret_cast<HFONT>(wParam));
      LbLayout(*lb);
      LbFitHeight(*lb);
      if (LOWORD(uintptr_t(lParam))) LbInvalidate(*lb);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(lb->font);
    // Asks a dialog to leave the arrow keys and characters to the list instead of using them to
    // move between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SIZE:
      LbLayout(*lb);
      LbInvalidate(*lb);
      return 0;
    case WM_ENABLE: LbInvalidate(*lb); return 0;
    case WM_STYLECHANGED:
      LbLayout(*lb);
      LbInvalidate(*lb);
      return 0;
    case WM_SETFOCUS:
      lb->focused = true;
      LbInvalidate(*lb);
      if (!lb->comboList) LbNotify(*lb, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      lb->focused = false;
      if (lb->tracking && GetCapture() == window) ReleaseCapture();
      lb->tracking = false;
      LbInvalidate(*lb);
      if (!lb->comboList) LbNotify(*lb, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: LbMouseDown(*lb, wParam, point); return 0;
    case WM_LBUTTONDBLCLK:
      // The second press acts as a click first, so the selection is up to date when the owner
      // receives LBN_DBLCLK.
      LbMouseDown(*lb, wParam, point);
      if (LbItemAt(*lb, point) >= 0 && lb->scroll.HitTest(point) == ScrollPart::None) LbNotify(*lb, LBN_DBLCLK);
      return 0;
    case WM_MOUSEMOVE: LbMouseMove(*lb, wParam, point); return 0;
    case WM_LBUTTONUP: LbMouseUp(*lb, point); return 0;
    case WM_CAPTURECHANGED:
      lb->tracking = false;
      lb->scroll.pressed = ScrollPart::None;
      // Losing the capture to another window means the dropped list can no longer see clicks
      // outside itself, so the combo is told to close it.
      if (lb->dropped && reinterpret_cast<HWND>(lParam) != window) {
        SendMessageA(lb->owner, lists::kComboListCancelled, 0, 0);
      }
      return 0;
    case WM_CANCELMODE:
      if (GetCapture() == window) ReleaseCapture();
      return 0;
    case WM_MOUSEWHEEL: {
      const int delta = int(int16_t(HIWORD(wParam)));
      // One notch of 120 scrolls three items, and turning away from the user moves up. The
      // division drops fractions: a delta of 40 moves one item, and 30 moves none.
      LbSetTop(*lb, lb->top - 3 * delta / WHEEL_DELTA);
      return 0;
    }
    case WM_VSCROLL:
      LbSetTop(*lb, lists::ScrollTo(LOWORD(wParam), lb->top, lb->scroll.page,
                                   LbMaxTop(*lb, LbAreaHeight(*lb)), HIWORD(wParam)));
      return 0;
    case WM_KEYDOWN: LbKey(*lb, int(wParam)); return 0;
    case WM_CHAR: LbChar(*lb, wParam); return 0;
    case lists::kComboListDropped:
      // Cleared before the capture is released below, so that WM_CAPTURECHANGED does not take a
      // normal close for a cancel.
      lb->dropped = wParam != 0;
      lb->tracking = false;
      lb->scroll.pressed = ScrollPart::None;
      if (lb->dropped) {
        // The list may have been resized or refilled while hidden, so it is laid out before the
        // selected item is scrolled into view.
        LbLayout(*lb);
        if (lb->selected >= 0) LbEnsureVisible(*lb, lb->selected);
        SetCapture(window);
      } else if (GetCapture() == window) {
        ReleaseCapture();
      }
      return 0;
    default: break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT ListBoxInner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return LbProc(window, message, wParam, lParam, false);
}

// The outside click has to be caught before LbProc, where LbMouseDown could take a point beside or
// above the list for one of its items.
LRESULT ComboLBoxInner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A click outside the dropped list (the capture brings it here) closes it unpicked.
  if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) {
    ListBoxState* lb = LbState(window);
    if (lb != nullptr && lb->dropped) {
      RECT client;
      GetClientRect(window, &client);
      const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (!PtInRect(&client, point)) {
        SendMessageA(lb->owner, lists::kComboListCancelled, 0, 0);
        return 0;
      }
    }
  }
  return LbProc(window, message, wParam, lParam, true);
}

}  // namespace

// The exported entry for a plain list box. The handler runs inside lists::RunProc, which is also
// given LB_ERRSPACE, the list box result for running out of memory.
LRESULT ListBoxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return lists::RunProc(&ListBoxInner, window, message, wParam, lParam, LB_ERRSPACE);
}

LRESULT ComboLBoxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return lists::RunProc(&ComboLBoxInner, window, message, wParam, lParam, LB_ERRSPACE);
}

}  // namespace platform::ui
