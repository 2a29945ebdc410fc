#pragma once
// The scanner's property sheet as m470-properties shows it, headless, in the test's process: the
// simulator program serves the device, the sheet code of m470-properties loads the page library
// from the install tree and shows its pages; a dialog script plays the person. Message boxes are
// answered from a queue and their trace lines collected.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/propsheet/DeviceProperties.h"
#include "host/sti/Sti.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Script.h"
#include "platform/ui/UiHooks.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/Window.h"
#include "simulator/Client.h"
#include "simulator/Identity.h"
#include "simulator/StateStore.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "wire/ServiceDataPage.h"

namespace cpltest {

using namespace platform;
using namespace platform::ui;

// Controls of the page, as its template names them.
enum : int { kRollerReset = 1000, kPadReset = 1002, kTotal = 1004, kRoller = 1005, kPad = 1006 };

// What the page shows at one moment.
struct PageView {
  std::string total, roller, pad;
  bool rollerEnabled = false;
  bool padEnabled = false;
};

inline std::string ItemText(HWND page, int id) {
  char text[64] = {};
  GetDlgItemTextA(page, id, text, sizeof text);
  return text;
}

inline PageView ReadPage(HWND sheet) {
  const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
  return PageView{ItemText(page, kTotal), ItemText(page, kRoller), ItemText(page, kPad),
                  IsWindowEnabled(GetDlgItem(page, kRollerReset)) != FALSE_,
                  IsWindowEnabled(GetDlgItem(page, kPadReset)) != FALSE_};
}

class PageHost : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHeadless();
    ResetUiHooks();
    ResetDialogScripts();
    ResetMessageBoxScript();
    SetTraceSink([this](std::string_view line) {
      std::lock_guard g(m_TraceLock);
      m_Trace.emplace_back(line);
    });
    m_Sysroot.InstallStage();
    ASSERT_TRUE(m_Program.Start());
    m_Device = ListedDevice();
  }
  void TearDown() override {
    ResetDialogScripts();
    ResetMessageBoxScript();
    ResetUiHooks();
  }

  // The device as the still-image list gives it to m470-properties.
  static StiDeviceInformation ListedDevice() {
    StiDeviceInformation found{};
    IStillImageW* sti = nullptr;
    if (StiCreateInstanceW(nullptr, STI_VERSION, &sti, nullptr) != wire::kStiOk) return found;
    uint32_t count = 0;
    const StiDeviceInformation* list = nullptr;
    if (sti->GetDeviceList(STI_DEVICE_TYPE_SCANNER, 0, &count, &list) == wire::kStiOk && count > 0) found = list[0];
    sti->Release();
    return found;
  }

  std::string Caption() const { return propsheet::SheetCaption(m_Device); }

  // Shows the sheet with the script; PropertySheetA's answer.
  int Show(DialogScript script) {
    RegisterDialogScript(Caption(), std::move(script));
    std::string why;
    const int result = propsheet::ShowDeviceProperties(m_Device, &why);
    EXPECT_GE(result, 0) << why;
    return result;
  }

  bool SetBank0(const std::vector<std::pair<std::string, uint32_t>>& fields) { return m_Control.SetServiceData(fields); }
  // The counters bank as the device keeps it across restarts.
  static wire::ServiceDataPage StoredBank0() {
    return m470sim::StateStore(m470sim::StateStore::DefaultPath()).Load().banks[wire::ServiceDataPage::kBankCounters];
  }
  // SEND(10) commands the device received since the last call.
  size_t Sends() {
    size_t sends = 0;
    for (const auto& c : m_Control.Received().value_or(std::vector<m470sim::ReceivedCommand>{})) {
      if (!c.cdb.empty() && c.cdb[0] == 0x2A) ++sends;
    }
    return sends;
  }
  // The command blocks the device received since the last call.
  std::vector<std::vector<uint8_t>> Commands() {
    std::vector<std::vector<uint8_t>> cdbs;
    for (const auto& c : m_Control.Received().value_or(std::vector<m470sim::ReceivedCommand>{})) cdbs.push_back(c.cdb);
    m_Control.ClearReceived();
    return cdbs;
  }
  std::vector<std::string> MessageBoxLines() {
    std::lock_guard g(m_TraceLock);
    std::vector<std::string> lines;
    for (const auto& l : m_Trace) {
      if (l.rfind("MessageBox [", 0) == 0) lines.push_back(l);
    }
    return lines;
  }

  m470test::TestSysroot m_Sysroot;
  simtest::SimulatorProgram m_Program;
  m470sim::Client m_Control;
  StiDeviceInformation m_Device{};

 private:
  std::mutex m_TraceLock;
  std::vector<std::string> m_Trace;
};

}  // namespace cpltest
