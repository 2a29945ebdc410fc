// The log-in's sources, in their order, and the growing wait after each wrong code (in virtual
// time).

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/time/Clock.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/LogIn.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"

namespace {

namespace fs = std::filesystem;
using namespace brisko;

// A pipe holding `text` and then its end, as a person's typing would arrive.
class TypedInput {
 public:
  // The text is written before anyone reads, so it must fit the pipe's buffer. Closing the write
  // end at once lets the reader see the end of input after the text instead of blocking. If no
  // pipe can be made, Fd() stays -1.
  explicit TypedInput(std::string_view text) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return;
    (void)!write(p[1], text.data(), text.size());
    close(p[1]);
    m_Fd = p[0];
  }
  // The object owns the read end, so it must outlive the LogIn call that was given Fd().
  ~TypedInput() {
    if (m_Fd >= 0) close(m_Fd);
  }
  int Fd() const { return m_Fd; }

 private:
  int m_Fd = -1;
};

// Gives each test the codes of two levels, OCTOPUS for service (1) and WALRUS for checker (3), and
// a path for a key file that does not exist until the test writes it.
class LogInSession : public ::testing::Test {
 protected:
  LogInSession() {
    std::string problem;
    auto codes = ParseAccessCodes(svctest::AccessFileText({{1, "OCTOPUS"}, {3, "WALRUS"}}), problem);
    // EXPECT and not ASSERT, because a fatal assertion returns from the function, which a
    // constructor does not allow.
    EXPECT_TRUE(codes) << problem;
    if (codes) m_Codes = std::move(*codes);
    m_KeyFile = m_Root.Root() / "BriskoTool.KEY";
  }

  m470test::TestSysroot m_Root;
  AccessCodes m_Codes;
  fs::path m_KeyFile;
};

TEST(KeyFile, ItIsTheProgramsPathWithKeyForExeAndKeepsItsCase) {
  // The ending is matched in either case and only on the last part of the path: /a.exe/Tool keeps
  // its folder's .exe and just gets .KEY added.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/Tarvo/BriskoTool", "/opt/Tarvo/BriskoTool.KEY"},
      {"/opt/Tarvo/BriskoTool.exe", "/opt/Tarvo/BriskoTool.KEY"},
      {"/Opt/Tools.EXE", "/Opt/Tools.KEY"},
      {"/a.exe/Tool", "/a.exe/Tool.KEY"},
  };
  for (const auto& [program, key] : cases) EXPECT_EQ(KeyFilePath(program), fs::path(key));
}

TEST(WrongCode, TheWaitDoublesFromOneSecondToSixteen) {
  WrongCodeDelay delay;
  std::vector<int64_t> waits;
  // Five calls double the wait from 1000 to 16000; the sixth and seventh show that it then stays
  // there.
  for (int i = 0; i < 7; ++i) waits.push_back(delay.NextMs());
  EXPECT_EQ(waits, (std::vector<int64_t>{1000, 2000, 4000, 8000, 16000, 16000, 16000}));
}

TEST_F(LogInSession, EachWrongCodeWaitsLongerBeforeTheNextSource) {
  platform::VirtualClock clock;
  platform::ScopedClock use(clock);
  svctest::WriteFile(m_KeyFile, " OCTOPUS\n");  // a leading blank is not the code
  TypedInput typed("walrus\n");
  // The three sources are tried in turn: the key file's blank makes it wrong (1000 ms), SQUID is
  // nobody's code (2000 ms), and the typed walrus matches WALRUS without a further wait.
  const LogInSources sources{.keyFile = m_KeyFile, .profileKey = [] { return std::string("SQUID"); }, .input = typed.Fd(), .ask = nullptr};
  WrongCodeDelay delay;
  // -1 means that LogIn has not returned yet. It is atomic because this thread reads it while the
  // other may write it.
  std::atomic<int32_t> level{-1};
  const uint64_t start = clock.NowMs();
  // LogIn blocks on the virtual clock, so it needs its own thread while this one moves the time.
  std::thread user([&] { level = LogIn(m_Codes, sources, delay); });
  for (const uint64_t wait : {1000u, 2000u}) {
    // The clock may move only once LogIn is waiting on it; time advanced earlier would not count
    // towards that wait.
    ASSERT_TRUE(clock.AwaitWaiters(1));
    // Stops one millisecond short, at 999 and then 1999, so that a wait that is too short fails
    // the check below.
    clock.Advance(wait - 1);
    ASSERT_TRUE(clock.AwaitWaiters(1));  // still waiting
    EXPECT_EQ(level.load(), -1);
    clock.Advance(1);
  }
  user.join();
  EXPECT_EQ(level.load(), kLevelChecker);
  // Only Advance moves this clock, so exactly 1000 + 2000 passed and the right code cost nothing.
  EXPECT_EQ(clock.NowMs() - start, 3000u);
  // The same delay goes on from where it was.
  EXPECT_EQ(delay.NextMs(), 4000);
}

TEST_F(LogInSession, AnUnusableOrEmptySourceMovesOnWithoutWaiting) {
  // Waiting would block for ever on a clock nobody advances.
  platform::VirtualClock clock;
  platform::ScopedClock use(clock);
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> keyFile;
    std::string profile;
    std::string typed;
    int32_t level;
    // Null where no notice may come, as with a missing or an empty key file.
    const char* notice = nullptr;  // why the key file there was not used
  };
  using fs::perms;
  const Case cases[] = {
      {"lower case in the key file", [](const fs::path& p) { svctest::WriteFile(p, "octopus\r\nWALRUS\n"); }, "", "",
       kLevelService},
      {"no key file, the profile's", [](const fs::path&) {}, "walrus", "", kLevelChecker},
      {"an empty key file, typed", [](const fs::path& p) { svctest::WriteFile(p, "\nOCTOPUS\n"); }, "", "Walrus\n",
       kLevelChecker},
      {"a key file others may write",
       [](const fs::path& p) { svctest::WriteFile(p, "OCTOPUS\n", perms::owner_read | perms::owner_write | perms::others_write); },
       "", "octopus", kLevelService, "its group or others may write it (mode 0602)"},
      {"a key file others may read",
       [](const fs::path& p) { svctest::WriteFile(p, "OCTOPUS\n", perms::owner_read | perms::owner_write | perms::others_read); },
       "", "walrus", kLevelChecker, "its group or others may read it (mode 0604; only its owner may: chmod 600)"},
      {"a key file its group may read",
       [](const fs::path& p) { svctest::WriteFile(p, "OCTOPUS\n", perms::owner_read | perms::group_read); },
       "", "", kLevelNone, "its group or others may read it (mode 0440"},
      {"a key file that is a link",
       [](const fs::path& p) {
         // The link's target holds a valid code, so reaching the checker level by the typed line
         // shows that the link was not followed.
         svctest::WriteFile(p.string() + ".real", "OCTOPUS\n");
         fs::create_symlink(p.string() + ".real", p);
       },
       "", "walrus\n", kLevelChecker, "it is a symbolic link"},
      {"nothing anywhere", [](const fs::path&) {}, "", "", kLevelNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes a link itself, not its target, so each case starts without a key file.
    fs::remove(m_KeyFile);
    c.keyFile(m_KeyFile);
    TypedInput typed(c.typed);
    const std::string profile = c.profile;
    std::vector<std::string> notices;
    const LogInSources sources{.keyFile = m_KeyFile,
                               .profileKey = [&] { return profile; },
                               .input = typed.Fd(),
                               .ask = nullptr,
                               .notice = [&](const std::string& text) { notices.push_back(text); }};
    WrongCodeDelay delay;
    EXPECT_EQ(LogIn(m_Codes, sources, delay), c.level);
    EXPECT_EQ(delay.NextMs(), 1000);  // no code was wrong
    // The level alone does not always tell the source: in the case of a file others may write, the
    // file and the typed line hold the same code, and only the notice shows that the file was
    // passed over.
    if (c.notice) {
      ASSERT_EQ(notices.size(), 1u);
      // rfind from position 0 can match only at the start, so this checks the notice's beginning.
      EXPECT_EQ(notices[0].rfind("the key file " + m_KeyFile.string() + " is not used: ", 0), 0u) << notices[0];
      EXPECT_NE(notices[0].find(c.notice), std::string::npos) << notices[0];
    } else {
      EXPECT_TRUE(notices.empty());
    }
  }
}

TEST_F(LogInSession, OnlyOneLineIsTakenFromTheInput) {
  platform::VirtualClock clock;
  platform::ScopedClock use(clock);
  TypedInput typed("\nOCTOPUS\n");
  // An empty path and a null function leave the input as the only source.
  const LogInSources sources{.keyFile = {}, .profileKey = nullptr, .input = typed.Fd(), .ask = nullptr};
  WrongCodeDelay delay;
  EXPECT_EQ(LogIn(m_Codes, sources, delay), kLevelNone);
  char next[8] = {};
  // The 8 bytes of the second line, its line end included, must still be in the pipe: LogIn may
  // not read past the first line end.
  EXPECT_EQ(read(typed.Fd(), next, sizeof(next)), 8);
  EXPECT_EQ(std::string(next, 7), "OCTOPUS");
}

}  // namespace
