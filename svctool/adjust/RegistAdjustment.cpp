// The registration and double-feed adjustment: one gray sheet fed at 300 dpi gives the
// registration corrections from its edges in two side columns, and the double-feed target from
// the double-feed value it leaves.

#include <cstdio>
#include <vector>

#include "platform/folders/Folders.h"
#include "svctool/adjust/AdjustSupport.h"
#include "svctool/adjust/PaperPathAdjustment.h"
#include "svctool/common/ToolLog.h"
#include "svctool/image/Image.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/Scanner.h"
#include "wire/Bytes.h"

namespace brisko::adjust {

namespace {

// Both directions are set to this, so one scanned row counts as two of the 600 dpi units below.
constexpr uint16_t kAdjustResolution = 300;
constexpr int32_t kRegistUnits = 600;  // the registration values count dots at 600 dpi
constexpr int32_t kEdgeThreshold = 20;
constexpr uint8_t kCentreThreshold = 128;
// Index of the reading in ReadADValues from which the double-feed revision is worked out.
constexpr size_t kDoubleFeedChannel = 3;
constexpr size_t kLightTimesPaper = 2;  // offsets of the double-feed block's words
constexpr size_t kTarget = 6;

void TakeColumn(const CImage& image, CImageMemory& column, uint32_t x) {
  if (!image.GetColumn(column, x)) throw CCmdError("Not enough memory.");
}

std::span<const uint8_t> Samples(const CImageMemory& column) { return {column.GetData(), column.GetSize()}; }

}  // namespace

}  // namespace brisko::adjust

void CScanner::RegistAdjustment() { RegistAndDFDAdjustment(true, false); }

// Both adjustments share one set-up and one scan, so either flag alone still runs the whole
// sequence. Trial values go to the device first, the gray scan follows, and the final values are
// worked out from what it gives. A command error reaches the caller after the registration values
// have been put back.
void CScanner::RegistAndDFDAdjustment(bool regist, bool doubleFeed) {
  using namespace brisko::adjust;
  const char* title = regist && doubleFeed ? "Regist Adjustment and DFD Adjustment"
                      : regist             ? "Regist Adjustment"
                                           : "DFD Adjustment";
  WriteToolLog("%s\r\n", title);
  ReportLocalised(*this, title);

  SetResolution(kAdjustResolution, kAdjustResolution);
  length = GetMaxLength();
  sourceType = kSourceFeeder;
  ClearScanModeBit();
  duplex = 0;
  SetWidth(width);
  windowVendorFlag = 0;
  DefineAddScanMode(true);
  TestUnitReady();
  ObjectPosition(1);
  WriteAdjustData(this);
  AdjustLampAnapro();

  // Read before the try, since the handler can only put back values it has; a failure here leaves
  // no registration change to undo.
  std::array<uint16_t, 2> kept{};
  if (regist) kept = GetResistData();
  try {
    CToolSettings& settings = GetToolSettings();
    const uint32_t target = static_cast<uint32_t>(settings.dfdDefaultTarget.Value());
    const uint32_t receiveLight = static_cast<uint32_t>(settings.dfdDefaultReceiveLight.Value());
    const uint32_t paper = static_cast<uint32_t>(settings.dfdDefaultPaper.Value());
    std::array<uint8_t, kDFDBlockSize> block{};
    int32_t revision = 0;
    if (doubleFeed) {
      // Only the words at 0, 2 and 6 are replaced, high byte first; the other bytes go back as
      // they were read. The same array serves the final write after the scan.
      block = ReadDFDData();
      wire::StoreBE16(&block[0], 0);
      wire::StoreBE16(&block[kLightTimesPaper], static_cast<uint16_t>(receiveLight * paper));
      wire::StoreBE16(&block[kTarget], static_cast<uint16_t>(target));
      WriteDFDData(block);
      const int32_t ad = ReadADValues()[kDoubleFeedChannel];
      // Half the distance from reading to target, cut toward zero: with a target of 500, a reading
      // of 460 gives 20 and one of 541 gives -20.
      revision = (static_cast<int32_t>(target) - ad) / 2;
      WriteToolLog("Double Feed Detection Adjustment -->\n    Average AD: %d\n    Target : %d\n    Revision : %d\n", ad,
                   static_cast<int>(target), revision);
    }
    // At 300 dpi a setting of 20 gives 300 * 20 / 600 = 10. The pair goes out as 10 and -10, the
    // latter as the 16-bit two's complement 0xFFF6. The final values are offsets from this same
    // base, so it has to be in place before the scan.
    const int32_t base = yResolution * settings.resistMax.Value() / kRegistUnits;
    if (regist) SetResistData(static_cast<uint16_t>(base), static_cast<uint16_t>(-base));

    autoSize = 1;
    CImage image;
    ScanGrayImage(image);
    CImageMemory centre, left, right;
    const auto maxWidth = static_cast<uint32_t>(GetMaxWidth());
    TakeColumn(image, centre, image.width / 2);
    // The side columns lie at one sixth and five sixths of the maximum width: 2400 gives columns
    // 400 and 2000.
    TakeColumn(image, left, maxWidth / 6);
    TakeColumn(image, right, maxWidth * 5 / 6);
    if (image.bitsPerSample == 8) {
      std::vector<uint8_t> bits;
      BinarizeColumn(Samples(centre), kCentreThreshold, bits);
    }
    if (ProfileValue("DebugRegistAdjust", 0) != 0) {
      const std::filesystem::path folder = platform::folders::TempDir();
      image.SaveBmp(folder / "DebugAdjust.bmp");
      SaveColumnText(folder / "DebugAdjustL.txt", Samples(left));
      SaveColumnText(folder / "DebugAdjustR.txt", Samples(right));
    }

    if (regist) {
      const int32_t top = SearchTopEdgePair(Samples(left), Samples(right), kEdgeThreshold);
      const int32_t bottom = SearchBottomEdgePair(Samples(left), Samples(right), kEdgeThreshold);
      ReportLocalised(*this, "Saving Regist Data...");
      // The bottom edge corrects the first value and the top edge the second. With base 10 at 300
      // dpi, a bottom result of 12 gives 10 - 24 = -14, and a top result of 8 gives -(10 - 16) =
      // 6.
      SetResistData(static_cast<uint16_t>(base - bottom * kRegistUnits / yResolution),
                    static_cast<uint16_t>(-(base - top * kRegistUnits / yResolution)));
    }
    if (doubleFeed) {
      // The value is read after the scan. With target 500, receiveLight 320, a value of 380 and a
      // revision of 20, the coefficient is 400 and the new target 500 * 400 / 320 = 625. Dividing
      // first would cut 400 / 320 to 1 and lose the correction.
      const int32_t coefficient = GetDFDValue() + revision;
      const uint32_t newTarget = target * static_cast<uint32_t>(coefficient) / receiveLight;
      wire::StoreBE16(&block[kLightTimesPaper], static_cast<uint16_t>(receiveLight * paper));
      wire::StoreBE16(&block[kTarget], static_cast<uint16_t>(newTarget));
      ReportLocalised(*this, "Saving DFD Data...");
      WriteDFDData(block);
      WriteToolLog("Double Feed Detection Adjustment -->\n   Coefficient: %d\n  Target: %d\n", coefficient,
                   static_cast<int>(newTarget));
    }
  } catch (const CCmdError&) {
    // Without this the trial values, or a half-finished result, would stay in the device after a
    // failed run.
    if (regist) {
      try {
        SetResistData(kept[0], kept[1]);
      } catch (const CCmdError&) {
        // The first error is the one to report.
      }
    }
    throw;
  }
}
