// Check box, radio, push button and icon: controls that set one value of the tag per click.
#include <cctype>
#include <cstring>

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKControls.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Sent to the outer window to toggle a check box from code; SDKCheckBoxC::WindowProc answers 1
// once it has done so.
constexpr UINT kClickMessage = WM_USER + 5;

// The inner control fills the outer window and shares its control id, so the WM_COMMAND handlers
// tell it by its window handle. Returns null on failure, which CreateInner turns into -1.
HWND MakeInner(HWND outer, const char* cls, DWORD style, const CREATESTRUCTA* create) {
  return CreateWindowExA(0, cls, "", style, 0, 0, create->cx, create->cy, outer,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(GetDlgCtrlID(outer))), create->hInstance,
                         nullptr);
}

constexpr const char* kIconProcProp = "SDKIconC.previous";

// The icon's image window: Space presses the icon, and focus coming or going draws the focus
// rectangle one pixel outside the control on the dialog (drawn twice, it is gone).
LRESULT IconImageProc(HWND image, UINT message, WPARAM wParam, LPARAM lParam) {
  // Read once at the top, so the value is still at hand for the final call after WM_NCDESTROY has
  // removed the property.
  const auto previous = reinterpret_cast<WNDPROC>(GetPropA(image, kIconProcProp));
  HWND outer = GetParent(image);
  switch (message) {
    case WM_GETDLGCODE:
      // Without this answer the dialog manager would keep the Space key and no WM_CHAR would
      // arrive.
      return DLGC_WANTCHARS;
    case WM_CHAR:
      if (wParam == ' ') {
        // The notification code is 0, the same as a single mouse click on the image, so
        // SDKIconC::WindowProc handles both alike.
        SendMessageA(outer, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(image)), 0), reinterpret_cast<LPARAM>(image));
        return 0;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      HWND dialog = GetParent(outer);
      RECT r{};
      GetWindowRect(outer, &r);
      // Converts both corners from screen to dialog coordinates, as the rectangle is drawn on the
      // dialog and lies outside the icon's own windows.
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      InflateRect(&r, 1, 1);
      if (HDC dc = GetDC(dialog)) {
        DrawFocusRect(dc, &r);
        ReleaseDC(dialog, dc);
      }
      break;
    }
    case WM_NCDESTROY:
      // WM_NCDESTROY is the last message a window gets, so the old procedure goes back and the
      // property is removed here; the message itself still reaches the old procedure below.
      if (previous) {
        SetWindowLongPtrA(image, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropA(image, kIconProcProp);
      }
      break;
    default:
      break;
  }
  return previous ? CallWindowProcA(previous, image, message, wParam, lParam)
                  : DefWindowProcA(image, message, wParam, lParam);
}

}  // namespace

// ---- Check box, and what radio and push button share with it ----

DWORD SDKCheckBoxC::InnerStyle(DWORD outer) const {
  // The low 16 bits hold styles particular to a control class and are replaced as a whole.
  // BS_CHECKBOX does not tick itself on a click, so the tick changes only when Refresh reads the
  // tag.
  return (outer & ~DWORD(0xFFFF)) | BS_CHECKBOX | WS_TABSTOP | WS_CHILD | WS_VISIBLE;
}

DWORD SDKRadioC::InnerStyle(DWORD outer) const {
  // Unlike the check box, this button type ticks itself on a click and clears the others in its
  // group; Refresh then brings it in line with the tag.
  return (outer & 0x5003BF20) | BS_AUTORADIOBUTTON | WS_CHILD | WS_VISIBLE;
}

DWORD SDKPushButtonC::InnerStyle(DWORD outer) const {
  return (outer & (WS_VISIBLE | WS_GROUP | WS_TABSTOP)) | BS_PUSHBUTTON | WS_CHILD;
}

int32_t SDKCheckBoxC::CreateInner(const CREATESTRUCTA* create) {
  ParseProperties(create->lpszName);
  m_Inner = MakeInner(m_Window, "BUTTON", InnerStyle(DWORD(create->style)), create);
  return m_Inner ? 0 : -1;
}

// Callers must have checked m_Tag. A tag without a choice list counts as having 0 choices.
int32_t SDKCheckBoxC::ChoiceCount() const {
  SDKChoicePtrC choices = m_Tag->GetChoices();
  return choices ? choices->GetCount() : 0;
}

void SDKCheckBoxC::AfterCreate() {
  // This translated text is what Refresh compares with the tag and OnCommand writes to it, so it
  // is set even when the method returns early for lack of a tag.
  m_Value = Translate(m_Second);
  std::string label;
  if (ShowsTagNames()) {
    label = TagNameText("Tag#%d  Val=%s", "[%s]  Val=%s", m_Second);
  } else {
    label = Translate(m_Rest.empty() ? m_Second : m_Rest);
  }
  SetWindowTextA(m_Inner, label.c_str());
  SetWindowTextA(m_Window, Translate(m_Rest).c_str());
  if (!m_Tag) return;
  // Clearing the tick means switching to some other choice, so with fewer than two there is
  // nothing to switch to and the control is disabled.
  if (NeedsTwoChoices() && ChoiceCount() < 2) {
    EnableWindow(m_Window, FALSE_);
    if (ShowsCheck()) EnableWindow(m_Inner, FALSE_);
  }
  if (!IsValidChoiceText(m_Value.c_str())) {
    EnableWindow(m_Window, FALSE_);
    EnableWindow(m_Inner, FALSE_);
  }
}

void SDKCheckBoxC::Refresh(int32_t) {
  if (!m_Tag) return;
  Guarded([&] {
    if (ShowsCheck()) {
      const bool checked = std::strcmp(m_Tag->GetText(0, static_cast<int32_t>(m_Mask)), m_Value.c_str()) == 0;
      const bool shown = SendMessageA(m_Inner, BM_GETCHECK, 0, 0) == BST_CHECKED;
      // Sent only when the state differs, which spares a repaint on each refresh.
      if (checked != shown) SendMessageA(m_Inner, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    bool extra = IsValidChoiceText(m_Value.c_str());
    if (NeedsTwoChoices() && ShowsCheck()) extra = extra && ChoiceCount() >= 2;
    RefreshShared(extra);
  });
}

void SDKRadioC::Refresh(int32_t full) {
  SDKCheckBoxC::Refresh(full);
  if (!m_Tag) return;
  // Read after the base refresh has settled the tick. Only the ticked radio's outer window keeps
  // WS_TABSTOP, so Tab lands on the chosen button of a group and not on each one.
  const bool checked = SendMessageA(m_Inner, BM_GETCHECK, 0, 0) == BST_CHECKED;
  const LONG style = GetWindowLongA(m_Window, GWL_STYLE);
  const LONG wanted = checked ? (style | LONG(WS_TABSTOP)) : (style & ~LONG(WS_TABSTOP));
  if (wanted != style) SetWindowLongA(m_Window, GWL_STYLE, wanted);
}

void SDKCheckBoxC::OnCommand() {
  if (!m_Tag) return;
  Guarded([&] {
    // The button does not toggle itself, so this is still the state from before the click.
    const bool wasChecked = SendMessageA(m_Inner, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (!wasChecked) {
      m_Tag->SetText(m_Value.c_str(), static_cast<int32_t>(m_Mask));
    } else {
      const int32_t count = ChoiceCount();
      for (int32_t k = 0; k < count; ++k) {
        const std::string choice = m_Tag->GetChoiceText(k, static_cast<int32_t>(m_Mask));
        // The first choice that differs from this control's value wins. With choices Auto, Off, On
        // and the value On, clearing the tick sets Auto; with just Off and On it sets Off.
        if (choice != m_Value) {
          m_Tag->SetText(choice.c_str(), static_cast<int32_t>(m_Mask));
          break;
        }
      }
    }
  });
  UpdateAll(0);
}

void SDKRadioC::OnCommand() {
  if (!m_Tag) return;
  // Moving the focus first lets a combo box that still has it handle CBN_KILLFOCUS and store typed
  // text before this value is set.
  SetFocus(m_Inner);
  Guarded([&] { m_Tag->SetText(m_Value.c_str(), static_cast<int32_t>(m_Mask)); });
  UpdateAll(0);
}

void SDKPushButtonC::OnCommand() {
  if (!m_Tag) return;
  SetFocus(m_Inner);
  // There is no state to toggle: each press writes the same value again.
  Guarded([&] { m_Tag->SetText(m_Value.c_str(), static_cast<int32_t>(m_Mask)); });
  UpdateAll(0);
}

LRESULT SDKCheckBoxC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && reinterpret_cast<HWND>(lParam) == m_Inner) OnCommand();
      return 0;
    case kClickMessage:
      // Controls that fail this test hand the message on to the base class.
      if (ShowsCheck() && NeedsTwoChoices()) {
        OnCommand();
        return 1;
      }
      break;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
      return ColorInner(wParam);
    }
    default:
      break;
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

// ---- Icon ----

SDKIconC::~SDKIconC() {
  // The static control does not own the bitmap it shows, so it is deleted here.
  if (m_Bitmap) DeleteObject(m_Bitmap);
}

int32_t SDKIconC::CreateInner(const CREATESTRUCTA* create) {
  const DWORD exStyle = DWORD(GetWindowLongA(m_Window, GWL_EXSTYLE));
  // Bit 0x02 of the extended style serves as a marker for transparent loading; it is remembered
  // and then taken off the real window.
  if (exStyle & 0x02) {
    m_Transparent = true;
    SetWindowLongA(m_Window, GWL_EXSTYLE, LONG(exStyle & ~DWORD(0x02)));
  }
  const DWORD style = (DWORD(create->style) & 0x200) ? 0x5001090E : 0x50010B0E;
  m_Inner = MakeInner(m_Window, "STATIC", style, create);
  if (!m_Inner) return -1;
  // The property has to be in place before the procedure is swapped, because IconImageProc looks
  // it up for the first message it receives.
  SetPropA(m_Inner, kIconProcProp, reinterpret_cast<void*>(GetWindowLongPtrA(m_Inner, GWLP_WNDPROC)));
  SetWindowLongPtrA(m_Inner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&IconImageProc));
  return 0;
}

void SDKIconC::Refresh(int32_t) {
  if (!m_Tag) return;
  Guarded([&] {
    // Runs before visibility, text and enabling are read, so the rest of the refresh works with
    // whatever this call changed.
    m_Tag->OnControlUpdate(GetParent(m_Window));
    if (!m_Tag->IsShown()) {
      EnableWindow(m_Inner, FALSE_);
      ShowWindow(m_Inner, SW_HIDE);
      EnableWindow(m_Window, FALSE_);
      ShowWindow(m_Window, SW_HIDE);
      return;
    }
    ShowWindow(m_Inner, SW_SHOW);
    ShowWindow(m_Window, SW_SHOW);
    std::string name = m_Second;
    for (const char* p = m_Tag->GetText(0, static_cast<int32_t>(m_Mask)); *p; ++p) {
      if (*p == ' ') continue;
      // Builds the resource name from the prefix and the tag text, without spaces and with a to z
      // in upper case: the prefix IMG_ and the text Two Sided give IMG_TWOSIDED.
      name += (*p >= 'a' && *p <= 'z') ? char(*p - 'a' + 'A') : *p;
    }
    if (name != m_BitmapName) {
      // Stored before loading, so a bitmap that fails to load is not tried again until the name
      // changes.
      m_BitmapName = name;
      UINT flags = 0x1000;  // LR_LOADMAP3DCOLORS
      if (m_Transparent) flags |= LR_LOADTRANSPARENT;
      auto* bitmap = static_cast<HBITMAP>(LoadImageA(m_Driver->GetResourceModule(), name.c_str(), IMAGE_BITMAP, 0, 0, flags));
      SendMessageA(m_Inner, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
      // The old bitmap is deleted only after the control has been given the new one, so it does
      // not hold a deleted handle in between.
      if (m_Bitmap) DeleteObject(m_Bitmap);
      m_Bitmap = bitmap;
    }
    const BOOL enable = TagEnabled() ? TRUE_ : FALSE_;
    EnableWindow(m_Window, enable);
    EnableWindow(m_Inner, enable);
  });
}

void SDKIconC::OnCommand() {
  if (!m_Tag) return;
  Guarded([&] {
    const std::string text = m_Tag->GetText(0, static_cast<int32_t>(m_Mask));
    SDKChoicePtrC choices = m_Tag->GetChoices();
    const int32_t count = choices ? choices->GetCount() : 0;
    for (int32_t k = 0; k < count; ++k) {
      if (text == m_Tag->GetChoiceText(k, static_cast<int32_t>(m_Mask))) {
        // Steps to the following choice and wraps after the last: with three choices, index 2 goes
        // to 0. If the tag's text matches no choice, the loop ends without setting anything.
        const int32_t next = k + 1 < count ? k + 1 : 0;
        const std::string choice = m_Tag->GetChoiceText(next, static_cast<int32_t>(m_Mask));
        m_Tag->SetText(choice.c_str(), static_cast<int32_t>(m_Mask));
        break;
      }
    }
  });
  UpdateAll(0);
}

LRESULT SDKIconC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Code 0 is a single click or the Space key and 1 a double click. Accepting both makes the
      // second of two quick clicks count as a step too.
      if ((HIWORD(wParam) == 0 || HIWORD(wParam) == 1) && reinterpret_cast<HWND>(lParam) == m_Inner) OnCommand();
      return 0;
    default:
      return SDKCustCtrlC::WindowProc(message, wParam, lParam);
  }
}

LRESULT SDKCheckBoxProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKCheckBoxC>(w, m, wp, lp); }
LRESULT SDKRadioProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKRadioC>(w, m, wp, lp); }
LRESULT SDKPushButtonProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return SDKControlWindowProc<SDKPushButtonC>(w, m, wp, lp);
}
LRESULT SDKIconProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKIconC>(w, m, wp, lp); }
