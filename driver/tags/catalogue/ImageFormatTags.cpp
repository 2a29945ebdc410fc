// Declaration orders 37-56: the standard tags of the image format and of brightness and contrast.
// The brightness and contrast tags keep one value per window on this model (its per-window
// switches are set).
#include "driver/core/OxaDriverC.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/TagCatalogueC.h"
#include "framework/stdtags/StdImageTags.h"
#include "framework/stdtags/StdOrientationTags.h"

using namespace tagrow;

namespace {

// Lists the image format, brightness and contrast tags as constant rows and exposes them as one
// span in declaration order, from `Mode` at 37 to `Contrast` at 56. Each row ties a tag name to a
// framework class and a behaviour name, then sets how its values are dimensioned, saved and shown
// on the panel. Rows that depend on the window use `kWindowWhileMulti`, `kBrightness` or
// `kContrast`, and those same rows set `broadcast`. No row sets `choices`, `available` or `texts`,
// so those fields keep the defaults of `TagRowC`. A field left out is thus a decision too, and
// changing a default there changes these tags.
const TagRowC kRows[] = {
    {.name = "Mode", .kit = &MakeKitTag<SDKStdModeC>, .behaviour = "ModeC", .dims = Dims::kWindowWhileMulti,
     .broadcast = true, .saved = Saved::kNo},
    {.name = "SamplesPerPixel", .number = ISIS_TAG_SAMPLES_PER_PIXEL, .kit = &MakeKitTag<SDKStdSamplesPerPixelC>,
     .behaviour = "SamplesPerPixelC", .dims = Dims::kWindowWhileMulti, .broadcast = true, .saved = Saved::kYes,
     .panel = Panel::kP2, .pageValuesStored = false},
    {.name = "BitsPerSample", .number = ISIS_TAG_BITS_PER_SAMPLE, .kit = &MakeKitTag<SDKStdBitsPerSampleC>,
     .behaviour = "BitsPerSampleC", .dims = Dims::kWindowWhileMulti, .broadcast = true, .saved = Saved::kYes,
     .panel = Panel::kP2, .pageValuesStored = false},
    {.name = "PhotoMetric", .number = ISIS_TAG_PHOTOMETRIC, .kit = &MakeKitTag<SDKStdPhotoMetricC>,
     .behaviour = "PhotoMetricC", .saved = Saved::kYes},
    {.name = "ScanBitsPerPixel", .number = ISIS_TAG_SCAN_BITS_PER_PIXEL, .kit = &MakeKitTag<SDKStdScanBitsPerPixelC>,
     .behaviour = "ScanBitsPerPixelC", .saved = Saved::kYes},
    {.name = "ModeLimit", .number = ISIS_TAG_MODE_LIMIT, .kit = &MakeKitTag<SDKStdModeLimitC>,
     .behaviour = "ModeLimitC", .saved = Saved::kNo},
    {.name = "Compression", .number = ISIS_TAG_COMPRESSION, .kit = &MakeKitTag<SDKStdCompressionC>,
     .behaviour = "CompressionC", .dims = Dims::kWindowWhileMulti, .broadcast = true, .saved = Saved::kNo,
     .pageValuesStored = false},
    {.name = "Group3Options", .number = ISIS_TAG_GROUP3_OPTIONS, .numbering = Numbering::kByDevice,
     .kit = &MakeKitTag<SDKStdGroup3OptionsC>, .behaviour = "Group3OptionsC", .saved = Saved::kNo},
    {.name = "KFactor", .number = ISIS_TAG_KFACTOR, .kit = &MakeKitTag<SDKStdKFactorC>, .behaviour = "KFactorC",
     .saved = Saved::kNo},
    {.name = "PlanarConfiguration", .number = ISIS_TAG_PLANAR_CONFIGURATION,
     .kit = &MakeKitTag<SDKStdPlanarConfigurationC>, .behaviour = "PlanarConfigurationC", .saved = Saved::kNo},
    {.name = "FillOrder", .number = ISIS_TAG_FILL_ORDER, .kit = &MakeKitTag<SDKStdFillOrderC>,
     .behaviour = "FillOrderC", .saved = Saved::kNo},
    {.name = "Dither", .number = ISIS_TAG_DITHER, .kind = Kind::kText, .kit = &MakeKitTag<SDKStdDitherC>,
     .behaviour = "DitherC", .dims = Dims::kWindowWhileMulti, .broadcast = true, .saved = Saved::kYes,
     .panel = Panel::kP2, .pageValuesStored = false},
    {.name = "ColorReductMethod", .number = ISIS_TAG_COLOR_REDUCT_METHOD,
     .kit = &MakeKitTag<SDKStdColorReductMethodC>, .behaviour = "ColorReductMethodC", .saved = Saved::kYes},
    {.name = "ColorMap", .number = ISIS_TAG_COLOR_MAP, .kit = &MakeKitTag<SDKStdColorMapC>, .behaviour = "ColorMapC",
     .saved = Saved::kYes},
    {.name = "BrightnessAuto", .kit = &MakeKitTag<SDKStdBrightnessAutoC>, .behaviour = "BrightnessAutoC",
     .dims = Dims::kBrightness, .broadcast = true, .panel = Panel::kP2, .pageValuesStored = false},
    {.name = "BrightnessManual", .kit = &MakeKitTag<SDKStdBrightnessManualC>, .behaviour = "BrightnessManualC",
     .dims = Dims::kBrightness, .broadcast = true, .panel = Panel::kP2, .pageValuesStored = false},
    {.name = "Brightness", .number = ISIS_TAG_BRIGHTNESS, .kit = &MakeKitTag<SDKStdBrightnessC>,
     .behaviour = "BrightnessC", .dims = Dims::kBrightness, .broadcast = true, .saved = Saved::kNo,
     .setter = Setter::kNoticePanel, .restore = Restore::kNoticePanel, .panelSetting = kPanelBrightness,
     .panel = Panel::kP2, .pageValuesStored = false},
    {.name = "ContrastAuto", .kit = &MakeKitTag<SDKStdContrastAutoC>, .behaviour = "ContrastAutoC",
     .dims = Dims::kContrast, .broadcast = true, .restore = Restore::kNoticePanel, .panelSetting = kPanelContrast,
     .panel = Panel::kP2, .pageValuesStored = false},
    {.name = "ContrastManual", .kit = &MakeKitTag<SDKStdContrastManualC>, .behaviour = "ContrastManualC",
     .dims = Dims::kContrast, .broadcast = true, .restore = Restore::kNoticePanel, .panelSetting = kPanelContrast,
     .panel = Panel::kP2, .pageValuesStored = false},
    {.name = "Contrast", .number = ISIS_TAG_CONTRAST, .kit = &MakeKitTag<SDKStdContrastC>, .behaviour = "ContrastC",
     .dims = Dims::kContrast, .broadcast = true, .saved = Saved::kNo, .disabled = Disabled(0),
     .setter = Setter::kNoticePanel, .restore = Restore::kNoticePanel, .panelSetting = kPanelContrast,
     .panel = Panel::kP2, .pageValuesStored = false},
};

}  // namespace

// Index 0 of the span is order 37, so a row's order is its index plus 37: `Brightness` at index 16
// is 53. Keep the three brightness rows and the three contrast rows apart when editing, since they
// are not mirror images. `Brightness` alone in its group names `kPanelBrightness`, while all three
// contrast rows name `kPanelContrast` and restore with `kNoticePanel`. `Contrast` is also the one
// row in this table with a disabled value, which is 0. The span points into static data and stays
// valid for the life of the program.
std::span<const TagRowC> ImageFormatTagRows() { return kRows; }
