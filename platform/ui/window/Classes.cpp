// Window classes: registration by name (compared without case) or atom, class info, class longs.

#include <algorithm>
#include <cstring>

#include "platform/ui/window/SystemClasses.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_INDEX = 1413;

using window::ClassRecord;
using window::GetState;
using window::State;

// The class a window names, or the one named, as a short text for lookups.
std::string ClassKey(const char* name) {
  // An atom is a small number carried in the pointer itself, so it must not be read as text: the
  // value 500 becomes "#500". Null would pass as atom 0, which is why RegisterClassExA rejects a
  // null name first.
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return name;
}

// Callers must rule out a null name beforehand, since it would be compared as atom 0.
bool Matches(const ClassRecord& c, const char* name) {
  if (IS_INTRESOURCE(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  return window::SameName(c.name, name);
}

// Reads the value at a byte offset and, when set is given, replaces it. A width other than
// sizeof(LONG_PTR) is handled as a LONG.
bool ExtraAccess(std::vector<BYTE>& bytes, int index, size_t width, LONG_PTR* value, const LONG_PTR* set) {
  // The sign is tested before the cast, which would turn a negative index into a huge offset. With
  // 8 extra bytes and a width of 8, index 0 fits, while index 4 fails because 4 + 8 = 12 is past
  // the end.
  if (index < 0 || size_t(index) + width > bytes.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  // The old value waits here until the write is done, so value and set may point to the same
  // variable. The copies use memcpy because the offset need not be aligned.
  LONG_PTR old = 0;
  if (width == sizeof(LONG_PTR)) {
    std::memcpy(&old, bytes.data() + index, width);
    if (set) std::memcpy(bytes.data() + index, set, width);
  } else {
    // Going through a signed LONG keeps the sign: a stored -1 is read back as -1 in the wider
    // LONG_PTR.
    LONG small = 0;
    std::memcpy(&small, bytes.data() + index, width);
    old = small;
    if (set) {
      const LONG v = static_cast<LONG>(*set);
      std::memcpy(bytes.data() + index, &v, width);
    }
  }
  *value = old;
  return true;
}

}  // namespace

namespace window {

// Gives code outside this file the same bounds check and error for a window's extra bytes. It
// takes no lock of its own.
bool WindowExtraAccess(std::vector<BYTE>& bytes, int index, size_t width, LONG_PTR* value, const LONG_PTR* set) {
  return ExtraAccess(bytes, index, width, value, set);
}

// Adds the built-in classes on first use; the caller holds s.lock. Lookup, registration and
// unregistration all call this first, so none of them sees a list without the system classes.
void EnsureSystemClassesLocked(State& s) {
  if (s.systemClassesRegistered) return;
  s.systemClassesRegistered = true;
  for (const SystemClass& row : SystemClasses()) {
    auto c = std::make_shared<ClassRecord>();
    c->name = row.name;
    // A row with a fixed atom keeps it and makes no entry in s.atoms; other rows draw theirs from
    // the shared name table.
    c->atom = row.atom ? row.atom : AtomForNameLocked(s, row.name);
    c->style = row.style | CS_GLOBALCLASS;
    c->proc = row.procedure;
    c->wndExtra = row.windowExtra;
    // With a null module LoadCursorA only computes a fixed handle and takes neither s.lock nor the
    // icon lock, so it can be called with s.lock held.
    c->cursor = row.cursor ? LoadCursorA(nullptr, row.cursor) : nullptr;
    // The row's number itself becomes the handle value, and 0 means no background.
    c->background = row.background ? reinterpret_cast<HBRUSH>(uintptr_t(row.background)) : nullptr;
    c->system = true;
    s.classes.push_back(std::move(c));
  }
}

// The key is upper-cased, so "Edit" and "EDIT" share one atom. Unregistering a class leaves the
// entry in place, so a name registered again gets the same atom.
ATOM AtomForNameLocked(State& s, const std::string& name) {
  const std::string key = Upper(name);
  if (auto it = s.atoms.find(key); it != s.atoms.end()) return it->second;
  const ATOM atom = s.nextAtom++;
  s.atoms[key] = atom;
  return atom;
}

// The caller's own class wins at once. Otherwise the order is another module's CS_GLOBALCLASS
// class, a system class, then whichever match came first. So a private "Edit" of module B does not
// hide the system "Edit" from module A.
std::shared_ptr<ClassRecord> FindClassLocked(State& s, const char* name, HINSTANCE module) {
  EnsureSystemClassesLocked(s);
  if (!name) return nullptr;
  std::shared_ptr<ClassRecord> global, system, any;
  for (const auto& c : s.classes) {
    if (!Matches(*c, name)) continue;
    if (!c->system && c->module == module) return c;
    if (!c->system && (c->style & CS_GLOBALCLASS) && !global) global = c;
    if (c->system && !system) system = c;
    if (!any) any = c;
  }
  // A class of another module of ours still serves: our modules share one process's classes.
  return global ? global : system ? system : any;
}

}  // namespace window

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  return window::GuardCall<ATOM>(0, [&]() -> ATOM {
    // Negative sizes have to be refused here because cbClsExtra is cast to size_t below to size
    // the class's extra bytes.
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 ||
        wc->cbClsExtra > 40000 || wc->cbWndExtra > 40000) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    State& s = GetState();
    std::lock_guard g(s.lock);
    window::EnsureSystemClassesLocked(s);
    const std::string name = ClassKey(wc->lpszClassName);
    for (const auto& c : s.classes) {
      // Only the same module's own classes count as duplicates. A module may therefore reuse a
      // system class's name, and FindClassLocked then prefers its version for that module.
      if (!c->system && c->module == wc->hInstance && window::SameName(c->name, name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
      }
    }
    auto c = std::make_shared<ClassRecord>();
    c->name = name;
    c->atom = window::AtomForNameLocked(s, name);
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->clsExtra = wc->cbClsExtra;
    c->wndExtra = wc->cbWndExtra;
    c->module = wc->hInstance;
    c->icon = wc->hIcon;
    c->iconSmall = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    // Only a menu given by text is kept; for one given by number, GetClassInfoExA later reports a
    // null menu name.
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c->menuName = wc->lpszMenuName;
    c->extra.assign(size_t(wc->cbClsExtra), 0);
    // Read before the move below, which leaves c empty.
    const ATOM atom = c->atom;
    s.classes.push_back(std::move(c));
    return atom;
  });
}

BOOL UnregisterClassA(const char* name, HINSTANCE module) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!name) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return FALSE_;
    }
    State& s = GetState();
    std::lock_guard g(s.lock);
    window::EnsureSystemClassesLocked(s);
    for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
      const ClassRecord& c = **it;
      // The module must match exactly here; there is no fallback to global, system or other
      // modules' classes as in FindClassLocked.
      if (c.system || c.module != module || !Matches(c, name)) continue;
      if (c.windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE_;
      }
      // The erase ends the use of both c and it, so the function returns at once instead of
      // continuing the loop.
      s.classes.erase(it);
      return TRUE_;
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE_;
  });
}

BOOL GetClassInfoExA(HINSTANCE module, const char* name, WNDCLASSEXA* wc) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const auto c = window::FindClassLocked(s, name, module);
    if (!c || !wc) {
      // A missing class is reported ahead of a null wc.
      SetLastError(c ? DWORD(ERROR_INVALID_PARAMETER) : ERROR_CLASS_DOES_NOT_EXIST);
      return FALSE_;
    }
    wc->cbSize = sizeof(WNDCLASSEXA);
    wc->style = c->style;
    wc->lpfnWndProc = c->proc;
    wc->cbClsExtra = c->clsExtra;
    wc->cbWndExtra = c->wndExtra;
    wc->hInstance = c->module;
    wc->hIcon = c->icon;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->background;
    wc->lpszMenuName = c->menuName.empty() ? nullptr : c->menuName.c_str();
    wc->lpszClassName = c->name.c_str();  // the record lives as long as the class
    wc->hIconSm = c->iconSmall;
    // The atom serves as the true result.
    return c->atom;
  });
}

int GetClassNameA(HWND handle, char* name, int size) {
  return window::GuardCall<int>(0, [&]() -> int {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const window::Window* w = window::FindOrFailLocked(s, handle);
    if (!w || !name || size <= 0) return 0;
    // One byte is kept for the terminator: "Button" with size 4 gives "But" and returns 3.
    const int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
    std::memcpy(name, w->cls->name.data(), size_t(n));
    name[n] = '\0';
    return n;
  });
}

uintptr_t GetClassLongPtrA(HWND handle, int index) {
  return window::GuardCall<uintptr_t>(0, [&]() -> uintptr_t {
    State& s = GetState();
    std::lock_guard g(s.lock);
    window::Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return 0;
    ClassRecord& c = *w->cls;
    // Named indexes pick fields of the class record; anything else is taken as a byte offset into
    // the class's extra bytes. A result of 0 can be a stored 0 or a failure.
    switch (index) {
      case GCLP_HBRBACKGROUND: return reinterpret_cast<uintptr_t>(c.background);
      case GCLP_HCURSOR: return reinterpret_cast<uintptr_t>(c.cursor);
      case GCLP_HICON: return reinterpret_cast<uintptr_t>(c.icon);
      case GCLP_WNDPROC: return reinterpret_cast<uintptr_t>(c.proc);
      case GCL_CBWNDEXTRA: return uintptr_t(c.wndExtra);
      case GCL_CBCLSEXTRA: return uintptr_t(c.clsExtra);
      case GCL_STYLE: return c.style;
      default: break;
    }
    LONG_PTR value = 0;
    return ExtraAccess(c.extra, index, sizeof(LONG_PTR), &value, nullptr) ? uintptr_t(value) : 0;
  });
}

uintptr_t SetClassLongPtrA(HWND handle, int index, LONG_PTR value) {
  return window::GuardCall<uintptr_t>(0, [&]() -> uintptr_t {
    State& s = GetState();
    std::lock_guard g(s.lock);
    window::Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return 0;
    // The record is shared by the windows of the class, so a change here is not limited to the
    // given window.
    ClassRecord& c = *w->cls;
    uintptr_t old = 0;
    switch (index) {
      case GCLP_HBRBACKGROUND:
        old = reinterpret_cast<uintptr_t>(c.background);
        c.background = reinterpret_cast<HBRUSH>(value);
        return old;
      case GCLP_HCURSOR:
        old = reinterpret_cast<uintptr_t>(c.cursor);
        c.cursor = reinterpret_cast<HCURSOR>(value);
        return old;
      case GCLP_HICON:
        old = reinterpret_cast<uintptr_t>(c.icon);
        c.icon = reinterpret_cast<HICON>(value);
        return old;
      case GCLP_WNDPROC:
        old = reinterpret_cast<uintptr_t>(c.proc);
        // A null procedure is ignored, so the class keeps one to call; the current one is still
        // returned.
        if (value) c.proc = reinterpret_cast<WNDPROC>(value);
        return old;
      case GCL_STYLE:
        old = c.style;
        c.style = static_cast<UINT>(value);
        return old;
      // The sizes are fixed at registration, when the extra bytes are allocated.
      case GCL_CBWNDEXTRA:
      case GCL_CBCLSEXTRA: SetLastError(ERROR_INVALID_PARAMETER); return 0;
      default: break;
    }
    LONG_PTR previous = 0;
    return ExtraAccess(c.extra, index, sizeof(LONG_PTR), &previous, &value) ? uintptr_t(previous) : 0;
  });
}

}  // namespace platform::ui
