// The image library's correctors and output functions on an A4 sheet (210 x 297 mm, colour patches
// and text) scanned at 300 and 600 dpi across the device's full 8.5-inch width, fed in pieces of
// 256 lines as the filter chains feed them: colour gap, moire reduction (to half the resolution,
// and 300 to 200 dpi), show-through erasing, custom-colour drop-out, gamma, edge emphasis and
// binarisation (slice and halftone). "x copy" sets each against a memcpy of the same page in the
// same run; "MB/s" counts the bytes of the source page. The moire reduction's lines are counted
// against the page's length at the new resolution: a page that comes out short measured nothing,
// and "lines over" shows lines made past it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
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

// The correctors' loops step by this many lines and give the rest in a shorter last piece: 600
// lines go as 256, 256 and 88. The buffers that hold one piece's output are sized from it too.
constexpr uint32_t kPieceLines = 256;

struct Page {
  // Lines lie back to back without padding. The offset in PieceOf depends on this, and it equals
  // the Sync that Describe works out for 8-bit samples.
  uint32_t width = 0, length = 0, dpi = 0, spp = 0;
  std::vector<uint8_t> bytes;
  uint32_t LineBytes() const { return width * spp; }
};

// The colour page is rendered once per resolution; the gray page is its luma.
const Page& PageAt(uint32_t dpi, bool colour) {
  // The cache lives as long as the process, so the benchmarks share one rendering per resolution
  // and must treat the page as read-only; Run works on a copy for that reason.
  static std::map<std::pair<uint32_t, bool>, std::unique_ptr<Page>> pages;
  // The lookup creates an empty slot when the key is new. The reference survives the nested PageAt
  // call below, because inserting into a std::map leaves references to its other elements valid.
  auto& slot = pages[{dpi, colour}];
  if (slot) return *slot;
  if (colour) {
    PageSpec spec;
    spec.xres = spec.yres = dpi;
    spec.document.kind = DocumentKind::ColorPatches;
    spec.format = PixelFormat::Rgb8;
    const PageGenerator generator(spec);
    slot = std::make_unique<Page>();
    slot->width = generator.Width();
    slot->length = generator.Length();
    slot->dpi = dpi;
    slot->spp = 3;
    slot->bytes = generator.RenderPage();
    return *slot;
  }
  // The gray request fetches, or first renders, the colour page under its own key, so both pages
  // show the same content at the same size.
  const Page& rgb = PageAt(dpi, true);
  auto gray = std::make_unique<Page>();
  gray->width = rgb.width;
  gray->length = rgb.length;
  gray->dpi = dpi;
  gray->spp = 1;
  gray->bytes.resize(rgb.bytes.size() / 3);
  for (size_t i = 0; i < gray->bytes.size(); ++i) {
    const uint8_t* p = rgb.bytes.data() + 3 * i;
    // The weights add up to 1000, so white stays 255 and the result always fits a byte. The
    // division truncates: (200, 40, 40) gives 87840 / 1000 = 87.
    gray->bytes[i] = static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
  }
  slot = std::move(gray);
  return *slot;
}

// Fills a descriptor that only points at the caller's memory, which must outlive it. Zero lines
// with a null pointer describe an empty piece, as the closing calls need. Sync rounds a line up to
// whole bytes: 2550 pixels at 1 bit take 319 bytes, at 3 samples of 8 bits 7650.
RorUzImageInfo Describe(uint8_t* bytes, uint32_t width, uint32_t lines, uint32_t bps, uint32_t spp, uint32_t dpi) {
  RorUzImageInfo info{};
  info.StructSize = sizeof info;
  info.Image = bytes;
  info.Width = width;
  info.Height = lines;
  info.Bps = bps;
  info.Spp = spp;
  info.Sync = (width * bps * spp + 7) / 8;
  info.Size = info.Sync * lines;
  info.XRes = info.YRes = dpi;
  return info;
}

// A view into the page and not a copy, so a corrector given the piece as its destination writes
// into the page itself. The offset is widened to size_t before it is multiplied.
RorUzImageInfo PieceOf(std::vector<uint8_t>& page, const Page& p, uint32_t first, uint32_t lines) {
  return Describe(page.data() + size_t{first} * p.LineBytes(), p.width, lines, 8, p.spp, p.dpi);
}

// work(page copy, calls) runs the function over the whole page; the copy is made outside the clock.
// A call that fails fails the benchmark.
template <class Work>
void Run(benchmark::State& state, const Page& page, Work work) {
  // One record of calls serves all iterations, and it is read after the loop to decide whether
  // there is a result to report.
  bench::RorUzCalls calls;
  std::vector<uint8_t> scratch(page.bytes.size());
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Several correctors write over their input. Without a fresh copy the second iteration would
    // correct a page that is already corrected.
    std::memcpy(scratch.data(), page.bytes.data(), scratch.size());
    state.ResumeTiming();
    // This sum is kept apart from the benchmark's own clock and covers the work alone; it is what
    // the comparison with memcpy uses.
    const double start = bench::ThreadSeconds();
    work(scratch, calls);
    seconds += bench::ThreadSeconds() - start;
    benchmark::DoNotOptimize(scratch.data());
    if (calls.Failed()) break;
  }
  if (!calls.Report(state)) return;
  bench::CountAgainstMemcpy(state, seconds, page.bytes);
}

uint32_t Dpi(const benchmark::State& state) { return static_cast<uint32_t>(state.range(0)); }

void BM_Memcpy(benchmark::State& state) {
  const Page& page = PageAt(Dpi(state), true);
  // The plain copy goes through the same Run as the correctors, so its figures show what the
  // harness gives for a bare memcpy.
  Run(state, page, [&](std::vector<uint8_t>& bytes, bench::RorUzCalls&) { std::memcpy(bytes.data(), page.bytes.data(), bytes.size()); });
}

void BM_ColorGapCorrect(benchmark::State& state) {
  const Page& page = PageAt(Dpi(state), true);
  Run(state, page, [&](std::vector<uint8_t>& bytes, bench::RorUzCalls& calls) {
    // The record carries the state from piece to piece, so each iteration starts with a zeroed one
    // and keeps it for the whole page.
    RorUzColorGapRecord r{};
    r.Size = sizeof r;
    // Room for two lines, which is the most that HeldLines may ask for in the closing call.
    std::vector<uint8_t> tail(size_t{page.LineBytes()} * 2);
    for (uint32_t y = 0; y < page.length; y += kPieceLines) {
      const uint32_t n = std::min(kPieceLines, page.length - y);
      RorUzImageInfo piece = PieceOf(bytes, page, y, n);
      r.LastCall = 0;
      if (!calls.Ok(ColorGapCorrect(&piece, &piece, &r), "ColorGapCorrect")) return;
    }
    RorUzImageInfo none = Describe(nullptr, page.width, 0, 8, 3, page.dpi);
    // HeldLines is read only after the last piece has gone in. The closing call has no source
    // lines and collects the ones still held.
    RorUzImageInfo rest = Describe(tail.data(), page.width, r.HeldLines, 8, 3, page.dpi);
    r.LastCall = 1;
    calls.Ok(ColorGapCorrect(&rest, &none, &r), "ColorGapCorrect (last call)");
  });
}

void ReduceMoireTo(benchmark::State& state, bool colour, uint32_t to) {
  const Page& page = PageAt(Dpi(state), colour);
  // Each piece's output goes to the start of this buffer, over the one before. Only the number of
  // lines is checked, not the picture.
  std::vector<uint8_t> out(page.bytes.size());
  // A full piece plus 64 lines: the padding added to the last piece, SavedLine2 lines, must fit
  // into those 64.
  std::vector<uint8_t> padded(size_t{page.LineBytes()} * (kPieceLines + 64));
  double overLength = 0;
  Run(state, page, [&](std::vector<uint8_t>& bytes, bench::RorUzCalls& calls) {
    RorUzMoireRecord r{};
    r.Size = sizeof r;
    r.SrcXRes = r.SrcYRes = page.dpi;
    r.DstXRes = r.DstYRes = to;
    r.SrcWidth = page.width;
    r.SrcLength = page.length;
    // Both divisions truncate: at 300 to 200 dpi a width of 2550 becomes 1700, and a length of
    // 3301 becomes 2200, not 2200.67.
    r.DstWidth = page.width * to / page.dpi;
    r.DstLength = page.length * to / page.dpi;
    r.Phase = kMoireStart;
    if (!calls.Ok(ReduceMoire(nullptr, nullptr, &r), "ReduceMoire (start)")) return;
    uint64_t produced = 0;
    for (uint32_t y = 0; y < page.length; y += kPieceLines) {
      const uint32_t n = std::min(kPieceLines, page.length - y);
      const bool last = y + n == page.length;
      RorUzImageInfo piece = PieceOf(bytes, page, y, n);
      // The record's phase tells the library where the piece stands: of 600 lines, 256 go as
      // first, 256 as middle and 88 as last.
      r.Phase = y == 0 ? kMoireFirst : last ? kMoireLast : kMoireMiddle;
      if (last && r.SavedLine2 != 0) {
        // The wrapper's last piece: its lines, then the held lines' worth of padding.
        const size_t lineBytes = page.LineBytes();
        std::memcpy(padded.data(), piece.Image, size_t{n} * lineBytes);
        std::memset(padded.data() + size_t{n} * lineBytes, 0, size_t{r.SavedLine2} * lineBytes);
        // From here the piece points at the padded copy and its Height includes the padding, so
        // the destination below grows with it.
        piece = Describe(padded.data(), page.width, n + r.SavedLine2, 8, page.spp, page.dpi);
      }
      // The piece's proportional share of the new page, with 5 lines to spare for rounding: 256
      // lines at half resolution get 128 + 5 = 133. After the call Height is read back as the
      // number of lines made.
      RorUzImageInfo dst =
          Describe(out.data(), r.DstWidth, r.DstLength * piece.Height / r.SrcLength + 5, 8, page.spp, to);
      // Leaves the loop but not the function, so that the release below still runs after a failed
      // piece.
      if (!calls.Ok(ReduceMoire(&dst, &piece, &r), "ReduceMoire")) break;
      produced += dst.Height;
    }
    if (!calls.Failed()) {
      char text[128];
      std::snprintf(text, sizeof text, "ReduceMoire made %llu lines of a page of %u",
                    static_cast<unsigned long long>(produced), r.DstLength);
      calls.Right(produced >= r.DstLength, text);
      // Each iteration overwrites this, so the counter shows the last one's value.
      overLength = static_cast<double>(produced) - r.DstLength;
    }
    r.Phase = kMoireRelease;
    calls.Ok(ReduceMoire(nullptr, nullptr, &r), "ReduceMoire (release)");
  });
  // Lines made past the length the record asks for (where the length does not divide evenly).
  state.counters["lines over"] = overLength;
}

void BM_ReduceMoireToHalf(benchmark::State& state) { ReduceMoireTo(state, true, Dpi(state) / 2); }
// The target is fixed, so the 300 dpi page shrinks to two thirds and the 600 dpi page to one
// third.
void BM_ReduceMoireGrayTo200(benchmark::State& state) { ReduceMoireTo(state, false, 200); }

void BM_EraseBackPage(benchmark::State& state) {
  const Page& page = PageAt(Dpi(state), true);
  Run(state, page, [&](std::vector<uint8_t>& bytes, bench::RorUzCalls& calls) {
    RorUzEraseBackPageRecord r{.Size = sizeof(RorUzEraseBackPageRecord), .Setting = 4, .Level = 30};
    for (uint32_t y = 0; y < page.length; y += kPieceLines) {
      RorUzImageInfo piece = PieceOf(bytes, page, y, std::min(kPieceLines, page.length - y));
      // This call reports success by a value other than zero, hence NonZero where most calls here
      // go through Ok.
      if (!calls.NonZero(EraseBackPage(&piece, &piece, &r), "EraseBackPage")) return;
    }
  });
}

void BM_FullColorDrop(benchmark::State& state) {
  const Page& page = PageAt(Dpi(state), true);
  std::vector<uint8_t> gray(size_t{page.width} * kPieceLines);
  Run(state, page, [&](std::vector<uint8_t>& bytes, bench::RorUzCalls& calls) {
    const uint32_t colour = 0x002828C8;
    RorUzFullColorDropRecord r{};
    r.Size = sizeof r;
    // The handle is made and released within each iteration, so its cost is part of the measured
    // time. If none is made there is nothing to release, and the function returns at once.
    r.Handle = CreateFullColorDropHandle();
    if (!calls.NonZero(r.Handle != 0, "CreateFullColorDropHandle")) return;
    // The record keeps a pointer to the local colour, which therefore has to live until the last
    // call that uses the record.
    r.Color = &colour;
    r.Mode = kFullColorDropOut;
    r.Count = 1;
    r.Range = 40;
    if (calls.Ok(SetFullColorDropInfo(&r), "SetFullColorDropInfo")) {
      for (uint32_t y = 0; y < page.length; y += kPieceLines) {
      const uint32_t n = std::min(kPieceLines, page.length - y);
      RorUzImageInfo piece = PieceOf(bytes, page, y, n);
      RorUzImageInfo dst = Describe(gray.data(), page.width, n, 8, 1, page.dpi);
        if (!calls.Ok(FullColorDropFilterImage(&dst, &piece, &r), "FullColorDropFilterImage")) break;
      }
    }
    calls.Ok(ReleaseFullColorDropHandle(&r), "ReleaseFullColorDropHandle");
  });
}

void BM_Gamma(benchmark::State& state) {
  const Page& page = PageAt(Dpi(state), true);
  // Three tables of 256 entries, one per channel, at offsets 0, 256 and 512. They are built before
  // Run and so stay out of the measured time.
  std::vector<uint8_t> tables(768);
  bench::RorUzCalls tableCalls;
  for (uint32_t c = 0; c < 3; ++c) {
    tableCalls.Ok(GetGammaData(tables.data() + 256 * c, 256, 24, kGammaColor, 0, 4), "GetGammaData");
  }
  if (!tableCalls.Report(state)) return;
  Run(state, page, [&](std::vector<uint8_t>& bytes, bench::RorUzCalls& calls) {
    RorUzGammaRecord r{.Size = sizeof(RorUzGammaRecord), .Red = tables.data(), .Green = tables.data() + 256,
                       .Blue = tables.data() + 512};
    for (uint32_t y = 0; y < page.length; y += kPieceLines) {
      RorUzImageInfo piece = PieceOf(bytes, page, y, std::min(kPieceLines, page.length - y));
      if (!calls.Ok(GammaFuncEx(&piece, &piece, &r), "GammaFuncEx")) return;
    }
  });
}

void EdgeOn(benchmark::State& state, bool colour) {
  const Page& page = PageAt(Dpi(state), colour);
  std::vector<uint8_t> tail(size_t{page.LineBytes()} * 2);
  Run(state, page, [&](std::vector<uint8_t>& bytes, bench::RorUzCalls& calls) {
    RorUzEdgeRecord r{.Size = sizeof(RorUzEdgeRecord), .Intensity = 100 + (colour ? kEdgeColorBias : 0), .Handle = 0,
                      .Mode = colour ? kEdgeColorMode : 0};
    // Only the colour mode makes a handle; for gray the test stops at the first operand and Handle
    // stays 0.
    if (colour && !calls.Ok(CreateEdgeFuncHandle(&r), "CreateEdgeFuncHandle")) return;
    uint64_t held = 0;
    for (uint32_t y = 0; y < page.length; y += kPieceLines) {
      RorUzImageInfo piece = PieceOf(bytes, page, y, std::min(kPieceLines, page.length - y));
      const uint32_t given = piece.Height;
      if (!calls.Ok((y == 0 ? EdgeFuncStartEx : EdgeFuncContEx)(&piece, &piece, &r), "EdgeFuncStartEx/ContEx")) return;
      // The call lowers Height to the lines it gave back, and the difference is what it still
      // holds: 256 in and 255 out adds 1. Should a call give back more than it got, the 32-bit
      // difference wraps, and the cast to uint32_t below restores the right total.
      held += given - piece.Height;
    }
    RorUzImageInfo none = Describe(nullptr, page.width, 0, 8, page.spp, page.dpi);
    // The finishing call takes no new lines and writes the held ones here, so their number must
    // stay within the two lines of tail.
    RorUzImageInfo rest = Describe(tail.data(), page.width, static_cast<uint32_t>(held), 8, page.spp, page.dpi);
    calls.Ok(EdgeFuncFinishEx(&rest, &none, &r), "EdgeFuncFinishEx");
  });
}

void BM_EdgeGray(benchmark::State& state) { EdgeOn(state, false); }
void BM_EdgeColour(benchmark::State& state) { EdgeOn(state, true); }

void BinalizeOn(benchmark::State& state, bool halftone) {
  const Page& page = PageAt(Dpi(state), false);
  // One piece of 1-bit lines, each rounded up to whole bytes just as Describe computes Sync for
  // the destination.
  std::vector<uint8_t> bits(size_t{(page.width + 7) / 8} * kPieceLines);
  Run(state, page, [&](std::vector<uint8_t>& bytes, bench::RorUzCalls& calls) {
    RorUzBinalizeRecord r{};
    r.Size = sizeof r;
    r.Halftone = halftone ? 1 : 0;
    r.Slice1 = r.Slice2 = 132;
    for (uint32_t y = 0; y < page.length; y += kPieceLines) {
      const uint32_t n = std::min(kPieceLines, page.length - y);
      RorUzImageInfo piece = PieceOf(bytes, page, y, n);
      RorUzImageInfo dst = Describe(bits.data(), page.width, n, 1, 1, page.dpi);
      // A failed piece ends the loop only, so the handle in the record is still released.
      if (!calls.Ok(BinalizeRectEx(&dst, &piece, &r), "BinalizeRectEx")) break;
    }
    calls.Ok(ReleaseBinalizeHandle(&r), "ReleaseBinalizeHandle");
  });
}

void BM_BinalizeSlice(benchmark::State& state) { BinalizeOn(state, false); }
void BM_BinalizeHalftone(benchmark::State& state) { BinalizeOn(state, true); }

// The argument is the resolution that Dpi reads back, so each function runs once on the 300 dpi
// page and once on the 600 dpi page.
#define PAGE_BENCHMARK(fn) BENCHMARK(fn)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)
PAGE_BENCHMARK(BM_Memcpy);
PAGE_BENCHMARK(BM_ColorGapCorrect);
PAGE_BENCHMARK(BM_ReduceMoireToHalf);
PAGE_BENCHMARK(BM_ReduceMoireGrayTo200);
PAGE_BENCHMARK(BM_EraseBackPage);
PAGE_BENCHMARK(BM_FullColorDrop);
PAGE_BENCHMARK(BM_Gamma);
PAGE_BENCHMARK(BM_EdgeGray);
PAGE_BENCHMARK(BM_EdgeColour);
PAGE_BENCHMARK(BM_BinalizeSlice);
PAGE_BENCHMARK(BM_BinalizeHalftone);

}  // namespace

// This defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
