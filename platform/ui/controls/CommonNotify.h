#pragma once
// The notification codes every common control sends in WM_NOTIFY (NM_*), and the records they carry
// beyond NMHDR. Each control's own codes (LVN_*, TCN_*, UDN_*...) live in that control's header, in
// the ranges below.

#include "platform/ui/UiTypes.h"

namespace platform::ui {

// The ranges of the common controls' codes (negative, as unsigned).
enum : UINT {
  NM_FIRST = 0U,
  LVN_FIRST = 0U - 100U,
  HDN_FIRST = 0U - 300U,
  TCN_FIRST = 0U - 550U,
  UDN_FIRST = 0U - 721U,
  TRBN_FIRST = 0U - 1501U,
};

enum : UINT {
  NM_OUTOFMEMORY = NM_FIRST - 1,
  NM_CLICK = NM_FIRST - 2,
  NM_DBLCLK = NM_FIRST - 3,
  NM_RETURN = NM_FIRST - 4,
  NM_RCLICK = NM_FIRST - 5,
  NM_RDBLCLK = NM_FIRST - 6,
  NM_SETFOCUS = NM_FIRST - 7,
  NM_KILLFOCUS = NM_FIRST - 8,
  NM_CUSTOMDRAW = NM_FIRST - 12,
  NM_HOVER = NM_FIRST - 13,
  NM_NCHITTEST = NM_FIRST - 14,
  NM_KEYDOWN = NM_FIRST - 15,
  NM_RELEASEDCAPTURE = NM_FIRST - 16,
  NM_SETCURSOR = NM_FIRST - 17,
  NM_CHAR = NM_FIRST - 18,
};

// NM_CUSTOMDRAW: the stages and answers. Our controls do not ask for custom drawing; the record is
// here for code that declares handlers for it.
enum : DWORD {
  CDDS_PREPAINT = 0x1,
  CDDS_POSTPAINT = 0x2,
  CDDS_PREERASE = 0x3,
  CDDS_POSTERASE = 0x4,
  CDDS_ITEM = 0x10000,
  CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT,
  CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT,
  CDDS_SUBITEM = 0x20000,
};
enum : LRESULT {
  CDRF_DODEFAULT = 0x0,
  CDRF_NEWFONT = 0x2,
  CDRF_SKIPDEFAULT = 0x4,
  CDRF_NOTIFYPOSTPAINT = 0x10,
  CDRF_NOTIFYITEMDRAW = 0x20,
  CDRF_NOTIFYSUBITEMDRAW = 0x20,
  CDRF_NOTIFYPOSTERASE = 0x40,
};
enum : UINT {
  CDIS_SELECTED = 0x1,
  CDIS_GRAYED = 0x2,
  CDIS_DISABLED = 0x4,
  CDIS_CHECKED = 0x8,
  CDIS_FOCUS = 0x10,
  CDIS_DEFAULT = 0x20,
  CDIS_HOT = 0x40,
};
struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage = 0;
  HDC hdc = nullptr;
  RECT rc;
  uintptr_t dwItemSpec = 0;
  UINT uItemState = 0;
  LPARAM lItemlParam = 0;
};

// NM_KEYDOWN and NM_CHAR.
struct NMKEY {
  NMHDR hdr;
  UINT nVKey = 0;
  UINT uFlags = 0;
};
struct NMCHAR {
  NMHDR hdr;
  UINT ch = 0;
  DWORD dwItemPrev = 0;
  DWORD dwItemNext = 0;
};

// Sent by list boxes and combo boxes to their owner for each item removed (WM_DELETEITEM).
struct DELETEITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  HWND hwndItem = nullptr;
  uintptr_t itemData = 0;
};

}  // namespace platform::ui
