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

class PanelTest : public cmdtest::CommandTest {
 protected:
  // Starts a driver's connection (the panel page commands need an open device) and forgets what
  // the start sent.
  void Start(OxaDriverC& driver) {
    driver.NewDriver();
    drivertest::StartLikeDivOrod(driver);
    ASSERT_TRUE(driver.IsDeviceOpen());
    Sim().ClearReceived();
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
