/*
 * Moves scroll bar controls: ScrollBarStep turns a scroll code into a new position, and the class
 * guards range and position calls so that they do nothing without a window.
 */
#include "svctool/controls/DataScrollBar.h"

#include <algorithm>

namespace brisko {

using namespace platform;
using namespace platform::ui;

int ScrollBarStep(int code, int thumb, HWND scrollBar) {
  int min = 0, max = 0;
  GetScrollRange(scrollBar, SB_CTL, &min, &max);
  int position = GetScrollPos(scrollBar, SB_CTL);
  // A page is a tenth of the range, 25 for 0 to 255. For 0 to 5 the division gives 0, and the
  // minimum of 1 keeps paging from standing still.
  const int page = std::max((max - min) / 10, 1);
  switch (code) {
    case SB_LINELEFT: position = std::max(position - 1, min); break;
    case SB_LINERIGHT: position = std::min(position + 1, max); break;
    case SB_PAGELEFT: position = std::max(position - page, min); break;
    case SB_PAGERIGHT: position = std::min(position + page, max); break;
    case SB_THUMBPOSITION:
    // std::clamp is undefined when the upper bound lies below the lower, hence the inner max.
    case SB_THUMBTRACK: position = std::clamp(thumb, min, std::max(min, max)); break;
    case SB_LEFT: position = min; break;
    case SB_RIGHT: position = max; break;
    // Other codes, such as SB_ENDSCROLL, report the position without setting it again.
    default: return position;
  }
  SetScrollPos(scrollBar, SB_CTL, position, TRUE_);
  return position;
}

void CDataScrollBar::SetRange(int min, int max) {
  if (m_hWnd) SetScrollRange(m_hWnd, SB_CTL, min, max, TRUE_);
}

int CDataScrollBar::GetPos() const { return m_hWnd ? GetScrollPos(m_hWnd, SB_CTL) : 0; }

void CDataScrollBar::SetPos(int position) {
  if (m_hWnd) SetScrollPos(m_hWnd, SB_CTL, position, TRUE_);
}

}  // namespace brisko
