#include "platform/ui/controls/ListView.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/text/NoCase.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageList.h"
#include "platform/ui/controls/ListCommon.h"
#include "platform/ui/gdi/Gdi.h"

namespace platform::ui {

namespace {

using lists::InnerScroll;
using lists::ScrollPart;

inline constexpr int kLabelMargin = 2;
inline constexpr int kSubItemMargin = 6;
inline constexpr int kDividerGrip = 4;
inline constexpr int kCallbackTextMax = 260;

struct LvCell {
  std::string text;
  bool callback = false;
  int image = -1;
};

struct LvRow {
  std::vector<LvCell> cells;  // [0] is the item itself
  UINT state = 0;
  LPARAM param = 0;
  int image = 0;
  int indent = 0;
};

struct LvColumnInfo {
  std::string text;
  int fmt = LVCFMT_LEFT;
  int width = 0;
  int image = -1;
};

struct ListViewState : lists::StateBase {
  HWND self = nullptr;
  HWND parent = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::vector<LvColumnInfo> columns;
  std::vector<LvRow> rows;
  int top = 0;
  int mark = -1;
  HFONT font = nullptr;
  int textHeight = 13;
  int rowHeight = 14;
  int headerHeight = 17;
  int ownerDrawHeight = 0;
  HIMAGELIST normalImages = nullptr;
  HIMAGELIST smallImages = nullptr;
  HIMAGELIST stateImages = nullptr;
  bool ownStateImages = false;
  COLORREF back = CLR_DEFAULT;
  COLORREF text = CLR_DEFAULT;
  COLORREF textBack = CLR_DEFAULT;
  UINT callbackMask = 0;
  bool focused = false;
  InnerScroll scroll;
  // The mouse.
  bool pressed = false;
  POINT pressPoint;
  WPARAM pressKeys = 0;
  int pressedColumn = -1;
  int resizing = -1;
  int resizeX = 0;
  int resizeWidth = 0;
};

ListViewState* LvState(HWND window) { return lists::StateOf<ListViewState>(window); }
int LvCount(const ListViewState& lv) { return int(lv.rows.size()); }
bool LvReport(const ListViewState& lv) { return (lv.style & LVS_TYPEMASK) == LVS_REPORT; }
bool LvHeaderShown(const ListViewState& lv) { return LvReport(lv) && !(lv.style & LVS_NOCOLUMNHEADER); }
bool LvOwnerDraw(const ListViewState& lv) { return LvReport(lv) && (lv.style & LVS_OWNERDRAWFIXED); }
bool LvValid(const ListViewState& lv, int index) { return index >= 0 && index < LvCount(lv); }
void LvInvalidate(ListViewState& lv) { InvalidateRect(lv.self, nullptr, TRUE_); }

COLORREF LvColour(COLORREF set, int fallback) { return set == CLR_DEFAULT ? GetSysColor(fallback) : set; }

SIZE LvImageSize(HIMAGELIST list) {
  SIZE size;
  int cx = 0;
  int cy = 0;
  if (list != nullptr && ImageList_GetIconSize(list, &cx, &cy)) {
    size.cx = cx;
    size.cy = cy;
  }
  return size;
}

RECT LvHeaderRect(const ListViewState& lv) {
  RECT r = lists::InnerRect(lv.self);
  r.bottom = LvHeaderShown(lv) ? std::min<LONG>(r.bottom, r.top + lv.headerHeight) : r.top;
  return r;
}

// The rows' area: below the header, left of the scroll bar when it shows.
RECT LvRowsRect(const ListViewState& lv) {
  RECT r = lists::InnerRect(lv.self);
  r.top = LvHeaderRect(lv).bottom;
  if (lv.scroll.shown) r.right = std::max(r.left, lv.scroll.bar.left);
  return r;
}

int LvPage(const ListViewState& lv) {
  const RECT r = LvRowsRect(lv);
  return std::max(1, int(r.bottom - r.top) / std::max(1, lv.rowHeight));
}

int LvMaxTop(const ListViewState& lv) { return std::max(0, LvCount(lv) - LvPage(lv)); }

void LvLayout(ListViewState& lv) {
  lv.font = lv.font != nullptr ? lv.font : lists::DefaultFont();
  lv.textHeight = lists::MeasureFont(lv.font).height;
  lv.headerHeight = lv.textHeight + 4;
  const SIZE small = LvImageSize(lv.smallImages);
  const SIZE state = LvImageSize(lv.stateImages);
  lv.rowHeight = std::max({lv.textHeight, int(small.cy), int(state.cy)}) + 1;
  if (LvOwnerDraw(lv) && lv.ownerDrawHeight > 0) lv.rowHeight = lv.ownerDrawHeight;
  const RECT inner = lists::InnerRect(lv.self);
  const int rowsHeight = std::max<int>(0, inner.bottom - LvHeaderRect(lv).bottom);
  const bool overflow = LvCount(lv) * lv.rowHeight > rowsHeight;
  lv.scroll.shown = overflow && !(lv.style & LVS_NOSCROLL);
  lv.scroll.enabled = lv.scroll.shown;
  if (lv.scroll.shown) {
    const int width = std::min<int>(GetSystemMetrics(SM_CXVSCROLL), inner.right - inner.left);
    lv.scroll.bar = RECT{inner.right - width, LvHeaderRect(lv).bottom, inner.right, inner.bottom};
  }
  lv.top = std::clamp(lv.top, 0, LvMaxTop(lv));
  lv.scroll.total = LvCount(lv);
  lv.scroll.page = LvPage(lv);
  lv.scroll.pos = lv.top;
}

void LvSetTop(ListViewState& lv, int top) {
  const int clamped = std::clamp(top, 0, LvMaxTop(lv));
  if (clamped == lv.top) return;
  lv.top = clamped;
  LvLayout(lv);
  LvInvalidate(lv);
}

void LvEnsureVisible(ListViewState& lv, int index) {
  if (!LvValid(lv, index)) return;
  if (index < lv.top) {
    LvSetTop(lv, index);
  } else if (index >= lv.top + LvPage(lv)) {
    LvSetTop(lv, index - LvPage(lv) + 1);
  }
}

// Columns: the report's, or one as wide as the rows for the other views.
int LvColumnCount(const ListViewState& lv) { return LvReport(lv) ? int(lv.columns.size()) : 1; }

RECT LvColumnSpan(const ListViewState& lv, int column) {
  const RECT rows = LvRowsRect(lv);
  if (!LvReport(lv)) return RECT{rows.left, 0, rows.right, 0};
  int x = rows.left;
  for (int k = 0; k < column && k < int(lv.columns.size()); ++k) x += lv.columns[size_t(k)].width;
  const int width = column < int(lv.columns.size()) ? lv.columns[size_t(column)].width : 0;
  return RECT{x, 0, x + width, 0};
}

int LvTotalWidth(const ListViewState& lv) {
  const RECT span = LvColumnSpan(lv, std::max(0, LvColumnCount(lv) - 1));
  return LvColumnCount(lv) == 0 ? 0 : int(span.right - LvRowsRect(lv).left);
}

RECT LvRowRect(const ListViewState& lv, int index) {
  const RECT rows = LvRowsRect(lv);
  const int top = rows.top + (index - lv.top) * lv.rowHeight;
  const int right = LvReport(lv) ? rows.left + LvTotalWidth(lv) : rows.right;
  return RECT{rows.left, top, right, top + lv.rowHeight};
}

// Column 0 of a row: state image, small icon, then the label.
struct LvParts {
  RECT state;
  RECT icon;
  RECT label;
};

LvParts LvItemParts(const ListViewState& lv, int index) {
  const RECT row = LvRowRect(lv, index);
  const RECT span = LvColumnSpan(lv, 0);
  LvParts parts;
  int x = span.left;
  const SIZE state = LvImageSize(lv.stateImages);
  const bool hasState =
      lv.stateImages != nullptr && LvValid(lv, index) && (lv.rows[size_t(index)].state & LVIS_STATEIMAGEMASK) != 0;
  parts.state = RECT{x, row.top, x + (lv.stateImages != nullptr ? state.cx : 0), row.bottom};
  if (!hasState && lv.stateImages == nullptr) parts.state.right = x;
  x = parts.state.right;
  const SIZE small = LvImageSize(lv.smallImages);
  parts.icon = RECT{x, row.top, x + small.cx, row.bottom};
  x = parts.icon.right;
  parts.label = RECT{x, row.top, std::max<LONG>(x, span.right), row.bottom};
  return parts;
}

std::string LvCellText(ListViewState& lv, int index, int column) {
  if (!LvValid(lv, index)) return {};
  const LvRow& row = lv.rows[size_t(index)];
  if (column < 0 || column >= int(row.cells.size())) return {};
  const LvCell& cell = row.cells[size_t(column)];
  if (!cell.callback) return cell.text;
  char buffer[kCallbackTextMax] = {};
  NMLVDISPINFOA info;
  info.item.mask = LVIF_TEXT;
  info.item.iItem = index;
  info.item.iSubItem = column;
  info.item.pszText = buffer;
  info.item.cchTextMax = kCallbackTextMax;
  info.item.lParam = row.param;
  lists::SendNotify(lv.self, lv.parent, LVN_GETDISPINFOA, &info.hdr);
  if (info.item.pszText == nullptr || info.item.pszText == LPSTR_TEXTCALLBACKA) return {};
  return std::string(info.item.pszText, ::strnlen(info.item.pszText, kCallbackTextMax));
}

RECT LvSubItemRect(const ListViewState& lv, int index, int column, int code) {
  const RECT row = LvRowRect(lv, index);
  if (column == 0) {
    const LvParts parts = LvItemParts(lv, index);
    switch (code) {
      case LVIR_ICON: return parts.icon;
      case LVIR_LABEL: return parts.label;
      case LVIR_SELECTBOUNDS:
        if (lv.exStyle & LVS_EX_FULLROWSELECT) return row;
        return RECT{parts.icon.left, row.top, parts.label.right, row.bottom};
      default: return row;
    }
  }
  const RECT span = LvColumnSpan(lv, column);
  RECT r = {span.left, row.top, span.right, row.bottom};
  if (code == LVIR_ICON) {
    r.right = r.left + ((lv.exStyle & LVS_EX_SUBITEMIMAGES) ? LvImageSize(lv.smallImages).cx : 0);
  }
  return r;
}

// The item and column under a point, with LVHT_* flags; the item is -1 when none.
int LvHitTest(const ListViewState& lv, POINT point, UINT* flags, int* column, bool anyColumn) {
  const RECT rows = LvRowsRect(lv);
  *flags = 0;
  *column = -1;
  if (point.y < rows.top) {
    *flags = LVHT_ABOVE;
    return -1;
  }
  if (point.y >= rows.bottom) {
    *flags = LVHT_BELOW;
    return -1;
  }
  if (point.x < rows.left) {
    *flags = LVHT_TOLEFT;
    return -1;
  }
  if (point.x >= rows.right) {
    *flags = LVHT_TORIGHT;
    return -1;
  }
  const int index = lv.top + (point.y - rows.top) / std::max(1, lv.rowHeight);
  if (!LvValid(lv, index)) {
    *flags = LVHT_NOWHERE;
    return -1;
  }
  for (int k = 0; k < LvColumnCount(lv); ++k) {
    const RECT span = LvColumnSpan(lv, k);
    if (point.x >= span.left && point.x < span.right) *column = k;
  }
  if (*column < 0) {
    *flags = LVHT_NOWHERE;
    return -1;
  }
  if (*column == 0) {
    const LvParts parts = LvItemParts(lv, index);
    if (point.x < parts.state.right) {
      *flags = LVHT_ONITEMSTATEICON;
    } else if (point.x < parts.icon.right) {
      *flags = LVHT_ONITEMICON;
    } else {
      *flags = LVHT_ONITEMLABEL;
    }
    return index;
  }
  if (anyColumn || (lv.exStyle & LVS_EX_FULLROWSELECT)) {
    *flags = LVHT_ONITEMLABEL;
    return index;
  }
  *flags = LVHT_NOWHERE;
  return -1;
}

LRESULT LvNotifyItem(ListViewState& lv, UINT code, int index, int column, UINT newState, UINT oldState,
                     UINT changed) {
  NMLISTVIEW nm;
  nm.iItem = index;
  nm.iSubItem = column;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.uChanged = changed;
  nm.lParam = LvValid(lv, index) ? lv.rows[size_t(index)].param : 0;
  return lists::SendNotify(lv.self, lv.parent, code, &nm.hdr);
}

bool LvSetItemState(ListViewState& lv, int index, UINT state, UINT mask);

// Clears `bits` on every item but `keep`; false when a change was refused.
bool LvClearOthers(ListViewState& lv, int keep, UINT bits) {
  bool ok = true;
  for (int i = 0; i < LvCount(lv); ++i) {
    if (i != keep && (lv.rows[size_t(i)].state & bits)) ok = LvSetItemState(lv, i, 0, bits) && ok;
  }
  return ok;
}

bool LvSetItemState(ListViewState& lv, int index, UINT state, UINT mask) {
  if (!LvValid(lv, index)) return false;
  const UINT old = lv.rows[size_t(index)].state;
  const UINT next = (old & ~mask) | (state & mask);
  if (next == old) return true;
  if ((next & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (lv.style & LVS_SINGLESEL)) {
    LvClearOthers(lv, index, LVIS_SELECTED);
  }
  if ((next & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) LvClearOthers(lv, index, LVIS_FOCUSED);
  if (!IsWindow(lv.self) || !LvValid(lv, index)) return false;
  if (LvNotifyItem(lv, LVN_ITEMCHANGING, index, 0, next, old, LVIF_STATE) != 0) return false;
  if (!IsWindow(lv.self) || !LvValid(lv, index)) return false;
  lv.rows[size_t(index)].state = next;
  LvInvalidate(lv);
  LvNotifyItem(lv, LVN_ITEMCHANGED, index, 0, next, old, LVIF_STATE);
  return true;
}

int LvFocusedItem(const ListViewState& lv) {
  for (int i = 0; i < LvCount(lv); ++i) {
    if (lv.rows[size_t(i)].state & LVIS_FOCUSED) return i;
  }
  return -1;
}

void LvToggleCheck(ListViewState& lv, int index) {
  const UINT image = (lv.rows[size_t(index)].state & LVIS_STATEIMAGEMASK) >> 12;
  if (image == 0) return;
  const int count = std::max(2, ImageList_GetImageCount(lv.stateImages));
  const UINT next = image % UINT(count) + 1;
  LvSetItemState(lv, index, INDEXTOSTATEIMAGEMASK(next), LVIS_STATEIMAGEMASK);
}

// Selects exactly `index` (or nothing for -1) and focuses it.
void LvSelectOnly(ListViewState& lv, int index) {
  LvClearOthers(lv, index, LVIS_SELECTED);
  if (LvValid(lv, index)) LvSetItemState(lv, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void LvSelectRange(ListViewState& lv, int from, int to, bool clearOthers) {
  if (from > to) std::swap(from, to);
  for (int i = 0; i < LvCount(lv); ++i) {
    const bool inside = i >= from && i <= to;
    if (inside) {
      LvSetItemState(lv, i, LVIS_SELECTED, LVIS_SELECTED);
    } else if (clearOthers) {
      LvSetItemState(lv, i, 0, LVIS_SELECTED);
    }
  }
}

// Check boxes are state images 1 (clear) and 2 (checked) of a list the view makes itself.
HIMAGELIST LvMakeCheckImages() {
  const int size = 16;
  HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 2, 2);
  if (list == nullptr) return nullptr;
  BITMAPINFO info;
  info.bmiHeader.biWidth = 2 * size;
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HDC maskDc = CreateCompatibleDC(nullptr);
  HBITMAP strip = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HBITMAP mask = CreateCompatibleBitmap(dc, 2 * size, size);
  if (strip != nullptr && mask != nullptr && dc != nullptr && maskDc != nullptr) {
    HGDIOBJ oldStrip = SelectObject(dc, strip);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    RECT all = {0, 0, 2 * size, size};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    FillRect(maskDc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int k = 0; k < 2; ++k) {
      RECT box = {k * size + 2, 2, k * size + 15, 15};
      DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (k == 1 ? DFCS_CHECKED : 0u));
      FillRect(maskDc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    SelectObject(dc, oldStrip);
    SelectObject(maskDc, oldMask);
    ImageList_Add(list, strip, mask);
  }
  if (dc != nullptr) DeleteDC(dc);
  if (maskDc != nullptr) DeleteDC(maskDc);
  if (strip != nullptr) DeleteObject(strip);
  if (mask != nullptr) DeleteObject(mask);
  return list;
}

void LvSetStateImages(ListViewState& lv, HIMAGELIST list, bool own) {
  if (lv.ownStateImages && lv.stateImages != nullptr && lv.stateImages != list) ImageList_Destroy(lv.stateImages);
  lv.stateImages = list;
  lv.ownStateImages = own;
}

void LvSetExStyle(ListViewState& lv, DWORD exStyle) {
  const bool hadChecks = (lv.exStyle & LVS_EX_CHECKBOXES) != 0;
  lv.exStyle = exStyle;
  const bool hasChecks = (lv.exStyle & LVS_EX_CHECKBOXES) != 0;
  if (hasChecks && !hadChecks) {
    LvSetStateImages(lv, LvMakeCheckImages(), true);
    for (LvRow& row : lv.rows) {
      if (!(row.state & LVIS_STATEIMAGEMASK)) row.state |= INDEXTOSTATEIMAGEMASK(1);
    }
  } else if (!hasChecks && hadChecks && lv.ownStateImages) {
    LvSetStateImages(lv, nullptr, false);
  }
  LvLayout(lv);
  LvInvalidate(lv);
}

void LvMeasureOwnerDraw(ListViewState& lv) {
  if (!LvOwnerDraw(lv)) return;
  lv.ownerDrawHeight = 0;
  LvLayout(lv);
  MEASUREITEMSTRUCT mi;
  mi.CtlType = ODT_LISTVIEW;
  mi.CtlID = UINT(GetDlgCtrlID(lv.self));
  mi.itemHeight = UINT(lv.rowHeight);
  SendMessageA(lv.parent, WM_MEASUREITEM, WPARAM(mi.CtlID), reinterpret_cast<LPARAM>(&mi));
  lv.ownerDrawHeight = std::clamp<int>(int(mi.itemHeight), 1, 1000);
  LvLayout(lv);
}

// ---- Painting.

void LvDrawText(HDC dc, const std::string& text, RECT r, int fmt) {
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  if ((fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT) format |= DT_RIGHT;
  if ((fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER) format |= DT_CENTER;
  if (r.right <= r.left) return;
  DrawTextA(dc, text.data(), int(text.size()), &r, format);
}

void LvPaintHeader(ListViewState& lv, HDC dc) {
  const RECT header = LvHeaderRect(lv);
  if (header.bottom <= header.top) return;
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, header.left, header.top, header.right, header.bottom);
  int right = header.left;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(lv.self) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  for (int k = 0; k < int(lv.columns.size()); ++k) {
    const RECT span = LvColumnSpan(lv, k);
    RECT r = {span.left, header.top, span.right, header.bottom};
    right = r.right;
    if (r.right <= r.left) continue;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = r;
    if (k == lv.pressedColumn) {
      FrameRect(dc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
      DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT | BF_SOFT);
    }
    RECT text = {r.left + kSubItemMargin, r.top, r.right - kSubItemMargin, r.bottom};
    if (k == lv.pressedColumn) OffsetRect(&text, 1, 1);
    LvDrawText(dc, lv.columns[size_t(k)].text, text, lv.columns[size_t(k)].fmt);
  }
  if (right < header.right) {
    RECT rest = {right, header.top, header.right, header.bottom};
    FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &rest, EDGE_RAISED, BF_RECT | BF_SOFT);
  }
  RestoreDC(dc, saved);
}

void LvPaintRow(ListViewState& lv, HDC dc, int index) {
  const LvRow& row = lv.rows[size_t(index)];
  const RECT bounds = LvRowRect(lv, index);
  const bool enabled = IsWindowEnabled(lv.self) != 0;
  const bool selected = (row.state & LVIS_SELECTED) != 0;
  const bool showSelection = selected && (lv.focused || (lv.style & LVS_SHOWSELALWAYS));
  const bool hasFocus = lv.focused && (row.state & LVIS_FOCUSED);
  if (LvOwnerDraw(lv)) {
    DRAWITEMSTRUCT di;
    di.CtlType = ODT_LISTVIEW;
    di.CtlID = UINT(GetDlgCtrlID(lv.self));
    di.itemID = UINT(index);
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = (selected ? UINT(ODS_SELECTED) : 0u) | (hasFocus ? UINT(ODS_FOCUS) : 0u) |
                   (enabled ? 0u : UINT(ODS_DISABLED));
    di.hwndItem = lv.self;
    di.hDC = dc;
    di.rcItem = bounds;
    di.itemData = uintptr_t(row.param);
    const int saved = SaveDC(dc);
    SendMessageA(lv.parent, WM_DRAWITEM, WPARAM(di.CtlID), reinterpret_cast<LPARAM>(&di));
    RestoreDC(dc, saved);
    return;
  }
  const COLORREF selBack = GetSysColor(lv.focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
  const COLORREF selText = GetSysColor(lv.focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
  const COLORREF textColour = enabled ? LvColour(lv.text, COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
  const bool fullRow = (lv.exStyle & LVS_EX_FULLROWSELECT) != 0;
  const LvParts parts = LvItemParts(lv, index);
  SetBkMode(dc, TRANSPARENT);
  // The label's highlight spans its text, or the whole row.
  const std::string label = LvCellText(lv, index, 0);
  RECT highlight = parts.label;
  if (!fullRow) {
    const int width = lists::TextWidth(lv.font, label) + 2 * kLabelMargin + 2;
    highlight.right = std::min<LONG>(highlight.right, highlight.left + width);
  } else {
    highlight = bounds;
  }
  if (showSelection) {
    HBRUSH brush = CreateSolidBrush(selBack);
    FillRect(dc, &highlight, brush);
    DeleteObject(brush);
  }
  if (lv.stateImages != nullptr) {
    const int image = int((row.state & LVIS_STATEIMAGEMASK) >> 12);
    const SIZE size = LvImageSize(lv.stateImages);
    if (image > 0) {
      ImageList_Draw(lv.stateImages, image - 1, dc, parts.state.left, bounds.top + (lv.rowHeight - size.cy) / 2,
                     ILD_TRANSPARENT);
    }
  }
  if (lv.smallImages != nullptr && row.image >= 0) {
    const SIZE size = LvImageSize(lv.smallImages);
    ImageList_Draw(lv.smallImages, row.image, dc, parts.icon.left, bounds.top + (lv.rowHeight - size.cy) / 2,
                   showSelection && lv.focused ? ILD_SELECTED | ILD_TRANSPARENT : ILD_TRANSPARENT);
  }
  SetTextColor(dc, showSelection ? selText : textColour);
  RECT labelText = {parts.label.left + kLabelMargin, bounds.top, parts.label.right - kLabelMargin, bounds.bottom};
  LvDrawText(dc, label, labelText, LVCFMT_LEFT);
  for (int k = 1; k < LvColumnCount(lv); ++k) {
    const RECT span = LvColumnSpan(lv, k);
    RECT cell = {span.left + kSubItemMargin, bounds.top, span.right - kSubItemMargin, bounds.bottom};
    SetTextColor(dc, showSelection && fullRow ? selText : textColour);
    LvDrawText(dc, LvCellText(lv, index, k), cell, lv.columns[size_t(k)].fmt);
  }
  if (hasFocus) DrawFocusRect(dc, &highlight);
}

void LvPaint(ListViewState& lv) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(lv.self, &ps);
  if (dc == nullptr) return;
  HGDIOBJ oldFont = SelectObject(dc, lv.font);
  lists::DrawBorder(lv.self, dc);
  const RECT rows = LvRowsRect(lv);
  const bool enabled = IsWindowEnabled(lv.self) != 0;
  HBRUSH back = CreateSolidBrush(enabled ? LvColour(lv.back, COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &rows, back);
  DeleteObject(back);
  LvPaintHeader(lv, dc);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, rows.left, rows.top, rows.right, rows.bottom);
  for (int i = lv.top; i < LvCount(lv); ++i) {
    const RECT r = LvRowRect(lv, i);
    if (r.top >= rows.bottom) break;
    LvPaintRow(lv, dc, i);
  }
  if (LvReport(lv) && (lv.exStyle & LVS_EX_GRIDLINES)) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    for (int y = rows.top + lv.rowHeight - 1; y < rows.bottom; y += lv.rowHeight) {
      MoveToEx(dc, rows.left, y, nullptr);
      LineTo(dc, rows.right, y);
    }
    for (int k = 0; k < LvColumnCount(lv); ++k) {
      const int x = LvColumnSpan(lv, k).right - 1;
      MoveToEx(dc, x, rows.top, nullptr);
      LineTo(dc, x, rows.bottom);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  RestoreDC(dc, saved);
  lv.scroll.Paint(dc);
  if (oldFont != nullptr) SelectObject(dc, oldFont);
  EndPaint(lv.self, &ps);
}

// ---- Input.

UINT LvKeyFlags(WPARAM keys) {
  UINT flags = 0;
  if (keys & MK_SHIFT) flags |= LVKF_SHIFT;
  if (keys & MK_CONTROL) flags |= LVKF_CONTROL;
  if (GetKeyState(VK_MENU) < 0) flags |= LVKF_ALT;
  return flags;
}

void LvNotifyActivate(ListViewState& lv, UINT code, POINT point, WPARAM keys) {
  NMITEMACTIVATE nm;
  UINT flags = 0;
  int column = -1;
  nm.iItem = LvHitTest(lv, point, &flags, &column, true);
  nm.iSubItem = std::max(0, column);
  if (nm.iItem < 0) nm.iSubItem = 0;
  nm.ptAction = point;
  nm.uKeyFlags = LvKeyFlags(keys);
  if (nm.iItem >= 0) nm.lParam = lv.rows[size_t(nm.iItem)].param;
  lists::SendNotify(lv.self, lv.parent, code, &nm.hdr);
}

// The column whose right edge is within grip of x in the header, or -1.
int LvDividerAt(const ListViewState& lv, int x) {
  for (int k = int(lv.columns.size()) - 1; k >= 0; --k) {
    if (std::abs(int(LvColumnSpan(lv, k).right) - x) <= kDividerGrip) return k;
  }
  return -1;
}

void LvHeaderDown(ListViewState& lv, POINT point) {
  const int divider = LvDividerAt(lv, point.x);
  if (divider >= 0) {
    lv.resizing = divider;
    lv.resizeX = point.x;
    lv.resizeWidth = lv.columns[size_t(divider)].width;
    SetCapture(lv.self);
    return;
  }
  if (lv.style & LVS_NOSORTHEADER) return;
  for (int k = 0; k < int(lv.columns.size()); ++k) {
    const RECT span = LvColumnSpan(lv, k);
    if (point.x >= span.left && point.x < span.right) {
      lv.pressedColumn = k;
      SetCapture(lv.self);
      LvInvalidate(lv);
      return;
    }
  }
}

void LvMouseDown(ListViewState& lv, WPARAM keys, POINT point, bool right) {
  if (GetFocus() != lv.self) SetFocus(lv.self);
  if (!IsWindow(lv.self)) return;
  const RECT header = LvHeaderRect(lv);
  if (!right && PtInRect(&header, point)) {
    LvHeaderDown(lv, point);
    return;
  }
  const ScrollPart part = right ? ScrollPart::None : lv.scroll.HitTest(point);
  if (part != ScrollPart::None) {
    lv.scroll.pressed = part;
    const int page = LvPage(lv);
    if (part == ScrollPart::LineUp) LvSetTop(lv, lv.top - 1);
    if (part == ScrollPart::LineDown) LvSetTop(lv, lv.top + 1);
    if (part == ScrollPart::PageUp) LvSetTop(lv, lv.top - page);
    if (part == ScrollPart::PageDown) LvSetTop(lv, lv.top + page);
    if (part == ScrollPart::Thumb) lv.scroll.dragOffset = point.y - lv.scroll.Thumb().top;
    SetCapture(lv.self);
    LvInvalidate(lv);
    return;
  }
  lv.pressed = true;
  lv.pressPoint = point;
  lv.pressKeys = keys;
  UINT flags = 0;
  int column = -1;
  const int index = LvHitTest(lv, point, &flags, &column, false);
  const bool shift = (keys & MK_SHIFT) != 0;
  const bool ctrl = (keys & MK_CONTROL) != 0;
  const bool single = (lv.style & LVS_SINGLESEL) != 0;
  if (index >= 0 && !right && (flags & LVHT_ONITEMSTATEICON) && (lv.exStyle & LVS_EX_CHECKBOXES)) {
    LvToggleCheck(lv, index);
    return;
  }
  if (index < 0) {
    if (!ctrl && !shift) LvClearOthers(lv, -1, LVIS_SELECTED);
    return;
  }
  if (right) {
    if (!(lv.rows[size_t(index)].state & LVIS_SELECTED)) LvSelectOnly(lv, index);
    LvSetItemState(lv, index, LVIS_FOCUSED, LVIS_FOCUSED);
    return;
  }
  if (!single && shift) {
    const int from = lv.mark >= 0 ? lv.mark : std::max(0, LvFocusedItem(lv));
    LvSelectRange(lv, from, index, !ctrl);
    LvSetItemState(lv, index, LVIS_FOCUSED, LVIS_FOCUSED);
  } else if (!single && ctrl) {
    const bool on = !(lv.rows[size_t(index)].state & LVIS_SELECTED);
    LvSetItemState(lv, index, (on ? LVIS_SELECTED : 0u) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    lv.mark = index;
  } else {
    LvSelectOnly(lv, index);
    lv.mark = index;
  }
  LvEnsureVisible(lv, index);
}

void LvMouseMove(ListViewState& lv, POINT point) {
  if (lv.resizing >= 0 && lv.resizing < int(lv.columns.size())) {
    lv.columns[size_t(lv.resizing)].width = std::max(0, lv.resizeWidth + int(point.x) - lv.resizeX);
    LvLayout(lv);
    LvInvalidate(lv);
  } else if (lv.scroll.pressed == ScrollPart::Thumb) {
    LvSetTop(lv, lv.scroll.PosFromThumbTop(point.y - lv.scroll.dragOffset));
  }
}

void LvMouseUp(ListViewState& lv, POINT point) {
  if (lv.resizing >= 0) {
    lv.resizing = -1;
    ReleaseCapture();
    return;
  }
  if (lv.pressedColumn >= 0) {
    const int column = lv.pressedColumn;
    lv.pressedColumn = -1;
    ReleaseCapture();
    LvInvalidate(lv);
    const RECT header = LvHeaderRect(lv);
    const RECT span = LvColumnSpan(lv, column);
    if (PtInRect(&header, point) && point.x >= span.left && point.x < span.right) {
      LvNotifyItem(lv, LVN_COLUMNCLICK, -1, column, 0, 0, 0);
    }
    return;
  }
  if (lv.scroll.pressed != ScrollPart::None) {
    lv.scroll.pressed = ScrollPart::None;
    ReleaseCapture();
    LvInvalidate(lv);
    return;
  }
  if (!lv.pressed) return;
  lv.pressed = false;
  LvNotifyActivate(lv, NM_CLICK, lv.pressPoint, lv.pressKeys);
}

void LvKey(ListViewState& lv, WPARAM vk, LPARAM lParam) {
  NMLVKEYDOWN key;
  key.wVKey = WORD(vk);
  key.flags = UINT(lParam >> 16);
  lists::SendNotify(lv.self, lv.parent, LVN_KEYDOWN, &key.hdr);
  if (!IsWindow(lv.self) || LvCount(lv) == 0) return;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const int focus = LvFocusedItem(lv);
  int next = focus;
  switch (vk) {
    case VK_UP: next = focus < 0 ? 0 : focus - 1; break;
    case VK_DOWN: next = focus + 1; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = LvCount(lv) - 1; break;
    case VK_PRIOR: next = focus - std::max(1, LvPage(lv) - 1); break;
    case VK_NEXT: next = focus + std::max(1, LvPage(lv) - 1); break;
    case VK_SPACE:
      if (focus < 0) return;
      if (lv.exStyle & LVS_EX_CHECKBOXES) {
        LvToggleCheck(lv, focus);
      } else if (ctrl && !(lv.style & LVS_SINGLESEL)) {
        const bool on = !(lv.rows[size_t(focus)].state & LVIS_SELECTED);
        LvSetItemState(lv, focus, on ? LVIS_SELECTED : 0u, LVIS_SELECTED);
      } else {
        LvSetItemState(lv, focus, LVIS_SELECTED, LVIS_SELECTED);
      }
      return;
    case VK_RETURN: {
      NMHDR header;
      lists::SendNotify(lv.self, lv.parent, NM_RETURN, &header);
      return;
    }
    default: return;
  }
  next = std::clamp(next, 0, LvCount(lv) - 1);
  const bool single = (lv.style & LVS_SINGLESEL) != 0;
  if (ctrl && !single) {
    LvSetItemState(lv, next, LVIS_FOCUSED, LVIS_FOCUSED);
  } else if (shift && !single) {
    LvSelectRange(lv, lv.mark >= 0 ? lv.mark : std::max(0, focus), next, true);
    LvSetItemState(lv, next, LVIS_FOCUSED, LVIS_FOCUSED);
  } else {
    LvSelectOnly(lv, next);
    lv.mark = next;
  }
  LvEnsureVisible(lv, next);
}

// ---- Items and columns.

void LvSetCell(LvCell& cell, const char* text) {
  cell.callback = text == LPSTR_TEXTCALLBACKA;
  cell.text = cell.callback ? std::string() : lists::TextFrom(text);
}

void LvFitCells(ListViewState& lv, LvRow& row) {
  row.cells.resize(std::max<size_t>(1, std::max(row.cells.size(), lv.columns.size())));
}

int LvInsertItem(ListViewState& lv, const LVITEMA& in) {
  if (in.iSubItem != 0 || in.iItem < 0) return -1;
  LvRow row;
  LvFitCells(lv, row);
  if (in.mask & LVIF_TEXT) LvSetCell(row.cells[0], in.pszText);
  if (in.mask & LVIF_IMAGE) row.image = in.iImage;
  if (in.mask & LVIF_PARAM) row.param = in.lParam;
  if (in.mask & LVIF_INDENT) row.indent = in.iIndent;
  if (in.mask & LVIF_STATE) row.state = in.state & in.stateMask;
  if ((lv.exStyle & LVS_EX_CHECKBOXES) && !(row.state & LVIS_STATEIMAGEMASK)) row.state |= INDEXTOSTATEIMAGEMASK(1);
  int index = std::min(in.iItem, LvCount(lv));
  if ((lv.style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !row.cells[0].callback) {
    const bool descending = (lv.style & LVS_SORTDESCENDING) != 0;
    index = 0;
    while (index < LvCount(lv)) {
      const int order = platform::text::CompareNoCase(lv.rows[size_t(index)].cells[0].text, row.cells[0].text);
      if (descending ? order < 0 : order > 0) break;
      ++index;
    }
  }
  if (row.state & LVIS_FOCUSED) {
    for (LvRow& other : lv.rows) other.state &= ~LVIS_FOCUSED;
  }
  if ((row.state & LVIS_SELECTED) && (lv.style & LVS_SINGLESEL)) {
    for (LvRow& other : lv.rows) other.state &= ~LVIS_SELECTED;
  }
  lv.rows.insert(lv.rows.begin() + index, std::move(row));
  if (lv.mark >= index) ++lv.mark;
  LvLayout(lv);
  LvInvalidate(lv);
  LvNotifyItem(lv, LVN_INSERTITEM, index, 0, 0, 0, 0);
  return index;
}

BOOL LvSetItem(ListViewState& lv, const LVITEMA& in) {
  if (!LvValid(lv, in.iItem) || in.iSubItem < 0) return FALSE_;
  if (in.iSubItem > 0 && in.iSubItem >= std::max<int>(1, int(lv.columns.size()))) return FALSE_;
  const int index = in.iItem;
  if (in.iSubItem > 0) {
    LvRow& row = lv.rows[size_t(index)];
    LvFitCells(lv, row);
    if (in.mask & LVIF_TEXT) LvSetCell(row.cells[size_t(in.iSubItem)], in.pszText);
    if (in.mask & LVIF_IMAGE) row.cells[size_t(in.iSubItem)].image = in.iImage;
    LvInvalidate(lv);
    return TRUE_;
  }
  const UINT changed = in.mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT);
  if (changed != 0) {
    const UINT state = lv.rows[size_t(index)].state;
    if (LvNotifyItem(lv, LVN_ITEMCHANGING, index, 0, state, state, changed) != 0) return FALSE_;
    if (!IsWindow(lv.self) || !LvValid(lv, index)) return FALSE_;
    LvRow& row = lv.rows[size_t(index)];
    if (in.mask & LVIF_TEXT) LvSetCell(row.cells[0], in.pszText);
    if (in.mask & LVIF_IMAGE) row.image = in.iImage;
    if (in.mask & LVIF_PARAM) row.param = in.lParam;
    if (in.mask & LVIF_INDENT) row.indent = in.iIndent;
    LvInvalidate(lv);
    LvNotifyItem(lv, LVN_ITEMCHANGED, index, 0, state, state, changed);
  }
  if (in.mask & LVIF_STATE) return LvSetItemState(lv, index, in.state, in.stateMask) ? TRUE_ : FALSE_;
  return TRUE_;
}

BOOL LvGetItem(ListViewState& lv, LVITEMA* out) {
  if (out == nullptr || !LvValid(lv, out->iItem)) return FALSE_;
  const LvRow& row = lv.rows[size_t(out->iItem)];
  if (out->iSubItem < 0 || (out->iSubItem > 0 && out->iSubItem >= int(lv.columns.size()))) return FALSE_;
  if (out->mask & LVIF_TEXT) lists::CopyText(LvCellText(lv, out->iItem, out->iSubItem), out->pszText, out->cchTextMax);
  if (out->mask & LVIF_IMAGE) {
    if (out->iSubItem == 0) {
      out->iImage = row.image;
    } else {
      out->iImage = size_t(out->iSubItem) < row.cells.size() ? row.cells[size_t(out->iSubItem)].image : -1;
    }
  }
  if (out->mask & LVIF_PARAM) out->lParam = row.param;
  if (out->mask & LVIF_STATE) out->state = row.state & out->stateMask;
  if (out->mask & LVIF_INDENT) out->iIndent = row.indent;
  return TRUE_;
}

BOOL LvDeleteItem(ListViewState& lv, int index) {
  if (!LvValid(lv, index)) return FALSE_;
  LvNotifyItem(lv, LVN_DELETEITEM, index, 0, 0, 0, 0);
  if (!IsWindow(lv.self) || !LvValid(lv, index)) return FALSE_;
  lv.rows.erase(lv.rows.begin() + index);
  if (lv.mark == index) {
    lv.mark = -1;
  } else if (lv.mark > index) {
    --lv.mark;
  }
  LvLayout(lv);
  LvInvalidate(lv);
  return TRUE_;
}

BOOL LvDeleteAll(ListViewState& lv) {
  if (LvCount(lv) == 0) return TRUE_;
  if (LvNotifyItem(lv, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0) == 0) {
    for (int i = 0; i < LvCount(lv); ++i) LvNotifyItem(lv, LVN_DELETEITEM, i, 0, 0, 0, 0);
  }
  if (!IsWindow(lv.self)) return FALSE_;
  lv.rows.clear();
  lv.mark = -1;
  lv.top = 0;
  LvLayout(lv);
  LvInvalidate(lv);
  return TRUE_;
}

int LvNextItem(const ListViewState& lv, int start, UINT flags) {
  const int n = LvCount(lv);
  if (flags & (LVNI_TOLEFT | LVNI_TORIGHT)) return -1;
  UINT want = 0;
  if (flags & LVNI_SELECTED) want |= LVIS_SELECTED;
  if (flags & LVNI_FOCUSED) want |= LVIS_FOCUSED;
  if (flags & LVNI_CUT) want |= LVIS_CUT;
  if (flags & LVNI_DROPHILITED) want |= LVIS_DROPHILITED;
  const int step = (flags & LVNI_ABOVE) ? -1 : 1;
  int i = start < 0 ? (step > 0 ? 0 : -1) : start + step;
  if (start < 0 && (flags & (LVNI_ABOVE | LVNI_BELOW))) return -1;
  for (; i >= 0 && i < n; i += step) {
    if ((lv.rows[size_t(i)].state & want) == want) return i;
  }
  return -1;
}

int LvColumnAutoWidth(ListViewState& lv, int column, bool useHeader) {
  int width = 0;
  for (int i = 0; i < LvCount(lv); ++i) width = std::max(width, lists::TextWidth(lv.font, LvCellText(lv, i, column)));
  width += column == 0 ? 2 * kLabelMargin + int(LvItemParts(lv, 0).label.left - LvColumnSpan(lv, 0).left)
                       : 2 * kSubItemMargin;
  if (useHeader) {
    width = std::max(width, lists::TextWidth(lv.font, lv.columns[size_t(column)].text) + 2 * kSubItemMargin);
    if (column == int(lv.columns.size()) - 1) {
      const RECT rows = LvRowsRect(lv);
      const int rest = int(rows.right - LvColumnSpan(lv, column).left);
      width = std::max(width, rest);
    }
  }
  return width;
}

LRESULT LvInsertColumn(ListViewState& lv, int index, const LVCOLUMNA* in) {
  if (in == nullptr || index < 0) return -1;
  const int at = std::min(index, int(lv.columns.size()));
  LvColumnInfo column;
  if (in->mask & LVCF_FMT) column.fmt = in->fmt;
  if (in->mask & LVCF_WIDTH) column.width = std::max(0, in->cx);
  if (in->mask & LVCF_TEXT) column.text = lists::TextFrom(in->pszText);
  if (in->mask & LVCF_IMAGE) column.image = in->iImage;
  const bool first = lv.columns.empty();
  lv.columns.insert(lv.columns.begin() + at, std::move(column));
  // Sub-item k shows in column k; the item's own text stays in column 0.
  if (!first) {
    const size_t cell = size_t(std::max(1, at));
    for (LvRow& row : lv.rows) {
      LvFitCells(lv, row);
      if (cell < row.cells.size()) row.cells.insert(row.cells.begin() + long(cell), LvCell{});
      row.cells.resize(std::max<size_t>(1, lv.columns.size()));
    }
  }
  LvLayout(lv);
  LvInvalidate(lv);
  return at;
}

LRESULT LvMessage(ListViewState& lv, UINT message, WPARAM wParam, LPARAM lParam) {
  const int index = int(intptr_t(wParam));
  switch (message) {
    case LVM_GETBKCOLOR: return LvColour(lv.back, COLOR_WINDOW);
    case LVM_SETBKCOLOR:
      lv.back = COLORREF(lParam) == CLR_NONE ? CLR_DEFAULT : COLORREF(lParam);
      LvInvalidate(lv);
      return TRUE_;
    case LVM_GETTEXTCOLOR: return LvColour(lv.text, COLOR_WINDOWTEXT);
    case LVM_SETTEXTCOLOR:
      lv.text = COLORREF(lParam);
      LvInvalidate(lv);
      return TRUE_;
    case LVM_GETTEXTBKCOLOR: return lv.textBack == CLR_DEFAULT ? LvColour(lv.back, COLOR_WINDOW) : lv.textBack;
    case LVM_SETTEXTBKCOLOR:
      lv.textBack = COLORREF(lParam);
      LvInvalidate(lv);
      return TRUE_;
    case LVM_GETIMAGELIST:
      if (index == LVSIL_NORMAL) return reinterpret_cast<LRESULT>(lv.normalImages);
      if (index == LVSIL_SMALL) return reinterpret_cast<LRESULT>(lv.smallImages);
      if (index == LVSIL_STATE) return reinterpret_cast<LRESULT>(lv.stateImages);
      return 0;
    case LVM_SETIMAGELIST: {
      HIMAGELIST list = reinterpret_cast<HIMAGELIST>(lParam);
      HIMAGELIST old = nullptr;
      if (index == LVSIL_NORMAL) {
        old = lv.normalImages;
        lv.normalImages = list;
      } else if (index == LVSIL_SMALL) {
        old = lv.smallImages;
        lv.smallImages = list;
      } else if (index == LVSIL_STATE) {
        old = lv.ownStateImages ? nullptr : lv.stateImages;
        LvSetStateImages(lv, list, false);
      } else {
        return 0;
      }
      LvLayout(lv);
      LvInvalidate(lv);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETITEMCOUNT: return LvCount(lv);
    case LVM_SETITEMCOUNT:
      lv.rows.reserve(size_t(std::max(0, index)));
      return TRUE_;
    case LVM_INSERTITEMA: {
      const auto* in = reinterpret_cast<const LVITEMA*>(lParam);
      return in != nullptr ? LvInsertItem(lv, *in) : -1;
    }
    case LVM_SETITEMA: {
      const auto* in = reinterpret_cast<const LVITEMA*>(lParam);
      return in != nullptr ? LvSetItem(lv, *in) : FALSE_;
    }
    case LVM_GETITEMA: return LvGetItem(lv, reinterpret_cast<LVITEMA*>(lParam));
    case LVM_SETITEMTEXTA: {
      const auto* in = reinterpret_cast<const LVITEMA*>(lParam);
      if (in == nullptr) return FALSE_;
      LVITEMA item;
      item.mask = LVIF_TEXT;
      item.iItem = index;
      item.iSubItem = in->iSubItem;
      item.pszText = in->pszText;
      return LvSetItem(lv, item);
    }
    case LVM_GETITEMTEXTA: {
      auto* out = reinterpret_cast<LVITEMA*>(lParam);
      if (out == nullptr || !LvValid(lv, index)) return 0;
      return lists::CopyText(LvCellText(lv, index, out->iSubItem), out->pszText, out->cchTextMax);
    }
    case LVM_DELETEITEM: return LvDeleteItem(lv, index);
    case LVM_DELETEALLITEMS: return LvDeleteAll(lv);
    case LVM_SETITEMSTATE: {
      const auto* in = reinterpret_cast<const LVITEMA*>(lParam);
      if (in == nullptr) return FALSE_;
      if (index == -1) {
        bool ok = true;
        for (int i = 0; i < LvCount(lv); ++i) ok = LvSetItemState(lv, i, in->state, in->stateMask) && ok;
        return ok ? TRUE_ : FALSE_;
      }
      return LvSetItemState(lv, index, in->state, in->stateMask) ? TRUE_ : FALSE_;
    }
    case LVM_GETITEMSTATE: return LvValid(lv, index) ? LRESULT(lv.rows[size_t(index)].state & UINT(lParam)) : 0;
    case LVM_GETNEXTITEM: return LvNextItem(lv, index, UINT(lParam));
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(lv.rows.begin(), lv.rows.end(),
                           [](const LvRow& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_ENSUREVISIBLE:
      if (!LvValid(lv, index)) return FALSE_;
      LvEnsureVisible(lv, index);
      return TRUE_;
    case LVM_GETITEMRECT: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (r == nullptr || !LvValid(lv, index)) return FALSE_;
      *r = LvSubItemRect(lv, index, 0, r->left);
      if (r->left == LVIR_BOUNDS && !LvReport(lv)) *r = LvRowRect(lv, index);
      return TRUE_;
    }
    case LVM_GETSUBITEMRECT: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (r == nullptr || !LvValid(lv, index) || r->top < 0 || r->top >= std::max(1, LvColumnCount(lv))) return FALSE_;
      *r = LvSubItemRect(lv, index, r->top, r->left);
      return TRUE_;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (info == nullptr) return -1;
      int column = -1;
      info->iItem = LvHitTest(lv, info->pt, &info->flags, &column, message == LVM_SUBITEMHITTEST);
      if (message == LVM_SUBITEMHITTEST) info->iSubItem = info->iItem >= 0 ? column : -1;
      return info->iItem;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = lv.exStyle;
      const DWORD mask = wParam != 0 ? DWORD(wParam) : 0xFFFFFFFF;
      LvSetExStyle(lv, (lv.exStyle & ~mask) | (DWORD(lParam) & mask));
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return lv.exStyle;
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
    case LVM_ARRANGE: LvInvalidate(lv); return TRUE_;
    case LVM_GETTOPINDEX: return lv.top;
    case LVM_GETCOUNTPERPAGE: return LvPage(lv);
    case LVM_SCROLL:
      LvSetTop(lv, lv.top + int(lParam) / std::max(1, lv.rowHeight));
      return TRUE_;
    case LVM_INSERTCOLUMNA: return LvInsertColumn(lv, index, reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_SETCOLUMNA: {
      const auto* in = reinterpret_cast<const LVCOLUMNA*>(lParam);
      if (in == nullptr || index < 0 || index >= int(lv.columns.size())) return FALSE_;
      LvColumnInfo& column = lv.columns[size_t(index)];
      if (in->mask & LVCF_FMT) column.fmt = in->fmt;
      if (in->mask & LVCF_WIDTH) column.width = std::max(0, in->cx);
      if (in->mask & LVCF_TEXT) column.text = lists::TextFrom(in->pszText);
      if (in->mask & LVCF_IMAGE) column.image = in->iImage;
      LvLayout(lv);
      LvInvalidate(lv);
      return TRUE_;
    }
    case LVM_GETCOLUMNA: {
      auto* out = reinterpret_cast<LVCOLUMNA*>(lParam);
      if (out == nullptr || index < 0 || index >= int(lv.columns.size())) return FALSE_;
      const LvColumnInfo& column = lv.columns[size_t(index)];
      if (out->mask & LVCF_FMT) out->fmt = column.fmt;
      if (out->mask & LVCF_WIDTH) out->cx = column.width;
      if (out->mask & LVCF_TEXT) lists::CopyText(column.text, out->pszText, out->cchTextMax);
      if (out->mask & LVCF_SUBITEM) out->iSubItem = index;
      if (out->mask & LVCF_IMAGE) out->iImage = column.image;
      if (out->mask & LVCF_ORDER) out->iOrder = index;
      return TRUE_;
    }
    case LVM_DELETECOLUMN:
      if (index < 0 || index >= int(lv.columns.size())) return FALSE_;
      lv.columns.erase(lv.columns.begin() + index);
      if (index > 0) {
        for (LvRow& row : lv.rows) {
          if (size_t(index) < row.cells.size()) row.cells.erase(row.cells.begin() + index);
        }
      }
      LvLayout(lv);
      LvInvalidate(lv);
      return TRUE_;
    case LVM_GETCOLUMNWIDTH:
      if (!LvReport(lv)) return LvRowsRect(lv).right - LvRowsRect(lv).left;
      return index >= 0 && index < int(lv.columns.size()) ? lv.columns[size_t(index)].width : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (!LvReport(lv)) return TRUE_;
      if (index < 0 || index >= int(lv.columns.size())) return FALSE_;
      const int width = int(int16_t(LOWORD(uintptr_t(lParam))));
      if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        lv.columns[size_t(index)].width = LvColumnAutoWidth(lv, index, width == LVSCW_AUTOSIZE_USEHEADER);
      } else {
        lv.columns[size_t(index)].width = std::max(0, width);
      }
      LvLayout(lv);
      LvInvalidate(lv);
      return TRUE_;
    }
    case LVM_GETHEADER: return 0;
    case LVM_GETSTRINGWIDTHA: return lists::TextWidth(lv.font, lists::TextFrom(reinterpret_cast<const char*>(lParam)));
    case LVM_FINDITEMA: {
      const auto* find = reinterpret_cast<const LVFINDINFOA*>(lParam);
      if (find == nullptr || LvCount(lv) == 0) return -1;
      const int n = LvCount(lv);
      const int first = index < 0 ? 0 : index + 1;
      const int span = (find->flags & LVFI_WRAP) ? n : std::max(0, n - first);
      const std::string wanted = lists::TextFrom(find->psz);
      for (int k = 0; k < span; ++k) {
        const int i = (first + k) % n;
        if (find->flags & LVFI_PARAM) {
          if (lv.rows[size_t(i)].param == find->lParam) return i;
        } else if (find->flags & (LVFI_STRING | LVFI_PARTIAL | LVFI_SUBSTRING)) {
          const std::string text = LvCellText(lv, i, 0);
          const bool partial = (find->flags & (LVFI_PARTIAL | LVFI_SUBSTRING)) != 0;
          if (partial ? platform::text::StartsWithNoCase(text, wanted) : platform::text::CompareNoCase(text, wanted) == 0) return i;
        }
      }
      return -1;
    }
    case LVM_SORTITEMS: {
      const auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (compare == nullptr) return FALSE_;
      const LPARAM sortParam = LPARAM(wParam);
      std::stable_sort(lv.rows.begin(), lv.rows.end(), [&](const LvRow& a, const LvRow& b) {
        return compare(a.param, b.param, sortParam) < 0;
      });
      LvInvalidate(lv);
      return TRUE_;
    }
    case LVM_GETSELECTIONMARK: return lv.mark;
    case LVM_SETSELECTIONMARK: {
      const int old = lv.mark;
      lv.mark = int(lParam);
      return old;
    }
    case LVM_GETCALLBACKMASK: return lv.callbackMask;
    case LVM_SETCALLBACKMASK:
      lv.callbackMask = UINT(wParam);
      return TRUE_;
    case LVM_GETORIGIN:
    case LVM_GETVIEWRECT:
    case LVM_GETEDITCONTROL:
    case LVM_EDITLABELA: return 0;
    default: return 0;
  }
}

LRESULT ListViewInner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* lv = new (std::nothrow) ListViewState;
    if (lv == nullptr) return -1;
    lists::SetState(window, lv);
    const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    lv->self = window;
    lv->parent = GetParent(window);
    lv->style = cs != nullptr ? DWORD(cs->style) : DWORD(GetWindowLongA(window, GWL_STYLE));
    lv->font = lists::DefaultFont();
    LvLayout(*lv);
    LvMeasureOwnerDraw(*lv);
    return 0;
  }
  ListViewState* lv = LvState(window);
  if (lv == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  if (message >= LVM_FIRST && message <= LVM_LAST) return LvMessage(*lv, message, wParam, lParam);
  const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_NCDESTROY:
      LvSetStateImages(*lv, nullptr, false);
      if (!(lv->style & LVS_SHAREIMAGELISTS)) {
        if (lv->normalImages != nullptr) ImageList_Destroy(lv->normalImages);
        if (lv->smallImages != nullptr) ImageList_Destroy(lv->smallImages);
      }
      lists::Release(window, lv);
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_DESTROY:
      LvDeleteAll(*lv);
      return 0;
    case WM_PAINT: LvPaint(*lv); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      LvLayout(*lv);
      LvInvalidate(*lv);
      return 0;
    case WM_STYLECHANGED:
      lv->style = DWORD(GetWindowLongA(window, GWL_STYLE));
      LvLayout(*lv);
      LvInvalidate(*lv);
      return 0;
    case WM_SETFONT:
      lv->font = wParam != 0 ? reinterpret_cast<HFONT>(wParam) : lists::DefaultFont();
      LvLayout(*lv);
      LvMeasureOwnerDraw(*lv);
      if (LOWORD(uintptr_t(lParam))) LvInvalidate(*lv);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(lv->font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ENABLE: LvInvalidate(*lv); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      lv->focused = message == WM_SETFOCUS;
      LvInvalidate(*lv);
      NMHDR header;
      lists::SendNotify(window, lv->parent, lv->focused ? NM_SETFOCUS : NM_KILLFOCUS, &header);
      return 0;
    }
    case WM_LBUTTONDOWN: LvMouseDown(*lv, wParam, point, false); return 0;
    case WM_LBUTTONDBLCLK:
      LvMouseDown(*lv, wParam, point, false);
      lv->pressed = false;
      if (IsWindow(window)) {
        const RECT header = LvHeaderRect(*lv);
        if (!PtInRect(&header, point)) {
          LvNotifyActivate(*lv, NM_DBLCLK, point, wParam);
          UINT flags = 0;
          int column = -1;
          if (IsWindow(window) && LvHitTest(*lv, point, &flags, &column, false) >= 0) {
            LvNotifyActivate(*lv, LVN_ITEMACTIVATE, point, wParam);
          }
        }
      }
      return 0;
    case WM_RBUTTONDOWN: LvMouseDown(*lv, wParam, point, true); return 0;
    case WM_RBUTTONUP:
      if (lv->pressed) {
        lv->pressed = false;
        LvNotifyActivate(*lv, NM_RCLICK, point, wParam);
      }
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_MOUSEMOVE: LvMouseMove(*lv, point); return 0;
    case WM_LBUTTONUP: LvMouseUp(*lv, point); return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != window) {
        lv->resizing = -1;
        lv->pressedColumn = -1;
        lv->scroll.pressed = ScrollPart::None;
      }
      return 0;
    case WM_MOUSEWHEEL: {
      const int delta = int(int16_t(HIWORD(wParam)));
      LvSetTop(*lv, lv->top - 3 * delta / WHEEL_DELTA);
      return 0;
    }
    case WM_VSCROLL:
      LvSetTop(*lv, lists::ScrollTo(LOWORD(wParam), lv->top, LvPage(*lv), LvMaxTop(*lv), HIWORD(wParam)));
      return 0;
    case WM_KEYDOWN: LvKey(*lv, wParam, lParam); return 0;
    default: break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT ListViewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return lists::RunProc(&ListViewInner, window, message, wParam, lParam, 0);
}

}  // namespace platform::ui
