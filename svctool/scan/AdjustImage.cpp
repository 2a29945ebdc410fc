// The raw adjustment image: a direct capture of 12-bit lines, expanded to 16 bits and written as
// the raw and the shading image files the adjustments are checked with.

#include <algorithm>
#include <filesystem>

#include "platform/folders/Folders.h"
#include "platform/ui/MessageBox.h"
#include "svctool/common/AppProfile.h"
#include "svctool/common/SaveTiff.h"
#include "svctool/common/ToolLog.h"
#include "svctool/image/SaveBmp.h"
#include "svctool/scan/LineSamples.h"
#include "svctool/scanner/Scanner.h"

namespace {

constexpr const char* kScannerSection = "Scanner";

// The 16-bit lines as the files take them: gray lines as they are (their first `width` samples),
// colour lines as pixels of `order` planes.
struct FileRows {
  std::vector<uint16_t> rgb;  // 3 samples a pixel, red first (the TIFF's order)
  std::vector<uint8_t> bgr8;  // 8-bit copy, blue first (the bitmap's order)
  uint32_t stride16 = 0;      // bytes between rows of the 16-bit data
};

// Builds the 8-bit bitmap copy and, for colour, the interleaved 16-bit rows. Anything other than
// one plane is read as three, so `planes` has to be 1 or 3.
FileRows MakeRows(const std::vector<uint16_t>& lines, size_t lineSamples, uint32_t lineCount, uint32_t width,
                  uint32_t planes) {
  FileRows rows;
  // In duplex a plane holds both sides, twice `width` samples. Plane p therefore starts at p *
  // planeSamples, not p * width, and just its first `width` samples are used.
  const size_t planeSamples = lineSamples / planes;
  if (planes == 1) {
    // Gray 16-bit data is not copied; the writer reads `lines` itself, so the stride must span the
    // whole line. A duplex line of width 2000 has 4000 samples, hence 8000 bytes.
    rows.stride16 = static_cast<uint32_t>(lineSamples * 2);
    rows.bgr8.resize(size_t{width} * lineCount);
    for (uint32_t y = 0; y < lineCount; ++y) {
      const uint16_t* from = lines.data() + size_t{y} * lineSamples;
      uint8_t* to = rows.bgr8.data() + size_t{y} * width;
      // Dropping the low four bits maps 12 bits to 8: 4095 becomes 255.
      for (uint32_t x = 0; x < width; ++x) to[x] = static_cast<uint8_t>(from[x] >> 4);
    }
    return rows;
  }
  rows.stride16 = width * 6;
  rows.rgb.resize(size_t{width} * 3 * lineCount);
  rows.bgr8.resize(size_t{width} * 3 * lineCount);
  for (uint32_t y = 0; y < lineCount; ++y) {
    const uint16_t* from = lines.data() + size_t{y} * lineSamples;
    uint16_t* rgb = rows.rgb.data() + size_t{y} * width * 3;
    uint8_t* bgr = rows.bgr8.data() + size_t{y} * width * 3;
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t p = 0; p < 3; ++p) {
        const uint16_t v = from[p * planeSamples + x];
        rgb[x * 3 + p] = v;
        bgr[x * 3 + (2 - p)] = static_cast<uint8_t>(v >> 4);
      }
    }
  }
  return rows;
}

// A view, not a copy: `words` must outlive it and keep its size. The bytes are in the machine's
// own order.
std::span<const uint8_t> AsBytes(const std::vector<uint16_t>& words) {
  return {reinterpret_cast<const uint8_t*>(words.data()), words.size() * 2};
}

}  // namespace

// The names must match those CaptureAdjustImage writes into the temporary folder. Errors go into
// `ignored`, so one file that cannot be removed does not keep the others from being tried.
void CScanner::RemoveCaptureTemporaries() {
  std::error_code ignored;
  for (const char* name : {"shading.bmp", "nama.bmp", "nama.tif"}) {
    std::filesystem::remove(platform::folders::TempDir() / name, ignored);
  }
}

// Reworks the scanner's own current setting for a 12-bit capture at full width, sends it, scans
// one page and writes the enabled image files. The setting is not put back afterwards, so callers
// must expect changed resolution, size, filter and adjustment values.
void CScanner::CaptureAdjustImage(const std::filesystem::path& shadingPath) {
  const CAppProfile& profile = GetToolProfile();
  const int32_t scanLength = profile.GetProfileInt(kScannerSection, "Scan Length", 0);
  ClearScanModeBit();
  sideCode = 0;
  duplex = sourceType == kSourceFeeder ? duplex : 0;
  SetResolution(xResolution, xResolution);
  bitsPerSample = 12;
  SetWidth(GetMaxWidth());
  autoSize = 0;
  // Other sources end here with a message; no scan is made and no file is written.
  if (sourceType != kSourceFeeder) {
    platform::ui::MessageBoxA(nullptr, "not line order", "", platform::ui::MB_OK);
    return;
  }
  const int32_t maxLength = GetMaxLength();
  // The profile's length counts only from 1 to the maximum; anything else, including the default
  // 0, means the maximum, and only then is autoSize on.
  SetLength(scanLength >= 1 && scanLength <= maxLength ? scanLength : maxLength);
  autoSize = length == maxLength ? 1 : 0;
  SetWidth(width);
  filterMode = 0;
  windowVendorFlag = 1;
  dropoutFront = dropoutBack = emphasisFront = emphasisBack = thirdColourFront = thirdColourBack = 0;
  DefineScanMode();
  DefineFilterScanMode();
  DefineAddScanMode(true);
  // The adjusted LED, offset and gain records replace the current ones before WriteAdjustData, so
  // the capture does not use values still being tried out in the current records.
  led[kLedCurrent] = led[kLedAdjusted];
  setOffset() = offset[kGroupAdjusted];
  setGain() = gain[kGroupAdjusted];
  WriteAdjustData(static_cast<const CSetting*>(nullptr));
  SetWindow(0, nullptr);
  SetWindow(1, nullptr);
  Scan(duplex != 0, static_cast<uint32_t>(sideCode));
  CMessageQueue page;
  ReadPageToQueue(page);
  CMsgBuffer data;
  page.PopData(data);

  WriteToolLog("Expand12To16Bit Start\n");
  // Zero samples per pixel counts as one plane, which also keeps the division by `planes` below
  // valid.
  const uint32_t planes = samplesPerPixel != 0 ? samplesPerPixel : 1;
  const size_t lineBytes = size_t(GetBytesPerLine(width));
  // The line count comes from the data received, not the requested length; an incomplete last line
  // is dropped by the integer division.
  const uint32_t lineCount = static_cast<uint32_t>(data.GetSize() / lineBytes);
  const size_t planeSamples = size_t(duplex ? 2 : 1) * size_t(width);
  const size_t lineSamples = planes * planeSamples;
  std::vector<uint16_t> lines(lineSamples * lineCount);
  for (uint32_t y = 0; y < lineCount; ++y) {
    const std::span<const uint8_t> line = data.Bytes().subspan(size_t{y} * lineBytes, lineBytes);
    for (uint32_t p = 0; p < planes; ++p) {
      // Each plane has an equal share of the line's bytes and is expanded separately; a share too
      // short for its samples throws. The expansion reverses the order, so in duplex with width
      // 2000 the first output sample is packed sample 3999, and the `width` samples MakeRows takes
      // come from the plane's second half.
      brisko::Expand12To16Bit(std::span(lines).subspan(size_t{y} * lineSamples + p * planeSamples, planeSamples),
                              line.subspan(p * (lineBytes / planes), lineBytes / planes));
    }
  }
  WriteToolLog("Expand12To16Bit End\n");

  // The two outputs are independent: the raw pair is off unless the profile enables it, the
  // shading pair on unless disabled.
  const bool raw = profile.GetProfileInt(kScannerSection, "GetRawImage", 0) != 0;
  const bool shading = profile.GetProfileInt(kScannerSection, "GetShadingImage", 1) != 0;
  const uint32_t w = static_cast<uint32_t>(width);
  const int bmpType = static_cast<int>(planes * 8);
  const int tiffType = planes == 3 ? kTiffColour48 : kTiffGray16;
  // The captures go into the tool's private temporary folder, never through a link.
  const std::filesystem::path folder = platform::folders::TempDir();
  // The bitmap goes to the temporary folder under its fixed name, while the TIFF path is given in
  // full because the shading image goes where the caller asked.
  const auto write = [&](const FileRows& rows, const char* bitmap, const std::filesystem::path& tiff) {
    save_bmp(folder / bitmap, rows.bgr8, w, lineCount, xResolution, bmpType, w * planes);
    const std::span<const uint8_t> samples = planes == 3 ? AsBytes(rows.rgb) : AsBytes(lines);
    SaveTiff(tiff, samples, w, lineCount, rows.stride16, xResolution, tiffType);
  };
  if (raw) write(MakeRows(lines, lineSamples, lineCount, w, planes), "nama.bmp", folder / "nama.tif");
  if (shading) {
    WriteToolLog("Bit Adjustment Start\n");
    WriteToolLog("Bit Adjustment End\n");
    if (planes == 3) WriteToolLog("LineToPixel Start\n");
    const FileRows rows = MakeRows(lines, lineSamples, lineCount, w, planes);
    if (planes == 3) WriteToolLog("LineToPixel End\n");
    WriteToolLog("Save Tiff Start\n");
    write(rows, "shading.bmp", shadingPath);
    WriteToolLog("Save Tiff End\n");
  }
}
