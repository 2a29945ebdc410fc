// The image-format, scan-area and resolution tags as the dialogs and the panel reach them (by
// name) on the started M-470 model: the mode's labels, the compression masks, the notices a change
// gives and a kept value does not, the area's 16-bit rationals and texts in the user's unit, the
// margin texts, the resolution pushes, the scan orientation's codes and the area's availability.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/behaviours/AreaBehaviours.h"
#include "driver/tags/behaviours/FormatBehaviours.h"
#include "framework/tags/SDKTextBuffers.h"
#include "platform/ui/Backend.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/driver/TagAccessSupport.h"

namespace {

using tagtest::StartedTags;

constexpr uint16_t kBrightness = 1282, kContrast = 1281, kXResolution = 282, kYResolution = 283;

class TagFormat : public StartedTags {
 protected:
  // The start chooses the model's capability set, as it finds the device, and resets the tags.
  void SetUp() override {
    StartedTags::SetUp();
    m_Driver->SetCapsSet(SDK_CAPS_SET_M470);
    m_Driver->DeriveFeatures();
    m_Driver->BuildPageSizeList();
    {
      SDKTagBusyScopeC busy(m_Driver.get());
      m_Driver->ResetAllTags();
    }
    Forget();
  }
  void TearDown() override {
    Dv1SetLanguage(1033);
    StartedTags::TearDown();
  }
  CatalogueTagI& Catalogue(const char* name) { return *dynamic_cast<CatalogueTagI*>(Tag(name)); }
  void Forget() { m_Record = {}; }
  // Every push a change notice makes, pairs of Brightness and Contrast.
  static bool AllPairs(const std::vector<uint16_t>& pushes) {
    if (pushes.empty() || pushes.size() % 2 != 0) return false;
    for (size_t k = 0; k < pushes.size(); k += 2) {
      if (pushes[k] != kBrightness || pushes[k + 1] != kContrast) return false;
    }
    return true;
  }
};

// ---- Mode ----

TEST_F(TagFormat, ModeLabelsFollowTheModeWord) {
  struct Case {
    int32_t mode;
    const char* label;
  };
  const Case cases[] = {
      {.mode = 0x101, .label = "Black and White"},
      {.mode = 0x104, .label = "16-level Gray"},
      {.mode = 0x108, .label = "256-level Gray"},
      {.mode = 0x308, .label = "24-bit Color"},
      {.mode = 0x20008, .label = "256-Color Optimized Palette"},
      {.mode = 0x18030008, .label = "24-Bit Color -> 8-Bit Palette"},
      {.mode = 0x18040004, .label = "24-Bit Color -> 4-Bit Palette"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ModeLabel(*m_Driver, c.mode), c.label) << std::hex << c.mode;
}

TEST_F(TagFormat, EachModeLabelStaysValidWhileTheNextThreeAreMade) {
  SDKTagBaseC* const mode = Tag("Mode");
  const SDKChoicePtrC set = mode->GetChoices();
  ASSERT_GE(set->GetCount(), 3);
  std::vector<const char*> labels;
  std::vector<std::string> copies;
  for (int32_t k = 0; k < 3; ++k) {
    labels.push_back(mode->GetChoiceText(k, 0));
    copies.emplace_back(labels.back());
  }
  // One shared label buffer would hold only the last label now.
  for (int32_t k = 0; k < 3; ++k) EXPECT_STREQ(labels[k], copies[k].c_str());
  EXPECT_EQ(copies[0], "Black and White");
}

// ---- Compression ----

TEST_F(TagFormat, CompressionCodesFollowTheCapabilityMask) {
  struct Case {
    uint32_t mask;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {.mask = 0x01, .codes = {1}},
      {.mask = 0x0F, .codes = {1, 3, 4}},
      {.mask = 0x41, .codes = {1, 6}},
      {.mask = 0x41 & ~0x40u, .codes = {1}},  // JPEG withdrawn, as TagSpreadSize does
      {.mask = 0x7F, .codes = {1, 3, 4, 5, 34661, 6}},
      {.mask = 0x02, .codes = {3}},
  };
  for (const Case& c : cases) EXPECT_EQ(CompressionCodesOf(c.mask), c.codes) << std::hex << c.mask;
}

TEST_F(TagFormat, AnApplicationReadsWindowOnesCompressionAndOneWhenItIsNotOffered) {
  SDKTagBaseC* const compression = Tag("Compression");
  ASSERT_TRUE(compression->HasWindowDimension());
  StoreAt(compression, 1, 4);
  EXPECT_EQ(compression->GetLong(0), 1) << "group 4 is not among this device's compressions";
  EXPECT_EQ(Window()->GetLong(0), 0);
  StoreAt(compression, 1, 1);
  EXPECT_EQ(compression->GetLong(0), 1);
}

// ---- Notices ----

TEST_F(TagFormat, AChangedDepthPushesBrightnessThenContrastAndAKeptOneNothing) {
  SDKTagBaseC* const samples = Tag("SamplesPerPixel");
  const int32_t current = samples->GetLong(0);
  samples->SetLong(0, current);
  EXPECT_EQ(m_Record.notices, 0);
  EXPECT_TRUE(m_Record.pushes.empty());

  const SDKChoicePtrC set = samples->GetChoices();
  int32_t other = current;
  for (int32_t k = 0; k < set->GetCount(); ++k) {
    if (set->GetLong(k) != current) other = set->GetLong(k);
  }
  ASSERT_NE(other, current) << "the model offers one depth only";
  samples->SaveValue();
  samples->SetLong(0, other);
  EXPECT_TRUE(AllPairs(m_Record.pushes));
  EXPECT_EQ(m_Record.notices * 2, static_cast<int>(m_Record.pushes.size()));

  Forget();
  samples->RestoreValue();
  EXPECT_EQ(samples->GetLong(0), current);
  EXPECT_TRUE(AllPairs(m_Record.pushes));
  EXPECT_GT(m_Record.notices, 0);
}

TEST_F(TagFormat, TheHighQualityJpegSettingClearsTheSelectionOnlyWhenItChanges) {
  SDKTagBaseC* const quality = Tag("TransferHighJpegQuality");
  quality->SetLong(0, 75);
  EXPECT_EQ(m_Record.notices, 0);
  quality->SetLong(0, 80);
  EXPECT_EQ(m_Record.notices, 1);
  EXPECT_TRUE(m_Record.pushes.empty());
}

TEST_F(TagFormat, AChangedYResolutionPushesTheResolutionAndItsRestorePushesYResolution) {
  SDKTagBaseC* const y = Tag("YResolution");
  y->SetRat(0, SDKRatC(200));
  EXPECT_TRUE(m_Record.pushes.empty()) << "200 dpi is kept";
  EXPECT_EQ(m_Record.notices, 0);

  y->SaveValue();
  y->SetRat(0, SDKRatC(300));
  ASSERT_FALSE(m_Record.pushes.empty());
  for (uint16_t push : m_Record.pushes) EXPECT_EQ(push, kXResolution);
  EXPECT_EQ(m_Record.pushes.size(), static_cast<size_t>(m_Record.notices));
  EXPECT_EQ(static_cast<long>(Tag("XResolution")->GetRat(0)), 300);

  Forget();
  y->RestoreValue();
  EXPECT_EQ(m_Record.pushes, std::vector<uint16_t>{kYResolution});
  EXPECT_EQ(m_Record.notices, 1);
}

TEST_F(TagFormat, BelowFourHundredDpiTheDriverKnowsTheResolutionIsLow) {
  SDKTagBaseC* const x = Tag("XResolution");
  x->SetRat(0, SDKRatC(400));
  EXPECT_EQ(m_Driver->Members()->m_LowResolution, 0);
  x->SetRat(0, SDKRatC(300));
  EXPECT_EQ(m_Driver->Members()->m_LowResolution, 1);
}

TEST_F(TagFormat, AChangedDitherNotifiesAndAKeptOneDoesNot) {
  SDKTagBaseC* const dither = Tag("Dither");
  ASSERT_TRUE(dither->IsAvailable()) << "black and white after the start";
  const std::string current = dither->GetAscii();
  dither->SetAscii(current.c_str());
  EXPECT_EQ(m_Record.notices, 0);
  // The device lists "None" and "Error Diffusion"; no page stage renders the second.
  const SDKChoicePtrC set = dither->GetChoices();
  ASSERT_EQ(set->GetCount(), 1);
  EXPECT_STREQ(set->GetAscii(0), "None");
  // Stored all the same (as a settings file may hold it), the changed text notifies, and the tag
  // reads the plain pattern the page is scanned with.
  dither->SetAscii("Error Diffusion");
  EXPECT_STREQ(dither->GetAscii(), "None");
  EXPECT_GT(m_Record.notices, 0);
  EXPECT_TRUE(AllPairs(m_Record.pushes));
  EXPECT_FALSE(DitherBehaviourC::IsChoiceIndex2(*m_Driver)) << "this model has no halftone pattern";
}

TEST_F(TagFormat, ASecondWindowOfASideThatDetectsThePageTypeIsBlackAndWhite) {
  SDKTagBaseC* const pageType = Tag("DetectPageType");
  SDKTagBaseC* const samples = Tag("SamplesPerPixel");
  ASSERT_FALSE(pageType->HasWindowDimension()) << "one value for every window on this model";
  // Page-type detection is offered while the windows scan colour.
  samples->SetLong(0, 3);
  pageType->SetLongRaw(0, 1);
  for (int32_t w : {2, -2, 1, -1}) {
    Window()->SetLong(0, w);
    const SDKChoicePtrC set = samples->GetChoices();
    EXPECT_EQ(set->GetCount() == 1 && set->GetLong(0) == 1, w == 2 || w == -2) << w;
  }
  pageType->SetLongRaw(0, 0);
  Window()->SetLong(0, 0);
}

// The rules ask for the image type over and over within one read; whatever they are told follows
// the window read, every change on this thread and every change another thread has made.
TEST_F(TagFormat, TheImageTypeFollowsTheWindowAndEveryChangeOnAnyThread) {
  SDKTagBaseC* const samples = Tag("SamplesPerPixel");
  SDKTagBaseC* const bits = Tag("BitsPerSample");
  ASSERT_TRUE(samples->HasWindowDimension());
  StoreAt(samples, 1, 3);
  StoreAt(bits, 1, 8);
  StoreAt(samples, -1, 1);
  StoreAt(bits, -1, 8);
  for (int32_t w : {1, -1, 1, -1}) {
    Window()->SetLong(0, w);
    EXPECT_EQ(m_Driver->GetImageType(), w == 1 ? SDK_IMAGE_COLOR : SDK_IMAGE_GRAY) << w;
    EXPECT_EQ(m_Driver->IsImageType(2), w == 1) << w;
    EXPECT_EQ(m_Driver->IsImageType(1), w == -1) << w;
  }
  Window()->SetLong(0, -1);
  bits->SetLongRaw(0, 1);
  EXPECT_EQ(m_Driver->GetImageType(), SDK_IMAGE_BINARY);

  struct Step {
    int32_t samples, bits, type;
  };
  const Step steps[] = {
      {3, 8, SDK_IMAGE_COLOR}, {1, 8, SDK_IMAGE_GRAY}, {1, 1, SDK_IMAGE_BINARY}, {1, 8, SDK_IMAGE_GRAY}};
  for (const Step& step : steps) {
    std::thread([&] {
      samples->SetLongRaw(0, step.samples);
      bits->SetLongRaw(0, step.bits);
      // What this thread is told does not carry over to the application's.
      EXPECT_EQ(m_Driver->GetImageType(), step.type);
    }).join();
    EXPECT_EQ(m_Driver->GetImageType(), step.type) << step.samples << "x" << step.bits;
    // One sample of one bit is a one-sample image as well.
    EXPECT_EQ(m_Driver->IsImageType(0), step.type == SDK_IMAGE_BINARY);
    EXPECT_EQ(m_Driver->IsImageType(1), step.type != SDK_IMAGE_COLOR);
    EXPECT_EQ(m_Driver->IsImageType(2), step.type == SDK_IMAGE_COLOR);
  }
  Window()->SetLong(0, 0);
}

TEST_F(TagFormat, ModeLimitKeepsItsValuesWhileABasicSettingsDialogIsOpen) {
  SDKTagBaseC* const limit = Tag("ModeLimit");
  limit->SetLong(0, 5);
  platform::ui::SetHeadless();
  drivertest::LiveWindow dialog;
  ASSERT_TRUE(m_Driver->OpenDialogs().Register(dialog.Handle(), 30));
  limit->ResetAllToDefault();
  EXPECT_EQ(limit->GetLong(0), 5);
  m_Driver->OpenDialogs().Unregister(dialog.Handle(), 30);
  limit->ResetAllToDefault();
  EXPECT_EQ(limit->GetLong(0), 0);
}

TEST_F(TagFormat, TheTransferModeIsOfferedAsItsFeatureAndTheImageAllow) {
  struct Case {
    uint8_t feature;
    int32_t pageType;
    int32_t spread;
    bool available;
  };
  const Case cases[] = {
      {.feature = 0, .pageType = 1, .spread = 0, .available = false},
      {.feature = 1, .pageType = 0, .spread = 0, .available = false},  // black and white, basic dialogs
      {.feature = 1, .pageType = 1, .spread = 0, .available = true},
      {.feature = 1, .pageType = 1, .spread = 1, .available = false},
  };
  // A model that reads folded sheets (the M-470 does not).
  m_Driver->Members()->m_SpreadSizeFeature = 1;
  m_Driver->Members()->m_SpreadSizeSupported = 1;
  for (const Case& c : cases) {
    m_Driver->Members()->m_TransferModeSupported = c.feature;
    // Page-type detection is offered while the windows scan colour; black and white otherwise.
    Tag("SamplesPerPixel")->SetLong(0, c.pageType ? 3 : 1);
    Tag("DetectPageType")->SetLongRaw(0, c.pageType);
    Tag("TagSpreadSize")->SetLongRaw(0, c.spread);
    EXPECT_EQ(Tag("TransferMode")->IsAvailable(), c.available)
        << int(c.feature) << " " << c.pageType << " " << c.spread;
  }
  // Outside a scan the stored value reads as it is.
  m_Driver->Members()->m_TransferModeSupported = 1;
  Tag("TransferMode")->SetLongRaw(0, 1);
  EXPECT_EQ(Tag("TransferMode")->GetLongRaw(0), 1);
}

// ---- The area ----

TEST_F(TagFormat, AnInchValueIsKeptIn16Bits) {
  struct Case {
    SDKRatC set;
    int32_t num, den;
  };
  const Case cases[] = {
      {.set = SDKRatC(100000, 3), .num = 25000, .den = 1},
      {.set = SDKRatC(1, 2), .num = 1, .den = 2},
      {.set = SDKRatC(70000, 65537), .num = 4375, .den = 4096},  // 17500/16384 reduced
      {.set = SDKRatC(32767, 1), .num = 32767, .den = 1},
  };
  SDKTagBaseC* const x = Tag("XPositionInch");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.set.m_Num) + "/" + std::to_string(c.set.m_Den));
    x->SetRat(0, c.set);
    const SDKRatC stored = x->GetRatRaw(0);
    EXPECT_EQ(stored.m_Num, c.num);
    EXPECT_EQ(stored.m_Den, c.den);
  }
}

TEST_F(TagFormat, AnAreaTextIsInTheUsersUnit) {
  SDKTagBaseC* const x = Tag("XPositionInch");
  SDKTagBaseC* const units = Tag("Units");
  x->SetRat(0, SDKRatC(1, 2));
  units->SetLong(0, 0);
  EXPECT_STREQ(x->GetText(0, 0), "100") << "pixels at 200 dpi";
  units->SetLong(0, 2);
  EXPECT_EQ(std::string(x->GetText(0, 0)).substr(0, 4), "1.27");
  Dv1SetLanguage(1031);
  EXPECT_EQ(std::string(x->GetText(0, 0)).substr(0, 4), "1,27");
  x->SetText("2,54", 0);
  EXPECT_EQ(x->GetRatRaw(0), SDKRatC(1, 1));
}

TEST_F(TagFormat, AMarginReadsInTheUsersUnit) {
  struct Case {
    int32_t units;
    int32_t language;
    int32_t millimetres;
    const char* text;
  };
  const Case cases[] = {
      {.units = 2, .language = 1033, .millimetres = 15, .text = "1.5cm"},
      {.units = 2, .language = 1031, .millimetres = 15, .text = "1,5cm"},
      {.units = 2, .language = 1033, .millimetres = -10, .text = "-1.0cm"},
      {.units = 1, .language = 1033, .millimetres = 10, .text = "0.39\""},
      {.units = 0, .language = 1033, .millimetres = 10, .text = "78 "},
  };
  SDKTagBaseC* const units = Tag("Units");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    units->SetLong(0, c.units);
    Dv1SetLanguage(c.language);
    EXPECT_STREQ(MarginText(Catalogue("Marginmm"), c.millimetres), c.text);
  }
  // The choices of both margin tags read the same way (all of them while availability is ignored,
  // as when settings are saved: the M-470 offers no margin).
  units->SetLong(0, 2);
  Dv1SetLanguage(1033);
  SDKTagBusyScopeC busy(m_Driver.get());
  EXPECT_STREQ(Tag("MarginLengthEx")->GetChoiceText(0, 0), "-1.0cm");
  EXPECT_STREQ(Tag("MarginLengthEx")->GetChoiceText(20, 0), "1.0cm");
}

TEST_F(TagFormat, TheMarginIsOfferedUnlessTheFeatureOrTheModeOrTheDeviceDeskewTakesItAway) {
  struct Case {
    uint8_t feature;
    int32_t mode;
    int32_t deskew;
    bool available;
  };
  const Case cases[] = {
      {.feature = 1, .mode = 0, .deskew = 0, .available = true},
      {.feature = 0, .mode = 0, .deskew = 0, .available = false},
      {.feature = 1, .mode = 2, .deskew = 0, .available = false},
      {.feature = 1, .mode = 1, .deskew = 0, .available = true},
      {.feature = 1, .mode = 0, .deskew = 1, .available = false},
  };
  DriverMembersC& m = *m_Driver->Members();
  for (const Case& c : cases) {
    m.m_MarginSupported = c.feature;
    m.m_MarginMode = c.mode;
    Tag("OxaDeskew")->SetLongRaw(0, c.deskew);
    EXPECT_EQ(Tag("Margin")->IsAvailable(), c.available)
        << int(c.feature) << " " << c.mode << " " << c.deskew;
  }
}

TEST_F(TagFormat, TheAreaGivesWayToWhatThePageStepsFind) {
  struct Case {
    const char* tag;
    int32_t value;
    bool available;
  };
  const Case cases[] = {
      {.tag = nullptr, .value = 0, .available = true},
      {.tag = "TagAutoSize", .value = 1, .available = false},
      {.tag = "TagSpreadSize", .value = 1, .available = false},
      {.tag = "RecognizeDirection", .value = 1, .available = false},
      {.tag = "OxaDeskew", .value = 1, .available = false},
  };
  SDKTagBaseC* const x = Tag("XPositionInch");
  // A model that reads folded sheets (the M-470 does not).
  m_Driver->Members()->m_SpreadSizeFeature = 1;
  m_Driver->Members()->m_SpreadSizeSupported = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag ? c.tag : "none");
    if (c.tag) Tag(c.tag)->SetLongRaw(0, c.value);
    EXPECT_EQ(x->IsAvailable(), c.available);
    EXPECT_EQ(Tag("XPosition")->GetChoices()->GetCount() == 1, !c.available);
    if (c.tag) Tag(c.tag)->SetLongRaw(0, 0);
  }
  m_Driver->Members()->m_AreaSupported = 0;
  EXPECT_FALSE(x->IsAvailable());
}

// ---- Orientation and the feeder's limits ----

TEST_F(TagFormat, TheScanOrientationIsDataOrientationAsACode) {
  struct Case {
    int32_t dataOrientation;
    int32_t code;
  };
  SDKTagBaseC* const data = Tag("DataOrientation");
  SDKTagBaseC* const scan = Tag("OxaScanOrientation");
  int32_t checked = 0;
  for (const Case& c : {Case{1, 1}, Case{2, 4}, Case{3, 3}, Case{4, 2}}) {
    // DataOrientation offers all four turns.
    const SDKChoicePtrC offered = data->GetChoices();
    bool listed = false;
    for (int32_t k = 0; k < offered->GetCount(); ++k) listed = listed || offered->GetLong(k) == c.dataOrientation;
    ASSERT_TRUE(listed) << c.dataOrientation;
    data->SetLongRaw(0, c.dataOrientation);
    EXPECT_EQ(scan->GetLongRaw(0), c.code) << c.dataOrientation;
    ++checked;
  }
  EXPECT_EQ(checked, 4);
  data->SetLongRaw(0, 1);
}

// The page is turned as the code says: each code sets DataOrientation, reads back as set and
// clears the preference selection; the same code again changes nothing.
TEST_F(TagFormat, AScanOrientationCodeSetsTheDataOrientationItTurnsThePageBy) {
  struct Case {
    int32_t code;
    int32_t dataOrientation;
  };
  SDKTagBaseC* const scan = Tag("OxaScanOrientation");
  const SDKChoicePtrC offered = scan->GetChoices();
  ASSERT_EQ(offered->GetCount(), 4);
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(offered->GetLong(k), k + 1);
  for (const Case& c : {Case{2, 4}, Case{3, 3}, Case{4, 2}, Case{1, 1}}) {
    SCOPED_TRACE(c.code);
    Forget();
    scan->SetLong(0, c.code);
    EXPECT_EQ(Tag("DataOrientation")->GetLong(0), c.dataOrientation);
    EXPECT_EQ(scan->GetLong(0), c.code);
    EXPECT_GT(m_Record.notices, 0);
    Forget();
    scan->SetLong(0, c.code);
    EXPECT_EQ(m_Record.notices, 0);
  }
}

// ---- Texts that change nothing ----

TEST_F(TagFormat, TheOptionUnitsAreReadOnlyAndZeroWithoutADevice) {
  SDKTagBaseC* const units = Tag("OptionUnit");
  units->SetLong(0, 15);
  EXPECT_EQ(units->GetLong(0), 0);
}

}  // namespace
