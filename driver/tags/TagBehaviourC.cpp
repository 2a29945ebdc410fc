// The registry of behaviour classes: a row names its class, and the classes built so far are
// found here by that name.
#include "driver/tags/TagBehaviourC.h"

#include <cstring>

#include "driver/pagesize/PageSizeBehaviours.h"
#include "driver/preferences/UserPreferenceBehaviours.h"
#include "driver/tags/TagNotices.h"
#include "driver/tags/behaviours/AreaBehaviours.h"
#include "driver/tags/behaviours/AutomationBehaviours.h"
#include "driver/tags/behaviours/BatchSepBehaviours.h"
#include "driver/tags/behaviours/BrightnessBehaviours.h"
#include "driver/tags/behaviours/ColourEffectBehaviours.h"
#include "driver/tags/behaviours/ContrastBehaviours.h"
#include "driver/tags/behaviours/CounterBehaviours.h"
#include "driver/tags/behaviours/EnhanceBehaviours.h"
#include "driver/tags/behaviours/FeedBehaviours.h"
#include "driver/tags/behaviours/FormatBehaviours.h"
#include "driver/tags/behaviours/GammaBehaviours.h"
#include "driver/tags/behaviours/OrientationBehaviours.h"
#include "driver/tags/behaviours/PanelBehaviours.h"
#include "driver/tags/behaviours/ScanModeBehaviours.h"
#include "driver/tags/behaviours/ProxyBehaviours.h"
#include "driver/tags/behaviours/SideBehaviours.h"
#include "driver/tags/behaviours/SourceBehaviours.h"
#include "driver/tags/behaviours/TextEnhanceBehaviours.h"
#include "driver/tags/behaviours/ViewBehaviours.h"
#include "driver/tags/behaviours/WindowBehaviours.h"

namespace {

// One row of the table below. A row holds no behaviour, just the means to build one, so the table
// costs no construction until a name is asked for, and one row can serve any number of tags with
// separate objects.
struct BehaviourEntryC {
  // The lookup key, compared as a whole and with case. It is data and not tied to the C++ type's
  // name: "SamplesPerPixelC" leads to DepthBehaviourC, and "TagAutoSizeMedthodExC" is found only
  // when asked for in exactly that spelling. Renaming a C++ class therefore leaves the lookup
  // intact, while changing a key breaks whoever still asks for the old one.
  const char* className;
  // A plain function pointer without arguments. A lambda converts to it only if it captures
  // nothing, so whatever a constructor needs has to be written as a constant inside the row. The
  // return type must be exactly the base pointer: a lambda returning std::unique_ptr of a derived
  // class would not convert, which is why the rows go through the helpers below or name the base
  // type themselves.
  std::unique_ptr<TagBehaviourC> (*make)();
};

// For behaviours with a default constructor. Each instantiation already has the signature
// BehaviourEntryC wants, so a row takes its address and needs no lambda. T must derive publicly
// from TagBehaviourC, or the return below does not compile.
template <class T>
std::unique_ptr<TagBehaviourC> Make() {
  // The pointer to T becomes a pointer to the base on return. From then on the object is deleted
  // through TagBehaviourC, which therefore has to keep a virtual destructor.
  return std::make_unique<T>();
}

// Two class templates' worth of rows share this helper: AreaInchBehaviourC and AreaPixelBehaviourC
// are each built for position x, position y, width and length, which makes eight rows. T picks the
// unit and `part` the measure. For example, "ImageWidthInchC" gives AreaInchBehaviourC with
// AreaPart::kWidth, and "ImageWidthC" gives AreaPixelBehaviourC with the same part.
template <class T>
std::unique_ptr<TagBehaviourC> Area(AreaPart part) {
  return std::make_unique<T>(part);
}

// Takes ownership of a freshly created behaviour and gives it the base pointer type a row must
// return. Pass it just the result of a `new` expression: an object owned elsewhere would be
// deleted twice. It suits classes used in a row or two with a constructor argument, where a helper
// of their own would not pay, such as BrightnessSideBehaviourC with false for the front row and
// true for the back row.
std::unique_ptr<TagBehaviourC> Made(TagBehaviourC* behaviour) { return std::unique_ptr<TagBehaviourC>(behaviour); }

// Builds a behaviour for one side of the tag named in `viewed`. The rows for "ColorEmphasisFrontC"
// and "ColorEmphasisBackC" name the same tag and differ in `back` alone, false and then true. Both
// flags are plain bools, so the compiler does not notice when they are exchanged; keep the order
// back, setsSide in a new row.
std::unique_ptr<TagBehaviourC> Side(const char* viewed, bool back, bool setsSide = false) {
  // The name is handed on as a pointer. The rows pass string literals, which live as long as the
  // program, so the pointer stays valid for the behaviour's whole life; text from a temporary
  // string would not give that assurance.
  return std::make_unique<SideViewBehaviourC>(viewed, back, setsSide);
}

// An enum and not a bool, because there are three cases: "DropOutC" passes kWindow,
// "DropOutFrontC" kFront and "DropOutBackC" kBack. All three rows build the same class, so a
// change in DropOutBehaviourC reaches each of these tags.
std::unique_ptr<TagBehaviourC> DropOut(DropOutBehaviourC::Side side) {
  return std::make_unique<DropOutBehaviourC>(side);
}

// Four rows build this one class and differ in the kind alone: kSelector for
// "FilterEnhancedColorC", then kFeeder, kFlatbed and kInternal for the rows whose names end that
// way. A further kind needs both a row and a case in the class. All four names also stand in
// kFollowsScanState.
std::unique_ptr<TagBehaviourC> Enhanced(EnhancedColorBehaviourC::Kind kind) {
  return std::make_unique<EnhancedColorBehaviourC>(kind);
}

// The code tells the table's channel and side apart. In the rows a back code is its front code
// plus 128: gray 1 and 129, red 2 and 130, green 3 and 131, blue 4 and 132. Keep that distance
// when touching a row, since a wrong number compiles and simply ties the tag to another table.
std::unique_ptr<TagBehaviourC> GammaTable(int32_t code) { return std::make_unique<GammaTableBehaviourC>(code); }

// Two rows use this, kPanel for "ScannerPanelCounterC" and kTotal for "ScannerTotalCounterC". The
// counts of scanned pages and feeds do not come this way; their rows build
// RememberedValueBehaviourC.
std::unique_ptr<TagBehaviourC> Counter(CounterBehaviourC::Kind kind) { return std::make_unique<CounterBehaviourC>(kind); }

// Searched from the top, and the first row with the name wins, so a second row with the same name
// would never be reached. Otherwise the order and the grouping have no effect on the result.
// Several names may share a class: the eight "GammaMode" channel rows all make
// GammaChannelModeBehaviourC, yet every call builds a separate object. A new behaviour whose value
// depends on more than tags and the fixed device description also needs its name in
// kFollowsScanState below.
const BehaviourEntryC kBehaviours[] = {
    {.className = "WindowC", .make = &Make<WindowBehaviourC>},
    {.className = "WindowCountFrontC", .make = [] { return std::unique_ptr<TagBehaviourC>(new WindowCountBehaviourC(false)); }},
    {.className = "WindowCountBackC", .make = [] { return std::unique_ptr<TagBehaviourC>(new WindowCountBehaviourC(true)); }},
    {.className = "WindowIndexedTagsC", .make = &Make<WindowIndexedTagsBehaviourC>},
    {.className = "ExtendedTagC", .make = &Make<ExtendedTagBehaviourC>},
    {.className = "DisableTagsC", .make = &Make<DisableTagsBehaviourC>},
    {.className = "GammaFactorLongC", .make = &Make<FactorTenthsBehaviourC>},
    {.className = "MarginLengthExC", .make = &Make<MarginLengthBehaviourC>},
    {.className = "GammaGrayFrontC", .make = [] { return GammaTable(1); }},
    {.className = "GammaGrayBackC", .make = [] { return GammaTable(129); }},
    {.className = "GammaRedFrontC", .make = [] { return GammaTable(2); }},
    {.className = "GammaGreenFrontC", .make = [] { return GammaTable(3); }},
    {.className = "GammaBlueFrontC", .make = [] { return GammaTable(4); }},
    {.className = "GammaRedBackC", .make = [] { return GammaTable(130); }},
    {.className = "GammaGreenBackC", .make = [] { return GammaTable(131); }},
    {.className = "GammaBlueBackC", .make = [] { return GammaTable(132); }},
    {.className = "GammaModeGrayFrontC", .make = &Make<GammaChannelModeBehaviourC>},
    {.className = "GammaModeGrayBackC", .make = &Make<GammaChannelModeBehaviourC>},
    {.className = "GammaModeRedFrontC", .make = &Make<GammaChannelModeBehaviourC>},
    {.className = "GammaModeGreenFrontC", .make = &Make<GammaChannelModeBehaviourC>},
    {.className = "GammaModeBlueFrontC", .make = &Make<GammaChannelModeBehaviourC>},
    {.className = "GammaModeRedBackC", .make = &Make<GammaChannelModeBehaviourC>},
    {.className = "GammaModeGreenBackC", .make = &Make<GammaChannelModeBehaviourC>},
    {.className = "GammaModeBlueBackC", .make = &Make<GammaChannelModeBehaviourC>},
    {.className = "GammaFactorGrayFrontC", .make = &Make<GammaChannelFactorBehaviourC>},
    {.className = "GammaFactorGrayBackC", .make = &Make<GammaChannelFactorBehaviourC>},
    {.className = "GammaFactorRedFrontC", .make = &Make<GammaChannelFactorBehaviourC>},
    {.className = "GammaFactorGreenFrontC", .make = &Make<GammaChannelFactorBehaviourC>},
    {.className = "GammaFactorBlueFrontC", .make = &Make<GammaChannelFactorBehaviourC>},
    {.className = "GammaFactorRedBackC", .make = &Make<GammaChannelFactorBehaviourC>},
    {.className = "GammaFactorGreenBackC", .make = &Make<GammaChannelFactorBehaviourC>},
    {.className = "GammaFactorBlueBackC", .make = &Make<GammaChannelFactorBehaviourC>},
    {.className = "GammaModeC", .make = &Make<GammaModeBehaviourC>},
    {.className = "GammaFactorC", .make = &Make<GammaFactorBehaviourC>},
    {.className = "GammaColorC", .make = &Make<GammaColorBehaviourC>},
    {.className = "GammaC", .make = &Make<GammaSwitchBehaviourC>},
    {.className = "ModeExC", .make = &Make<ModeExBehaviourC>},
    {.className = "ACDBinaryModeC", .make = &Make<ACDBinaryModeBehaviourC>},
    {.className = "ACDBrightnessC", .make = [] { return Made(new ACDLevelBehaviourC("TextEnhanceBrightness")); }},
    {.className = "ACDContrastC", .make = [] { return Made(new ACDLevelBehaviourC("TextEnhanceContrast")); }},
    {.className = "NonSeparationFeedC", .make = &Make<NonSeparationFeedBehaviourC>},
    {.className = "DispDetectPageTypeAmountC",
     .make = [] { return std::unique_ptr<TagBehaviourC>(new ReversedViewBehaviourC(kPageTypeAmountView)); }},
    {.className = "DispDetectPageTypeThresholdC",
     .make = [] { return std::unique_ptr<TagBehaviourC>(new ReversedViewBehaviourC(kPageTypeThresholdView)); }},

    // Image format, scan area and resolution.
    {.className = "ModeC", .make = &Make<ModeBehaviourC>},
    {.className = "SamplesPerPixelC", .make = &Make<DepthBehaviourC>},
    {.className = "BitsPerSampleC", .make = &Make<DepthBehaviourC>},
    {.className = "ModeLimitC", .make = &Make<ModeLimitBehaviourC>},
    {.className = "DitherC", .make = &Make<DitherBehaviourC>},
    {.className = "Config_1C", .make = &Make<Config1BehaviourC>},
    {.className = "CompressionC", .make = &Make<CompressionBehaviourC>},
    {.className = "TwainJpegQualityC", .make = &Make<TwainJpegQualityBehaviourC>},
    {.className = "TransferHighJpegQualityC", .make = &Make<TransferHighJpegQualityBehaviourC>},
    {.className = "TransferModeC", .make = &Make<TransferModeBehaviourC>},
    {.className = "XPositionInchC", .make = [] { return Area<AreaInchBehaviourC>(AreaPart::kXPosition); }},
    {.className = "YPositionInchC", .make = [] { return Area<AreaInchBehaviourC>(AreaPart::kYPosition); }},
    {.className = "ImageWidthInchC", .make = [] { return Area<AreaInchBehaviourC>(AreaPart::kWidth); }},
    {.className = "ImageLengthInchC", .make = [] { return Area<AreaInchBehaviourC>(AreaPart::kLength); }},
    {.className = "XPositionC", .make = [] { return Area<AreaPixelBehaviourC>(AreaPart::kXPosition); }},
    {.className = "YPositionC", .make = [] { return Area<AreaPixelBehaviourC>(AreaPart::kYPosition); }},
    {.className = "ImageWidthC", .make = [] { return Area<AreaPixelBehaviourC>(AreaPart::kWidth); }},
    {.className = "ImageLengthC", .make = [] { return Area<AreaPixelBehaviourC>(AreaPart::kLength); }},
    {.className = "MarginmmC", .make = &Make<MarginTextBehaviourC>},
    {.className = "BorderMarginMMC", .make = &Make<MarginTextBehaviourC>},
    {.className = "MarginC", .make = &Make<MarginBehaviourC>},
    {.className = "OptionUnitC", .make = &Make<OptionUnitBehaviourC>},
    {.className = "XResolutionC", .make = [] { return std::unique_ptr<TagBehaviourC>(new ResolutionBehaviourC(false)); }},
    {.className = "YResolutionC", .make = [] { return std::unique_ptr<TagBehaviourC>(new ResolutionBehaviourC(true)); }},
    {.className = "OxaScanOrientationC", .make = &Make<OxaScanOrientationBehaviourC>},

    // Document source, sides and feeding.
    {.className = "DataOrientationC", .make = &Make<DataOrientationBehaviourC>},
    {.className = "ScanOrientationC", .make = &Make<ScanOrientationBehaviourC>},
    {.className = "PageOrientationC", .make = &Make<PageOrientationBehaviourC>},
    {.className = "DocumentPlaceC", .make = &Make<DocumentPlaceBehaviourC>},
    {.className = "TwainScanTypeAutoC", .make = &Make<TwainScanTypeAutoBehaviourC>},
    {.className = "TwainDocumentPlaceC", .make = &Make<TwainDocumentPlaceBehaviourC>},
    {.className = "ScanningSideC", .make = &Make<ScanningSideBehaviourC>},
    {.className = "TagReadPageC", .make = &Make<TagReadPageBehaviourC>},
    {.className = "ScanSideC", .make = &Make<ScanSideBehaviourC>},
    {.className = "FrontBackC", .make = &Make<FrontBackBehaviourC>},
    {.className = "DuplexOrientationC", .make = &Make<DuplexOrientationBehaviourC>},
    {.className = "ScanAheadC", .make = &Make<ScanAheadBehaviourC>},
    {.className = "ScanAheadExC", .make = &Make<ScanAheadExBehaviourC>},
    {.className = "ManualFeedExC", .make = &Make<ManualFeedExBehaviourC>},
    {.className = "ManualFeedDlgC", .make = &Make<ManualFeedDlgBehaviourC>},
    {.className = "FeedOptionC", .make = &Make<FeedOptionBehaviourC>},
    {.className = "NotSeparateButtonC", .make = &Make<NotSeparateButtonBehaviourC>},
    {.className = "FeederC", .make = &Make<FeederBehaviourC>},
    {.className = "ScanTypeC", .make = &Make<ScanTypeBehaviourC>},
    {.className = "ReverseScanTypeC", .make = &Make<ReverseScanTypeBehaviourC>},
    {.className = "DetectJobSepC", .make = &Make<DetectJobSepBehaviourC>},
    {.className = "TagScanWaitDlgC", .make = &Make<TagScanWaitDlgBehaviourC>},
    {.className = "TagBatchPartitionC", .make = &Make<TagBatchPartitionBehaviourC>},
    {.className = "TagBatchPartitionExC", .make = &Make<TagBatchPartitionExBehaviourC>},
    {.className = "TwainScanModeC", .make = &Make<TwainScanModeBehaviourC>},
    {.className = "TwainScanModeExC", .make = &Make<TwainScanModeExBehaviourC>},
    {.className = "TwainBatchsepDlgC", .make = &Make<TwainBatchsepDlgBehaviourC>},
    {.className = "FeederAlignmentC", .make = &Make<FeederAlignmentBehaviourC>},

    // Brightness, contrast and page automation.
    {.className = "BrightnessAutoC", .make = &Make<BrightnessAutoBehaviourC>},
    {.className = "BrightnessManualC", .make = &Make<BrightnessManualBehaviourC>},
    {.className = "BrightnessC", .make = &Make<BrightnessBehaviourC>},
    {.className = "BrightnessFrontC", .make = [] { return Made(new BrightnessSideBehaviourC(false)); }},
    {.className = "BrightnessBackC", .make = [] { return Made(new BrightnessSideBehaviourC(true)); }},
    {.className = "BrightnessBackEnabledC", .make = &Make<BrightnessBackEnabledBehaviourC>},
    {.className = "BrightnessManualBackC", .make = &Make<BrightnessManualBackBehaviourC>},
    {.className = "AEAdjustmentC", .make = &Make<AEAdjustmentBehaviourC>},
    {.className = "BrightnessExC", .make = &Make<BrightnessExBehaviourC>},
    {.className = "ContrastExC", .make = &Make<ContrastExBehaviourC>},
    {.className = "ContrastAutoC", .make = &Make<ContrastAutoBehaviourC>},
    {.className = "ContrastManualC", .make = &Make<ContrastManualBehaviourC>},
    {.className = "ContrastC", .make = &Make<ContrastBehaviourC>},
    {.className = "ContrastFrontC", .make = [] { return Made(new ContrastSideBehaviourC(false)); }},
    {.className = "ContrastBackC", .make = [] { return Made(new ContrastSideBehaviourC(true)); }},
    {.className = "ContrastBackEnabledC", .make = &Make<ContrastBackEnabledBehaviourC>},
    {.className = "ContrastManualBackC", .make = &Make<ContrastManualBackBehaviourC>},
    {.className = "ContrastAutoUserC", .make = &Make<ContrastAutoUserBehaviourC>},
    {.className = "ContrastManualUserC", .make = &Make<ContrastManualUserBehaviourC>},
    {.className = "ContrastUserC", .make = &Make<ContrastUserBehaviourC>},
    {.className = "TextEnhanceBrightnessC", .make = [] { return Made(new TextEnhanceLevelBehaviourC(1)); }},
    {.className = "TextEnhanceContrastC", .make = [] { return Made(new TextEnhanceLevelBehaviourC(2)); }},
    {.className = "FilterTextEnhancedExC", .make = &Make<FilterTextEnhancedExBehaviourC>},
    {.className = "FilterTextEnhancedC", .make = &Make<FilterTextEnhancedBehaviourC>},
    {.className = "FilterTextEnhancedModeC", .make = &Make<FilterTextEnhancedModeBehaviourC>},
    {.className = "FilterTextEnhancedModeDlgC", .make = &Make<FilterTextEnhancedModeDlgBehaviourC>},
    {.className = "FilterAscC", .make = &Make<FilterAscBehaviourC>},
    {.className = "TwainBrightnessC", .make = &Make<TwainBrightnessBehaviourC>},
    {.className = "TagBlankSkipC", .make = &Make<TagBlankSkipBehaviourC>},
    {.className = "BlankSkipCompatibleC", .make = &Make<BlankSkipCompatibleBehaviourC>},
    {.className = "BlankSkipSliceC", .make = &Make<BlankSkipSliceBehaviourC>},
    {.className = "BlankSkipSliceNewC", .make = &Make<BlankSkipSliceNewBehaviourC>},
    {.className = "BlankSkipSliceExC", .make = &Make<BlankSkipPerMilleBehaviourC>},
    {.className = "BlankSkipSliceCompatibleC", .make = &Make<BlankSkipPerMilleBehaviourC>},
    {.className = "TagAutoSizeC", .make = &Make<TagAutoSizeBehaviourC>},
    {.className = "PageSizeExC", .make = &Make<PageSizeExBehaviourC>},
    {.className = "TagAutoSizeMedthodExC", .make = &Make<TagAutoSizeMethodExBehaviourC>},
    {.className = "BorderModeMethodC", .make = &Make<BorderModeMethodBehaviourC>},
    {.className = "BorderModeC", .make = &Make<BorderModeBehaviourC>},
    {.className = "TagSpreadSizeC", .make = &Make<TagSpreadSizeBehaviourC>},
    {.className = "TagPreScanC", .make = &Make<TagPreScanBehaviourC>},
    {.className = "OxaDeskewC", .make = &Make<OxaDeskewBehaviourC>},
    {.className = "DeskewExC", .make = &Make<DeskewExBehaviourC>},
    {.className = "CropDetectC", .make = &Make<CropDetectBehaviourC>},
    {.className = "DetectPageTypeC", .make = &Make<DetectPageTypeBehaviourC>},
    {.className = "DetectPageTypeAmountC", .make = &Make<PageTypeLevelBehaviourC>},
    {.className = "DetectPageTypeThresholdC", .make = &Make<PageTypeLevelBehaviourC>},

    // Image enhancement, panel, buttons and counters.
    {.className = "EdgeEmphasisC", .make = &Make<EdgeEmphasisBehaviourC>},
    {.className = "EdgeEmphasisExC", .make = &Make<EdgeEmphasisExBehaviourC>},
    {.className = "ColorEmphasisC", .make = &Make<ColorEmphasisBehaviourC>},
    {.className = "ColorEmphasisFrontC", .make = [] { return Side("ColorEmphasis", false, true); }},
    {.className = "ColorEmphasisBackC", .make = [] { return Side("ColorEmphasis", true, true); }},
    {.className = "ColorEffectC", .make = &Make<ColorEffectBehaviourC>},
    {.className = "ColorEffectFrontC", .make = [] { return Made(new ColorEffectSideBehaviourC(false)); }},
    {.className = "ColorEffectBackC", .make = [] { return Made(new ColorEffectSideBehaviourC(true)); }},
    {.className = "DropOutRangeC", .make = &Make<DropOutRangeBehaviourC>},
    {.className = "CustomDropoutDialogFrontEnabledC",
     .make = [] { return Made(new CustomDropoutDialogEnabledBehaviourC(false)); }},
    {.className = "CustomDropoutDialogBackEnabledC",
     .make = [] { return Made(new CustomDropoutDialogEnabledBehaviourC(true)); }},
    {.className = "DropOutC", .make = [] { return DropOut(DropOutBehaviourC::Side::kWindow); }},
    {.className = "DropOutFrontC", .make = [] { return DropOut(DropOutBehaviourC::Side::kFront); }},
    {.className = "DropOutBackC", .make = [] { return DropOut(DropOutBehaviourC::Side::kBack); }},
    {.className = "TagDeleteHoleC", .make = &Make<NoticeSwitchBehaviourC>},
    {.className = "TagMoireRemoveC", .make = &Make<MoireRemoveBehaviourC>},
    {.className = "TagImageQualityC", .make = &Make<ImageQualityBehaviourC>},
    {.className = "TagGomiEraseC", .make = [] { return std::unique_ptr<TagBehaviourC>(new EraseBehaviourC(false)); }},
    {.className = "TagNotchEraseC", .make = [] { return std::unique_ptr<TagBehaviourC>(new EraseBehaviourC(true)); }},
    {.className = "MedianFilterC", .make = &Make<AlwaysOfferedBehaviourC>},
    {.className = "FilterEnhancedColorC", .make = [] { return Enhanced(EnhancedColorBehaviourC::Kind::kSelector); }},
    {.className = "FilterEnhancedColorFeederC", .make = [] { return Enhanced(EnhancedColorBehaviourC::Kind::kFeeder); }},
    {.className = "FilterEnhancedColorFlatbedC",
     .make = [] { return Enhanced(EnhancedColorBehaviourC::Kind::kFlatbed); }},
    {.className = "FilterEnhancedColorInternalC",
     .make = [] { return Enhanced(EnhancedColorBehaviourC::Kind::kInternal); }},
    {.className = "TransparentAndGroundColorRemoveEnableC", .make = &Make<GroundColorRemoveBehaviourC>},
    {.className = "TransparencyTypeC", .make = &Make<TransparencyTypeBehaviourC>},
    {.className = "TagRotationPageC", .make = &Make<RotationPageBehaviourC>},
    {.className = "RecognizeDirectionC", .make = &Make<RecognizeDirectionBehaviourC>},
    {.className = "CustomDialogC", .make = &Make<CustomDialogBehaviourC>},
    {.className = "E_DocumentTagC", .make = &Make<PlainValueBehaviourC>},
    {.className = "PanelTypeC", .make = [] { return std::unique_ptr<TagBehaviourC>(new PanelChoiceBehaviourC(false)); }},
    {.className = "PanelModeC", .make = [] { return std::unique_ptr<TagBehaviourC>(new PanelChoiceBehaviourC(true)); }},
    {.className = "ScannerButtonC", .make = &Make<ScannerButtonBehaviourC>},
    {.className = "StartButtonColorC", .make = &Make<StartButtonColorBehaviourC>},
    {.className = "PanelStatusTextC", .make = &Make<PanelStatusTextBehaviourC>},
    {.className = "ScannerPanelCounterC", .make = [] { return Counter(CounterBehaviourC::Kind::kPanel); }},
    {.className = "ScannerTotalCounterC", .make = [] { return Counter(CounterBehaviourC::Kind::kTotal); }},
    {.className = "TagScannedPageCountC", .make = &Make<RememberedValueBehaviourC>},
    {.className = "TagFeedCountC", .make = &Make<RememberedValueBehaviourC>},
    {.className = "DocumentDetectedC", .make = &Make<DocumentDetectedBehaviourC>},
    {.className = "DriverIcon16C", .make = [] { return std::unique_ptr<TagBehaviourC>(new DriverIconBehaviourC(16)); }},
    {.className = "DriverIcon32C", .make = [] { return std::unique_ptr<TagBehaviourC>(new DriverIconBehaviourC(32)); }},
    {.className = "ScannerProductInfoC", .make = &Make<ProductInfoBehaviourC>},
    {.className = "LastErrorC", .make = &Make<RememberedValueBehaviourC>},
    {.className = "ScannerMemoryCheckCommentC", .make = &Make<MemoryCheckCommentBehaviourC>},
    {.className = "DetectDoubleFeedUltrasonicC", .make = &Make<DoubleFeedUltrasonicBehaviourC>},

    // Page sizes and user preferences.
    {.className = "PageSizeC", .make = &Make<PageSizeBehaviourC>},
    {.className = "DefaultPageSizeC", .make = &Make<DefaultPageSizeBehaviourC>},
    {.className = "AddPageSizeEnabledC", .make = &Make<AddPageSizeEnabledBehaviourC>},
    {.className = "DeletePageSizeEnabledC", .make = &Make<DeletePageSizeEnabledBehaviourC>},
    {.className = "PageSizeLegalC", .make = &Make<PageSizeLegalBehaviourC>},
    {.className = "PageSizeRotatedC", .make = &Make<PageSizeRotatedBehaviourC>},
    {.className = "PageWidthInchC", .make = [] { return Made(new PageExtentInchBehaviourC(false)); }},
    {.className = "PageLengthInchC", .make = [] { return Made(new PageExtentInchBehaviourC(true)); }},
    {.className = "PageWidthC", .make = [] { return Made(new PageExtentBehaviourC(false)); }},
    {.className = "PageLengthC", .make = [] { return Made(new PageExtentBehaviourC(true)); }},
    {.className = "ImageWidthPlusMarginC", .make = [] { return Made(new ImagePlusMarginBehaviourC(false)); }},
    {.className = "ImageLengthPlusMarginC", .make = [] { return Made(new ImagePlusMarginBehaviourC(true)); }},
    {.className = "CustomPageWidthInchC", .make = [] { return Made(new CustomPageExtentBehaviourC(false)); }},
    {.className = "CustomPageLengthInchC", .make = [] { return Made(new CustomPageExtentBehaviourC(true)); }},
    {.className = "UserPreferenceC", .make = &Make<UserPreferenceBehaviourC>},
    {.className = "AddUserPreferenceEnabledC", .make = &Make<AddUserPreferenceEnabledBehaviourC>},
    {.className = "UserPreferenceEnabledC", .make = &Make<UserPreferenceEnabledBehaviourC>},

};

// Behaviours whose values follow more than the tags and the device's fixed description: the
// panel and its keys, the device's counters and sensors, values the scan itself remembers, the
// pre-scan and automatic size state, the scan's stop request. The scan thread reads their tags
// afresh every time, and a value computed from them is not kept either.
constexpr const char* kFollowsScanState[] = {
    "OxaScanOrientationC", "EdgeEmphasisC", "EdgeEmphasisExC", "ColorEmphasisC", "DropOutC", "DropOutFrontC",
    "DropOutBackC", "TagMoireRemoveC", "TagImageQualityC", "TagGomiEraseC", "TagNotchEraseC",
    "FilterEnhancedColorC", "FilterEnhancedColorFeederC", "FilterEnhancedColorFlatbedC",
    "FilterEnhancedColorInternalC", "TransparentAndGroundColorRemoveEnableC", "TagRotationPageC",
    "CustomDialogC", "FeedOptionC", "ManualFeedExC", "ManualFeedDlgC", "NotSeparateButtonC", "ScanAheadC",
    "ScanAheadExC", "TransferModeC", "PanelTypeC", "PanelModeC", "ScannerButtonC", "StartButtonColorC",
    "PanelStatusTextC", "ScannerPanelCounterC", "ScannerTotalCounterC", "TagScannedPageCountC", "TagFeedCountC",
    "LastErrorC", "DocumentDetectedC", "DriverIcon16C", "DriverIcon32C", "ScannerMemoryCheckCommentC",
    "DetectDoubleFeedUltrasonicC", "TwainBatchsepDlgC", "ExtendedTagC", "FrontBackC", "BrightnessBackEnabledC",
    "BrightnessExC",
};

}  // namespace

// Answers by class name alone, without building a behaviour or looking at a tag. False covers
// three cases alike: a null name, a name in kBehaviours that is not listed here, and a name known
// to neither list. So false does not prove that a behaviour exists; MakeTagBehaviour tells that.
// Nothing compares the two lists, so a name changed in kBehaviours has to be changed in
// kFollowsScanState too, or its tag silently turns into one whose value may be kept.
bool BehaviourFollowsScanState(const char* className) {
  // strcmp must not be given a null pointer, so a tag without a behaviour class is answered here.
  // It counts as not following the scan's state.
  if (!className) return false;
  // The loop takes its bounds from the array itself, so a name can be added or removed without
  // adjusting a count or an end marker.
  for (const char* name : kFollowsScanState) {
    // Whole names are compared, so a shared beginning is not enough: "DropOutC" does not cover
    // "DropOutRangeC", and "ScanAheadC" and "ScanAheadExC" each need their own entry.
    if (std::strcmp(name, className) == 0) return true;
  }
  return false;
}

// Returns a new object on every call, owned by the caller; nothing is cached, so two tags of one
// class share no members. The result is nullptr for a null or unknown name, and the caller has to
// test for it. As an example, "GammaRedBackC" matches its row, whose lambda calls GammaTable(130),
// and that returns a GammaTableBehaviourC made with 130.
std::unique_ptr<TagBehaviourC> MakeTagBehaviour(const char* className) {
  // A null name gives the same result as an unknown one and never reaches strcmp, which cannot
  // take it.
  if (!className) return nullptr;
  for (const BehaviourEntryC& entry : kBehaviours) {
    // Just the matching row's function runs. If allocation or the constructor throws, the
    // exception goes on to the caller, so nullptr from this function does not stand for a failed
    // construction.
    if (std::strcmp(entry.className, className) == 0) return entry.make();
  }
  // An unknown name is reported by the empty pointer alone, neither thrown nor traced here. A
  // misspelt class name therefore shows up only where the caller checks the result.
  return nullptr;
}
