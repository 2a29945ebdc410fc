// The administrator's test dialog against the simulated M-470: restarts and reconnections with the
// "&Test" countdown, the flash checksums, the six-byte Deray SP Count, timed memory reads, the
// double-feed wave file, the power LED, the two small dialogs it opens, and who may open it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/ui/FileDialog.h"
#include "simulator/DoubleFeedWave.h"
#include "simulator/Flash.h"
#include "simulator/Identity.h"
#include "svctool/app/UserLevel.h"
#include "svctool/service/ServiceDialogs.h"
#include "svctool/service/ServiceSettingDialogs.h"
#include "svctool/service/TestDlg.h"
#include "wire/ScanSettingsPages.h"
#include "tests/support/ClockPump.h"
#include "tests/support/GoldenPictures.h"
#include "tests/svctool/service/ServiceDialogTest.h"
#include "wire/Bytes.h"

namespace servicetest {
namespace {

using brisko::CTestDlg;
namespace fs = std::filesystem;

using m470test::ClockPump;

// Every text the countdown static is given, in order (it is given them from the worker).
std::mutex g_CountdownLock;
// Appended to by the window procedure and copied out by the test, so access goes through the lock.
std::vector<std::string> g_Countdown;
// The static's own procedure, saved when it is replaced. RecordingStatic forwards to it, so it
// must be set before a text is written.
WNDPROC g_StaticProc = nullptr;

// Stands in for the countdown static's window procedure: it notes each text and then passes the
// message on, so the control still changes as usual.
LRESULT RecordingStatic(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A WM_SETTEXT may carry a null pointer, from which no string can be built.
  if (message == WM_SETTEXT && lParam != 0) {
    std::lock_guard g(g_CountdownLock);
    g_Countdown.emplace_back(reinterpret_cast<const char*>(lParam));
  }
  return CallWindowProcA(g_StaticProc, window, message, wParam, lParam);
}

// Has to be the first script step: the control exists only once the dialog is open, and texts set
// before this call are not recorded. Clearing the list keeps one case's countdown out of the next.
void RecordCountdown(HWND dialog) {
  std::lock_guard g(g_CountdownLock);
  g_Countdown.clear();
  g_StaticProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(GetDlgItem(dialog, CTestDlg::kTestCountdown), GWLP_WNDPROC,
                                                             reinterpret_cast<LONG_PTR>(&RecordingStatic)));
}

// Returns a copy made under the lock, so the caller can compare it without holding the lock.
std::vector<std::string> Countdown() {
  std::lock_guard g(g_CountdownLock);
  return g_Countdown;
}

// Sets the administrator level but does not connect, so a test can configure the device first. The
// helpers search the device's command record, which Connect clears.
class TestDialog : public ServiceDialogTest {
 protected:
  void SetUp() override {
    ServiceDialogTest::SetUp();
    brisko::SetCurrentUserLevel(brisko::kLevelAdministrator);
  }
  void TearDown() override {
    platform::ui::ResetFileDialogScript();
    ServiceDialogTest::TearDown();
  }

  // The index of the first command received with this operation code (and vendor sub-code).
  static std::optional<size_t> Find(const std::vector<m470sim::ReceivedCommand>& received, uint8_t opcode,
                                    std::optional<uint8_t> sub = std::nullopt, size_t from = 0) {
    // The index returned counts from the start of the list even when the search begins later, so
    // it can be passed on as the start of a further search. The start itself is included.
    for (size_t i = from; i < received.size(); ++i) {
      const auto& cdb = received[i].cdb;
      // The length is checked before byte 2 is read, so a short command never matches a sub-code.
      if (!cdb.empty() && cdb[0] == opcode && (!sub || (cdb.size() > 2 && cdb[2] == *sub))) return i;
    }
    return std::nullopt;
  }
  std::vector<m470sim::ReceivedCommand> Sent(uint8_t opcode, std::optional<uint8_t> sub = std::nullopt) {
    std::vector<m470sim::ReceivedCommand> sent;
    const auto all = Device().Received();
    // Find moves i to the next match, and a miss turns into the size, which ends the loop. With
    // matches at 2 and 5 in a list of 7, i goes 0 to 2, then 3 to 5, then 6 to 7 and stops.
    for (size_t i = 0; (i = Find(all, opcode, sub, i).value_or(all.size())) < all.size(); ++i) sent.push_back(all[i]);
    return sent;
  }
  // What the device's flash holds, summed as the device sums it.
  uint32_t FlashSum(uint32_t start, uint32_t length) {
    // Reads the simulated flash directly, without sending a command, so the expected sum leaves no
    // trace in the command record.
    std::vector<uint8_t> bytes(length);
    EXPECT_TRUE(Device().Flash().Read(start, bytes));
    return m470sim::FlashByteSum(bytes);
  }
};

TEST_F(TestDialog, TheTestCountdownShowsNineFirstAndZeroOnTheTenthTry) {
  struct Case {
    const char* what;
    uint32_t reenumerateMs;
    std::vector<std::string> countdown;
    bool connected;
  };
  // The number shown is the tries left after the current one: a device back after 3 seconds is
  // found while 9 is shown, and one away for 600 seconds uses up all ten tries.
  const Case cases[] = {
      {"the device is back within the six seconds", 3000, {"9"}, true},
      {"the device does not come back", 600000, {"9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new device and connection. The scanner is closed first, while the device it
    // talks to still exists.
    m_Scanner.Close();
    StartDevice();
    Connect();
    Device().SetReenumerateMs(c.reenumerateMs);
    {
      // The inner block ends the pump as soon as the dialog has closed, before the results are
      // examined.
      ClockPump pump(m_Clock);
      EXPECT_EQ(Run<CTestDlg>(DialogScript().Call(RecordCountdown).Click(CTestDlg::kTest).Click(CTestDlg::kClose)), IDOK);
    }
    EXPECT_EQ(Countdown(), c.countdown);
    const auto received = Device().Received();
    const std::optional<size_t> reselect = Find(received, 0xFF, 0xC7);
    ASSERT_TRUE(reselect.has_value());
    // The search starts at the restart command, so an INQUIRY sent before it cannot count as the
    // reconnection.
    EXPECT_EQ(Find(received, 0x12, std::nullopt, *reselect).has_value(), c.connected) << "identified again";
    EXPECT_TRUE(MessageBoxLines().empty()) << "no device without an error ends silently";
  }
}

TEST_F(TestDialog, EachReconnectionRestartsWaitsAndConnectsAsItsButtonSays) {
  struct Case {
    int button;
    std::optional<uint8_t> restart;  // the vendor sub-code sent first
    const char* box;                 // the box between closing and connecting
    bool identified;                 // INQUIRY after the restart: connected in normal mode
    bool bootMode;
  };
  // Sub-code 0xC7 brings the device back in normal mode and 0x65 brings it back in its boot
  // loader. The unload button sends neither and just closes and connects again.
  const Case cases[] = {
      {CTestDlg::kReselectWait, 0xC7, nullptr, true, false},
      {CTestDlg::kBootWait, 0x65, nullptr, false, true},
      {CTestDlg::kReselectConfirm, 0xC7, "reset", true, false},
      {CTestDlg::kBootConfirm, 0x65, "boot", false, true},
      {CTestDlg::kUnload, std::nullopt, "Unloaded", true, false},
      {CTestDlg::kResetAndProbe, 0xC7, nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    m_Scanner.Close();
    StartDevice();
    Connect();
    // Back at once: the box is answered before any time passes.
    if (c.box != nullptr) Device().SetReenumerateMs(0);
    // The trace grows over the whole loop, so a case is judged by how many boxes it adds.
    const size_t boxesBefore = MessageBoxLines().size();
    {
      ClockPump pump(m_Clock);
      EXPECT_EQ(Run<CTestDlg>(DialogScript().Click(c.button).Click(CTestDlg::kClose)), IDOK);
    }
    const auto received = Device().Received();
    // Without a restart command the whole record is searched, from its first entry.
    size_t after = 0;
    if (c.restart) {
      const std::optional<size_t> restart = Find(received, 0xFF, *c.restart);
      ASSERT_TRUE(restart.has_value());
      after = *restart;
    } else {
      EXPECT_FALSE(Find(received, 0xFF, 0xC7) || Find(received, 0xFF, 0x65)) << "nothing restarts";
    }
    // Opcode 0x00 is TEST UNIT READY. It is expected in both modes, whereas INQUIRY marks a
    // connection in normal mode.
    const std::optional<size_t> ready = Find(received, 0x00, std::nullopt, after);
    EXPECT_TRUE(ready.has_value()) << "connected again";
    EXPECT_EQ(Find(received, 0x12, std::nullopt, after).has_value(), c.identified);
    EXPECT_EQ(m_Scanner.IsBootMode(), c.bootMode);
    EXPECT_EQ(Device().InBootLoader(), c.bootMode);
    const std::vector<std::string> boxes = MessageBoxLines();
    // Must stop the test on a mismatch, because the next check takes the last box and would
    // otherwise look at an older one or at an empty list.
    ASSERT_EQ(boxes.size() - boxesBefore, c.box != nullptr ? 1u : 0u);
    if (c.box != nullptr) {
      EXPECT_EQ(boxes.back(), std::string("MessageBox [] ") + c.box + " -> IDOK");
    }
  }
}

TEST_F(TestDialog, TheChecksumsOfTheFourRangesAreTheDevicesFlashSums) {
  Connect();
  std::vector<std::string> shown;
  EXPECT_EQ(Run<CTestDlg>(DialogScript()
                              .Click(CTestDlg::kCheckSum)
                              .Call([&](HWND d) {
                                for (const int edit : CTestDlg::kCheckSumEdits) shown.push_back(Text(d, edit));
                              })
                              .Click(CTestDlg::kClose)),
            IDOK);
  struct Range {
    uint32_t start, length;
  };
  // Start and length here, but the command carries the first and the last address: the first range
  // goes out as 0x10000000 and 0x1000FFFF.
  const Range ranges[] = {{0x10000000, 0x10000}, {0x10010000, 0x70000}, {0x10100000, 0x700000}, {0x10800000, 0x700000}};
  // Guards the indexing below; if the script step did not run, the list is empty.
  ASSERT_EQ(shown.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    char expected[16];
    // Eight lower-case hex digits with leading zeros, as the dialog prints them. The sum comes
    // from the simulator's own memory and not from the dialog's reply.
    std::snprintf(expected, sizeof expected, "%08x", FlashSum(ranges[i].start, ranges[i].length));
    EXPECT_EQ(shown[i], expected) << "range " << i;
  }
  const auto ranged = Sent(0xFF, 0xB2);
  ASSERT_EQ(ranged.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(wire::LoadBE32(&ranged[i].dataOut[0]), ranges[i].start);
    EXPECT_EQ(wire::LoadBE32(&ranged[i].dataOut[4]), ranges[i].start + ranges[i].length - 1);
  }
  EXPECT_NE(shown[0], shown[1]) << "the firmware range holds the factory image, the boot range is erased";
}

TEST_F(TestDialog, TheDeraySpCountGoesOutAsLowBytesAndSurvivesARestartOfTheDevice) {
  Connect();
  DialogScript script;
  // One entry for each way a number can miss a byte: 300 is 0x12C and leaves 0x2C, which is 44;
  // 600 is 0x258 and leaves 88; -1 leaves 255; text that is no number counts as 0.
  const char* entered[6] = {"150", "200", "300", "-1", "abc", "600"};
  for (size_t i = 0; i < 6; ++i) Enter(script, CTestDlg::kDeraySpCountEdits[i], entered[i]);
  std::vector<std::string> shown;
  script.Click(CTestDlg::kDeraySpCountSet).Call([&](HWND d) {
    for (const int edit : CTestDlg::kDeraySpCountEdits) shown.push_back(Text(d, edit));
  });
  EXPECT_EQ(Run<CTestDlg>(script.Click(CTestDlg::kClose)), IDOK);
  const auto written = Sent(0xFF, 0xB1);
  ASSERT_EQ(written.size(), 1u);
  // Byte 8 is the transfer length, one byte for each of the six edits.
  EXPECT_EQ(written[0].cdb, (std::vector<uint8_t>{0xFF, 0, 0xB1, 0, 0, 0, 0, 0, 6, 0}));
  EXPECT_EQ(written[0].dataOut, (std::vector<uint8_t>{150, 200, 44, 255, 0, 88})) << "\"300\" sends 44";
  EXPECT_EQ(shown, (std::vector<std::string>{"150", "200", "44", "255", "0", "88"})) << "read back after the write";

  // The device keeps it through a power cycle: the dialog shows it when it opens.
  m_Scanner.Close();
  // Replaces the simulator with a new object, so the counts can return only if they were kept
  // outside the old one.
  StartDevice();
  Connect();
  // The vector is reused, and the second opening would otherwise append to the first six texts.
  shown.clear();
  EXPECT_EQ(Run<CTestDlg>(DialogScript()
                              .Call([&](HWND d) {
                                for (const int edit : CTestDlg::kDeraySpCountEdits) shown.push_back(Text(d, edit));
                              })
                              .Click(CTestDlg::kClose)),
            IDOK);
  EXPECT_EQ(shown, (std::vector<std::string>{"150", "200", "44", "255", "0", "88"}));
  const auto read = Sent(0xFF, 0xB0);
  // Connect cleared the record, so this single read belongs to the opening of the dialog.
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].cdb, (std::vector<uint8_t>{0xFF, 0, 0xB0, 0, 0, 0, 0, 0, 6, 0}));
}

// TEST UNIT READY shows "OK" only when the device is ready; INQUIRY shows the device's vendor,
// product and revision as it pads them; a refusal leaves the text empty and is shown in a box.
TEST_F(TestDialog, TestUnitReadyAndInquiryShowWhatTheDeviceAnswers) {
  // Fills with spaces up to the width and would cut a longer text, so the three parts always make
  // 8 + 16 + 4 = 28 characters.
  const auto padded = [](std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
  };
  const std::string identity =
      padded(m470sim::kVendor, 8) + padded(m470sim::kProduct, 16) + padded(m470sim::kRevision, 4);
  Connect();
  Device().SetReady(false);
  // Taken from a refused read before the cases start. Read and TEST UNIT READY are expected to be
  // refused with the same text.
  const std::string refused = "MessageBox [BriskoTool] " + ErrorTextOfARead() + " -> IDOK";
  Device().SetReady(true);
  m_Scanner.Close();
  struct Case {
    bool ready;
    std::string readyText;
    std::vector<std::string> boxes;
  } cases[] = {{true, "OK", {}}, {false, "", {refused}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ready);
    Connect();
    std::string ready, inquiry;
    size_t boxesBefore = 0;
    DialogScript script;
    script
        .Call([&](HWND) {
          // Counted once the dialog is open, so what came earlier, the other case included, is
          // left out of the comparison.
          boxesBefore = MessageBoxLines().size();
          // Changed only now, because connecting and opening the dialog should meet a ready
          // device.
          Device().SetReady(c.ready);
        })
        .Click(CTestDlg::kTestUnitReady)
        .Click(CTestDlg::kInquiry)
        .Call([&](HWND d) {
          ready = Text(d, CTestDlg::kTestUnitReadyText);
          inquiry = Text(d, CTestDlg::kInquiryText);
          Device().SetReady(true);
        });
    EXPECT_EQ(Run<CTestDlg>(script.Click(CTestDlg::kClose)), IDOK);
    EXPECT_EQ(ready, c.readyText);
    // The same in both cases: INQUIRY is answered even while the device is not ready.
    EXPECT_EQ(inquiry, identity);
    const std::vector<std::string> boxes = MessageBoxLines();
    EXPECT_EQ(std::vector<std::string>(boxes.begin() + static_cast<std::ptrdiff_t>(boxesBefore), boxes.end()), c.boxes);
    m_Scanner.Close();
  }
}

TEST_F(TestDialog, TheSerialNumberKeepsFifteenCharactersAndAZero) {
  Connect();
  DialogScript script;
  // Twenty letters are typed and A to O, the first fifteen, are kept.
  Enter(script, CTestDlg::kSerialEdit, "ABCDEFGHIJKLMNOPQRST");
  script.Click(CTestDlg::kSerialSet);
  EXPECT_EQ(Run<CTestDlg>(script.Click(CTestDlg::kClose)), IDOK);
  const wire::ServiceDataPage page = Bank(0);
  EXPECT_EQ(page.SerialNumber(), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(page.Bytes()[123], 0);
}

TEST_F(TestDialog, ReadBufferReadsCountTimesOrSendsNothingForACountOfZero) {
  struct Case {
    const char* bytes;
    const char* count;
    size_t reads;
    const char* box;
  };
  // The last case asks for one byte more than the limit of 2097152, so it is refused before
  // anything is sent. A count of 0 is valid and still reports its time.
  const Case cases[] = {
      {"4096", "0", 0, "MessageBox [ReadBuffer 4096[Bytes] x 0] 0 [msec] -> IDOK"},
      {"4096", "3", 3, "MessageBox [ReadBuffer 4096[Bytes] x 3] 0 [msec] -> IDOK"},
      {"2097153", "1", 0, "MessageBox [BriskoTool] Enter the bytes per read (0 to 2097152) and the number of reads (0 to 10000). -> IDOK"},
  };
  Connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bytes) + " x " + c.count);
    DialogScript script;
    Enter(script, CTestDlg::kReadBytes, c.bytes);
    Enter(script, CTestDlg::kReadCount, c.count);
    // Cleared inside the script, after the opening has done its own reads, so what remains was
    // sent by the button.
    script.Call([&](HWND) { Device().ClearReceived(); }).Click(CTestDlg::kReadBuffer);
    EXPECT_EQ(Run<CTestDlg>(script.Click(CTestDlg::kClose)), IDOK);
    const auto reads = Sent(0x3B);
    EXPECT_EQ(Device().Received().size(), c.reads) << "nothing else is sent";
    ASSERT_EQ(reads.size(), c.reads);
    for (const auto& read : reads) {
      // Bytes 2 to 5 hold the address and bytes 6 to 8 the length, both with the high byte first.
      // The address is the same for each repetition.
      EXPECT_EQ(wire::LoadBE32(&read.cdb[2]), 0x10000000u);
      EXPECT_EQ(wire::LoadBE24(&read.cdb[6]), 4096u);
    }
    ASSERT_FALSE(MessageBoxLines().empty());
    // The last line is the box of this case, since the trace still holds those of the cases before
    // it. The time is 0 because no pump moves the virtual clock here.
    EXPECT_EQ(MessageBoxLines().back(), c.box);
  }
}

TEST_F(TestDialog, TheWaveReplacesALongerFileAndALinkWithItsThousandAndTwentyFourBytes) {
  Connect();
  const fs::path folder = m_Sysroot.Root() / "waves";
  fs::create_directories(folder);
  const fs::path longer = folder / "old.dat";
  // Four times the size of the wave, so bytes left over from the old file would show in the
  // comparison.
  std::ofstream(longer, std::ios::binary) << std::string(4096, '\xEE');
  const fs::path other = folder / "other.dat";
  std::ofstream(other, std::ios::binary) << "kept";
  const fs::path link = folder / "link.dat";
  // Writing through the link would change other.dat; the save has to put a new file in the link's
  // place.
  fs::create_symlink(other, link);
  const auto wave = m470sim::DoubleFeedWave();
  for (const fs::path& target : {longer, link}) {
    SCOPED_TRACE(target.filename().string());
    // Answers the save dialog of the next run, so one is queued for each target.
    platform::ui::QueueFileDialogAnswer(platform::ui::FileDialogResult::Select({target.string()}));
    EXPECT_EQ(Run<CTestDlg>(DialogScript().Click(CTestDlg::kDFDWave).Click(CTestDlg::kClose)), IDOK);
    // symlink_status does not follow a link, so this holds only if the link itself has become a
    // plain file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    std::ifstream in(target, std::ios::binary);
    const std::vector<uint8_t> saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(saved, std::vector<uint8_t>(wave.begin(), wave.end()));
  }
  std::ifstream kept(other);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "kept");
  const auto dumps = Sent(0xFF, 0x80);
  ASSERT_EQ(dumps.size(), 2u);
  // Bytes 6 to 8 give the length: 0x000400 is 1024, the size of the wave.
  EXPECT_EQ(dumps[0].cdb, (std::vector<uint8_t>{0xFF, 0, 0x80, 0, 0, 0xFF, 0, 0x04, 0, 0}));
}

TEST_F(TestDialog, TheWaveIsNotAskedForWhileTheDeviceRunsItsBootLoader) {
  // Set before connecting, because the connection settles whether the scanner counts as being in
  // boot mode.
  Device().SetRevision("B100");
  Connect();
  ASSERT_TRUE(m_Scanner.IsBootMode());
  EXPECT_EQ(Run<CTestDlg>(DialogScript().Click(CTestDlg::kDFDWave).Click(CTestDlg::kClose)), IDOK);
  EXPECT_TRUE(Sent(0xFF, 0x80).empty());
  // The button stops before it asks for a file name, so no save dialog may appear in the trace.
  for (const std::string& line : Trace()) EXPECT_EQ(line.find("GetSaveFileName"), std::string::npos) << line;
}

TEST_F(TestDialog, ThePowerLEDBlinkTurnsOnAndOffAcrossOpenings) {
  Connect();
  // The flag is shared by all dialog objects and outlives them, so it may already be on here. The
  // expectations are relative to it, and two clicks bring it back.
  const bool before = CTestDlg::PowerLEDBlinking();
  EXPECT_EQ(Run<CTestDlg>(DialogScript().Click(CTestDlg::kBlinkPowerLED).Click(CTestDlg::kClose)), IDOK);
  EXPECT_EQ(CTestDlg::PowerLEDBlinking(), !before);
  EXPECT_EQ(Run<CTestDlg>(DialogScript().Click(CTestDlg::kBlinkPowerLED).Click(CTestDlg::kClose)), IDOK);
  EXPECT_EQ(CTestDlg::PowerLEDBlinking(), before);
  std::vector<uint8_t> blink;
  for (const auto& sent : Device().Received()) {
    // Both lengths are checked before byte 2 of the command and byte 2 of its data are read.
    if (sent.cdb.size() > 2 && sent.cdb[0] == 0x2A && sent.cdb[2] == 0x84 && sent.dataOut.size() > 2) {
      blink.push_back(sent.dataOut[2]);
    }
  }
  // Data byte 2 is 2 to start blinking and 0 to stop, so the order depends on the state found at
  // the start.
  EXPECT_EQ(blink, before ? (std::vector<uint8_t>{0, 2}) : (std::vector<uint8_t>{2, 0}));
}

// The feed-speed scan: lamp adjusted, both windows at 300 dpi gray, both sides of every sheet read
// and thrown away until the device stops the batch; a device error other than the end of the paper
// shows its text, not a speed.
TEST_F(TestDialog, KarayomiScanReadsBothSidesAt300DpiAndShowsADevicesErrorAsItsText) {
  Connect();
  Device().LoadSheet(m470sim::scan::Sheet{});
  Device().LoadSheet(m470sim::scan::Sheet{});
  m470sim::scan::ScanScript script;
  // Pages count from 1: the first sheet is read whole and the error comes on the second, which has
  // been fed by then.
  script.hardwareErrorPage = 2;
  Device().SetScanScript(script);
  {
    ClockPump pump(m_Clock);
    EXPECT_EQ(Run<CTestDlg>(DialogScript().Click(CTestDlg::kKarayomiScan).Click(CTestDlg::kClose)), IDOK);
  }
  // The lamp adjustment's captures come first; the batch is the last SCAN.
  const auto scans = Sent(0x1B);
  // Stops here on an empty list, since the last element is taken next.
  ASSERT_FALSE(scans.empty());
  EXPECT_EQ(scans.back().dataOut, (std::vector<uint8_t>{0x00, 0x01})) << "both sides, windows 0 and 1";
  for (const uint8_t id : {0, 1}) {
    const auto page = Device().Window(id);
    ASSERT_TRUE(page.has_value());
    const auto window = wire::DecodeWindow(*page);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->xResolution, 300);
    EXPECT_EQ(window->yResolution, 300);
    // Eight bits a pixel is the gray setting.
    EXPECT_EQ(window->bitsPerPixel, 8);
  }
  EXPECT_EQ(Device().PagesFed(), 2u) << "the first sheet read whole, the second failed";
  const std::vector<std::string> boxes = MessageBoxLines();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].starts_with("MessageBox [BriskoTool] ")) << boxes[0];
  // The result box contains this text, so its absence shows that the error replaced the speed and
  // did not come with it.
  EXPECT_EQ(boxes[0].find("Page Count"), std::string::npos) << boxes[0];
}

// At the end of the paper the feed-speed scan shows the pages, the time and the speed, measured on
// the device's clock: three sheets fed 3 s apart make 20 pages a minute.
TEST_F(TestDialog, KarayomiScanShowsThePagesTimeAndSpeedAtTheEndOfThePaper) {
  Connect();
  for (int i = 0; i < 3; ++i) Device().LoadSheet(m470sim::scan::Sheet{});
  // In milliseconds: three sheets take 9000, and 3 x 60000 / 9000 is 20 pages a minute.
  Device().SetFeedPace(3000);
  {
    ClockPump pump(m_Clock);
    EXPECT_EQ(Run<CTestDlg>(DialogScript().Click(CTestDlg::kKarayomiScan).Click(CTestDlg::kClose)), IDOK);
  }
  EXPECT_EQ(Device().PagesFed(), 3u);
  const std::vector<std::string> boxes = MessageBoxLines();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Page Count : 3"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("Time : 9000.000000[msec]"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("20.000000[ppm]"), std::string::npos) << boxes[0];
}

TEST_F(TestDialog, LooksAsItsGoldenAndOpensItsTwoDialogs) {
  Connect();
  // Gives the registration dialog fixed values, -5 and 300, so its picture does not depend on what
  // the device held before.
  m_Scanner.SetResistData(0xFFFB, 300);
  const std::string render = (m_Sysroot.Root() / "test-dialog.png").string();
  const std::string descriptor = (m_Sysroot.Root() / "descriptor-id.png").string();
  const std::string registration = (m_Sysroot.Root() / "registration-values.png").string();
  const auto close = [](HWND d) { EndDialog(d, IDCANCEL); };
  // The scripts are queued in the order the dialogs open: this one, then the descriptor, then the
  // registration values. Each small dialog is modal, so it has closed before the next click here.
  QueueDialogScript(DialogScript()
                        .Render(render)
                        .Click(CTestDlg::kTempDescriptorID)
                        .Click(CTestDlg::kRegistData)
                        .Click(CTestDlg::kClose));
  QueueDialogScript(DialogScript().Render(descriptor).Call(close));
  QueueDialogScript(DialogScript().Render(registration).Call(close));
  CTestDlg dialog(m_Scanner, brisko::kLevelAdministrator);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  for (const auto& [rendered, golden] : {std::pair{render, "service/test-dialog.png"},
                                         std::pair{descriptor, "service/descriptor-id.png"},
                                         std::pair{registration, "service/registration-values.png"}}) {
    // Returns an empty text when the pictures match and a description of the difference otherwise.
    const std::string difference = m470test::CompareWithGolden(rendered, golden);
    EXPECT_TRUE(difference.empty()) << difference;
  }
  EXPECT_TRUE(MessageBoxLines().empty());
}

TEST_F(TestDialog, OnlyTheAdministratorOpensItAndRunsItsCommands) {
  Connect();
  brisko::SetCurrentUserLevel(brisko::kLevelService);
  // No script is queued for the refused opening; one left over would be taken by the next dialog.
  EXPECT_EQ(brisko::RunTestDialog(nullptr, m_Scanner), -1);
  brisko::SetCurrentUserLevel(brisko::kLevelAdministrator);
  QueueDialogScript(DialogScript().Click(CTestDlg::kClose));
  EXPECT_EQ(brisko::RunTestDialog(nullptr, m_Scanner), IDOK);
  // A service technician's dialog object runs none of them.
  Device().ClearReceived();
  QueueDialogScript(DialogScript().Click(CTestDlg::kCheckSum).Click(CTestDlg::kTestUnitReady).Click(CTestDlg::kClose));
  // The current user is still the administrator at this point, so it is the level given to the
  // constructor that stops the dialog.
  CTestDlg dialog(m_Scanner, brisko::kLevelService);
  EXPECT_EQ(dialog.DoModal(), -1) << "not even Close";
  EXPECT_TRUE(Sent(0xFF, 0xB2).empty());
  EXPECT_TRUE(Sent(0x00).empty());
}

}  // namespace
}  // namespace servicetest
