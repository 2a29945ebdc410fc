// Connecting the tool's scanner object to the simulated M-470 and identifying it.

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/time/Clock.h"
#include "simulator/Identity.h"
#include "tests/svctool/scanner/SimulatedScanner.h"
#include "wire/Bytes.h"
#include "wire/StiEscape.h"

namespace {

using namespace scannertest;

// Takes scanner objects through connecting, identification, hand-over and release against a
// simulated M-470, then checks what the object holds and what the device received. Candidate names
// have to be added before Connect, which tries them and, in normal mode, fills the setting fields
// that later commands rely on. The device serves one scanner at a time, so tests with two objects
// depend on when the first lets go. Those that wait for a busy device run on a virtual clock, with
// the second scanner on its own thread.
class ScannerConnect : public SimulatedScanner {};

// Candidates are tried in the order they were added, and the part after the STI prefix need only
// begin the device's name. The name reported afterwards is the candidate that matched, not the
// device's full name.
TEST_F(ScannerConnect, OnlyAStillImageCandidateThatBeginsTheFriendlyNameFindsTheDevice) {
  StartDevice();
  struct Case {
    std::vector<std::string> candidates;
    int connected;
    const char* name;
  };
  const Case cases[] = {
      {{}, 0, ""},
      {{"STI\\TARVO TX-470 USB"}, 0, ""},
      {{"TARVO M-470 USB"}, 0, ""},          // not a still-image candidate
      {{"ASPI\\TARVO   M-470"}, 0, ""},      // no bus transport
      {{"STI\\tarvo m-470 USB"}, 0, ""},     // bytes compared as they are
      {{"STI\\TARVO M-470 USB"}, 1, "STI\\TARVO M-470 USB"},
      {{"STI\\TARVO M-470"}, 1, "STI\\TARVO M-470"},
      {{"STI\\TARVO TX-470 USB", "STI\\TARVO M"}, 1, "STI\\TARVO M"},
      {{"STI\\TARVO M-470 USB", "STI\\TARVO M"}, 1, "STI\\TARVO M-470 USB"},  // the earlier candidate
      {{"STI\\TARVO M", "STI\\TARVO M-470 USB"}, 1, "STI\\TARVO M"},
  };
  for (const Case& c : cases) {
    // A new object for each case, so no candidate or connection carries over, and its end frees
    // the device for the next one.
    CScanner scanner;
    for (const std::string& name : c.candidates) scanner.AddDeviceName(name);
    EXPECT_EQ(scanner.Connect(0), c.connected) << ::testing::PrintToString(c.candidates);
    EXPECT_EQ(scanner.GetConnectedDeviceName(), c.name);
    if (c.connected) {
      EXPECT_TRUE(scanner.IsStiTransport());
    }
  }
}

TEST_F(ScannerConnect, IdentificationReadsTheProductRevisionAndDeviceInformation) {
  StartDevice();
  CScanner scanner;
  Connect(scanner);
  const auto inquiry = m470sim::StandardInquiry();
  // The product text spans inquiry bytes 8 to 35 and so includes the revision, which is also kept
  // alone from bytes 32 to 35.
  EXPECT_EQ(scanner.GetProductText(), std::string(inquiry.begin() + 8, inquiry.begin() + 36));
  EXPECT_EQ(scanner.GetFirmwareRevision(), std::string(inquiry.begin() + 32, inquiry.begin() + 36));
  EXPECT_FALSE(scanner.IsBootMode());
  EXPECT_TRUE(scanner.IsNormalMode());
  // The setting holds the device's limits from its information page.
  const auto page = m470sim::VendorPage();
  EXPECT_EQ(scanner.size, 600);
  EXPECT_EQ(scanner.GetBaseXResolution(), wire::LoadBE16(&page[5]));
  EXPECT_EQ(scanner.GetBaseYResolution(), wire::LoadBE16(&page[7]));
  EXPECT_EQ(scanner.maxWidth, static_cast<int32_t>(wire::LoadBE32(&page[20])));
  EXPECT_EQ(scanner.maxLength, static_cast<int32_t>(wire::LoadBE32(&page[24])));
  // The comparisons above would also hold if both sides were zero; this rules that out.
  EXPECT_NE(scanner.GetBaseXResolution(), 0);

  const auto received = Received();
  // Guards the indexing below. It is a minimum because further commands follow these four, among
  // them the one that sets the measurement unit.
  ASSERT_GE(received.size(), 4u);
  using Bytes = std::vector<uint8_t>;
  EXPECT_EQ(received[0].cdb, (Bytes{0x00, 0, 0, 0, 0, 0}));
  EXPECT_EQ(received[1].cdb, (Bytes{0x12, 0, 0, 0, 0x24, 0}));
  EXPECT_EQ(received[1].dataLength, 36u);
  EXPECT_EQ(received[2].cdb, (Bytes{0x12, 0x01, 0xF0, 0, 0x1E, 0}));
  EXPECT_EQ(received[2].dataLength, 30u);
  EXPECT_EQ(received[3].cdb, received[2].cdb) << "the device information is read into the setting";
  const auto status = m_Simulator->GetDevice().Status();
  EXPECT_EQ(status.unitsDivisor, 1200) << "the measurement unit is set";
  EXPECT_NE(scanner.GetDeviceStatus() & wire::kStiDeviceReady, 0u);
}

TEST_F(ScannerConnect, IdentificationFillsTheSettingFromTheToolsDefaults) {
  StartDevice();
  CScannerBrisko scanner;
  scanner.LoadSettings();
  EXPECT_EQ(scanner.GetToolSettings().xResolution.Value(), 600) << "the profile has none: the default";
  // Changed between loading and connecting, so that 300 for x beside the untouched 600 for y shows
  // identification copying the tool's settings at connect time.
  scanner.GetToolSettings().xResolution.SetValue(300);
  Connect(scanner);
  EXPECT_EQ(scanner.xResolution, 300);
  EXPECT_EQ(scanner.yResolution, 600);
  EXPECT_EQ(scanner.width, scanner.GetToolSettings().windowWidthDefault.Value());
  EXPECT_EQ(scanner.sourceType, kSourceFeeder);
  EXPECT_EQ(scanner.bitsPerSample, 12);

  // The window the tool ends with is where the next start begins.
  scanner.SetResolution(200, 200);
  // Saving takes the scanner's current values, so 200 replaces the 300 set in the tool settings
  // above.
  ASSERT_TRUE(scanner.SaveSettings());
  CScannerBrisko next;
  next.LoadSettings();
  EXPECT_EQ(next.GetToolSettings().xResolution.Value(), 200);
  EXPECT_EQ(next.GetToolSettings().windowWidthDefault.Value(), scanner.width);
}

// What the tool's info shows of a device in each mode.
TEST_F(ScannerConnect, ABootLoaderIsMarkedAndLeftWithoutDeviceInformation) {
  struct Case {
    const char* revision;
    uint32_t flags;
    bool boot;
  };
  // Boot mode is reached in two ways: by the revision, as with B100, or by the flags, where 3 sets
  // it even for revision 1.00 and 1 does not.
  for (const Case c : {Case{"B100", 0, true}, Case{"1.00", 0, false}, Case{"1.00", 3, true}, Case{"1.00", 1, false}}) {
    SCOPED_TRACE(std::string(c.revision) + " flags " + std::to_string(c.flags));
    StartDevice(WithRevision(c.revision));
    // A count other than zero tells the two outcomes apart: 4321 when the service data was read, 0
    // when boot mode kept the tool from reading it.
    ASSERT_TRUE(m_Simulator->SetServiceData({{"PaperSupply", 4321}}));
    CScanner scanner;
    scanner.AddDeviceName(kM470Candidate);
    ASSERT_EQ(scanner.Connect(c.flags), 1);
    EXPECT_EQ(scanner.IsBootMode(), c.boot);
    // Without identification the normal-mode flag keeps what the last one found (none here).
    EXPECT_EQ(scanner.IsNormalMode(), !c.boot && !(c.flags & CScanner::kConnectNoIdentify));
    if (c.flags & CScanner::kConnectNoIdentify) {
      const auto codes = Opcodes();
      // Identification and the device information both use opcode 0x12, so a count of one below
      // means the information page alone was asked for.
      EXPECT_EQ(codes.front(), 0x00);
      // No identification; the device information only when not in boot mode.
      EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x12), c.boot ? 0 : 1);
      EXPECT_EQ(scanner.GetFirmwareRevision(), "");
    }
    if (c.boot) {
      EXPECT_EQ(scanner.GetTotalCount(), 0u);
      EXPECT_EQ(scanner.GetSerialNumber(), "");
      EXPECT_EQ(scanner.size, 600) << "the setting is made, and stays empty";
      EXPECT_EQ(scanner.GetBaseXResolution(), 0);
      EXPECT_EQ(scanner.maxWidth, 0);
      EXPECT_FALSE(scanner.HasLimits());
      // The device is started anew for each case, so 0 shows that no measurement unit was sent.
      EXPECT_EQ(m_Simulator->GetDevice().Status().unitsDivisor, 0);
      // Without resolutions nothing that would divide by them is sent.
      ClearReceived();
      // The error is raised by the tool itself before sending, which the empty log below confirms.
      EXPECT_THROW(scanner.Scan(false, 0), CCmdError);
      EXPECT_THROW(scanner.SetWindow(std::vector<uint8_t>(52, 0)), CCmdError);
      EXPECT_TRUE(Received().empty());
    } else {
      EXPECT_EQ(scanner.GetTotalCount(), 4321u);
    }
  }
}

TEST_F(ScannerConnect, TheSerialNumberKeepsToItsSixteenBytes) {
  StartDevice();
  CScanner scanner;
  Connect(scanner);
  // Kept for comparison, because writing the serial number has to leave the rest of the bank's 128
  // bytes as they were.
  const auto before = scanner.ReadServiceDataBank(0);
  // Of the 26 letters the first 16, A to P, are kept, filling bytes 108 to 123.
  scanner.SetSerialNumber("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const auto after = scanner.ReadServiceDataBank(0);
  EXPECT_EQ(scanner.GetSerialNumber(), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(std::string(after.begin() + 108, after.begin() + 124), "ABCDEFGHIJKLMNOP");
  EXPECT_TRUE(std::equal(after.begin() + 124, after.end(), before.begin() + 124)) << "bytes 124-127 untouched";
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 108, before.begin()));
  // A shorter number has to clear what the longer one left; otherwise it would read back as
  // SN1DEFGHIJKLMNOP.
  scanner.SetSerialNumber("SN1");
  EXPECT_EQ(scanner.GetSerialNumber(), "SN1");
}

// One injected error with the text the tool should make of it. The diagnostic code is asked for
// only with key 4 and code 0x8004 among these cases.
struct DiagnosisCase {
  uint8_t key;
  uint16_t code;
  // Injected with key 4 only; the other branch passes just key and code.
  uint32_t diagnostic;
  const char* text;
  // Tells whether the tool has to send RECEIVE DIAGNOSTIC, opcode 0x1C, after the error.
  bool diagnosed;
};

class HardwareDiagnosis : public SimulatedScanner, public ::testing::WithParamInterface<DiagnosisCase> {};

TEST_P(HardwareDiagnosis, AHardwareErrorCarriesTheDevicesDiagnosticCode) {
  const DiagnosisCase& c = GetParam();
  StartDevice();
  CScanner scanner;
  Connect(scanner);
  if (c.key == 4) {
    ASSERT_TRUE(m_Simulator->InjectHardwareError(c.code, c.diagnostic));
  } else {
    ASSERT_TRUE(m_Simulator->InjectSense(c.key, c.code));
  }
  ClearReceived();
  try {
    scanner.TestUnitReady();
    // Without this a call that returned normally would skip the checks in the handler unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const CCmdError& error) {
    EXPECT_EQ(error.GetErrorText(), c.text);
    EXPECT_TRUE(error.IsSenseCode(c.key, c.code));
  }
  const auto codes = Opcodes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x1C), c.diagnosed ? 1 : 0);
  EXPECT_EQ(codes.front(), 0x00);
}

// A diagnostic code with no text of its own appears in hex, as AB12, and a code of 0 adds nothing.
// The 0x8003 case carries 0x0E30 as well, yet its text stays bare because the tool never asks for
// it. In the unknown error, 0x5300 is split into its bytes, 0x53 being 83 in decimal, which gives
// 3-83-0.
INSTANTIATE_TEST_SUITE_P(
    Table, HardwareDiagnosis,
    ::testing::Values(DiagnosisCase{4, 0x8004, 0x0E30, "Scanner hardware problem. - Pickup Motor Error", true},
                      DiagnosisCase{4, 0x8004, 0x0E20, "Scanner hardware problem. - Main Motor Error", true},
                      DiagnosisCase{4, 0x8004, 0x0E35, "Scanner hardware problem. - FlatBet Motor Error", true},
                      DiagnosisCase{4, 0x8004, 0x0E44, "Scanner hardware problem. - USS Non Response Error", true},
                      DiagnosisCase{4, 0x8004, 0xAB12, "Scanner hardware problem. - AB12", true},
                      DiagnosisCase{4, 0x8004, 0, "Scanner hardware problem.", true},
                      DiagnosisCase{4, 0x8003, 0x0E30, "Scanner hardware problem.", false},
                      DiagnosisCase{3, 0x5300, 0, "Unknown error. 3-83-0", false}));

TEST_F(ScannerConnect, ASecondToolWaitsAMinuteForTheDeviceAndThenFindsNone) {
  StartDevice();
  platform::VirtualClock clock;
  // Has to be in place before the second scanner starts to wait, and is declared after the clock
  // so that it is removed before the clock is destroyed.
  platform::ScopedClock scoped(clock);
  CScanner first;
  Connect(first);
  CScanner second;
  second.AddDeviceName(kM470Candidate);
  // Connect returns 0 or 1 in these tests, so -1 means it has not returned yet.
  std::atomic<int> result{-1};
  std::thread other([&] { result = second.Connect(0); });
  // Advancing before the thread waits would let the time pass unseen, and its minute would begin
  // too late.
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(59'000);
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_EQ(result.load(), -1) << "still waiting before the minute is up";
  // 59,000 and 1,000 ms make up exactly the 60,000 of the minute.
  clock.Advance(1'000);
  other.join();
  EXPECT_EQ(result.load(), 0);
  // The first tool still has the device.
  EXPECT_NO_THROW(first.TestUnitReady());
}

// Two scanner objects of one process: while the second waits for the device, the first goes on
// with its commands and lets the device go, and the second then has it at its next try, long
// before its minute is up.
TEST_F(ScannerConnect, WhileASecondScannerWaitsTheFirstWorksOnAndHandsTheDeviceOver) {
  StartDevice();
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  CScanner first;
  Connect(first);
  CScanner second;
  second.AddDeviceName(kM470Candidate);
  std::atomic<int> result{-1};
  std::thread other([&] { result = second.Connect(0); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  std::atomic<bool> released{false};
  // Runs on its own thread so that, should the first scanner block behind the second's wait, the
  // test can still move the clock and end.
  std::thread holder([&] {
    first.TestUnitReady();
    first.Close();
    released = true;
  });
  // Real time only bounds a failure: released comes at once when nothing blocks the first.
  const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // Measured on the steady clock, since the virtual one stands still until Advance.
  while (!released && std::chrono::steady_clock::now() < guard) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Sampled before the clock moves: Advance ends the second's wait, which could free a blocked
  // first scanner and set the flag after all.
  const bool releasedWhileWaiting = released;
  // The whole allowance passes in one step, and the second still has to get the device, as it was
  // already released.
  clock.Advance(CSTIIF::kLockTimeoutMs);
  other.join();
  holder.join();
  EXPECT_TRUE(releasedWhileWaiting) << "the first scanner's commands waited behind the second's wait";
  ASSERT_EQ(result.load(), 1);
  EXPECT_FALSE(second.GaveUpBusy());
  EXPECT_NO_THROW(second.TestUnitReady());
}

TEST_F(ScannerConnect, AClosedToolLeavesTheDeviceToTheNext) {
  StartDevice();
  {
    // No Close here: the end of the scope alone has to free the device.
    CScanner first;
    Connect(first);
  }
  CScanner second;
  Connect(second);
  EXPECT_NO_THROW(second.TestUnitReady());
  second.Close();
  EXPECT_THROW(second.TestUnitReady(), CCmdError);
  // Connects again with what the object already knows, without a name being added anew.
  EXPECT_EQ(second.Refresh(), 1);
  EXPECT_NO_THROW(second.TestUnitReady());
}

TEST_F(ScannerConnect, ThePageEndShortensTheImageBlockByItsResidue) {
  StartDevice();
  CScanner scanner;
  Connect(scanner);
  struct Case {
    uint32_t residue;
    size_t size;
  };
  // The block shrinks to the bytes that came: 1000 less 100 leaves 900. A residue of 5000 is more
  // than was asked for and has to give 0 instead of wrapping below zero.
  for (const Case c : {Case{100, 900}, Case{1000, 0}, Case{5000, 0}}) {
    ASSERT_TRUE(m_Simulator->InjectShortRead(c.residue));
    // Made anew for each case, because ReadImage shrinks the vector it is given.
    std::vector<uint8_t> block(1000);
    scanner.ReadImage(block);
    EXPECT_EQ(block.size(), c.size);
    EXPECT_TRUE(scanner.IsEndOfPage());
  }
  // An ordinary error throws and also has to clear the end-of-page mark that the last short read
  // left set.
  ASSERT_TRUE(m_Simulator->InjectSense(5, 0x2400));
  std::vector<uint8_t> block(1000);
  EXPECT_THROW(scanner.ReadImage(block), CCmdError);
  EXPECT_FALSE(scanner.IsEndOfPage());
}

TEST_F(ScannerConnect, TheApplicationsScannerIsTheFirstMade) {
  EXPECT_THROW(GetScanner(), std::logic_error);
  {
    CScannerBrisko scanner;
    CScannerBrisko another;
    // The second object must not take over the place of the first while that one lives.
    EXPECT_EQ(&GetScanner(), &scanner);
  }
  // Both objects are gone by now, and the registration has to go with them rather than point at a
  // destroyed scanner.
  EXPECT_THROW(GetScanner(), std::logic_error);
}

}  // namespace
