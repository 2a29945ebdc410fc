// The image-enhancement, panel, button and counter tags of the started M-470, through DivOrod: each
// tag's value, its choices and the text of its value, after the start and again after the
// application resets every tag. The values are those of the device (feeder only, no panel, red
// emphasis, moire up to 300 dpi, no image-quality, dust, notch, enhanced-colour or ultrasonic
// feature) at the start's 200 dpi, typed here apart from the catalogue's rows.
#include <string>
#include <vector>

#include "driver/tags/TagNumbers.h"
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

// Upper end of the ranges listed for TagScannedPageCount and TagFeedCount, 2^31 - 1, the largest
// value an int32_t holds.
constexpr int32_t kLargest = 2147483647;

// One row of the table. The form of choices selects the branch taken in Check: empty means the tag
// must report neither a list nor a range, two limits with range set mean a range, and anything
// else is the exact list in the order the driver gives it.
struct Expected {
  uint16_t tag;
  // Labels a failure in the trace; the lookup itself goes by tag.
  const char* name;
  int32_t value;
  // The listed values, or {first, last} of a range.
  std::vector<int32_t> choices;
  // Read only when choices is not empty. A row that sets it must give two entries, because Check
  // indexes both.
  bool range;
  const char* text;  // of the value; null: not checked
};

// clang-format off
const Expected kExpected[] = {
    {.tag = TAG_EDGE_EMPHASIS, .name = "EdgeEmphasis", .value = 1, .choices = {0, 1}, .range = false, .text = "1"},
    {.tag = TAG_COLOR_EMPHASIS, .name = "ColorEmphasis", .value = 0, .choices = {0, 1}, .range = false, .text = "None"},
    {.tag = TAG_DROP_OUT, .name = "DropOut", .value = 0, .choices = {0, 1, 2, 3}, .range = false, .text = "None"},
    {.tag = TAG_DELETE_HOLE, .name = "TagDeleteHole", .value = 0, .choices = {0, 1}, .range = false, .text = "0"},
    {.tag = TAG_MOIRE_REMOVE, .name = "TagMoireRemove", .value = 1, .choices = {1, 2, 3}, .range = false, .text = "None"},
    {.tag = TAG_IMAGE_QUALITY, .name = "TagImageQuality", .value = 0, .choices = {0}, .range = false, .text = "Speed priority"},
    {.tag = TAG_GOMI_ERASE, .name = "TagGomiErase", .value = 0, .choices = {0}, .range = false, .text = nullptr},
    {.tag = TAG_NOTCH_ERASE, .name = "TagNotchErase", .value = 0, .choices = {0}, .range = false, .text = nullptr},
    {.tag = TAG_MEDIAN_FILTER, .name = "MedianFilter", .value = 0, .choices = {0, 1}, .range = false, .text = nullptr},
    {.tag = TAG_FILTER_ENHANCED_COLOR, .name = "FilterEnhancedColor", .value = 0, .choices = {0}, .range = false, .text = nullptr},
    {.tag = TAG_GROUND_COLOR_REMOVE_ENABLE, .name = "TransparentAndGroundColorRemoveEnable", .value = 0, .choices = {0, 1}, .range = false, .text = nullptr},
    {.tag = TAG_GROUND_COLOR_REMOVE_MANUAL, .name = "TransparentAndGroundColorRemoveManual", .value = 4, .choices = {4}, .range = false, .text = "4"},
    {.tag = TAG_TRANSPARENCY_TYPE, .name = "TransparencyType", .value = 0, .choices = {0}, .range = false, .text = nullptr},
    {.tag = TAG_RECOGNIZE_DIRECTION, .name = "RecognizeDirection", .value = 0, .choices = {0, 1}, .range = false, .text = nullptr},
    {.tag = TAG_PANEL_TYPE, .name = "PanelType", .value = 0, .choices = {0}, .range = false, .text = "None"},
    {.tag = TAG_PANEL_MODE, .name = "PanelMode", .value = 0, .choices = {0}, .range = false, .text = "Never show"},
    {.tag = TAG_SCANNER_BUTTON, .name = "ScannerButton", .value = 0, .choices = {0, 1, 2, 3}, .range = false, .text = nullptr},
    {.tag = TAG_START_BUTTON_COLOR, .name = "StartButtonColor", .value = 1, .choices = {1, 2}, .range = false, .text = nullptr},
    {.tag = TAG_SCANNER_PANEL_COUNTER, .name = "ScannerPanelCounter", .value = 0, .choices = {0}, .range = false, .text = nullptr},
    {.tag = TAG_SCANNED_PAGE_COUNT, .name = "TagScannedPageCount", .value = 0, .choices = {0, kLargest}, .range = true, .text = nullptr},
    {.tag = TAG_FEED_COUNT, .name = "TagFeedCount", .value = 0, .choices = {0, kLargest}, .range = true, .text = nullptr},
    {.tag = TAG_DRIVER_ICON16, .name = "DriverIcon16", .value = 0, .choices = {0}, .range = false, .text = nullptr},
    {.tag = TAG_DRIVER_ICON32, .name = "DriverIcon32", .value = 0, .choices = {0}, .range = false, .text = nullptr},
    {.tag = TAG_LAST_ERROR, .name = "LastError", .value = 0, .choices = {}, .range = false, .text = nullptr},
    {.tag = TAG_DETECT_DOUBLE_FEED_ULTRASONIC, .name = "DetectDoubleFeedUltrasonic", .value = 0, .choices = {0}, .range = false, .text = nullptr},
    {.tag = TAG_CUSTOM_DIALOG, .name = "CustomDialog", .value = 0, .choices = {}, .range = false, .text = nullptr},
};
// clang-format on

class EnhancePanelSession : public DriverSession {
 protected:
  // Compares one row with the driver's answers: value first, then choices, then text. A failed
  // ASSERT leaves only this function, so the caller's loop still goes on to the next row, while
  // the trace tells which row failed.
  void Check(const Expected& e) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(GetLong(e.tag), e.value);
    uint32_t flags = 0;
    ASSERT_EQ(Send(ZIZ_CHOICE_GET_FLAGS, IsisTagArgument(e.tag), Ptr(&flags)), 0);
    if (e.choices.empty()) {
      EXPECT_EQ(flags & (ZIZ_CHOICE_LIST | ZIZ_CHOICE_RANGE), 0u) << "any value";
    } else if (e.range) {
      // Stops here if the tag is not a range, since the two special indexes below are meant for
      // limits.
      ASSERT_NE(flags & ZIZ_CHOICE_RANGE, 0u);
      // On a range, index 0xFFFF asks for the first limit and 0xFFFE for the last: TagFeedCount
      // answers 0 and then 2147483647.
      EXPECT_EQ(Choice(e.tag, 0xFFFF), e.choices[0]);
      EXPECT_EQ(Choice(e.tag, 0xFFFE), e.choices[1]);
    } else {
      ASSERT_NE(flags & ZIZ_CHOICE_LIST, 0u);
      int16_t count = 0;
      ASSERT_EQ(Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(e.tag), Ptr(&count)), 0);
      std::vector<int32_t> listed;
      // A count of zero leaves the vector empty, which then fails against the row's non-empty
      // list.
      for (int16_t k = 0; k < count; ++k) listed.push_back(Choice(e.tag, static_cast<uint16_t>(k)));
      // Compares length and order as well as the values, so an extra, missing or moved choice
      // fails.
      EXPECT_EQ(listed, e.choices);
    }
    if (e.text) {
      EXPECT_EQ(GetText(e.tag), e.text);
    }
  }
  int32_t Choice(uint16_t tag, uint16_t k) {
    // No row expects this value, so a call that leaves it unwritten cannot pass for a real choice.
    int32_t value = -12345;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(tag, k), Ptr(&value)), 0);
    return value;
  }
};

// Runs the same table twice, so a reset has to bring back exactly what the start gave.
TEST_F(EnhancePanelSession, EveryTagAnswersAsTheDeviceAfterTheStartAndAfterAReset) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "after SET_DEFAULT" : "after the start");
    if (reset) {
      // Moves three tags off their start values (0 to 1, 0 to 1, and EdgeEmphasis 1 to 0); without
      // this the second pass could succeed even if the reset did nothing.
      ASSERT_EQ(SetLong(TAG_COLOR_EMPHASIS, 1), 0);
      ASSERT_EQ(SetLong(TAG_RECOGNIZE_DIRECTION, 1), 0);
      ASSERT_EQ(SetLong(TAG_EDGE_EMPHASIS, 0), 0);
      // Tag 0 stands for all tags here, so one message has to restore the three changed above.
      ASSERT_EQ(Send(ZIZ_TAG_SET_DEFAULT, IsisTagArgument(0)), 0);
    }
    for (const Expected& e : kExpected) Check(e);
    EXPECT_EQ(GetText(TAG_PANEL_STATUS_TEXT), "");
  }
}

// At 300 dpi the high-speed moire reduction is not offered; the M-470's limit is 300 dpi.
TEST_F(EnhancePanelSession, MoireChoicesFollowTheResolution) {
  struct Case {
    int32_t dpi;
    std::vector<int32_t> listed;
  };
  // 300 comes before 200 so that the second case also shows choice 2 returning once the resolution
  // drops.
  for (const Case& c : {Case{300, {1, 3}}, Case{200, {1, 2, 3}}}) {
    SCOPED_TRACE(c.dpi);
    // The resolution travels as a fraction, 300/1, passed by address.
    const IsisRational dpi{c.dpi, 1};
    ASSERT_EQ(Send(ZIZ_TAG_SET_RATIONAL, IsisTagArgument(ISIS_TAG_XRESOLUTION), Ptr(&dpi)), 0);
    int16_t count = 0;
    ASSERT_EQ(Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(TAG_MOIRE_REMOVE), Ptr(&count)), 0);
    std::vector<int32_t> listed;
    // The index is a position, not a value: at 300 dpi positions 0 and 1 hold 1 and 3.
    for (int16_t k = 0; k < count; ++k) listed.push_back(Choice(TAG_MOIRE_REMOVE, static_cast<uint16_t>(k)));
    EXPECT_EQ(listed, c.listed);
  }
}

}  // namespace
}  // namespace e2e
