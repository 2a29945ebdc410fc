// ToGrayRect (RorUz.h): 8-bit colour to gray with the driver's weights, in place or into another
// image.

#include <cstring>

#include "makerlibs/roruz/ExportGuard.h"
#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/ImageAccess.h"
#include "makerlibs/roruz/RorUz.h"

namespace roruz {

namespace {

void ToGray(RorUzImageInfo* destination, const RorUzImageInfo* source, RorUzToGrayBlock* block) {
  if (block == nullptr || block->Size != sizeof(RorUzToGrayBlock)) Fail(kRorUzBadRecord);
  if (source == nullptr || destination == nullptr || source->StructSize != sizeof(RorUzImageInfo) ||
      destination->StructSize != sizeof(RorUzImageInfo)) {
    Fail(kRorUzBadImage);
  }
  // The size comes from the source alone; the destination must match its width and have room for
  // at least its lines.
  const uint32_t w = source->Width, h = source->Height;
  const bool planes = source->Order == kRorUzLineOrder;
  if (source->Bps != 8 || source->Spp != 3 || source->Order > kRorUzLineOrder || destination->Bps != 8 ||
      destination->Spp != 1 || destination->Width != w || destination->Height < h || w > kMaxWidth || h > kMaxLines) {
    Fail(kRorUzBadImage);
  }
  // With planes, one image line is three runs of Sync bytes, one per colour, so the next line
  // starts three Syncs on.
  const uint64_t srcPitch = uint64_t{source->Sync} * (planes ? 3 : 1);
  const uint64_t dstPitch = destination->Sync;
  // An empty image leaves before the buffers are looked at, so null Image pointers pass here.
  if (h == 0) {
    destination->Height = 0;
    return;
  }
  if (source->Sync < (planes ? w : 3 * uint64_t{w}) || dstPitch < w || !source->Image || !destination->Image ||
      srcPitch * h > source->Size || dstPitch * h > destination->Size) {
    Fail(kRorUzBadImage);
  }
  // In place the gray line never runs ahead of the colour it is made of.
  if (source->Image == destination->Image && dstPitch > srcPitch) Fail(kRorUzBadImage);
  // Distance from one colour of a pixel to the next: a whole plane line, or one byte when
  // interleaved.
  const uint64_t plane = planes ? source->Sync : 1;
  const uint64_t step = planes ? 1 : 3;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* in = source->Image + srcPitch * y;
    uint8_t* out = destination->Image + dstPitch * y;
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = in + step * x;
      // The weights add up to 65536, so the shift divides by their sum and equal colours keep
      // their level: 255, 255, 255 gives 255 x 65536 >> 16 = 255. Fractions are cut off, not
      // rounded.
      out[x] = static_cast<uint8_t>((p[0] * 19661u + p[plane] * 38666u + p[2 * plane] * 7209u) >> 16);
    }
  }
  // The destination may come in taller; its record then shrinks to the lines written.
  destination->Height = h;
}

}  // namespace

}  // namespace roruz

RORUZ_EXPORT int32_t ToGrayRect(RorUzImageInfo* destination, const RorUzImageInfo* source, RorUzToGrayBlock* block) {
  return roruz::GuardExport([&] { roruz::ToGray(destination, source, block); });
}
