#pragma once
// The window system's state, for its own files only: the handle table of windows, the classes, and
// one message queue per thread.
//
// One lock guards all of it. Window procedures are always called with the lock released, holding
// nothing but handles; every step after a call looks its window up again, so a window destroyed
// meanwhile is simply not found. A handle is index and generation of a slot: a slot reused by a
// later window carries another generation, so a stale handle never names it.
//
// A window is changed and destroyed only on the thread that owns it; other threads read it under
// the lock.

#include <array>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Window.h"
#include "platform/ui/gdi/SurfaceDc.h"

namespace platform::ui::window {

using StateLock = std::unique_lock<std::mutex>;

struct ClassRecord {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE module = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;
  std::vector<BYTE> extra;
  bool system = false;
  int windows = 0;  // live windows of the class: such a class is not unregistered
};

struct ThreadQueue;

struct Property {
  std::string name;  // upper case, or "#<atom>"
  void* data = nullptr;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<ClassRecord> cls;
  DWORD threadId = 0;
  std::shared_ptr<ThreadQueue> queue;
  HWND parent = nullptr;       // children only
  HWND owner = nullptr;        // top-level windows only
  std::vector<HWND> children;  // Z order, topmost first
  DWORD style = 0;
  DWORD exStyle = 0;
  UINT_PTR id = 0;
  HINSTANCE module = nullptr;
  // The procedure and the ones it subclassed, the current first. A procedure unhooked from inside
  // the chain leaves it; calls made to it through CallWindowProc go on to the one it subclassed.
  std::vector<WNDPROC> procs;
  std::vector<std::pair<WNDPROC, WNDPROC>> unhooked;
  WNDPROC Proc() const { return procs.empty() ? nullptr : procs.front(); }
  LONG_PTR userData = 0;
  std::string text;
  std::vector<BYTE> extra;
  std::vector<Property> props;
  HFONT font = nullptr;  // WM_SETFONT of plain windows is not kept; this is for the frame
  // Rectangles relative to the parent's client area (screen for top-level windows).
  RECT window;
  RECT client;
  // Painting: the bounding box of the invalid part of the client area (client coordinates).
  RECT update;
  bool updateErase = false;
  bool frameDirty = false;     // the non-client area awaits WM_NCPAINT
  bool internalPaint = false;  // RDW_INTERNALPAINT
  bool frameActive = false;    // WM_NCACTIVATE's state: the caption is drawn active
  bool destroying = false;
  bool messageOnly = false;
  bool backendKnown = false;  // TopLevelCreated was told
  // Headless, nothing shows a window's pixels: a top-level window made there and its children
  // paint as they go, but draw nothing, until its pixels are first asked for (a DC on it, a
  // render); then all of it paints again, before the first look.
  bool paintHeld = false;
  HMENU systemMenu = nullptr;
  // Top-level windows own the pixels of themselves and their children: BGRA, the window's size.
  // They are made (black) when first drawn or shown: a window that stays hidden never needs them
  // (PixelsLocked).
  std::vector<uint32_t> pixels;
  int pixelWidth = 0;
  int pixelHeight = 0;
  bool pixelsDue = false;  // the window has a size but its pixels are not made yet
  // Pixels replaced by a resize, kept while a DC or the backend may still look at them.
  std::vector<std::vector<uint32_t>> retiredPixels;
  bool beganPaint = false;  // BeginPaint was called since the last WM_PAINT was dispatched
  SCROLLINFO bars[2];       // SB_HORZ, SB_VERT
  // TrackMouseEvent.
  DWORD trackFlags = 0;
  DWORD hoverTime = 0;
  uint64_t hoverDue = 0;  // when the mouse resting over it makes WM_MOUSEHOVER
};

// A send from another thread, waiting for the owner thread of its window.
struct SentMessage {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<ThreadQueue> sender;
};

// Input that gets its window when the thread takes it, as hardware input does.
enum class InputKind { None, Mouse, Key, Char, Activate };

struct QueuedMessage {
  MSG msg;
  InputKind input = InputKind::None;
  POINT screen;  // mouse input
  int vk = 0;    // key input
  bool down = false;
  std::bitset<256> keys;  // the key state right after this input
  bool cooked = false;    // input that got its window and final message
  uint64_t serial = 0;
};

struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint64_t due = 0;
};

struct ClickState {
  HWND window = nullptr;
  UINT message = 0;  // the button's down message
  int hit = 0;
  uint64_t time = 0;
  POINT screen;
  bool valid = false;
};

struct ThreadQueue {
  DWORD threadId = 0;
  bool alive = true;
  std::condition_variable changed;
  std::deque<QueuedMessage> posted;
  std::deque<std::shared_ptr<SentMessage>> sends;
  std::vector<SentMessage*> handling;  // sends being handled now (InSendMessage, ReplyMessage)
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  DWORD messageTime = 0;
  POINT messagePos;
  uint64_t generation = 0;    // bumped by every change a waiting thread must look at
  std::bitset<256> syncKeys;  // the key state as of the input last taken
  bool syncKnown = false;
  ClickState lastClick;
  HWND mouseWindow = nullptr;    // the window the mouse was last over (WM_MOUSELEAVE)
  std::vector<HWND> hoverWatch;  // windows tracking TME_HOVER
};

// The whole state. Never destroyed: threads may still call in while the process ends.
struct State {
  std::mutex lock;
  struct Slot {
    uint16_t generation = 1;
    std::unique_ptr<Window> window;
  };
  std::vector<Slot> slots;
  std::vector<uint32_t> freeSlots;
  std::vector<std::shared_ptr<ClassRecord>> classes;
  ATOM nextAtom = 0xC000;
  std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  std::vector<HWND> topLevels;  // Z order, topmost first
  HWND foreground = nullptr;
  std::map<std::string, UINT> registeredMessages;
  POINT cursorPos;
  HCURSOR cursor = nullptr;
  int cursorShown = 0;
  bool systemClassesRegistered = false;
  uint64_t serial = 0;
  UINT_PTR nextTimerId = 0x7FFF0000;
  std::map<std::string, ATOM> atoms;  // class names and registered messages share one table
};

State& GetState();

// Handles.
HWND NewWindowLocked(State& s, std::unique_ptr<Window> window);
Window* FindLocked(State& s, HWND handle);        // null for a stale or forged handle
Window* FindOrFailLocked(State& s, HWND handle);  // also sets ERROR_INVALID_WINDOW_HANDLE
void FreeWindowLocked(State& s, HWND handle);

// Queues. The calling thread's queue is made at its first use.
std::shared_ptr<ThreadQueue> CurrentQueueLocked(State& s);
std::shared_ptr<ThreadQueue> QueueOfLocked(State& s, DWORD threadId);
void WakeQueue(ThreadQueue& q);

// Queues and input (lock held). CookInputLocked gives the queued input `serial` its window and
// message, releasing the lock meanwhile; false when it was dropped (eaten or nobody to get it).
void PostQueueChangedLocked(ThreadQueue& q);
bool PostInputLocked(State& s, ThreadQueue& q, QueuedMessage message);
bool CookInputLocked(StateLock& lk, State& s, ThreadQueue& q, uint64_t serial);
ATOM AtomForNameLocked(State& s, const std::string& name);

// Classes.
bool WindowExtraAccess(std::vector<BYTE>& bytes, int index, size_t width, LONG_PTR* value, const LONG_PTR* set);
void EnsureSystemClassesLocked(State& s);
std::shared_ptr<ClassRecord> FindClassLocked(State& s, const char* name, HINSTANCE module);

// Tree helpers (lock held).
bool IsChildStyle(DWORD style);
HWND RootLocked(State& s, HWND handle);
bool IsDescendantLocked(State& s, HWND ancestor, HWND handle);  // also true for ancestor == handle
POINT ClientOriginOnScreenLocked(State& s, const Window& w);    // the client area's top-left
RECT WindowRectOnScreenLocked(State& s, const Window& w);
bool VisibleLocked(State& s, const Window& w);                           // it and all its ancestors
void CollectSubtreeLocked(State& s, HWND root, std::vector<HWND>* out);  // preorder

HWND WindowFromPointLocked(State& s, POINT screen, DWORD threadId);  // threadId 0: any thread
std::vector<HWND> WindowsAtPointLocked(State& s, POINT screen, DWORD threadId);  // in hit-test order
// The window a point goes to, asking this thread's windows with WM_NCHITTEST in hit-test order
// (lock not held): HTTRANSPARENT passes the point on to the window beneath.
struct HitTarget {
  HWND window = nullptr;
  int hit = HTCLIENT;
};
HitTarget HitTestAtPoint(POINT screen);

// The non-client frame.
RECT ClientFromWindow(const RECT& window, DWORD style, DWORD exStyle);
int DefaultHitTest(HWND window, POINT screen);
void DrawFrame(HWND window, HDC dc);

// Painting.
void InvalidateLocked(State& s, Window& w, const RECT* clientRect, bool erase, bool children);
void InvalidateFrameLocked(State& s, Window& w);
bool NeedsPaintLocked(const Window& w);
void ResizePixelsLocked(State& s, Window& w);
// The top-level window's pixels, made when due; null for a window that has none.
uint32_t* PixelsLocked(Window& w);
void PresentPending(HWND topLevel);
// Frees replaced pixels no DC draws on any more; deletes the DCs still drawing on a window's
// pixels when the window goes.
void ReleaseRetiredPixels(HWND topLevel);
// Pixels nothing draws on or shows any more, kept for a window made later.
void KeepPixels(std::vector<uint32_t>&& pixels);
void DeleteDcsOf(HWND topLevel);
// Whether a top-level window made now holds its painting (headless, unless turned off).
bool HoldsPaintWhenMade();
// Before a DC or a render looks at the pixels of `handle`'s top-level window: a window that held its
// painting paints all of itself now (on its own thread; another thread's look has it paint as soon
// as its thread takes messages).
void PaintHeldBeforeLooking(HWND handle);
// The DC WM_NCPAINT draws the frame on: painting, not a look at the pixels.
HDC FrameDc(HWND handle);

// Calls.
LRESULT SendDirect(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
std::string Upper(std::string_view text);
bool SameName(std::string_view a, std::string_view b);

// The error boundary of every exported function: no exception leaves a Win32-style call; it fails
// with its failure value and the last error says why.
inline constexpr DWORD kErrorInternal = 1359;  // ERROR_INTERNAL_ERROR
template <class T, class F>
T GuardCall(T failure, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(DWORD(ERROR_NOT_ENOUGH_MEMORY));
  } catch (...) {
    SetLastError(kErrorInternal);
  }
  return failure;
}
template <class F>
void GuardCall(F&& body) noexcept {
  try {
    body();
  } catch (const std::bad_alloc&) {
    SetLastError(DWORD(ERROR_NOT_ENOUGH_MEMORY));
  } catch (...) {
    SetLastError(kErrorInternal);
  }
}

// The handle of a window's thread-independent text for frames and GetWindowText of other threads.
std::string TextOf(HWND window);

// Focus, activation and capture on the calling thread (lock not held).
void ActivateFromInput(HWND topLevel, bool click);
void OnWindowHidden(HWND window);

}  // namespace platform::ui::window
