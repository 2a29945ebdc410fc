/*
 * Checks the tool's log file: the form of an entry, its line ends, writing from two threads, and
 * what happens to old files. ResetToolLog or ContinueToolLog sets the path first; WriteToolLog
 * then formats a text, puts a time and thread prefix before it and appends it to the file. The
 * path is state shared by the whole program, so the fixture sets it before each test and switches
 * logging off after it. The tests read the file back as bytes, since the difference between LF and
 * CR LF is part of what they check.
 */
#include "svctool/common/ToolLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/thread/ThreadId.h"
#include "platform/time/Clock.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The log as the tool sets it up: "BriskoTool.log" in the private temporary folder.
class ToolLog : public ::testing::Test {
 protected:
  // The sysroot member is constructed before SetUp runs, so the temporary folder is asked for only
  // once it is in place.
  void SetUp() override {
    m_Path = platform::folders::TempDir() / "BriskoTool.log";
    ResetToolLog(m_Path.string());
  }
  // An empty path turns the log off, so later tests do not write to this test's path.
  void TearDown() override { ResetToolLog(""); }

  // The entries of the file, split after each CR LF.
  std::vector<std::string> Entries() const {
    // Each entry keeps its CR LF. A text with several line ends gives several elements, and only
    // the first of them has a prefix.
    std::vector<std::string> out;
    const std::string all = ReadWhole(m_Path);
    size_t start = 0;
    for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
      out.push_back(all.substr(start, end + 2 - start));
    }
    EXPECT_EQ(start, all.size()) << "the file ends with a whole line";
    return out;
  }

  m470test::TestSysroot m_Sysroot;
  fs::path m_Path;
};

TEST(ToolLogPrefix, FieldWidthsAndThreadId) {
  struct Case {
    int year, month, day, hour, minute, second, ms;
    unsigned long thread;
    const char* expected;
  };
  // Year, month, day and hour are padded with spaces, minutes, seconds and milliseconds with
  // zeros. The thread id is upper-case hex, right-aligned in eight places, so the prefix keeps its
  // width.
  const Case cases[] = {
      {2026, 3, 4, 5, 6, 7, 89, 0x1A2B, "2026/ 3/ 4  5:06:07.089   ID(    1A2B) : "},
      {2026, 12, 31, 23, 59, 59, 999, 0xFFFFFFFF, "2026/12/31 23:59:59.999   ID(FFFFFFFF) : "},
      {999, 1, 1, 0, 0, 0, 0, 0xabc, " 999/ 1/ 1  0:00:00.000   ID(     ABC) : "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToolLogPrefix(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms, c.thread), c.expected);
  }
}

TEST_F(ToolLog, EntryHasTheClocksLocalTimeAndTheWritersThreadId) {
  platform::VirtualClock clock(5'000, 1'772'600'767);
  platform::ScopedClock scoped(clock);
  // 1089 ms is one whole second and 89 ms, which is where the 89 checked below comes from.
  clock.Advance(1'089);
  // The result counts the formatted text alone: "Level = 5" and its line feed make 10, without the
  // prefix or the added carriage return.
  EXPECT_EQ(WriteToolLog("Level = %d\n", 5), 10);

  std::tm local{};
  int ms = 0;
  clock.LocalTime(&local, &ms);
  // std::tm counts years from 1900 and months from zero, while the prefix takes calendar numbers.
  const std::string expected = ToolLogPrefix(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                             local.tm_min, local.tm_sec, ms, platform::CurrentThreadId()) +
                               "Level = 5\r\n";
  EXPECT_EQ(ReadWhole(m_Path), expected);
  EXPECT_EQ(ms, 89);
  EXPECT_TRUE(std::regex_match(expected, std::regex(R"([ 0-9]{4}/[ 0-9]{2}/[ 0-9]{2} [ 0-9]{2}:\d\d:\d\d\.\d{3}   ID\([ 0-9A-F]{8}\) : Level = 5\r\n)")));
}

TEST_F(ToolLog, BareLineFeedsBecomeCrLf) {
  struct Case {
    std::string text;
    std::string written;
  };
  // A line feed that already follows a carriage return is left as it is. The first text has 7
  // characters and returns 7, though 9 bytes follow the prefix in the file.
  const Case cases[] = {
      {"a\nb\r\nc\n", "a\r\nb\r\nc\r\n"},
      {"\nx\n", "\r\nx\r\n"},
      {"\r\n\n\n", "\r\n\r\n\r\n"},
      {"no line end", "no line end"},
  };
  for (const Case& c : cases) {
    // Starting a new file for each case leaves one prefix in it, so the first ") : " found ends
    // that prefix.
    ResetToolLog(m_Path.string());
    EXPECT_EQ(WriteToolLog("%s", c.text.c_str()), static_cast<int>(c.text.size()));
    const std::string file = ReadWhole(m_Path);
    const size_t prefix = file.find(") : ");
    ASSERT_NE(prefix, std::string::npos);
    EXPECT_EQ(file.substr(prefix + 4), c.written) << c.text;
  }
}

TEST_F(ToolLog, LongTextIsWrittenWhole) {
  std::string text;
  // The 600 lines come to 5290 characters, passed in a single call. They form one entry, so the
  // last line has no prefix of its own.
  for (int i = 0; i < 600; ++i) text += "line " + std::to_string(i) + "\n";
  ASSERT_GT(text.size(), 4096u);
  EXPECT_EQ(WriteToolLog("%s", text.c_str()), static_cast<int>(text.size()));
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 600u);
  EXPECT_NE(entries.front().find(") : line 0\r\n"), std::string::npos);
  EXPECT_EQ(entries.back(), "line 599\r\n");
}

TEST_F(ToolLog, TwoThreadsWriteWholeEntries) {
  constexpr int kPerThread = 200;
  // Each thread writes its own slot and the slots are read after both joins, so they need no lock.
  unsigned long ids[2] = {};
  auto writer = [&ids](int which) {
    ids[which] = platform::CurrentThreadId();
    for (int i = 0; i < kPerThread; ++i) WriteToolLog("thread %c entry %d\n", 'A' + which, i);
  };
  std::thread a(writer, 0);
  std::thread b(writer, 1);
  a.join();
  b.join();

  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u * kPerThread);
  int next[2] = {0, 0};
  // The time part is 23 characters wide. A line mixed from two writers would not match the whole
  // pattern.
  const std::regex shape(R"(.{23}   ID\(([ 0-9A-F]{8})\) : thread ([AB]) entry (\d+)\r\n)");
  for (const std::string& entry : entries) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(entry, m, shape)) << entry;
    const int which = m[2].str()[0] - 'A';
    // Parsing in base 16 skips the leading spaces of a short id.
    EXPECT_EQ(std::stoul(m[1].str(), nullptr, 16), ids[which]);
    EXPECT_EQ(std::stoi(m[3].str()), next[which]++) << "each thread's entries in its order";
  }
  EXPECT_EQ(next[0], kPerThread);
  EXPECT_EQ(next[1], kPerThread);
}

TEST_F(ToolLog, ResetDeletesTheOldFileAndEntriesAppend) {
  WriteToolLog("first run\n");
  ResetToolLog(m_Path.string());
  EXPECT_FALSE(fs::exists(m_Path));
  WriteToolLog("one\n");
  // This call adds the prefix but leaves the bare line feed alone, as the second pattern shows.
  AppendToolLogLine("two\n");
  EXPECT_TRUE(std::regex_match(ReadWhole(m_Path), std::regex(R"([^\n]{23}   ID\([ 0-9A-F]{8}\) : one\r\n)"
                                                               R"([^\n]{23}   ID\([ 0-9A-F]{8}\) : two\n)")))
      << "a line appended as it is";
}

// As the tool opens its log: what earlier runs wrote stays, and a log that would pass its limit
// becomes the one old log kept while a new one starts.
TEST_F(ToolLog, ALogContinuedKeepsEarlierRunsAndOneOldLogPastItsLimit) {
  WriteToolLog("first run\n");
  // Unlike a reset, this keeps the existing file and sets a limit of 200 bytes for it.
  ContinueToolLog(m_Path.string(), 200);
  WriteToolLog("second run\n");
  std::string all = ReadWhole(m_Path);
  EXPECT_NE(all.find(") : first run\r\n"), std::string::npos);
  EXPECT_NE(all.find(") : second run\r\n"), std::string::npos);
  const fs::path old = m_Path.string() + ".1";
  EXPECT_FALSE(fs::exists(old));

  // Each entry is a 45-character prefix and its text: the third no longer fits in 200 bytes.
  WriteToolLog("third entry %s\n", std::string(60, 'x').c_str());
  // The first two entries take 52 and 53 bytes. The third takes 115, which would make 220, so the
  // file is moved aside before the write and the third entry opens a new one.
  EXPECT_EQ(ReadWhole(old), all) << "the full log, whole";
  all = ReadWhole(m_Path);
  EXPECT_NE(all.find(") : third entry x"), std::string::npos);
  EXPECT_EQ(all.find("second run"), std::string::npos);
  WriteToolLog("fourth entry %s\n", std::string(60, 'y').c_str());
  WriteToolLog("fifth entry %s\n", std::string(60, 'z').c_str());
  // About 120 bytes each: every entry now starts a log of its own.
  EXPECT_NE(ReadWhole(old).find("fourth entry"), std::string::npos) << "one old log: the last full one";
  EXPECT_EQ(ReadWhole(old).find("third entry"), std::string::npos);
  EXPECT_NE(ReadWhole(m_Path).find("fifth entry"), std::string::npos);
  EXPECT_LE(fs::file_size(m_Path), 200u);
  // An entry larger than the limit is still written whole, in a file of its own.
  WriteToolLog("%s\n", std::string(300, 'w').c_str());
  // This entry alone is 343 bytes, over the limit even in an empty file.
  EXPECT_NE(ReadWhole(m_Path).find(std::string(300, 'w') + "\r\n"), std::string::npos);
  EXPECT_EQ(ReadWhole(m_Path).find("fifth"), std::string::npos);
}

TEST_F(ToolLog, OffWritesNoFile) {
  ResetToolLog("");
  EXPECT_EQ(ToolLogPath(), "");
  // With the log off the text is still formatted and counted: "text 12" and its line feed are 8.
  // AppendToolLogLine returns 0 instead.
  EXPECT_EQ(WriteToolLog("text %d\n", 12), 8);
  EXPECT_EQ(AppendToolLogLine("line\n"), 0);
  EXPECT_FALSE(fs::exists(m_Path));
}

TEST_F(ToolLog, NeverWritesThroughALink) {
  const fs::path elsewhere = m_Sysroot.Root() / "elsewhere.txt";
  std::ofstream(elsewhere) << "kept";
  // The reset in SetUp leaves no file at this path, so the link can take the log's place.
  fs::create_symlink(elsewhere, m_Path);
  WriteToolLog("secret\n");
  EXPECT_EQ(ReadWhole(elsewhere), "kept");
}

}  // namespace
