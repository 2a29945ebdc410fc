// Declaration orders 15-36: the standard tags of the scan windows, the page size, the resolutions,
// the orientations and the scan area. The scan area is one value shared by all windows.
#include "driver/core/OxaDriverC.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/TagCatalogueC.h"
#include "driver/tags/TwainCaps.h"
#include "framework/stdtags/StdAreaTags.h"
#include "framework/stdtags/StdOrientationTags.h"

using namespace tagrow;

namespace {

// DisableTags group of the resolutions.
constexpr int32_t kHideResolution = 2;

// Code n stands for (n - 1) * 90 degrees, so 1 is upright and 4 is 270. The ScanOrientation row
// keeps a pointer to this object, so it must outlive the table and cannot be a local value. The
// side and counter tags have an equal table of their own in an unnamed namespace; a change of
// wording or numbering here does not reach that one. DataOrientation has no texts set in its row.
constexpr TextRule kDegrees = Texts({{1, "0 degrees"}, {2, "90 degrees"}, {3, "180 degrees"}, {4, "270 degrees"}});

// The 22 rows fill orders 15 to 36 in sequence. The scan area appears twice: the four Inch rows
// are rational, carry no tag number and fall back on KitChoiceDefault when disabled, while
// XPosition to ImageLength carry the ISIS numbers. Neither group sets dims, in line with one area
// for all windows. The resolutions use kWindowWhileMulti and broadcast, and share the hide group
// kHideResolution, so both disappear together. A disabled resolution takes OwnRawValue, not a
// fixed number. ScanOrientation and DataOrientation restore with a notice, unlike the other rows,
// which leave restore at its default.
const TagRowC kRows[] = {
    {.name = "Window", .number = ISIS_TAG_WINDOW, .kit = &MakeKitTag<SDKStdWindowC>, .behaviour = "WindowC",
     .twainCap = twaincap::kWindow},
    {.name = "SubWindow", .number = ISIS_TAG_SUB_WINDOW, .kit = &MakeKitTag<SDKStdSubWindowC>,
     .behaviour = "SubWindowC", .choices = Beside<[] { return List({0}, Val(0)); }>},
    {.name = "SubWindowCount", .number = ISIS_TAG_SUB_WINDOW_COUNT, .kit = &MakeKitTag<SDKStdSubWindowCountC>,
     .behaviour = "SubWindowCountC", .dims = Dims::kWindow, .saved = Saved::kYes},
    {.name = "WindowCountFront", .number = ISIS_TAG_WINDOW_COUNT_FRONT, .kit = &MakeKitTag<SDKStdWindowCountFrontC>,
     .behaviour = "WindowCountFrontC", .saved = Saved::kNo, .twainCap = twaincap::kWindowCountFront},
    {.name = "WindowCountBack", .number = ISIS_TAG_WINDOW_COUNT_BACK, .kit = &MakeKitTag<SDKStdWindowCountBackC>,
     .behaviour = "WindowCountBackC", .saved = Saved::kNo, .twainCap = twaincap::kWindowCountBack},
    {.name = "PageSize", .number = ISIS_TAG_PAGE_SIZE, .kind = Kind::kText, .kit = &MakeKitTag<SDKStdPageSizeC>,
     .behaviour = "PageSizeC", .broadcast = true, .saved = Saved::kYes, .pageValuesStored = false},
    {.name = "XResolution", .number = ISIS_TAG_XRESOLUTION, .kind = Kind::kRational,
     .kit = &MakeKitTag<SDKStdXResolutionC>, .behaviour = "XResolutionC", .dims = Dims::kWindowWhileMulti,
     .broadcast = true, .available = HiddenBy(kHideResolution), .disabled = OwnRawValue(), .panel = Panel::kP,
     .pageValuesStored = false},
    {.name = "YResolution", .number = ISIS_TAG_YRESOLUTION, .kind = Kind::kRational,
     .kit = &MakeKitTag<SDKStdYResolutionC>, .behaviour = "YResolutionC", .dims = Dims::kWindowWhileMulti,
     .broadcast = true, .available = HiddenBy(kHideResolution), .disabled = OwnRawValue(), .panel = Panel::kP,
     .pageValuesStored = false},
    {.name = "ScanOrientation", .number = ISIS_TAG_SCAN_ORIENTATION, .kit = &MakeKitTag<SDKStdScanOrientationC>,
     .behaviour = "ScanOrientationC", .saved = Saved::kYes, .texts = &kDegrees, .restore = Restore::kNotice,
     .panel = Panel::kP, .pageValuesStored = false},
    {.name = "DataOrientation", .number = ISIS_TAG_DATA_ORIENTATION, .kit = &MakeKitTag<SDKStdDataOrientationC>,
     .behaviour = "DataOrientationC", .saved = Saved::kYes,
     .disabled = DisabledMember(&DriverMembersC::m_DataOrientationDisabled), .restore = Restore::kNotice,
     .panel = Panel::kP, .twainCap = twaincap::kDataOrientation, .pageValuesStored = false},
    {.name = "PageOrientation", .kit = &MakeKitTag<SDKStdPageOrientationC>, .behaviour = "PageOrientationC"},
    {.name = "FeedOrientation", .kit = &MakeKitTag<SDKStdFeedOrientationC>, .behaviour = "FeedOrientationC",
     .saved = Saved::kNo},
    {.name = "TotalOrientation", .kit = &MakeKitTag<SDKStdTotalOrientationC>, .behaviour = "TotalOrientationC",
     .saved = Saved::kNo},
    {.name = "SnapCoords", .kit = &MakeKitTag<SDKStdSnapCoordsC>, .behaviour = "SnapCoordsC",
     .choices = Beside<[] { return List({0, 1}, Val(1)); }>},
    {.name = "XPositionInch", .kind = Kind::kRational, .kit = &MakeKitTag<SDKStdXPositionInchC>,
     .behaviour = "XPositionInchC", .disabled = KitChoiceDefault(), .panel = Panel::kP, .pageValuesStored = false},
    {.name = "YPositionInch", .kind = Kind::kRational, .kit = &MakeKitTag<SDKStdYPositionInchC>,
     .behaviour = "YPositionInchC", .disabled = KitChoiceDefault(), .panel = Panel::kP, .pageValuesStored = false},
    {.name = "ImageWidthInch", .kind = Kind::kRational, .kit = &MakeKitTag<SDKStdImageWidthInchC>,
     .behaviour = "ImageWidthInchC", .disabled = KitChoiceDefault(), .panel = Panel::kP, .pageValuesStored = false},
    {.name = "ImageLengthInch", .kind = Kind::kRational, .kit = &MakeKitTag<SDKStdImageLengthInchC>,
     .behaviour = "ImageLengthInchC", .disabled = KitChoiceDefault(), .panel = Panel::kP, .pageValuesStored = false},
    {.name = "XPosition", .number = ISIS_TAG_XPOSITION, .kit = &MakeKitTag<SDKStdXPositionC>,
     .behaviour = "XPositionC", .pageValuesStored = false},
    {.name = "YPosition", .number = ISIS_TAG_YPOSITION, .kit = &MakeKitTag<SDKStdYPositionC>,
     .behaviour = "YPositionC", .pageValuesStored = false},
    {.name = "ImageWidth", .number = ISIS_TAG_IMAGE_WIDTH, .kit = &MakeKitTag<SDKStdImageWidthC>,
     .behaviour = "ImageWidthC", .pageValuesStored = false},
    {.name = "ImageLength", .number = ISIS_TAG_IMAGE_LENGTH, .kit = &MakeKitTag<SDKStdImageLengthC>,
     .behaviour = "ImageLengthC", .pageValuesStored = false},
};

}  // namespace

// Hands out the table without copying it, so callers can read the rows but not change them. The
// span's length follows the array, and the order of the rows is the order in which a caller walks
// them.
std::span<const TagRowC> WindowAreaTagRows() { return kRows; }
