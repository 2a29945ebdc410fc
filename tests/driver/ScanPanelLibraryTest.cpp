// The maker's scan panel library as the driver binds it, with the simulated M-470: the panel the
// started driver makes, driven by headless scripts on the panel's own thread; the wait for Start
// and Stop; requests refused after the lock; the pre-scan's events on the panel's timer in virtual
// time; and the library's settings store and log services behind the driver's accessors.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/dialogs/PixProfileC.h"
#include "driver/panel/PanelLabels.h"
#include "driver/panel/VedAvaviC.h"
#include "driver/panel/VedAvaviLogC.h"
#include "framework/dialogs/SDKModuleName.h"
#include "makerlibs/vedavavi/VedAvavi.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Trackbar.h"
#include "tests/driver/PanelTestSupport.h"
#include "tests/support/ScriptMeeting.h"
#include "tests/support/TestFixtures.h"

namespace {

using namespace paneltest;
using namespace platform;
using namespace platform::ui;
namespace fs = std::filesystem;

using Meeting = m470test::ScriptMeeting;

class ScanPanelLibraryTest : public PanelTest {
 protected:
  ScanPanelLibraryTest() {
    ResetDialogScripts();
    drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_VEDAVAVI").c_str(), VedAvaviC::kLibraryName);
  }
  ~ScanPanelLibraryTest() override {
    m_Driver.reset();
    ResetDialogScripts();
  }

  // A script for the panel that waits for the test before its steps and tells it when they ran.
  std::shared_ptr<Meeting> ScriptThePanel(const char* resource, DialogScript steps) {
    auto meeting = std::make_shared<Meeting>();
    DialogScript script;
    script.Call([meeting](HWND) { meeting->WaitOpenAnsweringSends(); });
    for (size_t i = 0; i < steps.StepCount(); ++i) {
      script.Call([steps, i](HWND window) { steps.RunStep(i, window); });
    }
    script.Call([meeting](HWND) { meeting->Done(); });
    RegisterDialogScript(resource, script);
    return meeting;
  }

  // Starts the driver, which makes its panel, and shows the panel, as a wait for the user does.
  void StartWithPanel() {
    Start(Driver());
    ASSERT_NE(PanelWindow(), nullptr) << "the started driver made its panel";
    Driver().ShowScanPanel(1, false);
  }

  HWND PanelWindow() { return reinterpret_cast<HWND>(Driver().Panel()->GetWindowHandle(1)); }

  // The person moves the panel's brightness to one step above its lowest, noted in `lowest`.
  static DialogScript BrightnessOneAboveLowest(int32_t* lowest) {
    return DialogScript().Click(vedavavi::kBrightnessValue).Key(VK_HOME).Key(VK_RIGHT).Call([lowest](HWND panel) {
      *lowest = static_cast<int32_t>(SendDlgItemMessageA(panel, vedavavi::kBrightnessValue, TBM_GETRANGEMIN, 0, 0));
    });
  }

  int32_t Tag(const char* name) {
    SDKTagBaseC* tag = Driver().FindTagByName(name);
    return tag ? tag->GetLong(0) : -12345;
  }
};

TEST_F(ScanPanelLibraryTest, TheStartedDriverMakesThePanelWithItsValuesAndLabels) {
  std::string label;
  std::string status;
  std::string startName;
  int32_t slider = -1;
  int pictures = 0;
  const auto meeting = ScriptThePanel("NORMALDIALOG", DialogScript().Call([&](HWND panel) {
    char text[128] = "";
    GetDlgItemTextA(panel, vedavavi::kBrightnessValue + vedavavi::kLabelOffset, text, sizeof text);
    label = text;
    GetDlgItemTextA(panel, vedavavi::kStatusLine, text, sizeof text);
    status = text;
    GetDlgItemTextA(panel, vedavavi::kStartCaption, text, sizeof text);
    startName = text;
    slider = static_cast<int32_t>(SendDlgItemMessageA(panel, vedavavi::kBrightnessValue, TBM_GETPOS, 0, 0));
    for (int id = vedavavi::kStatusIconFirst; id < vedavavi::kStatusIconFirst + 4; ++id) {
      if (GetWindow(GetDlgItem(panel, id), GW_CHILD)) ++pictures;
    }
  }));
  StartWithPanel();
  ASSERT_TRUE(Driver().Panel()->IsLibraryLoaded());
  ASSERT_NE(Driver().Panel()->SetPanelState(4, false), 0);
  meeting->Open();
  ASSERT_TRUE(meeting->WaitDone());
  EXPECT_EQ(label, "&Brightness (Alt+B)") << "the driver's label of request 22, its key marked";
  EXPECT_EQ(status, "Waiting for user operation...") << "the driver's status line";
  EXPECT_EQ(startName, "Start~button") << "the driver's caption";
  EXPECT_EQ(slider, Tag("BrightnessManual"));
  EXPECT_EQ(pictures, 4) << "the driver's status pictures of request 20";
}

struct KeepCase {
  const char* name;
  int button;
  bool kept;
};

class ScanPanelSettingsTest : public ScanPanelLibraryTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(ScanPanelSettingsTest, StartKeepsTheUsersChangeAndStopTakesItBack) {
  int32_t lowest = -1;
  const auto meeting = ScriptThePanel("NORMALDIALOG", BrightnessOneAboveLowest(&lowest).Click(GetParam().button));
  StartWithPanel();
  const int32_t before = Tag("BrightnessManual");
  ASSERT_NE(before, 1) << "the change must be one";
  meeting->Open();
  ASSERT_TRUE(meeting->WaitDone());
  EXPECT_EQ(Tag("BrightnessManual"), GetParam().kept ? lowest + 1 : before);
  // The wait's collection after the key: Start brings the change again, Stop left nothing to bring.
  EXPECT_EQ(Driver().Panel()->CollectPanelChanges(), 0);
  EXPECT_EQ(Tag("BrightnessManual"), GetParam().kept ? lowest + 1 : before);
  const fs::path kept = folders::TempDir() / ("~" + SDKGetModuleName() + "_vedavavi.ini");
  EXPECT_FALSE(fs::exists(kept)) << "the kept settings are gone either way";
  EXPECT_FALSE(fs::exists(kept.string() + ".lock")) << "and the lock their writing left";
}

INSTANTIATE_TEST_SUITE_P(PanelButtons, ScanPanelSettingsTest,
                         ::testing::Values(KeepCase{"Start", vedavavi::kStart, true},
                                           KeepCase{"Stop", vedavavi::kStop, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanPanelLibraryTest, AScriptMovesTheBrightnessAndTheDriverFollows) {
  int32_t lowest = -1;
  const auto meeting = ScriptThePanel("NORMALDIALOG", DialogScript()
                                                          .Click(vedavavi::kBrightnessValue)
                                                          .Key(VK_HOME)
                                                          .Key(VK_RIGHT)
                                                          .Key(VK_RIGHT)
                                                          .Call([&](HWND panel) {
                                                            lowest = static_cast<int32_t>(SendDlgItemMessageA(
                                                                panel, vedavavi::kBrightnessValue, TBM_GETRANGEMIN, 0, 0));
                                                          }));
  StartWithPanel();
  meeting->Open();
  ASSERT_TRUE(meeting->WaitDone());
  ASSERT_GE(lowest, 1);
  EXPECT_EQ(Tag("BrightnessManual"), lowest + 2);
}

// The driver pushes its settings as a wait begins, reading each value before it sends it: the
// person's move of the slider can fall between the two. The push must not take the move back, or
// the wait's collection would bring the old value to the sheet.
TEST_F(ScanPanelLibraryTest, APushOfAValueReadBeforeThePersonsChangeLeavesTheChangeForTheCollection) {
  int32_t lowest = -1;
  int32_t shown = -1;
  const auto moved = std::make_shared<Meeting>();
  const auto look = std::make_shared<Meeting>();
  const auto meeting = ScriptThePanel("NORMALDIALOG", BrightnessOneAboveLowest(&lowest)
                                                          .Call([moved](HWND) { moved->Done(); })
                                                          .Call([look](HWND) { look->WaitOpenAnsweringSends(); })
                                                          .Call([&shown](HWND panel) {
                                                            shown = static_cast<int32_t>(SendDlgItemMessageA(
                                                                panel, vedavavi::kBrightnessValue, TBM_GETPOS, 0, 0));
                                                          }));
  StartWithPanel();
  const int32_t before = Tag("BrightnessManual");
  ASSERT_NE(before, 1) << "the change must be one";
  meeting->Open();
  ASSERT_TRUE(moved->WaitDone());
  PanelItemRecord pushed;
  pushed.ItemId = vedavavi::kBrightnessValue;
  pushed.Flags = 1;
  pushed.Value = before;
  ASSERT_EQ(Driver().Panel()->SendItem(&pushed), 0);
  // The scan thread's copy of the settings, which the collection updates, still holds the old value.
  Driver().FindTagByName("BrightnessManual")->SetLong(0, before);
  EXPECT_EQ(Driver().Panel()->CollectPanelChanges(), 0);
  EXPECT_EQ(Tag("BrightnessManual"), lowest + 1);
  // Once collected, the change is the driver's: its next push shows.
  pushed.Value = lowest + 2;
  ASSERT_EQ(Driver().Panel()->SendItem(&pushed), 0);
  look->Open();
  ASSERT_TRUE(meeting->WaitDone());
  EXPECT_EQ(shown, lowest + 2);
}

// A second driver that opens and gives the library its scanner information while the first one's
// panel is up (its own panel cannot be made then): the panel's requests still reach the first.
TEST_F(ScanPanelLibraryTest, ThePanelsRequestsReachTheDriverThatMadeItWhenAnotherRegistersLater) {
  int32_t lowest = -1;
  const auto meeting = ScriptThePanel("NORMALDIALOG", BrightnessOneAboveLowest(&lowest));
  StartWithPanel();
  BrskDriverC other;
  other.NewDriver();
  ASSERT_NE(other.Panel(), nullptr);
  other.Panel()->SetScannerInfo();
  meeting->Open();
  ASSERT_TRUE(meeting->WaitDone());
  ASSERT_GE(lowest, 1);
  EXPECT_EQ(Tag("BrightnessManual"), lowest + 1);
}

// The first driver closes its panel, another registers, and the first makes its panel again: the
// new panel serves the driver that made it.
TEST_F(ScanPanelLibraryTest, APanelMadeAgainServesItsMakerAfterAnotherRegistered) {
  Start(Driver());
  ASSERT_NE(PanelWindow(), nullptr);
  ASSERT_TRUE(Driver().DestroyScanPanel());
  ASSERT_EQ(PanelWindow(), nullptr);
  int32_t lowest = -1;
  const auto meeting = ScriptThePanel("NORMALDIALOG", BrightnessOneAboveLowest(&lowest));
  BrskDriverC other;
  other.NewDriver();
  ASSERT_NE(other.Panel(), nullptr);
  other.Panel()->SetScannerInfo();
  ASSERT_TRUE(Driver().CreateScanPanel(0));
  ASSERT_NE(PanelWindow(), nullptr);
  Driver().ShowScanPanel(1, false);
  meeting->Open();
  ASSERT_TRUE(meeting->WaitDone());
  ASSERT_GE(lowest, 1);
  EXPECT_EQ(Tag("BrightnessManual"), lowest + 1);
}

struct KeyCase {
  const char* name;
  std::vector<int> clicks;  // on the panel, while the driver tells it that it waits for a sheet
  uint32_t result;
  int32_t separation;  // the scanner separation state afterwards: 0 none, 2 this page
};

class ScanPanelKeyTest : public ScanPanelLibraryTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ScanPanelKeyTest, TheFeedingWaitEndsWithThePanelsButton) {
  DialogScript clicks;
  for (int id : GetParam().clicks) clicks.Click(id);
  const auto meeting = ScriptThePanel("NORMALDIALOG", clicks);
  StartWithPanel();
  Driver().NotifyPanelFeedWait(true);
  meeting->Open();
  ASSERT_TRUE(meeting->WaitDone());
  EXPECT_EQ(Driver().WaitPanelFeeding(2, 100) & kPanelKeyMask, GetParam().result);
  EXPECT_EQ(Driver().Members()->m_Panel.m_WaitStoppedByPerson.load(), GetParam().result == kPanelKeyStop)
      << "only the person's Stop ends the batch as their cancel";
  EXPECT_EQ(Driver().Members()->m_ScannerSeparation.Get(), GetParam().separation);
  EXPECT_FALSE(Driver().IsScanStopRequested());
  EXPECT_FALSE(Sim().GetDevice().Status().startLED) << "the start LED is lit only while waiting";
}

INSTANTIATE_TEST_SUITE_P(
    PanelKeys, ScanPanelKeyTest,
    ::testing::Values(KeyCase{"Start", {vedavavi::kStart}, kPanelKeyStart, 0},
                      KeyCase{"Stop", {vedavavi::kStop}, kPanelKeyStop, 0},
                      KeyCase{"Separation", {vedavavi::kBatchSeparation, vedavavi::kStart},
                              kPanelKeyStart | kPanelKeyNewFile, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanPanelLibraryTest, StartWhileThePanelWaitsClosesTheOpenSettingsDialogWithOk) {
  const auto meeting = ScriptThePanel("NORMALDIALOG", DialogScript().Click(vedavavi::kStart));
  StartWithPanel();
  // The settings dialog the framework shows on this thread.
  HWND dialog = CreateWindowExA(0, "STATIC", "Settings", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  Driver().SetDialogWindow(dialog);
  ASSERT_NE(Driver().Panel()->SetPanelState(4, false), 0);
  meeting->Open();
  ASSERT_TRUE(meeting->WaitDone());
  bool ok = false;
  MSG message{};
  while (PeekMessageA(&message, dialog, 0, 0, PM_REMOVE)) {
    ok |= message.message == WM_COMMAND && LOWORD(message.wParam) == IDOK;
  }
  EXPECT_TRUE(ok) << "the panel's Start acts as the dialog's OK";
  Driver().SetDialogWindow(nullptr);
  DestroyWindow(dialog);
}

TEST_F(ScanPanelLibraryTest, AStopPendingBeforeTheWaitEndsItAtOnceAndIsTakenBack) {
  StartWithPanel();
  Driver().SetScanStop();
  EXPECT_EQ(Driver().WaitPanelFeeding(2, 100), kPanelKeyStop);
  EXPECT_FALSE(Driver().IsScanStopRequested());
  EXPECT_FALSE(Driver().Members()->m_Panel.m_WaitStoppedByPerson.load())
      << "the application's stop ends the batch as an ordinary end, not as the person's cancel";
}

// A Stop the page's check took from the scanner while the last sheet was scanned, in a batch the
// application ended itself (it had the sides it asked for): the application's next batch ends at
// its start, before the device is asked anything, while the Stop is fresh; once MaxTime has passed,
// or when the application cancelled, the Stop is forgotten and the batch goes to the feeder. No
// later feeding wait finds it.
TEST_F(ScanPanelLibraryTest, AStopLeftFromTheLastBatchEndsTheNextBatchOnlyWhileItIsFresh) {
  StartWithPanel();
  // MaxTime counts tenths of a second.
  const int64_t maxTimeMs = int64_t{Tag("MaxTime")} * 100;
  ASSERT_GT(maxTimeMs, 0);
  struct Case {
    const char* what;
    int64_t laterMs;
    bool cancelled;
    bool endsAtStart;
  };
  const Case cases[] = {
      {.what = "a second later", .laterMs = 1000, .cancelled = false, .endsAtStart = true},
      {.what = "after MaxTime", .laterMs = maxTimeMs + 1000, .cancelled = false, .endsAtStart = false},
      {.what = "cancelled, a second later", .laterMs = 1000, .cancelled = true, .endsAtStart = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Sim().PressButton(m470sim::PanelKey::Stop));
    // The page finish's check, and the page handed to the application.
    Driver().CheckStopRequest(5);
    Driver().ScanPageToAppFinish(0);
    ASSERT_TRUE(Driver().m_StopAfterPage.load()) << "the check marked the Stop for after the page";
    if (c.cancelled) {
      EXPECT_EQ(m470test::ThrownCode([&] { Driver().ScanCancel(0); }), ZIZ_ERR_CANCEL);
    }
    m_Clock.Advance(c.laterMs);
    Sim().ClearReceived();
    // The feeder is empty: a batch that goes to it ends there too.
    EXPECT_EQ(m470test::ThrownCode([&] { Driver().ScanBatchStart(0); }), ZIZ_ERR_NOPAGE);
    // OBJECT POSITION with function 1 loads a sheet.
    const auto loads = [this] {
      const auto cdbs = Cdbs();
      return std::count_if(cdbs.begin(), cdbs.end(),
                           [](const auto& cdb) { return cdb[0] == 0x31 && (cdb[1] & 7) == 1; });
    };
    EXPECT_EQ(loads() == 0, c.endsAtStart) << "only the stale Stop's batch asks the feeder for a sheet";
    EXPECT_FALSE(Driver().m_StopAfterPage.load()) << "the batch start took the Stop";
    Driver().ScanBatchFinish(0);
  }
}

TEST_F(ScanPanelLibraryTest, ABrightnessFromThePanelReachesEveryWindowAndLeavesTheWindowAsItWas) {
  Start(Driver());
  SDKTagBaseC* window = Driver().FindTagByName("Window");
  ASSERT_NE(window, nullptr);
  window->SetLong(0, 0);
  SDKTagBaseC* manual = Driver().FindTagByName("BrightnessManual");
  ASSERT_NE(manual, nullptr);
  const int32_t wanted = manual->GetLong(0) == 200 ? 201 : 200;
  PanelItemRecord record;
  record.ItemId = vedavavi::kBrightnessValue;
  record.Flags = 1;
  record.Value = wanted;
  ASSERT_EQ(VedAvaviC::PanelRequestCallback(&Driver(), 0, 6, 0, &record), 0);
  EXPECT_EQ(window->GetLong(0), 0) << "the Window tag as it was";
  // Every front and back window, as a duplex scan reads them.
  for (int32_t w : {1, -1}) {
    window->SetLong(0, w);
    for (const char* name : {"BrightnessManual", "BrightnessManualFront", "BrightnessManualBack"}) {
      if (SDKTagBaseC* tag = Driver().FindTagByName(name)) {
        EXPECT_EQ(tag->GetLong(0), wanted) << name << " " << w;
      }
    }
  }
  window->SetLong(0, 0);
}

// With the member block's proxy flags the panel's brightness and contrast stand for BrightnessEx
// and ContrastEx, the levels the settings use now (here text enhancement's); without them
// for the manual levels. A value from the panel goes to the tags the item stands for, and to no
// other.
TEST_F(ScanPanelLibraryTest, TheProxyFlagsChooseTheLevelsThePanelsBrightnessAndContrastStandFor) {
  StartWithPanel();
  // Text enhancement in a mode with its own brightness and contrast.
  Set(Driver(), "FilterTextEnhancedMode", 3);
  Set(Driver(), "FilterTextEnhancedEx", 1);
  // A value of the tag's own range other than the one it holds.
  const auto another = [this](const char* name) {
    SDKTagBaseC* const tag = Driver().FindTagByName(name);
    const SDKChoicePtrC choices = tag ? tag->GetChoices() : SDKChoicePtrC();
    if (!choices || choices->GetCount() <= 0) return -12345;
    const int32_t first = choices->GetLong(-1);
    return tag->GetLong(0) == first ? choices->GetLong(-2) : first;
  };
  struct Case {
    const char* what;
    bool brightnessProxy;
    bool contrastProxy;
    int32_t item;
    const char* reaches;
    const char* keeps;
  };
  const Case cases[] = {
      {.what = "manual brightness", .brightnessProxy = false, .contrastProxy = true,
       .item = vedavavi::kBrightnessValue, .reaches = "BrightnessManual", .keeps = "TextEnhanceBrightness"},
      {.what = "brightness proxy", .brightnessProxy = true, .contrastProxy = false,
       .item = vedavavi::kBrightnessValue, .reaches = "TextEnhanceBrightness", .keeps = "BrightnessManual"},
      {.what = "manual contrast", .brightnessProxy = true, .contrastProxy = false,
       .item = vedavavi::kContrastValue, .reaches = "ContrastManual", .keeps = "TextEnhanceContrast"},
      {.what = "contrast proxy", .brightnessProxy = false, .contrastProxy = true,
       .item = vedavavi::kContrastValue, .reaches = "TextEnhanceContrast", .keeps = "ContrastManual"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Members().m_Panel.m_BrightnessProxy = c.brightnessProxy;
    Members().m_Panel.m_ContrastProxy = c.contrastProxy;
    const int32_t kept = Tag(c.keeps);
    const int32_t wanted = another(c.reaches);
    PanelItemRecord record;
    record.ItemId = c.item;
    record.Flags = 1;
    record.Value = wanted;
    ASSERT_EQ(VedAvaviC::PanelRequestCallback(&Driver(), 0, 6, 0, &record), 0);
    EXPECT_EQ(Tag(c.reaches), wanted);
    EXPECT_EQ(Tag(c.keeps), kept);
  }
  Members().m_Panel.m_BrightnessProxy = false;
  Members().m_Panel.m_ContrastProxy = false;
}

// Where the panel goes when it is shown near the cursor.
TEST(PanelPlacement, TheCursorStaysSixtyFourPixelsClearOfThePanel) {
  const RECT desktop{0, 0, 1000, 1200};
  const RECT panel{100, 500, 400, 700};
  struct Case {
    const char* what;
    POINT cursor;
    bool move;
    RECT placed;
  };
  const Case cases[] = {
      {.what = "10 px below its bottom in the lower half", .cursor = {200, 710}, .move = true,
       .placed = {100, 446, 400, 646}},
      {.what = "just above it in the upper half", .cursor = {200, 460}, .move = true,
       .placed = {100, 524, 400, 724}},
      {.what = "far from it", .cursor = {900, 100}, .move = false, .placed = panel},
      {.what = "64 px right of it", .cursor = {464, 600}, .move = false, .placed = panel},
  };
  for (const Case& c : cases) {
    const PanelPlacement placed = PlacePanelClearOfCursor(panel, c.cursor, desktop);
    EXPECT_EQ(placed.Move, c.move) << c.what;
    EXPECT_EQ(placed.Rect.left, c.placed.left) << c.what;
    EXPECT_EQ(placed.Rect.top, c.placed.top) << c.what;
    EXPECT_EQ(placed.Rect.right, c.placed.right) << c.what;
    EXPECT_EQ(placed.Rect.bottom, c.placed.bottom) << c.what;
  }
}

TEST_F(ScanPanelLibraryTest, TheShownPanelMovesAboveACursorInTheLowerHalfOfTheDesktop) {
  StartWithPanel();
  HWND panel = PanelWindow();
  RECT desktop{};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0));
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(panel, &rect));
  const int height = rect.bottom - rect.top;
  // The panel in the lower half, the cursor 10 pixels below its bottom edge.
  ASSERT_TRUE(MoveWindow(panel, 20, desktop.bottom - height - 40, rect.right - rect.left, height, TRUE_));
  ASSERT_TRUE(GetWindowRect(panel, &rect));
  const POINT cursor{rect.left + 5, rect.bottom + 10};
  ASSERT_GT(cursor.y, (desktop.top + desktop.bottom) / 2);
  ASSERT_TRUE(SetCursorPos(cursor.x, cursor.y));
  Driver().ShowScanPanel(1, true);
  ASSERT_TRUE(GetWindowRect(panel, &rect));
  EXPECT_EQ(rect.bottom, cursor.y - 64);
  EXPECT_EQ(rect.bottom - rect.top, height);
}

TEST_F(ScanPanelLibraryTest, DeviceChangeSevenReconnectsTheScanner) {
  StartWithPanel();
  SetTraceLogMode(kTraceLogReopen);
  m_Bench.Unlist(cmdtest::kDeviceName);
  Driver().RestartDriver();
  ASSERT_FALSE(Driver().CheckScannerConnection("STI - 0000"));
  m_Bench.Relist(cmdtest::kDeviceName);
  EXPECT_EQ(VedAvaviC::PanelRequestCallback(&Driver(), 0, 33, 7, nullptr), 0);
  EXPECT_EQ(TraceLines("DBT_DEVNODES_CHANGED").size(), 1u);
  EXPECT_EQ(TraceLines("RestartDriver success").size(), 1u);
  EXPECT_TRUE(Driver().CheckScannerConnection("STI - 0000"));
  EXPECT_EQ(Driver().TestUnitReady(), 0);
}

TEST_F(ScanPanelLibraryTest, ARequestAfterTheLockIsRefused) {
  const auto meeting = ScriptThePanel("NORMALDIALOG", DialogScript().Click(vedavavi::kPrescan));
  StartWithPanel();
  Driver().Panel()->LockRequests();
  meeting->Open();
  ASSERT_TRUE(meeting->WaitDone());
  EXPECT_EQ(static_cast<int32_t>(Driver().Panel()->GetPanelState(vedavavi::kStateItemLastAnswer)), kPanelErrLocked);
  Driver().Panel()->UnlockRequests();
}

// ---- The pre-scan ----

struct PrescanEvent {
  int32_t event;
  intptr_t word;
  bool resultWord;
};
std::mutex g_EventLock;
std::vector<PrescanEvent> g_Events;

int32_t RecordPrescanEvent(void*, int32_t event, intptr_t word, int32_t* result, intptr_t) {
  std::lock_guard guard(g_EventLock);
  if (event == vedavavi::kPrescanFilterImage) {
    // The driver's image record, its native size first, for the driver to fill.
    auto* image = reinterpret_cast<IMAGEINFO*>(word);
    if (image->dwSize != sizeof(IMAGEINFO)) return kPanelErrBadValue;
    image->lWidth = 80;
    image->lHeight = 120;
    word = 0;
  }
  g_Events.push_back({event, word, result != nullptr});
  return 0;
}

struct PrescanCase {
  const char* name;
  int button;
  int32_t result;
  intptr_t finishWord;
};

class ScanPanelPrescanTest : public ScanPanelLibraryTest, public ::testing::WithParamInterface<PrescanCase> {};

TEST_P(ScanPanelPrescanTest, TheEventsComeOnThePanelsTimerAndTheButtonEndsIt) {
  {
    std::lock_guard guard(g_EventLock);
    g_Events.clear();
  }
  StartWithPanel();
  // Two periods of the view's timer pass in virtual time before the user answers.
  RegisterDialogScript("PRESCANDIALOG",
                       DialogScript().Wait(2 * vedavavi::kPrescanTimerMs + 10).Click(GetParam().button));
  EXPECT_EQ(Driver().Panel()->Prescan(&RecordPrescanEvent, true), GetParam().result);
  std::lock_guard guard(g_EventLock);
  ASSERT_GE(g_Events.size(), 4u);
  EXPECT_EQ(g_Events[0].event, vedavavi::kPrescanReadImage);
  EXPECT_EQ(g_Events[1].event, vedavavi::kPrescanFilterImage);
  for (size_t i = 2; i + 1 < g_Events.size(); ++i) {
    EXPECT_EQ(g_Events[i].event, vedavavi::kPrescanTimer);
    EXPECT_TRUE(g_Events[i].resultWord) << "the timer asks for the driver's keys";
  }
  EXPECT_EQ(g_Events.back().event, vedavavi::kPrescanViewFinish);
  EXPECT_EQ(g_Events.back().word, GetParam().finishWord);
  EXPECT_EQ(Driver().Panel()->GetWindowHandle(2), 0) << "the view is gone";
}

INSTANTIATE_TEST_SUITE_P(PrescanButtons, ScanPanelPrescanTest,
                         ::testing::Values(PrescanCase{"Scan", IDOK, 0, vedavavi::kViewFinishScan},
                                           PrescanCase{"Cancel", IDCANCEL, vedavavi::kErrCancelled, 0},
                                           PrescanCase{"SettingsBack", vedavavi::kPrescanSettingsBack,
                                                       vedavavi::kErrSettingsBack, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// During the panel's pre-scan the contrast proxy writes the scan's own Contrast.
TEST_F(ScanPanelLibraryTest, ContrastExDuringThePrescanWritesContrast) {
  StartWithPanel();
  SDKTagBaseC* const proxy = Driver().FindTagByName("ContrastEx");
  ASSERT_NE(proxy, nullptr);
  const int32_t user = Tag("ContrastManualUser");
  const int32_t wanted = user == 2 ? 3 : 2;
  int32_t during = -1;
  RegisterDialogScript("PRESCANDIALOG", DialogScript()
                                            .Call([&](HWND) {
                                              proxy->SetLong(0, wanted);
                                              during = Tag("Contrast");
                                            })
                                            .Click(IDCANCEL));
  Driver().Panel()->Prescan(&RecordPrescanEvent, true);
  EXPECT_EQ(during, wanted);
}

// ---- The pre-scan's view image ----

// A page as the pre-scan's read leaves it in the front buffer: gray lines of a ramp, read at the
// driver's brightness and contrast.
class PrescanViewTest : public ScanPanelLibraryTest {
 protected:
  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kLines = 16;

  PageImageBufferC& HoldRampPage() {
    DriverMembersC& m = *Driver().Members();
    if (!m.m_pPageFrontImageBuffer) m.m_pPageFrontImageBuffer = std::make_unique<PageImageBufferC>();
    PageImageBufferC& buffer = *m.m_pPageFrontImageBuffer;
    buffer.Clear();
    uint8_t line[kWidth];
    for (int32_t x = 0; x < kWidth; ++x) line[x] = static_cast<uint8_t>(x * 4);
    for (int32_t y = 0; y < kLines; ++y) buffer.Buffer().Write(line, kWidth);
    buffer.Buffer().SetPointer(0, nullptr, 0);
    // The page's parameters as the driver fills them for a read, with the ramp's geometry.
    TIP& page = buffer.PageParameters();
    Driver().FillPageParams(page, false, 0, true, 1, 8);
    OxaDriverC::FreePageParams(page);
    page.ImageWidth = kWidth;
    page.ImageLength = kLines;
    page.TransferWidthSync = kWidth;
    page.BitsPerSample = 8;
    page.SamplesPerPixel = 1;
    page.PlanarConfiguration = 1;
    page.Compression = 1;
    page.PhotometricInterpretation = 1;
    page.Brightness = Tag("BrightnessManual");
    page.Contrast = Tag("ContrastManual");
    buffer.SetHoldsData(true);
    return buffer;
  }

  // The view's record for the current values; the sample in the middle of its first line.
  int32_t Make(IMAGEINFO& record, uint32_t size = sizeof(IMAGEINFO)) {
    record = MakeImageInfoRecord();
    record.dwSize = size;
    return Driver().PrescanMakeImage(&record);
  }
  static int32_t Middle(const IMAGEINFO& record) { return record.lpBuffer ? record.lpBuffer[kWidth / 2] : -1; }
};

TEST_F(PrescanViewTest, ARecordShorterThanTheDriversIsRefusedAndLeftAsItWas) {
  StartWithPanel();
  HoldRampPage();
  for (const uint32_t size : {51u, uint32_t{sizeof(IMAGEINFO)} - 1}) {
    IMAGEINFO record;
    EXPECT_EQ(Make(record, size), kPanelErrBadValue) << size;
    EXPECT_EQ(record.lWidth, 0) << size;
  }
  IMAGEINFO record;
  EXPECT_EQ(Make(record), 0);
  EXPECT_EQ(record.dwSize, sizeof(IMAGEINFO));
  EXPECT_EQ(record.lWidth, kWidth);
  EXPECT_EQ(record.lHeight, kLines);
  const fs::path settings = Driver().Members()->m_PrescanSettingsPath;
  EXPECT_NE(settings, folders::TempDir() / ("~" + SDKGetModuleName() + "_vedavavi.ini"))
      << "the pre-scan's settings are not the panel's kept ones";
  EXPECT_FALSE(fs::exists(settings)) << "no settings file outside a pre-scan";
}

TEST_F(PrescanViewTest, BrightnessMovedMakesTheViewAgainAndMovedBackFindsTheFirst) {
  StartWithPanel();
  HoldRampPage();
  const int32_t before = Tag("BrightnessManual");
  IMAGEINFO first;
  ASSERT_EQ(Make(first), 0);
  EXPECT_EQ(Middle(first), kWidth / 2 * 4) << "the page as it was read";

  Set(Driver(), "BrightnessManual", before + 20);
  IMAGEINFO brighter;
  ASSERT_EQ(Make(brighter), 0);
  EXPECT_NE(brighter.lpBuffer, first.lpBuffer) << "made again";
  EXPECT_EQ(Middle(brighter), Middle(first) + 20);

  Set(Driver(), "BrightnessManual", before);
  IMAGEINFO back;
  ASSERT_EQ(Make(back), 0);
  EXPECT_EQ(back.lpBuffer, first.lpBuffer) << "the first image, kept";
  EXPECT_EQ(Middle(back), Middle(first));
}

// ---- Records ----

TEST_F(ScanPanelLibraryTest, RecordsAreCheckedBeforeTheyAreReadAndNothingIsWrittenIntoABadOne) {
  platform::library::Library library = LoadSharedFilesDll(VedAvaviC::kLibraryName);
  auto* notify = library.Resolve<int32_t(intptr_t, int32_t, intptr_t, intptr_t)>("NotifyPanel");
  auto* info = library.Resolve<int32_t(const ScannerInfoRecord*)>("SetScannerInfoW");
  ASSERT_NE(notify, nullptr);
  ASSERT_NE(info, nullptr);
  const auto at = [](const void* p) { return reinterpret_cast<intptr_t>(p); };

  PanelRangeBlock range;
  range.Minimum = 1;
  range.Maximum = 255;
  PanelItemRecord item;
  item.ItemId = vedavavi::kBrightnessValue;
  item.Flags = 0x11;
  item.Value = 7;
  item.Range = &range;
  EXPECT_EQ(notify(0, 6, 0, at(&item)), 0);

  struct Case {
    const char* what;
    int32_t size;
    int32_t id;
    int32_t rangeSize;
    int32_t choices;
  };
  const Case cases[] = {
      {"a short record", 32, vedavavi::kBrightnessValue, 28, 0},
      {"an item the panel has not", 48, 999, 28, 0},
      {"a range block of another size", 48, vedavavi::kBrightnessValue, 32, 0},
      {"a choice list beyond any the driver has", 48, vedavavi::kScanSide, 28, 100000},
      {"a choice list of a negative count", 48, vedavavi::kScanSide, 28, -1},
  };
  for (const Case& c : cases) {
    PanelItemRecord bad;
    bad.Size = c.size;
    bad.ItemId = c.id;
    bad.Flags = 0x11;
    PanelRangeBlock badRange;
    badRange.Size = c.rangeSize;
    PanelChoiceHeader header;
    header.Count = c.choices;
    bad.Range = c.id == vedavavi::kScanSide ? static_cast<void*>(&header) : static_cast<void*>(&badRange);
    EXPECT_EQ(notify(0, 6, 0, at(&bad)), kPanelErrBadValue) << c.what;
  }
  EXPECT_EQ(notify(0, 6, 0, 0), kPanelErrBadValue) << "no record";

  // The driver's collection: a short record is refused and left as it was.
  PanelItemRecord shortRecord;
  shortRecord.Size = 16;
  EXPECT_EQ(notify(0, 11, 0, at(&shortRecord)), kPanelErrBadValue);
  EXPECT_EQ(shortRecord.ItemId, 0);
  PanelItemRecord next;
  EXPECT_EQ(notify(0, 11, 0, at(&next)), -4407) << "the user changed nothing";
  EXPECT_EQ(notify(0, 99, 0, 0), kPanelErrUnknownRequest);

  ScannerInfoRecord wrong;
  wrong.Size = 100;
  wrong.Driver = &wrong;
  EXPECT_EQ(info(&wrong), 0);
  EXPECT_EQ(info(nullptr), 0);
}

// ---- Settings and log ----

TEST_F(ScanPanelLibraryTest, AValueWrittenThroughTheLibraryReadsBackWithoutIt) {
  {
    PixProfileC settings;
    ASSERT_TRUE(settings.IsLibraryLoaded());
    settings.WriteString("M470", "CustomPageSizeMaxCount", "35");
    EXPECT_EQ(settings.GetInt("M470", "CustomPageSizeMaxCount", 100), 35);
  }
  EXPECT_EQ(platform::GetPrivateProfileIntA("M470", "CustomPageSizeMaxCount", 100, "setscan.ini"), 35u);
}

std::vector<std::string> g_MapLines;
int32_t CollectMapLine(const char* line) {
  g_MapLines.emplace_back(line);
  return 0;
}

TEST_F(ScanPanelLibraryTest, TheLogGrowsInThePrivateTemporaryFolderWithinItsLimit) {
  VedAvaviLogC log("/opt/app/isis-scan");
  ASSERT_TRUE(log.IsLibraryLoaded());
  const fs::path file = platform::folders::TempDir() / "isis-scan.log";
  EXPECT_EQ(log.WriteLog("silent"), 0);
  EXPECT_FALSE(fs::exists(file)) << "nothing before the log is enabled";

  log.Enable(true);
  ASSERT_EQ(log.WriteLog("first line"), 1);
  ASSERT_TRUE(fs::exists(file));
  struct stat st {};
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto before = fs::file_size(file);
  ASSERT_EQ(log.WriteLog("second line"), 1);
  EXPECT_GT(fs::file_size(file), before);

  // A small limit: the log starts anew before it would pass it.
  platform::library::Library library = LoadSharedFilesDll(VedAvaviC::kLibraryName);
  auto* setMax = library.Resolve<int32_t(uint32_t)>("SetLogMaxSize");
  ASSERT_NE(setMax, nullptr);
  EXPECT_EQ(setMax(4096), 0x80000) << "the driver's limit";
  const std::string line(200, 'x');
  for (int i = 0; i < 60; ++i) ASSERT_EQ(log.WriteLog(line.c_str()), 1);
  EXPECT_LE(fs::file_size(file), 4096u);
  EXPECT_TRUE(fs::exists(file.string() + ".old"));

  char text[256] = "";
  EXPECT_GT(log.GetConstantString(-4401, text, sizeof text, 4, 0), 0);
  EXPECT_STREQ(text, "No page was found in the feeder.");
  EXPECT_GT(log.GetConstantString(-4526, text, sizeof text, 4, 0), 0);
  EXPECT_STREQ(text, "User cancelled operation.");

  g_MapLines.clear();
  log.VMMap(&CollectMapLine, 0, 0);
  ASSERT_FALSE(g_MapLines.empty());
  bool library_mapped = false;
  for (const std::string& l : g_MapLines) library_mapped |= l.find("libvedavavi.so") != std::string::npos;
  EXPECT_TRUE(library_mapped) << "the lines are this process's map";
}

TEST_F(ScanPanelLibraryTest, ALinkInPlaceOfTheLogIsNotFollowed) {
  const fs::path file = platform::folders::TempDir() / "isis-scan.log";
  const fs::path target = platform::folders::TempDir() / "elsewhere";
  fs::create_symlink(target, file);
  VedAvaviLogC log("isis-scan");
  log.Enable(true);
  EXPECT_EQ(log.WriteLog("line"), 0);
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
