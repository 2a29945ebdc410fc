// The user's page-size store in the registry and the preference texts, on a private sysroot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/DriverMembersC.h"
#include "driver/pagesize/PageSizeStore.h"
#include "driver/pagesize/StoreBoxes.h"
#include "driver/preferences/UserPreferenceStore.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/registry/Registry.h"
#include "tests/driver/StartedDriverSession.h"
#include "tests/support/StoreRewrites.h"
#include "tests/support/TestSysroot.h"

namespace {

using namespace platform;
using pagesize::EntryC;
using pagesize::PageSizeStoreC;
using pagesize::RecordC;

// Relative to HKEY_CURRENT_USER. The store and the direct registry reads below both use it, and
// each entry is a subkey of it named after the page size.
constexpr const char* kPath = "Software\\Tarvo Electronics Inc.\\M470-Test\\PageSize";

// The raw bytes of a REG_DWORD, lowest byte first: 0x00FE01FE gives FE 01 FE 00. The braced list
// keeps zero bytes, where building from a C string would stop at the first one.
std::string Dword(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// Each test gets a fresh fixture. The sysroot is declared before the store, so it is in place
// before the store is built and outlives it.
class PageSizeStore : public ::testing::Test {
 protected:
  // Keeps the order Read returns, so comparing with a list checks the sorting as well as which
  // entries exist.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const EntryC& e : m_Store.Read()) names.push_back(e.name);
    return names;
  }
  // Starts at -2 because Read reports an entry without an Index value as -1. A -2 in a failure
  // therefore means ReadEntry left the index untouched.
  int32_t Index(const std::string& name) {
    int32_t index = -2;
    m_Store.ReadEntry(name, &index, nullptr);
    return index;
  }
  // Reads the registry past the store, so types and bytes are checked as stored. A value that is
  // not there comes back with type REG_NONE.
  static registry::ValueData Value(const std::string& name, const char* value) {
    registry::ValueData v;
    registry::GetValue(HKEY_CURRENT_USER, std::string(kPath) + "\\" + name, value, v);
    return v;
  }
  // Runs even when a failed ASSERT leaves a test early, so a read-only root does not stay behind.
  // The rewrite test relies on this, as it never lifts the setting itself.
  void TearDown() override { registry::SetRootReadOnly(HKEY_CURRENT_USER, false); }

  m470test::TestSysroot m_Root;
  PageSizeStoreC m_Store{kPath};
};

TEST_F(PageSizeStore, AnEntryIsWrittenWithItsTypedValues) {
  const RecordC record{.units = 2, .custom = 1, .rotation = 1};
  ASSERT_EQ(m_Store.WriteEntry("Wide", "Wide (Rotated)", 0x00FE01FE, 0x00FE037A, record, -1), 0);
  struct Expected {
    const char* name;
    DWORD type;
    std::string bytes;
  };
  const Expected expected[] = {
      {"Width", REG_DWORD, Dword(0x00FE01FE)},  {"Length", REG_DWORD, Dword(0x00FE037A)},
      {"Units", REG_DWORD, Dword(2)},          {"Custom", REG_BINARY, std::string(1, '\1')},
      {"Index", REG_DWORD, Dword(0)},          {"Rotation", REG_BINARY, std::string(1, '\1')},
      {"VsPageSize", REG_SZ, "Wide (Rotated)"},
  };
  for (const Expected& e : expected) {
    const registry::ValueData v = Value("Wide", e.name);
    EXPECT_EQ(v.type, e.type) << e.name;
    EXPECT_EQ(v.bytes, e.bytes) << e.name << ": the twin's name is kept without its zero";
  }
  // The empty name is refused and must leave nothing behind: the next append gets index 1,
  // counting only "Wide".
  EXPECT_EQ(m_Store.WriteEntry("", nullptr, 1, 1, {}, -1), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(m_Store.WriteEntry("Next", nullptr, 1, 1, {}, -1), 0);
  EXPECT_EQ(Index("Next"), 1) << "appended at the number of entries";
}

TEST_F(PageSizeStore, ReadSortsBuiltInsFirstByIndexAndSkipsSizesWithoutExtents) {
  // "Aa" and "A4" share index 0, yet "Aa" comes after "Letter" with index 1, because the custom
  // flag outranks the index. "Flat" has width 0 and is left out of the list.
  m_Store.WriteEntry("Aa", nullptr, 7, 2, {.custom = 1}, 0);
  m_Store.WriteEntry("Letter", nullptr, 17, 11, {}, 1);
  m_Store.WriteEntry("A4", nullptr, 21, 29, {}, 0);
  m_Store.WriteEntry("Flat", nullptr, 0, 29, {}, 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A4", "Letter", "Aa"}));
  // One entry without Index: the registry's own order.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kPath) + "\\Aa").c_str(), 0, KEY_WRITE, &key), 0);
  RegDeleteValueA(key, "Index");
  RegCloseKey(key);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A4", "Aa", "Letter"}));
  // Position 1 is "Aa", and -1 marks its missing index.
  EXPECT_EQ(m_Store.Read()[1].index, -1);
}

TEST_F(PageSizeStore, DeletingTheThirdOfFiveMovesTheLaterOnesUpAndClearsItsTwin) {
  for (int k = 0; k < 5; ++k) m_Store.WriteEntry("S" + std::to_string(k), nullptr, 1, 1, {}, k);
  // Writes S2 again at its own index to name S4 as its twin. The next call makes S4 point back, so
  // the deletion has a reference to clear.
  m_Store.WriteEntry("S2", "S4", 1, 1, {}, 2);
  m_Store.SetTwinName("S4", "S2");
  int32_t deleted = -1;
  ASSERT_EQ(m_Store.Delete("S2", &deleted), 0);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"S0", "S1", "S3", "S4"}));
  EXPECT_EQ((std::vector<int32_t>{Index("S0"), Index("S1"), Index("S3"), Index("S4")}),
            (std::vector<int32_t>{0, 1, 2, 3}));
  // The placeholder differs from the expected empty text, so a ReadEntry that never sets the twin
  // fails the check.
  std::string twin = "?";
  m_Store.ReadEntry("S4", nullptr, &twin);
  EXPECT_EQ(twin, "");
  EXPECT_NE(m_Store.Delete("S2"), 0) << "gone already";
}

// A reader of the store never sees an entry gone and the later ones not yet moved up, nor a
// twin that names it: the deletion, the renumbering and the twin are one rewrite of the store.
TEST_F(PageSizeStore, ADeleteIsOneRewriteOfTheStore) {
  for (int k = 0; k < 6; ++k) m_Store.WriteEntry("S" + std::to_string(k), nullptr, 1, 1, {}, k);
  m_Store.WriteEntry("S1", "S5", 1, 1, {}, 1);
  m_Store.SetTwinName("S5", "S1");
  // Created after the entries are written, so only what follows is counted.
  m470test::StoreRewrites rewrites;
  ASSERT_TRUE(rewrites.Watching());
  // The lower-case name must find "S1", as names match without regard to case.
  ASSERT_EQ(m_Store.Delete("s1"), 0);
  EXPECT_EQ(rewrites.Count(), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"S0", "S2", "S3", "S4", "S5"}));
  // S0 stays at 0 and the others move up by one, so S5 ends at 4.
  for (int k : {2, 3, 4, 5}) EXPECT_EQ(Index("S" + std::to_string(k)), k - 1);
  EXPECT_EQ(Value("S5", "VsPageSize").type, REG_NONE) << "the twin forgot the deleted entry";
  // Refused: nothing moves.
  registry::SetRootReadOnly(HKEY_CURRENT_USER, true);
  EXPECT_EQ(m_Store.Delete("S2"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(rewrites.Count(), 0);
  EXPECT_EQ(Index("S3"), 2);
}

TEST_F(PageSizeStore, ReplacingTakesTheNewSpellingAndTheLastPlaceOrKeepsTheOldOnAFailedWrite) {
  for (const char* name : {"One", "Two", "Three"}) m_Store.WriteEntry(name, nullptr, 1, 1, {.custom = 1}, -1);
  ASSERT_EQ(m_Store.ReplaceEntry("ONE", 5, 6, {.units = 1, .custom = 1}), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Two", "Three", "ONE"}));
  EXPECT_EQ(Value("ONE", "Width").bytes, Dword(5));
  registry::SetRootReadOnly(HKEY_CURRENT_USER, true);
  // One call would change the spelling and the other would keep it. Both must fail without losing
  // the old entry or its place.
  EXPECT_NE(m_Store.ReplaceEntry("two", 9, 9, {.custom = 1}), 0);
  EXPECT_NE(m_Store.ReplaceEntry("Two", 9, 9, {.custom = 1}), 0);
  registry::SetRootReadOnly(HKEY_CURRENT_USER, false);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Two", "Three", "ONE"}));
  EXPECT_EQ(Value("Two", "Width").bytes, Dword(1)) << "the old entry stays as it was";
}

TEST_F(PageSizeStore, ResetRemovesTheWholeStore) {
  m_Store.WriteEntry("A", nullptr, 1, 1, {}, -1);
  ASSERT_EQ(m_Store.Reset(), 0);
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(m_Store.Reset(), 0) << "nothing to remove";
}

TEST(PageSizeNames, UnitsAndTheLanguagesDefault) {
  // Millimetre names give 2 and inch names 1. "C5" and "Business Card" carry no unit in their
  // text, so the answer cannot rest on the suffix alone.
  EXPECT_EQ(pagesize::BuiltInUnits("B5 (JIS) - 182 x 257 mm"), 2u);
  EXPECT_EQ(pagesize::BuiltInUnits("A4 - 210 x 297 mm"), 2u);
  EXPECT_EQ(pagesize::BuiltInUnits("C5"), 2u);
  EXPECT_EQ(pagesize::BuiltInUnits("Letter - 8.5 x 11 in"), 1u);
  EXPECT_EQ(pagesize::BuiltInUnits("Business Card"), 1u);
  EXPECT_STREQ(pagesize::LanguageDefaultPageSize(1033), "Letter - 8.5 x 11 in");
  EXPECT_STREQ(pagesize::LanguageDefaultPageSize(4105), "Letter - 8.5 x 11 in");
  EXPECT_STREQ(pagesize::LanguageDefaultPageSize(1031), "A4 - 210 x 297 mm");
}

// A model that fixes its default page size does not offer DefaultPageSize; it then reads the
// language's default.
class DefaultPageSizeTag : public drivertest::StartedDriverSession {};

TEST_F(DefaultPageSizeTag, AModelsPageSizeLockLeavesTheLanguagesDefault) {
  SDKTagBaseC* const tag = Tag("DefaultPageSize");
  ASSERT_TRUE(tag->IsAvailable());
  // Legal is neither language's default, so a later read shows clearly whether it came from the
  // stored choice or from the language.
  tag->SetAscii("Legal - 8.5 x 14 in");
  ASSERT_STREQ(tag->GetAscii(), "Legal - 8.5 x 14 in");
  Driver().Members()->m_PageSizeLock = 1;
  EXPECT_FALSE(tag->IsAvailable());
  struct Case {
    int32_t language;
    const char* shown;
  };
  for (const Case& c : {Case{1033, "Letter - 8.5 x 11 in"}, Case{1031, "A4 - 210 x 297 mm"}}) {
    // The language changes while the lock stays on, so the default has to be worked out at each
    // read and not fixed when the lock is set.
    Dv1SetLanguage(c.language);
    EXPECT_STREQ(tag->GetAscii(), c.shown) << c.language;
  }
  Driver().Members()->m_PageSizeLock = 0;
  EXPECT_STREQ(tag->GetAscii(), "Legal - 8.5 x 14 in") << "the user's choice is kept under the lock";
}

TEST(PreferenceTexts, StoredValuesParseWholeOrNotAtAll) {
  struct Case {
    const char* text;
    bool rational;
    int32_t count;
    bool ok;
    std::vector<std::pair<int32_t, int32_t>> pieces;
  };
  // A count below the number of pieces stops early without an error, and empty text is valid with
  // no pieces. Whole numbers get denominator 1. Signs cancel but fractions are not reduced, so
  // -4/-8 gives 4/8. Refused are a zero or missing denominator, a doubled sign, a fraction where
  // whole numbers are expected, and a number too large for 32 bits.
  const Case cases[] = {
      {"1 2 3", false, 3, true, {{1, 1}, {2, 1}, {3, 1}}},
      {"1 2 3", false, 2, true, {{1, 1}, {2, 1}}},
      {"200 1/3 -4/-8", true, 3, true, {{200, 1}, {1, 3}, {4, 8}}},
      {"a/0", true, 1, false, {}},
      {"1/0", true, 1, false, {}},
      {"1/", true, 1, false, {}},
      {"--5", false, 1, false, {}},
      {"1/2", false, 1, false, {}},
      {"99999999999", false, 1, false, {}},
      {"", false, 1, true, {}},
  };
  for (const Case& c : cases) {
    std::vector<preference::PieceC> pieces;
    EXPECT_EQ(preference::ParseValues(c.text, c.rational, c.count, &pieces), c.ok) << c.text;
    // After a refusal the contents of pieces are not checked, so callers should not count on them.
    if (!c.ok) continue;
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const preference::PieceC& p : pieces) got.emplace_back(p.num, p.den);
    EXPECT_EQ(got, c.pieces) << c.text;
  }
}

TEST(StoreBoxTexts, ATranslatedFormatIsUsedOnlyWithTheEnglishConversions) {
  struct Case {
    const char* translated;
    bool used;
  };
  // The English text takes one %d. A translation with another conversion, or one more, would make
  // printf-style formatting read an argument of the wrong type or one never passed. One without
  // any is refused too, as is one with an added %%, although that consumes no argument.
  const Case cases[] = {
      {"Konnte nicht speichern. (Code %d)", true}, {"(Code %s)", false},   {"(Code %d) %d", false},
      {"(Code)", false},                            {"100%% (Code %d)", false}, {"(Code %n)", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storebox::SameConversions(c.translated, "Could not save. (Code %d)"), c.used) << c.translated;
  }
}

}  // namespace
