// The trace log: exact line prefix in virtual time, thread names, rotation, hexadecimal dumps,
// command-block and message lines, raw dumps, and files planted at the log's names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "BufferFixtures.h"
#include "platform/folders/Folders.h"
#include "platform/thread/ThreadId.h"
#include "platform/time/Clock.h"
#include "tests/support/TestSysroot.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/raster/ImageRaster.h"

namespace {

namespace fs = std::filesystem;

// Drives the trace logger through its public calls and checks the exact bytes that reach the disk.
// A fresh logger is made and opened before each test, under a virtual clock and a test sysroot, so
// that time stamps and paths can be predicted. The tests then write lines, dumps or raw images and
// read the files back, either whole or with the line prefixes stripped. Several tests plant a
// file, link or fifo at a log name after the open, and expect the very next write to react to it.
// The logger instance, thread names and raw dump name are shared static state, so teardown clears
// them.
constexpr std::time_t kLoadTime = 1'700'000'000;

// Binary mode keeps the "\r\n" endings as they are on disk. A file that can't be opened reads as
// an empty string, so a missing log shows up as a text mismatch and not as an error of its own.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Member order matters: the scoped clock refers to the virtual clock and so is declared after it
// and destroyed first. TearDown runs before any member goes, so the logger is released while the
// clock and the sysroot still exist.
class Log : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops a logger left from earlier, so that GetInstance makes one under this test's clock.
    // Prefix counts its elapsed time from that moment.
    COxaLog::Release();
    m_Log = COxaLog::GetInstance();
    ASSERT_TRUE(m_Log->Open("OxaVSBrisko.log"));
  }
  void TearDown() override {
    // Name and dump name are set through static calls and not through the instance, so they are
    // reset here on their own; otherwise a name set by one test could show in the lines of the
    // next.
    COxaLog::ClearThreadName();
    COxaLog::SetRawDumpName(nullptr);
    COxaLog::Release();
  }

  fs::path LogPath() const { return platform::folders::TempDir() / "OxaVSBrisko.log"; }

  // The lines of the log without their prefixes.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    const std::string all = ReadText(LogPath());
    // Goes from one "\r\n" to the next; an unterminated tail is dropped. Every line must carry the
    // full prefix, since the offsets below are not checked.
    for (size_t at = 0; at < all.size();) {
      const size_t end = all.find("\r\n", at);
      if (end == std::string::npos) break;
      // 46 is the prefix length: 23 characters of date and time, 2 spaces, 19 for "[name:id]" and
      // 2 more spaces.
      texts.push_back(all.substr(at + 46, end - at - 46));
      at = end + 2;
    }
    return texts;
  }

  // The prefix expected for a line written `elapsedMs` after the logger was made.
  static std::string Prefix(int64_t elapsedMs, const char* name) {
    // Whole seconds move the calendar time and the remainder becomes the milliseconds: 61234 ms
    // gives kLoadTime + 61 s and ".234".
    const std::time_t when = kLoadTime + elapsedMs / 1000;
    std::tm t{};
    localtime_r(&when, &t);
    char text[64];
    // "%-8s" pads a short name to eight characters but does not cut a long one, so callers pass
    // the name already cut. The id is that of the calling thread, which makes this usable only for
    // lines written by the same thread.
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d.%03d  [%-8s:%08x]  ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(elapsedMs % 1000), name,
                  static_cast<unsigned>(platform::CurrentThreadId()));
    return text;
  }

  m470test::TestSysroot m_Sysroot;
  platform::VirtualClock m_Clock{1'000'000, kLoadTime};
  platform::ScopedClock m_UseClock{m_Clock};
  COxaLog* m_Log = nullptr;
};

// Without a name of its own a thread is shown as VELA. A name longer than eight characters is cut,
// so "MORVANTI-AND-MORE" appears as "MORVANTI", and a null text still gives a line with prefix and
// line end.
TEST_F(Log, LinesCarryTheTimeStampTheThreadNameAndId) {
  ASSERT_TRUE(m_Log->WriteLine("first"));
  m_Clock.Advance(61'234);
  ASSERT_TRUE(COxaLog::SetThreadName("KIPRO"));
  ASSERT_TRUE(m_Log->Write("second %d", 2));
  COxaLog::SetThreadName("MORVANTI-AND-MORE");
  m_Log->WriteLine(nullptr);
  const std::string expected = Prefix(0, "VELA") + "first\r\n" + Prefix(61'234, "KIPRO") + "second 2\r\n" +
                               Prefix(61'234, "MORVANTI") + "\r\n";
  EXPECT_EQ(ReadText(LogPath()), expected);
  EXPECT_EQ(Prefix(0, "VELA").size(), 46u);
}

// The limit applies to the formatted text alone, since Texts has already removed the prefix.
// Cutting is no failure: Write still returns true.
TEST_F(Log, FormattedTextIsCutAt1023Characters) {
  const std::string longText(2000, 'z');
  ASSERT_TRUE(m_Log->Write("%s", longText.c_str()));
  EXPECT_EQ(Texts(), std::vector<std::string>{std::string(1023, 'z')});
}

// Parent and child inherit the same opened logger and append to one file. Lines may interleave in
// any order, but each must be whole and each process's own lines must stay in sequence.
TEST_F(Log, TwoProcessesWritingAtOnceLoseNoLine) {
  constexpr int kLines = 300;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < kLines; ++i) m_Log->Write("child %d", i);
    // _exit ends the child without running the fixture's teardown or the rest of the test program,
    // which belong to the parent alone.
    _exit(0);
  }
  for (int i = 0; i < kLines; ++i) m_Log->Write("parent %d", i);
  int status = 0;
  // The log is read only after the child has ended, so all 600 lines must be there by then.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u * kLines);
  int children = 0, parents = 0;
  for (const std::string& text : texts) {
    // Each counter holds the number expected next from its process. A lost, repeated or torn line
    // matches neither text and is reported.
    if (text == "child " + std::to_string(children)) {
      ++children;
    } else if (text == "parent " + std::to_string(parents)) {
      ++parents;
    } else {
      ADD_FAILURE() << "mixed line: " << text;
    }
  }
  EXPECT_EQ(children, kLines);
  EXPECT_EQ(parents, kLines);
}

TEST_F(Log, TheDateMovesOnPastMidnight) {
  // 25 hours pass midnight whatever the local hour at the start, and the extra 5 ms must show as
  // ".005".
  const int64_t later = 25LL * 3600 * 1000 + 5;
  m_Clock.Advance(static_cast<uint64_t>(later));
  ASSERT_TRUE(m_Log->WriteLine("a day later"));
  EXPECT_EQ(ReadText(LogPath()), Prefix(later, "VELA") + "a day later\r\n");
}

// The name set on the test's thread must not reach the new one, which starts as VELA, and the name
// set there must not come back. Joining at once fixes the order of the four lines.
TEST_F(Log, ThreadNamesBelongToTheirThread) {
  COxaLog::SetThreadName("APPLI");
  platform::DWORD otherId = 0;
  std::thread([&] {
    // Taken inside the thread, because the id can't be asked for once the thread has ended.
    otherId = platform::CurrentThreadId();
    m_Log->WriteLine("unnamed");
    COxaLog::SetThreadName("KIPRO");
    m_Log->WriteLine("named");
  }).join();
  m_Log->WriteLine("appli");
  COxaLog::ClearThreadName();
  m_Log->WriteLine("cleared");
  char other[16], mine[16];
  std::snprintf(other, sizeof other, "%08x", static_cast<unsigned>(otherId));
  std::snprintf(mine, sizeof mine, "%08x", static_cast<unsigned>(platform::CurrentThreadId()));
  // "[name    :threadid]" of each line, in order.
  std::vector<std::string> tags;
  const std::string all = ReadText(LogPath());
  // The tag starts at 25, after the 23 characters of the time stamp and two spaces, and is 1 + 8 +
  // 1 + 8 + 1 = 19 characters long.
  for (size_t at = 0; at < all.size(); at = all.find("\r\n", at) + 2) tags.push_back(all.substr(at + 25, 19));
  EXPECT_EQ(tags, (std::vector<std::string>{"[VELA    :" + std::string(other) + "]", "[KIPRO   :" + std::string(other) + "]",
                                            "[APPLI   :" + std::string(mine) + "]", "[VELA    :" + std::string(mine) + "]"}));
}

// The logger is shared by every thread of the library; one that still holds it when another
// releases it writes nothing, and never into a freed logger.
TEST_F(Log, ALoggerStillHeldAfterItsReleaseWritesNothing) {
  COxaLog* held = m_Log;
  EXPECT_TRUE(held->WriteLine("before"));
  EXPECT_TRUE(COxaLog::Release());
  EXPECT_FALSE(held->IsEnabled());
  EXPECT_FALSE(held->WriteLine("after"));
  EXPECT_FALSE(held->Write("%s", "after"));
  EXPECT_EQ(Texts(), std::vector<std::string>{"before"});
}

// Four writers fetch the instance on every pass while this thread replaces it 300 times. A write
// may meet a logger that is released or not yet open, so results are ignored and no line count is
// expected; only the wholeness of what was written is checked.
TEST_F(Log, ThreadsWritingWhileTheLoggerIsReleasedAndMadeAgainKeepWorking) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&stop] {
      while (!stop.load()) {
        COxaLog* log = COxaLog::GetInstance();
        log->Write("line %d", 1);
        log->WriteHex("bytes", "abcd", 4);
      }
    });
  }
  for (int round = 0; round < 300; ++round) {
    COxaLog::Release();
    COxaLog::GetInstance()->Open("OxaVSBrisko.log");
  }
  // Must come before the joins, as the writers loop until they see it.
  stop = true;
  for (std::thread& w : writers) w.join();
  // Every line that was written is whole.
  for (const std::string& text : Texts()) EXPECT_TRUE(text == "line 1" || text.rfind("bytes   ", 0) == 0) << text;
}

// A logger that was made but not opened refuses every kind of write. The missing file also shows
// that the Open in SetUp creates nothing by itself; the file comes with the first line.
TEST_F(Log, WhileOffNothingIsWritten) {
  COxaLog::Release();
  COxaLog* log = COxaLog::GetInstance();
  EXPECT_FALSE(log->IsEnabled());
  EXPECT_FALSE(log->Write("%s", "x"));
  EXPECT_FALSE(log->WriteHex("t", "ab", 2));
  EXPECT_FALSE(log->WriteCdb("t", nullptr, 0, nullptr, 0));
  EXPECT_FALSE(log->WriteMessage("Push", COxaLogMessage{}));
  EXPECT_FALSE(fs::exists(LogPath()));
  EXPECT_TRUE(COxaLog::Release());
  // Release reports whether there was a logger to release, so the second call in a row returns
  // false.
  EXPECT_FALSE(COxaLog::Release());
}

TEST_F(Log, OpenRefusesNamesOutsideTheTempDirectoryAndOverlongPaths) {
  COxaLog::Release();
  COxaLog* log = COxaLog::GetInstance();
  EXPECT_FALSE(log->Open(nullptr));
  EXPECT_FALSE(log->Open("../escape.log"));
  EXPECT_FALSE(log->Open(".."));
  // The longest name that fits: directory, one separator and name together make exactly kMaxPath.
  // One character more is refused, and a refused Open leaves the logger off.
  const size_t room = COxaLog::kMaxPath - platform::folders::TempDir().string().size() - 1;
  EXPECT_FALSE(log->Open(std::string(room + 1, 'a').c_str()));
  EXPECT_FALSE(log->IsEnabled());
  EXPECT_TRUE(log->Open(std::string(room, 'a').c_str()));
}

// Only a dot after the last slash counts, so the one in "/tmp/dir.d/trace" is ignored, and of
// several the last is used: "c.d.e" becomes "c.d1.e". A path without a slash gets its number at
// the end.
TEST(LogRotation, NumberGoesBeforeTheExtensionOfTheFileName) {
  const struct {
    const char* path;
    int number;
    const char* numbered;
  } cases[] = {
      {.path = "/tmp/m/OxaVSBrisko.log", .number = 0, .numbered = "/tmp/m/OxaVSBrisko0.log"},
      {.path = "/tmp/m/OxaVSBrisko.log", .number = 9, .numbered = "/tmp/m/OxaVSBrisko9.log"},
      {.path = "/tmp/dir.d/trace", .number = 3, .numbered = "/tmp/dir.d/trace3"},
      {.path = "/a.b/c.d.e", .number = 1, .numbered = "/a.b/c.d1.e"},
      {.path = "trace.log", .number = 2, .numbered = "trace.log2"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberedLogPath(c.path, c.number), c.numbered);
}

// The size is compared before a line is written, and only a file above the cap is rotated. At
// exactly kSizeCap the line is still appended, which takes the file past the cap; the next line
// then finds it too large and moves it to number 0.
TEST_F(Log, ALogOfExactlyTheCapGrowsOnAndTheNextLineStartsAFreshOne) {
  { std::ofstream(LogPath(), std::ios::binary) << std::string(COxaLog::kSizeCap, 'x'); }
  const fs::path zero = platform::folders::TempDir() / "OxaVSBrisko0.log";
  ASSERT_TRUE(m_Log->WriteLine("grows on"));
  EXPECT_FALSE(fs::exists(zero));
  const auto full = fs::file_size(LogPath());
  EXPECT_GT(full, COxaLog::kSizeCap);
  ASSERT_TRUE(m_Log->WriteLine("fresh"));
  EXPECT_EQ(fs::file_size(zero), full);
  EXPECT_EQ(Texts(), std::vector<std::string>{"fresh"});
}

// Each numbered file moves up by one, so number 3 ends up with "old 2". The text of the highest
// number is dropped, and the full log becomes number 0.
TEST_F(Log, RotationKeepsTenNumberedFiles) {
  const fs::path temp = platform::folders::TempDir();
  for (int n = 0; n < COxaLog::kNumberedFiles; ++n) {
    std::ofstream(NumberedLogPath(LogPath().string(), n)) << "old " << n;
  }
  { std::ofstream(LogPath(), std::ios::binary) << std::string(COxaLog::kSizeCap + 1, 'x'); }
  ASSERT_TRUE(m_Log->WriteLine("new"));
  for (int n = 1; n < COxaLog::kNumberedFiles; ++n) {
    EXPECT_EQ(ReadText(NumberedLogPath(LogPath().string(), n)), "old " + std::to_string(n - 1));
  }
  EXPECT_EQ(fs::file_size(NumberedLogPath(LogPath().string(), 0)), COxaLog::kSizeCap + 1);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(temp)) files += entry.path().extension() == ".log";
  // The numbered files plus the fresh log; a file left over under another number would raise the
  // count.
  EXPECT_EQ(files, COxaLog::kNumberedFiles + 1);
}

// Up to 64 bytes are shown whole; from 65 on, only the first 32 and the last 32, with "... "
// between. An empty or null title leaves out the gap after it too, and null data with a length of
// 5 still succeeds with an empty line.
TEST_F(Log, HexDumpsShowSixtyFourBytesWholeAndLongerOnesByTheirEnds) {
  std::vector<uint8_t> bytes = vstest::Pattern(65, 0xA0);
  ASSERT_TRUE(m_Log->WriteHex("Whole", bytes.data(), 64));
  ASSERT_TRUE(m_Log->WriteHex("Ends", bytes.data(), 65));
  ASSERT_TRUE(m_Log->WriteHex("", bytes.data(), 2));
  ASSERT_TRUE(m_Log->WriteHex(nullptr, nullptr, 5));
  std::string whole, first, last;
  char hex[4];
  for (int i = 0; i < 64; ++i) {
    std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
    whole += hex;
    if (i < 32) first += hex;
  }
  // The last 32 of 65 bytes are numbers 33 to 64, so only byte 32 is missing from the dump.
  for (int i = 33; i < 65; ++i) {
    std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
    last += hex;
  }
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], "Whole   " + whole);
  // "Whole" and three spaces make 8, and 64 bytes at three characters each make 192.
  EXPECT_EQ(texts[0].size(), 8u + 192);
  EXPECT_EQ(texts[1], "Ends   " + first + "... " + last);
  EXPECT_EQ(texts[2], "A0 A1 ");
  EXPECT_EQ(texts[3], "");
}

TEST_F(Log, CommandBlocksShowTheirNameAndTheirBytes) {
  // How many bytes are shown depends on the opcode and not on whether its name is known: 0x12
  // shows 6 of the 8 given, 0x3B shows 10 of 12, while 0xC6 and 0x99 show none. A block shorter
  // than that, such as the two bytes of 0x28, is shown as far as it goes.
  const struct {
    const char* title;
    std::vector<uint8_t> cdb;
    const char* line;
  } cases[] = {
      {.title = "OnCommand(driver in)", .cdb = {0x12, 0, 0, 0, 0x60, 0, 9, 9},
       .line = "OnCommand(driver in): Inquiry   12 00 00 00 60 00 "},
      {.title = nullptr, .cdb = {0x12, 0, 0, 0, 0x60, 0}, .line = "Inquiry   12 00 00 00 60 00 "},
      {.title = "Exec(in)", .cdb = {0x3B, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       .line = "Exec(in): UnknownCommand   3B 01 02 03 04 05 06 07 08 09 "},
      {.title = "Exec(in)", .cdb = {0xC6, 1, 2, 3, 4, 5}, .line = "Exec(in): CheckScanSize   "},
      {.title = "Exec(in)", .cdb = {0x99, 1, 2}, .line = "Exec(in): UnknownCommand   "},
      {.title = "Exec(in)", .cdb = {0xE9, 0, 0, 0, 0, 0, 0, 0, 0, 1}, .line = "Exec(in): UnknownCommand   E9 00 00 00 00 00 00 00 00 01 "},
      {.title = "Exec(in)", .cdb = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 2}, .line = "Exec(in): Service   FF 00 00 00 00 00 00 00 00 02 "},
      {.title = "short", .cdb = {0x28, 0}, .line = "short: Read   28 00 "},
      {.title = "none", .cdb = {}, .line = "none: UnknownCommand   "},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(m_Log->WriteCdb(c.title, c.cdb.empty() ? nullptr : c.cdb.data(),
                                static_cast<uint32_t>(c.cdb.size()), nullptr, 0));
  }
  const uint8_t read[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 3};
  const uint8_t data[3] = {0xAB, 0xCD, 0xEF};
  // With data present the call writes two lines, the block and then its data, hence the + 2 in the
  // count below.
  ASSERT_TRUE(m_Log->WriteCdb("OnCommand(driver out)", read, 10, data, 3));
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), std::size(cases) + 2);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(texts[i], cases[i].line);
  EXPECT_EQ(texts[std::size(cases)], "OnCommand(driver out): Read   28 00 00 00 00 00 00 00 00 03 ");
  EXPECT_EQ(texts[std::size(cases) + 1], "OnCommand(driver out): Read: Data   AB CD EF ");
}

TEST_F(Log, MessagesAreDescribedByIdAndTheirPayload) {
  int anchor = 0;
  char address[32];
  std::snprintf(address, sizeof address, "(pMsg=0x%lx)", reinterpret_cast<unsigned long>(&anchor));

  COxaLogMessage image{.Address = &anchor, .Id = 3, .Width = 4960, .Height = 100, .XRes = 600};
  COxaLogMessage unknown{.Address = &anchor, .Id = 15};
  COxaLogMessage autoSize{.Address = &anchor, .Id = 12, .TagId = 4};
  // Fields 1 to 4 are printed in lower-case hexadecimal as ulx, uly, w and len.
  autoSize.Fields[1] = 0x10, autoSize.Fields[2] = 0x20, autoSize.Fields[3] = 0x1340, autoSize.Fields[4] = 0x1B68;
  COxaLogMessage colour{.Address = &anchor, .Id = 12, .TagId = 9};
  // Fields 9 and 10 describe the front, 11 and 12 the back, each a result followed by a line
  // count, printed in decimal.
  colour.Fields[9] = 1, colour.Fields[10] = 250, colour.Fields[11] = 0, colour.Fields[12] = 3;
  COxaLogMessage other{.Address = &anchor, .Id = 12, .TagId = 7};
  const uint8_t sense[4] = {0x70, 0, 5, 0};
  COxaLogMessage error{.Address = &anchor, .Id = 8, .Sense = sense, .SenseLength = 4};
  for (const auto* m : {&image, &unknown, &autoSize, &colour, &other, &error}) ASSERT_TRUE(m_Log->WriteMessage("Push", *m));

  const auto texts = Texts();
  // Six messages give seven lines, because the error message adds its sense bytes as a line of
  // their own.
  ASSERT_EQ(texts.size(), 7u);
  const std::string head = std::string("Push,") + address;
  EXPECT_EQ(texts[0], head + "OXA_MSG_IMAGE w=4960,h=100,dpi=600");
  EXPECT_EQ(texts[1], head + "UnKnownMessage");
  EXPECT_EQ(texts[2], head + "OXA_MSG_TAG_POINTER tagID :OXA_AUTO_SIZE_RESULT ulx=0x10, uly=0x20, w=0x1340, len=0x1b68");
  EXPECT_EQ(texts[3], head + "OXA_MSG_TAG_POINTER tagID :OXA_DETECT_COLOR_OR_GRAY_RESULT DCGResultFront=1, "
                             "DCGColorLinesFront=250 DCGResultBack=0, DCGColorLinesBack=3");
  EXPECT_EQ(texts[4], head + "OXA_MSG_TAG_POINTER");
  EXPECT_EQ(texts[5], head + "OXA_MSG_ERROR");
  EXPECT_EQ(texts[6], "Error Sense Data   70 00 05 00 ");
}

// A refused write must leave the link's target alone. Opening a fifo without a reader for writing
// would normally block, so the test would hang if the logger waited. The last write shows that a
// refusal does not switch the logger off.
TEST_F(Log, ALinkOrFifoAtTheLogNameIsNeitherFollowedNorWaitedOn) {
  const fs::path outside = m_Sysroot.Root() / "outside.txt";
  { std::ofstream(outside) << "keep"; }
  fs::create_symlink(outside, LogPath());
  EXPECT_FALSE(m_Log->WriteLine("through a link"));
  EXPECT_EQ(ReadText(outside), "keep");
  fs::remove(LogPath());
  ASSERT_EQ(mkfifo(LogPath().c_str(), 0600), 0);
  EXPECT_FALSE(m_Log->WriteLine("into a fifo"));
  fs::remove(LogPath());
  EXPECT_TRUE(m_Log->WriteLine("back"));
}

// A raw piece of `lines` lines of 12 bytes (4 colour pixels).
std::unique_ptr<COxaImageRaster> RawPiece(uint32_t lines, uint8_t seed) {
  VSImageInfo info = EmptyImageInfo();
  info.Width = 4;
  info.Height = lines;
  // Counts one colour only: with three samples a line holds 3 * 4 = 12 bytes, which is the sync
  // the dump header reports.
  info.Sync = 4;
  info.Bps = 8;
  info.Spp = 3;
  info.Order = LINE_ORDER;
  info.XRes = 600;
  auto raster = std::make_unique<COxaImageRaster>();
  // An EXPECT, as gtest's ASSERT macros can't be used in a function that returns a value.
  EXPECT_TRUE(raster->CreateImageEx(info));
  const auto bytes = vstest::Pattern(lines * 12, seed);
  raster->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return raster;
}

// Three pieces go into one dump, whose header must give the sum 100 + 100 + 37 = 237. The file is
// 256 header bytes plus 237 * 12 = 2844 bytes of lines.
TEST_F(Log, RawDumpsCountEveryLineAppended) {
  COxaLog::SetRawDumpName("RawScanImage10[h]20[m]30[s]0400[ms].dat");
  std::vector<uint8_t> data;
  for (auto [lines, seed] : {std::pair{100u, 0}, std::pair{100u, 50}, std::pair{37u, 7}}) {
    auto piece = RawPiece(lines, static_cast<uint8_t>(seed));
    // The second piece is switched to another buffer type; its lines must reach the dump unchanged
    // all the same.
    if (seed == 50) piece->SetType(rst::LISTBUFFER);
    ASSERT_TRUE(m_Log->AppendRawImage(*piece));
    const auto bytes = vstest::Pattern(lines * 12, static_cast<uint8_t>(seed));
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  const std::string dump = ReadText(platform::folders::TempDir() / "RawScanImage10[h]20[m]30[s]0400[ms].dat");
  ASSERT_EQ(dump.size(), 256 + data.size());
  const std::string text = "height=237\r\nwidth=4\r\nsync=12\r\nbps=8\r\nspp=3\r\nbpp=24\r\ndpi=600\r\n\r\nData:";
  EXPECT_EQ(dump.substr(0, text.size()), text);
  EXPECT_EQ(dump.substr(text.size(), 256 - text.size()), std::string(256 - text.size(), '\0'));
  EXPECT_EQ(dump.substr(256), std::string(data.begin(), data.end()));
}

// The old height is read from the file and the 10 new lines are added. "height=1234567" fills all
// fourteen bytes and gives 1234577; text without a height counts as 0 and gives 10. A blank head
// is refused and the file stays as it was.
TEST_F(Log, RawDumpHeadersAreParsedWithinTheirFirstFourteenBytes) {
  const fs::path temp = platform::folders::TempDir();
  COxaLog::SetRawDumpName("raw.dat");
  const struct {
    std::string head;
    bool appended;
    const char* height;
  } cases[] = {
      {.head = "height=1234567", .appended = true, .height = "height=1234577\r\n"},  // no terminator inside
      {.head = "garbage", .appended = true, .height = "height=10\r\n"},
      {.head = "    \r\n   ", .appended = false, .height = nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    { std::ofstream(temp / "raw.dat", std::ios::binary) << c.head; }
    auto piece = RawPiece(10, 0);
    EXPECT_EQ(m_Log->AppendRawImage(*piece), c.appended);
    const std::string dump = ReadText(temp / "raw.dat");
    if (c.height) {
      EXPECT_EQ(dump.substr(0, std::strlen(c.height)), c.height);
    } else {
      EXPECT_EQ(dump, c.head);
    }
  }
}

// Tries a link at the dump's name and then a dump name that climbs out of the directory; the text
// of the outside file must survive both.
TEST_F(Log, RawDumpsNeverFollowALink) {
  const fs::path outside = m_Sysroot.Root() / "outside.dat";
  { std::ofstream(outside) << "keep"; }
  fs::create_symlink(outside, platform::folders::TempDir() / "raw.dat");
  COxaLog::SetRawDumpName("raw.dat");
  auto piece = RawPiece(2, 0);
  m_Log->AppendRawImage(*piece);
  EXPECT_EQ(ReadText(outside), "keep");
  COxaLog::SetRawDumpName("../outside.dat");
  m_Log->AppendRawImage(*piece);
  EXPECT_EQ(ReadText(outside), "keep");
}

}  // namespace
