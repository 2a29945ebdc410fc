// The model's settings sheet description and page parameters: the image tags and the parameter
// record each page puts into the scan queue, word by word, the TIP the filter side fills from them,
// and the TIP filled without scanning.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/core/PageParams.h"
#include "framework/queue/SDKMsgC.h"
#include "tests/driver/PageParamsTestSupport.h"
#include "tests/support/ThrownCode.h"

namespace {

using m470test::ThrownCode;
using pagetest::ModelTest;
using ::testing::ElementsAre;

using Items = std::vector<std::pair<int32_t, intptr_t>>;

class PageParamsTest : public ModelTest {
 protected:
  // Starts each test from a plain bi-level page at 300 dpi with the features that would change its
  // size or content turned off. A test then turns on what it is about.
  PageParamsTest() {
    Set("SamplesPerPixel", 1);
    Set("BitsPerSample", 1);
    SetDpi(300, 300);
    Set("DetectPageType", 0);
    Set("TagAutoSize", 0);
    Set("OxaDeskew", 0);
    Set("FilterTextEnhanced", 0);
  }
  // The long-tag items in the scan queue, in order. The page records they carry are kept here, so
  // that their values stay valid addresses for TakeRecord.
  Items Queued() {
    Items items;
    for (const auto& item : m_Driver.queued) {
      if (auto* record = dynamic_cast<PageRecordMsgC*>(item.get())) {
        // The record passes from the queue item to m_Records. Otherwise clearing the queue below
        // would free it and leave a dangling address in items.
        const intptr_t address = record->ReleaseRecord();
        m_Records.emplace_back(reinterpret_cast<PageParameterRecord*>(address));
        items.emplace_back(TAG_VORN_DRIVER_POINTERTAG, address);
      } else if (const auto* tag = SDKMsgAsTagLong(item.get())) {
        items.emplace_back(tag->GetTag(), tag->GetValue());
      }
    }
    // The queue starts empty again, so a test that scans several pages in a loop gets the items of
    // the latest page alone.
    m_Driver.queued.clear();
    return items;
  }
  // The items the model put after the framework's own: from the first of `first` on.
  static Items From(const Items& all, size_t count) {
    // Takes the last count items. If there are fewer, the result is empty, so the comparison fails
    // cleanly and no iterator goes before the beginning.
    return count <= all.size() ? Items(all.end() - static_cast<std::ptrdiff_t>(count), all.end()) : Items{};
  }
  // Finds the record by its address and hands it to the caller, who then owns it. Null means that
  // the items carry no record or that it was already taken.
  PageRecordPtr TakeRecord(const Items& items) {
    for (const auto& [tag, value] : items) {
      if (tag != TAG_VORN_DRIVER_POINTERTAG) continue;
      for (PageRecordPtr& held : m_Records) {
        if (reinterpret_cast<intptr_t>(held.get()) == value) return std::move(held);
      }
    }
    return nullptr;
  }

 private:
  // Owns the records that no test has taken and frees them when the fixture is destroyed.
  std::vector<PageRecordPtr> m_Records;
};

TEST_F(PageParamsTest, SheetTabsPerDialogKind) {
  struct Case {
    int32_t kind;
    const char* text;
    int32_t flag;
  };
  // The kinds differ in their tab names: kind 2 has its own names for three of the four tabs, and
  // a kind without a basic tab, such as 9, gets the remaining three. The part after the comma is
  // the title, with %1 left for the caller to fill.
  const Case cases[] = {
      {0, "TAB_BASIC_SETTING|TAB_BRIGHTNESS_SETTING|TAB_IMAGEPROCESSING_SETTING|TAB_OTHERS_SETTING,Properties for %1",
       1},
      {1,
       "TAB_ZENTRIX_BASIC_SETTING|TAB_BRIGHTNESS_SETTING|TAB_IMAGEPROCESSING_SETTING|TAB_OTHERS_SETTING,"
       "Properties for %1",
       1},
      {2,
       "TAB_TWAIN_BASIC_SETTING|TAB_BRIGHTNESS_SETTING|TAB_TWAIN_IMAGEPROCESSING_SETTING|TAB_TWAIN_OTHERS_SETTING,"
       "Properties for %1",
       1},
      {9, "TAB_BRIGHTNESS_SETTING|TAB_IMAGEPROCESSING_SETTING|TAB_OTHERS_SETTING,Properties for %1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The old text and the flag 7 are there to be overwritten. A call that appended to the text or
    // left the flag alone would fail.
    std::string text = "left over";
    int32_t flag = 7;
    m_Driver.GetDialogName(c.kind, text, flag);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(flag, c.flag);
    // The form the framework calls starts from a cleared flag: a page list still says it is a sheet.
    int32_t sheet = 0;
    uint32_t options = 0;
    m_Driver.GetDialogName(c.kind, text, sheet, options);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(sheet, 1);
  }
  EXPECT_EQ(m_Driver.GetDialogName(0), "SETDIALOG") << "the framework's dialog names stay";
}

TEST_F(PageParamsTest, SheetButtonsAddOnDialogsAndFlags) {
  const int32_t* buttons = m_Driver.GetSheetButtons();
  std::vector<int32_t> list;
  // The button list has no count and ends with a 0, so a button number can never be 0.
  for (; *buttons != 0; ++buttons) list.push_back(*buttons);
  EXPECT_THAT(list, ElementsAre(8466, 1, 2, 6, 9));
  EXPECT_STREQ(m_Driver.GetAddOnDialogName(0), "ADDONONLYDIALOG");
  EXPECT_STREQ(m_Driver.GetAddOnDialogName(1), "ADDONONLYPREVIEWDIALOG");
  EXPECT_STREQ(m_Driver.GetAddOnDialogName(2), "ADDONONLYTEXT_COUNTERDIALOG");
  // An index past the last name gives null, which callers must check before using the result as a
  // string.
  EXPECT_EQ(m_Driver.GetAddOnDialogName(3), nullptr);
  M().m_PartialTagResult = 1;
  EXPECT_EQ(m_Driver.ClearPartialTagResult(), 0);
  EXPECT_EQ(M().m_PartialTagResult, 0);
  EXPECT_EQ(m_Driver.SelectVirtualScanner(), 1);
  EXPECT_TRUE(M().UseVirtualScanner.load());
}

TEST_F(PageParamsTest, AFilteredPageSendsItsSixImageTagsAndNoRecord) {
  // With the filter already done, the tags come from this kept page and not from the scan window:
  // 1000 by 1400, one bit, one sample.
  M().m_PageImageState = {.ImageFilterDone = true,
                          .SecondFlag = false,
                          .Page = {.Present = true, .Width = 1000, .Length = 1400, .BitsPerSample = 1,
                                   .SamplesPerPixel = 1}};
  m_Driver.ScanForwardTags(0);
  const Items all = Queued();
  // Asked of the driver because it depends on the settings. The numbers below are TIFF tags: 256
  // width, 257 length, 258 bits, 277 samples, 284 planar configuration and 262 photometric
  // interpretation.
  const int32_t photometric = m_Driver.GetPagePhotometric();
  EXPECT_THAT(From(all, 6), ElementsAre(std::pair<int32_t, intptr_t>{256, 1000}, std::pair<int32_t, intptr_t>{257, 1400},
                                        std::pair<int32_t, intptr_t>{258, 1}, std::pair<int32_t, intptr_t>{277, 1},
                                        std::pair<int32_t, intptr_t>{284, 1},
                                        std::pair<int32_t, intptr_t>{262, photometric}));
  for (const auto& item : all) EXPECT_NE(item.first, TAG_VORN_DRIVER_POINTERTAG);
  // In TIFF a photometric value of 0 means that white is zero, so the kept page must be marked to
  // match the tag that was sent.
  EXPECT_EQ(M().m_PageImageState.Page.WhiteIsZero, photometric == 0);

  // A page marked as filtered but not present has no size to send, so the call throws -4433.
  M().m_PageImageState.Page.Present = false;
  EXPECT_EQ(ThrownCode([&] { m_Driver.ScanForwardTags(0); }), -4433);
}

TEST_F(PageParamsTest, TheRecordFollowsTheImageTagsWordByWordAndFillsTheTip) {
  Set("Brightness", 140);
  Set("Contrast", 5);
  // A page turned upside down by its recognised direction (a turned scan orientation is refused
  // while the page steps cannot turn a page; a quarter turns only a page the pass cuts to its sheet).
  Set("RecognizeDirection", 1);
  M().m_Direction = {.Valid = 1, .Recognised = 1, .Angle = 180};
  M().m_DeskewInfo[0] = DESKEW_INFO{};
  M().m_DeskewInfo[0].isPrecise = 1;
  M().m_DeskewInfo[0].leftTop = {100, 200};
  M().m_DeskewInfo[0].rightBottom = {2000, 3000};
  M().m_ReSampling.m_FullReread = true;
  M().m_ReSampling.m_Value = 2;
  // These values lead to the shift of -30 in both directions that the deskew checks below expect.
  // The two factors differ, so mixing up x and y would show.
  M().m_ReSamplingShift = {.ShiftX = 10, .ShiftY = 20, .FactorX = SDKRatC(1, 2), .FactorY = SDKRatC(1, 4), .Lines = 40};

  m_Driver.ScanForwardTags(0);
  // The last eight items are seven image tags and then the page record. The comparison below
  // leaves out the final item, whose value is an address.
  const Items items = From(Queued(), 8);
  PageRecordPtr record = TakeRecord(items);
  ASSERT_NE(record, nullptr);
  const PageParameterRecord& r = *record;
  EXPECT_THAT(Items(items.begin(), items.end() - 1),
              ElementsAre(std::pair<int32_t, intptr_t>{258, r.BitsPerSample}, std::pair<int32_t, intptr_t>{277, r.SamplesPerPixel},
                          std::pair<int32_t, intptr_t>{259, r.Compression},
                          std::pair<int32_t, intptr_t>{262, r.PhotometricInterpretation},
                          std::pair<int32_t, intptr_t>{284, r.PlanarConfiguration},
                          std::pair<int32_t, intptr_t>{256, r.ImageWidth}, std::pair<int32_t, intptr_t>{257, r.ImageLength}));

  PageScanRect rect;
  m_Driver.GetScanRect(&rect, 0, false);
  PlusArea window{}, area{};
  // The expected sizes come from the driver's own geometry functions, called with the same scan
  // rectangle. The checks then hold for whatever default window the model has.
  m_Driver.ImageTerritoryPLUS_Ex(window, rect, 0, 0, false);
  // The M-470 offers no margin: the page the application is told of is the window without one.
  m_Driver.ImageTerritoryPLUS_Margin(area, rect, 0, 0, 0, 0);
  // With an empty area many of the comparisons below would be 0 against 0 and prove nothing.
  ASSERT_GT(area[kImageWidthPLUS], 0);

  // Word by word, in the record's order (pointer words by what they point to).
  EXPECT_EQ(r.Type, 1);
  // The width is rounded up to a multiple of 4, so it lies less than 4 above the area's width. A
  // width of 2550, for example, would become 2552. The length is not rounded.
  EXPECT_EQ(r.ImageWidth % 4, 0);
  EXPECT_GE(r.ImageWidth, area[kImageWidthPLUS]);
  EXPECT_LT(r.ImageWidth, area[kImageWidthPLUS] + 4);
  EXPECT_EQ(r.ImageLength, area[kImageLengthPLUS]);
  EXPECT_EQ(r.BitsPerSample, 1);
  EXPECT_EQ(r.SamplesPerPixel, 1);
  EXPECT_EQ(r.DetectBarcodeInfo, 0);
  EXPECT_EQ(r.OcrStrPointer, nullptr);
  EXPECT_EQ(r.NegaPosiPolarity, 1);
  // The page's state words as the state rule made them for this page: Margin is off.
  EXPECT_EQ(r.ScannerState, M().m_PageScannerState);
  EXPECT_EQ(r.ScannerState & (1u << 8), 0u);
  EXPECT_EQ(r.ScannerState2, M().m_PageScannerState2);
  EXPECT_EQ(r.Brightness, 140);
  EXPECT_EQ(r.Contrast, 5);
  EXPECT_EQ(r.TrueImageWidth, window[kImageWidthPLUS]);
  EXPECT_EQ(r.TrueImageLength, window[kImageLengthPLUS]);
  EXPECT_EQ(r.TrueBitsPerSample, 1);
  EXPECT_EQ(r.TrueSamplesPerPixel, 1);
  EXPECT_EQ(r.Margin, 0);
  EXPECT_EQ(r.EdgeEmphasisIntensity, Tag("EdgeEmphasisIntensity")->GetLong(0));
  EXPECT_EQ(r.PhotometricInterpretation, m_Driver.GetPagePhotometric());
  // Bytes per line of a one-bit image, rounded up from the width before its rounding to 4: 2550
  // pixels would give (2550 + 7) / 8 = 319.
  EXPECT_EQ(r.TransferWidthSync, (area[kImageWidthPLUS] + 7) / 8);
  EXPECT_EQ(M().m_TransferWidthSync, r.TransferWidthSync);
  EXPECT_EQ(r.ScanPageWidth, window[kImageWidthPLUS]);
  EXPECT_EQ(r.ScanPageLength, window[kImageLengthPLUS]);
  // The area's position can be negative, while the record carries its distance from zero, hence
  // the absolute value.
  EXPECT_EQ(r.XPosition, std::abs(area[kImageXPositionPLUS]));
  EXPECT_EQ(r.AbsoluteXPosition, r.XPosition);
  EXPECT_EQ(r.YPosition, std::abs(area[kImageYPositionPLUS]));
  EXPECT_EQ(r.AbsoluteYPosition, r.YPosition);
  EXPECT_EQ(r.DpiImageSensorValidWidth, 0);
  EXPECT_EQ(r.UpperOffset, 0) << "one line for both sides";
  EXPECT_EQ(r.LowerOffset, 0);
  EXPECT_EQ(r.FrontBackShadingPointer, nullptr) << "suppressed by default";
  EXPECT_EQ(r.GammaDataPointer, nullptr);
  EXPECT_EQ(r.UsedBitsPerSample, 1);
  EXPECT_EQ(r.AddScaleWidth, window[kImageWidthPLUS]);
  EXPECT_EQ(r.AddScaleLength, window[kImageLengthPLUS]);
  // A ratio of 1/1 in both directions means no scaling, which agrees with IsScaled() being false
  // on the filter side below.
  EXPECT_EQ(r.ImageWidthPercentage.Numerator, 1);
  EXPECT_EQ(r.ImageWidthPercentage.Denominator, 1);
  EXPECT_EQ(r.ImageLengthPercentage.Numerator, 1);
  EXPECT_EQ(r.ImageLengthPercentage.Denominator, 1);
  EXPECT_EQ(r.BorderMode, 3);
  EXPECT_EQ(r.BorderMarginMM, 0);
  // Compression says how the data travels, where 1 is uncompressed in TIFF terms. JpegThaw below
  // carries the compression that was set for the page.
  EXPECT_EQ(r.Compression, 1);
  EXPECT_EQ(r.JpegThaw, 1) << "the true compression";
  EXPECT_EQ(r.RotationAngle, 180);
  ASSERT_NE(r.lpDeskewInfo, nullptr);
  // Re-sampled with type 2: dx = -10 - 1 x 40 / 2 = -30, dy = -20 - 40 x 1 / 4 = -30.
  EXPECT_EQ(r.lpDeskewInfo->leftTop.x, 70);
  EXPECT_EQ(r.lpDeskewInfo->leftTop.y, 170);
  // Both corners move by the same -30, so the sheet keeps its size: 1970 - 70 = 1900 wide and 2970
  // - 170 = 2800 long, as before the shift.
  EXPECT_EQ(r.lpDeskewInfo->rightBottom.x, 1970);
  EXPECT_EQ(r.lpDeskewInfo->rightBottom.y, 2970);
  EXPECT_EQ(M().m_DeskewInfo[0].leftTop.x, 100) << "the side's own record stays";

  // The filter side: the record's words in its TIP, the deskew copy taken over.
  CTIP tip;
  tip.SetBlockRelease({.shading = ReleasePageShadingRecord, .gamma = ReleasePageGammaRecord, .ocr = {}, .layout = {}});
  // Remembered now because the next line gives the record away. After that r must not be read, and
  // the checks below use values taken earlier.
  const DESKEW_INFO* deskew = r.lpDeskewInfo;
  EXPECT_TRUE(tip.TakeLongTag(TAG_VORN_DRIVER_POINTERTAG, reinterpret_cast<intptr_t>(record.release())).stored);
  EXPECT_EQ(tip.ImageWidth % 4, 0);
  EXPECT_EQ(tip.TransferWidthSync, (area[kImageWidthPLUS] + 7) / 8);
  EXPECT_EQ(tip.Brightness, 140);
  EXPECT_EQ(tip.Margin, 0);
  EXPECT_EQ(tip.BorderMode, 3);
  EXPECT_EQ(tip.RotationAngle, 180);
  EXPECT_EQ(tip.NegaPosiPolarity, 1);
  // The same address shows that the TIP took over the record's deskew copy and did not make
  // another.
  EXPECT_EQ(tip.lpDeskewInfo, deskew);
  EXPECT_FALSE(tip.IsScaled());
}

// The turn the record asks for a recognised direction: the sheet's turn back, where a quarter turns
// only a page the page pass cuts to its sheet (automatic size with deskew), as when the pass judges
// the direction itself; otherwise the page keeps its shape and the direction is only reported.
TEST_F(PageParamsTest, TheRecordTurnsByTheRecognisedDirectionAQuarterOnlyWithAutomaticSize) {
  struct Case {
    const char* name;
    int32_t recognised, autoSize, deskew, turn;
  };
  // The turn undoes the recognised angle: 360 - 270 = 90 and 360 - 90 = 270, while 180 is its own
  // opposite. The third case shows that automatic size without deskew is not enough for a quarter
  // turn.
  const Case cases[] = {{"upside down in a window", 180, 0, 0, 180},
                        {"a quarter in a window", 270, 0, 0, 0},
                        {"a quarter cut by the device", 270, 1, 0, 0},
                        {"a quarter cut to the sheet", 270, 1, 1, 90},
                        {"the other quarter cut to the sheet", 90, 1, 1, 270}};
  Set("RecognizeDirection", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set("TagAutoSize", c.autoSize);
    Set("OxaDeskew", c.deskew);
    M().m_Direction = {.Valid = 1, .Recognised = 1, .Angle = c.recognised};
    m_Driver.ScanForwardTags(0);
    PageRecordPtr record = TakeRecord(Queued());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->RotationAngle, c.turn);
    EXPECT_EQ(record->ScannerState & SS_RECOGNIZE_DIRECTION, 0u) << "the page pass does not judge the sheet again";
  }
}

TEST_F(PageParamsTest, TransferModeOneSendsBiLevelUncompressedAndGreyAsJpeg) {
  struct Case {
    const char* name;
    int32_t bps;
    int32_t compression;
  };
  // The values are TIFF compression codes: 1 is uncompressed and 6 is JPEG. JPEG does not take
  // one-bit data, so a bi-level page travels uncompressed.
  const Case cases[] = {{"bi-level", 1, 1}, {"grey", 8, 6}};
  // A model with the transfer-mode feature (this one has none).
  M().m_TransferModeSupported = 1;
  Set("TransferMode", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set("BitsPerSample", c.bps);
    m_Driver.ScanForwardTags(0);
    PageRecordPtr record = TakeRecord(Queued());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Compression, c.compression);
    // Whatever the transfer used, JpegThaw keeps the compression from the settings, so the filter
    // side knows what the page should end up as.
    EXPECT_EQ(record->JpegThaw, Tag("Compression")->GetLong(0));
  }
}

TEST_F(PageParamsTest, AColourPageSaysItsThreeSamples) {
  Set("SamplesPerPixel", 3);
  Set("BitsPerSample", 8);
  m_Driver.ScanForwardTags(0);
  PageRecordPtr record = TakeRecord(Queued());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->SamplesPerPixel, 3);
  // In TIFF terms 2 is RGB, and planar configuration 1 keeps the three samples of a pixel
  // together. Drop-out and emphasis are 0 for this page.
  EXPECT_EQ(record->PhotometricInterpretation, 2);
  EXPECT_EQ(record->PlanarConfiguration, 1);
  EXPECT_EQ(record->FrontDropout, 0);
  EXPECT_EQ(record->ColorEmphasis, 0);
}

TEST_F(PageParamsTest, AnUntransferredPageFreesItsRecordWithItsCopies) {
  // Cleared so that the record gets a copy of the shading tables. The page is then refused after
  // there is something to free along with it.
  M().m_ScanStateFlags[24] = 0;
  M().m_ShadingTables = std::make_unique<ShadingTableSet>();
  M().m_ShadingTables->Entries = 4;
  M().m_ShadingTables->Tables[0].reset(new uint16_t[4]{1, 2, 3, 4});
  M().m_DeskewInfo[0].isPrecise = 1;
  // Page-type detection is offered while the windows scan colour.
  Set("SamplesPerPixel", 3);
  Set("DetectPageType", 1);
  // Page-type detection found no window of this page wanted (its question failed).
  M().m_Spine.m_pAutoColor = std::make_unique<AutoColorC>();
  // 0 is also the result that AutoColorProc leaves when its question to the device fails.
  M().m_Spine.m_pAutoColor->m_ColorResult = 0;
  // Without this the last window of a page would go on even if it does not suit the page, and the
  // record would be queued.
  M().m_Spine.m_pAutoColor->m_SkipDone = true;
  m_Driver.ScanForwardTags(0);
  for (const auto& item : Queued()) EXPECT_NE(item.first, TAG_VORN_DRIVER_POINTERTAG);
  EXPECT_THAT(TraceLinesOf("ScanForwardTags: page not transferred"), ::testing::SizeIs(1));
}

TEST_F(PageParamsTest, TheCopiesTravelWhenNotSuppressedAndTheTipFreesThem) {
  // These two flags suppress the table copies while they are set, as they are by default.
  M().m_ScanStateFlags[24] = 0;
  M().m_ScanStateFlags[25] = 0;
  M().m_ShadingTables = std::make_unique<ShadingTableSet>();
  M().m_ShadingTables->Entries = 4;
  M().m_ShadingTables->Tables[0].reset(new uint16_t[4]{1, 2, 3, 4});
  M().m_GammaTables[0] = std::make_unique<GammaTableSet>();
  for (int k = 0; k < GammaTableSet::kTables; ++k) {
    M().m_GammaTables[0]->Tables[k].reset(new uint8_t[256]());
    M().m_GammaTables[0]->Lengths[k] = 256;
    // Entry 1 of each table gets its own value, 10 for table 0, 11 for table 1 and so on, so the
    // check of the master table below can tell which table it came from.
    M().m_GammaTables[0]->Tables[k][1] = static_cast<uint8_t>(10 + k);
  }
  m_Driver.ScanForwardTags(0);
  PageRecordPtr record = TakeRecord(Queued());
  ASSERT_NE(record, nullptr);
  const auto* shading = static_cast<const ShadingTableSet*>(record->FrontBackShadingPointer);
  ASSERT_NE(shading, nullptr);
  // The record must carry its own copy. The TIP frees what it receives, and the driver still owns
  // its tables and needs them for later pages.
  EXPECT_NE(shading, M().m_ShadingTables.get());
  EXPECT_EQ(shading->Tables[0][3], 4);
  ASSERT_NE(record->GammaDataPointer, nullptr);
  const GammaDataRecord& gamma = *record->GammaDataPointer;
  // With a grey table shorter than two entries there is no entry 1 to compare.
  if (Tag("GammaGrayLength")->GetLong(0) >= 2) {
    EXPECT_EQ(gamma.Master[1], 10);
  }
  CTIP tip;
  // The TIP frees the shading and gamma blocks through these functions, so they must be set before
  // it releases its page data. The page here has no OCR or layout block, and those two stay empty.
  tip.SetBlockRelease({.shading = ReleasePageShadingRecord, .gamma = ReleasePageGammaRecord, .ocr = {}, .layout = {}});
  tip.TakeLongTag(TAG_VORN_DRIVER_POINTERTAG, reinterpret_cast<intptr_t>(record.release()));
  tip.ReleasePageData();
  // The pointers are cleared after the release, so releasing again or reading them later cannot
  // reach freed tables.
  EXPECT_EQ(tip.FrontBackShadingPointer, nullptr);
  EXPECT_EQ(tip.GammaDataPointer, nullptr);
}

TEST_F(PageParamsTest, FillPageParamsGivesATipForTheWindowWithoutScanning) {
  Set("Brightness", 150);
  M().m_DeskewInfo[0].isPrecise = 1;
  M().m_DeskewInfo[0].leftTop = {5, 6};
  TIP tip{};
  // An old value that the call must replace with the 150 from the settings.
  tip.Brightness = 99;
  // A resolution of 0 means that the one in the settings is used, here 300 in both directions. The
  // second call below passes 200 instead.
  m_Driver.FillPageParams(tip, false, 0, false, 0, 0);
  PageScanRect rect;
  m_Driver.GetScanRect(&rect, 0, false);
  PlusArea window{}, area{};
  m_Driver.ImageTerritoryPLUS_Ex(window, rect, 0, 0, false);
  m_Driver.ImageTerritoryPLUS_Margin(area, rect, 0, 0, 0, 0);
  EXPECT_EQ(tip.ScanPageWidth, window[kImageWidthPLUS]);
  EXPECT_EQ(tip.ScanPageLength, window[kImageLengthPLUS]);
  EXPECT_EQ(tip.BitsPerSample, 1);
  EXPECT_EQ(tip.SamplesPerPixel, 1);
  EXPECT_EQ(tip.PhotometricInterpretation, 0);
  EXPECT_EQ(tip.Compression, 1);
  // The width is the area's own here, without the rounding to a multiple of 4 that the queued page
  // record gets.
  EXPECT_EQ(tip.ImageWidth, area[kImageWidthPLUS]);
  EXPECT_EQ(tip.ImageLength, area[kImageLengthPLUS]);
  EXPECT_EQ(tip.XResolution.Numerator, 300);
  EXPECT_EQ(tip.YResolution.Numerator, 300);
  EXPECT_EQ(tip.Brightness, 150);
  EXPECT_EQ(tip.NegaPosiPolarity, 1);
  EXPECT_EQ(tip.TransferWidthSync, M().m_TransferWidthSync);
  ASSERT_NE(tip.lpDeskewInfo, nullptr);
  EXPECT_EQ(tip.lpDeskewInfo->leftTop.x, 5);
  EXPECT_EQ(tip.JpegThaw, tip.Compression);

  // A given resolution serves for both directions; JPEG transfer of a grey page.
  Set("BitsPerSample", 8);
  M().m_TransferModeSupported = 1;  // a model with the transfer-mode feature
  Set("TransferMode", 1);
  M().m_TransferKind = 128;
  // Fills the same TIP again, so values from the first call must be replaced: the photometric
  // value goes from 0 for the bi-level page to 1 for grey, where black is zero.
  m_Driver.FillPageParams(tip, false, 200, false, 1, 8);
  EXPECT_EQ(tip.XResolution.Numerator, 200);
  EXPECT_EQ(tip.YResolution.Numerator, 200);
  EXPECT_EQ(tip.PhotometricInterpretation, 1);
  // If the settings already ask for JPEG, the transfer and the page's own compression are the same
  // and there is no difference to check. Otherwise the data travels as JPEG (6) and JpegThaw says
  // that the page is to be uncompressed (1).
  if (Tag("Compression")->GetLong(0) != 6) {
    EXPECT_EQ(tip.Compression, 6);
    EXPECT_EQ(tip.JpegThaw, 1);
  }
}

TEST_F(PageParamsTest, FillPageParamsWithoutABaseResolutionThrows4463) {
  // A model without a base resolution cannot have its window worked out, so the call throws -4463
  // even though the settings hold a valid 300 dpi.
  m_Driver.info.BasicXResolution = 0;
  TIP tip{};
  EXPECT_EQ(ThrownCode([&] { m_Driver.FillPageParams(tip, false, 0, false, 0, 0); }), -4463);
}

}  // namespace
