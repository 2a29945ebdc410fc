// The check a program passes before it is started on someone's behalf: what the path names, its
// modes and its owner, and the folders it and a link naming it lie in.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/OwnedFile.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;
using fs::perms;

// Mode 0755: the owner may do everything, everybody else may read and run. One added write bit
// makes a refused case of it, as in 0755 | 0002 = 0757.
constexpr perms kClosed = perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                          perms::others_exec;

// One program as it is laid out on disk, with the verdict expected for it. The refused cases each
// change one thing from the sound one, so the text of the problem shows which check has caught it.
struct Case {
  const char* name;
  perms folderMode;
  perms mode;
  bool directory;    // the path names a folder, not a file
  bool otherOwner;   // the file belongs to another user (a test run by root only)
  bool viaLink;      // registered as a link in a second folder
  perms linkFolderMode;
  const char* problem;  // empty: accepted; "FOLDER" stands for "its folder <the folder refused>: "
};

TEST(OwnedProgram, OnlyAProgramThatItsOwnerAloneMayChangeIsAccepted) {
  const Case cases[] = {
      {"sound", kClosed, kClosed, false, false, false, kClosed, ""},
      {"owner only", perms::owner_all, perms::owner_all, false, false, false, kClosed, ""},
      {"everybody writes it", kClosed, perms::all, false, false, false, kClosed,
       "its group or others may write it (mode 0777)"},
      {"others write it", kClosed, kClosed | perms::others_write, false, false, false, kClosed,
       "its group or others may write it (mode 0757)"},
      {"not executable", kClosed, perms::owner_read | perms::owner_write, false, false, false, kClosed,
       "it is not executable"},
      {"a folder", kClosed, kClosed, true, false, false, kClosed, "it is not a regular file"},
      {"its folder is open", perms::all, kClosed, false, false, false, kClosed,
       "FOLDERits group or others may write it (mode 0777)"},
      {"another's", kClosed, kClosed, false, true, false, kClosed, "it belongs to another user"},
      {"a closed link", kClosed, kClosed, false, false, true, kClosed, ""},
      {"a link in an open folder", kClosed, kClosed, false, false, true, perms::all,
       "FOLDERits group or others may write it (mode 0777)"},
  };
  m470test::TestSysroot root;
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Giving a file to another user needs root. The continue leaves out this case alone, where
    // GTEST_SKIP would end the test and drop the cases after it.
    if (c.otherOwner && geteuid() != 0) continue;
    // The cases share one sysroot, so the index gives each its own folder and the modes set for
    // one do not reach the next.
    const fs::path folder = root.Root() / ("programs" + std::to_string(index++));
    fs::create_directories(folder);
    const fs::path program = folder / "program";
    if (c.directory) {
      // With mode 0755 a folder has its execute bits set, so only a check of the file type can
      // refuse it.
      fs::create_directory(program);
    } else {
      std::ofstream(program) << "#!/bin/sh\n";
    }
    // The umask trims the mode of a newly created file, so the wanted mode is set explicitly
    // afterwards.
    fs::permissions(program, c.mode);
    if (c.otherOwner) ASSERT_EQ(chown(program.c_str(), 65534, 65534), 0);
    fs::path named = program;
    fs::path refusedFolder = folder;
    if (c.viaLink) {
      const fs::path links = folder.string() + "-links";
      fs::create_directories(links);
      named = links / "program";
      fs::create_symlink(program, named);
      fs::permissions(links, c.linkFolderMode);
      // In the link cases the program's own folder is closed, so a refusal must come from the
      // folder the link lies in and has to name that one.
      refusedFolder = links;
    }
    fs::permissions(folder, c.folderMode);

    const platform::files::OwnedProgram checked = platform::files::CheckOwnedProgram(named);
    std::string problem = c.problem;
    if (problem.starts_with("FOLDER")) {
      // "FOLDER" has six letters, so substr(6) leaves the reason alone. The folder is expected
      // with its links resolved, as canonical gives it.
      problem = "its folder " + fs::canonical(refusedFolder).string() + ": " + problem.substr(6);
    }
    EXPECT_EQ(checked.problem, problem);
    // A result carries either a problem or a path: an accepted program has an empty problem, a
    // refused one has no path to start.
    if (problem.empty()) {
      ASSERT_TRUE(checked.path.has_value());
      EXPECT_EQ(*checked.path, fs::canonical(program)) << "the file itself is started, not the link";
    } else {
      EXPECT_FALSE(checked.path.has_value());
    }
  }
}

TEST(OwnedProgram, APathThatNamesNothingOrIsRelativeIsRefused) {
  m470test::TestSysroot root;
  const platform::files::OwnedProgram missing = platform::files::CheckOwnedProgram(root.Root() / "none");
  EXPECT_FALSE(missing.path.has_value());
  // For a path that cannot be found, the problem is the system's own error text.
  EXPECT_EQ(missing.problem, "No such file or directory");
  // A relative path would name a different program in each working directory, so it is refused for
  // its form.
  const platform::files::OwnedProgram relative = platform::files::CheckOwnedProgram("bin/sh");
  EXPECT_FALSE(relative.path.has_value());
  EXPECT_EQ(relative.problem, "it is not an absolute path");
}

}  // namespace
