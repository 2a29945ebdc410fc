// The text-enhancement switch of the M-470's driver (DivOrod against the simulated device): offered
// once the start has found the device's automatic brightness, kept as a value of its own, not
// offered outside black and white while the basic settings dialog is open; and the mode checks the
// other settings follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "driver/core/DriverMembersC.h"
#include "driver/tags/TagNumbers.h"
#include "driver/tags/behaviours/TextEnhanceBehaviours.h"
#include "framework/dialogs/SDKPropertySheet.h"
#include "host/isis/IsisAbi.h"
#include "platform/ui/MessageBox.h"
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
    bool everyMode = false;
  };
  // The M-470 offers modes 0 and 3; a model with every mode the others.
  const Case cases[] = {{.on = 1, .mode = 0, .mode2 = false, .mode2To4 = false},
                        {.on = 1, .mode = 3, .mode2 = false, .mode2To4 = true},
                        {.on = 0, .mode = 3, .mode2 = false, .mode2To4 = false},
                        {.on = 1, .mode = 2, .mode2 = true, .mode2To4 = true, .everyMode = true},
                        {.on = 1, .mode = 4, .mode2 = false, .mode2To4 = true, .everyMode = true}};
  DriverMembersC& m = *Driver().Members();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.on) + " " + std::to_string(c.mode));
    m.m_TextEnhanceHiSpeed = m.m_TextEnhanceMode4 = c.everyMode ? 1 : 0;
    ASSERT_GE(IsisSet(TAG_FILTER_TEXT_ENHANCED_MODE, c.mode), 0);
    ASSERT_GE(IsisSet(TAG_FILTER_TEXT_ENHANCED_EX, c.on), 0);
    EXPECT_EQ(FilterTextEnhancedExBehaviourC::IsEnhanceMode2(Driver()), c.mode2);
    EXPECT_EQ(FilterTextEnhancedExBehaviourC::IsEnhanceMode2To4(Driver()), c.mode2To4);
    EXPECT_EQ(Driver().IsTextEnhanceMode2To4(), c.mode2To4);
    EXPECT_EQ(Tag("EdgeEmphasis")->IsAvailable(), !c.mode2To4);
  }
  m.m_TextEnhanceHiSpeed = m.m_TextEnhanceMode4 = 0;
  EXPECT_LT(IsisSet(TAG_FILTER_TEXT_ENHANCED_MODE, 2), 0);
}

// The modes offered follow the model's text-enhancement flags: FilterTextEnhancedMode's choices,
// the dialogs' list ("None" first, one entry more than the modes at most) and what an application
// may set. The M-470 offers its own binariser and advanced II.
TEST_F(TextEnhanceSwitch, TheModesOfferedFollowTheModelsFlags) {
  struct Case {
    const char* what;
    uint8_t textDefault, hiSpeed, advancedII, mode4;
    std::vector<int32_t> modes, dialog;
  };
  const Case cases[] = {
      {.what = "every mode", .textDefault = 1, .hiSpeed = 1, .advancedII = 1, .mode4 = 1,
       .modes = {0, 2, 3, 4}, .dialog = {-1, 0, 3, 2}},
      {.what = "the M-470", .textDefault = 1, .hiSpeed = 0, .advancedII = 1, .mode4 = 0,
       .modes = {0, 3}, .dialog = {-1, 0, 3}},
      {.what = "advanced II alone", .textDefault = 0, .hiSpeed = 0, .advancedII = 1, .mode4 = 0,
       .modes = {3}, .dialog = {-1}},
      {.what = "none", .textDefault = 0, .hiSpeed = 0, .advancedII = 0, .mode4 = 0, .modes = {0}, .dialog = {-1}},
  };
  DriverMembersC& m = *Driver().Members();
  ASSERT_EQ(m.m_DefaultTextEnhanceMode, 0) << "the M-470 starts from its own binariser";
  ASSERT_EQ(Driver().GetDefaultTextEnhancedMode(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.m_TextEnhanceSupported = c.textDefault;
    m.m_TextEnhanceHiSpeed = c.hiSpeed;
    m.m_TextEnhanceAdvancedII = c.advancedII;
    m.m_TextEnhanceMode4 = c.mode4;
    Set("BitsPerSample", 1);
    std::vector<int32_t> modes;
    const SDKChoicePtrC choices = Tag("FilterTextEnhancedMode")->GetChoices();
    for (int32_t k = 0; choices && k < choices->GetCount(); ++k) modes.push_back(choices->GetLong(k));
    EXPECT_EQ(modes, c.modes);
    EXPECT_EQ(DialogModes(), c.dialog);
    for (int32_t mode = -1; mode <= 5; ++mode) {
      const bool offered = std::find(c.modes.begin(), c.modes.end(), mode) != c.modes.end();
      SCOPED_TRACE(mode);
      EXPECT_EQ(IsisSet(TAG_FILTER_TEXT_ENHANCED_MODE, mode) >= 0, offered);
      if (offered) {
        EXPECT_EQ(Long("FilterTextEnhancedMode"), mode);
      }
    }
  }
}

// The hardest mode, brought in without the application's set (as a settings file does), reads as
// advanced II on a device that cannot tell them apart; the application cannot set it.
TEST_F(TextEnhanceSwitch, TheHardestModeReadsAsAdvancedIIWithoutTheDevicesSupport) {
  Set("FilterTextEnhancedMode", 4);
  EXPECT_EQ(Long("FilterTextEnhancedMode"), 3);
  EXPECT_LT(IsisSet(TAG_FILTER_TEXT_ENHANCED_MODE, 4), 0);
}

}  // namespace
