// The page automation tags: the blank-skip threshold in its three scales, deskew as one bit field,
// the border mode over automatic size, the pre-scan switch under PrescanMode, and the texts of
// their choices. Blank skip, automatic size, deskew and page type are refused by DivOrod while
// their page work is not built; these views are the driver's own and are driven here through the
// tags themselves.
#include <gtest/gtest.h>

#include <string>

#include "driver/tags/behaviours/AutomationBehaviours.h"
#include "tests/driver/TagAccessSupport.h"

namespace {

using tagtest::StartedTags;

class TagAutomation : public StartedTags {
 protected:
  void SetUp() override {
    StartedTags::SetUp();
    StartAsModel();
  }
  int32_t Long(const char* name) { return Tag(name)->GetLong(0); }
  void Set(const char* name, int32_t value) { Tag(name)->SetLong(0, value); }
  // A choice's text as a dialog reads it (the dialog lists the choices of unavailable tags too).
  std::string ChoiceText(const char* name, int32_t value) {
    SDKTagBusyScopeC busy(m_Driver.get());
    const SDKChoicePtrC choices = Tag(name)->GetChoices();
    for (int32_t k = 0; k < choices->GetCount(); ++k) {
      if (choices->GetLong(k) == value) return Tag(name)->GetChoiceText(k, 0);
    }
    return "(no such choice)";
  }
};

TEST(BlankSkipScales, TheNewScaleIsPerMilleUpToFiftyAndThreePerMilleAStepAbove) {
  struct Case {
    int32_t n;
    SDKRatC ratio;
  };
  const Case cases[] = {{0, SDKRatC(0, 1000)},  {10, SDKRatC(1, 100)},  {50, SDKRatC(1, 20)},
                        {51, SDKRatC(53, 1000)}, {60, SDKRatC(2, 25)}, {100, SDKRatC(1, 5)}};
  for (const Case& c : cases) {
    EXPECT_EQ(automation::NewScaleToRatio(c.n), c.ratio) << c.n;
    EXPECT_EQ(automation::RatioToNewScale(c.ratio), c.n) << c.n;
  }
  // Per mille between the steps of the new scale fall to the step below.
  EXPECT_EQ(automation::RatioToNewScale(SDKRatC(82, 1000)), 60);
}

TEST_F(TagAutomation, TheThresholdReadsTheSameInItsThreeScales) {
  Set("TagBlankSkip", 1);
  m_Record = {};
  Set("BlankSkipSliceNew", 60);
  EXPECT_EQ(Tag("BlankSkipSlice")->GetRat(0), SDKRatC(2, 25));
  EXPECT_EQ(Long("BlankSkipSliceNew"), 60);
  EXPECT_EQ(Long("BlankSkipSliceCompatible"), 80);
  // One notice from each of the two tags that changed, and no set came back to its own tag.
  EXPECT_EQ(m_Record.notices, 2);

  Set("BlankSkipSliceNew", 10);
  Tag("BlankSkipSlice")->SetRat(0, SDKRatC(2, 25));
  EXPECT_EQ(Long("BlankSkipSliceNew"), 60);

  // The per-mille view sets the ratio and shows it as a percentage with one decimal.
  Set("BlankSkipSliceCompatible", 15);
  EXPECT_EQ(Tag("BlankSkipSlice")->GetRat(0), SDKRatC(3, 200));
  EXPECT_EQ(Long("BlankSkipSliceNew"), 15);
  EXPECT_EQ(ChoiceText("BlankSkipSliceEx", 15), " 1.5 %");
  EXPECT_EQ(ChoiceText("BlankSkipSliceCompatible", 200), "20.0 %");
  Dv1SetLanguage(1031);
  EXPECT_EQ(ChoiceText("BlankSkipSliceEx", 15), " 1,5 %");
  Dv1SetLanguage(1033);

  // Without blank skip the new scale is not offered and reads 0; the ratio keeps its value.
  Set("TagBlankSkip", 0);
  EXPECT_FALSE(Tag("BlankSkipSliceNew")->IsAvailable());
  EXPECT_EQ(Long("BlankSkipSliceNew"), 0);
  EXPECT_EQ(Tag("BlankSkipSliceNew")->GetLongRaw(0), 15);
  EXPECT_EQ(Long("BlankSkipSliceEx"), 15);
}

TEST_F(TagAutomation, DeskewExIsAutoDeskewAndOxaDeskewAsBits) {
  // The M-470 deskews by image only.
  EXPECT_FALSE(Tag("AutoDeskew")->IsAvailable());
  Set("DeskewEx", 2);
  EXPECT_EQ(Long("OxaDeskew"), 1);
  EXPECT_EQ(Long("DeskewEx"), 2);
  Set("DeskewEx", 0);
  EXPECT_EQ(Long("OxaDeskew"), 0);

  // A device that deskews by roller too.
  m_Driver->Members()->m_AutoDeskewSupported = 1;
  const SDKChoicePtrC choices = Tag("DeskewEx")->GetChoices();
  ASSERT_EQ(choices->GetCount(), 4);
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(choices->GetLong(k), k);
  Set("DeskewEx", 3);
  EXPECT_EQ(Long("AutoDeskew"), 1);
  EXPECT_EQ(Long("OxaDeskew"), 1);
  EXPECT_EQ(Long("DeskewEx"), 3);
  Set("DeskewEx", 2);
  EXPECT_EQ(Long("AutoDeskew"), 0);
  EXPECT_EQ(Long("OxaDeskew"), 1);
  EXPECT_EQ(Long("DeskewEx"), 2);
  m_Driver->Members()->m_AutoDeskewSupported = 0;

  // Text enhancement in its second mode (on a model that reads it) withdraws image deskew and crop
  // detection.
  m_Driver->Members()->m_TextEnhanceHiSpeed = 1;
  Set("FilterTextEnhancedEx", 1);
  Set("FilterTextEnhancedMode", 2);
  EXPECT_FALSE(Tag("OxaDeskew")->IsAvailable());
  EXPECT_FALSE(Tag("CropDetect")->IsAvailable());
  EXPECT_EQ(Tag("CropDetect")->GetDisabledLong(), 2);
}

TEST_F(TagAutomation, BorderModeIsAutomaticSizeWithItsBorderMethod) {
  SDKTagBaseC* const border = Tag("BorderMode");
  // BorderModeMethod is never offered to an application, and BorderMode with it.
  EXPECT_FALSE(Tag("BorderModeMethod")->IsAvailable());
  EXPECT_FALSE(border->IsAvailable());
  EXPECT_EQ(Long("BorderMode"), 0);
  {
    SDKTagBusyScopeC busy(m_Driver.get());
    border->SetLong(0, 2);
    EXPECT_EQ(Long("TagAutoSize"), 1);
    EXPECT_EQ(Tag("BorderModeMethod")->GetLongRaw(0), 2);
    EXPECT_EQ(border->GetLong(0), 2);
    border->SetLong(0, 0);
    EXPECT_EQ(Long("TagAutoSize"), 0);
    EXPECT_EQ(border->GetLong(0), 0);
  }
  EXPECT_EQ(ChoiceText("BorderMode", 0), "Standard Page Size");
  EXPECT_EQ(ChoiceText("BorderMode", 2), "Auto-detection");
  EXPECT_EQ(ChoiceText("BorderMode", 3), "Auto-detect with Margin");
  // Under the automatic-size lock the border has the framing method alone.
  m_Driver->Members()->m_AutoSizeLock = 1;
  EXPECT_EQ(ChoiceText("BorderMode", 1), "Framing");
  EXPECT_EQ(ChoiceText("BorderMode", 2), "unknown");
  EXPECT_FALSE(Tag("TagAutoSize")->IsAvailable());
  m_Driver->Members()->m_AutoSizeLock = 0;

  // The method view: 0 no automatic size, else the method (the M-470 measures the image width).
  Set("TagAutoSizeMedthodEx", 1);
  EXPECT_EQ(Long("TagAutoSize"), 1);
  EXPECT_EQ(Long("TagAutoSizeMedthodEx"), 1);
  Set("TagAutoSizeMedthodEx", 0);
  EXPECT_EQ(Long("TagAutoSize"), 0);
  EXPECT_EQ(Long("TagAutoSizeMedthodEx"), 0);
}

// A driver with its scan panel up, beside which the pre-scan switch is offered.
class PanelShownDriverC final : public BrskDriverC {
 public:
  bool HasScanPanel() override { return true; }
};

TEST_F(TagAutomation, PrescanModeForcesThePreScanSwitch) {
  PanelShownDriverC driver;
  driver.SetCapsSet(SDK_CAPS_SET_M470);
  driver.DeriveFeatures();
  {
    SDKTagBusyScopeC busy(&driver);
    for (int32_t k = 0; k < driver.GetTagCount(); ++k) driver.GetTagEntry(k).m_Tag->InitValues();
    driver.ResetAllTags();
  }
  SDKTagBaseC* const prescan = driver.Tags().Find("TagPreScan");
  SDKTagBaseC* const mode = driver.Tags().Find("PrescanMode");
  EXPECT_TRUE(prescan->IsAvailable());
  struct Case {
    int32_t mode;
    int32_t set;
    int32_t reads;
  };
  const Case cases[] = {
      {.mode = 3, .set = 0, .reads = 1},
      {.mode = 0, .set = 1, .reads = 0},
      {.mode = 2, .set = 1, .reads = 1},
      {.mode = 1, .set = 0, .reads = 0},
      {.mode = 1, .set = 1, .reads = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    mode->SetLong(0, c.mode);
    prescan->SetLong(0, c.set);
    EXPECT_EQ(prescan->GetLong(0), c.reads);
  }
  // PrescanMode 3 reads on whatever was remembered, 0 reads off.
  mode->SetLong(0, 3);
  EXPECT_EQ(prescan->GetLong(0), 1);
  // Page-type detection withdraws it.
  driver.Tags().Find("SamplesPerPixel")->SetLong(0, 3);
  driver.Tags().Find("DetectPageType")->SetLong(0, 1);
  ASSERT_EQ(driver.Tags().Find("DetectPageType")->GetLong(0), 1);
  EXPECT_FALSE(prescan->IsAvailable());

  // Without a scan panel (the M-470 driver here) the switch is not offered and reads 0.
  EXPECT_FALSE(Tag("TagPreScan")->IsAvailable());
  EXPECT_EQ(Long("TagPreScan"), 0);
}

TEST_F(TagAutomation, PageTypeDetectionIsOfferedForColourWindowsAndItsLevelsShowTheirNumbers) {
  EXPECT_FALSE(Tag("DetectPageType")->IsAvailable());
  Set("SamplesPerPixel", 3);
  EXPECT_TRUE(Tag("DetectPageType")->IsAvailable());
  Set("DetectPageType", 1);
  EXPECT_TRUE(Tag("DetectPageTypeAmount")->IsAvailable());
  EXPECT_EQ(ChoiceText("DetectPageTypeAmount", 7), "7");
  EXPECT_EQ(ChoiceText("DetectPageTypeThreshold", 1), "1");
  // The page-type lock withdraws it.
  m_Driver->Members()->m_PageTypeLock = 1;
  EXPECT_FALSE(Tag("DetectPageType")->IsAvailable());
  m_Driver->Members()->m_PageTypeLock = 0;
}

}  // namespace
