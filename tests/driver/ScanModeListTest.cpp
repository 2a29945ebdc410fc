// The scan-mode list of the started driver (DivOrod against the simulated M-470): the codes its
// capabilities give, and what choosing one sets in the windows of each side.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "driver/tags/behaviours/ScanModeBehaviours.h"
#include "framework/dialogs/SDKPropertySheet.h"
#include "framework/entry/SDKEntry.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/IsisAbi.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/driver/StartedDriverSession.h"

namespace {

// Checks the scan-mode codes a started driver offers and what choosing one changes. The tests set
// tags by name and read others back, or open the settings dialog with a script that looks at the
// list from inside it. Values that differ between windows are read through the Window tag, which
// selects the window that a read refers to, so the helper for this puts the selection back. The
// last test calls the mode predicates directly, without going through a tag.
class ScanModeList : public drivertest::StartedDriverSession {
 protected:
  // "code text" for every choice of a tag.
  std::vector<std::string> Choices(const char* name) {
    std::vector<std::string> out;
    SDKTagBaseC* const tag = Tag(name);
    const SDKChoicePtrC choices = tag->GetChoices();
    // A tag without a choice list gives an empty vector, which then fails the comparison with the
    // expected texts.
    for (int32_t k = 0; choices && k < choices->GetCount(); ++k) {
      char code[16];
      // The longest code, 0x and eight digits with the space and the terminator, takes 12 of the
      // 16 bytes.
      std::snprintf(code, sizeof code, "%#x ", static_cast<unsigned>(choices->GetLong(k)));
      out.push_back(code + std::string(tag->GetChoiceText(k, 0)));
    }
    return out;
  }
  int32_t AtWindow(const char* name, int32_t window) {
    // The selection is shared driver state. Leaving it on another window would make the caller's
    // later reads and writes refer to that window, so it is saved and restored around the read.
    SDKTagBaseC* const w = Tag("Window");
    const int32_t saved = w->GetLong(0);
    w->SetLong(0, window);
    const int32_t value = Tag(name)->GetLong(0);
    w->SetLong(0, saved);
    return value;
  }

};

TEST_F(ScanModeList, TheDevicesCapabilitiesGiveTheChoices) {
  const std::vector<std::string> modes = {"0x10000000 Auto Color Detection", "0x110000 Black and White",
                                          "0x110100 Text Enhanced", "0x110200 Advanced Text Enhancement II",
                                          "0x180000 256-level Gray",          "0x380000 24-bit Color"};
  EXPECT_EQ(Choices("ModeEx"), modes);
  EXPECT_EQ(Tag("ModeEx")->GetLong(0), kScanModeBlackAndWhite);
  // These are the black-and-white entries of the full list: the windows that accompany the colour
  // ones during detection are one bit deep, so gray, colour and detection itself have no place
  // here.
  const std::vector<std::string> binary = {"0x110000 Black and White", "0x110100 Text Enhanced", "0x110200 Advanced Text Enhancement II"};
  EXPECT_EQ(Choices("ACDBinaryMode"), binary);
}

TEST_F(ScanModeList, ALimitWithoutGrayAndColourStillOffersBlackAndWhite) {
  const std::vector<std::string> blackAndWhite = {"0x110000 Black and White", "0x110100 Text Enhanced", "0x110200 Advanced Text Enhancement II"};
  // Both limits must also remove Auto Color Detection, not just gray and colour, since it needs a
  // colour scan. The second limit is set over the first, with no return to the full list between
  // them.
  for (int32_t limit : {0x800080, 0x800081}) {
    Tag("ModeLimit")->SetLong(0, limit);
    EXPECT_EQ(Choices("ModeEx"), blackAndWhite) << std::hex << limit;
  }
}

TEST_F(ScanModeList, TheSettingsDialogsOptionsNarrowTheChoicesWhileItIsOpen) {
  using namespace platform::ui;
  struct Case {
    uint32_t options;
    std::vector<std::string> modes;
  };
  // Taken before a dialog opens, this list is both the expectation for options 0 and the state
  // that must be back after each dialog closes.
  const std::vector<std::string> all = Choices("ModeEx");
  const Case cases[] = {
      {.options = 0, .modes = all},
      // Black and white only: detection scans in colour, so it goes too.
      {.options = 0x01,
       .modes = {"0x110000 Black and White", "0x110100 Text Enhanced", "0x110200 Advanced Text Enhancement II"}},
      {.options = 0x10,
       .modes = {"0x110000 Black and White", "0x110100 Text Enhanced", "0x110200 Advanced Text Enhancement II",
                 "0x180000 256-level Gray", "0x380000 24-bit Color"}},
  };
  const std::string caption = SDKFormatSheetCaption(&Driver(), "Properties for %1");
  for (const Case& c : cases) {
    std::vector<std::string> shown;
    // The script is registered before the message is sent because sending it runs the dialog. The
    // list is read inside the dialog, and the cancel click then lets the send return. Had the
    // script not run, the empty list would fail the comparison.
    RegisterDialogScript(caption, DialogScript().Call([&](HWND) { shown = Choices("ModeEx"); }).Click(IDCANCEL));
    EXPECT_EQ(Send(ZIZ_DRV_SET_DIALOG, 0, c.options), 0) << c.options;
    EXPECT_EQ(shown, c.modes) << c.options;
    EXPECT_EQ(Choices("ModeEx"), all) << c.options << ": the dialog has gone";
  }
}

// An application that hides the scan-mode list (DisableTags 1) hides it only while its settings
// dialog is open.
TEST_F(ScanModeList, DisableTagsHidesTheListWhileTheSettingsDialogIsOpen) {
  using namespace platform::ui;
  const std::string caption = SDKFormatSheetCaption(&Driver(), "Properties for %1");
  for (const int32_t hidden : {0, 1}) {
    Tag("DisableTags")->SetLong(0, hidden);
    bool offered = hidden != 0;  // the opposite of what the dialog should see
    RegisterDialogScript(caption,
                         DialogScript().Call([&](HWND) { offered = Tag("ModeEx")->IsAvailable(); }).Click(IDCANCEL));
    // Cancelling the dialog still counts as success, so the send returns 0.
    EXPECT_EQ(Send(ZIZ_DRV_SET_DIALOG, 0, 0), 0);
    EXPECT_EQ(offered, hidden == 0) << hidden;
    EXPECT_TRUE(Tag("ModeEx")->IsAvailable()) << hidden << ": the dialog has gone";
  }
}

TEST_F(ScanModeList, AutoColorDetectionScansEachSideInColourAndInBlackAndWhite) {
  Tag("ModeEx")->SetLong(0, kScanModeAutoColor);
  EXPECT_EQ(Tag("ModeEx")->GetLong(0), kScanModeAutoColor);
  EXPECT_EQ(Tag("WindowCountFront")->GetLong(0), 2);
  EXPECT_EQ(Tag("WindowCountBack")->GetLong(0), 2);
  struct Window {
    int32_t number, samples, bits;
  };
  // Positive numbers are front windows and negative ones back windows. The first of each side is
  // colour, three samples of 8 bits, and the second is black and white, one sample of 1 bit, so
  // one pass delivers both forms of a page.
  for (const Window& w : {Window{1, 3, 8}, Window{-1, 3, 8}, Window{2, 1, 1}, Window{-2, 1, 1}}) {
    EXPECT_EQ(AtWindow("SamplesPerPixel", w.number), w.samples) << w.number;
    EXPECT_EQ(AtWindow("BitsPerSample", w.number), w.bits) << w.number;
  }
  // Detection of the page type follows the mode: it is on here and must be off again once gray is
  // chosen below.
  EXPECT_EQ(Tag("DetectPageType")->GetLong(0), 1);
  // The black-and-white windows take their variant from ACDBinaryMode; the error-diffusion pattern,
  // which no page stage renders, is not one of them.
  Tag("ACDBinaryMode")->SetLong(0, kScanModeBlackAndWhite + 16);
  EXPECT_EQ(Tag("ACDBinaryMode")->GetLong(0), kScanModeBlackAndWhite);
  for (const int32_t text : {kScanModeTextDefault, kScanModeAdvancedII}) {
    Tag("ACDBinaryMode")->SetLong(0, kScanModeBlackAndWhite | text);
    EXPECT_EQ(Tag("ACDBinaryMode")->GetLong(0), kScanModeBlackAndWhite | text);
  }
  // This is read after the loop, so it reflects kScanModeAdvancedII, the last variant set. Window
  // 2 is named because the variant belongs to the black-and-white window, not to the colour one.
  EXPECT_EQ(AtWindow("FilterTextEnhancedMode", 2), 3);
  // Any other mode returns to one window per side.
  Tag("ModeEx")->SetLong(0, kScanModeGray);
  // Leaving detection has to undo what it set: the second window of each side goes, page-type
  // detection stops, and window 1 changes from three samples to one while staying at 8 bits.
  EXPECT_EQ(Tag("ModeEx")->GetLong(0), kScanModeGray);
  EXPECT_EQ(Tag("WindowCountFront")->GetLong(0), 1);
  EXPECT_EQ(Tag("WindowCountBack")->GetLong(0), 1);
  EXPECT_EQ(Tag("DetectPageType")->GetLong(0), 0);
  EXPECT_EQ(AtWindow("SamplesPerPixel", 1), 1);
  EXPECT_EQ(AtWindow("BitsPerSample", 1), 8);
}

TEST_F(ScanModeList, EachBlackAndWhiteChoiceReadsBackAsChosen) {
  // The order matters. Plain black and white comes after the text variants and colour, which shows
  // that a variant chosen earlier does not stick to it, and it leaves ModeEx on the plain code for
  // the refused request below.
  for (int32_t code : {kScanModeBlackAndWhite | kScanModeTextDefault, kScanModeBlackAndWhite | kScanModeAdvancedII,
                       kScanModeColour, kScanModeBlackAndWhite}) {
    Tag("ModeEx")->SetLong(0, code);
    EXPECT_EQ(Tag("ModeEx")->GetLong(0), code) << std::hex << code;
  }
  // The error-diffusion variant is not offered: asked for, the plain one stays.
  Tag("ModeEx")->SetLong(0, kScanModeBlackAndWhite + 16);
  EXPECT_EQ(Tag("ModeEx")->GetLong(0), kScanModeBlackAndWhite);
}

TEST_F(ScanModeList, TheCommandLayerTellsErrorDiffusionAndPlainBlackAndWhite) {
  struct Case {
    int32_t code;
    bool diffusion, plain;
  };
  // The two answers are not opposites. A text variant is neither error diffusion nor plain, and
  // gray counts as plain despite the name, so a caller cannot derive one answer from the other or
  // use the second as a test for a one-bit mode.
  const Case cases[] = {{kScanModeBlackAndWhite, false, true},
                        {kScanModeBlackAndWhite + 16, true, false},
                        {kScanModeBlackAndWhite | kScanModeTextDefault, false, false},
                        {kScanModeGray, false, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsErrorDiffusionMode(c.code), c.diffusion) << std::hex << c.code;
    EXPECT_EQ(IsPlainBlackAndWhite(c.code), c.plain) << std::hex << c.code;
  }
}

}  // namespace
