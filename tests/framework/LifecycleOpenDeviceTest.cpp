// Finding the model and connecting its device at the driver's start: the "model on connection"
// form of Config_1, setscan.ini's Model and Connection, the model names, a device that does not
// match, connection errors, and the device-selection dialog in between.
#include <gtest/gtest.h>

#include "framework/dialogs/SDKDialogRunner.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/entry/SDKEntry.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "framework/settings/Setscan.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/time/Clock.h"
#include "tests/framework/StdTagTestDriver.h"

namespace stdtest {
namespace {

void Write(const char* key, const char* value) { WriteSetscanString(SDKGetModuleName().c_str(), key, value); }

class LifecycleOpenDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    SDKSetDialogScript([this](const SDKDialogRun& run) -> std::optional<int32_t> {
      m_Dialogs.push_back(run.name);
      return std::nullopt;  // nobody there: cancel
    });
    m_Driver.NewDriver();
  }
  void TearDown() override { SDKResetDialogScript(); }

  // The start's result: 0, or the code it threw.
  int32_t Start() {
    try {
      m_Driver.StartDriver();
      m_Driver.ReleaseDeviceReference();
    } catch (int code) {
      return code;
    }
    return 0;
  }
  FakeDeviceC& Device() { return *m_Driver.m_Fake; }

  m470test::TestSysroot m_Root;
  StdTestDriverC m_Driver;
  std::vector<std::string> m_Dialogs;
};

TEST_F(LifecycleOpenDevice, ModelOnConnectionWinsOverSetscan) {
  m_Driver.m_Tags.m_Config1.SetAscii("Tarvo M-470 on STI - 0001");
  Write("Connection", "STI - 0009");
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Device().selected, "STI - 0001");
  EXPECT_STREQ(m_Driver.m_Tags.m_ScannerId.GetAscii(), "Tarvo M-470");
  EXPECT_EQ(m_Driver.GetCapsSet(), 470);
  EXPECT_TRUE(m_Dialogs.empty());
}

TEST_F(LifecycleOpenDevice, SetscanModelAndConnection) {
  Write("Model", "TARVO m-470");  // names compare without regard to case
  Write("Connection", "STI - 0002");
  m_Driver.m_Tags.m_Config1.ResetAllToDefault();
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Device().selected, "STI - 0002");
  EXPECT_STREQ(m_Driver.m_Tags.m_ScannerId.GetAscii(), "TARVO m-470");
  // The device was prepared with the matching time-out, then given the command time-out.
  EXPECT_EQ(Device().initializes, 1);
  EXPECT_EQ(Device().timeouts, (std::vector<int32_t>{1000, 30000}));
  // The model's features are in place, the tags numbered and defaulted.
  EXPECT_EQ(m_Driver.Features().m_FeatureBits, 0x8290005u);
  EXPECT_EQ(m_Driver.GetTag(1283)->GetLong(0), 0x8290005);
  EXPECT_TRUE(m_Driver.IsDeviceOpen());
}

TEST_F(LifecycleOpenDevice, ResourceOneThirtyOneNamesTheFirstModel) {
  m_Driver.m_Strings = {{131, "Tarvo M-470 (old name)"}};
  m_Driver.m_Tags.m_Config1.SetAscii("Tarvo M-470 (old name) on STI - 0001");
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(m_Driver.GetCapsSet(), 470);
}

TEST_F(LifecycleOpenDevice, ADeviceThatDoesNotMatchIsClosedAndTheSecondPassFails) {
  m_Driver.m_Tags.m_Config1.SetAscii("Tarvo M-470 on STI - 0001");
  Device().devices = {{"STI - 0001", "SOMETHING ELSE"}};
  Device().matches = false;
  EXPECT_EQ(Start(), ERR_NO_DEVICE);
  EXPECT_EQ(Device().closes, 1);
  EXPECT_EQ(m_Dialogs, (std::vector<std::string>{"CONFIGUREDIALOG"}));  // shown once, cancelled
  EXPECT_FALSE(m_Driver.IsDeviceOpen());
  EXPECT_EQ(m_Driver.GetCapsSet(), -1);
}

TEST_F(LifecycleOpenDevice, NoModelAtAllAsksOnceThenGivesUp) {
  m_Driver.m_Strings.clear();
  EXPECT_EQ(Start(), ERR_NO_DEVICE);
  EXPECT_EQ(m_Dialogs.size(), 1u);
  EXPECT_EQ(Device().selected, "");
}

TEST_F(LifecycleOpenDevice, TheCancelledDialogLeavesTheFirstDeviceListed) {
  // Nothing chosen yet: the first pass finds no model, the selection dialog lists the devices and,
  // cancelled, keeps the first of them, which the second pass connects.
  Device().devices = {{"STI - 0004", "TARVO M-470"}};
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(m_Dialogs.size(), 1u);
  EXPECT_EQ(Device().selected, "STI - 0004");
  EXPECT_EQ(GetSetscanString(SDKGetModuleName().c_str(), "Connection", ""), "STI - 0004");
}

TEST_F(LifecycleOpenDevice, ConnectionErrors) {
  m_Driver.m_Tags.m_Config1.SetAscii("Tarvo M-470 on STI - 0001");
  Device().devices = {{"STI - 0001", ""}};
  Device().selectError = -4560;  // remembered, thrown after both passes
  EXPECT_EQ(Start(), -4560);
  EXPECT_EQ(m_Dialogs.size(), 1u);
  m_Dialogs.clear();
  Device().selectError = -4646;  // passed on at once
  EXPECT_EQ(Start(), -4646);
  EXPECT_TRUE(m_Dialogs.empty());
}

TEST_F(LifecycleOpenDevice, TheFirstFeederCheckIsNotSuppressed) {
  platform::VirtualClock clock(50'000'000);
  platform::ScopedClock scoped(clock);
  m_Driver.m_Tags.m_Config1.SetAscii("Tarvo M-470 on None");
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(m_Driver.GetEmptyFeederTick(), 50'000'000u - 3'600'000u);
}

// Through the entry point, as an application opens and starts the driver.
FakeDeviceC* g_Device = nullptr;
SDKDriverBaseC* NonMatchingDriver() {
  auto* driver = new StdTestDriverC();
  driver->m_Fake->devices = {{"STI - 0001", ""}};
  driver->m_Fake->matches = false;
  g_Device = driver->m_Fake;
  return driver;
}

TEST(LifecycleEntry, AStartWithoutTheDeviceFailsAndTheInstanceStaysOpen) {
  m470test::TestSysroot root;
  SDKPipeLink caller{&Dv1ModuleMessage, 0, nullptr, 0};
  ASSERT_EQ(SDKDriverEntry(nullptr, ZIZ_DRV_NDRIVER, 0, reinterpret_cast<intptr_t>(&caller), &NonMatchingDriver), 0);
  const char device[] = "Tarvo M-470 on STI - 0001";
  ASSERT_EQ(SDKDriverEntry(caller.instance, ZIZ_TAG_SET_ASCII, ISIS_TAG_CONFIG_1, reinterpret_cast<intptr_t>(device),
                           &NonMatchingDriver),
            0);
  EXPECT_EQ(SDKDriverEntry(caller.instance, ZIZ_DRV_SDRIVER, 0, 0, &NonMatchingDriver),
            IsisErrorResult(ERR_NO_DEVICE, 0));
  EXPECT_EQ(g_Device->GetRefCount(), 0);
  // Once the device answers, the next start works.
  g_Device->matches = true;
  EXPECT_EQ(SDKDriverEntry(caller.instance, ZIZ_DRV_SDRIVER, 0, 0, &NonMatchingDriver), 0);
  EXPECT_EQ(g_Device->GetRefCount(), 0);  // released when the message returned
  EXPECT_EQ(SDKDriverEntry(caller.instance, ZIZ_DRV_EDRIVER, 0, 0, &NonMatchingDriver), 0);
}

}  // namespace
}  // namespace stdtest
