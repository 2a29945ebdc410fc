// The tag catalogue against an expectation table typed separately from the catalogue's rows:
// every tag's name, number, value kind, window dimension, broadcast rule, choice set with its
// default, and whether this model saves it, in declaration order; and the catalogue's counts.
#include <gtest/gtest.h>

#include <strings.h>

#include <cctype>
#include <cstring>
#include <numeric>
#include <memory>
#include <set>
#include <string>

#include "driver/core/BrskDriverC.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/TagCatalogueC.h"
#include "driver/tags/TagRow.h"
#include "host/isis/OxaTagNames.h"
#include "host/isis/runtime/Dv1.h"
#include "tests/support/TestSysroot.h"

namespace {

using namespace tagrow;

// kind: L long, R rational, T text. dims: n none, w per window, m per window while multi-window,
// b and c per window by the brightness and contrast switches. choices: "kit" the kit class's set,
// "L:a,b/d" a list with its default, "G:min..max/step/d"
// a range (xN: N values by default), "Y" any value (Y:n/d for rationals), "1:v" one value, "X:Tag"
// another tag's set; "device" the set a started driver offers, checked against the catalogue by the
// table further down; "-" a set the row builds by code of its own, not claimed here.
struct Expected {
  // Compared with EXPECT_STREQ, so spelling and letter case must match the catalogue exactly. The
  // name also labels each failure through SCOPED_TRACE, and the device-set test uses it to find
  // out which rows marked "device" have no entry in its own table.
  const char* name;
  // The row's own number, with 0 standing for a tag that has none in its row. Many rows share 0,
  // so it can't serve as a key; the uniqueness test below skips it for the same reason.
  uint16_t number;
  // Checked twice: KindLetter turns the row's kind into this letter, and the driver test turns
  // this letter into the SDK type that the built tag must report. A wrong letter here therefore
  // fails in two tests.
  char kind;
  // Compared with DimsLetter of the row. The letter also tells how to query the tag in the
  // device-set table: the tags marked 'b' or 'w' there are asked under windows other than 0, the
  // 'n' ones under window 0.
  char dims;
  // Checked against the catalogue row alone; the test that builds a driver does not look at it.
  bool broadcast;
  // Checked against IsSaved() of the tag a driver has built, not against the row, because the row
  // test leaves it out. A change to this column is therefore noticed only by the test that
  // constructs BrskDriverC.
  bool saved;
  // Compared as plain text with what Render produces, so separators and the order of list values
  // count: "L:0,1/0" and "L:1,0/0" are different expectations. The words "device" and "-" are
  // never compared with Render; "device" instead obliges the device-set table further down to hold
  // an entry for the tag.
  const char* choices;
};

// clang-format off
const Expected kExpected[] = {
    {.name = "Configurations", .number = 1536, .kind = 'T', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "Config_1", .number = 1537, .kind = 'T', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "ScannerID", .number = 1290, .kind = 'T', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "Rescan", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "DefaultPageSize", .number = 1538, .kind = 'T', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "Feeder", .number = 1283, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "ScanType", .number = 1300, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "TwainScanMode", .number = 5363, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "ManualTimeout", .number = 1702, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,-1/-1"},
    {.name = "NopageTimeout", .number = 5361, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "kit"},
    {.name = "MaxPages", .number = 1284, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "ScanAhead", .number = 1293, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "ScanAheadMaxPages", .number = 1404, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "ScanAheadPages", .number = 1301, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "Window", .number = 1690, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "SubWindow", .number = 1709, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0/0"},
    {.name = "SubWindowCount", .number = 1711, .kind = 'L', .dims = 'w', .broadcast = false, .saved = true, .choices = "kit"},
    {.name = "WindowCountFront", .number = 1708, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "WindowCountBack", .number = 1707, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "PageSize", .number = 1294, .kind = 'T', .dims = 'n', .broadcast = true, .saved = true, .choices = "kit"},
    {.name = "XResolution", .number = 282, .kind = 'R', .dims = 'm', .broadcast = true, .saved = true, .choices = "kit"},
    {.name = "YResolution", .number = 283, .kind = 'R', .dims = 'm', .broadcast = true, .saved = true, .choices = "kit"},
    {.name = "ScanOrientation", .number = 275, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "DataOrientation", .number = 276, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "PageOrientation", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "FeedOrientation", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "TotalOrientation", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "SnapCoords", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/1"},
    {.name = "XPositionInch", .number = 0, .kind = 'R', .dims = 'n', .broadcast = false, .saved = true, .choices = "kit"},
    {.name = "YPositionInch", .number = 0, .kind = 'R', .dims = 'n', .broadcast = false, .saved = true, .choices = "kit"},
    {.name = "ImageWidthInch", .number = 0, .kind = 'R', .dims = 'n', .broadcast = false, .saved = true, .choices = "kit"},
    {.name = "ImageLengthInch", .number = 0, .kind = 'R', .dims = 'n', .broadcast = false, .saved = true, .choices = "kit"},
    {.name = "XPosition", .number = 286, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "YPosition", .number = 287, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "ImageWidth", .number = 256, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "ImageLength", .number = 257, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "Mode", .number = 0, .kind = 'L', .dims = 'm', .broadcast = true, .saved = false, .choices = "kit"},
    {.name = "SamplesPerPixel", .number = 277, .kind = 'L', .dims = 'm', .broadcast = true, .saved = true, .choices = "kit"},
    {.name = "BitsPerSample", .number = 258, .kind = 'L', .dims = 'm', .broadcast = true, .saved = true, .choices = "kit"},
    {.name = "PhotoMetric", .number = 262, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "kit"},
    {.name = "ScanBitsPerPixel", .number = 5412, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "kit"},
    {.name = "ModeLimit", .number = 5371, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "Compression", .number = 259, .kind = 'L', .dims = 'm', .broadcast = true, .saved = false, .choices = "kit"},
    {.name = "Group3Options", .number = 292, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "KFactor", .number = 1292, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "PlanarConfiguration", .number = 284, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "FillOrder", .number = 266, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "Dither", .number = 1280, .kind = 'T', .dims = 'm', .broadcast = true, .saved = true, .choices = "kit"},
    {.name = "ColorReductMethod", .number = 4159, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "kit"},
    {.name = "ColorMap", .number = 320, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "kit"},
    {.name = "BrightnessAuto", .number = 0, .kind = 'L', .dims = 'b', .broadcast = true, .saved = true, .choices = "device"},
    {.name = "BrightnessManual", .number = 0, .kind = 'L', .dims = 'b', .broadcast = true, .saved = true, .choices = "kit"},
    {.name = "Brightness", .number = 1282, .kind = 'L', .dims = 'b', .broadcast = true, .saved = false, .choices = "kit"},
    {.name = "ContrastAuto", .number = 0, .kind = 'L', .dims = 'c', .broadcast = true, .saved = true, .choices = "kit"},
    {.name = "ContrastManual", .number = 0, .kind = 'L', .dims = 'c', .broadcast = true, .saved = true, .choices = "kit"},
    {.name = "Contrast", .number = 1281, .kind = 'L', .dims = 'c', .broadcast = true, .saved = false, .choices = "kit"},
    {.name = "PreviewResolution", .number = 5373, .kind = 'R', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "PreviewMode", .number = 5411, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "kit"},
    {.name = "PreviewSpeed", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/1"},
    {.name = "PreviewCallback", .number = 1681, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "MoreSettings", .number = 1298, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "ExtendedDialog", .number = 1680, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "YieldProc", .number = 1299, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "UseOldAffects", .number = 5374, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/1"},
    {.name = "Bufsize", .number = 1287, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:8192/8192"},
    {.name = "MaxTime", .number = 1285, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "1:1500"},
    {.name = "Bell", .number = 1288, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0/0"},
    {.name = "DisableTimer", .number = 5632, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "kit"},
    {.name = "JobSepDetected", .number = 1448, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0/0"},
    {.name = "DetectJobSep", .number = 1447, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "DocumentPlace", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "TwainScanTypeAuto", .number = 2175, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "TwainDocumentPlace", .number = 2177, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "ScanningSide", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "ScanAheadEx", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "ManualFeedEx", .number = 2140, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "ManualFeedDlg", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:ManualFeedEx"},
    {.name = "FeedOption", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "NotSeparateButton", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "TagBlankSkip", .number = 5440, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "TagBlankSkipMode", .number = 1916, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "BlankSkipCompatible", .number = 1793, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "BlankSkipSlice", .number = 5441, .kind = 'R', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "BlankSkipSliceEx", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "BlankSkipSliceCompatible", .number = 1794, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "BlankSkipSliceNew", .number = 1917, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "G:0..100/1/10"},
    {.name = "ReverseScanType", .number = 1797, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "TagReadPage", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "ScanSide", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "TagScanWait", .number = 1792, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "G:0..60/1/0"},
    {.name = "TagScanWaitDlg", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:TagScanWait"},
    {.name = "TagBatchPartition", .number = 1803, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "AutoNewFile", .number = 5336, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:TagBatchPartition"},
    {.name = "TagBatchPartitionEx", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "TwainScanModeEx", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "FrontBack", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "TagScannedPageCount", .number = 1829, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "G:0..2147483647/1/0"},
    {.name = "TagFeedCount", .number = 1830, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "G:0..2147483647/1/0"},
    {.name = "FeederAlignment", .number = 2143, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "DuplexOrientation", .number = 1843, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:1,2/1"},
    {.name = "OxaScanOrientation", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:1,2,3,4/1"},
    {.name = "DetectDoubleFeedThickness", .number = 5318, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "DetectDoubleFeedUltrasonic", .number = 1844, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "DetectStaple", .number = 1845, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "DetectDoubleFeedLength", .number = 5319, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "DetectDoubleFeedPosition", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1,2,3,4,5,6,7/7"},
    {.name = "DetectDoubleFeedIndifferentStartPositionY_Left", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "-"},
    {.name = "DetectDoubleFeedIndifferentEndPositionY_Left", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "-"},
    {.name = "DetectDoubleFeedIndifferentStartPositionY_Center", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "-"},
    {.name = "DetectDoubleFeedIndifferentEndPositionY_Center", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "-"},
    {.name = "DetectDoubleFeedIndifferentStartPositionY_Right", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "-"},
    {.name = "DetectDoubleFeedIndifferentEndPositionY_Right", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "-"},
    {.name = "VerifyCount", .number = 5337, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "DocumentDetected", .number = 1837, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "AutoDeskew", .number = 1110, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "DeskewEx", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "ScanMixture", .number = 1885, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/1"},
    {.name = "FeederMaxWidth", .number = 1887, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "FeederMaxLength", .number = 5045, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "FeederJamless", .number = 1881, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1,2/0"},
    {.name = "TransferMode", .number = 1882, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "FeederPauseType", .number = 5284, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "1:1"},
    {.name = "NonSeparationFeed", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "BackgroundColor", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0/0"},
    {.name = "DetectPageType", .number = 5792, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "TwainDetectPageType", .number = 1924, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "DetectPageTypeAmount", .number = 1922, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "DispDetectPageTypeAmount", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "DetectPageTypeThreshold", .number = 1921, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "DispDetectPageTypeThreshold", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "GammaColor", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "GammaGrayFront", .number = 1387, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "G:0..255/1/0x256"},
    {.name = "GammaGrayBack", .number = 1801, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "G:0..255/1/0x256"},
    {.name = "GammaGrayLength", .number = 1371, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:256/256"},
    {.name = "GammaRedFront", .number = 1384, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "G:0..255/1/0x256"},
    {.name = "GammaGreenFront", .number = 1385, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "G:0..255/1/0x256"},
    {.name = "GammaBlueFront", .number = 1386, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "G:0..255/1/0x256"},
    {.name = "GammaRedBack", .number = 1798, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "G:0..255/1/0x256"},
    {.name = "GammaGreenBack", .number = 1799, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "G:0..255/1/0x256"},
    {.name = "GammaBlueBack", .number = 1800, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "G:0..255/1/0x256"},
    {.name = "GammaRedLength", .number = 1368, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:256/256"},
    {.name = "GammaGreenLength", .number = 1369, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:256/256"},
    {.name = "GammaBlueLength", .number = 1370, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:256/256"},
    {.name = "GammaMode", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/1"},
    {.name = "GammaModeGrayFront", .number = 0, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/1"},
    {.name = "GammaModeGrayBack", .number = 0, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/1"},
    {.name = "GammaModeRedFront", .number = 0, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/1"},
    {.name = "GammaModeGreenFront", .number = 0, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/1"},
    {.name = "GammaModeBlueFront", .number = 0, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/1"},
    {.name = "GammaModeRedBack", .number = 0, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/1"},
    {.name = "GammaModeGreenBack", .number = 0, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/1"},
    {.name = "GammaModeBlueBack", .number = 0, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/1"},
    {.name = "GammaFactor", .number = 0, .kind = 'R', .dims = 'n', .broadcast = false, .saved = false, .choices = "Y:1/1"},
    {.name = "GammaFactorLong", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "G:2..50/1/10"},
    {.name = "GammaFactorGrayFront", .number = 0, .kind = 'R', .dims = 'n', .broadcast = true, .saved = true, .choices = "Y:1/1"},
    {.name = "GammaFactorGrayBack", .number = 0, .kind = 'R', .dims = 'n', .broadcast = true, .saved = true, .choices = "Y:1/1"},
    {.name = "GammaFactorRedFront", .number = 0, .kind = 'R', .dims = 'n', .broadcast = true, .saved = true, .choices = "Y:1/1"},
    {.name = "GammaFactorGreenFront", .number = 0, .kind = 'R', .dims = 'n', .broadcast = true, .saved = true, .choices = "Y:1/1"},
    {.name = "GammaFactorBlueFront", .number = 0, .kind = 'R', .dims = 'n', .broadcast = true, .saved = true, .choices = "Y:1/1"},
    {.name = "GammaFactorRedBack", .number = 0, .kind = 'R', .dims = 'n', .broadcast = true, .saved = true, .choices = "Y:1/1"},
    {.name = "GammaFactorGreenBack", .number = 0, .kind = 'R', .dims = 'n', .broadcast = true, .saved = true, .choices = "Y:1/1"},
    {.name = "GammaFactorBlueBack", .number = 0, .kind = 'R', .dims = 'n', .broadcast = true, .saved = true, .choices = "Y:1/1"},
    {.name = "Gamma", .number = 1295, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/0"},
    {.name = "GammaOpenDialogEnabled", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "PageWidthInch", .number = 0, .kind = 'R', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "PageLengthInch", .number = 0, .kind = 'R', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "PageWidth", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "PageLength", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "TagAutoSize", .number = 1403, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/0"},
    {.name = "TagAutoSizeMedthod", .number = 1839, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:1,2/1"},
    {.name = "TagAutoSizeMedthodEx", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "TagAutoSizeOption", .number = 1842, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "PageSizeEx", .number = 2121, .kind = 'T', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "Margin", .number = 5316, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/0"},
    {.name = "Marginmm", .number = 5317, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "G:-10..10/1/0"},
    {.name = "MarginLengthEx", .number = 0, .kind = 'L', .dims = 'n', .broadcast = true, .saved = false, .choices = "G:-10..10/1/0"},
    {.name = "ImageWidthPlusMargin", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "ImageLengthPlusMargin", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "CustomPageSize", .number = 0, .kind = 'T', .dims = 'n', .broadcast = false, .saved = false, .choices = "Y"},
    {.name = "CustomPageWidthInch", .number = 0, .kind = 'R', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "CustomPageLengthInch", .number = 0, .kind = 'R', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "AddPageSizeEnabled", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "DeletePageSizeEnabled", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "BorderModeMethod", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "-"},
    {.name = "BorderMarginMM", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "G:0..0/1/0"},
    {.name = "BorderMode", .number = 1811, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1,2,3/0"},
    {.name = "TagSpreadSize", .number = 1831, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "TagRotationPage", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "RecognizeDirection", .number = 1840, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/0"},
    {.name = "RecognizedAngle", .number = 1841, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1,2,3,4/1"},
    {.name = "PageSizeLegal", .number = 2164, .kind = 'L', .dims = 'n', .broadcast = true, .saved = false, .choices = "L:0,1/0"},
    {.name = "PageSizeRotated", .number = 2165, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "LastPageSide", .number = 1791, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "TagGomiErase", .number = 5144, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/0"},
    {.name = "TagNotchErase", .number = 5145, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/0"},
    {.name = "MedianFilter", .number = 1819, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/0"},
    {.name = "OxaDeskew", .number = 4176, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/0"},
    {.name = "DeskewCompatible", .number = 2166, .kind = 'L', .dims = 'n', .broadcast = true, .saved = false, .choices = "X:OxaDeskew"},
    {.name = "CropDetect", .number = 1821, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,2/0"},
    {.name = "CropMethod", .number = 4194, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0/0"},
    {.name = "EdgeEmphasis", .number = 5141, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/1"},
    {.name = "EdgeEmphasisIntensity", .number = 5142, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "G:1..5/1/3"},
    {.name = "EdgeEmphasisEx", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "G:1..5/1/3"},
    {.name = "AEAdjustment", .number = 5143, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "G:0..0/1/0"},
    {.name = "BrightnessEx", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "ContrastEx", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "FilterTextEnhancedEx", .number = 4880, .kind = 'L', .dims = 'm', .broadcast = true, .saved = false, .choices = "L:0,1/0"},
    {.name = "FilterTextEnhanced", .number = 0, .kind = 'L', .dims = 'm', .broadcast = true, .saved = false, .choices = "L:0,1/0"},
    {.name = "FilterTextEnhancedMode", .number = 1848, .kind = 'L', .dims = 'm', .broadcast = true, .saved = true, .choices = "-"},
    {.name = "FilterTextEnhancedModeDlg", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "FilterEnhancedColorFeeder", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "FilterEnhancedColorFlatbed", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "FilterEnhancedColor", .number = 1828, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "FilterEnhancedColorInternal", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:FilterEnhancedColor"},
    {.name = "FilterIncreaseThinLine", .number = 5146, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "L:0,1/0"},
    {.name = "TextEnhanceBrightness", .number = 1850, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "G:1..255/1/128"},
    {.name = "TextEnhanceContrast", .number = 1902, .kind = 'L', .dims = 'n', .broadcast = true, .saved = true, .choices = "G:1..255/1/128"},
    {.name = "TextEnhanceContrastExtended", .number = 0, .kind = 'L', .dims = 'n', .broadcast = true, .saved = false, .choices = "X:TextEnhanceContrast"},
    {.name = "FilterAsc", .number = 5149, .kind = 'L', .dims = 'm', .broadcast = true, .saved = false, .choices = "L:0,1/0"},
    {.name = "FilterAscBrightness", .number = 1851, .kind = 'L', .dims = 'm', .broadcast = true, .saved = false, .choices = "G:1..9/1/5"},
    {.name = "TagDeleteHole", .number = 1891, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "TagImageQuality", .number = 4737, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "TagMoireRemove", .number = 4189, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "TransparentAndGroundColorRemoveEnable", .number = 1918, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "TransparentAndGroundColorRemoveManual", .number = 1919, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "G:1..7/1/4"},
    {.name = "ScannerMemoryCheckComment", .number = 0, .kind = 'T', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "ColorEmphasis", .number = 1823, .kind = 'L', .dims = 'w', .broadcast = true, .saved = true, .choices = "device"},
    {.name = "ColorEmphasisFront", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:ColorEmphasis"},
    {.name = "ColorEmphasisBack", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:ColorEmphasis"},
    {.name = "DropOut", .number = 1410, .kind = 'L', .dims = 'w', .broadcast = true, .saved = true, .choices = "device"},
    {.name = "DropOutFront", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "DropOutBack", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "ColorEffectTitle", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0/0"},
    {.name = "ColorEffect", .number = 0, .kind = 'L', .dims = 'w', .broadcast = true, .saved = false, .choices = "-"},
    {.name = "ColorEffectFront", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:ColorEffect"},
    {.name = "ColorEffectBack", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:ColorEffect"},
    {.name = "EmbossEnhance", .number = 1886, .kind = 'L', .dims = 'n', .broadcast = true, .saved = false, .choices = "L:0,1/0"},
    {.name = "DropOutRGB", .number = 1892, .kind = 'L', .dims = 'w', .broadcast = true, .saved = true, .choices = "Y"},
    {.name = "DropOutRange", .number = 1893, .kind = 'L', .dims = 'w', .broadcast = true, .saved = true, .choices = "G:6..358/2/40"},
    {.name = "CustomDropoutDialogFrontEnabled", .number = 0, .kind = 'L', .dims = 'n', .broadcast = true, .saved = false, .choices = "L:0,1/0"},
    {.name = "CustomDropoutDialogBackEnabled", .number = 0, .kind = 'L', .dims = 'n', .broadcast = true, .saved = false, .choices = "L:0,1/0"},
    {.name = "TransparencyType", .number = 4736, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "Units", .number = 296, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1,2/1"},
    {.name = "OptionUnit", .number = 1816, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "Y"},
    {.name = "UserPreference", .number = 0, .kind = 'T', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "AddUserPreferenceEnabled", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "UserPreferenceEnabled", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "ModeEx", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "ACDBinaryMode", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "ACDBrightness", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "ACDContrast", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "LastError", .number = 2120, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "Y"},
    {.name = "PanelType", .number = 1804, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "PanelMode", .number = 1805, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "PrescanMode", .number = 1806, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1,2,3/1"},
    {.name = "TagPreScan", .number = 1807, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "device"},
    {.name = "ScannerProductInfo", .number = 1817, .kind = 'T', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "ScannerButton", .number = 1818, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1,2,3/0"},
    {.name = "DriverIcon16", .number = 2141, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "DriverIcon32", .number = 2142, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "device"},
    {.name = "StartButtonColor", .number = 2152, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:1,2/1"},
    {.name = "PanelStatusText", .number = 2153, .kind = 'T', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "BrightnessManualFront", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:BrightnessManual"},
    {.name = "BrightnessAutoFront", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:BrightnessAuto"},
    {.name = "BrightnessFront", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:Brightness"},
    {.name = "BrightnessBackEnabled", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "BrightnessManualBack", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "X:BrightnessManual"},
    {.name = "BrightnessAutoBack", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "X:BrightnessAuto"},
    {.name = "BrightnessBack", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:Brightness"},
    {.name = "ContrastManualFront", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:ContrastManual"},
    {.name = "ContrastAutoFront", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:ContrastAuto"},
    {.name = "ContrastFront", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:Contrast"},
    {.name = "ContrastBackEnabled", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "L:0,1/0"},
    {.name = "ContrastManualBack", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "X:ContrastManual"},
    {.name = "ContrastAutoBack", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "X:ContrastAuto"},
    {.name = "ContrastBack", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:Contrast"},
    {.name = "ContrastAutoUser", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "ContrastManualUser", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "ContrastUser", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "X:Contrast"},
    {.name = "ScannerPanelCounter", .number = 1846, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "G:0..99999/1/0"},
    {.name = "ScannerTotalCounter", .number = 1847, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "G:0..2147483647/1/0"},
    {.name = "JpegCompressionFactor", .number = 4992, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "G:0..100/1/75"},
    {.name = "TwainJpegQuality", .number = 2172, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "G:-3..100/1/75"},
    {.name = "TransferHighJpegQuality", .number = 1923, .kind = 'L', .dims = 'n', .broadcast = false, .saved = true, .choices = "G:0..100/1/75"},
    {.name = "TwainBatchsepDlg", .number = 2171, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "Y"},
    {.name = "TwainBrightness", .number = 2173, .kind = 'R', .dims = 'n', .broadcast = false, .saved = false, .choices = "G:0..255/1/128"},
    {.name = "TwainMultistream", .number = 5782, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "TwainYieldProc", .number = 2176, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "Y"},
    {.name = "WindowIndexedTags", .number = 1889, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "-"},
    {.name = "DisableTags", .number = 1890, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "Y"},
    {.name = "CustomDialog", .number = 1883, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "Y"},
    {.name = "E_DocumentTag", .number = 0, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
    {.name = "ExtendedTag", .number = 1879, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "Y"},
    {.name = "ScannerConnected", .number = 5928, .kind = 'L', .dims = 'n', .broadcast = false, .saved = false, .choices = "L:0,1/0"},
};
// clang-format on

char KindLetter(Kind kind) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when Kind gains a value. A new kind needs its own letter here, a branch in the driver test's
  // letter-to-type mapping and a larger kinds array in the count test.
  switch (kind) {
    case Kind::kRational:
      return 'R';
    case Kind::kText:
      return 'T';
    // Leaves the switch for the shared return below instead of returning here, which gives the
    // function a return value on every path.
    case Kind::kLong:
      break;
  }
  // Reached for kLong, and also for a value outside the enumeration, which would then read as 'L'
  // and show up only where the table expects another letter.
  return 'L';
}

// Turns the row's window dimension into the single letter the table uses. It is built like
// KindLetter: the cases with a letter of their own return at once, and the neutral case falls out
// of the switch to the final return, so a value the switch does not know reads as 'n'.
char DimsLetter(Dims dims) {
  switch (dims) {
    case Dims::kWindow:
      return 'w';
    // 'm' is kept apart from 'w' because the dimension applies only while the driver is
    // multi-window. XResolution is such a tag, while SubWindowCount is per window throughout and
    // carries 'w'.
    case Dims::kWindowWhileMulti:
      return 'm';
    case Dims::kBrightness:
      return 'b';
    case Dims::kContrast:
      return 'c';
    case Dims::kNone:
      break;
  }
  return 'n';
}

// The row's choice rule in the notation of the table, member-block values as this model has them.
std::string Render(const TagRowC& row, const DriverMembersC& m) {
  // A value in a rule is either a constant or a pointer to a member of the driver's member block.
  // The lambda reads the member from m when the pointer is set and takes the constant otherwise,
  // so the text always holds the resulting number and the table need not say where it came from.
  // With a default-constructed block the number is the one the block starts with.
  const auto value = [&m](const ValueSrc& src) { return std::to_string(src.member ? m.*src.member : src.value); };
  // Tested before the row's own rule, so a row that borrows another tag's choices is rendered by
  // that tag's name whatever its own rule says. A row that views another tag without the
  // kViewChoices bit goes on to the switch. The other way to an "X:" text is the kView case below;
  // the table does not distinguish the two.
  if (row.view.tag && (row.view.ops & kViewChoices)) return std::string("X:") + row.view.tag;
  const ChoiceRule& c = row.ChoiceRules();
  switch (c.kind) {
    // An inherited rule means the row adds nothing to the set its class brings. With a kit class
    // the text is "kit"; without one it is "cur", which no table entry uses, so such a row fails
    // the comparison unless the table marks it "device" or "-".
    case ChoiceKind::kInherited:
      return row.kit ? "kit" : "cur";
    // The listed values are constants of the rule, while the default goes through value() and may
    // come from the member block. Values 0 and 1 with default 1 give "L:0,1/1", as SnapCoords
    // expects.
    case ChoiceKind::kList: {
      std::string text = "L:";
      // The comma is put before each value except the first, so no trailing comma has to be
      // removed. The parentheses are needed: without them the + would bind before the conditional.
      // The values keep the order of the rule, which makes that order part of the expectation.
      for (int32_t k = 0; k < c.count; ++k) text += (k ? "," : "") + std::to_string(c.values[k]);
      return text + "/" + value(c.def);
    }
    // Limits, step and default are all resolved through value(), so each of them may come from the
    // member block. First 6, last 358, step 2 and default 40 give "G:6..358/2/40", the text
    // expected for DropOutRange. A negative limit needs no special form: Marginmm reads
    // "G:-10..10/1/0".
    case ChoiceKind::kRange: {
      std::string text = "G:" + value(c.first) + ".." + value(c.last) + "/" + value(c.step) + "/" + value(c.def);
      // A tag that holds several values by default gets their number as a suffix, and the usual
      // count of one is left out. GammaGrayFront has default 0 and 256 values, so its text ends in
      // "0x256": a default of 0, then "x256", not a hexadecimal number.
      return c.defaultCount == 1 ? text : text + "x" + std::to_string(c.defaultCount);
    }
    // For a rational row the default fraction is part of the text and is printed just as the rule
    // holds it, not reduced and with the denominator even when it is 1, hence "Y:1/1" for
    // GammaFactor. Long and text rows give a bare "Y", so a default they may have is not checked
    // here.
    case ChoiceKind::kAny:
      return row.kind == Kind::kRational ? "Y:" + std::to_string(c.num) + "/" + std::to_string(c.den) : "Y";
    // One permitted value, which is the default as well, so a single number says it all: "1:1500"
    // for MaxTime. The form differs from a list with one entry, which repeats the value as in
    // "L:8192/8192", and so the table also pins which of the two rules a row uses.
    case ChoiceKind::kOne:
      return "1:" + value(c.def);
    // The value comes from a function of the row, which is not called here. No table entry reads
    // "1:fn", so a row with this rule has to be marked "device" or "-".
    case ChoiceKind::kComputed:
      return "1:fn";
    // Here code of the row builds the whole set, so there is nothing to print without running it.
    // As with "1:fn", no table entry has this text, and the row must be marked "device" or "-" to
    // be passed over.
    case ChoiceKind::kBuilt:
      return "fn";
    // Here the name of the other tag stands in the choice rule itself, not in the row's view. It
    // is appended as a C string, so a rule of this kind must have its tag set.
    case ChoiceKind::kView:
      return std::string("X:") + c.tag;
  }
  // Reached only when the kind is none of the enumerators above. No table entry is "?", so such a
  // row fails its comparison instead of passing unseen.
  return "?";
}

// Gives a fraction in lowest terms, so that expectations do not depend on the scale in which a set
// stores its numbers: 200/1000 becomes "1/5", and 1000/1000 becomes "1". RenderSet uses it for
// limits, step and default of a rational set.
std::string RatText(const SDKRatC& r) {
  // std::gcd works on magnitudes and returns a value that is not negative, so dividing by it
  // leaves the signs of numerator and denominator as they were. For 200/1000 it is 200; for 0/1000
  // it is 1000, which turns the denominator into 1.
  const long divisor = std::gcd(r.m_Num, r.m_Den);
  // The divisor is 0 only when numerator and denominator are both 0. The check avoids a division
  // by zero in that case and keeps the pair as it is, so it prints as "0/0" and shows up in the
  // comparison.
  const long num = divisor ? r.m_Num / divisor : r.m_Num, den = divisor ? r.m_Den / divisor : r.m_Den;
  // A denominator of 1 is dropped, so whole numbers look the same as in a set of longs: 0/1000
  // reduces to 0/1 and prints as "0".
  return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

// A built choice set in the notation of the table.
std::string RenderSet(const SDKChoiceBaseC& set, bool rational) {
  // Reads entry k in the type the set holds. The same accessor serves both forms of set: indices
  // from 0 upwards are the entries of a list, while -1, -2 and -3 give the lower limit, the upper
  // limit and the step of a range, as the next lines use them.
  const auto item = [&](int32_t k) { return rational ? RatText(set.GetRat(k)) : std::to_string(set.GetLong(k)); };
  // Only the first default is read, so unlike Render this text never has an "xN" suffix. A tag
  // with many default values would show the first one here.
  const std::string def = rational ? RatText(set.GetRatDefault(0)) : std::to_string(set.GetLongDefault(0));
  // The range flag is tested before the list flag, so a set with both would print as a range. For
  // a rational range the slashes inside fractions stand next to those that separate the parts:
  // "G:0..1/5/1/1000/1/100" is 0 to 1/5 in steps of 1/1000 with default 1/100.
  if (set.GetFlags() & SDK_CHOICE_RANGE) return "G:" + item(-1) + ".." + item(-2) + "/" + item(-3) + "/" + def;
  // Neither range nor list means any value is accepted. The default is left out here, also for
  // rationals, where Render would write "Y:n/d"; the two texts are therefore not interchangeable
  // for such a set.
  if (!(set.GetFlags() & SDK_CHOICE_LIST)) return "Y";
  std::string text = "L:";
  // The values are printed in the order the set returns them, without sorting. An expectation such
  // as "L:0,4,2,6/0" for TagReadPage therefore also fixes the order in which the choices are
  // offered.
  for (int32_t k = 0; k < set.GetCount(); ++k) text += (k ? "," : "") + item(k);
  // A set with one value comes out as "L:2/2", never as "1:2", because a built set no longer tells
  // whether a list rule or a single-value rule produced it.
  return text + "/" + def;
}

// Shared frame of the tests: googletest constructs a new fixture for each TEST_F, so each test has
// its own sysroot and starts from a reset host. The tests that build a BrskDriverC keep it as a
// local of the test body, so it is destroyed before TearDown resets the host again.
class TagCatalogueTest : public ::testing::Test {
 protected:
  // Runs after m_Root has been constructed, since googletest calls SetUp on a finished fixture
  // object. It clears what an earlier test in the same process may have left in the host.
  void SetUp() override { Dv1HostReset(); }
  // Called also when the test body stopped early at a failed ASSERT, so a failure in one test does
  // not leave its host state to the next.
  void TearDown() override { Dv1HostReset(); }
  // As a member it is there before SetUp runs and goes away only after TearDown, so both host
  // resets and the whole test body fall within its lifetime.
  m470test::TestSysroot m_Root;
};

// Works on the static rows alone and builds no driver: each row is turned into the table's
// notation and compared column by column. The saved column is left to the next test, because it is
// asked of a built tag.
TEST_F(TagCatalogueTest, EveryRowMatchesTheExpectationTableInDeclarationOrder) {
  const auto& rows = TagCatalogueRows();
  // Has to be an ASSERT: the loop below indexes kExpected by the number of rows, and with more
  // rows than entries it would read past the end of the table. After adding a tag to the
  // catalogue, this is the first check to fail until the table has its entry.
  ASSERT_EQ(rows.size(), std::size(kExpected));
  // A member block as its constructor leaves it, without a driver. Render reads it for rules whose
  // numbers point at a member, so the expected numbers are the block's starting values and not
  // those of a started driver.
  const DriverMembersC members;
  // Rows and entries are paired by position, not by name, which is what makes the order part of
  // the test. If a tag moves, each position between its old and its new place fails, and the first
  // failure marks where the order begins to differ.
  for (size_t k = 0; k < rows.size(); ++k) {
    const TagRowC& row = *rows[k];
    const Expected& e = kExpected[k];
    // Adds the position, counted from 1, and the expected name to each failure inside the loop.
    // When the order is off, the name shown is the one the table has at that place, and the
    // EXPECT_STREQ below shows the row's own.
    SCOPED_TRACE(std::string("order ") + std::to_string(k + 1) + " " + e.name);
    EXPECT_STREQ(row.name, e.name);
    EXPECT_EQ(row.number, e.number);
    EXPECT_EQ(KindLetter(row.kind), e.kind);
    EXPECT_EQ(DimsLetter(row.dims), e.dims);
    EXPECT_EQ(row.broadcast, e.broadcast);
    // strcmp returns 0 on equality, so the body runs only for entries that state a set. "device"
    // rows depend on what a started driver knows and get their check in the device-set test; for
    // "-" rows this file claims nothing about the set, though the other columns are still
    // compared.
    if (std::strcmp(e.choices, "device") != 0 && std::strcmp(e.choices, "-") != 0) {
      // Render returns a std::string, so comparing it with the const char* of the entry compares
      // the characters and not the addresses.
      EXPECT_EQ(Render(row, members), e.choices);
    }
  }
}

// Takes the same table to the other end of the path: the previous test reads the rows, this one
// reads the tags a constructed driver made from them. Name and order are checked again, this time
// on the tags, together with the saved flag and the SDK type.
TEST_F(TagCatalogueTest, TheDriverBuildsEveryTagInOrderAndSavesWhatTheTableSays) {
  BrskDriverC driver;
  // Fatal for the same reason as the size check on the rows: the loop runs to the driver's tag
  // count and uses it as an index into kExpected. The cast brings the unsigned array size to the
  // signed type of GetTagCount().
  ASSERT_EQ(driver.GetTagCount(), static_cast<int32_t>(std::size(kExpected)));
  for (int32_t k = 0; k < driver.GetTagCount(); ++k) {
    // A plain pointer into the driver's tag list, used only inside this pass of the loop while the
    // local driver is alive. The test does not delete it.
    SDKTagBaseC* const tag = driver.GetTagEntry(k).m_Tag;
    const Expected& e = kExpected[k];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(tag->GetName(), e.name);
    // The only check of the saved column. It holds for this model as constructed, without a start
    // or a device.
    EXPECT_EQ(tag->IsSaved(), e.saved);
    // Maps the table's letter to the SDK type: 'T' to ASCII, 'R' to rational and any other letter
    // to long. A mistyped letter would thus be taken as long here, while the row test, which
    // compares the letters themselves, would still reject it.
    const int32_t type = e.kind == 'T' ? SDK_TYPE_ASCII : e.kind == 'R' ? SDK_TYPE_RATIONAL : SDK_TYPE_LONG;
    EXPECT_EQ(tag->GetType(), type);
  }
}

// The sets the catalogue gives the rows marked "device", on a started driver of this model without a
// device: capability 11100 is 0xDFB4 (feeder, duplex, no flatbed, centred feeding), the largest
// document is the model's 21.61 cm by 35.56 cm, PrescanMode starts at 1; the member block as the
// model's construction leaves it (blank skip by the second method, page-type limits 1..7 default 2).
TEST_F(TagCatalogueTest, TheSetsOfADeviceDependentRowAreThoseTheCatalogueGives) {
  // One query and its answer: select the window, ask the tag for its set, compare the text. A tag
  // may have several entries, one for each window worth asking about, as BrightnessAuto has for 1
  // and -1.
  struct DeviceSet {
    // Passed to the driver's tag lookup, and noted as covered once the set has been compared. It
    // has to be spelled as in kExpected, because the coverage check at the end compares the names
    // exactly.
    const char* name;
    // Written to the Window tag before the set is read. Entries for tags with a window dimension
    // use 1, -1 or -2; all other entries use 0.
    int32_t window;
    // In the notation of RenderSet, not of Render: forms such as "kit", "X:Tag" or "1:v" cannot
    // occur, since a built set no longer shows which rule it came from.
    const char* choices;
  };
  // Some numbers can be checked by hand. FeederMaxWidth and FeederMaxLength are the largest
  // document in whole millimetres, rounded up: 216.1 gives 217 and 355.6 gives 356. The page-type
  // rows range over 1..7 with default 2, and their Disp counterparts over the same range with
  // default 6, which is the mirrored position: 1 + 7 - 2 = 6. The Feeder value 136904709 is
  // 0x08290005, which is the easier form for comparing bits.
  const DeviceSet kDeviceSets[] = {
      {.name = "ScanType", .window = 0, .choices = "L:0,3,4/0"},
      {.name = "DocumentPlace", .window = 0, .choices = "L:0,2/0"},
      {.name = "TwainScanTypeAuto", .window = 0, .choices = "L:0/0"},
      {.name = "TwainDocumentPlace", .window = 0, .choices = "L:2/2"},
      {.name = "ScanningSide", .window = 0, .choices = "L:0/0"},
      {.name = "BrightnessAuto", .window = 1, .choices = "G:0..1/1/0"},
      {.name = "BrightnessAuto", .window = -1, .choices = "G:0..1/1/0"},
      {.name = "BlankSkipSlice", .window = 0, .choices = "G:0..1/5/1/1000/1/100"},
      {.name = "FeederAlignment", .window = 0, .choices = "L:2/2"},
      {.name = "DropOut", .window = 1, .choices = "L:0,1,2,3/0"},
      {.name = "DropOut", .window = -1, .choices = "L:0,1,2,3/0"},
      {.name = "TagPreScan", .window = 0, .choices = "L:0,1/0"},
      {.name = "FeederMaxWidth", .window = 0, .choices = "L:217/217"},
      {.name = "FeederMaxLength", .window = 0, .choices = "L:356/356"},
      {.name = "TagBlankSkipMode", .window = 0, .choices = "L:1/1"},
      {.name = "BlankSkipSliceEx", .window = 0, .choices = "G:0..200/1/2"},
      {.name = "BlankSkipSliceCompatible", .window = 0, .choices = "G:0..200/1/2"},
      {.name = "DetectPageTypeAmount", .window = 0, .choices = "G:1..7/1/2"},
      {.name = "DispDetectPageTypeAmount", .window = 0, .choices = "G:1..7/1/6"},
      {.name = "DetectPageTypeThreshold", .window = 0, .choices = "G:1..7/1/2"},
      {.name = "DispDetectPageTypeThreshold", .window = 0, .choices = "G:1..7/1/6"},
      {.name = "GammaColor", .window = 0, .choices = "L:1,2,3,4,129,130,131,132/1"},
      {.name = "TagImageQuality", .window = 0, .choices = "L:0,1/0"},
      {.name = "TagMoireRemove", .window = 0, .choices = "L:1,2,3/1"},
      {.name = "ColorEmphasis", .window = 1, .choices = "L:0,1/0"},
      {.name = "ColorEmphasis", .window = -2, .choices = "L:0,1/0"},
      {.name = "DropOutFront", .window = 0, .choices = "L:0,1,2,3/0"},
      {.name = "DropOutBack", .window = 0, .choices = "L:0,1,2,3/0"},
      {.name = "PanelType", .window = 0, .choices = "L:0/0"},
      {.name = "PanelMode", .window = 0, .choices = "L:0/0"},
      {.name = "DriverIcon16", .window = 0, .choices = "L:0/0"},
      {.name = "DriverIcon32", .window = 0, .choices = "L:0/0"},
      // The source, side and feeding tags of a sheet-fed duplex device without a separation button,
      // reverse scanning or batch separation, in ISIS mode, their availability ignored as the reset
      // ignores it. Feeder: the feature bits of 0xDFB4.
      {.name = "Feeder", .window = 0, .choices = "L:136904709/136904709"},
      {.name = "TwainScanMode", .window = 0, .choices = "L:0/0"},
      {.name = "ScanOrientation", .window = 0, .choices = "L:1/1"},
      {.name = "DataOrientation", .window = 0, .choices = "L:1,2,3,4/1"},
      {.name = "DetectJobSep", .window = 0, .choices = "L:0,2/0"},
      {.name = "ManualFeedEx", .window = 0, .choices = "L:0,2,3/0"},
      {.name = "FeedOption", .window = 0, .choices = "L:0,2,3/0"},
      {.name = "NotSeparateButton", .window = 0, .choices = "L:0,1/0"},
      {.name = "ReverseScanType", .window = 0, .choices = "L:0,1/0"},
      {.name = "TagReadPage", .window = 0, .choices = "L:0,4,2,6/0"},
      {.name = "TagBatchPartition", .window = 0, .choices = "L:0/0"},
      {.name = "TagBatchPartitionEx", .window = 0, .choices = "L:0/0"},
      {.name = "TwainScanModeEx", .window = 0, .choices = "L:0,1,2/0"},
  };
  // The steps that follow stand in for a start with a device, and their order matters: choose the
  // capability set, derive the features, build the page sizes, then give each tag its initial
  // values and reset them all. The expected sets above describe the state after the last of these
  // steps.
  BrskDriverC driver;
  // The start chooses the model's capability set, as it finds the device.
  driver.SetCapsSet(SDK_CAPS_SET_M470);
  // Comes after SetCapsSet, so that the features are derived from the capability set chosen for
  // this model and not from whatever the driver was constructed with.
  driver.DeriveFeatures();
  // Done before any tag gets its values, so the list of page sizes already exists when the tags
  // are initialised and reset.
  driver.BuildPageSizeList();
  // A scope object: it is released at the end of the test body, not after the reset. It therefore
  // spans the initialisation, the reset and also the changes of the Window tag in the loop below.
  SDKTagBusyScopeC busy(&driver);
  // A full pass over all tags before the reset begins. Because choices of one tag can follow from
  // another, no tag should still be without initial values when ResetAllTags runs.
  for (int32_t k = 0; k < driver.GetTagCount(); ++k) driver.GetTagEntry(k).m_Tag->InitValues();
  driver.ResetAllTags();
  // Names of the tags whose set has been compared. Being a set, it holds a tag with two entries,
  // such as DropOut, once; the loop at the end only needs to know whether a name occurs.
  std::set<std::string> checked;
  // The driver is set up once and shared by all entries; only the Window tag changes between them.
  // An entry must therefore not rely on a state that an earlier entry set up, apart from the
  // window it selects itself.
  for (const DeviceSet& p : kDeviceSets) {
    // The window belongs in the trace because a tag can be listed under more than one; the name
    // alone would not tell which entry failed.
    SCOPED_TRACE(std::string(p.name) + " window " + std::to_string(p.window));
    SDKTagBaseC* const tag = driver.Tags().Find(p.name);
    // Fatal because the pointer is dereferenced just below. A misspelt name in the table ends the
    // test here, with the trace naming the entry.
    ASSERT_NE(tag, nullptr);
    // Must come before GetChoices(): for a tag with a window dimension, the set asked for is that
    // of the window selected at that moment. It is written for every entry, also for 0, so that
    // the window of the entry before does not remain in force.
    driver.GetWindowTag()->SetLong(0, p.window);
    // Kept in a local so that the set stays available while RenderSet reads it through the
    // reference on the next lines.
    const SDKChoicePtrC set = tag->GetChoices();
    // Fatal, because an empty pointer would be dereferenced in the comparison. A tag that offers
    // no set at all is thereby reported as such and not as a text that differs.
    ASSERT_TRUE(set);
    // The tag's own type decides whether the numbers are read as fractions or as longs.
    // BlankSkipSlice is rational, so its upper limit reads as 1/5 and its step as 1/1000, whereas
    // BlankSkipSliceEx is a long tag with limits 0 and 200.
    EXPECT_EQ(RenderSet(*set, tag->GetType() == SDK_TYPE_RATIONAL), p.choices);
    // Reached even when the comparison failed, as EXPECT does not stop the test. A tag with a
    // wrong set thus counts as covered, and the loop below reports only tags that have no entry at
    // all.
    checked.insert(p.name);
  }
  // Leaves the Window tag at 0 whichever entry came last. The last entry uses 0 already, so this
  // line matters as soon as one with another window is placed at the end of the table.
  driver.GetWindowTag()->SetLong(0, 0);
  // Ties the two tables together: marking a row "device" in kExpected exempts it from the row
  // test, and this loop makes sure that it is checked here instead. When a row is newly marked
  // "device", it needs an entry in kDeviceSets or the test fails with its name.
  for (const Expected& e : kExpected) {
    if (std::strcmp(e.choices, "device") == 0) {
      // The trace of the loop above has ended by now, so the name is added to the message by hand.
      EXPECT_TRUE(checked.count(e.name)) << e.name;
    }
  }
}

// Totals over the rows, independent of kExpected. They have to be adjusted by hand when a tag is
// added or changed, which makes an unintended change of a kind, a numbering, a kit class or a
// broadcast rule visible even if the table was changed along with it.
TEST_F(TagCatalogueTest, CountsOfTheCatalogue) {
  // Indexed by the numeric value of Kind, so its enumerators must lie in 0..2. A fourth kind needs
  // a larger array, or the increment below would write past its end.
  int kinds[3] = {};
  int numbered = 0, nameOnly = 0, byDevice = 0, kit = 0, broadcast = 0;
  for (const TagRowC* row : TagCatalogueRows()) {
    ++kinds[static_cast<int>(row->kind)];
    // Asked first, so a row numbered by the device goes into this group whatever its number field
    // holds. The three branches exclude each other, and each row falls into exactly one of them.
    if (row->numbering == Numbering::kByDevice) {
      ++byDevice;
    } else if (row->number != 0) {
      ++numbered;
    } else {
      // What remains has no number, neither in the row nor from the device, so the tag is
      // addressed by its name.
      ++nameOnly;
    }
    // The comparison yields a bool, which adds 1 for a row with a kit class and 0 otherwise; the
    // next line counts the broadcast rows in the same way.
    kit += row->kit != nullptr;
    broadcast += row->broadcast;
  }
  // Unsigned literal, to match the type of size() and avoid a comparison between signed and
  // unsigned.
  EXPECT_EQ(TagCatalogueRows().size(), 294u);
  // The three kinds together must give the total: 260 + 22 + 12 = 294. When adding a tag, raise
  // exactly one of them along with the total.
  EXPECT_EQ(kinds[static_cast<int>(Kind::kLong)], 260);
  EXPECT_EQ(kinds[static_cast<int>(Kind::kRational)], 22);
  EXPECT_EQ(kinds[static_cast<int>(Kind::kText)], 12);
  // The numbering groups add up as well: 169 + 123 + 2 = 294. A tag that gains a number moves from
  // the second group to the first and leaves the total as it is.
  EXPECT_EQ(numbered, 169);
  EXPECT_EQ(nameOnly, 123);
  EXPECT_EQ(byDevice, 2);
  // Larger than the number of table entries that read "kit", because a row may have a kit class
  // and still state a set of its own. The two numbers are not meant to agree.
  EXPECT_EQ(kit, 71);
  // Counts the broadcast flag only, across all window dimensions: tags with dimension 'n' such as
  // PageSize are among the 72 as well.
  EXPECT_EQ(broadcast, 72);
}

// Two checks in one pass over the rows: names are compared in lower case, numbers as they are.
// Every clash is reported, since both use EXPECT and the loop goes on.
TEST_F(TagCatalogueTest, NamesAreUniqueWithoutRegardToCaseAndNumbersUnique) {
  std::set<std::string> names;
  std::set<uint16_t> numbers;
  for (const TagRowC* row : TagCatalogueRows()) {
    std::string lower(row->name);
    // std::tolower is defined only for values of unsigned char and EOF, so a plain char, which may
    // be negative, is converted first; the result is cast back to fit the string.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // insert() returns false in second when the key is already there. Rows named "Mode" and "MODE"
    // would both become "mode", and the later one fails, with its original spelling in the
    // message.
    EXPECT_TRUE(names.insert(lower).second) << row->name;
    // 0 means that the row has no number and is shared by many tags, so it stays out of the check;
    // without this condition the second such row would already fail.
    if (row->number != 0) {
      EXPECT_TRUE(numbers.insert(row->number).second) << row->name;
    }
  }
}

// An application names the tags from the maker's header; it must name them as the driver does, and
// its number for a tag must reach that tag through the driver's message handler.
TEST_F(TagCatalogueTest, TheNamesApplicationsKnowAreTheCataloguesInItsOrder) {
  // Needed for the remapping alone; the names are compared between the two static tables without
  // it.
  BrskDriverC driver;
  const auto& rows = TagCatalogueRows();
  // Fatal, because the loop uses one index for both tables. With this check, and with names
  // compared at each index, the header must list the same tags in the same order, none missing and
  // none added.
  ASSERT_EQ(std::size(kOxaTagNames), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]->name);
    EXPECT_STREQ(kOxaTagNames[i].name, rows[i]->name);
    // RemapTagNumber takes the number by address and replaces it, so a copy is passed: the
    // variable goes in as the application's number and comes out as the driver's.
    intptr_t reached = kOxaTagNames[i].number;
    // An output the call requires. Its value is not examined; the test judges the return value and
    // the remapped number.
    int32_t result = 0;
    // Uses the message for reading a long for every tag, whatever its kind, because only the
    // translation of the number is of interest here. The call must report success for each tag,
    // including those whose row has no number.
    EXPECT_TRUE(driver.RemapTagNumber(ZIZ_TAG_GET_LONG, &reached, &result));
    // After the call the number must be the one in the catalogue row. For a row with number 0 the
    // expected result is therefore 0, whatever number the application's table gives for that tag.
    EXPECT_EQ(reached, rows[i]->number);
  }
}

}  // namespace
