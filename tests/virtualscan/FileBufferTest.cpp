// The file storage: where its file lives and when it goes, emptying, appends of every storage.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "BufferFixtures.h"
#include "platform/folders/Folders.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;
using vstest::Pattern;

// Exercises the buffer storage that keeps its bytes in a temporary file. The file comes into being
// with the first non-zero SetSize and is removed with the buffer; until then the name is empty.
// Reads and writes go through a position that appending leaves alone, and the content has no view
// in memory. The sysroot member is set up before each test body, since the tests work in the temp
// directory.
class FileBuffer : public ::testing::Test {
 protected:
  m470test::TestSysroot m_Sysroot;
};

TEST_F(FileBuffer, ItsFileIsPrivateInTheTempDirectoryAndGoesWithTheBuffer) {
  fs::path name;
  {
    // The inner scope destroys the buffer before the final check, while the name outlives it.
    rst::COxaFileBuffer buffer;
    EXPECT_TRUE(buffer.FileName().empty());
    ASSERT_TRUE(buffer.SetSize(10));
    name = buffer.FileName();
    EXPECT_EQ(name.parent_path(), platform::folders::TempDir());
    EXPECT_EQ(name.filename().string().substr(0, 2), "QX");
    struct stat st {};
    // lstat does not follow links, so S_ISREG holds for the name itself and not for something it
    // points to.
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(fs::exists(name));
}

// Emptying keeps an existing file at length 0, whereas a buffer that never had a size makes no
// file at all.
TEST_F(FileBuffer, AnEmptiedFileBufferReportsSuccess) {
  auto buffer = vstest::File(Pattern(30));
  EXPECT_TRUE(buffer->SetSize(0));
  EXPECT_EQ(buffer->GetSize(), 0u);
  EXPECT_EQ(fs::file_size(buffer->FileName()), 0u);
  rst::COxaFileBuffer fresh;
  EXPECT_TRUE(fresh.SetSize(0));
  EXPECT_TRUE(fresh.FileName().empty());
}

TEST_F(FileBuffer, HasNoMemoryViewAndNothingToExtractOrDetach) {
  auto buffer = vstest::File(Pattern(30));
  uint8_t out[4];
  EXPECT_EQ(buffer->Extract(out, 4), 0u);
  EXPECT_EQ(buffer->GetBuffer(), nullptr);
  EXPECT_EQ(buffer->DetachFront(), nullptr);
  buffer->Clear();
  EXPECT_EQ(buffer->GetSize(), 30u);
}

// The position stays at 2 while the size grows from 5 by 3, 3 and 4 to 15, which leaves 13. The
// list's pieces of 1 and 2 bytes start at 8, so the parts join into one unbroken pattern.
TEST_F(FileBuffer, AppendKeepsThePositionAndTakesEveryStorage) {
  auto buffer = vstest::File(Pattern(5));
  ASSERT_TRUE(buffer->Seek(2, rst::OXA_SEEK_SET));
  std::unique_ptr<rst::COxaBufferBase> memory = vstest::Memory(Pattern(3, 5));
  std::unique_ptr<rst::COxaBufferBase> list = vstest::List({1, 2}, 8);
  std::unique_ptr<rst::COxaBufferBase> file = vstest::File(Pattern(4, 11));
  ASSERT_TRUE(buffer->Append(memory));
  ASSERT_TRUE(buffer->Append(list));
  ASSERT_TRUE(buffer->Append(file));
  EXPECT_EQ(buffer->GetRestSize(), 13u);
  EXPECT_EQ(vstest::Whole(*buffer), Pattern(15));
}

// Append takes the source over even when it fails, so the caller's pointer is null after both
// calls.
TEST_F(FileBuffer, AppendingAnEmptyBufferSucceedsOnlyBeforeTheFileIsMade) {
  rst::COxaFileBuffer buffer;
  std::unique_ptr<rst::COxaBufferBase> empty = std::make_unique<rst::COxaVectorBuffer>();
  EXPECT_TRUE(buffer.Append(empty));
  EXPECT_EQ(empty, nullptr);
  ASSERT_TRUE(buffer.SetSize(1));
  empty = std::make_unique<rst::COxaVectorBuffer>();
  EXPECT_FALSE(buffer.Append(empty));
  EXPECT_EQ(empty, nullptr);
}

TEST_F(FileBuffer, PositionMayStandPastTheEndWhereNothingMoves) {
  auto buffer = vstest::File(Pattern(20));
  uint32_t moved = 0;
  ASSERT_TRUE(buffer->Seek(5, rst::OXA_SEEK_END, &moved));
  EXPECT_EQ(moved, 0u);
  // The rest must be 0 and not 20 − 25 wrapped round to a huge unsigned count.
  EXPECT_EQ(buffer->GetRestSize(), 0u);
  uint8_t out[4];
  EXPECT_EQ(buffer->Read(out, 4), 0u);
  EXPECT_EQ(buffer->Write(out, 4), 0u);
  EXPECT_EQ(buffer->GetSize(), 20u);
}

TEST_F(FileBuffer, AWriteLargerThanTheFlushStepGoesThroughWhole) {
  const auto bytes = Pattern(2000, 3);
  rst::COxaFileBuffer buffer;
  ASSERT_TRUE(buffer.SetSize(2000));
  EXPECT_EQ(buffer.Write(bytes.data(), 2000), 2000u);
  EXPECT_EQ(vstest::Whole(buffer), bytes);
}

TEST_F(FileBuffer, AFileCutBehindItsBackReadsNothingRatherThanShortBytes) {
  auto buffer = vstest::File(Pattern(20));
  ASSERT_EQ(truncate(buffer->FileName().c_str(), 8), 0);
  uint8_t out[20];
  // The buffer still counts 20 bytes but the file holds 8; the read reports 0 instead of handing
  // out a partial result.
  EXPECT_EQ(buffer->Read(out, 20), 0u);
}

// The temp directory is replaced by a link to a shared one. SetSize must refuse it and leave no
// name behind.
TEST_F(FileBuffer, WithoutAPrivateTempDirectoryNoFileIsMade) {
  const fs::path temp = platform::folders::TempDir();
  fs::remove_all(temp);
  fs::create_directories(temp.parent_path());
  fs::create_symlink("/tmp", temp);
  rst::COxaFileBuffer buffer;
  EXPECT_FALSE(buffer.SetSize(10));
  EXPECT_TRUE(buffer.FileName().empty());
  // Removes the link itself, not the directory it points to.
  fs::remove(temp);
}

}  // namespace
