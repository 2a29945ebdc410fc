// Declaration orders 253-281: the scan panel's type and mode, pre-scan, product text, scanner
// button, icons, start-button colour and status text, the brightness and contrast of each side
// with the back-side switches, the user contrast settings, and the panel and total counters. An
// unavailable automatic or resulting back value reads as its front value.
#include "driver/tags/TagCatalogueC.h"
#include "driver/tags/TagNumbers.h"
#include "driver/tags/TwainCaps.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"

using namespace tagrow;

namespace {

// Panel feature bit 2: the panel has no pre-scan mode.
constexpr uint32_t kPanelNoPrescanMode = 1u << 2;
// The DisableTags group of the pre-scan settings.
constexpr int32_t kHidePreScanGroup = 32;

// Reads any nonzero switch as supported. The ScannerButton row hands this function's address to
// WhileSwitch, so the member block is read when the tag is asked, not when the table is built.
bool ButtonSupported(const DriverMembersC& m) { return m.m_ButtonSupported != 0; }
// Governs only whether ScannerPanelCounter is available. The range, default and disabled value of
// that row come from separate member fields, which this switch does not check.
bool PanelCounterSupported(const DriverMembersC& m) { return m.m_PanelCounterSupported != 0; }
// The same arrangement for ScannerTotalCounter, with its own switch, so a device can offer one
// counter without the other.
bool TotalCounterSupported(const DriverMembersC& m) { return m.m_TotalCounterSupported != 0; }
// The bit has a negative sense: set means the mode is missing, so a feature word of 0 offers it.
// With bits 3 the test gives 3 & 4 = 0 and the mode is offered; with bits 4 it gives 4 and the
// mode is not. It takes the tag rather than the member block, which is why its row uses When and
// not WhileSwitch.
bool PrescanModeOffered(const CatalogueTagI& t) { return (t.Members().m_PanelFeatureBits & kPanelNoPrescanMode) == 0; }

// The pre-scan switch as PrescanMode leaves it: free under Auto and Manual, on under All, else off.
SDKChoicePtrC PreScanChoices(const CatalogueTagI& t) {
  // The choices follow the current value of another tag, so they can differ between two calls. The
  // case numbers are the codes of the PrescanMode row below (1 Auto, 2 Manual, 3 All) and must
  // change together with that row's list and texts.
  switch (t.LongOf("PrescanMode")) {
    case 1:
    case 2: {
      // Static storage keeps the pointer given to the choice object valid after this function has
      // returned.
      static constexpr SDKLongC kOffOn[] = {0, 1};
      // The 2 is the number of entries in kOffOn. The array is passed as a bare pointer, so an
      // added entry is not seen until this count is raised too.
      return SDKChoicePtrC::Make<SDKChoiceListLongC>(2, kOffOn, 0, t.ChoiceManager());
    }
    // Under All the list holds nothing but 1, so the switch cannot be turned off while that mode
    // is in force.
    case 3:
      return SDKChoicePtrC::Make<SDKChoiceOneLongC>(1);
    // Takes PrescanMode 0 and also any value outside the four codes, so an unexpected mode ends
    // with pre-scan off. The single 0 agrees with the disabled value in the TagPreScan row.
    default:
      return SDKChoicePtrC::Make<SDKChoiceOneLongC>(0);
  }
}

// Leaves out kViewGetLong and kViewSetLong, the flags with which a view passes its value on as
// well. Adding them here would tie a front value to the side-independent one.
constexpr uint16_t kBorrowed = kViewAvailable | kViewChoices | kViewDisabled;

// A front value of its own with the side-independent tag's availability, choices and disabled value.
constexpr TagRowC Front(const char* name, const char* behaviour, const char* sideless, Setter setter,
                        Restore restore, uint16_t panelSetting) {
  // The setter, restore rule and panel setting are parameters because two kinds of row use this
  // helper. Manual and automatic values pass kNoticePanel with a brightness or contrast panel
  // setting, while the resulting values pass kPlain, kNotice and 0. The sideless argument is the
  // name of another tag as text, so the compiler does not notice when that tag is renamed. Fields
  // not named here, such as number and twainCap, keep the defaults of TagRowC.
  return {.name = name, .behaviour = behaviour, .setter = setter, .restore = restore, .panelSetting = panelSetting,
          .panel = Panel::kP2, .view = ViewOf(sideless, kBorrowed)};
}

// A back value, offered while the side's back switch is on.
constexpr TagRowC Back(const char* name, const char* behaviour, Saved saved, const ChoiceRule* choices,
                       const char* enabledBy, DisabledRule disabled, Setter setter) {
  // The enabledBy text must match the name of the switch row exactly, for example
  // "BrightnessBackEnabled". The disabled rule differs by caller: automatic and resulting values
  // pass CurrentOf with their front tag, while the manual values pass an empty DisabledRule. The
  // choices come from the side-independent tag through ChoicesOf, so front and back accept the
  // same values.
  return {.name = name, .behaviour = behaviour, .saved = saved, .choices = choices,
          .available = WhileNonZero(enabledBy), .disabled = disabled, .setter = setter,
          .restore = Restore::kNotice, .panel = Panel::kP2};
}

// The 29 rows fill declaration orders 253 to 281 one for one, so a row inserted in the middle
// shifts the orders of those after it. Rules sit in captureless lambdas and can use no local
// values; figures that depend on the device are named through Mb and a member pointer, as in the
// two counters. The fields must be written in the order TagRowC declares them, as C++ requires of
// designated initializers. ContrastUser views the same Contrast tag as ContrastFront but is a row
// of its own.
const TagRowC kRows[] = {
    {.name = "PanelType", .number = TAG_PANEL_TYPE, .behaviour = "PanelTypeC", .available = Always(),
     .texts = Beside<[] { return Texts({{0, "None"}, {1, "Normal"}, {2, "Simple"}}); }>,
     .twainCap = twaincap::kPanelType},
    {.name = "PanelMode", .number = TAG_PANEL_MODE, .behaviour = "PanelModeC",
     .texts = Beside<[] { return Texts({{0, "Never show"}, {1, "Auto"}, {2, "Always show"}}); }>,
     .twainCap = twaincap::kPanelMode},
    {.name = "PrescanMode", .number = TAG_PRESCAN_MODE, .behaviour = "PrescanModeC",
     .choices = Beside<[] { return List({0, 1, 2, 3}, Val(1)); }>, .available = When(&PrescanModeOffered),
     .disabled = Disabled(0),
     .texts = Beside<[] { return Texts({{0, "Off"}, {1, "Auto"}, {2, "Manual"}, {3, "All"}}); }>,
     .setter = Setter::kPushAlways,
     .restore = Restore::kPushAlways, .panelSetting = kPanelPreScan, .twainCap = twaincap::kPrescanMode},
    {.name = "TagPreScan", .number = TAG_PRESCAN, .behaviour = "TagPreScanC",
     .choices = Beside<[] { return BuiltBy(&PreScanChoices); }>,
     .available = HiddenBy(kHidePreScanGroup), .disabled = Disabled(0), .panel = Panel::kP2,
     .twainCap = twaincap::kTagPreScan},
    {.name = "ScannerProductInfo", .number = TAG_SCANNER_PRODUCT_INFO, .kind = Kind::kText,
     .behaviour = "ScannerProductInfoC", .saved = Saved::kNo},
    {.name = "ScannerButton", .number = TAG_SCANNER_BUTTON, .behaviour = "ScannerButtonC", .saved = Saved::kNo,
     .choices = Beside<[] { return List({0, 1, 2, 3}, Val(0)); }>, .available = WhileSwitch(&ButtonSupported),
     .disabled = Disabled(0),
     .twainCap = twaincap::kScannerButton},
    {.name = "DriverIcon16", .number = TAG_DRIVER_ICON16, .behaviour = "DriverIcon16C", .saved = Saved::kNo,
     .available = Always(), .twainCap = twaincap::kDriverIcon16},
    {.name = "DriverIcon32", .number = TAG_DRIVER_ICON32, .behaviour = "DriverIcon32C", .saved = Saved::kNo,
     .available = Always(), .twainCap = twaincap::kDriverIcon32},
    {.name = "StartButtonColor", .number = TAG_START_BUTTON_COLOR, .behaviour = "StartButtonColorC",
     .saved = Saved::kNo, .choices = Beside<[] { return List({1, 2}, Val(1)); }>, .available = Always(),
     .twainCap = twaincap::kStartButtonColor},
    {.name = "PanelStatusText", .number = TAG_PANEL_STATUS_TEXT, .kind = Kind::kText,
     .behaviour = "PanelStatusTextC", .saved = Saved::kNo, .twainCap = twaincap::kPanelStatusText},
    Front("BrightnessManualFront", "BrightnessManualFrontC", "BrightnessManual", Setter::kNoticePanel,
          Restore::kNoticePanel, kPanelBrightness),
    Front("BrightnessAutoFront", "BrightnessAutoFrontC", "BrightnessAuto", Setter::kNoticePanel,
          Restore::kNoticePanel, kPanelBrightness),
    Front("BrightnessFront", "BrightnessFrontC", "Brightness", Setter::kPlain, Restore::kNotice, 0),
    {.name = "BrightnessBackEnabled", .behaviour = "BrightnessBackEnabledC", .saved = Saved::kYes,
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .disabled = Disabled(0), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP2},
    Back("BrightnessManualBack", "BrightnessManualBackC", Saved::kYes, Beside<[] { return ChoicesOf("BrightnessManual"); }>, "BrightnessBackEnabled",
         DisabledRule{}, Setter::kNotice),
    Back("BrightnessAutoBack", "BrightnessAutoBackC", Saved::kYes, Beside<[] { return ChoicesOf("BrightnessAuto"); }>, "BrightnessBackEnabled",
         CurrentOf("BrightnessAutoFront"), Setter::kNotice),
    Back("BrightnessBack", "BrightnessBackC", Saved::kByNumber, Beside<[] { return ChoicesOf("Brightness"); }>, "BrightnessBackEnabled",
         CurrentOf("BrightnessFront"), Setter::kPlain),
    Front("ContrastManualFront", "ContrastManualFrontC", "ContrastManual", Setter::kNoticePanel,
          Restore::kNoticePanel, kPanelContrast),
    Front("ContrastAutoFront", "ContrastAutoFrontC", "ContrastAuto", Setter::kNoticePanel, Restore::kNoticePanel,
          kPanelContrast),
    Front("ContrastFront", "ContrastFrontC", "Contrast", Setter::kPlain, Restore::kNotice, 0),
    {.name = "ContrastBackEnabled", .behaviour = "ContrastBackEnabledC", .saved = Saved::kYes,
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .disabled = Disabled(0), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP2},
    Back("ContrastManualBack", "ContrastManualBackC", Saved::kYes, Beside<[] { return ChoicesOf("ContrastManual"); }>, "ContrastBackEnabled",
         DisabledRule{}, Setter::kNotice),
    Back("ContrastAutoBack", "ContrastAutoBackC", Saved::kYes, Beside<[] { return ChoicesOf("ContrastAuto"); }>, "ContrastBackEnabled",
         CurrentOf("ContrastAutoFront"), Setter::kNotice),
    Back("ContrastBack", "ContrastBackC", Saved::kByNumber, Beside<[] { return ChoicesOf("Contrast"); }>, "ContrastBackEnabled",
         CurrentOf("ContrastFront"), Setter::kPlain),
    {.name = "ContrastAutoUser", .behaviour = "ContrastAutoUserC",
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .setter = Setter::kNoticePanel, .restore = Restore::kNoticePanel, .panelSetting = kPanelContrast,
     .panel = Panel::kP2},
    {.name = "ContrastManualUser", .behaviour = "ContrastManualUserC", .setter = Setter::kNoticePanel,
     .restore = Restore::kNoticePanel, .panelSetting = kPanelContrast, .panel = Panel::kP2},
    Front("ContrastUser", "ContrastUserC", "Contrast", Setter::kPlain, Restore::kNotice, 0),
    {.name = "ScannerPanelCounter", .number = TAG_SCANNER_PANEL_COUNTER, .behaviour = "ScannerPanelCounterC",
     .saved = Saved::kNo,
     .choices = Beside<[] { return Range(Mb(&DriverMembersC::m_PanelCounterMin), Mb(&DriverMembersC::m_PanelCounterMax), Val(1),
                      Mb(&DriverMembersC::m_PanelCounterDefault)); }>,
     .available = WhileSwitch(&PanelCounterSupported),
     .disabled = DisabledMember(&DriverMembersC::m_PanelCounterDisabled),
     .twainCap = twaincap::kScannerPanelCounter},
    {.name = "ScannerTotalCounter", .number = TAG_SCANNER_TOTAL_COUNTER, .behaviour = "ScannerTotalCounterC",
     .saved = Saved::kNo,
     .choices = Beside<[] { return Range(Mb(&DriverMembersC::m_TotalCounterMin), Mb(&DriverMembersC::m_TotalCounterMax), Val(1),
                      Mb(&DriverMembersC::m_TotalCounterDefault)); }>,
     .available = WhileSwitch(&TotalCounterSupported),
     .disabled = DisabledMember(&DriverMembersC::m_TotalCounterDisabled),
     .twainCap = twaincap::kScannerTotalCounter},
};

}  // namespace

// The only function here visible outside, since the table is in an unnamed namespace. The span
// takes its length from the array type, so a new row needs no count changed, and it refers to the
// static table without copying it.
std::span<const TagRowC> PanelTagRows() { return kRows; }
