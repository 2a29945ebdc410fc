// Declaration orders 71-95: where the paper comes from, simplex or duplex, scan-ahead, manual and
// panel feeding, the separation button, blank-page skip, reverse scanning, the read-page and
// scan-side selectors, the automatic start delay, batch partition and the TWAIN scan mode.
#include "driver/tags/TagCatalogueC.h"
#include "driver/tags/TagNumbers.h"
#include "driver/tags/TwainCaps.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"

using namespace tagrow;

namespace {

// Capability 11100 bit 13: the device has the separation button.
constexpr int32_t kCapsDriverWord = 11100;
// Bit 13 is 0x2000. The word carries other flags as well, so it has to be masked and not compared
// as a whole.
constexpr int32_t kCapsSeparationButton = 1 << 13;
// ScanType 4: feeder duplex.
constexpr int32_t kScanTypeFeederDuplex = 4;

// Used by both BlankSkipCompatible and BlankSkipSlice, so the compatible switch and the ratio come
// and go together.
bool BlankSkipSupported(const DriverMembersC& m) { return m.m_BlankSkipSupported != 0; }
// This is one of two conditions on ReverseScanType; the row also asks that TagSpreadSize be 0.
bool ReverseScanSupported(const DriverMembersC& m) { return m.m_ReverseScanSupported != 0; }

bool HasSeparationButton(const CatalogueTagI& t) {
  return (t.Driver().GetCapsLong(kCapsDriverWord, 0) & kCapsSeparationButton) != 0;
}

// Support alone is not enough: the delay is offered while the driver is feeding automatically, so
// the answer can change during a session as the feeding setting changes.
bool ScanWaitOffered(const CatalogueTagI& t) {
  return t.Members().m_ScanWaitSupported != 0 && t.Driver().IsAutomaticFeeding();
}

// BlankSkipSliceEx needs three things at once: a scan type other than feeder duplex, blank skip
// switched on, and an available ScanSide tag. The answer follows other tags' current values, so it
// must be asked again after one of them changes.
bool SliceExOffered(const CatalogueTagI& t) {
  if (t.LongOf("ScanType") == kScanTypeFeederDuplex) return false;
  if (t.LongOf("TagBlankSkip") == 0) return false;
  SDKTagBaseC* const side = t.Find("ScanSide");
  // A missing ScanSide counts as unavailable, and the null test has to come first.
  return side && side->IsAvailable();
}

// Two flags give four cases: both methods offer 0 and 1, the first alone offers 0, the second
// alone offers 1, and neither leaves the single choice 0.
SDKChoicePtrC BlankSkipModes(const CatalogueTagI& t) {
  static constexpr SDKLongC kBoth[] = {0, 1};
  const DriverMembersC& m = t.Members();
  if (m.m_BlankSkipFirstMethod && m.m_BlankSkipSecondMethod) {
    return SDKChoicePtrC::Make<SDKChoiceListLongC>(2, kBoth, 0, t.ChoiceManager());
  }
  // With one method there is nothing to choose, but the value still has to name the right one, so
  // a device with just the second method reports 1 and not the usual 0.
  return SDKChoicePtrC::Make<SDKChoiceOneLongC>(m.m_BlankSkipSecondMethod ? 1 : 0);
}

// The same threshold as BlankSkipSlice on the first method's scale, as whole numbers for tags that
// hold longs. A ratio of 25/1000 becomes 25; a finer fraction is cut, so 1/3 becomes 333.
SDKChoicePtrC ThresholdThousandths(const CatalogueTagI& t) {
  const DriverMembersC& m = t.Members();
  return RangeSet(t, Thousandths(m.m_BlankSkipThresholdMin), Thousandths(m.m_BlankSkipThresholdMax), 1,
                  Thousandths(m.m_BlankSkipThresholdDefault));
}

// A threshold of the new scale as a ratio: n <= 50 is n per mille, above it three per mille a step.
SDKRatC NewScaleRatio(int32_t n) { return SDKRatC(n <= 50 ? n : 3 * n - 100, 1000); }

// The threshold ratio in steps of one per mille, over the range of the method in use.
SDKChoicePtrC SliceRatios(const CatalogueTagI& t) {
  const DriverMembersC& m = t.Members();
  // The second method takes precedence: a device that has both gets the second one's limits here.
  if (m.m_BlankSkipSecondMethod) {
    // The limits are kept on the new scale and must be converted before they can serve as ratios.
    // Both branches of the conversion meet at 50: 50 gives 50/1000, 51 gives 53/1000 and 100 gives
    // 200/1000. It rises throughout, so a minimum below the maximum stays below it.
    return SDKChoicePtrC::Make<SDKChoiceRangeC>(NewScaleRatio(m.m_BlankSkipSecondMin),
                                                NewScaleRatio(m.m_BlankSkipSecondMax), SDKRatC(1, 1000),
                                                NewScaleRatio(m.m_BlankSkipSecondDefault), 1, t.ChoiceManager());
  }
  // The first method's members are rationals already and go in unconverted.
  return SDKChoicePtrC::Make<SDKChoiceRangeC>(m.m_BlankSkipThresholdMin, m.m_BlankSkipThresholdMax, SDKRatC(1, 1000),
                                              m.m_BlankSkipThresholdDefault, 1, t.ChoiceManager());
}

// The value BlankSkipSliceEx shows while it is disabled. It follows the present ratio, so 40/1000
// shows as 40, and it is 0 if the BlankSkipSlice tag does not exist.
int32_t SliceInThousandths(const CatalogueTagI& t) {
  SDKTagBaseC* const slice = t.Find("BlankSkipSlice");
  return slice ? Thousandths(slice->GetRat(0)) : 0;
}

// The disabled value of BlankSkipSliceCompatible. Unlike SliceInThousandths it ignores the current
// setting and gives the device's default.
int32_t DefaultThresholdThousandths(const CatalogueTagI& t) {
  return Thousandths(t.Members().m_BlankSkipThresholdDefault);
}

// Everything ManualFeedDlg takes from ManualFeedEx. Availability is not in the mask, and the row
// states its own with Always(), so the dialog's tag stays available when ManualFeedEx is not.
constexpr uint16_t kViewAll = kViewChoices | kViewGetLong | kViewSetLong | kViewText | kViewDisabled;

// The rows stand in declaration order, from DocumentPlace at 71 to TwainScanModeEx at 95. Several
// tags show one setting in different forms: BlankSkipCompatible reads and sets through
// TagBlankSkip, and AutoNewFile does the same with TagBatchPartition. Both are marked as not
// saved, so the setting is not kept twice. BlankSkipSliceNew holds the second method's threshold
// on its own scale, from the same minimum, maximum and default members that SliceRatios converts,
// so these must be changed together. TagBlankSkip and ReverseScanType use the read-page notice
// both when set and when restored, where TagBlankSkipMode uses the plain one.
const TagRowC kRows[] = {
    {.name = "DocumentPlace", .behaviour = "DocumentPlaceC", .saved = Saved::kYes,
     .choices = Beside<[] { return List({0, 1, 2}, Val(0)); }>, .available = Always(),
     .texts = Beside<[] { return Texts({{0, "Auto"}, {1, "Flatbed"}, {2, "Feeder"}}); }>, .panel = Panel::kP},
    {.name = "TwainScanTypeAuto", .number = TAG_TWAIN_SCAN_TYPE_AUTO, .behaviour = "TwainScanTypeAutoC",
     .saved = Saved::kNo, .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .twainCap = twaincap::kTwainScanTypeAuto},
    {.name = "TwainDocumentPlace", .number = TAG_TWAIN_DOCUMENT_PLACE, .behaviour = "TwainDocumentPlaceC",
     .saved = Saved::kNo, .choices = Beside<[] { return List({0, 1, 2}, Val(0)); }>,
     .twainCap = twaincap::kTwainDocumentPlace},
    {.name = "ScanningSide", .behaviour = "ScanningSideC", .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .disabled = Disabled(0), .texts = Beside<[] { return Texts({{0, "Simplex"}, {1, "Duplex"}}); }>,
     .panel = Panel::kP},
    {.name = "ScanAheadEx", .behaviour = "ScanAheadExC"},
    {.name = "ManualFeedEx", .number = TAG_MANUAL_FEED_EX, .behaviour = "ManualFeedExC", .saved = Saved::kNo,
     .texts = Beside<[] { return Texts({{0, "Standard Feeding"}, {1, "Manual Feeding"}, {2, "Panel-Feeding"}, {3, "Automatic Feeding"}}); }>,
     .twainCap = twaincap::kManualFeedEx},
    {.name = "ManualFeedDlg", .behaviour = "ManualFeedDlgC", .available = Always(),
     .view = ViewOf("ManualFeedEx", kViewAll)},
    {.name = "FeedOption", .behaviour = "FeedOptionC", .saved = Saved::kYes,
     .choices = Beside<[] { return List({0}, Val(0)); }>,
     .restore = Restore::kNotice},
    {.name = "NotSeparateButton", .behaviour = "NotSeparateButtonC", .saved = Saved::kYes,
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .available = When(&HasSeparationButton),
     .disabled = Disabled(0)},
    {.name = "TagBlankSkip", .number = TAG_BLANK_SKIP, .behaviour = "TagBlankSkipC",
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .disabled = Disabled(0), .setter = Setter::kNoticeReadPage,
     .restore = Restore::kNoticeReadPage, .panel = Panel::kP2, .twainCap = twaincap::kTagBlankSkip},
    {.name = "TagBlankSkipMode", .number = TAG_BLANK_SKIP_MODE, .behaviour = "TagBlankSkipModeC",
     .choices = Beside<[] { return BuiltBy(&BlankSkipModes); }>, .disabled = Disabled(0), .setter = Setter::kNotice,
     .restore = Restore::kNotice, .panel = Panel::kP2, .twainCap = twaincap::kTagBlankSkipMode},
    {.name = "BlankSkipCompatible", .number = TAG_BLANK_SKIP_COMPATIBLE, .behaviour = "BlankSkipCompatibleC",
     .saved = Saved::kNo, .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .available = WhileSwitch(&BlankSkipSupported),
     .disabled = Disabled(0), .view = ViewOf("TagBlankSkip", kViewGetLong | kViewSetLong)},
    {.name = "BlankSkipSlice", .number = TAG_BLANK_SKIP_SLICE, .kind = Kind::kRational,
     .behaviour = "BlankSkipSliceC", .choices = Beside<[] { return BuiltBy(&SliceRatios); }>,
     .available = WhileSwitch(&BlankSkipSupported),
     .disabled = DisabledRat(0, 1),
     .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kBlankSkipSlice},
    {.name = "BlankSkipSliceEx", .behaviour = "BlankSkipSliceExC",
     .choices = Beside<[] { return BuiltBy(&ThresholdThousandths); }>,
     .available = When(&SliceExOffered), .disabled = DisabledBy(&SliceInThousandths)},
    {.name = "BlankSkipSliceCompatible", .number = TAG_BLANK_SKIP_SLICE_COMPATIBLE,
     .behaviour = "BlankSkipSliceCompatibleC", .saved = Saved::kNo,
     .choices = Beside<[] { return BuiltBy(&ThresholdThousandths); }>,
     .available = WhileNonZero("TagBlankSkip"), .disabled = DisabledBy(&DefaultThresholdThousandths),
     .twainCap = twaincap::kBlankSkipSliceCompatible},
    {.name = "BlankSkipSliceNew", .number = TAG_BLANK_SKIP_SLICE_NEW, .behaviour = "BlankSkipSliceNewC",
     .choices = Beside<[] { return Range(Mb(&DriverMembersC::m_BlankSkipSecondMin), Mb(&DriverMembersC::m_BlankSkipSecondMax),
                      Mb(&DriverMembersC::m_BlankSkipSecondStep), Mb(&DriverMembersC::m_BlankSkipSecondDefault)); }>,
     .disabled = Disabled(0), .restore = Restore::kNotice, .panel = Panel::kP,
     .twainCap = twaincap::kBlankSkipSliceNew},
    {.name = "ReverseScanType", .number = TAG_REVERSE_SCAN_TYPE, .behaviour = "ReverseScanTypeC",
     .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .available = WhileEquals("TagSpreadSize", 0, &ReverseScanSupported),
     .disabled = Disabled(0), .setter = Setter::kNoticeReadPage, .restore = Restore::kNoticeReadPage,
     .panel = Panel::kP2, .twainCap = twaincap::kReverseScanType},
    {.name = "TagReadPage", .behaviour = "TagReadPageC"},
    {.name = "ScanSide", .behaviour = "ScanSideC"},
    {.name = "TagScanWait", .number = TAG_SCAN_WAIT, .behaviour = "TagScanWaitC",
     .choices = Beside<[] { return Range(Mb(&DriverMembersC::m_ScanWaitMin), Mb(&DriverMembersC::m_ScanWaitMax), Val(1),
                      Mb(&DriverMembersC::m_ScanWaitDefault)); }>,
     .available = When(&ScanWaitOffered), .disabled = Disabled(0), .texts = Beside<[] { return TextFormat("%d sec"); }>,
     .setter = Setter::kNotice, .restore = Restore::kNotice, .panel = Panel::kP, .twainCap = twaincap::kTagScanWait},
    {.name = "TagScanWaitDlg", .behaviour = "TagScanWaitDlgC", .disabled = Disabled(0),
     .view = ViewOf("TagScanWait", kViewChoices | kViewGetLong | kViewSetLong | kViewText)},
    {.name = "TagBatchPartition", .number = TAG_BATCH_PARTITION, .behaviour = "TagBatchPartitionC",
     .choices = Beside<[] { return List({0, 1, 2}, Val(0)); }>, .disabled = Disabled(0),
     .texts = Beside<[] { return Texts({{0, "None"}, {1, "Auto"}, {2, "Panel"}}); }>, .restore = Restore::kNotice,
     .twainCap = twaincap::kTagBatchPartition},
    {.name = "AutoNewFile", .number = TAG_AUTO_NEW_FILE, .behaviour = "AutoNewFileC", .saved = Saved::kNo,
     .view = ViewOf("TagBatchPartition",
                    kViewAvailable | kViewDisabled | kViewChoices | kViewGetLong | kViewSetLong)},
    {.name = "TagBatchPartitionEx", .behaviour = "TagBatchPartitionExC", .available = Through("TagBatchPartition"),
     .disabled = Disabled(0)},
    {.name = "TwainScanModeEx", .behaviour = "TwainScanModeExC",
     .choices = Beside<[] { return List({0, 1, 2}, Val(0)); }>,
     .disabled = Disabled(0),
     .texts = Beside<[] { return Texts({{0, "Standard"}, {1, "Scan Ahead"}, {2, "Scan Single Page"}}); }>,
     .restore = Restore::kNoticeReadPage},
};

}  // namespace

// A row added to the table is picked up here without further change, because the span takes its
// length from the array.
std::span<const TagRowC> FeedingTagRows() { return kRows; }
