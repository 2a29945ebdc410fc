#pragma once
// What the dialog tests share: headless windows on virtual time, the trace lines collected, the
// scripts reset, and templates written as a resource script would.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/time/Clock.h"
#include "platform/ui/Backend.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Script.h"
#include "platform/ui/UiHooks.h"
#include "platform/ui/Window.h"

namespace dlgtest {

using namespace platform;
using namespace platform::ui;

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHeadless();
    ResetUiHooks();
    ResetDialogScripts();
    ResetColorDialogScript();
    SetTraceSink([this](std::string_view line) {
      std::lock_guard g(m_TraceLock);
      m_Trace.emplace_back(line);
    });
  }
  void TearDown() override {
    ResetDialogScripts();
    ResetColorDialogScript();
    ResetUiHooks();
  }

  std::vector<std::string> Trace() {
    std::lock_guard g(m_TraceLock);
    return m_Trace;
  }
  bool Traced(const std::string& line) {
    for (const auto& l : Trace()) {
      if (l == line) return true;
    }
    return false;
  }

  VirtualClock m_Clock;
  ScopedClock m_UseClock{m_Clock};

 private:
  std::mutex m_TraceLock;
  std::vector<std::string> m_Trace;
};

// A control as a resource script line gives it: class, text, id, x, y, cx, cy (dialog units), style.
inline DialogItem Control(const char* cls, const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
  DialogItem item;
  item.className = cls;
  item.text = text;
  item.id = id;
  item.rect = {x, y, x + cx, y + cy};
  item.style = style | WS_CHILD | WS_VISIBLE;
  return item;
}

inline DialogTemplate Dialog(const char* caption, int cx, int cy, std::vector<DialogItem> items) {
  DialogTemplate d;
  d.caption = caption;
  d.style = DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  d.rect = {0, 0, cx, cy};
  d.items = std::move(items);
  return d;
}

}  // namespace dlgtest
