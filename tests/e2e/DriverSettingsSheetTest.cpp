// The driver's settings sheet as an application opens it through DivOrod (message 288) with the
// simulated M-470: headless scripts pick settings on its pages and push dialogs; what the sheet
// keeps is read back through a second sheet, as a person would see it.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/dialogs/DriverResources.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/dialogs/SDKPropertySheet.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Input.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Trackbar.h"
#include "tests/e2e/DialogSession.h"
#include "tests/support/GoldenPictures.h"

namespace e2e {
namespace {

using namespace platform;
using namespace platform::ui;

constexpr uint32_t kShowSettings = 288;
constexpr uint16_t kDetectPageType = 5792;
constexpr uint16_t kTagAutoSize = 1403;
constexpr uint16_t kPageSizeEx = 2121;

// The values are the indexes ShowPage passes to PropSheet_SetCurSel, so they have to follow the
// order of the sheet's tabs.
enum Page { kBasic = 0, kBrightness = 1, kImageProcessing = 2, kOthers = 3 };

// What the sheet shows of the settings the scripts change.
struct Shown {
  std::string mode;
  std::string resolution;
  std::string pageSize;
  // A slider position, not the value the application reads. The -1 stays when no script has filled
  // the struct.
  LRESULT brightness = -1;
  bool deleteHole = false;
  // Compares all five fields, so one EXPECT_EQ on a read-back checks every setting that ChangeAll
  // touches.
  bool operator==(const Shown&) const = default;
  // GoogleTest finds this by argument lookup and prints the fields in a failure message instead of
  // the raw bytes.
  friend void PrintTo(const Shown& s, std::ostream* os) {
    *os << "{" << s.mode << ", " << s.resolution << ", " << s.pageSize << ", " << s.brightness << ", " << s.deleteHole
        << "}";
  }
};

// What the application reads of the same settings.
struct Applied {
  // The bare number as text, "600" where the sheet's box shows "600 dpi".
  std::string resolution;
  std::string pageSize;
  int32_t brightness = -1;
  bool operator==(const Applied&) const = default;
  friend void PrintTo(const Applied& a, std::ostream* os) {
    *os << "{" << a.resolution << ", " << a.pageSize << ", " << a.brightness << "}";
  }
};

// Each test builds scripts first and then sends the message that opens the sheet; the scripts run
// while that call is in progress, so locals they capture by reference are filled when RunSheet
// returns. Settings kept with OK carry over to the next sheet of the same test, which makes the
// order of runs matter. State is read in two ways: from the controls of an open sheet, or through
// the driver's tags as an application reads them.
class DriverSettingsSheet : public DialogSession {
 protected:
  // "Properties for %1": the Config_1 device, or the scanner id marked as simulated.
  std::string Caption() {
    const std::string config = GetText(ISIS_TAG_CONFIG_1);
    // The comparison is with the exact text, so any other Config_1 text goes into the caption
    // unchanged.
    const std::string device = config == "no devices found" ? GetText(ISIS_TAG_SCANNER_ID) + " <Simulated>" : config;
    return "Properties for " + device;
  }
  int32_t RunSheet(uint32_t options, DialogScript script) {
    // The script is registered under the caption before the message goes out, because the sheet
    // opens inside Send. The caption is worked out anew for each run, so it follows the device
    // configured at that moment.
    RegisterDialogScript(Caption(), std::move(script));
    return Send(kShowSettings, 0, options);
  }

  // With a null page handle, PropSheet_SetCurSel selects by index.
  static void ShowPage(HWND sheet, int page) { PropSheet_SetCurSel(sheet, nullptr, page); }
  // Looks on the current page alone, so ShowPage has to come first; the id of a control on another
  // page gives null.
  static HWND Item(HWND sheet, int id) { return GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), id); }
  // The dialog id belongs to an outer window, and the control that takes focus and answers combo
  // or button messages is its first child.
  static HWND Inner(HWND sheet, int id) { return GetWindow(Item(sheet, id), GW_CHILD); }
  // The slider's item may hold several children, so this one searches them by window class instead
  // of taking the first as Inner does. Null when no child is a trackbar.
  static HWND Trackbar(HWND sheet, int id) {
    for (HWND c = GetWindow(Item(sheet, id), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char cls[64] = {};
      GetClassNameA(c, cls, sizeof cls);
      if (std::string(cls) == TRACKBAR_CLASSA) return c;
    }
    return nullptr;
  }
  static std::string ComboText(HWND sheet, int id) {
    HWND combo = Inner(sheet, id);
    // CB_GETCURSEL gives a negative result when no list item is selected; the text in the box
    // itself is then returned, as for a size that is not in the list.
    const LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    char text[256] = {};
    if (sel >= 0) SendMessageA(combo, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(text));
    return sel >= 0 ? std::string(text) : GetWindowTextString(combo);
  }
  static std::vector<std::string> ComboItems(HWND sheet, int id) { return ComboBoxItems(Inner(sheet, id)); }
  // A box in the third, indeterminate state counts as not checked.
  static bool Checked(HWND sheet, int id) { return SendMessageA(Inner(sheet, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  // Visits three pages, since the item lookups work on the current one, and ends on the Basic page
  // whatever page was shown before. A script that goes on with another page has to show it again.
  static Shown Read(HWND sheet) {
    Shown s;
    ShowPage(sheet, kBasic);
    s.mode = ComboText(sheet, kSheetMode);
    s.resolution = ComboText(sheet, kSheetResolution);
    s.pageSize = ComboText(sheet, kSheetPageSize);
    ShowPage(sheet, kBrightness);
    s.brightness = SendMessageA(Trackbar(sheet, kSheetBrightness), TBM_GETPOS, 0, 0);
    ShowPage(sheet, kImageProcessing);
    s.deleteHole = Checked(sheet, kSheetDeleteHole);
    ShowPage(sheet, kBasic);
    return s;
  }
  // The settings as a fresh sheet shows them; the sheet is cancelled.
  Shown ReadBack() {
    Shown s;
    // The script writes to s while the sheet is open. If it does not run, s keeps its defaults,
    // with an empty mode and brightness -1.
    EXPECT_EQ(RunSheet(0, DialogScript().Call([&](HWND d) { s = Read(d); }).Click(IDCANCEL)), 0);
    return s;
  }
  Applied Read() {
    // Goes through the driver's tags and needs no window, so it works both with the sheet closed
    // and from inside a script while it is open.
    return {.resolution = GetText(ISIS_TAG_XRESOLUTION),
            .pageSize = GetText(kPageSize),
            .brightness = GetLong(ISIS_TAG_BRIGHTNESS)};
  }
  // Gives a control of the current page the focus, as Tab would.
  static void Focus(HWND sheet, HWND control) {
    // A nonzero last argument tells WM_NEXTDLGCTL that the other one is the handle of the control
    // to focus. The page is the dialog that owns the control, so it gets the message and not the
    // sheet.
    SendMessageA(PropSheet_GetCurrentPageHwnd(sheet), WM_NEXTDLGCTL, WPARAM(control), 1);
  }
  // The keys a person uses: a combo's last or next item, a slider's far end, a check box's click.
  static DialogScript& ChangeAll(DialogScript& script) {
    // Adds its steps to the caller's script and returns it for chaining. End leads to the same
    // item from any start, but Down moves one page size on and the click toggles hole removal, so
    // the outcome depends on the settings the sheet opens with. Keys go to the focused control,
    // hence a Focus before each.
    return script.Call([](HWND d) { ShowPage(d, kBasic); })
        .Call([](HWND d) { Focus(d, Inner(d, kSheetMode)); })
        .Key(VK_END)
        .Call([](HWND d) { Focus(d, Inner(d, kSheetResolution)); })
        .Key(VK_END)
        .Call([](HWND d) { Focus(d, Inner(d, kSheetPageSize)); })
        .Key(VK_DOWN)
        .Call([](HWND d) {
          // The page has to be current before Trackbar can find the slider on it.
          ShowPage(d, kBrightness);
          Focus(d, Trackbar(d, kSheetBrightness));
        })
        .Key(VK_END)
        .Call([](HWND d) { ShowPage(d, kImageProcessing); })
        .Click(kSheetDeleteHole);
  }
  // Colour scanning, which page-type detection needs on the first window.
  static DialogScript& PickColour(DialogScript& script) {
    // Colour is the last item of the Mode list, so End reaches it from any start. The Basic page
    // stays current afterwards, so callers show the page they need next.
    return script.Call([](HWND d) { ShowPage(d, kBasic); })
        .Call([](HWND d) { Focus(d, Inner(d, kSheetMode)); })
        .Key(VK_END);
  }

  std::vector<std::string> m_Boxes;
};

TEST_F(DriverSettingsSheet, TheCaptionShowsTheConfiguredDevice) {
  std::string caption;
  std::vector<std::string> modes;
  EXPECT_EQ(RunSheet(0, DialogScript()
                            .Call([&](HWND d) {
                              caption = GetWindowTextString(d);
                              ShowPage(d, kBasic);  // the sheet opens on the page of the last OK
                              modes = ComboItems(d, kSheetMode);
                            })
                            .Click(IDCANCEL)),
            0);
  // An empty caption here would mean that the script did not run at all.
  EXPECT_EQ(caption, Caption());
  // Holds when Caption() takes its Config_1 branch; with "no devices found" the caption would be
  // built from the scanner id, so this also checks that a device is configured.
  EXPECT_NE(caption.find(GetText(ISIS_TAG_CONFIG_1)), std::string::npos);
  EXPECT_GT(modes.size(), 1u) << "the Mode list holds the device's modes";
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(DriverSettingsSheet, OkKeepsTheChangesAndCancelRestoresThemAll) {
  const Shown before = ReadBack();
  const Applied appliedBefore = Read();
  // An empty mode means the reading script did not run, and the comparisons below would then have
  // nothing to stand on.
  ASSERT_FALSE(before.mode.empty());
  EXPECT_EQ(before.resolution, appliedBefore.resolution + " dpi") << "the box shows the resolution in use";
  EXPECT_EQ(before.pageSize, appliedBefore.pageSize) << "the box shows the page size in use";
  EXPECT_GT(before.brightness, 0) << "the slider stands at the brightness in use, not at its lowest";
  struct Case {
    const char* what;
    uint32_t options;
    int closeId;
    int32_t result;
    bool kept;
  };
  // Cancel has to come first: it leaves the settings as in before, so the OK run starts from the
  // same state. After an OK run the hole-removal click would toggle the box back to its first
  // state, and the check that it changed would fail.
  const Case cases[] = {
      {.what = "Cancel", .options = 0, .closeId = IDCANCEL, .result = 0, .kept = false},
      {.what = "OK", .options = 0, .closeId = IDOK, .result = 0, .kept = true},
  };
  for (const Case& c : cases) {
    Shown changed;
    Applied appliedInSheet;
    DialogScript script;
    ChangeAll(script)
        .Call([&](HWND d) {
          // Both readings are taken with the sheet still open. The resolution and page size have
          // reached the driver by then, so Cancel has to take them back there as well as in the
          // sheet.
          changed = Read(d);
          appliedInSheet = Read();
        })
        .Click(c.closeId);
    EXPECT_EQ(RunSheet(c.options, script), c.result) << c.what;
    EXPECT_NE(changed.mode, before.mode) << c.what;
    EXPECT_EQ(changed.resolution, "600 dpi") << c.what;
    EXPECT_NE(changed.pageSize, before.pageSize) << c.what;
    EXPECT_GT(changed.brightness, before.brightness) << c.what;
    EXPECT_NE(changed.deleteHole, before.deleteHole) << c.what;
    // The brightness reaches the scan windows when the sheet closes with OK.
    EXPECT_EQ(appliedInSheet,
              (Applied{.resolution = "600", .pageSize = changed.pageSize, .brightness = appliedBefore.brightness}))
        << c.what;
    // A second sheet shows what was really kept, not what the closed one last displayed.
    EXPECT_EQ(ReadBack(), c.kept ? changed : before) << c.what;
    const Applied kept{.resolution = "600", .pageSize = changed.pageSize, .brightness = 255};
    EXPECT_EQ(Read(), c.kept ? kept : appliedBefore) << c.what << ": the slider's far end is the brightest choice";
  }
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(DriverSettingsSheet, ThePageSizeBoxChoosesAutoDetectionOrAPageSize) {
  struct Case {
    int key;
    const char* shown;
    int32_t autoSize;
    const char* pageSize;  // PageSize as the application reads it, or null: as before
  };
  const std::string before = GetText(kPageSize);
  // The auto-detection row comes first because it expects PageSize to read as before; after the
  // other row it would read "Scanner's Maximum".
  const Case cases[] = {
      {.key = VK_HOME, .shown = "Auto-detection", .autoSize = 1, .pageSize = nullptr},
      {.key = VK_END, .shown = "Scanner's Maximum", .autoSize = 0, .pageSize = "Scanner's Maximum"},
  };
  for (const Case& c : cases) {
    std::string shown;
    ASSERT_EQ(RunSheet(0, DialogScript()
                              .Call([](HWND d) {
                                ShowPage(d, kBasic);
                                Focus(d, Inner(d, kSheetPageSize));
                              })
                              .Key(c.key)
                              .Call([&](HWND d) { shown = ComboText(d, kSheetPageSize); })
                              .Click(IDOK)),
              0);
    EXPECT_EQ(shown, c.shown);
    // This tag follows the box for both choices, while PageSize keeps its earlier text under
    // auto-detection and the auto-size tag turns to 1.
    EXPECT_EQ(GetText(kPageSizeEx), c.shown);
    EXPECT_EQ(GetLong(kTagAutoSize), c.autoSize) << c.shown;
    EXPECT_EQ(GetText(kPageSize), c.pageSize ? c.pageSize : before) << c.shown;
    EXPECT_EQ(ReadBack().pageSize, c.shown);
  }
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(DriverSettingsSheet, PageTypeDetectionIsOfferedWhileTheFirstWindowScansInColour) {
  struct State {
    bool box = false;
    bool button = false;
    bool operator==(const State&) const = default;
  };
  State blackAndWhite, colour;
  DialogScript script;
  // Read before any mode is picked, so it relies on a fresh driver not starting in colour.
  script.Call([&](HWND d) {
    ShowPage(d, kImageProcessing);
    blackAndWhite = {IsWindowEnabled(Inner(d, kSheetPageType)) != FALSE_,
                     IsWindowEnabled(Inner(d, kSheetPageTypeSetting)) != FALSE_};
  });
  // PickColour leaves the Basic page shown, so the page is changed again before reading. The
  // controls have to become usable within the open sheet, without an OK in between.
  PickColour(script).Call([&](HWND d) {
    ShowPage(d, kImageProcessing);
    colour = {IsWindowEnabled(Inner(d, kSheetPageType)) != FALSE_,
              IsWindowEnabled(Inner(d, kSheetPageTypeSetting)) != FALSE_};
  });
  // The click works because the step before it left the image-processing page current and the box
  // enabled.
  ASSERT_EQ(RunSheet(0, script.Click(kSheetPageType).Click(IDOK)), 0);
  EXPECT_EQ(blackAndWhite, (State{.box = false, .button = false}));
  EXPECT_EQ(colour, (State{.box = true, .button = true}));
  EXPECT_EQ(GetLong(kDetectPageType), 1) << "the box's click reaches the driver";
  EXPECT_TRUE(m_Boxes.empty());
}

// The driver always asks for the optional buttons, so the Area button is there; it opens the
// scan-area dialog, and the sheet goes on after it.
TEST_F(DriverSettingsSheet, TheAreaButtonOpensTheScanAreaDialogAndTheSheetGoesOn) {
  std::vector<MessageBoxCall> boxes;
  // Records each message box and supplies no answer of its own.
  SetMessageBoxScript([&](const MessageBoxCall& call) -> std::optional<int> {
    boxes.push_back(call);
    return std::nullopt;
  });
  const Applied before = Read();
  std::string modeAfterArea, areaCaption;
  bool shown = false;
  // Registered under the dialog's template name, not its caption, and before the sheet runs, since
  // the dialog opens in the middle of the sheet's script.
  RegisterDialogScript("TAB_SCANAREA_SETTING", DialogScript()
                                                   .Call([&](HWND d) { areaCaption = GetWindowTextString(d); })
                                                   .Click(IDCANCEL));
  DialogScript script;
  script.Call([&](HWND d) {
          ShowPage(d, kBasic);
          // Visibility is asked of the outer item, the enabled state of the button inside it.
          shown = IsWindowVisible(Item(d, kSheetAreaButton)) != FALSE_ && IsWindowEnabled(Inner(d, kSheetAreaButton));
        })
      .Click(kSheetAreaButton);
  // Changing the mode after the dialog has closed shows that the sheet takes input again.
  PickColour(script).Call([&](HWND d) { modeAfterArea = ComboText(d, kSheetMode); }).Click(IDOK);
  ASSERT_EQ(RunSheet(0, script), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(areaCaption, "Scan Area");
  // The message after << is evaluated when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(boxes.empty()) << boxes.front().caption;
  EXPECT_EQ(modeAfterArea, "24-bit Color") << "the sheet goes on after the area dialog";
  EXPECT_EQ(ReadBack().mode, "24-bit Color") << "OK keeps what was set after the area dialog";
  // Applied holds no mode, so the colour picked above does not disturb this comparison.
  EXPECT_EQ(Read(), before) << "the cancelled area dialog changed no setting";
}

TEST_F(DriverSettingsSheet, DefaultResetsEverySettingButUseOldAffects) {
  // Taken from a driver nothing has changed yet, so these are the default settings.
  const Shown defaults = ReadBack();
  DialogScript changes;
  ChangeAll(changes).Click(IDOK);
  ASSERT_EQ(RunSheet(0, changes), 0);
  // Without a real difference here the reset below would prove nothing.
  ASSERT_NE(ReadBack(), defaults);
  // Set through the tag and not in the sheet, so the Default button meets a value that it has to
  // leave alone.
  ASSERT_EQ(SetLong(ISIS_TAG_USE_OLD_AFFECTS, 1), 0);
  EXPECT_EQ(RunSheet(0, DialogScript().Click(kSDKSheetDefaultId).Click(IDOK)), 0);
  EXPECT_EQ(ReadBack(), defaults);
  EXPECT_EQ(GetLong(ISIS_TAG_USE_OLD_AFFECTS), 1);
}

TEST_F(DriverSettingsSheet, APushDialogsCancelRestoresOnlyItsOwnChanges) {
  struct Case {
    int closeId;
    bool bleedThrough;
  };
  // Cancel comes first so that the OK case again finds bleed-through off; the click toggles the
  // box and has to turn it on in both.
  const Case cases[] = {{.closeId = IDCANCEL, .bleedThrough = false}, {.closeId = IDOK, .bleedThrough = true}};
  for (const Case& c : cases) {
    // The starting values are the opposite of what the first case expects, so a script that does
    // not run fails the checks.
    bool inDialog = false, afterDialog = true, holeAfterDialog = false;
    RegisterDialogScript("TAB_BLEEDTHROUGH_SETTING",
                         DialogScript()
                             .Click(kSheetBleedThroughEnable)
                             .Call([&](HWND d) {
                               // Checked() looks on a property sheet's current page; this is a
                               // plain dialog, so the box is found from the dialog itself.
                               inDialog = SendMessageA(GetWindow(GetDlgItem(d, kSheetBleedThroughEnable), GW_CHILD),
                                                       BM_GETCHECK, 0, 0) == BST_CHECKED;
                             })
                             .Click(c.closeId));
    // Hole removal is switched on before the push dialog opens and read after it closes.
    // Cancelling the dialog must go back to the state at its opening, not to that of the sheet's.
    EXPECT_EQ(RunSheet(0, DialogScript()
                              .Call([](HWND d) { ShowPage(d, kImageProcessing); })
                              .Click(kSheetDeleteHole)
                              .Click(kSheetBleedThrough)
                              .Call([&](HWND d) { holeAfterDialog = Checked(d, kSheetDeleteHole); })
                              .Click(IDOK)),
              0);
    EXPECT_TRUE(inDialog);
    EXPECT_TRUE(holeAfterDialog) << "the sheet's change made before the push dialog stays";
    // The second script for this dialog just reads the box, and both it and its sheet end with
    // Cancel, so looking changes nothing.
    RegisterDialogScript("TAB_BLEEDTHROUGH_SETTING",
                         DialogScript()
                             .Call([&](HWND d) {
                               afterDialog = SendMessageA(GetWindow(GetDlgItem(d, kSheetBleedThroughEnable), GW_CHILD),
                                                          BM_GETCHECK, 0, 0) == BST_CHECKED;
                             })
                             .Click(IDCANCEL));
    Shown s;
    RunSheet(0, DialogScript()
                    .Call([](HWND d) { ShowPage(d, kImageProcessing); })
                    .Click(kSheetBleedThrough)
                    .Call([&](HWND d) { s = Read(d); })
                    .Click(IDCANCEL));
    EXPECT_EQ(afterDialog, c.bleedThrough);
    EXPECT_TRUE(s.deleteHole);
    // Back to no hole removal for the next case.
    RunSheet(0, DialogScript().Call([](HWND d) { ShowPage(d, kImageProcessing); }).Click(kSheetDeleteHole).Click(IDOK));
  }
  EXPECT_TRUE(m_Boxes.empty());
}

// The brightness page draws the selected channel's curve in its frame; with the curve free a press
// sets the entries under the pointer and a drag fills the line between its points. The gamma
// dialog behind "&Gamma..." makes the gray curve free and turns gamma correction on.
TEST_F(DriverSettingsSheet, TheBrightnessPageDrawsTheGammaCurveAndTheMouseEditsIt) {
  constexpr uint16_t kGammaGrayFront = 1387;
  constexpr int kFreeCurve = 2003, kGammaOn = 2006;  // the gamma dialog's boxes
  // Found by its caption. It is registered before the sheet runs because the Gamma button opens
  // the dialog during the sheet's script.
  RegisterDialogScript("Gamma Settings", DialogScript().Click(kGammaOn).Click(kFreeCurve).Click(IDOK));
  // Filled by the script once the page exists, then used by the later mouse steps and by the
  // checks after the sheet has closed.
  struct Frame {
    HWND frame = nullptr;
    int width = 0, height = 0;
    // A point of the frame's client area, on the screen.
    POINT At(int x, int y) const {
      POINT p{x, y};
      ClientToScreen(frame, &p);
      return p;
    }
    // The first table entry under pixel column x. The 256 entries are spread over width + 1
    // columns: with a width of 127 each column covers two, so column 10 starts at 10 * 256 / 128 =
    // 20.
    int Entry(int x) const { return x * 256 / (width + 1); }
    // One less than the first entry of the next column: with a width of 127, column 10 ends at 11
    // * 256 / 128 - 1 = 21.
    int LastEntry(int x) const { return (x + 1) * 256 / (width + 1) - 1; }
    // Screen rows grow downwards and levels upwards, hence the subtraction: with a height of 127,
    // row 0 is level 255 and row 31 is 255 - 62 = 193.
    int Level(int y) const { return 255 - y * 256 / (height + 1); }
  } f;
  const std::string golden = (m_Root.Root() / "driver-sheet-brightness-gamma.png").string();
  DialogScript script;
  script.Call([](HWND d) { ShowPage(d, kBrightness); })
      .Click(kSheetGammaButton)
      .Call([&f](HWND d) {
        f.frame = Item(d, kSheetGammaFrame);
        // A failed assertion leaves just this lambda, not the test. The width then stays 0, and
        // the check on it after the sheet has closed ends the test.
        ASSERT_NE(f.frame, nullptr);
        // The frame is hidden and merely marks the place of the curve; its client rectangle still
        // converts to screen points.
        EXPECT_FALSE(IsWindowVisible(f.frame));
        RECT r{};
        GetClientRect(f.frame, &r);
        f.width = r.right;
        f.height = r.bottom;
        InputMouseMove(f.At(f.width / 2, f.height / 4));
        InputMouseButton(f.At(f.width / 2, f.height / 4), MouseButton::Left, true);
      })
      .Call([&f](HWND) { InputMouseButton(f.At(f.width / 2, f.height / 4), MouseButton::Left, false); })
      .Call([&f](HWND) {
        // The drag stays left of the middle, so it leaves the entries of the first press alone.
        // With a frame 127 by 127 it runs from column 15 to column 47, entries 30 to 95, while the
        // press set entries 126 and 127.
        InputMouseMove(f.At(f.width / 8, f.height - 2));
        InputMouseButton(f.At(f.width / 8, f.height - 2), MouseButton::Left, true);
      })
      .Call([&f](HWND) { InputMouseMove(f.At(3 * f.width / 8, 2)); })
      .Call([&f](HWND) { InputMouseButton(f.At(3 * f.width / 8, 2), MouseButton::Left, false); })
      .Render(golden)
      .Click(IDOK);
  ASSERT_EQ(RunSheet(0, script), 0);
  EXPECT_TRUE(m_Boxes.empty());
  // Keeps the neighbour indexes below inside the table: at a width of 17 the drag starts in column
  // 2, entry 2 * 256 / 18 = 28, so from - 1 is still valid.
  ASSERT_GT(f.width, 16);
  std::vector<int32_t> table;
  // Read after the sheet's OK, one entry for each tag index.
  for (uint16_t i = 0; i < 256; ++i) table.push_back(GetLong(kGammaGrayFront, i));
  // The press: the entries under the pointer at its level, their neighbours as they were.
  const int first = f.Entry(f.width / 2), last = f.LastEntry(f.width / 2), level = f.Level(f.height / 4);
  for (int i = first; i <= last; ++i) EXPECT_EQ(table[size_t(i)], level) << i;
  // The free curve starts as a straight line in which entry i holds i, so an untouched neighbour
  // equals its own index.
  EXPECT_EQ(table[size_t(first - 1)], first - 1);
  EXPECT_EQ(table[size_t(last + 1)], last + 1);
  // The drag: from the bottom an eighth across up to the top three eighths across, rising between.
  const int from = f.Entry(f.width / 8), to = f.LastEntry(3 * f.width / 8);
  EXPECT_EQ(table[size_t(from)], f.Level(f.height - 2));
  EXPECT_EQ(table[size_t(to)], f.Level(2));
  // Equal neighbours are allowed, since rounding can give two entries on the line the same level.
  for (int i = from + 1; i <= to; ++i) EXPECT_GE(table[size_t(i)], table[size_t(i - 1)]) << i;
  EXPECT_EQ(table[size_t(from - 1)], from - 1);
  const std::string difference = m470test::CompareWithGolden(golden, "driver-sheet-brightness-gamma.png");
  EXPECT_TRUE(difference.empty()) << difference;
}

// The colour-effect dialog of the image-processing page lists what the M-470 offers (drop-out in
// red, green or blue, red emphasis; no custom colour, so no Setting button to press); a choice
// reaches the drop-out the application reads once the sheet's OK keeps it.
TEST_F(DriverSettingsSheet, TheColourEffectDialogSetsTheDropOutOfTheFrontWindows) {
  constexpr uint16_t kDropOut = 1410;
  std::vector<std::string> front, back;
  // Both start true so that the checks for false fail if the dialog does not open.
  bool frontSetting = true, backSetting = true;
  RegisterDialogScript("FILTERDIALOGEX",
                       DialogScript()
                           .Call([&](HWND d) {
                             const HWND frontList = GetWindow(GetDlgItem(d, kFilterEffectFront), GW_CHILD);
                             front = ComboBoxItems(frontList);
                             back = ComboBoxItems(GetWindow(GetDlgItem(d, kFilterEffectBack), GW_CHILD));
                             // Sent to the dialog itself, because Focus() addresses the current
                             // page of a property sheet.
                             SendMessageA(d, WM_NEXTDLGCTL, WPARAM(frontList), 1);
                           })
                           .Key(VK_HOME)
                           .Key(VK_DOWN)
                           .Key(VK_DOWN)
                           .Call([&](HWND d) {
                             frontSetting = IsWindowEnabled(GetDlgItem(d, kFilterSettingFront));
                             backSetting = IsWindowEnabled(GetDlgItem(d, kFilterSettingBack));
                           })
                           .Click(IDOK));
  // Two OKs are needed: the first closes the effect dialog, the second makes the sheet keep the
  // choice.
  ASSERT_EQ(RunSheet(0, DialogScript()
                            .Call([](HWND d) { ShowPage(d, kImageProcessing); })
                            .Click(kSheetColorEffect)
                            .Click(IDOK)),
            0);
  const std::vector<std::string> offered{"None", "Drop-out color Red", "Drop-out color Green", "Drop-out color Blue",
                                         "Red Enhance"};
  EXPECT_EQ(front, offered);
  EXPECT_EQ(back, offered);
  EXPECT_FALSE(frontSetting);
  EXPECT_FALSE(backSetting);
  // Home goes to "None" and two Downs to "Drop-out color Green", item 2 counted from 0, and the
  // tag reads 2.
  EXPECT_EQ(GetLong(kDropOut), 2);
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(DriverSettingsSheet, EachPageAndPushDialogLooksAsItsGolden) {
  struct PageCase {
    int page;
    const char* golden;
  };
  const PageCase pages[] = {
      {.page = kBasic, .golden = "driver-sheet-basic.png"},
      {.page = kBrightness, .golden = "driver-sheet-brightness.png"},
      {.page = kImageProcessing, .golden = "driver-sheet-imageprocessing.png"},
      {.page = kOthers, .golden = "driver-sheet-others.png"},
  };
  struct PushCase {
    const char* dialog;
    int page;
    bool colour;  // page-type detection needs colour scanning
    int enable;   // the check box that makes the button usable, or 0
    int button;
    const char* golden;
  };
  // The colour effects are offered only outside colour scanning, so that row comes before colour is picked.
  const PushCase pushes[] = {
      {.dialog = "TAB_BLACKRATIO_SETTING", .page = kImageProcessing, .colour = false, .enable = kSheetBlankSkip,
       .button = kSheetBlankSkipSetting, .golden = "driver-sheet-blankpage.png"},
      {.dialog = "TAB_BLEEDTHROUGH_SETTING", .page = kImageProcessing, .colour = false, .enable = 0, .button = kSheetBleedThrough,
       .golden = "driver-sheet-bleedthrough.png"},
      {.dialog = "TAB_SCANWAIT_SETTING", .page = kOthers, .colour = false, .enable = 0, .button = kSheetScanWait,
       .golden = "driver-sheet-scanwait.png"},
      {.dialog = "FILTERDIALOGEX", .page = kImageProcessing, .colour = false, .enable = 0, .button = kSheetColorEffect,
       .golden = "driver-sheet-coloureffect.png"},
      {.dialog = "TAB_AUTOCOLOR_SETTING", .page = kImageProcessing, .colour = true, .enable = kSheetPageType,
       .button = kSheetPageTypeSetting, .golden = "driver-sheet-pagetype.png"},
  };
  // One script takes all the pictures in a single opening of the sheet. The pages come first, so
  // they are drawn before the push rows tick boxes or change the mode.
  DialogScript script;
  for (const PageCase& p : pages) {
    // Copied into the lambda by value, as the lambda runs later, when RunSheet opens the sheet.
    const int page = p.page;
    script.Call([page](HWND d) { ShowPage(d, page); }).Render((m_Root.Root() / p.golden).string());
  }
  for (const PushCase& p : pushes) {
    // Each dialog draws itself and cancels, so the sheet's script can go on to the next row.
    RegisterDialogScript(p.dialog, DialogScript().Render((m_Root.Root() / p.golden).string()).Click(IDCANCEL));
    const int page = p.page;
    // Goes before the page change because it leaves the Basic page current. The colour mode then
    // holds for any later row too, as the sheet stays open.
    if (p.colour) PickColour(script);
    script.Call([page](HWND d) { ShowPage(d, page); });
    // The box has to be ticked first, or the button would not accept the click.
    if (p.enable) script.Click(p.enable);
    script.Click(p.button);
  }
  // Cancel drops the ticked boxes and the picked mode.
  ASSERT_EQ(RunSheet(0, script.Click(IDCANCEL)), 0);
  EXPECT_TRUE(m_Boxes.empty());
  // The pictures are compared after the sheet has closed, and with EXPECT, so one run reports
  // every picture that differs.
  for (const PageCase& p : pages) {
    const std::string difference = m470test::CompareWithGolden((m_Root.Root() / p.golden).string(), p.golden);
    EXPECT_TRUE(difference.empty()) << p.golden << ": " << difference;
  }
  for (const PushCase& p : pushes) {
    const std::string difference = m470test::CompareWithGolden((m_Root.Root() / p.golden).string(), p.golden);
    EXPECT_TRUE(difference.empty()) << p.golden << ": " << difference;
  }
}

}  // namespace
}  // namespace e2e
