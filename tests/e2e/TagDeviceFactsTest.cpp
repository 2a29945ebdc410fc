// Tags that report what the started driver knows of the M-470 itself, read through DivOrod as an
// ISIS application reads them: the feeder's largest document, the document sources, the start
// values of brightness and of the gamma tables, the product text, the counters, the connection.
#include <optional>
#include <string>
#include <vector>

#include "driver/tags/TagNumbers.h"
#include "platform/profile/Profile.h"
#include "simulator/Identity.h"
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

constexpr uint16_t kWindows[] = {1, 2, static_cast<uint16_t>(-1), static_cast<uint16_t>(-2)};

class DeviceFacts : public DriverSession {
 protected:
  std::vector<int32_t> ListedChoices(uint16_t tag) {
    uint32_t flags = 0;
    int16_t count = 0;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_FLAGS, IsisTagArgument(tag), Ptr(&flags)), 0);
    EXPECT_NE(flags & ZIZ_CHOICE_LIST, 0u);
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(tag), Ptr(&count)), 0);
    std::vector<int32_t> values;
    for (int16_t k = 0; k < count; ++k) {
      int32_t value = 0;
      EXPECT_EQ(Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(tag, static_cast<uint16_t>(k)), Ptr(&value)), 0);
      values.push_back(value);
    }
    return values;
  }
  int32_t Choice(uint16_t tag, uint16_t k) {
    int32_t value = -12345;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(tag, k), Ptr(&value)), 0);
    return value;
  }
  // The line the settings file keeps for a tag.
  std::string SavedLine(const char* key) {
    const std::string file = (m_Root.Root() / "facts.ini").string();
    EXPECT_EQ(Send(ZIZ_TAG_SAVE_FILE, Ptr("Facts"), Ptr(file.c_str())), 0);
    const std::optional<std::vector<std::string>> section = platform::profile::ReadSection(file, "Facts");
    if (!section) return "";
    const std::string prefix = std::string(key) + "=";
    for (const std::string& line : *section) {
      if (line.rfind(prefix, 0) == 0) return line;
    }
    return "";
  }
};

// The M-470 takes documents up to 21.61 cm wide and 35.56 cm long: the limits, in whole
// millimetres plus one, are 217 and 356.
TEST_F(DeviceFacts, TheFeederLimitsAreTheDevicesLargestDocument) {
  EXPECT_EQ(GetLong(TAG_FEEDER_MAX_WIDTH), 217);
  EXPECT_EQ(GetLong(TAG_FEEDER_MAX_LENGTH), 356);
  EXPECT_EQ(ListedChoices(TAG_FEEDER_MAX_WIDTH), std::vector<int32_t>{217});
}

// The black-and-white automatic-brightness record of the M-470 is 0..1 with default 0; gray and
// colour have none. A started driver scans with manual brightness 128 in every window.
TEST_F(DeviceFacts, BrightnessStartsManualInEveryWindow) {
  struct ImageType {
    int32_t samples, bits;
  };
  for (const ImageType type : {ImageType{1, 1}, ImageType{1, 8}, ImageType{3, 8}}) {
    SCOPED_TRACE(type.samples * 100 + type.bits);
    ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, 0), 0);
    ASSERT_EQ(SetLong(ISIS_TAG_SAMPLES_PER_PIXEL, type.samples), 0);
    ASSERT_EQ(SetLong(ISIS_TAG_BITS_PER_SAMPLE, type.bits), 0);
    for (uint16_t window : kWindows) {
      SCOPED_TRACE(static_cast<int16_t>(window));
      ASSERT_EQ(SetLong(ISIS_TAG_WINDOW, static_cast<int16_t>(window)), 0);
      EXPECT_EQ(GetLong(ISIS_TAG_BRIGHTNESS), 128);
      EXPECT_EQ(GetText(ISIS_TAG_BRIGHTNESS), "128");
    }
  }
}

// Capability 11100 of the M-470 (0xDFB4) has bit 2 (feeder) and bit 7 (duplex) but not bit 0:
// there is no flatbed, in ISIS mode or behind the TWAIN bridge.
TEST_F(DeviceFacts, AFeederOnlyDeviceOffersNoFlatbed) {
  for (bool twain : {false, true}) {
    SCOPED_TRACE(twain);
    if (twain) {
      int32_t word = 0;
      ASSERT_EQ(Send(ZIZ_TAG_GET_TWAIN_CAP, IsisTagArgument(ISIS_TAG_SCAN_TYPE), Ptr(&word)), 0);
    }
    EXPECT_EQ(ListedChoices(ISIS_TAG_SCAN_TYPE), (std::vector<int32_t>{0, 3, 4}));
    EXPECT_EQ(ListedChoices(TAG_TWAIN_SCAN_TYPE_AUTO), std::vector<int32_t>{0});
    EXPECT_EQ(GetLong(TAG_TWAIN_SCAN_TYPE_AUTO), 0);
    EXPECT_EQ(ListedChoices(TAG_TWAIN_DOCUMENT_PLACE), std::vector<int32_t>{2});
    EXPECT_EQ(GetLong(TAG_TWAIN_DOCUMENT_PLACE), 2);
  }
}

// A value is saved as it reads: the flatbed refused, the feeder kept.
TEST_F(DeviceFacts, ScanTypeIsSavedAsItReads) {
  for (int32_t value : {2, 4, 3, 6}) {
    SCOPED_TRACE(value);
    SetLong(ISIS_TAG_SCAN_TYPE, value);
    const int32_t read = GetLong(ISIS_TAG_SCAN_TYPE);
    EXPECT_NE(read, 2);
    EXPECT_EQ(SavedLine("ScanType"), "ScanType=" + std::to_string(read));
  }
  SetLong(ISIS_TAG_SCAN_TYPE, 4);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 4);
}

TEST_F(DeviceFacts, GammaTablesStartAndResetAsTheIdentityCurve) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset);
    if (reset) {
      ASSERT_EQ(SetLong(TAG_GAMMA_GRAY_FRONT, 9, 10), 0);
      ASSERT_EQ(Send(ZIZ_TAG_SET_DEFAULT, IsisTagArgument(TAG_GAMMA_GRAY_FRONT)), 0);
    }
    for (uint16_t tag : {TAG_GAMMA_GRAY_FRONT, TAG_GAMMA_BLUE_BACK}) {
      for (uint16_t i : {0, 1, 10, 128, 255}) EXPECT_EQ(GetLong(tag, i), i) << tag << " " << i;
    }
  }
}

TEST_F(DeviceFacts, TheProductTextNamesTheStartedDevice) {
  EXPECT_EQ(GetText(TAG_SCANNER_PRODUCT_INFO), std::string(m470sim::kVendor) + " " + m470sim::kProduct);
}

// The total counter accepts 0..2147483647; the count of a range too long for the 16-bit answer
// is the largest it can hold.
TEST_F(DeviceFacts, ACounterRangeListsItsLimits) {
  int16_t count = 0;
  ASSERT_EQ(Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(TAG_SCANNER_TOTAL_COUNTER), Ptr(&count)), 0);
  EXPECT_EQ(count, 0x7FFF);
  EXPECT_EQ(Choice(TAG_SCANNER_TOTAL_COUNTER, 0xFFFF), 0);
  EXPECT_EQ(Choice(TAG_SCANNER_TOTAL_COUNTER, 0xFFFE), 2147483647);
}

TEST_F(DeviceFacts, TheConnectionReadsTheSameAsNumberAndAsText) {
  EXPECT_EQ(GetLong(TAG_SCANNER_CONNECTED), 1);
  EXPECT_EQ(GetText(TAG_SCANNER_CONNECTED), "1");
}

}  // namespace
}  // namespace e2e
