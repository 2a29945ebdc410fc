// The image pipeline's line kernels on A4 at 600 dpi: pieces of 256 lines of the sensor's 5100
// pixels (colour unless the kernel is gray or 1-bit by nature; 12-bit and 16-bit data as the sensor
// gives them). Every figure is set against memcpy of the piece's input bytes in the same run
// ("x memcpy", and the copy's own time as "memcpy us"); the resolution converter also reports
// destination lines a second. 1-bit lines are measured both ways: the word-wise form the converter
// uses and the plain per-pixel StretchBinData. All buffers are made before the timed loop: the
// kernels allocate nothing per line.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "virtualscan/image/BinStretch.h"
#include "virtualscan/image/DeviceGamma.h"
#include "virtualscan/image/GrayLine.h"
#include "virtualscan/image/LightCurveLine.h"
#include "virtualscan/image/ResCon.h"
#include "virtualscan/image/SensorLine.h"
#include "virtualscan/image/ShadingLine.h"

namespace {

constexpr uint32_t kWidth = 5100;  // 8.5 inches at 600 dpi
constexpr uint32_t kLines = 256;

// Fills the buffer with repeatable pseudo-random bytes, so every run sees the same data. The
// multiplication comes before the shift: for i = 0 and seed = 1 the product 2654435761 shifted
// right by 13 is 324027, whose low byte is 187. A different seed only starts the same sequence at
// another point.
std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> b(bytes);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i + seed) * 2654435761u >> 13);
  return b;
}

// Gives repeatable 16-bit samples from lo to lo + span - 1: lo = 4096 and span = 12000 yield 4096
// to 16095. The modulo binds before the addition. span must not be 0, and the top value must fit
// in 16 bits or the cast wraps it.
std::vector<uint16_t> Levels(size_t count, uint32_t lo, uint32_t span, uint32_t seed) {
  std::vector<uint16_t> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = static_cast<uint16_t>(lo + ((i + seed) * 2654435761u >> 11) % span);
  return v;
}

// Runs piece() per iteration, timed in thread CPU seconds, and reports it beside memcpy of
// inputBytes.
void Measure(benchmark::State& state, size_t inputBytes, const std::function<void()>& piece) {
  // One untimed run first, so that first touches of the output buffers stay out of the figures.
  // Kernels that work in place have therefore already changed their data once when timing begins.
  piece();
  double seconds = 0;
  for (auto _ : state) {
    const double start = bench::ThreadSeconds();
    piece();
    // Makes the compiler assume that all memory is read here, so the stores of the kernel cannot
    // be dropped as unused.
    benchmark::ClobberMemory();
    seconds += bench::ThreadSeconds() - start;
  }
  // Both vectors are written when they are constructed, so the copy timed below does not pay for
  // first touches either.
  std::vector<uint8_t> from(inputBytes, 0x5A), to(inputBytes);
  const double copy = bench::BestSeconds([&] {
    std::memcpy(to.data(), from.data(), inputBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }, 21);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputBytes));
  // Mean seconds per piece over the copy's seconds: 3 means that the kernel takes three times as
  // long as copying its input. The size of the output does not enter, so a kernel that enlarges
  // its data is still set against the smaller input.
  state.counters["x memcpy"] = seconds / static_cast<double>(state.iterations()) / copy;
  state.counters["memcpy us"] = copy * 1e6;
}

// ---- Resolution converter over a whole piece ----

struct ResConCase {
  const char* name;
  // Only the ratio of the two resolutions counts, because the source is kWidth pixels wide in
  // every case.
  uint32_t bps, spp, srcDpi, dstDpi;
  bool keepLength;  // equal lengths: every line through the kernel (two-thirds across only)
};

// Converts the same 5100 by 256 source whatever srcDpi says, so "300 to 600" writes 10200 pixels
// by 512 lines. Set-up and buffers come before Measure, which leaves only the line loop in the
// timed part.
void BM_ResCon(benchmark::State& state, ResConCase c) {
  // Multiplying before dividing keeps the integer result: 5100 * 400 / 600 is 3400, whereas 400 /
  // 600 on its own would be 0.
  const uint32_t dstWidth = kWidth * c.dstDpi / c.srcDpi;
  // The division rounds down: 256 lines from 600 to 200 dpi make 85, not 85.33.
  const uint32_t dstLines = c.keepLength ? kLines : kLines * c.dstDpi / c.srcDpi;
  COxaResCon converter;
  // Each setter can refuse its values. A refusal ends this benchmark with an error before any
  // timing, and the other benchmarks still run.
  if (!converter.SetFormat(c.bps, c.spp) || !converter.SetXRatio(dstWidth, kWidth) ||
      !converter.SetYRatio(dstLines, kLines)) {
    state.SkipWithError("set-up refused");
    return;
  }
  // Bytes in a line of w pixels. 1-bit lines pack eight pixels to a byte and round up, so 5100
  // pixels take 638 bytes; 8-bit lines take one byte per sample, so 5100 colour pixels take 15300.
  const auto lineBytes = [&](uint32_t w) { return c.bps == 1 ? (size_t{w} + 7) / 8 : size_t{w} * c.spp; };
  const size_t srcLine = lineBytes(kWidth), dstLine = lineBytes(dstWidth);
  const std::vector<uint8_t> src = Noise(srcLine * kLines, 1);
  std::vector<uint8_t> dst(dstLine * dstLines);
  Measure(state, src.size(), [&] {
    // The converter outlives the run, so its source line counter and output position have to go
    // back to the start for each piece; otherwise a second piece would not start from the state
    // the first one had.
    converter.m_SrcLine = 0;
    converter.SetOutputBuffer(dst.data(), dst.size());
    converter.SetOutputSync(static_cast<uint32_t>(dstLine));
    for (uint32_t y = 0; y < kLines; ++y) {
      benchmark::DoNotOptimize(converter.WriteLine(src.data() + y * srcLine, kWidth));
    }
  });
  // The library divides this total by its own measured time, not by the thread seconds that
  // Measure adds up.
  state.counters["dst lines/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * dstLines, benchmark::Counter::kIsRate);
}

// Entries with keepLength map 256 lines to 256, so only the width changes. The name becomes part
// of the benchmark's name, which filters match against.
const ResConCase kResConCases[] = {
    {.name = "colour 600 to 200", .bps = 8, .spp = 3, .srcDpi = 600, .dstDpi = 200, .keepLength = false},
    {.name = "colour 600 to 300", .bps = 8, .spp = 3, .srcDpi = 600, .dstDpi = 300, .keepLength = false},
    {.name = "colour 600 to 400", .bps = 8, .spp = 3, .srcDpi = 600, .dstDpi = 400, .keepLength = false},
    {.name = "colour 600 to 400 across (two-thirds)", .bps = 8, .spp = 3, .srcDpi = 600, .dstDpi = 400, .keepLength = true},
    {.name = "colour 300 to 600", .bps = 8, .spp = 3, .srcDpi = 300, .dstDpi = 600, .keepLength = false},
    {.name = "gray 600 to 200", .bps = 8, .spp = 1, .srcDpi = 600, .dstDpi = 200, .keepLength = false},
    {.name = "gray 600 to 300", .bps = 8, .spp = 1, .srcDpi = 600, .dstDpi = 300, .keepLength = false},
    {.name = "gray 600 to 400 across (two-thirds)", .bps = 8, .spp = 1, .srcDpi = 600, .dstDpi = 400, .keepLength = true},
    {.name = "gray 300 to 600", .bps = 8, .spp = 1, .srcDpi = 300, .dstDpi = 600, .keepLength = false},
    {.name = "1-bit 600 to 200", .bps = 1, .spp = 1, .srcDpi = 600, .dstDpi = 200, .keepLength = false},
    {.name = "1-bit 600 to 300", .bps = 1, .spp = 1, .srcDpi = 600, .dstDpi = 300, .keepLength = false},
    {.name = "1-bit 600 to 400 across", .bps = 1, .spp = 1, .srcDpi = 600, .dstDpi = 400, .keepLength = true},
    {.name = "1-bit 300 to 600", .bps = 1, .spp = 1, .srcDpi = 300, .dstDpi = 600, .keepLength = false},
};

// ---- The 1-bit line kernel alone: word-wise plan and plain form ----

struct BinKernelCase {
  const char* name;
  uint32_t srcWidth, dstWidth;
};

// kPlain is fixed at compile time, so the test inside the line loop does not weigh on either form.
template <bool kPlain>
void BM_BinKernel(benchmark::State& state, BinKernelCase c) {
  // The map has one entry per source pixel. Both forms start from this same map, and making it is
  // not timed.
  std::vector<int32_t> map(c.srcWidth);
  MakeStretchMap(c.srcWidth, map.data(), c.dstWidth);
  BinStretchPlan plan;
  // The plan is built for the plain form too, so a width pair that the plan refuses is skipped in
  // both and no figure stands without its partner.
  if (!plan.Build(map.data(), c.srcWidth, c.dstWidth)) {
    state.SkipWithError("map out of the plan's reach");
    return;
  }
  const size_t srcLine = (size_t{c.srcWidth} + 7) / 8, dstLine = (size_t{c.dstWidth} + 7) / 8;
  const std::vector<uint8_t> src = Noise(srcLine * kLines, 25);
  std::vector<uint8_t> dst(dstLine * kLines);
  Measure(state, src.size(), [&] {
    for (uint32_t y = 0; y < kLines; ++y) {
      if (kPlain) {
        StretchBinData(dst.data() + y * dstLine, c.dstWidth, src.data() + y * srcLine, c.srcWidth, map.data());
      } else {
        plan.Stretch(dst.data() + y * dstLine, src.data() + y * srcLine);
      }
    }
  });
}

// The names give the ratio and not the real widths: "200 to 300" goes from 5100 to 7650 pixels.
// The widths 5099 and 3001 share no common factor and both end inside a byte, which the round
// ratios do not cover together.
const BinKernelCase kBinKernelCases[] = {
    {.name = "600 to 300", .srcWidth = kWidth, .dstWidth = kWidth / 2},
    {.name = "600 to 200", .srcWidth = kWidth, .dstWidth = kWidth / 3},
    {.name = "600 to 400", .srcWidth = kWidth, .dstWidth = kWidth * 2 / 3},
    {.name = "300 to 600", .srcWidth = kWidth, .dstWidth = kWidth * 2},
    {.name = "200 to 300", .srcWidth = kWidth, .dstWidth = kWidth * 3 / 2},
    {.name = "odd: 5099 to 3001", .srcWidth = kWidth - 1, .dstWidth = 3001},
};

// ---- The other line kernels over a whole piece ----

void BM_ColorToGray(benchmark::State& state) {
  // Three bytes a pixel go in and one comes out; the figure is set against copying the three.
  const auto src = Noise(size_t{kWidth} * 3 * kLines, 2);
  std::vector<uint8_t> dst(size_t{kWidth} * kLines);
  Measure(state, src.size(), [&] {
    for (uint32_t y = 0; y < kLines; ++y) ColorToGrayLine(dst.data() + y * kWidth, src.data() + y * kWidth * 3, kWidth);
  });
}

// Mirrors 768 plane lines in place, three for each of the 256 lines. Each run flips what the last
// one left, so the data alternates between two states and the amount of work stays the same.
template <bool kVector>
void BM_Mirror8(benchmark::State& state) {
  auto lines = Noise(size_t{kWidth} * 3 * kLines, 3);
  Measure(state, lines.size(), [&] {
    for (uint32_t y = 0; y < 3 * kLines; ++y) {
      if (kVector) {
        MirrorLine8(lines.data() + y * kWidth, kWidth);
      } else {
        MirrorLine8Plain(lines.data() + y * kWidth, kWidth);
      }
    }
  });
}

void BM_Separate8(benchmark::State& state) {
  // Two sides interleaved: 2 × 5100 samples a plane line.
  const auto src = Noise(size_t{kWidth} * 2 * 3 * kLines, 4);
  std::vector<uint8_t> front(src.size() / 2), back(src.size() / 2);
  Measure(state, src.size(), [&] {
    for (uint32_t y = 0; y < 3 * kLines; ++y) {
      // The last argument counts the samples of both sides together: 10200 go in and 5100 go to
      // each side.
      SeparateLine8(front.data() + y * kWidth, back.data() + y * kWidth, src.data() + y * 2 * kWidth, 2 * kWidth);
    }
  });
}

void BM_Unpack12Mirror(benchmark::State& state) {
  const size_t packedLine = Packed12Bytes(kWidth);
  const auto src = Noise(packedLine * 3 * kLines, 5);
  // The target is counted in 16-bit samples and the source in packed bytes, so the two advance by
  // different steps per line, kWidth and packedLine.
  std::vector<uint16_t> dst(size_t{kWidth} * 3 * kLines);
  Measure(state, src.size(), [&] {
    for (uint32_t y = 0; y < 3 * kLines; ++y) Unpack12MirrorLine(dst.data() + y * kWidth, src.data() + y * packedLine, kWidth);
  });
}

void BM_Separate12(benchmark::State& state) {
  // Both sides share one packed line, so its length is taken for 2 * kWidth samples at once and
  // not as twice the length of one side.
  const size_t packedLine = Packed12Bytes(2 * kWidth);
  const auto src = Noise(packedLine * 3 * kLines, 6);
  std::vector<uint16_t> front(size_t{kWidth} * 3 * kLines), back(front.size());
  Measure(state, src.size(), [&] {
    for (uint32_t y = 0; y < 3 * kLines; ++y) {
      Separate12Line(front.data() + y * kWidth, back.data() + y * kWidth, src.data() + y * packedLine, 2 * kWidth);
    }
  });
}

void BM_Pack12(benchmark::State& state) {
  // The samples run from 0 to 4095, the full range that 12 bits can hold.
  const auto src = Levels(size_t{kWidth} * 3 * kLines, 0, 4096, 7);
  std::vector<uint8_t> dst(Packed12Bytes(kWidth) * 3 * kLines);
  // src.size() counts 16-bit samples; Measure wants bytes, hence the factor 2. The other kernels
  // with 16-bit input do the same.
  Measure(state, src.size() * 2, [&] {
    for (uint32_t y = 0; y < 3 * kLines; ++y) {
      Pack12Line(dst.data() + y * Packed12Bytes(kWidth), src.data() + y * kWidth, kWidth);
    }
  });
}

// Pixel-ordered colour shaded in place, every sample with its own black and gain.
template <bool kVector>
void BM_Shade8(benchmark::State& state) {
  // Source and target are the same lines, so from the second run on the input is the output of the
  // run before, not fresh noise.
  auto lines = Noise(size_t{kWidth} * 3 * kLines, 8);
  const auto black = Levels(size_t{kWidth} * 3, 0, 20, 9);
  const auto gain = Levels(size_t{kWidth} * 3, 4096, 12000, 10);
  Measure(state, lines.size(), [&] {
    for (uint32_t y = 0; y < kLines; ++y) {
      uint8_t* line = lines.data() + y * kWidth * 3;
      if (kVector) {
        // The length is in samples, not pixels: black and gain hold kWidth * 3 entries, one for
        // each colour of each pixel.
        ShadeLine8(line, line, black.data(), gain.data(), kWidth * 3);
      } else {
        ShadeLine8Plain(line, line, black.data(), gain.data(), kWidth * 3);
      }
    }
  });
}

void BM_Shade16(benchmark::State& state) {
  const auto src = Levels(size_t{kWidth} * 3 * kLines, 0, 4096, 11);
  const auto black = Levels(size_t{kWidth} * 3, 0, 200, 12);
  const auto gain = Levels(size_t{kWidth} * 3, 4096, 12000, 13);
  // One output byte per input sample, so this buffer has half as many bytes as the source.
  std::vector<uint8_t> dst(src.size());
  Measure(state, src.size() * 2, [&] {
    for (uint32_t y = 0; y < kLines; ++y) {
      ShadeLine16(dst.data() + y * kWidth * 3, src.data() + y * kWidth * 3, black.data(), gain.data(), kWidth * 3);
    }
  });
}

// LINE_ORDER colour (three planes a line) to pixel order while shading.
template <bool kVector>
void BM_ShadePlanes8(benchmark::State& state) {
  const auto src = Noise(size_t{kWidth} * 3 * kLines, 14);
  const auto black = Levels(kWidth, 0, 20, 15);
  const auto gain = Levels(size_t{kWidth} * 3, 4096, 12000, 16);
  // All three colours share one black line, while each has its own gain line, laid one after
  // another in a single vector. The struct holds pointers only, so black and gain must live as
  // long as it is used.
  const ShadingPlanes planes = {.black = black.data(), .gainRed = gain.data(), .gainGreen = gain.data() + kWidth,
                                .gainBlue = gain.data() + 2 * kWidth};
  std::vector<uint8_t> dst(src.size());
  Measure(state, src.size(), [&] {
    for (uint32_t y = 0; y < kLines; ++y) {
      // The planes of a line start at 0, 5100 and 10200 bytes; the output line has the same 15300
      // bytes with the colours side by side.
      const uint8_t* line = src.data() + y * kWidth * 3;
      uint8_t* to = dst.data() + y * kWidth * 3;
      if (kVector) {
        ShadePlanesToPixels8(to, line, line + kWidth, line + 2 * kWidth, planes, kWidth);
      } else {
        ShadePlanesToPixels8Plain(to, line, line + kWidth, line + 2 * kWidth, planes, kWidth);
      }
    }
  });
}

void BM_ShadePlanes16(benchmark::State& state) {
  const auto src = Levels(size_t{kWidth} * 3 * kLines, 0, 4096, 17);
  const auto black = Levels(kWidth, 0, 200, 18);
  const auto gain = Levels(size_t{kWidth} * 3, 4096, 12000, 19);
  const ShadingPlanes planes = {.black = black.data(), .gainRed = gain.data(), .gainGreen = gain.data() + kWidth,
                                .gainBlue = gain.data() + 2 * kWidth};
  std::vector<uint8_t> dst(src.size());
  Measure(state, src.size() * 2, [&] {
    for (uint32_t y = 0; y < kLines; ++y) {
      // The offsets count samples because the pointer is to uint16_t; the output offsets below
      // count bytes, and with one byte per sample the numbers agree.
      const uint16_t* line = src.data() + y * kWidth * 3;
      ShadePlanesToPixels16(dst.data() + y * kWidth * 3, line, line + kWidth, line + 2 * kWidth, planes, kWidth);
    }
  });
}

void BM_Narrow16(benchmark::State& state) {
  // The values reach 4199, so some lie above 4095, the largest 12-bit value.
  const auto src = Levels(size_t{kWidth} * 3 * kLines, 0, 4200, 20);
  std::vector<uint8_t> dst(src.size());
  // The whole piece goes through as one line of 3916800 samples, so the cost of a call per line
  // does not show here.
  Measure(state, src.size() * 2, [&] { NarrowLine16(dst.data(), src.data(), static_cast<uint32_t>(src.size())); });
}

void BM_GammaRGB(benchmark::State& state) {
  auto lines = Noise(size_t{kWidth} * 3 * kLines, 21);
  GammaTable t1{};
  // One table serves all three colours below. It is built before timing, so the figure covers only
  // its use.
  BuildGammaT1(t1, 128, 4);
  Measure(state, lines.size(), [&] {
    for (uint32_t y = 0; y < kLines; ++y) ApplyGammaRGBLine(lines.data() + y * kWidth * 3, kWidth, t1, t1, t1);
  });
}

void BM_GammaGray(benchmark::State& state) {
  auto lines = Noise(size_t{kWidth} * kLines, 22);
  GammaTable t2{};
  BuildGammaT2(t2, 128, 4);
  Measure(state, lines.size(), [&] {
    for (uint32_t y = 0; y < kLines; ++y) ApplyGammaLine(lines.data() + y * kWidth, kWidth, t2);
  });
}

// The light curve corrects one white line per side and colour; a piece of 256 lines shows the
// cost per line.
void BM_LightCurve(benchmark::State& state) {
  // White starts between 2000 and 3499 and black between 100 and 149, so at the start every white
  // sample lies above its black one. White is corrected in place, and later runs take up the
  // already corrected values.
  auto white = Levels(size_t{kWidth} * 3 * kLines, 2000, 1500, 23);
  const auto black = Levels(size_t{kWidth} * 3, 100, 50, 24);
  std::vector<uint32_t> curve(size_t{kWidth} * 3);
  // The curve repeats 900 to 1023, which stays just below the scale of 1024 given in the table.
  for (size_t i = 0; i < curve.size(); ++i) curve[i] = 900 + static_cast<uint32_t>(i % 124);
  const LightCurveTable table = {.values = curve.data(), .valueCount = static_cast<uint32_t>(curve.size()), .n = kWidth,
                                 .scale = 1024, .planeOrder = true};
  Measure(state, white.size() * 2, [&] {
    for (uint32_t y = 0; y < kLines; ++y) {
      // sync is in bytes: a plane line of 5100 samples of 16 bits takes 10200. The step from line
      // to line above counts samples instead, three planes at a time.
      AdjustLightCurveLine({.white = white.data() + y * kWidth * 3, .black = black.data(), .width = kWidth, .spp = 3,
                            .lineOrder = true, .sync = kWidth * 2},
                           table, 0);
    }
  });
}

const struct {
  const char* name;
  void (*fn)(benchmark::State&);
} kKernels[] = {
    {"ColorToGray", BM_ColorToGray},
    {"Mirror8 plain (colour planes)", BM_Mirror8<false>},
    {"Mirror8 (colour planes)", BM_Mirror8<true>},
    {"Separate8 (two sides, colour planes)", BM_Separate8},
    {"Unpack12Mirror (colour planes)", BM_Unpack12Mirror},
    {"Separate12 (two sides, colour planes)", BM_Separate12},
    {"Pack12 (colour planes)", BM_Pack12},
    {"Shade8 plain (colour in place)", BM_Shade8<false>},
    {"Shade8 SSE2 (colour in place)", BM_Shade8<true>},
    {"Shade16 (colour)", BM_Shade16},
    {"ShadePlanes8 plain (line order to pixels)", BM_ShadePlanes8<false>},
    {"ShadePlanes8 (line order to pixels)", BM_ShadePlanes8<true>},
    {"ShadePlanes16 (line order to pixels)", BM_ShadePlanes16},
    {"Narrow16 (no shading data)", BM_Narrow16},
    {"GammaRGB", BM_GammaRGB},
    {"GammaGray", BM_GammaGray},
    {"LightCurve (colour planes)", BM_LightCurve},
};

// Registration happens while this constant is initialised, before main starts and runs what has
// been registered. The tables it walks are defined above it.
const bool kRegistered = [] {
  for (const ResConCase& c : kResConCases) {
    // The case is passed on by value, and its name points to a string literal, so nothing here
    // depends on the loop variable later. The library keeps its own copy of the joined name.
    benchmark::RegisterBenchmark((std::string("ResCon/") + c.name).c_str(), BM_ResCon, c)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const BinKernelCase& c : kBinKernelCases) {
    // Word-wise and plain are registered in turn for each width pair, so the two figures to
    // compare stand next to each other in the output.
    benchmark::RegisterBenchmark((std::string("StretchBin/word-wise ") + c.name).c_str(), BM_BinKernel<false>, c)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("StretchBin/plain ") + c.name).c_str(), BM_BinKernel<true>, c)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const auto& k : kKernels) benchmark::RegisterBenchmark(k.name, k.fn)->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
