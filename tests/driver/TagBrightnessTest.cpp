// The brightness and contrast tags: the views over one setting agree, what is offered follows the
// image type and the settings, the panel's brightness items reach the device, and two drivers keep
// their re-entry guards apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/core/DriverMembersC.h"
#include "driver/tags/behaviours/BrightnessBehaviours.h"
#include "framework/caps/SDKCapsTable.h"
#include "platform/time/Clock.h"
#include "tests/driver/PanelTestSupport.h"
#include "tests/driver/TagAccessSupport.h"

namespace {

using tagtest::StartedTags;

class TagBrightness : public StartedTags {
 protected:
  void SetUp() override {
    StartedTags::SetUp();
    StartAsModel();
  }
  int32_t Long(const char* name) { return Tag(name)->GetLong(0); }
  void Set(const char* name, int32_t value) { Tag(name)->SetLong(0, value); }
};

// The brightness and contrast views, one step after another as a dialog and an application use
// them: each step sets a tag and states what every view then reads.
TEST_F(TagBrightness, TheViewsOfOneSettingAgree) {
  struct Read {
    const char* name;
    int32_t value;
  };
  struct Step {
    const char* what;
    const char* tag;
    int32_t value;
    std::vector<Read> reads;
  };
  const Step steps[] = {
      {"automatic brightness from the front view", "BrightnessFront", -3,
       {{"BrightnessAutoFront", 1}, {"BrightnessFront", -3}}},
      // Capability 4002 of the M-470 is 128, its presets -2 and 0 are 160 and 96.
      {"the preset -1 is the model's level 4002", "BrightnessFront", -1,
       {{"BrightnessAutoFront", 0}, {"BrightnessManualFront", 128}, {"BrightnessFront", 128}}},
      {"preset -2", "BrightnessFront", -2, {{"BrightnessManualFront", 160}, {"BrightnessFront", 160}}},
      {"preset 0", "BrightnessFront", 0, {{"BrightnessManualFront", 96}}},
      {"a level", "BrightnessFront", 77, {{"BrightnessManualFront", 77}, {"BrightnessFront", 77}}},
      // Black and white with manual contrast offered: ContrastAuto offers 0 alone, so 0 (automatic)
      // cannot turn it on and the front keeps its manual level.
      {"automatic contrast from the front view", "ContrastFront", 0,
       {{"ContrastAutoFront", 0}, {"ContrastFront", 4}}},
      // The M-470's contrast has the levels 1..7 (capability 4100), the middle one by default.
      {"a contrast level", "ContrastFront", 6, {{"ContrastAutoFront", 0}, {"ContrastManualFront", 6}}},
      // The M-470 has no automatic contrast (capability 4101 is 0): 0 reads the user level.
      {"user contrast 0 without automatic contrast", "ContrastUser", 0,
       {{"ContrastAutoUser", 1}, {"ContrastManualUser", 4}, {"ContrastUser", 4}}},
      {"user contrast level", "ContrastUser", 2, {{"ContrastAutoUser", 0}, {"ContrastManualUser", 2}}},
      {"contrast at the front window copies into the user tag", "ContrastManual", 5,
       {{"ContrastManualUser", 5}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Set(s.tag, s.value);
    for (const Read& r : s.reads) EXPECT_EQ(Long(r.name), r.value) << r.name;
  }
}

TEST_F(TagBrightness, TheBackWindowsLevelIsTheBackSidesWhileTheBackHasItsOwn) {
  Set("BrightnessManual", 100);
  EXPECT_EQ(Long("BrightnessBackEnabled"), 0);
  EXPECT_TRUE(Tag("BrightnessBackEnabled")->IsAvailable());
  // Unavailable, the back level reads the front level.
  EXPECT_FALSE(Tag("BrightnessManualBack")->IsAvailable());
  EXPECT_EQ(Long("BrightnessManualBack"), Long("BrightnessManualFront"));
  Set("BrightnessBackEnabled", 1);
  Set("BrightnessManualBack", 60);
  Window()->SetLong(0, -1);
  EXPECT_EQ(Tag("BrightnessManual")->GetLong(0), 60);
  // A set at window -1 keeps the back copy in step.
  Tag("BrightnessManual")->SetLong(0, 70);
  EXPECT_EQ(StoredAt(Tag("BrightnessManualBack"), 0), 70);
  Window()->SetLong(0, 1);
  EXPECT_EQ(Tag("BrightnessManual")->GetLong(0), 100);
  Window()->SetLong(0, 0);

  // Automatic brightness withdraws the back switch, gamma the manual level.
  Set("BrightnessAuto", 1);
  EXPECT_FALSE(Tag("BrightnessBackEnabled")->IsAvailable());
  EXPECT_FALSE(Tag("BrightnessManual")->IsAvailable());
  EXPECT_STREQ(Tag("Brightness")->GetText(0, 0), "Auto");
  Set("BrightnessAuto", 0);
  EXPECT_STREQ(Tag("Brightness")->GetText(0, 0), "100");
  Set("Gamma", 1);
  EXPECT_FALSE(Tag("BrightnessManual")->IsAvailable());
  EXPECT_FALSE(Tag("BrightnessBackEnabled")->IsAvailable());
}

TEST_F(TagBrightness, WhatIsOfferedFollowsTheImageTypeAndTextEnhancement) {
  // Black and white: automatic brightness 0..1; gray and colour have no automatic brightness.
  EXPECT_TRUE(Tag("BrightnessAuto")->IsAvailable());
  EXPECT_TRUE(Tag("TwainBrightness")->IsAvailable());
  Set("SamplesPerPixel", 3);
  EXPECT_FALSE(Tag("BrightnessAuto")->IsAvailable());
  EXPECT_FALSE(Tag("TwainBrightness")->IsAvailable());
  EXPECT_TRUE(Tag("ContrastManual")->IsAvailable());
  Set("SamplesPerPixel", 1);

  // The text-enhancement levels: brightness in modes 1-4, contrast in 2-4; 3 and 4 alone under gamma.
  struct Case {
    int32_t enhanced, mode, gamma;
    bool brightness, contrast;
  };
  const Case cases[] = {
      {.enhanced = 0, .mode = 1, .gamma = 0, .brightness = false, .contrast = false},
      {.enhanced = 1, .mode = 0, .gamma = 0, .brightness = false, .contrast = false},
      {.enhanced = 1, .mode = 1, .gamma = 0, .brightness = true, .contrast = false},
      {.enhanced = 1, .mode = 2, .gamma = 0, .brightness = true, .contrast = true},
      {.enhanced = 1, .mode = 2, .gamma = 1, .brightness = false, .contrast = false},
      {.enhanced = 1, .mode = 3, .gamma = 1, .brightness = true, .contrast = true},
      {.enhanced = 1, .mode = 4, .gamma = 0, .brightness = true, .contrast = true},
  };
  // A model offering every mode (the M-470 offers 0 and 3); mode 1 is one whose default it is.
  DriverMembersC& m = *m_Driver->Members();
  m.m_TextEnhanceHiSpeed = m.m_TextEnhanceMode4 = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.enhanced) + " mode " + std::to_string(c.mode) + " gamma " +
                 std::to_string(c.gamma));
    m.m_DefaultTextEnhanceMode = c.mode == 1 ? 1 : 0;
    Set("Gamma", c.gamma);
    Set("FilterTextEnhancedEx", c.enhanced);
    Set("FilterTextEnhancedMode", c.mode);
    EXPECT_EQ(Tag("TextEnhanceBrightness")->IsAvailable(), c.brightness);
    EXPECT_EQ(Tag("TextEnhanceContrast")->IsAvailable(), c.contrast);
    if (!c.brightness) {
      EXPECT_EQ(Long("TextEnhanceBrightness"), 128);
    }
  }
  m.m_TextEnhanceHiSpeed = m.m_TextEnhanceMode4 = 0;
  m.m_DefaultTextEnhanceMode = 0;
  // Black-and-white contrast under text enhancement is the model's switch (off for the M-470).
  Set("Gamma", 0);
  Set("FilterTextEnhancedEx", 1);
  EXPECT_FALSE(Tag("ContrastManual")->IsAvailable());
  EXPECT_EQ(Tag("ContrastAuto")->GetChoices()->GetLong(0), 1);
  // Then automatic contrast is the one choice, and the front view's 0 turns it on.
  Set("ContrastFront", 0);
  EXPECT_EQ(Long("ContrastAutoFront"), 1);
  EXPECT_EQ(Long("ContrastFront"), 0);
  EXPECT_STREQ(Tag("ContrastFront")->GetText(0, 0), "Auto");
  Set("FilterTextEnhancedEx", 0);
  EXPECT_TRUE(Tag("ContrastManual")->IsAvailable());
  EXPECT_EQ(Tag("ContrastAuto")->GetChoices()->GetLong(0), 0);
}

TEST(TextEnhanceBrightnessDevice, ModeOneMapsTheLevelOntoFiftyDownToMinusFifty) {
  struct Case {
    int32_t value, mode, device;
  };
  const Case cases[] = {
      {.value = 255, .mode = 1, .device = -50}, {.value = 0, .mode = 1, .device = 50},
      {.value = 128, .mode = 1, .device = 0},   {.value = 255, .mode = 2, .device = 255},
      {.value = 7, .mode = 3, .device = 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextEnhanceLevelBehaviourC::GetDeviceValue(c.value, c.mode), c.device) << c.value << " " << c.mode;
  }
}

TEST_F(TagBrightness, TwainBrightnessFollowsTheManualLevelExceptItsZeroOverLevelOne) {
  SDKTagBaseC* const twain = Tag("TwainBrightness");
  EXPECT_EQ(twain->GetRat(0), SDKRatC(128));
  Set("BrightnessManual", 1);
  twain->SetRat(0, SDKRatC(0));
  // 0 stored, the manual level set to 1 for it: the 0 stays.
  EXPECT_EQ(Long("BrightnessManual"), 1);
  EXPECT_EQ(twain->GetRat(0), SDKRatC(0));
  Set("BrightnessManual", 140);
  EXPECT_EQ(twain->GetRat(0), SDKRatC(140));
  twain->SetRat(0, SDKRatC(201, 2));
  EXPECT_EQ(Long("BrightnessManual"), 100);
}

// A driver whose capability table says the device has automatic contrast (capability 4101).
class AutoContrastDriverC final : public BrskDriverC {
 public:
  AutoContrastDriverC() {
    for (const SDKCapsEntry* e = BrskDriverC::GetCapabilities(); e->id != SDK_CAPS_END; ++e) {
      m_Table.push_back(*e);
      if (e->id == SDK_CAP_AUTO_CONTRAST) m_Table.back().value = 1;
    }
    m_Table.push_back(SDKCapsEnd());
  }
  const SDKCapsEntry* GetCapabilities() const override { return m_Table.data(); }

 private:
  std::vector<SDKCapsEntry> m_Table;
};

TEST_F(TagBrightness, UserContrastZeroReadsZeroWhereTheDeviceHasAutomaticContrast) {
  AutoContrastDriverC driver;
  driver.SetCapsSet(SDK_CAPS_SET_M470);
  driver.DeriveFeatures();
  {
    SDKTagBusyScopeC busy(&driver);
    for (int32_t k = 0; k < driver.GetTagCount(); ++k) driver.GetTagEntry(k).m_Tag->InitValues();
    driver.ResetAllTags();
  }
  SDKTagBaseC* const user = driver.Tags().Find("ContrastUser");
  user->SetLong(0, 0);
  EXPECT_EQ(user->GetLongRaw(0), 0);
  EXPECT_STREQ(user->GetText(0, 0), "Auto");
  // The same on the M-470, without it: the user level.
  Set("ContrastUser", 0);
  EXPECT_EQ(Tag("ContrastUser")->GetLongRaw(0), 4);
}

// Two drivers of one process: a set of BrightnessManual on one that runs while the other's set
// is under way (here from inside the other's panel notice) is not taken for a re-entry.
TEST(TagBrightnessPerDriver, ASetOnOneDriverIsNotDroppedWhileTheOthersSetRuns) {
  m470test::TestSysroot root;
  Dv1HostReset();
  const auto start = [](BrskDriverC& driver) {
    SDKTagBusyScopeC busy(&driver);
    for (int32_t k = 0; k < driver.GetTagCount(); ++k) driver.GetTagEntry(k).m_Tag->InitValues();
    driver.ResetAllTags();
  };
  BrskDriverC first, second;
  start(first);
  start(second);

  class NestingSink final : public TagNoticeSinkC {
   public:
    explicit NestingSink(std::function<void()> onPush) : m_OnPush(std::move(onPush)) {}
    void PushPanelSetting(uint16_t, int32_t) override {
      if (m_OnPush) std::exchange(m_OnPush, nullptr)();
    }

   private:
    std::function<void()> m_OnPush;
  };
  first.Tags().SetNotices(std::make_unique<NestingSink>([&] { second.Tags().Find("BrightnessManual")->SetLong(0, 42); }));
  first.Tags().Find("BrightnessManual")->SetLong(0, 99);
  EXPECT_EQ(first.Tags().Find("BrightnessManual")->GetLong(0), 99);
  EXPECT_EQ(second.Tags().Find("BrightnessManual")->GetLong(0), 42);
  Dv1HostReset();
}

// A driver that, while its own tags ask whether a scan panel is up, asks another driver whether
// the back side may have its own brightness.
class AskingDriverC final : public BrskDriverC {
 public:
  bool HasScanPanel() override {
    if (other) answers.push_back(other->Tags().Find("BrightnessBackEnabled")->IsAvailable());
    return false;
  }
  BrskDriverC* other = nullptr;
  std::vector<bool> answers;
};

// The back switch's answer is each driver's own: asked of one driver while the other's is being
// worked out, it is that driver's answer, not the other's answer so far.
TEST(TagBrightnessPerDriver, TheBackSwitchAnswersForItsOwnDriverWhileAnothersIsWorkedOut) {
  m470test::TestSysroot root;
  Dv1HostReset();
  AskingDriverC first;
  BrskDriverC second;
  for (BrskDriverC* driver : {static_cast<BrskDriverC*>(&first), &second}) {
    SDKTagBusyScopeC busy(driver);
    for (int32_t k = 0; k < driver->GetTagCount(); ++k) driver->GetTagEntry(k).m_Tag->InitValues();
    driver->ResetAllTags();
  }
  // Gamma withdraws the second driver's back switch.
  second.Tags().Find("Gamma")->SetLong(0, 1);
  first.other = &second;
  EXPECT_TRUE(first.Tags().Find("BrightnessBackEnabled")->IsAvailable());
  ASSERT_FALSE(first.answers.empty());
  for (bool answer : first.answers) EXPECT_FALSE(answer);
  first.other = nullptr;
  Dv1HostReset();
}

// The panel's brightness against the simulated M-470: with the panel-brightness switch on and the
// driver's range the device's, BrightnessManual from 100 to 101 sets item 1024 to 102.
using paneltest::PanelTest;

TEST_F(PanelTest, ABrightnessChangeSetsThePanelsBrightnessItem) {
  Start(Driver());
  SDKTagBaseC* const manual = Driver().FindTagByName("BrightnessManual");
  ASSERT_NE(manual, nullptr);
  manual->SetLong(0, 100);
  DriverMembersC& m = Members();
  m.m_PanelShowsBrightness = 1;
  m.m_PanelBrightnessDeviceMin = m.m_PanelBrightnessDriverMin;
  m.m_PanelBrightnessDeviceMax = m.m_PanelBrightnessDriverMax;
  Sim().ClearReceived();
  manual->SetLong(0, 101);
  const auto pages = PanelSends();
  ASSERT_FALSE(pages.empty());
  for (const auto& page : pages) {
    ASSERT_EQ(page.size(), 8u);
    EXPECT_EQ(page[2], 102) << "byte 2: the brightness level";
  }
  // The same level again sends nothing.
  Sim().ClearReceived();
  manual->SetLong(0, 101);
  EXPECT_TRUE(PanelSends().empty());
  // The M-470's own panel shows no brightness: nothing is sent.
  m.m_PanelShowsBrightness = 0;
  manual->SetLong(0, 50);
  EXPECT_TRUE(PanelSends().empty());
  Driver().EndDriver();
}

}  // namespace

class TagBrightnessProxy : public TagBrightness {
 protected:
  platform::VirtualClock m_Clock;
  platform::ScopedClock m_UseClock{m_Clock};
};

// BrightnessEx keeps the source it chose for 200 ms of the process clock: a dialog's reads in that
// time agree even when a setting changes the mode; a write chooses afresh.
TEST_F(TagBrightnessProxy, BrightnessExKeepsItsSourceFor200MsAndAWriteChoosesAfresh) {
  SDKTagBaseC* const proxy = Tag("BrightnessEx");
  Set("BrightnessManualFront", 100);
  EXPECT_EQ(proxy->GetLong(0), 100);
  // Text enhancement with a mode that uses its own brightness; the manual level stays offered.
  Set("FilterTextEnhancedMode", 3);
  Set("FilterTextEnhancedEx", 1);
  ASSERT_TRUE(Tag("TextEnhanceBrightness")->IsAvailable());
  ASSERT_TRUE(Tag("BrightnessManualFront")->IsAvailable());
  Set("TextEnhanceBrightness", 50);
  m_Clock.Advance(100);
  EXPECT_EQ(proxy->GetLong(0), 100) << "the source chosen 100 ms ago";
  m_Clock.Advance(100);
  EXPECT_EQ(proxy->GetLong(0), 50) << "200 ms on, the source is chosen again";
  // Back to the manual level: the kept source takes no value any more, so the next read chooses.
  Set("FilterTextEnhancedEx", 0);
  EXPECT_EQ(proxy->GetLong(0), 100);
  // Text enhancement again: within 200 ms reads keep the manual level, a write goes to the level
  // in use now.
  Set("FilterTextEnhancedEx", 1);
  EXPECT_EQ(proxy->GetLong(0), 100);
  proxy->SetLong(0, 70);
  EXPECT_EQ(Long("TextEnhanceBrightness"), 70);
  EXPECT_EQ(Long("BrightnessManualFront"), 100);
  EXPECT_EQ(proxy->GetLong(0), 70);
}

TEST_F(TagBrightnessProxy, TheProxiesReadAndWriteTheirSourceAndShowAutoWhileItIsUnavailable) {
  Set("BrightnessManualFront", 90);
  EXPECT_STREQ(Tag("BrightnessEx")->GetText(0, 0), "90");
  Set("ContrastManualUser", 5);
  EXPECT_EQ(Long("ContrastEx"), 5);
  Set("ContrastEx", 3);
  EXPECT_EQ(Long("ContrastManualUser"), 3);
  Set("Gamma", 1);
  m_Clock.Advance(200);
  EXPECT_STREQ(Tag("BrightnessEx")->GetText(0, 0), "Auto");
}

// The dialogs' text-enhancement list: "None" first, then the modes; a mode switches text
// enhancement on, "None" off.
TEST_F(TagBrightness, TheDialogsTextEnhancementListStartsWithNone) {
  SDKTagBaseC* const list = Tag("FilterTextEnhancedModeDlg");
  const SDKChoicePtrC choices = list->GetChoices();
  ASSERT_TRUE(choices);
  std::vector<int32_t> values;
  std::vector<std::string> texts;
  for (int32_t k = 0; k < choices->GetCount(); ++k) {
    values.push_back(choices->GetLong(k));
    texts.emplace_back(list->GetChoiceText(k, 0));
  }
  EXPECT_EQ(values, (std::vector<int32_t>{-1, 0, 3}));
  EXPECT_EQ(texts, (std::vector<std::string>{"None", "Text Enhanced", "Advanced Text Enhancement II"}));
  EXPECT_EQ(Long("FilterTextEnhancedModeDlg"), -1);
  Set("FilterTextEnhancedModeDlg", 3);
  EXPECT_EQ(Long("FilterTextEnhancedEx"), 1);
  EXPECT_EQ(Long("FilterTextEnhancedMode"), 3);
  EXPECT_EQ(Long("FilterTextEnhancedModeDlg"), 3);
  Set("FilterTextEnhancedModeDlg", -1);
  EXPECT_EQ(Long("FilterTextEnhancedEx"), 0);
  EXPECT_EQ(Long("FilterTextEnhancedModeDlg"), -1);
}

// The text-enhancement switch: a change clears the chosen preference, and every set tells the scan
// panel of brightness and contrast, whose sources follow it.
TEST_F(TagBrightness, TheTextEnhancementSwitchTellsThePreferenceAndThePanel) {
  struct Step {
    int32_t value;
    bool notice;
  };
  for (const Step& s : {Step{1, true}, Step{1, false}, Step{0, true}}) {
    SCOPED_TRACE(s.value);
    const int notices = m_Record.notices;
    m_Record.pushes.clear();
    Set("FilterTextEnhancedEx", s.value);
    EXPECT_EQ(Long("FilterTextEnhancedEx"), s.value);
    EXPECT_EQ(m_Record.notices > notices, s.notice);
    EXPECT_NE(std::find(m_Record.pushes.begin(), m_Record.pushes.end(), 1282), m_Record.pushes.end());
    EXPECT_NE(std::find(m_Record.pushes.begin(), m_Record.pushes.end(), 1281), m_Record.pushes.end());
  }
}

class TagBrightnessUnstarted : public StartedTags {};

// Before the start has found the device's automatic brightness the switch is not offered and is
// BrightnessAuto seen under another name.
TEST_F(TagBrightnessUnstarted, TheSwitchIsAutomaticBrightnessUntilTheDeviceIsFound) {
  SDKTagBaseC* const sw = Tag("FilterTextEnhancedEx");
  EXPECT_FALSE(sw->IsAvailable());
  EXPECT_EQ(sw->GetLongRaw(0), Tag("BrightnessAuto")->GetLong(0));
  EXPECT_EQ(sw->GetLong(0), 0);
}
