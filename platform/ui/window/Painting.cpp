// Invalid regions (kept as bounding boxes), WM_PAINT's BeginPaint/EndPaint, GetDC, and the pixels of
// top-level windows that every DC of a window draws on, clipped to the window.

#include <algorithm>
#include <atomic>
#include <map>

#include "platform/ui/Backend.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/window/Render.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

using window::GetState;
using window::State;
using window::Window;

// Keeps the pixels of top-level windows and hands out DCs that draw on them. Invalidation grows
// one bounding box per window and wakes its queue; UpdateWindow sends WM_PAINT, BeginPaint takes
// and clears the box and returns a DC clipped to it, and releasing that DC presents the touched
// part through the backend. g_dcs ties a DC to its top-level, so a buffer replaced by a resize
// lives on until no DC of that window remains. Window state is read and changed under the State
// lock, which is dropped before messages are sent, since handlers come back into these functions.
struct DcRecord {
  HWND window = nullptr;
  HWND topLevel = nullptr;
  RECT dirty;  // what the DC may have drawn, in the top-level's pixel coordinates
  bool screen = false;
};

// Guards g_dcs. No function here holds it together with the State lock, so the two need no order
// between them.
std::mutex g_dcLock;
std::map<HDC, DcRecord> g_dcs;

// Pixels of windows gone, kept for the next ones: a dialog shown again and again takes the memory
// it had instead of fresh pages each time. Few and not large, so little stays held.
constexpr size_t kKeptBuffers = 4;
// Counted in pixels: 2,097,152 of them, 8 MiB at four bytes each, so a 1920 by 1080 buffer
// (2,073,600) is still kept.
constexpr size_t kMaxKeptPixels = size_t(1) << 21;
std::mutex g_keptLock;
std::vector<std::vector<uint32_t>> g_kept;

// Counts each buffer PixelsLocked fills, reused memory and remakes after a resize included. It
// orders no other data, so relaxed access is enough.
std::atomic<uint64_t> g_pixelsMade{0};
std::atomic<bool> g_holdHeadlessPaint{true};

// A kept buffer that holds n pixels without wasting much; empty when there is none.
std::vector<uint32_t> TakeKept(size_t n) {
  std::lock_guard g(g_keptLock);
  auto best = g_kept.end();
  for (auto it = g_kept.begin(); it != g_kept.end(); ++it) {
    // The smallest buffer that fits wins, and one of more than about twice the need is passed
    // over: for n = 100, capacities 100 to 201 qualify.
    if (it->capacity() >= n && it->capacity() / 2 <= n && (best == g_kept.end() || it->capacity() < best->capacity()))
      best = it;
  }
  if (best == g_kept.end()) return {};
  // The move carries the capacity along. The vector comes out with size zero, as KeepPixels
  // cleared it, and PixelsLocked relies on that when it appends rows.
  std::vector<uint32_t> out = std::move(*best);
  g_kept.erase(best);
  return out;
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that don't meet collapse to zero size instead of turning inside out: spans 0..10
  // and 20..30 give left 20 and right 10, and right becomes 20.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Right and bottom are exclusive, so equal edges hold no pixel; an inverted rectangle counts as
// empty too.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Offset(RECT r, LONG dx, LONG dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}

// The client area in the window's own coordinates, starting at 0,0, whereas w.client is placed
// relative to the parent.
RECT ClientBounds(const Window& w) {
  return RECT{0, 0, std::max<LONG>(0, w.client.right - w.client.left),
              std::max<LONG>(0, w.client.bottom - w.client.top)};
}

// A DC on a window's pixels: its client area (or the whole window), clipped to the window and its
// ancestors' client areas, without its children when it clips them.
HDC MakeWindowDc(HWND handle, bool wholeWindow, const RECT* clientClip) {
  State& s = GetState();
  std::vector<RECT> excluded;
  HDC dc = nullptr;
  DcRecord record;
  POINT origin;
  {
    // Geometry, pixel pointer and DC are all taken under one hold of the lock, so a resize can't
    // come between measuring and making the view.
    std::lock_guard g(s.lock);
    Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return nullptr;
    const HWND top = window::RootLocked(s, handle);
    Window* t = window::FindLocked(s, top);
    // PixelsLocked makes the buffer if it is due, so asking for a DC is enough to give a window
    // its pixels.
    if (!t || !window::PixelsLocked(*t)) return nullptr;
    const POINT topOrigin{t->window.left, t->window.top};
    const RECT onScreen = window::WindowRectOnScreenLocked(s, *w);
    const POINT clientOnScreen = window::ClientOriginOnScreenLocked(s, *w);
    RECT area;
    if (wholeWindow) {
      area = Offset(onScreen, -topOrigin.x, -topOrigin.y);
      origin = POINT{area.left, area.top};
    } else {
      // From screen to buffer coordinates: a top-level at 100,50 with a child's client area at
      // 130,90 on screen puts the DC's origin at 30,40.
      origin = POINT{clientOnScreen.x - topOrigin.x, clientOnScreen.y - topOrigin.y};
      area = Offset(ClientBounds(*w), origin.x, origin.y);
      if (clientClip) area = Intersect(area, Offset(*clientClip, origin.x, origin.y));
    }
    // Keeps drawing inside the buffer, whatever the window's rectangle or the caller's clip says.
    area = Intersect(area, RECT{0, 0, t->pixelWidth, t->pixelHeight});
    // Held, it draws nowhere: it paints all again when first looked at.
    if (t->paintHeld) area = RECT{};
    // Walks up to and including the top-level, so a child is cut off at the client area of every
    // ancestor, not just its parent's.
    for (const Window* a = w->parent ? window::FindLocked(s, w->parent) : nullptr; a;
         a = a->parent ? window::FindLocked(s, a->parent) : nullptr) {
      const POINT ao = window::ClientOriginOnScreenLocked(s, *a);
      area = Intersect(area, Offset(ClientBounds(*a), ao.x - topOrigin.x, ao.y - topOrigin.y));
    }
    // Children a window clips, and the siblings above one that clips its siblings.
    if (!wholeWindow && (w->style & WS_CLIPCHILDREN)) {
      for (const HWND c : w->children) {
        const Window* cw = window::FindLocked(s, c);
        // A child's rectangle is already in this window's client coordinates, which are the DC's
        // own, so it needs no shift.
        if (cw && (cw->style & WS_VISIBLE)) excluded.push_back(Offset(cw->window, 0, 0));
      }
    }
    if ((w->style & WS_CLIPSIBLINGS) && w->parent) {
      if (const Window* p = window::FindLocked(s, w->parent)) {
        const POINT own = wholeWindow ? POINT{w->window.left, w->window.top} : POINT{w->client.left, w->client.top};
        for (const HWND c : p->children) {
          // The list runs from the top down, so the siblings after this window lie beneath it and
          // don't cut into it.
          if (c == handle) break;
          const Window* cw = window::FindLocked(s, c);
          // Siblings are placed in the parent's client area and are moved to the DC's origin: with
          // own at 20,10, a sibling at {30,10,50,30} becomes {10,0,30,20}.
          if (cw && (cw->style & WS_VISIBLE)) excluded.push_back(Offset(cw->window, -own.x, -own.y));
        }
      }
    }
    // The last value is the row length in bytes, four per pixel: 1200 for a window 300 wide. The
    // view points into t->pixels and copies nothing.
    PixelView view{t->pixels.data(), t->pixelWidth, t->pixelHeight, t->pixelWidth * 4};
    dc = CreateViewDc(view, origin, area);
    record = DcRecord{.window = handle, .topLevel = top, .dirty = area, .screen = false};
  }
  if (!dc) return nullptr;
  for (const RECT& r : excluded) ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  std::lock_guard g(g_dcLock);
  // From here until its release, this entry keeps ReleaseRetiredPixels from letting go of the
  // buffer the DC may point into.
  g_dcs[dc] = record;
  return dc;
}

void PresentRect(HWND top, const RECT& dirty) {
  if (Empty(dirty)) return;
  State& s = GetState();
  PixelView view;
  {
    std::lock_guard g(s.lock);
    Window* t = window::FindLocked(s, top);
    // backendKnown is tested before PixelsLocked, so a window the backend doesn't know gets no
    // buffer made just to present it.
    if (!t || !t->backendKnown || !window::PixelsLocked(*t)) return;
    view = PixelView{t->pixels.data(), t->pixelWidth, t->pixelHeight, t->pixelWidth * 4};
  }
  Backend().Present(top, view, dirty);
}

bool ReleaseWindowDc(HDC dc) {
  DcRecord record;
  {
    std::lock_guard g(g_dcLock);
    auto it = g_dcs.find(dc);
    if (it == g_dcs.end()) return false;
    record = it->second;
    // Taken out first, so that a second release of the same DC finds nothing and returns false,
    // and so that the check in ReleaseRetiredPixels below no longer counts this DC.
    g_dcs.erase(it);
  }
  // A DC from GetDC(nullptr) belongs to no window: there is nothing to present and no buffer to
  // let go.
  if (record.screen) {
    DeleteDC(dc);
    return true;
  }
  // The view goes before the retired buffers do, since it may still point into one of them.
  DeleteViewDc(dc);
  PresentRect(record.topLevel, record.dirty);
  window::ReleaseRetiredPixels(record.topLevel);
  return true;
}

}  // namespace

namespace window {

bool HoldsPaintWhenMade() { return g_holdHeadlessPaint.load(std::memory_order_relaxed) && IsHeadless(); }

// Ends the hold on a window's painting the first time its pixels are wanted: it marks client area,
// children and frame invalid, then paints at once if the calling thread owns the window. On
// another thread the invalid area waits for the owner, whose queue has been told.
void PaintHeldBeforeLooking(HWND handle) {
  HWND top = nullptr;
  bool ownThread = false;
  {
    State& s = GetState();
    std::lock_guard g(s.lock);
    top = RootLocked(s, handle);
    Window* t = FindLocked(s, top);
    if (!t || !t->paintHeld) return;
    // Cleared before painting: while it is set, MakeWindowDc clips everything away. It also makes
    // a GetDC from inside the paint handler return early here instead of starting over.
    t->paintHeld = false;
    ownThread = t->threadId == GetCurrentThreadId();
    InvalidateLocked(s, *t, nullptr, true, true);
    InvalidateFrameLocked(s, *t);
  }
  if (ownThread) UpdateWindow(top);
}

// Unlike GetWindowDC, this doesn't end a hold on painting; for a held window the DC has an empty
// clip.
HDC FrameDc(HWND handle) { return MakeWindowDc(handle, true, nullptr); }

void ResizePixelsLocked(State&, Window& w) {
  const int width = std::max<LONG>(0, w.window.right - w.window.left);
  const int height = std::max<LONG>(0, w.window.bottom - w.window.top);
  // Same size alone isn't enough to stop: a new window of 0 by 0 matches the initial size but has
  // neither pixels nor a request for them, and must go on to get one.
  if (width == w.pixelWidth && height == w.pixelHeight && (!w.pixels.empty() || w.pixelsDue)) return;
  w.pixelWidth = width;
  w.pixelHeight = height;
  // Moved aside, not freed, because open DCs point at this memory, and moving a vector leaves its
  // block in place. The old picture isn't copied over, so the window has to be painted again.
  if (!w.pixels.empty()) w.retiredPixels.push_back(std::move(w.pixels));
  w.pixels = {};
  w.pixelsDue = true;
}

// Makes the buffer on first need after ResizePixelsLocked asked for one; null if none was ever
// asked for. A window resized several times before being drawn on thus allocates once.
uint32_t* PixelsLocked(Window& w) {
  if (w.pixelsDue) {
    w.pixelsDue = false;
    g_pixelsMade.fetch_add(1, std::memory_order_relaxed);
    // Black, one whole row at a time.
    const size_t columns = size_t(std::max(w.pixelWidth, 1));
    const size_t rows = size_t(std::max(w.pixelHeight, 1));
    const std::vector<uint32_t> row(columns, 0xFF000000u);
    w.pixels = TakeKept(columns * rows);
    // Changes nothing for a reused buffer; for a fresh one it allocates once, so the row inserts
    // below never reallocate.
    w.pixels.reserve(columns * rows);
    for (size_t y = 0; y < rows; ++y) w.pixels.insert(w.pixels.end(), row.begin(), row.end());
  }
  return w.pixels.empty() ? nullptr : w.pixels.data();
}

// Any one reason will do. With only frameDirty or internalPaint set, WM_PAINT arrives with an
// empty update rectangle.
bool NeedsPaintLocked(const Window& w) { return !Empty(w.update) || w.internalPaint || w.frameDirty; }

void InvalidateFrameLocked(State&, Window& w) {
  if (w.messageOnly) return;
  // Both rectangles share one coordinate space, so any difference between them means there is a
  // frame to paint.
  const bool hasFrame = w.window.left != w.client.left || w.window.top != w.client.top ||
                        w.window.right != w.client.right || w.window.bottom != w.client.bottom;
  if (!hasFrame) return;
  w.frameDirty = true;
  if (w.queue) PostQueueChangedLocked(*w.queue);
}

void InvalidateLocked(State& s, Window& w, const RECT* clientRect, bool erase, bool children) {
  if (w.messageOnly || !VisibleLocked(s, w)) return;
  RECT r = ClientBounds(w);
  if (clientRect) r = Intersect(r, *clientRect);
  if (Empty(r)) return;
  // An empty box is replaced, not merged: joining {50,50,60,60} with {0,0,0,0} would stretch it to
  // the corner. Two real parts do merge, so {0,0,10,10} and {50,50,60,60} become {0,0,60,60}.
  w.update = Empty(w.update) ? r
                             : RECT{std::min(w.update.left, r.left), std::min(w.update.top, r.top),
                                    std::max(w.update.right, r.right), std::max(w.update.bottom, r.bottom)};
  // Once asked for, erasing stays asked for until the next paint or validation, even if later
  // calls don't want it.
  w.updateErase = w.updateErase || erase;
  if (w.queue) PostQueueChangedLocked(*w.queue);
  // A parent that paints over its children has them paint again on top, wherever its update
  // rectangle (grown to hold every part invalidated before) reaches.
  const bool clipsChildren = (w.style & WS_CLIPCHILDREN) != 0;
  if (!children && clipsChildren) return;
  const RECT reach = clipsChildren ? r : w.update;
  for (const HWND c : w.children) {
    Window* cw = FindLocked(s, c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    const RECT overlap = Intersect(reach, cw->window);
    if (Empty(overlap)) continue;
    // Into the child's client coordinates: with its client area at 20,10, an overlap of
    // {30,15,40,25} becomes {10,5,20,15}. What falls on the child's frame is cut off by the
    // recursive call, so the frame is marked separately.
    const RECT inChild = Offset(overlap, -cw->client.left, -cw->client.top);
    InvalidateLocked(s, *cw, &inChild, erase, children);
    InvalidateFrameLocked(s, *cw);
  }
}

}  // namespace window

BOOL InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    // With no handle, the calling thread's top-level windows are invalidated whole, children and
    // frames included, and rect isn't looked at.
    if (!handle) {
      const DWORD thread = GetCurrentThreadId();
      for (const HWND t : s.topLevels) {
        Window* w = window::FindLocked(s, t);
        if (!w || w->threadId != thread) continue;
        window::InvalidateLocked(s, *w, nullptr, erase != 0, true);
        window::InvalidateFrameLocked(s, *w);
      }
      return TRUE_;
    }
    Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return FALSE_;
    window::InvalidateLocked(s, *w, rect, erase != 0, false);
    return TRUE_;
  });
}

BOOL ValidateRect(HWND handle, const RECT* rect) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return FALSE_;
    // All or nothing, since a box with a part cut out may no longer be a box: validating
    // {0,0,100,50} of {0,0,100,100} leaves the full update in place.
    const bool covers = !rect || (rect->left <= w->update.left && rect->top <= w->update.top &&
                                  rect->right >= w->update.right && rect->bottom >= w->update.bottom);
    if (covers) {
      w->update = RECT{};
      w->updateErase = false;
      w->internalPaint = false;
      // A rectangle speaks of the client area only; the frame counts as painted just when
      // everything is validated.
      if (!rect) w->frameDirty = false;
    }
    return TRUE_;
  });
}

BOOL GetUpdateRect(HWND handle, RECT* rect, BOOL) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return FALSE_;
    if (rect) *rect = w->update;
    return Empty(w->update) ? FALSE_ : TRUE_;
  });
}

BOOL UpdateWindow(HWND handle) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    std::vector<HWND> tree;
    {
      State& s = GetState();
      std::lock_guard g(s.lock);
      if (!window::FindOrFailLocked(s, handle)) return FALSE_;
      // Handles are collected up front and looked up again one by one, because a paint handler may
      // destroy or change windows later in the list.
      window::CollectSubtreeLocked(s, handle, &tree);
    }
    for (const HWND h : tree) {
      bool needs = false;
      {
        State& s = GetState();
        std::lock_guard g(s.lock);
        const Window* w = window::FindLocked(s, h);
        needs =
            w && w->threadId == GetCurrentThreadId() && window::NeedsPaintLocked(*w) && window::VisibleLocked(s, *w);
      }
      if (!needs) continue;
      {
        State& s = GetState();
        std::lock_guard g(s.lock);
        // Reset before the message and read after it, to learn whether the handler called
        // BeginPaint.
        if (Window* w = window::FindLocked(s, h)) w->beganPaint = false;
      }
      SendMessageA(h, WM_PAINT, 0, 0);
      // Stays true if the window is destroyed while painting, so nothing is validated for a handle
      // that is gone.
      bool began = true;
      {
        State& s = GetState();
        std::lock_guard g(s.lock);
        if (Window* w = window::FindLocked(s, h)) began = w->beganPaint;
      }
      // A handler that skipped BeginPaint left the update pending, and the window would be asked
      // to paint again and again.
      if (!began) ValidateRect(h, nullptr);
    }
    return TRUE_;
  });
}

BOOL RedrawWindow(HWND handle, const RECT* rect, HRGN, UINT flags) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    {
      std::lock_guard g(s.lock);
      Window* w = window::FindOrFailLocked(s, handle);
      if (!w) return FALSE_;
      if (flags & RDW_INVALIDATE) {
        window::InvalidateLocked(s, *w, rect, (flags & RDW_ERASE) != 0, (flags & RDW_ALLCHILDREN) != 0);
      }
      if (flags & RDW_FRAME) window::InvalidateFrameLocked(s, *w);
      if (flags & RDW_INTERNALPAINT) {
        // Asks for a WM_PAINT even though no area is invalid.
        w->internalPaint = true;
        if (w->queue) window::PostQueueChangedLocked(*w->queue);
      }
    }
    // Runs after the block above because ValidateRect and UpdateWindow take the lock themselves,
    // and before the update so that what was just validated isn't painted.
    if (flags & RDW_VALIDATE) ValidateRect(handle, rect);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(handle);
    return TRUE_;
  });
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
  return window::GuardCall<HDC>(nullptr, [&]() -> HDC {
    if (!paint) return nullptr;
    RECT update;
    bool erase;
    bool frame;
    {
      State& s = GetState();
      std::lock_guard g(s.lock);
      Window* w = window::FindOrFailLocked(s, handle);
      if (!w) return nullptr;
      update = w->update;
      erase = w->updateErase;
      w->beganPaint = true;
      frame = w->frameDirty;
      // Cleared before any message goes out, so whatever a handler invalidates while painting is
      // kept for the next WM_PAINT and not wiped at the end.
      w->update = RECT{};
      w->updateErase = false;
      w->frameDirty = false;
      w->internalPaint = false;
    }
    if (frame) SendMessageA(handle, WM_NCPAINT, 1, 0);
    // The clip is the box taken above, as the window's own is already empty; an empty box gives a
    // DC that draws nowhere.
    HDC dc = MakeWindowDc(handle, false, &update);
    paint->hdc = dc;
    paint->rcPaint = update;
    paint->fErase = TRUE_;
    if (dc && erase && !Empty(update)) {
      // A zero answer means the handler left the background alone, and fErase hands that job to
      // the painting code.
      paint->fErase = SendMessageA(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE_ : TRUE_;
    }
    return dc;
  });
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!paint || !paint->hdc) return FALSE_;
    // The DC's record knows its window, so the handle passed in isn't needed. This is where the
    // painting reaches the display.
    ReleaseWindowDc(paint->hdc);
    return TRUE_;
  });
}

HDC GetDC(HWND handle) {
  return window::GuardCall<HDC>(nullptr, [&]() -> HDC {
    if (!handle) {
      HDC dc = CreateCompatibleDC(nullptr);
      if (dc) {
        std::lock_guard g(g_dcLock);
        // Recorded so that ReleaseDC recognises it; what is drawn on this memory DC is never
        // presented.
        g_dcs[dc] = DcRecord{.window = nullptr, .topLevel = nullptr, .dirty = RECT{}, .screen = true};
      }
      return dc;
    }
    window::PaintHeldBeforeLooking(handle);
    return MakeWindowDc(handle, false, nullptr);
  });
}

HDC GetWindowDC(HWND handle) {
  return window::GuardCall<HDC>(nullptr, [&]() -> HDC {
    if (!handle) return GetDC(nullptr);
    window::PaintHeldBeforeLooking(handle);
    return MakeWindowDc(handle, true, nullptr);
  });
}

int ReleaseDC(HWND, HDC dc) { return ReleaseWindowDc(dc) ? 1 : 0; }

BOOL ScrollWindow(HWND handle, int dx, int dy, const RECT* scroll, const RECT*) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return FALSE_;
    // Children move with the contents when the whole client area scrolls; everything is painted anew.
    if (!scroll) {
      for (const HWND c : w->children) {
        if (Window* cw = window::FindLocked(s, c)) {
          // Both rectangles move together, which keeps the child's frame the same width around its
          // client area.
          cw->window = Offset(cw->window, dx, dy);
          cw->client = Offset(cw->client, dx, dy);
        }
      }
    }
    window::InvalidateLocked(s, *w, scroll, true, true);
    return TRUE_;
  });
}

namespace window {

void ReleaseRetiredPixels(HWND topLevel) {
  {
    std::lock_guard g(g_dcLock);
    for (const auto& [dc, record] : g_dcs) {
      // One open DC is enough to hold back all retired buffers, as the record doesn't say which
      // buffer it draws on. The release of the last one frees them.
      if (record.topLevel == topLevel) return;
    }
  }
  State& s = GetState();
  std::lock_guard g(s.lock);
  if (Window* t = FindLocked(s, topLevel)) {
    for (std::vector<uint32_t>& pixels : t->retiredPixels) KeepPixels(std::move(pixels));
    t->retiredPixels.clear();
  }
}

void KeepPixels(std::vector<uint32_t>&& pixels) {
  // Judged by capacity, the memory really held. A buffer turned down here isn't moved from and
  // stays with the caller to free.
  if (pixels.capacity() == 0 || pixels.capacity() > kMaxKeptPixels) return;
  std::vector<uint32_t> kept = std::move(pixels);
  // Drops the elements but not the memory, which is what TakeKept is after.
  kept.clear();
  std::lock_guard g(g_keptLock);
  // New buffers go to the back, so the front one has been kept longest and makes room.
  if (g_kept.size() >= kKeptBuffers) g_kept.erase(g_kept.begin());
  g_kept.push_back(std::move(kept));
}

// Ends a top-level's open DCs without presenting what they drew. Their records are gone
// afterwards, so a late ReleaseDC with one returns 0.
void DeleteDcsOf(HWND topLevel) {
  std::vector<HDC> stale;
  {
    std::lock_guard g(g_dcLock);
    for (auto it = g_dcs.begin(); it != g_dcs.end();) {
      if (it->second.topLevel == topLevel && !it->second.screen) {
        stale.push_back(it->first);
        it = g_dcs.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Their handles stay stale in the drawing layer: a later call with one fails.
  for (const HDC dc : stale) DeleteViewDc(dc);
}

void PresentPending(HWND topLevel) {
  RECT all;
  {
    State& s = GetState();
    std::lock_guard g(s.lock);
    Window* t = FindLocked(s, topLevel);
    if (!t) return;
    all = RECT{0, 0, t->pixelWidth, t->pixelHeight};
  }
  PresentRect(topLevel, all);
}

}  // namespace window

uint64_t WindowPixelsMade() { return g_pixelsMade.load(std::memory_order_relaxed); }

void SetHeadlessPaintHeld(bool held) { g_holdHeadlessPaint.store(held, std::memory_order_relaxed); }

}  // namespace platform::ui
