// Tag files through DivOrod: every saved tag written as one INI section and read back, with the
// user's setscan.ini and the profile name as defaults, and the application's own callbacks.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "tests/e2e/DriverSession.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

class TagFiles : public DriverSession {
 protected:
  std::string File(const char* name) { return (m_root.Root() / name).string(); }
  int32_t Save(const char* section, const std::string& file) {
    return Send(ZIZ_TAG_SAVE_FILE, Ptr(section), Ptr(file.c_str()));
  }
  int32_t Restore(const char* section, const std::string& file) {
    return Send(ZIZ_TAG_RESTORE_FILE, Ptr(section), Ptr(file.c_str()));
  }
};

TEST_F(TagFiles, EverySavedTagIntoOneSection) {
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_BRIGHTNESS, 40), 0);  // front and back
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 0), 0);
  const std::string file = File("tags.ini");
  ASSERT_EQ(Save("Scan", file), 0);
  const std::vector<std::string> expected = {
      "ScannerID=Tarvo M-470",
      "ScanType=3",
      "Brightness(-1)=40",
      "Brightness(0)=128",
      "Brightness(1)=40",
      "Contrast(-1)=100",
      "Contrast(0)=100",
      "Contrast(1)=100",
      "TextEnhanceBrightness(-1)=128",  // unavailable tags are saved too
      "TextEnhanceBrightness(0)=128",
      "TextEnhanceBrightness(1)=128",
      "XResolution=200",
      "PageSize=Letter",
  };
  EXPECT_EQ(platform::profile::ReadSection(file, "Scan"), expected);

  // A second save replaces the section; other sections stay.
  ASSERT_TRUE(platform::profile::WriteString(file, "Other", "Key", "kept"));
  ASSERT_EQ(SetLong(ISIS_TAG_SCAN_TYPE, 4), 0);
  ASSERT_EQ(Save("Scan", file), 0);
  EXPECT_EQ(platform::profile::ReadString(file, "Scan", "ScanType"), "4");
  EXPECT_EQ(platform::profile::ReadSection(file, "Scan")->size(), expected.size());
  EXPECT_EQ(platform::profile::ReadString(file, "Other", "Key"), "kept");
}

TEST_F(TagFiles, SeveralValuesSaveTheirCount) {
  ASSERT_EQ(Send(ZIZ_TAG_SET_LENGTH, TagArg(ISIS_TAG_SCAN_TYPE), 3), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_SCAN_TYPE, 2, 1), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_SCAN_TYPE, 4, 2), 0);
  const std::string file = File("tags.ini");
  ASSERT_EQ(Save("Scan", file), 0);
  EXPECT_EQ(platform::profile::ReadString(file, "Scan", "ScanType.Length"), "3");
  EXPECT_EQ(platform::profile::ReadString(file, "Scan", "ScanType"), "3 2 4");
  EXPECT_EQ(platform::profile::ReadString(file, "Scan", "Brightness(1).Length"), std::nullopt);
}

TEST_F(TagFiles, RestoreTakesTheLastValueOfAKey) {
  const std::string file = File("restore.ini");
  std::ofstream(file) << "[Scan]\r\n"
                         "Brightness(1)=40\r\n"
                         "Brightness(1)=60\r\n"
                         "brightness(-1)=70\r\n"
                         "ScanType.Length=2\r\n"
                         "ScanType=4 2\r\n"
                         "PageSize=A4\r\n"
                         "XResolution=600/2\r\n"
                         "Contrast(1)=\r\n"
                         "[Other]\r\n"
                         "PageSize=Legal\r\n";
  ASSERT_EQ(Restore("Scan", file), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, -1), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_BRIGHTNESS), 70);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_BRIGHTNESS), 60);
  EXPECT_EQ(GetLong(ISIS_TAG_CONTRAST), 100);  // an empty value keeps the element
  int32_t count = 0;
  ASSERT_EQ(Send(ZIZ_TAG_GET_LENGTH, TagArg(ISIS_TAG_SCAN_TYPE), Ptr(&count)), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE, 0), 4);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE, 1), 2);
  EXPECT_EQ(GetText(kPageSize), "A4");
  IsisRational resolution{};
  ASSERT_EQ(Send(ZIZ_TAG_GET_RATIONAL, TagArg(ISIS_TAG_XRESOLUTION), Ptr(&resolution)), 0);
  EXPECT_EQ(resolution.numerator, 300);
  EXPECT_EQ(resolution.denominator, 1);
  // A missing section changes nothing.
  ASSERT_EQ(Restore("Missing", file), 0);
  EXPECT_EQ(GetText(kPageSize), "A4");
}

TEST_F(TagFiles, DefaultsAreTheProfileNameInTheUsersSetscan) {
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_FILE, 0, 0), 0);
  const fs::path setscan = platform::folders::AppData() / "ISIS Drivers" / "setscan.ini";
  EXPECT_EQ(platform::profile::ReadString(setscan, "M470-Tarvo M-470", "PageSize"), "Letter");
  ASSERT_EQ(Send(ZIZ_TAG_SET_ASCII, TagArg(kPageSize), Ptr("A5")), 0);
  ASSERT_EQ(Send(ZIZ_TAG_RESTORE_FILE, 0, 0), 0);
  EXPECT_EQ(GetText(kPageSize), "Letter");

  // The profile name follows the ScannerID text.
  ASSERT_EQ(Send(ZIZ_DRV_PERMS, Ptr("Office"), 0), 0);
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_FILE, 0, 0), 0);
  EXPECT_EQ(platform::profile::ReadString(setscan, "M470-Office", "ScannerID"), "Office");
}

TEST_F(TagFiles, FileNamesThatCannotBeUsed) {
  const std::string longName = File(std::string(5000, 'n').c_str());
  EXPECT_EQ(Save("Scan", longName), Err(ERR_BAD_ARGUMENT));
  EXPECT_EQ(Restore("Scan", longName), Err(ERR_BAD_ARGUMENT));
  EXPECT_EQ(Save("Scan", ""), Err(ERR_BAD_ARGUMENT));
  fs::create_directories(m_root.Root() / "folder.ini");
  EXPECT_EQ(Save("Scan", File("folder.ini")), Err(ERR_WRITE_FAILED));
  EXPECT_EQ(Save("Scan", File("no/such/folder/tags.ini")), Err(ERR_WRITE_FAILED));
  // A value that could not be read back is refused as a whole.
  ASSERT_EQ(Send(ZIZ_TAG_SET_ASCII, TagArg(ISIS_TAG_SCANNER_ID), Ptr("two\nlines")), 0);
  EXPECT_EQ(Save("Scan", File("tags.ini")), Err(ERR_WRITE_FAILED));
  EXPECT_FALSE(fs::exists(File("tags.ini")));
}

// The application's own callbacks.
struct Collected {
  void* context = nullptr;
  intptr_t user = 0;
  std::vector<std::pair<std::string, std::string>> pairs;
};

int32_t Collect(void* context, const char* key, const char* value, intptr_t user) {
  auto* collected = reinterpret_cast<Collected*>(user);
  collected->context = context;
  collected->user = user;
  collected->pairs.emplace_back(key, value);
  return 0;
}

const std::map<std::string, std::string> kServed = {{"Brightness(1)", "77"}, {"PageSize", "A5"}};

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
  EXPECT_EQ(collected.context, m_host.Instance());
  EXPECT_EQ(collected.user, Ptr(&collected));
  ASSERT_EQ(collected.pairs.size(), 13u);
  EXPECT_EQ(collected.pairs[2], (std::pair<std::string, std::string>("Brightness(-1)", "128")));

  ASSERT_EQ(Send(ZIZ_TAG_RESTORE_FILEEX, Ptr(&Serve), 0), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_BRIGHTNESS), 77);
  EXPECT_EQ(GetText(kPageSize), "A5");
  EXPECT_EQ(GetLong(ISIS_TAG_CONTRAST), 100);

  EXPECT_EQ(Send(ZIZ_TAG_SAVE_FILEEX, 0, 0), Err(ERR_BAD_ARGUMENT));
  EXPECT_EQ(Send(ZIZ_TAG_RESTORE_FILEEX, 0, 0), Err(ERR_BAD_ARGUMENT));
}

}  // namespace
}  // namespace e2e
