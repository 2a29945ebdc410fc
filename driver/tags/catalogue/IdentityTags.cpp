// Declaration orders 1-14: the standard tags of the device's identity and configuration and of the
// batch (feeder, scan type, page limits, time-outs, scan-ahead). The first five are names the
// framework prepares when the driver opens, before the device is known.
#include "driver/core/OxaDriverC.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/TagCatalogueC.h"
#include "driver/tags/TwainCaps.h"
#include "framework/stdtags/StdAreaTags.h"
#include "framework/stdtags/StdDeviceTags.h"

using namespace tagrow;

namespace {

// Describes the identity, configuration and batch tags as constant data, one row per tag, and
// hands the table out as a read-only span. No logic runs here: each row names a standard framework
// class through `kit` and a behaviour by string, and states only the fields that differ from the
// defaults of `TagRowC`. Row position carries meaning, because the table covers declaration orders
// 1 to 14 in sequence: `ScanAhead` at index 11 is order 12. Inserting or moving a row therefore
// shifts each order after it. Designated initialisers must also keep the field order in which
// `TagRowC` declares them.
const TagRowC kRows[] = {
    {.name = "Configurations", .number = ISIS_TAG_CONFIGURATIONS, .kind = Kind::kText,
     .kit = &MakeKitTag<SDKStdConfigurationsC>, .behaviour = "ConfigurationsC"},
    {.name = "Config_1", .number = ISIS_TAG_CONFIG_1, .kind = Kind::kText, .kit = &MakeKitTag<SDKStdConfig1C>,
     .behaviour = "Config_1C"},
    {.name = "ScannerID", .number = ISIS_TAG_SCANNER_ID, .kind = Kind::kText, .kit = &MakeKitTag<SDKStdScannerIdC>,
     .behaviour = "ScannerIDC"},
    {.name = "Rescan", .kit = &MakeKitTag<SDKStdRescanC>, .behaviour = "RescanC"},
    {.name = "DefaultPageSize", .number = ISIS_TAG_DEFAULT_PAGE_SIZE, .kind = Kind::kText,
     .kit = &MakeKitTag<SDKStdDefaultPageSizeC>, .behaviour = "DefaultPageSizeC"},
    {.name = "Feeder", .number = ISIS_TAG_FEEDER, .kit = &MakeKitTag<SDKStdFeederC>, .behaviour = "FeederC"},
    {.name = "ScanType", .number = ISIS_TAG_SCAN_TYPE, .kit = &MakeKitTag<SDKStdScanTypeC>, .behaviour = "ScanTypeC"},
    {.name = "TwainScanMode", .number = ISIS_TAG_TWAIN_SCAN_MODE, .kit = &MakeKitTag<SDKStdTwainScanModeC>,
     .behaviour = "TwainScanModeC", .saved = Saved::kYes, .restore = Restore::kNotice, .panel = Panel::kP},
    {.name = "ManualTimeout", .number = ISIS_TAG_MANUAL_TIMEOUT, .numbering = Numbering::kByDevice,
     .kit = &MakeKitTag<SDKStdManualTimeoutC>, .behaviour = "ManualTimeoutC",
     .choices = Beside<[] { return List({0, -1}, Val(-1)); }>},
    {.name = "NopageTimeout", .number = ISIS_TAG_NOPAGE_TIMEOUT, .kit = &MakeKitTag<SDKStdNopageTimeoutC>,
     .behaviour = "NopageTimeoutC", .twainCap = twaincap::kNopageTimeout},
    {.name = "MaxPages", .number = ISIS_TAG_MAX_PAGES, .kit = &MakeKitTag<SDKStdMaxPagesC>, .behaviour = "MaxPagesC"},
    {.name = "ScanAhead", .number = ISIS_TAG_SCAN_AHEAD, .kit = &MakeKitTag<SDKStdScanAheadC>,
     .behaviour = "ScanAheadC", .saved = Saved::kYes, .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .restore = Restore::kNotice,
     .panel = Panel::kP},
    {.name = "ScanAheadMaxPages", .number = ISIS_TAG_SCAN_AHEAD_MAX_PAGES,
     .kit = &MakeKitTag<SDKStdScanAheadMaxPagesC>, .behaviour = "ScanAheadMaxPagesC"},
    {.name = "ScanAheadPages", .number = ISIS_TAG_SCAN_AHEAD_PAGES, .kit = &MakeKitTag<SDKStdScanAheadPagesC>,
     .behaviour = "ScanAheadPagesC"},
};

}  // namespace

// Returns a view, not a copy. That is sound because `kRows` has static storage and outlives the
// callers' spans. The span takes its length from the array, so an added row is picked up without a
// count to maintain. The array sits in an unnamed namespace, which lets the other catalogue files
// use the same name `kRows` without a clash.
std::span<const TagRowC> IdentityTagRows() { return kRows; }
