// Frame detection and clipping: the exports that work on whole pages of any depth, 1-bit included.

#include <algorithm>
#include <cstring>
#include <optional>

#include "makerlibs/pagegeometry/Raster.h"
#include "makerlibs/pagegeometry/SheetFinder.h"
#include "makerlibs/roruz/ExportGuard.h"
#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/RorUz.h"

namespace roruz {

namespace {

// The descriptor as a raster, every line inside its Size bytes; 16-bit samples are refused.
pagegeometry::Raster RasterOf(const RorUzImageInfo* info) {
  // The size word is tested before any other field is relied on.
  if (!info || info->StructSize != sizeof(RorUzImageInfo) || !info->Image) Fail(kRorUzBadImage);
  const uint32_t bits = info->Bps * info->Spp;
  pagegeometry::Raster raster{.data = info->Image, .pitch = info->Sync, .width = static_cast<int32_t>(info->Width),
                              .height = static_cast<int32_t>(info->Height), .bits = static_cast<int32_t>(bits)};
  // Line-ordered colour gets a depth mark of its own in place of 24, which is how Clip knows to
  // copy three planes. On gray or 1-bit images the order is ignored.
  if (info->Bps == 8 && info->Spp == 3 && info->Order == kRorUzLineOrder) raster.bits = pagegeometry::kPlanarColour;
  if (!(info->Bps == 1 && info->Spp == 1) && info->Bps != 8) Fail(kRorUzBadImage);
  if (!pagegeometry::IsUsable(raster)) Fail(kRorUzBadImage);
  // Multiplied in 64 bits, so a tall image cannot wrap round to a small product and pass.
  if (uint64_t(raster.LinePitch()) * info->Height > info->Size) Fail(kRorUzBadImage);
  return raster;
}

// Copies the rectangle at Left, Top of the source to X, Y of the destination. It is never trimmed:
// it must be non-empty and fit both images whole, or the call is refused before a byte is written.
// Destination pixels outside it stay as they are.
void Clip(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzClipRecord& r) {
  const pagegeometry::Raster from = RasterOf(src), to = RasterOf(dst);
  // The planar mark is compared too, so a planar source needs a planar destination.
  if (from.bits != to.bits) Fail(kRorUzBadImage);
  // Held in 64 bits so that the sums in the range checks, such as left + width, do not wrap.
  const int64_t left = r.Left, top = r.Top, width = r.Width, height = r.Height;
  if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > from.width || top + height > from.height) {
    Fail(kRorUzBadRecord);
  }
  if (r.X < 0 || r.Y < 0 || r.X + width > to.width || r.Y + height > to.height) Fail(kRorUzBadRecord);
  // A planar line is three runs of one byte per pixel, each one pitch after the last; 24-bit
  // pixels are one run of three bytes each.
  const int planes = from.bits == pagegeometry::kPlanarColour ? 3 : 1;
  const int64_t bytesPerPixel = from.bits == 24 ? 3 : 1;
  for (int64_t y = 0; y < height; ++y) {
    for (int p = 0; p < planes; ++p) {
      const uint8_t* a = from.Line(static_cast<int32_t>(top + y)) + p * from.pitch;
      uint8_t* b = to.Line(static_cast<int32_t>(r.Y + y)) + p * to.pitch;
      if (from.bits == 1) {
        // At 1 bit the offsets count bits and need not fall on a byte: left 10 begins at the third
        // pixel of byte 1.
        pagegeometry::CopyBits(a, left, b, r.X, width);
      } else {
        // With 24 bits, left 10 and width 100 copy 300 bytes from byte 30 on.
        std::memcpy(b + r.X * bytesPerPixel, a + left * bytesPerPixel, static_cast<size_t>(width * bytesPerPixel));
      }
    }
  }
}

}  // namespace

}  // namespace roruz

// The result 1 says that the search ran, not that a sheet was found; only an error gives 0.
RORUZ_EXPORT int32_t DetectWaku(const RorUzImageInfo* image, RorUzDetectWidthRecord* record) {
  const int32_t code = roruz::GuardExport([&] {
    if (!record || record->Size != sizeof(RorUzDetectWidthRecord)) roruz::Fail(kRorUzBadRecord);
    // Must come before the search: it refuses a null descriptor, and the next statement reads the
    // resolutions from it.
    const pagegeometry::Raster raster = roruz::RasterOf(image);
    const std::optional<pagegeometry::FoundSheet> found =
        pagegeometry::FindSheet(raster, static_cast<int32_t>(image->XRes), static_cast<int32_t>(image->YRes), false);
    // No sheet on the page: all four 0, as DetectWidth answers.
    const RorUzRect rect = found ? found->rect : RorUzRect{};
    record->X = rect.left;
    record->Y = rect.top;
    record->Width = rect.width;
    record->Length = rect.height;
  });
  return code == kRorUzOk ? 1 : 0;
}

// Returns the error code itself, where DetectWaku answers 1 or 0.
RORUZ_EXPORT int32_t ClipView(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzClipRecord* record) {
  return roruz::GuardExport([&] {
    if (!record || record->Size != sizeof(RorUzClipRecord)) roruz::Fail(kRorUzBadRecord);
    roruz::Clip(dst, src, *record);
  });
}
