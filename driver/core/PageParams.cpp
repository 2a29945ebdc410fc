// The model's settings sheet description and the page parameters of each page: its image tags and
// parameter record into the scan queue, and a TIP filled without scanning (see PageParams.h).
#include "driver/core/PageParams.h"

#include <cstdlib>
#include <new>

#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowMargin.h"
#include "framework/queue/SDKMsgC.h"
#include "framework/tags/SDKLocaleScopeC.h"

namespace {

constexpr const char kUnit[] = "BrskPageParams";
constexpr int32_t kJpeg = 6;
constexpr int32_t kNoCompression = 1;
constexpr int32_t kTransferJpegKind = 128;
constexpr int32_t kBorderModeDevice = 1;
constexpr int32_t kBorderModeRecord = 3;
constexpr int32_t kWidthBaseDpi = 600;
constexpr int32_t kOneLineReadMode = 4;
constexpr int32_t kLowerOffsetDpi = 200;
constexpr int32_t kForwardStateKind = 6;
constexpr int32_t kFillStateKind = 0;
// Scan-state flags: 3 the whole width is delivered; 24 and 25 keep the shading and gamma copies
// from travelling with a page.
constexpr int32_t kStateWholeWidth = 3;
constexpr int32_t kStateNoShadingCopy = 24;
constexpr int32_t kStateNoGammaCopy = 25;

// These are the TIFF tag numbers of the image fields, so the values are fixed by that format.
enum : int32_t {
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagBitsPerSample = 258,
  kTagCompression = 259,
  kTagPhotometric = 262,
  kTagSamplesPerPixel = 277,
  kTagPlanarConfiguration = 284,
};

constexpr const char* kTabsBasic[] = {"TAB_BASIC_SETTING", "TAB_BRIGHTNESS_SETTING", "TAB_IMAGEPROCESSING_SETTING",
                                      "TAB_OTHERS_SETTING"};
constexpr const char* kTabsZentrix[] = {"TAB_ZENTRIX_BASIC_SETTING", "TAB_BRIGHTNESS_SETTING",
                                        "TAB_IMAGEPROCESSING_SETTING", "TAB_OTHERS_SETTING"};
constexpr const char* kTabsTwain[] = {"TAB_TWAIN_BASIC_SETTING", "TAB_BRIGHTNESS_SETTING",
                                      "TAB_TWAIN_IMAGEPROCESSING_SETTING", "TAB_TWAIN_OTHERS_SETTING"};
constexpr const char* kTabsCommon[] = {"TAB_BRIGHTNESS_SETTING", "TAB_IMAGEPROCESSING_SETTING", "TAB_OTHERS_SETTING"};

// GetSheetButtons returns only the address of this array and no count, so a change in its length
// isn't told to the caller.
constexpr int32_t kSheetButtons[] = {8466, 1, 2, 6, 9, 0};
constexpr const char* kAddOnDialogs[] = {"ADDONONLYDIALOG", "ADDONONLYPREVIEWDIALOG", "ADDONONLYTEXT_COUNTERDIALOG"};

// The negation is done in 64 bits because the lowest int32_t has no positive counterpart; that one
// value comes back negative.
int32_t Abs(int32_t v) { return v < 0 ? static_cast<int32_t>(-int64_t{v}) : v; }

// value / (num / den), cut to an integer; 0 when the rational is 0.
int32_t DivideByRatio(int32_t value, int64_t num, int64_t den) {
  if (num == 0 || den == 0) return 0;
  // Multiplying first keeps the precision: 100 by the ratio 3/2 is 100 * 2 / 3 = 66. The wide
  // product also keeps large values from overflowing.
  return static_cast<int32_t>(int64_t{value} * den / num);
}

template <class T>
T* Allocate() {
  // The value-initialising form gives fields without a default of their own a zero. The result is
  // never null, as a failed allocation throws, and it belongs to the caller.
  T* made = new (std::nothrow) T();
  if (!made) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  return made;
}

// A gamma record over copies of a side's tables: master gray, red, green, blue.
GammaDataRecord* MakeGammaRecord(std::unique_ptr<GammaTableSet> set) {
  if (!set) return nullptr;
  // The record is allocated before any table is released, so that if this fails the tables still
  // belong to the set and are freed with it.
  GammaDataRecord* record = new (std::nothrow) GammaDataRecord();
  if (!record) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_NOMEM);
  // Ownership of the arrays passes to the record, which ReleasePageGammaRecord frees later. The
  // second table isn't carried over and goes with the set on return.
  record->Master = set->Tables[0].release();
  record->Red = set->Tables[2].release();
  record->Green = set->Tables[3].release();
  record->Blue = set->Tables[4].release();
  return record;
}

// The view only borrows the tables and is valid while the set keeps them. It must never go to
// ReleasePageGammaRecord, which would free tables that the set still owns.
GammaDataRecord GammaView(const GammaTableSet* set) {
  GammaDataRecord view;
  if (!set) return view;
  view.Master = set->Tables[0].get();
  view.Red = set->Tables[2].get();
  view.Green = set->Tables[3].get();
  view.Blue = set->Tables[4].get();
  return view;
}

}  // namespace

// ---- Records ----

void ShiftDeskewCorners(DESKEW_INFO& info, const ReSamplingShiftC& shift) {
  const auto part = [&](const SDKRatC& factor, bool linesFirst) -> int64_t {
    // A factor with denominator 0 adds nothing, so an unset factor doesn't divide by zero.
    if (factor.m_Den == 0) return 0;
    return linesFirst ? int64_t{shift.Lines} * factor.m_Num / factor.m_Den
                      : int64_t{factor.m_Num} * shift.Lines / factor.m_Den;
  };
  // Each corner moves back by the fixed shift plus the part that grows with the lines. With ShiftX
  // 10, 100 lines and a factor of 1/20, dx is -10 - 5 = -15.
  const auto dx = static_cast<int32_t>(-int64_t{shift.ShiftX} - part(shift.FactorX, false));
  const auto dy = static_cast<int32_t>(-int64_t{shift.ShiftY} - part(shift.FactorY, true));
  // All four corners move by the same amount, so the size and angle of the outline stay as
  // detected.
  for (DeskewPoint* p : {&info.leftTop, &info.rightTop, &info.leftBottom, &info.rightBottom}) {
    p->x += dx;
    p->y += dy;
  }
}

// The pointer must be a ShadingTableSet released from its owner; the cast is needed for its
// destructor, and with it its tables, to be run. Null is allowed.
void ReleasePageShadingRecord(void* record) { delete static_cast<ShadingTableSet*>(record); }

void ReleasePageGammaRecord(GammaDataRecord* record) {
  if (!record) return;
  // The record owns its arrays, so it must have been made by MakeGammaRecord and not be a view
  // over the member block's tables.
  delete[] record->Master;
  delete[] record->Red;
  delete[] record->Green;
  delete[] record->Blue;
  delete record;
}

void PageRecordDelete::operator()(PageParameterRecord* record) const {
  if (!record) return;
  // The attached parts are freed before the record that holds their addresses. Anything stored in
  // these fields must therefore be an own copy, which is why MakePageParameterRecord never puts a
  // member's address there.
  delete record->lpDeskewInfo;
  ReleasePageShadingRecord(record->FrontBackShadingPointer);
  ReleasePageGammaRecord(record->GammaDataPointer);
  delete record;
}

// ---- Settings sheet ----

SheetTabList GetSheetTabList(int32_t kind) {
  // Each count has to match its array, since the caller walks the names by it. An unknown kind
  // gets the three common tabs without a basic tab.
  switch (kind) {
    case 0: return {kTabsBasic, 4};
    case 1: return {kTabsZentrix, 4};
    case 2: return {kTabsTwain, 4};
    default: return {kTabsCommon, 3};
  }
}

void BrskDriverC::GetDialogName(int32_t kind, std::string& text, int32_t& sheetFlag) {
  text.clear();
  SDKLocaleScopeC scope(this);
  const SheetTabList tabs = GetSheetTabList(kind);
  for (int32_t k = 0; k < tabs.Count; ++k) {
    // The tab names are joined by bars and closed by a comma before the title, for example
    // "TAB_BRIGHTNESS_SETTING|TAB_IMAGEPROCESSING_SETTING|TAB_OTHERS_SETTING," for the common
    // list.
    if (k > 0) text += '|';
    text += tabs.Names[k];
  }
  text += ',';
  text += SDKTranslateText(this, "Properties for %1");
  sheetFlag = 1;
}

void BrskDriverC::GetDialogName(int32_t kind, std::string& text, int32_t& sheetFlag, uint32_t& /*options*/) {
  // The options are neither read nor changed; this form gives the same text and flag as the one
  // without them.
  GetDialogName(kind, text, sheetFlag);
}

const int32_t* BrskDriverC::GetSheetButtons() { return kSheetButtons; }

const char* BrskDriverC::GetAddOnDialogName(int32_t which) const {
  // An index outside the list gives null, so callers can't use the result untested.
  if (which < 0 || which >= static_cast<int32_t>(std::size(kAddOnDialogs))) return nullptr;
  return kAddOnDialogs[which];
}

int32_t BrskDriverC::ClearPartialTagResult() {
  pM->m_PartialTagResult = 0;
  return 0;
}

int32_t BrskDriverC::SelectVirtualScanner() {
  pM->UseVirtualScanner.store(true);
  return 1;
}

int32_t OxaDriverC::GetPagePhotometric() { return TagLong(*this, "PhotoMetric"); }

bool OxaDriverC::IsBitonalScannedInGray() {
  constexpr int32_t kAutoBrightness = -3;
  // Deskewing answers true whatever the bit depth, so the callers then treat the page as 8 bits
  // even when its tag says otherwise. Without it, only a one-bit, one-sample page with automatic
  // brightness qualifies.
  if (TagOn(*this, "OxaDeskew")) return true;
  return TagLong(*this, "BitsPerSample", 1) == 1 && TagLong(*this, "SamplesPerPixel", 1) == 1 &&
         TagLong(*this, "Brightness") == kAutoBrightness;
}

// ---- Page tag forwarding ----

PageRecordPtr BrskDriverC::MakePageParameterRecord() {
  DriverMembersC& m = *pM;
  const int32_t side = m.m_ReadingBackSide ? 1 : 0;
  PageRecordPtr r(Allocate<PageParameterRecord>());
  r->Type = 1;
  // Reading the side marks it for the tags that depend on it (DataOrientation's turn on a back
  // side), before any of them is read here, in every mode.
  const bool front = TagLong(*this, "FrontBack") != 0;

  if (m.m_DeskewInfo[side].isPrecise) {
    // The shift below is applied to the record's own copy. The member's corners stay as detected,
    // so building a record again doesn't shift them twice.
    r->lpDeskewInfo = Allocate<DESKEW_INFO>();
    *r->lpDeskewInfo = m.m_DeskewInfo[side];
    if (m.m_ReSampling.IsFull() && IsShiftingReSampling(m.m_ReSampling.m_Value)) {
      ShiftDeskewCorners(*r->lpDeskewInfo, m.m_ReSamplingShift);
    }
  }
  const int32_t tagBits = TagLong(*this, "BitsPerSample", 1);
  const int32_t tagSamples = TagLong(*this, "SamplesPerPixel", 1);
  // This has to be set before the state is updated, because UpdatePageScannerState reads it to
  // decide whether the page can take a gamma stage.
  m.m_PageBitsPerSample = tagBits;
  UpdatePageScannerState(kForwardStateKind, false);

  const bool eightBit = TagOn(*this, "FilterTextEnhanced") || IsBitonalScannedInGray();
  // The fields without "True" describe the page as delivered and those with it describe what the
  // tags ask for: a one-bit page scanned in gray has 8 here and 1 in TrueBitsPerSample.
  r->BitsPerSample = eightBit ? 8 : tagBits;
  r->PhotometricInterpretation = eightBit ? 1 : GetPagePhotometric();
  r->PlanarConfiguration = TagLong(*this, "PlanarConfiguration");
  // A colour page is delivered with its three samples: RGB data said to be one sample would be
  // read as grey by every filter.
  r->SamplesPerPixel = 1;
  // This comes after the 8-bit choice and overrides its photometric value: a colour page is RGB
  // (2) with its samples interleaved (1).
  if (GetImageType() == SDK_IMAGE_COLOR) {
    r->SamplesPerPixel = tagSamples;
    r->PhotometricInterpretation = 2;
    r->PlanarConfiguration = 1;
  }
  r->NegaPosiPolarity = 1;
  // Both words were filled by the UpdatePageScannerState call above and are stale before it.
  r->ScannerState = m.m_PageScannerState;
  r->ScannerState2 = m.m_PageScannerState2;
  r->Brightness = TagLong(*this, "Brightness");
  r->Contrast = TagLong(*this, "Contrast");
  r->TrueBitsPerSample = tagBits;
  r->TrueSamplesPerPixel = tagSamples;
  const int32_t x = TagDpi(*this, "XResolution");
  const int32_t y = TagDpi(*this, "YResolution");
  const int32_t marginMm = TagLong(*this, "Marginmm");
  // Millimetres become pixels through 25.4, written as 10 / 254 to stay in integers: 5 mm at 300
  // dpi is 15000 / 254 = 59.
  r->Margin = static_cast<int32_t>(int64_t{marginMm} * x * 10 / 254);
  r->EdgeEmphasisIntensity = TagLong(*this, "EdgeEmphasisIntensity");
  r->CropDetect = TagLong(*this, "CropDetect");
  r->CropMethod = TagLong(*this, "CropMethod");

  PageScanRect rect;
  GetScanRect(&rect, 0, false);
  PlusArea window{};
  // Sizes agree as the device reads the page; a turn the page steps make comes after.
  ImageTerritoryPLUS_Ex(window, rect, 0, 0, true);
  PlusArea area{};
  ImageTerritoryPLUS_Margin(area, rect, WindowMarginMm(*this), side, 0, 0);

  const VendorInquiryInfo info = GetVendorInquiry(false);
  // The width below is divided by the base resolution, so a device that reports none stops here
  // instead of dividing by zero.
  if (info.BasicXResolution == 0 || info.BasicYResolution == 0) TraceAndThrow(kUnit, __LINE__, kErrNoBaseResolution);
  if (TagLong(*this, "BorderMode") == kBorderModeDevice) {
    // The full width at the base resolution is scaled to the scan's: 5100 pixels at x = 300 and a
    // base of 600 give 2550.
    r->ScanPageWidth =
        static_cast<int32_t>(int64_t{GetMaxWidthPixels(kWidthBaseDpi)} * x / info.BasicXResolution);
    r->ScanPageLength = window[kImageLengthPLUS];
    r->XPosition = window[kImageXPositionPLUS];
    // In the device's border mode the page starts at its top, while the absolute position still
    // carries the offset with the margin. In the other modes both pairs are equal.
    r->YPosition = 0;
    r->AbsoluteXPosition = Abs(area[kImageXPositionPLUS]);
    r->AbsoluteYPosition = Abs(area[kImageYPositionPLUS]);
  } else {
    r->ScanPageWidth = window[kImageWidthPLUS];
    r->ScanPageLength = window[kImageLengthPLUS];
    r->XPosition = r->AbsoluteXPosition = Abs(area[kImageXPositionPLUS]);
    r->YPosition = r->AbsoluteYPosition = Abs(area[kImageYPositionPLUS]);
  }
  // Once a valid size has been detected the positions count from the detected page itself. This
  // must follow both branches, as each of them sets the positions.
  if (TagOn(*this, "TagAutoSize") && m.m_PageState[side].Size.IsValid()) {
    r->XPosition = r->YPosition = r->AbsoluteXPosition = r->AbsoluteYPosition = 0;
  }
  r->TrueImageWidth = window[kImageWidthPLUS];
  r->TrueImageLength = window[kImageLengthPLUS];
  r->ImageLength = area[kImageLengthPLUS];
  // The line width is computed from the delivered bits and samples, so both have to be final by
  // now.
  r->TransferWidthSync = GetSyncFromWidth(area[kImageWidthPLUS], false, r->SamplesPerPixel, r->BitsPerSample);
  m.m_TransferWidthSync = r->TransferWidthSync;
  // The width is rounded up to a multiple of 4: 2550 becomes 2552, and 2552 stays.
  r->ImageWidth = static_cast<int32_t>((int64_t{area[kImageWidthPLUS]} + 3) / 4 * 4);
  r->DpiImageSensorValidWidth = 0;

  if (GetDuplexReadMode() == kOneLineReadMode) {
    r->UpperOffset = r->LowerOffset = 0;
  } else {
    // The offset is scaled by true width over width: an offset of 12 with a width of 2400 and a
    // true width of 1200 gives 6. A width of 0 gives 0.
    r->UpperOffset = DivideByRatio(m.m_UpperOffset, window[kImageWidthPLUS], window[kTrueImageWidthPLUS]);
    // The length is first expressed in lines at 200 dpi. For 3300 lines at 300 dpi that is 2200,
    // and a lower offset of 30 becomes 30 * 2200 / 3300 = 20.
    const int64_t lines = y > 0 ? int64_t{window[kImageLengthPLUS]} * kLowerOffsetDpi / y : 0;
    r->LowerOffset = DivideByRatio(m.m_LowerOffset, window[kImageLengthPLUS], lines);
  }
  // This looks at the tag's samples, not at the delivered ones; with three samples drop-out and
  // emphasis have no meaning and are sent as 0.
  const bool colour = tagSamples == 3;
  r->FrontDropout = colour ? 0 : TagLong(*this, "DropOutFront");
  r->BackDropout = colour ? 0 : TagLong(*this, "DropOutBack");
  r->ColorEmphasis = colour ? 0 : TagLong(*this, front ? "ColorEmphasisFront" : "ColorEmphasisBack");

  // The record is queued and may outlive the current tables, so it gets copies of its own. The
  // table test has to come first, because CopyShadingSet throws on null.
  if (!m.m_ScanStateFlags[kStateNoShadingCopy] && m.m_ShadingTables) {
    r->FrontBackShadingPointer = CopyShadingSet(m.m_ShadingTables.get()).release();
  }
  if (!m.m_ScanStateFlags[kStateNoGammaCopy] && m.m_GammaTables[side]) {
    // A gamma set without any table copies to null, and MakeGammaRecord passes that on, so the
    // record then simply has no gamma.
    r->GammaDataPointer = MakeGammaRecord(CopyGammaSet(m.m_GammaTables[side].get()));
  }
  if (m.m_AEAdjustmentOn) r->AEFaintAdjustment = TagLong(*this, "AEAdjustment");
  r->TransparencyType = TagLong(*this, "TransparencyType");
  r->UsedBitsPerSample = eightBit ? 8 : tagBits;
  r->AddScaleWidth = window[kImageWidthPLUS];
  r->AddScaleLength = window[kImageLengthPLUS];
  r->ImageWidthPercentage = {1, 1};
  r->ImageLengthPercentage = {1, 1};
  // The record always carries this fixed mode; the BorderMode tag itself only chose between the
  // position rules above.
  r->BorderMode = kBorderModeRecord;
  r->BorderMarginMM = marginMm;
  r->TextEnhancedMode = TagLong(*this, "FilterTextEnhancedMode");
  r->Brightness2 = TagLong(*this, "TextEnhanceBrightness");
  r->Contrast2 = TagLong(*this, "TextEnhanceContrast");
  r->PagePackingMode = GetPagePackingMode();

  const int32_t compression = TagLong(*this, "Compression", kNoCompression);
  if (TagLong(*this, "TransferMode") == 1) {
    // The test uses the delivered bits: a one-bit page brought in as 8-bit gray is therefore
    // marked as JPEG in this transfer mode, and only a page that is really one bit stays
    // uncompressed.
    r->Compression = r->BitsPerSample == 1 && r->SamplesPerPixel != 0 ? kNoCompression : kJpeg;
  } else {
    r->Compression = compression;
  }
  // The compression the tag asks for is kept here, even where the line above has put JPEG in the
  // record.
  r->JpegThaw = compression;
  if (TagOn(*this, "RecognizeDirection")) {
    r->RotationAngle = DirectionTurn();
  } else {
    // Orientation 1 is upright: 1 gives 0 degrees, 2 gives 90 and 4 gives 270.
    r->RotationAngle = TagLong(*this, "OxaScanOrientation") * 90 - 90;
  }
  return r;
}

// The record computes its own scanner-state words, the same rule as the common page finish.
void BrskDriverC::QueuePageParameters(uint32_t /*state*/, uint32_t /*state2*/) {
  WriteTraceLog("ScanForwardTags Start");
  const auto put = [&](int32_t tag, int32_t value) {
    QueueScanItem(std::make_unique<SDKMsgTagLongC>(tag, value));
  };
  const PageImageStateC& image = pM->m_PageImageState;
  // A page the filters have already finished is described by its image tags alone; no parameter
  // record is made or queued for it.
  if (image.ImageFilterDone && !image.SecondFlag) {
    WriteTraceLog("ScanForwardTags: put tags because lpImageData->bImageFilterDone");
    if (!image.Page.Present) {
      WriteTraceLog("lpImageData->pPage is NULL!");
      TraceAndThrow(kUnit, __LINE__, kErrControlSoftware);
    }
    int32_t width = TagLong(*this, "ImageWidth");
    int32_t length = TagLong(*this, "ImageLength");
    int32_t bits = TagLong(*this, "BitsPerSample", 1);
    int32_t samples = TagLong(*this, "SamplesPerPixel", 1);
    // The finished image's own size and depth replace the tag values, since the filters may have
    // changed them. For a window that page-type detection skips, the tag values stand.
    if (!TagOn(*this, "DetectPageType") || !IsAutoColorTransfer()) {
      width = image.Page.Width;
      length = image.Page.Length;
      bits = image.Page.BitsPerSample;
      samples = image.Page.SamplesPerPixel;
    }
    int32_t photometric = GetPagePhotometric();
    // For a one-bit page a photometric value of 0 means that white is zero, so the held image is
    // marked to agree with the tag queued below.
    if (bits == 1 && samples == 1) pM->m_PageImageState.Page.WhiteIsZero = photometric == 0;
    put(kTagImageWidth, width);
    put(kTagImageLength, length);
    put(kTagBitsPerSample, bits);
    put(kTagSamplesPerPixel, samples);
    put(kTagPlanarConfiguration, 1);
    put(kTagPhotometric, photometric);
    WriteTraceLog("ScanForwardTags End");
    return;
  }

  // Making the record also updates the page's scanner state and the member block's transfer width,
  // so the call matters even when the record is freed further down.
  PageRecordPtr record = MakePageParameterRecord();
  if (image.Page.Present && image.Page.BitsPerSample == 1 && image.Page.SamplesPerPixel == 1) {
    pM->m_PageImageState.Page.WhiteIsZero = record->PhotometricInterpretation == 0;
  }
  // The tags are read from the record and must be queued before it is moved into its message;
  // afterwards the pointer is empty.
  put(kTagBitsPerSample, record->BitsPerSample);
  put(kTagSamplesPerPixel, record->SamplesPerPixel);
  put(kTagCompression, record->Compression);
  put(kTagPhotometric, record->PhotometricInterpretation);
  put(kTagPlanarConfiguration, record->PlanarConfiguration);
  put(kTagImageWidth, record->ImageWidth);
  put(kTagImageLength, record->ImageLength);
  // The image tags of a skipped window have already gone out; only its record is held back and is
  // freed when the pointer leaves the method.
  if (IsAutoColorTransfer()) {
    WriteTraceLog("ScanForwardTags: page not transferred, record freed");
  } else {
    QueueScanItem(std::make_unique<PageRecordMsgC>(std::move(record)));
  }
  WriteTraceLog("ScanForwardTags End");
}

// ---- A TIP without scanning ----

void BrskDriverC::FillPageParams(TIP& tip, bool unrotated, int32_t resolution, bool options, int32_t samples,
                                 int32_t bits) {
  DriverMembersC& m = *pM;
  const int32_t side = m.m_ReadingBackSide ? 1 : 0;
  // A count of 0 or less means that the caller leaves the choice to the tag.
  if (samples <= 0) samples = TagLong(*this, "SamplesPerPixel", 1);
  if (bits <= 0) bits = TagLong(*this, "BitsPerSample", 1);
  // Everything is reset first, so that no pointer from an earlier fill stays in the TIP when this
  // page has no such data.
  tip = TIP{};
  const VendorInquiryInfo info = GetVendorInquiry(false);
  if (info.BasicXResolution == 0 || info.BasicYResolution == 0) TraceAndThrow(kUnit, __LINE__, kErrNoBaseResolution);
  // The state is derived from the tag's bits and not from the bits argument, and must be set
  // before the update that reads it.
  m.m_PageBitsPerSample = TagLong(*this, "BitsPerSample", 1);
  UpdatePageScannerState(kFillStateKind, options);

  if (m.m_DeskewInfo[side].isPrecise) {
    // The TIP does not own what it points to here; the copy is the member block's until the next
    // fill, so a caller that never frees it loses nothing.
    m_FillDeskewCopy = m.m_DeskewInfo[side];
    if (m.m_ReSampling.IsFull() && IsShiftingReSampling(m.m_ReSampling.m_Value)) {
      ShiftDeskewCorners(m_FillDeskewCopy, m.m_ReSamplingShift);
    }
    tip.lpDeskewInfo = &m_FillDeskewCopy;
  }
  const bool grayBitonal = IsBitonalScannedInGray();
  const bool textEnhanced = TagOn(*this, "FilterTextEnhanced");
  // Gray-scanned bitonal pages are counted with 8 bits, so the line length fits what is delivered.
  // The value also goes to the member block for the transfer.
  const int32_t sync = GetLineBytes(resolution, unrotated, options, samples, grayBitonal ? 8 : bits);
  m.m_TransferWidthSync = sync;

  PageScanRect rect;
  GetScanRect(&rect, resolution, unrotated);
  PlusArea window{};
  ImageTerritoryPLUS_Ex(window, rect, resolution, 0, true);
  PlusArea area{};
  ImageTerritoryPLUS_Margin(area, rect, WindowMarginMm(*this), side, resolution, 0);

  const int32_t xTag = TagDpi(*this, "XResolution");
  const int32_t yTag = TagDpi(*this, "YResolution");
  // Resolution 0 means that the tags decide; any other value serves for both axes.
  const int32_t x = resolution != 0 ? resolution : xTag;
  const int32_t y = resolution != 0 ? resolution : yTag;
  const bool wholeWidth = m.m_ScanStateFlags[kStateWholeWidth] != 0;

  tip.ScanPageWidth = window[kImageWidthPLUS];
  tip.ScanPageLength = window[kImageLengthPLUS];
  // With the text filter on and options off the page has 8 bits. In the other cases a bitonal page
  // scanned in gray has 8 and the rest keep the requested bits.
  tip.BitsPerSample = (options || !textEnhanced) ? (grayBitonal ? 8 : bits) : 8;
  tip.SamplesPerPixel = samples;
  if (samples != 1) {
    tip.PhotometricInterpretation = 2;
  } else if (bits == 1) {
    // A one-bit request that is delivered as gray has black at zero (1); a real one-bit page has
    // white at zero (0).
    tip.PhotometricInterpretation = (textEnhanced && tip.BitsPerSample == 8) || grayBitonal ? 1 : 0;
  } else {
    tip.PhotometricInterpretation = 1;
  }
  tip.PlanarConfiguration = samples != 1 ? 1 : TagLong(*this, "PlanarConfiguration");
  tip.Compression = samples == 1 && bits == 1 ? kNoCompression : TagLong(*this, "Compression", kNoCompression);
  tip.TransferWidthSync = sync;
  // When the whole width is delivered, the image width is the line length from GetLineBytes and
  // not the width of the window with its margin.
  tip.ImageWidth = wholeWidth ? sync : area[kImageWidthPLUS];
  tip.ImageLength = area[kImageLengthPLUS];
  tip.XResolution = {x, 1};
  tip.YResolution = {y, 1};
  tip.TrueImageWidth = window[kImageWidthPLUS];
  tip.TrueImageLength = window[kImageLengthPLUS];
  tip.TrueBitsPerSample = bits;
  tip.TrueSamplesPerPixel = samples;
  tip.NegaPosiPolarity = 1;
  tip.Brightness = TagLong(*this, "Brightness");
  tip.Contrast = TagLong(*this, "Contrast");
  tip.ScannerState = m.m_PageScannerState;
  tip.ScannerState2 = m.m_PageScannerState2;
  tip.FillOrder = 1;
  tip.EffectivePolarity = 1;
  tip.XPosition = Abs(area[kImageXPositionPLUS]);
  tip.YPosition = Abs(area[kImageYPositionPLUS]);
  // The margin is converted with the tag's resolution, also when the caller passed another one.
  tip.Margin = static_cast<int32_t>(int64_t{TagLong(*this, "Marginmm")} * xTag * 10 / 254);
  const bool oneLine = GetDuplexReadMode() == kOneLineReadMode;
  // The offsets go in as they are held, without the scaling that MakePageParameterRecord applies.
  tip.UpperOffset = oneLine ? 0 : m.m_UpperOffset;
  tip.LowerOffset = oneLine ? 0 : m.m_LowerOffset;
  tip.EdgeEmphasisIntensity = TagLong(*this, "EdgeEmphasisIntensity");
  const bool colour = samples == 3;
  tip.FrontDropout = colour ? 0 : TagLong(*this, "DropOutFront");
  tip.BackDropout = colour ? 0 : TagLong(*this, "DropOutBack");
  tip.ColorEmphasis = colour ? 0 : TagLong(*this, side == 0 ? "ColorEmphasisFront" : "ColorEmphasisBack");
  // The TIP receives only an address, so the view has to live in the member block. It is rebuilt
  // at each fill because the tables may have been replaced since.
  m.m_GammaViews[side] = GammaView(m.m_GammaTables[side].get());
  tip.GammaDataPointer = m.m_GammaTables[side] ? &m.m_GammaViews[side] : nullptr;
  // Shading, like gamma, is lent and not copied: the TIP must not be used after the member block
  // has changed its tables, and its user must not free them.
  tip.FrontBackShadingPointer = m.m_ShadingTables.get();
  tip.UsedBitsPerSample = textEnhanced || grayBitonal ? 8 : bits;
  if (m.m_AEAdjustmentOn) tip.AEFaintAdjustment = TagLong(*this, "AEAdjustment");
  tip.DpiImageSensorValidWidth =
      wholeWidth ? static_cast<int32_t>(int64_t{GetMaxWidthPixels(kWidthBaseDpi)} * xTag / info.BasicXResolution)
                 : 0;
  tip.AbsoluteXPosition = Abs(area[kImageXPositionPLUS]);
  tip.AbsoluteYPosition = Abs(area[kImageYPositionPLUS]);
  tip.CropDetect = TagLong(*this, "CropDetect");
  tip.CropMethod = TagLong(*this, "CropMethod");
  tip.TransparencyType = TagLong(*this, "TransparencyType");
  tip.AddScaleWidth = window[kImageWidthPLUS];
  tip.AddScaleLength = window[kImageLengthPLUS];
  tip.BorderMarginMM = TagLong(*this, "BorderMarginMM");
  tip.ImageWidthPercentage = {1, 1};
  tip.ImageLengthPercentage = {1, 1};
  tip.TextEnhancedMode = TagLong(*this, "FilterTextEnhancedMode");
  tip.Brightness2 = TagLong(*this, "TextEnhanceBrightness");
  tip.Contrast2 = TagLong(*this, "TextEnhanceContrast");
  tip.PagePackingMode = GetPagePackingMode();
  if (TagOn(*this, "RecognizeDirection")) {
    tip.RotationAngle = DirectionTurn();
  } else {
    tip.RotationAngle = TagLong(*this, "OxaScanOrientation") * 90 - 90;
  }
  const int32_t compression = TagLong(*this, "Compression", kNoCompression);
  // For this kind of transfer the data arrives as JPEG although the tag asks for something else,
  // so the TIP says JPEG and JpegThaw names no compression as the form to reach. Otherwise both
  // fields agree.
  if (TagLong(*this, "TransferMode") == 1 && m.m_TransferKind == kTransferJpegKind && compression != kJpeg) {
    tip.Compression = kJpeg;
    tip.JpegThaw = kNoCompression;
  } else {
    tip.JpegThaw = tip.Compression;
  }
}

// ---- The page's scanner state ----

void OxaDriverC::UpdatePageScannerState(int32_t kind, bool textEnhancementOverride) {
  DriverMembersC& m = *pM;
  const int32_t side = m.m_ReadingBackSide ? 1 : 0;
  uint32_t state = 0;
  uint32_t state2 = 0;
  // The general rule fills both words first; the steps below only add bits to the first one and
  // never take any away.
  BuildScannerState(state, state2, kind, textEnhancementOverride);
  // The device's own chain has shaded the page, mapped it through its gamma with the page's
  // brightness and contrast, and emphasised its edges: the driver's stages would do it a second
  // time. Only tables that travel with the page ask the driver for that stage, and a page of
  // one bit has no levels a gamma could map.
  const bool eightBit = TagOn(*this, "FilterTextEnhanced") || IsBitonalScannedInGray();
  const int32_t deliveredBits = eightBit ? 8 : m.m_PageBitsPerSample;
  // The stage stays off under the same conditions in which MakePageParameterRecord attaches no
  // shading copy. Both tests must change together, or a page could ask for shading without its
  // tables.
  if (m.m_ScanStateFlags[kStateNoShadingCopy] || !m.m_ShadingTables) state |= SS_SHADING_OFF;
  // Gamma is judged for the side being read, and by the delivered depth: a one-bit page brought in
  // as 8-bit gray can still take the stage if its side has tables.
  if (m.m_ScanStateFlags[kStateNoGammaCopy] || !m.m_GammaTables[side] || deliveredBits == 1) state |= SS_GAMMA_OFF;
  state |= SS_EDGE_OFF;
  // The page pass finds the text direction on the page itself, unless the sheet's re-scan has
  // judged it already: then the page record's turn carries that judgement, and the pass judging
  // again (on another image) could turn the page otherwise than its size was announced.
  if (TagOn(*this, "RecognizeDirection") && !m.m_Direction.Valid) state |= SS_RECOGNIZE_DIRECTION;
  // The results are left in the member block, so callers must read the two words after this call
  // and before another page updates them.
  m.m_PageScannerState = state;
  m.m_PageScannerState2 = state2;
}
