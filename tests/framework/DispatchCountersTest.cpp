// The counters messages answer for the driver's counters only while CountersMode, fitted into its
// choices as the driver's own reads are, is not 0: a value an application stored outside them
// shows through messages but switches nothing on.
#include <gtest/gtest.h>

#include "tests/framework/DispatchTestDriver.h"

namespace dispatchtest {
namespace {

class CountersDriverC : public DispatchTestDriverC {
 public:
  tagtest::TestLongTagC m_CountersMode{this, "CountersMode", ISIS_TAG_COUNTERS_MODE,
                                       tagtest::LongChoices::List({0, 1}, 0)};
  int m_Calls = 0;

  int32_t GetCounters(intptr_t, intptr_t) override { return ++m_Calls; }
  int32_t SetCounters(intptr_t) override { return ++m_Calls; }
};

SDKDriverBaseC* CountersFactory() { return new CountersDriverC(); }

class DispatchCounters : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    g_switches = Switches{};
    ASSERT_EQ(SDKDriverEntry(nullptr, ZIZ_DRV_NDRIVER, 0, Ptr(&m_Caller), &CountersFactory), 0);
    ASSERT_EQ(Send(ZIZ_DRV_SDRIVER), 0);
  }
  void TearDown() override {
    Send(ZIZ_DRV_EDRIVER);
    Dv1HostReset();
  }
  int32_t Send(uint32_t message, intptr_t arg1 = 0, intptr_t arg2 = 0) {
    return SDKDriverEntry(static_cast<SDKInstanceBlock*>(m_Caller.instance), message, arg1, arg2, &CountersFactory);
  }
  CountersDriverC& Driver() {
    return *static_cast<CountersDriverC*>(static_cast<SDKInstanceBlock*>(m_Caller.instance)->driver);
  }

  SDKPipeLink m_Caller{&Dv1ModuleMessage, 0, nullptr, 0};
};

TEST_F(DispatchCounters, FollowTheFittedMode) {
  char buffer[32] = {};
  const intptr_t text = Ptr(buffer);
  struct Case {
    const char* what;
    int32_t stored;  // written past the choices' check
    int calls;       // counters operations reached by a get and a set
  };
  const Case cases[] = {
      {"off", 0, 0},
      {"on", 1, 2},
      {"a value outside the choices reads as the default", 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver().m_Calls = 0;
    Driver().m_CountersMode.SetLongRaw(0, c.stored);
    int32_t shown = -1;
    ASSERT_EQ(Send(ZIZ_TAG_GET_LONG, IsisTagArgument(ISIS_TAG_COUNTERS_MODE), Ptr(&shown)), 0);
    EXPECT_EQ(shown, c.stored);
    Send(ZIZ_DRV_GET_COUNTERS, sizeof buffer, text);
    Send(ZIZ_DRV_SET_COUNTERS, 0, text);
    EXPECT_EQ(Driver().m_Calls, c.calls);
  }
}

}  // namespace
}  // namespace dispatchtest
