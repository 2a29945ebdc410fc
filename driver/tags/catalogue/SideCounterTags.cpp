// Declaration orders 96-130: the front/back processing flag, the page and feed counters, feeder
// alignment, duplex and scan orientation, double-feed detection with its ultrasonic zones, verify
// count, document sensor, deskew, mixed sizes, the feeder's largest document, jam-free feeding,
// transfer mode, pause type, non-separation feeding, background colour and page-type detection.
#include "driver/tags/TagCatalogueC.h"
#include "driver/tags/TagNumbers.h"
#include "driver/tags/TwainCaps.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"

using namespace tagrow;

namespace {

// Selects the capability word that FeederAlignmentValue asks the driver for. It is a selector, not
// a mask.
constexpr int32_t kCapsDriverWord = 11100;
// Bit 4 of that word, so the mask is 16.
constexpr int32_t kCapsFeederAlignment = 1 << 4;
// The value FeederAlignment reports when the capability bit, and not the member block, decides the
// alignment.
constexpr int32_t kAlignmentCentre = 2;
// The ManualFeedEx value at which NonSeparationFeed becomes available; under other feeding modes
// that row is not offered.
constexpr int32_t kManualFeeding = 1;

// Only half of the condition for DuplexOrientation: its row passes this to WhileEquals, which also
// wants RecognizeDirection to be 0.
bool DuplexOrientationSupported(const DriverMembersC& m) { return m.m_DuplexOrientationSupported != 0; }
bool ThicknessSupported(const DriverMembersC& m) { return m.m_DoubleFeedThicknessSupported != 0; }
// Combined in its row with TagSpreadSize being 0. That second condition is why the ultrasonic
// switch is written out in full instead of going through SwitchRow.
bool UltrasonicSupported(const DriverMembersC& m) { return m.m_DoubleFeedUltrasonicSupported != 0; }
bool StapleSupported(const DriverMembersC& m) { return m.m_StapleDetectSupported != 0; }
bool LengthSupported(const DriverMembersC& m) { return m.m_DoubleFeedLengthSupported != 0; }
bool VerifyCountSupported(const DriverMembersC& m) { return m.m_VerifyCountSupported != 0; }
bool AutoDeskewSupported(const DriverMembersC& m) { return m.m_AutoDeskewSupported != 0; }
// Used twice in the ScanMixture row, for savedWhile and for available, so the value is saved under
// the same switch that offers it. FeederJamless does the same with its own predicate.
bool ScanMixtureSupported(const DriverMembersC& m) { return m.m_ScanMixtureSupported != 0; }
bool JamlessSupported(const DriverMembersC& m) { return m.m_JamlessSupported != 0; }
bool TransferModeSupported(const DriverMembersC& m) { return m.m_TransferModeSupported != 0; }
bool BackgroundSupported(const DriverMembersC& m) { return m.m_BackgroundSupported != 0; }
bool PageTypeSupported(const DriverMembersC& m) { return m.m_PageTypeSupported != 0; }
// Decides only whether DetectPageTypeAmount is saved. Whether the tag is available depends on
// DetectPageType being nonzero, so the two conditions can differ.
bool PageTypeAmountSupported(const DriverMembersC& m) { return m.m_PageTypeAmountSupported != 0; }
// As with the amount, this governs saving alone; availability of the threshold follows
// DetectPageType.
bool PageTypeThresholdSupported(const DriverMembersC& m) { return m.m_PageTypeThresholdSupported != 0; }

// A nonzero alignment in the member block wins, and 0 leaves the decision to the capability word.
// With member 1 the result is 1; with member 0 and a word of 48 the test 48 & 16 is nonzero and
// the result is 2; with member 0 and a word of 3 the result stays 0.
int32_t FeederAlignmentValue(const CatalogueTagI& t) {
  const int32_t alignment = t.Members().m_FeederAlignment;
  // The member is tested first, so the driver is asked for its capability word only when the
  // member block gives no alignment.
  if (alignment == 0 && (t.Driver().GetCapsLong(kCapsDriverWord, 0) & kCapsFeederAlignment) != 0) {
    return kAlignmentCentre;
  }
  return alignment;
}

// The feeder's largest document side in whole millimetres plus one; the sides swap while the page
// is turned a quarter. A device that cannot be asked gives the model's measures.
int32_t FeederMaxSide(const CatalogueTagI& t, bool width) {
  // Codes count quarter turns from 1, as in kDegrees: 2 is 90 degrees and 4 is 270, the two
  // positions in which width and length change places. Codes 1 and 3 leave the sides as they are.
  const int32_t orientation = t.LongOf("OxaScanOrientation");
  const bool turned = orientation == 2 || orientation == 4;
  // Works as an exclusive or. Asking for the width of an upright page, or the length of a turned
  // one, reads the width; the other two cases read the length. For example, width = true with
  // orientation 2 gives true != true, so the document length is used.
  const bool alongWidth = width != turned;
  OxaDriverC& driver = t.Driver();
  SDKRatC side;
  try {
    // Only the side that is needed is requested. The handler below takes exceptions of type int
    // alone; an exception of another type leaves this function and reaches the caller.
    side = alongWidth ? driver.GetMaxDocumentWidth() : driver.GetMaxDocumentLength();
  } catch (int) {
    const SDKAreaLimitsC& limits = driver.Features().m_AreaLimits;
    // The fallback uses the same alongWidth flag, so a turned page swaps its sides here as well.
    // The limits are in inches, like the driver's answers, because both go through the conversion
    // below.
    side = alongWidth ? limits.m_MaxWidth.m_Inches : limits.m_MaxLength.m_Inches;
  }
  // The factor 254/10 is exactly 25.4 millimetres per inch, held as a ratio to avoid
  // floating-point error. The one is added even when the product is already whole: 10 inches is
  // 254 millimetres and gives 255.
  return static_cast<int32_t>(static_cast<long>(side * SDKRatC(254, 10))) + 1;
}
// OneComputed is given a function that takes only the tag, so these two wrappers fix the width
// flag. Nothing is cached in them: a later call reads the orientation and asks the driver again.
int32_t FeederMaxWidth(const CatalogueTagI& t) { return FeederMaxSide(t, true); }
int32_t FeederMaxLength(const CatalogueTagI& t) { return FeederMaxSide(t, false); }

// Entry indexes four parallel arrays, so one number picks the minimum, maximum, step and default
// of the same zone edge. The rows use 0 and 1 for the left start and end, 3 and 4 for the centre,
// 6 and 7 for the right. Being a template parameter, it gives each edge a separate function that
// needs only the tag, the form ZoneRow expects.
template <int Entry>
SDKChoicePtrC ZoneRange(const CatalogueTagI& t) {
  const DriverMembersC& m = t.Members();
  return RangeSet(t, m.m_ZoneMin[Entry], m.m_ZoneMax[Entry], m.m_ZoneStep[Entry], m.m_ZoneDefault[Entry]);
}

// The codes combine like bits: 1 is the roller, 2 the image method and 3 both together. The list
// is built from what AutoDeskew and OxaDeskew offer at the moment of the call, so it changes with
// their availability.
SDKChoicePtrC DeskewMethods(const CatalogueTagI& t) {
  SDKTagBaseC* const roller = t.Find("AutoDeskew");
  SDKTagBaseC* const image = t.Find("OxaDeskew");
  // Find may give null, so the pointer is tested before IsAvailable is called; a tag that is not
  // found counts as not available.
  const bool byRoller = roller && roller->IsAvailable();
  const bool byImage = image && image->IsAvailable();
  // The order matters: the roller-only case passes this same array with a count of 2 and so gets
  // the leading {0, 1}.
  static constexpr SDKLongC kAll[] = {0, 1, 2, 3};
  // A separate array is needed because {0, 2} is not a leading part of kAll.
  static constexpr SDKLongC kImage[] = {0, 2};
  // Must come before the two single tests. If byRoller were tested first, a device with both
  // methods would offer only 0 and 1.
  if (byRoller && byImage) return SDKChoicePtrC::Make<SDKChoiceListLongC>(4, kAll, 0, t.ChoiceManager());
  if (byRoller) return SDKChoicePtrC::Make<SDKChoiceListLongC>(2, kAll, 0, t.ChoiceManager());
  if (byImage) return SDKChoicePtrC::Make<SDKChoiceListLongC>(2, kImage, 0, t.ChoiceManager());
  // With neither method the one choice is 0, which agrees with the row's disabled value.
  return SDKChoicePtrC::Make<SDKChoiceOneLongC>(0);
}

// True exactly when DeskewMethods would list more than 0. The two functions repeat the same
// lookups, so a further deskew method has to be added to both, or DeskewEx could be offered with
// nothing to choose, or hidden while a method exists.
bool DeskewOffered(const CatalogueTagI& t) {
  SDKTagBaseC* const roller = t.Find("AutoDeskew");
  SDKTagBaseC* const image = t.Find("OxaDeskew");
  return (roller && roller->IsAvailable()) || (image && image->IsAvailable());
}

// Passes the member block's count as an additional argument that ZoneRange leaves out. The figures
// are read at each call, so the range follows the member block as it stands then.
SDKChoicePtrC AmountRange(const CatalogueTagI& t) {
  const DriverMembersC& m = t.Members();
  return RangeSet(t, m.m_PageTypeAmountMin, m.m_PageTypeAmountMax, m.m_PageTypeAmountStep, m.m_PageTypeAmountDefault,
                  m.m_PageTypeAmountCount);
}
// The threshold has its own five fields, independent of the amount's, although both tags become
// available through DetectPageType.
SDKChoicePtrC ThresholdRange(const CatalogueTagI& t) {
  const DriverMembersC& m = t.Members();
  return RangeSet(t, m.m_PageTypeThresholdMin, m.m_PageTypeThresholdMax, m.m_PageTypeThresholdStep,
                  m.m_PageTypeThresholdDefault, m.m_PageTypeThresholdCount);
}

// Code n stands for (n - 1) * 90 degrees, so 3 is 180. The row stores the address of this object,
// which is why it is at namespace scope. FeederMaxSide depends on the same numbering.
constexpr TextRule kDegrees = Texts({{1, "0 degrees"}, {2, "90 degrees"}, {3, "180 degrees"}, {4, "270 degrees"}});

// The settings of one ultrasonic zone edge: available while the zone's bit is set.
template <TagChoicesFn kRange>
constexpr TagRowC ZoneRow(const char* name, const char* behaviour, int32_t bit) {
  // The range function is a template parameter because the lambda inside Beside<> cannot use a
  // function parameter. The bit is a position, not a mask: 0 left, 1 centre, 2 right.
  // DetectDoubleFeedPosition runs from 0 to 7 with default 7, so all three zones start out
  // selected; a value of 5 has bits 0 and 2 set and makes the left and right edges available but
  // not the centre ones.
  return {.name = name, .behaviour = behaviour, .saved = Saved::kYes, .choices = Beside<[] { return BuiltBy(kRange); }>,
          .available = WhileBit("DetectDoubleFeedPosition", bit), .disabled = Disabled(0), .setter = Setter::kNotice,
          .restore = Restore::kNotice, .panel = Panel::kP};
}

// A double-feed style switch: 0 or 1, saved, offered while the member-block switch is set.
constexpr TagRowC SwitchRow(const char* name, uint16_t number, const char* behaviour, MemberPred supported,
                            uint32_t twainCap) {
  // Suits only switches whose sole condition is one member-block field, with 0 as both default and
  // disabled value. AutoDeskew and ScanMixture look alike but take their default and disabled
  // value from the member block, so they are written out in the table.
  return {.name = name, .number = number, .behaviour = behaviour,
  .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
          .available = WhileSwitch(supported), .disabled = Disabled(0), .setter = Setter::kNotice,
          .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twainCap};
}

// The 35 rows fill orders 96 to 130 in sequence. Some depend on others by name: the ultrasonic
// switch makes DetectDoubleFeedPosition available, whose bits in turn make the zone edges
// available. DetectPageType does the same for its amount and threshold, and the two Disp rows take
// their availability from those. TwainDetectPageType reads and writes through DetectPageType and
// is not saved itself, so only one value is kept. The two counters range up to 2147483647, the
// largest signed 32-bit number.
const TagRowC kRows[] = {
    {.name = "FrontBack", .behaviour = "FrontBackC", .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .available = Always()},
    {.name = "TagScannedPageCount", .number = TAG_SCANNED_PAGE_COUNT, .behaviour = "TagScannedPageCountC",
     .saved = Saved::kNo, .choices = Beside<[] { return Range(Val(0), Val(2147483647), Val(1), Val(0)); }>,
     .available = Always(),
     .twainCap = twaincap::kTagScannedPageCount},
    {.name = "TagFeedCount", .number = TAG_FEED_COUNT, .behaviour = "TagFeedCountC", .saved = Saved::kNo,
     .choices = Beside<[] { return Range(Val(0), Val(2147483647), Val(1), Val(0)); }>, .available = Always(),
     .twainCap = twaincap::kTagFeedCount, .pageValuesStored = false},
    {.name = "FeederAlignment", .number = TAG_FEEDER_ALIGNMENT, .behaviour = "FeederAlignmentC",
     .saved = Saved::kNo, .choices = Beside<[] { return OneComputed(&FeederAlignmentValue); }>, .available = Always(),
     .twainCap = twaincap::kFeederAlignment},
    {.name = "DuplexOrientation", .number = TAG_DUPLEX_ORIENTATION, .behaviour = "DuplexOrientationC",
     .choices = Beside<[] { return List({1, 2}, Mb(&DriverMembersC::m_DuplexOrientationDefault)); }>,
     .available = WhileEquals("RecognizeDirection", 0, &DuplexOrientationSupported),
     .disabled = DisabledMember(&DriverMembersC::m_DuplexOrientationDisabled), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kDuplexOrientation},
    {.name = "OxaScanOrientation", .behaviour = "OxaScanOrientationC", .saved = Saved::kYes,
     .choices = Beside<[] { return List({1, 2, 3, 4}, Mb(&DriverMembersC::m_ScanOrientationDefault)); }>,
     .available = WhileEquals("RecognizeDirection", 0),
     .disabled = DisabledMember(&DriverMembersC::m_ScanOrientationDefault), .texts = &kDegrees},
    SwitchRow("DetectDoubleFeedThickness", TAG_DETECT_DOUBLE_FEED_THICKNESS, "DetectDoubleFeedThicknessC",
              &ThicknessSupported, twaincap::kDetectDoubleFeedThickness),
    {.name = "DetectDoubleFeedUltrasonic", .number = TAG_DETECT_DOUBLE_FEED_ULTRASONIC,
     .behaviour = "DetectDoubleFeedUltrasonicC", .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .available = WhileEquals("TagSpreadSize", 0, &UltrasonicSupported), .disabled = Disabled(0),
     .setter = Setter::kNotice, .restore = Restore::kNotice, .panel = Panel::kP,
     .twainCap = twaincap::kDetectDoubleFeedUltrasonic},
    SwitchRow("DetectStaple", TAG_DETECT_STAPLE, "DetectStapleC", &StapleSupported, twaincap::kDetectStaple),
    SwitchRow("DetectDoubleFeedLength", TAG_DETECT_DOUBLE_FEED_LENGTH, "DetectDoubleFeedLengthC", &LengthSupported,
              twaincap::kDetectDoubleFeedLength),
    {.name = "DetectDoubleFeedPosition", .behaviour = "DetectDoubleFeedPositionC", .saved = Saved::kYes,
     .choices = Beside<[] { return List({0, 1, 2, 3, 4, 5, 6, 7}, Val(7)); }>,
     .available = WhileNonZero("DetectDoubleFeedUltrasonic"),
     .disabled = Disabled(0), .setter = Setter::kNotice, .restore = Restore::kNotice, .panel = Panel::kP},
    ZoneRow<&ZoneRange<0>>("DetectDoubleFeedIndifferentStartPositionY_Left", "DetectDoubleFeedIndifferentStartPositionY_LeftC",
            0),
    ZoneRow<&ZoneRange<1>>("DetectDoubleFeedIndifferentEndPositionY_Left", "DetectDoubleFeedIndifferentEndPositionY_LeftC",
            0),
    ZoneRow<&ZoneRange<3>>("DetectDoubleFeedIndifferentStartPositionY_Center", "DetectDoubleFeedIndifferentStartPositionY_CenterC",
            1),
    ZoneRow<&ZoneRange<4>>("DetectDoubleFeedIndifferentEndPositionY_Center", "DetectDoubleFeedIndifferentEndPositionY_CenterC",
            1),
    ZoneRow<&ZoneRange<6>>("DetectDoubleFeedIndifferentStartPositionY_Right", "DetectDoubleFeedIndifferentStartPositionY_RightC",
            2),
    ZoneRow<&ZoneRange<7>>("DetectDoubleFeedIndifferentEndPositionY_Right", "DetectDoubleFeedIndifferentEndPositionY_RightC",
            2),
    SwitchRow("VerifyCount", TAG_VERIFY_COUNT, "VerifyCountC", &VerifyCountSupported, twaincap::kVerifyCount),
    {.name = "DocumentDetected", .number = TAG_DOCUMENT_DETECTED, .behaviour = "DocumentDetectedC",
     .saved = Saved::kNo, .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .available = Always(),
     .twainCap = twaincap::kDocumentDetected},
    {.name = "AutoDeskew", .number = TAG_AUTO_DESKEW, .behaviour = "AutoDeskewC",
     .choices = Beside<[] { return List({0, 1}, Mb(&DriverMembersC::m_AutoDeskewDefault)); }>,
     .available = WhileSwitch(&AutoDeskewSupported),
     .disabled = DisabledMember(&DriverMembersC::m_AutoDeskewDisabled), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kAutoDeskew},
    {.name = "DeskewEx", .behaviour = "DeskewExC", .choices = Beside<[] { return BuiltBy(&DeskewMethods); }>,
     .available = When(&DeskewOffered), .disabled = Disabled(0),
     .texts = Beside<[] { return Texts({{0, "Disable"}, {1, "by Roller"}, {2, "by Image"}, {3, "by Roller and Image"}}); }>},
    {.name = "ScanMixture", .number = TAG_SCAN_MIXTURE, .behaviour = "ScanMixtureC", .saved = Saved::kWhile,
     .savedWhile = &ScanMixtureSupported,
     .choices = Beside<[] { return List({0, 1}, Mb(&DriverMembersC::m_ScanMixtureDefault)); }>,
     .available = WhileSwitch(&ScanMixtureSupported),
     .disabled = DisabledMember(&DriverMembersC::m_ScanMixtureDisabled), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kScanMixture},
    {.name = "FeederMaxWidth", .number = TAG_FEEDER_MAX_WIDTH, .behaviour = "FeederMaxWidthC", .saved = Saved::kNo,
     .choices = Beside<[] { return OneComputed(&FeederMaxWidth); }>, .available = Always(),
     .twainCap = twaincap::kFeederMaxWidth},
    {.name = "FeederMaxLength", .number = TAG_FEEDER_MAX_LENGTH, .behaviour = "FeederMaxLengthC",
     .saved = Saved::kNo, .choices = Beside<[] { return OneComputed(&FeederMaxLength); }>, .available = Always(),
     .twainCap = twaincap::kFeederMaxLength},
    {.name = "FeederJamless", .number = TAG_FEEDER_JAMLESS, .behaviour = "FeederJamlessC", .saved = Saved::kWhile,
     .savedWhile = &JamlessSupported, .choices = Beside<[] { return List({0, 1, 2}, Val(0)); }>,
     .available = WhileSwitch(&JamlessSupported),
     .disabled = Disabled(0), .setter = Setter::kNotice, .restore = Restore::kNotice, .panel = Panel::kP,
     .twainCap = twaincap::kFeederJamless},
    {.name = "TransferMode", .number = TAG_TRANSFER_MODE, .behaviour = "TransferModeC", .saved = Saved::kWhile,
     .savedWhile = &TransferModeSupported, .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .disabled = Disabled(0),
     .setter = Setter::kNotice, .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kTransferMode},
    {.name = "FeederPauseType", .number = TAG_FEEDER_PAUSE_TYPE, .behaviour = "FeederPauseTypeC",
     .saved = Saved::kNo, .choices = Beside<[] { return One(Val(1)); }>, .available = Always()},
    {.name = "NonSeparationFeed", .behaviour = "NonSeparationFeedC", .saved = Saved::kYes,
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .available = WhileEquals("ManualFeedEx", kManualFeeding),
     .disabled = Disabled(0)},
    {.name = "BackgroundColor", .behaviour = "BackgroundColorC", .saved = Saved::kYes,
     .choices = Beside<[] { return List({0}, Val(0)); }>,
     .available = WhileSwitch(&BackgroundSupported),
     .disabled = DisabledMember(&DriverMembersC::m_BackgroundDisabled),
     .texts = Beside<[] { return Texts({{0, "White"}, {1, "Black"}}); }>},
    {.name = "DetectPageType", .number = TAG_DETECT_PAGE_TYPE, .behaviour = "DetectPageTypeC",
     .saved = Saved::kWhile, .savedWhile = &PageTypeSupported, .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .disabled = Disabled(0), .setter = Setter::kNotice, .restore = Restore::kNotice, .panel = Panel::kP},
    {.name = "TwainDetectPageType", .number = TAG_TWAIN_DETECT_PAGE_TYPE, .behaviour = "TwainDetectPageTypeC",
     .saved = Saved::kNo, .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .disabled = Disabled(0),
     .view = ViewOf("DetectPageType", kViewAvailable | kViewGetLong | kViewSetLong),
     .twainCap = twaincap::kTwainDetectPageType},
    {.name = "DetectPageTypeAmount", .number = TAG_DETECT_PAGE_TYPE_AMOUNT, .behaviour = "DetectPageTypeAmountC",
     .saved = Saved::kWhile, .savedWhile = &PageTypeAmountSupported,
     .choices = Beside<[] { return BuiltBy(&AmountRange); }>,
     .available = WhileNonZero("DetectPageType"),
     .disabled = DisabledMember(&DriverMembersC::m_PageTypeAmountDisabled), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kDetectPageTypeAmount},
    {.name = "DispDetectPageTypeAmount", .behaviour = "DispDetectPageTypeAmountC",
     .available = Through("DetectPageTypeAmount")},
    {.name = "DetectPageTypeThreshold", .number = TAG_DETECT_PAGE_TYPE_THRESHOLD,
     .behaviour = "DetectPageTypeThresholdC", .saved = Saved::kWhile, .savedWhile = &PageTypeThresholdSupported,
     .choices = Beside<[] { return BuiltBy(&ThresholdRange); }>, .available = WhileNonZero("DetectPageType"),
     .disabled = DisabledMember(&DriverMembersC::m_PageTypeThresholdDisabled), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kDetectPageTypeThreshold},
    {.name = "DispDetectPageTypeThreshold", .behaviour = "DispDetectPageTypeThresholdC",
     .available = Through("DetectPageTypeThreshold")},
};

}  // namespace

// Returns a view of the static table, valid for as long as the program runs. Its length comes from
// the array, so rows can be added without changing this line.
std::span<const TagRowC> SideCounterTagRows() { return kRows; }
