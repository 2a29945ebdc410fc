// Cursors and icons. The standard cursors are fixed handles the backends know by LoadCursorA's
// answer; the standard icons (IDI_*) are drawn once into icon objects so boxes can show them. A
// module's own cursors and icons come from its resources, made once and shared, as LR_SHARED
// images are.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Backend.h"
#include "platform/ui/Resources.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

// Added to a cursor's id to form its handle: 32512 (0x7F00) becomes 0x00107F00. The ids fit in 16
// bits, so each gets a distinct handle.
constexpr uintptr_t kCursorHandleBase = 0x00100000;
constexpr int kIconSize = 32;

// Must list the same ids as the IDC_ constants below; LoadCursorA fails for a standard id that is
// absent here.
constexpr uintptr_t kCursorIds[] = {32512, 32513, 32514, 32515, 32642, 32643, 32644, 32645, 32646, 32648, 32649};

enum class IconShape { Window, Circle, Triangle };

struct StandardIcon {
  uintptr_t id;
  IconShape shape;
  COLORREF fill;
  // Colours the title strip of the Window shape and the mark of the others.
  COLORREF ink;
  const char* mark;
};
// These ids overlap the cursor ids: 32513 is both IDI_ERROR and IDC_IBEAM. The flag passed to Load
// decides which table is searched.
constexpr StandardIcon kStandardIcons[] = {
    {.id = 32512, .shape = IconShape::Window, .fill = RGB(255, 255, 255), .ink = RGB(0, 0, 128), .mark = ""},
    {.id = 32513, .shape = IconShape::Circle, .fill = RGB(255, 0, 0), .ink = RGB(255, 255, 255), .mark = "X"},
    {.id = 32514, .shape = IconShape::Circle, .fill = RGB(0, 0, 255), .ink = RGB(255, 255, 255), .mark = "?"},
    {.id = 32515, .shape = IconShape::Triangle, .fill = RGB(255, 255, 0), .ink = RGB(0, 0, 0), .mark = "!"},
    {.id = 32516, .shape = IconShape::Circle, .fill = RGB(0, 0, 255), .ink = RGB(255, 255, 255), .mark = "i"},
};

// Guards both maps below. It stays held while an image is made, so two threads asking for the same
// one cannot both create it.
std::mutex g_iconLock;
std::map<uintptr_t, HICON> g_standardIcons;
std::map<std::string, HICON> g_moduleImages;

// Draws into a temporary 32-bit bitmap, copies the pixels out and builds the icon from the copy.
// Returns null when the bitmap or device context cannot be made.
HICON DrawStandardIcon(const StandardIcon& spec) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = kIconSize;
  // A negative height makes the bitmap top-down, so the first row in memory is the top of the
  // icon.
  info.bmiHeader.biHeight = -kIconSize;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  if (!bitmap || !dc || !bits) {
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    return nullptr;
  }
  // Pixels the shape does not cover stay 0.
  std::fill_n(static_cast<uint32_t*>(bits), kIconSize * kIconSize, 0u);
  const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HBRUSH fill = CreateSolidBrush(spec.fill);
  HPEN outline = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  const HGDIOBJ oldBrush = SelectObject(dc, fill);
  const HGDIOBJ oldPen = SelectObject(dc, outline);
  switch (spec.shape) {
    case IconShape::Window: {
      Rectangle(dc, 2, 4, 30, 28);
      // FillRect leaves out the right and bottom edges, so the strip covers x 3 to 28 and y 5 to
      // 9, just inside the outline.
      RECT title{3, 5, 29, 10};
      HBRUSH ink = CreateSolidBrush(spec.ink);
      FillRect(dc, &title, ink);
      DeleteObject(ink);
      break;
    }
    case IconShape::Circle: Ellipse(dc, 1, 1, 31, 31); break;
    case IconShape::Triangle: {
      const POINT corners[] = {{16, 1}, {31, 29}, {1, 29}};
      Polygon(dc, corners, 3);
      break;
    }
  }
  if (*spec.mark) {
    // A negative height asks for characters 18 pixels high, not a line cell of that height.
    HFONT font = CreateFontA(-18, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, VARIABLE_PITCH, "Arial");
    const HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, spec.ink);
    // In the triangle the box runs from 8 to 30 instead of 2 to 32, which moves its middle from 17
    // to 19, towards the wider part.
    RECT box{0, spec.shape == IconShape::Triangle ? 8 : 2, kIconSize,
             kIconSize - (spec.shape == IconShape::Triangle ? 2 : 0)};
    DrawTextA(dc, spec.mark, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    DeleteObject(font);
  }
  // The old objects go back first because a GDI object must not be deleted while it is selected
  // into a device context.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldBitmap);
  DeleteObject(outline);
  DeleteObject(fill);
  // The bits belong to the bitmap, so they are copied before it is deleted.
  std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                               static_cast<const uint32_t*>(bits) + kIconSize * kIconSize);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return CreateIconFromBgra(kIconSize, kIconSize, pixels.data(), 0, 0);
}

HICON StandardIconHandle(uintptr_t id) {
  for (const auto& spec : kStandardIcons) {
    if (spec.id != id) continue;
    std::lock_guard g(g_iconLock);
    auto it = g_standardIcons.find(id);
    if (it != g_standardIcons.end()) return it->second;
    const HICON icon = DrawStandardIcon(spec);
    // A failed drawing is not stored, so the next request tries again.
    if (icon) g_standardIcons[id] = icon;
    return icon;
  }
  return nullptr;
}

// Needs no lock: it reads a constant table and computes the handle.
HCURSOR StandardCursorHandle(uintptr_t id) {
  for (const uintptr_t c : kCursorIds) {
    if (c == id) return reinterpret_cast<HCURSOR>(kCursorHandleBase + id);
  }
  return nullptr;
}

HICON ModuleImage(HINSTANCE module, const char* name, UINT type) {
  // Module 0x400000 with icon 101 gives "4194304/1/#101". The type keeps an icon and a cursor of
  // the same name apart, and upper-casing lets "Main" and "MAIN" share one entry.
  const std::string key =
      std::to_string(reinterpret_cast<uintptr_t>(module)) + "/" + std::to_string(type) + "/" +
      (IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : window::Upper(name));
  std::lock_guard g(g_iconLock);
  if (auto it = g_moduleImages.find(key); it != g_moduleImages.end()) return it->second;
  ImageResource image;
  // The pixel count must match the stated size, since CreateIconFromBgra gets only a pointer and
  // the dimensions. Failures are not cached.
  if (!FindImageResource(module, name, type, &image) ||
      image.pixels.size() != size_t(image.width) * size_t(image.height)) {
    return nullptr;
  }
  const HICON icon =
      CreateIconFromBgra(image.width, image.height, image.pixels.data(), image.hotSpot.x, image.hotSpot.y);
  if (icon) g_moduleImages[key] = icon;
  return icon;
}

// A null module means a standard image and accepts only a numeric name; a text name then fails, as
// does a null name. Every failure sets the same last error.
HICON Load(HINSTANCE module, const char* name, bool icon) {
  HICON h = nullptr;
  if (name && !module && IS_INTRESOURCE(name)) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    h = icon ? StandardIconHandle(id) : StandardCursorHandle(id);
  } else if (name && module) {
    h = ModuleImage(module, name, icon ? IMAGE_ICON : IMAGE_CURSOR);
  }
  if (!h) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return h;
}

using window::GetState;
using window::State;

}  // namespace

// The number travels as a pointer value and must not be dereferenced; Load recognises it with
// IS_INTRESOURCE.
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
// Each IDI_ value needs a row in kStandardIcons, or LoadIconA returns null for it.
const char* const IDI_APPLICATION = MAKEINTRESOURCEA(32512);
const char* const IDI_WARNING = MAKEINTRESOURCEA(32515);
const char* const IDI_ERROR = MAKEINTRESOURCEA(32513);
const char* const IDI_INFORMATION = MAKEINTRESOURCEA(32516);
const char* const IDI_QUESTION = MAKEINTRESOURCEA(32514);

HCURSOR LoadCursorA(HINSTANCE module, const char* name) { return Load(module, name, false); }
HICON LoadIconA(HINSTANCE module, const char* name) { return Load(module, name, true); }

HCURSOR SetCursor(HCURSOR cursor) {
  return window::GuardCall<HCURSOR>(nullptr, [&]() -> HCURSOR {
    HCURSOR old;
    {
      State& s = GetState();
      std::lock_guard g(s.lock);
      old = s.cursor;
      s.cursor = cursor;
    }
    // Setting the cursor that is already current does not reach the backend.
    if (old != cursor) Backend().SetCursorShape(cursor);
    return old;
  });
}

HCURSOR GetCursor() {
  return window::GuardCall<HCURSOR>(nullptr, [&]() -> HCURSOR {
    State& s = GetState();
    std::lock_guard g(s.lock);
    return s.cursor;
  });
}

BOOL GetCursorPos(POINT* point) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!point) return FALSE_;
    State& s = GetState();
    std::lock_guard g(s.lock);
    *point = s.cursorPos;
    return TRUE_;
  });
}

BOOL SetCursorPos(int x, int y) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    // Stores the position GetCursorPos will report; the backend is not called.
    s.cursorPos = POINT{x, y};
    return TRUE_;
  });
}

int ShowCursor(BOOL show) {
  return window::GuardCall<int>(0, [&]() -> int {
    State& s = GetState();
    std::lock_guard g(s.lock);
    // Calls add up: from 0, two hides give -2, and two shows are needed to return to 0.
    s.cursorShown += show ? 1 : -1;
    return s.cursorShown;
  });
}

}  // namespace platform::ui
