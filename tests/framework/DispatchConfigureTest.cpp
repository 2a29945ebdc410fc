// ZIZ_DRV_CONFIGURE after the device selection dialog: a started driver closes its device and
// selects the connection stored in setscan.ini. The device part here records what it is asked;
// the framework's own device has no connection to show.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/device/SDKDevC.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/settings/Setscan.h"
#include "tests/framework/DispatchTestDriver.h"
#include "tests/support/TestSysroot.h"

namespace dispatchtest {
namespace {

struct DeviceLog {
  std::vector<std::string> calls;
  int32_t selectFails = 0;  // a code SelectDevice throws
};

class RecordingDevC : public SDKDevC {
 public:
  explicit RecordingDevC(DeviceLog* log) : m_Log(log) {}
  void SelectDevice(std::string_view name) override {
    m_Log->calls.push_back("select " + std::string(name));
    if (m_Log->selectFails) IsisThrow(m_Log->selectFails);
  }
  void CloseDevice() override { m_Log->calls.push_back("close"); }

 private:
  DeviceLog* m_Log;
};

class DispatchConfigure : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    g_switches = Switches{};
    WriteSetscanString(SDKGetModuleName().c_str(), "Connection", "STI - 0002");
    ASSERT_EQ(m_Instance.OpenResult(), 0);
    m_Instance.Driver()->SetDevice(std::make_unique<RecordingDevC>(&m_Log));
  }
  void TearDown() override { Dv1HostReset(); }

  DeviceLog m_Log;  // outlives the instance, whose end closes the device
  m470test::TestSysroot m_Root;
  Instance m_Instance;
};

TEST_F(DispatchConfigure, AStartedDriverSelectsTheStoredConnection) {
  ASSERT_GE(m_Instance.Send(ZIZ_DRV_SDRIVER), 0);
  m_Log.calls.clear();
  EXPECT_EQ(m_Instance.Send(ZIZ_DRV_CONFIGURE), 0);
  EXPECT_EQ(m_Log.calls, (std::vector<std::string>{"close", "select STI - 0002"}));
}

TEST_F(DispatchConfigure, ADriverNotStartedHasNoDeviceToSwitch) {
  EXPECT_EQ(m_Instance.Send(ZIZ_DRV_CONFIGURE), 0);
  EXPECT_TRUE(m_Log.calls.empty());
}

TEST_F(DispatchConfigure, OnlyAConnectionThatNamesNoDeviceIsIgnored) {
  ASSERT_GE(m_Instance.Send(ZIZ_DRV_SDRIVER), 0);
  m_Log.selectFails = ERR_BAD_ARGUMENT;
  EXPECT_EQ(m_Instance.Send(ZIZ_DRV_CONFIGURE), 0);
  m_Log.selectFails = ERR_DEVICE_LOCK;
  EXPECT_EQ(m_Instance.Send(ZIZ_DRV_CONFIGURE), static_cast<int32_t>(0xEDEA0000u));  // -4630 << 16
}

}  // namespace
}  // namespace dispatchtest
