// Saving and restoring the tags through an application's callbacks, through DivOrod: what the
// driver sets again through the tags' setters, what it re-applies afterwards, and the per-host
// settings file it hands the TWAIN bridge.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/process/HostProgram.h"
#include "platform/profile/Profile.h"
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

// The application's side of a restore: the values it serves and the keys it was asked, and the
// user values both callbacks were given.
struct HostDouble {
  std::map<std::string, std::string> served;
  std::vector<std::string> asked;
  std::vector<intptr_t> users;
  // The file names as they were during the call: the driver's own name lives only for the call.
  std::vector<std::string> userTexts;
  std::map<std::string, std::string> saved;
};
HostDouble* g_Host = nullptr;

int32_t Serve(void*, const char* key, const char* def, char* buffer, int32_t size, intptr_t user) {
  g_Host->asked.emplace_back(key);
  g_Host->users.push_back(user);
  g_Host->userTexts.push_back(user ? reinterpret_cast<const char*>(user) : "");
  const auto it = g_Host->served.find(key);
  const std::string value = it == g_Host->served.end() ? (def ? def : "") : it->second;
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(value.size()), size - 1);
  std::memcpy(buffer, value.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

int32_t Keep(void*, const char* key, const char* value, intptr_t user) {
  g_Host->users.push_back(user);
  g_Host->userTexts.push_back(user ? reinterpret_cast<const char*>(user) : "");
  g_Host->saved[key] = value ? value : "";
  return 0;
}

class TagSaveRestore : public DriverSession {
 protected:
  void SetUp() override {
    g_Host = &m_Double;
    DriverSession::SetUp();
  }
  void TearDown() override {
    DriverSession::TearDown();
    g_Host = nullptr;
  }
  int32_t Restore(intptr_t user = 0) { return Send(ZIZ_TAG_RESTORE_FILEEX, Ptr(&Serve), user); }
  int32_t At(uint16_t tag, int16_t window) {
    EXPECT_EQ(SetLong(ISIS_TAG_WINDOW, window), 0);
    const int32_t value = GetLong(tag);
    EXPECT_EQ(SetLong(ISIS_TAG_WINDOW, 0), 0);
    return value;
  }
  HostDouble m_Double;
};

TEST_F(TagSaveRestore, AnIndexedManualBrightnessSetsOnlyThatWindow) {
  m_Double.served["BrightnessManual(-1)"] = "140";
  ASSERT_EQ(Restore(), 0);
  EXPECT_EQ(At(ISIS_TAG_BRIGHTNESS, -1), 140);
  EXPECT_EQ(At(ISIS_TAG_BRIGHTNESS, -2), 128);
  EXPECT_EQ(At(ISIS_TAG_BRIGHTNESS, 1), 128);
  EXPECT_EQ(GetLong(ISIS_TAG_WINDOW), 0) << "the window selected before";
}

TEST_F(TagSaveRestore, AnEmptyContrastChangesNothing) {
  const int32_t before = At(ISIS_TAG_CONTRAST, 1);
  for (const char* key : {"ContrastAuto(1)", "ContrastAuto(-1)", "ContrastAuto"}) m_Double.served[key] = "";
  ASSERT_EQ(Restore(), 0);
  EXPECT_EQ(At(ISIS_TAG_CONTRAST, 1), before);
  EXPECT_NE(std::find(m_Double.asked.begin(), m_Double.asked.end(), "ContrastAuto(1)"), m_Double.asked.end());
}

// The resolutions are evaluated again once everything is back: a resolution the device does not
// offer, restored as it came, is saved again as the one the device scans at.
TEST_F(TagSaveRestore, TheResolutionsAreAppliedAgainAfterARestore) {
  m_Double.served["XResolution(1)"] = "325";
  ASSERT_EQ(Restore(), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  IsisRational read{};
  ASSERT_EQ(Send(ZIZ_TAG_GET_RATIONAL, IsisTagArgument(ISIS_TAG_XRESOLUTION), Ptr(&read)), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 0), 0);
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_FILEEX, Ptr(&Keep), 0), 0);
  EXPECT_NE(m_Double.saved["XResolution(1)"], "325");
  EXPECT_EQ(m_Double.saved["XResolution(1)"], std::to_string(read.numerator / read.denominator));
}

// Behind the TWAIN bridge the driver names the host program's own file to both callbacks.
class TwainSaveRestore : public TagSaveRestore {
 protected:
  void BeforeLoad() override {
    platform::folders::EnsureDir(platform::folders::WindowsDir());
    ASSERT_TRUE(platform::profile::WriteString(platform::folders::WindowsDir() / "setscan.ini", "M470",
                                               "TwainSettingFile", "1"));
  }
  void EnterTwain() {
    int32_t word = 0;
    ASSERT_EQ(Send(ZIZ_TAG_GET_TWAIN_CAP, IsisTagArgument(ISIS_TAG_SCAN_TYPE), Ptr(&word)), 0);
  }
};

TEST_F(TwainSaveRestore, SaveAndRestoreUseThePerHostFile) {
  EnterTwain();
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_FILEEX, Ptr(&Keep), 0), 0);
  ASSERT_EQ(Restore(), 0);
  ASSERT_FALSE(m_Double.users.empty());
  const auto program = platform::process::HostProgramPath();
  ASSERT_TRUE(program);
  const std::filesystem::path folder = platform::folders::LocalAppData() / "Tarvo Electronics" / "Twain";
  const std::filesystem::path expected = folder / program->filename().replace_extension(".ini");
  for (intptr_t user : m_Double.users) ASSERT_NE(user, 0);
  for (const std::string& text : m_Double.userTexts) EXPECT_EQ(text, expected.string());
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A file the application names goes through unchanged.
  m_Double.users.clear();
  m_Double.userTexts.clear();
  const char* own = "own.ini";
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_FILEEX, Ptr(&Keep), Ptr(own)), 0);
  ASSERT_FALSE(m_Double.users.empty());
  EXPECT_EQ(m_Double.users.front(), Ptr(own));
}

TEST_F(TwainSaveRestore, AnIsisApplicationGetsNoFile) {
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_FILEEX, Ptr(&Keep), 0), 0);
  ASSERT_FALSE(m_Double.users.empty());
  EXPECT_EQ(m_Double.users.front(), 0);
}

// Not started: nothing is saved or restored.
class UnstartedSaveRestore : public TagSaveRestore {
 protected:
  bool StartDriver() const override { return false; }
};

TEST_F(UnstartedSaveRestore, NothingIsAskedBeforeTheStart) {
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_FILEEX, Ptr(&Keep), 0), 0);
  ASSERT_EQ(Restore(), 0);
  EXPECT_TRUE(m_Double.users.empty());
  EXPECT_TRUE(m_Double.asked.empty());
}

// The CustomDialog request is checked, never probed, and read no further than the size it gives:
// each record lies at the very end of a readable page, with nothing readable behind it. The size
// names the layout: 20 the declared one of 32-bit words, 32 the one with a pointer-wide owner;
// any other size, or another kind, answers -4408 on the next read. A null request clears the
// result; a good request on a device without custom dropout colours changes nothing.
TEST_F(TagSaveRestore, ACustomDialogRequestIsReadByTheLayoutItsSizeNames) {
  constexpr uint16_t kCustomDialog = 1883;
  struct Declared {
    uint32_t size, owner, initial, kind, spare;
  };
  struct Wide {
    uint32_t size;
    void* owner;
    uint32_t initial, kind, spare;
  };
  static_assert(sizeof(Declared) == 20 && sizeof(Wide) == 32);
  const long page = sysconf(_SC_PAGESIZE);
  auto* const pages = static_cast<uint8_t*>(mmap(nullptr, 2 * static_cast<size_t>(page), PROT_READ | PROT_WRITE,
                                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(pages + page, static_cast<size_t>(page), PROT_NONE), 0);
  uint8_t* const pageEnd = pages + page;

  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    int32_t result;
  };
  const auto bytes = [](const auto& record) {
    std::vector<uint8_t> out(sizeof record);
    std::memcpy(out.data(), &record, sizeof record);
    return out;
  };
  const Case cases[] = {
      {"declared, colour dialog", bytes(Declared{.size = 20, .owner = 0, .initial = 0xFF, .kind = 1, .spare = 0}), 0},
      {"declared, another kind", bytes(Declared{.size = 20, .owner = 0, .initial = 0, .kind = 2, .spare = 0}), -4408},
      {"sixteen bytes", std::vector<uint8_t>{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, -4408},
      {"wide, colour dialog", bytes(Wide{.size = 32, .owner = nullptr, .initial = 0xFF, .kind = 1, .spare = 0}), 0},
      {"wide, another kind", bytes(Wide{.size = 32, .owner = nullptr, .initial = 0, .kind = 2, .spare = 0}), -4408},
      // Its words read as the declared layout: the kind is the owner's high half.
      {"wide, giving the declared size", bytes(Wide{.size = 20, .owner = nullptr, .initial = 0, .kind = 1, .spare = 0}),
       -4408},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kCustomDialog), 0), 0);
    ASSERT_EQ(GetLong(kCustomDialog), 0);
    uint8_t* const at = pageEnd - c.record.size();
    std::memcpy(at, c.record.data(), c.record.size());
    ASSERT_EQ(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kCustomDialog), Ptr(at)), 0);
    EXPECT_EQ(GetLong(kCustomDialog), c.result);
  }
  munmap(pages, 2 * static_cast<size_t>(page));
}

}  // namespace
}  // namespace e2e
