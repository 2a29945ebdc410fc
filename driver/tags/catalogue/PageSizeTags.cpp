// Declaration orders 165-192: the page dimensions of the selected page size, automatic page-size
// detection, the margin around a detected page, the border mode, spread-size scanning, page
// rotation and text-direction recognition, and the Legal and rotated page-size switches.
#include "driver/tags/TagCatalogueC.h"
#include "driver/tags/TagNumbers.h"
#include "driver/tags/TwainCaps.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"

using namespace tagrow;

namespace {

// OptionUnit bit 3 offers page rotation.
constexpr int32_t kOptionRotation = 3;
// This is a value to compare with, unlike `kOptionRotation`, which is also 3 but is a bit
// position. It is the `BorderMode` setting labelled "Auto-detect with Margin" in the texts of
// `BorderModeMethod`. `BorderMarginMM` is available only at that setting: with `BorderMode` at 2
// it is unavailable, and its disabled value is 0. If the numbering of the border modes changes,
// this constant has to follow.
constexpr int32_t kBorderWithMargin = 3;

// Device half of the condition on `TagAutoSizeMedthod`; the other half is `TagAutoSize` being
// equal to 1. With detection switched on but this member at 0, the method is still not offered.
// `TagAutoSizeMedthodEx` does not use this function, as its availability goes through
// `TagAutoSize`.
bool AutoSizeMethodSupported(const DriverMembersC& m) { return m.m_AutoSizeMethodSupported != 0; }
// Does the same for `TagAutoSizeOption`. The two flags are separate members, so a device can offer
// the option without the method, or the method without the option.
bool AutoSizeOptionSupported(const DriverMembersC& m) { return m.m_AutoSizeOptionSupported != 0; }

// `Marginmm` and `MarginLengthEx` both point at this rule, so they share the device's limits and
// default. Their disabled values differ: `Marginmm` reads `m_MarginDisabled`, while
// `MarginLengthEx` uses 0. `BorderMarginMM` does not use this rule; it builds its own range from
// the border margin members, so a change to one margin leaves the other alone.
constexpr ChoiceRule kMarginRange = Range(Mb(&DriverMembersC::m_MarginMin), Mb(&DriverMembersC::m_MarginMax), Val(1),
                                          Mb(&DriverMembersC::m_MarginDefault));

// Names inside `available` are matched as text, so the spelling has to agree with the row they
// refer to. A row may name one that comes later: `BorderMarginMM` depends on `BorderMode`, which
// follows it. Combined tags add a zero for off to the values of a detail tag: `TagAutoSizeMedthod`
// allows 1 and 2 while `TagAutoSizeMedthodEx` adds 0 for "None", and `BorderMode` adds 0 to the 1
// to 3 of `BorderModeMethod`. `TagRotationPage` and `PageSizeRotated` both hang on the same
// `OptionUnit` bit, so they appear and disappear together.
const TagRowC kRows[] = {
    {.name = "PageWidthInch", .kind = Kind::kRational, .behaviour = "PageWidthInchC"},
    {.name = "PageLengthInch", .kind = Kind::kRational, .behaviour = "PageLengthInchC"},
    {.name = "PageWidth", .behaviour = "PageWidthC"},
    {.name = "PageLength", .behaviour = "PageLengthC"},
    {.name = "TagAutoSize", .number = TAG_AUTO_SIZE, .behaviour = "TagAutoSizeC", .broadcast = true,
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .disabled = Disabled(0), .panel = Panel::kP,
     .twainCap = twaincap::kTagAutoSize},
    {.name = "TagAutoSizeMedthod", .number = TAG_AUTO_SIZE_METHOD, .behaviour = "TagAutoSizeMedthodC",
     .choices = Beside<[] { return List({1, 2}, Mb(&DriverMembersC::m_AutoSizeMethodDefault)); }>,
     .available = WhileEquals("TagAutoSize", 1, &AutoSizeMethodSupported),
     .disabled = DisabledMember(&DriverMembersC::m_AutoSizeMethodDisabled), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kTagAutoSizeMedthod},
    {.name = "TagAutoSizeMedthodEx", .behaviour = "TagAutoSizeMedthodExC", .available = Through("TagAutoSize"),
     .disabled = Disabled(0),
     .texts = Beside<[] { return Texts({{0, "None"}, {1, "Image Width"}, {2, "Guide Plate"}}); }>},
    {.name = "TagAutoSizeOption", .number = TAG_AUTO_SIZE_OPTION, .behaviour = "TagAutoSizeOptionC",
     .choices = Beside<[] { return List({0, 1}, Mb(&DriverMembersC::m_AutoSizeOptionDefault)); }>,
     .available = WhileEquals("TagAutoSize", 1, &AutoSizeOptionSupported),
     .disabled = DisabledMember(&DriverMembersC::m_AutoSizeOptionDisabled), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kTagAutoSizeOption},
    {.name = "PageSizeEx", .number = TAG_PAGE_SIZE_EX, .kind = Kind::kText, .behaviour = "PageSizeExC",
     .saved = Saved::kNo, .twainCap = twaincap::kPageSizeEx},
    {.name = "Margin", .number = TAG_MARGIN, .behaviour = "MarginC", .broadcast = true,
     .choices = Beside<[] { return List({0, 1}, Mb(&DriverMembersC::m_MarginSwitchDefault)); }>,
     .disabled = Disabled(0),
     .setter = Setter::kNotice, .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kMargin},
    {.name = "Marginmm", .number = TAG_MARGIN_MM, .behaviour = "MarginmmC", .broadcast = true,
     .choices = &kMarginRange, .available = WhileEquals("Margin", 1),
     .disabled = DisabledMember(&DriverMembersC::m_MarginDisabled), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kMarginmm},
    {.name = "MarginLengthEx", .behaviour = "MarginLengthExC", .broadcast = true, .choices = &kMarginRange,
     .available = Through("Margin"), .disabled = Disabled(0)},
    {.name = "ImageWidthPlusMargin", .behaviour = "ImageWidthPlusMarginC"},
    {.name = "ImageLengthPlusMargin", .behaviour = "ImageLengthPlusMarginC"},
    {.name = "CustomPageSize", .kind = Kind::kText, .behaviour = "CustomPageSizeC",
     .choices = Beside<[] { return Any(); }>},
    {.name = "CustomPageWidthInch", .kind = Kind::kRational, .behaviour = "CustomPageWidthInchC"},
    {.name = "CustomPageLengthInch", .kind = Kind::kRational, .behaviour = "CustomPageLengthInchC"},
    {.name = "AddPageSizeEnabled", .behaviour = "AddPageSizeEnabledC",
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .disabled = Disabled(0)},
    {.name = "DeletePageSizeEnabled", .behaviour = "DeletePageSizeEnabledC",
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .disabled = Disabled(0)},
    {.name = "BorderModeMethod", .behaviour = "BorderModeMethodC", .saved = Saved::kYes, .disabled = Disabled(1),
     .texts = Beside<[] { return Texts({{1, "Framing"}, {2, "Auto-detection"}, {3, "Auto-detect with Margin"}}); }>},
    {.name = "BorderMarginMM", .behaviour = "BorderMarginMMC", .saved = Saved::kYes,
     .choices = Beside<[] { return Range(Mb(&DriverMembersC::m_BorderMarginMin), Mb(&DriverMembersC::m_BorderMarginMax), Val(1),
                      Mb(&DriverMembersC::m_BorderMarginDefault)); }>,
     .available = WhileEquals("BorderMode", kBorderWithMargin), .disabled = Disabled(0), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP},
    {.name = "BorderMode", .number = TAG_BORDER_MODE, .behaviour = "BorderModeC", .saved = Saved::kNo,
     .choices = Beside<[] { return List({0, 1, 2, 3}, Val(0)); }>, .available = Through("BorderModeMethod"),
     .disabled = Disabled(0),
     .twainCap = twaincap::kBorderMode},
    {.name = "TagSpreadSize", .number = TAG_SPREAD_SIZE, .behaviour = "TagSpreadSizeC",
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .disabled = Disabled(0),
     .twainCap = twaincap::kTagSpreadSize},
    {.name = "TagRotationPage", .behaviour = "TagRotationPageC", .saved = Saved::kYes,
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .available = WhileBit("OptionUnit", kOptionRotation),
     .disabled = Disabled(0)},
    {.name = "RecognizeDirection", .number = TAG_RECOGNIZE_DIRECTION, .behaviour = "RecognizeDirectionC",
     .broadcast = true, .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .disabled = Disabled(0),
     .restore = Restore::kNotice,
     .twainCap = twaincap::kRecognizeDirection},
    {.name = "RecognizedAngle", .number = TAG_RECOGNIZED_ANGLE, .behaviour = "RecognizedAngleC",
     .saved = Saved::kNo, .choices = Beside<[] { return List({0, 1, 2, 3, 4}, Val(1)); }>, .available = Always()},
    {.name = "PageSizeLegal", .number = TAG_PAGE_SIZE_LEGAL, .behaviour = "PageSizeLegalC", .broadcast = true,
     .saved = Saved::kNo, .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .available = Always(),
     .twainCap = twaincap::kPageSizeLegal},
    {.name = "PageSizeRotated", .number = TAG_PAGE_SIZE_ROTATED, .behaviour = "PageSizeRotatedC",
     .saved = Saved::kNo, .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .available = WhileBit("OptionUnit", kOptionRotation),
     .disabled = Disabled(0), .twainCap = twaincap::kPageSizeRotated},
};

}  // namespace

// A row's order is its index plus 165, which makes `PageSizeRotated` at index 27 the last one,
// 192. The image-processing table starts at 193, so a row added here would run into its range
// unless the later orders move as well.
std::span<const TagRowC> PageSizeTagRows() { return kRows; }
