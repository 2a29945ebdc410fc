// Windows over dialog items routed to objects through one registry, the icon static and the status
// pictures.
#include "driver/OxaClassLib/CSubclassWnd.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "driver/OxaClassLib/CDeviceContext.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

// The process's registry of subclassed windows. Every walk holds the lock: dialogs of several
// threads add and remove their objects while others look theirs up.
struct SubclassRegistry {
  std::mutex lock;
  CSubclassWnd* first = nullptr;
  size_t count = 0;

  static SubclassRegistry& Get() {
    static SubclassRegistry registry;
    return registry;
  }
  void Add(CSubclassWnd* object) {
    std::lock_guard hold(lock);
    // New objects go to the front, so adding needs no walk.
    object->m_Prev = nullptr;
    object->m_Next = first;
    if (first) first->m_Prev = object;
    first = object;
    ++count;
  }
  bool Remove(CSubclassWnd* object) {
    std::lock_guard hold(lock);
    // Compares addresses only, so an object that is not in the list is left alone and Unregister
    // does not delete it.
    for (CSubclassWnd* at = first; at; at = at->m_Next) {
      if (at != object) continue;
      (object->m_Prev ? object->m_Prev->m_Next : first) = object->m_Next;
      if (object->m_Next) object->m_Next->m_Prev = object->m_Prev;
      object->m_Next = object->m_Prev = nullptr;
      --count;
      return true;
    }
    return false;
  }
  // An object is deleted only on its own window's thread (its WM_DESTROY), so the one found may be
  // called after the lock is let go.
  CSubclassWnd* Find(HWND window) {
    std::lock_guard hold(lock);
    for (CSubclassWnd* at = first; at; at = at->m_Next) {
      if (at->Window() == window) return at;
    }
    return nullptr;
  }
};

namespace {

// A COLORREF keeps red in its low byte, but these greys have three equal parts, so the byte order
// makes no difference.
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kDarkGray = 0x808080;
constexpr COLORREF kLightGray = 0xC0C0C0;
constexpr COLORREF kWhite = 0xFFFFFF;

}  // namespace

// ---- Registry ----

void CSubclassWnd::Register(CSubclassWnd* object) {
  // Must come before Subclass: RegistryProc answers 0 for a window it cannot find, so messages
  // arriving in between would be lost.
  SubclassRegistry::Get().Add(object);
  object->Subclass(&CSubclassWnd::RegistryProc);
}

void CSubclassWnd::Unregister(CSubclassWnd* object) {
  // Needs the object's window and saved procedure, so it has to run before the delete.
  object->Unsubclass();
  if (SubclassRegistry::Get().Remove(object)) delete object;
}

size_t CSubclassWnd::RegisteredCount() {
  SubclassRegistry& registry = SubclassRegistry::Get();
  std::lock_guard hold(registry.lock);
  return registry.count;
}

LRESULT CSubclassWnd::RegistryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CSubclassWnd* object = SubclassRegistry::Get().Find(window);
  // The registry lock is already released here. It must be, because WM_DESTROY leads to Remove,
  // which takes the same non-recursive mutex.
  return object ? object->WindowProc(window, message, wParam, lParam) : 0;
}

// ---- Base ----

void CSubclassWnd::Subclass(WNDPROC procedure) {
  // Saved before the replacement, since WindowProc hands on to it whatever the object does not
  // handle itself.
  m_PreviousProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m_Window, GWLP_WNDPROC));
  SetWindowLongPtrA(m_Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
}

void CSubclassWnd::Unsubclass() {
  // Skips an object that was never subclassed and a window that no longer exists.
  if (m_PreviousProc && IsWindow(m_Window)) {
    SetWindowLongPtrA(m_Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_PreviousProc));
  }
}

int CSubclassWnd::Attach(HWND dialog, int itemId) {
  m_Dialog = dialog;
  m_ItemId = itemId;
  m_ItemWindow = GetDlgItem(dialog, itemId);
  if (!m_ItemWindow) {
    // The object must therefore come from new, and a caller that gets 0 must not touch it again.
    delete this;
    return 0;
  }
  RECT client{};
  GetClientRect(m_ItemWindow, &client);
  const std::string text = GetWindowTextString(m_ItemWindow);
  // The new window is a child of the item, not of the dialog, and covers the item's whole client
  // area from its top left corner.
  m_Window = CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                             m_ItemWindow, nullptr, reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)),
                             nullptr);
  if (!m_Window) {
    // Nobody else holds the object: it goes as it does for a missing item.
    delete this;
    return 0;
  }
  Register(this);
  return 1;
}

LRESULT CSubclassWnd::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY: {
      // Copied to a local because the member is gone once Unregister has deleted the object, while
      // the previous procedure still has to see the message.
      const WNDPROC previous = m_PreviousProc;
      Unregister(this);  // deletes this
      return previous ? CallWindowProcA(previous, window, message, wParam, lParam) : 0;
    }
    case WM_PAINT:
      // The previous procedure does not get WM_PAINT, so the static's own text is not drawn over
      // the picture.
      Paint(window, wParam, lParam);
      return 0;
    default:
      return m_PreviousProc ? CallWindowProcA(m_PreviousProc, window, message, wParam, lParam)
                            : DefWindowProcA(window, message, wParam, lParam);
  }
}

void CSubclassWnd::GetRect(RECT* out, RECT* second) { GetWindowExtent(out, m_Window, second); }

void CSubclassWnd::GetWindowExtent(RECT* out, HWND window, RECT* second) {
  RECT r{};
  GetWindowRect(window, &r);
  // One more than the true size each way: a window from 100 to 150 gives a right edge of 51.
  const RECT extent{0, 0, r.right - r.left + 1, r.bottom - r.top + 1};
  if (out) *out = extent;
  if (second) *second = extent;
}

// ---- Icon ----

CIconStatic::~CIconStatic() {
  // The icon stays the caller's unless SetOwnsIcon(true) was called.
  if (m_OwnsIcon && m_Icon) DestroyIcon(m_Icon);
}

int CIconStatic::Attach(HWND dialog, int itemId) {
  if (!CSubclassWnd::Attach(dialog, itemId)) return 0;  // the object is gone
  // The icon is drawn by the item underneath, which a visible child would cover.
  ShowWindow(m_Window, SW_HIDE);
  if (m_Icon) SendMessageA(m_ItemWindow, STM_SETICON, reinterpret_cast<WPARAM>(m_Icon), 0);
  return 1;
}

// ---- Status pictures ----

int CStatusPictureWnd::Side(Kind kind, int m) {
  // For m = 32 the lit lamp gets 495 / 16 = 30, made odd to 31; the unlit one 28, made 29; the
  // half discs 24. An odd side gives a lamp a true centre pixel.
  switch (kind) {
    case Kind::LampLit: return ((m * 15 + 15) / 16) | 1;
    case Kind::LampUnlit: return ((m * 14 + 14) / 16) | 1;
    case Kind::HalfDiscEnabled:
    case Kind::HalfDiscDisabled: return m * 12 / 16;
  }
  return 0;
}

int CStatusPictureWnd::Measure() {
  RECT r{};
  if (m_Kind == Kind::LampLit || m_Kind == Kind::LampUnlit) {
    // GetRect counts one extra pixel, so a borderless 32 x 32 window measures 33 for a lamp and 32
    // for a half disc.
    GetRect(&r, nullptr);
  } else {
    GetClientRect(m_Window, &r);
  }
  return std::min(r.right - r.left, r.bottom - r.top);
}

void CStatusPictureWnd::Paint(HWND, WPARAM, LPARAM) {
  switch (m_Kind) {
    case Kind::LampLit: PaintLamp(true); break;
    case Kind::LampUnlit: PaintLamp(false); break;
    case Kind::HalfDiscEnabled: PaintHalfDisc(true); break;
    case Kind::HalfDiscDisabled: PaintHalfDisc(false); break;
  }
}

void CStatusPictureWnd::PaintLamp(bool lit) {
  const int m = Measure();
  const int s = Side(m_Kind, m);
  // Lit with m = 33: s = 31, o = 1, c = 16, t = 5 and r = 6, so the square ends at right = bottom
  // = 32.
  const int o = (m - s) / 2, c = o + s / 2, t = s / 6, r = s / 5;
  const int right = o + s, bottom = o + s;
  CDeviceContext dc(m_Window);
  RECT area{};
  GetRect(&area, nullptr);
  dc.FillRectangle(area, GetSysColor(COLOR_BTNFACE));
  HDC h = dc.Dc();
  // Rounds up, so the line is 1 wide up to a side of 32 and 2 wide from 33.
  CPen black(PS_SOLID, (s + 31) / 32, kBlack);
  dc.SelectPen(black);
  struct Ray {
    int x, y, dx, dy;
  };
  // Each entry is a start point and the way to go from it: four rays from the edges, then four
  // diagonals from near the corners, all towards the centre.
  const Ray rays[] = {
      {c, 0, 0, r},          {c, bottom - 1, 0, -r},
      {0, c, r, 0},          {right - 1, c, -r, 0},
      {right - t - 1, t, -t, t}, {right - t - 1, bottom - t - 1, -t, -t},
      {t, bottom - t - 1, t, -t}, {t, t, t, t},
  };
  for (const Ray& ray : rays) {
    MoveToEx(h, ray.x, ray.y, nullptr);
    LineTo(h, ray.x + ray.dx, ray.y + ray.dy);
  }
  CBrush fill(BS_SOLID, lit ? kWhite : kDarkGray);
  dc.SelectBrush(fill);
  const int k = lit ? s / 4 : t;
  // The right and bottom bounds are exclusive, hence the + 1. With c = 16 and k = 7 the box runs
  // from 9 to 24, which is 15 pixels centred on 16.
  Ellipse(h, c - k, c - k, c + k + 1, c + k + 1);
}

void CStatusPictureWnd::PaintHalfDisc(bool enabled) {
  const int m = Measure();
  const int s = Side(m_Kind, m);
  // For m = 32: s = 24, o = 4 and x = 16, the vertical line that splits the disc.
  const int o = (m - s) / 2, x = o + (s + 1) / 2;
  const int width = (s + 31) / 32;
  CDeviceContext dc(m_Window);
  RECT area{};
  GetRect(&area, nullptr);
  dc.FillRectangle(area, GetSysColor(COLOR_BTNFACE));
  HDC h = dc.Dc();
  CPen discPen(PS_SOLID, width, enabled ? kBlack : kLightGray);
  CBrush discBrush(BS_SOLID, enabled ? kWhite : kLightGray);
  dc.SelectPenAndBrush(discPen, discBrush);
  Ellipse(h, o, o, o + s, o + s);
  CPen chordPen(PS_SOLID, width, enabled ? kBlack : kDarkGray);
  CBrush chordBrush(BS_SOLID, enabled ? kBlack : kDarkGray);
  dc.SelectPenAndBrush(chordPen, chordBrush);
  // Runs from the bottom of the dividing line to its top. In GDI's default counterclockwise
  // direction that takes in the right half.
  Chord(h, o, o, o + s, o + s, x, o + s, x, o);
  CPen outline(PS_SOLID, width, kBlack);
  CBrush hollow(BS_NULL, 0);
  dc.SelectPenAndBrush(outline, hollow);
  // Drawn last with a hollow brush, so the rim is black all round even when disabled, where both
  // earlier shapes used grey pens.
  Ellipse(h, o, o, o + s, o + s);
}
