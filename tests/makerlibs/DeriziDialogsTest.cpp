// The dialog library's colour and gamma dialogs through its exports, loaded from the staged install
// tree as the driver loads it, each run headless by a scripted user: OK writes the dialog's values
// back, Cancel and a bad record write nothing, the caller's callbacks are called, and each dialog
// looks as its golden picture.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "makerlibs/derizi/DialogIds.h"
#include "makerlibs/derizi/Dialogs.h"
#include "platform/library/Library.h"
#include "platform/time/Clock.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Script.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Trackbar.h"
#include "tests/support/GoldenPictures.h"
#include "tests/support/TestSysroot.h"

namespace {

using namespace platform;
using namespace platform::ui;
using namespace derizi;

// What the caller's callbacks saw.
struct Calls {
  // Counts rather than flags, so that a test can tell one call from two and see that a refused or
  // unanswered dialog made none.
  int init = 0;
  uint32_t initMessage = 0;
  int help = 0;
  void* helpContext = nullptr;
  // Gets an entry only when the dialog hands over a buffer to fill; calls that merely ask for the
  // size leave no trace here.
  std::vector<std::string> texts;
  // Source text to translation; a text without an entry comes back unchanged. Tests fill it before
  // showing a dialog.
  std::map<std::string, std::string> translations;
};
// Global because the init and text callbacks get no context pointer to reach the fixture through.
// SetUp replaces it before each test, so counts and translations do not leak from one test into
// the next.
Calls g_Calls;

intptr_t InitCallback(HWND, uint32_t message, uintptr_t, intptr_t) {
  ++g_Calls.init;
  g_Calls.initMessage = message;
  return 1;
}

// Works in two modes. Without a buffer it returns the room needed with the terminator, 7 for
// "Cancel"; with one it copies what fits, terminates it and returns the length without the
// terminator. A buffer of 4 would get "Can" and the answer 3. With a buffer, size must be at least
// 1, as size - 1 is converted to an unsigned number.
int32_t TextCallback(const char* text, char* buffer, int32_t size) {
  if (buffer) g_Calls.texts.emplace_back(text);
  const auto found = g_Calls.translations.find(text);
  const std::string out = found == g_Calls.translations.end() ? text : found->second;
  if (!buffer) return int32_t(out.size()) + 1;
  const size_t n = std::min(out.size(), size_t(size - 1));
  std::memcpy(buffer, out.data(), n);
  buffer[n] = 0;
  return int32_t(n);
}

int32_t HelpCallback(HWND, void* context) {
  ++g_Calls.help;
  g_Calls.helpContext = context;
  return 0;
}

// Only its address matters: the help test checks that this very pointer comes back, and the value
// is not read.
int g_HelpContext = 25;

// Each caption serves twice, as the title given to the dialog and as the key its script is
// registered under. The two must agree, or the dialog finds no script and ends as cancelled.
constexpr const char* kColorCaption = "Color Settings";
constexpr const char* kGammaCaption = "Gamma Settings";

// Each test starts from the same valid records for both dialogs, spoils or adjusts what it needs,
// registers a script under the dialog's caption and then calls ShowColor or ShowGamma. The call
// returns once the script has closed the dialog, so results are read straight from the records and
// from g_Calls.
class DeriziDialogs : public ::testing::Test {
 protected:
  // One install tree and one load of the library for the suite: the library keeps no state
  // between calls.
  static void SetUpTestSuite() {
    // The install tree has to be in place before the load, which looks for the library inside it.
    s_Sysroot = std::make_unique<m470test::TestSysroot>();
    s_Sysroot->InstallStage();
    auto loaded = platform::library::Library::Load("Shared Files", "derizi.dll");
    // A failed load leaves s_Library empty; the Loaded check in SetUp then fails each test instead
    // of letting it call through null pointers.
    if (loaded) s_Library = loaded.Take();
  }
  static void TearDownTestSuite() {
    // The library goes before the tree it was loaded from.
    s_Library.Free();
    s_Sysroot.reset();
  }

  void SetUp() override {
    g_Calls = Calls{};
    // Headless mode and an empty script table come before anything is shown, so that no dialog
    // waits for a real user or answers to an earlier test's script.
    SetHeadless();
    ResetDialogScripts();
    ASSERT_TRUE(s_Library.Loaded());
    // Resolved anew for every test, because one test frees and reloads the library, which leaves
    // addresses from the earlier load dangling.
    showColor = s_Library.Resolve<ShowColorDialogAFn>("ShowColorDialogA");
    showGamma = s_Library.Resolve<ShowGammaDialogAFn>("ShowGammaDialogA");
    rgbToHsv = s_Library.Resolve<void(uint32_t, int32_t*, int32_t*, int32_t*)>("ColorRGBtoHSV");
    ASSERT_TRUE(showColor && showGamma && rgbToHsv);

    services.init = InitCallback;
    services.text = TextCallback;
    services.help = HelpCallback;
    services.helpContext = &g_HelpContext;
    services.flags = kDeriziHelpButton;
    services.languageId = 1033;
    services.title = kColorCaption;
    colour.services = &services;
    // Red sits in the lowest byte: red 0x99 (153), green 0x66, blue 0x33.
    colour.colour = 0x00336699;
    colour.range = 40;
    colour.rangeMinimum = 6;
    colour.rangeMaximum = 358;

    // A copy, so that the gamma dialog's flags and title can differ while the callbacks and the
    // help context stay the same.
    gammaServices = services;
    gammaServices.flags = kDeriziHelpButton | kDeriziFactorRow | kDeriziFreeCurve;
    gammaServices.title = kGammaCaption;
    // Both channels start as the identity, so an entry the dialog left alone is recognised by
    // being equal to its index.
    for (int i = 0; i < 256; ++i) {
      tables[0][i] = i;
      tables[1][i] = i;
    }
    // The record takes an array of pointers to tables. They point into the fixture, so what OK
    // writes shows directly in tables, factors and freeCurve.
    tablePointers[0] = tables[0];
    tablePointers[1] = tables[1];
    gamma.services = &gammaServices;
    gamma.channelCount = 2;
    gamma.channelNames = names;
    gamma.tables = tablePointers;
    gamma.factors = factors;
    gamma.freeCurve = freeCurve;
    gamma.colours = colours;
  }
  void TearDown() override { ResetDialogScripts(); }

  uint32_t ShowColor() { return showColor(nullptr, nullptr, &colour, "MS Sans Serif", 8); }
  uint32_t ShowGamma() { return showGamma(nullptr, &gamma, "MS Sans Serif", 8); }

  // Where the gamma dialog's curve lies in the dialog's client area (the dialog is shown once and
  // cancelled).
  RECT CurveRect() {
    // Filled by the script's call while ShowGamma runs; capturing it by reference is fine because
    // the dialog has ended before this method returns.
    RECT at{};
    RegisterDialogScript(kGammaCaption, DialogScript()
                                            .Call([&at](HWND d) {
                                              HWND curve = GetDlgItem(d, kCurveId);
                                              GetClientRect(curve, &at);
                                              // A RECT is taken as two points, its top left and
                                              // bottom right corners, and both are moved from the
                                              // curve's coordinates to the dialog's, which Drag is
                                              // given.
                                              MapWindowPoints(curve, d, reinterpret_cast<POINT*>(&at), 2);
                                            })
                                            .Click(IDCANCEL));
    EXPECT_EQ(ShowGamma(), kDeriziCancelled);
    // Drops the measuring script, so that it cannot answer the caller's next gamma dialog.
    ResetDialogScripts();
    return at;
  }

  static inline std::unique_ptr<m470test::TestSysroot> s_Sysroot;
  static inline platform::library::Library s_Library;
  ShowColorDialogAFn* showColor = nullptr;
  ShowGammaDialogAFn* showGamma = nullptr;
  void (*rgbToHsv)(uint32_t, int32_t*, int32_t*, int32_t*) = nullptr;

  DeriziServices services;
  DeriziColorParams colour;
  DeriziServices gammaServices;
  const char* names[2] = {"Front - Gray", "Front - Red"};
  int32_t tables[2][256] = {};
  int32_t* tablePointers[2] = {};
  // The second channel's factor differs from the first one's, so a test can tell which channel a
  // shown or written factor belongs to.
  float factors[2] = {1.0f, 2.2f};
  // Channel 0 follows its factor, channel 1 is drawn freely.
  int32_t freeCurve[2] = {0, 1};
  uint32_t colours[2] = {0xFFFFFF, 0x0000FF};
  DeriziGammaDialog gamma;

  // Must stay declared before m_UseClock, which refers to it: members are built in this order and
  // destroyed in reverse, so the clock outlives its use.
  platform::VirtualClock m_Clock;
  platform::ScopedClock m_UseClock{m_Clock};
};

// The factor curve as the driver computes it: trunc(256 x (i / 256) ^ (1 / f)).
int32_t FactorLevel(int i, double f) { return int32_t(std::floor(256.0 * std::pow(i / 256.0, 1.0 / f))); }

TEST_F(DeriziDialogs, ColourOkWritesTheTypedColourAndTheRangeBackAndCallsTheCallbacks) {
  std::string shownRange;
  // The red field shows 153, so End and three Backspaces empty it before 200 is typed. Home puts
  // the range slider at its minimum of 6 and two steps to the right make 8.
  RegisterDialogScript(kColorCaption, DialogScript()
                                          .Click(kRedId)
                                          .Key(VK_END)
                                          .Key(VK_BACK)
                                          .Key(VK_BACK)
                                          .Key(VK_BACK)
                                          .Type("200")
                                          .Click(kRangeId)
                                          .Key(VK_HOME)
                                          .Key(VK_RIGHT)
                                          .Key(VK_RIGHT)
                                          .Click(IDHELP)
                                          .Call([&shownRange](HWND d) {
                                            char text[32] = "";
                                            GetDlgItemTextA(d, kRangeValueId, text, sizeof text);
                                            shownRange = text;
                                          })
                                          .Click(IDOK));
  ASSERT_EQ(ShowColor(), kDeriziOk);
  // Only the low byte has changed: 200 is 0xC8, and green and blue keep 0x66 and 0x33.
  EXPECT_EQ(colour.colour, 0x003366C8u);
  EXPECT_EQ(colour.range, 8);
  EXPECT_EQ(shownRange, "8");
  EXPECT_EQ(g_Calls.init, 1);
  EXPECT_EQ(g_Calls.initMessage, uint32_t(WM_INITDIALOG));
  EXPECT_EQ(g_Calls.help, 1);
  EXPECT_EQ(g_Calls.helpContext, &g_HelpContext);
  EXPECT_NE(std::find(g_Calls.texts.begin(), g_Calls.texts.end(), "Cancel"), g_Calls.texts.end());
}

TEST_F(DeriziDialogs, AClickOnThePalettesMiddlePicksAFullCyan) {
  RegisterDialogScript(kColorCaption, DialogScript().Click(kPaletteId).Click(IDOK));
  ASSERT_EQ(ShowColor(), kDeriziOk);
  int32_t h = 0, s = 0, v = 0;
  rgbToHsv(colour.colour, &h, &s, &v);
  // The middle of the hue circle is 180 degrees; the tolerance allows for the clicked spot not
  // giving exactly that hue, while saturation and value must be full.
  EXPECT_NEAR(h, 180, 10);
  EXPECT_EQ(s, 255);
  EXPECT_EQ(v, 255);
  // Picking a colour leaves the range as it was passed in.
  EXPECT_EQ(colour.range, 40);
}

TEST_F(DeriziDialogs, CancelOrNobodyToAnswerGives1223AndWritesNothing) {
  // The whole record is compared byte by byte, so a write to any of its fields would show, not
  // just one to the colour.
  const DeriziColorParams before = colour;
  RegisterDialogScript(kColorCaption, DialogScript().Click(kRedId).Type("9").Click(IDCANCEL));
  EXPECT_EQ(ShowColor(), kDeriziCancelled);
  EXPECT_EQ(std::memcmp(&colour, &before, sizeof colour), 0);
  ResetDialogScripts();
  EXPECT_EQ(ShowColor(), kDeriziCancelled);  // headless, no script
  EXPECT_EQ(std::memcmp(&colour, &before, sizeof colour), 0);
  // Still one after two calls: the run without a script ended before the init callback was
  // reached.
  EXPECT_EQ(g_Calls.init, 1);

  int32_t tablesBefore[2][256];
  std::memcpy(tablesBefore, tables, sizeof tables);
  // Switches gamma on and resets the curve before cancelling, so there are edits that a dialog
  // writing too early would leave in the record.
  RegisterDialogScript(kGammaCaption, DialogScript().Click(kGammaOnId).Click(kResetId).Click(IDCANCEL));
  EXPECT_EQ(ShowGamma(), kDeriziCancelled);
  EXPECT_EQ(std::memcmp(tablesBefore, tables, sizeof tables), 0);
  EXPECT_EQ(gamma.gammaOn, 0);
  EXPECT_EQ(factors[1], 2.2f);
}

TEST_F(DeriziDialogs, ABadRecordGives87AndShowsNothing) {
  // Set by either script, so it stays false only if no dialog came up far enough to run one.
  bool shown = false;
  RegisterDialogScript(kColorCaption, DialogScript().Call([&shown](HWND) { shown = true; }).Click(IDOK));
  RegisterDialogScript(kGammaCaption, DialogScript().Call([&shown](HWND) { shown = true; }).Click(IDOK));
  struct ColourCase {
    const char* name;
    // Changes one thing in an otherwise valid record, so a refusal can be put down to that change
    // alone.
    void (*spoil)(DeriziColorParams&);
  };
  const ColourCase colourCases[] = {
      {"record size", [](DeriziColorParams& p) { p.size = 44; }},
      {"services size", [](DeriziColorParams& p) { p.services->size = 32; }},
      {"no services", [](DeriziColorParams& p) { p.services = nullptr; }},
      {"no hues", [](DeriziColorParams& p) { p.hues = 0; }},
      {"too many rows", [](DeriziColorParams& p) { p.darkRows = 5; }},
      {"range limits crossed", [](DeriziColorParams& p) { p.rangeMinimum = 400; }},
  };
  for (const ColourCase& c : colourCases) {
    DeriziColorParams params = colour;
    // The record holds only a pointer to the services. Without this copy the case that spoils
    // their size would spoil the fixture's own and make every later case fail for the wrong
    // reason.
    DeriziServices copy = services;
    params.services = &copy;
    c.spoil(params);
    // Taken after the spoiling, so the comparison below shows what the library wrote and not what
    // the case changed.
    const DeriziColorParams before = params;
    EXPECT_EQ(showColor(nullptr, nullptr, &params, nullptr, 0), kDeriziBadParameter) << c.name;
    EXPECT_EQ(std::memcmp(&params, &before, sizeof params), 0) << c.name;
  }
  EXPECT_EQ(showColor(nullptr, nullptr, nullptr, nullptr, 0), kDeriziBadParameter);

  struct GammaCase {
    const char* name;
    void (*spoil)(DeriziGammaDialog&);
  };
  // The NaN case needs a check of its own kind: every ordering comparison with NaN is false, so a
  // plain test for crossed limits would let it through.
  const GammaCase gammaCases[] = {
      {"record size", [](DeriziGammaDialog& d) { d.size = 56; }},
      {"no channels", [](DeriziGammaDialog& d) { d.channelCount = 0; }},
      {"nine channels", [](DeriziGammaDialog& d) { d.channelCount = 9; }},
      {"one entry", [](DeriziGammaDialog& d) { d.entries = 1; }},
      {"no tables", [](DeriziGammaDialog& d) { d.tables = nullptr; }},
      {"no colours", [](DeriziGammaDialog& d) { d.colours = nullptr; }},
      {"factor limits crossed", [](DeriziGammaDialog& d) { d.smallestFactor = 6.0f; }},
      {"no factor limit", [](DeriziGammaDialog& d) { d.largestFactor = NAN; }},
      {"largest level 0", [](DeriziGammaDialog& d) { d.largestLevel = 0; }},
  };
  for (const GammaCase& c : gammaCases) {
    DeriziGammaDialog record = gamma;
    c.spoil(record);
    EXPECT_EQ(showGamma(nullptr, &record, nullptr, 0), kDeriziBadParameter) << c.name;
  }
  EXPECT_EQ(showGamma(nullptr, nullptr, nullptr, 0), kDeriziBadParameter);
  EXPECT_FALSE(shown);
  EXPECT_EQ(g_Calls.init, 0);
}

TEST_F(DeriziDialogs, GammaOkWritesTablesFactorsFlagsAndGammaOnBack) {
  // Measured with a dialog of its own, because the drag needs coordinates before the real script
  // is registered.
  const RECT curve = CurveRect();
  ASSERT_GT(curve.right - curve.left, 20);
  const LONG w = curve.right - curve.left;
  // On the red channel (free), a line from a quarter across at the top to three quarters across at
  // the bottom.
  const POINT from{curve.left + w / 4, curve.top + 1}, to{curve.left + 3 * w / 4, curve.bottom - 1};
  // The dialog opens on the first channel, so the factor slider works on Gray until Red is picked
  // for the drag. End takes the slider to the largest factor, 5.0.
  RegisterDialogScript(kGammaCaption, DialogScript()
                                          .Click(kGammaOnId)
                                          .Click(kFactorId)
                                          .Key(VK_END)
                                          .Pick(kChannelId, "Front - Red")
                                          .Drag(from, to)
                                          .Click(IDOK));
  ASSERT_EQ(ShowGamma(), kDeriziOk);
  EXPECT_EQ(gamma.gammaOn, 1);
  // Gray followed the factor slider to its end.
  EXPECT_EQ(factors[0], 5.0f);
  EXPECT_EQ(freeCurve[0], 0);
  // 64 / 256 is 0.25, its fifth root is about 0.758, and 256 times that truncates to 194.
  EXPECT_EQ(tables[0][64], FactorLevel(64, 5.0));
  EXPECT_EQ(tables[0][255], 255);
  // Red was drawn: full at a quarter, nothing at three quarters, falling between; the rest kept.
  EXPECT_EQ(freeCurve[1], 1);
  // Drawing a curve by hand does not touch the channel's factor.
  EXPECT_EQ(factors[1], 2.2f);
  EXPECT_EQ(tables[1][10], 10);
  EXPECT_EQ(tables[1][250], 250);
  // The table entries under the drag's ends, found as x * 256 / w. With a curve 200 pixels wide, x
  // = 50 gives entry 64 and x = 150 gives entry 192.
  const int a = int(int64_t(w / 4) * 256 / w), b = int(int64_t(3 * w / 4) * 256 / w);
  EXPECT_EQ(tables[1][a - 1], a - 1);
  // Not exactly 255, and below not exactly 0, since the drag starts and ends one pixel inside the
  // curve's edges.
  EXPECT_GE(tables[1][a], 240);
  EXPECT_LE(tables[1][b], 15);
  EXPECT_EQ(tables[1][b + 1], b + 1);
  // Equal neighbours are allowed, as a line drawn in whole pixels can give several entries the
  // same level.
  for (int i = a + 1; i <= b; ++i) EXPECT_LE(tables[1][i], tables[1][i - 1]) << i;
}

TEST_F(DeriziDialogs, TheShortGammaRecordsLastFieldIsNeitherReadNorWritten) {
  struct Row {
    uint32_t size;
    int32_t documentMode;
    bool boxShown;
    int32_t after;
  };
  // The long form's box starts from the field and is written back toggled.
  const Row rows[] = {{sizeof(DeriziGammaDialog), 1, true, 0},
                      {sizeof(DeriziGammaDialog), 0, true, 1},
                      {kDeriziGammaShortSize, 77, false, 77}};
  for (const Row& row : rows) {
    gamma.size = row.size;
    gamma.documentMode = row.documentMode;
    bool boxShown = false;
    // Neither 0 nor 1, so a state that was never read cannot pass for a right one.
    UINT checked = 2;
    DialogScript script;
    // Runs before the click below, so it sees the state taken from the record and not the toggled
    // one.
    script.Call([&](HWND d) {
      boxShown = GetDlgItem(d, kDocumentId) != nullptr;
      if (boxShown) checked = IsDlgButtonChecked(d, kDocumentId);
    });
    if (row.boxShown) script.Click(kDocumentId);
    RegisterDialogScript(kGammaCaption, script.Click(IDOK));
    ASSERT_EQ(ShowGamma(), kDeriziOk);
    ResetDialogScripts();
    EXPECT_EQ(boxShown, row.boxShown) << row.size;
    if (row.boxShown) {
      EXPECT_EQ(checked, row.documentMode ? 1u : 0u);
    }
    EXPECT_EQ(gamma.documentMode, row.after) << row.size;
  }
}

TEST_F(DeriziDialogs, ATranslatedFormatIsUsedOnlyWithTheSourcesConversions) {
  struct Row {
    const char* translation;
    const char* shown;
  };
  // The source is %3.1f, one floating-point argument. Text around it is accepted, and %% is no
  // conversion, but another type, another precision or an extra conversion makes the dialog fall
  // back to the source: %s or %n would take an argument that was never passed, and %5.2f would
  // have shown 2.20.
  const Row rows[] = {
      {"%3.1f x", "2.2 x"},       {"%s", "2.2"},          {"%3.1f %n", "2.2"},
      {"%d", "2.2"},              {"%5.2f", "2.2"},       {"100%% %3.1f", "100% 2.2"},
  };
  for (const Row& row : rows) {
    // The text callback is asked for the format itself, so the source format is the key. Cancel is
    // translated alongside to show that a refused format does not switch off the other
    // translations.
    g_Calls.translations = {{"%3.1f", row.translation}, {"Cancel", "Abbrechen"}};
    std::string shown, cancel;
    RegisterDialogScript(kGammaCaption, DialogScript()
                                            .Pick(kChannelId, "Front - Red")
                                            .Call([&](HWND d) {
                                              char text[64] = "";
                                              GetDlgItemTextA(d, kFactorValueId, text, sizeof text);
                                              shown = text;
                                              GetDlgItemTextA(d, IDCANCEL, text, sizeof text);
                                              cancel = text;
                                            })
                                            .Click(IDCANCEL));
    EXPECT_EQ(ShowGamma(), kDeriziCancelled);
    ResetDialogScripts();
    EXPECT_EQ(shown, row.shown) << row.translation;
    EXPECT_EQ(cancel, "Abbrechen");
  }
}

TEST_F(DeriziDialogs, TheDialogsStillShowAfterTheLibraryWasFreedAndLoadedAgain) {
  // Registered once for both showings; the script stays in force until the scripts are reset.
  RegisterDialogScript(kColorCaption, DialogScript().Click(kPaletteId).Click(IDOK));
  ASSERT_EQ(ShowColor(), kDeriziOk);
  // The palette's class went with the library; the new library registers its own.
  s_Library.Free();
  WNDCLASSEXA palette;
  // The lookup must fail here: a class left behind would point to a window procedure in unloaded
  // code.
  EXPECT_FALSE(GetClassInfoExA(GetModuleHandleA("derizi"), "DeriziPalette", &palette));
  auto loaded = platform::library::Library::Load("Shared Files", "derizi.dll");
  ASSERT_TRUE(loaded) << loaded.Error();
  // Goes back into the suite's shared handle, because the tests that follow use it too.
  s_Library = loaded.Take();
  // The old pointer led into the freed library. Only this one is renewed, so showGamma and
  // rgbToHsv must not be called in the rest of this test.
  showColor = s_Library.Resolve<ShowColorDialogAFn>("ShowColorDialogA");
  ASSERT_NE(showColor, nullptr);
  // Clears the first run's pick, so a colour other than black proves that the new library's
  // palette took the click.
  colour.colour = 0;
  ASSERT_EQ(ShowColor(), kDeriziOk);
  EXPECT_NE(colour.colour, 0u);
}

TEST_F(DeriziDialogs, EachDialogLooksAsItsGolden) {
  const std::string colourPng = (s_Sysroot->Root() / "derizi-color-dialog.png").string();
  const std::string gammaPng = (s_Sysroot->Root() / "derizi-gamma-dialog.png").string();
  // Together with the red channel following its factor, this puts the curve of a channel that is
  // not selected into the picture.
  gammaServices.flags |= kDeriziOtherCurves;
  gamma.gammaOn = 1;
  freeCurve[1] = 0;  // red drawn faint by its factor
  RegisterDialogScript(kColorCaption, DialogScript().Render(colourPng).Click(IDCANCEL));
  RegisterDialogScript(kGammaCaption, DialogScript().Render(gammaPng).Click(IDCANCEL));
  ASSERT_EQ(ShowColor(), kDeriziCancelled);
  ASSERT_EQ(ShowGamma(), kDeriziCancelled);
  for (const auto& [rendered, golden] :
       {std::pair{colourPng, "derizi-color-dialog.png"}, std::pair{gammaPng, "derizi-gamma-dialog.png"}}) {
    // An empty text means the pictures match; otherwise it says how they differ.
    const std::string difference = m470test::CompareWithGolden(rendered, golden);
    EXPECT_TRUE(difference.empty()) << difference;
  }
}

}  // namespace
