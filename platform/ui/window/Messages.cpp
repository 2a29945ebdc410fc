// Sending and posting, the per-thread queue and its order (sent, posted and input, quit, paint,
// timers), timers on the process clock, and the cross-thread send that waits for the owner thread.

#include <algorithm>

#include "platform/thread/MessageThread.h"
#include "platform/time/Clock.h"
#include "platform/ui/Backend.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

using window::GetState;
using window::QueuedMessage;
using window::SentMessage;
using window::State;
using window::ThreadQueue;
using window::Window;

// Moves messages between threads and windows. Each thread has a queue holding posted messages,
// timers, a quit flag and sends from other threads, and one process-wide lock guards it all.
// PeekLocked takes one look at a queue in a fixed order; GetMessageA and WaitForQueue repeat that
// look and sleep in WaitLocked between looks. Sends within a thread call the window procedure
// directly, while cross-thread sends are queued and the sender sleeps until the owner thread
// answers. The lock is released around each window procedure, so queue and window state must be
// looked up again afterwards.
constexpr UINT kMinimumTimerMs = 10;
// As a window filter, this value selects messages that belong to no window, such as those from
// PostThreadMessageA.
HWND const kThreadMessagesOnly = reinterpret_cast<HWND>(-1);

DWORD Tick() { return GetClock().TickCount(); }

// The generation count is how WaitLocked tells a real change from a bare wake-up, so code that
// adds work to a queue calls this while holding the state lock. A bare WakeQueue is enough only to
// tell a sender that its answer is ready.
void Changed(ThreadQueue& q) {
  ++q.generation;
  window::WakeQueue(q);
}

// Handles the sends other threads made to this thread's windows, in their order.
void HandleSendsLocked(window::StateLock& lk, State& s, ThreadQueue& q) {
  // The loop reads the queue afresh on each pass, because a procedure run below may send, wait or
  // receive further sends while the lock is released.
  while (!q.sends.empty()) {
    std::shared_ptr<SentMessage> sent = q.sends.front();
    // Taken off the queue before the lock is released, so a nested call of this function from
    // inside the procedure cannot handle the same send twice. The local shared pointer keeps the
    // record alive even if the sender times out and leaves.
    q.sends.pop_front();
    WNDPROC proc = nullptr;
    // If the window is gone by now, proc stays null and the send is answered with 0, so the sender
    // is still released.
    if (Window* w = window::FindLocked(s, sent->window)) proc = w->Proc();
    // A stack, not a single slot: a procedure that waits may handle another send inside this one.
    // InSendMessage and ReplyMessage read it.
    q.handling.push_back(sent.get());
    lk.unlock();
    LRESULT result = 0;
    // An exception must not skip the steps below. Without the lock retaken, the entry popped and
    // done set, the sender would go on waiting.
    try {
      if (proc) result = CallWindowProcA(proc, sent->window, sent->message, sent->wParam, sent->lParam);
    } catch (...) {
      result = 0;
    }
    lk.lock();
    q.handling.pop_back();
    // Done is already set when ReplyMessage answered early or the sender timed out; the
    // procedure's own return value is then dropped.
    if (!sent->done) {
      sent->result = result;
      sent->done = true;
      if (sent->sender) window::WakeQueue(*sent->sender);
    }
  }
}

// The pair 0, 0 means no filter. Otherwise both ends are included: 0x100 to 0x108 accepts 0x108
// and refuses 0x109.
bool InRange(UINT message, UINT first, UINT last) {
  if (first == 0 && last == 0) return true;
  return message >= first && message <= last;
}

bool MatchesWindow(HWND hwnd, HWND filter) {
  if (!filter) return true;
  if (filter == kThreadMessagesOnly) return hwnd == nullptr;
  return hwnd == filter;
}

// Paint messages are never stored in the queue. They are derived on each look from the windows'
// own paint state, visible windows of this thread only, so the same window is found again until it
// no longer needs painting.
HWND FindPaintWindowLocked(State& s, const ThreadQueue& q, HWND filter) {
  for (const HWND top : s.topLevels) {
    std::vector<HWND> tree;
    window::CollectSubtreeLocked(s, top, &tree);
    for (const HWND h : tree) {
      const Window* w = window::FindLocked(s, h);
      if (!w || w->threadId != q.threadId || !MatchesWindow(h, filter)) continue;
      if (window::NeedsPaintLocked(*w) && window::VisibleLocked(s, *w)) return h;
    }
  }
  return nullptr;
}

// The earliest due time wins, and on a tie the timer listed first. With timers due at 100 and 90
// and now at 120, the one due at 90 is returned. The pointer leads into q.timers, so use it before
// the list changes or the lock is released.
window::Timer* DueTimerLocked(ThreadQueue& q, HWND filter, uint64_t now) {
  window::Timer* best = nullptr;
  for (auto& t : q.timers) {
    if (t.due > now || !MatchesWindow(t.window, filter)) continue;
    if (!best || t.due < best->due) best = &t;
  }
  return best;
}

// One look at the queue. True with *out filled when a message is there.
bool PeekLocked(window::StateLock& lk, State& s, ThreadQueue& q, MSG* out, HWND filter, UINT first, UINT last,
                UINT flags) {
  const bool remove = (flags & PM_REMOVE) != 0;
  // Sends from other threads come before anything else and are not subject to the filter, so even
  // a look that finds nothing runs window procedures and releases the lock.
  HandleSendsLocked(lk, s, q);
  for (size_t i = 0; i < q.posted.size();) {
    QueuedMessage& m = q.posted[i];
    if (m.input != window::InputKind::None) {
      // Input gets its window now, on this thread: hit testing and activation are sends.
      const uint64_t serial = m.serial;
      if (!window::CookInputLocked(lk, s, q, serial)) {
        i = 0;  // the queue may have changed while the lock was released
        continue;
      }
      // Cooking can release the lock, and the list may shift meanwhile, so neither the index nor
      // the reference m can be relied on. The serial is unique to each entry and finds the message
      // again; if it is gone, the scan starts over.
      auto it =
          std::find_if(q.posted.begin(), q.posted.end(), [&](const QueuedMessage& e) { return e.serial == serial; });
      if (it == q.posted.end()) {
        i = 0;
        continue;
      }
      i = size_t(it - q.posted.begin());
    }
    QueuedMessage& e = q.posted[i];
    if (!MatchesWindow(e.msg.hwnd, filter) || !InRange(e.msg.message, first, last)) {
      ++i;
      continue;
    }
    *out = e.msg;
    if (remove) {
      // The key state recorded with an input message becomes the thread's state only when that
      // message is taken. A look without PM_REMOVE leaves it unchanged.
      if (e.cooked) {
        q.syncKeys = e.keys;
        q.syncKnown = true;
      }
      q.messageTime = e.msg.time;
      q.messagePos = e.msg.pt;
      q.posted.erase(q.posted.begin() + std::ptrdiff_t(i));
    }
    return true;
  }
  // Quit is a flag tested after the posted messages, so a matching message is delivered first even
  // if it was posted after PostQuitMessage. A filter for one window does not see the quit, and the
  // flag stays set until a removing call takes it.
  if (q.quit && (filter == nullptr || filter == kThreadMessagesOnly) && InRange(WM_QUIT, first, last)) {
    *out = MSG{.hwnd = nullptr,
               .message = WM_QUIT,
               .wParam = WPARAM(q.quitCode),
               .lParam = 0,
               .time = Tick(),
               .pt = s.cursorPos};
    if (remove) q.quit = false;
    return true;
  }
  if (InRange(WM_PAINT, first, last)) {
    // PM_REMOVE makes no difference here: the message comes back until the window has been painted
    // or validated. DispatchMessageA sees to windows whose procedure never begins painting.
    if (const HWND h = FindPaintWindowLocked(s, q, filter)) {
      *out = MSG{.hwnd = h, .message = WM_PAINT, .wParam = 0, .lParam = 0, .time = Tick(), .pt = s.cursorPos};
      return true;
    }
  }
  if (InRange(WM_MOUSEHOVER, first, last) && !q.hoverWatch.empty()) {
    const uint64_t now = GetClock().NowMs();
    // Dropping destroyed windows and those no longer tracking comes first; the loop below relies
    // on it and uses the found window without a null check.
    std::erase_if(q.hoverWatch, [&](HWND h) {
      const Window* w = window::FindLocked(s, h);
      return !w || !(w->trackFlags & TME_HOVER);
    });
    for (const HWND h : q.hoverWatch) {
      Window* w = window::FindLocked(s, h);
      if (!MatchesWindow(h, filter) || w->hoverDue > now || q.mouseWindow != h) continue;
      // The position is sent relative to the client area: with the cursor at (130, 80) and the
      // client origin at (100, 50), lParam carries (30, 30).
      const POINT origin = window::ClientOriginOnScreenLocked(s, *w);
      *out = MSG{.hwnd = h,
                 .message = WM_MOUSEHOVER,
                 .wParam = 0,
                 .lParam = MAKELPARAM(WORD(s.cursorPos.x - origin.x), WORD(s.cursorPos.y - origin.y)),
                 .time = DWORD(now),
                 .pt = s.cursorPos};
      // Hover fires once per request. Clearing the flag also makes the next look drop the window
      // from the watch list.
      if (remove) w->trackFlags &= ~DWORD(TME_HOVER);
      return true;
    }
  }
  if (InRange(WM_TIMER, first, last)) {
    const uint64_t now = GetClock().NowMs();
    // Timers come last, so a steady flow of other messages holds them back. lParam carries the
    // procedure, which DispatchMessageA checks against the timer list. With a period of 100, a
    // timer due at 1000 and taken at 1350 is next due at 1450; without PM_REMOVE it stays due.
    if (window::Timer* t = DueTimerLocked(q, filter, now)) {
      *out = MSG{.hwnd = t->window,
                 .message = WM_TIMER,
                 .wParam = t->id,
                 .lParam = reinterpret_cast<LPARAM>(t->proc),
                 .time = DWORD(now),
                 .pt = s.cursorPos};
      // A timer that fell behind fires once, then counts its period from now.
      if (remove) t->due = now + t->elapse;
      return true;
    }
  }
  return false;
}

// Until the next timer or hover that falls due after `since` (the last look at the queue: what was
// due then and not taken is for a filter that did not ask for it).
int64_t MsUntilNextTimerLocked(State& s, const ThreadQueue& q, uint64_t since) {
  // With since at 1000, a timer due at 990 is skipped, one due at 1040 gives 30 when now is 1010,
  // and one due at 1005 gives 0. Counting the skipped one would make a filtered wait return at
  // once, over and over.
  uint64_t next = UINT64_MAX;
  for (const auto& t : q.timers) {
    if (t.due > since) next = std::min(next, t.due);
  }
  for (const HWND h : q.hoverWatch) {
    const Window* w = window::FindLocked(s, h);
    if (w && (w->trackFlags & TME_HOVER) && q.mouseWindow == h && w->hoverDue > since)
      next = std::min(next, w->hoverDue);
  }
  if (next == UINT64_MAX) return kInfinite;
  const uint64_t now = GetClock().NowMs();
  return next <= now ? 0 : int64_t(next - now);
}

// Waits until the queue changes, a timer falls due, or `ms` pass; handles sends meanwhile.
// False when the time ran out.
bool WaitLocked(window::StateLock& lk, State& s, ThreadQueue& q, int64_t ms, uint64_t lastLook) {
  // The caller still holds the lock from its last look at the queue, so a change made after that
  // look also shows as a new generation.
  const uint64_t seen = q.generation;
  const uint64_t start = GetClock().NowMs();
  for (;;) {
    HandleSendsLocked(lk, s, q);
    // Handling a send may itself have posted messages or set timers, so this test comes after it
    // and before any sleep.
    if (q.generation != seen) return true;
    int64_t wait = MsUntilNextTimerLocked(s, q, lastLook);
    if (wait == 0) return true;
    if (ms >= 0) {
      const uint64_t elapsed = GetClock().NowMs() - start;
      if (elapsed >= uint64_t(ms)) return false;
      const int64_t left = ms - int64_t(elapsed);
      // A negative wait means no timer is pending, so the time left alone decides; otherwise the
      // shorter of the two does. A timer in 30 ms with 50 ms left gives 30.
      wait = wait < 0 ? left : std::min(wait, left);
    }
    GetClock().WaitFor(lk, q.changed, wait, [&] { return q.generation != seen || !q.sends.empty(); });
  }
}

// Queues the send on the owner thread and sleeps until it is answered, the time runs out or the
// target queue dies. The window reference is read only before the first wait, since the window may
// be destroyed once the lock is released.
LRESULT CrossThreadSend(window::StateLock& lk, State& s, Window& w, UINT message, WPARAM wParam, LPARAM lParam,
                        int64_t timeoutMs, bool* timedOut) {
  auto target = window::QueueOfLocked(s, w.threadId);
  if (!target) return 0;
  auto self = window::CurrentQueueLocked(s);
  auto sent = std::make_shared<SentMessage>();
  sent->window = w.handle;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = self;
  target->sends.push_back(sent);
  Changed(*target);
  const uint64_t start = GetClock().NowMs();
  while (!sent->done) {
    // Serving this thread's own sends while it waits prevents a deadlock: if the target's
    // procedure sends back to a window here, both threads would otherwise wait for each other.
    if (!self->sends.empty()) {
      HandleSendsLocked(lk, s, *self);
      continue;
    }
    // A thread that has ended will never answer, so the wait stops and the record's present result
    // is returned.
    if (!target->alive) break;
    int64_t wait = kInfinite;
    if (timeoutMs >= 0) {
      const uint64_t elapsed = GetClock().NowMs() - start;
      if (elapsed >= uint64_t(timeoutMs)) {
        // Removing the record keeps a send that has not started from running at all. If the
        // procedure is already running, setting done makes HandleSendsLocked drop its late result.
        std::erase(target->sends, sent);
        sent->done = true;
        if (timedOut) *timedOut = true;
        return 0;
      }
      wait = timeoutMs - int64_t(elapsed);
    }
    GetClock().WaitFor(lk, self->changed, wait, [&] { return sent->done || !self->sends.empty() || !target->alive; });
  }
  return sent->result;
}

LRESULT Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, int64_t timeoutMs, bool* timedOut) {
  State& s = GetState();
  window::StateLock lk(s.lock);
  Window* w = window::FindOrFailLocked(s, handle);
  if (!w) return 0;
  if (w->threadId == GetCurrentThreadId()) {
    // The procedure is read under the lock and called without it, because window procedures call
    // back into functions that take the same lock. On this path the timeout does not apply: the
    // call lasts as long as the procedure does.
    const WNDPROC proc = w->Proc();
    lk.unlock();
    return CallWindowProcA(proc, handle, message, wParam, lParam);
  }
  return CrossThreadSend(lk, s, *w, message, wParam, lParam, timeoutMs, timedOut);
}

// Time and cursor position are those of the moment of posting, not of retrieval. The serial gives
// the entry an identity that PeekLocked can search for after the list has shifted.
bool PostLocked(State& s, ThreadQueue& q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  QueuedMessage m;
  m.msg = MSG{.hwnd = hwnd, .message = message, .wParam = wParam, .lParam = lParam, .time = Tick(), .pt = s.cursorPos};
  m.serial = ++s.serial;
  q.posted.push_back(std::move(m));
  Changed(q);
  return true;
}

// Returns a copy so that a broadcast can go through the windows without holding the lock. A window
// destroyed along the way is simply not found when its turn comes.
std::vector<HWND> TopLevels() {
  State& s = GetState();
  std::lock_guard g(s.lock);
  return s.topLevels;
}

}  // namespace

namespace window {

LRESULT SendDirect(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  return Send(handle, message, wParam, lParam, kInfinite, nullptr);
}

void PostQueueChangedLocked(ThreadQueue& q) { Changed(q); }

// Time and serial are set here and replace whatever the caller filled in. The receiving window is
// settled later, when the owner thread looks at the message in PeekLocked.
bool PostInputLocked(State& s, ThreadQueue& q, QueuedMessage message) {
  message.serial = ++s.serial;
  message.msg.time = Tick();
  q.posted.push_back(std::move(message));
  Changed(q);
  return true;
}

}  // namespace window

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return window::GuardCall<LRESULT>(0, [&]() -> LRESULT {
    if (window == HWND_BROADCAST) {
      // Each send finishes before the next begins, so one busy thread delays the rest. The
      // separate answers are dropped and a broadcast returns 0.
      for (const HWND h : TopLevels()) Send(h, message, wParam, lParam, kInfinite, nullptr);
      return 0;
    }
    return Send(window, message, wParam, lParam, kInfinite, nullptr);
  });
}

LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            uintptr_t* result) {
  return window::GuardCall<LRESULT>(0, [&]() -> LRESULT {
    if (!IsWindow(window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    bool timedOut = false;
    // The unsigned timeout widens to a non-negative 64-bit value, so even 0xFFFFFFFF is a finite
    // limit of about 49.7 days here, not an endless wait.
    const LRESULT r = Send(window, message, wParam, lParam, timeoutMs, &timedOut);
    if (timedOut) {
      SetLastError(ERROR_TIMEOUT);
      return 0;
    }
    // The procedure's answer goes out through the pointer and the return value tells only success,
    // so an answer of 0 can be told from a failure.
    if (result) *result = uintptr_t(r);
    return 1;
  });
}

BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    // Broadcasts are handled before the lock is taken, because each nested call takes it for
    // itself.
    if (handle == HWND_BROADCAST) {
      for (const HWND h : TopLevels()) PostMessageA(h, message, wParam, lParam);
      return TRUE_;
    }
    std::lock_guard g(s.lock);
    if (!handle)
      return PostLocked(s, *window::CurrentQueueLocked(s), nullptr, message, wParam, lParam) ? TRUE_ : FALSE_;
    Window* w = window::FindOrFailLocked(s, handle);
    if (!w) return FALSE_;
    auto q = window::QueueOfLocked(s, w->threadId);
    if (!q) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE_;
    }
    return PostLocked(s, *q, handle, message, wParam, lParam) ? TRUE_ : FALSE_;
  });
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    {
      // This inner block ends the lock before the fallback below, which runs when the thread has
      // no window queue.
      State& s = GetState();
      std::lock_guard g(s.lock);
      if (auto q = window::QueueOfLocked(s, threadId)) {
        return PostLocked(s, *q, nullptr, message, wParam, lParam) ? TRUE_ : FALSE_;
      }
    }
    // A thread of the platform's own that reads no window queue.
    if (platform::PostThreadMessage(threadId, message, wParam, lParam)) return TRUE_;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE_;
  });
}

void PostQuitMessage(int exitCode) {
  window::GuardCall([&] {
    State& s = GetState();
    std::lock_guard g(s.lock);
    auto q = window::CurrentQueueLocked(s);
    // Only a flag and a code are kept, so a second call before the quit is taken replaces the exit
    // code and still yields one WM_QUIT.
    q->quit = true;
    q->quitCode = exitCode;
    Changed(*q);
  });
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!msg) return FALSE_;
    State& s = GetState();
    window::StateLock lk(s.lock);
    auto q = window::CurrentQueueLocked(s);
    return PeekLocked(lk, s, *q, msg, window, first, last, remove) ? TRUE_ : FALSE_;
  });
}

BOOL GetMessageA(MSG* msg, HWND window, UINT first, UINT last) {
  return window::GuardCall<BOOL>(-1, [&]() -> BOOL {
    if (!msg) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    State& s = GetState();
    window::StateLock lk(s.lock);
    // An unknown window fails at once; waiting on it could go on for ever. The check is made once,
    // before the first look.
    if (window && window != kThreadMessagesOnly && !window::FindOrFailLocked(s, window)) return -1;
    auto q = window::CurrentQueueLocked(s);
    for (;;) {
      // The time is read before the look, not after. If the look tested timers at 1000, one fell
      // due at 1003 and the time were read at 1005, the wait would treat that timer as already
      // seen and sleep past it.
      const uint64_t look = GetClock().NowMs();
      if (PeekLocked(lk, s, *q, msg, window, first, last, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE_ : TRUE_;
      WaitLocked(lk, s, *q, kInfinite, look);
    }
  });
}

// Returns true once a message is there and leaves it in the queue. A negative time waits without
// limit, and 0 looks once. Sends are handled on the way but do not count as a message.
bool WaitForQueue(int64_t ms) {
  return window::GuardCall<bool>(false, [&]() -> bool {
    State& s = GetState();
    window::StateLock lk(s.lock);
    auto q = window::CurrentQueueLocked(s);
    const uint64_t start = GetClock().NowMs();
    for (;;) {
      MSG m;
      const uint64_t look = GetClock().NowMs();
      if (PeekLocked(lk, s, *q, &m, nullptr, 0, 0, PM_NOREMOVE)) return true;
      int64_t left = kInfinite;
      if (ms >= 0) {
        const uint64_t elapsed = GetClock().NowMs() - start;
        if (elapsed >= uint64_t(ms)) return false;
        // The time left is worked out again on each round: of 100 ms with 30 gone, 70 remain.
        // Wake-ups that bring no message therefore do not extend the total.
        left = ms - int64_t(elapsed);
      }
      WaitLocked(lk, s, *q, left, look);
    }
  });
}

BOOL WaitMessage() { return WaitForQueue(kInfinite) ? TRUE_ : FALSE_; }

LRESULT DispatchMessageA(const MSG* msg) {
  return window::GuardCall<LRESULT>(0, [&]() -> LRESULT {
    if (!msg) return 0;
    State& s = GetState();
    if (msg->message == WM_TIMER && msg->lParam) {
      // Only a timer procedure this thread set is called: a posted WM_TIMER cannot name code to run.
      TIMERPROC proc = nullptr;
      {
        std::lock_guard g(s.lock);
        auto q = window::CurrentQueueLocked(s);
        for (const auto& t : q->timers) {
          if (t.window == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam)
            proc = t.proc;
        }
      }
      // The lock is already released, as the procedure may set or kill timers. If the timer was
      // killed after its message was taken, nothing matches and the message goes to the window
      // procedure, or nowhere when it has no window.
      if (proc) {
        proc(msg->hwnd, WM_TIMER, msg->wParam, Tick());
        return 0;
      }
    }
    if (!msg->hwnd) return 0;
    if (msg->message == WM_PAINT) {
      std::lock_guard g(s.lock);
      // Cleared before the send so that the check afterwards tells whether this very dispatch
      // began painting.
      if (Window* w = window::FindLocked(s, msg->hwnd)) w->beganPaint = false;
    }
    const LRESULT result = SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
      // A procedure that never began painting would get WM_PAINT for ever.
      bool began = true;
      {
        std::lock_guard g(s.lock);
        // If the window was destroyed during its own paint, began stays true and nothing is
        // validated.
        if (Window* w = window::FindLocked(s, msg->hwnd)) began = w->beganPaint;
      }
      if (!began) ValidateRect(msg->hwnd, nullptr);
    }
    return result;
  });
}

BOOL InSendMessage() {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    return window::CurrentQueueLocked(s)->handling.empty() ? FALSE_ : TRUE_;
  });
}

BOOL ReplyMessage(LRESULT result) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    auto q = window::CurrentQueueLocked(s);
    if (q->handling.empty()) return FALSE_;
    // The innermost send is the one being answered. Setting done releases the sender while the
    // procedure goes on running, and a second reply to the same send returns FALSE. The raw
    // pointer holds because HandleSendsLocked keeps the record alive until the procedure returns.
    SentMessage* sent = q->handling.back();
    if (sent->done) return FALSE_;
    sent->result = result;
    sent->done = true;
    if (sent->sender) window::WakeQueue(*sent->sender);
    return TRUE_;
  });
}

// PeekLocked updates this time only when it removes an entry of the posted list; quit, paint,
// hover and timer messages leave it as it was.
DWORD GetMessageTime() {
  return window::GuardCall<DWORD>(0, [&]() -> DWORD {
    State& s = GetState();
    std::lock_guard g(s.lock);
    return window::CurrentQueueLocked(s)->messageTime;
  });
}

LPARAM GetMessageExtraInfo() { return 0; }

DWORD GetQueueStatus(UINT) {
  return window::GuardCall<DWORD>(0, [&]() -> DWORD {
    State& s = GetState();
    std::lock_guard g(s.lock);
    auto q = window::CurrentQueueLocked(s);
    DWORD status = 0;
    if (!q->posted.empty()) status |= 0x0008;                               // QS_POSTMESSAGE
    if (!q->sends.empty()) status |= 0x0040;                                // QS_SENDMESSAGE
    if (FindPaintWindowLocked(s, *q, nullptr)) status |= 0x0020;            // QS_PAINT
    if (DueTimerLocked(*q, nullptr, GetClock().NowMs())) status |= 0x0010;  // QS_TIMER
    // Both halves carry the same bits: a posted message and a due timer give 0x0018, returned as
    // 0x00180018.
    return status | (status << 16);
  });
}

UINT RegisterWindowMessageA(const char* name) {
  return window::GuardCall<UINT>(0, [&]() -> UINT {
    if (!name || !*name) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    State& s = GetState();
    std::lock_guard g(s.lock);
    return window::AtomForNameLocked(s, name);
  });
}

BOOL MessageBeep(UINT type) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    Trace("MessageBeep " + std::to_string(type));
    Backend().Beep();
    return TRUE_;
  });
}

BOOL FlashWindow(HWND handle, BOOL) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    const Window* w = window::FindOrFailLocked(s, handle);
    return w && w->frameActive ? TRUE_ : FALSE_;
  });
}

UINT_PTR SetTimer(HWND handle, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  return window::GuardCall<UINT_PTR>(0, [&]() -> UINT_PTR {
    State& s = GetState();
    std::lock_guard g(s.lock);
    auto q = window::CurrentQueueLocked(s);
    if (handle) {
      Window* w = window::FindOrFailLocked(s, handle);
      if (!w) return 0;
      // Timers live in the queue of the calling thread, so only the thread that owns the window
      // may set one for it.
      if (w->threadId != q->threadId) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
      }
    } else {
      // A thread timer gets an id of its own, unless it renews one.
      bool renew = false;
      // An id given without a window is kept only if this thread already has a thread timer under
      // it. Otherwise the caller must use the returned id, which comes from the shared counter.
      for (const auto& t : q->timers) renew = renew || (!t.window && t.id == id && id != 0);
      if (!renew) id = ++s.nextTimerId;
    }
    // A period of 0 or 1 becomes 10. Without a floor, a zero-length timer would be due again at
    // every look and the thread would never sleep.
    const UINT elapse = std::max(elapseMs, kMinimumTimerMs);
    const uint64_t due = GetClock().NowMs() + elapse;
    for (auto& t : q->timers) {
      // Window and id together name a timer. Setting it again replaces its procedure and period
      // and restarts the count from now, so no pair is listed twice.
      if (t.window == handle && t.id == id) {
        t.elapse = elapse;
        t.proc = proc;
        t.due = due;
        Changed(*q);
        return handle ? (id ? id : 1) : id;
      }
    }
    q->timers.push_back(window::Timer{.window = handle, .id = id, .elapse = elapse, .proc = proc, .due = due});
    Changed(*q);
    // Zero means failure to the caller, so a window timer set under id 0 is reported as 1.
    return handle ? (id ? id : 1) : id;
  });
}

BOOL KillTimer(HWND handle, UINT_PTR id) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    State& s = GetState();
    std::lock_guard g(s.lock);
    auto q = window::CurrentQueueLocked(s);
    // Due timers are not stored as messages, so removing the entry also ends a tick that is due
    // but not yet taken. No wake is needed, since the queue belongs to the calling thread.
    const auto removed =
        std::erase_if(q->timers, [&](const window::Timer& t) { return t.window == handle && t.id == id; });
    if (!removed) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE_;
    }
    return TRUE_;
  });
}

}  // namespace platform::ui
