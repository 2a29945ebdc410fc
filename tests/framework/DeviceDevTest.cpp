/*
 * Tests the device base class: the reference count that guards the device lock, and the neutral
 * answers a driver gets when it overrides nothing. AddRef locks on each call, but only the Release
 * that brings the count back to zero unlocks. A derived device counts these calls and can refuse
 * the lock.
 */
#include "framework/device/SDKDevC.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/SDKErrors.h"
#include "tests/support/ThrownCode.h"

namespace {

// A device whose lock calls are counted, and whose lock can be made to fail.
class CountingDevice : public SDKDevC {
 public:
  void LockDevice() override {
    ++locks;
    // The attempt is counted before the throw, so locks counts tries and not successes.
    if (failLock) throw static_cast<int32_t>(ERR_DEVICE_LOCK);
  }
  void UnlockDevice() override { ++unlocks; }
  std::atomic<int> locks{0};
  std::atomic<int> unlocks{0};
  bool failLock = false;
};

TEST(DeviceDev, EveryReferenceLocksAndTheLastReleaseUnlocks) {
  CountingDevice dev;
  dev.AddRef();
  dev.AddRef();
  EXPECT_EQ(dev.GetRefCount(), 2);
  EXPECT_EQ(dev.locks, 2);
  dev.Release();
  EXPECT_EQ(dev.unlocks, 0);
  dev.Release();
  EXPECT_EQ(dev.unlocks, 1);
  EXPECT_EQ(dev.GetRefCount(), 0);
}

TEST(DeviceDev, ReleaseBelowZeroThrowsAndLeavesTheCountAtZero) {
  CountingDevice dev;
  EXPECT_EQ(m470test::ThrownCode([&] { dev.Release(); }), ERR_DEVICE_REFCOUNT);
  // The count must not go negative, or the next AddRef would bring it only to zero and the lock
  // would never be given back in step.
  EXPECT_EQ(dev.GetRefCount(), 0);
  EXPECT_EQ(dev.unlocks, 0);
  dev.AddRef();
  dev.Release();
  EXPECT_EQ(dev.unlocks, 1) << "the count still works afterwards";
}

TEST(DeviceDev, AFailedLockTakesNoReference) {
  CountingDevice dev;
  dev.failLock = true;
  EXPECT_EQ(m470test::ThrownCode([&] { dev.AddRef(); }), ERR_DEVICE_LOCK);
  // A reference counted before the lock succeeded would remain here, and the later Release would
  // not reach zero and unlock.
  EXPECT_EQ(dev.GetRefCount(), 0);
  dev.failLock = false;
  dev.AddRef();
  dev.Release();
  EXPECT_EQ(dev.unlocks, 1) << "the lock taken later is given back";
}

TEST(DeviceDev, CountingFromManyThreadsBalances) {
  CountingDevice dev;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        dev.AddRef();
        dev.Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(dev.GetRefCount(), 0);
  EXPECT_EQ(dev.locks, 4000);
  // Only a lower bound is certain. The unlocks depend on how often the count touches zero: 4000 if
  // the pairs never overlap, fewer if they do, but at least once at the end.
  EXPECT_GE(dev.unlocks, 1);
}

TEST(DeviceDev, Defaults) {
  SDKDevC dev;
  std::string name;
  std::string description;
  dev.StartEnum();
  ASSERT_TRUE(dev.NextDevice(&name, &description));
  EXPECT_EQ(name, "None");
  EXPECT_EQ(description, "n/a");
  EXPECT_FALSE(dev.NextDevice(&name, &description));
  dev.StartEnum();
  EXPECT_TRUE(dev.NextDevice(&name, nullptr));

  uint8_t buffer[4] = {1, 2, 3, 4};
  // The base reads nothing and returns 0, yet it clears the buffer, so a caller never sees old
  // bytes.
  EXPECT_EQ(dev.ReadData(buffer, 4), 0);
  EXPECT_EQ(buffer[3], 0);
  EXPECT_EQ(dev.CheckError(5, nullptr), 5);
  // Negative codes are errors and are thrown; a positive code such as 5 passes through as a
  // result.
  EXPECT_EQ(m470test::ThrownCode([&] { dev.CheckError(-4401, nullptr); }), -4401);
  EXPECT_EQ(dev.SetTimeout(1234), 1234);
  EXPECT_TRUE(dev.Match("", "", 0));
  EXPECT_FALSE(dev.AcceptStiDevice({"TARVO M-470 USB", "M-470\\0000"}));
  int owner = 0;
  EXPECT_EQ(dev.SetUserPointer(&owner), &owner);
  EXPECT_EQ(dev.GetUserPointer(), &owner);
  EXPECT_FALSE(dev.IsSimulated());
}

}  // namespace
