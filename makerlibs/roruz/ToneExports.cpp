// The 16-bit gamma and the two histogram judgements (see RorUzFilters.h).
//
// NegaPosiJudge: a page whose histogram's median lies in the darker half is negative (dark
// paper). Hist2Brightness: the brightness that puts the paper level (the brightest level that
// holds at least 1 % of the samples, scanning from the bright end; from the dark end for a
// negative) on the gamma stage's white; faint originals are lifted by 4 per step of the
// adjustment. Both read Count counters, 256 or 4096.

#include <algorithm>
#include <cstring>

#include "makerlibs/roruz/ExportGuard.h"
#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/RorUzFilters.h"

namespace roruz {

namespace {

void CheckHistogram(const uint32_t* counts, int32_t count) {
  if (counts == nullptr || (count != 256 && count != 4096)) Fail(kRorUzBadRecord);
}

uint64_t Total(const uint32_t* counts, int32_t count) {
  uint64_t total = 0;
  for (int32_t i = 0; i < count; ++i) total += counts[i];
  return total;
}

void Gamma16(RorUzImageInfo* destination, const RorUzImageInfo* source, RorUzGammaTables* block) {
  if (block == nullptr || block->Size != sizeof(RorUzGammaTables) || block->Red == nullptr) Fail(kRorUzBadRecord);
  if (source == nullptr || destination == nullptr || source->StructSize != sizeof(RorUzImageInfo) ||
      destination->StructSize != sizeof(RorUzImageInfo)) {
    Fail(kRorUzBadImage);
  }
  const uint32_t bits = source->Bps;
  const uint32_t spp = source->Spp;
  const bool planes = source->Order == kRorUzLineOrder && spp == 3;
  if ((bits != 12 && bits != 16) || (spp != 1 && spp != 3) || destination->Bps != 8 || destination->Spp != spp ||
      destination->Width != source->Width || destination->Height < source->Height ||
      (spp == 3 && (block->Green == nullptr || block->Blue == nullptr))) {
    Fail(kRorUzBadImage);
  }
  const uint64_t width = source->Width;
  const uint64_t srcUsed = (planes ? width : width * spp) * 2;
  const uint64_t dstUsed = planes ? width : width * spp;
  if (srcUsed > source->Sync || dstUsed > destination->Sync) Fail(kRorUzBadImage);
  const uint64_t srcPitch = uint64_t{source->Sync} * (planes ? 3 : 1);
  const uint64_t dstPitch = uint64_t{destination->Sync} * (planes ? 3 : 1);
  const uint64_t h = source->Height;
  if (h == 0) return;
  const uint64_t srcLine = planes ? srcPitch : srcUsed;
  const uint64_t dstLine = planes ? dstPitch : dstUsed;
  if (source->Image == nullptr || destination->Image == nullptr || (h - 1) * srcPitch + srcLine > source->Size ||
      (h - 1) * dstPitch + dstLine > destination->Size) {
    Fail(kRorUzBadImage);
  }
  // In place the destination's lines are never ahead of the source's: forward order is safe.
  if (destination->Image == source->Image && dstPitch > srcPitch) Fail(kRorUzBadImage);
  const uint16_t mask = static_cast<uint16_t>((1u << bits) - 1);
  const uint8_t* tables[3] = {block->Red, spp == 3 ? block->Green : block->Red, spp == 3 ? block->Blue : block->Red};
  for (uint64_t y = 0; y < h; ++y) {
    const uint8_t* in = source->Image + y * srcPitch;
    uint8_t* out = destination->Image + y * dstPitch;
    if (planes) {
      for (uint32_t p = 0; p < 3; ++p) {
        const uint8_t* table = tables[p];
        const uint8_t* inPlane = in + p * uint64_t{source->Sync};
        uint8_t* outPlane = out + p * uint64_t{destination->Sync};
        for (uint64_t x = 0; x < width; ++x) {
          uint16_t v;
          std::memcpy(&v, inPlane + 2 * x, 2);
          outPlane[x] = table[v & mask];
        }
      }
    } else {
      const uint64_t samples = width * spp;
      for (uint64_t i = 0; i < samples; ++i) {
        uint16_t v;
        std::memcpy(&v, in + 2 * i, 2);
        out[i] = tables[i % spp][v & mask];
      }
    }
  }
}

int32_t Judge(const RorUzNegaPosiBlock* block) {
  if (block == nullptr || block->Size != sizeof(RorUzNegaPosiBlock)) Fail(kRorUzBadRecord);
  CheckHistogram(block->Counts, block->Count);
  const uint64_t total = Total(block->Counts, block->Count);
  if (total == 0) return 1;
  uint64_t seen = 0;
  int32_t median = 0;
  for (; median < block->Count; ++median) {
    seen += block->Counts[median];
    if (seen * 2 >= total) break;
  }
  return median * 2 < block->Count ? 0 : 1;
}

int32_t Brightness(const RorUzExposureBlock* block) {
  if (block == nullptr || block->Size != sizeof(RorUzExposureBlock)) Fail(kRorUzBadRecord);
  CheckHistogram(block->Counts, block->Count);
  const uint64_t total = Total(block->Counts, block->Count);
  if (total == 0) return 128;
  const uint64_t least = std::max<uint64_t>(1, total / 100);
  const bool negative = block->Polarity == 2;
  int32_t level = negative ? 0 : block->Count - 1;
  for (int32_t i = 0; i < block->Count; ++i) {
    const int32_t at = negative ? i : block->Count - 1 - i;
    if (block->Counts[at] >= least) {
      level = at;
      break;
    }
  }
  // The paper level on an 8-bit scale; brightness 128 leaves a paper at 255 where it is.
  const int32_t paper = block->Count == 256 ? level : level >> 4;
  const int32_t shown = negative ? 255 - paper : paper;
  const int32_t lift = std::clamp(block->FaintAdjustment, 0, 10) * 4;
  return std::clamp(128 + (255 - shown) / 2 + lift, 1, 255);
}

}  // namespace

}  // namespace roruz

RORUZ_EXPORT int32_t GammaFunc16Ex(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzGammaTables* b) {
  return roruz::GuardExport([&] { roruz::Gamma16(d, s, b); });
}

RORUZ_EXPORT int32_t NegaPosiJudge(RorUzNegaPosiBlock* b) {
  int32_t result = 1;
  roruz::GuardExport([&] { result = roruz::Judge(b); });
  return result;
}

RORUZ_EXPORT int32_t Hist2Brightness(RorUzExposureBlock* b) {
  int32_t result = 0;
  roruz::GuardExport([&] { result = roruz::Brightness(b); });
  return result;
}
