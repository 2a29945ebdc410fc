/*
 * Packs a TWAIN capability number and a few extra bits into single 32-bit words, all fixed at
 * compile time. Typed builds the standard words by putting a type code in bits 20-23; the custom
 * words are plain literals, some combined with kFlagged. The fields do not overlap, so the low 16
 * bits of a word give back its capability number. Nothing here holds state, but code that compares
 * words has to compare like with like: full words, or numbers masked on both sides.
 */
#pragma once
// The TWAIN capability words the tags answer with (bits 0-15 the capability number, bit 16 a flag
// of a few custom capabilities, bits 20-23 the type code of the four standard ones). 0x8000 and up
// are the maker's custom capabilities.

#include <cstdint>

namespace twaincap {

// The flag sits just above the 16-bit number and below the type code, so adding it disturbs
// neither: 0x8019 | kFlagged is 0x18019, and masking with 0xFFFF gives 0x8019 again.
inline constexpr uint32_t kFlagged = 1u << 16;
// Neither argument is masked, so number must fit in 16 bits and type in 4, or their bits spill
// into the neighbouring fields. Typed(0x102D, 5) gives 0x50102D.
constexpr uint32_t Typed(uint32_t number, uint32_t type) { return number | (type << 20); }

// Standard capabilities.
inline constexpr uint32_t kFeederAlignment = Typed(0x102D, 5);
// Works out to 0x801123. The leading 8 is the type code in bits 20-23, not the 0x8000 (bit 15)
// that starts the custom range.
inline constexpr uint32_t kTwainBrightness = Typed(0x1123, 8);
inline constexpr uint32_t kDeskewCompatible = Typed(0x1151, 7);
inline constexpr uint32_t kTwainJpegQuality = Typed(0x1153, 2);

// Custom capabilities.
inline constexpr uint32_t kTagAutoSize = 0x8000;
inline constexpr uint32_t kTagBlankSkip = 0x8001;
// A different word from kBlankSkipSlice (0x801A) and kBlankSkipSliceNew (0x8076); a lookup by
// number tells the three apart, so one cannot replace another.
inline constexpr uint32_t kBlankSkipSliceCompatible = 0x8002;
inline constexpr uint32_t kManualFeedEx = 0x8003;
inline constexpr uint32_t kTagScanWait = 0x8004;
// The numbers rise down the list but leave gaps, such as 0x8005 just before this one, so a loop
// over the range would meet numbers without a constant here.
inline constexpr uint32_t kMargin = 0x8006;
inline constexpr uint32_t kMarginmm = 0x8007;
inline constexpr uint32_t kDropOut = 0x8008;
inline constexpr uint32_t kEdgeEmphasisIntensity = 0x8009;
inline constexpr uint32_t kTagGomiErase = 0x800B;
inline constexpr uint32_t kTagNotchErase = 0x800C;
inline constexpr uint32_t kOxaDeskew = 0x800D;
inline constexpr uint32_t kReverseScanType = 0x800E;
inline constexpr uint32_t kTagBatchPartition = 0x800F;
inline constexpr uint32_t kEdgeEmphasis = 0x8011;
inline constexpr uint32_t kLastError = 0x8012;
inline constexpr uint32_t kJobSepDetected = 0x8013;
inline constexpr uint32_t kAEAdjustment = 0x8014;
inline constexpr uint32_t kPanelType = 0x8015;
inline constexpr uint32_t kPanelMode = 0x8016;
inline constexpr uint32_t kPrescanMode = 0x8017;
inline constexpr uint32_t kTagPreScan = 0x8018;
// The full value is 0x18019, so a comparison with the bare 0x8019 fails.
inline constexpr uint32_t kNopageTimeout = 0x8019 | kFlagged;
inline constexpr uint32_t kBlankSkipSlice = 0x801A;
inline constexpr uint32_t kCropDetect = 0x8025;
inline constexpr uint32_t kCropMethod = 0x8026;
inline constexpr uint32_t kOptionUnit = 0x8028 | kFlagged;
inline constexpr uint32_t kFilterTextEnhancedEx = 0x8029;
inline constexpr uint32_t kScannerButton = 0x802A | kFlagged;
inline constexpr uint32_t kMedianFilter = 0x802B;
inline constexpr uint32_t kDriverIcon16 = 0x802D | kFlagged;
inline constexpr uint32_t kDriverIcon32 = 0x802E | kFlagged;
inline constexpr uint32_t kBorderMode = 0x8031;
inline constexpr uint32_t kColorEmphasis = 0x8032;
inline constexpr uint32_t kFilterEnhancedColor = 0x8033;
inline constexpr uint32_t kWindow = 0x8034;
inline constexpr uint32_t kTagScannedPageCount = 0x8035;
inline constexpr uint32_t kTagFeedCount = 0x8036;
inline constexpr uint32_t kTagSpreadSize = 0x8037;
inline constexpr uint32_t kRecognizeDirection = 0x803B;
inline constexpr uint32_t kTagAutoSizeMedthod = 0x803C;
inline constexpr uint32_t kDuplexOrientation = 0x803D;
inline constexpr uint32_t kDetectDoubleFeedThickness = 0x803E;
inline constexpr uint32_t kDetectDoubleFeedLength = 0x803F;
inline constexpr uint32_t kDetectDoubleFeedUltrasonic = 0x8040;
inline constexpr uint32_t kFilterIncreaseThinLine = 0x8041;
inline constexpr uint32_t kDetectStaple = 0x8042;
inline constexpr uint32_t kVerifyCount = 0x8043;
inline constexpr uint32_t kStartButtonColor = 0x8044;
inline constexpr uint32_t kPanelStatusText = 0x8045;
inline constexpr uint32_t kWindowCountFront = 0x8049;
inline constexpr uint32_t kWindowCountBack = 0x804A;
inline constexpr uint32_t kTagAutoSizeOption = 0x804C;
inline constexpr uint32_t kPageSizeLegal = 0x804F;
inline constexpr uint32_t kPageSizeRotated = 0x8050;
inline constexpr uint32_t kDocumentDetected = 0x8051 | kFlagged;
inline constexpr uint32_t kScannerPanelCounter = 0x8052;
inline constexpr uint32_t kScannerTotalCounter = 0x8053;
inline constexpr uint32_t kPageSizeEx = 0x8055;
inline constexpr uint32_t kAutoDeskew = 0x8056;
inline constexpr uint32_t kTextEnhanceBrightness = 0x8057;
inline constexpr uint32_t kFilterAsc = 0x8058;
inline constexpr uint32_t kFilterAscBrightness = 0x8059;
inline constexpr uint32_t kTwainBatchsepDlg = 0x805A;
inline constexpr uint32_t kScanMixture = 0x805B;
inline constexpr uint32_t kEmbossEnhance = 0x805C;
inline constexpr uint32_t kFilterTextEnhancedMode = 0x805D;
inline constexpr uint32_t kTwainScanTypeAuto = 0x805E;
inline constexpr uint32_t kFeederMaxWidth = 0x805F | kFlagged;
inline constexpr uint32_t kFeederMaxLength = 0x8060 | kFlagged;
inline constexpr uint32_t kTwainYieldProc = 0x8061;
inline constexpr uint32_t kTwainDocumentPlace = 0x8062;
// Flagged and plain words are mixed in number order: this one has bit 16 set, its neighbours
// 0x8062 and 0x8064 do not. The flag therefore cannot be worked out from the number's range.
inline constexpr uint32_t kLastPageSide = 0x8063 | kFlagged;
inline constexpr uint32_t kDisableTags = 0x8064;
inline constexpr uint32_t kTagDeleteHole = 0x8065;
inline constexpr uint32_t kDropOutRGB = 0x8066;
inline constexpr uint32_t kDropOutRange = 0x8067;
inline constexpr uint32_t kFeederJamless = 0x8068;
inline constexpr uint32_t kDataOrientation = 0x8069;
inline constexpr uint32_t kTransferMode = 0x806A;
inline constexpr uint32_t kTextEnhanceContrast = 0x806B;
inline constexpr uint32_t kTwainDetectPageType = 0x806C;
inline constexpr uint32_t kDetectPageTypeAmount = 0x806E;
inline constexpr uint32_t kDetectPageTypeThreshold = 0x806F;
inline constexpr uint32_t kTagMoireRemove = 0x8070;
inline constexpr uint32_t kTagBlankSkipMode = 0x8075;
inline constexpr uint32_t kBlankSkipSliceNew = 0x8076;
inline constexpr uint32_t kTransparentAndGroundColorRemoveEnable = 0x8077;
inline constexpr uint32_t kTransparentAndGroundColorRemoveManual = 0x8078;
inline constexpr uint32_t kTagImageQuality = 0x8079;
inline constexpr uint32_t kTransferHighJpegQuality = 0x807A;

}  // namespace twaincap
