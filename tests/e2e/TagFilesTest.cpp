// Tag files through DivOrod: every saved tag written as one INI section and read back, with the
// user's setscan.ini and the profile name as defaults, and the application's own callbacks.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "tests/e2e/DriverSession.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

// Each test drives saving and restoring by messages alone and checks the files with
// platform::profile, so what the driver wrote is read back by code other than its own restore.
class TagFiles : public DriverSession {
 protected:
  std::string File(const char* name) { return (m_Root.Root() / name).string(); }
  // The section travels in the first argument and the path in the second. Ptr passes bare
  // addresses, so both strings have to live until Send returns. The driver's result comes back
  // untouched for the test to compare with 0 or Err(...).
  int32_t Save(const char* section, const std::string& file) {
    return Send(ZIZ_TAG_SAVE_FILE, Ptr(section), Ptr(file.c_str()));
  }
  int32_t Restore(const char* section, const std::string& file) {
    return Send(ZIZ_TAG_RESTORE_FILE, Ptr(section), Ptr(file.c_str()));
  }
};

// The keys of a section, and the value of one key.
std::vector<std::string> Keys(const std::vector<std::string>& lines) {
  std::vector<std::string> keys;
  // The key ends at the first '=', so "BrightnessManual(1)=40" gives "BrightnessManual(1)". A line
  // without '=' is kept whole, because find then returns npos.
  for (const std::string& line : lines) keys.push_back(line.substr(0, line.find('=')));
  return keys;
}

TEST_F(TagFiles, EverySavedTagIntoOneSection) {
  // Brightness is set with window 1 selected, and a set at the front also writes the back. One set
  // therefore accounts for both BrightnessManual(1)=40 and BrightnessManual(-1)=40 below.
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_BRIGHTNESS, 40), 0);  // front and back
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 0), 0);
  const std::string file = File("tags.ini");
  ASSERT_EQ(Save("Scan", file), 0);
  const std::optional<std::vector<std::string>> section = platform::profile::ReadSection(file, "Scan");
  // The section is dereferenced from here on, so the test has to stop if it is absent.
  ASSERT_TRUE(section);
  // Brightness is kept as its automatic and manual values, the area in inches as one value for all
  // windows; unavailable tags are saved too.
  for (const char* line : {"ScanType=0", "BrightnessAuto(-1)=0", "BrightnessAuto(1)=0", "BrightnessManual(-1)=40",
                           "BrightnessManual(1)=40", "ContrastManual(1)=4", "XResolution(1)=200",
                           "ImageWidthInch=17/2", "ColorReductMethod=3", "ScanAhead=0", "PageSize=Letter - 8.5 x 11 in"}) {
    // Whole lines are compared, key and value together, and their order in the section does not
    // matter.
    EXPECT_NE(std::find(section->begin(), section->end(), line), section->end()) << line;
  }
  // Tags that are not saved: views, pixel values, the device selection.
  const std::vector<std::string> keys = Keys(*section);
  for (const char* key : {"Brightness(1)", "Mode(1)", "ImageWidth", "Config_1", "ScannerID"}) {
    // Whole keys are compared, so "Brightness(1)" is not found merely because
    // "BrightnessManual(1)" exists.
    EXPECT_EQ(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
  }

  // A second save replaces the section; other sections stay.
  ASSERT_TRUE(platform::profile::WriteString(file, "Other", "Key", "kept"));
  // ScanType moves from 0 to 4 so that the second save can be told from the first.
  ASSERT_EQ(SetLong(ISIS_TAG_SCAN_TYPE, 4), 0);
  ASSERT_EQ(Save("Scan", file), 0);
  EXPECT_EQ(platform::profile::ReadString(file, "Scan", "ScanType"), "4");
  // An equal line count shows that the old lines were replaced; lines added after them would make
  // the section longer.
  EXPECT_EQ(platform::profile::ReadSection(file, "Scan")->size(), section->size());
  EXPECT_EQ(platform::profile::ReadString(file, "Other", "Key"), "kept");
}

TEST_F(TagFiles, SeveralValuesSaveTheirCount) {
  // The length comes first so that indexes 1 and 2 exist. Index 0 is not set and keeps 0, which
  // gives "0 3 4" below.
  ASSERT_EQ(Send(ZIZ_TAG_SET_LENGTH, IsisTagArgument(ISIS_TAG_SCAN_TYPE), 3), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_SCAN_TYPE, 3, 1), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_SCAN_TYPE, 4, 2), 0);
  const std::string file = File("tags.ini");
  ASSERT_EQ(Save("Scan", file), 0);
  EXPECT_EQ(platform::profile::ReadString(file, "Scan", "ScanType.Length"), "3");
  EXPECT_EQ(platform::profile::ReadString(file, "Scan", "ScanType"), "0 3 4");
  // A tag with a single value gets no Length key at all; nullopt means a missing key, not an empty
  // one.
  EXPECT_EQ(platform::profile::ReadString(file, "Scan", "BrightnessManual(1).Length"), std::nullopt);
}

TEST_F(TagFiles, RestoreTakesTheLastValueOfAKey) {
  const std::string file = File("restore.ini");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Restore reads it.
  std::ofstream(file) << "[Scan]\r\n"
                         "BrightnessAuto(1)=0\r\n"
                         "BrightnessAuto(-1)=0\r\n"
                         "BrightnessManual(1)=40\r\n"
                         "BrightnessManual(1)=60\r\n"
                         "brightnessmanual(-1)=70\r\n"
                         "ScanType.Length=2\r\n"
                         "ScanType=4 3\r\n"
                         "PageSize=A4 - 210 x 297 mm\r\n"
                         "XResolution(1)=600/2\r\n"
                         "ContrastManual(1)=\r\n"
                         "[Other]\r\n"
                         "PageSize=Legal - 8.5 x 14 in\r\n";
  ASSERT_EQ(Restore("Scan", file), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, -1), 0);
  // The key for the back window is written in lower case in the file, so 70 also shows that case
  // is ignored.
  EXPECT_EQ(GetLong(ISIS_TAG_BRIGHTNESS), 70);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  // The file gives this key twice, 40 and then 60, and the later line wins.
  EXPECT_EQ(GetLong(ISIS_TAG_BRIGHTNESS), 60);
  EXPECT_EQ(GetLong(ISIS_TAG_CONTRAST), 4);  // an empty value keeps the element
  int32_t count = 0;
  ASSERT_EQ(Send(ZIZ_TAG_GET_LENGTH, IsisTagArgument(ISIS_TAG_SCAN_TYPE), Ptr(&count)), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE, 0), 4);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE, 1), 3);
  EXPECT_EQ(GetText(kPageSize), "A4 - 210 x 297 mm");
  IsisRational resolution{};
  ASSERT_EQ(Send(ZIZ_TAG_GET_RATIONAL, IsisTagArgument(ISIS_TAG_XRESOLUTION), Ptr(&resolution)), 0);
  // The file says 600/2 and the tag answers 300/1, the listed resolution in lowest terms.
  EXPECT_EQ(resolution.numerator, 300);
  EXPECT_EQ(resolution.denominator, 1);
  // A missing section changes nothing.
  ASSERT_EQ(Restore("Missing", file), 0);
  EXPECT_EQ(GetText(kPageSize), "A4 - 210 x 297 mm");
}

TEST_F(TagFiles, DefaultsAreTheProfileNameInTheUsersSetscan) {
  // Null for both arguments selects the default section and the default file.
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_FILE, 0, 0), 0);
  const fs::path setscan = platform::folders::AppData() / "ISIS Drivers" / "setscan.ini";
  EXPECT_EQ(platform::profile::ReadString(setscan, "M470-Tarvo M-470", "PageSize"), "Letter - 8.5 x 11 in");
  // The size is changed after the save, so that reading Letter again can only come from the
  // restore.
  ASSERT_EQ(Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(kPageSize), Ptr("A5 - 148 x 210 mm")), 0);
  ASSERT_EQ(Send(ZIZ_TAG_RESTORE_FILE, 0, 0), 0);
  EXPECT_EQ(GetText(kPageSize), "Letter - 8.5 x 11 in");

  // The profile name follows the ScannerID text.
  ASSERT_EQ(Send(ZIZ_DRV_PERMS, Ptr("Office"), 0), 0);
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_FILE, 0, 0), 0);
  EXPECT_EQ(platform::profile::ReadString(setscan, "M470-Office", "ScanType"), "0");
}

TEST_F(TagFiles, FileNamesThatCannotBeUsed) {
  const std::string longName = File(std::string(5000, 'n').c_str());
  EXPECT_EQ(Save("Scan", longName), Err(ERR_BAD_ARGUMENT));
  EXPECT_EQ(Restore("Scan", longName), Err(ERR_BAD_ARGUMENT));
  // An empty path is refused, whereas a null one stands for the default file.
  EXPECT_EQ(Save("Scan", ""), Err(ERR_BAD_ARGUMENT));
  // A folder already holding the file's name makes the write itself fail, which gives a different
  // error from a bad name.
  fs::create_directories(m_Root.Root() / "folder.ini");
  EXPECT_EQ(Save("Scan", File("folder.ini")), Err(ERR_WRITE_FAILED));
  EXPECT_EQ(Save("Scan", File("no/such/folder/tags.ini")), Err(ERR_WRITE_FAILED));
}

// The application's own callbacks.
struct Collected {
  void* context = nullptr;
  intptr_t user = 0;
  std::vector<std::pair<std::string, std::string>> pairs;
};

// The user value must be the address of a Collected that outlives the Send. Key and value are
// copied into strings, so nothing depends on the driver's pointers after the return.
int32_t Collect(void* context, const char* key, const char* value, intptr_t user) {
  auto* collected = reinterpret_cast<Collected*>(user);
  collected->context = context;
  collected->user = user;
  collected->pairs.emplace_back(key, value);
  return 0;
}

const std::map<std::string, std::string> kServed = {
    {"BrightnessAuto(1)", "0"}, {"BrightnessManual(1)", "77"}, {"PageSize", "A5 - 148 x 210 mm"}};

// A key absent from kServed is answered with the default handed in. The size includes the
// terminator and must be at least 1: with size 4, "A5 - 148 x 210 mm" is cut to "A5 " and 3 is
// returned.
int32_t Serve(void*, const char* key, const char* def, char* buffer, int32_t size, intptr_t) {
  const auto it = kServed.find(key);
  const std::string value = it == kServed.end() ? def : it->second;
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(value.size()), size - 1);
  std::memcpy(buffer, value.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

TEST_F(TagFiles, ApplicationCallbacks) {
  Collected collected;
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_FILEEX, Ptr(&Collect), Ptr(&collected)), 0);
  EXPECT_EQ(collected.context, m_Host.Instance());
  EXPECT_EQ(collected.user, Ptr(&collected));
  const std::pair<std::string, std::string> manual("BrightnessManual(-1)", "128");
  EXPECT_NE(std::find(collected.pairs.begin(), collected.pairs.end(), manual), collected.pairs.end());

  ASSERT_EQ(Send(ZIZ_TAG_RESTORE_FILEEX, Ptr(&Serve), 0), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_BRIGHTNESS), 77);
  EXPECT_EQ(GetText(kPageSize), "A5 - 148 x 210 mm");
  // Contrast is not in kServed, so Serve returned the default it was given and the value stays 4.
  EXPECT_EQ(GetLong(ISIS_TAG_CONTRAST), 4);

  // Without a callback there is no default to fall back on, unlike the null arguments of
  // ZIZ_TAG_SAVE_FILE.
  EXPECT_EQ(Send(ZIZ_TAG_SAVE_FILEEX, 0, 0), Err(ERR_BAD_ARGUMENT));
  EXPECT_EQ(Send(ZIZ_TAG_RESTORE_FILEEX, 0, 0), Err(ERR_BAD_ARGUMENT));
}

}  // namespace
}  // namespace e2e
