// Declaration orders 226-252: the scan-condition warning, colour emphasis and dropout with their
// front and back views, the colour effect, emboss, the custom dropout colour, the transparency
// type, the unit and option bits, the user preferences, the scan mode with automatic colour
// detection, and the driver's last error.
#include "driver/tags/TagCatalogueC.h"
#include "driver/tags/TagNumbers.h"
#include "driver/tags/TwainCaps.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"
#include "framework/stdtags/StdAreaTags.h"

using namespace tagrow;

namespace {

// DisableTags groups.
constexpr int32_t kHideModeEx = 1;
// The groups are separate bits, so a DisableTags value of 5 names both this group and the ModeEx
// one. A new group needs a bit of its own.
constexpr int32_t kHideColorEffect = 4;

// EmbossEnhance names this test twice, for being saved and for being available, so a change here
// moves both together.
bool EmbossSupported(const DriverMembersC& m) { return m.m_EmbossSupported != 0; }
// Turns the member's number into a plain yes or no in the form the rows take by address.
// DropOutRGB depends on this member alone, while DropOutRange accepts it as one of two grounds.
bool DropOutRgbSupported(const DriverMembersC& m) { return m.m_DropOutRgbSupported != 0; }
// Support for a custom RGB colour brings the range with it: a device with m_DropOutRgbSupported
// set offers DropOutRange even when m_DropOutRangeSupported is 0.
bool DropOutRangeSupported(const DriverMembersC& m) {
  return m.m_DropOutRgbSupported != 0 || m.m_DropOutRangeSupported != 0;
}

// The dropout colours of the window's side: none, red, green, blue, and the custom colour where the
// device has it.
SDKChoicePtrC DropOutColours(const CatalogueTagI& t) {
  const DriverMembersC& m = t.Members();
  // Just a negative Window means the back. Window 0, which stands for both sides, is judged by the
  // front's support, as are the front windows.
  const bool back = t.LongOf("Window") < 0;
  // A side without dropout still gets one choice, 0, which the DropOut row names "None".
  if (!(back ? m.m_BackDropOutSupported : m.m_FrontDropOutSupported)) return SDKChoicePtrC::Make<SDKChoiceOneLongC>(0);
  // The custom colour must stay last, because the set is cut to length from the end. Static
  // storage keeps the array valid after this function returns, however long the choice set lives.
  static constexpr SDKLongC kColours[] = {0, 1, 2, 3, 4};
  // A count of 5 offers 0 to 4 and a count of 4 stops at 3, which leaves out "Custom". The default
  // is 0 in both cases.
  return SDKChoicePtrC::Make<SDKChoiceListLongC>(m.m_ExtraDropOutSupported ? 5 : 4, kColours, 0, t.ChoiceManager());
}

// What the front and back rows of ColorEmphasis and ColorEffect take from their main tag. Reading
// and setting are left out on purpose of the mask: kViewGetLong and kViewSetLong are absent, so
// the values themselves do not pass through this view.
constexpr uint16_t kSideViewOps = kViewAvailable | kViewChoices | kViewDisabled | kViewText;

// The rows stand in declaration order, from ScannerMemoryCheckComment at 226 to LastError at 252,
// so a row added or moved shifts those after it. Within a row the fields must follow the order of
// TagRowC's members, as C++ requires of designated initialisers, and a field left out takes that
// type's default. DropOutRange runs from 6 to 358 in steps of 2, and its default of 40 lies on a
// step (6 + 17 * 2). Units names four texts but offers three choices, 0 to 2, with inches as the
// default. DropOutFront and DropOutBack share just their texts with DropOut.
const TagRowC kRows[] = {
    {.name = "ScannerMemoryCheckComment", .kind = Kind::kText, .behaviour = "ScannerMemoryCheckCommentC"},
    {.name = "ColorEmphasis", .number = TAG_COLOR_EMPHASIS, .behaviour = "ColorEmphasisC", .dims = Dims::kWindow,
     .broadcast = true, .disabled = Disabled(0),
     .texts = Beside<[] { return Texts({{0, "None"}, {1, "Red Enhance"}, {2, "Green Enhance"}, {3, "Blue Enhance"}, {4, "Custom"}}); }>,
     .restore = Restore::kNotice, .twainCap = twaincap::kColorEmphasis},
    {.name = "ColorEmphasisFront", .behaviour = "ColorEmphasisFrontC", .view = ViewOf("ColorEmphasis", kSideViewOps)},
    {.name = "ColorEmphasisBack", .behaviour = "ColorEmphasisBackC", .view = ViewOf("ColorEmphasis", kSideViewOps)},
    {.name = "DropOut", .number = TAG_DROP_OUT, .behaviour = "DropOutC", .dims = Dims::kWindow, .broadcast = true,
     .choices = Beside<[] { return BuiltBy(&DropOutColours); }>, .disabled = Disabled(0),
     .texts = Beside<[] { return Texts({{0, "None"}, {1, "Red"}, {2, "Green"}, {3, "Blue"}, {4, "Custom"}}); }>,
     .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kDropOut},
    {.name = "DropOutFront", .behaviour = "DropOutFrontC", .disabled = Disabled(0),
     .view = ViewOf("DropOut", kViewText)},
    {.name = "DropOutBack", .behaviour = "DropOutBackC", .disabled = Disabled(0), .view = ViewOf("DropOut", kViewText)},
    {.name = "ColorEffectTitle", .behaviour = "ColorEffectTitleC", .choices = Beside<[] { return List({0}, Val(0)); }>,
     .available = Always(), .texts = Beside<[] { return TextAlways("Drop-out color"); }>},
    {.name = "ColorEffect", .behaviour = "ColorEffectC", .dims = Dims::kWindow, .broadcast = true,
     .available = HiddenBy(kHideColorEffect), .disabled = Disabled(0)},
    {.name = "ColorEffectFront", .behaviour = "ColorEffectFrontC", .view = ViewOf("ColorEffect", kSideViewOps)},
    {.name = "ColorEffectBack", .behaviour = "ColorEffectBackC", .view = ViewOf("ColorEffect", kSideViewOps)},
    {.name = "EmbossEnhance", .number = TAG_EMBOSS_ENHANCE, .behaviour = "EmbossEnhanceC", .broadcast = true,
     .saved = Saved::kWhile, .savedWhile = &EmbossSupported,
     .choices = Beside<[] { return List({0, 1}, Mb(&DriverMembersC::m_EmbossDefault)); }>,
     .available = WhileSwitch(&EmbossSupported),
     .disabled = DisabledMember(&DriverMembersC::m_EmbossDisabled), .twainCap = twaincap::kEmbossEnhance},
    {.name = "DropOutRGB", .number = TAG_DROP_OUT_RGB, .behaviour = "DropOutRGBC", .dims = Dims::kWindow,
     .broadcast = true, .choices = Beside<[] { return Any(); }>, .available = WhileSwitch(&DropOutRgbSupported),
     .disabled = Disabled(0),
     .setter = Setter::kNotice, .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kDropOutRGB},
    {.name = "DropOutRange", .number = TAG_DROP_OUT_RANGE, .behaviour = "DropOutRangeC", .dims = Dims::kWindow,
     .broadcast = true, .choices = Beside<[] { return Range(Val(6), Val(358), Val(2), Val(40)); }>,
     .available = WhileSwitch(&DropOutRangeSupported), .disabled = Disabled(0), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kDropOutRange},
    {.name = "CustomDropoutDialogFrontEnabled", .behaviour = "CustomDropoutDialogFrontEnabledC", .broadcast = true,
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .disabled = Disabled(0)},
    {.name = "CustomDropoutDialogBackEnabled", .behaviour = "CustomDropoutDialogBackEnabledC", .broadcast = true,
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .disabled = Disabled(0)},
    {.name = "TransparencyType", .number = TAG_TRANSPARENCY_TYPE, .behaviour = "TransparencyTypeC",
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .disabled = Disabled(0), .setter = Setter::kNoticeFirst},
    {.name = "Units", .number = ISIS_TAG_UNITS, .kit = &MakeKitTag<SDKStdUnitsC>, .behaviour = "UnitsC",
     .saved = Saved::kYes, .choices = Beside<[] { return List({0, 1, 2}, Val(1)); }>,
     .texts = Beside<[] { return Texts({{0, "Pixels"}, {1, "Inches"}, {2, "Centimeters"}, {3, "Points"}}); }>,
     .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP},
    {.name = "OptionUnit", .number = TAG_OPTION_UNIT, .behaviour = "OptionUnitC", .saved = Saved::kNo,
     .choices = Beside<[] { return Any(); }>, .twainCap = twaincap::kOptionUnit},
    {.name = "UserPreference", .kind = Kind::kText, .behaviour = "UserPreferenceC"},
    {.name = "AddUserPreferenceEnabled", .behaviour = "AddUserPreferenceEnabledC",
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .disabled = Disabled(0)},
    {.name = "UserPreferenceEnabled", .behaviour = "UserPreferenceEnabledC",
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .disabled = Disabled(0)},
    {.name = "ModeEx", .behaviour = "ModeExC", .available = HiddenBy(kHideModeEx), .disabled = Disabled(0)},
    {.name = "ACDBinaryMode", .behaviour = "ACDBinaryModeC", .disabled = Disabled(0)},
    {.name = "ACDBrightness", .behaviour = "ACDBrightnessC", .disabled = DisabledOf("TextEnhanceBrightness")},
    {.name = "ACDContrast", .behaviour = "ACDContrastC", .disabled = DisabledOf("TextEnhanceContrast")},
    {.name = "LastError", .number = TAG_LAST_ERROR, .behaviour = "LastErrorC", .saved = Saved::kNo,
     .choices = Beside<[] { return Any(); }>, .available = Always(), .twainCap = twaincap::kLastError},
};

}  // namespace

// The span refers to the static table and owns nothing, so it stays valid while the program runs.
// Its length comes from the array, so a new row needs no count changed here. The anonymous
// namespace lets each catalogue file call its table kRows.
std::span<const TagRowC> ColourEffectTagRows() { return kRows; }
