// The scan panel as the driver makes, labels, fills and destroys it, through the recording panel
// library; the settings the panel sends back; the controls' labels with their accelerators.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "driver/panel/PanelLabels.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/values/SDKRatC.h"
#include "platform/time/Clock.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Window.h"
#include "tests/driver/PanelTestSupport.h"

namespace {

using namespace paneltest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// One row of the label table. Size is the capacity handed to BuildAltLabel and may be smaller than
// the buffer behind it, so a row can check where a label is cut.
struct AltLabelCase {
  const char* Text;
  const char* Format;
  size_t Size;
  const char* Expected;
};

TEST(PanelLabels, TheAcceleratorBecomesTheFormatBehindTheWord) {
  // Only %s is replaced, so "%n%d" comes through as plain text. A doubled "&&" marks no
  // accelerator, and an "&" in the format comes out doubled so that it marks none either. With
  // Size 8 the label keeps seven characters and the terminator, "&Bright". With Size 2 the
  // two-byte first letter does not fit beside the terminator, and the result is empty instead of
  // half a letter.
  const AltLabelCase cases[] = {
      {.Text = "&Brightness :", .Format = "(Alt+%s)", .Size = 64, .Expected = "&Brightness (Alt+B)"},
      {.Text = "Ba&tch Separation", .Format = "(Alt+%s)", .Size = 64, .Expected = "Ba&tch Separation (Alt+T)"},
      {.Text = "Prescan(&N)", .Format = "(Alt+%s)", .Size = 64, .Expected = "Prescan (Alt+&N)"},
      {.Text = "Prescan (&n) :", .Format = "(Alt+%s)", .Size = 64, .Expected = "Prescan (Alt+&N)"},
      {.Text = "Prescan", .Format = "(Alt+%s)", .Size = 64, .Expected = "Prescan"},
      {.Text = "Save && go", .Format = "(Alt+%s)", .Size = 64, .Expected = "Save && go"},
      {.Text = "Last&", .Format = "(Alt+%s)", .Size = 64, .Expected = "Last&"},
      {.Text = "&Brightness :", .Format = "(%n%d %s)", .Size = 64, .Expected = "&Brightness (%n%d B)"},
      {.Text = "&Brightness :", .Format = "(Alt+%s)", .Size = 8, .Expected = "&Bright"},
      {.Text = "\xC3\xA9t&\xC3\xA9", .Format = "(Alt+%s)", .Size = 64,
       .Expected = "\xC3\xA9t&\xC3\xA9 (Alt+\xC3\xA9)"},
      {.Text = "\xC3\xA9t\xC3\xA9", .Format = "", .Size = 2, .Expected = ""},
      {.Text = "&Save :", .Format = "(Alt+%s) & more", .Size = 64, .Expected = "&Save (Alt+S) && more"},
  };
  for (const AltLabelCase& c : cases) {
    char out[64];
    // The filler makes a missing terminator show: the comparison would run on into the x
    // characters, where a zeroed buffer would hide it.
    std::memset(out, 'x', sizeof out);
    BuildAltLabel(c.Text, c.Format, out, c.Size);
    EXPECT_STREQ(out, c.Expected) << c.Text << " / " << c.Format << " in " << c.Size;
  }
}

// Fixture for a started driver whose panel calls are recorded as text lines. The tests act on the
// driver and then compare those lines, so they clear the record just before the step they check.
class ScanPanelTest : public PanelLibraryTest {
 protected:
  // The start runs the panel step (with the panel options off, no window); the tests' panels get window 55.
  void SetUp() override {
    Start(Driver());
    // Copied before ClearCalls wipes the record, because one test still needs to see what the
    // start itself sent.
    m_StartCalls = Calls();
    Script<void(intptr_t)>("ScriptSetWindowOnCreate")(55);
    ClearCalls();
  }
  // Runs before the members are destroyed. The recording library is a member of the derived
  // fixture and goes before PanelTest's destructor resets the driver, so the driver has to be
  // ended here, while the library is still there.
  void TearDown() override { Driver().EndDriver(); }

  std::vector<std::string> CallsStartingWith(const std::string& start) {
    std::vector<std::string> found;
    for (const std::string& c : Calls()) {
      // Searching backwards from position 0 can match only at the start of the line, so this is a
      // prefix test. A match keeps its place in the order of the calls.
      if (c.rfind(start, 0) == 0) found.push_back(c);
    }
    return found;
  }
  std::vector<std::string> m_StartCalls;
  SDKTagBaseC& Tag(const char* name) {
    SDKTagBaseC* tag = Driver().FindTagByName(name);
    EXPECT_NE(tag, nullptr) << name;
    return *tag;
  }
};

platform::ui::INT_PTR NoDialogProc(platform::ui::HWND, platform::UINT, platform::WPARAM, platform::LPARAM) {
  return platform::FALSE_;
}

// A window with the panel's text controls, as a panel library makes it.
platform::ui::HWND MakeTextWindow() {
  using namespace platform::ui;
  DialogTemplate t;
  t.style = WS_POPUP;
  t.rect = RECT{0, 0, 120, 40};
  // The driver writes its captions and status by control id, so each id needs a child control of
  // its own for TextOf to read back.
  for (int id : {kPanelSeparationCaption, kPanelStopCaption, kPanelStartCaption, kPanelStatusLine}) {
    DialogItem item;
    item.atom = kAtomStatic;
    item.id = id;
    item.rect = RECT{0, 0, 100, 8};
    item.style = WS_CHILD;
    t.items.push_back(item);
  }
  return CreateDialogIndirectParamA(nullptr, t, nullptr, &NoDialogProc, 0);
}

std::string TextOf(platform::ui::HWND window, int id) {
  // Starts empty, so a lookup that writes nothing gives an empty string and a readable mismatch in
  // the test.
  char text[128] = "";
  platform::ui::GetDlgItemTextA(window, id, text, sizeof text);
  return text;
}

TEST_F(ScanPanelTest, ThePanelIsMadeFromItsDescriptionOnceWithCaptionsAndStatus) {
  platform::ui::HWND window = MakeTextWindow();
  ASSERT_NE(window, nullptr);
  const std::string handle = std::to_string(reinterpret_cast<intptr_t>(window));
  // Replaces the window 55 from SetUp, which has no controls behind it, with a real one whose
  // captions can be read back.
  Script<void(intptr_t)>("ScriptSetWindowOnCreate")(reinterpret_cast<intptr_t>(window));
  Members().m_Panel.m_PanelOptions.store(0x1);
  EXPECT_THAT(m_StartCalls, Contains(::testing::StartsWith("SetScannerInfoW"))) << "the start's panel step";
  ASSERT_TRUE(Driver().CreateScanPanel(3));
  // SetUp cleared the start's calls, so the one counted here comes from CreateScanPanel.
  EXPECT_THAT(CallsStartingWith("SetScannerInfoW"), ::testing::SizeIs(1))
      << "the device's identity goes with the panel it makes, so the panel serves it";
  EXPECT_THAT(Calls(), Contains("CreatePanelExA " + SDKGetModuleName() + ".DLG 1"));
  EXPECT_EQ(Driver().Panel()->GetWindowHandle(1), reinterpret_cast<intptr_t>(window));
  EXPECT_EQ(TextOf(window, kPanelStartCaption), "Start~button");
  EXPECT_EQ(TextOf(window, kPanelStopCaption), "Stop~button");
  EXPECT_EQ(TextOf(window, kPanelStatusLine), "Waiting for user operation...");
  EXPECT_THAT(Calls(), Contains("SetPanelState " + handle + " 3"));
  EXPECT_THAT(CallsStartingWith("SendItem"), Not(IsEmpty())) << "the settings go with it";
  EXPECT_FALSE(Driver().CreateScanPanel(3)) << "one panel at a time";
  // State 3, given at creation, showed the waiting text. State 2 has to replace it in the same
  // status line of the existing panel.
  Driver().SetPanelState(2, 0);
  EXPECT_EQ(TextOf(window, kPanelStatusLine), "Scanning...");
  platform::ui::DestroyWindow(window);
}

TEST_F(ScanPanelTest, APanelDestroyedWhileShownComesBackShown) {
  ASSERT_TRUE(Driver().CreateScanPanel(0));
  Driver().ShowScanPanel(1, false);
  ClearCalls();
  ASSERT_TRUE(Driver().DestroyScanPanel());
  // ElementsAre fixes both the order and the whole list: the notification goes out while the panel
  // still exists, and nothing follows its destruction.
  EXPECT_THAT(Calls(), ElementsAre("NotifyPanel 0 24 0 0", "DestroyPanel 77"));
  EXPECT_EQ(Driver().Panel()->GetWindowHandle(1), 0);
  // Forgets the earlier calls, so the ShowPanel found below can only come from the second
  // creation; the test does not ask for it again.
  ClearCalls();
  ASSERT_TRUE(Driver().CreateScanPanel(0));
  EXPECT_THAT(Calls(), Contains("ShowPanel 55 8"));
}

TEST_F(ScanPanelTest, TheDestroyedPanelKeepsTheClocksTickOnlyWhenItWasShown) {
  // Reads the field anew at each use, since every destruction below rewrites it.
  const auto destroyedTick = [this] { return Driver().Members()->m_Panel.m_DestroyedVisibleTick.load(); };
  ASSERT_TRUE(Driver().CreateScanPanel(0));
  Driver().ShowScanPanel(1, false);
  m_Clock.Advance(12'345);
  const uint32_t shownAt = platform::GetClock().TickCount();
  ASSERT_TRUE(Driver().DestroyScanPanel());
  // Zero is the mark of a panel destroyed hidden, so a shown one must store something else even
  // when the clock reads 0. Leaving the lowest bit out of the comparison allows for that: a tick
  // of 0 kept as 1 would still match.
  EXPECT_EQ(destroyedTick() & ~1u, shownAt & ~1u);
  EXPECT_NE(destroyedTick(), 0u);

  ASSERT_TRUE(Driver().CreateScanPanel(0));
  // The panel was destroyed shown and so comes back shown; it has to be hidden explicitly before
  // the second destruction can leave a zero.
  Driver().ShowScanPanel(0, false);
  ASSERT_TRUE(Driver().DestroyScanPanel());
  EXPECT_EQ(destroyedTick(), 0u) << "a hidden panel leaves no tick";
  ClearCalls();
  ASSERT_TRUE(Driver().CreateScanPanel(0));
  EXPECT_THAT(CallsStartingWith("ShowPanel"), IsEmpty()) << "a panel destroyed hidden comes back hidden";
}

TEST_F(ScanPanelTest, APushOfOneTagSendsOnlyItsItems) {
  ASSERT_TRUE(Driver().CreateScanPanel(0));
  ClearCalls();
  Driver().SendSettingsToPanel(1282, 23);
  std::vector<std::string> ids;
  // "SendItem " is nine characters long, so the four from index 9 are the item id: "SendItem 1004
  // ..." gives "1004".
  for (const std::string& c : CallsStartingWith("SendItem")) ids.push_back(c.substr(9, 4));
  EXPECT_THAT(ids, ElementsAre("1004", "1005", "1009", "1010"));
  ClearCalls();
  // Zero in place of a tag number asks for every item, where 1282 above picked four.
  Driver().SendSettingsToPanel(0, 23);
  EXPECT_GE(CallsStartingWith("SendItem").size(), 8u);
  EXPECT_THAT(CallsStartingWith("SendItem 1008"), ElementsAre(::testing::HasSubstr("range")));
  Members().m_Panel.m_PanelOptions.store(0x4);
  ClearCalls();
  Driver().SendSettingsToPanel(0, 23);
  EXPECT_THAT(CallsStartingWith("SendItem"), IsEmpty()) << "a panel that keeps its own settings";
}

// The brightness items a push sends show the tags the member block's flags name: the manual
// levels, BrightnessEx (here text enhancement's brightness, set apart from the manual level) with
// the brightness-proxy flag, or the front side's levels in front/back mode.
TEST_F(ScanPanelTest, TheBrightnessItemsShowTheTagsTheFlagsName) {
  ASSERT_TRUE(Driver().CreateScanPanel(0));
  // Both filter tags are set before TextEnhanceBrightness is used; the assertion below stops the
  // test if it is still unavailable, since its level could then prove nothing.
  Tag("FilterTextEnhancedMode").SetLong(0, 3);
  Tag("FilterTextEnhancedEx").SetLong(0, 1);
  ASSERT_TRUE(Tag("TextEnhanceBrightness").IsAvailable());
  Tag("TextEnhanceBrightness").SetLong(0, 50);
  Tag("BrightnessManual").SetLong(0, 100);
  // If the two levels were equal, the manual and the proxy case would expect the same text and a
  // wrong choice of source would pass.
  ASSERT_NE(Tag("TextEnhanceBrightness").GetLong(0), Tag("BrightnessManual").GetLong(0));
  // BrightnessEx keeps the source it chose for 200 ms.
  m_Clock.Advance(1000);
  struct Case {
    const char* what;
    bool proxy;
    bool frontBack;
    const char* value;  // item 1004's tag
    const char* automatic;  // items 1009 and 1010's tag
  };
  const Case cases[] = {
      {.what = "manual", .proxy = false, .frontBack = false, .value = "BrightnessManual",
       .automatic = "BrightnessAuto"},
      {.what = "proxy", .proxy = true, .frontBack = false, .value = "TextEnhanceBrightness",
       .automatic = "BrightnessAuto"},
      {.what = "front/back", .proxy = false, .frontBack = true, .value = "BrightnessManualFront",
       .automatic = "BrightnessAutoFront"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Members().m_Panel.m_BrightnessProxy = c.proxy;
    Members().m_Panel.m_FrontBackBrightness = c.frontBack;
    ClearCalls();
    Driver().SendSettingsToPanel(1282, 23);
    // "SendItem <item> <value> <enabled> ...": the value shown is the tag's.
    const auto shows = [](const char* item, int32_t value) {
      // The closing space ends the number, so an expected 5 does not match a line that shows 50.
      return ::testing::Contains(::testing::StartsWith("SendItem " + std::string(item) + " " +
                                                       std::to_string(value) + " "));
    };
    EXPECT_THAT(CallsStartingWith("SendItem 1004 "), shows("1004", Tag(c.value).GetLong(0)));
    EXPECT_THAT(CallsStartingWith("SendItem 1010 "), shows("1010", Tag(c.automatic).GetLong(0) == 1 ? 1 : 0));
  }
  Members().m_Panel.m_BrightnessProxy = false;
  Members().m_Panel.m_FrontBackBrightness = false;
}

// A push from the scan thread reads the tags through its caches: after each change it sends what
// a push from another thread, which reads every rule afresh, sends, and the change shows.
TEST_F(ScanPanelTest, APushFromTheScanThreadSendsEachChangeAsAFreshReadDoes) {
  ASSERT_TRUE(Driver().CreateScanPanel(0));
  struct Change {
    const char* tag;
    int32_t value;
  };
  // Each row has to alter what the panel shows compared with the row before, or the last check in
  // the loop fails. That is why BrightnessManual goes to 100, then 50, and returns to 100 only at
  // the end.
  const Change changes[] = {
      {.tag = "BrightnessManual", .value = 100}, {.tag = "BrightnessManual", .value = 50},
      {.tag = "BrightnessAuto", .value = 1},     {.tag = "BrightnessAuto", .value = 0},
      {.tag = "SamplesPerPixel", .value = 3},    {.tag = "ContrastManual", .value = 3},
      {.tag = "SamplesPerPixel", .value = 1},    {.tag = "BrightnessManual", .value = 100},
  };
  const auto push = [this](bool scanThread) {
    // A default thread id equals no running thread, so the same push then counts as coming from
    // outside the scan thread. The id is cleared again before returning, so the tag changes
    // between pushes are not made as the scan thread.
    Driver().SetScanThreadId(scanThread ? std::this_thread::get_id() : std::thread::id{});
    ClearCalls();
    Driver().SendSettingsToPanel(0, 4);
    Driver().SetScanThreadId({});
    return CallsStartingWith("SendItem");
  };
  std::vector<std::string> last = push(true);
  ASSERT_FALSE(last.empty());
  for (const Change& c : changes) {
    SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.value));
    Tag(c.tag).SetLong(0, c.value);
    ASSERT_EQ(Tag(c.tag).GetLong(0), c.value);
    // The cached push goes first, so it cannot profit from anything the fresh one might renew.
    const std::vector<std::string> cached = push(true);
    EXPECT_EQ(cached, push(false));
    EXPECT_NE(cached, last) << "the change shows on the panel";
    last = cached;
  }
}

TEST_F(ScanPanelTest, ThePanelsChangesReachTheTags) {
  ASSERT_TRUE(Driver().CreateScanPanel(0));
  PanelItemRecord item;
  item.ItemId = 1010;
  item.Value = 1;
  ASSERT_EQ(Request(6, 0, &item), 0);
  EXPECT_EQ(Tag("BrightnessAuto").GetLong(0), 1);
  // Value is still 1 from the request before: choosing item 1009 turns the automatic mode off, as
  // choosing 1010 turned it on.
  item.ItemId = 1009;
  ASSERT_EQ(Request(6, 0, &item), 0);
  EXPECT_EQ(Tag("BrightnessAuto").GetLong(0), 0);
  item.ItemId = 1008;
  item.Value = 300;
  ASSERT_EQ(Request(6, 0, &item), 0);
  EXPECT_EQ(static_cast<long>(Tag("XResolution").GetRat(0)), 300);
  EXPECT_TRUE(Members().m_Panel.m_PanelChanged.load());
  item.ItemId = 999;
  EXPECT_EQ(Request(6, 0, &item), kPanelErrBadValue);
  item.ItemId = 1007;
  item.Value = 100000;
  EXPECT_EQ(Request(6, 0, &item), kPanelErrBadValue) << "no such page size";
  // A record that states its own size as 8 is refused with the same code as a bad value.
  PanelItemRecord shortRecord;
  shortRecord.Size = 8;
  EXPECT_EQ(Request(6, 0, &shortRecord), kPanelErrBadValue);
}

// An application with two scanners open: each driver has its own panel object, and a change one
// panel is still applying neither drops nor holds up the other's changes and pushes.
TEST_F(ScanPanelTest, AChangeOnePanelIsApplyingLeavesTheOtherDriversPanelFree) {
  constexpr char kSecondDevice[] = "M-470\\0001";
  m_Bench.Add(kSecondDevice);
  BrskDriverC second;
  second.StiDevice().Initialize(0);
  second.StiDevice().SelectDevice("STI - 0001");
  Start(second);
  ASSERT_NE(second.Panel(), nullptr);
  ASSERT_NE(second.Panel(), Driver().Panel());
  SDKTagBaseC& firstAuto = Tag("BrightnessAuto");
  SDKTagBaseC* secondAuto = second.FindTagByName("BrightnessAuto");
  ASSERT_NE(secondAuto, nullptr);
  firstAuto.SetLong(0, 0);
  secondAuto->SetLong(0, 0);
  // Both flags start cleared, so a set flag later in the test comes from the changes made here.
  Members().m_Panel.m_PanelChanged = false;
  second.Members()->m_Panel.m_PanelChanged = false;

  // The first driver's change holds while the driver shows its result on the panel.
  Script<void()>("ScriptHoldNextSend")();
  PanelItemRecord automatic;
  automatic.ItemId = 1010;
  automatic.Value = 1;
  int32_t firstResult = -1;
  // The callback blocks inside the held send, so it needs its own thread. It is called directly
  // because the driver it belongs to is its first argument.
  std::thread applying(
      [&] { firstResult = VedAvaviC::PanelRequestCallback(&Driver(), 0, 6, 0, &automatic); });
  // Waits until the first change is really inside the send; without this the checks below could
  // run before it has begun.
  Script<void()>("ScriptAwaitHeldSend")();
  EXPECT_EQ(firstAuto.GetLong(0), 1) << "applied, not yet returned";

  PanelItemRecord secondAutomatic;
  secondAutomatic.ItemId = 1010;
  secondAutomatic.Value = 1;
  EXPECT_EQ(VedAvaviC::PanelRequestCallback(&second, 0, 6, 0, &secondAutomatic), 0);
  EXPECT_EQ(secondAuto->GetLong(0), 1) << "the second panel's change is not dropped";
  EXPECT_TRUE(second.Members()->m_Panel.m_PanelChanged.load());
  // The flag is set only once the send has finished, so it is still false here and true after the
  // join.
  EXPECT_FALSE(Members().m_Panel.m_PanelChanged.load()) << "the first change still runs";
  PanelItemRecord manual;
  manual.ItemId = 1009;
  manual.Value = 1;
  EXPECT_EQ(VedAvaviC::PanelRequestCallback(&second, 0, 6, 0, &manual), 0);
  EXPECT_EQ(secondAuto->GetLong(0), 0) << "nor the one after it";
  // Nor a push of the second driver's settings to its panel.
  ClearCalls();
  second.SendSettingsToPanel(0, 4);
  EXPECT_THAT(CallsStartingWith("SendItem 1009 1 "), Not(IsEmpty()));

  // The release has to come before the join, which would otherwise wait forever for the held
  // thread. Only after the join is firstResult read.
  Script<void()>("ScriptReleaseSend")();
  applying.join();
  EXPECT_EQ(firstResult, 0);
  EXPECT_EQ(firstAuto.GetLong(0), 1);
  EXPECT_TRUE(Members().m_Panel.m_PanelChanged.load());
  EXPECT_EQ(secondAuto->GetLong(0), 0) << "each change stays with its own driver";
  // Each guard was let go: both drivers take the next change.
  EXPECT_EQ(VedAvaviC::PanelRequestCallback(&Driver(), 0, 6, 0, &manual), 0);
  EXPECT_EQ(firstAuto.GetLong(0), 0);
  EXPECT_EQ(VedAvaviC::PanelRequestCallback(&second, 0, 6, 0, &automatic), 0);
  EXPECT_EQ(secondAuto->GetLong(0), 1);
  // TearDown ends only the fixture's driver, so this one is ended by hand before it leaves scope.
  second.EndDriver();
}

TEST_F(ScanPanelTest, TheLabelRequestAnswersTheControlsLabel) {
  char label[kPanelLabelChars] = {};
  ASSERT_TRUE(Driver().CreateScanPanel(0));
  ASSERT_EQ(Request(22, 1004, label), 0);
  EXPECT_STREQ(label, "&Brightness (Alt+B)");
  ASSERT_EQ(Request(22, 1015, label), 0);
  // The letter under the accelerator is a small n in the word and is shown as a capital in the
  // brackets.
  EXPECT_STREQ(label, "Presca&n (Alt+N)");
  EXPECT_EQ(Request(22, 1003, label), kPanelErrNoLabel);
  EXPECT_EQ(Request(22, 1004, nullptr), kPanelErrBadValue);
}

}  // namespace
