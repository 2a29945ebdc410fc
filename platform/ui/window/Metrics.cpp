// System metrics of the classic look at 96 dpi, the work area, and cursors and icons.

#include "platform/ui/Backend.h"
#include "platform/ui/Resources.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

// The module resources, when the dialog manager's part is in the library.
[[gnu::weak]] void* LoadImageA(HINSTANCE module, const char* name, UINT type, int width, int height, UINT flags);

namespace {

constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

struct Metric {
  int index;
  int value;
};
// The fixed ones; the screen's come from the backend.
constexpr Metric kMetrics[] = {
    {.index = SM_CXVSCROLL, .value = 16},   {.index = SM_CYHSCROLL, .value = 16},
    {.index = SM_CYCAPTION, .value = 19},   {.index = SM_CXBORDER, .value = 1},
    {.index = SM_CYBORDER, .value = 1},     {.index = SM_CXDLGFRAME, .value = 3},
    {.index = SM_CYDLGFRAME, .value = 3},   {.index = SM_CYVTHUMB, .value = 16},
    {.index = SM_CXHTHUMB, .value = 16},    {.index = SM_CXICON, .value = 32},
    {.index = SM_CYICON, .value = 32},      {.index = SM_CXCURSOR, .value = 32},
    {.index = SM_CYCURSOR, .value = 32},    {.index = SM_CYMENU, .value = 19},
    {.index = SM_CYVSCROLL, .value = 16},   {.index = SM_CXHSCROLL, .value = 16},
    {.index = SM_CXMIN, .value = 112},      {.index = SM_CYMIN, .value = 27},
    {.index = SM_CXSIZE, .value = 18},      {.index = SM_CYSIZE, .value = 18},
    {.index = SM_CXFRAME, .value = 4},      {.index = SM_CYFRAME, .value = 4},
    {.index = SM_CXDOUBLECLK, .value = 4},  {.index = SM_CYDOUBLECLK, .value = 4},
    {.index = SM_CXEDGE, .value = 2},       {.index = SM_CYEDGE, .value = 2},
    {.index = SM_CXSMICON, .value = 16},    {.index = SM_CYSMICON, .value = 16},
    {.index = SM_CYSMCAPTION, .value = 15}, {.index = SM_CXDRAG, .value = 4},
    {.index = SM_CYDRAG, .value = 4},       {.index = SM_CXFOCUSBORDER, .value = 1},
    {.index = SM_CYFOCUSBORDER, .value = 1}, {.index = SM_CMONITORS, .value = 1},
};

// The standard cursors and icons, by their resource numbers. Their handles are fixed values that
// name no object of the drawing layer; the window system and the backend know them.
struct Standard {
  uintptr_t id;
  bool icon;
};
constexpr Standard kStandard[] = {
    {32512, false}, {32513, false}, {32514, false}, {32515, false}, {32642, false}, {32643, false},
    {32644, false}, {32645, false}, {32646, false}, {32648, false}, {32649, false},
    {32512, true},  {32515, true},  {32513, true},  {32516, true},  {32514, true},
};
constexpr uintptr_t kStandardBase = 0x00100000;

HICON StandardHandle(uintptr_t id, bool icon) {
  for (const auto& st : kStandard) {
    if (st.id == id && st.icon == icon) return reinterpret_cast<HICON>(kStandardBase + (icon ? 0x10000 : 0) + id);
  }
  return nullptr;
}

HICON LoadStandardOrModule(HINSTANCE module, const char* name, bool icon) {
  if (!name) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (!module) {
    HICON h = IS_INTRESOURCE(name) ? StandardHandle(reinterpret_cast<uintptr_t>(name), icon) : nullptr;
    if (!h) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return h;
  }
  if (&LoadImageA == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HICON>(LoadImageA(module, name, icon ? IMAGE_ICON : IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

using window::GetState;
using window::State;

}  // namespace

const char* const IDC_ARROW = MAKEINTRESOURCEA(32512);
const char* const IDC_IBEAM = MAKEINTRESOURCEA(32513);
const char* const IDC_WAIT = MAKEINTRESOURCEA(32514);
const char* const IDC_CROSS = MAKEINTRESOURCEA(32515);
const char* const IDC_SIZENWSE = MAKEINTRESOURCEA(32642);
const char* const IDC_SIZENESW = MAKEINTRESOURCEA(32643);
const char* const IDC_SIZEWE = MAKEINTRESOURCEA(32644);
const char* const IDC_SIZENS = MAKEINTRESOURCEA(32645);
const char* const IDC_SIZEALL = MAKEINTRESOURCEA(32646);
const char* const IDC_NO = MAKEINTRESOURCEA(32648);
const char* const IDC_HAND = MAKEINTRESOURCEA(32649);
const char* const IDI_APPLICATION = MAKEINTRESOURCEA(32512);
const char* const IDI_WARNING = MAKEINTRESOURCEA(32515);
const char* const IDI_ERROR = MAKEINTRESOURCEA(32513);
const char* const IDI_INFORMATION = MAKEINTRESOURCEA(32516);
const char* const IDI_QUESTION = MAKEINTRESOURCEA(32514);

int GetSystemMetrics(int index) {
  for (const auto& m : kMetrics) {
    if (m.index == index) return m.value;
  }
  const RECT screen = Backend().ScreenRect();
  const RECT work = Backend().WorkArea();
  const int frame = 4;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return screen.right - screen.left;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return screen.bottom - screen.top;
    case SM_XVIRTUALSCREEN: return screen.left;
    case SM_YVIRTUALSCREEN: return screen.top;
    case SM_CXFULLSCREEN: return work.right - work.left;
    case SM_CYFULLSCREEN: return work.bottom - work.top - 19;
    case SM_CXMAXIMIZED: return work.right - work.left + 2 * frame;
    case SM_CYMAXIMIZED: return work.bottom - work.top + 2 * frame;
    default: return 0;
  }
}

BOOL SystemParametersInfoA(UINT action, UINT, void* out, UINT) {
  if (action != SPI_GETWORKAREA || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE_;
  }
  *static_cast<RECT*>(out) = Backend().WorkArea();
  return TRUE_;
}

HCURSOR LoadCursorA(HINSTANCE module, const char* name) { return LoadStandardOrModule(module, name, false); }
HICON LoadIconA(HINSTANCE module, const char* name) { return LoadStandardOrModule(module, name, true); }

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  {
    State& s = GetState();
    std::lock_guard g(s.lock);
    old = s.cursor;
    s.cursor = cursor;
  }
  if (old != cursor) Backend().SetCursorShape(cursor);
  return old;
}

HCURSOR GetCursor() {
  State& s = GetState();
  std::lock_guard g(s.lock);
  return s.cursor;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE_;
  State& s = GetState();
  std::lock_guard g(s.lock);
  *point = s.cursorPos;
  return TRUE_;
}

BOOL SetCursorPos(int x, int y) {
  State& s = GetState();
  std::lock_guard g(s.lock);
  s.cursorPos = POINT{x, y};
  return TRUE_;
}

int ShowCursor(BOOL show) {
  State& s = GetState();
  std::lock_guard g(s.lock);
  s.cursorShown += show ? 1 : -1;
  return s.cursorShown;
}

}  // namespace platform::ui
