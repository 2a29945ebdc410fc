// m470-properties as a program: headless it renders the sheet of the first scanner; without a
// scanner it says so and fails; where no window can be shown it says why.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/Process.h"
#include "platform/time/Clock.h"
#include "tests/propertypage/PageHost.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GoldenPictures.h"
#include "tests/support/NoWindows.h"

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

// Where no window can be shown, whatever the cause, the program says why and ends with its own
// code, while --headless --render still renders the sheet there.
TEST_F(PropertiesProgram, WithoutAWindowItSaysWhyAndRendersOnlyWhenAsked) {
  // A copy: it loads the sysroot's libraries, where the window library may be taken away.
  const std::filesystem::path program = m470test::CopyProgramIntoSysroot(m_Sysroot, "bin/m470-properties");
  const std::string render = (m_Sysroot.Root() / "sheet.png").string();
  for (const m470test::NoWindowsCase& c : m470test::kNoWindowsCases) {
    SCOPED_TRACE(c.name);
    const m470test::NoWindowsSetting setting(c.way, m_Sysroot);
    const m470test::ProgramOutcome shown = m470test::RunProgram(program.string(), {});
    EXPECT_EQ(shown.exitCode, platform::ui::kExitNoWindows) << shown.errors;
    EXPECT_NE(shown.errors.find("m470-properties: the sheet cannot be shown: " + setting.Said()), std::string::npos)
        << shown.errors << "\nexpected: " << setting.Said();
    EXPECT_NE(shown.errors.find("; --headless --render=FILE.png renders it\n"), std::string::npos) << shown.errors;

    std::filesystem::remove(render);
    const m470test::ProgramOutcome rendered =
        m470test::RunProgram(program.string(), {"--headless", "--render=" + render});
    EXPECT_EQ(rendered.exitCode, 0) << rendered.errors;
    EXPECT_TRUE(std::filesystem::is_regular_file(render));
  }
  const m470test::ProgramOutcome help = m470test::RunProgram(program.string(), {"--help"});
  EXPECT_NE(help.output.find("8 no window\ncan be shown (the cause is said)"), std::string::npos) << help.output;
}

}  // namespace
}  // namespace cpltest
