// The slider and the edit's drop-down slider over the model driver's tags, worked by headless
// scripts through the real input path.
#include <functional>
#include <memory>
#include <string>

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/dialogs/SDKHSliderC.h"
#include "platform/ui/Input.h"
#include "platform/ui/controls/Trackbar.h"
#include "tests/driver/DriverDialogFixture.h"
#include "tests/driver/ControlTestDriver.h"

namespace slidertest {

using namespace platform;
using namespace platform::ui;
using dlgtest::Control;

// The two ids only tell the controls of a dialog apart. Some tests put a second slider under
// kEdit, and the drop-down dialog puts a plain edit under kSlider.
constexpr int kSlider = 101;
constexpr int kEdit = 102;
constexpr DWORD kTab = WS_TABSTOP;

// The tests here share one pattern: set the tags, add a dialog template, then run it with a script
// whose steps press keys and read windows in order. Values a step must hand back go into locals
// captured by reference, which are checked after Run returns.
class SliderControl : public dlgtest::DriverDialogFixture<dlgtest::ControlsDriver> {
 protected:
  void SetUp() override {
    DriverDialogFixture::SetUp();
    // The page-step state belongs to the class, not to one slider, so it would carry over from the
    // test before.
    SDKHSliderC::ForgetPageSteps();
  }
  std::string Text(const char* name) { return Tag(name)->GetText(0, 0); }
  // The scan wait is offered while pages feed automatically.
  void OfferScanWait() {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    Tag("ManualFeedEx")->SetLong(0, 3);
    ASSERT_TRUE(Tag("TagScanWait")->IsAvailable());
  }
  // Gives null when the control under that id is no SDKHSliderC.
  static SDKHSliderC* SliderIn(HWND dialog, int id) {
    return dynamic_cast<SDKHSliderC*>(SDKControlOf(GetDlgItem(dialog, id)));
  }
  // A nonzero last argument tells WM_NEXTDLGCTL that the first is a window handle. The focus goes
  // to the inner window, the one that takes the keys, not to the control around it.
  static void Focus(HWND dialog, int id) {
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Inner(dialog, id)), 1);
  }
  // Sends one half of a keystroke. Several downs without an up between them are what a held key
  // looks like.
  static void Press(int vk, bool down) { InputKey(vk, down); }
};

// '@' gives the number of ticks, a bare number gives the spacing itself: '@5' on TestPercent comes
// out as 20 positions, '7' as 7. With pagesize='ticks' a page step then moves by the same
// distance.
TEST_F(SliderControl, TicksGivenAsACountAreSpacedEvenAndPagesFollowThem) {
  struct Case {
    const char* text;
    int32_t spacing;  // sent to the trackbar
    int32_t page;     // positions a page step moves
  };
  const Case cases[] = {
      {.text = "TestPercent<?xml?><properties ticks='@5' pagesize='ticks'/>", .spacing = 20, .page = 20},
      {.text = "BrightnessManualFront<?xml?><properties ticks='@5' pagesize='ticks'/>", .spacing = 50, .page = 50},
      {.text = "TestPercent<?xml?><properties ticks='@100' pagesize='ticks'/>", .spacing = 2, .page = 2},
      // A spacing of 1 is none; the page is then the automatic tenth.
      {.text = "TestPercent<?xml?><properties ticks='@200' pagesize='ticks'/>", .spacing = 0, .page = 10},
      {.text = "TestPercent<?xml?><properties ticks='7' pagesize='ticks'/>", .spacing = 7, .page = 7},
  };
  for (const Case& c : cases) {
    // The index in the table makes each template name its own: TICKS0, TICKS1 and so on.
    const std::string name = "TICKS" + std::to_string(&c - cases);
    AddDialog(name, {Control("SDKHSlider", c.text, kSlider, 10, 10, 180, 20, kTab)});
    // The tag's name is the text before the first '<', here TestPercent or BrightnessManualFront.
    const std::string tag = std::string(c.text).substr(0, std::string(c.text).find('<'));
    const int32_t first = Tag(tag.c_str())->GetChoices()->GetLong(0);
    // Several cases page the same tag, so each must start from the first choice again, or the
    // expected sum below would be off by the earlier pages.
    Tag(tag.c_str())->SetLong(0, first);
    m_Clock.Advance(1000);  // the case before paged too
    std::string after;
    Run(name, kSDKDialogKeepsTags,
        DialogScript()
            .Call([&](HWND d) {
              SDKHSliderC* slider = SliderIn(d, kSlider);
              ASSERT_NE(slider, nullptr);
              EXPECT_EQ(slider->TickSpacing(), c.spacing) << c.text;
              // The marks between the ends lie that many positions apart.
              const auto marks = SendMessageA(slider->Inner(), TBM_GETNUMTICS, 0, 0) - 2;
              // TBM_GETNUMTICS counts the two end ticks and TBM_GETPTICS lists only those between,
              // hence the 2 taken off above. A spacing of 20 gives 20, 40, 60 and so on in this
              // array.
              const auto* tics = reinterpret_cast<const DWORD*>(SendMessageA(slider->Inner(), TBM_GETPTICS, 0, 0));
              if (c.spacing > 0) {
                // Two marks are the least that give a first position and one distance to compare.
                ASSERT_GT(marks, 1) << c.text;
                EXPECT_EQ(int32_t(tics[0]), c.spacing) << c.text;  // positions, not values
                for (LRESULT k = 1; k < marks; ++k) EXPECT_EQ(int32_t(tics[k] - tics[k - 1]), c.spacing) << c.text;
              }
              // The Page Down that follows goes to whichever window has the focus.
              Focus(d, kSlider);
            })
            .Key(VK_NEXT)
            .Call([&](HWND) { after = Text(tag.c_str()); })
            .Click(IDOK));
    // Positions and values step together on these tags, so a page of 20 positions adds 20 to the
    // first value.
    EXPECT_EQ(after, std::to_string(first + c.page)) << c.text;
  }
}

TEST_F(SliderControl, AutomaticTicksMarkEveryPosition) {
  AddDialog("AUTOTICKS", {Control("SDKHSlider", "EdgeEmphasisEx<?xml?><properties ticks='auto'/>", kSlider, 10, 10, 180,
                                  20, kTab)});
  const int32_t count = Tag("EdgeEmphasisEx")->GetChoices()->GetCount();
  // With two choices the end ticks alone would match the count, and the test would prove nothing.
  ASSERT_GT(count, 2);
  Run("AUTOTICKS", DialogScript()
                       .Call([&](HWND d) {
                         EXPECT_EQ(SendMessageA(Inner(d, kSlider), TBM_GETNUMTICS, 0, 0), count);
                       })
                       .Click(IDOK));
}

TEST_F(SliderControl, ScanWaitPagesByTenAndAHeldPageDownMovesAPagePerRepeatTime) {
  // Without this the tag has a single choice and its slider is disabled.
  OfferScanWait();
  AddDialog("SCANWAIT", {Control("SDKHSlider", "TagScanWait,10", kSlider, 10, 10, 180, 20, kTab)});
  std::vector<std::string> seen;
  auto note = [&](HWND) { seen.push_back(Text("TagScanWait")); };
  Run("SCANWAIT", DialogScript()
                      .Call([](HWND d) { Focus(d, kSlider); })
                      .Call([](HWND) { Press(VK_NEXT, true); })  // a page
                      .Call(note)
                      .Call([](HWND) { Press(VK_NEXT, true); })  // held: the repeat comes at once
                      .Call(note)
                      .Wait(100)
                      .Call([](HWND) { Press(VK_NEXT, true); })  // 0.1 s after the page
                      .Call(note)
                      .Wait(60)
                      .Call([](HWND) { Press(VK_NEXT, true); })  // 0.16 s after it
                      .Call(note)
                      .Call([](HWND) { Press(VK_NEXT, false); })
                      .Wait(200)
                      .Key(VK_PRIOR)
                      .Call(note)
                      .Click(IDOK));
  // The presses come at 0, 0, 100 and 160 ms. The first moves 0 to 10 and the next two are
  // dropped. The last moves to 20 although only 60 ms have passed since a dropped press, so the
  // time runs from the last page made. Page Up then goes back to 10.
  const std::vector<std::string> expected = {"10 sec", "10 sec", "10 sec", "20 sec", "10 sec"};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Text("TagScanWait"), "10 sec") << "OK keeps what the slider set";
}

TEST_F(SliderControl, AOneChoiceTagShowsADisabledSliderAndANonChoiceDoesNotScroll) {
  AddDialog("ONECHOICE", {Control("SDKHSlider", "TagScanWait", kSlider, 10, 10, 180, 20, kTab),
                          Control("SDKHSlider", "TestPercent", kEdit, 10, 40, 180, 20, kTab)});
  // OfferScanWait is not called here; this checks that the tag really is down to one choice.
  ASSERT_EQ(Tag("TagScanWait")->GetChoices()->GetCount(), 1);
  Run("ONECHOICE", DialogScript()
                       .Call([](HWND d) {
                         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kSlider)));
                         // IsWindowEnabled tells only a window's own state, so a disabled outer
                         // window says nothing about the inner one.
                         EXPECT_FALSE(IsWindowEnabled(Inner(d, kSlider)));
                         // The second slider shows that the disabling is decided for each slider
                         // by itself.
                         EXPECT_TRUE(IsWindowEnabled(Inner(d, kEdit)));
                       })
                       .Click(IDOK));
}

TEST_F(SliderControl, EndLabelsShowTheEndChoicesOrTheirOwnTexts) {
  OfferScanWait();
  AddDialog("LABELS",
            {Control("SDKHSlider", "TagScanWait<?xml?><properties label='1' ticks='10' labelticks='1'/>", kSlider, 10, 10,
                     180, 30, kTab),
             Control("SDKHSlider", "TestPercent<?xml?><properties label='1' lowtext='Soft' hightext='Hard'/>", kEdit, 10,
                     50, 180, 30, kTab)});
  Run("LABELS", DialogScript()
                    .Call([](HWND d) {
                      SDKHSliderC* wait = SliderIn(d, kSlider);
                      // No texts are given for this slider, so its ends show the first and last
                      // choice.
                      EXPECT_EQ(GetWindowTextString(wait->LowLabel()), "0 sec");
                      EXPECT_EQ(GetWindowTextString(wait->HighLabel()), "60 sec");
                      SDKHSliderC* percent = SliderIn(d, kEdit);
                      EXPECT_EQ(GetWindowTextString(percent->LowLabel()), "Soft");
                      EXPECT_EQ(GetWindowTextString(percent->HighLabel()), "Hard");
                      // The interior ticks (every 10 s) are labelled with their choices.
                      int labels = 0;
                      // The tick labels are child windows of the slider control, so the walk goes
                      // through its children. Three of the texts are sampled, and a count of
                      // exactly 3 also rules out doubles.
                      for (HWND w = GetWindow(GetDlgItem(d, kSlider), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
                        const std::string text = GetWindowTextString(w);
                        if (text == "10 sec" || text == "30 sec" || text == "50 sec") ++labels;
                      }
                      EXPECT_EQ(labels, 3);
                    })
                    .Click(IDOK));
}

// ---- The edit's drop-down slider ----

class DropDownSlider : public SliderControl {
 protected:
  // The base must come first, since it brings up the driver whose tags are used next.
  void SetUp() override {
    SliderControl::SetUp();
    OfferScanWait();
    AddDialog("DROPDOWN", {Control("SDKEdit", "TagScanWait<combo>", kEdit, 10, 10, 100, 12, kTab),
                           Control("SDKEdit", "TestPercent", kSlider, 10, 60, 100, 12, kTab)});
  }
  // Looks the popup up afresh through the edit and its button, as it comes and goes during a
  // script. Null means that none is open.
  static HWND Popup(HWND dialog) {
    auto* edit = dynamic_cast<SDKEditC*>(SDKControlOf(GetDlgItem(dialog, kEdit)));
    auto* button = dynamic_cast<SDKEditSliderC*>(SDKControlOf(edit->SliderButton()));
    return button ? button->Popup() : nullptr;
  }
  // Opens the popup with Alt+Down in the edit.
  static DialogScript Open() {
    // The steps are only collected here; the caller appends its own and passes the whole to Run.
    return DialogScript()
        .Call([](HWND d) { SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Inner(d, kEdit)), 1); })
        .Key(VK_DOWN, {VK_MENU})
        .Call([](HWND d) { ASSERT_NE(Popup(d), nullptr) << "Alt+Down opens the slider"; });
  }
};

// Each case opens the popup, moves it one step, leaves it in its own way, and looks at popup,
// dialog and focus before OK ends the dialog.
TEST_F(DropDownSlider, ThePopupSetsTheTagAndClosesOnEveryLeavingKeyAndAClickOutsideGivingTheEditTheFocus) {
  struct Case {
    const char* what;
    std::function<void(DialogScript&)> close;
  };
  const Case cases[] = {
      {.what = "Tab", .close = [](DialogScript& s) { s.Key(VK_TAB); }},
      {.what = "Enter", .close = [](DialogScript& s) { s.Key(VK_RETURN); }},
      {.what = "Escape", .close = [](DialogScript& s) { s.Key(VK_ESCAPE); }},
      {.what = "Alt+Up", .close = [](DialogScript& s) { s.Key(VK_UP, {VK_MENU}); }},
      {.what = "Alt+Down", .close = [](DialogScript& s) { s.Key(VK_DOWN, {VK_MENU}); }},
      {.what = "a click outside", .close = [](DialogScript& s) { s.ClickAt(POINT{300, 150}); }},
  };
  for (const Case& c : cases) {
    // Each case starts at 0, so one Right gives "1 sec" whatever the case before left.
    Tag("TagScanWait")->SetLong(0, 0);
    // The starting values are the failing ones: if the step that fills them never runs, the checks
    // fail.
    bool open = true, dialogStays = false, editHasFocus = false;
    DialogScript script = Open();
    // The tag follows the slider at once, while the popup is still open.
    script.Key(VK_RIGHT).Call([&](HWND) { EXPECT_EQ(Text("TagScanWait"), "1 sec") << c.what; });
    c.close(script);
    script.Call([&](HWND d) {
      open = Popup(d) != nullptr;
      // Enter and Escape would normally end a dialog, so this shows that the popup took the key
      // for itself.
      dialogStays = IsWindowVisible(d) != FALSE_;
      editHasFocus = GetFocus() == Inner(d, kEdit);
    });
    script.Click(IDOK);
    EXPECT_EQ(Run("DROPDOWN", kSDKDialogKeepsTags, script), 0) << c.what;
    EXPECT_FALSE(open) << c.what;
    EXPECT_TRUE(dialogStays) << c.what << " closes the popup, not the dialog";
    EXPECT_TRUE(editHasFocus) << c.what << " gives the keyboard back to the edit";
    // The value stays after every way out, Escape included: closing the popup does not undo it.
    EXPECT_EQ(Text("TagScanWait"), "1 sec") << c.what;
  }
}

TEST_F(DropDownSlider, AClickOnTheBarKeepsThePopupOpen) {
  // Starts as the failing value, like the flags in the test above.
  bool open = false;
  Run("DROPDOWN", Open()
                      .Call([](HWND d) {
                        RECT bar{};
                        GetWindowRect(Popup(d), &bar);
                        // GetWindowRect gives screen coordinates, and the centre of that rectangle
                        // is surely on the popup, unlike the outside click that closes it.
                        const POINT inside{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
                        InputMouseButton(inside, MouseButton::Left, true);
                        InputMouseButton(inside, MouseButton::Left, false);
                      })
                      .Call([&](HWND d) { open = Popup(d) != nullptr; })
                      .Key(VK_ESCAPE)
                      .Click(IDOK));
  EXPECT_TRUE(open);
}

}  // namespace slidertest
