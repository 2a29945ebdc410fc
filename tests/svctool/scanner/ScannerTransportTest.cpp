// The transports under the scanner object: the process's one still-image instance, the device list
// order, the bus transport's stand-in, and the panel through the scanner.

#include <atomic>
#include <map>
#include <thread>

#include "svctool/scanner/Scsi.h"
#include "svctool/scanner/StiWorker.h"
#include "tests/svctool/scanner/SimulatedScanner.h"

namespace {

using namespace scannertest;

// These tests run CScanner and the transports under it against simulated devices in the same
// process, with no hardware. A test starts its device, which puts the simulator behind
// StiHostSetAccess, then connects a scanner and checks both the scanner's answers and the commands
// the simulator received. StartDevice has to come before Connect or Received, because the
// simulator does not exist until then. Scanners connected through the still-image service share
// one counted CStiInstance, so the scope of each scanner decides how long that instance lives.
class ScannerTransport : public SimulatedScanner {};

TEST_F(ScannerTransport, ADeviceThatCannotBeMadeLeavesTheNextMatchingOne) {
  StartDevice();
  m470sim::DeviceOptions options;
  // ListedDevices looks its devices up by internal name, so the second simulator needs a name of
  // its own or it would replace the first.
  options.internalName = "M-470\\0001";
  options.friendlyName = "TARVO TX-470 USB";
  options.stateFile = m_Sysroot.Root() / "second.state";
  m470sim::Simulator second(options);
  ListedDevices listed;
  // The null device makes Open return no port, while the friendly name still matches the M-470
  // candidate; Connect has to move on to the next entry.
  listed.Add({"Gone\\0000", "TARVO M-470 USB (gone)"}, nullptr);
  listed.Add({options.internalName, options.friendlyName}, &second);
  listed.Add({m470sim::kInternalName, m470sim::kFriendlyName}, m_Simulator.get());
  StiHostSetAccess(&listed);

  CScanner scanner;
  // Candidates may be shorter than the friendly name: TARVO TX finds TARVO TX-470 USB. They are
  // added in the reverse of the list's order, so the two orders give different answers.
  scanner.AddDeviceName("STI\\TARVO M-470");
  scanner.AddDeviceName("STI\\TARVO TX");
  ASSERT_EQ(scanner.Connect(0), 1);
  // The list decides first: the TX-470 is listed before the M-470 that can be made.
  EXPECT_EQ(scanner.GetConnectedDeviceName(), "STI\\TARVO TX");
  EXPECT_FALSE(second.GetDevice().Received().empty());
  EXPECT_TRUE(Received().empty());

  CScanner other;
  other.AddDeviceName("STI\\TARVO M-470");
  ASSERT_EQ(other.Connect(0), 1);
  EXPECT_EQ(other.GetConnectedDeviceName(), "STI\\TARVO M-470");
  EXPECT_FALSE(Received().empty());
}

TEST_F(ScannerTransport, TheInstanceLivesWhileATransportHoldsIt) {
  StartDevice();
  EXPECT_EQ(CStiInstance::Current(), nullptr);
  {
    CScanner first;
    Connect(first);
    ASSERT_NE(CStiInstance::Current(), nullptr);
    EXPECT_EQ(CStiInstance::Current()->References(), 1u);
    {
      CScanner unmatched;
      unmatched.AddDeviceName("STI\\TARVO TX-470");
      EXPECT_EQ(unmatched.Connect(0), 0);
      EXPECT_EQ(CStiInstance::Current()->References(), 1u) << "a failed open gives its reference back";
      const std::vector<std::string> names = {kM470Candidate};
      // The finder counts as a holder although it opens no device: first makes 1, the finder 2,
      // and leaving the inner scope brings it back to 1.
      CSTIIF finder;
      finder.SetCandidates(&names);
      EXPECT_EQ(finder.FindDevice(), 1);
      EXPECT_FALSE(finder.IsOpen()) << "finding opens nothing";
      EXPECT_EQ(CStiInstance::Current()->References(), 2u);
    }
    EXPECT_EQ(CStiInstance::Current()->References(), 1u);
  }
  EXPECT_EQ(CStiInstance::Current(), nullptr) << "the last reference ends the instance and its thread";
}

TEST_F(ScannerTransport, WithoutABusTransportTheStatusWordIsTheBussOwn) {
  CScsi scsi;
  EXPECT_EQ(scsi.Open(), 0);
  EXPECT_EQ(scsi.GetDeviceStatus(), 0xFFFFu);
  EXPECT_THROW(scsi.Execute(CCDB{0, 0, 0, 0, 0, 0}), CCmdError);

  StartDevice();
  CScanner scanner;
  EXPECT_EQ(scanner.GetDeviceStatus(), 0xFFFFu) << "no transport chosen yet";
  Connect(scanner);
  EXPECT_NE(scanner.GetDeviceStatus(), 0xFFFFu);
}

TEST_F(ScannerTransport, ThePanelsEventsAreDrainedAndItsDigitRead) {
  StartDevice();
  CScanner scanner;
  Connect(scanner);
  ASSERT_TRUE(m_Simulator->SetJobDigit(7));
  EXPECT_EQ(scanner.GetPanelJobNumber(), "7");
  ASSERT_TRUE(m_Simulator->PressButton(m470sim::PanelKey::Start));
  ASSERT_TRUE(m_Simulator->PressButton(m470sim::PanelKey::Start));
  ASSERT_GT(m_Simulator->Status()->pendingEvents, 0u);
  scanner.ClearButtonEvents();
  EXPECT_EQ(m_Simulator->Status()->pendingEvents, 0u);
}

// The user-interface thread and a worker call the one scanner at once; every call is carried out.
TEST_F(ScannerTransport, TwoThreadsShareTheScanner) {
  StartDevice();
  CScanner scanner;
  Connect(scanner);
  ASSERT_TRUE(m_Simulator->SetJobDigit(4));
  ClearReceived();
  constexpr int kCalls = 200;
  std::atomic<int> failures{0};
  std::thread worker([&] {
    // Exceptions are caught inside both loops: one that left the worker, or left the test body
    // before join, would end the whole process.
    for (int i = 0; i < kCalls; ++i) {
      try {
        if (scanner.GetPanelJobNumber() != "4") ++failures;
      } catch (const CCmdError&) {
        ++failures;
      }
    }
  });
  for (int i = 0; i < kCalls; ++i) {
    try {
      scanner.TestUnitReady();
    } catch (const CCmdError&) {
      ++failures;
    }
  }
  worker.join();
  EXPECT_EQ(failures.load(), 0);
  // Each call sends one command, so 200 from each thread make 400; a lost or repeated one changes
  // the count.
  EXPECT_EQ(Received().size(), 2u * kCalls);
}

// The device puts its double-feed reading where its firmware revision says; the tool reads it there.
TEST_F(ScannerTransport, TheDoubleFeedValueIsReadWhereTheRevisionPutsIt) {
  for (const char* revision : {"0.09", "0.12", "0.13", "1.00"}) {
    SCOPED_TRACE(revision);
    StartDevice(WithRevision(revision));
    // The scanner lives for one pass, so its connection is gone before the next StartDevice
    // replaces the simulator.
    CScanner scanner;
    Connect(scanner);
    EXPECT_EQ(scanner.GetDFDValue(), 0x0234);
  }
}

}  // namespace
