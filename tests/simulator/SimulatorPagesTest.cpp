/*
 * Runs a simulated device inside the test process and checks its panel page and its service data
 * banks. Each test plays both sides: the operator's, through calls on the Simulator, and the
 * host's, through commands sent over an opened port. What one side sets is then looked for in a
 * page read back over the port. The helpers below check the status of a transfer, which leaves the
 * tests to compare page contents.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/support/TestSysroot.h"
#include "wire/PanelPage.h"
#include "wire/ServiceDataPage.h"

namespace {

using namespace simtest;
using m470sim::PanelKey;
using m470sim::Simulator;
using wire::kStiStatusGood;
using wire::PanelPage;
using wire::ServiceDataPage;
using wire::ServiceField;

// A read has a side effect: it takes the oldest waiting press off the queue. Tests therefore keep
// the returned page and question that, as a second call would answer for the next press.
wire::PanelPage ReadPanel(m470sim::Port& port) {
  const Reply r = In(port, ReadCdb(wire::kDataTypePanel, 0, 8), 8);
  EXPECT_EQ(r.status, kStiStatusGood);
  return PanelPage(r.data);
}

// The bank number goes into the command and the whole 128-byte bank comes back, ready to be
// changed and sent again with SendBank.
ServiceDataPage ReadBank(m470sim::Port& port, uint8_t bank) {
  const Reply r = In(port, ReadCdb(wire::kDataTypeServiceData, bank, 128), 128);
  EXPECT_EQ(r.status, kStiStatusGood);
  return ServiceDataPage(r.data);
}

void SendBank(m470sim::Port& port, uint8_t bank, const ServiceDataPage& page) {
  const std::vector<uint8_t> bytes(page.Bytes().begin(), page.Bytes().end());
  EXPECT_EQ(Out(port, SendCdb(wire::kDataTypeServiceData, bank, 128), bytes).status, kStiStatusGood);
}

class SimulatorPages : public ::testing::Test {
 protected:
  // A fixture member is built before the test body and destroyed after it, so the sysroot outlives
  // each Simulator a test makes, including the second one of the restart test.
  m470test::TestSysroot m_Sysroot;
};

TEST_F(SimulatorPages, AButtonPressIsReadOnce) {
  Simulator sim;
  auto port = sim.Open(m470sim::kInternalName);
  ASSERT_TRUE(sim.SetJobDigit(4));
  // With no press waiting the read still succeeds; only the event is missing from the page.
  EXPECT_FALSE(ReadPanel(*port).HasEvent());

  ASSERT_TRUE(sim.PressButton(PanelKey::Start));
  const PanelPage event = ReadPanel(*port);
  EXPECT_TRUE(event.HasEvent());
  EXPECT_EQ(event.JobNumber(), 4);
  const PanelPage after = ReadPanel(*port);
  EXPECT_FALSE(after.HasEvent());
  EXPECT_EQ(after.JobNumber(), 4) << "the display is shown without an event too";
}

TEST_F(SimulatorPages, EventsQueueInOrderWithTheirJobDigit) {
  Simulator sim;
  auto port = sim.Open(m470sim::kInternalName);
  sim.SetJobDigit(2);
  sim.PressButton(PanelKey::Start);
  sim.SetJobDigit(3);
  sim.PressButton(PanelKey::Stop);
  // Set after both presses, yet the first page shows it: busy is reported as it is at the read,
  // while the job digit is the one that stood at the press (2, then 3).
  sim.SetBusy(1);
  EXPECT_EQ(sim.Status()->pendingEvents, 2u);

  const PanelPage first = ReadPanel(*port);
  EXPECT_TRUE(first.StartKey());
  EXPECT_EQ(first.JobNumber(), 2);
  EXPECT_EQ(first.Busy(), 1);
  const PanelPage second = ReadPanel(*port);
  EXPECT_TRUE(second.StopKey());
  EXPECT_FALSE(second.StartKey());
  EXPECT_EQ(second.JobNumber(), 3);

  // A read of no bytes takes no event.
  sim.PressButton(PanelKey::Start);
  EXPECT_EQ(In(*port, ReadCdb(wire::kDataTypePanel, 0, 0), 0).status, kStiStatusGood);
  EXPECT_EQ(sim.Status()->pendingEvents, 1u);
  EXPECT_FALSE(sim.SetJobDigit(10));
}

TEST_F(SimulatorPages, TheHostWritesLedsKeysCounterAndJobNumber) {
  Simulator sim;
  auto port = sim.Open(m470sim::kInternalName);
  sim.SetJobDigit(5);

  PanelPage page;
  page.SetStartKey(true);  // the device's own: not taken
  page.SetMFKey(true);
  page.SetStartLED(true);
  page.SetPowerLEDBlink(true);
  page.SetJobNumber(7);
  page.SetPanelCounter(99);
  EXPECT_EQ(Out(*port, SendCdb(wire::kDataTypePanel, 0, 8),
                std::vector<uint8_t>(page.Bytes().begin(), page.Bytes().end()))
                .status,
            kStiStatusGood);
  PanelPage read = ReadPanel(*port);
  EXPECT_FALSE(read.StartKey());
  EXPECT_TRUE(read.MFKey());
  EXPECT_TRUE(read.StartLED());
  EXPECT_TRUE(read.PowerLEDBlink());
  EXPECT_EQ(read.JobNumber(), 7);
  EXPECT_EQ(read.PanelCounter(), 99u);

  // The driver writes 0 in the job byte: the operator's choice stays.
  PanelPage driver;
  // The new page has its LEDs off and job number 0. Only the first takes effect: StartLED goes
  // out, while the 7 written before is still read.
  driver.SetStartLED(false);
  Out(*port, SendCdb(wire::kDataTypePanel, 0, 8), std::vector<uint8_t>(driver.Bytes().begin(), driver.Bytes().end()));
  read = ReadPanel(*port);
  EXPECT_EQ(read.JobNumber(), 7);
  EXPECT_FALSE(read.StartLED());
}

TEST_F(SimulatorPages, ServiceDataSurvivesARestart) {
  {
    // The block ends the first simulator and its port before the second is built, so the values
    // read later can only come from what was stored.
    Simulator sim;
    auto port = sim.Open(m470sim::kInternalName);
    ServiceDataPage bank0 = ReadBank(*port, 0);
    EXPECT_EQ(bank0.SerialNumber(), "M470SIM000000001");
    const int32_t offset = bank0.GetSigned(ServiceField::FrontBackOffset);
    bank0.Set(ServiceField::PaperSupply, 4321);
    bank0.Set(ServiceField::RollerBaseCount, 4000);
    bank0.Set(ServiceField::FrontBackOffset, 0);  // the driver sends 0 here
    // The page sent is the one read with three fields changed, so the other fields go back with
    // their own values.
    SendBank(*port, 0, bank0);
    ServiceDataPage bank1 = ReadBank(*port, 1);
    EXPECT_EQ(bank1.Get(ServiceField::SleepTime), ServiceDataPage::kSleepModeOn);
    bank1.Set(ServiceField::MaxDocumentLength, ServiceDataPage::kLongDocumentLength);
    SendBank(*port, 1, bank1);
    EXPECT_EQ(ReadBank(*port, 0).GetSigned(ServiceField::FrontBackOffset), offset) << "a factory value";
  }
  Simulator restarted;
  EXPECT_TRUE(restarted.GetDevice().StateProblem().empty());
  auto port = restarted.Open(m470sim::kInternalName);
  const ServiceDataPage bank0 = ReadBank(*port, 0);
  EXPECT_EQ(bank0.Get(ServiceField::PaperSupply), 4321u);
  EXPECT_EQ(bank0.Get(ServiceField::RollerBaseCount), 4000u);
  EXPECT_EQ(ReadBank(*port, 1).Get(ServiceField::MaxDocumentLength), ServiceDataPage::kLongDocumentLength);
}

TEST_F(SimulatorPages, ShortServiceSendsChangeNothing) {
  Simulator sim;
  auto port = sim.Open(m470sim::kInternalName);
  const ServiceDataPage before = ReadBank(*port, 0);
  // Command and data agree on 64 bytes, so the refusal is for the half-size bank and not for a
  // mismatch. The 0xEE filler would show in the comparison below if part of it were kept.
  const Reply r = Out(*port, SendCdb(wire::kDataTypeServiceData, 0, 64), std::vector<uint8_t>(64, 0xEE));
  EXPECT_EQ(r.status, wire::kStiStatusError);
  EXPECT_EQ(ReadBank(*port, 0).Bytes(), before.Bytes());
}

}  // namespace
