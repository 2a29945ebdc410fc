#pragma once
// The memory and configuration dialogs as the tool runs them: headless windows, the simulated
// M-470 behind the still-image service, a scanner connected to it as the tool connects, a user
// logged in at a level, and the tool log in the test's sysroot.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/sti/Sti.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "simulator/Simulator.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/UserLevel.h"
#include "svctool/common/ToolLog.h"
#include "svctool/scanner/Scanner.h"
#include "tests/support/TestSysroot.h"
#include "tests/ui/DialogTestSupport.h"

namespace memorytest {

using namespace dlgtest;

// A control's text.
inline std::string ControlText(HWND window, int id) {
  char text[4096] = {};
  GetDlgItemTextA(window, id, text, sizeof text);
  return text;
}

inline std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MemoryDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ResetMessageBoxScript();
    ResetFileDialogScript();
    SetMessageBoxScript([this](const MessageBoxCall& call) -> std::optional<int> {
      m_Boxes.push_back(call.text);
      return std::nullopt;
    });
    m_Simulator = std::make_unique<m470sim::Simulator>(m470sim::DeviceOptions{});
    StiHostSetAccess(m_Simulator.get());
    m_Scanner.AddDeviceName("STI\\TARVO M-470 USB");
    ASSERT_EQ(m_Scanner.Connect(0), 1);
    m_Simulator->GetDevice().ClearReceived();
    brisko::SetCurrentUserLevel(brisko::kLevelAdministrator);
    ResetToolLog(LogPath().string());
  }
  void TearDown() override {
    ResetToolLog("");
    brisko::SetCurrentUserLevel(brisko::kLevelNone);
    m_Scanner.Close();
    StiHostSetAccess(nullptr);
    ResetFileDialogScript();
    ResetMessageBoxScript();
    DialogTest::TearDown();
  }

  std::filesystem::path LogPath() const { return m_Sysroot.Root() / "tool.log"; }
  std::string LogText() const {
    std::ifstream in(LogPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<m470sim::ReceivedCommand> Received() { return m_Simulator->GetDevice().Received(); }
  // The device memory commands received (3B and 3C), in order.
  std::vector<m470sim::ReceivedCommand> MemoryCommands() {
    std::vector<m470sim::ReceivedCommand> found;
    for (auto& c : Received()) {
      if (!c.cdb.empty() && (c.cdb[0] == 0x3B || c.cdb[0] == 0x3C)) found.push_back(c);
    }
    return found;
  }
  uint8_t Ram(uint32_t address) {
    return m_Simulator->GetDevice().WorkRamContents()[address - m470sim::Device::kWorkRamAddress];
  }

  m470test::TestSysroot m_Sysroot;
  std::unique_ptr<m470sim::Simulator> m_Simulator;
  CScanner m_Scanner;
  std::vector<std::string> m_Boxes;
};

}  // namespace memorytest
