#pragma once
// The tool's windows headless on virtual time, with the tool's one scanner object connected the
// way the start-up connects it to the simulated M-470 behind the still-image service, the tool
// log written to the test's sysroot, and the localisation fixture installed.

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/sti/Sti.h"
#include "simulator/Simulator.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/common/ToolLog.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolDialog.h"
#include "tests/support/ClockPump.h"
#include "tests/support/GoldenPictures.h"
#include "tests/svctool/loc/LocalisationTest.h"
#include "tests/ui/DialogTestSupport.h"

namespace toolwindows {

using namespace dlgtest;

class ToolWindows : public DialogTest {
 protected:
  // The tool's dialog behind window `d`, as the class it is.
  template <class Dialog>
  static Dialog& DialogBehind(HWND d) {
    return dynamic_cast<Dialog&>(*reinterpret_cast<brisko::CToolDialog*>(GetWindowLongPtrA(d, DWLP_USER)));
  }
  // Waits for the worker of the dialog behind `d`, the virtual clock moving on whenever it waits.
  template <class Dialog>
  static void FinishWorkerOnTheClock(HWND d) {
    m470test::ClockPump pump(dynamic_cast<platform::VirtualClock&>(platform::GetClock()));
    DialogBehind<Dialog>(d).WaitForWorker();
  }
  void SetUp() override {
    DialogTest::SetUp();
    ResetToolLog((m_Machine.root.Root() / "BriskoTool.log").string());
  }
  void TearDown() override {
    m_Scanner.reset();
    StiHostSetAccess(nullptr);
    ResetToolLog("");
    DialogTest::TearDown();
  }

  void StartDevice(m470sim::DeviceOptions options = {}) {
    m_Simulator = std::make_unique<m470sim::Simulator>(std::move(options));
    StiHostSetAccess(m_Simulator.get());
  }
  m470sim::Device& Device() { return m_Simulator->GetDevice(); }
  // The tool's scanner, connected with the names of the level as the start-up does.
  CScannerBrisko& Connect(int32_t level) {
    // The first scanner made is the tool's one scanner: the old one goes first.
    m_Scanner.reset();
    m_Scanner = std::make_unique<CScannerBrisko>();
    EXPECT_EQ(m_Scanner->ConnectTo(brisko::DeviceNamesFor(level)), 1);
    return *m_Scanner;
  }

  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::ifstream log(ToolLogPath());
    for (std::string line; std::getline(log, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The text after the prefix "... ID(%8X) : ".
      const size_t text = line.find(") : ");
      lines.push_back(text == std::string::npos ? line : line.substr(text + 4));
    }
    return lines;
  }
  bool Logged(const std::string& text) {
    for (const std::string& line : LogLines()) {
      if (line == text) return true;
    }
    return false;
  }
  std::vector<std::string> MessageBoxLines() {
    std::vector<std::string> boxes;
    for (const std::string& line : Trace()) {
      if (line.starts_with("MessageBox [")) boxes.push_back(line);
    }
    return boxes;
  }
  std::string RenderPath(const std::string& name) { return (m_Machine.root.Root() / name).string(); }
  void ExpectGolden(const std::string& render, const std::string& name) {
    const std::string difference = m470test::CompareWithGolden(render, "svctool/" + name);
    EXPECT_TRUE(difference.empty()) << difference;
  }

  loctest::LocMachine m_Machine;
  std::unique_ptr<m470sim::Simulator> m_Simulator;
  std::unique_ptr<CScannerBrisko> m_Scanner;
};

}  // namespace toolwindows
