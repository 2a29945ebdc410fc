/*
 * Fills the parameter record of one page from its tag messages and owns the records those messages
 * bring by address. TakeTag sorts a message by class and passes its values to TakeLongTag or
 * TakeRationalTag; the returned TipTake tells the caller whether the message goes on. Plain long
 * tags go through a table, pointer tags through the setters, and tag 2169 through TakeRecord,
 * which may fill most of the page at once with TakeBulk. The release functions have to be set
 * before the first record arrives, because the setters free old records through them.
 */
#include "driver/OxaClassLib/Tip.h"

#include <cstring>

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "framework/queue/SDKMsgC.h"

namespace {

// Long tags that fill one plain field. `forward`: the message also goes on with the page.
struct LongField {
  int32_t tag;
  // A pointer to member lets one loop write any int32_t field. The unsigned state words, the
  // rationals and the pointers do not fit this type and are handled in the switches.
  int32_t TIP::*field;
  bool forward;
};

// Searched from the top before the switch in TakeLongTag, so a tag listed here never reaches its
// case there. Keep tags with side effects, such as 2101, out of it. Tag 258 with value 8 sets
// BitsPerSample to 8 and stops; only 259 and 266 also go on with the page.
constexpr LongField kLongFields[] = {
    {2111, &TIP::ScanPageWidth, false},
    {2112, &TIP::ScanPageLength, false},
    {258, &TIP::BitsPerSample, false},
    {277, &TIP::SamplesPerPixel, false},
    {262, &TIP::PhotometricInterpretation, false},
    {284, &TIP::PlanarConfiguration, false},
    {259, &TIP::Compression, true},
    {INTERNAL_TAG_PROCESS_THIS_PAGE, &TIP::ProcessThisPage, false},
    {2115, &TIP::TransferWidthSync, false},
    {256, &TIP::ImageWidth, false},
    {257, &TIP::ImageLength, false},
    {266, &TIP::FillOrder, true},
    {2100, &TIP::TrueImageWidth, false},
    {2162, &TIP::TrueImageLength, false},
    {2102, &TIP::TrueBitsPerSample, false},
    {2103, &TIP::TrueSamplesPerPixel, false},
    {2104, &TIP::Brightness, false},
    {2105, &TIP::Contrast, false},
    {2113, &TIP::XPosition, false},
    {2114, &TIP::YPosition, false},
    {2110, &TIP::Margin, false},
    {2116, &TIP::UpperOffset, false},
    {2117, &TIP::LowerOffset, false},
    {5142, &TIP::EdgeEmphasisIntensity, false},
    {2124, &TIP::FrontDropout, false},
    {2125, &TIP::BackDropout, false},
    {1823, &TIP::ColorEmphasis, false},
    {2130, &TIP::CondenserLensPosition, false},
    {2129, &TIP::UsedBitsPerSample, false},
    {2127, &TIP::AEFaintAdjustment, false},
    {2132, &TIP::BorderMode, false},
    {2134, &TIP::DpiImageSensorValidWidth, false},
    {2138, &TIP::AbsoluteXPosition, false},
    {2139, &TIP::AbsoluteYPosition, false},
    {1821, &TIP::CropDetect, false},
    {4194, &TIP::CropMethod, false},
    {4736, &TIP::TransparencyType, false},
    {2144, &TIP::AddScaleWidth, false},
    {2145, &TIP::AddScaleLength, false},
    {2146, &TIP::BorderMarginMM, false},
    {2148, &TIP::DetectBarcodeInfo, false},
    {2167, &TIP::TextEnhancedMode, false},
    {2168, &TIP::PagePackingMode, false},
};

enum : int32_t {
  kTagPolarity = 2101,
  kTagScannerState = 2106,
  kTagScannerState2 = 2163,
  kTagGammaData = 2126,
  kTagShading = 2128,
  kTagOcrStr = 2155,
  kTagXResolution = 282,
  kTagYResolution = 283,
  kTagWidthPercentage = 2160,
  kTagLengthPercentage = 2161,
};

// Spelled out because a default TipTake has forward set, which would send the message on.
constexpr TipTake kConsumed{true, false, false};

// A polarity to be judged from the image counts as 0 until the judgement.
int32_t EffectiveOf(int32_t polarity) { return polarity == 2 ? 0 : polarity; }

}  // namespace

// TIP{} zeroes the fields, so the setters find null pointers at first use instead of garbage to
// free.
CTIP::CTIP() : TIP{} {}

// The body runs before m_Release is destroyed, so the release functions can still be called here.
CTIP::~CTIP() { ReleasePageData(); }

void CTIP::Clear() {
  OxaClassLib::WriteTrace("ThreadProcessInitialize");
  ReleasePageData();
  // Must follow the release, since it overwrites the owned pointers. Only the TIP part is reset:
  // m_Release and the two line counters keep their values.
  static_cast<TIP&>(*this) = TIP{};
}

// Passing null makes each setter free what it holds, so a second call finds nothing to free. The
// plain fields keep their values until Clear.
void CTIP::ReleasePageData() {
  SetShading(nullptr);
  SetGamma(nullptr);
  SetOcr(nullptr);
  SetLayout(nullptr);
  SetDeskew(nullptr);
}

TipTake CTIP::TakeLongTag(int32_t tag, intptr_t value) {
  // Keeps the low 32 bits only. The pointer cases below use value itself, as a 64-bit address
  // would be cut.
  const auto word = static_cast<int32_t>(value);
  for (const LongField& entry : kLongFields) {
    if (entry.tag == tag) {
      this->*entry.field = word;
      return {true, entry.forward, false};
    }
  }
  switch (tag) {
    case kTagPolarity:
      NegaPosiPolarity = word;
      // A polarity of 2 is stored as 2 with 0 in force; 0 and 1 are in force as they come.
      EffectivePolarity = EffectiveOf(word);
      return kConsumed;
    case kTagScannerState:
      ScannerState = static_cast<uint32_t>(word);
      // 0x802 has bits 11 and 1 set, so it marks a front side and returns pageMode true.
      return {true, false, (ScannerState & SS_PAGE_PROCESS) != 0};
    case kTagScannerState2:
      ScannerState2 = static_cast<uint32_t>(word);
      return kConsumed;
    case kTagGammaData:
      SetGamma(reinterpret_cast<GammaDataRecord*>(value));
      return kConsumed;
    case kTagShading:
      SetShading(reinterpret_cast<void*>(value));
      return kConsumed;
    case kTagOcrStr:
      SetOcr(reinterpret_cast<void*>(value));
      return kConsumed;
    case TAG_VORN_DRIVER_POINTERTAG:
      TakeRecord(reinterpret_cast<void*>(value));
      return kConsumed;
  }
  // An unknown tag is not stored and goes on with the page.
  return {};
}

// Keeps both numbers undivided, so a zero denominator does no harm here. Resolutions also go on
// with the page, percentages stop here.
TipTake CTIP::TakeRationalTag(int32_t tag, int32_t numerator, int32_t denominator) {
  const TipRational value{numerator, denominator};
  switch (tag) {
    case kTagXResolution:
      XResolution = value;
      return {true, true, false};
    case kTagYResolution:
      YResolution = value;
      return {true, true, false};
    case kTagWidthPercentage:
      ImageWidthPercentage = value;
      return kConsumed;
    case kTagLengthPercentage:
      ImageLengthPercentage = value;
      return kConsumed;
  }
  return {};
}

TipTake CTIP::TakeTag(const SDKMsgC& message) {
  if (const auto* tag = dynamic_cast<const SDKMsgTagLongC*>(&message)) {
    return TakeLongTag(tag->GetTag(), tag->GetValue());
  }
  if (const auto* tag = dynamic_cast<const SDKMsgTagRatC*>(&message)) {
    return TakeRationalTag(tag->GetTag(), tag->GetNumerator(), tag->GetDenominator());
  }
  return {};
}

// 50/100 counts as scaled, 100/100 does not, and neither does the 0/0 left by Clear.
bool CTIP::IsScaled() const {
  auto differs = [](const TipRational& r) { return int64_t{r.Numerator} != int64_t{r.Denominator}; };
  return differs(ImageWidthPercentage) || differs(ImageLengthPercentage);
}

bool CTIP::IsJpegFilterNeeded() const {
  if (!IsJpeg()) return false;
  return (ScannerState2 & (SS2_DELETE_HOLE | SS2_BIT3)) != 0 ||
         (ScannerState & (SS_AUTO_SIZE | SS_SKEW_CORRECT | SS_BIT28 | SS_BIT30 | SS_ROTATE90)) != 0 ||
         CropDetect != 0 || RotationAngle != 0 || IsJpegThawing();
}

bool CTIP::BottomUp(int n) {
  if (n > 0) ScannerState |= SS_BOTTOM_UP;
  if (n < 0) ScannerState &= ~SS_BOTTOM_UP;
  return State(SS_BOTTOM_UP);
}

void CTIP::TakeRecord(void* record) {
  if (!record) return;
  int32_t type = 0;
  // The first word is copied out before the record's type is known; only then is the pointer cast.
  std::memcpy(&type, record, sizeof type);
  switch (type) {
    case 1: {
      auto* bulk = static_cast<PageParameterRecord*>(record);
      TakeBulk(*bulk);
      // Frees the bulk record alone; the records it pointed to now belong to the TIP.
      delete bulk;
      return;
    }
    case 2:
      SetLayout(record);
      return;
    case DESKEW_INFO::kType:
      SetDeskew(static_cast<DESKEW_INFO*>(record));
      return;
  }
  OxaClassLib::WriteTraceF("TIP: record of unknown type %d not taken", type);
}

// Overwrites fields even with zeros, so tags taken earlier for the same fields are lost.
// Resolutions, fill order, ProcessThisPage and the layout record are not in the bulk record and
// stay.
void CTIP::TakeBulk(PageParameterRecord& bulk) {
  ImageWidth = bulk.ImageWidth;
  ImageLength = bulk.ImageLength;
  BitsPerSample = bulk.BitsPerSample;
  SamplesPerPixel = bulk.SamplesPerPixel;
  DetectBarcodeInfo = bulk.DetectBarcodeInfo;
  // A null pointer in the bulk record also frees the block held so far; the same goes for shading,
  // gamma and deskew.
  SetOcr(bulk.OcrStrPointer);
  NegaPosiPolarity = bulk.NegaPosiPolarity;
  EffectivePolarity = EffectiveOf(bulk.NegaPosiPolarity);
  ScannerState = bulk.ScannerState;
  ScannerState2 = bulk.ScannerState2;
  Brightness = bulk.Brightness;
  Contrast = bulk.Contrast;
  TrueImageWidth = bulk.TrueImageWidth;
  TrueImageLength = bulk.TrueImageLength;
  TrueBitsPerSample = bulk.TrueBitsPerSample;
  TrueSamplesPerPixel = bulk.TrueSamplesPerPixel;
  Margin = bulk.Margin;
  EdgeEmphasisIntensity = bulk.EdgeEmphasisIntensity;
  CropDetect = bulk.CropDetect;
  CropMethod = bulk.CropMethod;
  PhotometricInterpretation = bulk.PhotometricInterpretation;
  PlanarConfiguration = bulk.PlanarConfiguration;
  TransferWidthSync = bulk.TransferWidthSync;
  ScanPageWidth = bulk.ScanPageWidth;
  ScanPageLength = bulk.ScanPageLength;
  XPosition = bulk.XPosition;
  AbsoluteXPosition = bulk.AbsoluteXPosition;
  YPosition = bulk.YPosition;
  AbsoluteYPosition = bulk.AbsoluteYPosition;
  DpiImageSensorValidWidth = bulk.DpiImageSensorValidWidth;
  UpperOffset = bulk.UpperOffset;
  LowerOffset = bulk.LowerOffset;
  FrontDropout = bulk.FrontDropout;
  BackDropout = bulk.BackDropout;
  ColorEmphasis = bulk.ColorEmphasis;
  SetShading(bulk.FrontBackShadingPointer);
  SetGamma(bulk.GammaDataPointer);
  AEFaintAdjustment = bulk.AEFaintAdjustment;
  CondenserLensPosition = bulk.CondenserLensPosition;
  BorderMode = bulk.BorderMode;
  TransparencyType = bulk.TransparencyType;
  UsedBitsPerSample = bulk.UsedBitsPerSample;
  AddScaleWidth = bulk.AddScaleWidth;
  AddScaleLength = bulk.AddScaleLength;
  ImageWidthPercentage = bulk.ImageWidthPercentage;
  ImageLengthPercentage = bulk.ImageLengthPercentage;
  BorderMarginMM = bulk.BorderMarginMM;
  TextEnhancedMode = bulk.TextEnhancedMode;
  Brightness2 = bulk.Brightness2;
  Contrast2 = bulk.Contrast2;
  PagePackingMode = bulk.PagePackingMode;
  Compression = bulk.Compression;
  RotationAngle = bulk.RotationAngle;
  JpegThaw = bulk.JpegThaw;
  SetDeskew(bulk.lpDeskewInfo);
}

namespace {

// Frees a held record unless it is the one that replaces it.
template <class T, class Release>
void Replace(T*& held, T* record, const Release& release, const char* what) {
  // The same address arriving twice must not be freed, or the TIP would keep a dangling pointer.
  if (held && held != record) {
    // Calling an empty std::function would throw.
    if (release) {
      release(held);
    } else {
      OxaClassLib::WriteTraceF("TIP: no release for the %s record", what);
    }
  }
  held = record;
}

}  // namespace

void CTIP::SetShading(void* record) { Replace(FrontBackShadingPointer, record, m_Release.shading, "shading"); }
void CTIP::SetGamma(GammaDataRecord* record) { Replace(GammaDataPointer, record, m_Release.gamma, "gamma"); }
void CTIP::SetOcr(void* block) { Replace(OcrStrPointer, block, m_Release.ocr, "OCR"); }
void CTIP::SetLayout(void* record) { Replace(LayoutRecord, record, m_Release.layout, "layout"); }

// Needs no release function, as the type is known here; deleting null does nothing.
void CTIP::SetDeskew(DESKEW_INFO* record) {
  if (lpDeskewInfo != record) delete lpDeskewInfo;
  lpDeskewInfo = record;
}
