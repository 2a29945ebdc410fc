/*
 * Gives a test a running BrskDriverC: SetUp sends SDKDriverEntry the messages that make the
 * driver, set its module number and start it, in that order. m_Caller ties the steps together,
 * because Send, Driver and TearDown all reach the driver through its instance. Tag looks a tag up
 * in that same driver and records a test failure when the name is unknown.
 */
#pragma once
// The M-470's driver made and started through its ISIS entry (DivOrod's messages) against the
// simulated device, as an application has it before it scans.

#include <gtest/gtest.h>

#include <cstdint>

#include "driver/core/BrskDriverC.h"
#include "framework/entry/SDKEntry.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/IsisAbi.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/ui/Script.h"
#include "tests/driver/DriverTestSupport.h"

namespace drivertest {

class StartedDriverSession : public ::testing::Test {
 protected:
  static constexpr uint16_t kModule = 7;

  void SetUp() override {
    Dv1HostReset();
    platform::ui::ResetDialogScripts();
    PrepareDriverSysroot(m_Root);
    // There is no instance yet, so this message goes out with null and passes the address of
    // m_Caller, through which the entry hands the instance back.
    ASSERT_GE(SDKDriverEntry(nullptr, ZIZ_DRV_NDRIVER, 0, reinterpret_cast<intptr_t>(&m_Caller), &MakeDriver), 0);
    ASSERT_EQ(Send(ZIZ_DRV_SET_ERROR, kModule), 0);
    ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
  }
  void TearDown() override {
    platform::ui::ResetDialogScripts();
    // TearDown runs even when an assertion in SetUp failed, so the instance may still be null.
    if (m_Caller.instance) SDKDriverEntry(m_Caller.instance, ZIZ_DRV_EDRIVER, 0, 0, &MakeDriver);
    Dv1HostReset();
  }
  int32_t Send(uint32_t message, intptr_t arg1 = 0, intptr_t arg2 = 0) {
    return SDKDriverEntry(m_Caller.instance, message, arg1, arg2, &MakeDriver);
  }
  BrskDriverC& Driver() {
    return *static_cast<BrskDriverC*>(static_cast<SDKInstanceBlock*>(m_Caller.instance)->driver);
  }
  SDKTagBaseC* Tag(const char* name) {
    SDKTagBaseC* const tag = Driver().Tags().Find(name);
    EXPECT_NE(tag, nullptr) << name;
    return tag;
  }

  m470test::TestSysroot m_Root;

 private:
  static SDKDriverBaseC* MakeDriver() { return new BrskDriverC(); }
  static int32_t Application(void*, uint32_t, intptr_t, intptr_t) { return 0; }
  SDKPipeLink m_Caller{&Application, 0, nullptr, 0};
};

}  // namespace drivertest
