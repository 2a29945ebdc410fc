// m470-properties as a program: headless it renders the sheet of the first scanner; without a
// scanner it says so and fails.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process/Process.h"
#include "platform/time/Clock.h"
#include "tests/propertypage/PageHost.h"
#include "tests/support/GoldenPictures.h"

namespace cpltest {
namespace {

// The program's exit code, or -1 when it did not start or end.
int RunProperties(const std::vector<std::string>& args) {
  auto spawned = platform::process::Process::Spawn(m470test::TestSysroot::StageDir() / "bin" / "m470-properties", args);
  if (!spawned) return -1;
  platform::process::Process program = spawned.Take();
  if (!program.Wait(120000)) {
    program.Terminate();
    program.Wait(platform::kInfinite);
    return -1;
  }
  return program.ExitCode().value_or(-1);
}

class PropertiesProgram : public PageHost {};

TEST_F(PropertiesProgram, HeadlessItRendersTheSheetOfTheFirstScanner) {
  ASSERT_TRUE(SetBank0({{"PaperSupply", 123456}, {"RollerBaseCount", 23456}, {"PadBaseCount", 120000}}));
  const std::string render = (m_Sysroot.Root() / "sheet.png").string();
  EXPECT_EQ(RunProperties({"--headless", "--render=" + render}), 0);
  const std::string difference = m470test::CompareWithGolden(render, "propertypage/maintenance.png");
  EXPECT_TRUE(difference.empty()) << difference;
}

TEST_F(PropertiesProgram, WithoutAScannerItFails) {
  ASSERT_TRUE(m_Control.SetPlugged(false));
  const std::string render = (m_Sysroot.Root() / "sheet.png").string();
  EXPECT_EQ(RunProperties({"--headless", "--render=" + render}), 1);
  EXPECT_EQ(RunProperties({"--device=M-470\\0009", "--headless", "--render=" + render}), 1);
}

}  // namespace
}  // namespace cpltest
