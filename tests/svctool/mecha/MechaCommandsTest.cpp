// The motor, switch and LED objects and the mechanics commands as the simulated M-470 receives
// them, and what the device's paper path makes of them.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "platform/time/Clock.h"
#include "svctool/mecha/Led.h"
#include "svctool/mecha/Motor.h"
#include "tests/svctool/scanner/SimulatedScanner.h"
#include "svctool/data/Message.h"
#include "wire/SenseData.h"

namespace {

using namespace scannertest;
using namespace brisko;
using Bytes = std::vector<uint8_t>;

// Runs the motor, switch and LED objects and the scanner's own wrappers against a simulated
// device, then compares the blocks it received and the state they left. A command goes from the
// object through the scanner to the device; Sent() gives the recorded blocks and Mechanics() the
// resulting state. Vendor builds the expected ten-byte block, with the sub-code in byte 2 and the
// data length in byte 8. The solenoid byte is shared by all scanner objects, so each test has to
// bring it back to 0 for the next. The motor check runs in a second thread on virtual time, which
// the test moves on.
Bytes Vendor(uint8_t sub, uint8_t length) { return {0xFF, 0, sub, 0, 0, 0, 0, 0, length, 0}; }

class MechaCommands : public SimulatedScanner {
 protected:
  void SetUp() override {
    StartDevice();
    Connect(m_Scanner);
    // Drops whatever connecting sent, so that Sent() starts with the test's own commands.
    ClearReceived();
    ASSERT_EQ(CScanner::GetSwitchBits(), 0) << "an earlier test left a solenoid on";
  }
  // The FF blocks received since the last clear: CDB and data.
  std::vector<std::pair<Bytes, Bytes>> Sent() {
    std::vector<std::pair<Bytes, Bytes>> sent;
    for (const auto& c : Received()) sent.emplace_back(c.cdb, c.dataOut);
    return sent;
  }
  // Works once: the next command is refused with a hardware error and those after it go through.
  // It therefore has to be called right before the command meant to fail.
  void FailNextCommand() {
    m_Simulator->GetDevice().InjectSense(wire::MakeSense(wire::kSenseHardwareError, 0x4400));
  }
  // Returns a copy of the state at this moment, so it is called again after each change.
  m470sim::PaperPathState Mechanics() { return m_Simulator->GetDevice().Mechanics(); }

  CScanner m_Scanner;
};

TEST_F(MechaCommands, EachItemSendsItsBlockAndData) {
  struct Case {
    const char* name;
    std::function<void(CScanner&)> act;
    Bytes cdb;
    Bytes data;
  };
  // Motor data is the speed, high byte first, then a flag byte in which 0x01 is the option and
  // 0x02 reverse: 400 is 0x0190, and reversed with the option gives 01 90 03. The jog command
  // carries its speed in data bytes 2 and 3, so 2000 appears as 07 D0. In the LED byte the high
  // half is the front and the low half the back: red alone on the front is 0x40, all colours on
  // both sides 0x77.
  const Case cases[] = {
      {"main motor start", [](CScanner& s) { CMainMotor m(s); m.Start(); m.running = 0; }, Vendor(0x50, 3), {0x00, 0xC8, 0x01}},
      {"main motor reverse without option",
       [](CScanner& s) { CMainMotor m(s); m.SetReverse(); m.ClearOption(); m.Start(); m.running = 0; },
       Vendor(0x50, 3), {0x00, 0xC8, 0x02}},
      {"main motor stop", [](CScanner& s) { CMainMotor m(s); m.Stop(); }, Vendor(0x50, 3), {0, 0, 0}},
      {"pick motor at 400", [](CScanner& s) { CPickMotor m(s); m.speed = 400; m.SetReverse(); m.Start(); },
       Vendor(0x5E, 3), {0x01, 0x90, 0x03}},
      {"flatbed motor", [](CScanner& s) { CFlatBetMotor m(s); m.Start(); }, Vendor(0x5F, 3), {0x00, 0x01, 0x01}},
      {"jog run at 2000", [](CScanner& s) { s.DriveMotorExFirst(2000); }, Vendor(0x5E, 8),
       {0x11, 0, 0x07, 0xD0, 0, 0, 0, 0x01}},
      {"jog stop", [](CScanner& s) { s.DriveMotorExSecond(); }, Vendor(0x5E, 8), {0x12, 0, 0, 0, 0, 0, 0, 0x01}},
      {"red LED of the front only",
       [](CScanner& s) { CLED led(s); led.red = 1; led.back = 0; led.Apply(); }, Vendor(0x53, 5), {0x40, 0, 0, 0, 0}},
      {"every LED and the extra flag",
       [](CScanner& s) { CLED led(s); led.red = led.green = led.blue = led.extra = 1; led.Apply(); },
       Vendor(0x53, 5), {0x77, 0, 0x01, 0, 0}},
      {"status", [](CScanner& s) { s.ReadSensorStatus(); }, Vendor(0x52, 4), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReceived();
    c.act(m_Scanner);
    const auto sent = Sent();
    ASSERT_FALSE(sent.empty());
    // Only the first block is compared, because the destructors of the pick motor, the flatbed
    // motor and the LED send another one. For the main motor the cases set running to 0, which
    // keeps its destructor quiet.
    EXPECT_EQ(sent.front().first, c.cdb);
    EXPECT_EQ(sent.front().second, c.data);
  }
}

TEST_F(MechaCommands, TheSolenoidsShareOneByteAndTheirObjectsTurnTheirOwnBitOff) {
  Bytes bytes;
  // Checks that the latest block is a switch command and keeps its one data byte for the
  // comparison below.
  auto lastByte = [&] {
    const auto sent = Sent();
    EXPECT_EQ(sent.back().first, Vendor(0x5F, 1));
    bytes.push_back(sent.back().second.at(0));
  };
  {
    // The order of these three matters: C++ destroys them in reverse, which fixes the order of the
    // blocks checked after the scope.
    CClutch clutch(m_Scanner);
    CShutter shutter(m_Scanner);
    CFlapper flapper(m_Scanner);
    clutch.Start();
    lastByte();
    shutter.Start();
    lastByte();
    flapper.Start();
    lastByte();
    // The clutch is bit 0x01, the shutter 0x02 and the flapper 0x04. With all three on the byte is
    // 0x07, and clearing the clutch leaves 0x06.
    clutch.Stop();
    lastByte();
    EXPECT_EQ(Mechanics().switches, 0x06);
    // From here on, only what the destructors send is recorded.
    ClearReceived();
  }
  // The flapper goes first, then the shutter; the clutch was off and sends nothing.
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].second, Bytes{0x02});
  EXPECT_EQ(sent[1].second, Bytes{0x00});
  EXPECT_EQ(bytes, (Bytes{0x01, 0x03, 0x07, 0x06}));
  EXPECT_EQ(CScanner::GetSwitchBits(), 0);
  // The wrapper of the scanner works on the same byte.
  m_Scanner.FlapperOn();
  m_Scanner.ClutchOn();
  m_Scanner.FlapperOff();
  // The byte went from 0x04 to 0x05, and turning the flapper off took away only its own bit.
  EXPECT_EQ(CScanner::GetSwitchBits(), 0x01);
  m_Scanner.ClutchOff();
  EXPECT_EQ(Mechanics().switches, 0);
}

TEST_F(MechaCommands, AFailedSwitchKeepsTheByteReleasesTheLockAndLeavesTheRequestedState) {
  CShutter shutter(m_Scanner);
  FailNextCommand();
  shutter.Start();
  // Start keeps the device's error to itself, unlike the scanner's wrapper below, and running
  // holds what was asked for rather than what the device did.
  EXPECT_EQ(shutter.running, 1);
  EXPECT_EQ(CScanner::GetSwitchBits(), 0) << "the device refused the byte";
  EXPECT_EQ(Mechanics().switches, 0);
  // Another thread's switch goes through: the lock was released.
  std::thread other([this] { m_Scanner.ClutchOn(); });
  // With the lock still held this join would never return. The switch is made in another thread
  // because a recursive lock would let its own thread in again and hide the mistake.
  other.join();
  EXPECT_EQ(CScanner::GetSwitchBits(), 0x01);
  // A failure thrown on by the scanner's own wrapper releases the lock too.
  FailNextCommand();
  EXPECT_THROW(m_Scanner.FlapperOn(), CCmdError);
  EXPECT_EQ(CScanner::GetSwitchBits(), 0x01);
  // The next click of the failed button sends the stop.
  ClearReceived();
  // Since running is still 1, the stop is sent. It clears the shutter's bit in a byte that never
  // had it, so 0x01 goes out and the clutch stays on.
  shutter.Stop();
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].second, Bytes{0x01});
  m_Scanner.ClutchOff();
  EXPECT_EQ(CScanner::GetSwitchBits(), 0);
}

TEST_F(MechaCommands, DestructionStopsWhatEachKindStops) {
  struct Case {
    const char* name;
    std::function<void(CScanner&)> life;
    std::vector<Bytes> cdbs;
  };
  // The pick motor, the flatbed motor and the LED send their zero block on destruction even when
  // nothing was started. The main motor sends its stop only while running, so its started case has
  // two blocks: the start and the stop.
  const Case cases[] = {
      {"a pick motor never started", [](CScanner& s) { CPickMotor m(s); }, {Vendor(0x5E, 3)}},
      {"a flatbed motor never started", [](CScanner& s) { CFlatBetMotor m(s); }, {Vendor(0x5F, 3)}},
      {"a main motor never started", [](CScanner& s) { CMainMotor m(s); }, {}},
      {"a running main motor", [](CScanner& s) { CMainMotor m(s); m.Start(); }, {Vendor(0x50, 3), Vendor(0x50, 3)}},
      {"an LED", [](CScanner& s) { CLED led(s); }, {Vendor(0x53, 5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReceived();
    c.life(m_Scanner);
    std::vector<Bytes> cdbs;
    for (const auto& [cdb, data] : Sent()) cdbs.push_back(cdb);
    EXPECT_EQ(cdbs, c.cdbs);
    // Byte 8 of the block is its data length, so the expected data is that many zeros, three for a
    // motor and five for the LED. The main motor that never ran sent nothing to look at.
    if (!cdbs.empty()) EXPECT_EQ(Sent().back().second, Bytes(cdbs.back()[8], 0)) << "the last is all zero";
  }
  // A refused stop on destruction is dropped.
  FailNextCommand();
  { CPickMotor m(m_Scanner); }
  // Getting here is part of the check: an exception leaving the destructor would have ended the
  // program.
  EXPECT_EQ(Mechanics().pick, m470sim::MotorState{});
}

TEST_F(MechaCommands, TheMotorCheckRunsBothMotorsFastThenSlowForItsWaitTime) {
  platform::VirtualClock clock;
  platform::ScopedClock use(clock);
  // The tool's scanner, with its settings from the profile ("Motor Check Wait Time" 3000 there).
  m_Scanner.Close();
  CScannerBrisko scanner;
  scanner.LoadSettings();
  Connect(scanner);
  ClearReceived();
  const uint64_t start = clock.NowMs();
  std::thread check([&scanner] { scanner.MotorCheck(); });
  // Waits until the check sleeps on the virtual clock. By then the commands of this phase have
  // been sent, so the state can be read without a race.
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_EQ(Mechanics().main, (m470sim::MotorState{100, 0}));
  EXPECT_EQ(Mechanics().pick, (m470sim::MotorState{100, 0}));
  // One millisecond short of the 3000, so the speed must not have changed yet; the next
  // millisecond completes the wait.
  clock.Advance(2999);
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_EQ(Mechanics().main.speed, 100) << "still the fast run";
  clock.Advance(1);
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_EQ(Mechanics().main, (m470sim::MotorState{600, 0}));
  EXPECT_EQ(Mechanics().pick, (m470sim::MotorState{600, 0}));
  clock.Advance(3000);
  check.join();
  // Two waits of 3000 each; nothing else in the check takes virtual time.
  EXPECT_EQ(clock.NowMs() - start, 6000u);
  EXPECT_EQ(Mechanics().main, m470sim::MotorState{});
  EXPECT_EQ(Mechanics().pick, m470sim::MotorState{});
  std::vector<std::pair<uint8_t, Bytes>> motors;
  for (const auto& [cdb, data] : Sent()) motors.emplace_back(cdb[2], data);
  // Both motors are stopped before the fast run, between the runs and at the end, the main motor
  // (0x50) before the pick motor (0x5E) each time. The fast run sends 100, the slow one 600, which
  // is 0x0258.
  const std::vector<std::pair<uint8_t, Bytes>> expected = {
      {0x50, {0, 0, 0}}, {0x5E, {0, 0, 0}}, {0x50, {0, 100, 0}}, {0x5E, {0, 100, 0}},
      {0x50, {0, 0, 0}}, {0x5E, {0, 0, 0}}, {0x50, {0x02, 0x58, 0}}, {0x5E, {0x02, 0x58, 0}},
      {0x50, {0, 0, 0}}, {0x5E, {0, 0, 0}},
  };
  EXPECT_EQ(motors, expected);
  std::vector<std::string> reports;
  // The queue is read until it gives no message. The cast relies on the check posting nothing but
  // CMessageString.
  while (auto message = scanner.GetReportQueue().Get(false)) {
    reports.push_back(static_cast<CMessageString&>(*message).GetText());
  }
  EXPECT_EQ(reports, (std::vector<std::string>{"Motor Check Start.", "Motor Check Hi Speed.", "Motor Check Low Speed.",
                                               "Motor Check End."}));
}

TEST_F(MechaCommands, AMotorCheckThatFailsStopsBothMotorsAndPassesTheErrorOn) {
  platform::VirtualClock clock;
  platform::ScopedClock use(clock);
  m_Scanner.Close();
  CScannerBrisko scanner;
  scanner.LoadSettings();
  Connect(scanner);
  bool failed = false;
  std::thread check([&] {
    try {
      scanner.MotorCheck();
    } catch (const CCmdError&) {
      failed = true;
    }
  });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  // The stop of the fast run is refused.
  FailNextCommand();
  // The refusal was set while the check slept, so it meets the first command after the wait, the
  // main motor's stop. Both motors can only end at rest if the check sends its stops again after
  // the error.
  clock.Advance(3000);
  check.join();
  EXPECT_TRUE(failed);
  EXPECT_EQ(Mechanics().main, m470sim::MotorState{});
  EXPECT_EQ(Mechanics().pick, m470sim::MotorState{});
}

TEST_F(MechaCommands, TheStatusWordReadsTheFourBytesWithTheFirstMostSignificant) {
  m470sim::Device& device = m_Simulator->GetDevice();
  using P = m470sim::PaperPath;
  EXPECT_EQ(m_Scanner.ReadSensorStatus(), 0u);
  device.SetCoverOpen(true);
  // The open cover raises two bits at once, and both go when it closes: the word shows the present
  // state and keeps nothing from before.
  EXPECT_EQ(m_Scanner.ReadSensorStatus(), P::kCoverOpenS0 | P::kCoverOpenS3);
  device.SetCoverOpen(false);
  EXPECT_EQ(m_Scanner.ReadSensorStatus(), 0u);
  device.HoldInput(m470sim::HeldInput::Power, 60000);
  EXPECT_EQ(m_Scanner.ReadSensorStatus(), P::kPowerSwitch);
}

}  // namespace
