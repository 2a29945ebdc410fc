// "ledAdjustment.txt": written in the table's order, read back field by field, unknown names
// skipped, and a file with a bad value refused whole.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/folders/Folders.h"
#include "svctool/monitor/LedAdjustmentFile.h"
#include "tests/support/TestSysroot.h"

namespace monitortest {
namespace {

using namespace brisko;

// Every field a value of its own.
CSetting Numbered() {
  CSetting s;
  // Counting starts at 1, so the first field already differs from zero and a field that was not
  // read back would show.
  uint16_t n = 1;
  for (const LedFileField& field : LedFileFields()) {
    // Exactly one of the two accessors applies to a field, and byteField being set decides which.
    // The factors keep the values in range for the 18 fields of the table: the last gets 18 * 401
    // = 7218, below the 8191 an LED field takes.
    if (field.byteField) *field.byteField(s) = static_cast<uint8_t>(n * 13);
    else *field.levelField(s) = static_cast<uint16_t>(n * 401);
    ++n;
  }
  return s;
}

// Compares only the fields the file format knows, so a difference elsewhere in the setting goes
// unnoticed. The parameters are not const because the accessors also serve for writing.
bool SameFields(CSetting& a, CSetting& b) {
  for (const LedFileField& field : LedFileFields()) {
    if (field.byteField ? *field.byteField(a) != *field.byteField(b) : *field.levelField(a) != *field.levelField(b)) {
      return false;
    }
  }
  return true;
}

// A file that cannot be opened gives an empty string, so a comparison with expected text fails
// instead of the helper reporting an error.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// gtest builds a new fixture for each test, so a file left by one test is not in the sysroot of
// the next.
class LedAdjustmentFile : public ::testing::Test {
 protected:
  m470test::TestSysroot m_Sysroot;
};

TEST_F(LedAdjustmentFile, RoundTripsEveryFieldInTheTablesOrderInThePrivateTemporaryFolder) {
  CSetting written = Numbered();
  const std::filesystem::path path = LedAdjustmentPath();
  EXPECT_EQ(path.filename(), "ledAdjustment.txt");
  EXPECT_EQ(path.parent_path(), platform::folders::TempDir());
  ASSERT_EQ(WriteLedAdjustmentFile(path, written), 0);
  const std::string text = FileText(path);
  // The numbers prove the order as well as the names: fields one, two and three carry 1 * 13, 2 *
  // 13 and 3 * 13.
  EXPECT_TRUE(text.starts_with("Gain Front and Red\n13\nOffset Front and Red\n26\nGain Back and Blue\n39\n")) << text;
  EXPECT_TRUE(text.ends_with("LED Back Opposite Blue\n7218\n")) << text;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask 077 selects the permission bits of the group and of others, all of which must be off.
  EXPECT_EQ(st.st_mode & 077, 0u) << "the user's own";

  CSetting read;
  EXPECT_EQ(ReadLedAdjustmentFile(path, read), LedFileResult::Read);
  EXPECT_TRUE(SameFields(read, written));
  EXPECT_EQ(read.setGain().FrontPara1, 0) << "no field outside the table";
}

TEST_F(LedAdjustmentFile, UnknownNamesAreSkippedAndFieldsNotNamedStay) {
  CSetting setting = Numbered();
  CSetting before = setting;
  // The LED line in this text is valid and comes before the faulty end, so an unchanged setting
  // shows that values are not stored until the whole text has been accepted.
  const std::string text =
      "Comment\n12345\r\n"
      "LED Front Red\r\n8191 and more\r\n"
      "led front green\n1\n"  // names match exactly
      "Gain Green\n  +7\n"
      "Gain Front and Red\n";  // a name at the end without its value line
  EXPECT_EQ(ParseLedAdjustment(text, setting), LedFileResult::Refused) << "a known name needs a value";
  EXPECT_TRUE(SameFields(setting, before));

  const std::string good = "Comment\n12345\r\nLED Front Red\r\n8191 and more\r\nled front green\n1\nGain Green\n  +7\n";
  EXPECT_EQ(ParseLedAdjustment(good, setting), LedFileResult::Read);
  // Reading stops after the leading number, so " and more" is dropped; leading blanks and a plus
  // sign are accepted too, as the 7 below shows.
  EXPECT_EQ(setting.setLEDFront().Red, 8191);
  EXPECT_EQ(setting.setGain().FBGreenGrayOdd, 7);
  // The two fields that were meant to change are put back, so that one comparison covers all the
  // others.
  setting.setLEDFront().Red = before.setLEDFront().Red;
  setting.setGain().FBGreenGrayOdd = before.setGain().FBGreenGrayOdd;
  EXPECT_TRUE(SameFields(setting, before)) << "every other field as it was";
}

TEST_F(LedAdjustmentFile, AValueOutsideItsFieldRefusesTheWholeFile) {
  struct Case {
    const char* text;
    bool read;
  };
  // The first row holds the highest values accepted, 255 for a gain and 8191 for an LED, and the
  // next two go one past each. In the third row the bad value comes second, after a gain that is
  // good by itself.
  const Case cases[] = {
      {"Gain Front and Red\n255\nLED Back Blue\n8191\n", true},
      {"Gain Front and Red\n256\nLED Back Blue\n8191\n", false},
      {"Gain Front and Red\n255\nLED Back Blue\n8192\n", false},
      {"Offset Green\n-1\n", false},
      {"LED Front Opposite Red\nabc\n", false},
      {"LED Front Opposite Red\n\n", false},
      {"LED Front Opposite Red\n99999999999999999999999\n", false},
      {"Offset Green\n0x10\n", true},  // the leading number only: 0
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The numbered setting has 13 in the first gain, so a 255 stored before the refusal would be
    // noticed.
    CSetting setting = Numbered();
    CSetting before = setting;
    std::string problem;
    EXPECT_EQ(ParseLedAdjustment(c.text, setting, &problem), c.read ? LedFileResult::Read : LedFileResult::Refused);
    if (!c.read) {
      EXPECT_TRUE(SameFields(setting, before)) << "nothing stored before the bad value either";
      EXPECT_NE(problem.find("needs a value from 0 to "), std::string::npos) << problem;
    }
  }
}

TEST_F(LedAdjustmentFile, AMissingFileReadsNothingAndALinkOrFolderIsRefused) {
  CSetting setting = Numbered();
  CSetting before = setting;
  const std::filesystem::path path = LedAdjustmentPath();
  EXPECT_EQ(ReadLedAdjustmentFile(path, setting), LedFileResult::Missing);

  const std::filesystem::path elsewhere = m_Sysroot.Root() / "planted.txt";
  // The linked file has valid content, so the refusal is due to the link itself. Had the link been
  // followed, the red level would have become 1, which differs from its numbered value.
  std::ofstream(elsewhere) << "LED Front Red\n1\n";
  std::filesystem::create_symlink(elsewhere, path);
  EXPECT_EQ(ReadLedAdjustmentFile(path, setting), LedFileResult::Refused);
  EXPECT_TRUE(SameFields(setting, before));

  // Written over the link: the link is replaced, the file it named stays as it was.
  ASSERT_EQ(WriteLedAdjustmentFile(path, setting), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(FileText(elsewhere), "LED Front Red\n1\n");

  // The regular file written above has to go before a folder can take its name.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_EQ(ReadLedAdjustmentFile(path, setting), LedFileResult::Refused);
}

}  // namespace
}  // namespace monitortest
