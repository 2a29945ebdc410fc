// The maker's driver object: the factory, the process's driver list, the keep-alive timer, the
// pointer message and the error box.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "driver/core/DriverListC.h"
#include "driver/core/OxaMsgPointerC.h"
#include "framework/driver/SDKDriverFactory.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/time/Clock.h"
#include "platform/ui/Backend.h"
#include "platform/ui/MessageBox.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/support/TestSysroot.h"

namespace {

// The common class with a keep-alive that counts and a scan flag the test sets.
class CountingDriver final : public OxaDriverC {
 public:
  // Both are atomic because the timer may call KeepAlive and IsScanning on its own thread while
  // the test reads or sets them.
  std::atomic<int> keepAlives{0};
  std::atomic<bool> scanning{false};
  // Being started is one of the two conditions for a keep-alive; the other is the answer of
  // IsScanning.
  void SetStarted(bool started) { SetDriverStarted(started); }

 protected:
  bool IsScanning() const override { return scanning.load(); }
  void KeepAlive() override { ++keepAlives; }
};

// The runtime host's state is reset on both sides of a test, and the message box script after it,
// so nothing set in one test reaches the next.
class DriverObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { Dv1HostReset(); }
  void TearDown() override {
    platform::ui::ResetMessageBoxScript();
    Dv1HostReset();
  }
  m470test::TestSysroot m_Root;
};

TEST_F(DriverObjectTest, FactoryMakesTheModelDriverWithItsMemberBlock) {
  std::unique_ptr<SDKDriverBaseC> driver(CreateDriverObject());
  auto* model = dynamic_cast<BrskDriverC*>(driver.get());
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->Members(), nullptr);
  // The driver object is itself the device: the framework's device part is the pass-through.
  EXPECT_EQ(&driver->GetDevice(), static_cast<SDKDevC*>(&model->StiDevice()));
  EXPECT_STREQ(driver->GetStringResource(128), "Tarvo M-470 Driver Version 1.0.10907.27001");
  EXPECT_STREQ(driver->GetStringResource(129), "Tarvo M-470 Driver");
}

TEST_F(DriverObjectTest, TheListHoldsEachLiveDriverAndFindsItByItsTimer) {
  DriverListC& list = DriverListC::Instance();
  // Counts are compared with the one at the start, so the test does not depend on the list being
  // empty.
  const int32_t before = list.Count();
  auto first = std::make_unique<BrskDriverC>();
  auto second = std::make_unique<BrskDriverC>();
  EXPECT_EQ(list.Count(), before + 2);

  // These ids are written by hand and belong to no running timer, so they are set back to 0 before
  // the drivers are destroyed.
  first->Members()->m_TimerId.store(7001);
  second->Members()->m_TimerId.store(7002);
  EXPECT_EQ(list.FindByTimerId(7002), second.get());
  EXPECT_EQ(list.FindByTimerId(7001), first.get());
  EXPECT_EQ(list.FindByTimerId(7003), nullptr);
  first->Members()->m_TimerId.store(0);
  second->Members()->m_TimerId.store(0);

  // Only the address is kept. The object is gone when Remove receives it, so Remove may compare
  // the pointer but must not follow it.
  OxaDriverC* gone = first.get();
  // Destroying the driver takes it off the list; no explicit Remove is needed.
  first.reset();
  EXPECT_EQ(list.Count(), before + 1);
  list.Remove(gone);  // no longer listed: nothing changes
  EXPECT_EQ(list.Count(), before + 1);
}

TEST_F(DriverObjectTest, TwoDriversKeepSeparateState) {
  BrskDriverC first;
  BrskDriverC second;
  first.NewDriver();
  second.NewDriver();
  // The state is changed in the first driver only, so a value shared between instances would show
  // up in the second.
  first.UpdateScannerState(0x8000, 0);
  EXPECT_EQ(first.Members()->m_ScannerState, 0x8000u);
  EXPECT_EQ(second.Members()->m_ScannerState, 0u);
  EXPECT_NE(first.Members()->m_pPageFrontImageBuffer.get(), second.Members()->m_pPageFrontImageBuffer.get());
}

TEST_F(DriverObjectTest, ModelValuesFollowTheCommonOptions) {
  BrskDriverC driver;
  driver.NewDriver();
  EXPECT_TRUE(driver.Members()->UseVirtualScanner.load());
  EXPECT_EQ(driver.Members()->m_TransferGranularity, 2u);
  EXPECT_EQ(driver.Members()->m_BaseUnit, 1200);
  EXPECT_EQ(driver.Members()->m_DefaultContrast, 4);
  EXPECT_EQ(driver.Members()->m_DefaultBrightness, 128);  // (255 - 1) / 2 + 1
  EXPECT_TRUE(driver.ReportsScannedPaperSize());
  EXPECT_EQ(driver.GetPageInfoValue(), 1);
}

// Three ticks go through the cases: neither condition, started only, then started and scanning.
// Only the last one may raise the count.
TEST_F(DriverObjectTest, KeepAliveRunsOnlyWhileStartedAndScanning) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  CountingDriver driver;
  driver.StartTimer(300000, false);
  ASSERT_NE(driver.Members()->m_TimerId.load(), 0u);

  // The first wait makes sure the timer is already sleeping on the virtual clock, otherwise the
  // advance could pass before it listens. The second returns once it sleeps again, so the tick's
  // work is over when the count is read.
  auto tick = [&] {
    ASSERT_TRUE(clock.AwaitWaiters(1));
    clock.Advance(300000);
    ASSERT_TRUE(clock.AwaitWaiters(1));
  };
  tick();
  EXPECT_EQ(driver.keepAlives.load(), 0);
  driver.SetStarted(true);
  tick();
  EXPECT_EQ(driver.keepAlives.load(), 0);
  driver.scanning = true;
  tick();
  EXPECT_EQ(driver.keepAlives.load(), 1);

  driver.StopTimer();
  EXPECT_EQ(driver.Members()->m_TimerId.load(), 0u);
  // Fire-now runs the keep-alive at once; a second start restarts the one timer.
  driver.StartTimer(1000, true);
  EXPECT_EQ(driver.keepAlives.load(), 2);
  const platform::TimerId id = driver.Members()->m_TimerId.load();
  driver.StartTimer(1000, false);
  EXPECT_NE(driver.Members()->m_TimerId.load(), id);
}

// There is no count to check: the test passes when destroying the driver ends its timer without a
// callback reaching the freed object. It needs the destructor to deal with a tick that is already
// under way.
TEST_F(DriverObjectTest, ADriverClosedWithItsTimerRunningIsNeverCalledAgain) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  // The outcome depends on how the threads interleave, so the race is run twenty times.
  for (int i = 0; i < 20; ++i) {
    auto driver = std::make_unique<CountingDriver>();
    driver->SetStarted(true);
    driver->scanning = true;
    driver->StartTimer(10, false);
    ASSERT_TRUE(clock.AwaitWaiters(1));
    clock.Advance(10);
    driver.reset();  // while the tick may be running
  }
}

TEST_F(DriverObjectTest, PointerMessageOwnsAndClonesItsItem) {
  auto inner = std::make_unique<SDKMsgTagLongC>(1791, 1);
  // The address is noted before the move, as the local pointer is empty afterwards.
  SDKMsgC* address = inner.get();
  OxaMsgPointerC message(std::move(inner));
  EXPECT_EQ(message.GetTag(), TAG_VORN_DRIVER_MSGPTR);
  EXPECT_EQ(message.GetType(), SDK_MSG_TAG_LONG);
  EXPECT_EQ(message.GetValue(), reinterpret_cast<intptr_t>(address));

  // The clone has an item of its own, and its value is the address of that copy. Sharing the
  // address would leave one message pointing at an item that the other one frees.
  std::unique_ptr<SDKMsgC> copy = message.Clone();
  auto* clone = dynamic_cast<OxaMsgPointerC*>(copy.get());
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(clone->Item(), nullptr);
  EXPECT_NE(clone->Item(), address);
  EXPECT_EQ(clone->GetValue(), reinterpret_cast<intptr_t>(clone->Item()));
  EXPECT_EQ(static_cast<SDKMsgTagLongC*>(clone->Item())->GetValue(), 1);
}

TEST_F(DriverObjectTest, ErrorBoxShowsTheErrorTextUnderTheDriversTitle) {
  std::optional<platform::ui::MessageBoxCall> seen;
  platform::ui::SetMessageBoxScript([&](const platform::ui::MessageBoxCall& call) -> std::optional<int> {
    seen = call;
    return std::nullopt;
  });
  BrskDriverC driver;
  // A null caption stands for the driver's title; a caption passed in, as further down, replaces
  // it.
  driver.ShowErrorBox(nullptr, -4500, nullptr, platform::ui::MB_OK);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->caption, "Tarvo M-470 Driver");
  char text[256];
  driver.GetErrorText(-4500, text, sizeof text);
  EXPECT_EQ(seen->text, text);
  // Without this check two empty texts would count as a match.
  EXPECT_NE(seen->text, "");

  // Cleared so that the second check cannot be satisfied by the first box.
  seen.reset();
  driver.ShowErrorBox(nullptr, -4500, "Own caption", platform::ui::MB_OK);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->caption, "Own caption");
}

}  // namespace

namespace {

TEST_F(DriverObjectTest, HostValueCountsOnlyWhenTheHostGaveOne) {
  BrskDriverC driver;
  EXPECT_FALSE(driver.HasHostValue());  // the runtime's "no value"
  // Zero is a real host value, and 0x7FFD is the highest one; the two values above it, 0x7FFE and
  // 0x7FFF, both mean that the host gave none.
  for (uint16_t value : {uint16_t{0}, uint16_t{5}, uint16_t{0x7FFD}}) {
    Dv1HostSetHostValue(value);
    EXPECT_TRUE(driver.HasHostValue()) << value;
  }
  for (uint16_t value : {uint16_t{0x7FFE}, uint16_t{0x7FFF}}) {
    Dv1HostSetHostValue(value);
    EXPECT_FALSE(driver.HasHostValue()) << value;
  }
}

}  // namespace

namespace {

// A driver adds itself to the count once, however often it is opened, and its destructor takes
// that one off again even though nothing closed it first.
TEST_F(DriverObjectTest, ADriverThatGoesWithoutItsEndIsNoLongerCountedOpen) {
  const int32_t before = OpenDriverInstances().load();
  {
    BrskDriverC driver;
    driver.NewDriver();
    driver.NewDriver();  // counted once
    EXPECT_EQ(OpenDriverInstances().load(), before + 1);
  }
  EXPECT_EQ(OpenDriverInstances().load(), before);
}

}  // namespace

namespace {

TEST_F(DriverObjectTest, AHardwareProblemIsShownWithTheDevicesNumber) {
  BrskDriverC driver;
  char text[256];
  driver.GetErrorText(-4431, text, sizeof text);
  EXPECT_STREQ(text, "Scanner hardware problem.");
  // The number is shown as three hexadecimal digits, so 0x2A becomes 02A. While it is unset, the
  // text is a plain sentence without a number.
  driver.Members()->m_HardwareDiagnostic = 0x2A;
  driver.GetErrorText(-4431, text, sizeof text);
  EXPECT_STREQ(text, "Scanner hardware problem: 02A");
  // Ten bytes hold nine characters and the terminating zero, so a text that is too long is cut and
  // still terminated.
  char small[10];
  driver.GetErrorText(-4431, small, sizeof small);
  EXPECT_STREQ(small, "Scanner h");
}

}  // namespace

namespace {

// Neither NewDriver nor StartDriver is called, so these values have to come from construction
// alone.
TEST_F(DriverObjectTest, AFreshDriverHoldsItsRecordsAtRest) {
  BrskDriverC driver;
  DriverMembersC& m = *driver.Members();
  EXPECT_FALSE(driver.IsDialogWindowOpen());
  EXPECT_TRUE(m.m_PendingSides.None());
  EXPECT_EQ(m.m_ScannerSeparation.Get(), 0);
  EXPECT_FALSE(m.m_ManualFeedPanelWait.m_Active);
  EXPECT_EQ(m.m_ManualFeedPanelWait.m_Value, -1);
  EXPECT_EQ(m.m_ManualFeedPanelWait.m_SecondValue, -1);
  EXPECT_EQ(m.m_ManualFeedPanelWait.m_TimeoutMs, 10000u);
  EXPECT_EQ(m.m_NoPageTimer.m_TimeoutMs, 10000u);
  EXPECT_FALSE(m.m_NoPageTimer.m_Armed);
  EXPECT_EQ(m.m_DeskewSuppression.m_First + m.m_DeskewSuppression.m_Second, 0);
}

TEST_F(DriverObjectTest, OpenDialogsAreTrackedByKindInTheirSlots) {
  platform::ui::SetHeadless();
  BrskDriverC driver;
  OpenDialogListC& dialogs = driver.OpenDialogs();
  EXPECT_EQ(dialogs.Owner(), &driver);
  std::vector<std::unique_ptr<drivertest::LiveWindow>> windows;
  for (int32_t i = 0; i < OpenDialogListC::kSlots; ++i) {
    // Kinds 30, 31 and 32 take turns, so window 0 gets 30, window 2 gets 32 and window 4 gets 31.
    // The later steps rely on this pattern.
    windows.push_back(std::make_unique<drivertest::LiveWindow>());
    EXPECT_TRUE(dialogs.Register(windows.back()->Handle(), 30 + i % 3)) << i;
  }
  // A 40th is not listed: its kind is open only while another listed one of that kind lives.
  drivertest::LiveWindow fortieth;
  EXPECT_FALSE(dialogs.Register(fortieth.Handle(), 7));
  EXPECT_FALSE(dialogs.IsOpen(7));
  // 0 is the answer for a window that is not listed, which is why 0 cannot serve as a kind in the
  // list.
  EXPECT_EQ(dialogs.GetKind(fortieth.Handle()), 0);
  EXPECT_EQ(dialogs.GetKind(windows[4]->Handle()), 31);
  EXPECT_EQ(dialogs.GetKind(0), 0);
  // Kind 0 registers without an entry.
  drivertest::LiveWindow unlisted;
  EXPECT_FALSE(dialogs.Register(unlisted.Handle(), 0));
  // A window destroyed without its exit: the next Unregister frees its slot too.
  windows[2]->Destroy();
  EXPECT_TRUE(dialogs.IsOpen(32)) << "other windows of the kind live";
  // This one call frees two slots: that of window 0 and that of window 2, destroyed just before.
  // That makes room for both registrations that follow.
  dialogs.Unregister(windows[0]->Handle(), 30);
  EXPECT_EQ(dialogs.GetKind(windows[0]->Handle()), 0);
  EXPECT_TRUE(dialogs.Register(fortieth.Handle(), 7));
  EXPECT_TRUE(dialogs.Register(unlisted.Handle(), 7)) << "the dead window's slot is free again";
  EXPECT_TRUE(dialogs.IsOpen(7));
  // A null window frees every slot of the kind.
  dialogs.Unregister(0, 32);
  EXPECT_FALSE(dialogs.IsOpen(32));
  EXPECT_TRUE(dialogs.IsOpen(31));
  // Dead windows never count as open.
  for (auto& w : windows) w->Destroy();
  fortieth.Destroy();
  unlisted.Destroy();
  EXPECT_FALSE(dialogs.AnyOpen());
  EXPECT_FALSE(driver.IsDialogWindowOpen());
}

TEST_F(DriverObjectTest, TheNoPageTimerRunsWithinItsTimeOut) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  TickTimerC timer;
  timer.SetTimeout(2000);
  EXPECT_FALSE(timer.IsRunning());
  timer.Arm();
  // The limit itself no longer counts as running: at 1999 of 2000 ms the timer still runs, and one
  // millisecond later it does not.
  clock.Advance(1999);
  EXPECT_TRUE(timer.IsRunning());
  clock.Advance(1);
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_FALSE(timer.m_Armed);  // cleared by the query
}

}  // namespace
