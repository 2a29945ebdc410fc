// A page file never writes through what is at its name, and appears only complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/isisscan/PageFile.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;
using isisscan::PageFile;

// Drives PageFile against real files, links and FIFOs in a temporary folder. The constructor
// accepts or refuses the target name, the bytes go in through Fd(), and Commit makes them appear
// at the target; a PageFile destroyed without Commit leaves nothing. The tests then compare
// contents, file types and the folder's listing to show that whatever else was there is untouched.
std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A failed assertion here returns from this helper only, so the calling test goes on. One write
// call must take the whole text; a short count is a failure.
void Write(PageFile& file, const std::string& text) {
  ASSERT_EQ(write(file.Fd(), text.data(), text.size()), ssize_t(text.size()));
}

using scantest::Names;

class PageFileTest : public ::testing::Test {
 protected:
  // No stage is installed in this root, so the folder holds just what a test puts there, and the
  // exact listings below depend on that.
  fs::path Dir() const { return m_Root.Root(); }
  m470test::TestSysroot m_Root;
};

TEST_F(PageFileTest, AppearsOnlyWhenCommitted) {
  const fs::path target = Dir() / "page-001.tif";
  {
    PageFile file(target, false);
    Write(file, "half a page");
    EXPECT_FALSE(fs::exists(target));
  }
  EXPECT_EQ(Names(Dir()), std::vector<std::string>{});
  // The umask belongs to the whole process, so it is changed for the constructor alone and put
  // back before Commit. The mode must therefore be settled at construction: 0666 without the bits
  // of 027 is 0640.
  const mode_t mask = umask(027);
  PageFile file(target, false);
  umask(mask);
  Write(file, "a page");
  file.Commit();
  EXPECT_EQ(Contents(target), "a page");
  EXPECT_EQ(Names(Dir()), std::vector<std::string>{"page-001.tif"});
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "0666 less the umask";
}

TEST_F(PageFileTest, RefusesWhatIsNotAPlainNewFile) {
  const fs::path outside = Dir() / "precious";
  std::ofstream(outside) << "keep me";
  fs::create_directory(Dir() / "folder.tif");
  fs::create_symlink(outside, Dir() / "link.tif");
  fs::create_symlink(Dir() / "nowhere", Dir() / "dangling.tif");
  // Opening a FIFO for writing normally waits for a reader, and there is none here, so a
  // constructor that simply opened its target would hang the test.
  ASSERT_EQ(mkfifo((Dir() / "fifo.tif").c_str(), 0600), 0);
  std::ofstream(Dir() / "old.tif") << "old page";
  struct Case {
    const char* name;
    bool overwrite;
    const char* why;
  };
  // Overwriting extends to regular files only, hence the refusals with true. The dangling link
  // needs a look at the link itself, since a check that follows it finds nothing there.
  const Case cases[] = {
      {"folder.tif", true, "it is a folder"},
      {"link.tif", true, "it is a symbolic link"},
      {"link.tif", false, "it is a symbolic link"},
      {"dangling.tif", false, "it is a symbolic link"},
      {"fifo.tif", true, "it is a FIFO"},
      {"old.tif", false, "the file exists"},
      {"no-folder/page.tif", false, "no such folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      PageFile file(Dir() / c.name, c.overwrite);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(Contents(outside), "keep me");
  EXPECT_EQ(Contents(Dir() / "old.tif"), "old page");
  // Creating a file through the dangling link would have made this one.
  EXPECT_FALSE(fs::exists(Dir() / "nowhere"));
  EXPECT_EQ(Names(Dir()),
            (std::vector<std::string>{"dangling.tif", "fifo.tif", "folder.tif", "link.tif", "old.tif", "precious"}));
}

TEST_F(PageFileTest, WhatAppearsAtTheNameMeanwhileIsNotReplaced) {
  const fs::path outside = Dir() / "precious";
  std::ofstream(outside) << "keep me";
  struct Case {
    const char* what;
    bool overwrite;
    void (*make)(const fs::path& target, const fs::path& outside);
    fs::file_type stays;
  };
  // Each entry is made after the constructor found the name free, so its check alone is not
  // enough. A plain rename in Commit would silently replace any of these, the link included.
  const Case cases[] = {
      {"a link", false, [](const fs::path& t, const fs::path& o) { fs::create_symlink(o, t); }, fs::file_type::symlink},
      {"a link, overwriting", true, [](const fs::path& t, const fs::path& o) { fs::create_symlink(o, t); },
       fs::file_type::symlink},
      {"a file", false, [](const fs::path& t, const fs::path&) { std::ofstream(t) << "theirs"; },
       fs::file_type::regular},
      {"a FIFO", true, [](const fs::path& t, const fs::path&) { ASSERT_EQ(mkfifo(t.c_str(), 0600), 0); },
       fs::file_type::fifo},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = Dir() / ("page-" + std::to_string(++n) + ".tif");
    PageFile file(target, c.overwrite);
    Write(file, "a page");
    c.make(target, outside);
    EXPECT_THROW(file.Commit(), std::runtime_error);
    // symlink_status does not follow links; status would report the regular file behind the link
    // instead.
    EXPECT_EQ(fs::symlink_status(target).type(), c.stays);
    if (c.stays == fs::file_type::regular) {
      EXPECT_EQ(Contents(target), "theirs");
    }
  }
  EXPECT_EQ(Contents(outside), "keep me");
  // Each pass has destroyed its PageFile by now, so a dot file still listed would be a leftover.
  for (const std::string& name : Names(Dir())) EXPECT_NE(name[0], '.') << name;
}

TEST_F(PageFileTest, OverwritingReplacesARegularFileWhole) {
  const fs::path target = Dir() / "page.tif";
  const fs::path second = Dir() / "hard-link";
  // The old text is longer on purpose: writing "new" over its start without truncating would leave
  // "newold and longer page".
  std::ofstream(target) << "an old and longer page";
  fs::create_hard_link(target, second);
  PageFile file(target, true);
  Write(file, "new");
  file.Commit();
  EXPECT_EQ(Contents(target), "new");
  // The old file was replaced, not written into: its other name keeps it.
  EXPECT_EQ(Contents(second), "an old and longer page");
}

}  // namespace
