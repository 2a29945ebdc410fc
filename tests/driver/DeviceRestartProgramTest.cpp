// The driver on the simulator program as a person runs it: a program that stops and starts again is
// a device that went away and came back.
#include <gtest/gtest.h>

#include "driver/core/BrskDriverC.h"
#include "host/isis/runtime/Dv1.h"
#include "host/sti/Sti.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"

namespace {

class DeviceRestartProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    StiHostSetAccess(nullptr);
    drivertest::PrepareDriverSysroot(m_Root);
  }
  void TearDown() override { Dv1HostReset(); }

  m470test::TestSysroot m_Root;
};

TEST_F(DeviceRestartProgram, RestartReconnectsToTheSimulatorProgramStartedAgain) {
  simtest::SimulatorProgram first;
  ASSERT_TRUE(first.Start());
  BrskDriverC driver;
  driver.NewDriver();
  drivertest::StartLikeDivOrod(driver);
  ASSERT_EQ(StiHostBackendKind(), STI_BACKEND_SOCKET);
  EXPECT_EQ(driver.TestUnitReady(), 0);
  // A notice while the scanner is there changes nothing.
  driver.RestartDriver();
  EXPECT_EQ(driver.TestUnitReady(), 0);

  EXPECT_EQ(first.Stop(), 0);
  EXPECT_NE(driver.TestUnitReady(), 0) << "the program that served the connection is gone";

  simtest::SimulatorProgram second;
  ASSERT_TRUE(second.Start());
  driver.RestartDriver();
  EXPECT_EQ(driver.TestUnitReady(), 0);
  driver.RestartDriver();
  EXPECT_EQ(driver.TestUnitReady(), 0);
  driver.EndDriver();
}

}  // namespace
