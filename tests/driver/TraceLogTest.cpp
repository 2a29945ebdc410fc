/*
 * Drives the trace log, the user log, the image dump and the class library's trace hook, then
 * judges them by the files they leave on disk. The log state belongs to the whole process, so the
 * fixture resets it around every test and supplies a test root and a virtual clock, which makes
 * time stamps predictable to the millisecond. A typical test picks a log mode, writes some lines
 * and reads them back through LinesOf, which also checks the line ends, or through Texts, which
 * drops the prefix. Rotation is seen through the numbered predecessor files beside the log. Tests
 * that loop over several cases call Reset and empty the temporary folder themselves before each
 * one.
 */
#include "driver/core/TraceLog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/core/LogFile.h"
#include "platform/WinTypes.h"
#include "platform/folders/Folders.h"
#include "platform/thread/ThreadId.h"
#include "platform/time/Clock.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;

namespace {

// Builds a time_t from calendar values in local time. std::tm counts years from 1900 and months
// from 0, so 2026 and 3 go in as 126 and 2.
std::time_t LocalTimeT(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving time applies; a fixed 0 would
  // shift summer dates by an hour in zones that use it.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Binary mode keeps CR LF as it is on disk. A file that cannot be opened reads as an empty string,
// so a comparison with non-empty text also proves that the file exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content. The stream is flushed and closed on return, so the log code sees
// the complete file when it opens it next.
void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// The lines of a log; every line must end with CR LF and hold no other line break.
std::vector<std::string> LinesOf(const fs::path& path) {
  const std::string content = ReadFile(path);
  std::vector<std::string> lines;
  size_t start = 0;
  // For "a\r\nb\r\n" the starts are 0, 3 and 6; 6 is the size, so the loop ends after two lines.
  // An empty file gives no lines at all.
  while (start < content.size()) {
    const size_t end = content.find("\r\n", start);
    // Stopping here is needed as well as reporting: npos + 2 wraps round to 1, and the loop would
    // search the same text again for ever.
    if (end == std::string::npos) {
      ADD_FAILURE() << "unterminated line in " << path << ": " << content.substr(start);
      break;
    }
    const std::string line = content.substr(start, end - start);
    // The line was cut at the first CR LF, so a CR or LF found here stands alone inside the line.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

// Rebuilds the label that the log is expected to print: the tag, a colon and the thread id as
// eight hex digits. Without a tag, id 0x1a2b gives "[unknown :00001a2b]".
std::string Label(const char* tag, platform::DWORD threadId) {
  char label[64];
  std::snprintf(label, sizeof label, "[%s:%08x]", tag ? tag : "unknown ", static_cast<unsigned>(threadId));
  return label;
}

// Pads to eight characters for a one-digit thread number, the same width as "APPLI   " and
// "unknown ".
std::string Tag(int thread) { return "T" + std::to_string(thread) + "      "; }

// "Img", six letters or digits from mkstemp, then the suffix.
bool IsDumpName(const std::string& name, const std::string& suffix) {
  // The length is checked first, so the indexes 3 to 8 below are in range. "ImgaB3xYz.tmp" has 13
  // characters, which is 9 plus the 4 of ".tmp".
  if (name.size() != 9 + suffix.size() || name.compare(0, 3, "Img") != 0) return false;
  if (name.compare(9, suffix.size(), suffix) != 0) return false;
  for (size_t i = 3; i < 9; ++i) {
    // isalnum is undefined for negative values, which a plain char above 127 may be; hence the
    // cast.
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// With an empty tag the label is "[:0000abcd]"; skipping the two characters "[:" leaves the eight
// digits.
std::string Hex8(platform::DWORD id) { return Label("", id).substr(2, 8); }

// Every test runs on a fresh machine, in virtual time from 2026/03/14 10:20:30.000, with the
// process-wide log state as a newly loaded library has it.
class TraceLogTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so the first Reset and the start of the log
  // clock work with the virtual clock. LogClockStart fixes the moment from which the log counts
  // its time.
  TraceLogTest() : m_Scoped(m_Clock) {
    Reset();
    LogClockStart();
  }
  // Runs before the members are destroyed, so the log is closed while its folder and the clock
  // still exist.
  ~TraceLogTest() override { Reset(); }

  // Switches the log off before closing it, and puts the time mode, the dump and the thread tag
  // back too. Loops call it before removing the temporary folder, because a file kept open by mode
  // 2 would otherwise go on taking lines after its name is gone.
  static void Reset() {
    SetTraceLogMode(kTraceLogOff);
    CloseTraceLog();
    SetLogTimeMode(0);
    SetImageDumpEnabled(false);
    // Affects the calling thread only, so worker threads in the tests clear their own tag before
    // they end.
    ClearLogThreadName();
  }

  static fs::path Temp() { return platform::folders::TempDir(); }
  static fs::path LogPath() { return Temp() / "Brsk_Driver.LOG"; }
  // Number 0 is the newest predecessor; higher numbers are older.
  static fs::path Predecessor(int n) { return Temp() / ("Brsk_Driver" + std::to_string(n) + ".LOG"); }
  static fs::path UserLogDir() {
    return platform::folders::LocalAppData() / "Tarvo Electronics" / "Driver";
  }

  // The lines after the prefix that the thread label ends.
  static std::vector<std::string> Texts(const fs::path& path) {
    std::vector<std::string> texts;
    for (const std::string& line : LinesOf(path)) {
      // The first "]  " is the end of the label, so the same characters later in the text survive.
      // A line without a label is kept whole, which covers the empty line and the user log.
      const size_t end = line.find("]  ");
      texts.push_back(end == std::string::npos ? line : line.substr(end + 3));
    }
    return texts;
  }

  // The order of these three matters. The scoped clock takes a reference to the virtual clock, so
  // that one must be built before it and destroyed after it.
  m470test::TestSysroot m_Sysroot;
  platform::VirtualClock m_Clock{1'000'000, LocalTimeT(2026, 3, 14, 10, 20, 30)};
  platform::ScopedClock m_Scoped;
};

TEST_F(TraceLogTest, ModeOffWritesNothingAnywhere) {
  ASSERT_FALSE(IsTraceLogOn());
  // A switched-off log is no error: the caller gets 0, the same as for a line that was written.
  EXPECT_EQ(WriteTraceLog("nothing"), 0);
  EXPECT_EQ(WriteTraceLogF("nothing %d", 1), 0);
  EXPECT_FALSE(OxaClassLib::IsTraceOn());
  OxaClassLib::WriteTrace("nothing either");
  // Looks at the whole folder and not just at the log's name, so a stray predecessor or dump file
  // would fail the test too.
  EXPECT_TRUE(fs::is_empty(Temp()));
}

// Each thread's label: its tag, or "unknown " without one, and its own id.
TEST_F(TraceLogTest, LineHasDateTimeAndThreadLabel) {
  SetTraceLogMode(kTraceLogReopen);
  // 1234 ms after 10:20:30.000 is 10:20:31.234, the stamp expected on all five lines.
  m_Clock.Advance(1234);
  const char* const tags[] = {kThreadTagAppli, kThreadTagScan, kThreadTagFilter, kThreadTagSti, nullptr};
  std::vector<std::string> expected;
  for (const char* tag : tags) {
    platform::DWORD id = 0;
    // A new thread for each tag starts without one, so the null entry shows the "unknown " label
    // and no tag can carry over from the entry before.
    std::thread worker([&] {
      if (tag) SetLogThreadName(tag);
      id = platform::CurrentThreadId();
      WriteTraceLog("hello");
      ClearLogThreadName();
    });
    // The join makes the id written by the worker readable here without a lock, and it keeps the
    // lines in the order of the tags.
    worker.join();
    expected.push_back("2026/03/14 10:20:31.234  " + Label(tag, id) + "  hello");
  }
  EXPECT_EQ(LinesOf(LogPath()), expected);
}

TEST_F(TraceLogTest, TagIsCopiedAndClearedForTheCallingThreadOnly) {
  SetTraceLogMode(kTraceLogKeepOpen);
  {
    // The string is changed and then destroyed before the first line is written. A logger that
    // kept only the pointer would print "changed " or read a dead string.
    std::string tag = "APPLI   ";
    SetLogThreadName(tag.c_str());
    tag = "changed ";
  }
  WriteTraceLog("tagged");
  // Written while the main thread still has its tag, so "unknown " on this line shows that tags
  // are kept per thread.
  std::thread other([] { WriteTraceLog("other thread"); });
  other.join();
  ClearLogThreadName();
  WriteTraceLog("cleared");
  const std::vector<std::string> lines = LinesOf(LogPath());
  const std::string self = Hex8(platform::CurrentThreadId());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("  [APPLI   :" + self + "]  tagged"), std::string::npos);
  EXPECT_NE(lines[1].find("  [unknown :"), std::string::npos);
  EXPECT_NE(lines[2].find("  [unknown :" + self + "]  cleared"), std::string::npos);
}

TEST_F(TraceLogTest, FormattedLinesAreCutAt1023Characters) {
  SetTraceLogMode(kTraceLogReopen);
  // The formatted text would have 3001 characters; the first 1023 stay, so the closing 7 is lost
  // along with most of the x's.
  const std::string longText(3000, 'x');
  WriteTraceLogF("%s%d", longText.c_str(), 7);
  WriteTraceLog(nullptr);  // only the line end
  EXPECT_EQ(Texts(LogPath()), (std::vector<std::string>{std::string(1023, 'x'), ""}));
  // Texts would also return "" for a line that has a prefix and no text. The raw line shows that a
  // null text gets no prefix either.
  EXPECT_EQ(LinesOf(LogPath())[1], "");
}

TEST_F(TraceLogTest, ElapsedTimeModeCountsFromThePageStart) {
  // Milliseconds since the page start and the stamp they give: seconds with three decimals,
  // right-aligned in 12 characters. 98765432 ms becomes "   98765.432".
  struct Case {
    uint64_t afterStartMs;
    const char* stamp;
  };
  const Case cases[] = {
      {.afterStartMs = 0, .stamp = "       0.000"},
      {.afterStartMs = 1500, .stamp = "       1.500"},
      {.afterStartMs = 98'765'432, .stamp = "   98765.432"},
  };
  SetTraceLogMode(kTraceLogReopen);
  SetLogTimeMode(1);
  m_Clock.Advance(7000);  // time before the page start does not count
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // Restarts the count for each case, so the waits of earlier cases do not add up and the 7000
    // ms before the first start are dropped.
    LogClockStart();
    m_Clock.Advance(c.afterStartMs);
    WriteTraceLog("page");
    expected.push_back(std::string(c.stamp) + "  " + Label(nullptr, platform::CurrentThreadId()) + "  page");
  }
  EXPECT_EQ(LinesOf(LogPath()), expected);
}

TEST_F(TraceLogTest, ClockPastMidnightKeepsTheStartDate) {
  platform::VirtualClock clock(1'000'000, LocalTimeT(2026, 3, 14, 23, 59, 59));
  // The start is 23:59:59.500. Adding 1100 ms gives 00:00:00.600, and the date stays the 14th
  // because only the time of day moves on.
  clock.Advance(500);
  // Takes the place of the fixture's clock until the end of this test. It is declared after the
  // clock it refers to, so it goes away first.
  platform::ScopedClock scoped(clock);
  LogClockStart();
  clock.Advance(1100);
  std::tm t{};
  int ms = -1;
  LogClockLocalTime(&t, &ms);
  EXPECT_EQ(t.tm_year + 1900, 2026);
  EXPECT_EQ(t.tm_mon + 1, 3);
  EXPECT_EQ(t.tm_mday, 14);
  EXPECT_EQ(t.tm_hour, 0);
  EXPECT_EQ(t.tm_min, 0);
  EXPECT_EQ(t.tm_sec, 0);
  EXPECT_EQ(ms, 600);

  SetTraceLogMode(kTraceLogReopen);
  WriteTraceLog("after midnight");
  // The first 23 characters are the date, a blank and the time with milliseconds.
  EXPECT_EQ(LinesOf(LogPath()).at(0).substr(0, 23), "2026/03/14 00:00:00.600");
}

// Mode 1 looks at the size only on the 101st line and on every 101st line after a check.
TEST_F(TraceLogTest, ReopenModeChecksTheSizeOnEvery101stLine) {
  SetTraceLogMode(kTraceLogReopen);
  // The file has reached the limit before the first line is written, so only the line count can
  // hold the rotation back.
  WriteFile(LogPath(), std::string(0x80000, 'o'));
  for (int n = 1; n <= 100; ++n) WriteTraceLogF("line %d", n);
  EXPECT_FALSE(fs::exists(Predecessor(0))) << "the size is not looked at before the 101st line";

  WriteTraceLog("line 101");
  ASSERT_TRUE(fs::exists(Predecessor(0)));
  // Larger than the limit because the first 100 lines were appended to it before the check.
  EXPECT_GT(fs::file_size(Predecessor(0)), 0x80000u);
  EXPECT_EQ(Texts(LogPath()), std::vector<std::string>{"line 101"});

  for (int n = 102; n <= 200; ++n) WriteTraceLogF("line %d", n);
  fs::resize_file(LogPath(), 0x80000);
  WriteTraceLog("line 201");
  EXPECT_FALSE(fs::exists(Predecessor(1))) << "the 100th line after a check does not check";
  fs::resize_file(LogPath(), 0x80000);
  WriteTraceLog("line 202");
  EXPECT_TRUE(fs::exists(Predecessor(1)));
  EXPECT_EQ(fs::file_size(Predecessor(0)), 0x80000u);
  EXPECT_EQ(Texts(LogPath()), std::vector<std::string>{"line 202"});
}

TEST_F(TraceLogTest, ReopenModeRotatesFrom0x80000Bytes) {
  struct Case {
    uintmax_t size;
    bool rotated;
  };
  // 0x7FFFF is one byte short of the limit and stays; 0x80000 is the first size that rotates.
  for (const Case c : {Case{.size = 0x7FFFF, .rotated = false}, Case{.size = 0x80000, .rotated = true}}) {
    SCOPED_TRACE(c.size);
    Reset();
    fs::remove_all(Temp());
    SetTraceLogMode(kTraceLogReopen);
    for (int n = 1; n <= 100; ++n) WriteTraceLogF("line %d", n);
    // Set after 100 lines and right before the 101st, so the check meets exactly this size.
    fs::resize_file(LogPath(), c.size);
    WriteTraceLog("checked");
    EXPECT_EQ(fs::exists(Predecessor(0)), c.rotated);
    if (c.rotated) {
      EXPECT_EQ(fs::file_size(Predecessor(0)), c.size);
      EXPECT_EQ(Texts(LogPath()), std::vector<std::string>{"checked"});
    } else {
      // The zero bytes added by the resize run straight into the last line. Texts cuts them off
      // together with the prefix, which is why the text still compares equal.
      EXPECT_EQ(Texts(LogPath()).back(), "checked");
    }
  }
}

TEST_F(TraceLogTest, KeepOpenModeRotatesOnceOnTheFirstLine) {
  WriteFile(LogPath(), "old\r\n");
  SetTraceLogMode(kTraceLogKeepOpen);
  WriteTraceLog("first");
  // Five bytes are far below the size limit, so in this mode the first line rotates whatever the
  // size.
  EXPECT_EQ(ReadFile(Predecessor(0)), "old\r\n");
  EXPECT_EQ(Texts(LogPath()), std::vector<std::string>{"first"});

  // The file stays open: later lines go to it wherever it is, and nothing rotates again.
  fs::rename(LogPath(), Temp() / "moved.LOG");
  // 150 lines go past the count at which mode 1 would check the size. If any of them opened the
  // log by name, LogPath would exist again.
  for (int n = 0; n < 150; ++n) WriteTraceLog("more");
  EXPECT_FALSE(fs::exists(LogPath()));
  EXPECT_FALSE(fs::exists(Predecessor(1)));
  EXPECT_EQ(Texts(Temp() / "moved.LOG").size(), 151u);

  // Leaving mode 2 closes the file; coming back starts with a rotation again.
  SetTraceLogMode(kTraceLogReopen);
  WriteTraceLog("reopened");
  SetTraceLogMode(kTraceLogKeepOpen);
  WriteTraceLog("kept again");
  EXPECT_EQ(Texts(Predecessor(0)), std::vector<std::string>{"reopened"});
  EXPECT_EQ(Texts(LogPath()), std::vector<std::string>{"kept again"});
}

// The directory iterator has a descriptor of its own that is counted too, so the result is only
// good for comparing with another call.
size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The file that mode 2 kept is closed when the mode changes, not left behind by the next open.
TEST_F(TraceLogTest, LeavingKeepOpenModeClosesTheKeptFile) {
  const size_t before = OpenDescriptors();
  for (const uint16_t next : {kTraceLogReopen, kTraceLogOff}) {
    SetTraceLogMode(kTraceLogKeepOpen);
    WriteTraceLog("kept");
    SetTraceLogMode(next);
    // Mode 1 opens and closes the file for this line and mode 0 writes nothing. Either way the
    // count must be back at its first value.
    WriteTraceLog("next");
    EXPECT_EQ(OpenDescriptors(), before) << next;
  }
}

// The writer gets the folder through a plain function, which takes no argument, so the test hands
// the path over in a global.
fs::path g_writerFolder;
fs::path WriterFolder() { return g_writerFolder; }

// Out of descriptors, the kept file cannot be opened; the lines are lost, but the predecessors
// must not move on with each of them. (The common writer on a folder of its own: finding the
// temporary folder needs descriptors too.)
TEST_F(TraceLogTest, KeepOpenModeRotatesOnceEvenWhenTheOpenFails) {
  g_writerFolder = m_Sysroot.Root() / "logs";
  fs::create_directories(g_writerFolder);
  WriteFile(g_writerFolder / "Test.LOG", "old");
  LogFileHandle file;
  std::mutex lock;
  // Without a prefix the file holds just the text and CR LF. The handle and the lock belong to the
  // test and are reused by each call, so the writer can remember what it did with the file.
  const auto write = [&](const char* text) {
    WriteLogFile(file, lock, &WriterFolder, "Test", text, kTraceLogKeepOpen, LogPrefix::None, true);
  };
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup returns the lowest free number. If 0 to 4 are in use it gives 5, and a limit of 5 then
  // allows no descriptor beyond those already open.
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  // Copies the hard limit as well; only the soft limit is lowered, so it can be raised again
  // afterwards.
  rlimit none = saved;
  none.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  // No assertion stands between lowering and restoring the limit, since leaving the test there
  // would starve all later tests of descriptors.
  for (int n = 0; n < 3; ++n) write("lost");
  // Must come before the files are read, because reading needs a descriptor itself.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

  EXPECT_EQ(ReadFile(g_writerFolder / "Test0.LOG"), "old");
  EXPECT_FALSE(fs::exists(g_writerFolder / "Test1.LOG"));
  // The fourth line finds descriptors again and opens the file without another rotation: "old" is
  // still in Test0.LOG.
  write("written");
  EXPECT_EQ(ReadFile(g_writerFolder / "Test0.LOG"), "old");
  EXPECT_EQ(ReadFile(g_writerFolder / "Test.LOG"), "written\r\n");
  std::lock_guard guard(lock);
  CloseLogFile(file);
}

// "WriteLog" values beyond 2 keep the file open as 2 does, rather than losing every line.
TEST_F(TraceLogTest, OtherModesKeepTheFileOpen) {
  WriteFile(LogPath(), "old\r\n");
  SetTraceLogMode(7);
  WriteTraceLog("first");
  WriteTraceLog("second");
  EXPECT_EQ(ReadFile(Predecessor(0)), "old\r\n");
  // Both lines in one file show that the second did not rotate again.
  EXPECT_EQ(Texts(LogPath()), (std::vector<std::string>{"first", "second"}));
}

TEST_F(TraceLogTest, RotationShiftsPredecessorsAndDropsTheOldest) {
  WriteFile(LogPath(), "current");
  // With the log itself this makes twelve files. After one rotation "current" is in number 0, p0
  // in 1 and so on up to p9 in 10; p10 is dropped and no number 11 appears.
  for (int n = 0; n <= 10; ++n) WriteFile(Predecessor(n), "p" + std::to_string(n));
  SetTraceLogMode(kTraceLogKeepOpen);
  WriteTraceLog("new");
  EXPECT_EQ(ReadFile(Predecessor(0)), "current");
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(ReadFile(Predecessor(n)), "p" + std::to_string(n - 1)) << n;
  EXPECT_FALSE(fs::exists(Temp() / "Brsk_Driver11.LOG"));
  EXPECT_EQ(Texts(LogPath()), std::vector<std::string>{"new"});
}

// Threads hammer the log with long lines; every line must arrive whole and in its thread's order.
TEST_F(TraceLogTest, ConcurrentWritersNeverInterleaveLines) {
  // Must stay below 10, because the checks below read the thread number from a single digit of the
  // tag.
  constexpr int kThreads = 6;
  constexpr int kLines = 150;
  for (const uint16_t mode : {kTraceLogReopen, kTraceLogKeepOpen}) {
    SCOPED_TRACE(mode);
    Reset();
    fs::remove_all(Temp());
    SetTraceLogMode(mode);
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes only its own element, so the vector
    // needs no lock.
    std::vector<platform::DWORD> ids(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      // The loop variable is captured by value; a reference would change, or be gone, while the
      // thread still runs.
      threads.emplace_back([t, &ids] {
        ids[t] = platform::CurrentThreadId();
        SetLogThreadName(Tag(t).c_str());
        const std::string filler(300, static_cast<char>('a' + t));
        for (int n = 0; n < kLines; ++n) {
          // Odd lines go through the log directly and even ones through the class library, so the
          // order within a thread holds only if both ways end in the same file in turn.
          if (n % 2) {
            WriteTraceLogF("%d %d %s", t, n, filler.c_str());
          } else {
            OxaClassLib::WriteTraceF("%d %d %s", t, n, filler.c_str());
          }
        }
        ClearLogThreadName();
      });
    }
    for (std::thread& thread : threads) thread.join();

    // Virtual time stands still, so each thread's lines are known to the byte.
    const std::string stamp = "2026/03/14 10:20:30.000  ";
    // The number expected next from each thread. Lines of different threads may mix in any order,
    // but those of one thread must count 0, 1, 2 up to 149.
    std::vector<int> next(kThreads, 0);
    const std::vector<std::string> lines = LinesOf(LogPath());
    // A line has at most 354 bytes with its line end, so 900 lines stay below 0x80000 and mode 1
    // does not split them over two files.
    EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    for (const std::string& line : lines) {
      ASSERT_EQ(line.compare(0, stamp.size() + 2, stamp + "[T"), 0) << line;
      const int t = line[stamp.size() + 2] - '0';
      // Guards the vectors indexed with t below; a damaged line ends the test here instead of
      // reading out of range.
      ASSERT_TRUE(t >= 0 && t < kThreads) << line;
      const std::string text = std::to_string(t) + " " + std::to_string(next[t]++) + " " +
                               std::string(300, static_cast<char>('a' + t));
      EXPECT_EQ(line, stamp + Label(Tag(t).c_str(), ids[t]) + "  " + text);
    }
  }
}

// A second driver process of the user writes to the same file; its lines arrive whole as well.
TEST_F(TraceLogTest, TwoProcessesShareTheLogLineByLine) {
  constexpr int kLines = 300;
  SetTraceLogMode(kTraceLogReopen);
  const auto writeLines = [](char writer) {
    const std::string filler(300, writer);
    for (int n = 0; n < kLines; ++n) WriteTraceLogF("%c %d %s", writer, n, filler.c_str());
  };
  // Forked while this process runs no other thread, so no lock can be left held in the child.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);  // a hung child ends instead of stalling the run
    writeLines('c');
    // Ends the child without running destructors or the rest of the test program, so it does not
    // tear down the folder that the parent still uses.
    _exit(0);
  }
  writeLines('p');
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by its alarm has not exited normally and fails here. Waiting first also means
  // that both writers are done before the log is read.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  int next[2] = {0, 0};
  const std::vector<std::string> texts = Texts(LogPath());
  EXPECT_EQ(texts.size(), 2u * kLines);
  for (const std::string& text : texts) {
    ASSERT_FALSE(text.empty());
    const char writer = text[0];
    ASSERT_TRUE(writer == 'c' || writer == 'p') << text;
    // The comparison gives index 1 for the child and 0 for the parent, so each writer's lines are
    // counted separately.
    int& n = next[writer == 'c'];
    EXPECT_EQ(text, std::string(1, writer) + " " + std::to_string(n++) + " " + std::string(300, writer));
  }
}

// Another local user cannot get there (the folder is private), but nothing planted at the name
// is ever followed, blocked on or written through.
TEST_F(TraceLogTest, LinkOrSpecialFileAtTheLogNameIsNotWrittenThrough) {
  // A dangling link would let a creating open make the file it points to. A FIFO without a reader
  // blocks an ordinary open for writing, while one with a reader lets the open succeed, so there
  // the type of the file has to be noticed.
  enum class Plant { LinkToFile, DanglingLink, Fifo, FifoWithReader, Directory };
  const Plant plants[] = {Plant::LinkToFile, Plant::DanglingLink, Plant::Fifo, Plant::FifoWithReader,
                          Plant::Directory};
  for (const uint16_t mode : {kTraceLogReopen, kTraceLogKeepOpen}) {
    for (const Plant plant : plants) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " plant " << static_cast<int>(plant));
      Reset();
      fs::remove_all(Temp());
      const fs::path victim = m_Sysroot.Root() / "victim";
      // The victim is outside the temporary folder, so emptying that folder does not remove it.
      fs::remove(victim);
      int reader = -1;
      switch (plant) {
        case Plant::LinkToFile:
          WriteFile(victim, "keep");
          fs::create_symlink(victim, LogPath());
          break;
        case Plant::DanglingLink:
          fs::create_symlink(victim, LogPath());
          break;
        case Plant::Fifo:
        case Plant::FifoWithReader:
          ASSERT_EQ(mkfifo(LogPath().c_str(), 0600), 0);
          // Without O_NONBLOCK this open would wait for a writer and the test would hang.
          if (plant == Plant::FifoWithReader) reader = open(LogPath().c_str(), O_RDONLY | O_NONBLOCK);
          break;
        case Plant::Directory:
          fs::create_directory(LogPath());
          break;
      }
      SetTraceLogMode(mode);
      for (int n = 1; n <= 101; ++n) WriteTraceLogF("line %d", n);  // through a size check in mode 1

      if (plant == Plant::LinkToFile) {
        EXPECT_EQ(ReadFile(victim), "keep");
      }
      if (plant == Plant::DanglingLink) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
      }
      if (reader >= 0) {
        char byte;
        // 0 means that no writer is there and -1 that no data is waiting; only a positive count
        // would mean that a log line came through.
        EXPECT_LE(read(reader, &byte, 1), 0) << "nothing reached the FIFO";
        close(reader);
      }
      // Mode 2 moves the planted entry to the first predecessor name with its first line, while
      // mode 1 leaves it where it is.
      const fs::path planted = mode == kTraceLogKeepOpen ? Predecessor(0) : LogPath();
      // symlink_status looks at the entry itself; following a link would report the type of its
      // target.
      EXPECT_NE(fs::symlink_status(planted).type(), fs::file_type::regular) << "the planted entry stays";
      if (mode == kTraceLogKeepOpen) {
        // The first line rotated the planted entry away and started a real file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(LogPath())));
        EXPECT_EQ(Texts(LogPath()).size(), 101u);
      } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(Predecessor(0))));
      }
    }
  }
}

TEST_F(TraceLogTest, UserLogHasDateAndTimePrefixAndIsWrittenWithTheTraceOff) {
  // 2500 ms lead to 10:20:32, because the user log drops the milliseconds. The later 3600000 ms
  // are one hour and give 11:20:32.
  m_Clock.Advance(2500);
  EXPECT_EQ(WriteUserLog("Brsk_Error", "Paper jam"), 0);
  m_Clock.Advance(3'600'000);
  EXPECT_EQ(WriteUserLogF("Brsk_Error", "Hardware error %d", -4711), 0);
  EXPECT_EQ(LinesOf(UserLogDir() / "Brsk_Error.LOG"),
            (std::vector<std::string>{"2026/03/14  10:20:32  Paper jam",
                                      "2026/03/14  11:20:32  Hardware error -4711"}));
  EXPECT_TRUE(fs::is_empty(Temp())) << "no trace file while the trace is off";
}

TEST_F(TraceLogTest, UserLogIsNeverRotated) {
  fs::create_directories(UserLogDir());
  WriteFile(UserLogDir() / "Big.LOG", std::string(0x80000, 'o'));
  // 250 lines would reach the 101-line size check of the trace log twice, and the file is at its
  // limit from the start.
  for (int n = 0; n < 250; ++n) WriteUserLog("Big", "line");
  EXPECT_FALSE(fs::exists(UserLogDir() / "Big0.LOG"));
  // 28 bytes for each line, as the clock stands still: 250 lines add exactly 7000 bytes.
  const size_t line = std::string("2026/03/14  10:20:30  line\r\n").size();
  EXPECT_EQ(fs::file_size(UserLogDir() / "Big.LOG"), 0x80000u + 250 * line);
}

TEST_F(TraceLogTest, UserLogFallsBackToTheTemporaryFolder) {
  fs::create_directories(platform::folders::LocalAppData());
  // A plain file where a folder of the path should be keeps the user log folder from being made.
  WriteFile(platform::folders::LocalAppData() / "Tarvo Electronics", "a file in the way");
  EXPECT_EQ(WriteUserLog("Fallback", "text"), 0);
  EXPECT_EQ(Texts(Temp() / "Fallback.LOG").size(), 1u);
}

TEST_F(TraceLogTest, UserLogWithoutAnyFolderReportsAnError) {
  fs::create_directories(platform::folders::LocalAppData().parent_path());
  // Here the file takes the place of the application data folder itself, so neither the log folder
  // nor the temporary folder below it can be made.
  WriteFile(platform::folders::LocalAppData(), "a file in the way");
  EXPECT_EQ(WriteUserLog("Nowhere", "text"), platform::ERROR_PATH_NOT_FOUND);
}

TEST_F(TraceLogTest, UserLogRefusesNamesThatAreNoPlainFileName) {
  for (const char* name : {"", ".", "..", "../escape", "a/b", "a\\b", "line\nbreak"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WriteUserLog(name, "text"), platform::ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(WriteUserLog(nullptr, "text"), platform::ERROR_INVALID_PARAMETER);
  // "../escape" would have landed one folder above the log folder, so that is where the test
  // looks.
  EXPECT_FALSE(fs::exists(platform::folders::LocalAppData() / "Tarvo Electronics" / "escape.LOG"));
}

TEST_F(TraceLogTest, UserLogDoesNotFollowALink) {
  fs::create_directories(UserLogDir());
  const fs::path victim = m_Sysroot.Root() / "victim";
  WriteFile(victim, "keep");
  fs::create_symlink(victim, UserLogDir() / "Linked.LOG");
  WriteUserLog("Linked", "text");
  EXPECT_EQ(ReadFile(victim), "keep");
}

TEST_F(TraceLogTest, BinaryImageDumpsGoToFreshPrivateFiles) {
  SetTraceLogMode(kTraceLogReopen);
  SetImageDumpEnabled(true);
  WriteBinaryImage("abc", 3, false, false);
  // Has to be read while the file is still open: the next call closes it, and the name is empty
  // from then on.
  const std::string first = GetBinaryImageName();
  WriteBinaryImage("def", 3, true, false);
  EXPECT_EQ(GetBinaryImageName(), "");
  // Opens, writes and closes in a single call. The last argument chooses the ".tmp.jpg" ending.
  WriteBinaryImage("\xFF\xD8jpeg", 6, true, true);

  const fs::path raw(first);
  EXPECT_EQ(raw.parent_path(), Temp());
  EXPECT_TRUE(IsDumpName(raw.filename().string(), ".tmp")) << raw;
  EXPECT_EQ(ReadFile(raw), "abcdef");
  struct stat st {};
  ASSERT_EQ(lstat(raw.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  fs::path jpeg;
  // The name of a closed dump can no longer be asked for, so the file is found by its extension,
  // which for ".tmp.jpg" is ".jpg".
  for (const auto& entry : fs::directory_iterator(Temp())) {
    if (entry.path().extension() == ".jpg") jpeg = entry.path();
  }
  EXPECT_TRUE(IsDumpName(jpeg.filename().string(), ".tmp.jpg")) << jpeg;
  EXPECT_EQ(ReadFile(jpeg), "\xFF\xD8jpeg");

  // The "save to" line appears only for the call that left its file open; each closing call logs a
  // "close" line.
  EXPECT_EQ(Texts(LogPath()), (std::vector<std::string>{"WriteBinaryImage save to " + raw.string(),
                                                       "WriteBinaryImage close " + raw.string(),
                                                       "WriteBinaryImage close " + jpeg.string()}));
}

TEST_F(TraceLogTest, TurningTheDumpOnStartsANewFile) {
  SetImageDumpEnabled(true);
  WriteBinaryImage("one", 3, false, false);
  const std::string first = GetBinaryImageName();
  // The first file was never closed by a write. Enabling again, even without disabling first, must
  // still end it, or "two" would be added to "one".
  SetImageDumpEnabled(true);
  WriteBinaryImage("two", 3, false, false);
  const std::string second = GetBinaryImageName();
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadFile(first), "one");
  EXPECT_EQ(ReadFile(second), "two");
}

TEST_F(TraceLogTest, BinaryImageWithoutATemporaryFolderWritesNothing) {
  fs::create_directories(platform::folders::LocalAppData());
  WriteFile(platform::folders::LocalAppData() / "Temp", "a file in the way");
  WriteBinaryImage("abc", 3, true, false);
  EXPECT_EQ(GetBinaryImageName(), "");
  EXPECT_EQ(ReadFile(platform::folders::LocalAppData() / "Temp"), "a file in the way");
}

TEST_F(TraceLogTest, AppendToFileAppendsToRegularFilesOnly) {
  const fs::path file = m_Sysroot.Root() / "append.bin";
  EXPECT_FALSE(AppendToFile("", "x", 1));
  EXPECT_FALSE(AppendToFile(nullptr, "x", 1));
  EXPECT_TRUE(AppendToFile(file.c_str(), "ab", 2));
  EXPECT_TRUE(AppendToFile(file.c_str(), "cd", 2));
  EXPECT_EQ(ReadFile(file), "abcd");

  const fs::path link = m_Sysroot.Root() / "link.bin";
  fs::create_symlink(file, link);
  // Refused although the link leads to a regular file that was accepted under its own name.
  EXPECT_FALSE(AppendToFile(link.c_str(), "ef", 2));
  EXPECT_EQ(ReadFile(file), "abcd");
}

TEST_F(TraceLogTest, ClassLibraryWritesThroughTheTraceLogWhileItIsOn) {
  SetTraceLogMode(kTraceLogReopen);
  EXPECT_TRUE(OxaClassLib::IsTraceOn());
  OxaClassLib::WriteTrace("from the class library");
  SetTraceLogMode(kTraceLogOff);
  EXPECT_FALSE(OxaClassLib::IsTraceOn());
  OxaClassLib::WriteTrace("not written");
  EXPECT_EQ(Texts(LogPath()), std::vector<std::string>{"from the class library"});
}

TEST_F(TraceLogTest, TurningTheLogOffKeepsAnotherClassLibraryWriter) {
  // Static because the writer is a lambda without captures, which can reach only objects that are
  // not local to the call.
  static std::vector<std::string> captured;
  // The vector outlives the test, so lines from an earlier run in the same process are dropped
  // first.
  captured.clear();
  OxaClassLib::SetTraceWriter([](const char* line) { captured.emplace_back(line); });
  SetTraceLogMode(kTraceLogOff);
  OxaClassLib::WriteTrace("captured");
  // Reset would leave this writer in place, as the test has just shown, so it has to be taken out
  // by hand.
  OxaClassLib::SetTraceWriter(nullptr);
  EXPECT_EQ(captured, std::vector<std::string>{"captured"});
}

}  // namespace
