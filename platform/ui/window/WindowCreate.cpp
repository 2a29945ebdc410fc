// Creating and destroying windows, in the order of messages Windows sends.

#include <algorithm>

#include "platform/ui/Backend.h"
#include "platform/ui/window/Menus.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
// Distance from the work area's corner: with a work area starting at 0, 25, a default position is
// 26, 51.
constexpr int kDefaultOffset = 26;

using window::GetState;
using window::State;
using window::Window;

// WM_PARENTNOTIFY up the chain of parents, as long as each window asks for it.
void NotifyParents(HWND handle, WORD event) {
  State& s = GetState();
  HWND current = handle;
  UINT_PTR id = 0;
  for (;;) {
    HWND parent = nullptr;
    {
      std::lock_guard g(s.lock);
      const Window* w = window::FindLocked(s, current);
      // Looked up afresh each round, since the procedure called below may have destroyed or
      // changed any window in the chain.
      if (!w || !window::IsChildStyle(w->style) || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
      // The id stays that of the window the event is about, however far up the notice travels.
      if (current == handle) id = w->id;
      parent = w->parent;
    }
    if (!parent) return;
    SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, WORD(id)), reinterpret_cast<LPARAM>(handle));
    current = parent;
  }
}

// WM_NCDESTROY to the children first, the window's own last, then the slot is freed.
void FreeTree(HWND handle) {
  State& s = GetState();
  std::vector<HWND> children;
  bool topLevel = false;
  {
    std::lock_guard g(s.lock);
    Window* w = window::FindLocked(s, handle);
    if (!w) return;
    // Copied because the children's procedures run without the lock and each freed child removes
    // itself from this list.
    children = w->children;
    // Only a window the backend was told of is taken back from it. One refused at WM_NCCREATE was
    // not announced yet.
    topLevel = !w->parent && !w->messageOnly && w->backendKnown;
  }
  for (const HWND c : children) FreeTree(c);
  window::SendDirect(handle, WM_NCDESTROY, 0, 0);
  if (topLevel) Backend().TopLevelDestroyed(handle);
  window::DeleteDcsOf(handle);
  std::lock_guard g(s.lock);
  // Procedures have run since the first lookup, so the window must be found again.
  Window* w = window::FindLocked(s, handle);
  if (!w) return;
  for (const HWND c : w->children) {
    if (Window* cw = window::FindLocked(s, c)) cw->parent = nullptr;  // a child the procedure re-parented away
  }
  if (w->parent) {
    if (Window* p = window::FindLocked(s, w->parent)) std::erase(p->children, handle);
  } else {
    std::erase(s.topLevels, handle);
  }
  if (s.foreground == handle) s.foreground = nullptr;
  if (auto& q = w->queue) {
    // Whatever in the queue still names the window is dropped, or timers, posted messages and
    // input would go on to a handle that no longer names it.
    std::erase_if(q->timers, [&](const window::Timer& t) { return t.window == handle; });
    std::erase_if(q->posted, [&](const window::QueuedMessage& m) { return m.msg.hwnd == handle; });
    if (q->focus == handle) q->focus = nullptr;
    if (q->active == handle) q->active = nullptr;
    if (q->capture == handle) q->capture = nullptr;
    if (q->mouseWindow == handle) q->mouseWindow = nullptr;
    if (q->lastClick.window == handle) q->lastClick.valid = false;
  }
  // DestroyWindow has already destroyed the owned windows of the same thread. Those of other
  // threads live on and merely lose their owner.
  for (const HWND t : s.topLevels) {
    if (Window* o = window::FindLocked(s, t); o && o->owner == handle) o->owner = nullptr;
  }
  // Balances the count raised in CreateWindowExA.
  w->cls->windows--;
  if (w->systemMenu) window::FreeSystemMenu(w->systemMenu);
  // Its DCs are gone and the backend has forgotten it.
  window::KeepPixels(std::move(w->pixels));
  for (std::vector<uint32_t>& pixels : w->retiredPixels) window::KeepPixels(std::move(pixels));
  // Must come last, as the steps above still use the window's members.
  window::FreeWindowLocked(s, handle);
}

// Sends WM_DESTROY from the top down, the reverse of WM_NCDESTROY in FreeTree. The children are
// read after the window has handled its own message, so changes its procedure made to them are
// taken into account.
void SendDestroy(HWND handle) {
  window::SendDirect(handle, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    State& s = GetState();
    std::lock_guard g(s.lock);
    if (const Window* w = window::FindLocked(s, handle)) children = w->children;
  }
  for (const HWND c : children) SendDestroy(c);
}

}  // namespace

// Enters the window in the state under the lock, then sends the creation messages without it. A
// procedure may destroy the window during any of them, so later steps find it again by handle and
// give null when it is gone.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* text, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE module, void* param) {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    State& s = GetState();
    const bool child = window::IsChildStyle(style);
    const bool messageOnly = parent == HWND_MESSAGE;
    // HWND_MESSAGE is a marker and not a window, so it is replaced before the parent is looked up.
    if (messageOnly) parent = nullptr;
    const bool overlapped = !(style & (WS_CHILD | WS_POPUP));
    HWND handle = nullptr;
    CREATESTRUCTA cs;
    {
      std::lock_guard g(s.lock);
      auto cls = window::FindClassLocked(s, className, module);
      if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
      }
      Window* parentWindow = nullptr;
      if (parent) {
        parentWindow = window::FindOrFailLocked(s, parent);
        if (!parentWindow) return nullptr;
      }
      if (child && !parentWindow) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
      // An overlapped window always has a caption and clips its siblings.
      if (overlapped) style |= WS_CAPTION | WS_CLIPSIBLINGS;
      // The default in x decides for y as well, whose own value is then ignored. Only overlapped
      // windows get a place in the work area; others start at 0, 0.
      if (x == CW_USEDEFAULT) {
        const RECT work = Backend().WorkArea();
        x = overlapped ? work.left + kDefaultOffset : 0;
        y = overlapped ? work.top + kDefaultOffset : 0;
      }
      // Width likewise decides for height: a work area of 1600 by 1000 gives an overlapped window
      // 1200 by 750, and others 0 by 0.
      if (width == CW_USEDEFAULT) {
        const RECT work = Backend().WorkArea();
        width = overlapped ? (work.right - work.left) * 3 / 4 : 0;
        height = overlapped ? (work.bottom - work.top) * 3 / 4 : 0;
      }
      width = std::max(width, 0);
      height = std::max(height, 0);
      auto w = std::make_unique<Window>();
      w->cls = cls;
      // Visibility is held back until ShowWindow at the end, so the window is not marked visible
      // while its procedure is still setting it up. The CREATESTRUCTA below still carries the
      // requested bit.
      w->style = style & ~DWORD(WS_VISIBLE);
      w->exStyle = exStyle;
      w->module = module;
      // The class procedure starts the chain, so the chain is not empty when SetProcLocked puts
      // others in front.
      w->procs = {cls->proc};
      w->messageOnly = messageOnly;
      // The one argument is an id for a child and a menu otherwise. The menu is only passed on in
      // the CREATESTRUCTA here.
      w->id = child ? reinterpret_cast<UINT_PTR>(menuOrId) : 0;
      w->extra.assign(size_t(cls->wndExtra), 0);
      w->window = RECT{x, y, x + width, y + height};
      // Stands until WM_NCCALCSIZE works out the real client area.
      w->client = w->window;
      auto queue = window::CurrentQueueLocked(s);
      // Ties the window to the creating thread, the only one DestroyWindow accepts.
      w->threadId = queue->threadId;
      w->queue = queue;
      if (child) {
        w->parent = parent;
      } else if (parentWindow) {
        // An owner is a root window: naming a button as the parent of a popup makes the button's
        // frame the owner.
        w->owner = window::RootLocked(s, parent);
      }
      handle = window::NewWindowLocked(s, std::move(w));
      if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      cls->windows++;
      // Children go to the bottom of the Z order, so it is their creation order (the tab order).
      if (child) {
        parentWindow->children.push_back(handle);
      } else {
        s.topLevels.insert(s.topLevels.begin(), handle);
      }
      cs.lpCreateParams = param;
      cs.hInstance = module;
      cs.hMenu = menuOrId;
      cs.hwndParent = parent;
      cs.x = x;
      cs.y = y;
      cs.cx = width;
      cs.cy = height;
      cs.style = static_cast<LONG>(style);
      cs.lpszName = text;
      cs.lpszClass = className;
      cs.dwExStyle = exStyle;
    }
    if (!child && ((style & WS_THICKFRAME) || overlapped)) {
      MINMAXINFO mmi;
      const RECT screen = Backend().ScreenRect();
      const int frame = GetSystemMetrics(SM_CXFRAME);
      // A maximized window is larger than the screen by a frame on each side, so its borders fall
      // outside. With a frame of 4, a 1920 by 1080 screen gives 1928 by 1088 at -4, -4.
      mmi.ptMaxSize = POINT{screen.right - screen.left + 2 * frame, screen.bottom - screen.top + 2 * frame};
      mmi.ptMaxPosition = POINT{-frame, -frame};
      mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
      mmi.ptMaxTrackSize = mmi.ptMaxSize;
      window::SendDirect(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
      // The procedure may have set a maximum below the minimum, and std::clamp needs ordered
      // bounds. The maximum wins: a minimum of 112 and a maximum of 100 give a width of 100.
      cs.cx = std::clamp<int>(cs.cx, std::min(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x), mmi.ptMaxTrackSize.x);
      cs.cy = std::clamp<int>(cs.cy, std::min(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y), mmi.ptMaxTrackSize.y);
      std::lock_guard g(s.lock);
      if (Window* w = window::FindLocked(s, handle)) {
        // The limits are written to the window as well as to cs, so WM_NCCREATE reports the size
        // the window really has.
        w->window.right = w->window.left + cs.cx;
        w->window.bottom = w->window.top + cs.cy;
        w->client = w->window;
      }
    }
    if (!window::SendDirect(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
      // A window refused here gets WM_NCDESTROY but no WM_DESTROY, because WM_CREATE has not been
      // sent.
      FreeTree(handle);
      return nullptr;
    }
    RECT rect;
    {
      std::lock_guard g(s.lock);
      Window* w = window::FindLocked(s, handle);
      if (!w) return nullptr;
      rect = w->window;
    }
    // The procedure shrinks the window rectangle in place to the client area. With FALSE_ as
    // wParam, lParam is a plain RECT.
    window::SendDirect(handle, WM_NCCALCSIZE, FALSE_, reinterpret_cast<LPARAM>(&rect));
    {
      std::lock_guard g(s.lock);
      Window* w = window::FindLocked(s, handle);
      if (!w) return nullptr;
      w->client = rect;
      if (!child && !messageOnly) {
        window::ResizePixelsLocked(s, *w);
      }
    }
    if (!child && !messageOnly) {
      const bool held = window::HoldsPaintWhenMade();
      RECT r;
      {
        std::lock_guard g(s.lock);
        Window* w = window::FindLocked(s, handle);
        if (!w) return nullptr;
        r = w->window;
        // Set before the backend is told, so that FreeTree will take the window back from it if
        // creation fails later.
        w->backendKnown = true;
        w->paintHeld = held;
      }
      // A text given as a resource number is not a readable string, so the backend gets an empty
      // title.
      Backend().TopLevelCreated(handle, r, text && !IS_INTRESOURCE(text) ? text : "");
    }
    // By now the window is complete enough for the full DestroyWindow, unlike after a refused
    // WM_NCCREATE.
    if (window::SendDirect(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
      DestroyWindow(handle);
      return nullptr;
    }
    if (!IsWindow(handle)) return nullptr;
    RECT client;
    GetClientRect(handle, &client);
    window::SendDirect(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
    {
      std::lock_guard g(s.lock);
      if (Window* w = window::FindLocked(s, handle)) client = w->client;
    }
    // Each coordinate is cut to 16 bits, so -4 travels as 65532 and the receiver must read it as
    // signed.
    window::SendDirect(handle, WM_MOVE, 0, MAKELPARAM(WORD(client.left), WORD(client.top)));
    if (child) NotifyParents(handle, WM_CREATE);
    if (!IsWindow(handle)) return nullptr;
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    return IsWindow(handle) ? handle : nullptr;
  });
}

BOOL IsWindow(HWND handle) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    return window::FindLocked(s, handle) ? TRUE_ : FALSE_;
  });
}

// Tells the parents, destroys owned windows, hides the window, moves capture and focus away, and
// only then sends WM_DESTROY and frees the tree. All of these can run procedures, so they happen
// without the lock.
BOOL DestroyWindow(HWND handle) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::vector<HWND> owned;
    bool child = false;
    {
      std::lock_guard g(s.lock);
      Window* w = window::FindOrFailLocked(s, handle);
      if (!w) return FALSE_;
      if (w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE_;
      }
      // A procedure may call DestroyWindow again from within the destruction; that counts as
      // success and starts nothing new.
      if (w->destroying) return TRUE_;
      child = window::IsChildStyle(w->style);
      for (const HWND t : s.topLevels) {
        if (const Window* o = window::FindLocked(s, t); o && o->owner == handle && o->threadId == w->threadId) {
          owned.push_back(t);
        }
      }
    }
    if (child) NotifyParents(handle, WM_DESTROY);
    for (const HWND o : owned) DestroyWindow(o);
    // A window under a hidden parent is not visible as a whole though its own style bit is set,
    // hence the second test.
    if (IsWindowVisible(handle) || (GetWindowLongA(handle, GWL_STYLE) & WS_VISIBLE)) {
      SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    std::vector<HWND> subtree;
    bool releaseCapture = false;
    HWND newFocus = nullptr;
    bool moveFocus = false;
    bool wasActive = false;
    {
      std::lock_guard g(s.lock);
      Window* w = window::FindLocked(s, handle);
      // The notices, owned windows and hiding above may already have led to this window's
      // destruction, which is the result asked for.
      if (!w) return TRUE_;
      window::CollectSubtreeLocked(s, handle, &subtree);
      // Marks the whole subtree before any WM_DESTROY goes out, so that a procedure destroying one
      // of its children by hand does not free it twice.
      for (const HWND h : subtree) {
        if (Window* d = window::FindLocked(s, h)) d->destroying = true;
      }
      auto q = w->queue;
      releaseCapture = q->capture && window::IsDescendantLocked(s, handle, q->capture);
      if (q->focus && window::IsDescendantLocked(s, handle, q->focus)) {
        moveFocus = true;
        // Focus inside a dying child goes to its parent; a top-level window leaves none.
        newFocus = child ? w->parent : nullptr;
      }
      wasActive = q->active == handle;
    }
    if (releaseCapture) ReleaseCapture();
    if (moveFocus) SetFocus(newFocus);
    if (wasActive) window::OnWindowHidden(handle);
    SendDestroy(handle);
    FreeTree(handle);
    return TRUE_;
  });
}

}  // namespace platform::ui
