// Median and averaging over a 3 x 3 neighbourhood, band by band (see RorUzFilters.h).
//
// Method: each output line is computed from three source lines (above, itself, below), every
// sample from the 3 x 3 samples of its own channel; columns outside the line repeat the edge
// column. A run keeps copies of the last two source lines fed, so a page fed in bands of any size
// comes out byte for byte as the page fed whole.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "makerlibs/roruz/BandKernel.h"
#include "makerlibs/roruz/ExportGuard.h"
#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/Handles.h"
#include "makerlibs/roruz/LineWindow.h"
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

// A page's run: the geometry of its first band and the last source lines, held between bands (so
// that nothing is allocated per band, and a band may be filtered in place).
class BandRun : public Session {
 public:
  explicit BandRun(const Lines& first) : geometry(first), window(static_cast<uint32_t>(first.lineBytes), 1) {}
  Lines geometry;
  LineWindow window;
};

enum class Phase { Start, Continue, Finish, Whole };

bool SameGeometry(const Lines& a, const Lines& b) {
  return a.width == b.width && a.spp == b.spp && a.planes == b.planes && a.lineBytes == b.lineBytes &&
         (!a.planes || a.sync == b.sync);
}

template <class Kernel>
void RunBand(RorUzImageInfo* destination, const RorUzImageInfo* source, RorUzBandBlock* block, Phase phase) {
  if (block == nullptr || block->Size != sizeof(RorUzBandBlock)) Fail(kRorUzBadRecord);
  const Lines src = CheckLines(source, source ? source->Height : 0);
  std::unique_ptr<BandRun> opening;
  if (phase == Phase::Start || phase == Phase::Whole) {
    if (block->Handle != 0) CloseSession(block->Handle);
    block->Handle = 0;
    if (src.lineBytes > UINT32_MAX) Fail(kRorUzBadImage);
    opening = std::make_unique<BandRun>(src);
  }
  BandRun& run = opening ? *opening : SessionOf<BandRun>(block->Handle);
  // The held lines are the first band's: a band of another geometry cannot continue them.
  if (src.height != 0 && !SameGeometry(src, run.geometry)) Fail(kRorUzBadImage);
  const Lines& geometry = run.geometry;
  const bool lastPiece = phase == Phase::Finish || phase == Phase::Whole;
  const uint64_t outLines = lastPiece ? run.window.OutOfFlush(src.height) : run.window.OutOfFeed(src.height);
  const Lines dst = CheckLines(destination, static_cast<uint32_t>(outLines));
  if (!SameGeometry(dst, geometry)) Fail(kRorUzBadImage);

  uint32_t written = 0;
  const auto emit = [&](const uint8_t* const* rows) {
    FilterLine<Kernel>(geometry, rows[0], rows[1], rows[2], dst.Line(written++));
  };
  if (src.height != 0) run.window.Feed(src.Line(0), src.pitch, src.height, emit);
  if (lastPiece) run.window.Flush(emit);
  destination->Height = written;

  if (lastPiece) {
    if (!opening) CloseSession(block->Handle);
    block->Handle = 0;
  } else if (opening) {
    block->Handle = OpenSession(std::move(opening));
  }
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
