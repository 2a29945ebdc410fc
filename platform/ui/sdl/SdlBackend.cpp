// Real windows: one borderless SDL2 window per top-level window (the window system draws caption
// and frame into the pixels itself). SDL lives on a thread of its own: every SDL call is made
// there, and window threads only leave requests (new state and pixels under a lock) and wake it
// with a user event. A window thread never waits for the SDL thread, and the SDL thread never
// holds the lock while it feeds input to the window system, whose calls may wait for a window
// thread (a cross-thread send).

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Backend.h"
#include "platform/ui/Input.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/Window.h"
#include "platform/ui/sdl/SdlKeyMap.h"

namespace platform::ui::sdl {

namespace {

// An X error ends the program under Xlib's own handler. A request on a window the display has
// just destroyed (our own races with SDL's, or another client's) is no reason for that: it is
// traced and ignored. Xlib is SDL's, already loaded; it is reached by name so that this library
// needs no link to it, and its error record is read by its stable layout.
struct XErrorRecord {
  int type;
  void* display;
  unsigned long resourceId;
  unsigned long serial;
  unsigned char errorCode;
  unsigned char requestCode;
  unsigned char minorCode;
};
using XErrorHandlerFn = int (*)(void* display, XErrorRecord* error);

int TraceXError(void*, XErrorRecord* error) {
  char line[160];
  std::snprintf(line, sizeof line, "sdl: X error %u on request %u (resource 0x%lx) ignored", unsigned(error->errorCode),
                unsigned(error->requestCode), error->resourceId);
  Trace(line);
  return 0;
}

// Called before SDL_Init as well as after it. SDL puts back the handler it found when it closes
// the display, and errors of requests still in flight (a wake sent to a window being destroyed)
// are read only then; so the handler SDL finds must already be ours. Xlib stays loaded for the
// process's life so that the handler outlives SDL's own hold on it.
void KeepXErrorsNonFatal() {
  static void* const xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!xlib) return;
  using SetHandler = XErrorHandlerFn (*)(XErrorHandlerFn);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetErrorHandler"))) set(TraceXError);
}

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// SDL's video drivers of the displays the environment names (both when it names none: a Wayland
// display may still answer at its default name).
std::string NamedVideoDrivers() {
  const bool x11 = EnvSet("DISPLAY");
  const bool wayland = EnvSet("WAYLAND_DISPLAY");
  if (x11 == wayland) return "x11,wayland";
  return x11 ? "x11" : "wayland";
}

// Why no window can be shown: the display the environment names could not be opened.
std::string DisplayNotOpened(const char* sdlError) {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string named;
  if (EnvSet("DISPLAY")) named = std::string("the display ") + x11;
  if (EnvSet("WAYLAND_DISPLAY")) {
    named += (named.empty() ? "the Wayland display " : " or the Wayland display ") + std::string(wayland);
  }
  const std::string sdl = std::string(" (SDL: ") + (sdlError && *sdlError ? sdlError : "no reason given") + ")";
  if (named.empty()) return "no display can be opened, neither DISPLAY nor WAYLAND_DISPLAY is set" + sdl;
  return named + " cannot be opened" + sdl;
}

// The standard cursors and their SDL shapes; any other cursor shows as the arrow.
struct CursorShape {
  const char* const* name;  // an IDC_* of Window.h
  SDL_SystemCursor shape;
};

const CursorShape kCursorShapes[] = {
    {.name = &IDC_ARROW, .shape = SDL_SYSTEM_CURSOR_ARROW},
    {.name = &IDC_IBEAM, .shape = SDL_SYSTEM_CURSOR_IBEAM},
    {.name = &IDC_WAIT, .shape = SDL_SYSTEM_CURSOR_WAIT},
    {.name = &IDC_CROSS, .shape = SDL_SYSTEM_CURSOR_CROSSHAIR},
    {.name = &IDC_SIZENWSE, .shape = SDL_SYSTEM_CURSOR_SIZENWSE},
    {.name = &IDC_SIZENESW, .shape = SDL_SYSTEM_CURSOR_SIZENESW},
    {.name = &IDC_SIZEWE, .shape = SDL_SYSTEM_CURSOR_SIZEWE},
    {.name = &IDC_SIZENS, .shape = SDL_SYSTEM_CURSOR_SIZENS},
    {.name = &IDC_SIZEALL, .shape = SDL_SYSTEM_CURSOR_SIZEALL},
    {.name = &IDC_NO, .shape = SDL_SYSTEM_CURSOR_NO},
    {.name = &IDC_HAND, .shape = SDL_SYSTEM_CURSOR_HAND},
};

constexpr int kHiddenCursor = -1;

int Width(const RECT& r) { return std::max<int>(1, r.right - r.left); }
int Height(const RECT& r) { return std::max<int>(1, r.bottom - r.top); }

RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// One top-level window. The fields above the line are the window system's latest word, guarded by
// the backend's lock; those below belong to the SDL thread.
struct TopLevel {
  HWND hwnd = nullptr;
  HWND owner = nullptr;
  // A captionless popup (a drop-down list, a tip): the display neither manages nor focuses it, so
  // showing one never takes the activation from its owner.
  bool popup = false;
  RECT rect;
  bool visible = false;
  std::string title;
  bool destroyed = false;
  bool pending = false;  // in the backend's pending list
  bool wantsKeyboard = false;  // the window system activated it
  // The last presented pixels, opaque ARGB32 rows of `width` pixels.
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  RECT dirty;
  bool hasDirty = false;
  // ---- SDL thread only
  SDL_Window* window = nullptr;
  RECT placed;
  std::string shownTitle;
  bool shown = false;
};

class SdlBackend;

// The backends that run. The window system keeps its backend for the process's life, so at exit
// their SDL threads end (and close the display) before the window system's state goes.
std::mutex g_liveLock;
std::set<SdlBackend*> g_live;
std::once_flag g_atExit;

class SdlBackend final : public DisplayBackend {
 public:
  ~SdlBackend() override {
    {
      std::lock_guard lock(g_liveLock);
      g_live.erase(this);
    }
    Stop();
  }

  static void StopAll() {
    std::lock_guard lock(g_liveLock);
    for (SdlBackend* backend : g_live) backend->Stop();
  }

  void Stop() {
    std::lock_guard lock(m_StopLock);
    if (!m_Thread.joinable()) return;
    m_Quit = true;
    Wake();
    m_Thread.join();
  }

  // Starts the SDL thread; false with the reason when SDL cannot open the display.
  bool Start(std::string* why) {
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    m_Thread = std::thread([this, &started] { Run(started); });
    std::string failure = result.get();
    if (failure.empty()) {
      std::call_once(g_atExit, [] { std::atexit(&SdlBackend::StopAll); });
      std::lock_guard lock(g_liveLock);
      g_live.insert(this);
      return true;
    }
    m_Thread.join();
    if (why) *why = failure;
    return false;
  }

  const char* Name() const override { return "sdl"; }

  void TopLevelCreated(HWND window, const RECT& rect, const std::string& title) override {
    auto top = std::make_shared<TopLevel>();
    top->hwnd = window;
    top->owner = GetWindow(window, GW_OWNER);
    const DWORD style = DWORD(GetWindowLongA(window, GWL_STYLE));
    top->popup = (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION;
    top->rect = rect;
    top->title = title;
    {
      std::lock_guard lock(m_Lock);
      std::shared_ptr<TopLevel>& slot = m_Windows[window];
      if (slot) {
        slot->destroyed = true;  // told twice: the old SDL window goes
        MarkPending(slot);
      }
      slot = top;
      MarkPending(top);
    }
    Wake();
  }

  void TopLevelChanged(HWND window, const RECT& rect, bool visible, const std::string& title) override {
    {
      std::lock_guard lock(m_Lock);
      auto it = m_Windows.find(window);
      if (it == m_Windows.end()) return;
      TopLevel& top = *it->second;
      top.rect = rect;
      top.visible = visible;
      top.title = title;
      MarkPending(it->second);
    }
    Wake();
  }

  void TopLevelActivated(HWND window, bool byProgram) override {
    {
      std::lock_guard lock(m_Lock);
      m_Active = window;
      if (!byProgram) return;
      auto it = m_Windows.find(window);
      if (it == m_Windows.end()) return;
      it->second->wantsKeyboard = true;
      MarkPending(it->second);
    }
    Wake();
  }

  void TopLevelDestroyed(HWND window) override {
    {
      std::lock_guard lock(m_Lock);
      auto it = m_Windows.find(window);
      if (it == m_Windows.end()) return;
      it->second->destroyed = true;
      MarkPending(it->second);
      m_Windows.erase(it);
    }
    Wake();
  }

  void Present(HWND window, const PixelView& view, const RECT& dirty) override {
    if (!view.pixels || view.width <= 0 || view.height <= 0) return;
    {
      std::lock_guard lock(m_Lock);
      auto it = m_Windows.find(window);
      if (it == m_Windows.end()) return;
      TopLevel& top = *it->second;
      RECT copy{std::max<LONG>(dirty.left, 0), std::max<LONG>(dirty.top, 0),
                std::min<LONG>(dirty.right, view.width), std::min<LONG>(dirty.bottom, view.height)};
      if (top.width != view.width || top.height != view.height) {
        top.width = view.width;
        top.height = view.height;
        top.pixels.assign(size_t(view.width) * size_t(view.height), 0xFFFFFFFFu);
        copy = RECT{0, 0, view.width, view.height};
      }
      if (copy.left >= copy.right || copy.top >= copy.bottom) return;
      const size_t bytes = size_t(copy.right - copy.left) * sizeof(uint32_t);
      for (LONG y = copy.top; y < copy.bottom; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(view.pixels) + size_t(y) * size_t(view.stride);
        std::memcpy(&top.pixels[size_t(y) * size_t(top.width) + size_t(copy.left)],
                    reinterpret_cast<const uint32_t*>(row) + copy.left, bytes);
      }
      top.dirty = top.hasDirty ? Union(top.dirty, copy) : copy;
      top.hasDirty = true;
      MarkPending(it->second);
    }
    Wake();
  }

  void SetCursorShape(HCURSOR cursor) override {
    int wanted = kHiddenCursor;
    if (cursor) {
      wanted = SDL_SYSTEM_CURSOR_ARROW;
      for (const CursorShape& shape : kCursorShapes) {
        if (LoadCursorA(nullptr, *shape.name) == cursor) {
          wanted = shape.shape;
          break;
        }
      }
    }
    if (m_WantedCursor.exchange(wanted) != wanted) Wake();
  }

  RECT ScreenRect() const override {
    std::lock_guard lock(m_Lock);
    return m_Screen;
  }

  RECT WorkArea() const override {
    std::lock_guard lock(m_Lock);
    return m_WorkArea;
  }

 private:
  // Under m_Lock.
  void MarkPending(const std::shared_ptr<TopLevel>& top) {
    if (top->pending) return;
    top->pending = true;
    m_Pending.push_back(top);
  }

  // Any thread: the SDL thread looks at the pending windows soon. One wake event at a time.
  void Wake() {
    if (m_WakePending.exchange(true) || !m_Running) return;
    SDL_Event event{};
    event.type = m_WakeEvent;
    if (SDL_PushEvent(&event) < 0) m_WakePending = false;
  }

  // ---- The SDL thread.

  void Run(std::promise<std::string>& started) {
    // The program keeps its own signal handlers, and a screen saver may run while a dialog is open.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A click on an inactive window is a click, as on Windows.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Window surfaces are the display's own images, with no OpenGL behind them: pixels reach the
    // screen as they are, and no GL driver loads for a dialog.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Where no display opens, SDL falls back to an offscreen one: windows nobody sees, waiting for a
    // person for ever. Only the display systems the environment names are tried, unless a person
    // named SDL's drivers in SDL_VIDEODRIVER.
    if (const char* asked = std::getenv("SDL_VIDEODRIVER"); !asked || !*asked) {
      SDL_SetHint("SDL_VIDEODRIVER", NamedVideoDrivers().c_str());
    }
    KeepXErrorsNonFatal();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      started.set_value(DisplayNotOpened(SDL_GetError()));
      // What SDL keeps (its hints, the session bus it asked) goes with it.
      SDL_Quit();
      return;
    }
    KeepXErrorsNonFatal();
    const Uint32 wake = SDL_RegisterEvents(1);
    if (wake == Uint32(-1)) {
      started.set_value("SDL has no user event left");
      SDL_Quit();
      return;
    }
    m_WakeEvent = wake;
    m_Running = true;
    ReadScreen();
    started.set_value(std::string());

    SDL_Event event;
    while (!m_Quit) {
      if (!SDL_WaitEvent(&event)) continue;
      if (event.type == m_WakeEvent) {
        m_WakePending = false;
        Reconcile();
        UpdateCursor();
      } else {
        Dispatch(event);
      }
    }
    m_Running = false;
    for (auto& [id, top] : m_Shown) SDL_DestroyWindow(top->window);
    m_Shown.clear();
    for (SDL_Cursor* cursor : m_Cursors) {
      if (cursor) SDL_FreeCursor(cursor);
    }
    SDL_Quit();
  }

  void ReadScreen() {
    SDL_Rect bounds{0, 0, 1280, 1024};
    SDL_Rect usable{};
    SDL_GetDisplayBounds(0, &bounds);
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = bounds;
    std::lock_guard lock(m_Lock);
    m_Screen = RECT{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    m_WorkArea = RECT{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
  }

  // Brings every window with news up to the window system's latest state.
  void Reconcile() {
    std::vector<std::shared_ptr<TopLevel>> pending;
    {
      std::lock_guard lock(m_Lock);
      pending.swap(m_Pending);
    }
    for (const auto& top : pending) Apply(*top);
  }

  void Apply(TopLevel& top) {
    std::unique_lock lock(m_Lock);
    top.pending = false;
    if (top.destroyed) {
      lock.unlock();
      if (top.window) {
        const bool hadKeyboard = HasKeyboard(top.window);
        m_Shown.erase(SDL_GetWindowID(top.window));
        SDL_DestroyWindow(top.window);
        top.window = nullptr;
        if (hadKeyboard) KeyboardToActive();
      }
      return;
    }
    const RECT rect = top.rect;
    const bool visible = top.visible;
    const std::string title = top.title;
    const bool wantsKeyboard = top.wantsKeyboard;
    top.wantsKeyboard = false;
    lock.unlock();

    bool repaintAll = false;
    if (!top.window) {
      const Uint32 kind = top.popup ? SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR : 0;
      top.window = SDL_CreateWindow(title.c_str(), rect.left, rect.top, Width(rect), Height(rect),
                                    SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | kind);
      if (!top.window) {
        Trace(std::string("sdl: no window for \"") + OneLine(title) + "\": " + SDL_GetError());
        return;
      }
      top.placed = rect;
      top.shownTitle = title;
      m_Shown[SDL_GetWindowID(top.window)] = &top;
      // An owned window stays above its owner and out of the task bar (on X11, WM_TRANSIENT_FOR).
      if (SDL_Window* owner = SdlWindowOf(top.owner); owner && !top.popup) SDL_SetWindowModalFor(top.window, owner);
    }
    if (rect.left != top.placed.left || rect.top != top.placed.top) {
      SDL_SetWindowPosition(top.window, rect.left, rect.top);
    }
    if (Width(rect) != Width(top.placed) || Height(rect) != Height(top.placed)) {
      SDL_SetWindowSize(top.window, Width(rect), Height(rect));
      repaintAll = true;
    }
    top.placed = rect;
    if (title != top.shownTitle) {
      SDL_SetWindowTitle(top.window, title.c_str());
      top.shownTitle = title;
    }
    bool justShown = false;
    if (visible && !top.shown) {
      justShown = true;
      SDL_ShowWindow(top.window);
      if (!top.popup) SDL_RaiseWindow(top.window);
      top.shown = true;
      repaintAll = true;
    } else if (!visible && top.shown) {
      const bool hadKeyboard = HasKeyboard(top.window);
      SDL_HideWindow(top.window);
      top.shown = false;
      // The display would leave the keyboard nowhere (no window manager) or with some other
      // program: it goes back to the window the window system has active.
      if (hadKeyboard) KeyboardToActive();
    }
    // A window shown just now has the keyboard from its showing.
    if (wantsKeyboard && !justShown && top.shown && !top.popup) GiveKeyboard(top.window);
    Blit(top, repaintAll);
  }

  static bool HasKeyboard(SDL_Window* window) { return SDL_GetKeyboardFocus() == window; }

  static void GiveKeyboard(SDL_Window* window) {
    if (SDL_GetKeyboardFocus() == window) return;
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
  }

  void KeyboardToActive() {
    std::shared_ptr<TopLevel> active;
    {
      std::lock_guard lock(m_Lock);
      auto it = m_Windows.find(m_Active);
      if (it != m_Windows.end()) active = it->second;
    }
    if (active && active->window && active->shown && !active->popup) GiveKeyboard(active->window);
  }

  // Copies the window's dirty pixels (all of them after a change of size or a show) to its SDL
  // window's surface and shows them.
  void Blit(TopLevel& top, bool all) {
    SDL_Surface* surface = SDL_GetWindowSurface(top.window);
    if (!surface) return;
    SDL_Rect area;
    {
      std::lock_guard lock(m_Lock);
      if (top.pixels.empty() || (!top.hasDirty && !all)) return;
      RECT copy = all ? RECT{0, 0, top.width, top.height} : top.dirty;
      top.hasDirty = false;
      copy.right = std::min<LONG>(copy.right, std::min(top.width, surface->w));
      copy.bottom = std::min<LONG>(copy.bottom, std::min(top.height, surface->h));
      if (copy.left >= copy.right || copy.top >= copy.bottom) return;
      area = SDL_Rect{copy.left, copy.top, copy.right - copy.left, copy.bottom - copy.top};
      const uint32_t* from = &top.pixels[size_t(copy.top) * size_t(top.width) + size_t(copy.left)];
      auto* to = static_cast<uint8_t*>(surface->pixels) + size_t(copy.top) * size_t(surface->pitch) +
                 size_t(copy.left) * surface->format->BytesPerPixel;
      if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
      SDL_ConvertPixels(area.w, area.h, SDL_PIXELFORMAT_ARGB8888, from, top.width * int(sizeof(uint32_t)),
                        surface->format->format, to, surface->pitch);
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    }
    if (top.shown) SDL_UpdateWindowSurfaceRects(top.window, &area, 1);
  }

  void UpdateCursor() {
    const int wanted = m_WantedCursor;
    if (wanted == m_Cursor) return;
    m_Cursor = wanted;
    if (wanted == kHiddenCursor) {
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    SDL_Cursor*& cursor = m_Cursors[size_t(wanted)];
    if (!cursor) cursor = SDL_CreateSystemCursor(SDL_SystemCursor(wanted));
    if (cursor) SDL_SetCursor(cursor);
    SDL_ShowCursor(SDL_ENABLE);
  }

  // The SDL window of a window the window system told us of, if it has one yet.
  SDL_Window* SdlWindowOf(HWND hwnd) {
    if (!hwnd) return nullptr;
    for (const auto& [id, top] : m_Shown) {
      if (top->hwnd == hwnd) return top->window;
    }
    return nullptr;
  }

  // The window system's window and its rectangle for an SDL window.
  bool Find(Uint32 id, HWND* hwnd, RECT* rect, bool* popup = nullptr) {
    auto it = m_Shown.find(id);
    if (it == m_Shown.end()) return false;
    std::lock_guard lock(m_Lock);
    if (it->second->destroyed) return false;
    *hwnd = it->second->hwnd;
    *rect = it->second->rect;
    if (popup) *popup = it->second->popup;
    return true;
  }

  void Dispatch(const SDL_Event& event) {
    HWND hwnd = nullptr;
    RECT rect;
    switch (event.type) {
      case SDL_MOUSEMOTION:
        if (!Find(event.motion.windowID, &hwnd, &rect)) return;
        m_Pointer = POINT{rect.left + event.motion.x, rect.top + event.motion.y};
        InputMouseMove(m_Pointer);
        return;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (!Find(event.button.windowID, &hwnd, &rect)) return;
        MouseButton button;
        switch (event.button.button) {
          case SDL_BUTTON_LEFT: button = MouseButton::Left; break;
          case SDL_BUTTON_RIGHT: button = MouseButton::Right; break;
          case SDL_BUTTON_MIDDLE: button = MouseButton::Middle; break;
          default: return;
        }
        m_Pointer = POINT{rect.left + event.button.x, rect.top + event.button.y};
        InputMouseButton(m_Pointer, button, event.type == SDL_MOUSEBUTTONDOWN);
        return;
      }
      case SDL_MOUSEWHEEL: {
        if (!Find(event.wheel.windowID, &hwnd, &rect)) return;
        const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (notches != 0) InputMouseWheel(m_Pointer, notches * 120);
        return;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const SdlKey key = KeyFromSdl(event.key.keysym.sym);
        if (event.type == SDL_KEYDOWN) m_KeyTyped = key.typesCharacter;
        if (key.vk) InputKey(key.vk, event.type == SDL_KEYDOWN);
        return;
      }
      case SDL_TEXTINPUT: {
        // The text of a key that typed its character through InputKey loses that character (its
        // ASCII: a byte below 0x80 is a whole character in UTF-8, so the rest stays intact).
        std::string text;
        for (const char* p = event.text.text; *p; ++p) {
          if (!m_KeyTyped || static_cast<unsigned char>(*p) >= 0x80) text += *p;
        }
        m_KeyTyped = false;
        if (!text.empty()) InputText(text.c_str());
        return;
      }
      case SDL_WINDOWEVENT: {
        bool popup = false;
        if (!Find(event.window.windowID, &hwnd, &rect, &popup)) return;
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE: InputClose(hwnd); return;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            // A popup is never picked by a person; the display may focus it when it appears
            // (SDL does without a window manager), which is no activation.
            if (!popup) InputActivate(hwnd);
            return;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // To none of the program's windows: the person went to another program.
            if (SDL_GetKeyboardFocus() == nullptr) InputDeactivate();
            return;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED: Repaint(event.window.windowID); return;
          default: return;
        }
      }
      case SDL_DISPLAYEVENT:
        ReadScreen();
        return;
      default:
        return;
    }
  }

  // The window's surface was lost or not shown (exposed, or new after a change of size): all of
  // its pixels again.
  void Repaint(Uint32 id) {
    auto it = m_Shown.find(id);
    if (it != m_Shown.end() && it->second->shown) Blit(*it->second, true);
  }

  mutable std::mutex m_Lock;
  std::map<HWND, std::shared_ptr<TopLevel>> m_Windows;
  std::vector<std::shared_ptr<TopLevel>> m_Pending;
  RECT m_Screen{0, 0, 1280, 1024};
  RECT m_WorkArea{0, 0, 1280, 1024};
  HWND m_Active = nullptr;  // the window the window system activated last

  std::mutex m_StopLock;
  std::atomic<bool> m_Quit{false};
  std::atomic<bool> m_WakePending{false};
  std::atomic<bool> m_Running{false};  // SDL is up on the SDL thread
  std::atomic<int> m_WantedCursor{SDL_SYSTEM_CURSOR_ARROW};
  Uint32 m_WakeEvent = 0;
  std::thread m_Thread;

  // ---- SDL thread only
  // SDL window id to window, for input. A record a window thread has dropped stays alive in the
  // pending list until the SDL thread has destroyed its SDL window and removed it here.
  std::map<Uint32, TopLevel*> m_Shown;
  int m_Cursor = SDL_SYSTEM_CURSOR_ARROW;
  SDL_Cursor* m_Cursors[SDL_NUM_SYSTEM_CURSORS] = {};
  POINT m_Pointer;
  bool m_KeyTyped = false;  // the last key pressed typed its character through InputKey
};

}  // namespace

}  // namespace platform::ui::sdl

extern "C" __attribute__((visibility("default"))) platform::ui::DisplayBackend* M470CreateDisplayBackend(
    std::string* why) {
  try {
    auto backend = std::make_unique<platform::ui::sdl::SdlBackend>();
    if (!backend->Start(why)) return nullptr;
    return backend.release();
  } catch (const std::exception& e) {
    if (why) *why = e.what();
  } catch (...) {
    if (why) *why = "unknown error";
  }
  return nullptr;
}
