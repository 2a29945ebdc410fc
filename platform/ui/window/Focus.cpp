// Showing and enabling windows; focus, activation and capture, each kept per thread as Windows
// keeps them, with the messages that tell the windows concerned.

#include <algorithm>

#include "platform/time/Clock.h"
#include "platform/ui/Backend.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

using window::GetState;
using window::State;
using window::Window;

// The calling thread's queue and a window of it; null when the handle is not one of this thread.
Window* OwnWindowLocked(State& s, HWND handle) {
  Window* w = window::FindOrFailLocked(s, handle);
  if (w && w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return w;
}

HWND SetFocusWindow(HWND handle) {
  State& s = GetState();
  HWND old;
  {
    std::lock_guard g(s.lock);
    auto q = window::CurrentQueueLocked(s);
    old = q->focus;
    if (old == handle) return old;
    q->focus = handle;
  }
  if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
  if (GetFocus() != handle) return old;
  if (handle) SendMessageA(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(IsWindow(old) ? old : nullptr), 0);
  return old;
}

// `byProgram`: not the display's own doing (a click, a window the display focused).
HWND Activate(HWND handle, bool click, bool byProgram = true) {
  State& s = GetState();
  HWND old;
  {
    std::lock_guard g(s.lock);
    auto q = window::CurrentQueueLocked(s);
    if (handle) {
      if (!OwnWindowLocked(s, handle)) return nullptr;
      handle = window::RootLocked(s, handle);
    }
    old = q->active;
    if (old == handle) return old;
    q->active = handle;
    if (handle) {
      s.foreground = handle;
      std::erase(s.topLevels, handle);
      s.topLevels.insert(s.topLevels.begin(), handle);
    } else if (s.foreground == old) {
      s.foreground = nullptr;
    }
  }
  if (old && IsWindow(old)) {
    SendMessageA(old, WM_NCACTIVATE, FALSE_, 0);
    SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(handle));
  }
  if (GetActiveWindow() != handle) return old;
  if (handle) {
    bool shown = false;
    {
      std::lock_guard g(s.lock);
      const Window* w = window::FindLocked(s, handle);
      shown = w && w->backendKnown && !w->messageOnly;
    }
    if (shown) Backend().TopLevelActivated(handle, byProgram);
    SendMessageA(handle, WM_NCACTIVATE, TRUE_, 0);
    SendMessageA(handle, WM_ACTIVATE, MAKEWPARAM(click ? WA_CLICKACTIVE : WA_ACTIVE, IsIconic(handle) ? 1 : 0),
                 reinterpret_cast<LPARAM>(IsWindow(old) ? old : nullptr));
  }
  // The focus belongs inside the active window.
  if (GetActiveWindow() == handle) {
    const HWND focus = GetFocus();
    bool inside = false;
    {
      std::lock_guard g(s.lock);
      inside = focus && handle && window::RootLocked(s, focus) == handle;
    }
    if (!inside) SetFocusWindow(handle);
  }
  return old;
}

}  // namespace

namespace window {

void ActivateFromInput(HWND topLevel, bool click) { Activate(topLevel, click, false); }

void OnWindowHidden(HWND handle) {
  State& s = GetState();
  HWND focusTarget = nullptr;
  bool moveFocus = false;
  bool wasActive = false;
  HWND next = nullptr;
  {
    std::lock_guard g(s.lock);
    Window* w = FindLocked(s, handle);
    if (!w) return;
    auto q = CurrentQueueLocked(s);
    if (q->focus && IsDescendantLocked(s, handle, q->focus)) {
      moveFocus = true;
      focusTarget = w->parent;
    }
    wasActive = q->active == handle;
    if (wasActive) {
      // The owner, else another visible window of this thread.
      if (Window* o = FindLocked(s, w->owner); o && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) {
        next = o->handle;
      } else {
        for (const HWND t : s.topLevels) {
          const Window* c = FindLocked(s, t);
          if (!c || t == handle || c->threadId != q->threadId || c->destroying || c->messageOnly) continue;
          if ((c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) {
            next = t;
            break;
          }
        }
      }
    }
  }
  if (moveFocus) SetFocusWindow(focusTarget);
  if (wasActive) Activate(next, false);
}

}  // namespace window

BOOL ShowWindow(HWND handle, int command) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    bool wasVisible;
    bool topLevel;
    {
      std::lock_guard g(s.lock);
      Window* w = OwnWindowLocked(s, handle);
      if (!w) return FALSE_;
      wasVisible = (w->style & WS_VISIBLE) != 0;
      topLevel = !w->parent;
      if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED) w->style |= WS_MINIMIZE;
      if (command == SW_RESTORE || command == SW_SHOWNORMAL) w->style &= ~DWORD(WS_MINIMIZE | WS_MAXIMIZE);
      if (command == SW_SHOWMAXIMIZED) w->style |= WS_MAXIMIZE;
    }
    const bool show = command != SW_HIDE;
    const bool activate =
        topLevel && show &&
        (command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_SHOWMAXIMIZED);
    if (show == wasVisible) {
      if (activate && GetActiveWindow() != handle) Activate(handle, false);
      return wasVisible ? TRUE_ : FALSE_;
    }
    SendMessageA(handle, WM_SHOWWINDOW, show ? TRUE_ : FALSE_, 0);
    if (!IsWindow(handle)) return wasVisible ? TRUE_ : FALSE_;
    SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                 (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                     (activate ? 0u : UINT(SWP_NOACTIVATE)));
    return wasVisible ? TRUE_ : FALSE_;
  });
}

BOOL IsWindowVisible(HWND handle) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindLocked(s, handle);
    return w && window::VisibleLocked(s, *w) ? TRUE_ : FALSE_;
  });
}

BOOL EnableWindow(HWND handle, BOOL enable) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    bool wasDisabled;
    bool loseFocus = false;
    bool loseCapture = false;
    {
      std::lock_guard g(s.lock);
      Window* w = window::FindOrFailLocked(s, handle);
      if (!w) return FALSE_;
      wasDisabled = (w->style & WS_DISABLED) != 0;
      if (wasDisabled == !enable) return wasDisabled ? TRUE_ : FALSE_;
      if (enable) {
        w->style &= ~DWORD(WS_DISABLED);
      } else {
        w->style |= WS_DISABLED;
        if (auto& q = w->queue) {
          loseFocus =
              q->focus && window::IsDescendantLocked(s, handle, q->focus) && w->threadId == GetCurrentThreadId();
          loseCapture = q->capture == handle && w->threadId == GetCurrentThreadId();
        }
      }
    }
    if (loseFocus) SetFocusWindow(nullptr);
    if (loseCapture) ReleaseCapture();
    SendMessageA(handle, WM_ENABLE, enable ? TRUE_ : FALSE_, 0);
    return wasDisabled ? TRUE_ : FALSE_;
  });
}

BOOL IsWindowEnabled(HWND handle) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindOrFailLocked(s, handle);
    return w && !(w->style & WS_DISABLED) ? TRUE_ : FALSE_;
  });
}

BOOL IsIconic(HWND handle) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindLocked(s, handle);
    return w && (w->style & WS_MINIMIZE) ? TRUE_ : FALSE_;
  });
}

BOOL IsZoomed(HWND handle) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindLocked(s, handle);
    return w && (w->style & WS_MAXIMIZE) ? TRUE_ : FALSE_;
  });
}

HWND SetFocus(HWND handle) {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    if (handle) {
      HWND top;
      State& s = GetState();
      {
        std::lock_guard g(s.lock);
        Window* w = OwnWindowLocked(s, handle);
        if (!w) return nullptr;
        for (Window* a = w; a; a = a->parent ? window::FindLocked(s, a->parent) : nullptr) {
          if (a->style & (WS_DISABLED | WS_MINIMIZE)) return nullptr;
        }
        top = window::RootLocked(s, handle);
      }
      if (GetActiveWindow() != top) {
        const HWND before = GetFocus();
        Activate(top, false);
        if (!IsWindow(handle)) return nullptr;
        const HWND old = SetFocusWindow(handle);
        return IsWindow(before) ? before : old;
      }
    }
    return SetFocusWindow(handle);
  });
}

HWND GetFocus() {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    State& s = GetState();
    std::lock_guard g(s.lock);
    return window::CurrentQueueLocked(s)->focus;
  });
}

HWND SetActiveWindow(HWND handle) {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    if (handle && !IsWindow(handle)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    return Activate(handle, false);
  });
}

HWND GetActiveWindow() {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    State& s = GetState();
    std::lock_guard g(s.lock);
    return window::CurrentQueueLocked(s)->active;
  });
}

BOOL SetForegroundWindow(HWND handle) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    DWORD thread;
    {
      std::lock_guard g(s.lock);
      Window* w = window::FindOrFailLocked(s, handle);
      if (!w) return FALSE_;
      thread = w->threadId;
      handle = window::RootLocked(s, handle);
      if (thread != GetCurrentThreadId()) {
        // The owner thread activates it when it next reads its queue.
        s.foreground = handle;
        if (auto q = window::QueueOfLocked(s, thread)) {
          window::QueuedMessage m;
          m.msg.hwnd = handle;
          m.input = window::InputKind::Activate;
          window::PostInputLocked(s, *q, std::move(m));
        }
        return TRUE_;
      }
    }
    Activate(handle, false);
    return TRUE_;
  });
}

HWND GetForegroundWindow() {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    State& s = GetState();
    std::lock_guard g(s.lock);
    return window::FindLocked(s, s.foreground) ? s.foreground : nullptr;
  });
}

HWND SetCapture(HWND handle) {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    State& s = GetState();
    HWND old;
    {
      std::lock_guard g(s.lock);
      if (handle && !OwnWindowLocked(s, handle)) return nullptr;
      auto q = window::CurrentQueueLocked(s);
      old = q->capture;
      q->capture = handle;
    }
    if (old && old != handle && IsWindow(old)) {
      SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(handle));
    }
    return old;
  });
}

BOOL ReleaseCapture() {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    HWND old;
    {
      std::lock_guard g(s.lock);
      auto q = window::CurrentQueueLocked(s);
      old = q->capture;
      q->capture = nullptr;
    }
    if (old && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE_;
  });
}

HWND GetCapture() {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    State& s = GetState();
    std::lock_guard g(s.lock);
    return window::CurrentQueueLocked(s)->capture;
  });
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE_;
    }
    State& s = GetState();
    std::lock_guard g(s.lock);
    Window* w = window::FindOrFailLocked(s, track->hwndTrack);
    if (!w) return FALSE_;
    const DWORD flags = track->dwFlags & (TME_HOVER | TME_LEAVE);
    if (track->dwFlags & TME_CANCEL) {
      w->trackFlags &= ~flags;
      return TRUE_;
    }
    w->trackFlags |= flags;
    if ((flags & TME_HOVER) && w->queue) {
      constexpr DWORD kHoverDefault = 0xFFFFFFFF;
      constexpr DWORD kHoverDefaultMs = 400;
      w->hoverTime =
          track->dwHoverTime == kHoverDefault || track->dwHoverTime == 0 ? kHoverDefaultMs : track->dwHoverTime;
      w->hoverDue = platform::GetClock().NowMs() + w->hoverTime;
      auto& watch = w->queue->hoverWatch;
      if (std::find(watch.begin(), watch.end(), w->handle) == watch.end()) watch.push_back(w->handle);
      window::PostQueueChangedLocked(*w->queue);
    }
    // Not over the window now: it has left already.
    if ((flags & TME_LEAVE) && w->queue && w->queue->mouseWindow != w->handle) {
      w->trackFlags &= ~DWORD(TME_LEAVE);
      window::QueuedMessage m;
      m.msg = MSG{.hwnd = w->handle, .message = WM_MOUSELEAVE, .wParam = 0, .lParam = 0, .time = 0, .pt = s.cursorPos};
      window::PostInputLocked(s, *w->queue, std::move(m));
    }
    return TRUE_;
  });
}

}  // namespace platform::ui
