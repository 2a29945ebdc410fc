/*
 * Checks INI file access in the style of the Windows private profile calls, along with the helpers
 * in the profile namespace. A bare file name lands in the Windows folder of a test sysroot, while
 * a name with a folder is used as it stands. The tests put raw bytes into a file, call the
 * functions, then compare the returned buffer or the bytes left on disk. The later ones count
 * parses as a difference from an earlier reading of the counter, so parses done before do not
 * matter.
 */
#include "platform/profile/Profile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/folders/Folders.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The sysroot is a member, so it exists before SetUp runs and WindowsDir() already points into it
// when the folder is created.
class Profile : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folders::WindowsDir()); }

  // Binary mode keeps line breaks as given. An existing file is truncated and rewritten in place
  // rather than replaced, which the caching tests below depend on, and the temporary stream is
  // closed before the next statement.
  void Put(const std::string& text, const char* name = "test.ini") {
    std::ofstream(folders::WindowsDir() / name, std::ios::binary) << text;
  }
  std::string Get(const char* name = "test.ini") {
    std::ifstream in(folders::WindowsDir() / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // "DEF" comes back when nothing was found, which keeps a missing key apart from a key with an
  // empty value. The returned length must leave out the terminating zero.
  std::string Read(const char* section, const char* key) {
    char buf[256];
    const DWORD n = GetPrivateProfileStringA(section, key, "DEF", buf, sizeof buf, "test.ini");
    EXPECT_EQ(n, std::strlen(buf));
    return buf;
  }
  // Takes the length from the call, since a list has zeros between its items and would end at the
  // first one as a C string.
  static std::string List(const char* buf, DWORD n) { return std::string(buf, n); }

  m470test::TestSysroot m_Root;
};

struct ReadCase {
  const char* what;
  const char* file;
  const char* section;
  const char* key;
  const char* expected;
};

// A lookup stops at the first section of a matching name: with a=1 under [S] and b=3 under a later
// [s], asking for b gives DEF. Blanks are trimmed before quotes are removed, so quoted text keeps
// its inner blanks, and only a matching pair of quotes is removed.
const ReadCase kReadCases[] = {
    {"plain value", "[S]\nk=v\n", "S", "k", "v"},
    {"section and key ignore case", "[Scanner]\nWriteLog=1\n", "sCANNER", "WRITELOG", "1"},
    {"blanks around names and value trimmed", "  [ S ]  \n  k  =  v w  \n", "S", "k", "v w"},
    {"caller's names trimmed", "[S]\nk=v\n", " S ", " k ", "v"},
    {"double quotes removed", "[S]\nk=\"  a b  \"\n", "S", "k", "  a b  "},
    {"single quotes removed", "[S]\nk='x'\n", "S", "k", "x"},
    {"unbalanced quote kept", "[S]\nk=\"x\n", "S", "k", "\"x"},
    {"first duplicate key wins", "[S]\nk=1\nk=2\n", "S", "k", "1"},
    {"first duplicate section wins", "[S]\na=1\n[s]\na=2\nb=3\n", "S", "a", "1"},
    {"key only in the later duplicate section is not seen", "[S]\na=1\n[s]\nb=3\n", "S", "b", "DEF"},
    {"value may hold '='", "[S]\nk=a=b\n", "S", "k", "a=b"},
    {"empty value is a value", "[S]\nk=\n", "S", "k", ""},
    {"line without '=' is a key without value", "[S]\nflag\n", "S", "flag", ""},
    {"comment is no key", "[S]\n;k=v\n", "S", ";k", "DEF"},
    {"CRLF lines", "[S]\r\nk=v\r\n", "S", "k", "v"},
    {"no final line break", "[S]\nk=v", "S", "k", "v"},
    {"header without ']'", "[S\nk=v\n", "S", "k", "v"},
    {"entries before any header belong to no section", "k=v\n[S]\n", "", "k", "DEF"},
    {"missing key gives the default", "[S]\nk=v\n", "S", "x", "DEF"},
    {"missing section gives the default", "[S]\nk=v\n", "T", "k", "DEF"},
    {"byte order mark ignored", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
};

}  // namespace

TEST_F(Profile, ReadsAsWindowsDoes) {
  for (const ReadCase& c : kReadCases) {
    Put(c.file);
    EXPECT_EQ(Read(c.section, c.key), c.expected) << c.what;
  }
}

TEST_F(Profile, MissingFileReadsAsEmpty) {
  // Filled with x so that the terminating zeros checked below must have been written by the calls.
  char buf[16] = "xxxxxxxxxxxxxxx";
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "dflt  ", buf, sizeof buf, "none.ini"), 4u);
  EXPECT_STREQ(buf, "dflt");  // trailing blanks of the default removed
  // A null default acts like an empty one.
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", nullptr, buf, sizeof buf, "none.ini"), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, "none.ini"), 0u);
  // An empty list still ends in two zeros, so a caller walking it stops at once.
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], '\0');
  EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "none.ini"), 42u);
  // Reading must not create the file it looks for.
  EXPECT_FALSE(fs::exists(folders::WindowsDir() / "none.ini"));
}

TEST_F(Profile, ListsAndTheirTruncation) {
  // "One" appears twice in different case, and "Two" has no entries, to show how lists treat
  // duplicates and empty sections.
  Put("[One]\na=1\nB=2\n[Two]\n[one]\nc=3\n");
  char buf[64];
  // A null section asks for the section names, repeated ones included. The count is 12, four for
  // each of the three names with its zero; the extra zero that closes the list is not counted.
  EXPECT_EQ(List(buf, GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, "test.ini")),
            std::string("One\0Two\0one\0", 12));
  EXPECT_EQ(buf[12], '\0');
  EXPECT_EQ(List(buf, GetPrivateProfileSectionNamesA(buf, sizeof buf, "test.ini")), std::string("One\0Two\0one\0", 12));
  // Key names come from the first matching section only, so c from the later [one] is not listed.
  EXPECT_EQ(List(buf, GetPrivateProfileStringA("ONE", nullptr, "", buf, sizeof buf, "test.ini")),
            std::string("a\0B\0", 4));
  // An empty section and a missing one look the same to the caller: both give 0.
  EXPECT_EQ(GetPrivateProfileStringA("Two", nullptr, "", buf, sizeof buf, "test.ini"), 0u);
  EXPECT_EQ(GetPrivateProfileStringA("Three", nullptr, "", buf, sizeof buf, "test.ini"), 0u);

  // Cut lists end in a double zero and report size - 2.
  char small[6];
  // Of six bytes two are kept for the closing zeros. "One" and its zero fill the other four, so
  // nothing of "Two" gets in and the result is 4.
  EXPECT_EQ(GetPrivateProfileSectionNamesA(small, sizeof small, "test.ini"), 4u);
  EXPECT_EQ(std::string(small, 6), std::string("One\0\0\0", 6));
  EXPECT_EQ(GetPrivateProfileSectionA("one", small, sizeof small, "test.ini"), 4u);
  EXPECT_EQ(std::string(small, 6), std::string("a=1\0\0\0", 6));
}

TEST_F(Profile, ValueTruncationReportsSizeMinusOne) {
  Put("[S]\nk=abcdef\n");
  // Room for three characters and the terminating zero.
  char buf[4];
  // A value of exactly three characters would also report 3, so this count alone does not tell a
  // caller whether the value was cut.
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", buf, sizeof buf, "test.ini"), 3u);
  EXPECT_STREQ(buf, "abc");
  // The default is cut by the same rule as a stored value.
  EXPECT_EQ(GetPrivateProfileStringA("S", "x", "longdefault", buf, sizeof buf, "test.ini"), 3u);
  EXPECT_STREQ(buf, "lon");
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", buf, 0, "test.ini"), 0u);
}

TEST_F(Profile, IntegerParsing) {
  // Parsing stops at the first character that does not fit, so 12abc gives 12 and abc gives 0. An
  // empty or blank value gives the default 77 instead. Quotes are gone before the number is read,
  // and negative numbers wrap into UINT, so -5 is returned as 4294967291.
  const struct {
    const char* value;
    UINT expected;
  } cases[] = {
      {"42", 42},        {"  42", 42},     {"+7", 7},         {"-5", static_cast<UINT>(-5)},
      {"0x1F", 31},      {"0X1f", 31},     {"-0x10", static_cast<UINT>(-16)},
      {"12abc", 12},     {"abc", 0},       {"0x", 0},         {"\"9\"", 9},
      {"", 77},          {"   ", 77},      {"4294967295", 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    Put(std::string("[S]\nk=") + c.value + "\n");
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 77, "test.ini"), c.expected) << c.value;
  }
  // The key is absent, so the default comes back, converted to unsigned in the same way.
  EXPECT_EQ(GetPrivateProfileIntA("S", "absent", -3, "test.ini"), static_cast<UINT>(-3));
}

TEST_F(Profile, WritesChangeOnlyWhatTheyTouch) {
  // Holds comments, a padded value, a duplicate key and a blank line between sections, each of
  // which the writes have to leave in place.
  Put("; settings\n[General]\n; the log\nWriteLog = 0\nwritelog=dup\n\n[Other]\nx=1\n");
  // Changes the first match only and leaves the duplicate. The key keeps the spelling in the file,
  // but the blanks around the equals sign go with the rewritten line.
  ASSERT_TRUE(WritePrivateProfileStringA("GENERAL", "WRITELOG", "1", "test.ini"));
  // A new key goes after the last entry of its section, ahead of the blank line that sets off the
  // next one.
  ASSERT_TRUE(WritePrivateProfileStringA("general", "New", "n", "test.ini"));
  // A section not yet in the file is added at its end.
  ASSERT_TRUE(WritePrivateProfileStringA("Third", "t", "3", "test.ini"));
  EXPECT_EQ(Get(), "; settings\n[General]\n; the log\nWriteLog=1\nwritelog=dup\nNew=n\n\n[Other]\nx=1\n[Third]\nt=3\n");
}

TEST_F(Profile, DeletesKeysAndSections) {
  Put("[A]\nk=1\nj=2\n[B]\nm=3\n[a]\nk=9\n");
  // Only the first [A] is searched, so k=9 in the later [a] survives. A read of k would not find
  // it there, since reads stop at the first section too.
  ASSERT_TRUE(WritePrivateProfileStringA("a", "K", nullptr, "test.ini"));
  EXPECT_EQ(Get(), "[A]\nj=2\n[B]\nm=3\n[a]\nk=9\n");
  // A null key removes the section with its header and its entries.
  ASSERT_TRUE(WritePrivateProfileStringA("b", nullptr, nullptr, "test.ini"));
  EXPECT_EQ(Get(), "[A]\nj=2\n[a]\nk=9\n");
  // Deleting what is not there succeeds and leaves the file alone.
  EXPECT_TRUE(WritePrivateProfileStringA("Z", "k", nullptr, "test.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("Z", nullptr, nullptr, "test.ini"));
  EXPECT_EQ(Get(), "[A]\nj=2\n[a]\nk=9\n");
}

TEST_F(Profile, LineBreakStyleIsKept) {
  // A file that does not exist yet is started with CR LF; an existing file keeps its own style, as
  // the LF case below shows.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", "new.ini"));
  EXPECT_EQ(Get("new.ini"), "[S]\r\nk=v\r\n");
  Put("[S]\nk=v\n", "lf.ini");
  ASSERT_TRUE(WritePrivateProfileStringA("S", "j", "w", "lf.ini"));
  EXPECT_EQ(Get("lf.ini"), "[S]\nk=v\nj=w\n");
}

TEST_F(Profile, SectionBlocks) {
  Put("[Tags]\n; saved tags\nA=1\nB=2\n\n[Next]\nz=0\n");
  char buf[64];
  // A section read returns the entries as key=value items and leaves out the comment and the blank
  // line.
  EXPECT_EQ(List(buf, GetPrivateProfileSectionA("tags", buf, sizeof buf, "test.ini")), std::string("A=1\0B=2\0", 8));
  EXPECT_EQ(buf[8], '\0');

  // The last item's own zero and the one the compiler adds to the literal form the double zero
  // that ends the block.
  ASSERT_TRUE(WritePrivateProfileSectionA("TAGS", "C=3\0D = 4\0A=5\0", "test.ini"));
  // The block replaces the old entries altogether, so B is gone, while the comment and the blank
  // line stay. "D = 4" is written as given and loses its blanks only when read.
  EXPECT_EQ(Get(), "[Tags]\n; saved tags\nC=3\nD = 4\nA=5\n\n[Next]\nz=0\n");
  EXPECT_EQ(Read("Tags", "d"), "4");

  ASSERT_TRUE(WritePrivateProfileSectionA("Fresh", "x=1\0", "test.ini"));
  EXPECT_EQ(Read("Fresh", "x"), "1");
  // An empty block clears the entries.
  ASSERT_TRUE(WritePrivateProfileSectionA("Fresh", "", "test.ini"));
  EXPECT_EQ(GetPrivateProfileSectionA("Fresh", buf, sizeof buf, "test.ini"), 0u);
  EXPECT_EQ(Read("Fresh", "x"), "DEF");
}

TEST_F(Profile, SectionReadOfDuplicateKeysKeepsThemAll) {
  // The tag-file reader relies on seeing every entry in file order.
  Put("[S]\nk=1\nK=2\n");
  char buf[32];
  // A lookup of k would give only 1; the section read returns both entries.
  EXPECT_EQ(List(buf, GetPrivateProfileSectionA("S", buf, sizeof buf, "test.ini")), std::string("k=1\0K=2\0", 8));
}

TEST_F(Profile, RefusesWhatCouldNotBeReadBack) {
  Put("[S]\nk=v\n");
  // A line break in the value would start a line of its own. The calls below are refused for
  // similar reasons: "=" would split the key early, ";" would make a comment and "]" would end the
  // header too soon.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "a\nb", "test.ini"));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k\r", "v", "test.ini"));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "a=b", "v", "test.ini"));
  EXPECT_FALSE(WritePrivateProfileStringA("S", ";k", "v", "test.ini"));
  EXPECT_FALSE(WritePrivateProfileStringA("S]x", "k", "v", "test.ini"));
  // The first item alone would be fine, but the second would become a header, so the block is
  // refused as a whole.
  EXPECT_FALSE(WritePrivateProfileSectionA("S", "a=1\0[T]\0", "test.ini"));
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", "test.ini"));
  EXPECT_EQ(Get(), "[S]\nk=v\n");
}

TEST_F(Profile, FilesWithFolders) {
  const fs::path dir = m_Root.Root() / "ProgramData" / "ISIS Drivers";
  const std::string file = (dir / "setscan.ini").string();
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", file.c_str())) << "a missing folder is not created";
  fs::create_directories(dir);
  EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", file.c_str()));
  EXPECT_EQ(profile::ReadString(file, "S", "k"), "v");
  // A bare name is placed in the Windows folder; a name that already has a folder comes back
  // unchanged.
  EXPECT_EQ(profile::ProfilePath("setscan.ini"), folders::WindowsDir() / "setscan.ini");
  EXPECT_EQ(profile::ProfilePath(file), file);
}

// Does not use the fixture, because its SetUp would already have created the Windows folder.
TEST(ProfileWindowsDir, IsCreatedForABareName) {
  m470test::TestSysroot root;
  EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", "setscan.ini"));
  EXPECT_TRUE(fs::exists(root.Root() / "Windows" / "setscan.ini"));
}

TEST_F(Profile, FileIsReplacedNotEditedInPlace) {
  // A linked file (as from the install stage) is replaced by a file of our own; its target stays.
  Put("[S]\nk=v\n", "target.ini");
  fs::create_symlink(folders::WindowsDir() / "target.ini", folders::WindowsDir() / "link.ini");
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "w", "link.ini"));
  EXPECT_FALSE(fs::is_symlink(folders::WindowsDir() / "link.ini"));
  EXPECT_EQ(Get("target.ini"), "[S]\nk=v\n");
  EXPECT_EQ(Get("link.ini"), "[S]\nk=w\n");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folders::WindowsDir())) names.insert(entry.path().filename());
  // The whole set of names is compared, so any leftover would show. The lock file stays beside the
  // file that was written; target.ini has none because Put wrote it directly.
  EXPECT_EQ(names, (std::set<std::string>{"target.ini", "link.ini", "link.ini.lock"})) << "no temporary file left";
}

// Each process adds 40 keys to one file. As a write has to keep the keys already there, two
// writers working from the same old text would drop each other's keys; the final count of 160
// rules that out.
TEST_F(Profile, ConcurrentProcessesLoseNoWrite) {
  constexpr int kProcesses = 4, kKeys = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
        // The write stands first in the expression, so an earlier failure does not skip the
        // remaining writes.
        ok = WritePrivateProfileStringA("S", key.c_str(), std::to_string(k).c_str(), "shared.ini") && ok;
      }
      // Ends the child here, so it neither goes on with the parent's test nor tears down the
      // fixture it copied.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(profile::ReadKeyNames("shared.ini", "S").size(), static_cast<size_t>(kProcesses * kKeys));
  EXPECT_EQ(profile::ReadInt("shared.ini", "S", "p3k39"), 39);
}

// A settled file is parsed once for any number of reads; every kind of change is seen at the next
// read, with the lookup rules of an uncached read.
TEST_F(Profile, ASettledFileIsParsedOnceAndEveryChangeIsSeen) {
  const fs::path path = folders::WindowsDir() / "test.ini";
  // Dates the file an hour back so that it counts as settled. A file with a fresh stamp is read
  // again at each use, as the later tests show.
  const auto settle = [&] { fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1)); };
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "[Sheet" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  // The name appears twice in different case, so a cached lookup must also pick the first of them.
  text += "[Scanner]\nWriteLog=1\n[scanner]\nWriteLog=2\n";
  Put(text);
  settle();

  const uint64_t before = profile::ParsedFiles();
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(Read("SCANNER", "writelog"), "1");
    // The highest section asked for is 199 * 97 = 19303, within the 20000 written.
    EXPECT_EQ(Read(("sheet" + std::to_string(i * 97)).c_str(), "K"), std::to_string(i * 97));
  }
  // The loop made 400 reads, all served by one parse.
  EXPECT_EQ(profile::ParsedFiles() - before, 1u);

  // Rewritten in place by another writer; then again at the same size: the times tell.
  Put("[Scanner]\nWriteLog=7\n");
  settle();
  EXPECT_EQ(Read("Scanner", "WriteLog"), "7");
  Put("[Scanner]\nWriteLog=6\n");
  settle();
  EXPECT_EQ(Read("Scanner", "WriteLog"), "6");
  // Replaced by a rename.
  const fs::path other = folders::WindowsDir() / "other.ini";
  std::ofstream(other, std::ios::binary) << "[Scanner]\nWriteLog=8\n";
  // The path now leads to a different file, rather than to the old one with new content.
  fs::rename(other, path);
  settle();
  EXPECT_EQ(Read("Scanner", "WriteLog"), "8");
  // Written through the profile functions.
  ASSERT_TRUE(WritePrivateProfileStringA("Scanner", "WriteLog", "9", "test.ini"));
  EXPECT_EQ(Read("Scanner", "WriteLog"), "9");
  // Gone.
  fs::remove(path);
  EXPECT_EQ(Read("Scanner", "WriteLog"), "DEF");
}

// Most keys a driver reads while it starts are looked for in files that do not exist: such a read
// parses nothing, and the file is seen as soon as it is there.
TEST_F(Profile, AMissingFileIsNeitherOpenedNorParsed) {
  const uint64_t before = profile::ParsedFiles();
  // The second name lies in a folder that does not exist either, which must act just like a
  // missing file.
  for (const char* name : {"test.ini", "Nowhere/test.ini"}) {
    const fs::path path = folders::WindowsDir() / name;
    // The helper returns no value where the Windows-style calls below return the caller's default.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(profile::ReadString(path, "S", "k"), std::nullopt);
    EXPECT_TRUE(profile::ReadSectionNames(path).empty());
    char buf[16];
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 5, path.c_str()), 5u);
    EXPECT_EQ(GetPrivateProfileStringA("S", "k", "DEF", buf, sizeof buf, path.c_str()), 3u);
  }
  EXPECT_EQ(profile::ParsedFiles(), before);
  Put("[S]\nk=1\n");
  EXPECT_EQ(Read("S", "k"), "1");
  // The file is found at the next read, so the earlier misses were not remembered.
  EXPECT_EQ(profile::ParsedFiles() - before, 1u);
}

// Within the tick of the file clock a change may keep the stamp: such a file is never kept.
TEST_F(Profile, AFileChangedJustNowIsReadAgain) {
  for (int i = 0; i < 20; ++i) {
    // Each round writes the same eight bytes but for the digit, so the size never reveals the
    // change.
    Put("[S]\nk=" + std::to_string(i % 10) + "\n");
    EXPECT_EQ(Read("S", "k"), std::to_string(i % 10));
  }
}

// A file changed just now is read at every use, but parsed again only when its bytes changed.
TEST_F(Profile, AFileChangedJustNowIsParsedAgainOnlyForOtherBytes) {
  Put("[S]\nk=1\n");
  const uint64_t before = profile::ParsedFiles();
  // The file is left unsettled on purpose: its bytes are read each time, yet the 20 reads cost one
  // parse.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Read("S", "k"), "1");
  EXPECT_EQ(profile::ParsedFiles() - before, 1u);
  Put("[S]\nk=2\n");  // the same size, in place, likely within the same tick
  EXPECT_EQ(Read("S", "k"), "2");
  EXPECT_EQ(profile::ParsedFiles() - before, 2u);
  Put("[S]\nk=1\n");
  // Going back to the earlier bytes must give the earlier value again.
  EXPECT_EQ(Read("S", "k"), "1");
  fs::remove(folders::WindowsDir() / "test.ini");
  EXPECT_EQ(Read("S", "k"), "DEF");
}
