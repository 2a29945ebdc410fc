// The driver's property sheets with the model driver's tags: a small sheet of the module's own
// resources, worked by headless scripts through the real input path; the push buttons on its
// pages, side panels, the window-list log and help.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "framework/dialogs/SDKDialogPanelC.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/dialogs/SDKHelpC.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/dialogs/SDKPropertySheet.h"
#include "framework/dialogs/SDKPushControls.h"
#include "framework/settings/Setscan.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/IsisAbi.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/folders/Folders.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Help.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/controls/TabControl.h"
#include "tests/driver/DriverDialogFixture.h"

namespace sheettest {

using namespace platform;
using namespace platform::ui;
using dlgtest::Control;

constexpr int kDeskew = 101;  // check box on page one
// The same id serves the button in SUBDIALOG, so a script's click on it acts on whichever of the
// two windows it is working.
constexpr int kUnits = 102;   // push button on page two
constexpr int kMore = 103;    // push-dialog button on page one
constexpr int kDefaults = 104;
constexpr DWORD kTab = WS_TABSTOP;
constexpr const char* kPages = "PAGEONE|PAGETWO";

// Builds a two-page sheet and a push dialog from templates in the module, then lets a script work
// them. Tests look at the tags afterwards, since the controls name the tags they change. Page one
// carries the check box, the push dialog and the default function; page two carries the units
// button.
class PropertySheetDialog : public dlgtest::DriverDialogFixture<BrskDriverC> {
 protected:
  void SetUp() override {
    DriverDialogFixture::SetUp();
    // The start page and the panel list live outside the fixture, so what an earlier test left
    // there would change which page opens or which panels appear.
    SDKResetSheetStartPage();
    SDKPanelList::Instance().Clear();
    AddPage("PAGEONE", "Basic,basic_topic",
            {Control("SDKCheckBox", "OxaDeskew,1,Deskew", kDeskew, 10, 10, 80, 12, kTab),
             Control("SDKPushDlg", "SUBDIALOG,&More...", kMore, 10, 30, 60, 14, kTab),
             Control("SDKPushFunc", "SDKDefaultFunc,&Default", kDefaults, 80, 30, 60, 14, kTab)});
    AddPage("PAGETWO", "Units", {Control("SDKPushButton", "Units,Centimeters,Metric", kUnits, 10, 10, 80, 14, kTab)});
    AddDialog("SUBDIALOG", {Control("SDKPushButton", "Units,Centimeters,Metric", kUnits, 10, 10, 80, 14, kTab)});
    // Scripts are found by the window's caption, so this has to equal what the driver makes of
    // "Properties for %s".
    m_Caption = "Properties for " + Text("ScannerID");
  }
  void TearDown() override {
    // A script may leave a key pressed, such as Shift in the exit hook test; without this the next
    // test would start with it held.
    ReleaseAllKeys();
    // A null function takes the hook out again. Hooks are registered by name outside the fixture,
    // so one left behind would also run in later tests.
    for (const char* hook : m_Hooks) SDKRegisterNamedHook(hook, nullptr);
    SDKPanelList::Instance().Clear();
    DriverDialogFixture::TearDown();
  }
  // The caption text holds the page's title and, after a comma, an optional help topic:
  // "Basic,basic_topic" has one, "Units" has none.
  void AddPage(const char* name, const char* caption, std::vector<DialogItem> items) {
    DialogTemplate page = dlgtest::Dialog(caption, 200, 80, std::move(items));
    // The style is replaced, not added to: a sheet's page has to be a child window, unlike the
    // free-standing dialogs made by AddDialog.
    page.style = DWORD(DS_SETFONT) | WS_CHILD | WS_CAPTION;
    AddDialogTemplate(m_Module, name, page);
  }
  void Hook(const char* name, SDKNamedHookFunc f) {
    SDKRegisterNamedHook(name, f);
    // Only the pointer is kept for TearDown, so the name must live as long as the fixture; string
    // literals do.
    m_Hooks.push_back(name);
  }
  // The sheet as the launcher opens it: "PAGEONE|PAGETWO,Properties for %s".
  int32_t RunSheet(uint32_t options, DialogScript script) {
    // The script has to be registered before DoDialog, which returns only after the script has
    // closed the sheet.
    RegisterDialogScript(m_Caption, std::move(script));
    return m_Driver->DoDialog(nullptr, (std::string(kPages) + ",Properties for %s").c_str(), options | kSDKDialogSheet);
  }
  std::string Text(const char* name) { return Tag(name)->GetText(0, 0); }
  // Names the page by its topic. Page one gives "basic_topic"; page two has no topic and gives its
  // template name, "PAGETWO".
  static std::string CurrentPage(HWND sheet) { return SDKSheetPageTopic(PropSheet_GetCurrentPageHwnd(sheet)); }

  std::string m_Caption;
  std::vector<const char*> m_Hooks;
};

// ---- Caption ----

TEST_F(PropertySheetDialog, TheCaptionShowsTheDeviceOrTheScannerIdAsSimulated) {
  const std::string config = Text("Config_1");
  // What %1 should show depends on whether a device was found, so the expected text is worked out
  // from the tag and the test holds either way.
  const std::string device = config == "no devices found" ? Text("ScannerID") + " <Simulated>" : config;
  struct Case {
    const char* caption;
    std::string shown;
  };
  const Case cases[] = {
      {.caption = "Properties for %1", .shown = "Properties for " + device},
      {.caption = "Properties for %s", .shown = "Properties for " + Text("ScannerID")},
      {.caption = "Settings", .shown = "Settings"},
      {.caption = "50%d done", .shown = "50%d done"},  // another placeholder stays as written
  };
  for (const Case& c : cases) EXPECT_EQ(SDKFormatSheetCaption(m_Driver.get(), c.caption), c.shown) << c.caption;
}

// ---- OK, Cancel and the saved values ----

TEST_F(PropertySheetDialog, OkKeepsTheChangesOfEveryPageAndCancelRestoresThemAll) {
  struct Case {
    const char* what;
    uint32_t options;
    int closeId;
    int32_t result;
    const char* deskew;
    const char* units;
  };
  // Each row starts from Deskew 0 and Inches, and the script changes one tag on each page. OK must
  // leave 1 and Centimeters, Cancel must bring both starting values back. The last row differs
  // only in the result: with the option set, a cancel is reported to the caller instead of 0.
  const Case cases[] = {
      {.what = "OK", .options = 0, .closeId = IDOK, .result = 0, .deskew = "1", .units = "Centimeters"},
      {.what = "Cancel", .options = 0, .closeId = IDCANCEL, .result = 0, .deskew = "0", .units = "Inches"},
      {.what = "Cancel, 0x04", .options = kSDKDialogKeepsCancel, .closeId = IDCANCEL, .result = ZIZ_ERR_CANCEL,
       .deskew = "0", .units = "Inches"},
  };
  for (const Case& c : cases) {
    // Both tags are set again for each row, because the OK row leaves them changed.
    Tag("OxaDeskew")->SetText("0", 0);
    Tag("Units")->SetText("Inches", 0);
    const int32_t result = RunSheet(c.options, DialogScript()
                                                   .Click(kDeskew)
                                                   .Call([](HWND d) { PropSheet_SetCurSel(d, nullptr, 1); })
                                                   .Click(kUnits)
                                                   .Click(c.closeId));
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(Text("OxaDeskew"), c.deskew) << c.what;
    EXPECT_EQ(Text("Units"), c.units) << c.what;
  }
  // The use count must be back at 0 after three sheets, so each one has given up what it took,
  // however it was closed.
  EXPECT_EQ(m_Driver->GetControlClassUses(), 0);
}

TEST_F(PropertySheetDialog, ASheetThatCannotBeShownTakesItsSavedLevelBack) {
  Tag("OxaDeskew")->SetText("0", 0);
  // Saved values form levels. This one holds "0"; the tag then goes to "1" and the sheet fails to
  // open. If the sheet left a level of its own behind, the restore below would take that one and
  // leave "1" instead of "0".
  m_Driver->TagSaveValue(0);  // a caller's own level around the sheet
  Tag("OxaDeskew")->SetText("1", 0);
  RegisterDialogScript(m_Caption, DialogScript().Click(IDOK));
  // The second page has no template, which is what keeps the sheet from being shown. The failure
  // comes back as a cancel.
  EXPECT_EQ(m_Driver->DoDialog(nullptr, "PAGEONE|NOSUCHPAGE,Properties for %s", kSDKDialogSheet | kSDKDialogKeepsCancel),
            ZIZ_ERR_CANCEL);
  EXPECT_EQ(Text("OxaDeskew"), "1");
  m_Driver->TagRestoreValue(0);
  EXPECT_EQ(Text("OxaDeskew"), "0") << "the caller's level is the one restored";
  EXPECT_EQ(m_Driver->GetControlClassUses(), 0);
}

TEST_F(PropertySheetDialog, TheSecondPageOptionWinsOtherwiseThePageOfTheLastOk) {
  std::string shown;
  // Writes the page into the shared string as the first step of a script, before any step that
  // turns the page.
  const auto seen = [&](HWND d) { shown = CurrentPage(d); };
  EXPECT_EQ(RunSheet(0, DialogScript().Call(seen).Click(IDOK)), 0);
  EXPECT_EQ(shown, "basic_topic") << "the first sheet opens on page one";
  EXPECT_EQ(RunSheet(kSDKSheetSecondPage, DialogScript().Call(seen).Click(IDOK)), 0);
  EXPECT_EQ(shown, "PAGETWO") << "0x400 opens page two";
  // This sheet opens on page two, moves to page one and is cancelled. The next one must still open
  // on page two, which shows that only an OK stores the page.
  EXPECT_EQ(RunSheet(0, DialogScript().Call(seen).Call([](HWND d) { PropSheet_SetCurSel(d, nullptr, 0); }).Click(IDCANCEL)), 0);
  EXPECT_EQ(shown, "PAGETWO") << "the page of the last OK";
  EXPECT_EQ(RunSheet(0, DialogScript().Call(seen).Click(IDOK)), 0);
  EXPECT_EQ(shown, "PAGETWO") << "a cancel does not change it";
}

// ---- Hooks and the veto word ----

extern "C" int32_t RefusingHook(SDKDriverBaseC*, HWND) { return 1; }

TEST_F(PropertySheetDialog, APageExitHookThatRefusesKeepsTheSheetAndShiftOverridesIt) {
  // The script never goes to page two, yet that page's hook holds the sheet open: OK also asks
  // pages that are not showing.
  Hook("PAGETWO_exit", RefusingHook);
  bool stayed = false;
  // The refused OK leaves the sheet open, so the script needs the Cancel at the end to close it.
  // That cancel also explains the result and the Deskew value of "0".
  const int32_t refused = RunSheet(kSDKDialogKeepsCancel, DialogScript()
                                                              .Click(kDeskew)
                                                              .Click(IDOK)
                                                              .Call([&](HWND d) { stayed = IsWindowVisible(d) != FALSE_; })
                                                              .Click(IDCANCEL));
  EXPECT_TRUE(stayed);
  EXPECT_EQ(refused, ZIZ_ERR_CANCEL);
  EXPECT_EQ(Text("OxaDeskew"), "0");
  // The key goes down after the check box click and just before OK, so only the closing step sees
  // Shift. It stays down until TearDown.
  const int32_t forced = RunSheet(kSDKDialogKeepsCancel, DialogScript()
                                                             .Click(kDeskew)
                                                             .Call([](HWND) { PressKey(VK_SHIFT); })
                                                             .Click(IDOK));
  EXPECT_EQ(forced, 0) << "Shift held with OK overrides the refusing hook";
  EXPECT_EQ(Text("OxaDeskew"), "1");
}

TEST_F(PropertySheetDialog, AKillActiveHookThatRefusesKeepsThePage) {
  Hook("PAGEONE_killactive", RefusingHook);
  std::string shown;
  // Starts as the opposite of the expected value, so the check fails if the script step never
  // runs.
  BOOL moved = TRUE_;
  RunSheet(0, DialogScript()
                  .Call([&](HWND d) {
                    // Both the return value and the page are taken: a refused change must report
                    // FALSE and must also leave page one showing.
                    moved = PropSheet_SetCurSel(d, nullptr, 1);
                    shown = CurrentPage(d);
                  })
                  .Click(IDCANCEL));
  EXPECT_EQ(moved, FALSE_);
  EXPECT_EQ(shown, "basic_topic");
}

extern "C" int32_t CountingStart(SDKDriverBaseC*, HWND);
int g_Starts = 0;
int g_Opens = 0;
// Counts the call and returns 0, which lets the sheet carry on, unlike the 1 of RefusingHook.
extern "C" int32_t CountingStart(SDKDriverBaseC*, HWND) { return ++g_Starts, 0; }
extern "C" int32_t CountingOpen(SDKDriverBaseC*, HWND) { return ++g_Opens, 0; }

TEST_F(PropertySheetDialog, TheOpenHookRunsOnceAndEachPageStartsWhenFirstShown) {
  // The counters are globals, because a plain hook function has no other place to keep state, so
  // the test sets them back itself.
  g_Starts = g_Opens = 0;
  Hook("PAGEONE_start", CountingStart);
  Hook("_PAGETWO_start@8", CountingStart);  // the decorated name is found second
  Hook("OnSDKDialogOpen", CountingOpen);
  // Page one starts when the sheet opens and page two when the script turns to it, which makes two
  // starts. The open hook belongs to the sheet, not to a page, and so counts one.
  RunSheet(0, DialogScript().Call([](HWND d) { PropSheet_SetCurSel(d, nullptr, 1); }).Click(IDOK));
  EXPECT_EQ(g_Starts, 2);
  EXPECT_EQ(g_Opens, 1);
}

// ---- The sheet's buttons ----

TEST_F(PropertySheetDialog, TheOptionsChooseTheSheetsButtons) {
  struct Case {
    uint32_t options;
    bool hasDefault;
    bool hasCopy;
    bool hasApply;
  };
  // Default is there unless an option takes it away, while Copy and Apply appear only when asked
  // for.
  const Case cases[] = {
      {.options = 0, .hasDefault = true, .hasCopy = false, .hasApply = false},
      {.options = kSDKSheetNoDefault, .hasDefault = false, .hasCopy = false, .hasApply = false},
      {.options = kSDKSheetCopy | kSDKSheetApply, .hasDefault = true, .hasCopy = true, .hasApply = true},
  };
  for (const Case& c : cases) {
    bool defaults = false, copy = false, apply = false;
    RunSheet(c.options, DialogScript()
                            .Call([&](HWND d) {
                              // The buttons are looked up while the sheet is alive, since its
                              // windows are gone once RunSheet returns.
                              defaults = GetDlgItem(d, kSDKSheetDefaultId) != nullptr;
                              copy = GetDlgItem(d, kSDKSheetCopyId) != nullptr;
                              apply = GetDlgItem(d, kSDKSheetApplyId) != nullptr;
                            })
                            .Click(IDCANCEL));
    EXPECT_EQ(defaults, c.hasDefault) << c.options;
    EXPECT_EQ(copy, c.hasCopy) << c.options;
    EXPECT_EQ(apply, c.hasApply) << c.options;
    // The driver's own id list is checked as well, outside a sheet, so the flags have to be set by
    // hand here.
    m_Driver->SetDialogFlags(c.options);
    std::vector<int32_t> ids;
    // The list ends with a 0 id. The qualified name asks for the base class's list, even where a
    // derived driver has its own.
    for (const int32_t* id = m_Driver->SDKDriverBaseC::GetSheetButtons(); *id; ++id) ids.push_back(*id);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kSDKSheetDefaultId), c.hasDefault ? 1 : 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kSDKSheetApplyId), c.hasApply ? 1 : 0);
    // Flags set by hand would otherwise stay on the driver for the next row.
    m_Driver->SetDialogFlags(0);
  }
}

// Turns the button off for the page being activated and returns 0, so the activation itself goes
// through.
extern "C" int32_t NoDefaultHere(SDKDriverBaseC* driver, HWND) {
  driver->DisableSheetDefault();
  return 0;
}

TEST_F(PropertySheetDialog, APageThatDisablesDefaultHasItOffOnlyWhileShown) {
  Hook("PAGETWO_activate", NoDefaultHere);
  // Each value starts as the opposite of what is expected, so a script that does not run cannot
  // pass.
  BOOL onOne = FALSE_, onTwo = TRUE_, backOnOne = FALSE_;
  const auto enabled = [](HWND d) { return IsWindowEnabled(GetDlgItem(d, kSDKSheetDefaultId)); };
  RunSheet(0, DialogScript()
                  .Call([&](HWND d) {
                    onOne = enabled(d);
                    // The hook runs inside this call, so the button's state can be read on the
                    // very next line. Going back to page one must enable it again without any hook
                    // there.
                    PropSheet_SetCurSel(d, nullptr, 1);
                    onTwo = enabled(d);
                    PropSheet_SetCurSel(d, nullptr, 0);
                    backOnOne = enabled(d);
                  })
                  .Click(IDCANCEL));
  EXPECT_EQ(onOne, TRUE_);
  EXPECT_EQ(onTwo, FALSE_);
  EXPECT_EQ(backOnOne, TRUE_);
}

TEST_F(PropertySheetDialog, DefaultResetsEveryTagAndOkKeepsTheDefaults) {
  // Both tags are first moved away from their defaults, Inches and 0; otherwise the reset would
  // change nothing and prove nothing.
  Tag("Units")->SetText("Centimeters", 0);
  Tag("OxaDeskew")->SetText("1", 0);
  std::string unitsOnPage;
  // Units is read between the two clicks, so the reset is seen to act at once and not only when OK
  // closes the sheet. Units sits on page two, which is not showing, so the reset reaches beyond
  // the current page.
  EXPECT_EQ(RunSheet(0, DialogScript().Click(kSDKSheetDefaultId).Call([&](HWND) { unitsOnPage = Text("Units"); }).Click(IDOK)),
            0);
  EXPECT_EQ(unitsOnPage, "Inches");
  EXPECT_EQ(Text("OxaDeskew"), "0");
}

TEST_F(PropertySheetDialog, TheDefaultFunctionOnAPageKeepsUseOldAffects) {
  Tag("Units")->SetText("Centimeters", 0);
  Tag("UseOldAffects")->SetText("1", 0);
  // This is the push button on page one, not the sheet's own Default button. It puts Units back to
  // Inches but must leave UseOldAffects at the "1" set above.
  EXPECT_EQ(RunSheet(0, DialogScript().Click(kDefaults).Click(IDOK)), 0);
  EXPECT_EQ(Text("Units"), "Inches");
  EXPECT_EQ(Text("UseOldAffects"), "1");
}

// ---- Push dialogs ----

TEST_F(PropertySheetDialog, APushDialogsCancelRestoresOnlyItsOwnChanges) {
  struct Case {
    int closeId;
    const char* unitsAfterSub;
  };
  const Case cases[] = {{.closeId = IDCANCEL, .unitsAfterSub = "Inches"}, {.closeId = IDOK, .unitsAfterSub = "Centimeters"}};
  for (const Case& c : cases) {
    Tag("OxaDeskew")->SetText("0", 0);
    Tag("Units")->SetText("Inches", 0);
    // The inner script is registered before the sheet runs, because the click on kMore opens the
    // push dialog in the middle of the outer script.
    RegisterDialogScript("SUBDIALOG", DialogScript().Click(kUnits).Click(c.closeId));
    std::string deskew, units;
    RunSheet(0, DialogScript()
                    .Click(kDeskew)
                    .Click(kMore)
                    .Call([&](HWND) {
                      // Read after the push dialog has closed and before the sheet's OK. With
                      // Cancel in the push dialog, Units is back at Inches while Deskew keeps its
                      // 1, so each window has its own saved level.
                      deskew = Text("OxaDeskew");
                      units = Text("Units");
                    })
                    .Click(IDOK));
    EXPECT_EQ(deskew, "1") << "the change made before the push dialog stays";
    EXPECT_EQ(units, c.unitsAfterSub);
    // The sheet's OK must not alter the outcome of the push dialog, so the value is the same
    // before and after it.
    EXPECT_EQ(Text("Units"), c.unitsAfterSub);
  }
}

// ---- The page's font ----

TEST_F(PropertySheetDialog, ATranslatedFontSizesThePageAndItsControlsInProportion) {
  const DialogTemplate* one = FindDialogTemplate(m_Module, "PAGEONE");
  ASSERT_NE(one, nullptr);
  // A font is translated as one text of face and point size: a face "X" at 8 points is looked up
  // as "X/8".
  const std::string font = one->fontFace + "/" + std::to_string(one->pointSize);
  struct Case {
    const char* what;
    std::string translation;  // of the page's font, none when empty
    bool changes;
  };
  // The first row must stay first, since its measurements are what the others are compared with.
  // The last row names a face without a size and must change nothing.
  const Case cases[] = {
      {.what = "no translation", .translation = "", .changes = false},
      {.what = "twice the size",
       .translation = one->fontFace + "/" + std::to_string(2 * one->pointSize),
       .changes = true},
      {.what = "no size given", .translation = "Another face", .changes = false},
  };
  DialogTemplate panel = dlgtest::Dialog("", 60, 30, {Control("STATIC", "Side", 200, 4, 4, 40, 10, 0)});
  panel.caption.clear();
  AddDialogTemplate(m_Module, "FONTPANEL", panel);
  struct Seen {
    SIZE page{};
    RECT box{};
    LONG fontHeight = 0;
    LONG panelFontHeight = 0;
  };
  // Asks the control for its font and returns the logical height. A negative height means
  // character height, so a bigger font gives a smaller number: -22 is larger than -11.
  const auto heightOf = [](HWND w) {
    LOGFONTA f{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0)), int(sizeof f), &f);
    return f.lfHeight;
  };
  // Empty until the first row has been measured; being empty is also how the loop recognises that
  // row.
  std::optional<Seen> plain;
  const std::filesystem::path file = m_Root.Root() / "sheet-font.txt";
  for (const Case& c : cases) {
    // Drops the translation of the row before, which would otherwise still apply.
    Dv1HostClearTranslations();
    if (!c.translation.empty()) {
      // Writes one line such as "X/8" = "X/16", with the quotes. The stream is a temporary that
      // closes at the end of this statement, so the file is complete before it is loaded.
      std::ofstream(file) << '"' << font << "\" = \"" << c.translation << "\"\n";
      ASSERT_EQ(Dv1LoadLocalization(file.string().c_str()), 0) << c.what;
    }
    Seen seen;
    // The panel is added for every row, because laying out a sheet empties the list. As the first
    // one at position 1 it gets id 21, which the script uses below.
    SDKPanelList::Instance().Add("FONTPANEL", 1, "", "");
    RunSheet(0, DialogScript()
                    .Call([&](HWND d) {
                      HWND page = PropSheet_GetCurrentPageHwnd(d);
                      RECT r{};
                      GetWindowRect(page, &r);
                      seen.page = {r.right - r.left, r.bottom - r.top};
                      HWND box = GetDlgItem(page, kDeskew);
                      GetWindowRect(box, &seen.box);
                      // Turns the box from screen to page coordinates, passing the rectangle as
                      // two points. Without this its left and top would also depend on where the
                      // sheet stands on the screen.
                      MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&seen.box), 2);
                      seen.fontHeight = heightOf(box);
                      // Goes down two levels: 21 is the panel in the sheet and 200 the text inside
                      // the panel.
                      seen.panelFontHeight = heightOf(GetDlgItem(GetDlgItem(d, 21), 200));
                    })
                    .Click(IDCANCEL));
    if (!plain) {
      plain = seen;
      continue;
    }
    if (!c.changes) {
      EXPECT_EQ(seen.box.right - seen.box.left, plain->box.right - plain->box.left) << c.what;
      EXPECT_EQ(seen.fontHeight, plain->fontHeight) << c.what;
      EXPECT_EQ(seen.panelFontHeight, plain->panelFontHeight) << c.what;
      continue;
    }
    // Less-than is right here: the heights are negative, so the doubled font has the lower value.
    EXPECT_LT(seen.fontHeight, plain->fontHeight) << c.what << ": a larger character height (negative)";
    EXPECT_EQ(seen.panelFontHeight, seen.fontHeight) << c.what << ": the panels take the page's font";
    // The page and the box have to grow along with the font, and the box has to move right and
    // down too; otherwise the larger text would no longer fit the layout.
    EXPECT_GT(seen.page.cx, plain->page.cx) << c.what;
    EXPECT_GT(seen.page.cy, plain->page.cy) << c.what;
    EXPECT_GT(seen.box.left, plain->box.left) << c.what;
    EXPECT_GT(seen.box.top, plain->box.top) << c.what;
    EXPECT_GT(seen.box.right - seen.box.left, plain->box.right - plain->box.left) << c.what;
    EXPECT_GT(seen.box.bottom - seen.box.top, plain->box.bottom - plain->box.top) << c.what;
  }
  // Translations are held outside the fixture, so they are cleared for the tests that follow.
  Dv1HostClearTranslations();
}

// ---- Side panels ----

TEST_F(PropertySheetDialog, APanelIsShownWhileItsTagIsOn) {
  AddDialogTemplate(m_Module, "DESKEWPANEL",
                    dlgtest::Dialog("", 200, 20, {Control("STATIC", "Deskew is on", 200, 4, 4, 80, 10, 0)}));
  // The lookup gives a const template, so the cast is needed to edit the registered one in place.
  // This must happen before the sheet is opened.
  DialogTemplate& panel = const_cast<DialogTemplate&>(*FindDialogTemplate(m_Module, "DESKEWPANEL"));
  panel.caption.clear();
  EXPECT_EQ(m_Driver->AddPanelSpec("OxaDeskew,bottom,DESKEWPANEL"), 0) << "nothing before the driver is started";
  // The panel goes in directly here and is tied to the OxaDeskew tag by the last argument. As the
  // first one at position 3 it gets id 41.
  EXPECT_EQ(SDKPanelList::Instance().Add("DESKEWPANEL", 3, "", "OxaDeskew"), 41);
  Tag("OxaDeskew")->SetText("0", 0);
  // Start values are the opposite of the expected ones, so an unrun script shows up as a failure.
  bool before = true, after = false, exists = false;
  RunSheet(0, DialogScript()
                  .Call([&](HWND d) {
                    // Existence is checked apart from visibility: the panel must be created and
                    // hidden while its tag is 0, not left out. The click on Deskew then has to
                    // show it while the sheet is open.
                    exists = GetDlgItem(d, 41) != nullptr;
                    before = IsWindowVisible(GetDlgItem(d, 41)) != FALSE_;
                  })
                  .Click(kDeskew)
                  .Call([&](HWND d) { after = IsWindowVisible(GetDlgItem(d, 41)) != FALSE_; })
                  .Click(IDCANCEL));
  EXPECT_TRUE(exists);
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
  EXPECT_TRUE(SDKPanelList::Instance().Items().empty()) << "the list is emptied once the sheet is laid out";
}

TEST_F(PropertySheetDialog, EveryPageSitsInTheTabControlAfterAPanelMovedIt) {
  DialogTemplate panel = dlgtest::Dialog("", 60, 30, {Control("STATIC", "Side", 200, 4, 4, 40, 10, 0)});
  panel.caption.clear();
  AddDialogTemplate(m_Module, "SIDEPANEL", panel);
  struct Case {
    const char* what;
    int32_t position;
  };
  const Case cases[] = {{.what = "top", .position = 0}, {.what = "left", .position = 1}};
  for (const Case& c : cases) {
    // Added again for each row, because the list is emptied once a sheet is laid out.
    SDKPanelList::Instance().Add("SIDEPANEL", c.position, "", "");
    // Page two is made only when it is first shown, after the panel moved the tab control.
    RECT display{}, one{}, two{};
    // Gives the current page's rectangle in the sheet's coordinates, the same ones used for the
    // tab control below, so the two can be compared.
    const auto placeOf = [](HWND d) {
      RECT r{};
      GetWindowRect(PropSheet_GetCurrentPageHwnd(d), &r);
      MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&r), 2);
      return r;
    };
    RunSheet(0, DialogScript()
                    .Call([&](HWND d) {
                      HWND tab = GetDlgItem(d, IDC_PSTAB);
                      GetWindowRect(tab, &display);
                      MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&display), 2);
                      // With FALSE the tab control turns its own window rectangle into the area
                      // left for pages, inside the tabs and borders. Both pages must start at that
                      // area's top left corner.
                      SendMessageA(tab, TCM_ADJUSTRECT, FALSE_, reinterpret_cast<LPARAM>(&display));
                      one = placeOf(d);
                      PropSheet_SetCurSel(d, nullptr, 1);
                      two = placeOf(d);
                    })
                    .Click(IDCANCEL));
    EXPECT_EQ(one.left, display.left) << c.what;
    EXPECT_EQ(one.top, display.top) << c.what;
    EXPECT_EQ(two.left, display.left) << c.what;
    EXPECT_EQ(two.top, display.top) << c.what;
  }
}

// An id is ten times the position plus one, plus a running number within that position. A and C
// are both at position 0 and get 11 and 12; D at position 3 gets 41, no matter how many were added
// before it.
TEST(PanelList, IdsCountByPosition) {
  SDKPanelList& list = SDKPanelList::Instance();
  list.Clear();
  EXPECT_EQ(list.Add("A", 0, "", ""), 11);
  EXPECT_EQ(list.Add("B", 1, "", ""), 21);
  EXPECT_EQ(list.Add("C", 0, "", ""), 12);
  EXPECT_EQ(list.Add("D", 3, "", ""), 41);
  EXPECT_EQ(list.Add("E", 2, "", ""), 31);
  // The list is shared by the whole process, so it is left empty for later tests.
  list.Clear();
}

// ---- The window-list log ----

std::string ReadAll(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string, so a missing log makes the searches below
  // fail instead of stopping the test.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(PropertySheetDialog, TheWindowListLogIsAPlainFileInTheLogFolderWithCdataEscaped) {
  WriteSetscanString("Scanner", "PropertysheetLog", "sheet.xml");
  // The caption holds "]]>", the very mark that ends a CDATA section, so written as it is it would
  // break the XML.
  m_Caption = "A ]]> B";
  RegisterDialogScript(m_Caption, DialogScript().Click(IDCANCEL));
  // Calls DoDialog directly, since RunSheet would put its own "Properties for %s" in place of this
  // caption.
  m_Driver->DoDialog(nullptr, (std::string(kPages) + ",A ]]> B").c_str(), kSDKDialogSheet);
  const std::string log = ReadAll(platform::folders::TempDir() / "sheet.xml");
  // A reverse search from position 0 can match only at the start, so this tests for a prefix. On
  // failure the first 80 characters are shown.
  EXPECT_EQ(log.rfind("<?xml version=\"1.0\"?>\n\t<windowlist>\n\t\t<windows>\n", 0), 0u) << log.substr(0, 80);
  // The mark is split over two sections: "A ]]" ends the first and "> B" begins the second. A
  // reader joins them back to "A ]]> B".
  EXPECT_NE(log.find("<title><![CDATA[A ]]]]><![CDATA[> B]]></title>"), std::string::npos);
  EXPECT_NE(log.find("<class><![CDATA[SysTabControl32]]></class>"), std::string::npos);
  EXPECT_NE(log.find("<title><![CDATA[AdjustRect - TRUE]]></title>"), std::string::npos);
  // A name that leaves the log folder writes nothing.
  WriteSetscanString("Scanner", "PropertysheetLog", "../escaped.xml");
  RunSheet(0, DialogScript().Click(IDCANCEL));
  // Joined to the temp folder, the name would lead one level up, so that is where the file must
  // not appear.
  EXPECT_FALSE(std::filesystem::exists(platform::folders::TempDir().parent_path() / "escaped.xml"));
}

// ---- Help ----

TEST_F(PropertySheetDialog, TheHelpFileIsLookedForInTheUsersLanguage) {
  struct Case {
    int32_t language;
    const char* file;
  };
  // The suffix is the language number in four hex digits: 1031 is 0x0407, giving M470_0407.chm.
  // For 1033 and for 0 the plain name is used.
  const Case cases[] = {{.language = 1031, .file = "M470_0407.chm"}, {.language = 1033, .file = "M470.chm"},
                        {.language = 0, .file = "M470.chm"}};
  const std::filesystem::path dir = platform::folders::WindowsDir() / "tressel" / "help";
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    // The candidate is only a name put together from folder, base name and language; the file does
    // not exist yet at this point.
    EXPECT_EQ(SDKHelpC::HelpFileCandidate(dir.string() + "/", "M470", uint32_t(c.language)), (dir / c.file).string());
    // Just one help file exists in a round, as it is removed at the end, so a match cannot come
    // from another row's file.
    std::ofstream(dir / c.file) << "help";
    Dv1SetLanguage(c.language);
    SDKHelpC help;
    help.Enable(1);
    help.FindHelpFile("M470", "");
    EXPECT_EQ(help.GetHelpFile(), (dir / c.file).string()) << c.language;
    EXPECT_TRUE(help.GetFlags() & SDKHelpC::kHelpHtml);
    EXPECT_EQ(help.IsHelpAvailable(), 1);
    std::filesystem::remove(dir / c.file);
  }
  // Puts the language back to 1033, both for the check below and for later tests. By now no help
  // file is left in the folder.
  Dv1SetLanguage(1033);
  SDKHelpC none;
  none.Enable(1);
  none.FindHelpFile("M470", "");
  EXPECT_EQ(none.IsHelpAvailable(), 0) << "without a file there is no help";
  // When no file is found, the flags show the WinHelp kind, so a flag alone does not mean that
  // help is available.
  EXPECT_TRUE(none.GetFlags() & SDKHelpC::kHelpWinHelp);
}

TEST(HelpClassKinds, EveryFrameworkClassHasItsKindWithoutClashes) {
  SDKHelpC help;
  // A lower bound, so that more classes can be added to the table without changing this test.
  EXPECT_GE(help.KindTableSize(), 27u);
  for (const char* own : {"SDKCheckBox", "SDKEdit", "SDKHSlider", "SDKStatic", "SDKCustomColor"}) {
    EXPECT_EQ(help.ClassKind(own), SDKHelpC::kKindOwnHelp) << own;
  }
  for (const char* none : {"SDKPushDlg", "SDKPushFunc", "SDKTimer", "SDKPreview", "SDKUpdateImg"}) {
    EXPECT_EQ(help.ClassKind(none), SDKHelpC::kKindNoHelp) << none;
  }
}

TEST_F(PropertySheetDialog, ContextHelpOnALabelGivesTheEditsContext) {
  constexpr int kLabel = 201, kEdit = 202;
  AddDialog("HELPDIALOG", {Control("STATIC", "X resolution:", kLabel, 10, 10, 50, 10, 0),
                           Control("SDKEdit", "XResolution", kEdit, 60, 10, 50, 12, kTab)});
  std::vector<HelpRequest> shown;
  // The sink writes into a local vector, so it has to be removed before this test ends.
  SetHelpSink([&](const HelpRequest& r) { shown.push_back(r); });
  SDKHelpC::ContextTarget target;
  Run("HELPDIALOG", DialogScript()
                        .Call([&](HWND d) {
                          // The first half asks a separate help object for the target only. The
                          // message sent afterwards goes the whole way through the dialog to the
                          // driver's own help.
                          SDKHelpC help;
                          help.Enable(1);
                          HELPINFO info;
                          // The help is asked for on the label, which has no tag of its own; the
                          // target has to be the edit that follows it in the dialog.
                          info.hItemHandle = GetDlgItem(d, kLabel);
                          target = help.ResolveContext(m_Driver.get(), d, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
                          // The dialog's own help message reaches the driver's help.
                          m_Driver->GetHelp().Enable(1);
                          SendMessageA(d, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
                        })
                        .Click(IDCANCEL));
  SetHelpSink(nullptr);
  EXPECT_EQ(target.controlId, kEdit);
  // The context number is the tag's own number, which ties a control to its help entry through the
  // tag it edits.
  EXPECT_EQ(target.contextId, Tag("XResolution")->GetNumber());
  EXPECT_EQ(target.tagName, "XResolution");
  // Just one request is expected: resolving the target shows nothing, and only the message leads
  // to a call of the viewer.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, HelpKind::WinHelp);
  EXPECT_EQ(shown[0].controlId, uint32_t(kEdit));
  EXPECT_EQ(shown[0].contextId, Tag("XResolution")->GetNumber());
}

TEST_F(PropertySheetDialog, ThePagesHelpTopicGoesToTheViewer) {
  const std::filesystem::path dir = platform::folders::WindowsDir() / "tressel" / "help";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Sheet.chm") << "help";
  SDKHelpC& help = m_Driver->GetHelp();
  help.Enable(1);
  // The file has to exist before this search, and the search has to come before the sheet opens,
  // for the Help click to have something to show.
  help.FindHelpFile("Sheet", "");
  std::vector<HelpRequest> shown;
  SetHelpSink([&](const HelpRequest& r) { shown.push_back(r); });
  RunSheet(kSDKSheetHelp, DialogScript().Click(IDHELP).Click(IDCANCEL));
  // Removed before the checks, because the sink refers to the local vector.
  SetHelpSink(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].file, (dir / "Sheet.chm").string());
  // The topic comes from the caption of the page showing, "Basic,basic_topic", with ".htm" added
  // to make a page name inside the help file.
  EXPECT_EQ(shown[0].topic, "basic_topic.htm");
}

}  // namespace sheettest
