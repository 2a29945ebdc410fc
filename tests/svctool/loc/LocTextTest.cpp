// The translation table read from localisation files: line ends, comments, escapes, the language
// table and the look-up with its language fallback, from files written as translators write them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "svctool/loc/LocText.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/loc/LocFixture.h"

using namespace loctest;

namespace {

// Loads localisation files into CLocText and checks the lines, languages and translations that
// come out. The files are UTF-16 bytes built from the shared kFixtureLines or from short texts,
// and reach the table through Load by path or LoadBytes from memory. A look-up takes the English
// source and a language id, and gives the source back when the table has no usable translation.
// The tests rely on that fallback to see that a refused or unusable file leaves the texts in
// English.
constexpr const char* kJapaneseCancel = "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB";

// The sysroot lives only for this call, so the tests work with what Load put in the table. A
// failed load is reported but the table is still returned, and later look-ups then give the
// sources.
CLocText LoadFixture(LineEnd end = LineEnd::CrLf, bool bom = true) {
  m470test::TestSysroot root;
  const auto path = root.Root() / "fixture.LOC";
  WriteFile(path, LocFileBytes(kFixtureLines, end, bom));
  CLocText table;
  EXPECT_EQ(table.Load(path.string()), 1);
  return table;
}

struct LookupCase {
  const char* what;
  uint32_t language;
  const char* source;
  std::string expected;
};

// The low ten bits of an id are its primary language. 2055 is 0x807, primary 0x07, and with
// sub-language 1 that is 0x407, or 1031. 2058 is 0x80A, whose 0x40A the file does not list, so the
// first id with primary 0x0A is taken: 3082, or 0xC0A. 1036 is 0x40C, and no listed id shares its
// primary.
const LookupCase kLookups[] = {
    {"exact language", 1041, "Cancel", kJapaneseCancel},
    {"another listed language", 1031, "Cancel", "Abbrechen"},
    {"English itself", 1033, "Cancel", "Cancel"},
    {"unlisted language", 1036, "Cancel", "Cancel"},
    {"variant: primary with sub-language 1 (2055 -> 1031)", 2055, "Cancel", "Abbrechen"},
    {"variant: first of the same primary (2058 -> 3082)", 2058, "Cancel", "Cancelar"},
    {"source written with \\n", 1041, "Line one\nLine two", "Gyou ichi\nGyou ni"},
    {"\\t and \\\" decoded", 1031, "Tab\there", "Tab\tda \"so\""},
    {"doubled backslash before n", 1031, "Back\\\n", "Zurueck"},
    {"block without the language", 1031, "Only English", "Only English"},
    {"empty translation", 1031, "Empty translation", "Empty translation"},
    {"line after the block's empty line", 1031, "Late", "Late"},
    {"unknown source", 1031, "Not in the file", "Not in the file"},
    {"same conversions", 1031, "%d of %s pages", "%d von %s Seiten"},
    {"conversions in another order", 1041, "%d of %s pages", "%d of %s pages"},
    {"font with size", 1031, "MS Sans Serif/8", "Arial/9"},
};

}  // namespace

TEST(LocText, LooksUpEveryCaseOfTheFile) {
  const CLocText table = LoadFixture();
  for (const LookupCase& c : kLookups) {
    EXPECT_EQ(table.Translate(c.source, c.language), c.expected) << c.what;
    // The length counts UTF-8 bytes without the terminator: the five Japanese characters of
    // kJapaneseCancel make 15.
    EXPECT_EQ(table.GetTextLength(c.source, c.language), c.expected.size()) << c.what;
  }
}

TEST(LocText, KeepsLinesAndLanguagesAsTheFileGivesThem) {
  const CLocText table = LoadFixture();
  // Ids and names keep the order of the file, not of the numbers, and entries at the same index
  // belong together.
  EXPECT_EQ(table.LanguageIds(), (std::vector<uint32_t>{1033, 1041, 1031, 3082}));
  EXPECT_EQ(table.LanguageNames(), (std::vector<std::string>{"English", "Japanese", "German", "Spanish"}));
  // Stops the test here on an empty table, since front() of an empty vector is undefined.
  ASSERT_FALSE(table.Lines().empty());
  EXPECT_EQ(table.Lines().front(), "1033=English");  // the two comment lines are dropped
  EXPECT_EQ(table.Lines().size(), kFixtureLines.size() - 2);
  EXPECT_EQ(table.Lines()[5], "");  // empty lines stay: they end blocks
}

TEST(LocText, ReadsTheSameTableWhateverTheLineEndsAndMark) {
  const CLocText reference = LoadFixture(LineEnd::CrLf, true);
  const struct {
    LineEnd end;
    bool bom;
  } forms[] = {{LineEnd::Lf, true}, {LineEnd::Nul, true}, {LineEnd::CrLf, false}, {LineEnd::Lf, false}};
  for (const auto& form : forms) {
    const CLocText table = LoadFixture(form.end, form.bom);
    // An enum class has no stream output of its own, hence the cast to int.
    EXPECT_EQ(table.Lines(), reference.Lines()) << int(form.end) << form.bom;
    EXPECT_EQ(table.LanguageIds(), reference.LanguageIds());
  }
}

TEST(LocText, ReadsLinesAtTheirEnds) {
  // In the lone CR case the line runs to the CR LF but is cut at the first CR, so "cd" is lost.
  // The bytes 00 D8 are the little-endian unit D800, half of a pair, and become U+FFFD, which is
  // EF BF BD in UTF-8. An odd last byte is half a unit and is dropped.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"last line without an end", LocFileBytes({"a"}) + Utf16("b"), {"a", "b"}},
      {"a lone CR cuts its line", Utf16("ab\rcd\r\nef"), {"ab", "ef"}},
      {"empty lines kept", Utf16("a\n\n\nb"), {"a", "", "", "b"}},
      {"comment after text", Utf16("a\n;b\n'c\nd"), {"a", "d"}},
      {"an unpaired surrogate", Utf16("x") + std::string("\x00\xD8", 2) + Utf16("y"), {"x\xEF\xBF\xBDy"}},
      {"an odd last byte", Utf16("ab") + "c", {"ab"}},
      {"escape at the line's end", Utf16("a\\"), {"a\\"}},
  };
  for (const auto& c : cases) {
    CLocText table;
    EXPECT_EQ(table.LoadBytes(c.bytes.data(), c.bytes.size()), 1) << c.what;
    EXPECT_EQ(table.Lines(), c.lines) << c.what;
  }
}

TEST(LocText, RefusesFilesItCannotReadAndKeepsSourcesForUnusableOnes) {
  m470test::TestSysroot root;
  CLocText table;
  EXPECT_EQ(table.Load((root.Root() / "missing.LOC").string()), 0);
  WriteFile(root.Root() / "empty.LOC", "");
  EXPECT_EQ(table.Load((root.Root() / "empty.LOC").string()), 0);
  // Two bytes over the limit, which is one UTF-16 unit.
  WriteFile(root.Root() / "huge.LOC", std::string(kMaxLocFileBytes + 2, 'a'));
  EXPECT_EQ(table.Load((root.Root() / "huge.LOC").string()), 0);
  std::filesystem::create_directory(root.Root() / "folder.LOC");
  EXPECT_EQ(table.Load((root.Root() / "folder.LOC").string()), 0);
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here, so
  // a plain open would hang the test.
  ASSERT_EQ(::mkfifo((root.Root() / "pipe.LOC").c_str(), 0600), 0);
  EXPECT_EQ(table.Load((root.Root() / "pipe.LOC").string()), 0);  // and returns at once
  // The same table went through all the refused loads, so none of them may have marked it as
  // loaded.
  EXPECT_FALSE(table.IsLoaded());
  EXPECT_EQ(table.Translate("Cancel", 1031), "Cancel");

  // A file saved in the ANSI code page reads, but as nothing a look-up can find.
  std::string ansi;
  // Each pair of ANSI bytes is taken as one UTF-16 unit: "10" at an even offset becomes U+3031, so
  // no language line is recognised.
  for (const std::string& line : kFixtureLines) ansi += line + "\r\n";
  WriteFile(root.Root() / "ansi.LOC", ansi);
  EXPECT_EQ(table.Load((root.Root() / "ansi.LOC").string()), 1);
  EXPECT_TRUE(table.LanguageIds().empty());
  EXPECT_EQ(table.Translate("Cancel", 1031), "Cancel");

  // Without the "1033=English" line no language is known.
  const std::string noTable = LocFileBytes({"1031=German", "", "English=Cancel", "German=Abbrechen"});
  EXPECT_EQ(table.LoadBytes(noTable.data(), noTable.size()), 1);
  EXPECT_EQ(table.Translate("Cancel", 1031), "Cancel");
}

TEST(LocText, CopiesNoMoreThanTheBufferHolds) {
  const CLocText table = LoadFixture();
  char buffer[6];
  // The fill makes a missing terminator visible: of the six bytes five hold text and the last must
  // be the zero.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_STREQ(table.GetText(buffer, sizeof buffer, "Cancel", 1031), "Abbre");
  char exact[10];
  // Nine characters and the terminator fill the ten bytes exactly, so nothing is cut.
  EXPECT_STREQ(table.GetText(exact, table.GetTextLength("Cancel", 1031) + 1, "Cancel", 1031), "Abbrechen");
}
