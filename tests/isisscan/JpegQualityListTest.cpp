// The TWAIN bridge's named JPEG qualities as a person sets them with isis-scan and reads them back
// in its tag list: the lowest, the standard and the high quality land in JpegCompressionFactor.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/host/IsisScanRun.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"

namespace {

class JpegQualityList : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    ASSERT_TRUE(m_Simulator.Start());
  }
  m470test::TestSysroot m_Root;
  simtest::SimulatorProgram m_Simulator;
};

TEST_F(JpegQualityList, TheNamedQualitiesBecomeTheJpegFactor) {
  struct Case {
    const char* set;
    const char* factor;
  };
  for (const Case& c : {Case{"2172=-3", "10"}, Case{"2172=-2", "75"}, Case{"2172=-1", "90"}, Case{"2172=33", "33"}}) {
    SCOPED_TRACE(c.set);
    const isistest::ProgramRun run = isistest::RunIsisScan({"--list", "--set", c.set});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(run.out, found, std::regex(R"(tag 4992[^\n=]*= ([^\n]*))"))) << run.out;
    EXPECT_EQ(found[1].str(), c.factor);
  }
}

}  // namespace
