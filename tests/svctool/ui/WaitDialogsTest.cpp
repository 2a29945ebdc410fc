// The waiting notices on virtual time: the arrival wait after a device restart, and the waiting
// dialog around one device operation.

#include <future>

#include "platform/time/Clock.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/ui/WaitDeviceArrival.h"
#include "svctool/ui/WaitDialog.h"
#include "tests/svctool/ui/ToolWindowsTest.h"

namespace toolwindows {
namespace {

using brisko::CWaitDeviceArrival;
using brisko::CWaitDialog;

// Runs the two waiting dialogs against a simulated scanner on the virtual clock, so that waits of
// up to a minute are checked to the millisecond. Each test queues its script before opening the
// dialog, because the modal call returns only when the dialog has ended, and the script's waits
// move the clock meanwhile. The arrival tests need a started device and a connected scanner first,
// then compare the dialog's result, the time passed and the commands the device recorded.
class ArrivalWait : public ToolWindows {
 protected:
  uint64_t Now() { return platform::GetClock().NowMs(); }
  // The size is tested before the bytes, so a shorter command is passed over and never indexed out
  // of range. One match is enough; repeated resets are not told apart.
  bool ReceivedReset() {
    for (const auto& c : Device().Received()) {
      if (c.cdb.size() == 10 && c.cdb[0] == 0xFF && c.cdb[2] == 0xC7) return true;
    }
    return false;
  }
};

TEST_F(ArrivalWait, ADeviceBackAtThreeSecondsIsConnectedAtSeven) {
  StartDevice();
  Connect(brisko::kLevelService);
  const std::string render = RenderPath("arrival-wait.png");
  const uint64_t start = Now();
  bool goneAtOnce = false, openBeforeSeven = false;
  CWaitDeviceArrival wait;
  // The waits add up to 3000 + 3999 + 1 = 7000 ms: the dialog must still be visible at 6999 and
  // end on the last millisecond.
  QueueDialogScript(DialogScript()
                        .Render(render)
                        .Call([&](HWND) { goneAtOnce = !Device().Plugged(); })
                        .Wait(3000)  // the device arrives
                        .Wait(3999)
                        .Call([&](HWND d) { openBeforeSeven = IsWindowVisible(d) != 0; })
                        .Wait(1));
  EXPECT_EQ(wait.DoModal(), IDOK);
  EXPECT_EQ(Now() - start, 7000u) << "four seconds after the arrival notice";
  EXPECT_TRUE(goneAtOnce) << "the restart takes the device off the list";
  EXPECT_TRUE(openBeforeSeven);
  EXPECT_TRUE(ReceivedReset());
  EXPECT_EQ(m_Scanner->GetConnectedDeviceName(), "STI\\TARVO M-470 USB") << "connected again";
  ExpectGolden(render, "arrival-wait.png");
}

TEST_F(ArrivalWait, WithoutAnArrivalTheFirstAttemptComesAfterTwelveSeconds) {
  StartDevice();
  Connect(brisko::kLevelService);
  // The notices miss the arrival (the device is back before the window registered its interest).
  Device().SetReenumerateMs(0);
  const uint64_t start = Now();
  CWaitDeviceArrival wait;
  // Closing any earlier than the last single millisecond would leave the difference below 12000.
  QueueDialogScript(DialogScript().Wait(11999).Wait(1));
  EXPECT_EQ(wait.DoModal(), IDOK);
  EXPECT_EQ(Now() - start, 12000u);
}

TEST_F(ArrivalWait, TheWaitEndsWithCancelWhenTheDeviceDoesNotComeBack) {
  struct Case {
    const char* what;
    bool unpluggedBefore;
    DialogScript script;
    uint64_t endsAfterMs;
    bool reset;
  };
  Case cases[] = {
      {"no return within a minute", false, DialogScript().Wait(59999).Wait(1), 60000, true},
      {"the person cancels", false, DialogScript().Wait(5000).Click(CWaitDeviceArrival::kGiveUp), 5000, true},
      {"the restart fails", true, DialogScript(), 0, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDevice();
    Connect(brisko::kLevelService);
    // Ten minutes is far beyond the longest case of 60000 ms, so the device cannot come back
    // during any of them.
    Device().SetReenumerateMs(600000);
    // Unplugged only after Connect has succeeded, so it is the restart that fails: the wait ends
    // at 0 ms and no reset is recorded.
    if (c.unpluggedBefore) Device().SetPlugged(false);
    // Drops what connecting sent, so ReceivedReset answers for the wait alone.
    Device().ClearReceived();
    const uint64_t start = Now();
    CWaitDeviceArrival wait;
    QueueDialogScript(c.script);
    EXPECT_EQ(wait.DoModal(), IDCANCEL);
    EXPECT_EQ(Now() - start, c.endsAfterMs);
    EXPECT_EQ(ReceivedReset(), c.reset);
  }
}

class WaitDialog : public ToolWindows {};

TEST_F(WaitDialog, ReturnsTheOperationsResultOrMinusOneAfterShowingItsError) {
  StartDevice();
  Connect(brisko::kLevelService);
  struct Case {
    const char* what;
    std::function<int32_t()> operation;
    int32_t result;
    bool box;
  };
  // The second operation would return 0 if the command came back normally, so -1 shows that its
  // failure reached the dialog.
  const Case cases[] = {
      {"a result", [] { return 5; }, 5, false},
      {"a device error", [] { GetScanner().VendorCommand(0x99); return 0; }, -1, true},  // a sub-code the device refuses
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t boxesBefore = MessageBoxLines().size();
    const std::string render = RenderPath("wait-dialog.png");
    CWaitDialog wait;
    wait.SetMessage("Wait!\nA minute to complete for Light Adjustment.", false);
    // The worker is finished first, then one poll interval passes so that the dialog can notice it
    // and close.
    QueueDialogScript(DialogScript().Render(render).Call([&](HWND) { wait.WaitForWorker(); }).Wait(CWaitDialog::kPollMs));
    EXPECT_EQ(wait.RunModal(c.operation), c.result);
    const std::vector<std::string> boxes = MessageBoxLines();
    ASSERT_EQ(boxes.size() - boxesBefore, c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_TRUE(boxes.back().starts_with("MessageBox [470Tool] ")) << boxes.back();
    }
    ExpectGolden(render, "wait-dialog.png");
  }
}

TEST_F(WaitDialog, ABlinkingMessageIsBlankDuringEveryFourthTick) {
  std::promise<void> release;
  // A shared future can be copied into the operation, while a plain one would make the lambda
  // move-only.
  std::shared_future<void> released = release.get_future().share();
  CWaitDialog wait;
  wait.SetMessage("RegistSensorAdjustment", true);
  std::vector<std::pair<uint32_t, std::string>> ticks;
  DialogScript script;
  for (int i = 0; i < 8; ++i) {
    script.Wait(CWaitDialog::kBlinkMs).Call([&](HWND d) {
      ticks.emplace_back(CWaitDialog::BlinkTicks(), GetWindowTextString(GetDlgItem(d, CWaitDialog::kMessage)));
    });
  }
  // The release must come before the wait: the worker blocks on the future, so the other order
  // would never end.
  script.Call([&](HWND) {
    release.set_value();
    wait.WaitForWorker();
  });
  script.Wait(CWaitDialog::kPollMs);
  QueueDialogScript(script);
  EXPECT_EQ(wait.RunModal([released] {
              released.wait();
              return 0;
            }),
            0);
  ASSERT_EQ(ticks.size(), 8u);
  int blanks = 0;
  // Each text is judged by its own tick number, so the counter may start anywhere. Eight
  // consecutive numbers hold exactly two multiples of four, such as 4 and 8 in 1 to 8.
  for (size_t i = 0; i < ticks.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(ticks[i].first, ticks[i - 1].first + 1) << "one tick per 250 ms";
    }
    EXPECT_EQ(ticks[i].second, ticks[i].first % 4 == 0 ? "" : "RegistSensorAdjustment") << ticks[i].first;
    blanks += ticks[i].second.empty();
  }
  EXPECT_EQ(blanks, 2);
}

}  // namespace
}  // namespace toolwindows
