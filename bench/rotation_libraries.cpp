// The rotation, slant, free-rotation and direction libraries, and the driver's quarter turn, on an
// A4 sheet (210 x 297 mm, turned by 3 degrees on the backing) scanned at 300 dpi nine inches across
// (the turned sheet's corners on the page), gray and colour; the direction on an upright 150 x 200 mm
// text sheet cut from its page in 1 bit; the quarter turn on an A4 page its sheet fills at 300 dpi,
// gray and colour (side by side and in planes), and beside it its plain pixel-by-pixel form. "x
// copy" sets each against a memcpy of the same page in the same run. Every call's result is
// checked: a failed call ends the benchmark with an error.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/pipeline/RotateImage.h"
#include "makerlibs/dasker/Dasker.h"
#include "makerlibs/quendl/Quendl.h"
#include "makerlibs/torvix/Torvix.h"
#include "makerlibs/vashel20/Direction.h"
#include "simulator/pages/PageGenerator.h"

namespace {

using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PixelFormat;

constexpr uint32_t kDpi = 300;

struct Page {
  int32_t width = 0, length = 0, bits = 8;
  int32_t pitch = 0;
  std::vector<uint8_t> bytes;
  m470sim::pages::PageTruth truth;
};

// bits 1 (a set bit black, the text upright), 8 or 24.
const Page& PageOf(int32_t bits) {
  static std::map<int32_t, std::unique_ptr<Page>> pages;
  auto& slot = pages[bits];
  if (slot) return *slot;
  PageSpec spec;
  spec.xres = spec.yres = kDpi;
  spec.angleDegrees = bits == 1 ? 0 : 3;
  // Nine inches across, so that the turned sheet's corners lie on the page; the text page on white.
  spec.imageWidth = 9 * kDpi;
  spec.offsetXmm = 8;
  if (bits == 1) {
    // The direction on a 150 x 200 mm text sheet, the page the direction tests read.
    spec.paperWidthMm = 150;
    spec.paperLengthMm = 200;
    spec.offsetXmm = spec.offsetYmm = 25;
  }
  spec.document.kind = DocumentKind::Text;
  spec.format = bits == 24 ? PixelFormat::Rgb8 : PixelFormat::Gray8;
  const PageGenerator generator(spec);
  slot = std::make_unique<Page>();
  Page& p = *slot;
  p.width = static_cast<int32_t>(generator.Width());
  p.length = static_cast<int32_t>(generator.Length());
  p.bits = bits;
  p.truth = generator.Truth();
  std::vector<uint8_t> rendered = generator.RenderPage();
  if (bits != 1) {
    p.pitch = static_cast<int32_t>(generator.LineBytes());
    p.bytes = std::move(rendered);
    return p;
  }
  // The sheet alone, as the geometry step hands it on.
  const auto& t = p.truth;
  p.width = t.width - 8;
  p.length = t.height - 8;
  p.pitch = (p.width + 31) / 32 * 4;
  p.bytes.assign(size_t(p.pitch) * p.length, 0);
  for (int32_t y = 0; y < p.length; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      if (rendered[size_t(y + t.top + 4) * generator.LineBytes() + x + t.left + 4] < 128) {
        p.bytes[size_t(y) * p.pitch + x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
  }
  return p;
}

template <class Work>
void Run(benchmark::State& state, const Page& page, Work work) {
  double seconds = 0;
  for (auto _ : state) {
    const double start = bench::ThreadSeconds();
    const int32_t result = work();
    seconds += bench::ThreadSeconds() - start;
    if (result != 0) {
      static char text[64];
      std::snprintf(text, sizeof text, "the call gave %d", result);
      state.SkipWithError(text);
      return;
    }
  }
  bench::CountAgainstMemcpy(state, seconds, page.bytes);
}

void BM_Torvix(benchmark::State& state) {
  const Page& page = PageOf(static_cast<int32_t>(state.range(0)));
  TorvixBlock block;
  block.XRes = block.YRes = kDpi;
  const auto at = [](const m470sim::pages::PointF& p) { return TorvixPoint{int32_t(std::lround(p.x)), int32_t(std::lround(p.y))}; };
  block.LeftTop = at(page.truth.leftTop), block.RightTop = at(page.truth.rightTop);
  block.LeftBottom = at(page.truth.leftBottom), block.RightBottom = at(page.truth.rightBottom);
  if (fnGetPaperSize(&block) != 0) return state.SkipWithError("no paper size");
  std::vector<uint8_t> out(size_t(page.pitch) * block.PaperCy, 0xFF);
  const TorvixImage from{const_cast<uint8_t*>(page.bytes.data()), page.pitch, page.length, page.width, page.length, page.bits, page.width};
  TorvixImage to{out.data(), page.pitch, block.PaperCy, block.PaperCx, block.PaperCy, page.bits, block.PaperCx};
  Run(state, page, [&] { return fnTorvix2(&from, &to, &block); });
}

void BM_RemoveSlant(benchmark::State& state) {
  const Page& page = PageOf(static_cast<int32_t>(state.range(0)));
  std::vector<uint8_t> out(page.bytes.size());
  rms_modeset(1);
  Run(state, page, [&] {
    return rm_slant(const_cast<uint8_t*>(page.bytes.data()), out.data(), page.pitch, page.width, page.length, page.bits, 128);
  });
}

void BM_FreeRotate(benchmark::State& state) {
  const Page& page = PageOf(static_cast<int32_t>(state.range(0)));
  std::vector<uint8_t> out(page.bytes.size());
  QuendlRecord from{const_cast<uint8_t*>(page.bytes.data()), page.pitch, page.width, 0, 0, page.width, page.length};
  QuendlRecord to{out.data(), page.pitch, page.width, 0, 0, page.width, page.length};
  QuendlCentre a{page.width / 2, page.length / 2}, b = a;
  auto* rotate = page.bits == 8 ? free_rotate8s : free_rotate24s;
  Run(state, page, [&] { return rotate(&from, &to, &a, &b, 3.0); });
}

void BM_RecognizeDirection(benchmark::State& state) {
  const Page& page = PageOf(1);
  VashelImage image{const_cast<uint8_t*>(page.bytes.data()), page.pitch, page.width, page.length, int32_t(kDpi)};
  Run(state, page, [&] {
    int32_t direction = -1;
    const int32_t result = OcrRecognizeDirection(&image, &direction);
    return result != 0 ? result : direction;  // upright: 0
  });
}

// An A4 sheet filling the page at 300 dpi (2480 x 3508), gray or colour side by side; planes
// (order 1) are the colour page's samples one plane after the other on each line.
const Page& A4Of(int32_t bits, int32_t order) {
  static std::map<int32_t, std::unique_ptr<Page>> pages;
  auto& slot = pages[bits * 2 + order];
  if (slot) return *slot;
  PageSpec spec;
  spec.xres = spec.yres = kDpi;
  spec.offsetXmm = spec.offsetYmm = 0;
  spec.imageWidth = static_cast<uint32_t>(std::lround(210 / 25.4 * kDpi));
  spec.imageLength = static_cast<uint32_t>(std::lround(297 / 25.4 * kDpi));
  spec.document.kind = DocumentKind::Text;
  spec.format = bits == 8 ? PixelFormat::Gray8 : order == 1 ? PixelFormat::Rgb8LineOrder : PixelFormat::Rgb8;
  const PageGenerator generator(spec);
  slot = std::make_unique<Page>();
  slot->width = static_cast<int32_t>(generator.Width());
  slot->length = static_cast<int32_t>(generator.Length());
  slot->bits = bits;
  slot->pitch = static_cast<int32_t>(generator.LineBytes());
  slot->bytes = generator.RenderPage();
  return *slot;
}

// Args: bits, angle, order (colour: 0 side by side, 1 planes). 1-bit turns the direction's sheet.
void BM_RotateImage(benchmark::State& state) {
  const int32_t bits = static_cast<int32_t>(state.range(0)), angle = static_cast<int32_t>(state.range(1));
  const int32_t order = static_cast<int32_t>(state.range(2));
  const Page& page = bits == 1 ? PageOf(1) : A4Of(bits, order);
  const int32_t spp = bits == 24 ? 3 : 1, bps = bits == 1 ? 1 : 8;
  const int32_t sync = order == 1 ? page.pitch / 3 : page.pitch;
  CImageInfo source(page.width, sync, page.length, bps, spp, order, const_cast<uint8_t*>(page.bytes.data()),
                    static_cast<uint32_t>(page.bytes.size()));
  const bool quarter = angle != 180;
  CImageInfo out(quarter ? page.length : page.width, quarter ? page.width : page.length, bps, spp, order);
  Run(state, page, [&] { return RotateImage(out, source, angle); });
}

// The plain form on the same pages in the same run: every output pixel read from its source
// pixel, output line by output line (what the tests compare the turn with).
void BM_RotateImagePlain(benchmark::State& state) {
  const int32_t bits = static_cast<int32_t>(state.range(0)), angle = static_cast<int32_t>(state.range(1));
  const Page& page = A4Of(bits, 0);
  const int32_t bytes = bits / 8, w = page.width, h = page.length;
  const bool quarter = angle != 180;
  const int32_t outWidth = quarter ? h : w, outHeight = quarter ? w : h;
  const int64_t outPitch = (int64_t{outWidth} * bytes + 3) / 4 * 4;
  std::vector<uint8_t> out(size_t(outPitch) * size_t(outHeight));
  Run(state, page, [&] {
    for (int32_t j = 0; j < outHeight; ++j) {
      for (int32_t i = 0; i < outWidth; ++i) {
        const int32_t x = angle == 90 ? j : angle == 270 ? w - 1 - j : w - 1 - i;
        const int32_t y = angle == 90 ? h - 1 - i : angle == 270 ? i : h - 1 - j;
        std::memcpy(&out[size_t(j * outPitch + int64_t{i} * bytes)], &page.bytes[size_t(int64_t{y} * page.pitch + int64_t{x} * bytes)],
                    size_t(bytes));
      }
    }
    benchmark::DoNotOptimize(out.data());
    return 0;
  });
}

}  // namespace

// The turn as the driver makes it, onto a white destination: cleared by the caller first
// (second argument 0), or filled around the sheet by the library as it turns (1).
void BM_TorvixOntoWhite(benchmark::State& state) {
  const Page& page = PageOf(static_cast<int32_t>(state.range(0)));
  const bool libraryFills = state.range(1) != 0;
  TorvixBlock block;
  block.XRes = block.YRes = kDpi;
  const auto at = [](const m470sim::pages::PointF& p) { return TorvixPoint{int32_t(std::lround(p.x)), int32_t(std::lround(p.y))}; };
  block.LeftTop = at(page.truth.leftTop), block.RightTop = at(page.truth.rightTop);
  block.LeftBottom = at(page.truth.leftBottom), block.RightBottom = at(page.truth.rightBottom);
  block.Reserved[0] = libraryFills ? kTorvixFillAsked : 0;
  if (fnGetPaperSize(&block) != 0) return state.SkipWithError("no paper size");
  if (libraryFills && block.Reserved[1] != kTorvixFillOffered) return state.SkipWithError("no fill offered");
  block.Reserved[2] = 0xFF;
  std::vector<uint8_t> out(size_t(page.pitch) * block.PaperCy, 0);
  const TorvixImage from{const_cast<uint8_t*>(page.bytes.data()), page.pitch, page.length, page.width, page.length, page.bits, page.width};
  TorvixImage to{out.data(), page.pitch, block.PaperCy, block.PaperCx, block.PaperCy, page.bits, block.PaperCx};
  Run(state, page, [&] {
    if (!libraryFills) std::memset(out.data(), 0xFF, out.size());
    return fnTorvix2(&from, &to, &block);
  });
}

BENCHMARK(BM_Torvix)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TorvixOntoWhite)->Args({8, 0})->Args({8, 1})->Args({24, 0})->Args({24, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveSlant)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeRotate)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecognizeDirection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateImage)
    ->ArgNames({"bits", "angle", "planes"})
    ->Args({1, 90, 0})
    ->Args({8, 90, 0})
    ->Args({8, 180, 0})
    ->Args({8, 270, 0})
    ->Args({24, 90, 0})
    ->Args({24, 180, 0})
    ->Args({24, 270, 0})
    ->Args({24, 90, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateImagePlain)
    ->ArgNames({"bits", "angle"})
    ->Args({8, 90})
    ->Args({24, 90})
    ->Args({24, 180})
    ->Args({24, 270})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
