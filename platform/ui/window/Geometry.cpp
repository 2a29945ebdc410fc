// Where windows are: SetWindowPos and its messages, client and screen coordinates, windows at a
// point, and the rectangle helpers.

#include <algorithm>

#include "platform/ui/Backend.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

using window::GetState;
using window::State;
using window::Window;

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void Restack(std::vector<HWND>& list, HWND handle, HWND after) {
  if (std::find(list.begin(), list.end(), handle) == list.end()) return;
  std::erase(list, handle);
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    list.insert(list.begin(), handle);
  } else if (after == HWND_BOTTOM) {
    list.push_back(handle);
  } else {
    auto it = std::find(list.begin(), list.end(), after);
    list.insert(it == list.end() ? list.begin() : it + 1, handle);
  }
}

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The windows at a screen point below `handle`, in the order the desktop asks them: a child's
// own children before it, a child before the siblings beneath it in Z order, the parent last, so
// that a child answering HTTRANSPARENT (a group box over its controls) hands the point to the
// window beneath it. A disabled child ends the search: its parent gets the point.
void CollectAtPointLocked(State& s, HWND handle, POINT screen, std::vector<HWND>* out) {
  const Window* w = window::FindLocked(s, handle);
  if (!w) return;
  for (const HWND c : w->children) {
    const Window* cw = window::FindLocked(s, c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    if (!Contains(window::WindowRectOnScreenLocked(s, *cw), screen)) continue;
    if (cw->style & WS_DISABLED) break;
    CollectAtPointLocked(s, c, screen, out);
  }
  out->push_back(handle);
}

}  // namespace

namespace window {

std::vector<HWND> WindowsAtPointLocked(State& s, POINT screen, DWORD threadId) {
  std::vector<HWND> found;
  for (const HWND t : s.topLevels) {
    const Window* w = FindLocked(s, t);
    if (!w || w->messageOnly || !(w->style & WS_VISIBLE)) continue;
    if (threadId && w->threadId != threadId) continue;
    if (!Contains(w->window, screen)) continue;
    CollectAtPointLocked(s, t, screen, &found);
    break;
  }
  return found;
}

HWND WindowFromPointLocked(State& s, POINT screen, DWORD threadId) {
  const std::vector<HWND> found = WindowsAtPointLocked(s, screen, threadId);
  return found.empty() ? nullptr : found.front();
}

HitTarget HitTestAtPoint(POINT screen) {
  std::vector<HWND> found;
  {
    State& s = GetState();
    std::lock_guard g(s.lock);
    found = WindowsAtPointLocked(s, screen, 0);
  }
  HitTarget result{.window = found.empty() ? nullptr : found.front(), .hit = HTCLIENT};
  const DWORD self = GetCurrentThreadId();
  for (const HWND candidate : found) {
    result.window = candidate;
    // A window of another thread is not asked; it takes the point.
    if (GetWindowThreadProcessId(candidate, nullptr) != self) {
      result.hit = HTCLIENT;
      break;
    }
    result.hit = static_cast<int>(SendMessageA(candidate, WM_NCHITTEST, 0, MAKELPARAM(WORD(screen.x), WORD(screen.y))));
    if (result.hit != HTTRANSPARENT) break;
  }
  return result;
}

}  // namespace window

BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    WINDOWPOS pos;
    bool topLevel;
    bool sameThread;
    {
      std::lock_guard g(s.lock);
      Window* w = window::FindOrFailLocked(s, handle);
      if (!w) return FALSE_;
      topLevel = !w->parent;
      sameThread = w->threadId == GetCurrentThreadId();
      pos = WINDOWPOS{
          .hwnd = handle, .hwndInsertAfter = insertAfter, .x = x, .y = y, .cx = width, .cy = height, .flags = flags};
      if (flags & SWP_NOMOVE) {
        pos.x = w->window.left;
        pos.y = w->window.top;
      }
      if (flags & SWP_NOSIZE) {
        pos.cx = w->window.right - w->window.left;
        pos.cy = w->window.bottom - w->window.top;
      }
    }
    SendMessageA(handle, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    RECT newWindow{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
    RECT newClient;
    RECT oldWindow;
    RECT oldClient;
    {
      std::lock_guard g(s.lock);
      Window* w = window::FindLocked(s, handle);
      if (!w) return FALSE_;
      oldWindow = w->window;
      oldClient = w->client;
    }
    const bool geometry = !SameRect(oldWindow, newWindow) || (pos.flags & SWP_FRAMECHANGED);
    newClient = newWindow;
    if (geometry) {
      SendMessageA(handle, WM_NCCALCSIZE, FALSE_, reinterpret_cast<LPARAM>(&newClient));
    } else {
      newClient = oldClient;
    }
    bool visible;
    bool visibilityChanged = false;
    RECT backendRect;
    std::string title;
    {
      std::lock_guard g(s.lock);
      Window* w = window::FindLocked(s, handle);
      if (!w) return FALSE_;
      const bool wasVisible = (w->style & WS_VISIBLE) != 0;
      Window* parent = w->parent ? window::FindLocked(s, w->parent) : nullptr;
      if (parent && wasVisible && !(pos.flags & SWP_NOREDRAW) && (geometry || (pos.flags & SWP_HIDEWINDOW))) {
        RECT old = oldWindow;
        window::InvalidateLocked(s, *parent, &old, true, true);
      }
      w->window = newWindow;
      w->client = newClient;
      if (!(pos.flags & SWP_NOZORDER)) {
        if (pos.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
        if (pos.hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~DWORD(WS_EX_TOPMOST);
        Restack(parent ? parent->children : s.topLevels, handle, pos.hwndInsertAfter);
      }
      if (pos.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
      if (pos.flags & SWP_HIDEWINDOW) w->style &= ~DWORD(WS_VISIBLE);
      visible = (w->style & WS_VISIBLE) != 0;
      visibilityChanged = visible != wasVisible;
      if (topLevel && !w->messageOnly &&
          (oldWindow.right - oldWindow.left != newWindow.right - newWindow.left ||
           oldWindow.bottom - oldWindow.top != newWindow.bottom - newWindow.top)) {
        window::ResizePixelsLocked(s, *w);
      }
      // A top-level window keeps its pixels when it only moves or changes places in the Z order.
      const bool resized = oldWindow.right - oldWindow.left != newWindow.right - newWindow.left ||
                           oldWindow.bottom - oldWindow.top != newWindow.bottom - newWindow.top ||
                           (pos.flags & SWP_FRAMECHANGED);
      const bool repaint =
          parent ? geometry || visibilityChanged || !(pos.flags & SWP_NOZORDER) : resized || visibilityChanged;
      if (visible && !(pos.flags & SWP_NOREDRAW) && repaint) {
        window::InvalidateLocked(s, *w, nullptr, true, true);
        window::InvalidateFrameLocked(s, *w);
      }
      if (parent && visible && !(pos.flags & SWP_NOREDRAW) && (geometry || visibilityChanged)) {
        RECT now = newWindow;
        window::InvalidateLocked(s, *parent, &now, true, true);
      }
      if (oldClient.left == newClient.left && oldClient.top == newClient.top) pos.flags |= SWP_NOMOVE;
      if (oldClient.right - oldClient.left == newClient.right - newClient.left &&
          oldClient.bottom - oldClient.top == newClient.bottom - newClient.top) {
        pos.flags |= SWP_NOSIZE;
      }
      backendRect = w->window;
      title = w->text;
      topLevel = topLevel && !w->messageOnly && w->backendKnown;
    }
    if (topLevel) {
      Backend().TopLevelChanged(handle, backendRect, visible, title);
      window::ReleaseRetiredPixels(handle);
    }
    SendMessageA(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (sameThread && visibilityChanged && !visible) window::OnWindowHidden(handle);
    if (sameThread && topLevel && visible && !(flags & SWP_NOACTIVATE) && GetActiveWindow() != handle) {
      SetActiveWindow(handle);
    }
    return TRUE_;
  });
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : UINT(SWP_NOREDRAW)));
  });
}

BOOL BringWindowToTop(HWND window) {
  return window::GuardCall<BOOL>(
      FALSE_, [&]() -> BOOL { return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); });
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindOrFailLocked(s, handle);
    if (!w || !rect) return FALSE_;
    *rect = window::WindowRectOnScreenLocked(s, *w);
    return TRUE_;
  });
}

BOOL GetClientRect(HWND handle, RECT* rect) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindOrFailLocked(s, handle);
    if (!w || !rect) return FALSE_;
    *rect = RECT{0, 0, std::max<LONG>(0, w->client.right - w->client.left),
                 std::max<LONG>(0, w->client.bottom - w->client.top)};
    return TRUE_;
  });
}

BOOL ScreenToClient(HWND handle, POINT* point) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindOrFailLocked(s, handle);
    if (!w || !point) return FALSE_;
    const POINT o = window::ClientOriginOnScreenLocked(s, *w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE_;
  });
}

BOOL ClientToScreen(HWND handle, POINT* point) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindOrFailLocked(s, handle);
    if (!w || !point) return FALSE_;
    const POINT o = window::ClientOriginOnScreenLocked(s, *w);
    point->x += o.x;
    point->y += o.y;
    return TRUE_;
  });
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  return window::GuardCall<int>(0, [&]() -> int {
    State& s = GetState();
    std::lock_guard g(s.lock);
    POINT a{0, 0};
    POINT b{0, 0};
    if (from) {
      const Window* w = window::FindOrFailLocked(s, from);
      if (!w) return 0;
      a = window::ClientOriginOnScreenLocked(s, *w);
    }
    if (to) {
      const Window* w = window::FindOrFailLocked(s, to);
      if (!w) return 0;
      b = window::ClientOriginOnScreenLocked(s, *w);
    }
    const LONG dx = a.x - b.x;
    const LONG dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
      points[i].x += dx;
      points[i].y += dy;
    }
    SetLastError(0);
    return static_cast<int>(MAKELPARAM(WORD(dx), WORD(dy)));
  });
}

HWND WindowFromPoint(POINT point) {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    return window::HitTestAtPoint(point).window;
  });
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* p = window::FindOrFailLocked(s, parent);
    if (!p) return nullptr;
    const RECT client{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
    if (!Contains(client, point)) return nullptr;
    for (const HWND c : p->children) {
      const Window* cw = window::FindLocked(s, c);
      if (cw && Contains(cw->window, point)) return c;
    }
    return parent;
  });
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!rect) return FALSE_;
    *rect = RECT{left, top, right, bottom};
    return TRUE_;
  });
}

BOOL SetRectEmpty(RECT* rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL IsRectEmpty(const RECT* rect) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top ? TRUE_ : FALSE_;
  });
}

BOOL PtInRect(const RECT* rect, POINT point) { return rect && Contains(*rect, point) ? TRUE_ : FALSE_; }

BOOL OffsetRect(RECT* rect, int dx, int dy) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!rect) return FALSE_;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE_;
  });
}

BOOL InflateRect(RECT* rect, int dx, int dy) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!rect) return FALSE_;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE_;
  });
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!out || !a || !b) return FALSE_;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
      *out = RECT{};
      return FALSE_;
    }
    *out = r;
    return TRUE_;
  });
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!out || !a || !b) return FALSE_;
    if (IsRectEmpty(a)) {
      *out = IsRectEmpty(b) ? RECT{} : *b;
    } else if (IsRectEmpty(b)) {
      *out = *a;
    } else {
      *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                  std::max(a->bottom, b->bottom)};
    }
    return IsRectEmpty(out) ? FALSE_ : TRUE_;
  });
}

BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && SameRect(*a, *b) ? TRUE_ : FALSE_; }

BOOL CopyRect(RECT* out, const RECT* in) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!out || !in) return FALSE_;
    *out = *in;
    return TRUE_;
  });
}

}  // namespace platform::ui
