// The firmware dialog (headless) on the simulated M-470: what it asks, what it refuses before the
// device is touched, its progress, how failures end it, and the reset into the new firmware.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "host/sti/Sti.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "simulator/Simulator.h"
#include "svctool/common/AppProfile.h"
#include "svctool/firmware/FirmLoadDialog.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/WaitDeviceArrival.h"
#include "tests/support/GoldenPictures.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/firmware/FirmwareFiles.h"
#include "tests/ui/DialogTestSupport.h"
#include "wire/Bytes.h"

namespace {

using namespace dlgtest;
using namespace brisko;
using ::testing::HasSubstr;

struct Box {
  std::string caption;
  std::string text;
};

class FirmLoadDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ResetMessageBoxScript();
    ResetFileDialogScript();
    SetMessageBoxScript([this](const MessageBoxCall& call) -> std::optional<int> {
      m_Boxes.push_back({call.caption, call.text});
      return call.type & MB_YESNO ? m_Confirm : IDOK;
    });
  }
  void TearDown() override {
    ResetMessageBoxScript();
    ResetFileDialogScript();
    StiHostSetAccess(nullptr);
    DialogTest::TearDown();
  }
  // A device fresh from the factory (its flash as well).
  void StartDevice(m470sim::DeviceOptions options = {}) {
    m_Simulator.reset();
    fwtest::ForgetFlash();
    m_Simulator = std::make_unique<m470sim::Simulator>(std::move(options));
    StiHostSetAccess(m_Simulator.get());
    m_Scanner.AddDeviceName("STI\\TARVO M-470 USB");
    ASSERT_EQ(m_Scanner.Connect(0), 1);
    m_Simulator->GetDevice().ClearReceived();
  }
  std::string File(const std::string& name, const std::string& text) {
    const std::filesystem::path path = m_Root.Root() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  size_t Received() { return m_Simulator->GetDevice().Received().size(); }
  uint64_t BytesReadBack() {
    uint64_t bytes = 0;
    for (const auto& r : m_Simulator->GetDevice().Received()) {
      if (r.cdb[0] == 0x2E && r.status == wire::kStiStatusGood) bytes += wire::LoadBE24(&r.cdb[6]);
    }
    return bytes;
  }
  std::string Text(HWND dialog, int id) {
    char text[128] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
  }
  // The commands the device received from the last Auto Reset on: the reset and what followed it.
  std::vector<m470sim::ReceivedCommand> SinceReset() {
    const auto received = m_Simulator->GetDevice().Received();
    auto reset = std::find_if(received.rbegin(), received.rend(),
                              [](const m470sim::ReceivedCommand& r) { return r.cdb[0] == 0xFF && r.cdb[2] == 0xC7; });
    if (reset == received.rend()) return {};
    return {std::prev(reset.base()), received.end()};
  }
  // The arrival wait as the device comes back: the notice when it arrives, the connection 4 s later
  // (it then ends). `startMs`: when the wait began.
  DialogScript ArrivalScript(uint64_t& startMs) {
    return DialogScript()
        .Call([&startMs, this](HWND) { startMs = m_Clock.NowMs(); })
        .Wait(m470sim::kDefaultReenumerateMs)
        .Wait(CWaitDeviceArrival::kAfterArrivalMs);
  }
  // The dialog's whole download on pumped time, then its timer: it ends (or restarts the device).
  DialogScript RunToTheEnd(CFirmLoadDialog& dialog) {
    return DialogScript().Call([&dialog, this](HWND window) {
      ASSERT_TRUE(m_Clock.AwaitWaiters(1));
      {
        fwtest::ClockPump pump(m_Clock);
        dialog.WaitLoadEnded();
      }
      SendMessageA(window, WM_TIMER, 0, 0);
    });
  }
  // In a script step: the load thread sleeps through the device's restart into its boot loader.
  void PassBootDelay() {
    ASSERT_TRUE(m_Clock.AwaitWaiters(1));
    m_Clock.Advance(CFirmLoadJob::kResetDelayMs);
  }

  m470test::TestSysroot m_Root;
  std::unique_ptr<m470sim::Simulator> m_Simulator;
  CScanner m_Scanner;
  std::vector<Box> m_Boxes;
  int m_Confirm = IDYES;
};

TEST_F(FirmLoadDialogTest, NothingReachesTheDeviceUntilAGoodFileIsConfirmed) {
  StartDevice();
  // A link is never followed to a firmware file.
  const std::string link = (m_Root.Root() / "link.mot").string();
  std::filesystem::create_symlink(File("target.mot", fwtest::FirmwareText("2.10", 64)), link);
  std::string badChecksum = srec::RecordLine(3, 0x10010000, std::vector<uint8_t>{1, 2});
  badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
  std::string lowerCase = srec::RecordLine(3, 0x10010000, std::vector<uint8_t>{0xAB});
  lowerCase.replace(lowerCase.size() - 4, 2, "ab");
  std::string badCount = srec::RecordLine(3, 0x10010000, std::vector<uint8_t>{1, 2});
  badCount.replace(2, 2, "08");
  const std::string good = File("good.mot", fwtest::FirmwareText("2.10", 64));
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: the file dialog is cancelled
    int confirm;
    INT_PTR result;
    std::string box;
  };
  const Case cases[] = {
      {"no file chosen", std::nullopt, IDYES, IDOK, ""},
      {"not confirmed", good, IDNO, IDOK, "Write this firmware into the scanner?"},
      {"a file that cannot be opened", link, IDYES, IDCANCEL, "Dervo: Failure Loading"},
      {"bad checksum", File("sum.mot", badChecksum + "\r\n"), IDYES, IDCANCEL, "line 1"},
      {"lower-case data", File("lower.mot", lowerCase + "\r\n"), IDYES, IDCANCEL, "line 1"},
      {"count mismatch", File("count.mot", badCount + "\r\n"), IDYES, IDCANCEL, "line 1"},
      {"outside the flash", File("far.mot", fwtest::Records(0x30000000, {1})), IDYES, IDCANCEL, "lies outside"},
      {"no data", File("empty.mot", "S00600004844521B\r\n"), IDYES, IDCANCEL, "holds no data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_Boxes.clear();
    m_Confirm = c.confirm;
    if (c.file) {
      QueueFileDialogAnswer(FileDialogResult::Select({*c.file}));
    } else {
      QueueFileDialogAnswer(FileDialogResult::Cancel());
    }
    EXPECT_EQ(RunFirmLoadDialog(nullptr, m_Scanner), c.result);
    EXPECT_EQ(Received(), 0u);
    if (!c.box.empty()) {
      ASSERT_FALSE(m_Boxes.empty());
      EXPECT_THAT(m_Boxes.back().caption + ": " + m_Boxes.back().text, HasSubstr(c.box));
    }
  }
  // The chosen file is offered the next time.
  EXPECT_EQ(GetToolProfile().GetProfileString("Firm Load", "LastFile", ""),
            (m_Root.Root() / "empty.mot").string());
}

TEST_F(FirmLoadDialogTest, ADownloadShowsBothPhasesAndWithAutoResetTheDeviceRunsTheNewFirmware) {
  StartDevice();
  ASSERT_TRUE(GetToolProfile().WriteProfileInt("Firm Load", "AutoReset", 1));
  const std::string file = File("new.mot", fwtest::FirmwareText("4.02", 70000));
  QueueFileDialogAnswer(FileDialogResult::Select({file}));
  const std::string rendered = (m_Root.Root() / "firm-load.png").string();
  CFirmLoadDialog dialog(nullptr, m_Scanner, 5);
  QueueDialogScript(DialogScript()
                        .Call([&](HWND window) {
                          EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, kFirmLoadAutoReset)));
                          EXPECT_EQ(IsDlgButtonChecked(window, kFirmLoadAutoReset), BST_CHECKED);
                          PassBootDelay();
                          // Written and compared (the device has answered the last read-back):
                          // the job pauses before it reports its end.
                          while (BytesReadBack() < 131072) std::this_thread::yield();
                          ASSERT_TRUE(m_Clock.AwaitWaiters(1));
                          SendMessageA(window, WM_TIMER, 0, 0);
                          EXPECT_EQ(Text(window, kFirmLoadWriteText), "Write data completed.");
                          EXPECT_EQ(Text(window, kFirmLoadCompareText), "Compare data completed.");
                          EXPECT_EQ(Text(window, kFirmLoadWriteCount), "131072 / 131072");
                          EXPECT_EQ(Text(window, kFirmLoadCompareCount), "131072 / 131072");
                          // Neither Enter nor Escape ends a running download.
                          SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
                          SendMessageA(window, WM_COMMAND, IDOK, 0);
                        })
                        .Render(rendered)
                        .Call([&](HWND window) {
                          m_Clock.Advance(CFirmLoadJob::kEndDelayMs);
                          dialog.WaitLoadEnded();
                          SendMessageA(window, WM_TIMER, 0, 0);
                        }));
  uint64_t waitStart = 0;
  QueueDialogScript(ArrivalScript(waitStart));
  EXPECT_EQ(dialog.DoModal(), IDOK);
  const uint64_t waitedMs = m_Clock.NowMs() - waitStart;
  EXPECT_EQ(dialog.GetError(), nullptr);
  const std::string difference = m470test::CompareWithGolden(rendered, "svctool-firm-load-dialog.png");
  EXPECT_TRUE(difference.empty()) << difference;
  // Reset (FF C7), off the list, back powered up into the new firmware: connected 4 s after its
  // arrival, identified again and reserved.
  EXPECT_EQ(waitedMs, m470sim::kDefaultReenumerateMs + CWaitDeviceArrival::kAfterArrivalMs);
  std::vector<uint8_t> opcodes;
  for (const auto& r : SinceReset()) opcodes.push_back(r.cdb[0]);
  ASSERT_FALSE(opcodes.empty()) << "no reset was sent";
  EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), 0x12), opcodes.end()) << "identified again";
  EXPECT_EQ(opcodes.back(), 0x16) << "reserved at the end";
  EXPECT_FALSE(m_Scanner.IsBootMode());
  EXPECT_EQ(m_Scanner.GetFirmwareRevision(), "4.02");
  EXPECT_EQ(m_Simulator->GetDevice().Revision(), "4.02");
  const auto received = m_Simulator->GetDevice().Received();
  EXPECT_TRUE(std::none_of(received.begin(), received.end(),
                           [](const m470sim::ReceivedCommand& r) { return r.cdb[0] == 0xFF && r.cdb[2] == 0x66; }))
      << "the boot mode is never toggled: the device powers up into its new firmware";
}

TEST_F(FirmLoadDialogTest, ADownloadCutShortIsTakenAgainAndAutoResetRunsTheFilesFirmwareAlsoAfterARestart) {
  StartDevice();
  ASSERT_TRUE(GetToolProfile().WriteProfileInt("Firm Load", "AutoReset", 1));
  // The image runs into a second block; the cable comes out in the middle of the first one.
  const std::string file = File("cut.mot", fwtest::FirmwareText("3.01", 0x10000 + 5000));
  m_Simulator->GetDevice().SetFlashFault({m470sim::FlashFault::Kind::Unplug, 20});
  {
    QueueFileDialogAnswer(FileDialogResult::Select({file}));
    CFirmLoadDialog dialog(nullptr, m_Scanner, 5);
    QueueDialogScript(RunToTheEnd(dialog));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_NE(dialog.GetError(), nullptr);
    EXPECT_TRUE(SinceReset().empty()) << "no reset after a failure";
  }
  // Plugged back, the torn image leaves the boot loader running; the tool finds it so.
  m_Simulator->GetDevice().SetPlugged(true);
  EXPECT_EQ(m_Simulator->GetDevice().Revision(), "B100");
  m_Scanner.Close();
  ASSERT_EQ(m_Scanner.Connect(0), 1);
  EXPECT_TRUE(m_Scanner.IsBootMode());
  {
    QueueFileDialogAnswer(FileDialogResult::Select({file}));
    CFirmLoadDialog dialog(nullptr, m_Scanner, 5);
    QueueDialogScript(RunToTheEnd(dialog));
    uint64_t waitStart = 0;
    QueueDialogScript(ArrivalScript(waitStart));
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetError(), nullptr);
  }
  EXPECT_EQ(m_Scanner.GetFirmwareRevision(), "3.01");
  const std::vector<uint8_t> inquiry = m_Scanner.Inquiry(36);
  EXPECT_EQ(std::string(inquiry.begin() + 32, inquiry.end()), "3.01") << "INQUIRY after the restart";
  // The flash is kept beside the state file: the simulator started again runs the same firmware.
  m_Scanner.Close();
  m_Simulator.reset();
  m_Simulator = std::make_unique<m470sim::Simulator>();
  StiHostSetAccess(m_Simulator.get());
  ASSERT_EQ(m_Scanner.Connect(0), 1);
  EXPECT_EQ(m_Scanner.GetFirmwareRevision(), "3.01");
  EXPECT_TRUE(m_Scanner.IsNormalMode());
}

TEST_F(FirmLoadDialogTest, ADeviceThatDoesNotComeBackAfterAutoResetEndsTheDialogWithCancel) {
  StartDevice();
  ASSERT_TRUE(GetToolProfile().WriteProfileInt("Firm Load", "AutoReset", 1));
  m_Simulator->GetDevice().SetReenumerateMs(600000);
  QueueFileDialogAnswer(FileDialogResult::Select({File("new.mot", fwtest::FirmwareText("4.02", 100))}));
  CFirmLoadDialog dialog(nullptr, m_Scanner, 5);
  QueueDialogScript(RunToTheEnd(dialog));
  QueueDialogScript(DialogScript().Wait(CWaitDeviceArrival::kLimitMs));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.GetError(), nullptr) << "the download itself was good";
  ASSERT_FALSE(m_Boxes.empty());
  EXPECT_THAT(m_Boxes.back().text, HasSubstr("did not come back after the reset"));
  EXPECT_EQ(SinceReset().size(), 1u) << "the reset, and nothing after it reached the device";
}

// The person learns that the download is done, and with Auto Reset which revision now runs, in
// the lines the command line prints.
TEST_F(FirmLoadDialogTest, AGoodDownloadSaysItIsDoneAndNamesTheNewRevision) {
  struct Case {
    const char* name;
    int autoReset;
    const char* last;
  };
  for (const Case c : {Case{"with Auto Reset", 1, "Revision: 4.02"},
                       Case{"without", 0, "The scanner runs its boot loader until it is switched off and on."}}) {
    SCOPED_TRACE(c.name);
    m_Boxes.clear();
    StartDevice();
    ASSERT_TRUE(GetToolProfile().WriteProfileInt("Firm Load", "AutoReset", c.autoReset));
    QueueFileDialogAnswer(FileDialogResult::Select({File("new.mot", fwtest::FirmwareText("4.02", 3000))}));
    CFirmLoadDialog dialog(nullptr, m_Scanner, 5);
    QueueDialogScript(RunToTheEnd(dialog));
    uint64_t waitStart = 0;
    if (c.autoReset != 0) QueueDialogScript(ArrivalScript(waitStart));
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_FALSE(m_Boxes.empty());
    EXPECT_EQ(m_Boxes.back().caption, "Firm Load");
    EXPECT_EQ(m_Boxes.back().text,
              std::string("Write data completed.\nCompare data completed.\n") + c.last);
    m_Scanner.Close();
    m_Scanner.ClearDeviceNames();
  }
}

TEST_F(FirmLoadDialogTest, AFailedDownloadEndsWithCancelAndItsError) {
  struct Case {
    const char* name;
    bool unplugAfterBoot;
    const char* error;
  };
  for (const Case c : {Case{"the compare finds a difference", false, "Data Compare Error"},
                       Case{"the device does not come back after Boot", true, "did not come back"}}) {
    SCOPED_TRACE(c.name);
    m_Boxes.clear();
    StartDevice();
    ASSERT_TRUE(GetToolProfile().WriteProfileInt("Firm Load", "AutoReset", 1));
    if (!c.unplugAfterBoot) m_Simulator->GetDevice().SetFlashFault({m470sim::FlashFault::Kind::Drop, 1});
    QueueFileDialogAnswer(FileDialogResult::Select({File("f.mot", fwtest::FirmwareText("5.00", 3000))}));
    CFirmLoadDialog dialog(nullptr, m_Scanner, 5);
    QueueDialogScript(DialogScript().Call([&](HWND window) {
      ASSERT_TRUE(m_Clock.AwaitWaiters(1));
      if (c.unplugAfterBoot) m_Simulator->GetDevice().SetPlugged(false);
      {
        // Time runs on through the restart and the reconnection's tries until the load ends.
        fwtest::ClockPump pump(m_Clock);
        dialog.WaitLoadEnded();
      }
      SendMessageA(window, WM_TIMER, 0, 0);
    }));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_NE(dialog.GetError(), nullptr);
    EXPECT_THAT(dialog.GetError()->GetErrorText(), HasSubstr(c.error));
    ASSERT_FALSE(m_Boxes.empty());
    EXPECT_THAT(m_Boxes.back().text, HasSubstr(c.error));
    // No reset after a failure: the boot mode is never changed.
    const auto received = m_Simulator->GetDevice().Received();
    EXPECT_TRUE(std::none_of(received.begin(), received.end(),
                             [](const m470sim::ReceivedCommand& r) { return r.cdb[0] == 0xFF && r.cdb[2] == 0x66; }));
    m_Simulator->GetDevice().SetPlugged(true);
    m_Scanner.Close();
    m_Scanner.ClearDeviceNames();
  }
}

}  // namespace
