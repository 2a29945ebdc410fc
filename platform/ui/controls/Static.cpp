// The STATIC class: text, images, rectangles and etched lines in the classic look.

#include "platform/ui/controls/Static.h"

#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/controls/ControlBase.h"

namespace platform::ui {

namespace {

using controls::ControlState;

// `bitmap` is what gets painted, whoever supplied it. `ownedBitmap` is set only while the bitmap
// loaded at creation is still in place, so a bitmap handed in with STM_SETIMAGE is not deleted
// with the control.
struct StaticState : ControlState {
  HICON icon = nullptr;
  HBITMAP bitmap = nullptr;
  HBITMAP ownedBitmap = nullptr;  // loaded by name at creation; freed with the control
};

// The type is a number in the low five bits, not a set of flags, so it must be masked and compared
// whole: 0x203 gives 0x3, which is SS_ICON with SS_CENTERIMAGE set beside it.
DWORD StaticTypeOf(DWORD style) { return style & SS_TYPEMASK; }

// An image static takes its image's size, unless it centres the image in its own rectangle.
void FitToImage(StaticState& s, UINT type, void* image) {
  DWORD style = controls::StyleOf(s.hwnd);
  if ((style & SS_CENTERIMAGE) || (style & SS_REALSIZECONTROL) || image == nullptr) return;
  SIZE size = controls::ImageSize(type, image);
  // An image that reports no size leaves the window as it is instead of collapsing it to nothing.
  if (size.cx > 0 && size.cy > 0)
    SetWindowPos(s.hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window name doubles as the image name for SS_ICON and SS_BITMAP; other types ignore it here.
// If a load fails the handle is null, FitToImage returns early and painting shows just the
// background.
void LoadNamedImage(StaticState& s, const CREATESTRUCTA& create) {
  const char* name = create.lpszName;
  // IS_INTRESOURCE has to come before the dereference: a resource number travels in the pointer
  // itself and can't be read as text.
  if (name == nullptr || (!IS_INTRESOURCE(name) && *name == '\0')) return;
  DWORD type = StaticTypeOf(DWORD(create.style));
  if (type == SS_ICON) {
    s.icon = LoadIconA(create.hInstance, name);
    FitToImage(s, IMAGE_ICON, s.icon);
  } else if (type == SS_BITMAP) {
    s.bitmap = static_cast<HBITMAP>(LoadImageA(create.hInstance, name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    // LoadImageA without LR_SHARED makes a bitmap that its caller must delete, hence this second
    // handle. Icons from LoadIconA are shared and need no such record.
    s.ownedBitmap = s.bitmap;
    FitToImage(s, IMAGE_BITMAP, s.bitmap);
  }
}

// The type picks the base DrawText flags and the other style bits then adjust them. SS_CENTERIMAGE
// has to follow the switch, because it takes back the DT_WORDBREAK set there.
UINT StaticTextFormat(DWORD style) {
  UINT format = DT_EXPANDTABS;
  switch (StaticTypeOf(style)) {
    case SS_CENTER:
      format |= DT_CENTER | DT_WORDBREAK;
      break;
    case SS_RIGHT:
      format |= DT_RIGHT | DT_WORDBREAK;
      break;
    case SS_SIMPLE:
      // Assigned rather than or-ed, so this type also drops DT_EXPANDTABS.
      format = DT_LEFT | DT_SINGLELINE;
      break;
    case SS_LEFTNOWORDWRAP:
      format |= DT_LEFT;
      break;
    default:
      format |= DT_LEFT | DT_WORDBREAK;
      break;
  }
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  // DT_VCENTER takes effect only with DT_SINGLELINE, so wrapping must go. SS_CENTER with
  // SS_CENTERIMAGE ends as DT_EXPANDTABS, DT_CENTER, DT_SINGLELINE and DT_VCENTER.
  if (style & SS_CENTERIMAGE) format = (format & ~UINT(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
  // SS_WORDELLIPSIS (0xC000) is the bits of the other two together, so the masked field is
  // compared as a value; testing single bits would confuse them.
  switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS:
    case SS_WORDELLIPSIS:
      format |= DT_END_ELLIPSIS;
      break;
    case SS_PATHELLIPSIS:
      format |= DT_PATH_ELLIPSIS;
      break;
    default:
      break;
  }
  return format;
}

void PaintImage(StaticState& s, HDC dc, RECT rect, UINT type, void* image) {
  HBRUSH brush = controls::ParentBrush(s.hwnd, dc, WM_CTLCOLORSTATIC);
  // Filled even when there is no image, because WM_ERASEBKGND draws nothing and a removed image
  // would otherwise stay on screen.
  FillRect(dc, &rect, brush);
  if (image == nullptr) return;
  SIZE size = controls::ImageSize(type, image);
  int x = rect.left;
  int y = rect.top;
  if (controls::StyleOf(s.hwnd) & SS_CENTERIMAGE) {
    // In a rectangle from 0 to 100 a 32 pixel image starts at 34; a 140 pixel one starts at -20
    // and overhangs evenly on both sides.
    x = (rect.left + rect.right - size.cx) / 2;
    y = (rect.top + rect.bottom - size.cy) / 2;
  }
  controls::DrawImage(dc, type, image, x, y);
}

void StaticPaintOwnerDraw(StaticState& s, HDC dc, const RECT& rect) {
  // The returned brush is dropped: the call is made for the parent's WM_CTLCOLORSTATIC handling,
  // which can set up the DC before WM_DRAWITEM arrives.
  controls::ParentBrush(s.hwnd, dc, WM_CTLCOLORSTATIC);
  DRAWITEMSTRUCT item;
  item.CtlType = ODT_STATIC;
  item.CtlID = UINT(GetDlgCtrlID(s.hwnd));
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = IsWindowEnabled(s.hwnd) ? 0u : UINT(ODS_DISABLED);
  item.hwndItem = s.hwnd;
  item.hDC = dc;
  item.rcItem = rect;
  HWND parent = GetParent(s.hwnd);
  if (parent != nullptr) SendMessageA(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

void StaticPaint(ControlState& state, HDC dc) {
  auto& s = static_cast<StaticState&>(state);
  DWORD style = controls::StyleOf(s.hwnd);
  DWORD type = StaticTypeOf(style);
  RECT rect = controls::ClientRect(s.hwnd);
  controls::DrawControlBorder(s.hwnd, dc, &rect);
  // BF_ADJUST shrinks `rect` to the inside of the edge, so whatever the type draws next stays
  // clear of it.
  if (style & SS_SUNKEN) DrawEdge(dc, &rect, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  switch (type) {
    case SS_BLACKRECT:
      FillRect(dc, &rect, GetSysColorBrush(COLOR_3DDKSHADOW));
      return;
    case SS_GRAYRECT:
      FillRect(dc, &rect, GetSysColorBrush(COLOR_3DSHADOW));
      return;
    case SS_WHITERECT:
      FillRect(dc, &rect, GetSysColorBrush(COLOR_3DHILIGHT));
      return;
    case SS_BLACKFRAME:
      FrameRect(dc, &rect, GetSysColorBrush(COLOR_3DDKSHADOW));
      return;
    case SS_GRAYFRAME:
      FrameRect(dc, &rect, GetSysColorBrush(COLOR_3DSHADOW));
      return;
    case SS_WHITEFRAME:
      FrameRect(dc, &rect, GetSysColorBrush(COLOR_3DHILIGHT));
      return;
    case SS_ETCHEDHORZ:
      DrawEdge(dc, &rect, EDGE_ETCHED, BF_TOP);
      return;
    case SS_ETCHEDVERT:
      DrawEdge(dc, &rect, EDGE_ETCHED, BF_LEFT);
      return;
    case SS_ETCHEDFRAME:
      DrawEdge(dc, &rect, EDGE_ETCHED, BF_RECT);
      return;
    case SS_ICON:
      PaintImage(s, dc, rect, IMAGE_ICON, s.icon);
      return;
    case SS_BITMAP:
      PaintImage(s, dc, rect, IMAGE_BITMAP, s.bitmap);
      return;
    case SS_OWNERDRAW:
      StaticPaintOwnerDraw(s, dc, rect);
      return;
    case SS_USERITEM:
    case SS_ENHMETAFILE:
      return;
    default:
      break;
  }
  // Text types end up here. The parent is asked before GetTextColor reads the DC below, so a
  // colour it sets while answering WM_CTLCOLORSTATIC is the one the text gets.
  HBRUSH brush = controls::ParentBrush(s.hwnd, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &rect, brush);
  std::string text = GetWindowTextString(s.hwnd);
  if (text.empty()) return;
  controls::DrawControlText(dc, text, &rect, StaticTextFormat(style), IsWindowEnabled(s.hwnd) != 0, GetTextColor(dc));
}

// Returns the replaced icon, or 0 without changing anything when the static isn't an SS_ICON. The
// window is refitted before the redraw, so it is painted at its new size.
LRESULT SetIcon(StaticState& s, HICON icon) {
  if (StaticTypeOf(controls::StyleOf(s.hwnd)) != SS_ICON) return 0;
  HICON previous = s.icon;
  s.icon = icon;
  FitToImage(s, IMAGE_ICON, icon);
  controls::Redraw(s.hwnd);
  return reinterpret_cast<LRESULT>(previous);
}

LRESULT SetBitmap(StaticState& s, HBITMAP bitmap) {
  if (StaticTypeOf(controls::StyleOf(s.hwnd)) != SS_BITMAP) return 0;
  HBITMAP previous = s.bitmap;
  // Clearing the record passes ownership to the caller; otherwise WM_NCDESTROY would delete a
  // bitmap the caller may still be using or have deleted.
  if (previous == s.ownedBitmap) s.ownedBitmap = nullptr;  // the caller owns what it gets back
  s.bitmap = bitmap;
  FitToImage(s, IMAGE_BITMAP, bitmap);
  controls::Redraw(s.hwnd);
  return reinterpret_cast<LRESULT>(previous);
}

LRESULT StaticHandle(StaticState& s, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = s.hwnd;
  DWORD style = controls::StyleOf(window);
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
      DWORD type = create != nullptr ? StaticTypeOf(DWORD(create->style)) : 0;
      // The name is blanked in a copy, so the creator's structure keeps the resource number.
      if (create != nullptr && (type == SS_ICON || type == SS_BITMAP) && IS_INTRESOURCE(create->lpszName)) {
        // An image named by number has no text.
        CREATESTRUCTA copy = *create;
        copy.lpszName = "";
        return DefWindowProcA(window, message, wParam, reinterpret_cast<LPARAM>(&copy));
      }
      break;
    }
    case WM_CREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
      if (create != nullptr) LoadNamedImage(s, *create);
      return 0;
    }
    case WM_NCDESTROY:
      if (s.ownedBitmap != nullptr) DeleteObject(s.ownedBitmap);
      s.ownedBitmap = nullptr;
      break;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_NCHITTEST:
      // HTTRANSPARENT makes the system look for a window of the same thread underneath, so clicks
      // pass through a plain label.
      if (!(style & SS_NOTIFY)) return HTTRANSPARENT;
      break;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      controls::PaintMessage(s, message, wParam, StaticPaint);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      return controls::SetFontMessage(s, wParam, lParam);
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(controls::FontOf(s));
    case WM_SETTEXT: {
      DWORD type = StaticTypeOf(style);
      // An image static reports success but stores no text, and its picture stays unchanged.
      if (type == SS_ICON || type == SS_BITMAP) return TRUE_;
      LRESULT result = DefWindowProcA(window, message, wParam, lParam);
      controls::Redraw(window);
      return result;
    }
    case WM_ENABLE:
      controls::Redraw(window);
      if (style & SS_NOTIFY) controls::NotifyCommand(window, wParam ? STN_ENABLE : STN_DISABLE);
      return 0;
    case WM_LBUTTONDOWN:
      if (style & SS_NOTIFY) controls::NotifyCommand(window, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (style & SS_NOTIFY) controls::NotifyCommand(window, STN_DBLCLK);
      return 0;
    case STM_SETICON:
      return SetIcon(s, reinterpret_cast<HICON>(wParam));
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(s.icon);
    case STM_SETIMAGE:
      // Icon and cursor handles are interchangeable in Win32, so both kinds share the `icon`
      // field.
      if (wParam == IMAGE_ICON || wParam == IMAGE_CURSOR) return SetIcon(s, reinterpret_cast<HICON>(lParam));
      if (wParam == IMAGE_BITMAP) return SetBitmap(s, reinterpret_cast<HBITMAP>(lParam));
      return 0;
    case STM_GETIMAGE:
      if (wParam == IMAGE_ICON || wParam == IMAGE_CURSOR) return reinterpret_cast<LRESULT>(s.icon);
      if (wParam == IMAGE_BITMAP) return reinterpret_cast<LRESULT>(s.bitmap);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return controls::ControlProc<StaticState, StaticHandle>(window, message, wParam, lParam);
}

}  // namespace platform::ui
