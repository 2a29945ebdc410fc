// The tree of windows: parents, owners, siblings in Z order, ids, enumeration and the desktop.

#include <unistd.h>

#include <algorithm>

#include "platform/ui/Backend.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

using window::GetState;
using window::State;
using window::Window;

// Looked up and filled in under the state lock. It is null until something first asks for the
// desktop.
HWND g_desktop = nullptr;

// Gives the list that holds the window's place in Z order, topmost at the front. A window without
// a parent is placed among the top-level ones, owned windows included. The result is null when the
// parent is gone, and it points into the state, so it may be used only while the lock is held.
const std::vector<HWND>* SiblingsLocked(State& s, const Window& w) {
  if (!w.parent) return &s.topLevels;
  const Window* p = window::FindLocked(s, w.parent);
  return p ? &p->children : nullptr;
}

// The desktop is made by whichever call first needs it, so that a top-level window's parent is the
// desktop whether or not anyone has asked for the desktop before.
HWND DesktopLocked(State& s) {
  // Checks the handle and not just that one was stored: if it no longer names a window, a new
  // desktop is made instead of handing out a dead handle.
  if (window::FindLocked(s, g_desktop)) return g_desktop;
  // The desktop belongs to no thread: it is there to be measured and named, never sent to.
  auto w = std::make_unique<Window>();
  auto cls = std::make_shared<window::ClassRecord>();
  cls->name = "#32769";
  cls->atom = 0x8001;
  cls->system = true;
  cls->windows = 1;
  w->cls = cls;
  w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
  w->window = Backend().ScreenRect();
  w->client = w->window;
  w->messageOnly = true;
  g_desktop = window::NewWindowLocked(s, std::move(w));
  return g_desktop;
}

}  // namespace

HWND GetDesktopWindow() {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    State& s = GetState();
    std::lock_guard g(s.lock);
    return DesktopLocked(s);
  });
}

// Answers by style: a child gets its parent, another window its owner or null. A top-level window
// without an owner therefore gets null here, where GetAncestor with GA_PARENT gives the desktop.
HWND GetParent(HWND handle) {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return nullptr;
    if (window::IsChildStyle(w->style)) return w->parent;
    return (w->style & WS_POPUP) || w->owner ? w->owner : nullptr;
  });
}

// Moves the window from one sibling list to another under the lock, noting in leftTop and
// becameTop what the backend must hear once the lock is released. The old parent is returned, with
// the desktop standing for none. The window's style stays as it was.
HWND SetParent(HWND handle, HWND parent) {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    // Null and the desktop both mean top level from here on. This comes before the lock is taken,
    // since GetDesktopWindow takes it itself.
    if (parent == GetDesktopWindow()) parent = nullptr;
    State& s = GetState();
    HWND old;
    bool leftTop = false;
    bool becameTop = false;
    RECT rect;
    std::string title;
    {
      std::lock_guard g(s.lock);
      Window* w = window::FindOrFailLocked(s, handle);
      if (!w) return nullptr;
      Window* p = nullptr;
      if (parent) {
        p = window::FindOrFailLocked(s, parent);
        // A parent from the window's own subtree is refused: the chain of parents would become a
        // loop, and walks such as the one in IsChild would not end.
        if (!p || window::IsDescendantLocked(s, handle, parent)) return nullptr;
      }
      old = w->parent ? w->parent : DesktopLocked(s);
      if (w->parent) {
        if (Window* op = window::FindLocked(s, w->parent)) std::erase(op->children, handle);
      } else {
        std::erase(s.topLevels, handle);
      }
      w->parent = parent;
      if (p) {
        leftTop = w->backendKnown;
        w->backendKnown = false;
        w->paintHeld = false;
        // A re-parented window goes to the top of its new siblings, unlike a newly created child,
        // which goes to the bottom.
        p->children.insert(p->children.begin(), handle);
        // A child keeps no pixels of its own. The old ones are set aside, not freed, because the
        // backend and open DCs are let go only after the lock is released.
        if (!w->pixels.empty()) w->retiredPixels.push_back(std::move(w->pixels));
        w->pixels = {};
        w->pixelsDue = false;
        w->pixelWidth = w->pixelHeight = 0;
        window::InvalidateLocked(s, *p, nullptr, true, true);
      } else {
        s.topLevels.insert(s.topLevels.begin(), handle);
        window::ResizePixelsLocked(s, *w);
        // A top-level window moved to the top level again is already known to the backend, so it
        // is not announced twice. A message-only window is not announced.
        becameTop = !w->messageOnly && !w->backendKnown;
        w->backendKnown = w->backendKnown || becameTop;
        window::InvalidateLocked(s, *w, nullptr, true, true);
        window::InvalidateFrameLocked(s, *w);
      }
      rect = w->window;
      title = w->text;
    }
    // The backend shows top-level windows only.
    if (leftTop) {
      // The order matters: the backend forgets the window, then its DCs go, and only then are the
      // pixels set aside above released.
      Backend().TopLevelDestroyed(handle);
      window::DeleteDcsOf(handle);
      window::ReleaseRetiredPixels(handle);
    }
    if (becameTop) Backend().TopLevelCreated(handle, rect, title);
    return old;
  });
}

HWND GetAncestor(HWND handle, UINT flags) {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return nullptr;
    switch (flags) {
      case GA_PARENT: return w->parent ? w->parent : (handle == g_desktop ? nullptr : DesktopLocked(s));
      case GA_ROOT: return window::RootLocked(s, handle);
      case GA_ROOTOWNER: {
        // Climbs from the root through owners until a window has none. For a message box owned by
        // a dialog that is owned by the main window, the result is the main window.
        HWND root = window::RootLocked(s, handle);
        for (const Window* r = window::FindLocked(s, root); r && r->owner; r = window::FindLocked(s, root)) {
          root = r->owner;
        }
        return root;
      }
      default: return nullptr;
    }
  });
}

HWND GetWindow(HWND handle, UINT relation) {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return nullptr;
    if (relation == GW_CHILD) {
      // The desktop's children are the top-level windows, which are kept in the state's own list
      // and not in the desktop's children.
      if (handle == g_desktop) return s.topLevels.empty() ? nullptr : s.topLevels.front();
      return w->children.empty() ? nullptr : w->children.front();
    }
    if (relation == GW_OWNER) return w->owner;
    const std::vector<HWND>* list = SiblingsLocked(s, *w);
    if (!list || list->empty()) return nullptr;
    auto it = std::find(list->begin(), list->end(), handle);
    switch (relation) {
      case GW_HWNDFIRST: return list->front();
      case GW_HWNDLAST: return list->back();
      // With siblings A, B, C from top to bottom, next of B is C, previous of B is A, and C has no
      // next. A window missing from the list has neither.
      case GW_HWNDNEXT: return it == list->end() || it + 1 == list->end() ? nullptr : *(it + 1);
      case GW_HWNDPREV: return it == list->end() || it == list->begin() ? nullptr : *(it - 1);
      default: return nullptr;
    }
  });
}

HWND GetTopWindow(HWND handle) {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    if (!handle) {
      State& s = GetState();
      std::lock_guard g(s.lock);
      return s.topLevels.empty() ? nullptr : s.topLevels.front();
    }
    return GetWindow(handle, GW_CHILD);
  });
}

BOOL IsChild(HWND parent, HWND handle) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindLocked(s, handle);
    // The climb ends at the first window without the child style, so a popup cuts the chain. A
    // window does not count as its own child.
    while (w && window::IsChildStyle(w->style) && w->parent) {
      if (w->parent == parent) return TRUE_;
      w = window::FindLocked(s, w->parent);
    }
    return FALSE_;
  });
}

HWND GetDlgItem(HWND dialog, int id) {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindOrFailLocked(s, dialog);
    if (!w) return nullptr;
    // Looks at direct children only, in Z order, so of two with the same id the upper one is
    // returned.
    for (const HWND c : w->children) {
      if (const Window* cw = window::FindLocked(s, c); cw && static_cast<int>(cw->id) == id) return c;
    }
    return nullptr;
  });
}

int GetDlgCtrlID(HWND handle) {
  return window::GuardCall<int>(0, [&]() -> int {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindOrFailLocked(s, handle);
    return w ? static_cast<int>(w->id) : 0;
  });
}

// Collects the handles under the lock and calls back without it, so the callback may itself
// create, destroy or query windows. FALSE_ also reports that the callback stopped the enumeration.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!proc) return FALSE_;
    std::vector<HWND> all;
    {
      State& s = GetState();
      std::lock_guard g(s.lock);
      if (!parent || parent == g_desktop) {
        for (const HWND t : s.topLevels) window::CollectSubtreeLocked(s, t, &all);
      } else {
        if (!window::FindOrFailLocked(s, parent)) return FALSE_;
        window::CollectSubtreeLocked(s, parent, &all);
        // The collected subtree starts with the parent itself, which is not one of its own
        // children.
        all.erase(all.begin());
      }
    }
    for (const HWND h : all) {
      // An earlier callback may have destroyed this window, so each is checked just before its
      // turn.
      if (IsWindow(h) && !proc(h, param)) return FALSE_;
    }
    return TRUE_;
  });
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!proc) return FALSE_;
    std::vector<HWND> tops;
    {
      State& s = GetState();
      std::lock_guard g(s.lock);
      // A copy, because callbacks may change the list while it is being walked.
      tops = s.topLevels;
    }
    for (const HWND h : tops) {
      if (IsWindow(h) && !proc(h, param)) return FALSE_;
    }
    return TRUE_;
  });
}

HWND FindWindowA(const char* className, const char* title) {
  return window::GuardCall<HWND>(nullptr, [&]() -> HWND {
    State& s = GetState();
    std::lock_guard g(s.lock);
    // Goes from the topmost window down and returns the first match. A null class name or title
    // matches anything; a title must match exactly.
    for (const HWND t : s.topLevels) {
      const Window* w = window::FindLocked(s, t);
      if (!w || w->messageOnly) continue;
      if (className) {
        // A class may be given by atom, with the number itself in the pointer, which must not be
        // read as a string.
        const bool match = IS_INTRESOURCE(className)
                               ? w->cls->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(className))
                               : window::SameName(w->cls->name, className);
        if (!match) continue;
      }
      if (title && w->text != title) continue;
      return t;
    }
    return nullptr;
  });
}

DWORD GetWindowThreadProcessId(HWND handle, DWORD* process) {
  return window::GuardCall<DWORD>(0, [&]() -> DWORD {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return 0;
    if (process) *process = static_cast<DWORD>(::getpid());
    return w->threadId;
  });
}

}  // namespace platform::ui
