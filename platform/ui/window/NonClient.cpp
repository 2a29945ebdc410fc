// The non-client frame in the classic look at 96 dpi: its sizes (AdjustWindowRectEx and
// WM_NCCALCSIZE agree by construction), hit testing, and drawing through the window's DC.

#include <algorithm>

#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/window/Menus.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui::window {

namespace {

// Computes, hit-tests and draws the frame around a window's client area. OuterFrame and
// CaptionHeight turn the style bits into sizes, and FrameInsets adds them up for both
// AdjustWindowRectEx and ClientFromWindow, so the two agree. DefaultHitTest and DrawFrame copy
// what they need from the window under the state lock and work on the copy. DrawFrame repeats the
// steps of OuterFrame as it paints inward, so a change to one needs the same change in the other.
struct Insets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; a plain test for
// non-zero would give a caption to any bordered window.
bool HasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

// The outer frame: edges and borders, without the caption.
int OuterFrame(DWORD style, DWORD exStyle) {
  // A sizable window with a caption gets 2 for the raised edge, 4 - 3 = 1 for the sizing border
  // and 1 for the inner border, 4 in all. Without WS_THICKFRAME the same window gets 3, and a
  // plain WS_BORDER gets 1.
  int adjust = 0;
  if ((exStyle & (WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME)) == WS_EX_STATICEDGE) {
    adjust = 1;
  } else if ((exStyle & WS_EX_DLGMODALFRAME) || (style & (WS_THICKFRAME | WS_DLGFRAME))) {
    adjust = 2;
  }
  if (style & WS_THICKFRAME) adjust += GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXDLGFRAME);
  if ((style & (WS_BORDER | WS_DLGFRAME)) || (exStyle & WS_EX_DLGMODALFRAME)) adjust++;
  return adjust;
}

int CaptionHeight(DWORD exStyle) {
  return GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
}

// A sizable window with caption and menu has a top inset of 4 + 19 + 19 = 42 and 4 on the other
// sides. A client edge adds 2 all round.
Insets FrameInsets(DWORD style, DWORD exStyle, bool menu) {
  const int outer = OuterFrame(style, exStyle);
  Insets in{outer, outer, outer, outer};
  if (HasCaption(style)) in.top += CaptionHeight(exStyle);
  if (menu) in.top += GetSystemMetrics(SM_CYMENU);
  if (exStyle & WS_EX_CLIENTEDGE) {
    in.left += GetSystemMetrics(SM_CXEDGE);
    in.right += GetSystemMetrics(SM_CXEDGE);
    in.top += GetSystemMetrics(SM_CYEDGE);
    in.bottom += GetSystemMetrics(SM_CYEDGE);
  }
  // WS_VSCROLL and WS_HSCROLL take no frame: the controls that have them draw their bars inside
  // their client area (and AdjustWindowRectEx leaves them out, as Windows does).
  return in;
}

// The caption's rectangle and its close box, in window coordinates.
RECT CaptionRect(DWORD style, DWORD exStyle, int width) {
  const int outer = OuterFrame(style, exStyle);
  // The last row of the caption height is left out, because DrawFrame paints it as a separating
  // line. A sizable window 200 wide gives left 4, top 4, right 196, bottom 22.
  return RECT{outer, outer, width - outer, outer + CaptionHeight(exStyle) - 1};
}

// The box is 18 - 2 = 16 wide and 18 - 4 = 14 high, set 2 in from the top and right. For the
// caption 4, 4, 196, 22 it is 178, 6, 194, 20. Drawing and hit testing share it, so the click area
// matches the picture.
RECT CloseBoxRect(const RECT& caption) {
  const int w = GetSystemMetrics(SM_CXSIZE) - 2;
  const int h = GetSystemMetrics(SM_CYSIZE) - 4;
  return RECT{caption.right - 2 - w, caption.top + 2, caption.right - 2, caption.top + 2 + h};
}

// Right and bottom are outside, so adjoining rectangles never both claim a point.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

HFONT CaptionFont() {
  // Created on first use and kept for the life of the process, so callers must not delete it.
  static const HFONT font =
      CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, DEFAULT_PITCH, "MS Sans Serif");
  return font;
}

}  // namespace

RECT ClientFromWindow(const RECT& window, DWORD style, DWORD exStyle) {
  const Insets in = FrameInsets(style, exStyle, false);
  RECT r{window.left + in.left, window.top + in.top, window.right - in.right, window.bottom - in.bottom};
  // A window smaller than its frame gets an empty client area, not an inverted one: 5 wide with
  // insets of 4 gives left 4 and right 1, which is raised to 4.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

int DefaultHitTest(HWND handle, POINT screen) {
  RECT windowRect;
  DWORD style;
  DWORD exStyle;
  POINT clientOrigin;
  RECT client;
  {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = FindLocked(s, handle);
    if (!w) return HTNOWHERE;
    windowRect = WindowRectOnScreenLocked(s, *w);
    style = w->style;
    exStyle = w->exStyle;
    clientOrigin = ClientOriginOnScreenLocked(s, *w);
    client = RECT{clientOrigin.x, clientOrigin.y, clientOrigin.x + (w->client.right - w->client.left),
                  clientOrigin.y + (w->client.bottom - w->client.top)};
  }
  if (!Inside(windowRect, screen)) return HTNOWHERE;
  // Tested before any frame part, so the sizing zones below never take points from the client
  // area.
  if (Inside(client, screen)) return HTCLIENT;
  const POINT p{screen.x - windowRect.left, screen.y - windowRect.top};
  const int width = windowRect.right - windowRect.left;
  const int height = windowRect.bottom - windowRect.top;
  if (style & WS_THICKFRAME) {
    const int frame = GetSystemMetrics(SM_CXFRAME);
    const bool left = p.x < frame;
    const bool right = p.x >= width - frame;
    const bool top = p.y < frame;
    const bool bottom = p.y >= height - frame;
    // Corners go before sides, since a corner point also satisfies both side tests. In a window
    // 200 wide the right zone is x from 196 to 199.
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  if (HasCaption(style)) {
    const RECT caption = CaptionRect(style, exStyle, width);
    // The extra test takes in the separating line under the caption, which CaptionRect leaves out;
    // it would otherwise count as border.
    if (Inside(caption, p) || p.y == caption.bottom) {
      if ((style & WS_SYSMENU) && Inside(CloseBoxRect(caption), p)) return HTCLOSE;
      return HTCAPTION;
    }
  }
  return HTBORDER;
}

void DrawFrame(HWND handle, HDC dc) {
  DWORD style;
  DWORD exStyle;
  bool active;
  int width;
  int height;
  std::string text;
  UINT classStyle;
  {
    // Everything needed is copied here because the drawing below runs without the lock, and the
    // window may change or go away meanwhile.
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = FindLocked(s, handle);
    if (!w) return;
    style = w->style;
    exStyle = w->exStyle;
    active = w->frameActive;
    width = w->window.right - w->window.left;
    height = w->window.bottom - w->window.top;
    text = w->text;
    classStyle = w->cls->style;
  }
  // Window coordinates, with the origin at the outer corner. Each ring drawn shrinks r, so the
  // next step starts at what is still unpainted.
  RECT r{0, 0, width, height};
  if ((exStyle & (WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME)) == WS_EX_STATICEDGE) {
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  } else if ((exStyle & WS_EX_DLGMODALFRAME) || (style & (WS_THICKFRAME | WS_DLGFRAME))) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
  }
  if (style & WS_THICKFRAME) {
    // With the table's sizes this is 4 - 3 = 1 ring, the same amount OuterFrame adds for
    // WS_THICKFRAME.
    const int extra = GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXDLGFRAME);
    for (int i = 0; i < extra; ++i) {
      FrameRect(dc, &r, GetSysColorBrush(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER));
      InflateRect(&r, -1, -1);
    }
  }
  if ((style & (WS_BORDER | WS_DLGFRAME)) || (exStyle & WS_EX_DLGMODALFRAME)) {
    const bool dialogFrame = (style & (WS_DLGFRAME | WS_THICKFRAME)) || (exStyle & WS_EX_DLGMODALFRAME);
    FrameRect(dc, &r, GetSysColorBrush(dialogFrame ? COLOR_3DFACE : COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  if (HasCaption(style)) {
    const int captionHeight = CaptionHeight(exStyle);
    RECT caption{r.left, r.top, r.right, r.top + captionHeight - 1};
    FillRect(dc, &caption, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    RECT line{r.left, caption.bottom, r.right, caption.bottom + 1};
    FillRect(dc, &line, GetSysColorBrush(COLOR_3DFACE));
    RECT textRect{caption.left + 2, caption.top, caption.right - 2, caption.bottom};
    if (style & WS_SYSMENU) {
      RECT box = CloseBoxRect(caption);
      // The box is drawn inactive if either the class forbids closing or the system menu has the
      // command removed or grayed.
      const bool closeEnabled = !(classStyle & CS_NOCLOSE) && CloseCommandEnabled(handle);
      DrawFrameControl(dc, &box, DFC_CAPTION, DFCS_CAPTIONCLOSE | (closeEnabled ? 0u : UINT(DFCS_INACTIVE)));
      // The title ends 2 short of the close box, so long text gets its ellipsis before reaching
      // the box.
      textRect.right = box.left - 2;
    }
    if (!text.empty()) {
      const HGDIOBJ oldFont = SelectObject(dc, CaptionFont());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
      DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      // Puts the earlier font back, so the shared caption font does not stay selected in the
      // caller's DC.
      if (oldFont) SelectObject(dc, oldFont);
    }
    // Moves past the caption and its line, so that the sunken client edge is drawn beneath them.
    r.top += captionHeight;
  }
  if (exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
}

}  // namespace platform::ui::window

namespace platform::ui {

// Grows a wanted client rectangle to the window rectangle, the reverse of ClientFromWindow when
// there is no menu. For a sizable window with a caption, 0, 0, 100, 100 becomes -4, -23, 104, 104.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE_;
  const auto in = window::FrameInsets(style, exStyle, menu != 0);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE_;
}

}  // namespace platform::ui
