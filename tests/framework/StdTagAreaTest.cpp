// Windows, resolutions, the scan area in inches and its pixel views, and page sizes.
#include "framework/dialogs/SDKModuleName.h"
#include "framework/settings/Setscan.h"
#include "framework/stdtags/StdAreaTags.h"
#include "framework/values/PackRational16.h"
#include "tests/framework/StdTagTestDriver.h"

namespace stdtest {
namespace {

using Ints = std::vector<int32_t>;

// The upper end of what a tag offers. SDK_CHOICE_LAST is passed in place of an index and selects
// the last choice, which for a range is its maximum.
int32_t Maximum(const SDKTagBaseC& tag) { return tag.GetChoices()->GetLong(SDK_CHOICE_LAST); }

TEST_F(StdTagTest, PixelViewsOfTheInchAreaAtEachResolution) {
  struct Case {
    int32_t dpi;
    const char* page;
    int32_t width, length;
  };
  const Case cases[] = {
      {150, "Letter - 8.5 x 11 in", 1275, 1650},
      {200, "Letter - 8.5 x 11 in", 1700, 2200},
      {300, "Letter - 8.5 x 11 in", 2550, 3300},
      {400, "Letter - 8.5 x 11 in", 3400, 4400},
      {600, "Letter - 8.5 x 11 in", 5100, 6600},
      {200, "A5 - 148 x 210 mm", 1165, 1653},
      {300, "A4 - 210 x 297 mm", 2480, 3507},
      // The widest page at the highest resolution: the device's 5104 pixels.
      {600, "Scanner's Maximum", 5104, 8400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi, " + c.page);
    Tags().m_PageSize.SetAscii(c.page);
    Tags().m_XResolution.SetRat(0, SDKRatC(c.dpi));
    EXPECT_EQ(Tags().m_YResolution.GetRat(0), SDKRatC(c.dpi));  // Y follows X
    EXPECT_EQ(Tags().m_XPosition.GetLong(0), 0);
    EXPECT_EQ(Tags().m_YPosition.GetLong(0), 0);
    EXPECT_EQ(Tags().m_ImageWidth.GetLong(0), c.width);
    EXPECT_EQ(Tags().m_ImageLength.GetLong(0), c.length);
    // With the position at 0 the area is the whole page, so the current value, the maximum and the
    // default of the width all agree.
    EXPECT_EQ(Maximum(Tags().m_ImageWidth), c.width);
    EXPECT_EQ(Tags().m_ImageWidth.GetChoices()->GetLongDefault(0), c.width);
    EXPECT_EQ(Tags().m_ImageWidth.GetChoices()->GetLong(SDK_CHOICE_FIRST), 64);
    EXPECT_EQ(Tags().m_ImageLength.GetScanLong(0), c.length);
  }
}

TEST_F(StdTagTest, TheAreaMovesInInchesAndShowsInPixels) {
  // The pixel numbers that follow assume this resolution, so the test stops here if the driver
  // starts with another.
  ASSERT_EQ(Tags().m_XResolution.GetRat(0), SDKRatC(200));
  // A position in pixels is kept in inches.
  Tags().m_XPosition.SetLong(0, 200);
  EXPECT_EQ(Tags().m_XPositionInch.GetRat(0), SDKRatC(1));
  EXPECT_EQ(Tags().m_XPosition.GetLong(0), 200);
  // The width is what still fits beside it.
  EXPECT_EQ(Tags().m_ImageWidth.GetLong(0), 1500);
  // 1700 pixels of Letter width less the 200 to the left of the area.
  EXPECT_EQ(Maximum(Tags().m_ImageWidth), 1500);
  Tags().m_ImageWidth.SetLong(0, 1000);
  EXPECT_EQ(Tags().m_ImageWidthInch.GetRat(0), SDKRatC(5));
  EXPECT_EQ(Tags().m_ImageWidth.GetLong(0), 1000);
  // The same inches at another resolution: UseOldAffects (on) puts the area back first.
  Tags().m_XResolution.SetRat(0, SDKRatC(300));
  EXPECT_EQ(Tags().m_XPosition.GetLong(0), 0);
  EXPECT_EQ(Tags().m_ImageWidth.GetLong(0), 2550);
  // With the option off, the inches survive a change of resolution: 4 in at 150 dpi are 600
  // pixels. Had the area been put back, the full 8.5 in would read 1275.
  Tags().m_UseOldAffects.SetLong(0, 0);
  Tags().m_ImageWidthInch.SetRat(0, SDKRatC(4));
  Tags().m_XResolution.SetRat(0, SDKRatC(150));
  EXPECT_EQ(Tags().m_ImageWidth.GetLong(0), 600);
  // A new page size puts the area back.
  Tags().m_PageSize.SetAscii("A6 - 105 x 148 mm");
  // 105 mm as an exact fraction of an inch, 105 / 25.4, so the comparison needs no tolerance.
  EXPECT_EQ(Tags().m_ImageWidthInch.GetRat(0), SDKRatC(1050, 254));
  // Below the device's minimum of 64 pixels the extent grows to it.
  Tags().m_ImageLengthInch.SetRat(0, SDKRatC(1, 10));
  EXPECT_EQ(Tags().m_ImageLength.GetLong(0), 64);
}

// The stored value stays in inches; the units only change how text is written and read. 1 in shows
// as 2.54cm, and the text 5.08cm is stored as 2 in.
TEST_F(StdTagTest, InchTextsFollowTheUnits) {
  Tags().m_XPositionInch.SetRat(0, SDKRatC(1));
  Tags().m_Units.SetLong(0, 2);
  EXPECT_STREQ(Tags().m_XPositionInch.GetText(0, 0), "2.54cm");
  Tags().m_XPositionInch.SetText("5.08cm", 0);
  EXPECT_EQ(Tags().m_XPositionInch.GetRat(0), SDKRatC(2));
  Tags().m_Units.SetLong(0, 0);
  // Units 0 shows pixels: the 2 in just stored times 200 dpi.
  EXPECT_STREQ(Tags().m_XPositionInch.GetText(0, 0), "400");  // XPosition's pixels at 200 dpi
  EXPECT_FALSE(Tags().m_SnapCoords.IsAvailable());
  EXPECT_EQ(Tags().m_SnapCoords.GetLong(0), 0);
}

// A turned page lies with its length across the scanner's width. Letter would need 27.94 cm and
// does not fit, so only 1 and 3 are offered for scanning; the rotated A5 needs just 14.8 cm and
// gets all four.
TEST_F(StdTagTest, PagesThatFitTurnedOfferEveryOrientation) {
  EXPECT_FALSE(m_Driver.PageFitsRotated());  // 11 in against 21.61 cm
  EXPECT_EQ(Longs(Tags().m_ScanOrientation), (Ints{1, 3}));
  EXPECT_EQ(Longs(Tags().m_TotalOrientation), (Ints{1, 3, 6, 8}));
  Tags().m_PageSize.SetAscii("A5 (Rotated) - 210 x 148 mm");
  EXPECT_TRUE(m_Driver.PageFitsRotated());
  EXPECT_EQ(Longs(Tags().m_ScanOrientation), (Ints{1, 2, 3, 4}));
  EXPECT_EQ(Tags().m_TotalOrientation.GetChoices()->GetFlags(), static_cast<uint32_t>(SDK_CHOICE_RANGE));
}

TEST_F(StdTagTest, Windows) {
  EXPECT_EQ(Tags().m_Window.GetNumber(), 1690);
  EXPECT_EQ(Longs(Tags().m_Window), (Ints{-1, 0, 1}));
  // The first argument is a position in the list, not a value: position 0 is the choice -1,
  // position 1 the choice 0.
  EXPECT_STREQ(Tags().m_Window.GetChoiceText(0, 0), "Back");
  EXPECT_STREQ(Tags().m_Window.GetChoiceText(1, 0), "Both");
  EXPECT_STREQ(Tags().m_SubWindow.GetChoiceText(0, 0), "Scan Area");
  EXPECT_EQ(Maximum(Tags().m_WindowCountFront), 1);
  EXPECT_EQ(Maximum(Tags().m_WindowCountBack), 1);
  // A device without back or numbered windows: no number, one choice.
  static constexpr SDKCapsEntry kFlatbed[] = {SDKCapsSet(470), SDKCap(11100, 0x25), SDKCapsEnd()};
  m_Driver.m_Table = kFlatbed;
  // Replacing the table of a started driver is not enough; the features the tags read have to be
  // derived from it again. Choice 0, "Both" before, now reads "Front".
  m_Driver.DeriveFeatures();
  EXPECT_EQ(Tags().m_Window.GetNumber(), 0);
  EXPECT_EQ(Longs(Tags().m_Window), (Ints{0}));
  EXPECT_STREQ(Tags().m_Window.GetChoiceText(0, 0), "Front");
}

// A driver whose model has a "Custom" page size and the tags that give its measures.
class CustomTagC : public SDKTagRatC {
 public:
  // Only the pointer to the name is kept, so the text must outlive the tag; the fixture passes
  // literals.
  CustomTagC(SDKDriverBaseC* driver, const char* name) : SDKTagRatC(driver), m_Name(name) {}
  const char* GetName() const override { return m_Name; }
  SDKRatC GetRatRaw(int32_t i) const override { return SDKTagRatC::GetRat(i); }
  void SetRatRaw(int32_t i, const SDKRatC& r) override { SDKTagRatC::SetRat(i, r); }

 private:
  const char* m_Name;
};

// SetUp runs after all members are built, so both measure tags already exist when the driver
// starts. They hold a pointer to the driver and must stay declared after it, to be destroyed
// before it.
class StdTagCustomPageTest : public ::testing::Test {
 protected:
  // Custom is listed as 4 x 6 in, deliberately unlike the measures the tests set, so a result
  // shows which of the two was used.
  static constexpr SDKCapsEntry kTable[] = {SDKCapsSet(470), SDKCapText(3001, "Letter,8.5in,11in"),
                                            SDKCapText(3002, "Custom,4in,6in"), SDKCapText(3102, "12in"),
                                            SDKCapText(3106, "20in"), SDKCapsEnd()};
  void SetUp() override {
    m_Driver.m_Table = kTable;
    m_Driver.Start();
  }
  m470test::TestSysroot m_Root;
  StdTestDriverC m_Driver;
  CustomTagC m_Width{&m_Driver, "CustomPageSizeWidthInch"};
  CustomTagC m_Length{&m_Driver, "CustomPageSizeLengthInch"};
};

TEST_F(StdTagCustomPageTest, TheCustomEntryTakesTheCustomMeasures) {
  m_Width.InitValues();
  m_Length.InitValues();
  m_Width.SetRat(0, SDKRatC(7));
  m_Length.SetRat(0, SDKRatC(9));
  SDKStdTagSet& tags = m_Driver.m_Tags;
  // The table's own 4 x 6 in would give 800 x 1200 pixels at 200 dpi; 1400 x 1800 shows that the
  // tags' 7 x 9 in replaced them.
  tags.m_PageSize.SetAscii("Custom");
  EXPECT_TRUE(tags.m_PageSize.IsCustom());
  EXPECT_EQ(tags.m_PageSize.GetChoices()->GetCount(), 3);  // with "Scanner's Maximum"
  EXPECT_EQ(tags.m_ImageWidth.GetLong(0), 1400);  // 7 in at 200 dpi
  EXPECT_EQ(tags.m_ImageLength.GetLong(0), 1800);
  tags.m_PageSize.SetAscii("Letter");
  EXPECT_FALSE(tags.m_PageSize.IsCustom());
  EXPECT_EQ(tags.m_ImageWidth.GetLong(0), 1700);
}

TEST_F(StdTagCustomPageTest, ChoicesLeaveTheSharedFeaturesAlone) {
  m_Width.InitValues();
  m_Length.InitValues();
  m_Width.SetRat(0, SDKRatC(7));
  m_Length.SetRat(0, SDKRatC(9));
  SDKStdTagSet& tags = m_Driver.m_Tags;
  const SDKFeaturesC& features = m_Driver.Features();
  // Read before the choices are asked for, to compare afterwards. Index 1 is Custom, the second
  // page size in the table.
  const int32_t customWidth = features.m_PageSizes[1].m_Value1;
  int32_t length = 0;
  // FindAscii returns the width and stores the length through the pointer, both as rationals
  // packed into 32 bits, so each is unpacked before comparing.
  EXPECT_EQ(UnpackRational16(static_cast<uint32_t>(tags.m_PageSize.GetChoices()->FindAscii("Custom", &length))),
            SDKRatC(7));
  EXPECT_EQ(UnpackRational16(static_cast<uint32_t>(length)), SDKRatC(9));
  // The choices gave 7 in for the width, yet the features still hold the value from before: the
  // custom measures must not be written into them.
  EXPECT_EQ(features.m_PageSizes[1].m_Value1, customWidth);

  // Held as a string of its own, so that a later change to the features' text would show in the
  // last comparison.
  const std::string modelDefault = features.m_DefaultPageSize.m_Text.Get();
  // The user's setting changes the default that the choices report from then on, but not the
  // model's default in the features.
  WriteSetscanString(SDKGetModuleName().c_str(), "DefaultPageSize", "Custom");
  EXPECT_STREQ(tags.m_DefaultPageSize.GetChoices()->GetAsciiDefault(), "Custom");
  EXPECT_EQ(features.m_DefaultPageSize.m_Text.Get(), modelDefault);
}

}  // namespace
}  // namespace stdtest
