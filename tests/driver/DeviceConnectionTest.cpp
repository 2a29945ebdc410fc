// Start and end of the device connection on the simulated M-470: the device-exclusion locks across
// processes, the transfer limits from the settings, the STI thread that owns the device lock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/core/BrskDriverC.h"
#include "framework/device/ScsiIoTypeSTI.h"
#include "framework/settings/SafeName.h"
#include "framework/dialogs/SDKModuleName.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/folders/Folders.h"
#include "platform/lock/DeviceLock.h"
#include "platform/profile/Profile.h"
#include "tests/support/ChildProcess.h"
#include "tests/driver/CommandTestSupport.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/ThrownCode.h"

namespace {

// Starts model drivers on the simulated scanner in a test's own sysroot and checks what the
// connection holds from start to end. Started() creates a driver, calls NewDriver and then the
// start, and hands over ownership, so a test decides when the driver ends and when it is
// destroyed. Exclusion between programs is tried from child processes, while the thread tests take
// the still-image device lock in the test process itself. The number of open driver instances is
// shared by the process, so the order in which drivers come and go matters. The last tests use the
// command bench to unlist, relist and alter the scanner.
class DeviceConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    drivertest::PrepareDriverSysroot(m_Root);
  }
  void TearDown() override { Dv1HostReset(); }

  // Must run before Started(), as the tests here do, for the start to see the value. The ASSERT
  // leaves only this helper when the write fails; the calling test goes on.
  static void Set(const char* key, const std::string& value) {
    ASSERT_TRUE(platform::profile::WriteString(platform::folders::WindowsDir() / "setscan.ini",
                                               SDKGetModuleName(), key, value));
  }
  static void Start(BrskDriverC& driver) { drivertest::StartLikeDivOrod(driver); }
  // An error thrown by the start passes out of here and fails the test, so tests that expect one
  // call Start through ThrownCode instead.
  static std::unique_ptr<BrskDriverC> Started() {
    auto driver = std::make_unique<BrskDriverC>();
    driver->NewDriver();
    Start(*driver);
    return driver;
  }

  m470test::TestSysroot m_Root;
};

TEST_F(DeviceConnectionTest, StartTakesTheSimulatedScannerAndItsLocks) {
  auto driver = Started();
  EXPECT_TRUE(driver->IsDriverStarted());
  EXPECT_TRUE(driver->IsStiDevice());
  EXPECT_TRUE(driver->HasStiThread());
  const std::string profile = SafeProfileName(driver->GetProfileName());
  // Both names carry the profile in its safe form, so a profile "M470-a/b" would give
  // "OXA_MUTEX_M470-a_b" for the first lock and the same with "_0" for the second.
  EXPECT_EQ(driver->DeviceMutexName(1), "OXA_MUTEX_" + profile);
  EXPECT_EQ(driver->DeviceMutexName(2), "OXA_MUTEX_" + profile + "_0");
  EXPECT_TRUE(platform::lock::DeviceLock::IsHeld(driver->DeviceMutexName(1)));
  EXPECT_TRUE(platform::lock::DeviceLock::IsHeld(driver->DeviceMutexName(2)));
  EXPECT_NE(driver->Members()->m_TimerId.load(), 0u);

  driver->EndDriver();
  EXPECT_FALSE(driver->IsDriverStarted());
  EXPECT_FALSE(driver->HasStiThread());
  EXPECT_EQ(driver->Members()->m_TimerId.load(), 0u);
  EXPECT_FALSE(platform::lock::DeviceLock::IsHeld(driver->DeviceMutexName(1)));
  EXPECT_FALSE(platform::lock::DeviceLock::IsHeld(driver->DeviceMutexName(2)));
}

TEST_F(DeviceConnectionTest, ASecondProgramFindsTheScannerBusyUntilTheFirstEnds) {
  auto driver = Started();
  // The lock has to work between processes, hence a child. Its instance count is set to 0 first:
  // counted as a second instance, its driver would take no locks and never meet the busy one.
  const m470test::ChildOutcome busy = m470test::RunInChild([] {
    // A program of its own has no driver open yet.
    OpenDriverInstances().store(0);
    BrskDriverC other;
    other.NewDriver();
    const int32_t code = m470test::ThrownCode([&] { Start(other); });
    // The child can answer only with its exit code: 0 for the expected busy error, 1 for a start
    // that went through, 2 for some other error.
    return code == ZIZ_ERR_DRIVERBUSY ? 0 : (code == 0 ? 1 : 2);
  });
  EXPECT_TRUE(busy.Succeeded()) << busy.code;
  driver->EndDriver();
  driver.reset();
  const m470test::ChildOutcome free = m470test::RunInChild([] {
    OpenDriverInstances().store(0);
    BrskDriverC other;
    other.NewDriver();
    return m470test::ThrownCode([&] { Start(other); }) == 0 ? 0 : 1;
  });
  EXPECT_TRUE(free.Succeeded());
}

TEST_F(DeviceConnectionTest, ALockHeldByAKilledProgramIsFreeAgain) {
  std::string name;
  {
    // Started only to learn the lock's name, then ended, because its own hold on that name would
    // make the child's TryAcquire fail.
    auto probe = Started();
    name = probe->DeviceMutexName(1);
    probe->EndDriver();
  }
  m470test::HoldingChild holder([&] {
    // Held until the child ends.
    static platform::lock::LockResult held = platform::lock::DeviceLock::TryAcquire(name);
    return held ? 'y' : 'n';
  });
  // Waiting for the letter fixes the order: the driver below must not start before the child holds
  // the lock.
  ASSERT_EQ(holder.Report(), 'y');
  {
    // The inner block destroys this driver before the next is created, so that the later one is
    // again the only open instance and does take the locks.
    BrskDriverC driver;
    driver.NewDriver();
    EXPECT_EQ(m470test::ThrownCode([&] { Start(driver); }), ZIZ_ERR_DRIVERBUSY);

    driver.EndDriver();
  }
  holder.Kill();
  auto driver = Started();
  EXPECT_TRUE(driver->IsDriverStarted());
}

TEST_F(DeviceConnectionTest, ASecondDriverInTheProcessTakesNoLocks) {
  auto first = Started();
  auto second = std::make_unique<BrskDriverC>();
  second->NewDriver();
  Start(*second);  // two open instances: only the first takes the locks
  EXPECT_TRUE(second->IsDriverStarted());
  second->EndDriver();
  // The second driver's end must not release locks it never took; the first driver still relies on
  // them.
  EXPECT_TRUE(platform::lock::DeviceLock::IsHeld(first->DeviceMutexName(1)));
}

struct TransferCase {
  const char* setting;  // null: not set
  uint32_t bytes;
};

TEST_F(DeviceConnectionTest, TransferSizeFromTheSettingInWholeWords) {
  // Odd sizes are rounded down to two-byte words: 65535 becomes 65534, which four-byte words would
  // have cut to 65532. The unset case gives 4194304 - 32 = 4194272.
  const TransferCase cases[] = {
      {.setting = nullptr, .bytes = 0x400000 - 32},  // the model's largest transfer over STI
      {.setting = "65535", .bytes = 65534},
      {.setting = "4096", .bytes = 4096},
  };
  // The unset case has to stay first, because Set writes to the one settings file of this test and
  // nothing removes the key again.
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    if (c.setting) Set("MaxTransferBytes", c.setting);
    auto driver = Started();
    EXPECT_EQ(driver->Members()->m_MaxTransferBytes, c.bytes);
    EXPECT_EQ(driver->Members()->m_DefaultTransferBytes, 0x100000u);
    driver->EndDriver();
  }
}

TEST_F(DeviceConnectionTest, ThePageHoldIsTakenOnceAndGivenBackOnce) {
  auto driver = Started();
  // Measured against the count after the start, so the test holds whatever the start itself keeps.
  // Two locks add one reference, and the second unlock must not take the count to one below this
  // value.
  const int32_t before = driver->StiDevice().GetRefCount();
  driver->OxaDeviceLock();
  driver->OxaDeviceLock();
  EXPECT_EQ(driver->StiDevice().GetRefCount(), before + 1);
  driver->OxaDeviceUnlock();
  driver->OxaDeviceUnlock();
  EXPECT_EQ(driver->StiDevice().GetRefCount(), before);
}

TEST_F(DeviceConnectionTest, TheDeviceLockGoesThroughTheStiThreadWhileItRuns) {
  auto driver = Started();
  // This reference locks the device through the running thread. The thread is then stopped with
  // the lock still held, so the release has to find another way and still bring the count to 0.
  driver->StiDevice().AddRef();
  EXPECT_TRUE(driver->Members()->m_LockedThroughThread);
  driver->StopStiThread();
  // Without the thread, the unlock runs on the caller's thread.
  driver->StiDevice().Release();
  EXPECT_EQ(driver->StiDevice().GetRefCount(), 0);
}

// The device lock the still-image service keeps for the opened device, as another opening takes it.
std::string StiLockName(BrskDriverC& driver) { return "sti-device-" + driver.StiDevice().GetSti()->GetDeviceName(); }

TEST_F(DeviceConnectionTest, ALockTakenAfterItsRequesterGaveUpIsGivenBack) {
  auto driver = Started();
  const std::string name = StiLockName(*driver);
  platform::lock::LockResult taken = platform::lock::DeviceLock::TryAcquire(name);
  ASSERT_TRUE(taken);
  // Moves the lock out of the result into a variable of its own, so that the test can release it
  // at a chosen moment.
  platform::lock::DeviceLock other = taken.Take();
  // With no wait the requester gives up at once, while its request is still with the thread. The
  // failed AddRef must leave the count at 0.
  driver->SetStiLockWait(0);
  EXPECT_EQ(m470test::ThrownCode([&] { driver->StiDevice().AddRef(); }), ERR_DEVICE_LOCK);
  EXPECT_EQ(driver->StiDevice().GetRefCount(), 0);
  other.Release();
  // The thread answers in order: once it has ended, the abandoned request is settled.
  driver->StopStiThread();
  EXPECT_FALSE(driver->StiDevice().GetSti()->IsLocked());
  EXPECT_FALSE(platform::lock::DeviceLock::IsHeld(name));
  driver->EndDriver();
}

TEST_F(DeviceConnectionTest, AnStiThreadThatDoesNotEndIsKeptAndTheDeviceCannotBeLockedAgain) {
  // A long timeout keeps the thread waiting for the device while StopStiThread runs. Unlike the
  // test above, the other opening still holds the lock at that point.
  Set("LockTimeout", "600000");
  auto driver = Started();
  const std::string name = StiLockName(*driver);
  platform::lock::LockResult taken = platform::lock::DeviceLock::TryAcquire(name);
  ASSERT_TRUE(taken);
  platform::lock::DeviceLock other = taken.Take();
  // The thread now waits for the device that the other opening holds.
  driver->SetStiLockWait(0);
  EXPECT_EQ(m470test::ThrownCode([&] { driver->StiDevice().AddRef(); }), ERR_DEVICE_LOCK);
  driver->StopStiThread();
  EXPECT_FALSE(driver->HasStiThread());
  // The longer wait shows that the next refusal does not come from an impatient requester: with
  // the old thread still kept, no new lock is possible.
  driver->SetStiLockWait(60000);
  EXPECT_EQ(m470test::ThrownCode([&] { driver->StiDevice().AddRef(); }), ERR_DEVICE_LOCK);
  EXPECT_EQ(driver->StiDevice().GetRefCount(), 0);
  // Let the kept thread finish: the driver waits for it when it goes.
  other.Release();
  driver->EndDriver();
  driver.reset();
  EXPECT_FALSE(platform::lock::DeviceLock::IsHeld(name));
}

struct NameCase {
  const char* given;
  const char* safe;
};

TEST(SafeProfileName, NamesFromApplicationsCannotLeaveTheirPlace) {
  // Slashes, backslashes and line breaks each become one underscore, while dots, blanks and
  // hyphens stay. A name that is empty or consists of "." or ".." alone becomes "_" as a whole.
  const NameCase cases[] = {
      {.given = "M470-Tarvo M-470", .safe = "M470-Tarvo M-470"},
      {.given = "M470-..\\..\\Software", .safe = "M470-.._.._Software"},
      {.given = "M470-a/b", .safe = "M470-a_b"},
      {.given = "M470-line\nbreak", .safe = "M470-line_break"},
      {.given = "..", .safe = "_"},
      {.given = ".", .safe = "_"},
      {.given = "", .safe = "_"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(SafeProfileName(c.given), c.safe) << c.given;
}

}  // namespace

namespace {

using cmdtest::CommandTest;

TEST_F(CommandTest, RestartReconnectsOnceAfterTheScannerComesBack) {
  Driver().NewDriver();
  drivertest::StartLikeDivOrod(Driver());
  SetTraceLogMode(kTraceLogReopen);

  // With the scanner off the list, RestartDriver takes the disconnect path. The trace lines are
  // counted, since a repeated step would leave the same end state and go unnoticed.
  m_Bench.Unlist(cmdtest::kDeviceName);
  Driver().RestartDriver();
  EXPECT_EQ(TraceLines("RestartDriver disconnect").size(), 1u);
  EXPECT_FALSE(Driver().CheckScannerConnection("STI - 0000"));

  m_Bench.Relist(cmdtest::kDeviceName);
  Driver().RestartDriver();
  Driver().RestartDriver();  // connected already: nothing again
  EXPECT_EQ(TraceLines("RestartDriver connect start").size(), 1u);
  EXPECT_EQ(TraceLines("RestartDriver success").size(), 1u);
  EXPECT_TRUE(Driver().CheckScannerConnection("STI - 0000"));
  EXPECT_EQ(Driver().TestUnitReady(), 0);
  Driver().EndDriver();
}

TEST_F(CommandTest, TheOptionGroupFollowsTheImprinterTheScannerReports) {
  for (const bool head : {false, true}) {
    SCOPED_TRACE(head);
    Sim().GetDevice().SetImprinter(head, false);
    ForgetVendorInquiry();  // the page is kept for the process: read it from this device
    // The option flag is compared after a fresh start, so each pass needs a new driver once the
    // simulated device has been changed.
    m_Driver = std::make_unique<cmdtest::BenchDriverC>();
    Driver().NewDriver();
    drivertest::StartLikeDivOrod(Driver());
    EXPECT_EQ(Driver().GetVendorInquiry(false).Imprinter, head ? 1u : 0u);
    EXPECT_EQ(Members().m_OptionFlag, head ? 1 : 0);
    Driver().EndDriver();
  }
}

}  // namespace
