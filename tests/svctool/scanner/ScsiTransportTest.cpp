// The scanner object over the ASPI layer (the stand-in loaded from the install tree), with the
// simulated M-470 on its bus: the walk of adapters and targets, the request's direction flags as
// the device sees them, errors kept with their request block, and the bus rescan.

#include <gtest/gtest.h>

#include "host/sti/Aspi.h"
#include "svctool/scanner/Scsi.h"
#include "tests/host/sti/AspiTestSupport.h"
#include "tests/svctool/scanner/SimulatedScanner.h"

namespace {

using namespace scannertest;

constexpr const char* kAspiCandidate = "ASPI\\TARVO   M-470";
constexpr const char* kGone = "Gone\\0000";

class ScsiTransport : public ::testing::Test {
 protected:
  ScsiTransport() {
    m_Listed.Add({kGone, "TARVO M-470 USB (gone)"}, nullptr);
    m_Listed.Add({m470sim::kInternalName, m470sim::kFriendlyName}, &m_Simulator);
    StiHostSetAccess(&m_Listed);
  }
  ~ScsiTransport() override { StiHostSetAccess(nullptr); }

  void Adapters(uint32_t count) {
    std::vector<AspiHostAdapter> adapters(count, aspitest::AspiHost::Adapter("M470 SIM ASPI", 3, 17));
    m_Aspi.setAdapters(count, adapters.data());
  }
  std::vector<m470sim::ReceivedCommand> Received() { return m_Simulator.GetDevice().Received(); }

  aspitest::StagedSysroot m_Sysroot;
  m470sim::Simulator m_Simulator;
  ListedDevices m_Listed;
  aspitest::AspiHost m_Aspi;
};

TEST_F(ScsiTransport, TheWalkFindsTheScannerAtAdapterSixTargetSixPastAFailingInquiry) {
  Adapters(7);
  ASSERT_EQ(m_Aspi.placeDevice(0, 0, 0, kGone), 1);  // listed, but its INQUIRY fails
  ASSERT_EQ(m_Aspi.placeDevice(6, 6, 0, m470sim::kInternalName), 1);
  const std::vector<std::string> names = {"STI\\TARVO M-470 USB", "ASPI\\TARVO   TX-470", kAspiCandidate};
  CScsi scsi;
  scsi.SetCandidates(&names);
  ASSERT_EQ(scsi.Open(), 1);
  EXPECT_EQ(scsi.CurrentAdapter(), 6);
  EXPECT_EQ(scsi.CurrentTarget(), 6);
  EXPECT_EQ(scsi.AdapterCount(), 7u);
  EXPECT_EQ(scsi.DeviceName(), "TARVO   M-470");
  EXPECT_EQ(scsi.GetDeviceStatus(), 65535u);

  // The walk ends after adapter 6, whatever the layer reports.
  m_Aspi.reset();
  Adapters(8);
  ASSERT_EQ(m_Aspi.placeDevice(7, 0, 0, m470sim::kInternalName), 1);
  CScsi beyond;
  beyond.SetCandidates(&names);
  EXPECT_EQ(beyond.Open(), 0);
  EXPECT_EQ(beyond.CurrentAdapter(), -1);
  EXPECT_EQ(beyond.CurrentTarget(), -1);
}

TEST_F(ScsiTransport, TheScannerConnectsThroughTheBusWhenNoStillImageDeviceMatches) {
  ASSERT_EQ(m_Aspi.placeDevice(0, 3, 0, m470sim::kInternalName), 1);
  CScanner scanner;
  scanner.AddDeviceName("STI\\TARVO TX-470 USB");
  scanner.AddDeviceName(kAspiCandidate);
  ASSERT_EQ(scanner.Connect(0), 1);
  EXPECT_FALSE(scanner.IsStiTransport());
  EXPECT_EQ(scanner.GetConnectedDeviceName(), "TARVO   M-470");
  EXPECT_EQ(scanner.GetDeviceStatus(), 65535u);
  EXPECT_EQ(scanner.GetProductText().substr(0, 13), "TARVO   M-470");

  // Data in carries the data-in flag, data out the data-out flag, a command without data the
  // data-in flag with no length: the device sees the directions and lengths that follow from them.
  m_Simulator.GetDevice().ClearReceived();
  scanner.WriteMemoryWord(0x1100, 0xBEEF);
  EXPECT_EQ(scanner.ReadMemoryWord(0x1100), 0xBEEF);
  scanner.TestUnitReady();
  const auto received = Received();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].direction, static_cast<uint8_t>(wire::StiDirection::Out));
  EXPECT_EQ(received[0].dataOut, (std::vector<uint8_t>{0xBE, 0xEF}));
  EXPECT_EQ(received[1].direction, static_cast<uint8_t>(wire::StiDirection::In));
  EXPECT_EQ(received[1].dataLength, 2u);
  EXPECT_EQ(received[2].direction, static_cast<uint8_t>(wire::StiDirection::In));
  EXPECT_EQ(received[2].dataLength, 0u);

  // A refused command arrives as the request's image: completed with an error, the sense at 64.
  try {
    scanner.ReadMemoryByte(0);
    ADD_FAILURE() << "address 0 is not the device's";
  } catch (const CCmdError& error) {
    ASSERT_TRUE(error.HasSense());
    EXPECT_EQ(error.GetByte(0), ASPI_CMD_EXECUTE);
    EXPECT_EQ(error.GetByte(1), CCmdError::kSrbError);
    EXPECT_EQ(error.GetByte(3), CScsi::kFlagDataIn | CScsi::kFlagEventNotify);
    EXPECT_EQ(error.GetByte(8), 3);
    EXPECT_EQ(error.GetByte(20), 14);
    EXPECT_EQ(error.GetByte(21), 10);
    EXPECT_EQ(error.GetByte(48), 0x3B);
    EXPECT_EQ(error.GetSenseKey(), 5);
    EXPECT_EQ(error.GetASCASCQ(), 0x2100);
  }
}

TEST_F(ScsiTransport, TheRescanCoversEveryReportedAdapterOnce) {
  Adapters(3);
  ASSERT_EQ(m_Aspi.placeDevice(2, 1, 0, m470sim::kInternalName), 1);
  CScsi scsi;
  EXPECT_EQ(scsi.Refresh(), 0) << "no layer loaded";
  const std::vector<std::string> names = {kAspiCandidate};
  scsi.SetCandidates(&names);
  ASSERT_EQ(scsi.Open(), 1);
  EXPECT_EQ(scsi.Refresh(), 3);
  for (uint8_t adapter = 0; adapter < 3; ++adapter) EXPECT_EQ(m_Aspi.rescanCount(adapter), 1u) << int{adapter};
  // The device is still reached after the rescan.
  CScanner scanner;
  EXPECT_NO_THROW(scsi.Execute(CCDB{0, 0, 0, 0, 0, 0}));
  scsi.Close();
  EXPECT_THROW(scsi.Execute(CCDB{0, 0, 0, 0, 0, 0}), CCmdError);
}

}  // namespace
