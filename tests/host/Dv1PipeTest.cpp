/*
 * Checks how the runtime counts instances and carries messages between modules. Functions are
 * registered under an instance address: Dv1ModuleMessage calls the instance's own function,
 * Dv1PassDown the function of the module after it. Recorder ends such a chain and keeps its
 * arguments in g_calls, which the tests read back.
 */
#include <vector>

#include "tests/host/RuntimeTest.h"

namespace {

struct Call {
  void* instance;
  uint32_t message;
  intptr_t arg1;
  intptr_t arg2;
};

// Global because Recorder is a plain function with no place for a context; SetUp empties it so
// that calls from an earlier test are not counted.
std::vector<Call> g_calls;

int32_t Recorder(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2) {
  g_calls.push_back({instance, message, arg1, arg2});
  // Differs from the 0 that comes back when nothing is registered, so a test can tell whether the
  // call arrived.
  return 77;
}

// A next module that itself passes the message on: the runtime must not hold a lock meanwhile.
int32_t PassingOn(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2) {
  // The added 1 turns Recorder's 77 into 78, which proves that the result came back through both
  // modules.
  return Dv1PassDown(instance, message, arg1, arg2) + 1;
}

class PipeTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_calls.clear();
  }
  // Just the addresses of these members matter: they serve as instance handles.
  int m_Driver = 0;
  int m_Next = 0;
  int m_Last = 0;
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
  EXPECT_EQ(Dv1PassDown(&m_Driver, 1542, 0, 0), 0);  // nothing registered

  Dv1HostSetNext(&m_Driver, &Recorder, &m_Next);
  EXPECT_EQ(Dv1PassDown(&m_Driver, 1540, -5, 1234567890123), 77);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].instance, &m_Next);
  EXPECT_EQ(g_calls[0].message, 1540u);
  EXPECT_EQ(g_calls[0].arg1, -5);
  EXPECT_EQ(g_calls[0].arg2, 1234567890123);  // pointer-width arguments pass whole

  EXPECT_EQ(Dv1PassDown(&m_Next, 1540, 0, 0), 0);  // only the instance it was registered for

  // Registering a null function takes the link away again.
  Dv1HostSetNext(&m_Driver, nullptr, &m_Next);
  EXPECT_EQ(Dv1PassDown(&m_Driver, 1540, 0, 0), 0);
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(PipeTest, ANextModuleMayPassOnItself) {
  Dv1HostSetNext(&m_Driver, &PassingOn, &m_Next);
  Dv1HostSetNext(&m_Next, &Recorder, &m_Last);
  EXPECT_EQ(Dv1PassDown(&m_Driver, 1540, 1, 2), 78);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].instance, &m_Last);
}

TEST_F(PipeTest, ModuleMessageReachesTheInstancesOwnFunction) {
  // An instance without its own function is an error here, whereas Dv1PassDown answers 0 when no
  // next module exists.
  EXPECT_EQ(Dv1ModuleMessage(&m_Driver, 800, 0, 0), DV1_ERR_BAD_ARGUMENT);
  Dv1HostSetModule(&m_Driver, &Recorder);
  EXPECT_EQ(Dv1ModuleMessage(&m_Driver, 800, 3, 4), 77);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].instance, &m_Driver);

  Dv1HostSetNext(&m_Driver, &Recorder, &m_Next);
  // Forgetting an instance drops both registrations, its own function and its next module, as the
  // two calls below show.
  Dv1HostForget(&m_Driver);
  EXPECT_EQ(Dv1ModuleMessage(&m_Driver, 800, 0, 0), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1PassDown(&m_Driver, 800, 0, 0), 0);
  EXPECT_EQ(g_calls.size(), 1u);
}

}  // namespace
