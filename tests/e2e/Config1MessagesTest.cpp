// The device list (Config_1) as an application reads it through tag and choice messages after a
// normal start, also once it has restricted the list.
#include <string>

#include "framework/choices/SDKChoiceBaseC.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

// A normal start: the device chosen before is found at once, no selection runs.
class Config1Messages : public DriverSession {
 protected:
  bool StartDriver() const override { return false; }
  void SetUp() override {
    DriverSession::SetUp();
    const auto setscan = platform::folders::AppData() / "ISIS Drivers" / "setscan.ini";
    std::filesystem::create_directories(setscan.parent_path());
    ASSERT_TRUE(platform::profile::WriteString(setscan, "M470", "Model", "Tarvo M-470"));
    ASSERT_TRUE(platform::profile::WriteString(setscan, "M470", "Connection", "None"));
    ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
  }

  uint32_t Flags() {
    uint32_t flags = 0;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_FLAGS, IsisTagArgument(ISIS_TAG_CONFIG_1), Ptr(&flags)), 0);
    return flags;
  }
  int16_t Count() {
    int16_t count = -1;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(ISIS_TAG_CONFIG_1), Ptr(&count)), 0);
    return count;
  }
  // Choice k as ZIZ_CHOICE_GET_ASCII_LEN sizes it and ZIZ_CHOICE_GET_ASCII fills it.
  std::string Choice(uint16_t k) {
    int16_t length = 0;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_ASCII_LEN, IsisTagArgument(ISIS_TAG_CONFIG_1, k), Ptr(&length)), 0);
    if (length <= 0) return "no length";
    std::string text(static_cast<size_t>(length), '\x7F');
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_ASCII, IsisTagArgument(ISIS_TAG_CONFIG_1, k), Ptr(text.data())), 0);
    EXPECT_EQ(text.back(), '\0') << "the length answered does not fit the text";
    return text.c_str();
  }
};

TEST_F(Config1Messages, ListsTheConnectedDevicesAfterAStart) {
  EXPECT_EQ(Flags(), static_cast<uint32_t>(SDK_CHOICE_LIST));
  ASSERT_GE(Count(), 1);
  EXPECT_EQ(Choice(0).rfind("Tarvo M-470 on ", 0), 0u) << Choice(0);
}

TEST_F(Config1Messages, RestrictedListIsReadAfterTheConfigureDialog) {
  ASSERT_GE(Send(ZIZ_DRV_CONFIGURE), 0);
  const std::string first = Choice(0);
  ASSERT_EQ(Send(ZIZ_CHOICE_MODIFY_ASCII, IsisTagArgument(ISIS_TAG_CONFIG_1, ZIZ_MODIFY_ADD_EXCLUDED), Ptr("Nothing on None")),
            0);
  // The set built for each answer holds the filtered entries of its own.
  EXPECT_EQ(Choice(0), first);
  ASSERT_EQ(Send(ZIZ_CHOICE_MODIFY_ASCII, IsisTagArgument(ISIS_TAG_CONFIG_1, ZIZ_MODIFY_ADD_INCLUDED), Ptr(first.c_str())), 0);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Choice(0), first);
}

}  // namespace
}  // namespace e2e
