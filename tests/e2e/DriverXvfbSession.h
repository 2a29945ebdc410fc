#pragma once
// The driver as an application loads it, in a test whose windows are real (under Xvfb): loaded and
// opened from the staged tree, unloaded after the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "tests/e2e/DriverSession.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/Xvfb.h"

namespace e2e {

class DriverXvfbSession : public m470test::XvfbTest {
 protected:
  void TearDown() override {
    if (m_Loaded) m_Host.Unload();
    Dv1HostReset();
    m470test::XvfbTest::TearDown();
  }
  // Loaded and opened, as on a first start: no device chosen yet.
  void OpenFresh() {
    Dv1HostReset();
    m_Root.InstallStage();
    ASSERT_EQ(m_Host.Load(), 0) << m_Host.LastError();
    m_Loaded = true;
    ASSERT_GE(m_Host.Open(), 0);
    ASSERT_EQ(m_Host.LinkNextModule(), 0);
  }
  // Started with the device chosen before, so the driver asks for none in a window of its own.
  void OpenWithChosenDevice() {
    OpenFresh();
    if (HasFatalFailure()) return;
    const auto setscan = platform::folders::AppData() / "ISIS Drivers" / "setscan.ini";
    std::filesystem::create_directories(setscan.parent_path());
    ASSERT_TRUE(platform::profile::WriteString(setscan, "M470", "Model", "Tarvo M-470"));
    ASSERT_TRUE(platform::profile::WriteString(setscan, "M470", "Connection", "None"));
    ASSERT_GE(m_Host.Send(ZIZ_DRV_SDRIVER), 0);
  }
  int32_t GetLong(uint16_t tag) {
    int32_t value = -12345;
    const int32_t result = m_Host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(tag), Ptr(&value));
    return result < 0 ? result : value;
  }
  int32_t SetLong(uint16_t tag, int32_t value) { return m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(tag), value); }

  m470test::TestSysroot m_Root;
  isis::IsisHost m_Host;
  bool m_Loaded = false;
};

}  // namespace e2e
