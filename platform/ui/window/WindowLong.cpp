// Window longs (procedure chains, user data, styles, ids, extra bytes), window text and properties.

#include <algorithm>
#include <cstring>

#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

using window::GetState;
using window::State;
using window::Window;

constexpr DWORD ERROR_INVALID_INDEX = 1413;

// Turns both kinds of name into one key: the number 49152 becomes "#49152", while a string is
// upper-cased, so property names are matched without regard to case.
std::string PropertyKey(const char* name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return window::Upper(name);
}

// Installs `proc` as the window's procedure, or unhooks the procedure that subclassed it when it
// is in the chain already. Returns the procedure current before.
WNDPROC SetProcLocked(Window& w, WNDPROC proc) {
  // The chain runs from the current procedure at the front to the class procedure it began with.
  const WNDPROC old = w.Proc();
  // Restoring a procedure that left the chain from inside restores what it had subclassed.
  for (bool moved = true; moved;) {
    moved = false;
    for (const auto& [removed, previous] : w.unhooked) {
      if (removed == proc && std::find(w.procs.begin(), w.procs.end(), proc) == w.procs.end()) {
        proc = previous;
        // The search starts over with the earlier procedure, since that one may have been unhooked
        // too.
        moved = true;
        break;
      }
    }
  }
  // Null, or the procedure already in charge, leaves the chain alone.
  if (!proc || proc == old) return old;
  // The front is skipped because it was just compared with proc.
  auto it = std::find(w.procs.begin() + 1, w.procs.end(), proc);
  if (it == w.procs.end()) {
    std::erase_if(w.unhooked, [&](const auto& u) { return u.first == proc; });
    w.procs.insert(w.procs.begin(), proc);
    return old;
  }
  // The procedure just above `proc` restores what it subclassed.
  const auto removed = it - 1;
  // C still holds B as the procedure to pass messages to, so the pair B, A is noted for
  // CallWindowProcA to follow. A procedure removed from the front has nothing above it in the
  // chain, so no pair is noted.
  if (removed != w.procs.begin()) w.unhooked.emplace_back(*removed, proc);
  w.procs.erase(removed);
  return old;
}

// Sends WM_STYLECHANGING before the change and WM_STYLECHANGED after it, both without the lock,
// and finds the window again in between because the first procedure call may destroy it.
void SetStyle(HWND handle, int index, DWORD value) {
  STYLESTRUCT change;
  {
    State& s = GetState();
    std::lock_guard g(s.lock);
    Window* w = window::FindLocked(s, handle);
    if (!w) return;
    change.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
  }
  change.styleNew = value;
  SendMessageA(handle, WM_STYLECHANGING, WPARAM(index), reinterpret_cast<LPARAM>(&change));
  bool visibilityChanged = false;
  {
    State& s = GetState();
    std::lock_guard g(s.lock);
    Window* w = window::FindLocked(s, handle);
    if (!w) return;
    if (index == GWL_STYLE) {
      visibilityChanged = ((w->style ^ change.styleNew) & WS_VISIBLE) != 0;
      // Takes the value from the structure and not from the argument, because the procedure may
      // have altered it during WM_STYLECHANGING.
      w->style = change.styleNew;
    } else {
      w->exStyle = change.styleNew;
    }
    // A child that appears or vanishes changes what its parent shows there, so that part of the
    // parent is repainted. Setting the same visibility again repaints nothing.
    if (visibilityChanged && w->parent) {
      if (Window* p = window::FindLocked(s, w->parent)) {
        RECT r = w->window;
        window::InvalidateLocked(s, *p, &r, true, true);
      }
    }
  }
  SendMessageA(handle, WM_STYLECHANGED, WPARAM(index), reinterpret_cast<LPARAM>(&change));
}

// Negative indexes name fixed fields; zero and up are byte offsets into the window's extra bytes,
// where width says how many bytes are read.
LONG_PTR GetLong(HWND handle, int index, size_t width) {
  State& s = GetState();
  std::lock_guard g(s.lock);
  Window* w = window::FindOrFailLocked(s, handle);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->Proc());
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->module);
    // One index serves both relations: the parent if there is one, otherwise the owner.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return LONG_PTR(w->id);
    case GWL_STYLE: return LONG_PTR(w->style);
    case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: break;
  }
  LONG_PTR value = 0;
  if (index < 0) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // The null last argument makes this a read; SetLong passes the new value there.
  window::WindowExtraAccess(w->extra, index, width, &value, nullptr);
  return value;
}

// Returns the value from before the change. Zero is therefore either an old value of zero or a
// failure.
LONG_PTR SetLong(HWND handle, int index, LONG_PTR value, size_t width) {
  State& s = GetState();
  // Styles are handled before the lock is taken, because SetStyle sends messages and locks for
  // itself.
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    const LONG_PTR old = GetLong(handle, index, width);
    if (!IsWindow(handle)) return 0;
    SetStyle(handle, index, static_cast<DWORD>(value));
    return old;
  }
  std::lock_guard g(s.lock);
  Window* w = window::FindOrFailLocked(s, handle);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(SetProcLocked(*w, reinterpret_cast<WNDPROC>(value)));
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->module);
      w->module = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      if (w->parent) return reinterpret_cast<LONG_PTR>(w->parent);  // children change parents by SetParent
      old = reinterpret_cast<LONG_PTR>(w->owner);
      // As at creation, the owner is raised to its root window, and zero removes it.
      w->owner = value ? window::RootLocked(s, reinterpret_cast<HWND>(value)) : nullptr;
      return old;
    case GWLP_ID:
      old = LONG_PTR(w->id);
      w->id = UINT_PTR(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    default: break;
  }
  if (index < 0) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  window::WindowExtraAccess(w->extra, index, width, &old, &value);
  return old;
}

}  // namespace

// Width is what sets the two families apart for extra bytes: a whole LONG_PTR here, a LONG in the
// functions below.
LONG_PTR GetWindowLongPtrA(HWND window, int index) { return GetLong(window, index, sizeof(LONG_PTR)); }
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  return window::GuardCall<LONG_PTR>(0, [&]() -> LONG_PTR { return SetLong(window, index, value, sizeof(LONG_PTR)); });
}
// The result is cut to a LONG, so pointers and handles should be read through the Ptr form.
LONG GetWindowLongA(HWND window, int index) { return static_cast<LONG>(GetLong(window, index, sizeof(LONG))); }
LONG SetWindowLongA(HWND window, int index, LONG value) {
  return window::GuardCall<LONG>(
      0, [&]() -> LONG { return static_cast<LONG>(SetLong(window, index, value, sizeof(LONG))); });
}

// Finds the procedure under the lock but calls it without, since it may take the lock itself
// through other window functions.
LRESULT CallWindowProcA(WNDPROC proc, HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    State& s = GetState();
    std::lock_guard g(s.lock);
    if (const Window* w = window::FindLocked(s, handle)) {
      // A procedure unhooked from inside the chain passes on to the one it had subclassed.
      for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [removed, previous] : w->unhooked) {
          if (removed == proc) {
            // If B was unhooked from under C and had subclassed A, C still asks for B and A runs.
            // The search then repeats in case A was unhooked as well.
            proc = previous;
            moved = true;
            break;
          }
        }
      }
    }
  }
  if (!proc) return 0;
  return proc(handle, message, wParam, lParam);
}

int GetWindowTextA(HWND handle, char* text, int size) {
  return window::GuardCall<int>(0, [&]() -> int {
    if (!text || size <= 0) return 0;
    // Leaves the caller with a valid empty string on the failures that follow.
    text[0] = '\0';
    DWORD thread = 0;
    {
      State& s = GetState();
      std::lock_guard g(s.lock);
      const Window* w = window::FindOrFailLocked(s, handle);
      if (!w) return 0;
      thread = w->threadId;
    }
    if (thread == GetCurrentThreadId()) {
      // The thread's own window is asked by message, so a procedure that answers WM_GETTEXT itself
      // decides the text.
      return static_cast<int>(SendMessageA(handle, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(text)));
    }
    // Another thread's window: its text as kept, without waiting for that thread.
    const std::string kept = window::TextOf(handle);
    // One byte is kept for the terminator: a size of 5 turns "Notepad" into "Note" and returns 4.
    const int n = std::min<int>(size - 1, static_cast<int>(kept.size()));
    std::memcpy(text, kept.data(), size_t(n));
    text[n] = '\0';
    return n;
  });
}

// Makes the same choice by thread as GetWindowTextA, so length and text come from the same source.
int GetWindowTextLengthA(HWND handle) {
  return window::GuardCall<int>(0, [&]() -> int {
    DWORD thread = 0;
    {
      State& s = GetState();
      std::lock_guard g(s.lock);
      const Window* w = window::FindOrFailLocked(s, handle);
      if (!w) return 0;
      thread = w->threadId;
    }
    if (thread == GetCurrentThreadId()) return static_cast<int>(SendMessageA(handle, WM_GETTEXTLENGTH, 0, 0));
    return static_cast<int>(window::TextOf(handle).size());
  });
}

BOOL SetWindowTextA(HWND handle, const char* text) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!IsWindow(handle)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE_;
    }
    return SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE_ : FALSE_;
  });
}

std::string GetWindowTextString(HWND handle) {
  return window::GuardCall<std::string>(std::string(), [&]() -> std::string {
    const int length = GetWindowTextLengthA(handle);
    if (length <= 0) return {};
    // Room for the terminator, which GetWindowTextA counts as part of the size.
    std::string text(size_t(length) + 1, '\0');
    const int n = GetWindowTextA(handle, text.data(), length + 1);
    // The text may have changed since its length was asked, or the length may have been too high.
    // If 10 was reported and 7 came back, the string is cut to 7.
    text.resize(size_t(std::clamp(n, 0, length)));
    return text;
  });
}

// Stores the pointer only, replacing the one under the same key, so a name appears once per
// window. What it points to remains the caller's to free.
BOOL SetPropA(HWND handle, const char* name, void* data) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!name) return FALSE_;
    State& s = GetState();
    std::lock_guard g(s.lock);
    Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return FALSE_;
    const std::string key = PropertyKey(name);
    for (auto& p : w->props) {
      if (p.name == key) {
        p.data = data;
        return TRUE_;
      }
    }
    w->props.push_back(window::Property{.name = key, .data = data});
    return TRUE_;
  });
}

// Null means no such property, but also a property stored with null data.
void* GetPropA(HWND handle, const char* name) {
  return window::GuardCall<void*>(nullptr, [&]() -> void* {
    if (!name) return nullptr;
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return nullptr;
    const std::string key = PropertyKey(name);
    for (const auto& p : w->props) {
      if (p.name == key) return p.data;
    }
    return nullptr;
  });
}

// Hands the stored pointer back so that the caller can release what it refers to.
void* RemovePropA(HWND handle, const char* name) {
  return window::GuardCall<void*>(nullptr, [&]() -> void* {
    if (!name) return nullptr;
    State& s = GetState();
    std::lock_guard g(s.lock);
    Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return nullptr;
    const std::string key = PropertyKey(name);
    for (auto it = w->props.begin(); it != w->props.end(); ++it) {
      if (it->name == key) {
        void* data = it->data;
        w->props.erase(it);
        return data;
      }
    }
    return nullptr;
  });
}

// Kept as a property, so that the window's other data stays as it is.
constexpr const char* kContextHelpProperty = "SysContextHelpId";

BOOL SetWindowContextHelpId(HWND handle, DWORD id) {
  if (id == 0) {
    RemovePropA(handle, kContextHelpProperty);
    // RemovePropA returns null when no id was set, which is no failure, so success depends only on
    // the window existing.
    return IsWindow(handle);
  }
  // The id itself is stored in the pointer's bits; nothing is allocated and the pointer must not
  // be followed.
  return SetPropA(handle, kContextHelpProperty, reinterpret_cast<void*>(uintptr_t{id}));
}

// A window without the property yields null and so 0, which matches setting 0 to remove the id.
DWORD GetWindowContextHelpId(HWND handle) {
  return DWORD(reinterpret_cast<uintptr_t>(GetPropA(handle, kContextHelpProperty)));
}

}  // namespace platform::ui
