/*
 * Checks the runtime's translation table: how entries get in, through host calls or .loc files,
 * and how they come out as UTF-8 or UTF-16 text. The fixture provides a sysroot for the files, and
 * its Narrow and Wide helpers check a text together with its reported length. A file loads
 * completely or not at all, a later entry replaces an earlier one, and text already handed out
 * stays readable. The last tests cover the per-thread instance and lookups that run while another
 * thread loads.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders/Folders.h"
#include "tests/host/RuntimeTest.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;

namespace {

class TranslationTest : public RuntimeTest {
 protected:
  // Writes a localisation file into the runtime's folder of the sysroot.
  fs::path WriteLoc(const std::string& name, const std::string& content) {
    const fs::path folder = platform::folders::WindowsDir() / "tressel";
    fs::create_directories(folder);
    // Binary mode keeps the line ends exactly as the test wrote them. The temporary stream closes
    // at the end of this statement, so the file is complete before a test loads it.
    std::ofstream(folder / name, std::ios::binary) << content;
    return folder / name;
  }

  static std::string Narrow(const char* english) {
    int32_t length = -1;
    const char* text = Dv1TranslateNarrow(english, &length);
    if (!text) return "<none>";
    EXPECT_EQ(length, static_cast<int32_t>(std::string(text).size()));
    return text;
  }

  // Here the length counts UTF-16 units, not characters: a character outside the basic plane, such
  // as U+1F600, counts as 2.
  static std::u16string Wide(const char* english) {
    int32_t length = -1;
    const char16_t* text = Dv1TranslateWide(english, &length);
    if (!text) return u"<none>";
    EXPECT_EQ(length, static_cast<int32_t>(std::u16string(text).size()));
    return text;
  }

  m470test::TestSysroot m_Root;
};

TEST_F(TranslationTest, NoTranslationByDefault) {
  int32_t length = -1;
  EXPECT_EQ(Dv1TranslateWide("Scanner Error", &length), nullptr);
  EXPECT_EQ(length, 13);  // what the caller copies instead
  EXPECT_EQ(Dv1TranslateNarrow("Scanner Error", &length), nullptr);
  EXPECT_EQ(length, 13);
  EXPECT_EQ(Dv1TranslateWide(nullptr, &length), nullptr);
  EXPECT_EQ(length, 0);
  // The length pointer is optional in a lookup.
  EXPECT_EQ(Dv1TranslateNarrow("Scanner Error", nullptr), nullptr);
}

TEST_F(TranslationTest, TableSetByTheHost) {
  ASSERT_EQ(Dv1HostAddTranslation("Scanner Error", "Scannerfehler"), 0);
  // The literal is split before the "e" because a \x escape takes in as many hex digits as follow,
  // and "e" is one of them.
  ASSERT_EQ(Dv1HostAddTranslation("Size", "Gr\xC3\xB6\xC3\x9F" "e"), 0);
  EXPECT_EQ(Wide("Scanner Error"), u"Scannerfehler");
  EXPECT_EQ(Narrow("Scanner Error"), "Scannerfehler");
  EXPECT_EQ(Wide("Size"), u"Größe");
  EXPECT_EQ(Narrow("Size"), "Gr\xC3\xB6\xC3\x9F" "e");
  EXPECT_EQ(Narrow("Size~menu"), "<none>");  // looked up as given

  EXPECT_EQ(Dv1HostAddTranslation("", "x"), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1HostAddTranslation("x", ""), DV1_ERR_BAD_ARGUMENT);
  // The byte C3 opens a two-byte UTF-8 sequence, so on its own it is malformed and must not enter
  // the table.
  EXPECT_EQ(Dv1HostAddTranslation("x", "\xC3"), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1HostAddTranslation(nullptr, "x"), DV1_ERR_BAD_ARGUMENT);

  Dv1HostClearTranslations();
  EXPECT_EQ(Narrow("Scanner Error"), "<none>");
}

TEST_F(TranslationTest, WideToNarrowConvertsAndCutsAtCharacterBoundaries) {
  // The size is that of the whole buffer, so the final zero takes one byte of it. With size 5,
  // "Gr" takes two bytes, "ö" two and the zero one; "ß" no longer fits, and the text ends before
  // it rather than in its middle.
  struct Case {
    std::u16string wide;
    int32_t size;
    std::string narrow;
  };
  const Case cases[] = {
      {u"Größe", 64, "Gr\xC3\xB6\xC3\x9F" "e"},
      {u"Größe", 4, "Gr"},                       // "ö" needs two bytes, only one is left
      {u"Größe", 5, "Gr\xC3\xB6"},
      {u"a\U0001F600b", 64, "a\xF0\x9F\x98\x80" "b"},  // a surrogate pair
      {u"a\U0001F600b", 5, "a"},
      {std::u16string(u"x") + char16_t(0xD800) + u"y", 64, "x\xEF\xBF\xBDy"},  // unpaired
      {u"", 8, ""},
      {u"abc", 1, ""},
  };
  for (const Case& c : cases) {
    // The filling makes a missing final zero visible, as '#' would then follow the text.
    std::string buffer(static_cast<size_t>(c.size), '#');
    const int32_t written = Dv1WideToNarrow(buffer.data(), c.wide.c_str(), c.size);
    EXPECT_EQ(std::string(buffer.c_str()), c.narrow) << c.size;
    // The result leaves out the final zero and counts bytes after any cut: 2 for "Größe" in four
    // bytes.
    EXPECT_EQ(written, static_cast<int32_t>(c.narrow.size())) << c.size;
  }
  char buffer[4];
  // Size 0 has no room even for the final zero and is an error, while size 1 above gives an empty
  // text.
  EXPECT_EQ(Dv1WideToNarrow(buffer, u"a", 0), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1WideToNarrow(nullptr, u"a", 4), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1WideToNarrow(buffer, nullptr, 4), DV1_ERR_BAD_ARGUMENT);
}

TEST_F(TranslationTest, LocFileWithEscapesCommentsAndCrLf) {
  WriteLoc("M470.loc",
           "\xEF\xBB\xBF# German texts of the driver\r\n"
           "\r\n"
           "\"Scanner Error\" = \"Scannerfehler\"\r\n"
           "  \"Say \\\"hi\\\"\"=\"Sag \\\"hallo\\\"\"   \n"
           "\"Line one\\nLine two\\tend\\\\\" = \"Zeile eins\\nZeile zwei\\tEnde\\\\\"\n"
           "\"Size\" = \"Gr\\u00F6\\u00DFe\"\n"
           "\"Smile\" = \"\\uD83D\\uDE00\"\n"
           "\"Raw\" = \"Gr\xC3\xB6\xC3\x9F" "e\"");  // no end of line after the last pair
  ASSERT_EQ(Dv1LoadLocalization("M470.loc"), 0);
  EXPECT_EQ(Narrow("Scanner Error"), "Scannerfehler");
  EXPECT_EQ(Narrow("Say \"hi\""), "Sag \"hallo\"");
  EXPECT_EQ(Narrow("Line one\nLine two\tend\\"), "Zeile eins\nZeile zwei\tEnde\\");
  EXPECT_EQ(Wide("Size"), u"Größe");
  EXPECT_EQ(Wide("Smile"), u"\U0001F600");
  EXPECT_EQ(Narrow("Smile"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Narrow("Raw"), "Gr\xC3\xB6\xC3\x9F" "e");
}

TEST_F(TranslationTest, LocFileSearchOrderAndNames) {
  const fs::path driverFolder = m_Root.Root() / "driver";
  fs::create_directories(driverFolder);
  std::ofstream(driverFolder / "Drv.loc") << "\"A\" = \"from the driver's folder\"\n";
  // The file exists already, but its folder is not searched until it has been added.
  EXPECT_EQ(Dv1LoadLocalization("Drv.loc"), ERR_FILE_MISSING);
  Dv1HostAddLocalizationFolder(driverFolder.c_str());
  ASSERT_EQ(Dv1LoadLocalization("Drv.loc"), 0);
  EXPECT_EQ(Narrow("A"), "from the driver's folder");

  // The runtime's own folder comes first.
  WriteLoc("Drv.loc", "\"A\" = \"from the runtime's folder\"\n");
  // Both folders now hold a Drv.loc, so the search order alone decides which is read, and its "A"
  // replaces the one loaded before.
  ASSERT_EQ(Dv1LoadLocalization("Drv.loc"), 0);
  EXPECT_EQ(Narrow("A"), "from the runtime's folder");

  std::ofstream(m_Root.Root() / "abs.loc") << "\"B\" = \"absolute\"\n";
  // An absolute path is opened as it stands, though its folder was not added to the search.
  ASSERT_EQ(Dv1LoadLocalization((m_Root.Root() / "abs.loc").c_str()), 0);
  EXPECT_EQ(Narrow("B"), "absolute");

  // A name that climbs out of the folder is refused as an argument, not reported as missing like
  // "nothing.loc" below.
  EXPECT_EQ(Dv1LoadLocalization("../abs.loc"), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1LoadLocalization(""), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1LoadLocalization(nullptr), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1LoadLocalization("nothing.loc"), ERR_FILE_MISSING);
}

TEST_F(TranslationTest, BadLocFileChangesNothing) {
  const char* badLines[] = {
      "\"A\" \"B\"",             // no "="
      "\"A\" = B",               // unquoted
      "\"A\" = \"B",             // unterminated
      "\"\" = \"B\"",            // empty English text
      "\"A\" = \"\"",            // empty translation
      "\"A\" = \"B\" extra",     // something after the pair
      "\"A\\x\" = \"B\"",        // unknown escape
      "\"A\" = \"\\u12\"",       // short \u
      "\"A\" = \"\\uD800\"",     // lone high surrogate
      "\"A\" = \"\\uDC00\"",     // lone low surrogate
      "\"A\" = \"\\u0000\"",     // a zero would cut the text
      "\"A\" = \"\xC3\x28\"",    // not UTF-8
      "A = B",
  };
  for (const char* bad : badLines) {
    // The good pair comes first on purpose: a loader that stored pairs while reading would leave
    // "Good" in the table when it met the bad line.
    WriteLoc("bad.loc", std::string("\"Good\" = \"Gut\"\n") + bad + "\n");
    EXPECT_EQ(Dv1LoadLocalization("bad.loc"), DV1_ERR_BAD_FILE) << bad;
    EXPECT_EQ(Narrow("Good"), "<none>") << bad;
  }
  // 1048577 bytes, one more than 1 MiB. The content is a single comment line, so the size is the
  // only reason to refuse it.
  WriteLoc("big.loc", std::string((1 << 20) + 1, '#'));
  EXPECT_EQ(Dv1LoadLocalization("big.loc"), DV1_ERR_BAD_FILE);
}

TEST_F(TranslationTest, ReplacedTranslationsStayReadable) {
  ASSERT_EQ(Dv1HostAddTranslation("Open", "Oeffnen"), 0);
  // Both pointers are taken before the load replaces the entry. Freeing the old text, or
  // overwriting it in place, would break the last two comparisons.
  const char* before = Dv1TranslateNarrow("Open", nullptr);
  const char16_t* beforeWide = Dv1TranslateWide("Open", nullptr);
  WriteLoc("new.loc", "\"Open\" = \"\\u00D6ffnen\"\n");
  ASSERT_EQ(Dv1LoadLocalization("new.loc"), 0);
  EXPECT_EQ(Narrow("Open"), "\xC3\x96" "ffnen");
  EXPECT_STREQ(before, "Oeffnen");  // a caller may still hold the old text
  EXPECT_EQ(std::u16string(beforeWide), u"Oeffnen");
}

TEST_F(TranslationTest, CurrentInstanceIsPerThread) {
  int instance = 0;
  EXPECT_EQ(Dv1SetTranslationInstance(&instance), 0);
  EXPECT_EQ(Dv1HostTranslationInstance(), &instance);
  // Starts as a non-null address, so the null found after the join must have come from the other
  // thread's own call.
  void* seenByOther = &instance;
  std::thread other([&] { seenByOther = Dv1HostTranslationInstance(); });
  other.join();
  EXPECT_EQ(seenByOther, nullptr);
  EXPECT_EQ(Dv1SetTranslationInstance(nullptr), 0);
  EXPECT_EQ(Dv1HostTranslationInstance(), nullptr);
  EXPECT_EQ(Dv1LocalizeDialog(nullptr), 0);
}

TEST_F(TranslationTest, LookupsWhileTablesLoad) {
  WriteLoc("t.loc", "\"Open\" = \"Oeffnen\"\n\"Close\" = \"Schliessen\"\n");
  std::vector<std::thread> readers;
  // The readers may run before the first load finishes, so a null result is allowed. Once a text
  // is there it must be whole, however often the main thread loads the file again.
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        int32_t length = 0;
        const char* text = Dv1TranslateNarrow("Open", &length);
        if (text) {
          ASSERT_EQ(std::string(text), "Oeffnen");
        }
        char buffer[32];
        if (const char16_t* wide = Dv1TranslateWide("Close", &length)) {
          // "Schliessen" has 10 letters and fits the buffer with its final zero, so another result
          // would mean a damaged text.
          ASSERT_EQ(Dv1WideToNarrow(buffer, wide, sizeof buffer), 10);
        }
      }
    });
  }
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Dv1LoadLocalization("t.loc"), 0);
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(Narrow("Open"), "Oeffnen");
}

}  // namespace
