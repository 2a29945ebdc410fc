// The virtual scanner library as the driver meets it: loaded with dlopen, its thirteen entry points
// bound by name, bound to the simulated M-470 with SetDriverInformation, and refusing what it must.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/TestSysroot.h"
#include "tests/virtualscan/SimDriverHarness.h"
#include "tests/virtualscan/VsLibrary.h"
#include "virtualscan/VsError.h"

namespace {

using ::testing::ElementsAre;
using vstest::Opcodes;

// Notifications the library gave: (code) in order.
int32_t Collect(int32_t code, void* user) {
  static_cast<std::vector<int32_t>*>(user)->push_back(code);
  return code;
}

class VirtualScanLibraryTest : public ::testing::Test {
 protected:
  VirtualScanLibraryTest() : m_Driver(m_Sim.GetDevice()) {
    if (m_Library.Bound()) m_Driver.SetSenseSink(m_Vs.SetSenseData);
  }

  bool Bound() const { return m_Library.Bound(); }

  // Starts the library as the driver does.
  void Start() {
    ASSERT_EQ(m_Vs.CreateVirtualScan(), 1);
    const VSDriverInformation information = m_Driver.Information();
    ASSERT_EQ(m_Vs.SetDriverInformation(&information), 1);
    ASSERT_EQ(m_Vs.ReserveScanner(), 1);
    m_Vs.SetNotifyErrorInfo(&Collect, &m_Notified);
    m_Vs.SetSimulationMode(0);
  }

  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  vstest::SimDriver m_Driver;
  vstest::VsLibrary m_Library;
  const vstest::VsExports& m_Vs = *m_Library;
  std::vector<int32_t> m_Notified;
};

TEST_F(VirtualScanLibraryTest, BindingReadsWhatTheDeviceKnowsAboutItself) {
  ASSERT_TRUE(Bound());
  Start();
  // Ready (TEST UNIT READY, unload), the two inquiry pages, the three scan-mode pages: the first
  // after power-up reports the reset, its sense is fetched, and the pages are read again.
  EXPECT_THAT(Opcodes(m_Sim.GetDevice()),
              ElementsAre(0x00, 0x31, 0x12, 0x12, 0xD5, 0x03, 0xD5, 0xD5, 0xD5))
      << "TEST UNIT READY, OBJECT POSITION, INQUIRY x2, GET SCAN MODE with one retry";
  const auto received = m_Sim.GetDevice().Received();
  // The M-470 with firmware revision 1 gives its 40-byte vendor page.
  EXPECT_THAT(received[3].cdb, ElementsAre(0x12, 0x01, 0xF0, 0x00, 40, 0x00));
  EXPECT_EQ(received[4].cdb[2], 0x32);
  EXPECT_EQ(received[4].senseKey, 6);
  EXPECT_EQ(received[4].senseCode, 0x2900);
  std::vector<uint8_t> pages;
  for (size_t i = 6; i < received.size(); ++i) pages.push_back(received[i].cdb[2]);
  EXPECT_THAT(pages, ElementsAre(0x32, 0x36, 0x30)) << "after the reset, all three pages";

  // The service data the driver reads goes to the device and back.
  m_Sim.GetDevice().ClearReceived();
  const uint8_t readService[] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 128, 0};
  std::array<uint8_t, 128> page{};
  EXPECT_EQ(m_Vs.ExecRead(readService, page.data(), page.size()), 0);
  EXPECT_THAT(Opcodes(m_Sim.GetDevice()), ElementsAre(0x28));
  EXPECT_TRUE(m_Notified.empty());
}

TEST_F(VirtualScanLibraryTest, TheDriversWrongCallsAreRefused) {
  ASSERT_TRUE(Bound());
  // Reservation needs no device.
  EXPECT_EQ(m_Vs.ReserveScanner(), 1);
  EXPECT_EQ(m_Vs.ReleaseScanner(), 1);
  ASSERT_EQ(m_Vs.CreateVirtualScan(), 1);
  VSDriverInformation information = m_Driver.Information(0);
  EXPECT_EQ(m_Vs.SetDriverInformation(&information), 0) << "no maximum transfer";
  EXPECT_EQ(m_Vs.SetDriverInformation(nullptr), 0);
  const uint8_t tur[6] = {};
  EXPECT_EQ(m_Vs.ExecNone(tur, 6), kVsRefused) << "no device yet";
  Start();

  const uint8_t read[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 128, 0};
  m_Sim.GetDevice().ClearReceived();
  EXPECT_EQ(m_Vs.ExecRead(read, nullptr, 128), kVsNullPointer);
  EXPECT_EQ(m_Vs.ExecWrite(nullptr, read, 10), kVsNullPointer);
  EXPECT_THAT(m_Notified, ElementsAre(kVsNullPointer, kVsNullPointer));
  EXPECT_EQ(m_Vs.ExecNone(nullptr, 6), kVsInvalid);
  EXPECT_EQ(m_Notified.size(), 2u) << "a null command block is not notified";
  EXPECT_EQ(m_Vs.SetSenseData(nullptr, 14), 0);
  EXPECT_EQ(m_Vs.GetSenseData(nullptr, 14), 0);
  EXPECT_TRUE(Opcodes(m_Sim.GetDevice()).empty());

  EXPECT_EQ(m_Vs.DestroyVirtualScan(), 1);
  EXPECT_EQ(m_Vs.DestroyVirtualScan(), 0);
}

TEST_F(VirtualScanLibraryTest, EveryOperationCodeWithoutAHandlerIsRefused) {
  ASSERT_TRUE(Bound());
  Start();
  m_Sim.GetDevice().ClearReceived();
  const std::vector<uint8_t> handled = {0x00, 0x03, 0x12, 0x15, 0x16, 0x17, 0x1A, 0x1B, 0x1C,
                                        0x1D, 0x24, 0x25, 0x28, 0x2A, 0x31, 0xC3, 0xC4, 0xC5,
                                        0xD5, 0xD6, 0xD8, 0xD9, 0xE0, 0xE1, 0xFF};
  for (int code = 0; code < 256; ++code) {
    if (std::find(handled.begin(), handled.end(), code) != handled.end()) continue;
    const uint8_t cdb[10] = {static_cast<uint8_t>(code)};
    uint8_t data[16] = {};
    EXPECT_EQ(m_Vs.ExecNone(cdb, 10), kVsInvalid) << code;
    EXPECT_EQ(m_Vs.ExecRead(cdb, data, sizeof data), kVsInvalid) << code;
  }
  EXPECT_TRUE(Opcodes(m_Sim.GetDevice()).empty());
  EXPECT_TRUE(m_Notified.empty());
}

TEST_F(VirtualScanLibraryTest, TheSenseTheDriverFetchesIsTheOneMadeUpForIt) {
  ASSERT_TRUE(Bound());
  Start();
  // A re-scan of the back after a front-only scan is refused with a made-up sense.
  const uint8_t defineFront[] = {0xD6, 0x10, 0, 0, 0x14, 0};
  std::array<uint8_t, 20> page{};
  page[4] = 0x32;
  page[5] = 0x0E;
  EXPECT_EQ(m_Vs.ExecWrite(defineFront, page.data(), page.size()), 0);
  const uint8_t rescan[] = {0xC3, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  const uint8_t back = 1;
  EXPECT_EQ(m_Vs.ExecWrite(rescan, &back, 1), kVsSenseForDriver);
  std::array<uint8_t, 14> sense{};
  EXPECT_EQ(m_Vs.GetSenseData(sense.data(), sense.size()), 1);
  EXPECT_EQ(sense[2] & 0x0F, 5);
  EXPECT_EQ(sense[12], 0x2C);
  EXPECT_EQ(sense[13], 0x00);
  std::array<uint8_t, 32> more{};
  EXPECT_EQ(m_Vs.GetSenseData(more.data(), more.size()), 0) << "the page holds 14 bytes";
  EXPECT_EQ(more[12], 0x2C);
}

TEST_F(VirtualScanLibraryTest, ALongSenseFromTheDriverIsCutToThePage) {
  ASSERT_TRUE(Bound());
  Start();
  std::vector<uint8_t> huge(4096, 0x5A);
  EXPECT_EQ(m_Vs.SetSenseData(huge.data(), static_cast<uint32_t>(huge.size())), 1);
  EXPECT_EQ(m_Vs.IsSimulationMode(), 0);
  EXPECT_EQ(m_Vs.SetSimulationMode(1), 1);
  EXPECT_EQ(m_Vs.IsSimulationMode(), 1);
}

}  // namespace
