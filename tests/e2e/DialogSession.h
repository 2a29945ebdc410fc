#pragma once
// A driver session whose dialogs run headless by script. Message boxes are recorded by caption and
// answered as the backend would; every dialog script, the box script and any held key are put back
// after the test.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Backend.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ComboBox.h"
#include "tests/e2e/DriverSession.h"

namespace e2e {

class DialogSession : public DriverSession {
 protected:
  void SetUp() override {
    platform::ui::SetHeadless();
    platform::ui::ResetDialogScripts();
    DriverSession::SetUp();
    platform::ui::SetMessageBoxScript([this](const platform::ui::MessageBoxCall& call) -> std::optional<int> {
      m_Boxes.push_back(call.caption);
      return std::nullopt;
    });
  }
  void TearDown() override {
    platform::ui::ResetMessageBoxScript();
    platform::ui::ResetDialogScripts();
    platform::ui::ReleaseAllKeys();
    DriverSession::TearDown();
  }
  // The windows this thread owns: a dialog that closed leaves none behind.
  static size_t ThreadWindows() {
    using namespace platform;
    using namespace platform::ui;
    size_t count = 0;
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId()) ++*reinterpret_cast<size_t*>(p);
          return TRUE_;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
  }
  // A combo box's items, in order.
  static std::vector<std::string> ComboBoxItems(platform::ui::HWND combo) {
    using namespace platform;
    using namespace platform::ui;
    std::vector<std::string> items;
    const LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char item[256] = {};
      SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item));
      items.emplace_back(item);
    }
    return items;
  }
  std::vector<std::string> m_Boxes;  // the caption of every message box shown
};

}  // namespace e2e
