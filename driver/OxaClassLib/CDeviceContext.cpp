/*
 * Selects pens and brushes into a window's paint context and undoes the selections in whatever
 * order the wrappers are destroyed. The context keeps one chain for pens and one for brushes,
 * while each selected wrapper points back to its context and remembers the object it replaced. A
 * dying wrapper leaves its chain before its handle is deleted; a dying context restores the first
 * objects and cuts the back pointers.
 */
#include "driver/OxaClassLib/CDeviceContext.h"

#include <cstdio>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

// A failed delete names the system's error number.
void DeleteOrTell(HGDIOBJ object) {
  if (!object || DeleteObject(object)) return;
  char text[32];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(GetLastError()));
  MessageBoxA(nullptr, text, "", MB_OK | MB_TOPMOST);
}

}  // namespace

CPen::CPen(int style, int width, COLORREF color) : m_Handle(CreatePen(style, width, color)) {}

CPen::~CPen() {
  if (m_Dc) m_Dc->Deselect(m_Dc->m_Pens, this);
  DeleteOrTell(m_Handle);
}

CBrush::CBrush(UINT style, COLORREF color, uintptr_t hatch) {
  LOGBRUSH record;
  record.lbStyle = style;
  record.lbColor = color;
  record.lbHatch = hatch;
  m_Handle = CreateBrushIndirect(&record);
}

CBrush::~CBrush() {
  if (m_Dc) m_Dc->Deselect(m_Dc->m_Brushes, this);
  DeleteOrTell(m_Handle);
}

CDeviceContext::CDeviceContext(HWND window) : m_Window(window) { m_Dc = BeginPaint(window, &m_Paint); }

CDeviceContext::~CDeviceContext() {
  if (m_Dc) {
    // Has to come before EndPaint, after which the device context may no longer be used.
    if (m_OriginalPen) SelectObject(m_Dc, m_OriginalPen);
    if (m_OriginalBrush) SelectObject(m_Dc, m_OriginalBrush);
  }
  // Wrappers that outlive the context must not reach back into it.
  for (CPen* pen : m_Pens) pen->m_Dc = nullptr;
  for (CBrush* brush : m_Brushes) brush->m_Dc = nullptr;
  EndPaint(m_Window, &m_Paint);
}

template <class W>
void CDeviceContext::Select(std::vector<W*>& chain, W& wrapper, HGDIOBJ* original) {
  if (!m_Dc) return;
  if (wrapper.m_Dc) wrapper.m_Dc->Deselect(chain, &wrapper);
  const HGDIOBJ previous = SelectObject(m_Dc, wrapper.m_Handle);
  // Only the first selection finds the context's own object; later ones find a wrapper's.
  if (!*original) *original = previous;
  wrapper.m_Dc = this;
  wrapper.m_Previous = previous;
  chain.push_back(&wrapper);
}

template <class W>
void CDeviceContext::Deselect(std::vector<W*>& chain, W* wrapper) {
  for (size_t k = chain.size(); k-- > 0;) {
    if (chain[k] != wrapper) continue;
    if (k + 1 == chain.size()) {
      if (m_Dc && wrapper->m_Previous) SelectObject(m_Dc, wrapper->m_Previous);
    } else {
      // With A, B and C selected in turn, destroying B makes C remember A, so that C's end selects
      // A and not B's deleted handle.
      chain[k + 1]->m_Previous = wrapper->m_Previous;
    }
    chain.erase(chain.begin() + std::ptrdiff_t(k));
    break;
  }
  wrapper->m_Dc = nullptr;
}

void CDeviceContext::SelectPen(CPen& pen) { Select(m_Pens, pen, &m_OriginalPen); }
void CDeviceContext::SelectBrush(CBrush& brush) { Select(m_Brushes, brush, &m_OriginalBrush); }

void CDeviceContext::SelectPenAndBrush(CPen& pen, CBrush& brush) {
  SelectPen(pen);
  SelectBrush(brush);
}

// The locals die in reverse order, brush first, and each puts back what was selected before the
// call.
void CDeviceContext::FillRectangle(const RECT& rect, COLORREF color) {
  CPen pen(PS_SOLID, 1, color);
  CBrush brush(BS_SOLID, color);
  SelectPenAndBrush(pen, brush);
  Rectangle(m_Dc, rect.left, rect.top, rect.right + 1, rect.bottom + 1);
}
