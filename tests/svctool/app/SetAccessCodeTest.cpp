// `BriskoTool --set-code LEVEL` as the administrator runs it, the installed program with the code
// on its input or typed at a terminal: what the log-in then takes, what is refused (with the
// reason, and the file left as it was), and the file it leaves (its mode, its other lines, no
// temporary file beside it).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the real program in a freshly installed folder, once for each code to set, and then judges
// the result from outside: by exit code, messages, the access file's bytes and mode, and the names
// in the folder. Whether a code works is found out by a second run that logs in with it. The
// fixture notes the folder's names before any code is set, and the tests compare against that
// list. Tests that expect a log-in to reach the device start the simulator first. In the runs
// here, 0 is success, 2 a wrong command line, 3 a refused log-in and 9 a code that was not set.
constexpr const char* kRule = "at least 8 characters";

class SetCode : public ::testing::Test {
 protected:
  // Takes the list before any test sets a code, so it holds no access file.
  SetCode() : m_Installed(Entries()) {}

  fs::path AccessFile() const { return m_Tool.Folder() / "470Tool.access"; }

  // The access file's bytes; empty when it is no regular file (a FIFO would not be read).
  std::string Text() const {
    // symlink_status does not follow links, so a symbolic link also gives an empty text, even when
    // its target is a regular file.
    if (!fs::is_regular_file(fs::symlink_status(AccessFile()))) return {};
    std::ifstream in(AccessFile(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  mode_t Mode() const {
    struct stat st {};
    // lstat looks at a link itself, and the mask drops the file type bits. A missing file gives 0.
    return lstat(AccessFile().c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  // The names in the tool's folder.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(m_Tool.Folder())) names.insert(e.path().filename());
    return names;
  }

  // The installation's files and the access file, nothing else (no temporary file left).
  std::set<std::string> WithAccessFile() const {
    std::set<std::string> names = m_Installed;
    names.insert("470Tool.access");
    return names;
  }

  // The input is passed on as it is, without a line end added, so that a test can leave it out or
  // send CR LF.
  svctest::ToolRun Set(const std::string& level, const std::string& input) const {
    return m_Tool.Run({"--set-code", level}, input);
  }

  // What a log-in with the code reaches, by the exit code of the counters: 3 refused, 5 a level
  // that may not read them (checker, factory), 0 a level that may (service, administrator).
  int Counters(const std::string& code) const { return m_Tool.Run({"-c", "counters"}, code + "\n").exitCode; }

  // The order of these members matters: m_Tool installs into m_Root, and m_Installed is filled by
  // Entries(), which lists m_Tool's folder.
  m470test::TestSysroot m_Root;
  svctest::InstalledTool m_Tool{m_Root};
  std::set<std::string> m_Installed;
};

TEST_F(SetCode, WithoutCodesTheLogInSaysHowToSetOneAndTheAdministratorsCodeLogsIn) {
  svctest::ToolRun run = m_Tool.Run({"-c", "info"}, "narwhals\n");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_THAT(run.errors, HasSubstr("is missing; the administrator makes it with BriskoTool --set-code administrator"));

  run = Set("administrator", "Narwhals\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, "The access code of the administrator level is set in " + AccessFile().string() + ".\n");
  EXPECT_EQ(Mode(), 0600u);
  EXPECT_EQ(Entries(), WithAccessFile());
  // The line starts with the level's number, 5, then the hash. Its parameters are 64 MiB of memory
  // and two passes, so a hash as weak as CheapHash's would fail here.
  EXPECT_THAT(Text(), HasSubstr("\n5 $argon2id$v=19$m=65536,t=2,p=1$"));
  // Leaving out the first letter finds the code both as typed and in lower case; the next check
  // covers upper case.
  EXPECT_THAT(Text(), Not(HasSubstr("arwhals")));
  EXPECT_THAT(Text(), Not(HasSubstr("ARWHALS")));

  // Started only now: neither the refused log-in nor setting the code needed a device.
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  run = m_Tool.Run({"-c", "info"}, "NARWHALS\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_THAT(run.output, HasSubstr("Product: TARVO   M-470"));
}

TEST_F(SetCode, ASecondLevelKeepsTheFirstAndANewCodeReplacesTheOld) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  ASSERT_EQ(Set("administrator", "narwhals\n").exitCode, 0);
  ASSERT_EQ(Set("checker", "walruses\n").exitCode, 0);
  EXPECT_EQ(Counters("narwhals"), 0);
  EXPECT_EQ(Counters("walruses"), 5);

  const svctest::ToolRun run = Set("administrator", "seacows1\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(Counters("narwhals"), 3);
  EXPECT_EQ(Counters("seacows1"), 0);
  EXPECT_EQ(Counters("walruses"), 5);
  // One line per level, the administrator's where it was.
  std::vector<char> levels;
  // Collects the level digit that begins each code line, skipping comments and empty lines.
  std::istringstream lines(Text());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '#') levels.push_back(line[0]);
  }
  // The administrator was set first, so 5 stays ahead of 3. Dropping the old line and adding the
  // new one at the end would give 3, 5.
  EXPECT_EQ(levels, (std::vector<char>{'5', '3'}));
  EXPECT_EQ(Entries(), WithAccessFile());
}

TEST_F(SetCode, EveryOtherLineStaysAsItWasAndTheFileBecomesOwnerOnly) {
  // CheapHash takes the text as given, so the codes are in upper case here; the log-in below
  // matches them when typed in lower case.
  const std::string checker = "3 " + svctest::CheapHash("WALRUSES");
  const std::string service = "1 " + svctest::CheapHash("OCTOPUSES");
  // Mixes what a rewrite could spoil: a comment, CR LF and LF line ends, an empty line, two lines
  // for level 5, and a last line without a line end.
  const std::string before = "# kept\r\n" + checker + "\r\n\n5 " + svctest::CheapHash("NARWHALS") + "\n" + service +
                             "\n5 " + svctest::CheapHash("SEACOWS1");
  using fs::perms;
  // Reading by the group does not stop the change, unlike writing by the group, which is refused
  // in AFileOrFolderOthersCouldChangeIsRefusedWithTheReason.
  svctest::WriteFile(AccessFile(), before, perms::owner_read | perms::owner_write | perms::group_read);
  const svctest::ToolRun run = Set("administrator", "dugongs1\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  // The administrator's first line replaced in its place, the second dropped; the rest as it was.
  const std::string after = Text();
  // Ends at the hash's prefix because the salt is random and the rest differs in each run.
  const std::string head = "# kept\r\n" + checker + "\r\n\n5 $argon2id$";
  ASSERT_EQ(after.substr(0, head.size()), head);
  // Skips to the end of the new administrator line. What follows must be the service line alone,
  // so the second level 5 line is gone.
  EXPECT_EQ(after.substr(after.find('\n', head.size())), "\n" + service + "\n");
  // The hashes are worth guessing at: whatever the old mode, only the owner may read them now.
  EXPECT_EQ(Mode(), 0600u);
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  EXPECT_EQ(Counters("dugongs1"), 0);
  EXPECT_EQ(Counters("octopuses"), 0);
  // Both old administrator codes must fail: the one whose line was replaced and the one whose line
  // was dropped.
  EXPECT_EQ(Counters("narwhals"), 3);
  EXPECT_EQ(Counters("seacows1"), 3);
  EXPECT_EQ(Counters("walruses"), 5);
  EXPECT_EQ(Entries(), WithAccessFile());
}

TEST_F(SetCode, ACodeOutsideTheRuleIsRefusedWithTheRuleAndChangesNothing) {
  ASSERT_EQ(Set("administrator", "narwhals\n").exitCode, 0);
  const std::string before = Text();
  struct Case {
    const char* what;
    std::string input;
    const char* reason;
  };
  // The lower limit counts characters and the upper one bytes: seven two-byte letters are 14 bytes
  // and still too short, while 257 one-byte letters are one byte too long.
  const Case cases[] = {
      {"nothing", "", "it is empty"},
      {"an empty line", "\n", "it is empty"},
      {"seven characters", "walrus7\n", "fewer than 8 characters"},
      {"seven characters of two bytes", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\n",
       "fewer than 8 characters"},
      {"a blank before", " walruses\n", "blank"},
      {"a blank after", "walruses \n", "blank"},
      {"a tab", "wal\truses\n", "control character"},
      {"an escape", "walruses\x1b[A\n", "control character"},
      {"257 bytes", std::string(257, 'w') + "\n", "longer than 256 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The checker has no line yet, so anything written by mistake would change the text compared
    // below.
    const svctest::ToolRun run = Set("checker", c.input);
    EXPECT_EQ(run.exitCode, 9);
    EXPECT_THAT(run.errors, HasSubstr(c.reason));
    EXPECT_THAT(run.errors, HasSubstr(kRule));
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(Entries(), WithAccessFile());
  }
  // Another level's code, in any case: the log-in would take the first of the two.
  const svctest::ToolRun run = Set("checker", "NARWHALS\n");
  EXPECT_EQ(run.exitCode, 9);
  EXPECT_THAT(run.errors, HasSubstr("it is the code of the administrator level"));
  EXPECT_EQ(Text(), before);
}

TEST_F(SetCode, ACodeAtTheRulesEdgesLogsIn) {
  ASSERT_EQ(Set("administrator", "narwhals\n").exitCode, 0);
  struct Case {
    const char* what;
    std::string input;
    // Mostly in another case than the input, to show that case does not matter at the log-in.
    std::string typed;  // at the log-in
  };
  // The nearest accepted neighbours of the refused codes: eight two-byte letters, exactly 256
  // bytes, and a blank that is neither first nor last. The line end, LF or CR LF, is not part of
  // the code.
  const Case cases[] = {
      {"eight characters of two bytes", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\n",
       "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6"},
      {"256 bytes", std::string(256, 'w') + "\n", std::string(256, 'W')},
      {"a blank inside", "wal ruses\n", "WAL RUSES"},
      {"a CR LF line end", "walruses\r\n", "walruses"},
      {"no line end", "walruses", "Walruses"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round replaces the checker's code from the round before, so the log-in can only succeed
    // with the new one.
    const svctest::ToolRun run = Set("checker", c.input);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Counters(c.typed), 5);
  }
}

TEST_F(SetCode, AFileOrFolderOthersCouldChangeIsRefusedWithTheReason) {
  ASSERT_EQ(Set("administrator", "narwhals\n").exitCode, 0);
  const std::string good = Text();
  // Lies outside the tool's folder and serves as the symbolic link's target.
  const fs::path elsewhere = m_Root.Root() / "elsewhere.access";
  svctest::WriteFile(elsewhere, good);
  using fs::perm_options;
  using fs::perms;
  struct Case {
    const char* what;
    std::function<void(const fs::path& file)> make;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a file its group may write",
       [](const fs::path& f) { fs::permissions(f, perms::group_write, perm_options::add); },
       "cannot be changed: its group or others may write it"},
      {"a file everyone may write",
       [](const fs::path& f) { fs::permissions(f, perms::others_write, perm_options::add); },
       "cannot be changed: its group or others may write it"},
      {"a folder its group may write",
       [](const fs::path& f) { fs::permissions(f.parent_path(), perms::group_write, perm_options::add); },
       "cannot be used: its group or others may write it"},
      {"a symbolic link",
       [&](const fs::path& f) {
         fs::remove(f);
         // The target is a valid access file, so the link is the only reason to refuse.
         fs::create_symlink(elsewhere, f);
       },
       "it is a symbolic link"},
      {"a folder in its place",
       [](const fs::path& f) {
         fs::remove(f);
         fs::create_directory(f);
       },
       "it is not a regular file"},
      {"a FIFO in its place",
       [](const fs::path& f) {
         fs::remove(f);
         // Opening a FIFO for reading normally waits for a writer, and there is none, so a program
         // that simply opened it would hang here.
         mkfifo(f.c_str(), 0600);
       },
       "it is not a regular file"},
      {"a line that is not a code", [&](const fs::path& f) { svctest::WriteFile(f, good + "1 OCTOPUSES\n"); },
       "cannot be changed: line 5: not an Argon2id string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(AccessFile());
    // Taken after make(), which itself changes the folder, so that only the program's own changes
    // would show.
    const std::set<std::string> entries = Entries();
    const std::string text = Text();
    const svctest::ToolRun run = Set("checker", "walruses\n");
    EXPECT_EQ(run.exitCode, 9);
    EXPECT_THAT(run.errors, HasSubstr(c.reason));
    EXPECT_EQ(Entries(), entries);
    EXPECT_EQ(Text(), text);
    // Undoes the case with the writable folder; otherwise the later cases would be refused for the
    // folder and not for their own reason.
    fs::permissions(m_Tool.Folder(), perms::group_write | perms::others_write, perm_options::remove);
    fs::remove(AccessFile());
    svctest::WriteFile(AccessFile(), good);
  }
  // A change made through the link would show here, in the target's mode or in its bytes.
  EXPECT_EQ(fs::status(elsewhere).permissions() & perms::all, perms::owner_read | perms::owner_write);
  std::ifstream in(elsewhere, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), good);
  // Another user's file or folder: only root can make them.
  if (geteuid() == 0) {
    for (const fs::path& owned : {AccessFile(), m_Tool.Folder()}) {
      SCOPED_TRACE(owned);
      // Root is not held back by file permissions, so the refusal must come from the program's own
      // look at the owner.
      ASSERT_EQ(chown(owned.c_str(), 65534, 65534), 0);
      const svctest::ToolRun run = Set("checker", "walruses\n");
      EXPECT_EQ(run.exitCode, 9);
      EXPECT_THAT(run.errors, HasSubstr("it belongs to another user"));
      // Given back before the next round, so that the folder is tried with a file that again
      // belongs to this user.
      ASSERT_EQ(chown(owned.c_str(), geteuid(), getegid()), 0);
    }
    EXPECT_EQ(Text(), good);
  }
}

TEST_F(SetCode, AWrongCommandLineIsAUsageErrorAndWritesNothing) {
  // A level is given by its exact lower-case name, not by its number, and the code is never taken
  // as an argument.
  const std::vector<std::vector<std::string>> cases = {
      {"--set-code"},
      {"--set-code", "boss"},
      {"--set-code", "5"},
      {"--set-code", "Administrator"},
      {"--set-code", "administrator", "narwhals"},
      {"--set-code", "none"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    // The input holds an acceptable code, so only the arguments can be the cause of the failure.
    const svctest::ToolRun run = m_Tool.Run(args, "narwhals\n");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.errors, HasSubstr("usage: BriskoTool --set-code service|checker|factory|administrator"));
  }
  // The list from before any code was set: not even an empty access file may appear.
  EXPECT_EQ(Entries(), m_Installed);
  EXPECT_THAT(m_Tool.Run({"--help"}).output, HasSubstr("BriskoTool --set-code LEVEL"));
}

TEST_F(SetCode, AtATerminalTheCodeIsTypedTwiceWithoutEcho) {
  const std::string first = "New access code for the factory level: ";
  svctest::ToolRun run =
      m_Tool.RunAtTerminal({"--set-code", "factory"}, {{first, "pufflings"}, {"Again: ", "pufflings"}});
  // At a terminal both outputs arrive in run.output, so the messages are looked for there and not
  // in run.errors.
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("The access code of the factory level is set in "));
  // With echo on, the terminal would send the typed code back into this output.
  EXPECT_THAT(run.output, Not(HasSubstr("pufflings")));
  EXPECT_EQ(Counters("pufflings"), 5);
  const std::string before = Text();

  run = m_Tool.RunAtTerminal({"--set-code", "factory"}, {{first, "puffling2"}, {"Again: ", "puffling3"}});
  // Both entries keep the length rule, so the difference between them is the only reason to
  // refuse.
  EXPECT_EQ(run.exitCode, 9) << run.output;
  EXPECT_THAT(run.output, HasSubstr("the two entries differ"));
  EXPECT_THAT(run.output, Not(HasSubstr("puffling")));
  // A code outside the rule is refused before it is asked again.
  run = m_Tool.RunAtTerminal({"--set-code", "factory"}, {{first, "puffin"}});
  // Only one answer is prepared. If the program asked again, RunAtTerminal would wait for a
  // minute, kill it and not report 9.
  EXPECT_EQ(run.exitCode, 9) << run.output;
  EXPECT_THAT(run.output, HasSubstr(kRule));
  EXPECT_THAT(run.output, Not(HasSubstr("Again")));
  // Compared with the text after the first, successful setting: neither refused attempt touched
  // the factory level's line.
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(Entries(), WithAccessFile());
}

// Administrators setting codes at once take turns: no level's code is lost.
TEST_F(SetCode, LevelsSetAtOnceAreAllKept) {
  const std::pair<const char*, const char*> levels[] = {
      {"service", "octopuses"}, {"checker", "walruses"}, {"factory", "pufflings"}, {"administrator", "narwhals"}};
  // Each thread writes only its own element, so no lock is needed; -1 stands for a run that never
  // reported.
  std::vector<int> codes(std::size(levels), -1);
  {
    // The threads are joined when this vector goes out of scope, so the codes are read only after
    // every run has ended.
    std::vector<std::jthread> runs;
    for (size_t i = 0; i < std::size(levels); ++i) {
      runs.emplace_back([&, i] { codes[i] = Set(levels[i].first, std::string(levels[i].second) + "\n").exitCode; });
    }
  }
  EXPECT_EQ(codes, std::vector<int>(std::size(levels), 0));
  // The order of the lines depends on which run came first, so it is not checked. A multiset still
  // shows a level that is missing or written twice.
  std::multiset<char> found;
  std::istringstream lines(Text());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '#') found.insert(line[0]);
  }
  EXPECT_EQ(found, (std::multiset<char>{'1', '3', '4', '5'}));
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  // A line for each level is not enough: each code must also reach its own level, 0 for service
  // and administrator, 5 for checker and factory.
  EXPECT_EQ(Counters("octopuses"), 0);
  EXPECT_EQ(Counters("walruses"), 5);
  EXPECT_EQ(Counters("pufflings"), 5);
  EXPECT_EQ(Counters("narwhals"), 0);
  EXPECT_EQ(Entries(), WithAccessFile());
}

}  // namespace
