// IsBlankPageEx2: the ink pixels of a page inside a border (see RorUz.h).
//
// Method: 1-bit lines are counted a byte at a time (a population count of the ink bits after the
// border's bits are masked off); gray and colour pixels are compared with the level one by one.
// The border keeps the sheet's edges and their shadow out of the count.

#include <algorithm>
#include <bit>

#include "makerlibs/roruz/ExportGuard.h"
#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/ImageRows.h"
#include "makerlibs/roruz/RorUz.h"

namespace roruz {

namespace {

int64_t CountBits(const ImageRows& rows, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, bool inkIsSet) {
  int64_t count = 0;
  const uint32_t first = x0 / 8, last = (x1 - 1) / 8;
  const uint8_t headMask = static_cast<uint8_t>(0xFF >> (x0 % 8));
  const uint8_t tailMask = static_cast<uint8_t>(0xFF << (7 - (x1 - 1) % 8));
  for (uint32_t y = y0; y < y1; ++y) {
    const uint8_t* p = rows.Row(y);
    for (uint32_t i = first; i <= last; ++i) {
      uint8_t v = inkIsSet ? p[i] : static_cast<uint8_t>(~p[i]);
      if (i == first) v &= headMask;
      if (i == last) v &= tailMask;
      count += std::popcount(v);
    }
  }
  return count;
}

int64_t CountLevels(const ImageRows& rows, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, int32_t level,
                    bool darkIsInk) {
  int64_t count = 0;
  const uint32_t spp = rows.Spp();
  if (spp == 1) {
    // A gray line's count in 32 bits, the comparison alone in the loop, which the compiler widens.
    const uint32_t dark = static_cast<uint32_t>(std::clamp(level, 0, 256));
    const uint32_t light = static_cast<uint32_t>(std::clamp(255 - level, -1, 255));
    for (uint32_t y = y0; y < y1; ++y) {
      const uint8_t* p = rows.Row(y);
      uint32_t n = 0;
      if (darkIsInk) {
        for (uint32_t x = x0; x < x1; ++x) n += p[x] < dark;
      } else {
        for (uint32_t x = x0; x < x1; ++x) n += static_cast<int32_t>(p[x]) > static_cast<int32_t>(light);
      }
      count += n;
    }
    return count;
  }
  for (uint32_t y = y0; y < y1; ++y) {
    const uint8_t* p = rows.Row(y) + size_t{x0} * spp;
    for (uint32_t x = x0; x < x1; ++x, p += spp) {
      int32_t v = p[0];
      if (spp == 3) v = std::max({v, int32_t{p[1]}, int32_t{p[2]}});
      count += darkIsInk ? v < level : v > 255 - level;
    }
  }
  return count;
}

int64_t CountInk(const RorUzImageInfo* image, RorUzBlankPageRecord& record) {
  if (image == nullptr || image->StructSize != sizeof(RorUzImageInfo)) Fail(kRorUzBadImage);
  const bool bits = image->Bps == 1;
  const ImageRows rows(image, bits ? RowFormat::Bits1 : RowFormat::Any8);
  const int64_t edge = std::max<int64_t>(0, record.Edge);
  record.XEdge = static_cast<int32_t>(std::min<int64_t>(edge * image->XRes / 100, INT32_MAX));
  record.YEdge = static_cast<int32_t>(std::min<int64_t>(edge * (image->YRes ? image->YRes : image->XRes) / 100,
                                                        INT32_MAX));
  const uint32_t xe = static_cast<uint32_t>(record.XEdge), ye = static_cast<uint32_t>(record.YEdge);
  if (rows.Height() == 0 || 2ull * xe >= rows.Width() || 2ull * ye >= rows.Height()) return 0;
  const uint32_t x0 = xe, x1 = rows.Width() - xe, y0 = ye, y1 = rows.Height() - ye;
  return bits ? CountBits(rows, x0, x1, y0, y1, record.Ink != 0)
              : CountLevels(rows, x0, x1, y0, y1, record.Level, record.Ink != 0);
}

}  // namespace

}  // namespace roruz

using namespace roruz;

RORUZ_EXPORT int32_t IsBlankPageEx2(const RorUzImageInfo* image, RorUzBlankPageRecord* record) {
  int64_t count = 0;
  const int32_t code = GuardExport([&] {
    if (record == nullptr || record->Size != sizeof(RorUzBlankPageRecord)) Fail(kRorUzBadRecord);
    count = CountInk(image, *record);
  });
  return code == kRorUzOk ? static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)) : -1;
}
