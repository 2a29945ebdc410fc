/*
 * Checks the file calls of the host runtime: opening for reading, reading, closing, and the count
 * of open files. Each test writes its files below a TestSysroot and passes their paths to
 * Dv1OpenFile, which gives a positive handle or an error code. Reads return the number of bytes
 * delivered, with 0 at the end of the file.
 */
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/host/RuntimeTest.h"
#include "tests/support/TestSysroot.h"

namespace {

class FilesTest : public RuntimeTest {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    const auto path = m_Root.Root() / name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test opens it.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  m470test::TestSysroot m_Root;
};

TEST_F(FilesTest, ReadsByteByByteAcrossBufferRefills) {
  std::string content = "title\r\n3\r\n";
  // Steps of 7 run through all 256 byte values, zero included, so a reader that stops at a special
  // byte would fail. The file comes to 9010 bytes with the ten of the heading.
  for (int i = 0; i < 9000; ++i) content.push_back(static_cast<char>(i * 7));
  const int32_t handle = Dv1OpenFile(Write("table.pxg", content).c_str(), 0, 0, 0, 0);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(Dv1HostOpenFiles(), 1);

  std::string read;
  unsigned char byte = 0;
  int32_t result;
  while ((result = Dv1ReadFile(handle, &byte, 1)) == 1) read.push_back(static_cast<char>(byte));
  // The loop ends on any result other than 1; this tells the end of the file from an error.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(read, content);
  EXPECT_EQ(Dv1ReadFile(handle, &byte, 1), 0);  // stays at the end

  EXPECT_EQ(Dv1CloseFile(handle), 0);
  EXPECT_EQ(Dv1HostOpenFiles(), 0);
}

TEST_F(FilesTest, ReadsSeveralBytesAtOnce) {
  const int32_t handle = Dv1OpenFile(Write("f", "abcdef").c_str(), 0, 0, 0, 0);
  // Zeroed, so the six bytes read are followed by a terminator for the string comparison.
  char buffer[8] = {};
  EXPECT_EQ(Dv1ReadFile(handle, buffer, 4), 4);
  // Only two bytes are left, so the read is short and reports 2.
  EXPECT_EQ(Dv1ReadFile(handle, buffer + 4, 4), 2);
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(Dv1CloseFile(handle), 0);
}

TEST_F(FilesTest, OpenFailures) {
  mkfifo((m_Root.Root() / "fifo").c_str(), 0600);
  struct Case {
    std::string name;
    int32_t mode;
    int32_t result;
  };
  const Case cases[] = {
      {(m_Root.Root() / "missing").string(), 0, ERR_FILE_MISSING},
      {(m_Root.Root() / "missing" / "deeper").string(), 0, ERR_FILE_MISSING},
      {m_Root.Root().string(), 0, ZIZ_ERR_OPEN},                   // a folder
      {(m_Root.Root() / "fifo").string(), 0, ZIZ_ERR_OPEN},        // would block the reader
      {Write("exists", "x"), 1, DV1_ERR_BAD_ARGUMENT},             // only reading
      {"", 0, DV1_ERR_BAD_ARGUMENT},
  };
  for (const Case& c : cases) EXPECT_EQ(Dv1OpenFile(c.name.c_str(), c.mode, 0, 0, 0), c.result) << c.name;
  // Kept out of the table because its names are std::string, which cannot be built from a null
  // pointer.
  EXPECT_EQ(Dv1OpenFile(nullptr, 0, 0, 0, 0), DV1_ERR_BAD_ARGUMENT);
  // A failed open must not leave an entry behind in the count.
  EXPECT_EQ(Dv1HostOpenFiles(), 0);
}

TEST_F(FilesTest, BadHandlesAreRefused) {
  const int32_t handle = Dv1OpenFile(Write("f", "abc").c_str(), 0, 0, 0, 0);
  ASSERT_GT(handle, 0);
  unsigned char byte;
  EXPECT_EQ(Dv1ReadFile(handle, nullptr, 1), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1ReadFile(handle, &byte, -1), DV1_ERR_BAD_ARGUMENT);
  ASSERT_EQ(Dv1CloseFile(handle), 0);
  // A handle already closed, zero, a negative one and one not given out are refused alike.
  for (const int32_t bad : {handle, 0, -1, handle + 1000}) {
    EXPECT_EQ(Dv1ReadFile(bad, &byte, 1), DV1_ERR_BAD_ARGUMENT) << bad;
    EXPECT_EQ(Dv1CloseFile(bad), DV1_ERR_BAD_ARGUMENT) << bad;
  }
}

TEST_F(FilesTest, HandlesAreNotReusedAndResetClosesFiles) {
  const std::string name = Write("f", "abc");
  const int32_t first = Dv1OpenFile(name.c_str(), 0, 0, 0, 0);
  ASSERT_EQ(Dv1CloseFile(first), 0);
  const int32_t second = Dv1OpenFile(name.c_str(), 0, 0, 0, 0);
  // With a fresh number for each open, a handle kept after its close cannot reach a file opened
  // later.
  EXPECT_NE(second, first);
  Dv1HostReset();
  EXPECT_EQ(Dv1HostOpenFiles(), 0);
  // The reset has already closed this file, so its handle is now as invalid as one closed by hand.
  EXPECT_EQ(Dv1CloseFile(second), DV1_ERR_BAD_ARGUMENT);
}

}  // namespace
