// The drop-down button of a combo edit: drawn as a combo box's arrow, it opens a popup slider over
// the edit's tag below the edit.
#include <cstdlib>

#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKHSliderC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr size_t kMaxSliderText = 127;
constexpr DWORD kPopupTrackStyle = 0x18;  // TBS_BOTH | TBS_NOTICKS

}  // namespace

// Keeps the window text for the popup, which is created with it later and so works on the same
// tag. The thumb size comes from the "thumb" property or the number after "combo"; a missing, zero
// or negative number leaves the size m_ThumbSize already has.
int32_t SDKEditSliderC::CreateInner(const CREATESTRUCTA* create) {
  const char* text = create->lpszName ? create->lpszName : "";
  m_Text = std::string(text).substr(0, kMaxSliderText);
  m_Edit = GetParent(m_Window);
  m_Instance = create->hInstance;
  m_BackColor = m_ShownBackColor = GetSysColor(COLOR_BTNFACE);
  if (ParseProperties(text)) {
    if (const std::string* thumb = m_Properties.Find("thumb"); thumb && std::atoi(thumb->c_str()) > 0) {
      m_ThumbSize = std::atoi(thumb->c_str());
    }
  } else if (std::string value; GetOption(text, "combo", 2, ',', &value) && std::atoi(value.c_str()) > 0) {
    m_ThumbSize = std::atoi(value.c_str());
  }
  m_Inner = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, create->cx, create->cy, m_Window,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(GetDlgCtrlID(m_Window))), create->hInstance,
                            nullptr);
  return m_Inner ? 0 : -1;
}

// Cuts the option items off before the base class reads the fields; a null text counts as empty.
void SDKEditSliderC::ParseText(const char* text) {
  const std::string all = text ? text : "";
  SDKCustCtrlC::ParseText(all.substr(0, all.find('<')).c_str());
}

// The popup can be gone without this control being told, so the stored handle counts only while
// IsWindow confirms it.
HWND SDKEditSliderC::Popup() const { return m_PopupWindow && IsWindow(m_PopupWindow) ? m_PopupWindow : nullptr; }

// Opens at most one popup; a further press while it is open does nothing.
void SDKEditSliderC::OnCommand() {
  if (Popup()) return;
  RECT edit{};
  GetWindowRect(m_Edit, &edit);
  const int edge = GetSystemMetrics(SM_CXEDGE);
  m_PopupWindow = CreateWindowExA(WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE, "SDKHSlider", m_Text.c_str(),
                                  WS_POPUP | WS_VISIBLE | kPopupTrackStyle, edit.left, edit.bottom, edit.right - edit.left,
                                  m_ThumbSize + 4 * edge + 1, m_Window, nullptr, m_Instance, nullptr);
  if (m_PopupWindow) SendMessageA(m_PopupWindow, kSDKSliderThumbMessage, WPARAM(m_ThumbSize), 0);
}

void SDKEditSliderC::Draw(const DRAWITEMSTRUCT* item) {
  RECT r = item->rcItem;
  // The left side gets no edge, so the button joins the edit beside it. BF_ADJUST shrinks the
  // rectangle to the inside, where the arrow is then drawn.
  DrawEdge(item->hDC, &r, EDGE_SUNKEN, BF_TOP | BF_RIGHT | BF_BOTTOM | BF_ADJUST);
  UINT state = DFCS_SCROLLDOWN;
  if (item->itemState & ODS_SELECTED) state |= DFCS_PUSHED | DFCS_FLAT;
  if (item->itemState & ODS_DISABLED) state |= DFCS_INACTIVE;
  DrawFrameControl(item->hDC, &r, DFC_SCROLL, state);
}

void SDKEditSliderC::Refresh(int32_t) {
  if (!m_Tag) return;
  Guarded([&] { RefreshShared(true); });
}

LRESULT SDKEditSliderC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // A click of the button, or the edit's Alt+Down (a command 0 of no window).
      if (HIWORD(wParam) == BN_CLICKED && (reinterpret_cast<HWND>(lParam) == m_Inner || lParam == 0)) OnCommand();
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item && item->hwndItem == m_Inner) {
        Draw(item);
        return TRUE_;
      }
      break;
    }
    case WM_DESTROY:
      // A popup created from a child window is owned by the top-level window above it, so it would
      // outlive this button unless destroyed here.
      if (Popup()) DestroyWindow(m_PopupWindow);
      m_PopupWindow = nullptr;
      break;
    default:
      break;
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

LRESULT SDKEditSliderProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return SDKControlWindowProc<SDKEditSliderC>(w, m, wp, lp);
}
