// Declaration orders 193-225: last-page side, dust and notch erase, median filter, deskew, crop
// detection, edge emphasis, automatic exposure, the panel's brightness and contrast proxies, text
// enhancement, enhanced colour, thin lines, the ASC filter, punch holes, image quality, moire and
// background removal. What the filters do to a page is the pipeline's; these are its settings.
#include "driver/tags/TagCatalogueC.h"
#include "driver/tags/TagNumbers.h"
#include "driver/tags/TwainCaps.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"

using namespace tagrow;

namespace {

// The DisableTags group of the pre-scan and background removal settings.
constexpr int32_t kHidePreScanGroup = 32;
// The id under which TextEnhanceContrastExtended is reached by an ExtendedTag request.
constexpr uint16_t kExtendedContrastId = 259;

// Second condition on `AEAdjustment`, which is offered while `BrightnessAuto` is non-zero and this
// returns true. With `BrightnessAuto` at 1 but the member at 0, the tag stays unavailable. The row
// stores the function's address, so the signature has to stay a plain function taking a const
// `DriverMembersC` reference. The support flag is read from the members passed in at the time of
// the call, not fixed when the table is built.
bool AutoExposureSupported(const DriverMembersC& m) { return m.m_AutoExposureSupported != 0; }
// Decides whether `FilterAsc` and `FilterAscBrightness` are saved: both rows pair `Saved::kWhile`
// with this function in `savedWhile`. It governs saving only. Whether `FilterAscBrightness` is
// available goes through `FilterAsc` instead, so a change here does not alter what is offered.
bool AscSupported(const DriverMembersC& m) { return m.m_AscSupported != 0; }
// Gates the availability of `FilterIncreaseThinLine` through `WhileSwitch`. Unlike `AscSupported`,
// it has no part in saving. Any non-zero member value counts as supported, not just 1.
bool ThinLineSupported(const DriverMembersC& m) { return m.m_ThinLineSupported != 0; }
// One tag, `FilterEnhancedColor`, stands for both paper sources, so support on either is enough to
// offer it. With the feeder member at 0 and the flatbed member at 1 the result is true; only two
// zeros give false. The separate feeder and flatbed rows do not use this test, and each of them
// takes its default from its own member.
bool EnhancedColorSupported(const DriverMembersC& m) {
  return m.m_EnhancedColorFeederSupported != 0 || m.m_EnhancedColorFlatbedSupported != 0;
}
// Serves as the `savedWhile` test of `FilterTextEnhancedEx`. Text enhancement support is required
// but not sufficient: the device must also support ASC or automatic exposure. With text
// enhancement 1, ASC 0 and automatic exposure 0 the result is false and the value is not saved;
// setting either of the last two to 1 makes it true. With text enhancement 0 the other two no
// longer matter. The parentheses are needed, since without them automatic exposure alone would be
// enough.
bool TextEnhancedSaved(const DriverMembersC& m) {
  return m.m_TextEnhanceSupported != 0 && (m.m_AscSupported != 0 || m.m_AutoExposureSupported != 0);
}

// A filter switch of the image-processing group: 0 or 1, kept per window, with change notices.
constexpr TagRowC FilterSwitch(const char* name, uint16_t number, const char* behaviour, uint32_t twainCap) {
  // Fills in what the four switches using it have in common, so that they cannot drift apart; an
  // edit here changes all of them. The default choice and the disabled value are both 0, so a
  // switch that was never set and one that is disabled read as off alike. `name` and `behaviour`
  // are kept as bare pointers, so callers should pass string literals. `CropDetect` is written out
  // by hand because its choices are 0 and 2, and it sets no disabled value.
  return {.name = name, .number = number, .behaviour = behaviour, .broadcast = true,
          .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .disabled = Disabled(0), .setter = Setter::kNotice,
          .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twainCap};
}

// Shared by `EdgeEmphasisIntensity` and `EdgeEmphasisEx`, which both point at this one object, so
// editing it changes the limits of both. It has to stay at namespace scope because the rows keep
// its address. The bounds are member pointers rather than numbers, which is how a compile-time
// constant can describe limits that differ by device. If the members held 1, 5 and 3, the range
// would run from 1 to 5 with 3 as its default. Both rows also use the default member as their
// disabled value.
constexpr ChoiceRule kEdgeRange = Range(Mb(&DriverMembersC::m_EdgeIntensityMin),
                                        Mb(&DriverMembersC::m_EdgeIntensityMax), Val(1),
                                        Mb(&DriverMembersC::m_EdgeIntensityDefault));

// Rows refer to each other by name string, as in `WhileEquals("EdgeEmphasis", 1)`, so the compiler
// will not catch a renamed tag: search for the old string too. Some names, such as
// `BrightnessAuto`, belong to another catalogue table. Rows with `view` take over just the aspects
// in their mask: `DeskewCompatible` takes its choices and its long get and set from `OxaDeskew`,
// while `FilterEnhancedColorInternal` takes only choices and disabled value. A disabled value
// should be a legal choice: `TagMoireRemove` uses 1 because its list starts there, with "None".
const TagRowC kRows[] = {
    {.name = "LastPageSide", .number = TAG_LAST_PAGE_SIDE, .behaviour = "LastPageSideC", .saved = Saved::kNo,
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .available = Always(),
     .twainCap = twaincap::kLastPageSide},
    FilterSwitch("TagGomiErase", TAG_GOMI_ERASE, "TagGomiEraseC", twaincap::kTagGomiErase),
    FilterSwitch("TagNotchErase", TAG_NOTCH_ERASE, "TagNotchEraseC", twaincap::kTagNotchErase),
    FilterSwitch("MedianFilter", TAG_MEDIAN_FILTER, "MedianFilterC", twaincap::kMedianFilter),
    FilterSwitch("OxaDeskew", TAG_OXA_DESKEW, "OxaDeskewC", twaincap::kOxaDeskew),
    {.name = "DeskewCompatible", .number = TAG_DESKEW_COMPATIBLE, .behaviour = "DeskewCompatibleC",
     .broadcast = true, .saved = Saved::kNo,
     .view = ViewOf("OxaDeskew", kViewAvailable | kViewChoices | kViewDisabled | kViewGetLong | kViewSetLong),
     .twainCap = twaincap::kDeskewCompatible},
    {.name = "CropDetect", .number = TAG_CROP_DETECT, .behaviour = "CropDetectC", .broadcast = true,
     .choices = Beside<[] { return List({0, 2}, Val(0)); }>, .setter = Setter::kNotice, .restore = Restore::kNotice,
     .panel = Panel::kP,
     .twainCap = twaincap::kCropDetect},
    {.name = "CropMethod", .number = TAG_CROP_METHOD, .behaviour = "CropMethodC", .broadcast = true,
     .choices = Beside<[] { return List({0}, Val(0)); }>, .available = Always(), .setter = Setter::kNotice,
     .restore = Restore::kNotice,
     .panel = Panel::kP, .twainCap = twaincap::kCropMethod},
    {.name = "EdgeEmphasis", .number = TAG_EDGE_EMPHASIS, .behaviour = "EdgeEmphasisC", .broadcast = true,
     .choices = Beside<[] { return List({0, 1}, Mb(&DriverMembersC::m_EdgeEmphasisDefault)); }>,
     .disabled = Disabled(0),
     .setter = Setter::kNotice, .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kEdgeEmphasis},
    {.name = "EdgeEmphasisIntensity", .number = TAG_EDGE_EMPHASIS_INTENSITY, .behaviour = "EdgeEmphasisIntensityC",
     .broadcast = true, .choices = &kEdgeRange, .available = WhileEquals("EdgeEmphasis", 1),
     .disabled = DisabledMember(&DriverMembersC::m_EdgeIntensityDefault), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kEdgeEmphasisIntensity},
    {.name = "EdgeEmphasisEx", .behaviour = "EdgeEmphasisExC", .choices = &kEdgeRange,
     .available = Through("EdgeEmphasis"), .disabled = DisabledMember(&DriverMembersC::m_EdgeIntensityDefault)},
    {.name = "AEAdjustment", .number = TAG_AE_ADJUSTMENT, .behaviour = "AEAdjustmentC", .broadcast = true,
     .choices = Beside<[] { return Range(Mb(&DriverMembersC::m_AutoExposureMin), Mb(&DriverMembersC::m_AutoExposureMax), Val(1),
                      Mb(&DriverMembersC::m_AutoExposureDefault)); }>,
     .available = WhileNonZero("BrightnessAuto", &AutoExposureSupported),
     .disabled = DisabledMember(&DriverMembersC::m_AutoExposureDefault), .panel = Panel::kP2,
     .twainCap = twaincap::kAEAdjustment},
    {.name = "BrightnessEx", .behaviour = "BrightnessExC", .panel = Panel::kP2},
    {.name = "ContrastEx", .behaviour = "ContrastExC", .panel = Panel::kP2},
    {.name = "FilterTextEnhancedEx", .number = TAG_FILTER_TEXT_ENHANCED_EX, .behaviour = "FilterTextEnhancedExC",
     .dims = Dims::kWindowWhileMulti, .broadcast = true, .saved = Saved::kWhile, .savedWhile = &TextEnhancedSaved,
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .disabled = Disabled(0),
     .twainCap = twaincap::kFilterTextEnhancedEx},
    {.name = "FilterTextEnhanced", .behaviour = "FilterTextEnhancedC", .dims = Dims::kWindowWhileMulti,
     .broadcast = true, .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .disabled = Disabled(0)},
    {.name = "FilterTextEnhancedMode", .number = TAG_FILTER_TEXT_ENHANCED_MODE, .behaviour = "FilterTextEnhancedModeC",
     .dims = Dims::kWindowWhileMulti, .broadcast = true,
     .available = Always(),
     .texts = Beside<[] { return Texts({{0, "Text Enhanced"},
                     {1, "Advanced Text Enhancement"},
                     {2, "Hi-Speed Text Enhancement"},
                     {3, "Advanced Text Enhancement II"},
                     {4, "Hard Advanced Text Enhancement II"}}); }>,
     .setter = Setter::kNotice, .restore = Restore::kNotice, .panel = Panel::kP,
     .twainCap = twaincap::kFilterTextEnhancedMode},
    {.name = "FilterTextEnhancedModeDlg", .behaviour = "FilterTextEnhancedModeDlgC"},
    {.name = "FilterEnhancedColorFeeder", .behaviour = "FilterEnhancedColorFeederC", .saved = Saved::kYes,
     .choices = Beside<[] { return List({0, 1}, Mb(&DriverMembersC::m_EnhancedColorFeederDefault)); }>,
     .disabled = DisabledMember(&DriverMembersC::m_EnhancedColorDisabled), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP},
    {.name = "FilterEnhancedColorFlatbed", .behaviour = "FilterEnhancedColorFlatbedC", .saved = Saved::kYes,
     .choices = Beside<[] { return List({0, 1}, Mb(&DriverMembersC::m_EnhancedColorFlatbedDefault)); }>,
     .disabled = DisabledMember(&DriverMembersC::m_EnhancedColorDisabled), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP},
    {.name = "FilterEnhancedColor", .number = TAG_FILTER_ENHANCED_COLOR, .behaviour = "FilterEnhancedColorC",
     .saved = Saved::kNo,
     .choices = Beside<[] { return List({0, 1}, Mb(&DriverMembersC::m_EnhancedColorFeederDefault)); }>,
     .available = WhileSwitch(&EnhancedColorSupported),
     .disabled = DisabledMember(&DriverMembersC::m_EnhancedColorDisabled),
     .twainCap = twaincap::kFilterEnhancedColor},
    {.name = "FilterEnhancedColorInternal", .behaviour = "FilterEnhancedColorInternalC",
     .restore = Restore::kNotice, .panel = Panel::kP,
     .view = ViewOf("FilterEnhancedColor", kViewChoices | kViewDisabled)},
    {.name = "FilterIncreaseThinLine", .number = TAG_FILTER_INCREASE_THIN_LINE, .behaviour = "FilterIncreaseThinLineC",
     .broadcast = true, .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .available = WhileSwitch(&ThinLineSupported),
     .disabled = Disabled(0), .setter = Setter::kNotice, .restore = Restore::kNotice, .panel = Panel::kP,
     .twainCap = twaincap::kFilterIncreaseThinLine},
    {.name = "TextEnhanceBrightness", .number = TAG_TEXT_ENHANCE_BRIGHTNESS, .behaviour = "TextEnhanceBrightnessC",
     .broadcast = true, .choices = Beside<[] { return Range(1, 255, 128); }>, .setter = Setter::kNoticePanel,
     .restore = Restore::kNoticePanel, .panelSetting = kPanelBrightness, .panel = Panel::kP2,
     .twainCap = twaincap::kTextEnhanceBrightness},
    {.name = "TextEnhanceContrast", .number = TAG_TEXT_ENHANCE_CONTRAST, .behaviour = "TextEnhanceContrastC",
     .broadcast = true, .choices = Beside<[] { return Range(1, 255, 128); }>, .setter = Setter::kNoticePanel,
     .restore = Restore::kNoticePanel, .panelSetting = kPanelContrast, .panel = Panel::kP2,
     .twainCap = twaincap::kTextEnhanceContrast},
    {.name = "TextEnhanceContrastExtended", .behaviour = "TextEnhanceContrastExtendedC", .broadcast = true,
     .view = ViewOf("TextEnhanceContrast",
                    kViewAvailable | kViewChoices | kViewDisabled | kViewGetLong | kViewSetLong),
     .extendedId = kExtendedContrastId},
    {.name = "FilterAsc", .number = TAG_FILTER_ASC, .behaviour = "FilterAscC", .dims = Dims::kWindowWhileMulti,
     .broadcast = true, .saved = Saved::kWhile, .savedWhile = &AscSupported,
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .disabled = Disabled(0), .twainCap = twaincap::kFilterAsc},
    {.name = "FilterAscBrightness", .number = TAG_FILTER_ASC_BRIGHTNESS, .behaviour = "FilterAscBrightnessC",
     .dims = Dims::kWindowWhileMulti, .broadcast = true, .saved = Saved::kWhile, .savedWhile = &AscSupported,
     .choices = Beside<[] { return Range(Mb(&DriverMembersC::m_AscBrightnessMin), Mb(&DriverMembersC::m_AscBrightnessMax), Val(1),
                      Mb(&DriverMembersC::m_AscBrightnessDefault)); }>,
     .available = Through("FilterAsc"), .disabled = DisabledMember(&DriverMembersC::m_AscBrightnessDisabled),
     .setter = Setter::kNoticePanel, .restore = Restore::kNoticePanel, .panelSetting = kPanelBrightness,
     .panel = Panel::kP2, .twainCap = twaincap::kFilterAscBrightness},
    {.name = "TagDeleteHole", .number = TAG_DELETE_HOLE, .behaviour = "TagDeleteHoleC",
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .disabled = Disabled(0),
     .twainCap = twaincap::kTagDeleteHole},
    {.name = "TagImageQuality", .number = TAG_IMAGE_QUALITY, .behaviour = "TagImageQualityC",
     .texts = Beside<[] { return Texts({{0, "Speed priority"}, {1, "Image quality priority"}}); }>,
     .twainCap = twaincap::kTagImageQuality},
    {.name = "TagMoireRemove", .number = TAG_MOIRE_REMOVE, .behaviour = "TagMoireRemoveC", .disabled = Disabled(1),
     .texts = Beside<[] { return Texts({{1, "None"}, {2, "High Speed Moire Reduction"}, {3, "High Quality Moire Reduction"}}); }>,
     .twainCap = twaincap::kTagMoireRemove},
    {.name = "TransparentAndGroundColorRemoveEnable", .number = TAG_GROUND_COLOR_REMOVE_ENABLE,
     .behaviour = "TransparentAndGroundColorRemoveEnableC", .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .available = HiddenBy(kHidePreScanGroup), .disabled = Disabled(0), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP2, .twainCap = twaincap::kTransparentAndGroundColorRemoveEnable},
    {.name = "TransparentAndGroundColorRemoveManual", .number = TAG_GROUND_COLOR_REMOVE_MANUAL,
     .behaviour = "TransparentAndGroundColorRemoveManualC", .choices = Beside<[] { return Range(1, 7, 4); }>,
     .available = WhileNonZero("TransparentAndGroundColorRemoveEnable"), .disabled = Disabled(4),
     .texts = Beside<[] { return TextFormat("%d"); }>, .setter = Setter::kNotice, .restore = Restore::kNotice,
     .panel = Panel::kP2,
     .twainCap = twaincap::kTransparentAndGroundColorRemoveManual},
};

}  // namespace

// The span covers orders 193 to 225, so a row's order is its index plus 193: `FilterAsc` at index
// 26 is 219. The four `FilterSwitch` calls each produce one ordinary row and count like the
// others. A new row in the middle would shift the orders behind it and run past 225.
std::span<const TagRowC> ImageProcessingTagRows() { return kRows; }
