#pragma once
// The monitor and test-image settings dialogs as the tool runs them: headless windows on virtual
// time, the tool's one scanner connected to the simulated M-470, the administrator logged in, and
// file dialogs answered by the test.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/ScrollBar.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/UserLevel.h"
#include "svctool/monitor/MoniSnsDlg.h"
#include "svctool/monitor/SensorLevels.h"
#include "tests/svctool/ui/ToolWindowsTest.h"

namespace monitortest {

using namespace dlgtest;

class MonitorTest : public toolwindows::ToolWindows {
 protected:
  void SetUp() override {
    ToolWindows::SetUp();
    ResetFileDialogScript();
    StartDevice();
    ConnectAsTheToolDoes();
    // A sensor whose levels follow the lamps, as the monitor is there to show.
    Device().SetSensorProfile(m470sim::sensor::SensorProfile{});
    brisko::SetCurrentUserLevel(brisko::kLevelAdministrator);
    Device().ClearReceived();
  }
  void TearDown() override {
    brisko::SetCurrentUserLevel(brisko::kLevelNone);
    ResetFileDialogScript();
    ToolWindows::TearDown();
  }

  CScannerBrisko& Scanner() { return *m_Scanner; }
  // Elements of a whole line at the scanner's setting now.
  size_t LineElementsNow() { return brisko::LineElements(Scanner()); }

  // The device switched off and on: a new simulator on the same state, the tool connected again.
  void RestartDevice() {
    m_Scanner.reset();
    StiHostSetAccess(nullptr);
    m_Simulator.reset();
    StartDevice();
    ConnectAsTheToolDoes();
  }

  // The tool's scanner as the start-up makes it: the settings loaded, then connected.
  void ConnectAsTheToolDoes() {
    m_Scanner.reset();
    m_Scanner = std::make_unique<CScannerBrisko>();
    m_Scanner->LoadSettings();
    ASSERT_EQ(m_Scanner->ConnectTo(brisko::DeviceNamesFor(brisko::kLevelAdministrator)), 1);
  }

  // Until the monitor's worker has a scan ready, then the display's next tick.
  static DialogScript& NextDisplay(DialogScript& script, const brisko::CMoniSnsDlg& dialog) {
    return script
        .Call([&dialog](HWND) {
          while (dialog.ScansReady() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        })
        .Wait(brisko::CMoniSnsDlg::kDisplayMs);
  }

  // A scroll code from a bar of the dialog, as the dialog receives it.
  static void Scroll(HWND dialog, int bar, int code, int thumb = 0) {
    SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(WORD(code), WORD(thumb)), reinterpret_cast<LPARAM>(GetDlgItem(dialog, bar)));
  }

  static std::string Text(HWND dialog, int id) { return GetWindowTextString(GetDlgItem(dialog, id)); }

  // The next file dialog answers with this path; the request is kept.
  void AnswerFileDialog(const std::filesystem::path& path) {
    SetFileDialogScript([this, path](bool, const FileDialogRequest& request) -> std::optional<FileDialogResult> {
      m_Requests.push_back(request);
      if (path.empty()) return FileDialogResult::Cancel();
      return FileDialogResult::Select({path.string()});
    });
  }

  static std::vector<uint32_t> NumberLines(const std::filesystem::path& path) {
    std::vector<uint32_t> values;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) values.push_back(static_cast<uint32_t>(std::stoul(line)));
    return values;
  }

  std::vector<FileDialogRequest> m_Requests;
};

}  // namespace monitortest
