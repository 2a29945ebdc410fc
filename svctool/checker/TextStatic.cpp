/*
 * Draws a static control's text in a large bold font. SetText stores the text and invalidates the
 * window; the WM_PAINT that follows reaches Paint through WindowProc. The font is made at the
 * first paint, since its height depends on the screen's resolution, and is kept until the object
 * is destroyed.
 */
#include "svctool/checker/TextStatic.h"

namespace ui = platform::ui;

namespace brisko {

CTextStatic::~CTextStatic() {
  if (m_Font != nullptr) ui::DeleteObject(m_Font);
}

void CTextStatic::SetText(const std::string& text) {
  m_Text = text;
  if (m_hWnd == nullptr) return;
  // The window's own text too, for whoever reads the control.
  ui::SetWindowTextA(m_hWnd, text.c_str());
  ui::InvalidateRect(m_hWnd, nullptr, platform::TRUE_);
}

void CTextStatic::Paint() {
  ui::PAINTSTRUCT paint{};
  const ui::HDC dc = ui::BeginPaint(m_hWnd, &paint);
  if (m_Font == nullptr) {
    // The point size at the screen's resolution, rounded as the system rounds it.
    const int height = -((kPoints * ui::GetDeviceCaps(dc, ui::LOGPIXELSY) + 36) / 72);
    // A negative height asks for the height of the characters, not of the cell: at 96 dots per
    // inch, (36 * 96 + 36) / 72 gives 48 pixels.
    m_Font = ui::CreateFontA(height, 0, 0, 0, ui::FW_BOLD, 0, 0, 0, ui::DEFAULT_CHARSET, 0, 0, 0, ui::VARIABLE_PITCH,
                             kFace);
  }
  const ui::HGDIOBJ old = ui::SelectObject(dc, m_Font);
  ui::SetBkMode(dc, ui::TRANSPARENT);
  ui::RECT client{};
  ui::GetClientRect(m_hWnd, &client);
  ui::DrawTextA(dc, m_Text.c_str(), static_cast<int>(m_Text.size()), &client, ui::DT_LEFT | ui::DT_TOP);
  // The old font goes back before EndPaint, so that m_Font is in no device context when it is
  // deleted.
  ui::SelectObject(dc, old);
  ui::EndPaint(m_hWnd, &paint);
}

ui::LRESULT CTextStatic::WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  if (message == ui::WM_PAINT) {
    Paint();
    return 0;
  }
  return Default(message, wParam, lParam);
}

}  // namespace brisko
