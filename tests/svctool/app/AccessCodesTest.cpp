// The installed access codes: the file's form and the checks that keep others from planting or
// changing it, and how a candidate is compared.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "svctool/app/AccessCodes.h"
#include "platform/files/OwnedFile.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"

namespace {

namespace fs = std::filesystem;
using namespace brisko;

// No code comes with the tool: the administrator sets them (SetAccessCodeTest.cpp).
TEST(AccessCodes, TheInstallationHoldsNone) {
  // symlink_status looks at the name itself, so even a link that leads nowhere would count as an
  // installed file.
  EXPECT_FALSE(fs::exists(fs::symlink_status(m470test::TestSysroot::StageDir() / "Program Files" /
                                             "Tarvo Electronics" / "BriskoTool" / kAccessFileName)));
}

// What --set-code stores (the interactive cost) is what the log-in reads and matches.
TEST(AccessCodes, ASetCodesHashIsReadAndMatchedInAnyCase) {
  const std::optional<std::string> hash = HashAccessCode("Narwhals");
  ASSERT_TRUE(hash);
  // rfind from position 0 can only match at the front, so this is a starts-with test. It pins the
  // cost: 65536 KiB of memory, two passes, one lane.
  EXPECT_EQ(hash->rfind("$argon2id$v=19$m=65536,t=2,p=1$", 0), 0u) << *hash;
  std::string problem;
  const auto codes = ParseAccessCodes("5 " + *hash + "\n", problem);
  ASSERT_TRUE(codes) << problem;
  // The hash was made from the mixed-case "Narwhals", so these match only if the code is
  // upper-cased both when hashed and when compared. The result is the line's level, and 0 stands
  // for no match.
  EXPECT_EQ(MatchAccessCode(*codes, "NARWHALS"), 5);
  EXPECT_EQ(MatchAccessCode(*codes, "narwhals"), 5);
  EXPECT_EQ(MatchAccessCode(*codes, "narwhal"), 0);
}

TEST(AccessCodes, ALineIsALevelAndAnArgon2idStringOrTheFileIsRefused) {
  const std::string good = svctest::CheapHash("OCTOPUS");
  // A valid string of another cost, to check the limits.
  const std::string costly = "$argon2id$v=19$m=4194304,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
                             "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";
  struct Case {
    const char* what;
    std::string text;
    bool accepted;
  };
  // The altered hashes are cut by position: substr(9) drops "$argon2id" so that "$argon2i" can
  // take its place, and find(",p=1") + 4 resumes just past the lane count. The accepted second
  // case also ends without a newline. The dear string asks for 4194304 KiB, which is 4 GiB, and
  // has to be refused while parsing.
  const Case cases[] = {
      {"one code", "5 " + good + "\n", true},
      {"comments, blank lines and CR LF", "# codes\n\n3 " + good + "\r\n1 " + good, true},
      {"nothing but comments", "# none\n", false},
      {"empty", "", false},
      {"level 2", "2 " + good + "\n", false},
      {"level 0", "0 " + good + "\n", false},
      {"no level", good + "\n", false},
      {"two blanks", "1  " + good + "\n", false},
      {"a blank after the hash", "1 " + good + " \n", false},
      {"a code in clear", "1 OCTOPUS\n", false},
      {"argon2i", "1 $argon2i" + good.substr(9) + "\n", false},
      {"two lanes", "1 " + good.substr(0, good.find(",p=1")) + ",p=2" + good.substr(good.find(",p=1") + 4) + "\n",
       false},
      {"cut short", "1 " + good.substr(0, good.size() - 10) + "\n", false},
      {"too dear to check", "1 " + costly + "\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string problem;
    const auto codes = ParseAccessCodes(c.text, problem);
    EXPECT_EQ(codes.has_value(), c.accepted) << problem;
    if (!c.accepted) {
      EXPECT_FALSE(problem.empty());
    }
  }
}

TEST(AccessCodes, OnlyARegularFileOfOursWritableByNobodyElseIsTaken) {
  m470test::TestSysroot root;
  const fs::path dir = root.Root() / "codes";
  fs::create_directories(dir);
  const std::string text = svctest::AccessFileText({{1, "OCTOPUS"}});
  const fs::path real = dir / "real.access";
  // The 0644 case is accepted with this same text, so when the link to this file is refused, the
  // text cannot be the cause.
  svctest::WriteFile(real, text);
  using fs::perms;
  struct Case {
    const char* what;
    void (*make)(const fs::path& at, const fs::path& real, const std::string& text);
    bool accepted;
  };
  // The FIFO has no writer: a loader that opened it for reading in blocking mode would hang here
  // rather than fail.
  const Case cases[] = {
      {"ours, 0644",
       [](const fs::path& at, const fs::path&, const std::string& t) {
         svctest::WriteFile(at, t, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
       },
       true},
      {"a link to a good file", [](const fs::path& at, const fs::path& r, const std::string&) { fs::create_symlink(r, at); },
       false},
      {"writable by the group",
       [](const fs::path& at, const fs::path&, const std::string& t) {
         svctest::WriteFile(at, t, perms::owner_read | perms::owner_write | perms::group_write);
       },
       false},
      {"writable by everyone",
       [](const fs::path& at, const fs::path&, const std::string& t) {
         svctest::WriteFile(at, t, perms::owner_read | perms::others_write);
       },
       false},
      {"a folder", [](const fs::path& at, const fs::path&, const std::string&) { fs::create_directory(at); }, false},
      {"a FIFO", [](const fs::path& at, const fs::path&, const std::string&) { mkfifo(at.c_str(), 0600); }, false},
      {"missing", [](const fs::path&, const fs::path&, const std::string&) {}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh name for each case, case0 to case6, keeps one case's file out of the next one's way
    // and leaves the missing case's path absent.
    const fs::path at = dir / ("case" + std::to_string(n++));
    c.make(at, real, text);
    std::string problem;
    EXPECT_EQ(LoadAccessCodes(at, problem).has_value(), c.accepted) << problem;
  }
  // Another user's file: only root can make one.
  if (geteuid() == 0) {
    const fs::path foreign = dir / "foreign";
    svctest::WriteFile(foreign, text);
    // If the change of owner failed, the file would still be ours and the check below would prove
    // nothing, hence the ASSERT.
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    std::string problem;
    EXPECT_FALSE(LoadAccessCodes(foreign, problem));
    // The exact reason is compared because a refusal over the mode or the text would leave the
    // result just as empty.
    EXPECT_EQ(problem, "it belongs to another user");
  }
}

TEST(AccessCodes, ACandidateIsUpperCasedNotTrimmedAndTheFirstEqualCodeWins) {
  std::string problem;
  // OCTOPUS stands twice, at level 5 and then at 1: the order in the file decides, so the answer
  // is 5.
  const auto codes = ParseAccessCodes(
      svctest::AccessFileText({{3, "WALRUS-7"}, {5, "OCTOPUS"}, {1, "OCTOPUS"}, {4, "NARWHAL"}}), problem);
  ASSERT_TRUE(codes) << problem;
  struct Case {
    std::string candidate;
    int32_t level;
  };
  // The length 8 keeps the NUL in the string; without it the candidate would end after seven
  // characters and match at level 5.
  const Case cases[] = {
      {"OCTOPUS", 5},     {"octopus", 5},  {"OcToPuS", 5}, {"walrus-7", 3}, {"NARWHAL", 4},
      {" OCTOPUS", 0},    {"OCTOPUS ", 0}, {"OCTOPUS\t", 0}, {"", 0},      {"OCTOPUSS", 0},
      {std::string("OCTOPUS\0", 8), 0},   {std::string(300, 'A'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.candidate);
    EXPECT_EQ(MatchAccessCode(*codes, c.candidate), c.level);
  }
  // Only the ASCII letters change. The bytes from 0x80 up, a lone E4 and the pair C3 A4, pass
  // through as they are.
  EXPECT_EQ(CandidateForm("a-z\xE4\xC3\xA4 9"), "A-Z\xE4\xC3\xA4 9");
}

}  // namespace
