// The handle table, the per-thread queues and the tree helpers every other file of the window
// system uses.

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/thread/ThreadId.h"
#include "platform/time/Clock.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

thread_local DWORD t_lastError = 0;

// A handle's value: generation in the high 16 bits, slot index + kIndexBase in the low 16, so a
// handle is never a small number (HWND_BOTTOM, HWND_BROADCAST...) and fits the 32 bits Windows
// programs keep handles in.
constexpr uint32_t kIndexBase = 0x20;
constexpr uint32_t kMaxSlots = 0x10000 - kIndexBase;

uint32_t HandleValue(HWND h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }
DWORD GetCurrentThreadId() { return platform::CurrentThreadId(); }

}  // namespace platform::ui

namespace platform::ui::window {

namespace {

// Ends the thread's part of the window system when the thread ends: its windows are destroyed, as
// Windows does, and senders waiting for it are answered 0.
struct QueueOwner {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueOwner();
};
thread_local QueueOwner t_owner;

QueueOwner::~QueueOwner() {
  if (!queue) return;
  State& s = GetState();
  std::vector<HWND> mine;
  // The process's main thread ends with the process: its windows are left as they are, so no
  // procedure of a library unloaded meanwhile is called.
  const bool processEnds = queue->threadId == static_cast<DWORD>(::getpid());
  if (!processEnds) {
    std::lock_guard g(s.lock);
    for (const HWND h : s.topLevels) {
      if (const Window* w = FindLocked(s, h); w && w->threadId == queue->threadId) mine.push_back(h);
    }
  }
  for (const HWND h : mine) DestroyWindow(h);
  std::lock_guard g(s.lock);
  queue->alive = false;
  for (auto& sent : queue->sends) {
    sent->done = true;
    if (sent->sender) WakeQueue(*sent->sender);
  }
  queue->sends.clear();
  queue->posted.clear();
  if (auto it = s.queues.find(queue->threadId); it != s.queues.end() && it->second == queue) s.queues.erase(it);
}

}  // namespace

State& GetState() {
  static State* state = new State;
  return *state;
}

HWND NewWindowLocked(State& s, std::unique_ptr<Window> window) {
  uint32_t index;
  if (!s.freeSlots.empty()) {
    index = s.freeSlots.back();
    s.freeSlots.pop_back();
  } else {
    if (s.slots.size() >= kMaxSlots) return nullptr;
    index = static_cast<uint32_t>(s.slots.size());
    s.slots.emplace_back();
  }
  auto& slot = s.slots[index];
  const uint32_t value = (uint32_t(slot.generation) << 16) | (index + kIndexBase);
  const HWND handle = reinterpret_cast<HWND>(uintptr_t(value));
  window->handle = handle;
  slot.window = std::move(window);
  return handle;
}

Window* FindLocked(State& s, HWND handle) {
  const uint32_t value = HandleValue(handle);
  if (reinterpret_cast<uintptr_t>(handle) != value) return nullptr;
  const uint32_t low = value & 0xFFFF;
  if (low < kIndexBase) return nullptr;
  const uint32_t index = low - kIndexBase;
  if (index >= s.slots.size()) return nullptr;
  auto& slot = s.slots[index];
  if (!slot.window || slot.generation != (value >> 16)) return nullptr;
  return slot.window.get();
}

Window* FindOrFailLocked(State& s, HWND handle) {
  Window* w = FindLocked(s, handle);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

void FreeWindowLocked(State& s, HWND handle) {
  if (!FindLocked(s, handle)) return;
  const uint32_t index = (HandleValue(handle) & 0xFFFF) - kIndexBase;
  auto& slot = s.slots[index];
  slot.window.reset();
  // Generation 0 is never used, so no handle value is ever 0x0000xxxx.
  slot.generation = static_cast<uint16_t>(slot.generation == 0xFFFF ? 1 : slot.generation + 1);
  s.freeSlots.push_back(index);
}

std::shared_ptr<ThreadQueue> CurrentQueueLocked(State& s) {
  if (t_owner.queue) return t_owner.queue;
  auto q = std::make_shared<ThreadQueue>();
  q->threadId = GetCurrentThreadId();
  s.queues[q->threadId] = q;
  t_owner.queue = q;
  return q;
}

std::shared_ptr<ThreadQueue> QueueOfLocked(State& s, DWORD threadId) {
  if (threadId == GetCurrentThreadId()) return CurrentQueueLocked(s);
  auto it = s.queues.find(threadId);
  if (it == s.queues.end() || !it->second->alive) return nullptr;
  return it->second;
}

void WakeQueue(ThreadQueue& q) { GetClock().NotifyAll(q.changed); }

bool IsChildStyle(DWORD style) { return (style & (WS_CHILD | WS_POPUP)) == WS_CHILD; }

HWND RootLocked(State& s, HWND handle) {
  Window* w = FindLocked(s, handle);
  while (w && w->parent) {
    Window* p = FindLocked(s, w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->handle : nullptr;
}

bool IsDescendantLocked(State& s, HWND ancestor, HWND handle) {
  for (Window* w = FindLocked(s, handle); w; w = w->parent ? FindLocked(s, w->parent) : nullptr) {
    if (w->handle == ancestor) return true;
  }
  return false;
}

POINT ClientOriginOnScreenLocked(State& s, const Window& w) {
  POINT p{w.client.left, w.client.top};
  for (Window* a = w.parent ? FindLocked(s, w.parent) : nullptr; a;
       a = a->parent ? FindLocked(s, a->parent) : nullptr) {
    p.x += a->client.left;
    p.y += a->client.top;
  }
  return p;
}

RECT WindowRectOnScreenLocked(State& s, const Window& w) {
  RECT r = w.window;
  if (w.parent) {
    if (Window* p = FindLocked(s, w.parent)) {
      const POINT o = ClientOriginOnScreenLocked(s, *p);
      OffsetRect(&r, o.x, o.y);
    }
  }
  return r;
}

bool VisibleLocked(State& s, const Window& w) {
  for (const Window* a = &w; a; a = a->parent ? FindLocked(s, a->parent) : nullptr) {
    if (!(a->style & WS_VISIBLE)) return false;
  }
  return true;
}

void CollectSubtreeLocked(State& s, HWND root, std::vector<HWND>* out) {
  Window* w = FindLocked(s, root);
  if (!w) return;
  out->push_back(root);
  const std::vector<HWND> children = w->children;
  for (const HWND c : children) CollectSubtreeLocked(s, c, out);
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

std::string TextOf(HWND handle) {
  State& s = GetState();
  std::lock_guard g(s.lock);
  const Window* w = FindLocked(s, handle);
  return w ? w->text : std::string();
}

}  // namespace platform::ui::window
