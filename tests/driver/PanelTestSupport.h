#pragma once
// The operator panel against the simulated M-470: the command layer's bench with a virtual clock,
// the panel page as the device holds it, and the key-lock switch the driver never turns on itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "driver/commands/SenseTable.h"
#include "driver/panel/OperatorPanel.h"
#include "platform/time/Clock.h"
#include "driver/panel/VedAvaviC.h"
#include "tests/driver/CommandTestSupport.h"
#include "tests/driver/MakerLibraryFixture.h"
#include "wire/PanelPage.h"
#include "tests/support/TestFixtures.h"

namespace paneltest {

// The model class with the common class's panel read (the fields the model's read leaves empty).
class CommonReadDriver final : public BrskDriverC {
 public:
  PanelKeyState GetReadPanel() override { return OxaDriverC::GetReadPanel(); }
};

// A model of the family with the separation button (capability 11100 bit 13), which the M-470
// lacks: ManualFeedEx then offers manual feeding (1).
class SeparationButtonModelC : public BrskDriverC {
 public:
  int32_t GetDocumentSources(bool* feeder, bool* flatbed, bool checkSpreadSize) override {
    const int32_t caps = BrskDriverC::GetDocumentSources(feeder, flatbed, checkSpreadSize);
    return caps == 0 ? 0 : caps | kCapsSeparationButton;
  }
  static constexpr int32_t kCapsSeparationButton = 1 << 13;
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

// A recording fixture placed under a maker's library name, and the calls it recorded.
class RecordingLibrary {
 public:
  RecordingLibrary(const char* fixture, const char* name) {
    drivertest::PlaceMakerLibrary(fixture, name);
    m_Library = LoadSharedFilesDll(name);
  }
  template <class F>
  F* Script(const char* name) {
    F* f = m_Library.Resolve<F>(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    const int32_t n = Script<int32_t()>("ScriptCallCount")();
    for (int32_t i = 0; i < n; ++i) calls.emplace_back(Script<const char*(int32_t)>("ScriptCall")(i));
    return calls;
  }

 private:
  platform::library::Library m_Library;
};

// The recording panel library in the shared-files folder, and its scripting functions.
class PanelLibraryTest : public PanelTest {
 protected:
  template <class F>
  F* Script(const char* name) {
    return m_Recording.Script<F>(name);
  }
  std::vector<std::string> Calls() { return m_Recording.Calls(); }
  void ClearCalls() { Script<void()>("ScriptClearCalls")(); }
  int32_t Request(int32_t type, intptr_t value = 0, void* reply = nullptr) {
    return Script<int32_t(int32_t, intptr_t, void*)>("ScriptRequest")(type, value, reply);
  }

  RecordingLibrary m_Recording{m470test::FixturePath("FIXTURE_RECORDING_PANEL").c_str(), VedAvaviC::kLibraryName};
};

}  // namespace paneltest
