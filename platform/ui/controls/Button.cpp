// The BUTTON class: state, input and the classic painting of every button style.

#include "platform/ui/controls/Button.h"

#include <algorithm>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/controls/ControlBase.h"

namespace platform::ui {
namespace {

using controls::ControlState;

// Runs a button window from input messages to pixels. ButtonWndProc passes messages to
// ButtonHandle, which works on the window's ButtonState; mouse, Space and BM_CLICK all end in
// Click, which changes the check of automatic types through BM_SETCHECK and then notifies the
// parent. Painting goes through ButtonPaint, which picks a painter from the type bits of the
// style. The style is read from the window rather than kept in the state, so BM_SETSTYLE shows at
// the next paint. Sent messages can destroy the window, so Click and the button-down case test
// IsWindow before going on.
struct ButtonState : ControlState {
  // A BST_ check value; SetCheck keeps it within what the button type allows.
  LRESULT check = BST_UNCHECKED;
  bool pushed = false;  // drawn pressed (mouse held inside, Space held, BM_SETSTATE)
  // True from button down until button up, loss of capture or loss of focus. Only while it is set
  // can a button up count as a click.
  bool mouseTracking = false;
  // Set while Space is held; losing focus clears it, so the later key up does not click.
  bool spaceDown = false;
  bool focused = false;
  bool shield = false;
  // Says how to read `image`; the two are replaced together by BM_SETIMAGE.
  UINT imageType = IMAGE_BITMAP;
  // Not owned: the handle is stored and handed back, and nothing here deletes it.
  void* image = nullptr;
};

constexpr int kCheckBoxSize = 13;

DWORD ButtonTypeOf(DWORD style) { return style & BS_TYPEMASK; }
bool IsPushType(DWORD type) {
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_PUSHBOX || type == BS_USERBUTTON;
}
bool IsCheckType(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsRadioType(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
// The highest check a type can hold, used by SetCheck as a ceiling. Push buttons, group boxes and
// owner-drawn buttons get BST_UNCHECKED, so they can't be checked at all.
LRESULT MaxCheck(DWORD type) {
  if (type == BS_3STATE || type == BS_AUTO3STATE) return BST_INDETERMINATE;
  if (IsCheckType(type) || IsRadioType(type)) return BST_CHECKED;
  return BST_UNCHECKED;
}

// The class is tested first because the low style bits mean something else in other window
// classes.
bool IsAutoRadio(HWND window) {
  return controls::IsClass(window, "Button") && ButtonTypeOf(controls::StyleOf(window)) == BS_AUTORADIOBUTTON;
}

// Unchecks the automatic radio buttons of the group `checked` belongs to: the siblings from the
// nearest WS_GROUP at or before it up to the next WS_GROUP.
void UncheckGroup(HWND checked) {
  HWND first = checked;
  // With no WS_GROUP before it, the group starts at the first sibling.
  while (!(controls::StyleOf(first) & WS_GROUP)) {
    HWND previous = GetWindow(first, GW_HWNDPREV);
    if (previous == nullptr) break;
    first = previous;
  }
  for (HWND sibling = first; sibling != nullptr; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    // The first window may carry WS_GROUP itself, so only a later one ends the group.
    if (sibling != first && (controls::StyleOf(sibling) & WS_GROUP)) break;
    // Sent as a message because each sibling has its own state; its SetCheck also takes away its
    // tab stop. BM_SETCHECK does not notify or touch other buttons, so this can't recurse.
    if (sibling != checked && IsAutoRadio(sibling)) SendMessageA(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// Redraws only on a real change, so repeated mouse moves or key repeats cost nothing.
void SetPushed(ButtonState& s, bool pushed) {
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  controls::Redraw(s.hwnd);
}

// The click: the automatic types change their check, then the parent hears BN_CLICKED.
void Click(ButtonState& s) {
  // Copied out because the state may be gone once a message below has destroyed the window; after
  // the switch only the handle is used.
  HWND window = s.hwnd;
  DWORD type = ButtonTypeOf(controls::StyleOf(window));
  switch (type) {
    case BS_AUTOCHECKBOX:
      SendMessageA(window, BM_SETCHECK, s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
      SendMessageA(window, BM_SETCHECK, s.check == BST_INDETERMINATE ? BST_UNCHECKED : s.check + 1, 0);
      break;
    case BS_AUTORADIOBUTTON:
      SendMessageA(window, BM_SETCHECK, BST_CHECKED, 0);
      // Only a child has siblings that form a group; for a top-level window the walk would run
      // over unrelated windows.
      if (IsWindow(window) && (controls::StyleOf(window) & WS_CHILD)) UncheckGroup(window);
      break;
    default:
      break;
  }
  if (IsWindow(window)) controls::NotifyCommand(window, BN_CLICKED);
}

UINT ButtonTextFormat(DWORD style, DWORD type) {
  UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  // BS_CENTER is BS_LEFT and BS_RIGHT together, so it doubles as the mask. Zero means no alignment
  // was asked for, and the type decides: push types centre, the others align left. BS_VCENTER
  // masks top and bottom the same way.
  DWORD horizontal = style & BS_CENTER;
  if (horizontal == 0) horizontal = IsPushType(type) ? BS_CENTER : BS_LEFT;
  if (horizontal == BS_CENTER) format |= DT_CENTER;
  if (horizontal == BS_RIGHT) format |= DT_RIGHT;
  DWORD vertical = style & BS_VCENTER;
  if (vertical == BS_TOP) {
    format |= DT_TOP;
  } else if (vertical == BS_BOTTOM) {
    format |= DT_BOTTOM;
  } else {
    format |= DT_VCENTER;
  }
  return format;
}

// The label: the image for BS_BITMAP/BS_ICON, else the text. Returns the rectangle it covers.
RECT DrawLabel(ButtonState& s, HDC dc, const RECT& area, DWORD style, DWORD type, bool enabled) {
  RECT rect = area;
  UINT format = ButtonTextFormat(style, type);
  bool wantsImage = (style & (BS_BITMAP | BS_ICON)) != 0;
  // An image style with no image set yet falls through to the text.
  if (wantsImage && s.image != nullptr) {
    SIZE size = controls::ImageSize(s.imageType, s.image);
    int x = rect.left;
    // In an area from 0 to 100, an image 16 wide starts at 42.
    if (format & DT_CENTER) x = (rect.left + rect.right - size.cx) / 2;
    if (format & DT_RIGHT) x = rect.right - size.cx;
    int y = (rect.top + rect.bottom - size.cy) / 2;
    if ((style & BS_VCENTER) == BS_TOP) y = rect.top;
    if ((style & BS_VCENTER) == BS_BOTTOM) y = rect.bottom - size.cy;
    controls::DrawImage(dc, s.imageType, s.image, x, y);
    return RECT{x, y, x + size.cx, y + size.cy};
  }
  std::string text = GetWindowTextString(s.hwnd);
  // An empty rectangle tells PaintCheck that there is no label to put a focus frame around.
  if (text.empty()) return RECT{rect.left, rect.top, rect.left, rect.top};
  // The extent first, so a single line can be centred vertically as DrawText does only then.
  RECT extent = rect;
  // DT_CALCRECT only measures and draws nothing. The vertical flags are removed so that the height
  // is counted from the top of the area.
  DrawTextA(dc, text.c_str(), int(text.size()), &extent, (format & ~(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
  int width = extent.right - extent.left;
  int height = extent.bottom - extent.top;
  RECT placed = rect;
  // DrawText ignores vertical centring and bottom alignment for wrapped text, so the block is
  // moved by hand. With an area 40 high and text 26 high, it starts 7 down.
  if ((format & DT_SINGLELINE) == 0) {
    if (format & DT_VCENTER) placed.top = (rect.top + rect.bottom - height) / 2;
    if ((style & BS_VCENTER) == BS_BOTTOM) placed.top = rect.bottom - height;
    placed.bottom = placed.top + height;
  }
  controls::DrawControlText(dc, text, &placed, format, enabled, GetTextColor(dc));
  int left = rect.left;
  if (format & DT_CENTER) left = (rect.left + rect.right - width) / 2;
  if (format & DT_RIGHT) left = rect.right - width;
  // A single line was placed by DrawText inside the full area, so its top is worked out again here
  // for the returned rectangle.
  int top = (format & DT_SINGLELINE) ? (rect.top + rect.bottom - height) / 2 : placed.top;
  if ((format & DT_SINGLELINE) && (style & BS_VCENTER) == BS_TOP) top = rect.top;
  if ((format & DT_SINGLELINE) && (style & BS_VCENTER) == BS_BOTTOM) top = rect.bottom - height;
  return RECT{left, top, left + width, top + height};
}

// A small shield: the sign that the command needs an administrator.
void DrawShield(HDC dc, int x, int y) {
  POINT outline[] = {{x, y + 1}, {x + 5, y}, {x + 10, y + 1}, {x + 10, y + 6}, {x + 5, y + 12}, {x, y + 6}};
  HBRUSH blue = CreateSolidBrush(RGB(0x1F, 0x4E, 0xB4));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x10, 0x2A, 0x60));
  HGDIOBJ oldBrush = SelectObject(dc, blue);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  Polygon(dc, outline, 6);
  HBRUSH yellow = CreateSolidBrush(RGB(0xF4, 0xC4, 0x20));
  SelectObject(dc, yellow);
  POINT quarter[] = {{x + 5, y + 1}, {x + 9, y + 2}, {x + 9, y + 6}, {x + 5, y + 6}};
  Polygon(dc, quarter, 4);
  // The old objects go back first, because a brush or pen must not be deleted while it is selected
  // into a DC.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(yellow);
  DeleteObject(blue);
  DeleteObject(pen);
}

void PaintPush(ButtonState& s, HDC dc, DWORD style, DWORD type, bool enabled) {
  RECT rect = controls::ClientRect(s.hwnd);
  HBRUSH brush = controls::ParentBrush(s.hwnd, dc, WM_CTLCOLORBTN);
  FillRect(dc, &rect, brush);
  bool isDefault = type == BS_DEFPUSHBUTTON;
  if (isDefault) {
    FrameRect(dc, &rect, GetSysColorBrush(COLOR_WINDOWFRAME));
    // The default button's extra frame takes one pixel on each side, and the rest is painted
    // inside it.
    InflateRect(&rect, -1, -1);
  }
  // A pressed default button gets a flat face with a shadow line instead of the sunken frame.
  if (s.pushed && isDefault) {
    FrameRect(dc, &rect, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT face = rect;
    InflateRect(&face, -1, -1);
    FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
  } else {
    UINT state = DFCS_BUTTONPUSH | (s.pushed || (s.check & BST_CHECKED) ? UINT(DFCS_PUSHED) : 0u);
    RECT frame = rect;
    DrawFrameControl(dc, &frame, DFC_BUTTON, state);
  }
  RECT label = rect;
  InflateRect(&label, -2, -2);
  // The label moves with the face to look pressed.
  if (s.pushed) OffsetRect(&label, 1, 1);
  if (s.shield) {
    std::string text = GetWindowTextString(s.hwnd);
    SIZE extent;
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &extent);
    int textLeft = (label.left + label.right - extent.cx) / 2;
    // Places the shield 15 pixels before the centred text, but never less than 2 inside the label
    // area. With a label from 2 to 98 and text 40 wide, the text would start at 30, so the shield
    // goes to 15 and the text is centred again in 28 to 98.
    int x = std::max(int(label.left) + 2, textLeft - 15);
    DrawShield(dc, x, (label.top + label.bottom - 12) / 2);
    label.left = x + 13;
  }
  // Set after the parent was asked for its brush, so the label uses the system button colour
  // whatever text colour the DC had by then.
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawLabel(s, dc, label, style, type, enabled);
  if (s.focused) {
    RECT focus = rect;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(dc, &focus);
  }
}

void PaintCheck(ButtonState& s, HDC dc, DWORD style, DWORD type, bool enabled) {
  RECT rect = controls::ClientRect(s.hwnd);
  HBRUSH brush = controls::ParentBrush(s.hwnd, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &rect, brush);
  // A push-like check or radio button looks like a push button that stays down while its check is
  // set.
  if (style & BS_PUSHLIKE) {
    UINT state = DFCS_BUTTONPUSH | (s.pushed || s.check != BST_UNCHECKED ? UINT(DFCS_PUSHED) : 0u);
    RECT frame = rect;
    DrawFrameControl(dc, &frame, DFC_BUTTON, state);
    RECT label = rect;
    InflateRect(&label, -2, -2);
    if (s.pushed || s.check != BST_UNCHECKED) OffsetRect(&label, 1, 1);
    // Passing BS_CENTER and a push type centres the label even if the style asks for left or
    // right.
    DrawLabel(s, dc, label, style | BS_CENTER, BS_PUSHBUTTON, enabled);
    if (s.focused) {
      RECT focus = rect;
      InflateRect(&focus, -3, -3);
      DrawFocusRect(dc, &focus);
    }
    return;
  }
  // In a client area 21 high, the box runs from 4 to 17.
  int boxTop = (rect.top + rect.bottom - kCheckBoxSize) / 2;
  if ((style & BS_VCENTER) == BS_TOP) boxTop = rect.top;
  if ((style & BS_VCENTER) == BS_BOTTOM) boxTop = rect.bottom - kCheckBoxSize;
  bool leftText = (style & BS_LEFTTEXT) != 0;
  int boxLeft = leftText ? rect.right - kCheckBoxSize : rect.left;
  RECT box{boxLeft, boxTop, boxLeft + kCheckBoxSize, boxTop + kCheckBoxSize};
  UINT state = IsRadioType(type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  if (s.check != BST_UNCHECKED) state |= DFCS_CHECKED;
  // Indeterminate: the check drawn grayed, as a disabled box draws it.
  if (s.check == BST_INDETERMINATE || !enabled) state |= DFCS_INACTIVE;
  if (s.pushed) state |= DFCS_PUSHED;
  DrawFrameControl(dc, &box, DFC_BUTTON, state);
  RECT label = rect;
  if (leftText) {
    label.right = boxLeft - 4;
  } else {
    // Leaves a gap of 4 pixels, so with the box at 0 the label starts at 17.
    label.left = boxLeft + kCheckBoxSize + 4;
  }
  RECT drawn = DrawLabel(s, dc, label, style, type, enabled);
  if (s.focused && drawn.right > drawn.left) {
    RECT focus = drawn;
    InflateRect(&focus, 1, 1);
    // The frame was grown past the text and could leave the client area, so it is cut back.
    IntersectRect(&focus, &focus, &rect);
    DrawFocusRect(dc, &focus);
  }
}

void PaintGroup(ButtonState& s, HDC dc, DWORD style, bool enabled) {
  RECT rect = controls::ClientRect(s.hwnd);
  HBRUSH brush = controls::ParentBrush(s.hwnd, dc, WM_CTLCOLORSTATIC);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  std::string text = GetWindowTextString(s.hwnd);
  RECT frame = rect;
  // Lowers the top edge to the middle of the caption line: with text 16 high, the edge is drawn 8
  // down.
  frame.top += tm.tmHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (text.empty()) return;
  RECT label{rect.left + 8, rect.top, rect.right - 8, rect.top + tm.tmHeight};
  RECT extent = label;
  DrawTextA(dc, text.c_str(), int(text.size()), &extent, DT_SINGLELINE | DT_CALCRECT);
  UINT format = DT_SINGLELINE | DT_LEFT;
  if ((style & BS_CENTER) == BS_CENTER) format = DT_SINGLELINE | DT_CENTER;
  if ((style & BS_CENTER) == BS_RIGHT) format = DT_SINGLELINE | DT_RIGHT;
  // Two spare pixels on each side of the text, limited to the space available. In a box 200 wide,
  // centred text of 50 gets a strip from 73 to 127 and is drawn from 75 to 125.
  int width = std::min(extent.right - extent.left + 4, label.right - label.left);
  RECT back = label;
  if (format & DT_CENTER) back.left = (label.left + label.right - width) / 2;
  if (format & DT_RIGHT) back.left = label.right - width;
  back.right = back.left + width;
  // Must come after DrawEdge: it wipes the piece of the edge behind the caption. The rest of the
  // interior is left unpainted, so enclosed controls aren't painted over.
  FillRect(dc, &back, brush);
  InflateRect(&back, -2, 0);
  controls::DrawControlText(dc, text, &back, DT_SINGLELINE | DT_LEFT, enabled, GetTextColor(dc));
}

void ButtonPaintOwnerDraw(ButtonState& s, HDC dc, bool enabled) {
  controls::ParentBrush(s.hwnd, dc, WM_CTLCOLORBTN);
  DRAWITEMSTRUCT item;
  item.CtlType = ODT_BUTTON;
  item.CtlID = UINT(GetDlgCtrlID(s.hwnd));
  // Any change repaints the whole item, so the parent reads what differs from itemState.
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = (s.pushed ? UINT(ODS_SELECTED) : 0u) | (s.focused ? UINT(ODS_FOCUS) : 0u) |
                   (enabled ? 0u : UINT(ODS_DISABLED)) | (s.check == BST_CHECKED ? UINT(ODS_CHECKED) : 0u);
  item.hwndItem = s.hwnd;
  item.hDC = dc;
  item.rcItem = controls::ClientRect(s.hwnd);
  HWND parent = GetParent(s.hwnd);
  // The structure lives on this stack frame, so the parent can use it only while it handles the
  // message.
  if (parent != nullptr) SendMessageA(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

void ButtonPaint(ControlState& state, HDC dc) {
  // Valid because ButtonHandle passes this painter together with its own ButtonState.
  auto& s = static_cast<ButtonState&>(state);
  DWORD style = controls::StyleOf(s.hwnd);
  DWORD type = ButtonTypeOf(style);
  bool enabled = IsWindowEnabled(s.hwnd) != 0;
  if (type == BS_OWNERDRAW) {
    ButtonPaintOwnerDraw(s, dc, enabled);
  } else if (type == BS_GROUPBOX) {
    PaintGroup(s, dc, style, enabled);
  } else if (IsCheckType(type) || IsRadioType(type)) {
    PaintCheck(s, dc, style, type, enabled);
  } else {
    PaintPush(s, dc, style, type, enabled);
  }
}

// Tells the dialog manager how to treat the button. The default and non-default push codes let it
// move the default look between buttons as the focus moves.
LRESULT ButtonDlgCode(DWORD type) {
  switch (type) {
    case BS_DEFPUSHBUTTON:
      return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
    case BS_PUSHBOX:
    case BS_USERBUTTON:
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
      return DLGC_STATIC;
    default:
      return DLGC_BUTTON;
  }
}

LRESULT SetCheck(ButtonState& s, WPARAM value) {
  DWORD style = controls::StyleOf(s.hwnd);
  DWORD type = ButtonTypeOf(style);
  // Clamps instead of rejecting: 2 sent to a plain check box becomes 1, 3 sent to a three-state
  // box becomes 2, and a push button stays at 0.
  LRESULT check = std::min(LRESULT(value & 3), MaxCheck(type));
  if (IsRadioType(type)) {
    // A checked radio button is the group's tab stop.
    DWORD want = check != BST_UNCHECKED ? (style | WS_TABSTOP) : (style & ~DWORD(WS_TABSTOP));
    // Done even when the check doesn't change, so the tab stop is brought in line with the check
    // each time.
    if (want != style) SetWindowLongA(s.hwnd, GWL_STYLE, LONG(want));
  }
  if (check != s.check) {
    s.check = check;
    controls::Redraw(s.hwnd);
  }
  return 0;
}

LRESULT ButtonHandle(ButtonState& s, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = s.hwnd;
  DWORD style = controls::StyleOf(window);
  DWORD type = ButtonTypeOf(style);
  switch (message) {
    case WM_GETDLGCODE:
      return ButtonDlgCode(type);
    case WM_NCHITTEST:
      // Lets the mouse reach the windows that the group box encloses.
      if (type == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      controls::PaintMessage(s, message, wParam, ButtonPaint);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, since PaintPush and PaintCheck fill it themselves;
      // erasing first would flicker.
      return 1;
    case WM_SETFONT:
      return controls::SetFontMessage(s, wParam, lParam);
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(controls::FontOf(s));
    case WM_SETTEXT: {
      // The default handler stores the text first, because painting reads it back from the window.
      LRESULT result = DefWindowProcA(window, message, wParam, lParam);
      controls::Redraw(window);
      return result;
    }
    case WM_ENABLE:
    case WM_SYSCOLORCHANGE:
      controls::Redraw(window);
      return 0;
    case WM_SETFOCUS:
      s.focused = true;
      controls::Redraw(window);
      if (style & BS_NOTIFY) controls::NotifyCommand(window, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s.focused = false;
      s.spaceDown = false;
      // Losing focus in mid-press gives up the capture and cancels the press without a click.
      if (s.mouseTracking && GetCapture() == window) ReleaseCapture();
      s.mouseTracking = false;
      SetPushed(s, false);
      controls::Redraw(window);
      if (style & BS_NOTIFY) controls::NotifyCommand(window, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDBLCLK:
      // These buttons report the double click and start no press, so the button up that follows
      // does nothing. For the others the second press counts as a normal one, so fast clicking
      // toggles a check box each time.
      if ((style & BS_NOTIFY) || type == BS_RADIOBUTTON || type == BS_USERBUTTON || type == BS_OWNERDRAW) {
        controls::NotifyCommand(window, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (type == BS_GROUPBOX) return 0;
      SetFocus(window);
      // Taking the focus can run parent code that destroys the window; the state must not be
      // touched after that.
      if (!IsWindow(window)) return 0;
      // With the capture, moves and the button up arrive even when the cursor has left the button.
      SetCapture(window);
      s.mouseTracking = true;
      SetPushed(s, true);
      return 0;
    case WM_MOUSEMOVE:
      if (s.mouseTracking && GetCapture() == window) {
        RECT rect = controls::ClientRect(window);
        // Dragging out lifts the button and dragging back presses it again; tracking goes on
        // meanwhile.
        SetPushed(s, PtInRect(&rect, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != 0);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!s.mouseTracking) return 0;
      // Cleared before ReleaseCapture, so the WM_CAPTURECHANGED it causes finds no press to
      // cancel.
      s.mouseTracking = false;
      // Saved before SetPushed clears it; a button that isn't drawn pressed at release doesn't
      // click.
      bool inside = s.pushed;
      SetPushed(s, false);
      if (GetCapture() == window) ReleaseCapture();
      RECT rect = controls::ClientRect(window);
      if (inside && PtInRect(&rect, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) Click(s);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // lParam is the window that gains the capture. When another takes it, the press ends without
      // a click.
      if (s.mouseTracking && reinterpret_cast<HWND>(lParam) != window) {
        s.mouseTracking = false;
        SetPushed(s, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && type != BS_GROUPBOX) {
        s.spaceDown = true;
        SetPushed(s, true);
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wParam == VK_SPACE && s.spaceDown) {
        s.spaceDown = false;
        bool wasPushed = s.pushed;
        SetPushed(s, false);
        // Space clicks on release, and only if the button is still drawn pressed.
        if (wasPushed) Click(s);
        return 0;
      }
      break;
    case WM_CHAR:
      return 0;
    case BM_GETCHECK:
      return s.check;
    case BM_SETCHECK:
      return SetCheck(s, wParam);
    case BM_GETSTATE:
      // Combines the check with flag bits above it: checked and focused gives 1 + 8 = 9.
      return s.check | (s.pushed ? LRESULT(BST_PUSHED) : 0) | (s.focused ? LRESULT(BST_FOCUS) : 0);
    case BM_SETSTATE: {
      bool pushed = wParam != 0;
      // The parent hears of the highlight only when it really changes.
      if (pushed != s.pushed && (style & BS_NOTIFY)) {
        SetPushed(s, pushed);
        controls::NotifyCommand(window, pushed ? BN_HILITE : BN_UNHILITE);
      } else {
        SetPushed(s, pushed);
      }
      return 0;
    }
    case BM_SETSTYLE: {
      // Only the type bits are replaced; alignment, BS_NOTIFY and the window styles stay.
      DWORD next = (style & ~DWORD(BS_TYPEMASK)) | (DWORD(wParam) & BS_TYPEMASK);
      if (next != style) SetWindowLongA(window, GWL_STYLE, LONG(next));
      if (lParam) controls::Redraw(window);
      return 0;
    }
    case BM_CLICK:
      if (!IsWindowEnabled(window) || type == BS_GROUPBOX) return 0;
      // Ends unpressed before Click runs, as a real click does. Neither focus nor capture is
      // taken.
      SetPushed(s, true);
      SetPushed(s, false);
      Click(s);
      return 0;
    case BM_GETIMAGE:
      return wParam == s.imageType ? reinterpret_cast<LRESULT>(s.image) : 0;
    case BM_SETIMAGE: {
      if (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON) return 0;
      // There is one slot for both kinds. The old handle is returned only if it is of the kind
      // being set; setting an icon over a bitmap returns null.
      void* previous = wParam == s.imageType ? s.image : nullptr;
      s.imageType = UINT(wParam);
      s.image = reinterpret_cast<void*>(lParam);
      controls::Redraw(window);
      return reinterpret_cast<LRESULT>(previous);
    }
    case BCM_SETSHIELD:
      // Only PaintPush draws the shield; other types store the flag without showing it.
      s.shield = lParam != 0;
      controls::Redraw(window);
      return 1;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT ButtonWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return controls::ControlProc<ButtonState, ButtonHandle>(window, message, wParam, lParam);
}

}  // namespace platform::ui
