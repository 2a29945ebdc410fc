// The image library's detectors on an A4 sheet (210 x 297 mm, turned by 3 degrees on the backing)
// scanned at 300 and 600 dpi across the device's full 8.5-inch width: slant and size on the colour
// page, colour or gray on the colour page, the paper of each piece on the gray page, all fed in
// pieces of 256 lines as the filter feeds them. "x copy" sets each against a memcpy of the same
// page in the same run; "held KiB" is what the detector keeps between pieces (heap growth while
// its session is open) and "held lines" the same in lines of the page. Every answer is checked
// against the page's known one (slant and size against where the sheet was laid, colour lines
// found on the colour page): a wrong answer fails the benchmark.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "RorUzCalls.h"
#include "makerlibs/roruz/RorUz.h"
#include "simulator/pages/PageGenerator.h"

namespace {

using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PixelFormat;

constexpr uint32_t kPieceLines = 256;

struct Page {
  uint32_t width = 0, length = 0, dpi = 0, bytesPerPixel = 0;
  std::vector<uint8_t> bytes;
  m470sim::pages::PageTruth truth;  // where the sheet lies on the page
  size_t LineBytes() const { return size_t{width} * bytesPerPixel; }
};

// The tolerances of the library's own tests of slant and size.
constexpr double kAngleTolerance = 0.05;  // degrees
constexpr int32_t kSizeTolerance = 2;      // pixels

// The slant's angle in degrees (its vector runs along the sheet's top edge).
double AngleOf(const RorUzPoint& slant) { return std::atan2(double(slant.y), double(slant.x)) * 180 / M_PI; }

bool SlantAndSizeRight(const RorUzSlantRecord& r, const Page& page, bench::RorUzCalls& calls) {
  const m470sim::pages::PageTruth& t = page.truth;
  char text[256];
  std::snprintf(text, sizeof text,
                "DetectSlantAndSizeEx found %.3f degrees, %d x %d at (%d, %d); the sheet lies at %.3f degrees, "
                "%d x %d at (%d, %d)",
                AngleOf(r.FrontSlant), r.Front.width, r.Front.height, r.Front.left, r.Front.top, t.angleDegrees,
                t.width, t.height, t.left, t.top);
  const bool right = std::abs(AngleOf(r.FrontSlant) - t.angleDegrees) <= kAngleTolerance &&
                     std::abs(r.Front.width - t.width) <= kSizeTolerance &&
                     std::abs(r.Front.height - t.height) <= kSizeTolerance &&
                     std::abs(r.Front.left - t.left) <= kSizeTolerance && std::abs(r.Front.top - t.top) <= kSizeTolerance;
  return calls.Right(right, text);
}

const Page& PageAt(uint32_t dpi, bool colour) {
  static std::map<std::pair<uint32_t, bool>, std::unique_ptr<Page>> pages;
  auto& slot = pages[{dpi, colour}];
  if (!slot) {
    PageSpec spec;
    spec.xres = spec.yres = dpi;
    spec.angleDegrees = 3;
    spec.document.kind = DocumentKind::ColorPatches;
    spec.format = colour ? PixelFormat::Rgb8 : PixelFormat::Gray8;
    const PageGenerator generator(spec);
    slot = std::make_unique<Page>();
    slot->width = generator.Width();
    slot->length = generator.Length();
    slot->dpi = dpi;
    slot->bytesPerPixel = colour ? 3 : 1;
    slot->bytes = generator.RenderPage();
    slot->truth = generator.Truth();
  }
  return *slot;
}

RorUzImageInfo Piece(const Page& page, uint32_t first, uint32_t lines) {
  RorUzImageInfo info{};
  info.StructSize = sizeof info;
  info.Image = const_cast<uint8_t*>(page.bytes.data()) + first * page.LineBytes();
  info.Width = page.width;
  info.Height = lines;
  info.Sync = static_cast<uint32_t>(page.LineBytes());
  info.Size = static_cast<uint32_t>(lines * page.LineBytes());
  info.Bps = 8;
  info.Spp = page.bytesPerPixel;
  info.XRes = info.YRes = page.dpi;
  return info;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// detect(page, calls) runs the detector over the page; a call that fails fails the benchmark.
template <class Detect>
void Run(benchmark::State& state, const Page& page, Detect detect) {
  bench::RorUzCalls calls;
  double seconds = 0;
  size_t held = 0;
  for (auto _ : state) {
    const double start = bench::ThreadSeconds();
    held = detect(page, calls);
    seconds += bench::ThreadSeconds() - start;
    if (calls.Failed()) break;
  }
  if (!calls.Report(state)) return;
  bench::CountAgainstMemcpy(state, seconds, page.bytes);
  state.counters["held KiB"] = static_cast<double>(held) / 1024;
  state.counters["held lines"] = static_cast<double>(held) / static_cast<double>(page.LineBytes());
}

void BM_DetectSlantAndSize(benchmark::State& state) {
  Run(state, PageAt(static_cast<uint32_t>(state.range(0)), true), [](const Page& page, bench::RorUzCalls& calls) {
    RorUzSlantRecord r{};
    r.Size = sizeof r;
    const size_t before = HeapInUse();
    RorUzImageInfo start = Piece(page, 0, page.length);
    start.Image = nullptr;
    r.Phase = kSlantStart;
    size_t held = 0;
    if (calls.Ok(DetectSlantAndSizeEx(&start, &r), "DetectSlantAndSizeEx (start)")) {
      for (uint32_t y = 0; y < page.length; y += kPieceLines) {
        const RorUzImageInfo piece = Piece(page, y, std::min(kPieceLines, page.length - y));
        r.Phase = y == 0 ? kSlantFirst : kSlantMiddle;
        if (!calls.Ok(DetectSlantAndSizeEx(&piece, &r), "DetectSlantAndSizeEx (piece)")) break;
        held = std::max(held, HeapInUse() - before);
      }
      r.Phase = kSlantCompute;
      if (!calls.Failed() && calls.Ok(DetectSlantAndSizeEx(nullptr, &r), "DetectSlantAndSizeEx (compute)")) {
        SlantAndSizeRight(r, page, calls);
      }
    }
    r.Phase = kSlantRelease;
    calls.Ok(DetectSlantAndSizeEx(nullptr, &r), "DetectSlantAndSizeEx (release)");
    return held;
  });
}

void BM_IsColorImage(benchmark::State& state) {
  Run(state, PageAt(static_cast<uint32_t>(state.range(0)), true), [](const Page& page, bench::RorUzCalls& calls) {
    RorUzColorRecord r{};
    r.Size = sizeof r;
    r.XRes = r.YRes = page.dpi;
    r.ThresholdMode = kColorThresholdLevels;
    r.Level1 = r.Level2 = 2;
    const size_t before = HeapInUse();
    r.Phase = kColorStart;
    size_t held = 0;
    if (calls.Ok(IsColorImage(nullptr, &r), "IsColorImage (start)")) {
      for (uint32_t y = 0; y < page.length; y += kPieceLines) {
        const RorUzImageInfo piece = Piece(page, y, std::min(kPieceLines, page.length - y));
        r.Phase = kColorPiece;
        if (!calls.Ok(IsColorImage(&piece, &r), "IsColorImage (piece)")) break;
        held = std::max(held, HeapInUse() - before);
      }
    }
    // The patches and the wedge's colour lines: a colour page found gray measured nothing.
    if (!calls.Failed()) calls.Right(r.ColorLines > 0, "IsColorImage found no colour lines on the colour page");
    r.Phase = kColorRelease;
    calls.Ok(IsColorImage(nullptr, &r), "IsColorImage (release)");
    return held;
  });
}

void BM_DetectWidth(benchmark::State& state) {
  Run(state, PageAt(static_cast<uint32_t>(state.range(0)), false), [](const Page& page, bench::RorUzCalls& calls) {
    RorUzDetectWidthRecord r{};
    r.Size = sizeof r;
    for (uint32_t y = 0; y < page.length; y += kPieceLines) {
      const RorUzImageInfo piece = Piece(page, y, std::min(kPieceLines, page.length - y));
      if (!calls.NonZero(DetectWidth(&piece, &r), "DetectWidth")) break;
      benchmark::DoNotOptimize(r.Width);
    }
    return size_t{0};  // nothing is kept between pieces
  });
}

BENCHMARK(BM_DetectSlantAndSize)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsColorImage)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectWidth)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
