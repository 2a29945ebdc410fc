/*
 * Checks how a CTIP takes page parameters in, how it owns the blocks that come with them, and what
 * its accessors derive from the stored fields. Values arrive as long or rational tags, as queue
 * messages, or as records whose address travels in a long tag. The TipTake returned tells whether
 * the value was stored, whether it is to be forwarded, and whether page mode is raised. Shading,
 * gamma, OCR and layout blocks are freed through callbacks set beforehand, which the tests replace
 * with counting ones. Later tests set fields directly, and the last one fixes the byte layout of
 * DESKEW_INFO.
 */
#include "driver/OxaClassLib/Tip.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/queue/SDKMsgC.h"
#include "tests/driver/ClassLibTestSupport.h"

namespace {

// A CTIP whose release functions free the test's blocks and count them.
struct Counted {
  int shading = 0, gamma = 0, ocr = 0, layout = 0;
};

// The callbacks keep a reference to counted, and the CTIP still calls them when it is destroyed. A
// Counted must therefore be declared before its CTIP, so that it outlives it.
void Install(CTIP& tip, Counted& counted) {
  TipBlockRelease release;
  // Each callback casts back to the type the tests allocate, because delete[] must match the new[]
  // that made the block. A test that hands over another element type needs its callback changed
  // too.
  release.shading = [&counted](void* record) {
    ++counted.shading;
    delete[] static_cast<int32_t*>(record);
  };
  release.gamma = [&counted](GammaDataRecord* record) {
    ++counted.gamma;
    // Only Master is deleted: NewGamma lets all four colour pointers share one table, and deleting
    // Red, Green or Blue as well would free it again.
    delete[] record->Master;
    delete record;
  };
  release.ocr = [&counted](void* block) {
    ++counted.ocr;
    delete[] static_cast<char*>(block);
  };
  release.layout = [&counted](void* record) {
    ++counted.layout;
    delete[] static_cast<int32_t*>(record);
  };
  tip.SetBlockRelease(std::move(release));
}

// The table is left unfilled, since the tests compare only its address and count its release.
GammaDataRecord* NewGamma() {
  auto* record = new GammaDataRecord;
  record->Master = new uint8_t[256];
  record->Red = record->Green = record->Blue = record->Master;
  return record;
}

// Long tags carry blocks and records as integers, so the address needs a type as wide as a
// pointer.
intptr_t Address(const void* p) { return reinterpret_cast<intptr_t>(p); }

}  // namespace

// Pairs each tag number with a pointer to the member it must fill. In this table only Compression
// (259) and FillOrder (266) are also forwarded; the rest stop at the tip.
TEST(TipTest, LongTagsFillTheirFields) {
  struct Case {
    int32_t tag;
    int32_t TIP::*field;
    bool forward;
  };
  const Case cases[] = {
      {2111, &TIP::ScanPageWidth, false},  {2112, &TIP::ScanPageLength, false},
      {258, &TIP::BitsPerSample, false},   {277, &TIP::SamplesPerPixel, false},
      {262, &TIP::PhotometricInterpretation, false}, {284, &TIP::PlanarConfiguration, false},
      {259, &TIP::Compression, true},      {2099, &TIP::ProcessThisPage, false},
      {2115, &TIP::TransferWidthSync, false}, {256, &TIP::ImageWidth, false},
      {257, &TIP::ImageLength, false},     {266, &TIP::FillOrder, true},
      {2100, &TIP::TrueImageWidth, false}, {2162, &TIP::TrueImageLength, false},
      {2102, &TIP::TrueBitsPerSample, false}, {2103, &TIP::TrueSamplesPerPixel, false},
      {2104, &TIP::Brightness, false},     {2105, &TIP::Contrast, false},
      {2113, &TIP::XPosition, false},      {2114, &TIP::YPosition, false},
      {2110, &TIP::Margin, false},         {2116, &TIP::UpperOffset, false},
      {2117, &TIP::LowerOffset, false},    {5142, &TIP::EdgeEmphasisIntensity, false},
      {2124, &TIP::FrontDropout, false},   {2125, &TIP::BackDropout, false},
      {1823, &TIP::ColorEmphasis, false},  {2130, &TIP::CondenserLensPosition, false},
      {2129, &TIP::UsedBitsPerSample, false}, {2127, &TIP::AEFaintAdjustment, false},
      {2132, &TIP::BorderMode, false},     {2134, &TIP::DpiImageSensorValidWidth, false},
      {2138, &TIP::AbsoluteXPosition, false}, {2139, &TIP::AbsoluteYPosition, false},
      {1821, &TIP::CropDetect, false},     {4194, &TIP::CropMethod, false},
      {4736, &TIP::TransparencyType, false}, {2144, &TIP::AddScaleWidth, false},
      {2145, &TIP::AddScaleLength, false}, {2146, &TIP::BorderMarginMM, false},
      {2148, &TIP::DetectBarcodeInfo, false}, {2167, &TIP::TextEnhancedMode, false},
      {2168, &TIP::PagePackingMode, false},
  };
  for (const Case& c : cases) {
    // A new CTIP for each case, or the 1234 left by an earlier tag could hide one that fills the
    // wrong field.
    CTIP tip;
    const TipTake take = tip.TakeLongTag(c.tag, 1234);
    EXPECT_TRUE(take.stored) << c.tag;
    EXPECT_EQ(take.forward, c.forward) << c.tag;
    EXPECT_FALSE(take.pageMode);
    EXPECT_EQ(tip.*c.field, 1234) << c.tag;
  }

  // A tag the tip does not know is left unstored but still forwarded, so it is not lost for
  // whoever comes next.
  CTIP tip;
  const TipTake unknown = tip.TakeLongTag(1234, 5);
  EXPECT_FALSE(unknown.stored);
  EXPECT_TRUE(unknown.forward);
}

TEST(TipTest, PolarityScannerStateAndRationals) {
  CTIP tip;
  // Polarity 2 is recorded but leaves EffectivePolarity at 0, while 1 goes into both fields.
  EXPECT_FALSE(tip.TakeLongTag(2101, 2).forward);
  EXPECT_EQ(tip.NegaPosiPolarity, 2);
  EXPECT_EQ(tip.EffectivePolarity, 0);
  tip.TakeLongTag(2101, 1);
  EXPECT_EQ(tip.EffectivePolarity, 1);

  // Page mode is reported for state bit 0x2 and not for 0x1, although both values are stored.
  EXPECT_FALSE(tip.TakeLongTag(2106, 0x1).pageMode);
  EXPECT_EQ(tip.ScannerState, 0x1u);
  EXPECT_TRUE(tip.TakeLongTag(2106, 0x2).pageMode);
  EXPECT_TRUE(tip.IsPageProcess());
  // 0x50 has two bits set, and one store of it turns on both flags checked here.
  tip.TakeLongTag(2163, 0x50);
  EXPECT_TRUE(tip.IsDeleteHole());
  EXPECT_TRUE(tip.IsUsedImageRot());

  // The resolutions (282, 283) are stored and forwarded; the percentages (2160, 2161) are stored
  // only. Numerator and denominator are kept as given: 600/2 is not reduced to 300/1.
  const TipTake x = tip.TakeRationalTag(282, 600, 2);
  EXPECT_TRUE(x.stored);
  EXPECT_TRUE(x.forward);
  EXPECT_EQ(tip.XResolution.Numerator, 600);
  EXPECT_EQ(tip.XResolution.Denominator, 2);
  EXPECT_TRUE(tip.TakeRationalTag(283, 300, 1).forward);
  EXPECT_EQ(tip.YResolution.Numerator, 300);
  const TipTake w = tip.TakeRationalTag(2160, 1, 2);
  EXPECT_TRUE(w.stored);
  EXPECT_FALSE(w.forward);
  EXPECT_FALSE(tip.TakeRationalTag(2161, 3, 4).forward);
  EXPECT_EQ(tip.ImageLengthPercentage.Denominator, 4);
  EXPECT_FALSE(tip.TakeRationalTag(999, 1, 1).stored);
}

TEST(TipTest, TagMessagesOfTheQueue) {
  CTIP tip;
  EXPECT_TRUE(tip.TakeTag(SDKMsgTagLongC(256, 1700)).stored);
  EXPECT_EQ(tip.ImageWidth, 1700);
  EXPECT_TRUE(tip.TakeTag(SDKMsgTagRatC(282, 200, 1)).stored);
  EXPECT_EQ(tip.XResolution.Numerator, 200);
  // The message's type counts as well as its tag: 256 fills ImageWidth as a long, but as text it
  // is passed on unstored.
  const TipTake text = tip.TakeTag(SDKMsgTagAsciiC(256, "x"));
  EXPECT_FALSE(text.stored);
  EXPECT_TRUE(text.forward);
  EXPECT_FALSE(tip.TakeTag(SDKMsgWindowDoneC()).stored);
}

TEST(TipTest, BulkRecordIsCopiedAndItsRecordsBecomeTheTips) {
  // Declared outside the inner block so that the count can still be read after the CTIP is
  // destroyed.
  Counted counted;
  {
    CTIP tip;
    Install(tip, counted);
    auto* bulk = new PageParameterRecord;
    bulk->ImageWidth = 1700;
    bulk->ImageLength = 2200;
    bulk->BitsPerSample = 8;
    bulk->SamplesPerPixel = 3;
    bulk->NegaPosiPolarity = 2;
    // The front-side bit is what makes GetDropout return FrontDropout, 2, rather than BackDropout,
    // 3.
    bulk->ScannerState = SS_SKEW_CORRECT | SS_FRONT_SIDE;
    bulk->ScannerState2 = SS2_DELETE_HOLE;
    bulk->Brightness = -3;
    bulk->TrueSamplesPerPixel = 1;
    bulk->PlanarConfiguration = 1;
    bulk->TransferWidthSync = 5100;
    bulk->FrontDropout = 2;
    bulk->BackDropout = 3;
    // Width at 1/2 is enough for IsScaled, even though the length stays at 1/1.
    bulk->ImageWidthPercentage = {1, 2};
    bulk->ImageLengthPercentage = {1, 1};
    bulk->Brightness2 = 90;
    bulk->Compression = 6;
    bulk->RotationAngle = 90;
    bulk->JpegThaw = 1;
    bulk->FrontBackShadingPointer = new int32_t[4];
    bulk->GammaDataPointer = NewGamma();
    bulk->OcrStrPointer = new char[8];
    bulk->lpDeskewInfo = new DESKEW_INFO;
    // Noted before the hand-over, so the later comparison need not read bulk once the tip has
    // taken it.
    void* shading = bulk->FrontBackShadingPointer;
    const TipTake take = tip.TakeLongTag(TAG_VORN_DRIVER_POINTERTAG, Address(bulk));
    EXPECT_TRUE(take.stored);
    EXPECT_FALSE(take.forward);

    EXPECT_EQ(tip.ImageWidth, 1700);
    EXPECT_EQ(tip.ImageLength, 2200);
    EXPECT_EQ(tip.TransferWidthSync, 5100);
    EXPECT_EQ(tip.EffectivePolarity, 0);
    EXPECT_TRUE(tip.IsAutoExposure());
    EXPECT_TRUE(tip.IsSkewCorrect());
    EXPECT_EQ(tip.GetDropout(), 2) << "front side";
    EXPECT_TRUE(tip.IsScaled());
    EXPECT_EQ(tip.GetBrightness2(), 90);
    EXPECT_TRUE(tip.IsJpegThawing());
    EXPECT_EQ(tip.FrontBackShadingPointer, shading);
    ASSERT_NE(tip.GetGammaMaster(), nullptr);
    EXPECT_EQ(tip.GetGammaBlue(), tip.GetGammaMaster());
    ASSERT_NE(tip.lpDeskewInfo, nullptr);
    // 1200 is the resolution a new DESKEW_INFO starts with.
    EXPECT_EQ(tip.lpDeskewInfo->resolution, 1200);

    // A second record replaces the first one's blocks, which are freed.
    auto* next = new PageParameterRecord;
    // This record brings only gamma data. Its empty shading, OCR and deskew pointers replace the
    // old ones too, so those blocks are released and not kept, and ImageWidth falls from 1700 to
    // the record's 0.
    next->GammaDataPointer = NewGamma();
    tip.TakeLongTag(TAG_VORN_DRIVER_POINTERTAG, Address(next));
    EXPECT_EQ(counted.gamma, 1);
    EXPECT_EQ(counted.shading, 1);
    EXPECT_EQ(counted.ocr, 1);
    EXPECT_EQ(tip.lpDeskewInfo, nullptr);
    EXPECT_EQ(tip.ImageWidth, 0);
  }
  // One release came from the replacement above, the second from the destructor.
  EXPECT_EQ(counted.gamma, 2) << "the CTIP frees what it still holds";
}

TEST(TipTest, PageDataIsReleasedOnceAndTheClearEmptiesEverything) {
  Counted counted;
  CTIP tip;
  Install(tip, counted);
  // The layout starts with 2 and a DESKEW_INFO with its type, 3. Both go in under the same tag and
  // must end up in different fields.
  auto* layout = new int32_t[6]{2, 0, 0, 0, 0, 0};
  auto* deskew = new DESKEW_INFO;
  deskew->isPrecise = 1;
  tip.TakeLongTag(TAG_VORN_DRIVER_POINTERTAG, Address(layout));
  tip.TakeLongTag(TAG_VORN_DRIVER_POINTERTAG, Address(deskew));
  // Shading, gamma and OCR blocks can also arrive singly, each under its own tag, and the tip then
  // owns them just as it owns those of a bulk record.
  tip.TakeLongTag(2128, Address(new int32_t[4]));
  tip.TakeLongTag(2126, Address(NewGamma()));
  tip.TakeLongTag(2155, Address(new char[4]));
  EXPECT_EQ(tip.LayoutRecord, layout);
  EXPECT_EQ(tip.lpDeskewInfo, deskew);

  tip.ReleasePageData();
  EXPECT_EQ(counted.shading, 1);
  EXPECT_EQ(counted.gamma, 1);
  EXPECT_EQ(counted.ocr, 1);
  EXPECT_EQ(counted.layout, 1);
  EXPECT_EQ(tip.FrontBackShadingPointer, nullptr);
  EXPECT_EQ(tip.GammaDataPointer, nullptr);
  EXPECT_EQ(tip.OcrStrPointer, nullptr);
  EXPECT_EQ(tip.LayoutRecord, nullptr);
  EXPECT_EQ(tip.lpDeskewInfo, nullptr);
  // The first call set the pointers to null, so a repeated call finds nothing to release.
  tip.ReleasePageData();
  EXPECT_EQ(counted.shading, 1) << "nothing is freed twice";

  // The capture starts before the two tags are taken, so the single line expected below also shows
  // that taking them traces nothing.
  classlibtest::LineCapture trace(classlibtest::LineCapture::Trace);
  tip.TakeLongTag(256, 10);
  tip.TakeLongTag(2128, Address(new int32_t[4]));
  tip.LinesReceived = 5;
  tip.Clear();
  EXPECT_EQ(trace.Take(), std::vector<std::string>{"ThreadProcessInitialize"});
  // One release from ReleasePageData and one from Clear, which frees the block taken in between.
  EXPECT_EQ(counted.shading, 2);
  EXPECT_EQ(tip.ImageWidth, 0);
  EXPECT_EQ(tip.FrontBackShadingPointer, nullptr);
  EXPECT_EQ(tip.LinesReceived, 5) << "the counters are the filter thread's";
}

TEST(TipTest, AccessorRules) {
  CTIP tip;
  struct Level {
    int32_t value, brightness, contrast;
  };
  // Zero and negative levels read as the defaults, 128 for brightness and 4 for contrast; 1 and
  // 200 come back unchanged.
  for (const Level& l : {Level{0, 128, 4}, Level{-5, 128, 4}, Level{1, 1, 1}, Level{200, 200, 200}}) {
    tip.Brightness = tip.Brightness2 = l.value;
    tip.Contrast = tip.Contrast2 = l.value;
    EXPECT_EQ(tip.GetBrightness(), l.brightness) << l.value;
    EXPECT_EQ(tip.GetBrightness2(), l.brightness) << l.value;
    EXPECT_EQ(tip.GetContrast(), l.contrast) << l.value;
    EXPECT_EQ(tip.GetContrast2(), l.contrast) << l.value;
  }
  tip.Brightness = -3;
  EXPECT_TRUE(tip.IsAutoExposure());
  tip.Brightness = 128;
  EXPECT_FALSE(tip.IsAutoExposure());

  struct Turn {
    bool bit22;
    int32_t angle;
    bool rotated;
  };
  // The state bit and the angle each add a quarter turn, and two of them cancel: the bit with 90
  // makes 180, which is not rotated by 90. The bit with 180 makes 270 and counts; -90 counts like
  // 270.
  for (const Turn& t : {Turn{false, 0, false}, Turn{true, 0, true}, Turn{false, 90, true}, Turn{true, 90, false},
                        Turn{false, 270, true}, Turn{true, 180, true}, Turn{false, -90, true}}) {
    tip.ScannerState = t.bit22 ? static_cast<uint32_t>(SS_ROTATE90) : 0u;
    tip.RotationAngle = t.angle;
    EXPECT_EQ(tip.IsRotated90(), t.rotated) << t.bit22 << " " << t.angle;
  }

  tip.ScannerState = 0;
  tip.RotationAngle = 0;
  tip.ImageWidthPercentage = {2, 2};
  tip.ImageLengthPercentage = {0, 0};
  EXPECT_FALSE(tip.IsScaled()) << "2/2 and an unset percentage are 1/1";
  tip.ImageLengthPercentage = {3, 2};
  EXPECT_TRUE(tip.IsScaled());

  // A NegaPosiPolarity of 1 wins over a stored EffectivePolarity of 0; with 2 the stored value is
  // returned.
  tip.NegaPosiPolarity = 1;
  tip.EffectivePolarity = 0;
  EXPECT_EQ(tip.GetEffectivePolarity(), 1);
  tip.NegaPosiPolarity = 2;
  tip.EffectivePolarity = 1;
  EXPECT_EQ(tip.GetEffectivePolarity(), 1);

  // ScannerState was reset to 0 above, so the front-side bit is clear and the back's dropout
  // applies.
  tip.FrontDropout = 1;
  tip.BackDropout = 3;
  EXPECT_EQ(tip.GetDropout(), 3);
  tip.UpperOffset = 10;
  tip.LowerOffset = 5;
  EXPECT_EQ(tip.GetOffsetLines(), 15);
  EXPECT_EQ(tip.GetGammaMaster(), nullptr);

  // An argument of 1 sets the flag and returns it, a call without one only reads it, and -1 gives
  // false again.
  EXPECT_FALSE(tip.BottomUp());
  EXPECT_TRUE(tip.BottomUp(1));
  EXPECT_TRUE(tip.BottomUp());
  EXPECT_FALSE(tip.BottomUp(-1));
  EXPECT_TRUE(tip.IsSoftwareProcess());
}

TEST(TipTest, JpegFilterIsNeededOnlyForJpegPagesThatAskForWork) {
  struct Case {
    uint32_t state, state2;
    int32_t crop, angle, thaw;
    bool needed;
  };
  // One request per row, to show that each is enough alone. Mirror, median and SS2_IMAGE_ROT do
  // not call for the filter, whereas an angle of 180 does, although it is no quarter turn.
  const Case cases[] = {
      {0, 0, 0, 0, 0, false},
      {SS_AUTO_SIZE, 0, 0, 0, 0, true},
      {SS_SKEW_CORRECT, 0, 0, 0, 0, true},
      {SS_BIT28, 0, 0, 0, 0, true},
      {SS_BIT30, 0, 0, 0, 0, true},
      {SS_ROTATE90, 0, 0, 0, 0, true},
      {SS_MIRROR | SS_MEDIAN, 0, 0, 0, 0, false},
      {0, SS2_DELETE_HOLE, 0, 0, 0, true},
      {0, SS2_BIT3, 0, 0, 0, true},
      {0, SS2_IMAGE_ROT, 0, 0, 0, false},
      {0, 0, 1, 0, 0, true},
      {0, 0, 0, 180, 0, true},
      {0, 0, 0, 0, 1, true},
  };
  for (const Case& c : cases) {
    CTIP tip;
    tip.ScannerState = c.state;
    tip.ScannerState2 = c.state2;
    tip.CropDetect = c.crop;
    tip.RotationAngle = c.angle;
    tip.JpegThaw = c.thaw;
    tip.Compression = 6;
    EXPECT_EQ(tip.IsJpegFilterNeeded(), c.needed) << std::hex << c.state << " " << c.state2;
    // The same requests with another compression: none of them may ask for the JPEG filter.
    tip.Compression = 1;
    EXPECT_FALSE(tip.IsJpegFilterNeeded());
  }
}

TEST(TipTest, WhiteIsZeroInversionOfOneBitPages) {
  struct Case {
    uint32_t options;
    int32_t detectPageType;
    bool sideFlag;
    int32_t bps, spp;
    bool inverted;
  };
  // Option 0x1 inverts when the side flag is set, 0x2 when it is clear. Page type 0 rules
  // inversion out even with both options on, as do 8 bits per sample or 3 samples per pixel; 0x4
  // alone does nothing.
  const Case cases[] = {
      {0x1, 1, true, 1, 1, true},   {0x1, 1, false, 1, 1, false}, {0x2, 1, false, 1, 1, true},
      {0x2, 1, true, 1, 1, false},  {0x3, 2, false, 1, 1, true},  {0x3, 0, true, 1, 1, false},
      {0x3, 1, true, 8, 1, false},  {0x3, 1, true, 1, 3, false},  {0x4, 1, true, 1, 1, false},
  };
  for (const Case& c : cases) {
    CTIP tip;
    tip.BitsPerSample = c.bps;
    tip.SamplesPerPixel = c.spp;
    EXPECT_EQ(IsWhiteIsZeroInverted(c.options, c.detectPageType, c.sideFlag, tip), c.inverted)
        << c.options << " " << c.detectPageType << " " << c.sideFlag << " " << c.bps << "/" << c.spp;
  }
}

TEST(TipTest, DeskewInfoIs52LittleEndianBytes) {
  const DESKEW_INFO fresh;
  uint8_t bytes[DESKEW_INFO::kBytes];
  fresh.ToBytes(bytes);
  // Type 3 comes first, the slant vector's x of 1 is at byte 36, and the resolution at byte 48:
  // 0xB0 + 4 * 256 = 1200.
  const uint8_t expectedFresh[52] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xB0, 4, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 52), std::vector<uint8_t>(expectedFresh, expectedFresh + 52));

  DESKEW_INFO info;
  // Four different byte values reveal any change of byte order: 0x04 must be at offset 4 and 0x01
  // at offset 7. The -2 after it becomes FE FF FF FF at offsets 8 to 11.
  info.leftTop = {0x01020304, -2};
  info.rightTop = {100, 5};
  info.leftBottom = {7, 3000};
  info.rightBottom = {4000, 3100};
  info.slantVector = {-1, 0x7FFFFFFF};
  info.isPrecise = 1;
  info.resolution = 300;
  info.ToBytes(bytes);
  EXPECT_EQ(bytes[4], 0x04);
  EXPECT_EQ(bytes[7], 0x01);
  EXPECT_EQ(bytes[8], 0xFE);
  EXPECT_EQ(bytes[11], 0xFF);
  EXPECT_EQ(bytes[36], 0xFF);
  EXPECT_EQ(bytes[43], 0x7F);
  EXPECT_EQ(bytes[44], 1);
  // 300 is 0x012C, so 0x2C is stored first and 0x01 after it.
  EXPECT_EQ(bytes[48], 300 & 0xFF);
  EXPECT_EQ(bytes[49], 300 >> 8);
  // Reading the bytes back must restore the sign of -2 and the full 0x7FFFFFFF, and the type that
  // was never set by hand.
  const DESKEW_INFO back = DESKEW_INFO::FromBytes(bytes);
  EXPECT_EQ(back.leftTop.x, info.leftTop.x);
  EXPECT_EQ(back.leftTop.y, -2);
  EXPECT_EQ(back.rightBottom.y, 3100);
  EXPECT_EQ(back.slantVector.y, 0x7FFFFFFF);
  EXPECT_EQ(back.resolution, 300);
  EXPECT_EQ(back.type, 3);
}
