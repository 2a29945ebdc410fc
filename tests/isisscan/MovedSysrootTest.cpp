// An installed tree is a folder that people copy and move: a sysroot copied elsewhere, the old one
// gone, scans with its own libraries, and a library that is really missing is named in the error.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/host/IsisScanRun.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;
using isistest::Has;
using isistest::RunIsisScan;

// Folders, files and links as they are; what is neither (the simulator's socket) stays behind.
void CopyTree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    const fs::path target = to / entry.path().filename();
    if (entry.is_symlink()) {
      fs::copy_symlink(entry.path(), target);
    } else if (entry.is_directory()) {
      CopyTree(entry.path(), target);
    } else if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), target);
    }
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

isistest::ProgramRun ScanOneSide(const fs::path& root) {
  fs::create_directories(root / "out");
  return RunIsisScan({"--pages", "1", "-o", (root / "out" / "page-%d.tif").string()});
}

TEST(MovedSysroot, ScansFromItsNewPlaceWithTheOldOneGone) {
  m470test::TestSysroot moved;
  {
    m470test::TestSysroot old;  // M470_SYSROOT points here until it goes
    old.InstallStage();
    simtest::SimulatorProgram simulator;
    ASSERT_TRUE(simulator.Start({"--load-samples"}));
    const isistest::ProgramRun first = ScanOneSide(old.Root());
    ASSERT_EQ(first.exitCode, 0) << first.out;
    EXPECT_EQ(simulator.Stop(), 0);
    // The old tree's machine folders are in its store, as Windows keeps them.
    ASSERT_NE(ReadFile(old.Root() / "registry" / "HKEY_LOCAL_MACHINE").find(old.Root().string()), std::string::npos);
    CopyTree(old.Root(), moved.Root());
  }
  fs::remove_all(moved.Root() / "out");
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--load-samples"}));
  const isistest::ProgramRun run = ScanOneSide(moved.Root());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(fs::is_regular_file(moved.Root() / "out" / "page-1.tif")) << run.out;
  const std::string store = ReadFile(moved.Root() / "registry" / "HKEY_LOCAL_MACHINE");
  EXPECT_NE(store.find("sz:" + (moved.Root() / "Program Files").string() + "%00"), std::string::npos) << store;
}

TEST(MovedSysroot, ALibraryThatIsMissingIsNamed) {
  m470test::TestSysroot root;
  root.InstallStage();
  fs::remove(root.Root() / "Program Files/Tarvo Electronics/M470/libOxaVS.so");
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--load-samples"}));
  const isistest::ProgramRun run = ScanOneSide(root.Root());
  EXPECT_NE(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run, "-4702")) << run.out;
  EXPECT_TRUE(Has(run, (root.Root() / "Program Files/Tarvo Electronics/M470/OxaVS.dll").string())) << run.out;
}

}  // namespace
