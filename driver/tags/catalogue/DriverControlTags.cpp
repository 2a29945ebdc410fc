// Declaration orders 282-294: the JPEG quality as the application, the TWAIN bridge and the
// high-quality transfer see it, the settings only the TWAIN bridge uses, and the tags through
// which an application controls the driver itself.
#include "driver/tags/TagCatalogueC.h"
#include "driver/tags/TagNumbers.h"
#include "driver/tags/TwainCaps.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"

using namespace tagrow;

namespace {

// Availability test for TwainBatchsepDlg: any non-zero member counts as support, and at 0 the row
// falls back on its disabled value of 0.
bool BatchSepDialogSupported(const DriverMembersC& m) { return m.m_BatchSepDialogSupported != 0; }
// This decides whether TwainMultistream is available at all; the value it then offers comes from
// MultiWindowFlag.
bool MultistreamSupported(const DriverMembersC& m) { return m.m_MultistreamSupported != 0; }
bool DocumentTagSupported(const DriverMembersC& m) { return m.m_DocumentTagSupported != 0; }
// Gives TwainMultistream its one choice. The value is worked out from the driver's present state,
// 1 with several windows and 0 otherwise, so it follows the window set-up instead of being picked
// from a list.
int32_t MultiWindowFlag(const CatalogueTagI& t) { return t.Driver().IsMultiWindow() ? 1 : 0; }

// The rows stand in declaration order, from JpegCompressionFactor at 282 to ScannerConnected at
// 294. Nearly all are marked as not saved; TransferHighJpegQuality and E_DocumentTag leave that
// field at its default. TwainJpegQuality reads through JpegCompressionFactor, but its view has no
// kViewSetLong, and its own range reaches down to -3 where the other starts at 0. The three JPEG
// rows share one default member and so start out equal. ExtendedTag and DisableTags take any
// number, since one receives part of an address and the other a set of bits.
const TagRowC kRows[] = {
    {.name = "JpegCompressionFactor", .number = TAG_JPEG_COMPRESSION_FACTOR, .behaviour = "JpegCompressionFactorC",
     .saved = Saved::kNo,
     .choices = Beside<[] { return Range(Val(0), Val(100), Val(1), Mb(&DriverMembersC::m_JpegQualityDefault)); }>,
     .available = Always()},
    {.name = "TwainJpegQuality", .number = TAG_TWAIN_JPEG_QUALITY, .behaviour = "TwainJpegQualityC",
     .saved = Saved::kNo,
     .choices = Beside<[] { return Range(Val(-3), Val(100), Val(1), Mb(&DriverMembersC::m_JpegQualityDefault)); }>,
     .available = Always(), .view = ViewOf("JpegCompressionFactor", kViewGetLong),
     .twainCap = twaincap::kTwainJpegQuality},
    {.name = "TransferHighJpegQuality", .number = TAG_TRANSFER_HIGH_JPEG_QUALITY,
     .behaviour = "TransferHighJpegQualityC",
     .choices = Beside<[] { return Range(Val(0), Val(100), Val(1), Mb(&DriverMembersC::m_JpegQualityDefault)); }>,
     .available = Always(),
     .twainCap = twaincap::kTransferHighJpegQuality},
    {.name = "TwainBatchsepDlg", .number = TAG_TWAIN_BATCHSEP_DLG, .behaviour = "TwainBatchsepDlgC",
     .saved = Saved::kNo, .choices = Beside<[] { return Any(); }>, .available = WhileSwitch(&BatchSepDialogSupported),
     .disabled = Disabled(0), .twainCap = twaincap::kTwainBatchsepDlg},
    {.name = "TwainBrightness", .number = TAG_TWAIN_BRIGHTNESS, .kind = Kind::kRational,
     .behaviour = "TwainBrightnessC", .saved = Saved::kNo, .choices = Beside<[] { return Range(0, 255, 128); }>,
     .disabled = DisabledRat(128, 1), .twainCap = twaincap::kTwainBrightness},
    {.name = "TwainMultistream", .number = TAG_TWAIN_MULTISTREAM, .behaviour = "TwainMultistreamC",
     .saved = Saved::kNo, .choices = Beside<[] { return OneComputed(&MultiWindowFlag); }>,
     .available = WhileSwitch(&MultistreamSupported),
     .disabled = Disabled(0)},
    {.name = "TwainYieldProc", .number = TAG_TWAIN_YIELD_PROC, .behaviour = "TwainYieldProcC", .saved = Saved::kNo,
     .choices = Beside<[] { return Any(); }>, .available = Always(), .twainCap = twaincap::kTwainYieldProc},
    {.name = "WindowIndexedTags", .number = TAG_WINDOW_INDEXED_TAGS, .behaviour = "WindowIndexedTagsC",
     .saved = Saved::kNo},
    {.name = "DisableTags", .number = TAG_DISABLE_TAGS, .behaviour = "DisableTagsC", .saved = Saved::kNo,
     .choices = Beside<[] { return Any(); }>, .available = Always(), .twainCap = twaincap::kDisableTags},
    {.name = "CustomDialog", .number = TAG_CUSTOM_DIALOG, .behaviour = "CustomDialogC", .saved = Saved::kNo,
     .choices = Beside<[] { return Any(); }>, .available = Always()},
    {.name = "E_DocumentTag", .behaviour = "E_DocumentTagC", .choices = Beside<[] { return List({0, 1}, Val(0)); }>,
     .available = WhileSwitch(&DocumentTagSupported), .disabled = Disabled(0)},
    {.name = "ExtendedTag", .number = TAG_EXTENDED_TAG, .behaviour = "ExtendedTagC", .saved = Saved::kNo,
     .choices = Beside<[] { return Any(); }>, .available = Always()},
    {.name = "ScannerConnected", .number = TAG_SCANNER_CONNECTED, .behaviour = "ScannerConnectedC",
     .saved = Saved::kNo, .choices = Beside<[] { return List({0, 1}, Val(0)); }>, .available = Always()},
};

}  // namespace

// Hands out a view of the static table, which must not be a local array, since the span would then
// outlive its rows.
std::span<const TagRowC> DriverControlTagRows() { return kRows; }
