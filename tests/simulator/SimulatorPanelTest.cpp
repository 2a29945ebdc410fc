// The M-470's operator panel: the host's key lock over the operator's presses, the job keys the
// operator holds, and both through the simulator program's verbs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "simulator/Client.h"
#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "wire/PanelPage.h"

namespace {

using namespace simtest;
using m470sim::PanelKey;
using wire::kStiStatusGood;

class SimulatorPanelTest : public ::testing::Test {
 protected:
  SimulatorPanelTest() : m_Port(m_Sim.Open(m470sim::kInternalName)) {}
  m470sim::Port& port() { return *m_Port; }
  wire::PanelPage ReadPanel() { return wire::PanelPage(In(port(), ReadCdb(wire::kDataTypePanel, 0, 8), 8).data); }

  // The order of these members matters: the constructor opens m_Port on m_Sim, which must exist by
  // then, and destruction runs backwards, so the port goes first and the sysroot last.
  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  std::unique_ptr<m470sim::Port> m_Port;
};

TEST_F(SimulatorPanelTest, ALockedKeyLosesItsPressesUntilItIsUnlocked) {
  const std::vector<uint8_t> lock = {0xE2, 0, 0, 0, 0, 0, 0, 0, 2, 0};
  const std::vector<uint8_t> unlock = {0xE3, 0, 0, 0, 0, 0, 0, 0, 2, 0};
  ASSERT_EQ(Out(port(), lock, {0x80, 0x10}).status, kStiStatusGood);
  // The mask arrives high byte first: 0x80, 0x10 becomes 0x8010.
  EXPECT_EQ(m_Sim.GetDevice().LockedPanelKeys(), 0x8010);
  EXPECT_FALSE(m_Sim.PressButton(PanelKey::Start)) << "the start key is locked";
  EXPECT_TRUE(m_Sim.PressButton(PanelKey::Stop));
  // The first page read is the stop key's, so the refused start press was never queued.
  EXPECT_TRUE(ReadPanel().StopKey());
  // The unlock mask need not equal the lock mask. 0xC0FF covers both locked bits of 0x8010, which
  // leaves 0, and its other bits change nothing.
  ASSERT_EQ(Out(port(), unlock, {0xC0, 0xFF}).status, kStiStatusGood);
  EXPECT_EQ(m_Sim.GetDevice().LockedPanelKeys(), 0);
  EXPECT_TRUE(m_Sim.PressButton(PanelKey::Start));
  EXPECT_TRUE(ReadPanel().StartKey());
  // The mask is two bytes.
  EXPECT_NE(Out(port(), {0xE2, 0, 0, 0, 0, 0, 0, 0, 3, 0}, {0, 0, 0}).status, kStiStatusGood);
}

TEST_F(SimulatorPanelTest, TheJobKeysTheOperatorHoldsReadOnByteOne) {
  EXPECT_TRUE(m_Sim.SetJobKeys(0x05));
  // 0x05 is 4 + 1, which shows as two keys. Held keys are not used up by a read, unlike presses,
  // so each of these separate reads still finds them.
  EXPECT_TRUE(ReadPanel().MFKey());
  EXPECT_TRUE(ReadPanel().NewFileKey());
  EXPECT_FALSE(ReadPanel().CountOnlyKey());
  EXPECT_FALSE(m_Sim.SetJobKeys(8));
}

TEST(SimulatorPanelProgram, TheJobKeysVerbReachesARunningSimulator) {
  m470test::TestSysroot sysroot;
  SimulatorProgram program;
  // Start returns once the socket listens, so the control runs that follow find the simulator.
  ASSERT_TRUE(program.Start({}));
  EXPECT_EQ(RunSimulator({"--job-keys=4", "--press-button=stop"}).exitCode, 0);
  // The refused 9 must leave the earlier 4 in force. It does not contain the bit for 4, so MFKey
  // would read false below had it been taken.
  EXPECT_NE(RunSimulator({"--job-keys=9"}).exitCode, 0);
  m470sim::Client client;
  auto port = client.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  const wire::PanelPage page(In(*port, ReadCdb(wire::kDataTypePanel, 0, 8), 8).data);
  EXPECT_TRUE(page.StopKey());
  EXPECT_TRUE(page.MFKey());
  EXPECT_EQ(RunSimulator({"--stop"}).exitCode, 0);
  EXPECT_EQ(program.Wait(), 0);
}

}  // namespace
