// The edit field over a tag: typed values stored on focus loss (or every keystroke), a text
// limit, and a spin button that steps through the choices.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKControls.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/UpDown.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

// The control itself is writing the field (on this thread).
thread_local bool t_SettingText = false;

// Longest text read from the field. Buffers add one char for the terminator, and GetWindowTextA
// cuts whatever does not fit.
constexpr int kMaxEditText = 256;
constexpr int kMaxSpinText = 32;

// The edit sends its notifications during SetWindowTextA, so they reach WindowProc while the flag
// is set. Without it a refresh would pass for typing and mark the field as changed.
void SetEditText(HWND edit, const char* text) {
  t_SettingText = true;
  SetWindowTextA(edit, text);
  t_SettingText = false;
}

// Keeps what stands before the first '<': "TAG<x" gives "TAG". A text without one comes back
// whole, as find then returns npos.
std::string Field(const std::string& text) { return text.substr(0, text.find('<')); }

// Holds the procedure the edit had before; its presence also tells that the edit is already
// subclassed.
constexpr const char* kEditProcProp = "SDKEditC.previous";
constexpr const char* kEditSliderProp = "SDKEditC.slider";

// Alt held in a subclassed edit, shared by every edit control.
bool g_EditAlt = false;

// A subclassed edit: in a multi-line edit Tab moves on to the next control (Shift+Tab back)
// instead of typing a tab; in a combo edit Alt+Down opens the slider; everything else is the edit's
// own.
LRESULT SubclassedEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  // Read before anything else, because WM_NCDESTROY removes the property below and the previous
  // procedure must still get that last message.
  const auto previous = reinterpret_cast<WNDPROC>(GetPropA(edit, kEditProcProp));
  const auto slider = static_cast<HWND>(GetPropA(edit, kEditSliderProp));
  const bool multiLine = (GetWindowLongA(edit, GWL_STYLE) & LONG(ES_MULTILINE)) != 0;
  if (message == WM_CHAR && wParam == '\t' && multiLine) {
    // The edit's parent is the control's outer window; the dialog is one level further up.
    HWND dialog = GetParent(GetParent(edit));
    SendMessageA(dialog, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
    return 0;
  }
  // Bit 29 of lParam is the context code, set while Alt is down.
  if (message == WM_SYSKEYDOWN && wParam == VK_MENU) g_EditAlt = (lParam & (LPARAM(1) << 29)) != 0;
  if ((message == WM_SYSKEYUP || message == WM_KEYUP) && wParam == VK_MENU) g_EditAlt = false;
  if (message == WM_SYSKEYDOWN && wParam == VK_DOWN && g_EditAlt && slider && !multiLine) {
    SendMessageA(slider, WM_COMMAND, 0, 0);
    return 0;
  }
  // The last message of the window: the old procedure goes back in and both properties are
  // removed, since properties have to be taken off before the window is gone.
  if (message == WM_NCDESTROY && previous) {
    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropA(edit, kEditProcProp);
    RemovePropA(edit, kEditSliderProp);
  }
  return previous ? CallWindowProcA(previous, edit, message, wParam, lParam) : DefWindowProcA(edit, message, wParam, lParam);
}

// Does nothing on a second call, which a multi-line combo edit makes. Otherwise the stored
// previous procedure would be SubclassedEditProc itself, and it would call itself without end.
void SubclassEdit(HWND edit) {
  if (GetPropA(edit, kEditProcProp)) return;
  SetPropA(edit, kEditProcProp, reinterpret_cast<void*>(GetWindowLongPtrA(edit, GWLP_WNDPROC)));
  SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassedEditProc));
}

// The room the combo's button takes at the right of the edit.
int ComboButtonWidth() { return GetSystemMetrics(SM_CXHTHUMB) + GetSystemMetrics(SM_CXEDGE); }

}  // namespace

// Reads the options from the window text, either as a property list or as comma-separated options,
// then builds the edit and the optional spin button. Only a missing edit fails the creation with
// -1. The slider button of a combo comes later, in AfterCreate, because it needs the tag.
int32_t SDKEditC::CreateInner(const CREATESTRUCTA* create) {
  const char* text = create->lpszName ? create->lpszName : "";
  if (ParseProperties(text)) {
    const std::string* spin = m_Properties.Find("spin");
    m_HasSpin = spin && !spin->empty() && (*spin)[0] == '1';
    if (const std::string* limit = m_Properties.Find("limit")) {
      m_Limit = std::atoi(limit->c_str());
      // A property limit of 0 switches the limit off; a negative one leaves it to ApplyLimit to
      // work out.
      m_LimitEnabled = m_Limit != 0;
    }
    m_Combo = m_Properties.Find("combo") != nullptr;
  } else {
    std::string value;
    m_Combo = GetOption(text, "combo", 2, ',', &value);
    if (GetOption(text, "limit", 2, ',', &value)) {
      m_LimitEnabled = true;
      // The option without a number stands for -1, the limit derived from the choices.
      m_Limit = value.empty() ? -1 : std::atoi(value.c_str());
    }
    m_HasSpin = GetOption(text, "spin", 2, ',', &value);
  }
  m_BackColor = m_ShownBackColor = GetSysColor(COLOR_WINDOW);
  m_MultiLine = (create->style & ES_MULTILINE) != 0;
  // The border and scroll bars asked for are dropped and set anew: a multi-line edit scrolls
  // vertically, a single-line one sideways as text is typed.
  const DWORD style = (DWORD(create->style) & ~DWORD(WS_BORDER | WS_VSCROLL | WS_HSCROLL)) |
                      (m_MultiLine ? WS_VSCROLL : ES_AUTOHSCROLL) | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  const int id = GetDlgCtrlID(m_Window);
  if (m_Combo) {
    // The frame is the outer window's; the edit leaves the button's room at the right.
    const int edge = GetSystemMetrics(SM_CXEDGE);
    m_Inner = CreateWindowExA(0, "EDIT", "", style, 1, 1,
                              create->cx - GetSystemMetrics(SM_CXHTHUMB) - 2 * edge - 1, create->cy - 2 * edge - 1,
                              m_Window, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), create->hInstance, nullptr);
    SetWindowLongA(m_Window, GWL_EXSTYLE, GetWindowLongA(m_Window, GWL_EXSTYLE) | LONG(WS_EX_CLIENTEDGE));
    // A changed frame style takes effect only after SWP_FRAMECHANGED makes the system work out the
    // frame again.
    SetWindowPos(m_Window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  } else {
    m_Inner = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", style, 0, 0, create->cx, create->cy, m_Window,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), create->hInstance, nullptr);
  }
  if (!m_Inner) return -1;
  if (m_MultiLine) SubclassEdit(m_Inner);
  if (m_HasSpin) {
    // UDS_AUTOBUDDY takes the window before it in the Z order as its buddy, so the edit has to
    // exist first.
    m_Spin = CreateWindowExA(0, UPDOWN_CLASSA, "",
                             WS_CHILD | WS_VISIBLE | UDS_NOTHOUSANDS | UDS_ARROWKEYS | UDS_AUTOBUDDY | UDS_ALIGNRIGHT, 0,
                             0, 0, create->cy, m_Window, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                             create->hInstance, nullptr);
  }
  return 0;
}

void SDKEditC::ParseText(const char* text) {
  SDKCustCtrlC::ParseText(text);
  // Option items follow the fields; they are no part of them.
  m_Name = Field(m_Name);
  m_Second = Field(m_Second);
}

// A negative limit becomes the text length of the last choice: 1200 allows 4 characters, a
// rational with numerator 2 is measured as "2.000" and allows 5. Without choices, or for other tag
// types, it is 80. Running this again at each focus gain lets the limit follow changed choices.
void SDKEditC::ApplyLimit() {
  if (!m_LimitEnabled || !m_Tag) return;
  int32_t limit = m_Limit;
  if (limit < 0) {
    char text[48] = "";
    SDKChoicePtrC choices = m_Tag->GetChoices();
    const int32_t type = m_Tag->GetType();
    if (choices && (type == SDK_TYPE_BYTE || type == SDK_TYPE_LONG)) {
      std::snprintf(text, sizeof text, "%d", choices->GetLong(SDK_CHOICE_LAST));
    } else if (choices && type == SDK_TYPE_RATIONAL) {
      std::snprintf(text, sizeof text, "%d.000", choices->GetRat(SDK_CHOICE_LAST).m_Num);
    }
    limit = text[0] ? static_cast<int32_t>(std::strlen(text)) : 80;
  }
  SendMessageA(m_Inner, EM_LIMITTEXT, WPARAM(limit), 0);
}

void SDKEditC::AfterCreate() {
  if (!m_Tag) return;
  if (m_Combo) {
    RECT client{};
    GetClientRect(m_Window, &client);
    const int width = ComboButtonWidth();
    char text[kMaxEditText + 1] = {};
    // The button gets the outer window's own text, so that it names the same tag and options.
    GetWindowTextA(m_Window, text, sizeof text);
    m_SliderButton = CreateWindowExA(0, "SDKEditSlider", text, WS_CHILD | WS_VISIBLE, client.right - width, 0, width,
                                     client.bottom, m_Window, nullptr,
                                     reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(m_Window, GWLP_HINSTANCE)), nullptr);
    if (m_SliderButton) {
      SubclassEdit(m_Inner);
      // Lets SubclassedEditProc find the button for Alt+Down.
      SetPropA(m_Inner, kEditSliderProp, m_SliderButton);
    }
  }
  ApplyLimit();
  SetEditText(m_Inner, m_Tag->GetText(0, static_cast<int32_t>(m_Mask)));
  if (m_Spin) SendMessageA(m_Spin, UDM_SETPOS32, 0, CurrentChoiceIndex());
}

// Finds the choice whose text equals the tag's text under the current mask. The caller must make
// sure that m_Tag is set.
int32_t SDKEditC::CurrentChoiceIndex() const {
  SDKChoicePtrC choices = m_Tag->GetChoices();
  const int32_t count = choices ? choices->GetCount() : 0;
  const std::string text = m_Tag->GetText(0, static_cast<int32_t>(m_Mask));
  // With a single choice the number in the text is returned as it is, so the result can lie
  // outside the choices; SpinStep checks the range.
  if (count == 1) return std::atoi(text.c_str());
  if (count > 10) {
    const long value = std::atol(text.c_str());
    const long first = std::atol(m_Tag->GetChoiceText(0, static_cast<int32_t>(m_Mask)));
    const long second = std::atol(m_Tag->GetChoiceText(1, static_cast<int32_t>(m_Mask)));
    if (second != first) {
      // In a long list the steps are taken to be even, which saves fetching every text. Choices
      // starting 100, 150 and a value of 300 give (300 - 100) / 50 = 4. The guess counts only if
      // that choice's text matches exactly; otherwise the search below decides. Equal first
      // choices are left out above, as they would divide by zero.
      const long guess = (value - first) / (second - first);
      if (guess >= 0 && guess < count && text == m_Tag->GetChoiceText(static_cast<int32_t>(guess), static_cast<int32_t>(m_Mask))) {
        return static_cast<int32_t>(guess);
      }
    }
  }
  for (int32_t k = 0; k < count; ++k) {
    if (text == m_Tag->GetChoiceText(k, static_cast<int32_t>(m_Mask))) return k;
  }
  // When no text matches, the choice is looked up by value, and a negative answer becomes the
  // first choice.
  return std::max(0, ValueChoiceIndex());
}

void SDKEditC::StoreText() {
  if (!m_Tag) return;
  char text[kMaxEditText + 1] = {};
  GetWindowTextA(m_Inner, text, sizeof text);
  // Cleared before the store, so a focus loss that happens during it does not store the same text
  // again.
  if (m_Driver) m_Driver->DialogControlState().m_EditChanged = false;
  Guarded([&] { m_Tag->SetText(text, static_cast<int32_t>(m_Mask)); });
  UpdateAll(0);
}

// Moves the tag by delta choices. With choices 100, 200, 300 and 200 in the field, a delta of 1
// goes from index 1 to 2 and stores 300. If 300 had been typed over the 200, it is stored first,
// and the same step then runs off the end.
void SDKEditC::SpinStep(int32_t position, int32_t delta) {
  if (!m_Tag) return;
  const int32_t mask = static_cast<int32_t>(m_Mask);
  int32_t index = 0;
  int32_t count = 0;
  Guarded([&] {
    SDKChoicePtrC choices = m_Tag->GetChoices();
    count = choices ? choices->GetCount() : 0;
    index = CurrentChoiceIndex();
  });
  char typed[kMaxSpinText + 1] = {};
  GetWindowTextA(m_Inner, typed, sizeof typed);
  if (index < 0 || index >= count || std::strcmp(typed, m_Tag->GetChoiceText(index, mask)) != 0) {
    // What was typed counts first; the step starts from the choice it gives (a refused text
    // shows its error and the step starts from the value the tag kept).
    Guarded([&] {
      const int32_t type = m_Tag->GetType();
      if (type == SDK_TYPE_ASCII) {
        m_Tag->SetAscii(typed);
      } else if (type == SDK_TYPE_LONG) {
        m_Tag->SetLong(0, std::atoi(typed));
      } else if (type == SDK_TYPE_RATIONAL) {
        m_Tag->SetRat(0, SDKRatC(std::atol(typed), 1L));
      }
    });
    Guarded([&] { index = CurrentChoiceIndex(); });
  }
  index += delta;
  // The ends do not wrap round. A typed value stored above stays stored even though the step is
  // refused. Without choices the count is 0, so every step ends here.
  if (index < 0 || index >= count) {
    MessageBeep(MB_OK);
    return;
  }
  Guarded([&] {
    SDKChoicePtrC choices = m_Tag->GetChoices();
    const std::string choice = m_Tag->GetChoiceText(index, mask);
    const int32_t type = m_Tag->GetType();
    if (type == SDK_TYPE_ASCII) {
      m_Tag->SetAscii(choice.c_str());
    } else if (type == SDK_TYPE_LONG) {
      m_Tag->SetLong(0, choices->GetLong(index));
    } else if (type == SDK_TYPE_RATIONAL) {
      m_Tag->SetRat(0, choices->GetRat(index));
    }
    m_Tag->SetText(choice.c_str(), mask);
    // The position is set here because WindowProc answers the notification with 1, which keeps the
    // spin button from moving by itself.
    if (m_Spin) SendMessageA(m_Spin, UDM_SETPOS32, 0, position + delta);
    // Tells the next Refresh to show the new text even while the edit has the focus, and to leave
    // the spin position alone.
    m_Stepped = true;
  });
}

void SDKEditC::Refresh(int32_t) {
  if (!m_Tag) return;
  Guarded([&] {
    if (m_Spin) {
      SDKChoicePtrC choices = m_Tag->GetChoices();
      const int32_t count = choices ? choices->GetCount() : 0;
      // UDM_SETRANGE32 needs version 4.71 of the common controls; the older message packs both
      // ends into 16 bits each, the upper end first.
      if (IsFileVersionAtLeast("comctl32.dll", 4, 71)) {
        SendMessageA(m_Spin, UDM_SETRANGE32, 0, count - 1);
      } else {
        SendMessageA(m_Spin, UDM_SETRANGE, 0, MAKELPARAM(WORD(count - 1), 0));
      }
      if (!m_Stepped) SendMessageA(m_Spin, UDM_SETPOS32, 0, CurrentChoiceIndex());
    }
    const std::string text = m_Tag->GetText(0, static_cast<int32_t>(m_Mask));
    // An edit with the focus is left alone so that typing is not overwritten, except right after a
    // spin step. Equal text is not written again.
    if (GetWindowTextString(m_Inner) != text && !(GetFocus() == m_Inner && !m_Stepped)) SetEditText(m_Inner, text.c_str());
    m_Stepped = false;
    // Taken before RefreshShared, which can change the state; the comparison below depends on the
    // old value.
    const BOOL wasEnabled = IsWindowEnabled(m_Inner);
    const bool shown = RefreshShared(true);
    if (m_Combo && IsWindowEnabled(m_Inner) != wasEnabled) {
      RECT client{};
      GetClientRect(m_Window, &client);
      // A combo's edit sits one pixel further in when enabled. With an edge of 2, a thumb of 17
      // and a client area of 100 by 20, it is 77 by 14 enabled and 79 by 16 disabled.
      const int inset = GetSystemMetrics(SM_CXEDGE) + (IsWindowEnabled(m_Inner) ? 1 : 0);
      MoveWindow(m_Inner, inset, inset, client.right - GetSystemMetrics(SM_CXHTHUMB) - 2 * inset,
                 client.bottom - 2 * inset, TRUE_);
    }
    if (m_Spin) {
      ShowWindow(m_Spin, shown ? SW_SHOW : SW_HIDE);
      EnableWindow(m_Spin, IsWindowEnabled(m_Inner));
    }
  });
}

LRESULT SDKEditC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (m_SliderButton) {
        const int width = ComboButtonWidth();
        RECT button{};
        GetWindowRect(m_SliderButton, &button);
        MapWindowPoints(nullptr, m_Window, reinterpret_cast<POINT*>(&button), 2);
        if (button.right != LOWORD(lParam)) MoveWindow(m_SliderButton, LOWORD(lParam) - width, 0, width, HIWORD(lParam), TRUE_);
      }
      if (m_Spin) {
        RECT spin{};
        GetWindowRect(m_Spin, &spin);
        const int spinWidth = spin.right - spin.left;
        const int width = LOWORD(lParam), height = HIWORD(lParam);
        // The edit reaches 2 pixels under the spin button: at a width of 100 and a spin width of
        // 16 it is 86 wide, while the button starts at 84.
        MoveWindow(m_Inner, 0, 0, width - spinWidth + 2, height, TRUE_);
        MoveWindow(m_Spin, width - spinWidth, 0, spinWidth, height, TRUE_);
      }
      return 0;
    case WM_WINDOWPOSCHANGED:
      // The default procedure turns this message into WM_SIZE, and the case above then moves the
      // spin or slider button along.
      if (m_Spin || m_Combo) return DefWindowProcA(m_Window, message, wParam, lParam);
      break;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header && header->hwndFrom == m_Spin && header->code == UDN_DELTAPOS) {
        auto* step = reinterpret_cast<NMUPDOWN*>(lParam);
        SpinStep(step->iPos, step->iDelta);
        UpdateAll(1);
        return 1;  // the position is the step's
      }
      return 0;
    }
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lParam) != m_Inner) return 0;
      switch (HIWORD(wParam)) {
        case EN_SETFOCUS:
          // Selects the whole text, so that typing replaces it.
          SendMessageA(m_Inner, EM_SETSEL, 0, -1);
          ApplyLimit();
          return 0;
        case EN_CHANGE:
          if (!t_SettingText && m_Driver) m_Driver->DialogControlState().m_EditChanged = true;
          return 0;
        case EN_KILLFOCUS:
          // Leaving the field without having typed stores nothing.
          if (m_Driver && m_Driver->DialogControlState().m_EditChanged) StoreText();
          return 0;
        case EN_UPDATE:
          // A second field of "1" asks for a store at every keystroke. The focus test and the flag
          // keep texts written by the program out of it.
          if (!t_SettingText && m_Second == "1" && GetFocus() == m_Inner) StoreText();
          return 0;
        default:
          return 0;
      }
    case WM_CLOSE:
      // Swallowed, because the default handling would destroy the control.
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      // A read-only or disabled field leaves its colours to the base class.
      if ((GetWindowLongA(m_Inner, GWL_STYLE) & ES_READONLY) || !IsWindowEnabled(m_Window)) break;
      return ColorInner(wParam);
    }
    default:
      break;
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

LRESULT SDKEditProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKEditC>(w, m, wp, lp); }
