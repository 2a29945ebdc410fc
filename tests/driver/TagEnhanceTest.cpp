// The image-enhancement tags on a started model driver: what each offers and reads as the device's
// switches, the image type, the resolutions and the other settings change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/choices/SDKChoiceBaseC.h"
#include "tests/driver/TagAccessSupport.h"

namespace {

using tagtest::StartedTags;

// Puts a started driver into the M-470's state, then lets each test flip a device switch or set a
// tag and check what related tags offer, read and store. The tests share one mechanism: the window
// tag selects which windows the next tag access reaches, with 1 and 2 on the front, -1 and -2 on
// the back, and 0 for every window. A test that selects a window must therefore select it again
// after a helper that puts 0 back. Device switches are written straight into the driver's members,
// and the tags are then asked afresh.
class TagEnhance : public StartedTags {
 protected:
  // The start chooses the model's capability set, as it finds the device.
  void SetUp() override {
    StartedTags::SetUp();
    // Forced here so that the expected lists don't depend on the set the start chose. The features
    // and page sizes are rebuilt after it and the tags reset last, so that the defaults are taken
    // against the new set.
    m_Driver->SetCapsSet(SDK_CAPS_SET_M470);
    m_Driver->DeriveFeatures();
    m_Driver->BuildPageSizeList();
    // Held until SetUp returns, so that it covers the reset: under this scope a set ignores
    // availability, and defaults also reach tags that are withdrawn at the moment.
    SDKTagBusyScopeC busy(m_Driver.get());
    m_Driver->ResetAllTags();
  }
  // Asks the tag for its choices on every call, so the list reflects the switches as they stand
  // now. A missing set gives an empty vector, the same as a set without entries.
  std::vector<int32_t> Listed(const char* name) {
    std::vector<int32_t> values;
    const SDKChoicePtrC set = Tag(name)->GetChoices();
    for (int32_t k = 0; set && k < set->GetCount(); ++k) values.push_back(set->GetLong(k));
    return values;
  }
  // Both resolutions of the window (0: every window).
  void Resolution(int32_t window, int32_t dpi) {
    Window()->SetLong(0, window);
    Tag("XResolution")->SetRat(0, SDKRatC(dpi));
    Tag("YResolution")->SetRat(0, SDKRatC(dpi));
    // Leaves every window selected. A caller that wants to read one window has to select it after
    // this call, not before.
    Window()->SetLong(0, 0);
  }
  // A reference to the driver's live members, not a copy: a switch written through it counts at
  // the next tag read.
  EnhancePanelSwitchesC& Switches() { return m_Driver->Members()->m_EnhancePanel; }
};

TEST_F(TagEnhance, ADropOutColourHidesTheEmphasisColour) {
  Window()->SetLong(0, 1);
  Tag("ColorEmphasis")->SetLong(0, 1);
  EXPECT_EQ(Tag("ColorEmphasis")->GetLong(0), 1);
  Tag("DropOut")->SetLong(0, 2);
  // The emphasis reads 0 only while a drop-out is set. The stored 1 survives, as it comes back
  // below without being set again.
  EXPECT_EQ(Tag("ColorEmphasis")->GetLong(0), 0);
  Tag("DropOut")->SetLong(0, 0);
  EXPECT_EQ(Tag("ColorEmphasis")->GetLong(0), 1);
  // The M-470 has red emphasis only.
  EXPECT_EQ(Listed("ColorEmphasis"), (std::vector<int32_t>{0, 1}));
  EXPECT_STREQ(Tag("ColorEmphasis")->GetChoiceText(1, 0), "Red Enhance");
}

// The side views write the side's windows, not a value of their own.
TEST_F(TagEnhance, TheSideViewsSetTheWindowsOfTheirSide) {
  struct Case {
    const char* view;
    const char* viewed;
    int32_t value;
    int32_t front, back;
  };
  // The front and back columns are the values expected in the windows themselves: DropOutFront set
  // to 3 must leave 3 in windows 1 and 2, and 0 in -1 and -2.
  const Case cases[] = {
      {.view = "ColorEmphasisFront", .viewed = "ColorEmphasis", .value = 1, .front = 1, .back = 0},
      {.view = "ColorEmphasisBack", .viewed = "ColorEmphasis", .value = 1, .front = 0, .back = 1},
      {.view = "DropOutFront", .viewed = "DropOut", .value = 3, .front = 3, .back = 0},
      {.view = "DropOutBack", .viewed = "DropOut", .value = 2, .front = 0, .back = 2},
      // Red drop-out and red emphasis.
      {.view = "ColorEffectFront", .viewed = "ColorEffect", .value = 1 << 16 | 1410, .front = 1 << 16 | 1410,
       .back = 0},
      {.view = "ColorEffectBack", .viewed = "ColorEffect", .value = 1 << 16 | 1823, .front = 0, .back = 1 << 16 | 1823},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    // Clears both sides through window 0. Otherwise the 1 that ColorEmphasisFront left in the
    // front windows would fail the ColorEmphasisBack case, which expects 0 there.
    Tag(c.viewed)->SetLong(0, 0);
    Tag(c.view)->SetLong(0, c.value);
    for (int32_t window : {1, 2}) EXPECT_EQ(StoredAt(Tag(c.viewed), window), c.front) << window;
    for (int32_t window : {-1, -2}) EXPECT_EQ(StoredAt(Tag(c.viewed), window), c.back) << window;
    EXPECT_EQ(Tag(c.view)->GetLong(0), c.value);
    // Writing through a view must not leave its side's window selected, or the next case would
    // clear only part of the windows.
    EXPECT_EQ(Window()->GetLong(0), 0);
  }
}

TEST_F(TagEnhance, DropOutFollowsTheSwitchOfItsSide) {
  EXPECT_EQ(Listed("DropOutBack"), (std::vector<int32_t>{0, 1, 2, 3}));
  m_Driver->Members()->m_BackDropOutSupported = 0;
  m_Driver->Members()->m_ExtraDropOutSupported = 1;
  EXPECT_FALSE(Tag("DropOutBack")->IsAvailable());
  EXPECT_EQ(Listed("DropOutBack"), (std::vector<int32_t>{0}));
  // The extra switch adds choice 4 to the front alone; the back stays at 0 although the same
  // switch is on.
  EXPECT_EQ(Listed("DropOutFront"), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  // DropOut has no side in its name, so its availability follows the side of the selected window.
  Window()->SetLong(0, -1);
  EXPECT_FALSE(Tag("DropOut")->IsAvailable());
  Window()->SetLong(0, 1);
  EXPECT_TRUE(Tag("DropOut")->IsAvailable());
}

TEST_F(TagEnhance, MoireOffersTheHighSpeedReductionExceptAt300Dpi) {
  struct Case {
    int32_t dpi;
    bool available;
    std::vector<int32_t> listed;
  };
  const Case cases[] = {
      {.dpi = 300, .available = true, .listed = {1, 3}},
      {.dpi = 200, .available = true, .listed = {1, 2, 3}},
      {.dpi = 400, .available = false, .listed = {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    Resolution(0, c.dpi);
    EXPECT_EQ(Tag("TagMoireRemove")->IsAvailable(), c.available);
    EXPECT_EQ(Listed("TagMoireRemove"), c.listed);
  }
  // The last case left 400 dpi, where there is no index 1. At 200 dpi index 1 is value 2; at 300
  // dpi it would be value 3.
  Resolution(0, 200);
  EXPECT_STREQ(Tag("TagMoireRemove")->GetChoiceText(1, 0), "High Speed Moire Reduction");
}

TEST_F(TagEnhance, ImageQualityAt600DpiWithUnsharedConditionsIsQualityAlone) {
  EXPECT_FALSE(Tag("TagImageQuality")->IsAvailable()) << "the M-470 has no such feature";
  Switches().m_ImageQualitySupported = 1;
  Tag("ScanType")->SetLong(0, 4);  // duplex
  Resolution(1, 600);
  Resolution(-1, 300);
  // Resolution put the window back to 0. With the front at 600 and the back at 300 dpi, the tag
  // reads 1 although the stored value is still 0, as the read after the sides agree shows.
  Window()->SetLong(0, 1);
  EXPECT_TRUE(Tag("TagImageQuality")->IsAvailable());
  EXPECT_EQ(Tag("TagImageQuality")->GetLong(0), 1);
  EXPECT_EQ(Listed("TagImageQuality"), (std::vector<int32_t>{1}));
  // Front and back alike again: both choices, the stored value.
  Resolution(-1, 600);
  Window()->SetLong(0, 1);
  EXPECT_EQ(Listed("TagImageQuality"), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(Tag("TagImageQuality")->GetLong(0), 0);
  Resolution(0, 300);
  EXPECT_FALSE(Tag("TagImageQuality")->IsAvailable()) << "below 400 dpi both ways";
}

TEST_F(TagEnhance, DirectionRecognitionSwitchedOffRestoresTheDataOrientation) {
  // Recognition turns the data orientation to the recognised direction's code (2: 180 degrees)...
  Switches().m_RecognizedDirectionCode = 2;
  Tag("RecognizeDirection")->SetLong(0, 1);
  // The value the tag holds; the M-470's DataOrientation offers fewer angles than it can hold.
  EXPECT_EQ(Tag("DataOrientation")->GetLongRaw(0), 4) << "from the recognised direction code";
  EXPECT_FALSE(Tag("OxaScanOrientation")->IsAvailable()) << "the scan orientation is the recognition's";
  // ...and switched off, the orientation is the one the dialogs chose with OxaScanOrientation:
  // upright, as they left it, and then a half turn.
  const int notices = m_Record.notices;
  // Switching off must also notify, as the orientation changes with it; the count taken before
  // shows that.
  Tag("RecognizeDirection")->SetLong(0, 0);
  EXPECT_EQ(Tag("OxaScanOrientation")->GetLong(0), 1);
  EXPECT_EQ(Tag("DataOrientation")->GetLongRaw(0), 1);
  EXPECT_GT(m_Record.notices, notices);
  // A second round with 3 proves that the chosen orientation comes back, not a fixed 1.
  Tag("OxaScanOrientation")->SetLong(0, 3);
  Tag("RecognizeDirection")->SetLong(0, 1);
  EXPECT_EQ(Tag("DataOrientation")->GetLongRaw(0), 4);
  Tag("RecognizeDirection")->SetLong(0, 0);
  EXPECT_EQ(Tag("DataOrientation")->GetLongRaw(0), 3);
  EXPECT_EQ(Tag("OxaScanOrientation")->GetLong(0), 3);
  Tag("OxaScanOrientation")->SetLong(0, 1);
  Switches().m_AutoSizeLock = 1;
  EXPECT_FALSE(Tag("RecognizeDirection")->IsAvailable());
}

TEST_F(TagEnhance, EdgeEmphasisExIsTheIntensityWhileEdgeEmphasisIsOn) {
  Tag("EdgeEmphasis")->SetLong(0, 0);
  EXPECT_EQ(Tag("EdgeEmphasisEx")->GetLong(0), 3) << "the model's off value";
  // One write does two things: it turns EdgeEmphasis on and stores 5 as the intensity.
  Tag("EdgeEmphasisEx")->SetLong(0, 5);
  EXPECT_EQ(Tag("EdgeEmphasis")->GetLong(0), 1);
  EXPECT_EQ(Tag("EdgeEmphasisIntensity")->GetLong(0), 5);
  EXPECT_EQ(Tag("EdgeEmphasisEx")->GetLong(0), 5);
}

TEST_F(TagEnhance, EnhancedColourGoesToTheFeedersSetting) {
  m_Driver->Members()->m_EnhancedColorFeederSupported = 1;
  // Three samples of 8 bits make 24-bit colour, set before the filter is switched on.
  Tag("SamplesPerPixel")->SetLong(0, 3);
  Tag("BitsPerSample")->SetLong(0, 8);
  Tag("FilterEnhancedColor")->SetLong(0, 1);
  EXPECT_EQ(Tag("FilterEnhancedColorFeeder")->GetLong(0), 1);
  EXPECT_EQ(Tag("FilterEnhancedColorInternal")->GetLong(0), 1);
  Resolution(0, 600);
  EXPECT_FALSE(Tag("FilterEnhancedColorInternal")->IsAvailable());
}

TEST_F(TagEnhance, DustNotchAndTransparencyFollowTheirSwitches) {
  EXPECT_FALSE(Tag("TagGomiErase")->IsAvailable());
  EXPECT_FALSE(Tag("TagNotchErase")->IsAvailable());
  Switches().m_DustEraseSupported = 1;
  Switches().m_NotchEraseSupported = 1;
  EXPECT_TRUE(Tag("TagGomiErase")->IsAvailable());
  EXPECT_TRUE(Tag("TagNotchErase")->IsAvailable());
  EXPECT_TRUE(Tag("TransparentAndGroundColorRemoveEnable")->IsAvailable());
  EXPECT_FALSE(Tag("TransparencyType")->IsAvailable()) << "TWAIN only";
  // Enabled first, then the manual level's texts are read; they count from 1, so index 2 shows
  // "3".
  Tag("TransparentAndGroundColorRemoveEnable")->SetLong(0, 1);
  EXPECT_STREQ(Tag("TransparentAndGroundColorRemoveManual")->GetChoiceText(2, 0), "3");
}

TEST_F(TagEnhance, PanelTypeAndModeOfferOnlyNoneWithoutAPanel) {
  EXPECT_EQ(Listed("PanelType"), (std::vector<int32_t>{0}));
  EXPECT_EQ(Listed("PanelMode"), (std::vector<int32_t>{0}));
  EXPECT_STREQ(Tag("PanelMode")->GetChoiceText(0, 0), "Never show");
}

// The tags without a number, which the driver's own dialogs reach by name: their values and
// choices on the M-470 after the start and again after a reset.
TEST_F(TagEnhance, TheNameOnlyTagsAnswerAsTheDevice) {
  // An empty list means that the choices aren't compared in the loop; EdgeEmphasisEx has its count
  // checked after it.
  struct Case {
    const char* name;
    int32_t value;
    std::vector<int32_t> listed;
  };
  const Case cases[] = {
      {.name = "EdgeEmphasisEx", .value = 3, .listed = {}},
      {.name = "ColorEmphasisFront", .value = 0, .listed = {0, 1}},
      {.name = "ColorEmphasisBack", .value = 0, .listed = {0, 1}},
      {.name = "DropOutFront", .value = 0, .listed = {0, 1, 2, 3}},
      {.name = "DropOutBack", .value = 0, .listed = {0, 1, 2, 3}},
      {.name = "FilterEnhancedColorFeeder", .value = 0, .listed = {0}},
      {.name = "FilterEnhancedColorFlatbed", .value = 0, .listed = {0}},
      {.name = "FilterEnhancedColorInternal", .value = 0, .listed = {0}},
      {.name = "TagRotationPage", .value = 0, .listed = {0}},
      {.name = "E_DocumentTag", .value = 0, .listed = {0}},
  };
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "after a reset" : "after the start");
    if (reset) {
      // Moves two tags off their defaults, so that the second pass shows the reset bringing back 3
      // and 0 rather than finding them untouched.
      Tag("EdgeEmphasisEx")->SetLong(0, 4);
      Tag("DropOutBack")->SetLong(0, 2);
      // Ends with this block, so the reads below run under the normal availability rules.
      SDKTagBusyScopeC busy(m_Driver.get());
      m_Driver->ResetAllTags();
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(Tag(c.name)->GetLong(0), c.value);
      if (!c.listed.empty()) {
        EXPECT_EQ(Listed(c.name), c.listed);
      }
    }
    EXPECT_EQ(Listed("EdgeEmphasisEx").size(), 5u) << "1..5";
    // The comparison tells an empty text from a null pointer, so the tag must return a real
    // string.
    EXPECT_STREQ(Tag("ScannerMemoryCheckComment")->GetAscii(), "");
  }
}

}  // namespace
