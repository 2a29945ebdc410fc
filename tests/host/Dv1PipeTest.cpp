#include <vector>

#include "tests/host/RuntimeTest.h"

namespace {

struct Call {
  void* instance;
  uint32_t message;
  intptr_t arg1;
  intptr_t arg2;
};

std::vector<Call> g_calls;

int32_t Recorder(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2) {
  g_calls.push_back({instance, message, arg1, arg2});
  return 77;
}

// A next module that itself passes the message on: the runtime must not hold a lock meanwhile.
int32_t PassingOn(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2) {
  return Dv1PassDown(instance, message, arg1, arg2) + 1;
}

class PipeTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_calls.clear();
  }
  int m_driver = 0;
  int m_next = 0;
  int m_last = 0;
};

TEST_F(PipeTest, InstancesAreCountedAndAnEndNeedsAStart) {
  EXPECT_EQ(Dv1EndInstance(), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1InitInstance(), 0);
  EXPECT_EQ(Dv1InitInstance(), 0);
  EXPECT_EQ(Dv1HostInstanceCount(), 2);
  EXPECT_EQ(Dv1EndInstance(), 0);
  EXPECT_EQ(Dv1EndInstance(), 0);
  EXPECT_EQ(Dv1EndInstance(), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1HostInstanceCount(), 0);
}

TEST_F(PipeTest, PassDownReachesTheRegisteredNextModule) {
  EXPECT_EQ(Dv1PassDown(&m_driver, 1542, 0, 0), 0);  // nothing registered

  Dv1HostSetNext(&m_driver, &Recorder, &m_next);
  EXPECT_EQ(Dv1PassDown(&m_driver, 1540, -5, 1234567890123), 77);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].instance, &m_next);
  EXPECT_EQ(g_calls[0].message, 1540u);
  EXPECT_EQ(g_calls[0].arg1, -5);
  EXPECT_EQ(g_calls[0].arg2, 1234567890123);  // pointer-width arguments pass whole

  EXPECT_EQ(Dv1PassDown(&m_next, 1540, 0, 0), 0);  // only the instance it was registered for

  Dv1HostSetNext(&m_driver, nullptr, &m_next);
  EXPECT_EQ(Dv1PassDown(&m_driver, 1540, 0, 0), 0);
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(PipeTest, ANextModuleMayPassOnItself) {
  Dv1HostSetNext(&m_driver, &PassingOn, &m_next);
  Dv1HostSetNext(&m_next, &Recorder, &m_last);
  EXPECT_EQ(Dv1PassDown(&m_driver, 1540, 1, 2), 78);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].instance, &m_last);
}

TEST_F(PipeTest, ModuleMessageReachesTheInstancesOwnFunction) {
  EXPECT_EQ(Dv1ModuleMessage(&m_driver, 800, 0, 0), DV1_ERR_BAD_ARGUMENT);
  Dv1HostSetModule(&m_driver, &Recorder);
  EXPECT_EQ(Dv1ModuleMessage(&m_driver, 800, 3, 4), 77);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].instance, &m_driver);

  Dv1HostSetNext(&m_driver, &Recorder, &m_next);
  Dv1HostForget(&m_driver);
  EXPECT_EQ(Dv1ModuleMessage(&m_driver, 800, 0, 0), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1PassDown(&m_driver, 800, 0, 0), 0);
  EXPECT_EQ(g_calls.size(), 1u);
}

}  // namespace
