// The text-enhancement switch of the M-470's driver (DivOrod against the simulated device): offered
// once the start has found the device's automatic brightness, kept as a value of its own, not
// offered outside black and white while the basic settings dialog is open; and the mode checks the
// other settings follow.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/tags/TagNumbers.h"
#include "driver/tags/behaviours/TextEnhanceBehaviours.h"
#include "framework/dialogs/SDKPropertySheet.h"
#include "host/isis/IsisAbi.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "tests/driver/StartedDriverSession.h"

namespace {

class TextEnhanceSwitch : public drivertest::StartedDriverSession {
 protected:
  int32_t Long(const char* name) { return Tag(name)->GetLong(0); }
  void Set(const char* name, int32_t value) { Tag(name)->SetLong(0, value); }
  std::vector<int32_t> DialogModes() {
    std::vector<int32_t> out;
    const SDKChoicePtrC choices = Tag("FilterTextEnhancedModeDlg")->GetChoices();
    for (int32_t k = 0; choices && k < choices->GetCount(); ++k) out.push_back(choices->GetLong(k));
    return out;
  }
  int32_t IsisSet(uint16_t number, int32_t value) { return Send(ZIZ_TAG_SET_LONG, IsisTagArgument(number), value); }
  // Runs `inside` while the settings sheet an application opens is up.
  void WithSettingsDialog(const std::function<void()>& inside) {
    using namespace platform::ui;
    const std::string caption = SDKFormatSheetCaption(&Driver(), "Properties for %1");
    RegisterDialogScript(caption, DialogScript().Call([&](HWND) { inside(); }).Click(IDCANCEL));
    EXPECT_EQ(Send(ZIZ_DRV_SET_DIALOG, 0, 0), 0);
  }
};

// What the switch offers and reads, per image type, with and without the basic settings dialog.
// Set, it reads back and leaves automatic brightness as it was.
TEST_F(TextEnhanceSwitch, OfferedAndReadByImageTypeAndDialog) {
  struct Case {
    const char* what;
    int32_t bits;
    bool dialog;
    bool offered;
  };
  const Case cases[] = {
      {.what = "black and white", .bits = 1, .dialog = false, .offered = true},
      {.what = "gray", .bits = 8, .dialog = false, .offered = true},
      {.what = "black and white in the dialog", .bits = 1, .dialog = true, .offered = true},
      {.what = "gray in the dialog", .bits = 8, .dialog = true, .offered = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set("BitsPerSample", c.bits);
    Set("FilterTextEnhancedEx", 0);
    const int32_t automatic = Long("BrightnessAuto");
    bool offered = !c.offered;
    int32_t readOn = -1, readOff = -1;
    std::vector<int32_t> modes;
    const auto look = [&] {
      offered = Tag("FilterTextEnhancedEx")->IsAvailable();
      Set("FilterTextEnhancedEx", 1);
      readOn = Long("FilterTextEnhancedEx");
      modes = DialogModes();
      Set("FilterTextEnhancedEx", 0);
      readOff = Long("FilterTextEnhancedEx");
    };
    if (c.dialog) {
      WithSettingsDialog(look);
    } else {
      look();
    }
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(readOn, c.offered ? 1 : 0);
    EXPECT_EQ(readOff, 0);
    // "None", "Text Enhanced" and "Advanced Text Enhancement II" where the switch is offered.
    EXPECT_EQ(modes, (c.offered ? std::vector<int32_t>{-1, 0, 3} : std::vector<int32_t>{-1}));
    EXPECT_EQ(Long("BrightnessAuto"), automatic) << "a value of its own";
  }
}

// A mode chosen in the dialogs' list and the "Text Enhanced" scan mode read back as chosen; the
// switch stays on after the mode list and the scan mode change the image settings around it.
TEST_F(TextEnhanceSwitch, TheListsThatTurnItOnReadBackAsChosen) {
  Set("FilterTextEnhancedModeDlg", 3);
  EXPECT_EQ(Long("FilterTextEnhancedModeDlg"), 3);
  EXPECT_EQ(Long("FilterTextEnhancedEx"), 1);
  Set("FilterTextEnhancedModeDlg", -1);
  EXPECT_EQ(Long("FilterTextEnhancedEx"), 0);
  Set("ModeEx", 0x380000);
  Set("ModeEx", 0x110100);
  EXPECT_EQ(Long("ModeEx"), 0x110100);
  EXPECT_EQ(Long("FilterTextEnhancedEx"), 1);
  EXPECT_EQ(Long("FilterTextEnhanced"), 1);
}

// The mode checks: on and high-speed; on and a mode from high-speed to the hardest. Edge emphasis
// is not offered beside the advanced binarisers.
TEST_F(TextEnhanceSwitch, TheModeChecksFollowTheSwitchAndTheMode) {
  struct Case {
    int32_t on, mode;
    bool mode2, mode2To4;
  };
  // The M-470 has no high-speed reading: its mode 2 is refused, and 4 reads as 3.
  const Case cases[] = {{.on = 1, .mode = 0, .mode2 = false, .mode2To4 = false},
                        {.on = 1, .mode = 1, .mode2 = false, .mode2To4 = false},
                        {.on = 1, .mode = 3, .mode2 = false, .mode2To4 = true},
                        {.on = 1, .mode = 4, .mode2 = false, .mode2To4 = true},
                        {.on = 0, .mode = 3, .mode2 = false, .mode2To4 = false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.on) + " " + std::to_string(c.mode));
    ASSERT_GE(IsisSet(TAG_FILTER_TEXT_ENHANCED_MODE, c.mode), 0);
    ASSERT_GE(IsisSet(TAG_FILTER_TEXT_ENHANCED_EX, c.on), 0);
    EXPECT_EQ(FilterTextEnhancedExBehaviourC::IsEnhanceMode2(Driver()), c.mode2);
    EXPECT_EQ(FilterTextEnhancedExBehaviourC::IsEnhanceMode2To4(Driver()), c.mode2To4);
    EXPECT_EQ(Driver().IsTextEnhanceMode2To4(), c.mode2To4);
    EXPECT_EQ(Tag("EdgeEmphasis")->IsAvailable(), !c.mode2To4);
  }
  EXPECT_LT(IsisSet(TAG_FILTER_TEXT_ENHANCED_MODE, 2), 0);
}

}  // namespace
