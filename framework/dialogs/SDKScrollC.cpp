// Horizontal and vertical scroll bars over a tag's choices.
#include <cstdlib>

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKControls.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

// A COLORREF built from red, green and blue has a zero high byte, so this value cannot be mistaken
// for a colour.
constexpr COLORREF kNoScrollColor = 0xFFFFFFFF;

int32_t CountOf(SDKTagBaseC* tag) {
  SDKChoicePtrC choices = tag->GetChoices();
  return choices ? choices->GetCount() : 0;
}

}  // namespace

// The real scroll bar is a child that fills this window and carries the same control id. It sends
// its scroll messages here, to its parent, where WindowProc passes them to Scroll.
int32_t SDKScrollC::CreateInner(const CREATESTRUCTA* create) {
  ParseProperties(create->lpszName);
  if (const std::string* color = m_Properties.Find("scrollcolor")) m_ScrollColor = ParseColor(color->c_str());
  const DWORD style = (m_Vertical ? SBS_VERT : SBS_HORZ) | WS_CHILD | WS_VISIBLE;
  m_Inner = CreateWindowExA(0, "SCROLLBAR", "", style, 0, 0, create->cx, create->cy, m_Window,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(GetDlgCtrlID(m_Window))),
                            create->hInstance, nullptr);
  return m_Inner ? 0 : -1;
}

void SDKScrollC::AfterCreate() {
  if (m_Tag) EnableWindow(m_Window, CountOf(m_Tag) > 1 ? TRUE_ : FALSE_);
}

// Finds the tag's current text among its choices. When nothing matches, the result is 0 with
// `found` false: Refresh then shows the thumb at the start, while Scroll gives up.
int32_t SDKScrollC::ChoiceIndex(int32_t count, bool* found) const {
  const int32_t mask = static_cast<int32_t>(m_Mask);
  const std::string text = m_Tag->GetText(0, mask);
  *found = true;
  // Long lists are often evenly spaced, so the index is first computed from the first two choices.
  // With 50, 75 and a value of 125 the guess is (125 - 50) / 25 = 3. It counts only if choice 3
  // has exactly the same text; otherwise the full search below decides.
  if (count > 10) {
    const long value = std::atol(text.c_str());
    const long first = std::atol(m_Tag->GetChoiceText(0, mask)), second = std::atol(m_Tag->GetChoiceText(1, mask));
    if (second != first) {
      const long guess = (value - first) / (second - first);
      if (guess >= 0 && guess < count && text == m_Tag->GetChoiceText(static_cast<int32_t>(guess), mask)) {
        return static_cast<int32_t>(guess);
      }
    }
  }
  for (int32_t k = 0; k < count; ++k) {
    if (text == m_Tag->GetChoiceText(k, mask)) return k;
  }
  *found = false;
  return 0;
}

void SDKScrollC::Refresh(int32_t) {
  if (!m_Tag) return;
  Guarded([&] {
    UpdateColors();
    m_Tag->OnControlUpdate(GetParent(m_Window));
    if (!m_Tag->IsShown()) {
      EnableWindow(m_Inner, FALSE_);
      ShowWindow(m_Inner, SW_HIDE);
      if (!m_Vertical) ShowWindow(m_Window, SW_HIDE);
      return;
    }
    ShowWindow(m_Inner, SW_SHOW);
    if (!m_Vertical) ShowWindow(m_Window, SW_SHOW);
    const int32_t count = CountOf(m_Tag);
    if (count < 2) {
      if (!m_Vertical) ShowLinkedControls(true);
      EnableWindow(m_Window, FALSE_);
      return;
    }
    bool found = false;
    const int32_t index = ChoiceIndex(count, &found);
    if (TagEnabled()) {
      // The range and position are compared before they are set, so a refresh that changes nothing
      // does not redraw the bar.
      if (!IsWindowEnabled(m_Inner)) {
        EnableWindow(m_Window, TRUE_);
        EnableWindow(m_Inner, TRUE_);
        EnableScrollBar(m_Inner, SB_CTL, ESB_ENABLE_BOTH);
      }
      int lo = 0, hi = 0;
      GetScrollRange(m_Inner, SB_CTL, &lo, &hi);
      if (lo != 0 || hi != count - 1) SetScrollRange(m_Inner, SB_CTL, 0, count - 1, TRUE_);
      // While the thumb of a vertical bar is dragged, its position is left alone so that a refresh
      // does not pull it from under the mouse.
      if (GetScrollPos(m_Inner, SB_CTL) != index && !(m_Vertical && m_Dragging)) SetScrollPos(m_Inner, SB_CTL, index, TRUE_);
    } else if (IsWindowEnabled(m_Inner)) {
      SetScrollRange(m_Inner, SB_CTL, 0, 0, TRUE_);
      EnableScrollBar(m_Inner, SB_CTL, ESB_DISABLE_BOTH);
      EnableWindow(m_Inner, FALSE_);
    }
    ShowLinkedControls(true);
  });
}

void SDKScrollC::Scroll(WORD code, int32_t thumb) {
  if (!m_Tag) return;
  Guarded([&] {
    const int32_t count = CountOf(m_Tag);
    bool found = false;
    const int32_t index = ChoiceIndex(count, &found);
    if (!found) return;
    m_Dragging = code == SB_THUMBTRACK;
    // A page is a tenth of the choices, but at least one: 45 choices give 4, and 7 choices give 1.
    const int32_t page = count / 10 > 0 ? count / 10 : 1;
    int32_t position;
    switch (code) {
      case SB_LINEUP: position = index - 1; break;
      case SB_LINEDOWN: position = index + 1; break;
      case SB_PAGEUP: position = index - page; break;
      case SB_PAGEDOWN: position = index + page; break;
      case SB_TOP: position = 1; break;
      case SB_BOTTOM: position = count; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: position = thumb; break;
      default: position = index; break;
    }
    // Steps past either end stop there: line down on the last of 5 choices gives 5, which becomes
    // 4.
    if (position < 0) position = 0;
    if (position > count - 1) position = count - 1;
    // Releasing the thumb must go on even when the index is unchanged: tracking has already set
    // the tag, but has not moved the bar's own position.
    if (position == index && code != SB_THUMBPOSITION) return;
    if (code != SB_THUMBTRACK) SetScrollPos(m_Inner, SB_CTL, position, TRUE_);
    // The text is copied first, so it stays valid whatever SetText does to the tag's own buffers.
    const std::string choice = m_Tag->GetChoiceText(position, static_cast<int32_t>(m_Mask));
    m_Tag->SetText(choice.c_str(), static_cast<int32_t>(m_Mask));
  });
  // A return inside the lambda leaves only the lambda, so this still runs when the position did
  // not change.
  UpdateAll(0);
}

LRESULT SDKScrollC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
      // The thumb position is the high word, read as signed 16 bits; a negative one becomes 0 in
      // Scroll.
      if (reinterpret_cast<HWND>(lParam) == m_Inner) Scroll(LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)));
      return 0;
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      if (m_ScrollColor != kNoScrollColor) {
        // The brush is made once and kept until WM_DESTROY, because the system goes on using it
        // after this message returns and does not delete it.
        if (!m_ScrollBrush) m_ScrollBrush = CreateSolidBrush(m_ScrollColor);
        return reinterpret_cast<LRESULT>(m_ScrollBrush);
      }
      break;
    case WM_DESTROY:
      if (m_ScrollBrush) DeleteObject(m_ScrollBrush);
      m_ScrollBrush = nullptr;
      break;
    default:
      break;
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

LRESULT SDKHScrollProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKHScrollC>(w, m, wp, lp); }
LRESULT SDKVScrollProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKVScrollC>(w, m, wp, lp); }
