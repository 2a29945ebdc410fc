#pragma once
// The operator panel against the simulated M-470: the command layer's bench with a virtual clock,
// the panel page as the device holds it, and the key-lock switch the driver never turns on itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/commands/SenseTable.h"
#include "driver/panel/OperatorPanel.h"
#include "platform/time/Clock.h"
#include "tests/driver/CommandTestSupport.h"
#include "wire/PanelPage.h"

namespace paneltest {

// The model class with the common class's panel read (the fields the model's read leaves empty).
class CommonReadDriver final : public BrskDriverC {
 public:
  PanelKeyState GetReadPanel() override { return OxaDriverC::GetReadPanel(); }
};

class PanelTest : public cmdtest::CommandTest {
 protected:
  // The driver's threads wait on the virtual clock: the driver goes before it.
  ~PanelTest() override { m_Driver.reset(); }

  // Starts a driver's connection (the panel page commands need an open device and the tags their
  // values) and forgets what the start sent. The device then gets the panel's commands directly,
  // not through the virtual scanner's emulation, unless asked.
  void Start(OxaDriverC& driver, bool direct = true) {
    driver.NewDriver();
    drivertest::StartLikeDivOrod(driver);
    ASSERT_TRUE(driver.IsDeviceOpen());
    if (direct) driver.Members()->UseVirtualScanner = false;
    Sim().ClearReceived();
  }

  // Sheets in the feeder: the paper sensor sees them and OBJECT POSITION can load them.
  void LoadPaper(uint32_t sheets) {
    Sim().LoadSheets(sheets);
    Sim().GetDevice().ClearTray();
    for (uint32_t i = 0; i < sheets; ++i) Sim().GetDevice().LoadSheet(m470sim::scan::Sheet{});
  }

  void Set(OxaDriverC& driver, const char* name, int32_t value) {
    SDKTagBaseC* const tag = driver.FindTagByName(name);
    ASSERT_NE(tag, nullptr) << name;
    tag->SetLong(0, value);
    ASSERT_EQ(tag->GetLong(0), value) << name << " refused the value";
  }

  // The device's panel page as a host SEND leaves it (byte 1 bits 0-2, byte 2 bits 0-1, counter).
  void SeedPanel(uint8_t byte1, uint8_t byte2, uint32_t counter) {
    wire::PanelPage page;
    page.Bytes()[1] = byte1;
    page.Bytes()[2] = byte2;
    page.SetPanelCounter(counter);
    const uint8_t send[10] = {0x2A, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0};
    m_Driver->OxaDriverC::ExecWrite(send, page.Bytes().data(), 8);
    Sim().ClearReceived();
  }

  // The SEND(10) panel pages the device received.
  std::vector<std::vector<uint8_t>> PanelSends() {
    std::vector<std::vector<uint8_t>> pages;
    const auto received = Sim().Received();
    for (const m470sim::ReceivedCommand& c : *received) {
      if (c.cdb.at(0) == 0x2A && c.cdb.at(2) == 0x84) pages.push_back(c.dataOut);
    }
    return pages;
  }

  platform::VirtualClock m_Clock;
  platform::ScopedClock m_ScopedClock{m_Clock};
};

}  // namespace paneltest
