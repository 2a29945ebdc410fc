// The service white plate: fed from the tray into the paper path, ejected again, and its ratio.

#include <gtest/gtest.h>

#include <cmath>

#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/simulator/VerbOption.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"

namespace simplate {

using namespace simtest;

// Follows the white plate through the simulated feeder and checks the brightness ratio computed
// for it. The plate is loaded by option like any sheet, moved by position commands sent through
// the port, and observed directly on the device, which must have it either in the tray or in the
// path. The fixture's members depend on their order: the sysroot comes before the simulator, and
// the simulator before the port opened from it.
class SimulatorWhitePlateTest : public ::testing::Test {
 protected:
  SimulatorWhitePlateTest() : m_Port(m_Sim.Open(m470sim::kInternalName)) {
    // Past the power-up report of the first GET SCAN MODE.
    In(port(), {0xD5, 0, 0x32, 0, 0x14, 0}, 20);
  }
  m470sim::Port& port() { return *m_Port; }
  m470sim::Device& device() { return m_Sim.GetDevice(); }
  Reply Position(uint8_t type) { return None(port(), {0x31, type, 0, 0, 0, 0, 0, 0, 0, 0}); }

  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  std::unique_ptr<m470sim::Port> m_Port;
};

TEST_F(SimulatorWhitePlateTest, ThePlateIsFedIntoThePathAndEjectedAndAnEmptyTrayRefusesTheFeed) {
  ASSERT_TRUE(RunOption(m_Sim, "--load", "white-plate"));
  EXPECT_EQ(device().SheetsInTray(), 1u);
  EXPECT_FALSE(device().PlateInPath());
  EXPECT_EQ(Position(5).status, wire::kStiStatusGood);
  EXPECT_TRUE(device().PlateInPath());
  EXPECT_EQ(device().SheetsInTray(), 0u) << "the plate left the tray";
  EXPECT_EQ(Position(4).status, wire::kStiStatusGood);
  EXPECT_FALSE(device().PlateInPath());
  // With the plate ejected and the tray empty, the feed reports that no medium is present.
  ExpectCondition(port(), Position(5), wire::kSenseMediumError, 0x3A00);
  EXPECT_FALSE(device().PlateInPath());
}

TEST_F(SimulatorWhitePlateTest, TheRatioStaysBelowTheToolsSaturationAndReadsTheSameFromEitherEnd) {
  for (const uint32_t px : {2552u, 5104u}) {
    for (const uint32_t side : {0u, 1u}) {
      for (uint32_t x = 0; x < px; x += 37) {
        const double r = m470sim::WhitePlateRatio(side, x, px);
        // The limit of 3800 out of 4095 keeps the ratio below about 0.928.
        EXPECT_LT(std::lround(4095 * r), 3800) << side << " " << x;
        EXPECT_GT(r, side == 0 ? 0.85 : 0.81);
        // Column x is compared with its mirror image: at 2552 pixels, column 0 with column 2551.
        EXPECT_DOUBLE_EQ(r, m470sim::WhitePlateRatio(side, px - 1 - x, px));
      }
    }
  }
  EXPECT_NE(m470sim::WhitePlateRatio(0, 0, 2552), m470sim::WhitePlateRatio(1, 0, 2552)) << "the sides differ";
}

}  // namespace simplate
