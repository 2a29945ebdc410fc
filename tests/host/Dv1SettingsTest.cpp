/*
 * Checks the runtime's small settings, the language and the host value, and that Dv1HostReset
 * brings back their defaults.
 */
#include "tests/host/RuntimeTest.h"

namespace {

using SettingsTest = RuntimeTest;

TEST_F(SettingsTest, LanguageKeepsTheLowHalf) {
  EXPECT_EQ(Dv1GetLanguage(), 1033);
  EXPECT_EQ(Dv1SetLanguage(1031), 0);
  EXPECT_EQ(Dv1GetLanguage(), 1031);
  // 0x50407 loses its upper half, 0x5, and leaves 0x0407, which is 1031.
  EXPECT_EQ(Dv1SetLanguage(0x50407), 0);
  EXPECT_EQ(Dv1GetLanguage(), 0x0407);
  Dv1HostReset();
  EXPECT_EQ(Dv1GetLanguage(), DV1_DEFAULT_LANGUAGE);
}

TEST_F(SettingsTest, HostValueIsNoneUntilTheHostSetsOne) {
  int instance = 0;
  uint16_t value = 0;
  // Having no value is not an error: the call succeeds and the marker arrives through the pointer.
  EXPECT_EQ(Dv1GetHostValue(&instance, &value), 0);
  EXPECT_EQ(value, DV1_NO_HOST_VALUE);
  Dv1HostSetHostValue(42);
  EXPECT_EQ(Dv1GetHostValue(&instance, &value), 0);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(Dv1GetHostValue(&instance, nullptr), DV1_ERR_BAD_ARGUMENT);
  Dv1HostReset();
  // The instance may be null; the pointer for the result may not.
  EXPECT_EQ(Dv1GetHostValue(nullptr, &value), 0);
  EXPECT_EQ(value, DV1_NO_HOST_VALUE);
}

TEST_F(SettingsTest, FilterRegistrationSucceeds) {
  int manager = 0;
  EXPECT_EQ(Dv1RegisterFilterManager(&manager), 0);
}

}  // namespace
