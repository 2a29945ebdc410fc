/*
 * Turns the bytes of one scanned page into bitmap rows and saves them. A table ties each layout to
 * the samples and sides it needs; SaveTestScanImage holds the setting and then the data size
 * against it before it moves a pixel. Simplex gray rows go to save_bmp as they came, while the
 * other layouts are rearranged in a new buffer.
 */
#include "svctool/scan/TestScanImage.h"

#include <new>
#include <vector>

#include "svctool/common/ToolLog.h"
#include "svctool/image/SaveBmp.h"
#include "svctool/scanner/CmdError.h"

namespace brisko {

namespace {

struct LayoutRule {
  TestScanLayout layout;
  const char* name;
  uint16_t samples;
  bool duplex;
};

constexpr LayoutRule kRules[] = {
    {TestScanLayout::SimplexGray, "SaveSimplexGray", 1, false},
    {TestScanLayout::SimplexColour, "SaveSimplexColor", 3, false},
    {TestScanLayout::DuplexGray, "SaveDuplexGray", 1, true},
    {TestScanLayout::DuplexColour, "SaveDuplexColor", 3, true},
};

const LayoutRule& RuleOf(TestScanLayout layout) {
  for (const LayoutRule& r : kRules) {
    if (r.layout == layout) return r;
  }
  // The table has a row for each enum value, so only a value cast from outside the enum gets here.
  throw CCmdError("invalid");
}

}  // namespace

TestScanLayout TestScanLayoutFor(bool simplex, bool gray) {
  if (simplex) return gray ? TestScanLayout::SimplexGray : TestScanLayout::SimplexColour;
  return gray ? TestScanLayout::DuplexGray : TestScanLayout::DuplexColour;
}

void SaveTestScanImage(const std::filesystem::path& path, std::span<const uint8_t> data, const CSetting& setting,
                       TestScanLayout layout) {
  const LayoutRule& rule = RuleOf(layout);
  const bool duplex = setting.duplex != 0;
  // Layout and setting reach this function separately, so they must agree: SimplexColour with
  // samplesPerPixel 1 is refused. The sign tests also keep a negative width from becoming a huge
  // size_t, and a zero bytesPerLine from becoming a divisor.
  if (setting.samplesPerPixel != rule.samples || duplex != rule.duplex || setting.bitsPerSample != 8 ||
      setting.width <= 0 || setting.bytesPerLine <= 0) {
    throw CCmdError("invalid");
  }
  const auto width = static_cast<size_t>(setting.width);
  const auto sync = static_cast<size_t>(setting.bytesPerLine);
  WriteToolLog("%s::Total Bytes = %zu    Sync = %zu\r\n", rule.name, data.size(), sync);
  // Every line the device sent must be whole, and all the lines asked for must be there.
  const size_t lines = data.size() / sync;
  const bool wholeLength = setting.length == setting.GetMaxLength();
  // With sync 300, 900 bytes are 3 lines. 901 bytes fail on the remainder, and 3 lines fail
  // against a set length of 4, unless 4 is the maximum. Lines beyond the set length are kept,
  // since the height comes from the data.
  if (data.size() % sync != 0 || lines == 0 || (!wholeLength && lines < static_cast<size_t>(setting.length))) {
    throw CCmdError("image buffer length from scanner is invalid");
  }
  // What a line must hold for the layout: a plane of each colour, each side's samples.
  const size_t sides = duplex ? 2 : 1;
  const size_t plane = sync / rule.samples;
  // Duplex colour with width 100 and sync 600 has planes of 200 bytes, just enough for 2 x 100
  // samples.
  if (plane < sides * width) throw CCmdError("invalid");

  std::span<const uint8_t> rows = data;
  size_t rowBytes = sync;
  std::vector<uint8_t> out;
  // Simplex gray rows stay a view of the caller's data, any padding included, so their stride
  // remains sync.
  if (layout != TestScanLayout::SimplexGray) {
    rowBytes = sides * width * rule.samples;
    try {
      out.resize(rowBytes * lines);
    } catch (const std::bad_alloc&) {
      out.clear();
    }
    if (out.empty()) throw CCmdError("no memory");
    for (size_t y = 0; y < lines; ++y) {
      const uint8_t* line = data.data() + y * sync;
      uint8_t* row = out.data() + y * rowBytes;
      if (rule.samples == 1) {
        // Front samples at even places, back samples at odd ones.
        for (size_t x = 0; x < width; ++x) {
          row[x] = line[2 * x];
          row[width + x] = line[2 * x + 1];
        }
        continue;
      }
      const uint8_t* red = line;
      const uint8_t* green = line + plane;
      const uint8_t* blue = line + 2 * plane;
      for (size_t side = 0; side < sides; ++side) {
        uint8_t* pixel = row + side * 3 * width;
        for (size_t x = 0; x < width; ++x, pixel += 3) {
          // The sample's place within its plane: pixel 5 of the back is at 2 x 5 + 1 = 11, while
          // in simplex it is simply x.
          const size_t at = sides * x + side;
          // A bitmap's pixel is blue, green, red.
          pixel[0] = blue[at];
          pixel[1] = green[at];
          pixel[2] = red[at];
        }
      }
    }
    rows = out;
  }
  const uint32_t bmpWidth = static_cast<uint32_t>(sides * width);
  const int type = rule.samples == 3 ? 24 : 8;
  WriteToolLog("save_bmp width=%u height=%zu resolution=%d imagetype=%d sync=%zu\r\n", bmpWidth, lines,
               static_cast<int>(setting.xResolution), type, rowBytes);
  if (save_bmp(path, rows, bmpWidth, static_cast<uint32_t>(lines), setting.xResolution, type,
               static_cast<uint32_t>(rowBytes)) != 0) {
    throw CCmdError("The file could not be written.");
  }
}

}  // namespace brisko
