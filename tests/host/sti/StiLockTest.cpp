/*
 * Checks who may hold the lock of a still-image device, first between two handles in one process
 * and then between two processes. Both handles are opened on the same device through one image,
 * and a child process plays the other program. Timed waits run on a virtual clock: LockDevice
 * blocks on a second thread, the test makes sure it is waiting, and then moves the time by hand,
 * so a limit of 10000 costs no real waiting.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include "platform/time/Clock.h"
#include "simulator/Identity.h"
#include "tests/host/sti/StiTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSysroot.h"

namespace {

using namespace stitest;

// Another process that opens the device, locks it and holds the lock until it is let go; it
// reports 1 when it holds the lock.
m470test::HoldingChild OtherProcessHolding() {
  return m470test::HoldingChild([] {
    // Static, so that the image outlives the lambda. The device pointer is not released either,
    // and so the lock stays held until the child ends.
    static Image image = CreateImage();
    IStiDevice* device = nullptr;
    return static_cast<char>(image && image->CreateDevice(m470sim::kInternalName, 3, &device, nullptr) == wire::kStiOk &&
                             device->LockDevice(0) == wire::kStiOk);
  });
}

class StiLock : public ::testing::Test {
 protected:
  StiLock() : m_Image(CreateImage()), m_A(Open(*m_Image, m470sim::kInternalName)), m_B(Open(*m_Image, m470sim::kInternalName)) {}

  m470test::TestSysroot m_Sysroot;
  Image m_Image;
  Device m_A;
  Device m_B;
};

TEST_F(StiLock, OneHolderAtATimeEvenInOneProcess) {
  ASSERT_EQ(m_A->LockDevice(0), wire::kStiOk);
  EXPECT_EQ(m_A->LockDevice(0), wire::kStiOk) << "the holder may ask again";
  // A time limit of 0 means one try without waiting, and a failed try is reported as a time-out.
  EXPECT_EQ(m_B->LockDevice(0), wire::kStiErrTimeout);
  EXPECT_EQ(Command(*m_B, {0x00, 0, 0, 0, 0, 0}, 0).result, wire::kStiErrLocked) << "no escape past the holder";
  EXPECT_EQ(Command(*m_A, {0x00, 0, 0, 0, 0, 0}, 0).status, wire::kStiStatusGood);
  EXPECT_EQ(m_B->UnLockDevice(), wire::kStiErrNotLocked);

  ASSERT_EQ(m_A->UnLockDevice(), wire::kStiOk);
  EXPECT_EQ(Command(*m_B, {0x00, 0, 0, 0, 0, 0}, 0).status, wire::kStiStatusGood) << "a free device takes escapes";
  EXPECT_EQ(m_B->LockDevice(0), wire::kStiOk);
  m_B.reset();
  EXPECT_EQ(m_A->LockDevice(0), wire::kStiOk) << "released with its holder";
}

TEST_F(StiLock, AWaitingLockTakesTheDeviceWhenItIsFreed) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);  // libsti waits on the process clock
  ASSERT_EQ(m_A->LockDevice(0), wire::kStiOk);
  auto waiting = std::async(std::launch::async, [&] { return m_B->LockDevice(10000); });
  // Time may only move once the other thread is waiting, or the advance would pass before its wait
  // had begun.
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(1000);
  ASSERT_TRUE(clock.AwaitWaiters(1)) << "still waiting";
  ASSERT_EQ(m_A->UnLockDevice(), wire::kStiOk);
  // In all 1100 of the 10000 have passed, so the success comes from the unlock and not from the
  // limit.
  clock.Advance(100);
  EXPECT_EQ(waiting.get(), wire::kStiOk);
}

TEST_F(StiLock, ASecondProcessWaitsAndTimesOutWhileTheFirstHoldsTheDevice) {
  m470test::HoldingChild other = OtherProcessHolding();
  ASSERT_EQ(other.Report(), 1);
  {
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);  // libsti waits on the process clock
    auto waiting = std::async(std::launch::async, [&] { return m_A->LockDevice(5000); });
    ASSERT_TRUE(clock.AwaitWaiters(1));
    clock.Advance(4000);
    ASSERT_TRUE(clock.AwaitWaiters(1));
    // 4000 and 1000 make exactly the limit of 5000; the wait had to survive the first step.
    clock.Advance(1000);
    EXPECT_EQ(waiting.get(), wire::kStiErrTimeout);
  }
  other.Finish();  // the kernel drops the lock with the process
  EXPECT_EQ(m_A->LockDevice(0), wire::kStiOk) << "free again once the holder is gone";
}

}  // namespace
