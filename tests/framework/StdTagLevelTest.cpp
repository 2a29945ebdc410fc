// Orientation arithmetic, brightness and contrast with their automatic values and presets, and
// the preview settings.
#include "framework/stdtags/StdOrientationTags.h"
#include "tests/framework/StdTagTestDriver.h"

namespace stdtest {
namespace {

using Ints = std::vector<int32_t>;

TEST_F(StdTagTest, OrientationViews) {
  struct Case {
    const char* set;  // which view is set
    int32_t value;
    int32_t page, feed, scan, data, total;
  };
  // In each row page equals data, and total is 4 × (data − 1) + feed: total 8 is 4 × 1 + 4. The
  // rows that set page or feed start from total 1, so page 2 keeps feed at 1 and has to move the
  // scan orientation to 2.
  const Case cases[] = {
      {"total", 6, 2, 2, 1, 2, 6},
      {"total", 1, 1, 1, 1, 1, 1},
      {"total", 8, 2, 4, 3, 2, 8},
      {"page", 2, 2, 1, 2, 2, 5},
      {"feed", 3, 1, 3, 3, 1, 3},  // with DataOrientation 1: ScanOrientation 3
  };
  Tags().m_PageSize.SetAscii("A5 (Rotated) - 210 x 148 mm");  // fits turned: every orientation
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " " + std::to_string(c.value));
    // Puts the views back to upright first, because setting the page or the feed alone keeps the
    // other one as the last case left it.
    Tags().m_TotalOrientation.SetLong(0, 1);
    if (std::string(c.set) == "total") Tags().m_TotalOrientation.SetLongRaw(0, c.value);
    if (std::string(c.set) == "page") Tags().m_PageOrientation.SetLongRaw(0, c.value);
    if (std::string(c.set) == "feed") Tags().m_FeedOrientation.SetLongRaw(0, c.value);
    EXPECT_EQ(Tags().m_ScanOrientation.GetLongRaw(0), c.scan);
    EXPECT_EQ(Tags().m_DataOrientation.GetLongRaw(0), c.data);
    EXPECT_EQ(Tags().m_PageOrientation.GetLongRaw(0), c.page);
    EXPECT_EQ(Tags().m_FeedOrientation.GetLongRaw(0), c.feed);
    EXPECT_EQ(Tags().m_TotalOrientation.GetLongRaw(0), c.total);
  }
  EXPECT_STREQ(Tags().m_DataOrientation.GetChoiceText(1, 0), "Landscape");
  EXPECT_STREQ(Tags().m_FeedOrientation.GetChoiceText(0, 0), "Top edge first");
  // The orientations a page that does not fit turned can take.
  Tags().m_PageSize.SetAscii("Letter - 8.5 x 11 in");
  Tags().m_TotalOrientation.SetLong(0, 1);
  // Without the turned fit only the straight and the upside-down feed remain, while the page may
  // still be portrait or landscape.
  EXPECT_EQ(Longs(Tags().m_FeedOrientation), (Ints{1, 3}));
  EXPECT_EQ(Longs(Tags().m_PageOrientation), (Ints{1, 2}));
  // Saving the view saves what it shows.
  Tags().m_TotalOrientation.SaveValue();
  Tags().m_TotalOrientation.SetLong(0, 6);
  Tags().m_TotalOrientation.RestoreValue();
  EXPECT_EQ(Tags().m_TotalOrientation.GetLong(0), 1);
}

TEST_F(StdTagTest, BrightnessWithItsAutomaticValueAndPresets) {
  SDKChoicePtrC choices = Tags().m_Brightness.GetChoices();
  // The choices run below zero because the combined tag lists automatic and the presets together
  // with the plain values.
  EXPECT_EQ(choices->GetLong(SDK_CHOICE_FIRST), -3);
  EXPECT_EQ(choices->GetLong(SDK_CHOICE_LAST), 255);
  EXPECT_EQ(choices->GetLongDefault(0), -3);
  EXPECT_EQ(Tags().m_Brightness.GetLong(0), -3);
  EXPECT_STREQ(Tags().m_Brightness.GetText(0, 0), "Auto");
  EXPECT_STREQ(Tags().m_Brightness.GetChoiceText(0, 0), "Auto");
  EXPECT_FALSE(Tags().m_BrightnessManual.IsAvailable());
  // While automatic is on, the manual tag is unavailable and answers this fixed value instead of a
  // stored one.
  EXPECT_EQ(Tags().m_BrightnessManual.GetLong(0), 128);  // its disabled value, preset -1

  // A preset is stored as the brightness it stands for and reads back as that number: -2 becomes
  // 160. 0 is a preset as well and becomes 96, while 42 is a plain value and stays. Each of them
  // also switches automatic off.
  const std::pair<int32_t, int32_t> presets[] = {{-2, 160}, {-1, 128}, {0, 96}, {42, 42}};
  for (const auto& [set, stored] : presets) {
    Tags().m_Brightness.SetLong(0, set);
    EXPECT_EQ(Tags().m_BrightnessAuto.GetLong(0), 0) << set;
    EXPECT_EQ(Tags().m_BrightnessManual.GetLong(0), stored) << set;
    EXPECT_EQ(Tags().m_Brightness.GetLong(0), stored) << set;
  }
  // The text may be the word for automatic, which leads back to -3, or a number, which switches
  // automatic off again.
  Tags().m_Brightness.SetTextWithAuto(0, "Auto");
  EXPECT_EQ(Tags().m_Brightness.GetLong(0), -3);
  Tags().m_Brightness.SetTextWithAuto(0, "77");
  EXPECT_EQ(Tags().m_Brightness.GetLong(0), 77);

  // An application that excludes automatic brightness takes the automatic tag away.
  EXPECT_TRUE(Tags().m_BrightnessAuto.IsAvailable());
  // The exclusion is made on the combined tag but has to reach the automatic one: its disabled
  // value drops to 0, so it reads as off, and returns to 1 once the exclusion is cleared.
  Tags().m_Brightness.AddExcludedChoice(-3);
  EXPECT_FALSE(Tags().m_BrightnessAuto.IsAvailable());
  EXPECT_EQ(Tags().m_BrightnessAuto.GetDisabledValue(), 0);
  Tags().m_Brightness.ClearExcludedChoices();
  EXPECT_EQ(Tags().m_BrightnessAuto.GetDisabledValue(), 1);
}

TEST_F(StdTagTest, ContrastWithoutAutomaticContrast) {
  // Off is the only choice of the automatic tag here, so the combined list has no entry for
  // automatic and starts at the lowest manual value, 1.
  EXPECT_EQ(Longs(Tags().m_ContrastAuto), (Ints{0}));
  SDKChoicePtrC choices = Tags().m_Contrast.GetChoices();
  EXPECT_EQ(choices->GetLong(SDK_CHOICE_FIRST), 1);
  EXPECT_EQ(choices->GetLong(SDK_CHOICE_LAST), 7);
  EXPECT_EQ(choices->GetLongDefault(0), 4);
  EXPECT_EQ(Tags().m_ContrastManual.GetChoices()->GetLongDefault(0), 4);
  EXPECT_EQ(Tags().m_Contrast.GetLong(0), 4);
  Tags().m_Contrast.SetLong(0, 6);
  EXPECT_EQ(Tags().m_Contrast.GetLong(0), 6);
  EXPECT_STREQ(Tags().m_Contrast.GetChoiceText(0, 0), "1");
  // Asking for automatic contrast of a device without it leaves the manual value.
  Tags().m_Contrast.SetTextWithAuto(0, "auto");
  EXPECT_EQ(Tags().m_Contrast.GetLong(0), 6);
}

TEST_F(StdTagTest, PreviewSettingsFollowTheSpeed) {
  EXPECT_EQ(Tags().m_PreviewSpeed.GetLong(0), 1);
  EXPECT_EQ(Tags().m_PreviewResolution.GetValidRat(0, false), SDKRatC(150));
  EXPECT_STREQ(Tags().m_PreviewSpeed.GetChoiceText(1, 0), "Fast");
  Tags().m_PreviewSpeed.SetLong(0, 0);
  // The resolution depends on the speed: 150 at the default speed 1, and 0 once the speed is 0.
  EXPECT_EQ(Tags().m_PreviewResolution.GetRat(0), SDKRatC(0));
  EXPECT_STREQ(Tags().m_PreviewSpeed.GetChoiceText(0, 0), "Normal");
}

}  // namespace
}  // namespace stdtest
