/*
 * Checks how integers and strings travel between the user's registry and the archive objects that
 * remember them. A read fills an archive with its section, entry, current value and loaded value;
 * a write later takes the names and value from that same object, so the read has to come first.
 * Comparing the current value with the loaded one decides whether a write touches the registry.
 * The tests seed and inspect the registry directly, so a mistake shared by the read and write
 * functions would still show.
 */
#include "svctool/common/ProfileArchive.h"

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "svctool/common/AppProfile.h"
#include "tests/support/TestSysroot.h"

namespace {

using platform::HKEY_CURRENT_USER;
namespace registry = platform::registry;

// Where the tool keeps its section "Scanner", as a user or another program sees it.
constexpr const char* kScannerKey = "Software\\Tarvo Electronics Inc.\\Brisko-Torvask\\470Tool\\Scanner";

// Stores one value under the Scanner key without going through the archive functions. The single
// value is passed as a span of length one.
void Seed(const registry::NamedValue& value) {
  ASSERT_EQ(registry::SetValues(HKEY_CURRENT_USER, kScannerKey, std::span(&value, 1)), platform::ERROR_SUCCESS);
}

// The four bytes of v in the machine's own order, as the raw data of a REG_DWORD.
std::string Dword(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

class ProfileArchive : public ::testing::Test {
 protected:
  m470test::TestSysroot m_Sysroot;
};

TEST_F(ProfileArchive, ToolProfileLivesInTheUsersRegistry) {
  EXPECT_EQ(GetToolProfile().SectionKey("General"),
            "Software\\Tarvo Electronics Inc.\\Brisko-Torvask\\470Tool\\General");
}

TEST_F(ProfileArchive, LongReadsValueOrDefaultAndCountsAsUnchanged) {
  // The cast stores -5 as 0xFFFFFFFB; the read must turn it back into a signed -5 and not a large
  // positive number.
  Seed({.name = "OffsetTarget", .type = platform::REG_DWORD, .bytes = Dword(static_cast<uint32_t>(-5))});
  // The explicit length 3 keeps the closing zero byte as part of the stored text.
  Seed({.name = "GainTarget1", .type = platform::REG_SZ, .bytes = std::string("77\0", 3)});

  struct Case {
    const char* entry;
    int32_t def;
    int32_t expected;
  };
  const Case cases[] = {
      {"OffsetTarget", 70, -5},  // stored
      {"offsettarget", 70, -5},  // names without case
      {"GainTarget1", 3904, 3904},  // a text is no integer
      {"SP1Target2", 3072, 3072},  // absent
  };
  for (const Case& c : cases) {
    // A new archive for each case, so no value or name is left over from the case before.
    COxaArchiveLong archive;
    EXPECT_EQ(GetProfileArchiveLong(archive, "Scanner", c.entry, c.def), c.expected) << c.entry;
    EXPECT_EQ(archive.Value(), c.expected);
    // The default counts as loaded too. An absent entry therefore reads as unchanged, and writing
    // it back would store nothing.
    EXPECT_EQ(archive.LoadedValue(), c.expected);
    EXPECT_FALSE(archive.IsChanged());
    EXPECT_EQ(archive.Section(), "Scanner");
    EXPECT_EQ(archive.Entry(), c.entry);
    EXPECT_EQ(archive.GetType(), 1);
  }
}

TEST_F(ProfileArchive, OnlyChangedValuesAreWrittenBack) {
  COxaArchiveLong unchanged, changed;
  GetProfileArchiveLong(unchanged, "Scanner", "Gain Max", 255);
  GetProfileArchiveLong(changed, "Scanner", "Gain Min", 0);
  changed.SetValue(12);
  EXPECT_TRUE(changed.IsChanged());

  // Success here means that nothing failed, not that something was stored: the unchanged value
  // also returns true.
  EXPECT_TRUE(WriteProfileArchiveLong(unchanged));
  EXPECT_TRUE(WriteProfileArchiveLong(changed));
  EXPECT_FALSE(registry::GetDword(HKEY_CURRENT_USER, kScannerKey, "Gain Max")) << "nothing written";
  // The loaded value was 0 and the new one is 12, so this entry is written.
  EXPECT_EQ(registry::GetDword(HKEY_CURRENT_USER, kScannerKey, "Gain Min"), 12u);
  EXPECT_EQ(changed.LoadedValue(), 0) << "a write keeps the loaded value";

  COxaArchiveLong again;
  EXPECT_EQ(GetProfileArchiveLong(again, "Scanner", "Gain Min", 0), 12);
}

TEST_F(ProfileArchive, StringRoundTrip) {
  COxaArchiveString log;
  EXPECT_EQ(GetProfileArchiveString(log, "Scanner", "Log File", ""), "");
  EXPECT_EQ(log.GetType(), 2);
  EXPECT_FALSE(log.IsChanged());
  EXPECT_TRUE(WriteProfileArchiveString(log));
  EXPECT_FALSE(registry::GetString(HKEY_CURRENT_USER, kScannerKey, "Log File"));

  log.SetValue("adjust.log");
  EXPECT_TRUE(log.IsChanged());
  EXPECT_TRUE(WriteProfileArchiveString(log));
  EXPECT_EQ(registry::GetString(HKEY_CURRENT_USER, kScannerKey, "Log File"), "adjust.log");

  COxaArchiveString reread;
  // The default "x" differs from the stored text, which proves that the answer came from the
  // registry.
  EXPECT_EQ(GetProfileArchiveString(reread, "Scanner", "Log File", "x"), "adjust.log");
  EXPECT_EQ(reread.LoadedValue(), "adjust.log");
}

TEST_F(ProfileArchive, RefusedWriteIsReported) {
  COxaArchiveLong archive;
  GetProfileArchiveLong(archive, "Scanner", "Resist Max", 200);
  archive.SetValue(201);
  registry::SetRootReadOnly(HKEY_CURRENT_USER, true);
  const bool written = WriteProfileArchiveLong(archive);
  // The root is made writable again before the result is checked, so the refusal covers just the
  // one write.
  registry::SetRootReadOnly(HKEY_CURRENT_USER, false);
  EXPECT_FALSE(written);
}

TEST(OxaArchive, CopiesAndChangeState) {
  // The current value comes first and the loaded value second: 5 against 7 is a change.
  COxaArchiveLong a(5, 7);
  a.SetNames("S", "E");
  EXPECT_TRUE(a.IsChanged());
  const COxaArchiveLong b = a;
  EXPECT_EQ(b.Section(), "S");
  EXPECT_EQ(b.Value(), 5);
  EXPECT_EQ(b.LoadedValue(), 7);
  // With one argument both values are the same.
  EXPECT_FALSE(COxaArchiveLong(9).IsChanged());

  COxaArchiveString s("abc", "abd");
  EXPECT_TRUE(s.IsChanged());
  // Going back to the loaded text clears the change, so the state follows from comparing the two
  // values and is not a flag set by SetValue.
  s.SetValue("abd");
  EXPECT_FALSE(s.IsChanged());
}

}  // namespace
