#pragma once
// What the window system's tests share: a class whose procedure logs the messages it gets, and a
// pump that handles what is queued.

#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Window.h"

namespace uitest {

using namespace platform;
using namespace platform::ui;

struct LoggedMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// The messages logging windows got, in order, from every thread.
class MessageLog {
 public:
  static MessageLog& Get() {
    static MessageLog log;
    return log;
  }
  void Add(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    std::lock_guard g(m_Lock);
    m_Entries.push_back({w, m, wp, lp});
  }
  void Clear() {
    std::lock_guard g(m_Lock);
    m_Entries.clear();
  }
  std::vector<LoggedMessage> Entries() {
    std::lock_guard g(m_Lock);
    return m_Entries;
  }
  // The messages of the given kinds, in order, as (window, message) pairs.
  std::vector<std::pair<HWND, UINT>> Only(std::initializer_list<UINT> kinds) {
    std::vector<std::pair<HWND, UINT>> out;
    for (const auto& e : Entries()) {
      for (const UINT k : kinds) {
        if (e.message == k) out.emplace_back(e.window, e.message);
      }
    }
    return out;
  }
  std::vector<LoggedMessage> Of(UINT kind) {
    std::vector<LoggedMessage> out;
    for (const auto& e : Entries()) {
      if (e.message == kind) out.push_back(e);
    }
    return out;
  }

 private:
  std::mutex m_Lock;
  std::vector<LoggedMessage> m_Entries;
};

inline LRESULT LoggingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  MessageLog::Get().Add(w, m, wp, lp);
  return DefWindowProcA(w, m, wp, lp);
}

// "UiTestLog": a class whose windows log every message and leave it to DefWindowProc.
inline const char* LoggingClass() {
  static const char* name = [] {
    WNDCLASSEXA wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = "UiTestLog";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(15 + 1));  // COLOR_3DFACE
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    RegisterClassExA(&wc);
    return "UiTestLog";
  }();
  return name;
}

inline HWND TopLevel(int x = 100, int y = 100, int width = 300, int height = 200,
                     DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, const char* title = "Test") {
  return CreateWindowExA(0, LoggingClass(), title, style, x, y, width, height, nullptr, nullptr, nullptr, nullptr);
}

inline HWND Child(HWND parent, int id, int x, int y, int width, int height, DWORD style = WS_VISIBLE) {
  return CreateWindowExA(0, LoggingClass(), "", WS_CHILD | style, x, y, width, height, parent,
                         reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
}

// Handles everything queued for this thread (paint and due timers included), without waiting.
inline int Pump() {
  MSG msg;
  int n = 0;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    ++n;
  }
  return n;
}

}  // namespace uitest
