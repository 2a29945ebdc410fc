/*
 * Runs a driver's dialogs from test code, with a script in place of a user. Setup builds a fresh
 * driver, brings its tags to their reset values and takes its resource module. A test adds
 * templates to that module, runs them by name through the driver, and judges the outcome by the
 * returned code, the tags or the recorded boxes. Teardown undoes the setup steps in the opposite
 * order.
 */
#pragma once
// Test dialogs of a model driver's resource module, their framework controls bound to the driver's
// catalogue tags, worked by headless scripts; message boxes are noted, never shown.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKControls.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/SDKTagRegistryC.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "tests/support/TestSysroot.h"
#include "tests/ui/DialogTestSupport.h"

namespace dlgtest {

template <class DriverT>
class DriverDialogFixture : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Dv1HostReset();
    m_Driver = std::make_unique<DriverT>();
    {
      // The busy scope spans the initial values and the reset, and ends before the tags are
      // numbered.
      SDKTagBusyScopeC busy(m_Driver.get());
      for (int32_t k = 0; k < m_Driver->GetTagCount(); ++k) m_Driver->GetTagEntry(k).m_Tag->InitValues();
      m_Driver->ResetAllTags();
    }
    m_Driver->NumberTags();
    m_Module = m_Driver->GetResourceModule();
    SetMessageBoxScript([this](const MessageBoxCall& call) -> std::optional<int> {
      m_Boxes.push_back(call.caption + ": " + call.text);
      return std::nullopt;
    });
  }
  void TearDown() override {
    // The script captures this fixture, so it must not outlive it.
    ResetMessageBoxScript();
    m_Driver.reset();
    Dv1HostReset();
    DialogTest::TearDown();
  }

  // A test dialog of the module: the controls given, then OK and Cancel.
  void AddDialog(const std::string& name, std::vector<DialogItem> items, const char* caption = "Test") {
    items.push_back(Control("BUTTON", "OK", IDOK, 90, 100, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON));
    items.push_back(Control("BUTTON", "Cancel", IDCANCEL, 145, 100, 50, 14, WS_TABSTOP));
    AddDialogTemplate(m_Module, name.c_str(), Dialog(caption, 200, 120, std::move(items)));
  }
  int32_t Run(const std::string& name, uint32_t options, DialogScript script) {
    // The script is filed under the template's name, so it has to be registered before DoDialog
    // opens that name.
    RegisterDialogScript(name, std::move(script));
    return m_Driver->DoDialog(nullptr, name.c_str(), options);
  }
  int32_t Run(const std::string& name, DialogScript script) { return Run(name, 0, std::move(script)); }
  SDKTagBaseC* Tag(const char* name) { return m_Driver->GetTagByName(name); }
  // The id must name a control that has a framework control object bound to it.
  static HWND Inner(HWND dialog, int id) { return SDKControlOf(GetDlgItem(dialog, id))->Inner(); }

  m470test::TestSysroot m_Root;
  std::unique_ptr<DriverT> m_Driver;
  HINSTANCE m_Module = nullptr;
  std::vector<std::string> m_Boxes;
};

}  // namespace dlgtest
