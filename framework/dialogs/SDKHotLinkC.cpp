// The hot link, the static push function and the custom colour swatch.
#include "framework/dialogs/SDKHotLinkC.h"

#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr size_t kMaxWindowText = 1024;
// COLORREF holds the colour as 0x00BBGGRR, so this value has only a blue part, at half strength: a
// dark blue.
constexpr COLORREF kLinkColor = 0x800000;

// The colours the user made in the colour dialog, kept between dialogs.
COLORREF g_CustomColors[16] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                               0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};

// The static gets the host's own control id, style bits and size, and lies at the host's origin.
// WS_CHILD, WS_VISIBLE and WS_TABSTOP are added whatever style the host was given.
HWND MakeStatic(HWND host, const CREATESTRUCTA* create) {
  return CreateWindowExA(0, "STATIC", "", DWORD(create->style) | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, create->cx,
                         create->cy, host, reinterpret_cast<HMENU>(static_cast<intptr_t>(GetDlgCtrlID(host))),
                         create->hInstance, nullptr);
}

void ShowBoth(HWND a, HWND b, bool shown) {
  ShowWindow(a, shown ? SW_SHOW : SW_HIDE);
  ShowWindow(b, shown ? SW_SHOW : SW_HIDE);
}

void EnableBoth(HWND a, HWND b, bool enabled) {
  EnableWindow(a, enabled ? TRUE_ : FALSE_);
  EnableWindow(b, enabled ? TRUE_ : FALSE_);
}

}  // namespace

// ==== Hot link ====

SDKHotLinkC::~SDKHotLinkC() {
  // Only the underlined copy made in WM_SETFONT belongs to the link; the font that came with the
  // message is not deleted here.
  if (m_Underlined) DeleteObject(m_Underlined);
}

// The base class takes the tag from the text, then everything behind the first comma becomes the
// target, further commas included: "T1,a,b" gives the target "a,b". Without a comma the target is
// empty and a click opens nothing. Targets are cut at kMaxTarget characters.
void SDKHotLinkC::ParseText(const char* text) {
  SDKCustCtrlC::ParseText(text);
  const std::string all = text ? text : "";
  const size_t comma = all.find(',');
  m_Target = comma == std::string::npos ? std::string() : all.substr(comma + 1, kMaxTarget);
}

int32_t SDKHotLinkC::CreateInner(const CREATESTRUCTA* create) {
  ParseProperties(create->lpszName);
  // The properties must be parsed before this test, as the link colour applies only when no
  // "textcolor" property was given.
  if (!m_Properties.Find("textcolor")) m_TextColor = m_ShownTextColor = kLinkColor;
  m_Inner = MakeStatic(m_Window, create);
  return m_Inner ? 0 : -1;
}

// Needs a tag; both callers check for it first. The inner static's copy of the text is also what
// Refresh reads back to see whether anything changed.
void SDKHotLinkC::ShowTagText() {
  const char* text = m_Tag->GetText(0, static_cast<int32_t>(m_Mask));
  SetWindowTextA(m_Inner, text);
  SetWindowTextA(m_Window, text);
}

void SDKHotLinkC::AfterCreate() {
  if (!m_Tag) return;
  ShowTagText();
  if (!m_Tag->IsShown()) {
    EnableBoth(m_Inner, m_Window, false);
    ShowBoth(m_Inner, m_Window, false);
  }
}

// `shown` starts false and is set inside the guarded block, so the linked controls are told
// "hidden" unless the tag has answered that it is shown.
void SDKHotLinkC::Refresh(int32_t) {
  if (!m_Tag) return;
  bool shown = false;
  Guarded([&] {
    UpdateColors();
    shown = m_Tag->IsShown();
    if (!shown) {
      if (IsWindowVisible(m_Window)) {
        EnableBoth(m_Inner, m_Window, false);
        ShowBoth(m_Inner, m_Window, false);
      }
      return;
    }
    ShowBoth(m_Inner, m_Window, true);
    char text[kMaxWindowText + 1] = {};
    GetWindowTextA(m_Inner, text, sizeof text);
    // Setting a static's text repaints it, so it is set only when the text differs or when the
    // static's enabled state disagrees with the tag's availability. An unchanged tag thus costs no
    // redraw of the text.
    if (m_Tag->GetText(0, static_cast<int32_t>(m_Mask)) != std::string(text) ||
        (IsWindowEnabled(m_Inner) != FALSE_) != m_Tag->IsAvailable()) {
      ShowTagText();
    }
    EnableBoth(m_Inner, m_Window, TagEnabled());
  });
  ShowLinkedControls(shown);
}

LRESULT SDKHotLinkC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFONT: {
      SDKCustCtrlC::WindowProc(message, wParam, lParam);
      // The underlined copy is made once, from the first font received; later WM_SETFONT messages
      // reuse it. A zero wParam stands for the system font and gives nothing to copy.
      if (!m_Underlined && wParam) {
        LOGFONTA font;
        if (GetObjectA(reinterpret_cast<HGDIOBJ>(wParam), sizeof font, &font) != 0) {
          font.lfUnderline = 1;
          m_Underlined = CreateFontIndirectA(&font);
        }
      }
      // Sent after the base class has handled the message, so the underlined font is the last one
      // the inner static receives.
      if (m_Underlined) SendMessageA(m_Inner, WM_SETFONT, reinterpret_cast<WPARAM>(m_Underlined), lParam);
      return 0;
    }
    case WM_SETCURSOR:
      SDKCustCtrlC::WindowProc(message, wParam, lParam);
      // The hand is set after the base handler so that it wins, and returning TRUE stops further
      // cursor processing.
      SetCursor(LoadCursorA(nullptr, IDC_HAND));
      return TRUE_;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      SDKCustCtrlC::WindowProc(message, wParam, lParam);
      // The base handler runs first but its answer is dropped; the brush the inner static paints
      // with comes from ColorInner.
      return ColorInner(wParam);
    }
    case WM_LBUTTONDOWN:
      // A static without SS_NOTIFY is transparent to hit tests, so a click on its text arrives
      // here at the host. The base class still gets the message afterwards.
      if (!m_Target.empty()) ShellExecuteA(m_Window, "open", m_Target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      break;
    default:
      break;
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

LRESULT SDKHotLinkProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKHotLinkC>(w, m, wp, lp); }

// ==== Static push function ====

void SDKStaticPushFuncC::ParseText(const char* text) {
  SDKCustCtrlC::ParseText(text);
  // "export,label,tag": the name field is the function's; the tag, when given, comes last.
  m_Export = m_Name;
  m_Label = m_Second;
  // By now m_Export has saved the function's name, so m_Name can take over the tag's. With "T1,x"
  // in m_Rest it becomes "T1"; with nothing there it becomes empty.
  m_Name = m_Rest.substr(0, m_Rest.find(','));
}

int32_t SDKStaticPushFuncC::CreateInner(const CREATESTRUCTA* create) {
  ParseProperties(create->lpszName);
  m_Inner = MakeStatic(m_Window, create);
  return m_Inner ? 0 : -1;
}

void SDKStaticPushFuncC::AfterCreate() {
  // Without a label the export name itself is translated and shown.
  const std::string text = Translate(m_Label.empty() ? m_Export : m_Label);
  SetWindowTextA(m_Inner, text.c_str());
  SetWindowTextA(m_Window, text.c_str());
  if (m_Export.empty()) EnableWindow(m_Window, FALSE_);
}

// The function is looked up by name at each click. A negative result and a thrown int are reported
// the same way; exceptions of other types are not caught here. An unknown name calls nothing.
void SDKStaticPushFuncC::OnCommand() {
  SetFocus(m_Inner);
  if (SDKNamedHookFunc function = SDKFindNamedFunction(m_Export.c_str())) {
    try {
      if (const int32_t r = function(m_Driver, m_Window); r < 0) ShowModuleError(r);
    } catch (int code) {
      ShowModuleError(code);
    }
  }
  // Reached after a reported failure as well, because the function gets the whole driver and may
  // have changed tags before it failed.
  UpdateAll(1);
}

void SDKStaticPushFuncC::Refresh(int32_t) {
  if (!m_Tag) {
    ShowBoth(m_Inner, m_Window, true);
    // Without a tag there is no tag state to follow, so the text is active whenever an export is
    // named and the scan thread is not running.
    const bool enable = !m_Driver->IsScanThreadRunning() && !m_Export.empty();
    EnableBoth(m_Inner, m_Window, enable);
    return;
  }
  bool shown = false;
  Guarded([&] {
    UpdateColors();
    shown = m_Tag->IsShown();
    if (!shown) {
      EnableBoth(m_Inner, m_Window, false);
      ShowBoth(m_Inner, m_Window, false);
      return;
    }
    ShowBoth(m_Inner, m_Window, true);
    EnableBoth(m_Inner, m_Window, TagEnabled());
  });
  ShowLinkedControls(shown);
}

LRESULT SDKStaticPushFuncC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLORSTATIC: {
      return ColorInner(wParam);
    }
    case WM_LBUTTONDOWN:
      if (IsWindowEnabled(m_Window)) OnCommand();
      break;
    default:
      break;
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

LRESULT SDKStaticPushFuncProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return SDKControlWindowProc<SDKStaticPushFuncC>(w, m, wp, lp);
}

// ==== Custom colour ====

COLORREF SDKCustomColorC::ColorOf(int32_t value) {
  switch (value) {
    case 0: return GetSysColor(COLOR_BTNFACE);
    case 1: return 0x0000FF;
    case 2: return 0x00FF00;
    case 3: return 0xFF0000;
    // The top byte is dropped, so 0x12FF8000 gives 0xFF8000.
    default: return COLORREF(value) & 0xFFFFFF;
  }
}

void SDKCustomColorC::AfterCreate() { UpdateAll(1); }

// DrawFocusRect inverts pixels, so drawing the same rectangle again removes it. The inset of 3
// must therefore stay equal to the one in Paint, or a focus change would leave traces behind.
void SDKCustomColorC::ToggleFocusRect() {
  RECT r{};
  GetClientRect(m_Window, &r);
  InflateRect(&r, -3, -3);
  if (HDC dc = GetDC(m_Window)) {
    DrawFocusRect(dc, &r);
    ReleaseDC(m_Window, dc);
  }
}

void SDKCustomColorC::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_Window, &paint);
  if (dc && m_Tag) {
    Guarded([&] {
      // This leaves only the lambda, so EndPaint below still closes the BeginPaint.
      if (!m_Tag->IsShown()) return;
      RECT r{};
      GetClientRect(m_Window, &r);
      RECT inside = r;
      // A swatch that cannot be changed gets a flat one-pixel frame, others a raised button edge;
      // the fill is inset by 1 or 3 pixels to leave that frame visible.
      if (!m_Tag->IsAvailable() || m_Tag->IsLockedForWindow()) {
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        InflateRect(&inside, -1, -1);
      } else {
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
        InflateRect(&inside, -3, -3);
      }
      HBRUSH brush = CreateSolidBrush(ColorOf(m_Tag->GetLong(0)));
      FillRect(dc, &inside, brush);
      DeleteObject(brush);
      if (GetFocus() == m_Window) {
        RECT focus = r;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
      }
    });
  }
  EndPaint(m_Window, &paint);
}

void SDKCustomColorC::OnCommand() {
  SetFocus(m_Window);
  if (!m_Tag) return;
  Guarded([&] {
    if (!m_Tag->IsShown() || !m_Tag->IsAvailable()) return;
    const int32_t value = m_Tag->GetLong(0);
    CHOOSECOLORA choose;
    choose.hwndOwner = m_Window;
    choose.Flags = CC_RGBINIT;
    // CC_RGBINIT preselects this colour. "None" (0) opens on white rather than on the button face.
    choose.rgbResult = value == 0 ? 0xFFFFFF : ColorOf(value);
    choose.lpCustColors = g_CustomColors;
    if (!ChooseColorA(&choose)) return;
    // The dialog's colour is stored, not a code: a tag holding 1 opens on red, and accepting that
    // unchanged stores 255, which paints the same.
    m_Tag->SetLong(0, static_cast<int32_t>(choose.rgbResult));
    Refresh(0);
  });
}

void SDKCustomColorC::Refresh(int32_t) {
  if (!m_Tag) return;
  bool shown = false;
  Guarded([&] {
    shown = m_Tag->IsShown();
    ShowWindow(m_Window, shown ? SW_SHOW : SW_HIDE);
    EnableWindow(m_Window, shown && m_Tag->IsAvailable() && !m_Tag->IsLockedForWindow() ? TRUE_ : FALSE_);
  });
  ShowLinkedControls(shown);
  // Paint reads the value from the tag each time, so a repaint is all it takes to show a new
  // colour.
  InvalidateRect(m_Window, nullptr, TRUE_);
}

LRESULT SDKCustomColorC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ToggleFocusRect();
      return 0;
    case WM_LBUTTONDOWN:
      OnCommand();
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) {
        OnCommand();
        return 0;
      }
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS;
    case WM_DESTROY:
      // Destruction is the one message this procedure passes to the base class; what it doesn't
      // handle itself goes to the default window procedure.
      return SDKCustCtrlC::WindowProc(message, wParam, lParam);
    default:
      break;
  }
  return DefWindowProcA(m_Window, message, wParam, lParam);
}

LRESULT SDKCustomColorProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return SDKControlWindowProc<SDKCustomColorC>(w, m, wp, lp);
}
