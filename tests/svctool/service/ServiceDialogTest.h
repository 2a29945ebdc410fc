#pragma once
// The service dialogs against the simulated M-470: headless windows on virtual time, the device
// behind the still-image service in this process, and a scanner connected as the tool connects.

#include <memory>
#include <string>
#include <vector>

#include "host/sti/Sti.h"
#include "simulator/Simulator.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/UserLevel.h"
#include "svctool/scanner/Scanner.h"
#include "tests/support/TestSysroot.h"
#include "tests/ui/DialogTestSupport.h"
#include "wire/ServiceDataPage.h"

namespace servicetest {

using namespace dlgtest;

inline constexpr const char* kM470Candidate = "STI\\TARVO M-470 USB";

class ServiceDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    StartDevice();
  }
  void TearDown() override {
    brisko::SetCurrentUserLevel(0);
    m_Scanner.Close();
    StiHostSetAccess(nullptr);
    DialogTest::TearDown();
  }

  void StartDevice(m470sim::DeviceOptions options = {}) {
    StiHostSetAccess(nullptr);
    m_Simulator = std::make_unique<m470sim::Simulator>(std::move(options));
    StiHostSetAccess(m_Simulator.get());
  }
  m470sim::Device& Device() { return m_Simulator->GetDevice(); }
  void Connect() {
    m_Scanner.AddDeviceName(kM470Candidate);
    ASSERT_EQ(m_Scanner.Connect(0), 1);
    Device().ClearReceived();
  }

  // A dialog of the administrator's, run by the script.
  template <class Dialog>
  INT_PTR Run(DialogScript script) {
    QueueDialogScript(std::move(script));
    Dialog dialog(m_Scanner, brisko::kLevelAdministrator);
    return dialog.DoModal();
  }

  // What the device keeps: a bank read through the scanner, as any program would read it.
  wire::ServiceDataPage Bank(uint8_t bank) { return wire::ServiceDataPage(m_Scanner.ReadServiceDataBank(bank)); }
  void WriteBank(uint8_t bank, const wire::ServiceDataPage& page) { m_Scanner.WriteServiceDataBank(bank, page.Bytes()); }

  // The vendor sub-codes (byte 2 of an FF block) the device received since the last clear.
  std::vector<uint8_t> VendorSubCodes() {
    std::vector<uint8_t> subs;
    for (const auto& c : Device().Received()) {
      if (c.cdb.size() > 2 && c.cdb[0] == 0xFF) subs.push_back(c.cdb[2]);
    }
    return subs;
  }
  // The error text the device's current refusal gives (the device is made to refuse first).
  std::string ErrorTextOfARead() {
    try {
      m_Scanner.ReadServiceDataBank(0);
    } catch (const CCmdError& error) {
      return error.GetErrorText();
    }
    return "(no error)";
  }
  std::vector<std::string> MessageBoxLines() {
    std::vector<std::string> lines;
    for (const auto& line : Trace()) {
      if (line.rfind("MessageBox [", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  static std::string Text(HWND dialog, int id) {
    char text[256] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
  }
  static void Enter(DialogScript& script, int id, const std::string& text) {
    script.Call([id](HWND dialog) { SetDlgItemTextA(dialog, id, ""); }).Click(id).Type(text);
  }

  m470test::TestSysroot m_Sysroot;
  std::unique_ptr<m470sim::Simulator> m_Simulator;
  CScanner m_Scanner;
};

}  // namespace servicetest
