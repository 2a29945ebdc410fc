/*
 * Checks a file object modelled on Windows file handles: open, write, seek, delete a range, close,
 * and read once closed. Data written in create-always mode stays apart from the target until Close
 * puts it in place; Abandon or the destructor drops it. The tests therefore compare the file on
 * disk after each way of ending and count the directory entries to find leftovers. The path and
 * the creation mode live in the object, so the order in which they are set before Open matters.
 */
#include "svctool/image/WinFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;

namespace {

// Binary and unformatted, so the text comes back exactly as stored. A missing file reads as an
// empty string.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WinFile : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return (m_Sysroot.Root() / name).string(); }
  m470test::TestSysroot m_Sysroot;
};

TEST_F(WinFile, WriteSeekDeleteRangeAndClosedReads) {
  CWinFile file;
  ASSERT_TRUE(file.Open(Path("sub/data.bin").c_str())) << "open always, the folder made";
  EXPECT_EQ(file.Write("0123456789", 10), 10u);
  EXPECT_EQ(file.GetPosition(), 10u);
  EXPECT_EQ(file.Seek(-4, CWinFile::kFromEnd), 6u);
  // Deleting 3 bytes from offset 2 takes out "234" and moves "56789" up, which leaves 10 - 3 = 7
  // bytes.
  EXPECT_EQ(file.DeleteRange(2, 3, CWinFile::kFromBegin), 7) << "the tail moved up, the end set";
  EXPECT_EQ(file.GetLength(), 7u);
  EXPECT_TRUE(file.Lock(0, 4));
  EXPECT_TRUE(file.Unlock(0, 4));
  ASSERT_NE(file.GetLastWriteTime(), nullptr);
  EXPECT_GE(file.GetLastWriteTime()->year, 2020);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadWhole(Path("sub/data.bin")), "0156789");

  // Closed: reads and the length go through a handle of their own.
  char buffer[16] = {};
  // The buffer is larger than the file, so the count is what was read. Its zeroed rest ends the
  // string for the comparison below.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 7u);
  EXPECT_STREQ(buffer, "0156789");
  EXPECT_EQ(file.GetLength(), 7u);
  EXPECT_EQ(file.GetPath(), Path("sub/data.bin"));
  EXPECT_EQ(file.GetDirectory(), Path("sub"));
  file.SetPath(nullptr);
  EXPECT_EQ(file.GetPath(), Path("sub/data.bin")) << "a null path keeps the old one";
  // A bare name has no directory, and a name directly under the root gives an empty string as
  // well, not "/".
  EXPECT_EQ(CWinFile("name").GetDirectory(), "");
  EXPECT_EQ(CWinFile("/name").GetDirectory(), "");

  CWinFile missing(Path("missing"));
  EXPECT_EQ(missing.Read(buffer, 4), 0u);
  EXPECT_EQ(missing.GetLength(), 0u);
  EXPECT_EQ(missing.GetLastWriteTime(), nullptr);
}

TEST_F(WinFile, CreateAlwaysReplacesOnlyWhenClosed) {
  std::ofstream(Path("target")) << "old";
  std::ofstream(Path("victim")) << "keep";
  fs::create_symlink(Path("victim"), Path("link"));
  // A plain file and a link go through the same steps: in both cases the name itself must be
  // replaced and the link's target left alone.
  for (const char* name : {"target", "link"}) {
    SCOPED_TRACE(name);
    CWinFile file;
    file.creationDisposition = CWinFile::kCreateAlways;
    ASSERT_TRUE(file.Open(Path(name).c_str()));
    EXPECT_EQ(file.Write("new", 3), 3u);
    // Abandon closes without replacing the target and keeps the path, so Open with a null path can
    // start again on the same file. The creation mode has to be set anew first.
    file.Abandon();
    EXPECT_FALSE(file.IsOpen());
    file.creationDisposition = CWinFile::kCreateAlways;
    ASSERT_TRUE(file.Open(nullptr));
    EXPECT_EQ(file.Write("new", 3), 3u);
    {
      // A second writer on the same name is dropped while the first is still open. Its "half" must
      // reach neither the target nor the first writer's data.
      CWinFile unfinished;
      unfinished.creationDisposition = CWinFile::kCreateAlways;
      ASSERT_TRUE(unfinished.Open(Path(name).c_str()));
      unfinished.Write("half", 4);
    }  // never closed: dropped
    // Close puts the new content in place and resets the creation mode, so a later Open would not
    // replace the file unless asked to again.
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.creationDisposition, CWinFile::kOpenAlways) << "the defaults are back";
    EXPECT_EQ(ReadWhole(Path(name)), "new");
  }
  EXPECT_FALSE(fs::is_symlink(Path("link")));
  EXPECT_EQ(ReadWhole(Path("victim")), "keep");

  // Opening through a link or onto a folder is refused.
  fs::create_symlink(Path("victim"), Path("link2"));
  CWinFile through;
  // In the default mode a link is refused instead of replaced, since writing there would change
  // the file behind it.
  EXPECT_FALSE(through.Open(Path("link2").c_str()));
  fs::create_directory(Path("folder"));
  EXPECT_FALSE(through.Open(Path("folder").c_str()));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_Sysroot.Root())) ++entries;
  EXPECT_EQ(entries, 5u) << "target, victim, link, link2, folder: no temporary file left";
}

}  // namespace
