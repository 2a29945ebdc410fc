// The dialog framework with the model driver's tags: test dialogs of the module's resources whose
// framework controls are bound to catalogue tags, worked by headless scripts through the real
// input path.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/dialogs/SDKCommonControls.h"
#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKControls.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/IsisAbi.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/controls/UpDown.h"
#include "platform/ui/gdi/Gdi.h"
#include "tests/support/TestSysroot.h"
#include "tests/driver/DriverDialogFixture.h"
#include "tests/ui/DialogTestSupport.h"

namespace dialogfw {

using namespace platform;
using namespace platform::ui;
using dlgtest::Control;

// Puts framework controls into test dialogs, works them through scripted input and checks the tag
// values, window texts, hook calls and return codes that follow. Run opens a modal dialog and
// plays its script, whose calls look at windows while they still exist; results that must outlive
// the dialog go into locals. The modeless tests have no script and send messages straight to the
// open dialog, whose request must stay alive until it closes. Hooks and their logs are static, so
// tests clear the logs and unregister the hooks. Many tests also check that the use count of the
// control classes returns to 0.
constexpr int kFirst = 101;  // the control under test
constexpr int kOther = 102;  // a second control, to take the focus
constexpr DWORD kTab = WS_TABSTOP;

// The model driver, polling a panel that reports a change when asked to.
class PollingDriver : public BrskDriverC {
 public:
  // Replaces the real panel read without calling it, so the number of polls depends on the
  // dialog's timer alone. With m_ReportsChange left false, no poll announces a change.
  void ScanReadPanel() override {
    ++m_Polls;
    SetPanelChanged(m_ReportsChange);
  }
  int m_Polls = 0;
  bool m_ReportsChange = false;
};

class DialogFramework : public dlgtest::DriverDialogFixture<PollingDriver> {
 protected:
  std::string Text(const char* name) { return Tag(name)->GetText(0, 0); }
  // Each framework control is an outer window with a standard control inside. The outer one
  // carries the dialog id, the enabled state and the tab stop; the inner one, found with Inner,
  // has the text, the focus and the control's own messages.
  static SDKCustCtrlC* ControlIn(HWND dialog, int id) { return SDKControlOf(GetDlgItem(dialog, id)); }
  // Gives the control the focus as Tab would.
  static void Focus(HWND dialog, int id) { SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Inner(dialog, id)), 1); }
};

// ---- Launching, closing and the saved values ----

TEST_F(DialogFramework, EnterInAnEditStoresItsTextThenClosesAsOk) {
  AddDialog("ENTEREDIT", {Control("SDKEdit", "XResolution", kFirst, 10, 10, 80, 12, kTab)});
  // Enter never moves the focus by itself here, so the text reaches the tag only if closing the
  // dialog first makes the edit store it.
  const int32_t result = Run("ENTEREDIT", 0, DialogScript().Call([](HWND d) { Focus(d, kFirst); }).Type("300").Key(VK_RETURN));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Text("XResolution"), "300") << "the kill-focus step stores the edit before OK";
}

TEST_F(DialogFramework, EnterOnAPushButtonRunsItAndTheDialogStays) {
  // The button's text gives the tag, the value that a press sets, and the label, in that order.
  AddDialog("ENTERPUSH", {Control("SDKPushButton", "Units,Centimeters,Metric", kFirst, 10, 10, 80, 14, kTab),
                          Control("SDKEdit", "XResolution", kOther, 10, 30, 80, 12, kTab)});
  bool stayed = false;
  // With this option Cancel is answered by its own code and not by 0, which is what the result
  // check below relies on.
  const int32_t result = Run("ENTERPUSH", kSDKDialogKeepsCancel,
                             DialogScript()
                                 .Call([](HWND d) { Focus(d, kFirst); })
                                 .Key(VK_RETURN)
                                 .Call([&](HWND d) {
                                   stayed = IsWindowVisible(d) != FALSE_;
                                   EXPECT_EQ(Text("Units"), "Centimeters");
                                 })
                                 .Click(IDCANCEL));
  EXPECT_TRUE(stayed);
  EXPECT_EQ(result, ZIZ_ERR_CANCEL);
  EXPECT_EQ(Text("Units"), "Inches") << "Cancel takes the press back";
}

// A result other than 0 from an exit hook keeps the dialog open after OK.
extern "C" int32_t VetoingExit(SDKDriverBaseC*, HWND) { return ZIZ_ERR_CANCEL; }

TEST_F(DialogFramework, AnExitHookThatVetoesKeepsTheDialogAndItsSavedValuesForALaterCancel) {
  // The hook is found by the dialog's name with "_exit" added. The registry outlives the test, so
  // the entry is removed again after the dialog.
  SDKRegisterNamedHook("VETODIALOG_exit", VetoingExit);
  AddDialog("VETODIALOG", {Control("SDKCheckBox", "OxaDeskew,1,Deskew", kFirst, 10, 10, 80, 12, kTab)});
  bool stayed = false;
  const int32_t result = Run("VETODIALOG", 0,
                             DialogScript()
                                 .Click(kFirst)
                                 .Click(IDOK)
                                 .Call([&](HWND d) {
                                   stayed = IsWindowVisible(d) != FALSE_;
                                   EXPECT_EQ(Text("OxaDeskew"), "1");
                                 })
                                 .Click(IDCANCEL));
  SDKRegisterNamedHook("VETODIALOG_exit", nullptr);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(result, 0);
  // The refused OK must not discard the values saved when the dialog opened. The click made the
  // tag 1, the veto left it at 1, and only the saved level lets Cancel return it to 0.
  EXPECT_EQ(Text("OxaDeskew"), "0");
}

TEST_F(DialogFramework, CancelRestoresEveryValueAndAnswersByOption) {
  struct Case {
    uint32_t options;
    int32_t result;
    const char* deskewAfter;
  };
  // One option changes only the answer to Cancel, the other only whether values are saved. Without
  // saved values there is nothing to restore, so the clicked 1 stays.
  const Case cases[] = {
      {.options = 0, .result = 0, .deskewAfter = "0"},
      {.options = kSDKDialogKeepsCancel, .result = ZIZ_ERR_CANCEL, .deskewAfter = "0"},
      {.options = kSDKDialogKeepsTags, .result = 0, .deskewAfter = "1"},  // nothing saved: the click stays
  };
  AddDialog("CANCELDIALOG", {Control("SDKCheckBox", "OxaDeskew,1,Deskew", kFirst, 10, 10, 80, 12, kTab)});
  for (const Case& c : cases) {
    // Each case starts from 0, so a single click always means 1 inside the dialog, whatever the
    // case before it left.
    Tag("OxaDeskew")->SetText("0", 0);
    EXPECT_EQ(Run("CANCELDIALOG", c.options, DialogScript().Click(kFirst).Click(IDCANCEL)), c.result) << c.options;
    EXPECT_EQ(Text("OxaDeskew"), c.deskewAfter) << c.options;
  }
  EXPECT_EQ(m_Driver->GetControlClassUses(), 0);
}

TEST_F(DialogFramework, TheModelsTemplateWinsOverThePlainName) {
  // A template with the set's number added to its name is looked for first. Set 7 finds
  // MODELDIALOG_7; set 8 has no template here and falls back to the plain name.
  m_Driver->SetCapsSet(7);
  AddDialog("MODELDIALOG", {}, "plain");
  AddDialog("MODELDIALOG_7", {}, "model");
  std::string seen;
  const auto record = [&](HWND d) { seen = GetWindowTextString(d); };
  // Both names get a script because either template may open; the caption seen by the shared
  // recorder tells which one did.
  RegisterDialogScript("MODELDIALOG", DialogScript().Call(record).Click(IDOK));
  RegisterDialogScript("MODELDIALOG_7", DialogScript().Call(record).Click(IDOK));
  EXPECT_EQ(m_Driver->DoDialog(nullptr, "MODELDIALOG", 0), 0);
  EXPECT_EQ(seen, "model");
  m_Driver->SetCapsSet(8);
  EXPECT_EQ(m_Driver->DoDialog(nullptr, "MODELDIALOG", 0), 0);
  EXPECT_EQ(seen, "plain");
}

TEST_F(DialogFramework, CaptionsKeepOrLeaveTheWindowTagAndShowATagsText) {
  struct Case {
    const char* caption;
    const char* shown;
    int32_t windowInDialog;  // Window as the dialog finds it
  };
  // A caption may be a tag's name with a flag. The flag 0 leaves the Window tag at the 2 set
  // below, while 1, or no flag at all, makes it 0 inside the dialog. "Settings" is no tag, so the
  // word itself is shown without its flag.
  const Case cases[] = {
      {.caption = "Units,0", .shown = "Inches", .windowInDialog = 2},
      {.caption = "Units,1", .shown = "Inches", .windowInDialog = 0},
      {.caption = "Settings,1", .shown = "Settings", .windowInDialog = 0},
      {.caption = "Plain", .shown = "Plain", .windowInDialog = 0},
  };
  for (const Case& c : cases) {
    // The first and last characters of the caption make the names differ: CAPTION_U0, CAPTION_U1,
    // CAPTION_S1 and CAPTION_Pn.
    const std::string name = std::string("CAPTION_") + c.caption[0] + c.caption[std::strlen(c.caption) - 1];
    AddDialog(name, {}, c.caption);
    m_Driver->GetWindowTag()->SetLong(0, 2);
    std::string shown;
    int32_t window = -1;
    Run(name, 0, DialogScript()
                     .Call([&](HWND d) {
                       shown = GetWindowTextString(d);
                       // Read while the dialog is open, because the tag has its old value back
                       // once the dialog has closed.
                       window = m_Driver->GetWindowTag()->GetLong(0);
                     })
                     .Click(IDOK));
    EXPECT_EQ(shown, c.shown) << c.caption;
    EXPECT_EQ(window, c.windowInDialog) << c.caption;
    EXPECT_EQ(m_Driver->GetWindowTag()->GetLong(0), 2) << c.caption << ": put back after the dialog";
    m_Driver->GetWindowTag()->SetLong(0, 0);
  }
}

TEST_F(DialogFramework, AnUnknownTagNameFailsTheWholeDialogWithItsBox) {
  AddDialog("BADTAG", {Control("SDKComboBox", "NoSuchTag", kFirst, 10, 10, 80, 80, kTab)});
  // A value other than the 0 that other tests start from: the failed dialog must leave it
  // untouched.
  Tag("OxaDeskew")->SetText("1", 0);
  const int32_t result = Run("BADTAG", 0, DialogScript().Click(IDOK));
  EXPECT_EQ(result, -1);
  // An ASSERT, because front() and back() on an empty vector are undefined.
  ASSERT_FALSE(m_Boxes.empty());
  EXPECT_EQ(m_Boxes.front(), "KVTRK Create Control: Can't find tag (NoSuchTag)");
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(m_Boxes.back().rfind("Dialog Error: ", 0), 0u) << m_Boxes.back();
  EXPECT_EQ(Text("OxaDeskew"), "1");
  EXPECT_EQ(m_Driver->GetControlClassUses(), 0);
}

struct HookCalls {
  // Hooks are plain functions with no pointer to the test, so their record has to be static. It
  // keeps its entries from test to test until it is cleared.
  static inline std::vector<std::string> log;
};
// Registered below in the form that the stdcall convention gives an exported name on 32-bit
// Windows: a leading underscore and the bytes of arguments, 8 for two pointers.
extern "C" int32_t DecoratedStart(SDKDriverBaseC*, HWND window) {
  HookCalls::log.push_back(window ? "start with its window" : "start without a window");
  return 0;
}
extern "C" int32_t PlainExitCancel(SDKDriverBaseC*, HWND window) {
  // The expected log holds the plain "exitcancel", so this hook is called with no window, unlike
  // the start hook.
  HookCalls::log.push_back(window ? "exitcancel with a window" : "exitcancel");
  return 0;
}
extern "C" int32_t RefusingOnCancel(SDKDriverBaseC*, HWND) {
  HookCalls::log.push_back("OnCancel");
  // The answer depends on the log's length. After the start entry, the first Cancel makes it 2 and
  // is refused with 1; the second makes it 3 and is accepted with 0.
  return HookCalls::log.size() < 3 ? 1 : 0;  // the first Cancel is refused
}

TEST_F(DialogFramework, HooksComeFromTheRegistryByPlainOrDecoratedName) {
  HookCalls::log.clear();
  SDKRegisterNamedHook("_HOOKDIALOG_start@8", DecoratedStart);
  SDKRegisterNamedHook("HOOKDIALOG_exitcancel", PlainExitCancel);
  SDKRegisterNamedHook("HOOKDIALOG_OnCancel", RefusingOnCancel);
  AddDialog("HOOKDIALOG", {});
  bool stayed = false;
  const int32_t result = Run("HOOKDIALOG", 0, DialogScript()
                                                  .Click(IDCANCEL)
                                                  .Call([&](HWND d) { stayed = IsWindowVisible(d) != FALSE_; })
                                                  .Click(IDCANCEL));
  SDKRegisterNamedHook("_HOOKDIALOG_start@8", nullptr);
  SDKRegisterNamedHook("HOOKDIALOG_exitcancel", nullptr);
  SDKRegisterNamedHook("HOOKDIALOG_OnCancel", nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(stayed);
  // The exitcancel hook appears once and last: a refused Cancel must not run it.
  EXPECT_EQ(HookCalls::log,
            (std::vector<std::string>{"start with its window", "OnCancel", "OnCancel", "exitcancel"}));
}

// ---- Control texts ----

TEST_F(DialogFramework, ControlTextsGiveNameMaskFiltersAndFields) {
  struct Case {
    const char* text;
    const char* name;
    uint32_t mask;
    int32_t divisor, multiple;
    const char* second;
    const char* rest;
  };
  // The name ends at a bar, a percent sign or a comma. The mask after the bar is hexadecimal with
  // or without "0x", so "ff" is 255. A number between percent signs before the name is the divisor
  // filter, one after the name the multiple filter, and -1 means none. The rest keeps its own
  // commas, as in "a,b".
  const Case cases[] = {
      {.text = "units", .name = "units", .mask = 0, .divisor = -1, .multiple = -1, .second = "", .rest = ""},
      {.text = "Units|0x1F,2,a,b", .name = "Units", .mask = 0x1F, .divisor = -1, .multiple = -1, .second = "2",
       .rest = "a,b"},
      {.text = "Units|ff", .name = "Units", .mask = 0xFF, .divisor = -1, .multiple = -1, .second = "", .rest = ""},
      {.text = "%600%XResolution", .name = "XResolution", .mask = 0, .divisor = 600, .multiple = -1, .second = "",
       .rest = ""},
      {.text = "XResolution%200,1", .name = "XResolution", .mask = 0, .divisor = -1, .multiple = 200, .second = "1",
       .rest = ""},
  };
  for (const Case& c : cases) {
    AddDialog("TEXTS", {Control("SDKComboBox", c.text, kFirst, 10, 10, 80, 80, kTab)});
    Run("TEXTS", 0, DialogScript()
                        .Call([&](HWND d) {
                          SDKCustCtrlC* control = ControlIn(d, kFirst);
                          ASSERT_NE(control, nullptr) << c.text;
                          // The name keeps the spelling of the control's text: "units" is not
                          // changed to "Units", yet the control still finds its tag.
                          EXPECT_EQ(control->Name(), c.name) << c.text;
                          EXPECT_EQ(control->Mask(), c.mask) << c.text;
                          EXPECT_EQ(control->DivisorFilter(), c.divisor) << c.text;
                          EXPECT_EQ(control->MultipleFilter(), c.multiple) << c.text;
                          EXPECT_EQ(control->Second(), c.second) << c.text;
                          EXPECT_EQ(control->Rest(), c.rest) << c.text;
                          EXPECT_EQ(control->Tag(), Tag(c.name)) << c.text;
                        })
                        .Click(IDCANCEL));
  }
}

TEST_F(DialogFramework, OptionItemsCompareTheirNamesExactly) {
  struct Case {
    const char* text;
    const char* name;
    bool found;
    const char* value;
  };
  // An item without a colon, such as "<limit>", is found with an empty value. Upper and lower case
  // must match, so "limit" does not find "<Limit:9>".
  const Case cases[] = {
      {.text = "Tag<limit:9>", .name = "limit", .found = true, .value = "9"},
      {.text = "Tag<Limit:9>", .name = "limit", .found = false, .value = ""},
      {.text = "Tag,1<spin><limit>", .name = "limit", .found = true, .value = ""},
      {.text = "Tag,1,label,<combo:20>", .name = "combo", .found = true, .value = "20"},
      {.text = "Tag<spin><combo>", .name = "Combo", .found = false, .value = ""},
  };
  for (const Case& c : cases) {
    std::string value;
    EXPECT_EQ(SDKCustCtrlC::GetOption(c.text, c.name, 2, ',', &value), c.found) << c.text;
    // The value is compared only for an item that was found; for a missing one this test asks
    // nothing of it.
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST_F(DialogFramework, ColourTextsAreNamesSystemColoursHexOrDecimal) {
  struct Case {
    const char* text;
    COLORREF colour;
  };
  // A COLORREF has red in its lowest byte, so "red" is 0x0000FF. Numbers are taken as they stand
  // and not as a web colour: "0x123456" has red 0x56, and 65280 is 0x00FF00, full green.
  const Case cases[] = {
      {.text = "red", .colour = 0x0000FF},       {.text = "RED", .colour = 0x0000FF},
      {.text = "gr", .colour = 0x00FF00},        {.text = "lightgray", .colour = 0xC0C0C0},
      {.text = "COLOR_WINDOW", .colour = GetSysColor(COLOR_WINDOW)},
      {.text = "color_btnface", .colour = GetSysColor(COLOR_BTNFACE)},
      {.text = "0x123456", .colour = 0x123456},  {.text = "0X10", .colour = 0x10},
      {.text = "65280", .colour = 65280},
  };
  for (const Case& c : cases) EXPECT_EQ(SDKCustCtrlC::ParseColor(c.text), c.colour) << c.text;
}

// The properties of a control text: white space counts only inside a value, so it may stand on
// either side of '='; a character out of place ends the reading, keeping what was read.
TEST(ControlProperties, AttributesAreReadAsTheTextSpellsThem) {
  // Reading properties needs neither a driver nor a window, so a control on a null driver is
  // enough. Refresh is overridden only so that the class can be created.
  struct BareControlC final : SDKCustCtrlC {
    BareControlC() : SDKCustCtrlC(nullptr) {}
    void Refresh(int32_t) override {}
  };
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> read;
  };
  // The "/>" inside a quoted value does not end the element. An attribute with no name or no
  // quotes stops the reading but keeps the "ticks" read before it. Without a closing "/>", or
  // without the "<?xml" part in front, nothing is read at all.
  const Case cases[] = {
      {"A<?xml?><properties ticks='5' label=\"1\"/>", {{"ticks", "5"}, {"label", "1"}}},
      {"A<?xml?><properties ticks ='5' label= \"1\"/>", {{"ticks", "5"}, {"label", "1"}}},
      {"A<?xml?><properties \tticks\n=\n'5'  label  =  '1' />", {{"ticks", "5"}, {"label", "1"}}},
      {"A<?xml?><properties ticks='a b' x='/>=\"'/>", {{"ticks", "a b"}, {"x", "/>=\""}}},
      {"A<?xml?><properties ticks='5' ='1' label='2'/>", {{"ticks", "5"}}},
      {"A<?xml?><properties ticks='5' label=1/>", {{"ticks", "5"}}},
      {"A<?xml?><properties ticks='5'>", {}},
      {"A<properties ticks='5'/>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BareControlC control;
    // The result is true only when at least one attribute was read.
    EXPECT_EQ(control.ParseProperties(c.text), !c.read.empty());
    std::vector<std::pair<std::string, std::string>> read;
    for (const SDKCustCtrlC::SDKControlProperty& p : control.Properties().Items()) read.emplace_back(p.name, p.value);
    EXPECT_EQ(read, c.read);
  }
}

TEST_F(DialogFramework, PropertiesColourTheControl) {
  // The two texts ask for the same colours and differ in how the element ends: "/>" in the first,
  // ">" in the second. The second control therefore keeps the system's text colour.
  AddDialog("COLOURS",
            {Control("SDKCheckBox",
                     "OxaDeskew,1,Deskew<?xml version=\"1.0\"?><properties textcolor='red' backcolor=\"0x00FF00\"/>",
                     kFirst, 10, 10, 80, 12, kTab),
             Control("SDKCheckBox", "OxaDeskew,1,Deskew<?xml?><properties textcolor='red' backcolor=\"0x00FF00\">",
                     kOther, 10, 30, 80, 12, kTab)});
  Run("COLOURS", 0, DialogScript()
                        .Call([](HWND d) {
                          EXPECT_EQ(ControlIn(d, kFirst)->GetTextColor(), 0x0000FFu);
                          EXPECT_EQ(ControlIn(d, kFirst)->GetBackColor(), 0x00FF00u);
                          EXPECT_EQ(ControlIn(d, kFirst)->Name(), "OxaDeskew");
                          // The properties are cut off before the fields are split, so the label
                          // is still just "Deskew".
                          EXPECT_EQ(ControlIn(d, kFirst)->Rest(), "Deskew");
                          // No "/>": the element is not read.
                          EXPECT_EQ(ControlIn(d, kOther)->GetTextColor(), GetSysColor(COLOR_BTNTEXT));
                        })
                        .Click(IDCANCEL));
}

// ---- Check box, radio, push button, icon ----

TEST_F(DialogFramework, ACheckBoxTogglesBetweenItsValueAndTheOtherChoice) {
  // Both boxes are bound to the same tag, but 9 is not one of its choices. The second box can
  // never be checked, so it is disabled.
  AddDialog("CHECKS", {Control("SDKCheckBox", "OxaDeskew,1,Deskew", kFirst, 10, 10, 80, 12, kTab),
                       Control("SDKCheckBox", "OxaDeskew,9,Never", kOther, 10, 30, 80, 12, kTab)});
  Run("CHECKS", 0, DialogScript()
                       .Click(kFirst)
                       .Call([this](HWND d) {
                         EXPECT_EQ(Text("OxaDeskew"), "1");
                         EXPECT_EQ(SendMessageA(Inner(d, kFirst), BM_GETCHECK, 0, 0), BST_CHECKED);
                         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kOther))) << "9 is no choice";
                       })
                       .Click(kFirst)
                       .Call([this](HWND d) {
                         // Unchecking has no value of its own in the control's text; the box sets
                         // the tag's other choice, which is 0 here.
                         EXPECT_EQ(Text("OxaDeskew"), "0");
                         EXPECT_EQ(SendMessageA(Inner(d, kFirst), BM_GETCHECK, 0, 0), BST_UNCHECKED);
                       })
                       .Click(IDOK));
}

TEST_F(DialogFramework, RadiosSetTheirValueAndTakeTheTabStopWhileChecked) {
  AddDialog("RADIOS", {Control("SDKRadio", "Units,Inches,Inch", kFirst, 10, 10, 80, 12, kTab),
                       Control("SDKRadio", "Units,Centimeters,Metric", kOther, 10, 30, 80, 12, 0)});
  Run("RADIOS", 0, DialogScript()
                       .Click(kOther)
                       .Call([this](HWND d) {
                         EXPECT_EQ(Text("Units"), "Centimeters");
                         // The tab stop moves to the checked radio, so Tab enters the group at the
                         // current choice. It is a style of the outer window, not of the button
                         // inside.
                         EXPECT_TRUE(GetWindowLongA(GetDlgItem(d, kOther), GWL_STYLE) & LONG(WS_TABSTOP));
                         EXPECT_FALSE(GetWindowLongA(GetDlgItem(d, kFirst), GWL_STYLE) & LONG(WS_TABSTOP));
                       })
                       .Click(IDOK));
  EXPECT_EQ(Text("Units"), "Centimeters");
}

TEST_F(DialogFramework, AnIconShowsTheBitmapItsPrefixAndTheTagsTextName) {
  ImageResource bitmap;
  bitmap.width = bitmap.height = 4;
  // Four by four pixels need 16 entries; each is opaque black.
  bitmap.pixels.assign(16, 0xFF000000u);
  // The resource name is the control's prefix followed by the tag's text in capitals without
  // blanks: MODE and "Black and White" give MODEBLACKANDWHITE.
  AddBitmap(m_Module, "MODEBLACKANDWHITE", bitmap);
  AddDialog("ICONS", {Control("SDKIcon", "Mode,MODE", kFirst, 10, 10, 20, 20, kTab),
                      Control("SDKIcon", "Units,UNIT", kOther, 40, 10, 20, 20, kTab)});
  // Starting from the first choice shows both steps: the click goes from Pixels to Inches, and the
  // space bar from Inches to Centimeters.
  Tag("Units")->SetText("Pixels", 0);
  Run("ICONS", 0, DialogScript()
                      .Call([](HWND d) {
                        auto* icon = dynamic_cast<SDKIconC*>(ControlIn(d, kFirst));
                        ASSERT_NE(icon, nullptr);
                        EXPECT_EQ(icon->BitmapName(), "MODEBLACKANDWHITE");
                        EXPECT_NE(SendMessageA(icon->Inner(), STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
                      })
                      .Click(kOther)  // a click steps to the next choice
                      .Call([this](HWND d) {
                        EXPECT_EQ(Text("Units"), "Inches");
                        EXPECT_EQ(dynamic_cast<SDKIconC*>(ControlIn(d, kOther))->BitmapName(), "UNITINCHES");
                      })
                      .Call([](HWND d) { Focus(d, kOther); })
                      .Key(VK_SPACE)
                      .Call([this](HWND) { EXPECT_EQ(Text("Units"), "Centimeters"); })
                      .Click(kFirst)  // one choice: round to the first
                      .Call([this](HWND) { EXPECT_EQ(Text("Mode"), "Black and White"); })
                      .Click(IDCANCEL));
}

// ---- Combo box ----

TEST_F(DialogFramework, ComboFiltersListTheChoicesThatDivideOrAreMultiples) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  // The first and last choices are listed whatever the filter says. "%600%" passes 100, 200, 300
  // and 600, and 1200 comes in as the last. "%200" passes the even hundreds, and 100 comes in as
  // the first.
  const Case cases[] = {
      {.text = "%600%XResolution", .items = {"100 dpi", "200 dpi", "300 dpi", "600 dpi", "1200 dpi"}},
      {.text = "XResolution%200",
       .items = {"100 dpi", "200 dpi", "400 dpi", "600 dpi", "800 dpi", "1000 dpi", "1200 dpi"}},
      // A filter of 0 passes nothing: first and last only.
      {.text = "%0%XResolution", .items = {"100 dpi", "1200 dpi"}},
      {.text = "XResolution%0", .items = {"100 dpi", "1200 dpi"}},
      // Nor does a choice of 0, a multiple of everything: -2 and 2 of -2..2 alone.
      {.text = "Window%2", .items = {"Back Window 2", "Front Window 2"}},
      {.text = "XResolution", .items = {"100 dpi", "200 dpi", "300 dpi", "400 dpi", "500 dpi", "600 dpi", "700 dpi",
                                        "800 dpi", "900 dpi", "1000 dpi", "1100 dpi", "1200 dpi"}},
  };
  for (const Case& c : cases) {
    AddDialog("FILTERS", {Control("SDKComboBox", c.text, kFirst, 10, 10, 80, 80, kTab)});
    std::vector<std::string> items;
    Run("FILTERS", 0, DialogScript()
                          .Call([&](HWND d) {
                            HWND combo = Inner(d, kFirst);
                            const LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
                            for (LRESULT i = 0; i < n; ++i) {
                              // CB_GETLBTEXT is not told the size of the buffer, so a choice's
                              // text must fit into 63 characters and its terminating null.
                              char item[64] = {};
                              SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item));
                              items.emplace_back(item);
                            }
                          })
                          .Click(IDCANCEL));
    EXPECT_EQ(items, c.items) << c.text;
  }
}

TEST_F(DialogFramework, AComboKeepsTypingThroughRefreshesAndStoresItOnFocusLoss) {
  AddDialog("TYPING", {Control("SDKComboBox", "%600%XResolution", kFirst, 10, 10, 80, 80, kTab),
                       Control("SDKEdit", "YResolution", kOther, 10, 30, 80, 12, kTab)});
  Run("TYPING", 0, DialogScript()
                       .Call([](HWND d) { Focus(d, kFirst); })
                       .Type("7")
                       .Call([this](HWND d) {
                         // A refresh normally rewrites the controls from their tags. While this
                         // combo has the focus it must leave the typed "7" alone, and the tag must
                         // stay at 200 until the focus goes.
                         m_Driver->UpdateDialogs(0);  // a change elsewhere
                         EXPECT_EQ(GetWindowTextString(Inner(d, kFirst)), "7");
                         EXPECT_EQ(Text("XResolution"), "200");
                       })
                       .Type("00")
                       .Click(kOther)
                       .Call([this](HWND) { EXPECT_EQ(Text("XResolution"), "700"); })
                       .Click(IDOK));
  // 700 does not divide 600, so the filtered list does not offer it. Typing can still set it
  // because it is a choice of the tag.
  EXPECT_EQ(Text("XResolution"), "700");
}

TEST_F(DialogFramework, AListComboStoresWhatTheKeyboardPicks) {
  AddDialog("PICKS", {Control("SDKComboBox", "Units", kFirst, 10, 10, 80, 80, kTab)});
  // Units starts at Inches, so one step down picks Centimeters.
  Run("PICKS", 0, DialogScript().Call([](HWND d) { Focus(d, kFirst); }).Key(VK_DOWN).Click(IDOK));
  EXPECT_EQ(Text("Units"), "Centimeters");
}

// ---- Edit and scroll bars ----

TEST_F(DialogFramework, EditLimitsFollowTheLimitOptionItem) {
  struct Case {
    const char* text;
    LRESULT limit;
  };
  // A "limit" without a number takes the length of the longest number the tag needs: "1200.000"
  // has 8 characters. The -1 marks a case that must match a plain edit.
  const Case cases[] = {
      {.text = "XResolution<limit:9>", .limit = 9},
      {.text = "XResolution<limit>", .limit = 8},  // "1200.000": the largest choice
      {.text = "XResolution<Limit:9>", .limit = -1},  // not recognised: the edit's own limit
  };
  // Measured on a standard edit control, so the test does not depend on a fixed number for the
  // default limit.
  LRESULT plain = 0;
  AddDialog("LIMITS", {Control("EDIT", "", kFirst, 10, 10, 80, 12, kTab)});
  Run("LIMITS", 0, DialogScript()
                       .Call([&](HWND d) { plain = SendMessageA(GetDlgItem(d, kFirst), EM_GETLIMITTEXT, 0, 0); })
                       .Click(IDCANCEL));
  for (const Case& c : cases) {
    AddDialog("LIMITS", {Control("SDKEdit", c.text, kFirst, 10, 10, 80, 12, kTab)});
    LRESULT limit = 0;
    Run("LIMITS", 0, DialogScript()
                         .Call([&](HWND d) {
                           // The tag is found even when the option item is not recognised: the
                           // item never becomes part of the name.
                           EXPECT_EQ(ControlIn(d, kFirst)->Tag(), Tag("XResolution")) << c.text;
                           limit = SendMessageA(Inner(d, kFirst), EM_GETLIMITTEXT, 0, 0);
                         })
                         .Click(IDCANCEL));
    EXPECT_EQ(limit, c.limit == -1 ? plain : c.limit) << c.text;
  }
}

// "Units<spin>" gives "Units". Without a "<", find returns npos and the text is returned whole.
std::string ControlName(const std::string& text) { return text.substr(0, text.find('<')); }

// A step sent as the spin button sends it.
void SpinStep(HWND dialog, int delta) {
  auto* edit = dynamic_cast<SDKEditC*>(SDKControlOf(GetDlgItem(dialog, kFirst)));
  ASSERT_NE(edit, nullptr);
  // This helper works only for a control whose text has the spin item. The ASSERTs leave just the
  // helper, so no step is sent and the value check in the test then fails.
  ASSERT_NE(edit->Spin(), nullptr);
  NMUPDOWN step;
  step.hdr.hwndFrom = edit->Spin();
  step.hdr.idFrom = kFirst;
  step.hdr.code = UDN_DELTAPOS;
  // The notice is sent before the position changes, so it carries the present position and the
  // wanted step side by side.
  step.iPos = int(SendMessageA(edit->Spin(), UDM_GETPOS32, 0, 0));
  step.iDelta = delta;
  // It goes to the outer control, which handles the step. SendMessageA returns only after that, so
  // passing a pointer to a local is enough.
  SendMessageA(GetDlgItem(dialog, kFirst), WM_NOTIFY, kFirst, reinterpret_cast<LPARAM>(&step));
}

TEST_F(DialogFramework, ASpinStepStoresATypedNonChoiceFirstThenStepsFromIt) {
  struct Case {
    const char* text;
    const char* typed;
    int delta;
    const char* after;
    size_t boxes;
  };
  // Units has Pixels, Inches and Centimeters as 0, 1 and 2, and starts at 1. Typing "2" and
  // stepping down gives 1; a step from the old value would give 0. Typing "0" and stepping up also
  // gives 1, not 2.
  const Case cases[] = {
      // "2" is no choice text of Units: stored as the value 2 (Centimeters), then one step down.
      {.text = "Units<spin>", .typed = "2", .delta = -1, .after = "Inches", .boxes = 0},
      {.text = "Units<spin>", .typed = "0", .delta = 1, .after = "Inches", .boxes = 0},
      {.text = "Units<spin>", .typed = "2", .delta = 1, .after = "Centimeters", .boxes = 0},  // past the last: a beep
      // A value the tag refuses shows its error; the step starts from the value kept (200).
      {.text = "XResolution<spin>", .typed = "250", .delta = 1, .after = "300", .boxes = 1},
  };
  for (const Case& c : cases) {
    AddDialog("SPINS", {Control("SDKEdit", c.text, kFirst, 10, 10, 80, 12, kTab)});
    // The boxes are counted for each case, so those of the case before must go.
    m_Boxes.clear();
    Run("SPINS", 0, DialogScript()
                        .Call([](HWND d) { Focus(d, kFirst); })
                        .Type(c.typed)
                        .Call([&](HWND d) { SpinStep(d, c.delta); })
                        .Click(IDOK));
    EXPECT_EQ(Text(ControlName(c.text).c_str()), c.after) << c.text << " " << c.typed;
    EXPECT_EQ(m_Boxes.size(), c.boxes) << c.text << " " << c.typed;
  }
}

TEST_F(DialogFramework, TabInAMultiLineEditMovesToTheNextControl) {
  // A multi-line edit would normally take Tab as a character of its text. The test therefore
  // checks both that the focus moved and that the text is unchanged.
  AddDialog("MULTILINE", {Control("SDKEdit", "Units", kFirst, 10, 10, 80, 30, kTab | ES_MULTILINE),
                          Control("SDKEdit", "XResolution", kOther, 10, 50, 80, 12, kTab)});
  HWND focus = nullptr;
  std::string text;
  Run("MULTILINE", 0, DialogScript()
                          .Call([](HWND d) { Focus(d, kFirst); })
                          .Key(VK_TAB)
                          .Call([&](HWND d) {
                            focus = GetFocus();
                            text = GetWindowTextString(Inner(d, kFirst));
                            EXPECT_EQ(focus, Inner(d, kOther));
                          })
                          .Click(IDCANCEL));
  EXPECT_EQ(text, "Inches") << "no tab typed";
}

TEST_F(DialogFramework, TabMovesFromControlToControlAndBack) {
  AddDialog("TABS", {Control("SDKEdit", "XResolution", kFirst, 10, 10, 80, 12, kTab),
                     Control("SDKComboBox", "Units", kOther, 10, 30, 80, 80, kTab)});
  std::vector<HWND> seen;
  Run("TABS", 0, DialogScript()
                     .Call([](HWND d) { Focus(d, kFirst); })
                     .Key(VK_TAB)
                     .Call([&](HWND) { seen.push_back(GetFocus()); })
                     .Key(VK_TAB, {VK_SHIFT})
                     .Call([&](HWND d) {
                       seen.push_back(GetFocus());
                       // Compared inside the script, because the handles are those of the dialog's
                       // windows and exist only while it is open.
                       EXPECT_EQ(seen, (std::vector<HWND>{Inner(d, kOther), Inner(d, kFirst)}));
                     })
                     .Click(IDCANCEL));
}

TEST_F(DialogFramework, HomeOnAScrollBarMovesToTheSecondChoiceAndEndToTheLast) {
  AddDialog("SCROLLS", {Control("SDKHScroll", "Units", kFirst, 10, 10, 80, 10, kTab),
                        Control("SDKVScroll", "DisableTimer", kOther, 100, 10, 10, 50, kTab)});
  // Starting at Pixels, position 0, makes the effect of Home visible: it goes to position 1,
  // Inches. End then goes to position 2, Centimeters.
  Tag("Units")->SetText("Pixels", 0);
  Run("SCROLLS", 0, DialogScript()
                        .Click(kFirst)
                        .Key(VK_HOME)
                        .Call([this](HWND d) {
                          EXPECT_EQ(Text("Units"), "Inches");
                          EXPECT_EQ(GetScrollPos(Inner(d, kFirst), SB_CTL), 1);
                        })
                        .Key(VK_END)
                        .Call([this](HWND) { EXPECT_EQ(Text("Units"), "Centimeters"); })
                        .Click(IDOK));
}

// ---- Static, timer, painter ----

TEST_F(DialogFramework, StaticsShowMessageTextsTheKitVersionLabelsAndValues) {
  // Four forms of text: "#" with a number shows a message text, "#0" the kit's version, a tag with
  // "?" the label after it, and a plain tag name its present value.
  AddDialog("STATICS", {Control("SDKStatic", "#128", kFirst, 10, 10, 180, 8, 0),
                        Control("SDKStatic", "#0", kOther, 10, 20, 180, 8, 0),
                        Control("SDKStatic", "Units?Unit &of measure", 103, 10, 30, 180, 8, 0),
                        Control("SDKStatic", "Units", 104, 10, 40, 180, 8, 0)});
  Run("STATICS", 0, DialogScript()
                        .Call([this](HWND d) {
                          EXPECT_EQ(GetWindowTextString(Inner(d, kFirst)), "Tarvo M-470 Driver Version 1.0.10907.27001");
                          EXPECT_EQ(GetWindowTextString(Inner(d, kOther)), "Drelvik Version 1.0.10905.13001");
                          EXPECT_EQ(GetWindowTextString(Inner(d, 103)), "Unit &of measure");
                          EXPECT_EQ(GetWindowTextString(Inner(d, 104)), "Inches");
                          Tag("Units")->SetText("Pixels", 0);
                          // Setting the tag does not redraw the controls; only this refresh brings
                          // the new text into the static.
                          m_Driver->UpdateDialogs(1);
                          EXPECT_EQ(GetWindowTextString(Inner(d, 104)), "Pixels");
                        })
                        .Click(IDCANCEL));
}

TEST_F(DialogFramework, TheTimerPollsEverySecondAndGoesSlowWhilePollingIsDisabled) {
  AddDialog("TIMERS", {Control("SDKTimer", "1000", kFirst, 0, 0, 1, 1, 0)});
  std::vector<int> polls;
  auto count = [&](HWND) { polls.push_back(m_Driver->m_Polls); };
  Run("TIMERS", 0, DialogScript()
                       .Wait(1000).Call(count)
                       .Wait(1000).Call(count)
                       .Call([this](HWND) {
                         // The timer notices the setting only at its next tick. That tick does not
                         // poll but changes the interval to 10000.
                         Tag("DisableTimer")->SetLong(0, 1);
                       })
                       .Wait(1000).Call(count)  // the tick goes slow instead of polling
                       .Wait(9999).Call(count)
                       .Wait(1).Call(count)     // a slow tick, still disabled
                       .Call([this](HWND) { Tag("DisableTimer")->SetLong(0, 0); })
                       .Wait(10000).Call(count)  // the slow tick returns to the interval
                       .Wait(1000).Call(count)   // and the polls resume
                       .Click(IDCANCEL));
  // Polls happen at 1000 and 2000. The tick at 3000 goes slow, so the next comes at 13000, still
  // disabled. At 23000 the slow tick only restores the interval, and the third poll follows at
  // 24000.
  EXPECT_EQ(polls, (std::vector<int>{1, 2, 2, 2, 2, 2, 3}));
}

TEST_F(DialogFramework, APainterCyclesItsFramesAndOneFrameNeedsNoTimer) {
  // Two 1-bit frames of 8 by 2 pixels: header, two palette entries, two 4-byte rows.
  struct Frame {
    BITMAPINFOHEADER header;
    RGBQUAD palette[2];
    uint8_t rows[8];
  };
  Frame frames[2];
  for (Frame& f : frames) {
    f.header.biWidth = 8;
    f.header.biHeight = 2;
    f.header.biBitCount = 1;
    f.palette[1].rgbRed = 0xFF;
    // 0xAA is 10101010 in binary, so the columns alternate between the two palette entries.
    std::memset(f.rows, 0xAA, sizeof f.rows);
  }
  // The painter is given this table by address, so the table and the frames have to live until the
  // dialog has closed.
  const void* table[2] = {&frames[0], &frames[1]};
  AddDialog("PAINTERS", {});
  Run("PAINTERS", 0,
      DialogScript()
          .Call([&](HWND d) {
            HWND painter = CreateWindowExA(0, kSDKPainterClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 8, 2, d, nullptr,
                                           nullptr, nullptr);
            ASSERT_NE(painter, nullptr);
            EXPECT_EQ(SDKPainterFrame(painter), 0);
            SendMessageA(painter, kSDKPainterSetFrames, 1, reinterpret_cast<LPARAM>(table));
            EXPECT_FALSE(SDKPainterTimerRunning(painter));
            // Each script step is a separate lambda, so the painter's handle is kept as a property
            // of the dialog for the later steps.
            SetPropA(d, "painter", painter);
          })
          .Wait(1000)
          .Call([&](HWND d) {
            HWND painter = static_cast<HWND>(GetPropA(d, "painter"));
            EXPECT_EQ(SDKPainterFrame(painter), 0);
            // The second frame is what starts the timer. The frame then changes every 500: from 0
            // to 1, and from the last back to 0.
            SendMessageA(painter, kSDKPainterSetFrames, 2, reinterpret_cast<LPARAM>(table));
            EXPECT_TRUE(SDKPainterTimerRunning(painter));
          })
          .Wait(500)
          .Call([&](HWND d) { EXPECT_EQ(SDKPainterFrame(static_cast<HWND>(GetPropA(d, "painter"))), 1); })
          .Wait(500)
          .Call([&](HWND d) { EXPECT_EQ(SDKPainterFrame(static_cast<HWND>(GetPropA(d, "painter"))), 0); })
          .Click(IDCANCEL));
}

TEST_F(DialogFramework, CommonControlsImageListsAnswerForMissingListsWithoutACrash) {
  SDKCommonControls controls;
  HIMAGELIST list = controls.Create(4, 4, 0, 1, 1);
  ASSERT_NE(list, nullptr);
  ImageResource pixels;
  pixels.width = pixels.height = 4;
  pixels.pixels.assign(16, 0xFF102030u);
  AddBitmap(m_Module, "TESTTILE", pixels);
  HBITMAP tile = LoadBitmapA(m_Module, "TESTTILE");
  ASSERT_NE(tile, nullptr);
  // The answer is the index of the new image. The list was created with room for one, so the
  // masked image at index 1 also shows that it grows.
  EXPECT_EQ(controls.Add(list, tile, nullptr), 0);
  EXPECT_EQ(controls.AddMasked(list, tile, 0), 1);
  // A missing list is answered with the failure value of each call: -1 for adding, null for
  // loading and FALSE_ for destroying.
  EXPECT_EQ(controls.Add(nullptr, tile, nullptr), -1);
  EXPECT_EQ(controls.AddMasked(nullptr, tile, 0), -1);
  EXPECT_EQ(controls.LoadImage(m_Module, nullptr, 4, 1, 0), nullptr);
  EXPECT_NE(controls.Destroy(list), FALSE_);
  EXPECT_EQ(controls.Destroy(nullptr), FALSE_);
  DeleteObject(tile);
}

// ---- Tag-name display ----

TEST_F(DialogFramework, ShiftAndCtrlOnTheAboutDialogSwitchLaterDialogsToTagNames) {
  AddDialog("NAMES", {Control("SDKCheckBox", "OxaDeskew,1,Deskew", kFirst, 10, 10, 120, 12, kTab),
                      Control("SDKStatic", "OxaScanOrientation", kOther, 10, 30, 120, 8, 0)});
  std::string before;
  Run("NAMES", 0, DialogScript().Call([&](HWND d) { before = GetWindowTextString(Inner(d, kFirst)); }).Click(IDOK));
  EXPECT_EQ(before, "Deskew");
  {
    // The keys count as held only within this block, while the about dialog runs. They are up
    // again when the next test dialog opens.
    ScopedKeys held{VK_SHIFT, VK_CONTROL};
    Run("ABOUTDIALOG", 0, DialogScript().Click(IDOK));
  }
  EXPECT_TRUE(m_Driver->IsTagNameDisplay());
  // The display mode stays with the driver, so the same template now shows names. The check box
  // gives the tag's number and its own value, the static the tag's name in brackets.
  Run("NAMES", 0, DialogScript()
                      .Call([](HWND d) {
                        EXPECT_EQ(GetWindowTextString(Inner(d, kFirst)), "Tag#4176  Val=1");
                        EXPECT_EQ(GetWindowTextString(Inner(d, kOther)), "Tag[OxaScanOrientation]");
                      })
                      .Click(IDOK));
}

// ---- Modeless dialogs ----

struct Calls {
  // The callbacks have no way to reach the fixture, so they share static members: the log they
  // write and the answers a test sets for them.
  static inline std::vector<std::string> log;
  static inline int32_t okAnswer = 0;
  static inline int32_t cancelAnswer = 0;
};
extern "C" int32_t ModelessOk(SDKModelessDlgRequest* r) {
  // The two texts let a test see whether the dialog's window was still in the request when the
  // callback ran.
  Calls::log.push_back(r && r->window ? "ok" : "ok without window");
  return Calls::okAnswer;
}
extern "C" int32_t ModelessCancel(SDKModelessDlgRequest* r) {
  Calls::log.push_back(r && r->window ? "cancel" : "cancel without window");
  return Calls::cancelAnswer;
}
extern "C" int32_t ModelessExitCancel(SDKDriverBaseC*, HWND) {
  Calls::log.push_back("exitcancel");
  return 0;
}

class ModelessDialog : public DialogFramework {
 protected:
  // The static log and answers still hold what the test before left, so they are reset here. The
  // template can be added only after the base has set up the driver and the module.
  void SetUp() override {
    DialogFramework::SetUp();
    Calls::log.clear();
    Calls::okAnswer = Calls::cancelAnswer = 0;
    SDKRegisterNamedHook("MODELESS_exitcancel", ModelessExitCancel);
    AddDialog("MODELESS", {Control("SDKCheckBox", "OxaDeskew,1,Deskew", kFirst, 10, 10, 80, 12, kTab)});
  }
  void TearDown() override {
    // Removed before the base clears up, so no later test finds the hook under this name.
    SDKRegisterNamedHook("MODELESS_exitcancel", nullptr);
    DialogFramework::TearDown();
  }
  // Sends the button's command straight to the dialog, which is open without a script. It may be
  // used only while the request still has a window.
  void Press(int id) { SendMessageA(m_Request.window, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0); }
  // A member, not a local of a test, because the driver writes to it while the dialog is open and
  // sets its window to null when the dialog closes.
  SDKModelessDlgRequest m_Request{.window = nullptr, .closeOnOk = 0, .options = 0, .onOk = ModelessOk,
                                  .onCancel = ModelessCancel};
};

TEST_F(ModelessDialog, ApplyKeepsTheValuesAndCancelTakesBackOnlyWhatFollowed) {
  ASSERT_EQ(m_Driver->DoModelessDialog(nullptr, "MODELESS", &m_Request, 0), 0);
  ASSERT_NE(m_Request.window, nullptr);
  EXPECT_EQ(m_Driver->GetControlClassUses(), 1);
  SendMessageA(GetDlgItem(m_Request.window, kFirst), WM_USER + 5, 0, 0);  // a click
  EXPECT_EQ(Text("OxaDeskew"), "1");
  // With closeOnOk at 0, OK works as an apply: it calls the callback, saves the present values as
  // the new base and leaves the dialog open.
  Press(IDOK);
  EXPECT_EQ(Calls::log, (std::vector<std::string>{"ok"}));
  SendMessageA(GetDlgItem(m_Request.window, kFirst), WM_USER + 5, 0, 0);
  EXPECT_EQ(Text("OxaDeskew"), "0");
  Press(IDCANCEL);
  EXPECT_EQ(Calls::log, (std::vector<std::string>{"ok", "cancel", "exitcancel"}));
  // The first click made the value 1 and OK kept it. The second made it 0, and Cancel went back to
  // the 1 that was applied, not to the first 0.
  EXPECT_EQ(Text("OxaDeskew"), "1") << "the applied value stays";
  EXPECT_EQ(m_Request.window, nullptr);
  EXPECT_EQ(m_Driver->GetControlClassUses(), 0);
}

// Two drivers in one process, each with its modeless dialog open: the other's closing first
// leaves this driver's dialog to take its own end steps when it closes.
TEST_F(ModelessDialog, EachDriversDialogEndsAsItsOwnWhenAnotherClosedFirst) {
  BrskDriverC other;
  {
    // Only the second driver's tags are given their values. It is never started, so it needs no
    // scanner.
    SDKTagBusyScopeC busy(&other);
    for (int32_t k = 0; k < other.GetTagCount(); ++k) other.GetTagEntry(k).m_Tag->InitValues();
    other.ResetAllTags();
  }
  other.NumberTags();
  ASSERT_EQ(m_Driver->DoModelessDialog(nullptr, "MODELESS", &m_Request, 0), 0);
  SDKModelessDlgRequest second{};
  ASSERT_EQ(other.DoModelessDialog(nullptr, "MODELESS", &second, 0), 0);
  ASSERT_NE(second.window, nullptr);
  ASSERT_TRUE(IsWindow(m_Request.window)) << "another driver's dialog leaves this one open";
  // Destroys the window directly, without a Cancel, so the end steps have to come from the
  // window's own closing.
  DestroyWindow(second.window);
  EXPECT_EQ(other.ModelessScope(), nullptr);
  // Both dialogs have the same name and so the same hook. Clearing the log leaves only what this
  // driver's dialog does at its end.
  Calls::log.clear();
  DestroyWindow(m_Request.window);
  EXPECT_EQ(Calls::log, (std::vector<std::string>{"exitcancel"}));
  EXPECT_EQ(m_Driver->ModelessScope(), nullptr);
  EXPECT_EQ(m_Driver->GetControlClassUses(), 0);
}

// Text changed in one driver's edit is stored when that edit loses the focus, even when another
// driver's edit has stored its own text in between.
TEST_F(ModelessDialog, EachDriversEditKeepsItsOwnChangedText) {
  BrskDriverC other;
  {
    SDKTagBusyScopeC busy(&other);
    for (int32_t k = 0; k < other.GetTagCount(); ++k) other.GetTagEntry(k).m_Tag->InitValues();
    other.ResetAllTags();
  }
  other.NumberTags();
  AddDialog("MODELESSEDIT", {Control("SDKEdit", "YResolution", kFirst, 10, 10, 80, 12, kTab),
                             Control("SDKCheckBox", "OxaDeskew,1,Deskew", kOther, 10, 30, 80, 12, kTab)});
  ASSERT_EQ(m_Driver->DoModelessDialog(nullptr, "MODELESSEDIT", &m_Request, 0), 0);
  SDKModelessDlgRequest second{};
  ASSERT_EQ(other.DoModelessDialog(nullptr, "MODELESSEDIT", &second, 0), 0);
  const std::string before = Text("YResolution");
  // If the value were 300 already, the checks below could not tell a stored edit from an untouched
  // one.
  ASSERT_NE(before, "300");
  SetFocus(Inner(second.window, kFirst));
  // Changes the text while the focus is in the other driver's edit, so the mark of a change has to
  // be kept for each driver and not once for the process.
  SetWindowTextA(Inner(m_Request.window, kFirst), "300");  // typed into this driver's edit
  SetFocus(GetDlgItem(second.window, kOther));             // the other edit stores its own text
  EXPECT_EQ(Text("YResolution"), before) << "not stored before the edit loses the focus";
  // The edit has to receive the focus before it can lose it; the loss in the next line is what
  // stores the 300.
  SetFocus(Inner(m_Request.window, kFirst));
  SetFocus(GetDlgItem(m_Request.window, kOther));
  EXPECT_EQ(Text("YResolution"), "300");
  // The second driver and its request are locals of this test, so their dialog is closed before
  // they go.
  DestroyWindow(second.window);
}

TEST_F(ModelessDialog, ANegativeApplyEndsTheDialogAndRestores) {
  Calls::okAnswer = -1;
  ASSERT_EQ(m_Driver->DoModelessDialog(nullptr, "MODELESS", &m_Request, 0), 0);
  SendMessageA(GetDlgItem(m_Request.window, kFirst), WM_USER + 5, 0, 0);
  // A negative answer from the callback ends the dialog even though closeOnOk is 0.
  Press(IDOK);
  EXPECT_EQ(m_Request.window, nullptr);
  EXPECT_EQ(m_Driver->GetControlClassUses(), 0);
}

TEST_F(ModelessDialog, ACancelCallbackThatRefusesKeepsTheDialogOpen) {
  Calls::cancelAnswer = ZIZ_ERR_CANCEL;
  ASSERT_EQ(m_Driver->DoModelessDialog(nullptr, "MODELESS", &m_Request, 0), 0);
  SendMessageA(GetDlgItem(m_Request.window, kFirst), WM_USER + 5, 0, 0);
  Press(IDCANCEL);
  EXPECT_NE(m_Request.window, nullptr);
  EXPECT_TRUE(m_Boxes.empty()) << "-4526 shows no box";
  // The refusal keeps the window, but the values have gone back already: the click made it 1, and
  // Cancel returned it to 0.
  EXPECT_EQ(Text("OxaDeskew"), "0");
  Calls::cancelAnswer = 0;
  SendMessageA(GetDlgItem(m_Request.window, kFirst), WM_USER + 5, 0, 0);
  Press(IDCANCEL);
  EXPECT_EQ(m_Request.window, nullptr);
  // After the refusal the values must have been saved anew. The next click makes the tag 1 again,
  // and the accepted Cancel can bring it back to 0.
  EXPECT_EQ(Text("OxaDeskew"), "0");
  EXPECT_EQ(m_Driver->GetControlClassUses(), 0);
}

TEST_F(ModelessDialog, ANullRequestAndMissingCallbacksAreLeftAlone) {
  ASSERT_EQ(m_Driver->DoModelessDialog(nullptr, "MODELESS", nullptr, 0), 0);
  // With no request to write the window into, the driver is the only place to get it from.
  HWND dialog = m_Driver->GetDialogWindow();
  ASSERT_NE(dialog, nullptr);
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(IsWindow(dialog));
  // An empty request has no callbacks, but its window is still filled in on opening and cleared on
  // closing.
  SDKModelessDlgRequest bare{};
  ASSERT_EQ(m_Driver->DoModelessDialog(nullptr, "MODELESS", &bare, 0), 0);
  SendMessageA(bare.window, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(bare.window, nullptr);
}

TEST_F(ModelessDialog, ClosingItWhileAModalDialogRunsKeepsTheClassesRegistered) {
  AddDialog("OUTERMODAL", {Control("SDKCheckBox", "OxaDeskew,1,Deskew", kFirst, 10, 10, 80, 12, kTab)});
  bool registered = false;
  int32_t uses = 0;
  Run("OUTERMODAL", 0, DialogScript()
                           .Call([&](HWND) {
                             ASSERT_EQ(m_Driver->DoModelessDialog(nullptr, "MODELESS", &m_Request, 0), 0);
                             // Read while both dialogs are open: one use for the modal dialog and
                             // one for the modeless.
                             uses = m_Driver->GetControlClassUses();
                             Press(IDCANCEL);
                             WNDCLASSEXA wc;
                             // Asked after the modeless dialog has closed. Had that closing
                             // removed the classes, the modal dialog still open would lose the
                             // classes of its controls.
                             registered = GetClassInfoExA(m_Driver->GetResourceModule(), "SDKCheckBox", &wc) != FALSE_;
                           })
                           .Click(kFirst)
                           .Click(IDOK));
  EXPECT_EQ(uses, 2) << "the modeless dialog counts as a user of the classes too";
  EXPECT_TRUE(registered) << "the modal dialog still uses them";
  EXPECT_EQ(Text("OxaDeskew"), "1") << "the modal dialog's check box still works";
  EXPECT_EQ(m_Driver->GetControlClassUses(), 0);
}

TEST_F(ModelessDialog, TheDriversEndClosesItAndADriverGoneLeavesNoWindowBehind) {
  ASSERT_EQ(m_Driver->DoModelessDialog(nullptr, "MODELESS", &m_Request, 0), 0);
  // Kept apart because the request's window is set to null on closing, and the test still has to
  // ask whether the old window exists.
  HWND first = m_Request.window;
  m_Driver->EndDriver();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(m_Request.window, nullptr);
  EXPECT_EQ(m_Driver->GetControlClassUses(), 0);
  // A driver that has ended can still open a dialog. This one is closed by the driver's
  // destruction and not by EndDriver.
  ASSERT_EQ(m_Driver->DoModelessDialog(nullptr, "MODELESS", &m_Request, 0), 0);
  HWND second = m_Request.window;
  ASSERT_TRUE(IsWindow(second));
  m_Driver.reset();
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(m_Request.window, nullptr);
}

TEST_F(ModelessDialog, ItsTranslationScopeEndsWithItEvenWhenTheHostDestroysItsWindow) {
  // Only its address matters: the driver needs an instance that differs from the one that was
  // current before.
  int instance = 0;  // stands for the host's instance block
  m_Driver->SetLocaleInstance(&instance);
  void* const before = Dv1HostTranslationInstance();
  ASSERT_EQ(m_Driver->DoModelessDialog(nullptr, "MODELESS", &m_Request, 0), 0);
  ASSERT_NE(m_Request.window, nullptr);
  void* const during = Dv1HostTranslationInstance();
  EXPECT_NE(during, before) << "the driver's texts are current while it is open";
  // Ends the first dialog without Cancel. If its scope were left behind, closing the second would
  // return to that scope and not to the instance from before the test.
  DestroyWindow(m_Request.window);  // the host closes its own parent
  ASSERT_EQ(m_Driver->DoModelessDialog(nullptr, "MODELESS", &m_Request, 0), 0);
  EXPECT_EQ(Dv1HostTranslationInstance(), during);
  Press(IDCANCEL);
  EXPECT_EQ(Dv1HostTranslationInstance(), before) << "no scope of either dialog is left behind";
}

TEST_F(ModelessDialog, OneThatCannotBeCreatedGivesItsSavedLevelBack) {
  SDKTagBaseC* deskew = Tag("OxaDeskew");
  deskew->SetText("1", 0);
  SDKModelessDlgRequest request{};
  // The call answers 0 although no window comes up, so a caller has to look at the request's
  // window to know.
  EXPECT_EQ(m_Driver->ShowWiaDialog(nullptr, &request), 0);
  EXPECT_EQ(request.window, nullptr);
  EXPECT_EQ(m_Driver->GetControlClassUses(), 0);
  // The tag was 1 when the dialog was tried, so a saved level would hold that 1. Changing it to 0
  // makes a wrong restore visible.
  deskew->SetText("0", 0);
  m_Driver->TagRestoreValue(0);  // a level left behind would bring back 1
  EXPECT_EQ(Text("OxaDeskew"), "0");
}

}  // namespace dialogfw
