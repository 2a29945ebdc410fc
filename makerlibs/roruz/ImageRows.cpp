/*
 * Checks a descriptor against the row format a caller asks for and keeps what Row needs to form
 * line pointers. The members are set only after every check has passed.
 */
#include "makerlibs/roruz/ImageRows.h"

#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/ImageAccess.h"

namespace roruz {

namespace {

// Any8 lets a caller take gray and colour alike; it must then look at Spp() to tell them apart.
bool Accepts(RowFormat format, uint32_t bps, uint32_t spp) {
  switch (format) {
    case RowFormat::Gray8: return bps == 8 && spp == 1;
    case RowFormat::Rgb8: return bps == 8 && spp == 3;
    case RowFormat::Any8: return bps == 8 && (spp == 1 || spp == 3);
    case RowFormat::Bits1: return bps == 1 && spp == 1;
  }
  return false;
}

}  // namespace

ImageRows::ImageRows(const RorUzImageInfo* info, RowFormat format) {
  if (info == nullptr || info->StructSize != sizeof(RorUzImageInfo)) Fail(kRorUzBadImage);
  if (info->Height == 0) return;
  // Rows are pixel-ordered; a line-ordered mark on one sample per pixel changes nothing.
  const bool pixelOrder = info->Order == 0 || (info->Order == kRorUzLineOrder && info->Spp == 1);
  if (!Accepts(format, info->Bps, info->Spp) || !pixelOrder) Fail(kRorUzBadImage);
  if (info->Width == 0 || info->Width > kMaxWidth || info->Height > kMaxLines) Fail(kRorUzBadImage);
  // Rounded up to whole bytes: 1001 pixels of 1 bit take 126.
  const uint64_t lineBytes = (uint64_t{info->Width} * info->Spp * info->Bps + 7) / 8;
  if (info->Sync < lineBytes) Fail(kRorUzBadImage);
  // The last line needs only its samples, not its padding: Sync 128, 126 line bytes and 10 lines
  // need 1278 bytes, not 1280. Height is at least 1 here, so Height - 1 cannot wrap.
  const uint64_t extent = uint64_t{info->Sync} * (info->Height - 1) + lineBytes;
  if (info->Image == nullptr || extent > info->Size) Fail(kRorUzBadImage);
  m_Image = info->Image;
  m_Width = info->Width;
  m_Height = info->Height;
  m_Sync = info->Sync;
  m_Spp = info->Spp;
  m_LineBytes = static_cast<uint32_t>(lineBytes);
}

}  // namespace roruz
