// The one input path. Input updates the key state at once and queues raw input to the thread that
// owns the window concerned; that thread gives it its window when it takes it from its queue (hit
// testing, capture, activation on click, the cursor, double clicks, keys to the focus), as
// hardware input is routed on Windows, so type-ahead follows focus changes made meanwhile.

#include "platform/ui/Input.h"

#include <bitset>
#include <cstdlib>
#include <mutex>

#include "platform/time/Clock.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

using window::GetState;
using window::InputKind;
using window::QueuedMessage;
using window::State;
using window::ThreadQueue;
using window::Window;

// The key state as input left it, to tell keys pressed by input from keys a test pressed directly.
std::mutex g_keysLock;
// Indexed by virtual-key code and guarded by g_keysLock. The shared state set through Press is
// separate; GetKeyState compares the two.
std::bitset<256> g_inputKeys;

// Changes the key and copies the whole set under one lock, so the snapshot queued with an input
// shows the keys just after that input. A left or right modifier also sets its general code:
// releasing VK_LSHIFT while VK_RSHIFT is held clears VK_SHIFT, which is why ShiftIn and its
// siblings test all three bits.
std::bitset<256> SetInputKey(int vk, bool down) {
  std::lock_guard g(g_keysLock);
  auto set = [&](int key) {
    // The bitset's operator[] does no range check, so codes outside 1 to 255 are ignored here.
    if (key > 0 && key < 256) g_inputKeys[size_t(key)] = down;
  };
  set(vk);
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL);
  if (vk == VK_LMENU || vk == VK_RMENU) set(VK_MENU);
  return g_inputKeys;
}

std::bitset<256> InputKeys() {
  std::lock_guard g(g_keysLock);
  return g_inputKeys;
}

void Press(int vk, bool down) {
  if (down) {
    PressKey(vk);
  } else {
    ReleaseKey(vk);
  }
}

bool ShiftIn(const std::bitset<256>& keys) { return keys[VK_SHIFT] || keys[VK_LSHIFT] || keys[VK_RSHIFT]; }
bool ControlIn(const std::bitset<256>& keys) { return keys[VK_CONTROL] || keys[VK_LCONTROL] || keys[VK_RCONTROL]; }
bool AltIn(const std::bitset<256>& keys) { return keys[VK_MENU] || keys[VK_LMENU] || keys[VK_RMENU]; }

// Builds the MK_ flags from the snapshot the input carries, not from the keys held now, so a
// message taken late still reports the buttons and modifiers of its own moment.
WPARAM MouseKeys(const std::bitset<256>& keys) {
  WPARAM flags = 0;
  if (keys[VK_LBUTTON]) flags |= MK_LBUTTON;
  if (keys[VK_RBUTTON]) flags |= MK_RBUTTON;
  if (keys[VK_MBUTTON]) flags |= MK_MBUTTON;
  if (ShiftIn(keys)) flags |= MK_SHIFT;
  if (ControlIn(keys)) flags |= MK_CONTROL;
  return flags;
}

// The queue of the thread input at a point goes to: the foreground thread while it has the
// capture, else the owner of the window under the point.
std::shared_ptr<ThreadQueue> MouseQueueLocked(State& s, POINT point) {
  // Capture in the foreground thread wins over whatever lies under the point, so a drag keeps
  // reaching that thread after the cursor leaves its windows.
  if (Window* f = window::FindLocked(s, s.foreground); f && f->queue && f->queue->capture) return f->queue;
  const HWND under = window::WindowFromPointLocked(s, point, 0);
  Window* w = window::FindLocked(s, under);
  return w ? w->queue : nullptr;
}

// Needs s.lock held. Returns null when no thread can take keys; the callers then drop the input,
// though the key state has already changed.
std::shared_ptr<ThreadQueue> KeyQueueLocked(State& s) {
  if (Window* f = window::FindLocked(s, s.foreground); f && f->queue && f->queue->alive) return f->queue;
  // No foreground window: the first visible top-level window's thread.
  for (const HWND t : s.topLevels) {
    Window* w = window::FindLocked(s, t);
    if (w && !w->messageOnly && (w->style & WS_VISIBLE) && w->queue && w->queue->alive) return w->queue;
  }
  return nullptr;
}

// The cursor position is stored before a queue is looked for, so it moves even where no window
// lies under the point. The message goes out with a null hwnd; CookMouse fills in the window when
// the owning thread takes it.
void PostMouse(POINT point, UINT message, WPARAM data, const std::bitset<256>& keys) {
  State& s = GetState();
  std::lock_guard g(s.lock);
  s.cursorPos = point;
  auto q = MouseQueueLocked(s, point);
  if (!q) return;
  QueuedMessage m;
  m.msg = MSG{.hwnd = nullptr, .message = message, .wParam = data, .lParam = 0, .time = 0, .pt = point};
  m.input = InputKind::Mouse;
  m.screen = point;
  m.keys = keys;
  window::PostInputLocked(s, *q, std::move(m));
}

// Leaves m.down unset, which suits the characters of InputText. InputKey builds its own entry
// because CookKey has to know whether the key went down or up.
void PostKeyboard(InputKind kind, UINT message, int vk, WPARAM wParam, const std::bitset<256>& keys) {
  State& s = GetState();
  std::lock_guard g(s.lock);
  auto q = KeyQueueLocked(s);
  if (!q) return;
  QueuedMessage m;
  m.msg = MSG{.hwnd = nullptr, .message = message, .wParam = wParam, .lParam = 0, .time = 0, .pt = s.cursorPos};
  m.input = kind;
  m.vk = vk;
  m.keys = keys;
  window::PostInputLocked(s, *q, std::move(m));
}

// The character a key types with the shift state given, US layout; 0 for none.
unsigned KeyCharacter(int vk, bool shift, bool control) {
  if (vk >= 'A' && vk <= 'Z') {
    // Control turns letters into control codes whatever Shift says: 'C' gives 'C' - 'A' + 1 = 3.
    if (control) return unsigned(vk - 'A' + 1);
    return shift ? unsigned(vk) : unsigned(vk - 'A' + 'a');
  }
  // Control with anything but a letter types nothing, Space, Enter and Tab included, so this has
  // to come before the tables below.
  if (control) return 0;
  if (vk >= '0' && vk <= '9') {
    // Indexed by the digit itself, so it starts with Shift+0: Shift+2 reads index 2, '@'.
    static constexpr char kShifted[] = ")!@#$%^&*(";
    return shift ? unsigned(kShifted[vk - '0']) : unsigned(vk);
  }
  if (vk >= 0x60 && vk <= 0x69) return unsigned('0' + vk - 0x60);  // the keypad's digits
  struct Oem {
    int vk;
    char plain;
    char shifted;
  };
  static constexpr Oem kOem[] = {
      {0xBA, ';', ':'}, {0xBB, '=', '+'}, {0xBC, ',', '<'},  {0xBD, '-', '_'}, {0xBE, '.', '>'},  {0xBF, '/', '?'},
      {0xC0, '`', '~'}, {0xDB, '[', '{'}, {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'},
  };
  for (const auto& o : kOem) {
    if (o.vk == vk) return unsigned(shift ? o.shifted : o.plain);
  }
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 0x1B;
    case VK_BACK: return 0x08;
    default: return 0;
  }
}

bool IsButtonDown(UINT m) { return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN; }

// Mouse input to its window and final message. False to drop it.
bool CookMouse(window::StateLock& lk, State& s, ThreadQueue& q, QueuedMessage& m) {
  const POINT point = m.screen;
  const UINT raw = m.msg.message;
  // With a capture the hit test is skipped and hit stays HTCLIENT, so the captured window gets
  // client messages even for points outside it.
  HWND target = q.capture;
  int hit = HTCLIENT;
  // The wheel follows the focus, or failing that the active window, not the cursor. It keeps
  // screen coordinates and returns before any activation, cursor or click handling.
  if (raw == WM_MOUSEWHEEL) {
    target = q.focus ? q.focus : q.active;
    if (!target) return false;
    m.msg.hwnd = target;
    // The cast cuts the delta back to a signed 16-bit value for the high word: -120 becomes
    // 0xFF88. The low word holds the key flags.
    m.msg.wParam = MAKEWPARAM(WORD(MouseKeys(m.keys)), WORD(int16_t(m.msg.wParam)));
    m.msg.lParam = MAKELPARAM(WORD(point.x), WORD(point.y));
    return true;
  }
  if (!target) {
    // The hit test runs without the lock, so the window it names is looked up afresh afterwards.
    // It may have gone, or belong to another thread than the queue's; either way the input is
    // dropped.
    lk.unlock();
    const window::HitTarget at = window::HitTestAtPoint(point);
    lk.lock();
    target = at.window;
    hit = at.hit;
    const Window* under = window::FindLocked(s, target);
    if (!under || under->threadId != q.threadId) return false;
  }
  Window* w = window::FindLocked(s, target);
  if (!w) return false;
  const HWND top = window::RootLocked(s, target);
  bool disabled = false;
  // A window counts as disabled when it or any ancestor has WS_DISABLED, so a child of a disabled
  // dialog takes no clicks.
  for (const Window* a = w; a; a = a->parent ? window::FindLocked(s, a->parent) : nullptr) {
    disabled = disabled || (a->style & WS_DISABLED);
  }
  // A disabled window still gets WM_SETCURSOR, with HTERROR as the hit code; the mouse message
  // itself is dropped further down.
  if (disabled) hit = HTERROR;
  bool eat = false;
  const bool captured = q.capture != nullptr;
  // The sends below run window procedures, which may call functions that take this lock. What was
  // read so far is kept in locals, and w must not be used again until it is looked up anew.
  lk.unlock();
  if (IsButtonDown(raw) && !captured && !disabled && top != GetActiveWindow()) {
    const LRESULT ma =
        SendMessageA(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(WORD(hit), WORD(raw)));
    // An answer of 0 counts as MA_ACTIVATE, so a procedure that returns 0 for messages it doesn't
    // know is still activated by a click.
    if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) window::ActivateFromInput(top, true);
    // Eating is separate from activating: MA_ACTIVATEANDEAT activates the window and drops the
    // click, MA_NOACTIVATEANDEAT just drops it.
    eat = ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT;
  }
  // The WM_MOUSEACTIVATE handler may have destroyed the target, hence the second check. During
  // capture the cursor is left as it is.
  if (!captured && IsWindow(target)) {
    SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(WORD(hit), WORD(raw)));
  }
  lk.lock();
  // The old pointer may dangle after the unlocked stretch. A press that was eaten, or one on a
  // disabled window, ends here, before it can count towards a double click.
  w = window::FindLocked(s, target);
  if (!w || eat || disabled) return false;
  // Leaving a window that asked to be told.
  if (q.mouseWindow != target) {
    if (Window* old = window::FindLocked(s, q.mouseWindow); old && (old->trackFlags & TME_LEAVE)) {
      // Cleared before posting, so one request yields one WM_MOUSELEAVE; the program has to ask
      // again for the next.
      old->trackFlags &= ~DWORD(TME_LEAVE);
      QueuedMessage leave;
      leave.msg = MSG{.hwnd = old->handle, .message = WM_MOUSELEAVE, .wParam = 0, .lParam = 0, .time = 0, .pt = point};
      window::PostInputLocked(s, q, std::move(leave));
    }
    q.mouseWindow = target;
  }
  // Hover counts from the mouse's last move over the window.
  if (raw == WM_MOUSEMOVE && (w->trackFlags & TME_HOVER)) w->hoverDue = GetClock().NowMs() + w->hoverTime;
  UINT message = raw;
  LPARAM lParam;
  WPARAM wParam;
  if (hit == HTCLIENT) {
    // With the client origin at (100, 50), a screen point (130, 70) becomes (30, 20). Under
    // capture the difference can be negative and is stored as its low 16 bits, so readers must
    // sign-extend it.
    const POINT origin = window::ClientOriginOnScreenLocked(s, *w);
    lParam = MAKELPARAM(WORD(point.x - origin.x), WORD(point.y - origin.y));
    wParam = MouseKeys(m.keys);
  } else {
    // The non-client messages run in the same order as the client ones, so an offset converts
    // them: WM_LBUTTONDOWN, 0x201 - 0x200 + 0xA0, gives 0xA1, WM_NCLBUTTONDOWN. These carry screen
    // coordinates, and the hit code in place of the key flags.
    message = raw - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    lParam = MAKELPARAM(WORD(point.x), WORD(point.y));
    wParam = WPARAM(hit);
  }
  if (IsButtonDown(raw)) {
    const uint64_t now = GetClock().NowMs();
    const auto& last = q.lastClick;
    // Client clicks double only for classes with CS_DBLCLKS; outside the client area no class
    // style is needed.
    const bool doubleClickable = hit != HTCLIENT || (w->cls->style & CS_DBLCLKS);
    // The second press must match the first in window, button and hit code, and lie within half
    // the metric on each side: with a width of 4, at most 2 pixels left or right. The raw message
    // is compared, since the final one may have been turned into its non-client form.
    const bool isDouble = last.valid && last.window == target && last.message == raw && last.hit == hit &&
                          now - last.time <= GetDoubleClickTime() &&
                          std::abs(point.x - last.screen.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                          std::abs(point.y - last.screen.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (isDouble && doubleClickable) {
      message += 2;  // ...BUTTONDOWN to ...BUTTONDBLCLK
      // Forgetting the click makes a third quick press start a new pair instead of giving a second
      // double click.
      q.lastClick.valid = false;
    } else {
      q.lastClick =
          window::ClickState{.window = target, .message = raw, .hit = hit, .time = now, .screen = point, .valid = true};
    }
  }
  m.msg.hwnd = target;
  m.msg.message = message;
  m.msg.wParam = wParam;
  m.msg.lParam = lParam;
  return true;
}

bool CookKey(State&, ThreadQueue& q, QueuedMessage& m) {
  HWND target = q.focus;
  // Text goes to the focus alone. Unlike keys, it has no fallback to the active window and is
  // dropped without a focus.
  if (m.input == InputKind::Char) {
    if (!target) return false;
    m.msg.hwnd = target;
    return true;
  }
  // Alt together with Control is treated as an ordinary key combination, not as a system key.
  const bool alt = AltIn(m.keys) && !ControlIn(m.keys);
  UINT message = m.down ? WM_KEYDOWN : WM_KEYUP;
  // Alt itself and F10 (VK_F1 + 9) give system key messages whatever else is held.
  if (alt || m.vk == VK_MENU || m.vk == VK_LMENU || m.vk == VK_RMENU || m.vk == VK_F1 + 9) {
    message = m.down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
  }
  if (!target) {
    // No focus: the active window gets the keys as system keys.
    target = q.active;
    if (!target) return false;
    message = m.down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
  }
  m.msg.hwnd = target;
  m.msg.message = message;
  m.msg.wParam = WPARAM(m.vk);
  // Starts from a repeat count of 1. A release adds bits 30 and 31, held Alt adds bit 29: F4
  // pressed with Alt gives 0x20000001, and its release with Alt still down 0xE0000001.
  LPARAM lParam = 1;
  if (!m.down) lParam |= LPARAM(0xC0000000u);
  if (AltIn(m.keys)) lParam |= LPARAM(0x20000000);
  m.msg.lParam = lParam;
  return true;
}

}  // namespace

namespace window {

// Turns the raw input with this serial into its final message, in place in the queue. True means
// the entry is ready to hand out; false means it was dropped or has vanished. The lock is held on
// entry and on return but may be released in between, so callers must not keep pointers into the
// queue across this call.
bool CookInputLocked(window::StateLock& lk, State& s, ThreadQueue& q, uint64_t serial) {
  auto find = [&]() -> QueuedMessage* {
    for (auto& e : q.posted) {
      if (e.serial == serial) return &e;
    }
    return nullptr;
  };
  QueuedMessage* entry = find();
  if (!entry) return false;
  // Cooking a second time would send WM_MOUSEACTIVATE and WM_SETCURSOR again and could count one
  // press as two.
  if (entry->cooked) return true;
  // Works on a copy, because the queue can change while the lock is released and when CookMouse
  // posts a leave message.
  QueuedMessage m = *entry;
  bool keep = false;
  switch (m.input) {
    case InputKind::Mouse: keep = CookMouse(lk, s, q, m); break;
    case InputKind::Key:
    case InputKind::Char: keep = CookKey(s, q, m); break;
    case InputKind::Activate: {
      const HWND top = m.msg.hwnd;
      lk.unlock();
      // A null window means deactivation and is passed on; a window destroyed since the input was
      // queued is skipped.
      if (!top || IsWindow(top)) ActivateFromInput(top, false);
      lk.lock();
      keep = false;
      break;
    }
    case InputKind::None: keep = true; break;
  }
  entry = find();
  if (!entry) return false;
  if (!keep) {
    // Dropped input still moves this thread's key state on, so GetKeyState doesn't lag behind
    // when, say, a key finds no window to go to.
    q.syncKeys = entry->keys;
    q.syncKnown = true;
    std::erase_if(q.posted, [&](const QueuedMessage& e) { return e.serial == serial; });
    return false;
  }
  // With input reset to None, cooked is what still marks the entry as input; TranslateMessage
  // relies on it to place characters.
  m.cooked = true;
  m.input = InputKind::None;
  *entry = m;
  return true;
}

}  // namespace window

void InputMouseMove(POINT point) { PostMouse(point, WM_MOUSEMOVE, 0, InputKeys()); }

void InputMouseButton(POINT point, MouseButton button, bool down) {
  window::GuardCall([&] {
    const int vk = button == MouseButton::Left ? VK_LBUTTON : button == MouseButton::Right ? VK_RBUTTON : VK_MBUTTON;
    Press(vk, down);
    // Taken after the change, so a button-down message carries its own MK_ flag and a button-up
    // message doesn't.
    const auto keys = SetInputKey(vk, down);
    UINT message = 0;
    switch (button) {
      case MouseButton::Left: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
      case MouseButton::Right: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
      case MouseButton::Middle: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    }
    PostMouse(point, message, 0, keys);
  });
}

void InputMouseWheel(POINT point, int delta) { PostMouse(point, WM_MOUSEWHEEL, WPARAM(delta), InputKeys()); }

void InputKey(int vk, bool down) {
  window::GuardCall([&] {
    if (vk <= 0 || vk >= 256) return;
    Press(vk, down);
    const auto keys = SetInputKey(vk, down);
    State& s = GetState();
    std::lock_guard g(s.lock);
    auto q = KeyQueueLocked(s);
    if (!q) return;
    QueuedMessage m;
    m.msg = MSG{.hwnd = nullptr,
                .message = down ? WM_KEYDOWN : WM_KEYUP,
                .wParam = WPARAM(vk),
                .lParam = 0,
                .time = 0,
                .pt = s.cursorPos};
    m.input = InputKind::Key;
    m.vk = vk;
    // CookKey chooses the final message from this flag and the modifiers, not from the message
    // stored above.
    m.down = down;
    m.keys = keys;
    window::PostInputLocked(s, *q, std::move(m));
  });
}

void InputText(const char* utf8) {
  window::GuardCall([&] {
    if (!utf8) return;
    const auto keys = InputKeys();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
      unsigned cp = *p++;
      // The lead byte gives the number of bytes to follow, and the mask strips its length bits.
      // For C3 A9, extra is 1, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
      int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
      if (extra) cp &= (0x3Fu >> extra);
      // Stops at the first byte that isn't a continuation, so a sequence cut short can't run past
      // the terminating zero.
      for (; extra > 0 && (*p & 0xC0) == 0x80; --extra) cp = (cp << 6) | (*p++ & 0x3F);
      PostKeyboard(InputKind::Char, WM_CHAR, 0, WPARAM(cp), keys);
    }
  });
}

void InputClose(HWND topLevel) {
  window::GuardCall([&] {
    if (!IsWindow(topLevel)) return;
    PostMessageA(topLevel, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
}

void InputActivate(HWND topLevel) {
  window::GuardCall([&] {
    State& s = GetState();
    std::lock_guard g(s.lock);
    Window* w = window::FindLocked(s, topLevel);
    if (!w || !w->queue) return;
    // The foreground changes at once, so keys queued from now on go to this window's thread. The
    // activation itself waits in the queue and takes place before those keys are handed their
    // window.
    s.foreground = window::RootLocked(s, topLevel);
    QueuedMessage m;
    m.msg.hwnd = s.foreground;
    m.input = InputKind::Activate;
    window::PostInputLocked(s, *w->queue, std::move(m));
  });
}

void InputDeactivate() {
  window::GuardCall([&] {
    State& s = GetState();
    std::lock_guard g(s.lock);
    // The thread losing the foreground must be found before the field is cleared, as it is the one
    // that has to handle the deactivation.
    Window* w = window::FindLocked(s, s.foreground);
    if (!w || !w->queue) return;
    s.foreground = nullptr;
    QueuedMessage m;
    m.msg.hwnd = nullptr;
    m.input = InputKind::Activate;
    window::PostInputLocked(s, *w->queue, std::move(m));
  });
}

SHORT GetKeyState(int vk) {
  return window::GuardCall<SHORT>(0, [&]() -> SHORT {
    if (vk <= 0 || vk >= 256) return 0;
    const SHORT async = GetAsyncKeyState(vk);
    const bool asyncDown = async & 0x8000;
    bool inputDown = InputKeys()[size_t(vk)];
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
      const auto keys = InputKeys();
      inputDown = vk == VK_SHIFT ? ShiftIn(keys) : vk == VK_CONTROL ? ControlIn(keys) : AltIn(keys);
    }
    State& s = GetState();
    std::lock_guard g(s.lock);
    auto q = window::CurrentQueueLocked(s);
    // Keys input pressed: as of the input this thread took last. Keys pressed otherwise (a test's
    // ScopedKeys): as they are.
    if (q->syncKnown && asyncDown == inputDown) {
      bool down = q->syncKeys[size_t(vk)];
      if (vk == VK_SHIFT) down = ShiftIn(q->syncKeys);
      if (vk == VK_CONTROL) down = ControlIn(q->syncKeys);
      if (vk == VK_MENU) down = AltIn(q->syncKeys);
      return down ? SHORT(0x8001) : SHORT(0);
    }
    return asyncDown ? SHORT(0x8001) : SHORT(0);
  });
}

BOOL TranslateMessage(const MSG* msg) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE_;
    // GetKeyState takes the state lock itself, so both calls come before the lock below. They see
    // the keys as of the key message just taken, not those held now.
    const bool shift = GetKeyState(VK_SHIFT) & 0x8000;
    const bool control = GetKeyState(VK_CONTROL) & 0x8000;
    const unsigned ch = KeyCharacter(static_cast<int>(msg->wParam), shift, control);
    if (!ch) return FALSE_;
    const UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    State& s = GetState();
    std::lock_guard g(s.lock);
    auto q = window::CurrentQueueLocked(s);
    // The character comes next, before input queued after its key.
    QueuedMessage m;
    m.msg = MSG{.hwnd = msg->hwnd,
                .message = message,
                .wParam = WPARAM(ch),
                .lParam = msg->lParam,
                .time = msg->time,
                .pt = msg->pt};
    m.serial = ++s.serial;
    // Passes over plain posted messages and stops at the first entry that is raw or cooked input.
    // With a posted message and then a key waiting, the character lands between the two.
    auto it = q->posted.begin();
    while (it != q->posted.end() && !(it->input != InputKind::None || it->cooked)) ++it;
    q->posted.insert(it, std::move(m));
    window::PostQueueChangedLocked(*q);
    return TRUE_;
  });
}

}  // namespace platform::ui
