// The shared rules of the catalogue rows as the tags show them: change notices and panel pushes,
// panel availability, availability chains with their disabled values, views of other tags,
// choice texts, and reads fitted into the choices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/tags/CatalogueTagC.h"
#include "tests/driver/TagAccessSupport.h"

namespace {

using tagtest::StartedTags;

class TagRules : public StartedTags {
 protected:
  // A model that separates batches by the panel and by patch code, with automatic feeding chosen:
  // TagBatchPartition is then offered with all its values.
  void OfferBatchPartition() {
    m_Driver->Members()->m_PanelSeparationSupported = 1;
    m_Driver->Members()->m_PatchSeparationSupported = 1;
    Tag("ManualFeedEx")->SetLong(0, 3);
    ASSERT_TRUE(Tag("TagBatchPartition")->IsAvailable());
    m_Record = {};
  }
  bool PanelAvailable(const char* name) { return dynamic_cast<CatalogueTagI*>(Tag(name))->IsPanelAvailable(); }
  std::vector<int32_t> Choices(const char* name) {
    const SDKChoicePtrC set = Tag(name)->GetChoices();
    std::vector<int32_t> values;
    for (int32_t k = 0; k < set->GetCount(); ++k) values.push_back(set->GetLong(k));
    return values;
  }
};

TEST_F(TagRules, AChangedValueSendsOneNoticeAndItsPanelPushAnUnchangedOneNothing) {
  struct Case {
    const char* tag;
    int32_t same;
    int32_t other;
    std::vector<uint16_t> pushes;  // on a change
  };
  const Case cases[] = {
      {.tag = "TagBlankSkip", .same = 0, .other = 1, .pushes = {2122}},
      {.tag = "ReverseScanType", .same = 0, .other = 1, .pushes = {2122}},
      {.tag = "TagBlankSkipMode", .same = 1, .other = 0, .pushes = {}},
      {.tag = "Units", .same = 1, .other = 2, .pushes = {}},
      {.tag = "TextEnhanceContrast", .same = 128, .other = 100, .pushes = {1281}},
      {.tag = "TextEnhanceBrightness", .same = 128, .other = 100, .pushes = {1282}},
  };
  m_Driver->Members()->m_ReverseScanSupported = 1;
  m_Driver->Members()->m_BlankSkipFirstMethod = 1;
  // The text-enhancement levels are offered in the enhancement modes that use them (text
  // enhancement itself once the start has found the device's automatic brightness).
  ChooseModelCaps();
  Tag("FilterTextEnhancedEx")->SetLong(0, 1);
  Tag("FilterTextEnhancedMode")->SetLong(0, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    m_Record = {};
    Tag(c.tag)->SetLong(0, Tag(c.tag)->GetLong(0));
    EXPECT_EQ(m_Record.notices, 0);
    EXPECT_TRUE(m_Record.pushes.empty());
    m_Record = {};
    Tag(c.tag)->SetLong(0, c.other);
    // Broadcast rows run the setter for the current window and then for each window: only the
    // runs that change their window's value notify.
    EXPECT_GE(m_Record.notices, 1);
    for (uint16_t push : m_Record.pushes) EXPECT_EQ(std::vector<uint16_t>{push}, c.pushes);
    EXPECT_EQ(m_Record.pushes.size(), c.pushes.empty() ? 0u : static_cast<size_t>(m_Record.notices));
  }
}

TEST_F(TagRules, PrescanModePushesEvenAnUnchangedValueAndTransparencyNoticesFirst) {
  Tag("PrescanMode")->SetLong(0, Tag("PrescanMode")->GetLong(0));
  EXPECT_EQ(m_Record.pushes, std::vector<uint16_t>{1807});
  EXPECT_EQ(m_Record.notices, 0);
  m_Record = {};
  // TransparencyType is offered behind the TWAIN bridge.
  m_Driver->EnterTwainMode();
  Tag("TransparencyType")->SetLong(0, 0);
  EXPECT_EQ(m_Record.notices, 0);
  Tag("TransparencyType")->SetLong(0, 1);
  EXPECT_EQ(m_Record.notices, 1);
  EXPECT_EQ(Tag("TransparencyType")->GetLong(0), 1);
}

TEST_F(TagRules, ARestoreThatChangesTheValueNotices) {
  OfferBatchPartition();
  SDKTagBaseC* const tag = Tag("TagBatchPartition");
  tag->SaveValue();
  tag->SetLong(0, 1);
  m_Record = {};
  tag->RestoreValue();
  EXPECT_EQ(tag->GetLong(0), 0);
  EXPECT_EQ(m_Record.notices, 1);
  tag->SaveValue();
  m_Record = {};
  tag->RestoreValue();
  EXPECT_EQ(m_Record.notices, 0);
}

TEST_F(TagRules, PanelStateFourDisablesRulePButNotRuleP2) {
  m_Record.panelState = 4;
  EXPECT_FALSE(PanelAvailable("ScanOrientation"));
  EXPECT_TRUE(Tag("ScanOrientation")->IsAvailable());
  EXPECT_TRUE(PanelAvailable("SamplesPerPixel"));
  EXPECT_TRUE(PanelAvailable("TagBlankSkip"));
  EXPECT_FALSE(PanelAvailable("TagAutoSize"));
  m_Record.panelState = 0x12;  // low four bits 2
  EXPECT_FALSE(PanelAvailable("SamplesPerPixel"));
  m_Record.panelState = -1;  // no panel
  EXPECT_TRUE(PanelAvailable("ScanOrientation"));
}

TEST_F(TagRules, UnavailableTagsReadTheirDisabledValueOfferItAloneAndIgnoreWrites) {
  struct Case {
    const char* tag;
    int32_t disabled;
  };
  const Case cases[] = {
      {"Marginmm", 0},           {"EdgeEmphasisIntensity", 3}, {"TagAutoSizeMedthod", 1},
      {"ScannerPanelCounter", 0}, {"TwainMultistream", 0},      {"ReverseScanType", 0},
      {"GammaModeRedBack", -1},  {"GammaFactorLong", 10},      {"ScanMixture", 1},
      {"TransparentAndGroundColorRemoveManual", 4},             {"DetectDoubleFeedPosition", 0},
  };
  Tag("EdgeEmphasis")->SetLong(0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_FALSE(Tag(c.tag)->IsAvailable());
    EXPECT_EQ(Tag(c.tag)->GetLong(0), c.disabled);
    EXPECT_EQ(Choices(c.tag), std::vector<int32_t>{c.disabled});
  }
  // While availability is ignored (saving, restoring, defaulting) the whole set is offered.
  SDKTagBusyScopeC busy(m_Driver.get());
  EXPECT_EQ(Choices("TagAutoSizeMedthod"), (std::vector<int32_t>{1, 2}));
}

TEST_F(TagRules, AvailabilityFollowsTheTagsItNames) {
  // The M-470 offers no margin: Margin stays off, and with it Marginmm and its view.
  Tag("Margin")->SetLong(0, 1);
  EXPECT_EQ(Tag("Margin")->GetLong(0), 0);
  for (const char* name : {"Margin", "Marginmm", "MarginLengthEx"}) EXPECT_FALSE(Tag(name)->IsAvailable()) << name;
  Tag("Gamma")->SetLong(0, 1);
  EXPECT_TRUE(Tag("GammaFactor")->IsAvailable());
  EXPECT_FALSE(Tag("GammaOpenDialogEnabled")->IsAvailable());
  Tag("GammaMode")->SetLong(0, 0);
  EXPECT_FALSE(Tag("GammaFactor")->IsAvailable());
  EXPECT_FALSE(Tag("GammaFactorLong")->IsAvailable());
  EXPECT_TRUE(Tag("GammaOpenDialogEnabled")->IsAvailable());
  // The scan wait is offered with automatic feeding only.
  EXPECT_FALSE(Tag("TagScanWait")->IsAvailable());
  Tag("ManualFeedEx")->SetLong(0, 3);
  EXPECT_TRUE(Tag("TagScanWait")->IsAvailable());
  EXPECT_STREQ(Tag("TagScanWait")->GetChoiceText(5, 0), "5 sec");
  // The zones of the ultrasonic sensor follow the position bits.
  m_Driver->Members()->m_DoubleFeedUltrasonicSupported = 1;
  Tag("DetectDoubleFeedUltrasonic")->SetLong(0, 1);
  Tag("DetectDoubleFeedPosition")->SetLong(0, 5);
  EXPECT_TRUE(Tag("DetectDoubleFeedIndifferentStartPositionY_Left")->IsAvailable());
  EXPECT_FALSE(Tag("DetectDoubleFeedIndifferentStartPositionY_Center")->IsAvailable());
  EXPECT_EQ(Choices("DetectDoubleFeedIndifferentEndPositionY_Right"), std::vector<int32_t>{0});
}

TEST_F(TagRules, ViewsReadAndWriteTheTagTheyShow) {
  // The margin's view writes nothing on the M-470, which offers no margin.
  Tag("MarginLengthEx")->SetLong(0, -3);
  EXPECT_EQ(Tag("Margin")->GetLong(0), 0);
  EXPECT_EQ(Tag("Marginmm")->GetLong(0), 0);
  EXPECT_EQ(Tag("MarginLengthEx")->GetLong(0), 0);

  OfferBatchPartition();
  Tag("AutoNewFile")->SetLong(0, 2);
  EXPECT_EQ(Tag("TagBatchPartition")->GetLong(0), 2);
  Tag("TagBatchPartition")->SetLong(0, 1);
  EXPECT_EQ(Tag("AutoNewFile")->GetLong(0), 1);

  Tag("DeskewCompatible")->SetLong(0, 1);
  EXPECT_EQ(Tag("OxaDeskew")->GetLong(0), 1);

  // Page-type detection tells colour pages from others: it is offered while the windows scan colour.
  ChooseModelCaps();
  Tag("SamplesPerPixel")->SetLong(0, 3);
  Tag("DetectPageType")->SetLong(0, 1);
  Tag("DispDetectPageTypeAmount")->SetLong(0, 1);
  EXPECT_EQ(Tag("DetectPageTypeAmount")->GetLong(0), 7);
  Tag("DetectPageTypeAmount")->SetLong(0, 3);
  EXPECT_EQ(Tag("DispDetectPageTypeAmount")->GetLong(0), 5);

  Tag("Gamma")->SetLong(0, 1);
  Tag("GammaFactorLong")->SetLong(0, 15);
  EXPECT_EQ(Tag("GammaFactor")->GetRat(0), SDKRatC(3, 2));
  EXPECT_EQ(Tag("GammaFactorLong")->GetLong(0), 15);

  // A blank-skip slice of 3/20 reads as 150 thousandths while the thousandths view is hidden.
  Tag("ScanType")->SetLong(0, 4);
  Tag("BlankSkipSlice")->SetRat(0, SDKRatC(3, 20));
  EXPECT_FALSE(Tag("BlankSkipSliceEx")->IsAvailable());
  EXPECT_EQ(Tag("BlankSkipSliceEx")->GetLong(0), 150);
}

TEST_F(TagRules, ReadsAreFittedIntoTheChoices) {
  struct Case {
    const char* tag;
    int32_t set;
    int32_t reads;
  };
  const Case cases[] = {
      {"Units", 3, 1},      {"StartButtonColor", 3, 1}, {"CropDetect", 1, 0}, {"RecognizedAngle", 9, 1},
      {"MaxTime", 10, 1500}, {"JobSepDetected", 7, 0},   {"Bufsize", 1, 8192}, {"TagScannedPageCount", -5, 0},
      {"GammaGrayLength", 3, 256}, {"TwainJpegQuality", -3, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    Tag(c.tag)->SetLong(0, c.set);
    EXPECT_EQ(Tag(c.tag)->GetLong(0), c.reads);
  }
}

TEST_F(TagRules, ChoiceTextsByValue) {
  struct Case {
    const char* tag;
    int32_t value;
    const char* text;
  };
  const Case cases[] = {
      {"PrescanMode", 1, "Auto"},  {"DocumentPlace", 2, "Feeder"},    {"BackgroundColor", 0, "White"},
      {"DeskewEx", 0, "Disable"},  {"Gamma", 1, "Custom"},            {"TagBatchPartition", 2, "Panel"},
      {"FilterTextEnhancedMode", 3, "Advanced Text Enhancement II"},  {"ColorEffectTitle", 0, "Drop-out color"},
  };
  OfferBatchPartition();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    Tag(c.tag)->SetLong(0, c.value);
    const SDKChoicePtrC set = Tag(c.tag)->GetChoices();
    int32_t index = -1;
    for (int32_t k = 0; k < set->GetCount(); ++k) {
      if (set->GetLong(k) == c.value) index = k;
    }
    ASSERT_GE(index, 0);
    EXPECT_STREQ(Tag(c.tag)->GetChoiceText(index, 0), c.text);
  }
}

TEST_F(TagRules, FrontBackWritesTheMemberBlocksFlags) {
  Tag("FrontBack")->SetLong(0, 1);
  EXPECT_EQ(m_Driver->Members()->m_FrontSideFlag, 1);
  EXPECT_EQ(m_Driver->Members()->m_NotReversedFlag, 1);
  Tag("FrontBack")->SetLong(0, 0);
  EXPECT_EQ(m_Driver->Members()->m_FrontSideFlag, 0);
}

TEST_F(TagRules, WindowCountsReadTwoWhilePageTypeDetectionIsOn) {
  EXPECT_EQ(Tag("WindowCountFront")->GetLong(0), 1);
  ChooseModelCaps();
  Tag("SamplesPerPixel")->SetLong(0, 3);
  Tag("DetectPageType")->SetLong(0, 1);
  EXPECT_EQ(Tag("WindowCountFront")->GetLong(0), 2);
  EXPECT_EQ(Tag("WindowCountBack")->GetLong(0), 2);
  EXPECT_EQ(Choices("Window"), (std::vector<int32_t>{-2, -1, 0, 1, 2}));
}

TEST_F(TagRules, WindowIndexedTagsIsBuiltOnceAndThenKeepsItsList) {
  m_Driver->BuildWindowIndexedTags();
  SDKTagBaseC* const list = Tag("WindowIndexedTags");
  const int32_t count = m_Driver->CollectWindowTags(nullptr, true);
  ASSERT_GT(count, 0);
  EXPECT_EQ(list->GetValueCount(), count);
  list->SetLong(0, 4444);
  list->SetValueCount(1);
  EXPECT_EQ(list->GetValueCount(), count);
  EXPECT_NE(list->GetLongRaw(0), 4444);
}

}  // namespace

namespace {

TEST(TagRulesPerDriver, AListDefaultTakenFromTheMemberBlockIsEachDriversOwn) {
  Dv1HostReset();
  m470test::TestSysroot root;
  BrskDriverC first;
  BrskDriverC second;
  second.Members()->m_DuplexOrientationDefault = 2;
  // Values are not built yet: the choices are asked as the start asks them, availability aside.
  SDKTagBusyScopeC firstBusy(&first);
  SDKTagBusyScopeC secondBusy(&second);
  const SDKChoicePtrC a = first.Tags().Find("DuplexOrientation")->GetChoices();
  const SDKChoicePtrC b = second.Tags().Find("DuplexOrientation")->GetChoices();
  EXPECT_EQ(a->GetLongDefault(0), 1);
  EXPECT_EQ(b->GetLongDefault(0), 2);
  // Read once: a later change of the member block does not move the default.
  first.Members()->m_DuplexOrientationDefault = 2;
  EXPECT_EQ(first.Tags().Find("DuplexOrientation")->GetChoices()->GetLongDefault(0), 1);
  Dv1HostReset();
}

}  // namespace
