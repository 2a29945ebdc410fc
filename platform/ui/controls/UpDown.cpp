// The up-down control: range and position, the buddy it writes to and reads from, arrows and keys.

#include "platform/ui/controls/UpDown.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/controls/ControlBase.h"

namespace platform::ui {
namespace {

using controls::ControlState;

// Runs the up-down control as one message handler over a state struct for its window. Mouse
// presses, repeat ticks and arrow keys lead to Step, which takes the buddy's number, asks the
// parent, moves the position, writes the buddy and reports the scroll. The buddy is subclassed by
// BuddyProc, which finds its up-down through window properties and sends the arrow keys to it.
// Parent and buddy code can run inside these calls and destroy the control, so Step and
// UpDownMouseDown test the window again before going on.
constexpr UINT_PTR kUpDownRepeatTimer = 1;
constexpr UINT kUpDownFirstRepeatMs = 500;
constexpr UINT kUpDownRepeatMs = 100;
constexpr int kDefaultWidth = 16;
// The buddy's hook: the up-down it serves and the procedure it replaced.
constexpr const char* kOwnerProp = "M470.UpDown";
// Holds the procedure BuddyProc passes messages on to. While it is set, BuddyProc counts as being
// in the buddy's chain, even after Unhook has removed the owner.
constexpr const char* kPreviousProcProp = "M470.UpDown.Proc";

enum class Arrow { None, Up, Down };

// The range ends keep the order the caller gave, so code that compares positions goes through Low
// and High. The buddy is borrowed: it is tested with IsWindow before its text is touched.
struct UpDownState : ControlState {
  int lower = 100;
  int upper = 0;
  int pos = 0;
  HWND buddy = nullptr;
  int base = 10;
  std::vector<UDACCEL> accel{{0, 1}};
  // The arrow being held; None means no press is in progress, and the move, release, capture and
  // timer cases then do nothing of their own.
  Arrow pressed = Arrow::None;
  // False while the pointer has been dragged off the held arrow: the arrow is drawn up and the
  // repeats pause, but the press goes on.
  bool pointerOnArrow = false;
  // Time held so far, counted in timer periods rather than read from a clock. Zero also marks that
  // the first, longer delay has not yet passed.
  UINT heldMs = 0;
  POINT lastPoint;
};

DWORD UpDownStyle(const UpDownState& s) { return controls::StyleOf(s.hwnd); }
bool Horizontal(const UpDownState& s) { return (UpDownStyle(s) & UDS_HORZ) != 0; }
int Low(const UpDownState& s) { return std::min(s.lower, s.upper); }
int High(const UpDownState& s) { return std::max(s.lower, s.upper); }
// std::clamp needs its bounds in order, which Low and High ensure for a reversed range such as 100
// to 0.
int UpDownClamp(const UpDownState& s, int pos) { return std::clamp(pos, Low(s), High(s)); }

std::string FormatPos(const UpDownState& s, int pos) {
  char digits[32];
  if (s.base == 16) {
    std::snprintf(digits, sizeof digits, "0x%04X", unsigned(pos));
    return digits;
  }
  std::snprintf(digits, sizeof digits, "%d", pos);
  std::string text = digits;
  if (UpDownStyle(s) & UDS_NOTHOUSANDS) return text;
  size_t first = text[0] == '-' ? 1 : 0;
  // Works from the right so that earlier inserts don't shift later places: "1234567" gets a comma
  // at 4, then at 1, giving "1,234,567". Stopping above `first` keeps a comma from following the
  // sign: "-123456" becomes "-123,456".
  for (int at = int(text.size()) - 3; at > int(first); at -= 3) text.insert(size_t(at), ",");
  return text;
}

// The number in the buddy's text; false when there is none.
bool ParsePos(const UpDownState& s, const std::string& text, int* pos) {
  // Drops the separators FormatPos adds, so "1,234" reads as 1234. Base 16 needs nothing more,
  // since strtol accepts the "0x" prefix itself.
  std::string digits;
  for (char c : text)
    if (c != ',' && c != ' ') digits += c;
  if (digits.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(digits.c_str(), &end, s.base == 16 ? 16 : 10);
  // The whole text must be a number: "12a" stops strtol before the end and is refused, as is a
  // value that overflows long.
  if (errno != 0 || end == digits.c_str() || *end != '\0') return false;
  // A number outside the range is refused, not clamped, and `*pos` stays as it was.
  if (value < Low(s) || value > High(s)) return false;
  *pos = int(value);
  return true;
}

void WriteBuddy(UpDownState& s) {
  if (!(UpDownStyle(s) & UDS_SETBUDDYINT) || s.buddy == nullptr || !IsWindow(s.buddy)) return;
  SetWindowTextA(s.buddy, FormatPos(s, s.pos).c_str());
}

// Takes the buddy's number as the position when it holds one; false when it holds none.
bool ReadBuddy(UpDownState& s) {
  // With no buddy to read, the stored position is the answer, so this counts as success.
  if (!(UpDownStyle(s) & UDS_SETBUDDYINT) || s.buddy == nullptr || !IsWindow(s.buddy)) return true;
  int pos = 0;
  if (!ParsePos(s, GetWindowTextString(s.buddy), &pos)) return false;
  s.pos = pos;
  return true;
}

// The last entry whose time has passed wins, so the table works in ascending order of nSec. With
// {0,1}, {2,5}, {5,20}, a hold of 1900 ms steps by 1 and one of 2000 ms by 5.
int Increment(const UpDownState& s) {
  UINT increment = 1;
  for (const UDACCEL& a : s.accel)
    if (a.nSec * 1000 <= s.heldMs) increment = a.nInc;
  return int(increment);
}

// One step as the user asks it: UDN_DELTAPOS first, then the move, the buddy and WM_VSCROLL.
void Step(UpDownState& s, bool up) {
  HWND window = s.hwnd;
  // A number typed into the buddy becomes the starting point: with 42 typed, an increasing step of
  // 1 goes to 43. Text that doesn't parse leaves the stored position in use.
  ReadBuddy(s);
  // The last factor turns "up" into "toward upper": in the default range of 100 to 0, an up step
  // has a delta of -1.
  int delta = Increment(s) * (up ? 1 : -1) * (s.upper < s.lower ? -1 : 1);
  NMUPDOWN request;
  request.hdr.code = UDN_DELTAPOS;
  request.iPos = s.pos;
  request.iDelta = delta;
  // The parent gets a pointer to the request, and iDelta is read back afterwards, so it can change
  // the size of the step as well as refuse it. The handler may also destroy the control, hence the
  // IsWindow test.
  if (controls::NotifyParent(window, &request.hdr) == 0 && IsWindow(window)) {
    // Added in 64 bits, as a position near the end of int plus a large delta would overflow.
    int64_t next = int64_t(s.pos) + request.iDelta;
    if (next < Low(s) || next > High(s)) {
      if (UpDownStyle(s) & UDS_WRAP) {
        int64_t span = int64_t(High(s)) - Low(s) + 1;
        // The second `+ span` is needed because % keeps the sign of a negative operand. In 0 to 9,
        // a step from 9 to 10 gives 0, and one from 0 to -1 gives -1 + 10 = 9.
        next = Low(s) + (((next - Low(s)) % span) + span) % span;
      } else {
        next = std::clamp<int64_t>(next, Low(s), High(s));
      }
    }
    // A step held at the end of the range leaves the buddy's text alone, though the scroll message
    // below is still sent.
    if (int(next) != s.pos) {
      s.pos = int(next);
      WriteBuddy(s);
    }
  }
  if (IsWindow(window)) controls::NotifyScroll(window, !Horizontal(s), SB_THUMBPOSITION, s.pos);
}

void EndSteps(UpDownState& s) { controls::NotifyScroll(s.hwnd, !Horizontal(s), SB_ENDSCROLL, s.pos); }

LRESULT BuddyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Detaches the buddy from its up-down. The owner goes first and in each case, so BuddyProc stops
// diverting keys even when it has to stay in the chain.
void Unhook(HWND buddy) {
  if (buddy == nullptr || !IsWindow(buddy)) return;
  auto previous = reinterpret_cast<WNDPROC>(GetPropA(buddy, kPreviousProcProp));
  RemovePropA(buddy, kOwnerProp);
  // A later hook sits above ours: ours stays in the chain and only passes messages on.
  if (previous != nullptr && reinterpret_cast<WNDPROC>(GetWindowLongPtrA(buddy, GWLP_WNDPROC)) == BuddyProc) {
    SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    // Removed only once our procedure is out of the chain; while it is still in there, BuddyProc
    // needs this property to find the next one.
    RemovePropA(buddy, kPreviousProcProp);
  }
}

void Hook(UpDownState& s, HWND buddy) {
  // Already in the chain: only the owner is replaced. Hooking again could record a procedure that
  // itself leads back to BuddyProc, and the two would call each other without end.
  if (GetPropA(buddy, kPreviousProcProp) == nullptr) {
    LONG_PTR previous = SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyProc));
    if (previous == 0) return;
    SetPropA(buddy, kPreviousProcProp, reinterpret_cast<void*>(previous));
  }
  SetPropA(buddy, kOwnerProp, s.hwnd);
}

LRESULT BuddyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Both properties are read before anything else, because the WM_NCDESTROY branch removes them
  // and `previous` is still needed for the final call.
  auto previous = reinterpret_cast<WNDPROC>(GetPropA(window, kPreviousProcProp));
  auto owner = static_cast<HWND>(GetPropA(window, kOwnerProp));
  if (owner != nullptr && (message == WM_KEYDOWN || message == WM_KEYUP) && (wParam == VK_UP || wParam == VK_DOWN) &&
      IsWindow(owner) && (controls::StyleOf(owner) & UDS_ARROWKEYS) && IsWindowEnabled(owner)) {
    // The key goes to the up-down instead of the buddy's own procedure, so an edit doesn't also
    // move its caret. The key-up is sent too, as that is what produces SB_ENDSCROLL.
    return SendMessageA(owner, message, wParam, lParam);
  }
  // The buddy is going away before its up-down: restores the procedure if ours is on top and takes
  // the properties off the window, then still passes the message on.
  if (message == WM_NCDESTROY) {
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) == BuddyProc && previous != nullptr)
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropA(window, kOwnerProp);
    RemovePropA(window, kPreviousProcProp);
  }
  if (previous == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return CallWindowProcA(previous, window, message, wParam, lParam);
}

// Puts the control inside the buddy's right or left edge, the buddy narrowed by its width.
void AlignToBuddy(UpDownState& s) {
  DWORD style = UpDownStyle(s);
  if (!(style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT)) || s.buddy == nullptr) return;
  HWND parent = GetParent(s.hwnd);
  RECT buddy;
  RECT own;
  GetWindowRect(s.buddy, &buddy);
  GetWindowRect(s.hwnd, &own);
  // Screen coordinates become the parent's, which SetWindowPos expects for a child. The RECT is
  // passed as its two corner points.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&buddy), 2);
  int width = own.right - own.left > 0 ? own.right - own.left : kDefaultWidth;
  int x = 0;
  if (style & UDS_ALIGNLEFT) {
    x = buddy.left;
    buddy.left += width;
  } else {
    // The two windows share the buddy's former width: a buddy from 10 to 110 and a 16 wide control
    // give a buddy from 10 to 94 and the control from 94 to 110.
    buddy.right -= width;
    x = buddy.right;
  }
  SetWindowPos(s.buddy, nullptr, buddy.left, buddy.top, buddy.right - buddy.left, buddy.bottom - buddy.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(s.hwnd, nullptr, x, buddy.top, width, buddy.bottom - buddy.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // Where the two stood before shows again, whatever overlapped them.
  RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The old buddy is released before the new one is hooked. A null or dead handle leaves the control
// without a buddy. Returns the former buddy, which is also the answer to UDM_SETBUDDY.
HWND SetBuddy(UpDownState& s, HWND buddy) {
  HWND previous = s.buddy;
  if (previous != nullptr) Unhook(previous);
  s.buddy = (buddy != nullptr && IsWindow(buddy)) ? buddy : nullptr;
  if (s.buddy != nullptr) {
    Hook(s, s.buddy);
    AlignToBuddy(s);
  }
  return previous;
}

// Splits the client area in half: with a height of 20, y = 9 is Up and y = 10 is Down.
// Horizontally the left half is Down, and UpDownPaint must keep the same layout.
Arrow ArrowAt(const UpDownState& s, POINT point) {
  RECT client = controls::ClientRect(s.hwnd);
  if (!PtInRect(&client, point)) return Arrow::None;
  if (Horizontal(s)) return point.x < client.right / 2 ? Arrow::Down : Arrow::Up;
  return point.y < client.bottom / 2 ? Arrow::Up : Arrow::Down;
}

void UpDownPaint(ControlState& state, HDC dc) {
  auto& s = static_cast<UpDownState&>(state);
  RECT client = controls::ClientRect(s.hwnd);
  bool enabled = IsWindowEnabled(s.hwnd) != 0;
  RECT first = client;
  RECT second = client;
  UINT firstKind = DFCS_SCROLLUP;
  UINT secondKind = DFCS_SCROLLDOWN;
  Arrow firstArrow = Arrow::Up;
  if (Horizontal(s)) {
    first.right = second.left = client.right / 2;
    firstKind = DFCS_SCROLLLEFT;
    secondKind = DFCS_SCROLLRIGHT;
    firstArrow = Arrow::Down;
  } else {
    first.bottom = second.top = client.bottom / 2;
  }
  // Pushed needs both the press and the pointer on the arrow, so dragging off shows it released
  // while the button is still down.
  auto flags = [&](Arrow arrow) {
    UINT f = enabled ? 0u : UINT(DFCS_INACTIVE);
    if (s.pressed == arrow && s.pointerOnArrow) f |= DFCS_PUSHED;
    return f;
  };
  Arrow secondArrow = firstArrow == Arrow::Up ? Arrow::Down : Arrow::Up;
  DrawFrameControl(dc, &first, DFC_SCROLL, firstKind | flags(firstArrow));
  DrawFrameControl(dc, &second, DFC_SCROLL, secondKind | flags(secondArrow));
}

LRESULT UpDownMouseDown(UpDownState& s, POINT point) {
  HWND window = s.hwnd;
  Arrow arrow = ArrowAt(s, point);
  if (arrow == Arrow::None || !IsWindowEnabled(window)) return 0;
  if (s.buddy != nullptr && controls::IsClass(s.buddy, "Edit")) SetFocus(s.buddy);
  // SetFocus runs focus handlers in other windows, which may have destroyed this one.
  if (!IsWindow(window)) return 0;
  SetCapture(window);
  s.pressed = arrow;
  s.pointerOnArrow = true;
  s.heldMs = 0;
  s.lastPoint = point;
  controls::Redraw(window);
  Step(s, arrow == Arrow::Up);
  // Set only if the press outlived the step: the parent's handler may have taken the capture,
  // which ends the press through WM_CAPTURECHANGED.
  if (IsWindow(window) && s.pressed == arrow) SetTimer(window, kUpDownRepeatTimer, kUpDownFirstRepeatMs, nullptr);
  return 0;
}

void UpDownMouseUp(UpDownState& s) {
  HWND window = s.hwnd;
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back here. With `pressed` still
  // set, that case would run this function again and send SB_ENDSCROLL twice.
  s.pressed = Arrow::None;
  s.pointerOnArrow = false;
  KillTimer(window, kUpDownRepeatTimer);
  if (GetCapture() == window) ReleaseCapture();
  controls::Redraw(window);
  EndSteps(s);
}

LRESULT UpDownHandle(UpDownState& s, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = s.hwnd;
  switch (message) {
    case WM_CREATE:
      // The buddy is the sibling just before this control in the z-order; if there is none,
      // SetBuddy gets null and the control has no buddy.
      if (UpDownStyle(s) & UDS_AUTOBUDDY) SetBuddy(s, GetWindow(window, GW_HWNDPREV));
      return 0;
    case WM_DESTROY:
      if (s.buddy != nullptr) Unhook(s.buddy);
      s.buddy = nullptr;
      break;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      controls::PaintMessage(s, message, wParam, UpDownPaint);
      return 0;
    case WM_ERASEBKGND:
      // Claims the erase, since the two arrows painted later cover the whole client area; erasing
      // first would only flicker.
      return 1;
    case WM_ENABLE:
      controls::Redraw(window);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return UpDownMouseDown(s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_MOUSEMOVE:
      if (s.pressed != Arrow::None) {
        s.lastPoint = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        bool on = ArrowAt(s, s.lastPoint) == s.pressed;
        if (on != s.pointerOnArrow) {
          s.pointerOnArrow = on;
          controls::Redraw(window);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (s.pressed != Arrow::None) UpDownMouseUp(s);
      return 0;
    case WM_CAPTURECHANGED:
      if (s.pressed != Arrow::None && reinterpret_cast<HWND>(lParam) != window) UpDownMouseUp(s);
      return 0;
    case WM_TIMER:
      if (wParam == kUpDownRepeatTimer && s.pressed != Arrow::None) {
        // The first tick adds 500 and later ones 100, so heldMs runs 500, 600, 700. It grows even
        // with the pointer off the arrow, so a step after returning uses the increment for the
        // whole hold.
        s.heldMs += s.heldMs == 0 ? kUpDownFirstRepeatMs : kUpDownRepeatMs;
        // The same timer id replaces the running timer, moving it from the long first delay to the
        // short one.
        SetTimer(window, kUpDownRepeatTimer, kUpDownRepeatMs, nullptr);
        if (s.pointerOnArrow) Step(s, s.pressed == Arrow::Up);
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if ((UpDownStyle(s) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
        // Keys don't build up held time, so each key step uses the increment for zero seconds.
        s.heldMs = 0;
        Step(s, wParam == VK_UP);
        return 0;
      }
      break;
    case WM_KEYUP:
      if ((UpDownStyle(s) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
        EndSteps(s);
        return 0;
      }
      break;
    case UDM_SETRANGE:
      // The low word is upper and the high word lower, each sign-extended from 16 bits, so a word
      // of 0xFFFF means -1.
      s.upper = int16_t(LOWORD(uintptr_t(lParam)));
      s.lower = int16_t(HIWORD(uintptr_t(lParam)));
      s.pos = UpDownClamp(s, s.pos);
      return 0;
    case UDM_GETRANGE:
      return MAKELRESULT(WORD(s.upper), WORD(s.lower));
    case UDM_SETRANGE32:
      s.lower = int(wParam);
      s.upper = int(lParam);
      s.pos = UpDownClamp(s, s.pos);
      return 0;
    case UDM_GETRANGE32:
      if (wParam != 0) *reinterpret_cast<int*>(wParam) = s.lower;
      if (lParam != 0) *reinterpret_cast<int*>(lParam) = s.upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int previous = s.pos;
      int requested = message == UDM_SETPOS ? int(int16_t(LOWORD(uintptr_t(lParam)))) : int(lParam);
      s.pos = UpDownClamp(s, requested);
      WriteBuddy(s);
      return message == UDM_SETPOS ? LRESULT(int16_t(previous)) : LRESULT(previous);
    }
    case UDM_GETPOS: {
      bool ok = ReadBuddy(s);
      // The high word is the error flag, 1 when the buddy's text gave no usable number; the low
      // word is then the last known position.
      return MAKELRESULT(WORD(s.pos), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
      bool ok = ReadBuddy(s);
      if (lParam != 0) *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE_ : TRUE_;
      return s.pos;
    }
    case UDM_SETBUDDY:
      return reinterpret_cast<LRESULT>(SetBuddy(s, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(s.buddy);
    case UDM_SETBASE: {
      // Other bases are refused with 0 and the current one stays.
      if (wParam != 10 && wParam != 16) return 0;
      int previous = s.base;
      s.base = int(wParam);
      WriteBuddy(s);
      return previous;
    }
    case UDM_GETBASE:
      return s.base;
    case UDM_SETACCEL: {
      auto* table = reinterpret_cast<const UDACCEL*>(lParam);
      if (table == nullptr || wParam == 0) return FALSE_;
      s.accel.assign(table, table + wParam);
      return TRUE_;
    }
    case UDM_GETACCEL: {
      auto* out = reinterpret_cast<UDACCEL*>(lParam);
      size_t n = std::min(size_t(wParam), s.accel.size());
      if (out != nullptr) std::copy_n(s.accel.begin(), n, out);
      // Returns the full number of entries, not the number copied, so a caller can ask for the
      // size with a null table or a count of 0.
      return LRESULT(s.accel.size());
    }
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT UpDownWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return controls::ControlProc<UpDownState, UpDownHandle>(window, message, wParam, lParam);
}

}  // namespace platform::ui
