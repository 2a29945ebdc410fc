// The tag-file writer and reader, and the driver's tag-file operations where a unit shows them
// best: nothing to save, a scan in progress, the read callback's buffer.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>
#include <fstream>

#include "framework/driver/SDKTagFile.h"
#include "platform/profile/Profile.h"
#include "tests/framework/DispatchTestDriver.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;

namespace dispatchtest {
namespace {

class TagFile : public ::testing::Test {
 protected:
  void SetUp() override { Dv1HostReset(); }
  void TearDown() override { Dv1HostReset(); }
  std::string File(const char* name) const { return (m_Root.Root() / name).string(); }

  m470test::TestSysroot m_Root;
};

TEST_F(TagFile, WriterReplacesTheSection) {
  const std::string file = File("w.ini");
  std::ofstream(file) << "[Keep]\nA=1\n[Scan]\nOld=gone\n";
  SDKTagFileWriterC writer;
  EXPECT_TRUE(writer.Empty());
  writer.Append("Brightness(1)", "128");
  writer.Append("Gamma.Length", "3");
  writer.Append("Gamma", "0 128 255");
  writer.Append("Name", "");
  ASSERT_TRUE(writer.WriteSection(file, "Scan"));
  EXPECT_EQ(platform::profile::ReadSection(file, "Scan"),
            (std::vector<std::string>{"Brightness(1)=128", "Gamma.Length=3", "Gamma=0 128 255", "Name="}));
  EXPECT_EQ(platform::profile::ReadString(file, "Keep", "A"), "1");
  writer.Clear();
  EXPECT_TRUE(writer.Empty());
}

TEST_F(TagFile, ReaderFindsTheLastValueOfAName) {
  const std::string file = File("r.ini");
  std::ofstream(file) << "[Scan]\nBrightness(1)=40\nbrightness(1)=60\nNoValue\nText=a=b\n[Other]\nX=1\n";
  SDKTagFileReaderC reader;
  reader.Load(file, "scan");
  ASSERT_NE(reader.Find("BRIGHTNESS(1)"), nullptr);
  EXPECT_EQ(*reader.Find("BRIGHTNESS(1)"), "60");
  EXPECT_EQ(*reader.Find("Text"), "a=b");
  EXPECT_EQ(reader.Find("NoValue"), nullptr);
  EXPECT_EQ(reader.Find("X"), nullptr);
  EXPECT_EQ(*reader.Find(std::string_view("text\0more", 9)), "a=b") << "a name ends at a zero";
  EXPECT_EQ(reader.Find("Brightness"), nullptr);
  EXPECT_EQ(reader.Find("Brightness(1)="), nullptr);
  reader.Load(file, "Missing");
  EXPECT_EQ(reader.Find("Brightness(1)"), nullptr);
  reader.Load(File("none.ini"), "Scan");
  EXPECT_EQ(reader.Find("Brightness(1)"), nullptr);
}

// The writer keeps its strings between saves: a save after a longer one writes only its own entries,
// each as given.
TEST_F(TagFile, WriterWritesOnlyTheEntriesSinceTheLastClear) {
  const std::string file = File("again.ini");
  SDKTagFileWriterC writer;
  writer.Append("Brightness(1)", "128");
  writer.Append("Gamma", "0 128 255 255 255 255 255 255 255 255");
  writer.Append("Name", "first");
  ASSERT_TRUE(writer.WriteSection(file, "Scan"));
  writer.Clear();
  writer.Append("Gamma", "1");
  EXPECT_FALSE(writer.Empty());
  ASSERT_EQ(writer.Entries().size(), 1u);
  ASSERT_TRUE(writer.WriteSection(file, "Scan"));
  EXPECT_EQ(platform::profile::ReadSection(file, "Scan"), (std::vector<std::string>{"Gamma=1"}));
  writer.Clear();
  for (const char* name : {"A", "B", "C", "D"}) writer.Append(name, name);
  ASSERT_TRUE(writer.WriteSection(file, "Scan"));
  EXPECT_EQ(platform::profile::ReadSection(file, "Scan"), (std::vector<std::string>{"A=A", "B=B", "C=C", "D=D"}));
}

// Names of every length are found without regard to case, short ones and ones longer than any tag
// key, and a prefix of them as well.
TEST_F(TagFile, ReaderFindsNamesOfEveryLength) {
  const std::string file = File("long.ini");
  std::vector<std::string> names;
  for (size_t length : {1u, 15u, 16u, 95u, 96u, 97u, 200u, 5000u}) {
    std::string name(length, 'k');
    name.front() = 'N';
    name.back() = 'Z';
    names.push_back(name);
  }
  {
    std::ofstream out(file);
    out << "[Scan]\n";
    for (size_t i = 0; i < names.size(); ++i) out << names[i] << "=" << i << "\n";
  }
  SDKTagFileReaderC reader;
  reader.Load(file, "Scan");
  for (size_t i = 0; i < names.size(); ++i) {
    std::string upper = names[i];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string* value = reader.Find(upper);
    ASSERT_NE(value, nullptr) << names[i].size();
    EXPECT_EQ(*value, std::to_string(i)) << names[i].size();
    EXPECT_TRUE(reader.HoldsPrefix(upper.substr(0, upper.size() - 1))) << names[i].size();
    EXPECT_EQ(reader.Find(upper + "Z"), nullptr) << names[i].size();
    EXPECT_FALSE(reader.HoldsPrefix(upper + "Z")) << names[i].size();
  }
}

// A driver whose only tags are not saved.
class UnsavedDriverC : public SDKDriverBaseC {
 public:
  tagtest::TestLongTagC m_Counter{this, "Counter", 0};  // name only: not saved
};

TEST_F(TagFile, NothingToSave) {
  UnsavedDriverC driver;
  const std::string file = File("empty.ini");
  EXPECT_EQ(driver.HandleMessage(nullptr, ZIZ_TAG_SAVE_FILE, Ptr("Scan"), Ptr(file.c_str())),
            IsisErrorResult(ERR_WRITE_FAILED, 0));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(TagFile, NotWhileAScanRuns) {
  DispatchTestDriverC driver;
  driver.InitTags();
  const std::string file = File("scan.ini");
  driver.SetScanning(true);
  EXPECT_EQ(driver.HandleMessage(nullptr, ZIZ_TAG_SAVE_FILE, Ptr("Scan"), Ptr(file.c_str())), 0);
  EXPECT_FALSE(fs::exists(file));
  driver.SetScanning(false);
  ASSERT_EQ(driver.HandleMessage(nullptr, ZIZ_TAG_SAVE_FILE, Ptr("Scan"), Ptr(file.c_str())), 0);
  ASSERT_TRUE(platform::profile::WriteString(file, "Scan", "Brightness(1)", "99"));
  driver.SetScanning(true);
  EXPECT_EQ(driver.HandleMessage(nullptr, ZIZ_TAG_RESTORE_FILE, Ptr("Scan"), Ptr(file.c_str())), 0);
  driver.m_Window.SetLong(0, 1);
  EXPECT_EQ(driver.m_Brightness.GetLong(0), 128);
  driver.SetScanning(false);
  EXPECT_EQ(driver.HandleMessage(nullptr, ZIZ_TAG_RESTORE_FILE, Ptr("Scan"), Ptr(file.c_str())), 0);
  driver.m_Window.SetLong(0, 1);  // the test driver saves Window too
  EXPECT_EQ(driver.m_Brightness.GetLong(0), 99);
}

TEST_F(TagFile, SavesAndRestoresUnderTheTagBusyFlag) {
  DispatchTestDriverC driver;
  driver.InitTags();
  driver.m_Brightness.m_Available = false;  // still saved and restored
  const std::string file = File("busy.ini");
  ASSERT_TRUE(platform::profile::WriteString(file, "Scan", "Brightness(1)", "12"));
  ASSERT_EQ(driver.HandleMessage(nullptr, ZIZ_TAG_RESTORE_FILE, Ptr("Scan"), Ptr(file.c_str())), 0);
  EXPECT_FALSE(driver.IsTagBusy());
  driver.m_Brightness.m_Available = true;
  driver.m_Window.SetLong(0, 1);
  EXPECT_EQ(driver.m_Brightness.GetLong(0), 12);
}

TEST_F(TagFile, TheReadCallbackFillsTheBuffer) {
  DispatchTestDriverC driver;
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(driver.TagFileRead("Missing", "default!", buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "default");
  EXPECT_EQ(driver.TagFileRead("Missing", nullptr, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(driver.TagFileRead("Missing", "x", buffer, 0), 0);
  EXPECT_EQ(driver.TagFileRead("Missing", "x", nullptr, 8), 0);
}

}  // namespace
}  // namespace dispatchtest
