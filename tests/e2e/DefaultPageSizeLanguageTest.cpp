// The page size a fresh driver starts with, and returns to at a reset: the one the user's
// settings file names, else the language's (Letter under US and Canadian English, A4 under any
// other). Starting the device, even when the device selection is cancelled on the way, keeps it.
#include <filesystem>
#include <string>

#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

constexpr const char* kLetter = "Letter - 8.5 x 11 in";
constexpr const char* kA4 = "A4 - 210 x 297 mm";
constexpr const char* kA5 = "A5 - 148 x 210 mm";
constexpr const char* kA6 = "A6 - 105 x 148 mm";

struct StartC {
  const char* name;
  int32_t language;
  const char* inSettingsFile;  // the user's DefaultPageSize, or none
  const char* pageSize;
};

void PrintTo(const StartC& c, std::ostream* out) { *out << c.name; }

class DefaultPageSizeLanguage : public DriverSession, public ::testing::WithParamInterface<StartC> {
 protected:
  void BeforeLoad() override {
    Dv1SetLanguage(GetParam().language);
    if (!GetParam().inSettingsFile) return;
    const auto setscan = platform::folders::AppData() / "ISIS Drivers" / "setscan.ini";
    std::filesystem::create_directories(setscan.parent_path());
    ASSERT_TRUE(platform::profile::WriteString(setscan, "M470", "DefaultPageSize", GetParam().inSettingsFile));
  }
  int32_t SetText(uint16_t tag, const char* text) { return Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(tag), Ptr(text)); }
};

TEST_P(DefaultPageSizeLanguage, AFreshDriverAndAResetGiveThePageSizeOfTheUser) {
  const char* expected = GetParam().pageSize;
  EXPECT_EQ(GetText(ISIS_TAG_DEFAULT_PAGE_SIZE), expected);
  EXPECT_EQ(GetText(kPageSize), expected);
  ASSERT_EQ(SetText(kPageSize, kA5), 0);
  ASSERT_EQ(GetText(kPageSize), kA5);
  ASSERT_EQ(Send(ZIZ_TAG_SET_DEFAULT, IsisTagArgument(0)), 0);
  EXPECT_EQ(GetText(kPageSize), expected);
}

INSTANTIATE_TEST_SUITE_P(Users, DefaultPageSizeLanguage,
                         ::testing::Values(StartC{"UsEnglish", 1033, nullptr, kLetter},
                                           StartC{"CanadianEnglish", 4105, nullptr, kLetter},
                                           StartC{"German", 1031, nullptr, kA4},
                                           StartC{"Japanese", 1041, nullptr, kA4},
                                           StartC{"UsEnglishWithA6InTheSettingsFile", 1033, kA6, kA6}),
                         [](const ::testing::TestParamInfo<StartC>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
