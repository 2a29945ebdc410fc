#pragma once
// The factory tool as the factory level runs it: headless windows on virtual time, the tool's one
// scanner connected to the simulated M-470 with the level's device names, the factory level
// logged in, file dialogs answered by the test.

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/FileDialog.h"
#include "platform/ui/controls/Button.h"
#include "simulator/Device.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/UserLevel.h"
#include "svctool/factory/FactorySRToolDlg.h"
#include "svctool/ui/WaitDialog.h"
#include "tests/svctool/firmware/FirmwareFiles.h"
#include "tests/svctool/ui/ToolWindowsTest.h"

namespace factorytest {

using namespace dlgtest;
using D = brisko::CFactorySRToolDlg;

class FactoryTest : public toolwindows::ToolWindows {
 protected:
  void SetUp() override {
    ToolWindows::SetUp();
    ResetFileDialogScript();
    StartDevice();
    Connect(brisko::kLevelFactory);
    // A sensor whose levels follow the lamps, for the lamp adjustment before the speed batch.
    Device().SetSensorProfile(m470sim::sensor::SensorProfile{});
    brisko::SetCurrentUserLevel(brisko::kLevelFactory);
    Device().ClearReceived();
  }
  void TearDown() override {
    brisko::SetCurrentUserLevel(brisko::kLevelNone);
    ResetFileDialogScript();
    ToolWindows::TearDown();
  }

  CScannerBrisko& Scanner() { return *m_Scanner; }

  // Runs the tool: `steps`, then "9: Close".
  INT_PTR Run(D& dialog, DialogScript steps) {
    steps.Click(D::kClose);
    QueueDialogScript(std::move(steps));
    return dialog.DoModal();
  }

  static void Press(HWND dialog, int id) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  static std::string Text(HWND dialog, int id) { return GetWindowTextString(GetDlgItem(dialog, id)); }
  static bool Shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != 0; }

  // Until the monitor has read the device again, then the tick of its timer that shows it.
  static DialogScript& NextPictures(DialogScript& script, const D& dialog) {
    return script
        .Call([&dialog](HWND) {
          while (dialog.PendingUpdates() <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        })
        .Wait(D::kSensorMs);
  }

  // The waiting dialog: its worker runs to its end on a clock that moves while the worker waits.
  static DialogScript WaitingDialog() {
    return DialogScript()
        .Call([](HWND d) {
          FinishWorkerOnTheClock<brisko::CWaitDialog>(d);
        })
        .Wait(brisko::CWaitDialog::kPollMs);
  }

  // The vendor sub-codes of the service commands (FF) received, in order, without the sensor reads.
  std::vector<uint8_t> ServiceCodes() {
    std::vector<uint8_t> codes;
    for (const auto& c : Device().Received()) {
      if (c.cdb.size() > 2 && c.cdb[0] == 0xFF && c.cdb[2] != 0x52) codes.push_back(c.cdb[2]);
    }
    return codes;
  }
  size_t SensorReads() {
    size_t reads = 0;
    for (const auto& c : Device().Received()) reads += c.cdb.size() > 2 && c.cdb[0] == 0xFF && c.cdb[2] == 0x52;
    return reads;
  }

  // The production program, copied where a test names it.
  static std::filesystem::path HandOverProgram() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return std::filesystem::path(std::string(self, n > 0 ? static_cast<size_t>(n) : 0)).parent_path() / "factory" /
           "test_svctool_handover_program";
  }
};

}  // namespace factorytest
