// Median and averaging over a 3 x 3 neighbourhood, band by band (see RorUzFilters.h).
//
// Method: each output line is computed from three source lines (above, itself, below), every
// sample from the 3 x 3 samples of its own channel; columns outside the line repeat the edge
// column. A run keeps copies of the last two source lines of the band before, so a page fed in
// bands of any size comes out byte for byte as the page fed whole.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "makerlibs/roruz/BandKernel.h"
#include "makerlibs/roruz/ExportGuard.h"
#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/Handles.h"
#include "makerlibs/roruz/RorUzFilters.h"

namespace roruz {

namespace {

// The lines of an 8-bit descriptor, checked: every line lies inside Size bytes.
struct Lines {
  uint8_t* image = nullptr;
  uint32_t width = 0, height = 0, sync = 0, spp = 1;
  bool planes = false;
  uint64_t pitch = 0;      // bytes from one line to the next
  uint64_t lineBytes = 0;  // bytes of a line the filter touches

  uint8_t* Line(uint32_t y) const { return image + y * pitch; }
};

Lines CheckLines(const RorUzImageInfo* info, uint32_t linesNeeded) {
  if (info == nullptr || info->StructSize != sizeof(RorUzImageInfo)) Fail(kRorUzBadImage);
  Lines lines;
  lines.image = info->Image;
  lines.width = info->Width;
  lines.height = info->Height;
  lines.sync = info->Sync;
  lines.spp = info->Spp;
  lines.planes = info->Order == kRorUzLineOrder && info->Spp == 3;
  if (info->Bps != 8 || (info->Spp != 1 && info->Spp != 3) || info->Width == 0) Fail(kRorUzBadImage);
  const uint64_t used = lines.planes ? info->Width : uint64_t{info->Width} * info->Spp;
  if (used > info->Sync) Fail(kRorUzBadImage);
  lines.pitch = lines.planes ? uint64_t{info->Sync} * 3 : info->Sync;
  lines.lineBytes = lines.planes ? lines.pitch : used;
  if (linesNeeded > 0 && (lines.image == nullptr || (linesNeeded - 1) * lines.pitch + lines.lineBytes > info->Size)) {
    Fail(kRorUzBadImage);
  }
  return lines;
}

struct MedianKernel {
  static void Line(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, uint32_t count, uint32_t spp) {
    MedianLine(a, b, c, out, count, spp);
  }
};
struct AverageKernel {
  static void Line(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, uint32_t count, uint32_t spp) {
    AverageLine(a, b, c, out, count, spp);
  }
};

template <class Kernel>
void FilterLine(const Lines& geometry, const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out) {
  if (geometry.planes) {
    for (uint32_t p = 0; p < 3; ++p) {
      const uint64_t o = p * uint64_t{geometry.sync};
      Kernel::Line(a + o, b + o, c + o, out + o, geometry.width, 1);
    }
  } else {
    Kernel::Line(a, b, c, out, geometry.width, geometry.spp);
  }
}

class BandRun : public Session {
 public:
  std::vector<uint8_t> before;  // the line above the held line
  std::vector<uint8_t> held;    // the band's last line, not yet written
};

enum class Phase { Start, Continue, Finish, Whole };

template <class Kernel>
void RunBand(RorUzImageInfo* destination, const RorUzImageInfo* source, RorUzBandBlock* block, Phase phase) {
  if (block == nullptr || block->Size != sizeof(RorUzBandBlock)) Fail(kRorUzBadRecord);
  const Lines src = CheckLines(source, source ? source->Height : 0);
  BandRun* run = nullptr;
  if (phase == Phase::Start || phase == Phase::Whole) {
    if (block->Handle != 0) CloseSession(block->Handle);
    block->Handle = 0;
  } else {
    run = &SessionOf<BandRun>(block->Handle);
  }
  const uint32_t h = src.height;
  // Copies of the band's lines: the destination may be the source.
  std::vector<uint8_t> band(h * src.lineBytes);
  for (uint32_t y = 0; y < h; ++y) std::memcpy(&band[y * src.lineBytes], src.Line(y), src.lineBytes);
  auto bandLine = [&](uint32_t y) { return &band[y * src.lineBytes]; };

  std::vector<const uint8_t*> rows;
  rows.reserve(h + 3);
  if (run) {
    rows.push_back(run->before.data());
    rows.push_back(run->held.data());
  } else if (h > 0) {
    rows.push_back(bandLine(0));
  }
  for (uint32_t y = 0; y < h; ++y) rows.push_back(bandLine(y));
  const bool lastPiece = phase == Phase::Finish || phase == Phase::Whole;
  if (lastPiece && !rows.empty()) rows.push_back(rows.back());
  const uint32_t outLines = rows.size() >= 3 ? static_cast<uint32_t>(rows.size() - 2) : 0;

  const Lines dst = CheckLines(destination, outLines);
  if (dst.width != src.width || dst.spp != src.spp || dst.planes != src.planes || dst.lineBytes != src.lineBytes) {
    Fail(kRorUzBadImage);
  }
  for (uint32_t y = 0; y < outLines; ++y) FilterLine<Kernel>(src, rows[y], rows[y + 1], rows[y + 2], dst.Line(y));
  destination->Height = outLines;

  if (lastPiece) {
    if (run) CloseSession(block->Handle);
    block->Handle = 0;
    return;
  }
  // Keep the last two source lines for the next band.
  std::vector<uint8_t> before(rows[rows.size() - 2], rows[rows.size() - 2] + src.lineBytes);
  std::vector<uint8_t> held(rows.back(), rows.back() + src.lineBytes);
  if (!run) {
    auto fresh = std::make_unique<BandRun>();
    run = fresh.get();
    block->Handle = OpenSession(std::move(fresh));
  }
  run->before = std::move(before);
  run->held = std::move(held);
}

int32_t ReleaseRun(RorUzBandBlock* block) {
  return GuardExport([&] {
    if (block == nullptr || block->Size != sizeof(RorUzBandBlock)) Fail(kRorUzBadRecord);
    if (block->Handle != 0) CloseSession(block->Handle);
    block->Handle = 0;
  });
}

template <class Kernel>
int32_t Band(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b, Phase phase) {
  return GuardExport([&] { RunBand<Kernel>(d, s, b, phase); });
}

}  // namespace

}  // namespace roruz

using roruz::AverageKernel;
using roruz::Band;
using roruz::MedianKernel;
using roruz::Phase;

RORUZ_EXPORT int32_t MedianFuncStart(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b) {
  return Band<MedianKernel>(d, s, b, Phase::Start);
}
RORUZ_EXPORT int32_t MedianFuncCont(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b) {
  return Band<MedianKernel>(d, s, b, Phase::Continue);
}
RORUZ_EXPORT int32_t MedianFuncFinish(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b) {
  return Band<MedianKernel>(d, s, b, Phase::Finish);
}
RORUZ_EXPORT int32_t MedianFunc(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b) {
  return Band<MedianKernel>(d, s, b, Phase::Whole);
}
RORUZ_EXPORT int32_t CreateMedianFuncHandle(RorUzBandBlock* b) {
  return roruz::GuardExport([&] {
    if (b == nullptr || b->Size != sizeof(RorUzBandBlock)) roruz::Fail(kRorUzBadRecord);
  });
}
RORUZ_EXPORT int32_t ReleaseMedianFuncHandle(RorUzBandBlock* b) { return roruz::ReleaseRun(b); }
RORUZ_EXPORT int32_t AvgFilterStart(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b) {
  return Band<AverageKernel>(d, s, b, Phase::Start);
}
RORUZ_EXPORT int32_t AvgFilterCont(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b) {
  return Band<AverageKernel>(d, s, b, Phase::Continue);
}
RORUZ_EXPORT int32_t AvgFilterEnd(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b) {
  return Band<AverageKernel>(d, s, b, Phase::Finish);
}
RORUZ_EXPORT int32_t AvgFilter(RorUzImageInfo* d, const RorUzImageInfo* s, RorUzBandBlock* b) {
  return Band<AverageKernel>(d, s, b, Phase::Whole);
}
RORUZ_EXPORT int32_t ReleaseAvgFilterHandle(RorUzBandBlock* b) { return roruz::ReleaseRun(b); }
