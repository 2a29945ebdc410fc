/*
 * Drives list controls with synthetic input and keeps what they tell their parent. The fixture
 * registers a window class whose procedure copies the messages of interest into one process-wide
 * log, creates a parent for each test and makes controls as its children, so their notifications
 * land in the log in order of arrival. A test sets the log's answer fields, acts through the click
 * and key helpers, which pump the queue, and reads the events. SetUp replaces the log, so answers
 * must be set after it, and a test clears the events itself to isolate a later step.
 */
#pragma once
// A headless parent window that records what the list controls tell it (WM_COMMAND, WM_NOTIFY,
// owner-draw), answers WM_MEASUREITEM and can veto one notification code; input through Input.h in
// virtual time, so clicks far apart are never taken for a double click.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/time/Clock.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/CommonNotify.h"
#include "platform/ui/controls/ListView.h"
#include "platform/ui/gdi/Gdi.h"

namespace listtest {

using namespace platform;
using namespace platform::ui;

// Flat record for all message kinds; only the fields TestParentProc fills for that message mean
// anything. Structures are copied by value because lParam points at the sender's data, which need
// not outlive the send.
struct Event {
  UINT message = 0;
  UINT code = 0;  // WM_COMMAND: HIWORD(wParam); WM_NOTIFY: NMHDR code
  int id = 0;
  HWND from = nullptr;
  NMLISTVIEW item;        // WM_NOTIFY of a list view (NMITEMACTIVATE starts alike)
  UINT keyFlags = 0;      // NMITEMACTIVATE
  DRAWITEMSTRUCT draw;    // WM_DRAWITEM
  MEASUREITEMSTRUCT measure;  // WM_MEASUREITEM (as answered)
  DELETEITEMSTRUCT deleted;   // WM_DELETEITEM
};

struct ParentLog {
  std::vector<Event> events;
  UINT vetoCode = 0;           // WM_NOTIFY code answered with 1
  UINT destroyOn = 0;          // WM_COMMAND or WM_NOTIFY code on which the parent destroys the sender
  int measureHeight = 0;       // WM_MEASUREITEM answer (0: leave as asked)
  bool recordPaint = true;
  std::vector<UINT> Codes(UINT message) const {
    std::vector<UINT> out;
    for (const Event& e : events) {
      if (e.message == message) out.push_back(e.code);
    }
    return out;
  }
  std::vector<Event> Of(UINT message) const {
    std::vector<Event> out;
    for (const Event& e : events) {
      if (e.message == message) out.push_back(e);
    }
    return out;
  }
};

// A static local of an inline function is a single object across all sources that include this
// header, so the window procedure and the tests share it.
inline ParentLog& Log() {
  static ParentLog log;
  return log;
}

inline LRESULT TestParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ParentLog& log = Log();
  Event e;
  e.message = message;
  switch (message) {
    case WM_COMMAND:
      e.code = HIWORD(wParam);
      e.id = LOWORD(wParam);
      e.from = reinterpret_cast<HWND>(lParam);
      log.events.push_back(e);
      // The sender is still inside its own send here; the event is logged first, so the record of
      // it survives.
      if (log.destroyOn != 0 && e.code == log.destroyOn) DestroyWindow(e.from);
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      e.code = header->code;
      e.id = int(header->idFrom);
      e.from = header->hwndFrom;
      const UINT code = header->code;
      char className[32] = {};
      GetClassNameA(header->hwndFrom, className, sizeof(className));
      // The NMHDR alone does not tell how much data follows it. Other controls send some of the
      // same NM_ codes with a smaller structure, so the wider copies below are made only for a
      // list view.
      const bool fromListView = std::string(className) == WC_LISTVIEWA;
      const bool itemRecord =
          fromListView && (code == LVN_ITEMCHANGING || code == LVN_ITEMCHANGED || code == LVN_INSERTITEM ||
                           code == LVN_DELETEITEM || code == LVN_COLUMNCLICK || code == NM_CLICK || code == NM_DBLCLK ||
                           code == NM_RCLICK || code == LVN_ITEMACTIVATE);
      if (itemRecord) e.item = *reinterpret_cast<const NMLISTVIEW*>(lParam);
      if (fromListView && (code == NM_CLICK || code == NM_DBLCLK || code == NM_RCLICK)) {
        e.keyFlags = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->uKeyFlags;
      }
      log.events.push_back(e);
      if (log.destroyOn != 0 && code == log.destroyOn) DestroyWindow(e.from);
      return code == log.vetoCode ? 1 : 0;
    }
    case WM_DRAWITEM:
      e.draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      e.id = int(wParam);
      if (log.recordPaint) log.events.push_back(e);
      return TRUE_;
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (log.measureHeight > 0) mi->itemHeight = UINT(log.measureHeight);
      // Comes last and so wins: with measureHeight 22, a list box item whose data is 30 gets 30,
      // and one whose data is 0 keeps 22.
      if (mi->CtlType == ODT_LISTBOX && mi->itemData != 0) mi->itemHeight = UINT(mi->itemData);
      e.measure = *mi;
      log.events.push_back(e);
      return TRUE_;
    }
    case WM_DELETEITEM:
      e.deleted = *reinterpret_cast<const DELETEITEMSTRUCT*>(lParam);
      log.events.push_back(e);
      return TRUE_;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

class ListControlFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHeadless();
    static const bool registered = [] {
      WNDCLASSEXA wc;
      wc.lpfnWndProc = &TestParentProc;
      wc.lpszClassName = "ListTestParent";
      wc.hbrBackground = reinterpret_cast<HBRUSH>(intptr_t(COLOR_BTNFACE + 1));
      return RegisterClassExA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    Log() = ParentLog{};
    m_Parent = CreateWindowExA(0, "ListTestParent", "Lists", WS_POPUP | WS_VISIBLE, 100, 100, 600, 400, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(m_Parent, nullptr);
    Pump();
  }
  void TearDown() override {
    ReleaseAllKeys();
    // m_Parent is still null when SetUp failed early, and a test may have destroyed the window
    // itself; IsWindow covers both. The child controls go with their parent.
    if (IsWindow(m_Parent)) DestroyWindow(m_Parent);
    Pump();
  }

  // For a child window the menu argument carries the control id, which comes back in WM_COMMAND
  // and in idFrom.
  HWND Make(const char* className, DWORD style, int x, int y, int w, int h, int id = 100, DWORD exStyle = 0) {
    HWND w_ = CreateWindowExA(exStyle, className, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_Parent,
                              reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
    Pump();
    return w_;
  }

  static void Pump() {
    MSG msg;
    // The bound ends the loop even if a window keeps causing messages for itself.
    for (int guard = 0; guard < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  // A click at a point of a window's client area; time moves on first, so clicks never pair up.
  void Click(HWND window, int x, int y, std::initializer_list<int> keys = {}, MouseButton button = MouseButton::Left) {
    m_Clock.Advance(1000);
    for (int k : keys) InputKey(k, true);
    Pump();
    POINT p = {x, y};
    ClientToScreen(window, &p);
    InputMouseMove(p);
    InputMouseButton(p, button, true);
    Pump();
    InputMouseButton(p, button, false);
    Pump();
    for (int k : keys) InputKey(k, false);
    Pump();
  }
  void ClickScreen(POINT p) {
    m_Clock.Advance(1000);
    InputMouseMove(p);
    InputMouseButton(p, MouseButton::Left, true);
    Pump();
    InputMouseButton(p, MouseButton::Left, false);
    Pump();
  }
  // Time moves only before the first press, so both presses share one virtual time and one point
  // and pair up.
  void DoubleClick(HWND window, int x, int y) {
    m_Clock.Advance(1000);
    POINT p = {x, y};
    ClientToScreen(window, &p);
    for (int i = 0; i < 2; ++i) {
      InputMouseButton(p, MouseButton::Left, true);
      Pump();
      InputMouseButton(p, MouseButton::Left, false);
      Pump();
    }
  }
  // The keys go to the window with the focus, so click or call SetFocus first.
  void Key(int vk, std::initializer_list<int> held = {}) {
    for (int k : held) InputKey(k, true);
    InputKey(vk, true);
    InputKey(vk, false);
    for (int k : held) InputKey(k, false);
    Pump();
  }
  static COLORREF PixelAt(HWND window, int x, int y) {
    UpdateWindow(window);
    HDC dc = GetDC(window);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
  }

  VirtualClock m_Clock;
  ScopedClock m_Scoped{m_Clock};
  HWND m_Parent = nullptr;
};

}  // namespace listtest
