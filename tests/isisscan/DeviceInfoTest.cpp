// isis-scan --info: the scanner's INQUIRY texts and vendor page, asked of the simulated M-470
// through the still-image interface, in this process and as the program a person runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/isisscan/DeviceInfo.h"
#include "host/isisscan/ScanLoop.h"
#include "host/sti/Sti.h"
#include "simulator/Simulator.h"
#include "tests/host/IsisScanRun.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "wire/SenseData.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What the simulated M-470 says of itself, as --info prints it.
constexpr const char* kIdentity[] = {
    "device: TARVO M-470 USB (M-470\\0000)\n",
    "vendor: TARVO\n",
    "product: M-470\n",
    "revision: 1.00\n",
    "basic resolution 600 x 600 dpi, 50 to 600 x 50 to 600 dpi in steps of 1 x 1, standard 300 dpi",
    "window 5104 x 8400 pixels at the basic resolution, memory 128 MB, ultrasonic double-feed sensor yes",
};

class DeviceInfoInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    StiHostSetAccess(&m_Simulator);
  }
  void TearDown() override { StiHostSetAccess(nullptr); }

  m470test::TestSysroot m_Root;
  m470sim::Simulator m_Simulator;
};

TEST_F(DeviceInfoInProcess, TheDeviceTellsItsInquiryTextsAndVendorPage) {
  for (const std::string name : {"", "Tarvo M-470 on STI - 0000"}) {
    SCOPED_TRACE(name);
    const isisscan::DeviceInfo info = isisscan::AskDevice(name);
    EXPECT_TRUE(info.ok) << info.text;
    for (const char* line : kIdentity) EXPECT_TRUE(Has(info.text, line)) << line << "\n" << info.text;
  }
}

TEST_F(DeviceInfoInProcess, AnUnknownDeviceOrARefusedInquirySaysWhy) {
  const isisscan::DeviceInfo unknown = isisscan::AskDevice("Tarvo M-470 on STI - 0007");
  EXPECT_FALSE(unknown.ok);
  EXPECT_TRUE(Has(unknown.text, "no scanner is connected as Tarvo M-470 on STI - 0007")) << unknown.text;

  m_Simulator.GetDevice().InjectSense(wire::MakeSense(wire::kSenseHardwareError, 0x8001));
  const isisscan::DeviceInfo refused = isisscan::AskDevice("");
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(Has(refused.text, "INQUIRY failed: the device refuses it (sense key 4, code 80/01)")) << refused.text;
  // The device is free again for whoever asks next.
  EXPECT_TRUE(isisscan::AskDevice("").ok);
}

TEST(DeviceInfoProgram, ScanShPrintsTheDevicesInquiryAndVendorPage) {
  m470test::TestSysroot root;
  root.InstallStage();
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  const isistest::ProgramRun run = isistest::RunIsisScan({"--info", "--device", "Tarvo M-470 on STI - 0000"});
  EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  for (const char* line : kIdentity) EXPECT_TRUE(isistest::Has(run, line)) << line << "\n" << run.out;
}

// The simulator program died and left its socket: the scanner it served is not reachable, and no
// other scanner (a simulator of isis-scan's own, with an empty tray) takes its place.
TEST(DeviceInfoProgram, AProgramThatWentAwaySaysTheScannerDoesNotAnswer) {
  m470test::TestSysroot root;
  root.InstallStage();
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--load-samples"}));
  simulator.Kill();
  const isistest::ProgramRun run = isistest::RunIsisScan({"--info"});
  EXPECT_TRUE(isistest::Has(run, "device: the scanner does not answer the still-image service")) << run.out;
  EXPECT_FALSE(isistest::Has(run, "TARVO M-470 USB")) << run.out;
}

}  // namespace
