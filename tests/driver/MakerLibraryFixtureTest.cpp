// The test helper that places a maker's library: a sysroot's installed files are links into the
// build's stage, and placing a fixture replaces the link, never the staged file behind it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/driver/MakerLibraryFixture.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/TestFixtures.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MakerLibraryFixture, PlacingOverAStagedLinkReplacesTheLinkAndLeavesTheStagedFile) {
  m470test::TestSysroot root;
  const fs::path staged = root.Root() / "staged-libderizi.so";
  { std::ofstream(staged, std::ios::binary) << "the staged library"; }
  const fs::path at = platform::folders::SharedFiles() / platform::library::SharedObjectName("derizi.dll");
  fs::create_directories(at.parent_path());
  fs::create_symlink(staged, at);

  EXPECT_EQ(drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_WITH_EXPORT").c_str(), "derizi.dll"), at);
  EXPECT_EQ(Contents(staged), "the staged library");
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(at)));
  EXPECT_EQ(Contents(at), Contents(m470test::FixturePath("FIXTURE_WITH_EXPORT").c_str()));
}

}  // namespace
