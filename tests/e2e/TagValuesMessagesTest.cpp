// What an application reads back through tag messages and finds in tag files: the value it set
// (also one outside the choices), the defaults of every window, and a walk over every window
// after the application narrowed the Window tag's choices.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/profile/Profile.h"
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

class TagValuesMessages : public DriverSession {
 protected:
  std::string File() { return (m_Root.Root() / "values.ini").string(); }
  int32_t Save() { return Send(ZIZ_TAG_SAVE_FILE, Ptr("Values"), Ptr(File().c_str())); }
  int32_t Restore() { return Send(ZIZ_TAG_RESTORE_FILE, Ptr("Values"), Ptr(File().c_str())); }
  std::string Saved(const char* key) {
    return platform::profile::ReadString(File(), "Values", key).value_or("missing");
  }
};

// A scan type the device does not offer is refused and not kept: what reads is what is saved.
TEST_F(TagValuesMessages, AScanTypeTheDeviceDoesNotOfferIsNotKept) {
  ASSERT_EQ(SetLong(ISIS_TAG_SCAN_TYPE, 99), Err(ERR_BAD_ARGUMENT));
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 0);
  EXPECT_EQ(GetText(ISIS_TAG_SCAN_TYPE), "Automatic");
  ASSERT_EQ(Save(), 0);
  EXPECT_EQ(Saved("ScanType"), "0");

  ASSERT_EQ(SetLong(ISIS_TAG_SCAN_TYPE, 4), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 4);
  ASSERT_EQ(Restore(), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 0);
}

TEST_F(TagValuesMessages, EveryWindowHoldsItsDefault) {
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "after the start" : "after ZIZ_TAG_SET_DEFAULT");
    ASSERT_EQ(Save(), 0);
    EXPECT_EQ(Saved("XResolution(0)"), Saved("XResolution(1)"));
    EXPECT_EQ(Saved("BrightnessManual(0)"), Saved("BrightnessManual(1)"));
    EXPECT_EQ(Saved("ColorReductMethod(0)"), Saved("ColorReductMethod(-1)"));
    ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
    ASSERT_EQ(SetLong(ISIS_TAG_BRIGHTNESS, 40), 0);
    ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 0), 0);
    ASSERT_EQ(Send(ZIZ_TAG_SET_DEFAULT, IsisTagArgument(0)), 0);
  }
}

TEST_F(TagValuesMessages, NarrowedWindowChoicesStillSaveRestoreAndDefault) {
  ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 1), 0);
  ASSERT_EQ(Send(ZIZ_CHOICE_MODIFY_LONG, IsisTagArgument(ISIS_TAG_WINDOW, ZIZ_MODIFY_ADD_INCLUDED), 1), 0);
  int16_t count = 0;
  ASSERT_EQ(Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(ISIS_TAG_WINDOW), Ptr(&count)), 0);
  ASSERT_EQ(count, 1);

  ASSERT_EQ(SetLong(ISIS_TAG_BRIGHTNESS, 40), 0);
  ASSERT_EQ(Save(), 0);
  EXPECT_EQ(Saved("BrightnessManual(1)"), "40");
  EXPECT_EQ(Saved("BrightnessManual(-1)"), "missing");

  ASSERT_EQ(SetLong(ISIS_TAG_BRIGHTNESS, 90), 0);
  ASSERT_EQ(Restore(), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_BRIGHTNESS), 40);
  EXPECT_EQ(GetLong(ISIS_TAG_WINDOW), 1);

  int32_t brightnessDefault = 0;
  ASSERT_EQ(Send(ZIZ_TAG_GET_LONG_DEF, IsisTagArgument(ISIS_TAG_BRIGHTNESS), Ptr(&brightnessDefault)), 0);
  ASSERT_EQ(SetLong(ISIS_TAG_SCAN_TYPE, 4), 0);
  ASSERT_EQ(Send(ZIZ_TAG_SET_DEFAULT, IsisTagArgument(0)), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_BRIGHTNESS), brightnessDefault);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 0);
}

}  // namespace
}  // namespace e2e
