// DetectOutline, ImageMask and ReleaseOutline (RorUz.h): the sheet's outline on the backing, line
// by line, and the backing outside it whitened. Only each line's two ends are read when the
// outline is looked for; the mask writes only outside it.

#include <algorithm>
#include <cstring>

#include "makerlibs/roruz/ExportGuard.h"
#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/ImageAccess.h"
#include "makerlibs/roruz/RorUz.h"

namespace roruz {

namespace {

struct OutlineImage {
  uint8_t* pixels;
  uint32_t width, height;
  uint64_t pitch, plane;  // plane: bytes between the colour planes of a line (0: side by side)
  uint32_t bits;          // 1, 8 or 24
};

OutlineImage CheckOutlineImage(const RorUzImageInfo* info) {
  if (info == nullptr || info->StructSize != sizeof(RorUzImageInfo)) Fail(kRorUzBadImage);
  const uint32_t bits = info->Bps * info->Spp;
  const bool planes = info->Spp == 3 && info->Order == kRorUzLineOrder;
  if (!((info->Bps == 1 && info->Spp == 1) || (info->Bps == 8 && (info->Spp == 1 || info->Spp == 3)))) {
    Fail(kRorUzBadImage);
  }
  if (info->Order > kRorUzLineOrder || info->Width == 0 || info->Width > kMaxWidth || info->Height == 0 ||
      info->Height > kMaxLines || info->Image == nullptr) {
    Fail(kRorUzBadImage);
  }
  // Bytes one row of samples must have: for width 10 that is 2 at 1 bit, 30 for colour side by
  // side and 10 for each plane.
  const uint64_t needed = bits == 1 ? (uint64_t{info->Width} + 7) / 8 : uint64_t{info->Width} * (planes ? 1 : info->Spp);
  if (info->Sync < needed) Fail(kRorUzBadImage);
  const uint64_t pitch = uint64_t{info->Sync} * (planes ? 3 : 1);
  // 64-bit so that the product cannot wrap; the last line must be there at its full pitch too.
  if (pitch * info->Height > info->Size) Fail(kRorUzBadImage);
  // A plane of 0 marks samples side by side, which Level and Whiten test for.
  return OutlineImage{info->Image, info->Width, info->Height, pitch, planes ? info->Sync : 0, bits};
}

// The level of a pixel: its brightest sample; 1-bit: 0 for a set bit (the backing), else 255.
inline uint32_t Level(const OutlineImage& im, const uint8_t* line, uint32_t x) {
  switch (im.bits) {
    case 1: return (line[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
    case 8: return line[x];
    default:
      if (im.plane) return std::max({line[x], line[im.plane + x], line[2 * im.plane + x]});
      return std::max({line[3 * x], line[3 * x + 1], line[3 * x + 2]});
  }
}

uint32_t BackingLevel(const OutlineImage& im) {
  // The sheet may cover some of the image's four borders, so the darkest of their means stands for
  // the backing: 230, 20, 25 and 22 give 20.
  auto rowMean = [&](uint32_t y) {
    const uint8_t* line = im.pixels + im.pitch * y;
    uint64_t sum = 0;
    for (uint32_t x = 0; x < im.width; ++x) sum += Level(im, line, x);
    return sum / im.width;
  };
  auto columnMean = [&](uint32_t x) {
    uint64_t sum = 0;
    for (uint32_t y = 0; y < im.height; ++y) sum += Level(im, im.pixels + im.pitch * y, x);
    return sum / im.height;
  };
  return static_cast<uint32_t>(
      std::min({rowMean(0), rowMean(im.height - 1), columnMean(0), columnMean(im.width - 1)}));
}

uint32_t PaperThreshold(const OutlineImage& im, const RorUzOutlineRecord& record) {
  // 1-bit levels are 0 or 255 only, so 128 parts them and the record's Level and Offset are not
  // used.
  if (im.bits == 1) return 128;
  const uint32_t rise = record.Level > 0 ? static_cast<uint32_t>(record.Level) : 50;
  const uint32_t backing = record.Offset >= 0 ? static_cast<uint32_t>(std::min(record.Offset, 255)) : BackingLevel(im);
  // A measured backing of 20 and Level 0 give 70. A sum above 255 is reached by no pixel, so then
  // no line shows paper.
  return backing + rise;
}

// The paper of line y: [left, right], false when the line shows none.
bool PaperOfLine(const OutlineImage& im, uint32_t y, uint32_t threshold, uint32_t& left, uint32_t& right) {
  const uint8_t* line = im.pixels + im.pitch * y;
  const uint32_t w = im.width;
  auto paper = [&](uint32_t x) { return Level(im, line, x) >= threshold; };
  // Levels 20 200 20 90 95 30 90 20 at threshold 70 give left 3 and right 4: the bright pixels at
  // 1 and 6 have no bright neighbour.
  uint32_t x = 0;
  while (x + 1 < w && !(paper(x) && paper(x + 1))) ++x;
  if (x + 1 >= w) return false;
  left = x;
  // The pair at left ends this search at the latest, so right is at least left + 1.
  uint32_t r = w - 1;
  while (r > left && !(paper(r) && paper(r - 1))) --r;
  right = r;
  return true;
}

void CheckRecord(const RorUzOutlineRecord* record) {
  if (record == nullptr || record->Size != sizeof(RorUzOutlineRecord)) Fail(kRorUzBadRecord);
}

void Detect(const RorUzImageInfo* info, RorUzOutlineRecord* record) {
  CheckRecord(record);
  const OutlineImage im = CheckOutlineImage(info);
  const uint32_t threshold = PaperThreshold(im, *record);
  // Cleared before the search so that a page without paper leaves no earlier box in the record.
  record->Found = 0;
  record->Box = RorUzRect{};
  // Start values that the first line with paper replaces; y0 still at the height means that there
  // was none.
  uint32_t x0 = im.width, x1 = 0, y0 = im.height, y1 = 0;
  for (uint32_t y = 0; y < im.height; ++y) {
    uint32_t left = 0, right = 0;
    if (!PaperOfLine(im, y, threshold, left, right)) continue;
    x0 = std::min(x0, left), x1 = std::max(x1, right);
    y0 = std::min(y0, y), y1 = y;
  }
  if (y0 > y1 || y0 == im.height) Fail(kRorUzNoPaper);
  record->Found = 1;
  // x1 and y1 are the last pixel and line of paper, hence the + 1.
  record->Box = RorUzRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0 + 1),
                          static_cast<int32_t>(y1 - y0 + 1)};
}

// Whitens pixels [from, to) of line y.
void Whiten(const OutlineImage& im, uint32_t y, uint32_t from, uint32_t to) {
  if (from >= to) return;
  uint8_t* line = im.pixels + im.pitch * y;
  switch (im.bits) {
    case 1:
      // A clear bit is what Level reads as 255.
      for (uint32_t x = from; x < to; ++x) line[x >> 3] &= static_cast<uint8_t>(~(0x80u >> (x & 7)));
      return;
    case 8: std::memset(line + from, 255, to - from); return;
    default:
      if (im.plane) {
        for (int c = 0; c < 3; ++c) std::memset(line + c * im.plane + from, 255, to - from);
      } else {
        std::memset(line + 3 * uint64_t{from}, 255, 3 * uint64_t{to - from});
      }
  }
}

void Mask(RorUzImageInfo* info, RorUzOutlineRecord* record) {
  CheckRecord(record);
  const OutlineImage im = CheckOutlineImage(info);
  // Taken before any pixel is whitened: BackingLevel reads the border lines and columns that the
  // second loop changes.
  const uint32_t threshold = PaperThreshold(im, *record);
  // Looks for one line with paper first, so that a page without any fails unchanged instead of
  // coming out all white.
  bool any = false;
  for (uint32_t y = 0; y < im.height; ++y) {
    uint32_t left = 0, right = 0;
    if (!PaperOfLine(im, y, threshold, left, right)) continue;
    any = true;
    break;
  }
  if (!any) Fail(kRorUzNoPaper);
  for (uint32_t y = 0; y < im.height; ++y) {
    uint32_t left = 0, right = 0;
    // Each line is cut at its own two ends rather than at a common box, so the mask follows a
    // slanted sheet.
    if (!PaperOfLine(im, y, threshold, left, right)) {
      Whiten(im, y, 0, im.width);
      continue;
    }
    Whiten(im, y, 0, left);
    Whiten(im, y, right + 1, im.width);
  }
}

}  // namespace

}  // namespace roruz

RORUZ_EXPORT int32_t DetectOutline(const RorUzImageInfo* image, RorUzOutlineRecord* record) {
  return roruz::GuardExport([&] { roruz::Detect(image, record); });
}

RORUZ_EXPORT int32_t ImageMask(RorUzImageInfo* image, RorUzOutlineRecord* record) {
  return roruz::GuardExport([&] { roruz::Mask(image, record); });
}

RORUZ_EXPORT void ReleaseOutline(RorUzOutlineRecord* record) {
  // There is no result to report through, so a null record or a wrong size word is passed over.
  if (record == nullptr || record->Size != sizeof(RorUzOutlineRecord)) return;
  record->Found = 0;
  record->Box = RorUzRect{};
}
