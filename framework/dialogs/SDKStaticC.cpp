// The static text: a message text, a label shown with its tag, or a tag's value.
#include <cstdlib>
#include <cstring>

#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKControls.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Longest text in bytes that the buffers here hold; each is one byte larger for the ending null.
constexpr int kMaxStaticText = 1024;

// Keeps the outer window's text equal to the inner one's. Refresh compares only the inner text, so
// a text set on one window alone would go unnoticed.
void SetBoth(HWND inner, HWND outer, const char* text) {
  SetWindowTextA(inner, text);
  SetWindowTextA(outer, text);
}

}  // namespace

// The inner static is created enabled even when the control asks for WS_DISABLED, and with the
// outer window's dialog id.
int32_t SDKStaticC::CreateInner(const CREATESTRUCTA* create) {
  ParseProperties(create->lpszName);
  const DWORD style = (DWORD(create->style) & ~DWORD(WS_DISABLED)) | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  m_Inner = CreateWindowExA(0, "STATIC", "", style, 0, 0, create->cx, create->cy, m_Window,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(GetDlgCtrlID(m_Window))),
                            create->hInstance, nullptr);
  return m_Inner ? 0 : -1;
}

// Splits the control's text: "Name?Label" gives name "Name" and rest "Label", and without a
// question mark the whole text is the name. "#4401" names no tag and loads a message, while "#0",
// or a # with no number after it, gives the kit version. Null counts as empty.
void SDKStaticC::ParseText(const char* text) {
  const std::string t = text ? text : "";
  m_Name.clear();
  m_Rest.clear();
  if (!t.empty() && t[0] == '#') {
    const long n = std::strtol(t.c_str() + 1, nullptr, 10);
    if (n == 0) {
      m_Rest = kSDKKitVersion;
    } else {
      char message[kMaxStaticText + 1] = {};
      // String numbers are passed negated, so "#4401" asks the driver for -4401.
      m_Driver->GetString(static_cast<int32_t>(-n), message, sizeof message);
      m_Rest = message;
    }
    return;
  }
  const size_t question = t.find('?');
  m_Name = t.substr(0, question);
  if (question != std::string::npos) m_Rest = t.substr(question + 1);
}

// A control without a tag only gets its fixed text. With a tag, the text is chosen in this order:
// the tag's name when names are shown, the label, the tag's value.
void SDKStaticC::Refresh(int32_t) {
  Guarded([&] {
    UpdateColors();
    if (!m_Tag) {
      if (!m_Rest.empty()) SetBoth(m_Inner, m_Window, Translate(m_Rest).c_str());
      return;
    }
    if (!m_Tag->IsShown()) {
      HideBoth();
      ShowLinkedControls(false);
      return;
    }
    std::string text;
    if (ShowsTagNames()) {
      text = TagNameText("Tag#%d", "Tag[%s]", "");
    } else if (!m_Rest.empty()) {
      text = Translate(m_Rest);
    } else {
      text = m_Tag->GetText(0, static_cast<int32_t>(m_Mask));
    }
    char shown[kMaxStaticText + 1] = {};
    GetWindowTextA(m_Inner, shown, sizeof shown);
    // Unchanged text is not set again, which spares a repaint on each refresh.
    if (text != shown) SetBoth(m_Inner, m_Window, text.c_str());
    ShowWindow(m_Inner, SW_SHOW);
    ShowWindow(m_Window, SW_SHOW);
    const BOOL enable = TagEnabled() ? TRUE_ : FALSE_;
    EnableWindow(m_Window, enable);
    EnableWindow(m_Inner, enable);
    ShowLinkedControls(true);
  });
}

LRESULT SDKStaticC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The inner static sends this to its parent, this window, before it paints; the returned brush
  // fills its background.
  if (message == WM_CTLCOLORSTATIC) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, GetTextColor());
    SetBkColor(dc, GetBackColor());
    return reinterpret_cast<LRESULT>(BackBrush());
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

LRESULT SDKStaticProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKStaticC>(w, m, wp, lp); }
