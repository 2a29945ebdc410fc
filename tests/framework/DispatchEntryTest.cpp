// What DivOrod does with instances, through SDKDriverEntry and a test driver: the block, failed
// opens, closes that free everything, the device reference of the start, foreign handles.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/framework/DispatchTestDriver.h"

namespace dispatchtest {
namespace {

// Opens, drives and closes driver instances through SDKDriverEntry and checks the result codes,
// the instance counters and the memory left behind. SetUp clears the host and the switches and
// then records the live allocation count; TearDown expects no open instance and the same count
// again, so each test is also a leak check. Instance objects are locals of the test bodies, so
// their destructors close them before TearDown counts. A test that needs a failure sets g_switches
// before the step that fails, because the factory and the driver's overrides read them as they
// run.
class DispatchEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    g_switches = Switches{};
    m_Live = Dv1HostLiveAllocations();
  }
  void TearDown() override {
    EXPECT_EQ(SDKOpenInstanceCount(), 0);
    EXPECT_EQ(Dv1HostInstanceCount(), 0);
    EXPECT_EQ(Dv1HostLiveAllocations(), m_Live);
    Dv1HostReset();
  }
  int32_t m_Live = 0;
};

TEST_F(DispatchEntry, OpenFillsTheBlockAndTheCallersRecord) {
  Instance instance;
  ASSERT_EQ(instance.OpenResult(), 0);
  SDKInstanceBlock* block = instance.Block();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->link.instance, block);
  EXPECT_EQ(block->link.messageFunc, &Dv1ModuleMessage);
  EXPECT_EQ(block->size, sizeof(SDKInstanceBlock));
  EXPECT_EQ(block->memoryHandle, block);
  EXPECT_EQ(instance.Driver()->GetInstanceBlock(), block);
  EXPECT_EQ(instance.Driver()->GetLocaleInstance(), block);
  EXPECT_EQ(SDKOpenInstanceCount(), 1);
  EXPECT_EQ(Dv1HostInstanceCount(), 1);
  // Close() clears the handle in the caller's record after the send, so the destructor's own
  // Close() finds nothing left to end.
  EXPECT_EQ(instance.Close(), 0);
  EXPECT_EQ(g_switches.destroyed, 1);
}

TEST_F(DispatchEntry, AnInstanceThatCannotBeMade) {
  struct Case {
    const char* what;
    void (*arrange)();
    int32_t result;
    int destroyed;
  };
  // Only the refused open expects a destroyed driver: there the object was built before NewDriver
  // threw. The factory rows fail before the factory reaches its new.
  const Case cases[] = {
      {"no memory for the block", [] { Dv1HostFailAllocations(1); }, ZIZ_ERR_NOMEM, 0},
      {"no driver object", [] { g_switches.factoryNull = true; }, ZIZ_ERR_NOMEM, 0},
      {"the driver object throws", [] { g_switches.factoryThrows = true; }, ZIZ_ERR_NOMEM, 0},
      {"the driver object throws a code", [] { g_switches.factoryCode = ERR_NO_DEVICE; }, ERR_NO_DEVICE, 0},
      // Refused before the application set a module id: the code still goes to the high half.
      {"the driver refuses the open", [] { g_switches.failNew = ERR_NO_DEVICE; },
       static_cast<int32_t>(0xEE480000u), 1},
  };
  for (const Case& c : cases) {
    // Without this, a factory switch and the destroyed count of one row would carry over into the
    // next.
    g_switches = Switches{};
    c.arrange();
    Instance instance;
    EXPECT_EQ(instance.OpenResult(), c.result) << c.what;
    EXPECT_EQ(instance.Block(), nullptr) << c.what;
    EXPECT_EQ(g_switches.destroyed, c.destroyed) << c.what;
    EXPECT_EQ(SDKOpenInstanceCount(), 0) << c.what;
    EXPECT_EQ(Dv1HostInstanceCount(), 0) << c.what;
    EXPECT_EQ(Dv1HostLiveAllocations(), m_Live) << c.what;
    // The forced allocation failure is host state, which resetting the switches does not touch.
    Dv1HostFailAllocations(0);
  }
  // An open without a caller's record (arg2 is 0) has nowhere to put the handle and is refused.
  EXPECT_EQ(SDKDriverEntry(nullptr, ZIZ_DRV_NDRIVER, 0, 0, &Factory), ERR_BAD_ARGUMENT);
}

TEST_F(DispatchEntry, CloseFreesEverythingEvenWhenTheEndFails) {
  g_switches.failEnd = ZIZ_ERR_SOFTWARE;
  Instance instance;
  ASSERT_EQ(instance.OpenResult(), 0);
  ASSERT_GE(instance.Send(ZIZ_DRV_SDRIVER), 0);
  EXPECT_EQ(instance.Close(), 0);
  EXPECT_EQ(g_switches.destroyed, 1);
}

TEST_F(DispatchEntry, TheStartReturnsWithItsDeviceReferenceReleased) {
  Instance instance;
  ASSERT_EQ(instance.OpenResult(), 0);
  EXPECT_EQ(instance.Driver()->GetDeviceReferences(), 0);
  ASSERT_EQ(instance.Send(ZIZ_DRV_SDRIVER), 0);
  EXPECT_TRUE(instance.Driver()->IsDeviceOpen());
  EXPECT_EQ(instance.Driver()->GetDeviceReferences(), 0);
  EXPECT_FALSE(instance.Driver()->TakeReleaseAfterMessage());
  // Only the start message releases: later messages leave a reference alone.
  instance.Driver()->AddDeviceReference();
  ASSERT_EQ(instance.Send(ZIZ_DRV_SSTACK), 0);
  EXPECT_EQ(instance.Driver()->GetDeviceReferences(), 1);
  instance.Driver()->ReleaseDeviceReference();
}

TEST_F(DispatchEntry, AFailingReleaseIsSwallowed) {
  g_switches.releaseTwice = true;  // nothing left for the entry to release
  Instance instance;
  ASSERT_EQ(instance.OpenResult(), 0);
  // StartDriver has already brought the count to 0, so the entry's own release throws as the
  // direct call below does, yet the start still reports success.
  EXPECT_EQ(instance.Send(ZIZ_DRV_SDRIVER), 0);
  EXPECT_EQ(instance.Driver()->GetDeviceReferences(), 0);
  EXPECT_THROW(instance.Driver()->ReleaseDeviceReference(), int);
}

TEST_F(DispatchEntry, HandlesThatAreNoOpenInstance) {
  // Without a handle, a tag read and an end are answered with 0, not with an error.
  EXPECT_EQ(SDKDriverEntry(nullptr, ZIZ_TAG_GET_LONG, 0, 0, &Factory), 0);
  EXPECT_EQ(SDKDriverEntry(nullptr, ZIZ_DRV_EDRIVER, 0, 0, &Factory), 0);
  SDKInstanceBlock fake{};
  // A plausible size is not enough: a block that the entry did not open itself is refused.
  fake.size = sizeof fake;
  EXPECT_EQ(SDKDriverEntry(&fake, ZIZ_DRV_SDRIVER, 0, 0, &Factory), ERR_BAD_ARGUMENT);
  void* stale = nullptr;
  {
    Instance instance;
    // The instance closes at the end of this scope, so the pointer kept here names a block that
    // has already been ended.
    stale = instance.Block();
  }
  EXPECT_EQ(SDKDriverEntry(stale, ZIZ_TAG_GET_LONG, 0, 0, &Factory), ERR_BAD_ARGUMENT);
}

TEST_F(DispatchEntry, InstancesOfSeveralThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    // Four threads run 50 rounds each, 200 cycles of open, start, read and close. The value starts
    // at 0, so 128, the default of m_Brightness, can only come from the read. Failures are counted
    // in an atomic and judged after the joins.
    threads.emplace_back([&failures] {
      for (int i = 0; i < 50; ++i) {
        Instance instance;
        int32_t value = 0;
        if (instance.OpenResult() != 0 || instance.Send(ZIZ_DRV_SDRIVER) != 0 ||
            instance.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(ISIS_TAG_BRIGHTNESS), Ptr(&value)) != 0 || value != 128) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace dispatchtest
