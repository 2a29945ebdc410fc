// Message filters: the calling thread's hooks, newest first.

#include "platform/ui/MsgFilter.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/ui/Window.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

// Keeps a list of message filter hooks for each thread and offers messages to them. CallMsgFilterA
// runs the calling thread's hooks from newest to oldest until one returns non-zero. The list is
// thread-local and needs no lock; only the id counter is shared.
struct Hook {
  uintptr_t id;
  HOOKPROC proc;
};

thread_local std::vector<Hook> t_Hooks;
std::atomic<uintptr_t> g_NextHook{0};

}  // namespace

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  return window::GuardCall<HHOOK>(nullptr, [&]() -> HHOOK {
    // Only a hook on the calling thread can be set; thread id 0 is taken to mean that thread too.
    if (idHook != WH_MSGFILTER || proc == nullptr || (threadId != 0 && threadId != GetCurrentThreadId())) {
      SetLastError(DWORD(ERROR_INVALID_PARAMETER));
      return nullptr;
    }
    // Counting starts at 1, so a valid handle is never null.
    const uintptr_t id = ++g_NextHook;
    t_Hooks.push_back({id, proc});
    return reinterpret_cast<HHOOK>(id);
  });
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    const auto it = std::find_if(t_Hooks.begin(), t_Hooks.end(),
                                 [&](const Hook& h) { return h.id == reinterpret_cast<uintptr_t>(hook); });
    if (it == t_Hooks.end()) {
      SetLastError(DWORD(ERROR_INVALID_HANDLE));
      return FALSE_;
    }
    t_Hooks.erase(it);
    return TRUE_;
  });
}

// Nothing to pass on here: the loop in CallMsgFilterA moves to the older hook when one returns 0.
LRESULT CallNextHookEx(HHOOK, int, WPARAM, LPARAM) { return 0; }

BOOL CallMsgFilterA(MSG* msg, int code) {
  if (msg == nullptr || t_Hooks.empty()) return FALSE_;
  // A hook may unhook itself (or install another) while it runs.
  const std::vector<Hook> hooks = t_Hooks;
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
    if (it->proc(code, 0, reinterpret_cast<LPARAM>(msg)) != 0) return TRUE_;
  }
  return FALSE_;
}

}  // namespace platform::ui
