// The colour-effect dialog of the model driver as it ships ("FILTERDIALOGEX"), worked by headless
// scripts, with the maker's colour dialog library from the stage answering for the custom colour.
// The M-470 itself offers no custom colour and no emboss; the tests describe a model of the family
// that has both (the member block's switches), as the driver's other models do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "driver/core/DriverMembersC.h"
#include "driver/dialogs/ColorDialog.h"
#include "driver/dialogs/DriverResources.h"
#include "framework/caps/SDKCapsIds.h"
#include "makerlibs/derizi/DialogIds.h"
#include "platform/ui/controls/ComboBox.h"
#include "tests/driver/DriverDialogFixture.h"
#include "tests/support/ThrownCode.h"

namespace coloureffecttest {

using namespace platform;
using namespace platform::ui;
using m470test::ThrownCode;

// Two nested dialogs are worked by script: the settings dialog, whose effect list or setting
// buttons open the colour dialog, and the colour dialog itself, which plays a second script
// registered under its caption. Both scripts have to be registered before the run starts. Results
// land in driver tags that hold a value for each window, so the checks select a window, read the
// tag and put the selection back. One combined effect value ties the list to three separate
// settings, and several tests write it directly instead of working the list. The last test stands
// apart and checks how a font text splits into face and size.
constexpr const char* kColourCaption = "Color Settings";
constexpr int32_t kDropOut = 1410;
constexpr int32_t kEmphasis = 1823;
constexpr int32_t kEmboss = 1886;
// Packs the choice within a setting into the high 16 bits and the setting it belongs to into the
// low 16. Effect(4, kDropOut) is 4 * 65536 + 1410 = 263554; a plain 0 is the list's "None".
constexpr int32_t Effect(int32_t colour, int32_t number) { return colour << 16 | number; }

// The model driver whose settings dialog is the colour-effect dialog itself; in the product the
// sheet's image-processing page pushes it (tests/e2e/DriverSettingsSheetTest.cpp), inside the same
// settings-dialog run.
class FilterDialogDriver : public BrskDriverC {
 public:
  using BrskDriverC::GetDialogName;
  void GetDialogName(int32_t kind, std::string& name, int32_t& sheet, uint32_t& options) override {
    // The base answers first and only kind 0 is then redirected, so every other kind keeps the
    // driver's own dialog, and options stays as the base left it.
    BrskDriverC::GetDialogName(kind, name, sheet, options);
    if (kind == 0) {
      name = "FILTERDIALOGEX";
      sheet = 0;
    }
  }
};

// Runs the settings dialog by script and reads back what it stored. The checks rely on the window
// numbering: 1 and 2 are front windows, -1 and -2 back ones, and a write while 0 is selected
// reaches front and back alike.
class ColourEffectDialog : public dlgtest::DriverDialogFixture<FilterDialogDriver> {
 protected:
  // The settings dialog, run as the application opens it.
  int32_t RunSettings(DialogScript script) {
    // The script is found by dialog name, so it must be registered under the name
    // FilterDialogDriver hands out, before the dialog opens. The result is the outer dialog's: 0
    // after OK, even if a colour dialog inside it was cancelled.
    RegisterDialogScript("FILTERDIALOGEX", std::move(script));
    return m_Driver->ShowSettingsDialog(nullptr, 0);
  }
  void SetUp() override {
    DriverDialogFixture::SetUp();
    DriverMembersC& m = *m_Driver->Members();
    // The switches and the caps set go in before the features are derived and the tags reset, so
    // those steps run on the model with custom colour and emboss.
    m.m_ExtraDropOutSupported = 1;
    m.m_DropOutRgbSupported = 1;
    m.m_EmbossSupported = 1;
    m_Driver->SetCapsSet(SDK_CAPS_SET_M470);
    m_Driver->DeriveFeatures();
    m_Driver->BuildPageSizeList();
    // The scope lasts to the end of SetUp, so the whole reset runs inside it.
    SDKTagBusyScopeC busy(m_Driver.get());
    m_Driver->ResetAllTags();
  }
  // The value stored for one window.
  int32_t At(const char* name, int32_t window) {
    // GetLong on a tag answers for the window selected at that moment. The selection is therefore
    // switched for the one read and put back, so a check does not change which windows a later
    // SetLong reaches.
    SDKTagBaseC* const w = m_Driver->GetWindowTag();
    const int32_t saved = w->GetLong(0);
    w->SetLong(0, window);
    const int32_t value = Tag(name)->GetLong(0);
    w->SetLong(0, saved);
    return value;
  }
  // A person's pick in a closed list: the list gets the focus, Home, then Down to the item.
  static DialogScript& Choose(DialogScript& script, int id, int downs) {
    // With a nonzero last argument WM_NEXTDLGCTL takes the control's handle, not a direction. The
    // id is captured by value because the lambda runs with the dialog, long after Choose has
    // returned.
    script.Call([id](HWND d) { SendMessageA(d, WM_NEXTDLGCTL, WPARAM(Inner(d, id)), 1); }).Key(VK_HOME);
    // Home selects item 0, so the number of Downs is the index of the item reached. Each Down is a
    // selection of its own: going to item 4 passes through 1, 2 and 3.
    for (int k = 0; k < downs; ++k) script.Key(VK_DOWN);
    return script;
  }
  // Red typed as 200 over a black start, the range one step right of its lowest.
  static DialogScript RedWithRangeSeven() {
    // End and three Backspaces empty a field of up to three digits before 200 is typed. Home
    // brings the range to its lowest, 6, wherever the click put it, and one step right makes 7.
    return DialogScript()
        .Click(derizi::kRedId)
        .Key(VK_END)
        .Key(VK_BACK)
        .Key(VK_BACK)
        .Key(VK_BACK)
        .Type("200")
        .Click(derizi::kRangeId)
        .Key(VK_HOME)
        .Key(VK_RIGHT)
        .Click(IDOK);
  }
  static std::vector<std::string> Items(HWND d, int id) {
    std::vector<std::string> items;
    HWND combo = Inner(d, id);
    // A failed CB_GETCOUNT answers -1, which skips the loop and leaves the list empty.
    const LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      // CB_GETLBTEXT takes no buffer length, so an item must fit in 255 characters and its
      // terminator.
      char item[256] = {};
      SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item));
      items.emplace_back(item);
    }
    return items;
  }
};

TEST_F(ColourEffectDialog, CustomDropOutAsksForTheColourAndSetsTheFrontWindows) {
  m_Root.InstallStage();
  RegisterDialogScript(kColourCaption, RedWithRangeSeven());
  std::vector<std::string> listed;
  bool frontSetting = false, backSetting = true;
  DialogScript script;
  // The items are read before the choice is made, so they are the offer of a fresh dialog.
  script.Call([&](HWND d) { listed = Items(d, kFilterEffectFront); });
  // Item 4 is the custom colour; reaching it opens the colour dialog, and the next step of this
  // script runs once that dialog has closed.
  Choose(script, kFilterEffectFront, 4).Call([&](HWND d) {
    frontSetting = IsWindowEnabled(GetDlgItem(d, kFilterSettingFront));
    backSetting = IsWindowEnabled(GetDlgItem(d, kFilterSettingBack));
  });
  EXPECT_EQ(RunSettings(script.Click(IDOK)), 0);

  const std::vector<std::string> offered{"None", "Drop-out color Red", "Drop-out color Green", "Drop-out color Blue",
                                         "Drop-out color Custom", "Red Enhance", "Emboss Enhancement"};
  EXPECT_EQ(listed, offered);
  for (int32_t window : {1, 2}) {
    SCOPED_TRACE(window);
    EXPECT_EQ(At("DropOut", window), 4);
    // Red sits in the lowest byte of the colour, so red 200 with green and blue at 0 is stored as
    // plain 200.
    EXPECT_EQ(At("DropOutRGB", window), 200);
    EXPECT_EQ(At("DropOutRange", window), 8) << "7 from the dialog lands on the step of 2";
    EXPECT_EQ(At("ColorEffect", window), Effect(4, kDropOut));
  }
  // The choice was made in the front list, so the back windows keep the 0 of the reset.
  for (int32_t window : {-1, -2}) EXPECT_EQ(At("DropOut", window), 0) << window;
  EXPECT_TRUE(frontSetting);
  EXPECT_TRUE(backSetting) << "DropOut, which both sides' buttons follow, reads window 1";
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(ColourEffectDialog, CancelLeavesEverySettingAndAnswersCancel) {
  m_Root.InstallStage();
  Tag("DropOut")->SetLong(0, 2);
  Tag("DropOutRGB")->SetLong(0, 0x123456);
  // Something is typed before Cancel, so there is a changed colour for the dialog to throw away.
  RegisterDialogScript(kColourCaption, DialogScript().Click(derizi::kRedId).Type("9").Click(IDCANCEL));
  int32_t thrown = 0;
  EXPECT_EQ(RunSettings(DialogScript()
                                      .Call([&](HWND) {
                                        // A cancelled colour dialog comes out of SetLong as a
                                        // thrown code. ThrownCode catches it inside the script
                                        // step, so the settings dialog stays open and can still be
                                        // closed with OK.
                                        thrown =
                                            ThrownCode([&] { Tag("ColorEffect")->SetLong(0, Effect(4, kDropOut)); });
                                      })
                                      .Click(IDOK)),
            0);
  EXPECT_EQ(thrown, -4526);
  for (int32_t window : {1, -1}) {
    EXPECT_EQ(At("DropOut", window), 2);
    EXPECT_EQ(At("DropOutRGB", window), 0x123456);
    // The test never sets the range; 40 is what the reset in SetUp left.
    EXPECT_EQ(At("DropOutRange", window), 40);
  }
}

// Cancelled from the list, the colour dialog leaves the list's earlier choice in every window, the
// list shows it again, and no box tells the user what they did.
TEST_F(ColourEffectDialog, ACancelledColourDialogKeepsTheListsEarlierChoice) {
  m_Root.InstallStage();
  RegisterDialogScript(kColourCaption, DialogScript().Click(IDCANCEL));
  DialogScript script;
  std::string shown;
  // On the way to item 4 the list passes item 3, so "Drop-out color Blue" is already stored when
  // the colour dialog opens. That is the earlier choice that Cancel returns to, not the "None" the
  // dialog started with.
  Choose(script, kFilterEffectFront, 4).Call([&](HWND d) { shown = GetWindowTextString(Inner(d, kFilterEffectFront)); });
  EXPECT_EQ(RunSettings(script.Click(IDOK)), 0);
  EXPECT_EQ(shown, "Drop-out color Blue");
  EXPECT_TRUE(m_Boxes.empty());
  for (int32_t window : {1, 2}) {
    EXPECT_EQ(At("DropOut", window), 3) << window;
    EXPECT_EQ(At("DropOutRGB", window), 0) << window;
    EXPECT_EQ(At("DropOutRange", window), 40) << window;
  }
}

// What a choice in the list leaves of the three settings, from one that had another on.
TEST_F(ColourEffectDialog, EachChoiceSwitchesTheOtherSettingsOff) {
  struct Case {
    const char* name;
    const char* before;  // a setting on before the choice
    int32_t beforeValue;
    // The combined value written to ColorEffect; the three fields after it are what the single
    // settings must then read.
    int32_t effect;
    int32_t dropOut, emphasis, emboss;
  };
  const Case cases[] = {
      {.name = "emboss after a drop-out", .before = "DropOut", .beforeValue = 2, .effect = Effect(1, kEmboss),
       .dropOut = 0, .emphasis = 0, .emboss = 1},
      {.name = "emboss after an emphasis", .before = "ColorEmphasis", .beforeValue = 1, .effect = Effect(1, kEmboss),
       .dropOut = 0, .emphasis = 0, .emboss = 1},
      {.name = "emphasis after emboss", .before = "EmbossEnhance", .beforeValue = 1, .effect = Effect(1, kEmphasis),
       .dropOut = 0, .emphasis = 1, .emboss = 0},
      {.name = "drop-out after an emphasis", .before = "ColorEmphasis", .beforeValue = 1, .effect = Effect(3, kDropOut),
       .dropOut = 3, .emphasis = 0, .emboss = 0},
      {.name = "none", .before = "DropOut", .beforeValue = 1, .effect = 0, .dropOut = 0, .emphasis = 0, .emboss = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three settings are cleared first, so a case starts with only its own earlier setting on
    // and owes nothing to the case before it.
    for (const char* name : {"DropOut", "ColorEmphasis", "EmbossEnhance"}) Tag(name)->SetLong(0, 0);
    Tag(c.before)->SetLong(0, c.beforeValue);
    Tag("ColorEffect")->SetLong(0, c.effect);
    EXPECT_EQ(Tag("DropOut")->GetLong(0), c.dropOut);
    EXPECT_EQ(Tag("ColorEmphasis")->GetLong(0), c.emphasis);
    EXPECT_EQ(Tag("EmbossEnhance")->GetLong(0), c.emboss);
    // The combined value is put together again from the single settings, so reading it back checks
    // the opposite direction of the write.
    EXPECT_EQ(Tag("ColorEffect")->GetLong(0), c.effect);
    // The last branch fits only drop-out number 3. A new case with another drop-out colour needs a
    // branch of its own here.
    EXPECT_STREQ(Tag("ColorEffect")->GetText(0, 0),
                 c.effect == 0 ? "None" : c.effect == Effect(1, kEmboss) ? "Emboss Enhancement"
                                      : c.effect == Effect(1, kEmphasis) ? "Red Enhance" : "Drop-out color Blue");
  }
}

TEST_F(ColourEffectDialog, TheListReadsTheDropOutWhenAnEmphasisIsStoredToo) {
  // Both settings are written directly, past ColorEffect, which would have switched one of them
  // off. The list can show only one of them, and the drop-out wins: 2 * 65536 + 1410.
  Tag("ColorEmphasis")->SetLong(0, 1);
  Tag("DropOut")->SetLong(0, 2);
  EXPECT_EQ(Tag("ColorEffect")->GetLong(0), Effect(2, kDropOut));
}

TEST_F(ColourEffectDialog, TwoPressesWithinASecondOpenOneColourDialog) {
  m_Root.InstallStage();
  Tag("DropOut")->SetLong(0, 4);
  int shown = 0;
  // One registration serves every opening of the dialog, so shown counts how often it came up.
  RegisterDialogScript(kColourCaption, DialogScript().Call([&shown](HWND) { ++shown; }).Click(IDOK));
  std::vector<int> counts;
  // Copies the count at that point of the script; shown alone would tell only the final number.
  const auto note = [&](HWND) { counts.push_back(shown); };
  EXPECT_EQ(RunSettings(DialogScript()
                                      .Click(kFilterSettingFront)
                                      .Click(kFilterSettingFront)
                                      .Call(note)
                                      .Wait(kColorDialogRepeatMs)
                                      .Click(kFilterSettingFront)
                                      .Call(note)
                                      .Click(IDOK)),
            0);
  // The second press falls within the interval and opens nothing, so the first note sees 1. After
  // the wait the third press counts again and makes 2.
  EXPECT_EQ(counts, (std::vector<int>{1, 2}));
}

TEST_F(ColourEffectDialog, TheSettingButtonWritesTheColourOfItsSide) {
  m_Root.InstallStage();
  Tag("DropOut")->SetLong(0, 4);
  RegisterDialogScript(kColourCaption, RedWithRangeSeven());
  // Called directly, without a settings dialog around it. The function has to pick the back
  // windows by itself and leave the window selection at 0, which the last check verifies.
  EXPECT_EQ(SDKCustomDropoutBackFunc(m_Driver.get(), nullptr), 0);
  EXPECT_EQ(At("DropOutRGB", -1), 200);
  EXPECT_EQ(At("DropOutRange", -1), 8);
  EXPECT_EQ(At("DropOutRGB", 1), 0);
  EXPECT_EQ(m_Driver->GetWindowTag()->GetLong(0), 0);
}

TEST_F(ColourEffectDialog, WithoutTheDialogLibraryTheColourIsNotAskedFor) {
  // No install tree: the dialog library cannot be found.
  Tag("DropOut")->SetLong(0, 1);
  // The button function hands the code back as its result, while the write to the effect tag below
  // throws the same code.
  EXPECT_EQ(SDKCustomDropoutFrontFunc(m_Driver.get(), nullptr), -4594);
  int32_t thrown = 0;
  RunSettings(DialogScript()
                            .Wait(kColorDialogRepeatMs)
                            .Call([&](HWND) {
                              thrown = ThrownCode([&] { Tag("ColorEffectFront")->SetLong(0, Effect(4, kDropOut)); });
                            })
                            .Click(IDCANCEL));
  EXPECT_EQ(thrown, -4594);
  EXPECT_EQ(At("DropOut", 1), 1);
}

TEST(ColourDialogFont, TheFaceAndSizeSplitAtTheLastSlash) {
  struct Case {
    std::string text;
    std::string face;
    int32_t points;
  };
  // Only the last slash separates, so a face may contain slashes. Without one both parts stay
  // empty; a size of 999 is refused as 0 while the face is kept, and a face of 300 characters is
  // not cut.
  const Case cases[] = {
      {.text = "MS Sans Serif/8", .face = "MS Sans Serif", .points = 8},
      {.text = "Face/With/Slash/10", .face = "Face/With/Slash", .points = 10},
      {.text = "No slash", .face = "", .points = 0},
      {.text = "Huge/999", .face = "Huge", .points = 0},
      {.text = std::string(300, 'x') + "/9", .face = std::string(300, 'x'), .points = 9},
  };
  for (const Case& c : cases) {
    const FontSpecC spec = SplitFontSpec(c.text.c_str());
    EXPECT_EQ(spec.face, c.face) << c.text;
    EXPECT_EQ(spec.points, c.points) << c.text;
  }
  EXPECT_EQ(SplitFontSpec(nullptr).points, 0);
}

}  // namespace coloureffecttest
