#pragma once
// The page filter parameters: TIP, the record of everything the filter stages need to know about
// one page, and CTIP, the filter thread's object around it.
//
// The filter thread clears the TIP before every page, fills it from the tag messages that travel
// with the page (TakeLongTag, TakeRationalTag, TakeTag) and releases the records it points to when
// the page is done (ReleasePageData), also on failure. Records reach the TIP by address (tag 2169
// and the pointer tags 2126, 2128, 2155); from then on the TIP owns them. Stages are handed the
// TIP's address; CTIP derives from TIP, so its accessors are reached from it with a static_cast.

#include <cstdint>
#include <functional>

#include "driver/OxaClassLib/DeskewInfo.h"

class CMultiScanList;
class OxaDriverC;
class SDKMsgC;

// ScannerState bits the pipeline reads.
enum : uint32_t {
  SS_SKEW_CORRECT = 1u << 0,         // FltDeskew; cleared by the stage when deskew fails
  SS_PAGE_PROCESS = 1u << 1,         // arriving during a page: process that page whole
  SS_AUTO_SIZE = 1u << 3,            // FltAutoSize
  SS_SMOOTHING = 1u << 9,            // FltBinFilter mode 3
  SS_DOT_ERASE = 1u << 10,           // FltBinFilter 0xC or FltIsolateErase, by "GomiEraseMode"
  SS_FRONT_SIDE = 1u << 11,          // this is the front side
  SS_FIXED_MODE = 1u << 12,          // FltBinarize mode 1, FltDeleteHole extended, gamma mode flag
  SS_GAMMA_ONLY = 1u << 13,          // gamma without brightness and contrast
  SS_DETECT_WAKU = 1u << 14,         // frame detection
  SS_BOTTOM_UP = 1u << 16,           // the page is sent bottom-up
  SS_MEDIAN = 1u << 17,              // median filter
  SS_TEXT_ENHANCED = 1u << 18,       // text enhancement
  SS_SHADING_SECOND_SET = 1u << 21,  // shading from the record's second table set
  SS_ROTATE90 = 1u << 22,            // quarter turn
  SS_DESKEW_MIRROR = 1u << 23,       // deskew mirrors and fits the front side
  SS_SHADING_OFF = 1u << 24,
  SS_GAMMA_OFF = 1u << 25,
  SS_EDGE_OFF = 1u << 26,
  SS_MIRROR = 1u << 27,              // horizontal mirror
  SS_BIT28 = 1u << 28,               // part of the JPEG test
  SS_RECOGNIZE_DIRECTION = 1u << 29,
  SS_BIT30 = 1u << 30,               // part of the JPEG test
};

// ScannerState2 bits.
enum : uint32_t {
  SS2_BINFILTER_300 = 1u << 2,     // FltBinFilter mode + 0x300
  SS2_BIT3 = 1u << 3,              // part of the JPEG test
  SS2_DELETE_HOLE = 1u << 4,       // punch-hole deletion
  SS2_DELETE_HOLE_ALONE = 1u << 5, // punch-hole deletion on the page alone
  SS2_IMAGE_ROT = 1u << 6,         // deskew by the device's corner record ("IsUsedImageRot")
};

// Tags whose values fill the TIP.
enum : int32_t {
  TAG_VORN_DRIVER_POINTERTAG = 2169,
  INTERNAL_TAG_PROCESS_THIS_PAGE = 2099,
};

struct TipRational {
  int32_t Numerator = 0;
  int32_t Denominator = 0;
};

// The page's gamma record: a word the pipeline does not read, then four 256-entry tables (master
// for one sample per pixel, red, green, blue for three).
struct GammaDataRecord {
  int32_t Word0 = 0;
  uint8_t* Master = nullptr;
  uint8_t* Red = nullptr;
  uint8_t* Green = nullptr;
  uint8_t* Blue = nullptr;
};

struct TIP {
  int32_t ScanPageWidth;
  int32_t ScanPageLength;
  int32_t BitsPerSample;
  int32_t SamplesPerPixel;
  int32_t PhotometricInterpretation;  // 0 white is zero, 1 black is zero
  int32_t PlanarConfiguration;        // 1 interleaved; otherwise planes (5000 reads like 1)
  int32_t Compression;                // 6 = JPEG
  int32_t ProcessThisPage;
  int32_t TransferWidthSync;
  int32_t ImageWidth;
  int32_t ImageLength;
  TipRational XResolution;
  TipRational YResolution;
  int32_t FillOrder;
  int32_t TrueImageWidth;
  int32_t TrueImageLength;
  int32_t TrueBitsPerSample;
  int32_t TrueSamplesPerPixel;
  int32_t NegaPosiPolarity;   // 0 or 1 fixed, 2 judged from the image
  int32_t EffectivePolarity;  // the polarity in force
  int32_t Brightness;         // 1..255, -3 automatic
  int32_t Contrast;
  uint32_t ScannerState;
  uint32_t ScannerState2;
  int32_t XPosition;
  int32_t YPosition;
  int32_t Margin;
  int32_t UpperOffset;
  int32_t LowerOffset;
  int32_t EdgeEmphasisIntensity;
  int32_t FrontDropout;
  int32_t BackDropout;
  int32_t ColorEmphasis;
  GammaDataRecord* GammaDataPointer;  // owned
  void* FrontBackShadingPointer;      // owned: the page's shading record
  int32_t CondenserLensPosition;
  int32_t UsedBitsPerSample;
  int32_t AEFaintAdjustment;
  int32_t BorderMode;
  int32_t DpiImageSensorValidWidth;
  int32_t AbsoluteXPosition;
  int32_t AbsoluteYPosition;
  int32_t CropDetect;
  int32_t CropMethod;
  int32_t TransparencyType;
  int32_t AddScaleWidth;
  int32_t AddScaleLength;
  int32_t BorderMarginMM;
  int32_t DetectBarcodeInfo;
  void* OcrStrPointer;  // owned
  TipRational ImageWidthPercentage;
  TipRational ImageLengthPercentage;
  int32_t TextEnhancedMode;
  int32_t Brightness2;
  int32_t Contrast2;
  int32_t PagePackingMode;
  void* LayoutRecord;  // owned: the scan flow's record of type 2
  int32_t nFilterIndex;
  int32_t RotationAngle;
  int32_t JpegThaw;
  int32_t BlankCheckRequest;
  int32_t BlankCheckParam1;
  int32_t BlankCheckParam2;
  int32_t BlankCheckParam3;
  int32_t BlankCheckResult;
  DESKEW_INFO* lpDeskewInfo;  // owned
};

// The bulk record: the value of tag 2169 whose first word is 1. The scan flow makes it with new;
// the TIP copies it field by field, takes over the records it points to and deletes it.
struct PageParameterRecord {
  int32_t Type = 1;
  int32_t ImageWidth = 0;
  int32_t ImageLength = 0;
  int32_t BitsPerSample = 0;
  int32_t SamplesPerPixel = 0;
  int32_t DetectBarcodeInfo = 0;
  void* OcrStrPointer = nullptr;
  int32_t NegaPosiPolarity = 0;
  uint32_t ScannerState = 0;
  uint32_t ScannerState2 = 0;
  int32_t Brightness = 0;
  int32_t Contrast = 0;
  int32_t TrueImageWidth = 0;
  int32_t TrueImageLength = 0;
  int32_t TrueBitsPerSample = 0;
  int32_t TrueSamplesPerPixel = 0;
  int32_t Margin = 0;
  int32_t EdgeEmphasisIntensity = 0;
  int32_t CropDetect = 0;
  int32_t CropMethod = 0;
  int32_t PhotometricInterpretation = 0;
  int32_t PlanarConfiguration = 0;
  int32_t TransferWidthSync = 0;
  int32_t ScanPageWidth = 0;
  int32_t ScanPageLength = 0;
  int32_t XPosition = 0;
  int32_t AbsoluteXPosition = 0;
  int32_t YPosition = 0;
  int32_t AbsoluteYPosition = 0;
  int32_t DpiImageSensorValidWidth = 0;
  int32_t UpperOffset = 0;
  int32_t LowerOffset = 0;
  int32_t FrontDropout = 0;
  int32_t BackDropout = 0;
  int32_t ColorEmphasis = 0;
  void* FrontBackShadingPointer = nullptr;
  GammaDataRecord* GammaDataPointer = nullptr;
  int32_t AEFaintAdjustment = 0;
  int32_t CondenserLensPosition = 0;
  int32_t BorderMode = 0;
  int32_t TransparencyType = 0;
  int32_t UsedBitsPerSample = 0;
  int32_t AddScaleWidth = 0;
  int32_t AddScaleLength = 0;
  TipRational ImageWidthPercentage;
  TipRational ImageLengthPercentage;
  int32_t BorderMarginMM = 0;
  int32_t TextEnhancedMode = 0;
  int32_t Brightness2 = 0;
  int32_t Contrast2 = 0;
  int32_t PagePackingMode = 0;
  int32_t Compression = 0;
  int32_t RotationAngle = 0;
  int32_t JpegThaw = 0;
  DESKEW_INFO* lpDeskewInfo = nullptr;
};

// How the records a page brings are freed. Their types belong to the driver core and the scan
// flow, which set these (the shading and gamma records through the driver's ReleaseShadingRecord
// and ReleaseGammaRecord, then the records themselves). Bulk records and DESKEW_INFO are deleted
// by the TIP itself.
struct TipBlockRelease {
  std::function<void(void* record)> shading;
  std::function<void(GammaDataRecord* record)> gamma;
  std::function<void(void* block)> ocr;
  std::function<void(void* record)> layout;
};

// What became of a tag message.
struct TipTake {
  bool stored = false;    // the TIP took the value
  bool forward = true;    // the message goes on with the page
  bool pageMode = false;  // the page in progress is to be processed whole (ScannerState bit 1)
};

class CTIP : public TIP {
 public:
  CTIP();
  // Releases the records still held.
  virtual ~CTIP();
  CTIP(const CTIP&) = delete;
  CTIP& operator=(const CTIP&) = delete;

  void SetBlockRelease(TipBlockRelease release) { m_Release = std::move(release); }

  // The per-page clear: "ThreadProcessInitialize" to the trace log, the records still held
  // released, every field 0.
  void Clear();
  // Frees the shading and gamma records, the OCR block, the layout record and the DESKEW_INFO and
  // sets each pointer to null.
  void ReleasePageData();

  TipTake TakeLongTag(int32_t tag, intptr_t value);
  TipTake TakeRationalTag(int32_t tag, int32_t numerator, int32_t denominator);
  // A long or rational tag message; any other message is forwarded untouched.
  TipTake TakeTag(const SDKMsgC& message);

  // Lines received and sent for the page, kept by the filter thread.
  int32_t LinesReceived = 0;
  int32_t LinesSent = 0;

  // Brightness / contrast, or 128 / 4 when 0 or below.
  int32_t GetBrightness() const { return Brightness > 0 ? Brightness : 128; }
  int32_t GetContrast() const { return Contrast > 0 ? Contrast : 4; }
  int32_t GetBrightness2() const { return Brightness2 > 0 ? Brightness2 : 128; }
  int32_t GetContrast2() const { return Contrast2 > 0 ? Contrast2 : 4; }
  const uint8_t* GetGammaMaster() const { return GammaDataPointer ? GammaDataPointer->Master : nullptr; }
  const uint8_t* GetGammaRed() const { return GammaDataPointer ? GammaDataPointer->Red : nullptr; }
  const uint8_t* GetGammaGreen() const { return GammaDataPointer ? GammaDataPointer->Green : nullptr; }
  const uint8_t* GetGammaBlue() const { return GammaDataPointer ? GammaDataPointer->Blue : nullptr; }
  int32_t GetUpperOffset() const { return UpperOffset; }
  int32_t GetLowerOffset() const { return LowerOffset; }
  int32_t GetOffsetLines() const { return UpperOffset + LowerOffset; }
  int32_t GetDropout() const { return IsFrontSide() ? FrontDropout : BackDropout; }
  int32_t GetColorEmphasis() const { return ColorEmphasis; }
  int32_t GetEffectivePolarity() const { return NegaPosiPolarity == 2 ? EffectivePolarity : NegaPosiPolarity; }
  bool IsAutoExposure() const { return NegaPosiPolarity == 2 || Brightness == -3; }
  // Bit 22 exclusive-or a rotation angle of 90 or 270: the two quarter turns cancel.
  bool IsRotated90() const { return IsRotate90() != (((RotationAngle % 180) + 180) % 180 == 90); }
  bool IsScaled() const;
  bool IsJpeg() const { return Compression == 6; }
  bool IsJpegThawing() const { return IsJpeg() && JpegThaw == 1; }
  bool IsJpegFilterNeeded() const;
  // Bit 16; a positive n sets it first, a negative n clears it.
  bool BottomUp(int n = 0);
  bool HasRotation() const { return RotationAngle != 0; }
  bool IsSoftwareProcess() const { return true; }

  bool IsSkewCorrect() const { return State(SS_SKEW_CORRECT); }
  bool IsPageProcess() const { return State(SS_PAGE_PROCESS); }
  bool IsAutoSize() const { return State(SS_AUTO_SIZE); }
  bool IsSmoothing() const { return State(SS_SMOOTHING); }
  bool IsDotErase() const { return State(SS_DOT_ERASE); }
  bool IsFrontSide() const { return State(SS_FRONT_SIDE); }
  bool IsFixedMode() const { return State(SS_FIXED_MODE); }
  bool IsGammaOnly() const { return State(SS_GAMMA_ONLY); }
  bool IsDetectWaku() const { return State(SS_DETECT_WAKU); }
  bool IsMedian() const { return State(SS_MEDIAN); }
  bool IsTextEnhanced() const { return State(SS_TEXT_ENHANCED); }
  bool IsShadingSecondSet() const { return State(SS_SHADING_SECOND_SET); }
  bool IsRotate90() const { return State(SS_ROTATE90); }
  bool IsDeskewMirror() const { return State(SS_DESKEW_MIRROR); }
  bool IsShadingOff() const { return State(SS_SHADING_OFF); }
  bool IsGammaOff() const { return State(SS_GAMMA_OFF); }
  bool IsEdgeOff() const { return State(SS_EDGE_OFF); }
  bool IsMirror() const { return State(SS_MIRROR); }
  bool IsStateBit28() const { return State(SS_BIT28); }
  bool IsRecognizeDirection() const { return State(SS_RECOGNIZE_DIRECTION); }
  bool IsStateBit30() const { return State(SS_BIT30); }
  bool IsState2Bit2() const { return State2(SS2_BINFILTER_300); }
  bool IsState2Bit3() const { return State2(SS2_BIT3); }
  bool IsDeleteHole() const { return State2(SS2_DELETE_HOLE); }
  bool IsDeleteHoleAlone() const { return State2(SS2_DELETE_HOLE_ALONE); }
  bool IsUsedImageRot() const { return State2(SS2_IMAGE_ROT); }
  bool IsCropDetect() const { return CropDetect != 0; }

  // The extra scans the page's filters need, added to the list: the hole filter's at the page's
  // resolution while ScannerState2 bit 4 or the driver's TagDeleteHole is on. Always true.
  bool RegisterMultiScan(CMultiScanList* list, OxaDriverC* driver);

 private:
  bool State(uint32_t bit) const { return (ScannerState & bit) != 0; }
  bool State2(uint32_t bit) const { return (ScannerState2 & bit) != 0; }
  void TakeRecord(void* record);
  void TakeBulk(PageParameterRecord& bulk);
  // Each replaces a held record, freeing the old one.
  void SetShading(void* record);
  void SetGamma(GammaDataRecord* record);
  void SetOcr(void* block);
  void SetLayout(void* record);
  void SetDeskew(DESKEW_INFO* record);

  TipBlockRelease m_Release;
};

// The driver's output polarity test (OxaDriverC::IsWhiteIsZeroInverted gives it the driver's
// state): a 1-bit page is reported black-is-zero when the output-inversion option word has the
// bit of the current side (bit 0 when the side flag is set, else bit 1), DetectPageType is not 0
// and the page has one bit per sample and one sample per pixel.
inline bool IsWhiteIsZeroInverted(uint32_t inversionOptions, int32_t detectPageType, bool sideFlag, const TIP& tip) {
  const uint32_t sideBit = sideFlag ? 0x1u : 0x2u;
  return (inversionOptions & 0x3u) != 0 && detectPageType != 0 && tip.BitsPerSample == 1 &&
         tip.SamplesPerPixel == 1 && (inversionOptions & sideBit) != 0;
}
