// The virtual scanner's filter chains over whole A4 pages as the device sends them (12-bit samples
// packed, colour as planes, the front mirrored, two-sided lines interleaved): 300 dpi gray,
// 300 dpi colour, 600 dpi colour two-sided, with the settings a scan gets by default (edge
// emphasis at the driver's default intensity). The page is the simulator's article (text in columns,
// a ruled table, photographs), rendered whole once and handed over in pieces of 256 lines,
// each piece copied per READ, as the scan thread hands the edit thread a new raster per piece.
// Figures: milliseconds a page for every step and in total; each step beside memcpy of the bytes
// it was given ("x memcpy <step>", memcpy of a page-sized buffer that is not in cache); the total
// beside memcpy of the page's raw bytes. A second figure runs the same page through Filter itself.
// Every page of a run goes through one filter, as the pages of a batch do.
// A step that fails fails the benchmark.
//
// The filter needs a machine: a temporary sysroot with the build's install tree linked in (for the
// image library), removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BenchSysroot.h"
#include "simulator/pages/PageGenerator.h"
#include "virtualscan/filter/OxaBriskoFilter.h"
#include "virtualscan/image/SensorLine.h"
#include "virtualscan/settings/RegistryValues.h"
#include "wire/ServiceDataPage.h"

// Allocations counted, to show that none happen per line.
static std::atomic<uint64_t> g_Allocations{0};

__attribute__((noinline)) void* operator new(size_t n) {
  g_Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PixelFormat;

constexpr uint32_t kMud = 1200;
constexpr uint32_t kPieceLines = 256;
// The driver's default edge emphasis intensity.
constexpr uint32_t kDefaultEdgeIntensity = 3;

bench::StagedSysroot& TheMachine() {
  static bench::StagedSysroot machine(M470_STAGE_DIR);
  return machine;
}

struct PageKind {
  const char* name;
  uint32_t dpi;
  bool colour, duplex;
};

void FillWindow(COxaWindowData& w, uint32_t dpi, bool colour, uint32_t widthUnits, uint32_t lengthUnits) {
  w.SetSize(COxaSetWindowCDB::kPageSize);
  w.SetDataContent(WindowField::XResolution, dpi);
  w.SetDataContent(WindowField::YResolution, dpi);
  w.SetDataContent(WindowField::Width, widthUnits);
  w.SetDataContent(WindowField::Length, lengthUnits);
  w.SetDataContent(WindowField::ImageComposition, colour ? 5 : 2);
  w.SetDataContent(WindowField::BitsPerPixel, 8);
}

// A4 in the device's 8.5 inch line, the driver's window centred.
void FillSettings(COxaSetting& s, const PageKind& kind) {
  s.m_ModeSelect.SetSize(12);
  s.m_ModeSelect.SetDataContent(ModeSelectField::MUD, kMud);
  const uint32_t a4Width = 210 * kMud * 10 / 254, a4Length = 297 * kMud * 10 / 254;
  for (uint32_t d = 0; d < kDirectionCount; ++d) {
    for (uint32_t side = 0; side < kSideCount; ++side) {
      COxaWindowData& w = s.Window(d, side);
      if (d == SCANNER) {
        FillWindow(w, kind.dpi, kind.colour, kMud * 85 / 10, a4Length);
      } else {
        FillWindow(w, kind.dpi, kind.colour, a4Width, a4Length);
        w.SetDataContent(WindowField::ULX, (kMud * 85 / 10 - a4Width) / 2);
      }
    }
    for (auto [page, code] : {std::pair{&s.ReadControl(d), COxaDefineScanModeData::kPageScanMode},
                              std::pair{&s.FilterControl(d), COxaDefineScanModeData::kPageDropOut},
                              std::pair{&s.AddOn(d), COxaDefineScanModeData::kPageAddOn}}) {
      page->SetSize(COxaDefineScanModeCDB::kPageSize);
      page->SetDataContent(ScanModeField::PageCode, code);
    }
    s.FilterControl(d).SetDataContent(ScanModeField::EdgeEmphasisIntensity, kDefaultEdgeIntensity);
  }
  s.ReadControl(DRIVER).SetDataContent(ScanModeField::ScanSide, kind.duplex ? 2 : 0);
  for (uint32_t d = 0; d < 2; ++d) {
    COxaInquiryExData& page = s.InquiryEx(d);
    page.SetSize(40);
    page.SetDataContent(InquiryExField::Basic_X_Resolution, 300);
    page.SetDataContent(InquiryExField::Basic_Y_Resolution, 300);
    page.SetDataContent(InquiryExField::WindowWidth, 2550);
    page.SetDataContent(InquiryExField::WindowLength, 4200);
  }
  wire::ServiceDataPage service;
  s.m_ReadServiceData.Copy(service.Bytes().data(), wire::ServiceDataPage::kSize);
}

// The whole raw page of the kind, packed as the device sends it; info describes one full piece.
struct RawPage {
  std::vector<uint8_t> bytes;
  VSImageInfo info;
  uint32_t lines = 0;
};

RawPage MakeRawPage(const PageKind& kind, uint32_t width, uint32_t lines) {
  PageSpec spec;
  spec.document.kind = DocumentKind::Article;
  spec.xres = spec.yres = kind.dpi;
  spec.imageWidth = width;
  spec.imageLength = lines;
  spec.offsetYmm = 2;
  spec.format = kind.colour ? PixelFormat::Rgb16LineOrder : PixelFormat::Gray16;
  const std::vector<uint8_t> rendered = PageGenerator(spec).RenderPage();
  std::vector<uint16_t> samples(rendered.size() / 2);
  std::memcpy(samples.data(), rendered.data(), samples.size() * 2);
  const uint32_t planes = kind.colour ? 3 : 1, perLine = kind.duplex ? 2 * width : width;
  const uint32_t sync = (12 * perLine + 31) / 32 * 4;
  RawPage raw;
  raw.lines = lines;
  raw.bytes.assign(size_t{lines} * planes * sync, 0);
  std::vector<uint16_t> line(perLine);
  for (uint32_t y = 0; y < lines; ++y) {
    for (uint32_t c = 0; c < planes; ++c) {
      const uint16_t* plane = samples.data() + (size_t{y} * planes + c) * width;
      for (uint32_t i = 0; i < width; ++i) {
        if (kind.duplex) {
          line[2 * i] = plane[width - 1 - i];
          line[2 * i + 1] = plane[i];
        } else {
          line[i] = plane[width - 1 - i];
        }
      }
      Pack12Line(raw.bytes.data() + (size_t{y} * planes + c) * sync, line.data(), perLine);
    }
  }
  raw.info = EmptyImageInfo();
  raw.info.Width = perLine;
  raw.info.Height = kPieceLines;
  raw.info.Sync = sync;
  raw.info.Bps = 12;
  raw.info.Spp = planes;
  raw.info.Order = kind.colour ? LINE_ORDER : PIXEL_ORDER;
  raw.info.XRes = raw.info.YRes = kind.dpi;
  raw.info.Size = kPieceLines * planes * sync;
  return raw;
}

void LoadShading(COxaBriskoFilter& filter, const PageKind& kind, uint32_t width) {
  const uint32_t planes = kind.colour ? 3 : 1;
  for (uint32_t side = 0; side < (kind.duplex ? 2u : 1u); ++side) {
    COxaImageRaster black, white;
    VSImageInfo info = EmptyImageInfo();
    info.Width = width;
    info.Height = 1;
    info.Bps = 16;
    info.Spp = planes;
    info.Order = kind.colour ? LINE_ORDER : PIXEL_ORDER;
    info.Sync = 2 * width;
    black.CreateImageEx(info);
    white.CreateImageEx(info);
    auto* b = reinterpret_cast<uint16_t*>(black.GetBuffer());
    auto* w = reinterpret_cast<uint16_t*>(white.GetBuffer());
    for (uint32_t i = 0; i < width * planes; ++i) {
      b[i] = static_cast<uint16_t>(16 * (40 + i % 13));
      w[i] = static_cast<uint16_t>(2600 + (i * 31) % 500);
    }
    filter.SetShadingData(black, white, side);
  }
}

using StepFn = std::function<bool(COxaBriskoFilter&, COxaImageRaster&, VSImageStatus, VSSide)>;
struct Step {
  const char* name;
  StepFn run;
};

#define SPECIAL(step) \
  Step { #step, [](COxaBriskoFilter& f, COxaImageRaster& i, VSImageStatus s, VSSide d) { return f.step(i, s, SCANNER, DRIVER, d); } }

const std::vector<Step>& Steps() {
  static const std::vector<Step> steps = {
      SPECIAL(CutOffSet),         SPECIAL(ImageExtend12To16), SPECIAL(DetectSlandAnd4Points), SPECIAL(Shading),
      SPECIAL(ColorGapCorrect),   SPECIAL(CutOutVertical),    SPECIAL(SRGBConversion),        SPECIAL(Packing1),
      SPECIAL(CutOut),            SPECIAL(DetectColorOrGray), SPECIAL(ResolutionConvert),     SPECIAL(EraseBackPage),
      SPECIAL(DropOutColor),      SPECIAL(EmphasisColor),     SPECIAL(ColorToGray),           SPECIAL(DetectSize),
      SPECIAL(GRC),               SPECIAL(Edge),              SPECIAL(GrayToBinary),          SPECIAL(InvertBinary),
  };
  return steps;
}

struct Fixture {
  PageKind kind;
  COxaSetting setting;
  RawPage raw;
  uint32_t width = 0, pieces = 0;
  double memcpySecondsPerByte = 0;
};

// memcpy of a page-sized buffer, source and target out of cache: seconds per byte.
double MemcpySecondsPerByte(size_t bytes) {
  const size_t cacheBytes = 64u << 20;
  const size_t copies = std::max<size_t>(2, cacheBytes / bytes + 1);
  std::vector<uint8_t> from(bytes * copies, 0x5A), to(bytes * copies, 0);
  size_t at = 0;
  const double best = bench::BestSeconds([&] {
    std::memcpy(to.data() + at * bytes, from.data() + at * bytes, bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    at = (at + 1) % copies;
  }, 9);
  return best / static_cast<double>(bytes);
}

// Made once per page kind: rendering an A4 sheet costs more than filtering it.
Fixture* Prepare(const PageKind& kind) {
  TheMachine();
  static std::map<std::string, std::unique_ptr<Fixture>> made;
  std::unique_ptr<Fixture>& slot = made[kind.name];
  if (slot) return slot.get();
  slot = std::make_unique<Fixture>();
  Fixture* fx = slot.get();
  fx->kind = kind;
  FillSettings(fx->setting, kind);
  fx->width = kind.dpi * 85 / 10;
  const uint32_t lines = fx->setting.GetPixelLength(FRONT, SCANNER);
  fx->raw = MakeRawPage(kind, fx->width, lines);
  fx->pieces = (lines + kPieceLines - 1) / kPieceLines;
  fx->memcpySecondsPerByte = MemcpySecondsPerByte(fx->raw.bytes.size());
  return fx;
}

// Piece p of the page as a READ brings it (the last one may be short).
std::unique_ptr<COxaImageRaster> Piece(const Fixture& fx, uint32_t p) {
  auto piece = std::make_unique<COxaImageRaster>();
  const size_t lineBytes = fx.raw.bytes.size() / fx.raw.lines;
  const uint32_t first = p * kPieceLines, lines = std::min(kPieceLines, fx.raw.lines - first);
  const size_t bytes = lineBytes * lines;
  piece->SetSize(static_cast<uint32_t>(bytes));
  std::memcpy(piece->GetBuffer(), fx.raw.bytes.data() + lineBytes * first, bytes);
  piece->MutableInfo() = fx.raw.info;
  piece->MutableInfo().Height = lines;
  piece->MutableInfo().Size = static_cast<uint32_t>(bytes);
  return piece;
}

// memcpy of the page's raw bytes.
double MemcpySeconds(const Fixture& fx) { return fx.memcpySecondsPerByte * static_cast<double>(fx.raw.bytes.size()); }

// Every step timed on its own, pieces in order, both sides.
void BM_ChainPerStep(benchmark::State& state, PageKind kind) {
  Fixture* fx = Prepare(kind);
  std::map<std::string, double> seconds;
  std::map<std::string, uint64_t> allocations, given;
  double order = 0, total = 0;
  // One filter for every page, as a batch keeps one: its libraries are bound on the first page.
  COxaBriskoFilter filter(&fx->setting);
  LoadShading(filter, kind, fx->width);
  filter.ResetBatch();
  // Counted by index inside the loop: a map keyed by a long step name would allocate its key there.
  const std::vector<Step>& steps = Steps();
  std::vector<double> stepSeconds(steps.size());
  std::vector<uint64_t> stepAllocations(steps.size()), stepGiven(steps.size());
  // One back raster for every piece, as the edit stage's memory is kept from piece to piece: a
  // fresh one would time the first touch of its pages.
  COxaImageRaster back;
  for (auto _ : state) {
    for (uint32_t p = 0; p <= fx->pieces; ++p) {
      const VSImageStatus status = p == 0 ? FIRST_IMAGE : p == fx->pieces ? LAST_IMAGE : MIDLE_IMAGE;
      const std::unique_ptr<COxaImageRaster> front =
          p == fx->pieces ? std::make_unique<COxaImageRaster>() : Piece(*fx, p);
      // The call that ends the page hands in no lines: an empty back.
      COxaImageRaster none;
      const std::array<COxaImageRaster*, 2> sides{front.get(), p == fx->pieces ? &none : &back};
      if (p < fx->pieces) given[kind.duplex ? "Separate" : "ArrayCollect"] += sides[FRONT]->GetSize();
      double t = bench::ThreadSeconds();
      const bool ordered = p == fx->pieces || (kind.duplex ? filter.Separate(*sides[FRONT], *sides[BACK])
                                                           : filter.ArrayCollect(*sides[FRONT]));
      double now = bench::ThreadSeconds();
      order += now - t;
      if (!ordered) {
        state.SkipWithError(kind.duplex ? "Separate failed" : "ArrayCollect failed");
        return;
      }
      for (VSSide side : {FRONT, BACK}) {
        if (side == BACK && !kind.duplex) break;
        for (size_t i = 0; i < steps.size(); ++i) {
          const Step& step = steps[i];
          stepGiven[i] += sides[side]->GetSize();
          const uint64_t before = g_Allocations.load();
          t = bench::ThreadSeconds();
          const bool done = step.run(filter, *sides[side], status, side);
          now = bench::ThreadSeconds();
          stepAllocations[i] += g_Allocations.load() - before;
          stepSeconds[i] += now - t;
          if (!done) {
            state.SkipWithError((std::string(step.name) + " failed").c_str());
            return;
          }
        }
      }
    }
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    seconds[steps[i].name] += stepSeconds[i];
    allocations[steps[i].name] += stepAllocations[i];
    given[steps[i].name] += stepGiven[i];
  }
  const double pages = static_cast<double>(state.iterations());
  total = order;
  for (auto& [name, s] : seconds) total += s;
  const size_t rawBytes = fx->raw.bytes.size();
  const char* orderName = kind.duplex ? "Separate" : "ArrayCollect";
  seconds[orderName] = order;
  const auto againstMemcpy = [&](const std::string& name, double s) {
    const double bytes = static_cast<double>(given[name]);
    if (bytes > 0) state.counters["x memcpy " + name] = s / (bytes * fx->memcpySecondsPerByte);
  };
  for (auto& [name, s] : seconds) {
    state.counters["ms " + name] = s / pages * 1e3;
    againstMemcpy(name, s);
  }
  // Steps that allocate per line would show thousands here; per piece they show a few.
  for (auto& [name, n] : allocations) {
    if (n) state.counters["allocations " + name] = static_cast<double>(n) / pages;
  }
  state.counters["ms total"] = total / pages * 1e3;
  state.counters["x memcpy"] = total / pages / MemcpySeconds(*fx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rawBytes));
}

// The same page through the filter's own entry points.
void BM_ChainFilter(benchmark::State& state, PageKind kind) {
  Fixture* fx = Prepare(kind);
  double seconds = 0;
  uint64_t allocations = 0;
  COxaBriskoFilter filter(&fx->setting);
  LoadShading(filter, kind, fx->width);
  filter.ResetBatch();
  COxaImageRaster kept;  // the back of every piece, as above
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    const double start = bench::ThreadSeconds();
    for (uint32_t p = 0; p <= fx->pieces; ++p) {
      const VSImageStatus status = p == 0 ? FIRST_IMAGE : p == fx->pieces ? LAST_IMAGE : MIDLE_IMAGE;
      auto front = p == fx->pieces ? std::make_unique<COxaImageRaster>() : Piece(*fx, p);
      COxaImageRaster none;
      COxaImageRaster& back = p == fx->pieces ? none : kept;
      bool done = true;
      if (kind.duplex) {
        if (p < fx->pieces) done = filter.Separate(*front, back);
        done = done && filter.Filter(*front, back, status) && filter.Filter(back, status, BACK);
      } else if (p < fx->pieces) {
        done = filter.ArrayCollect(*front);
      }
      done = done && filter.Filter(*front, status, FRONT);
      if (!done) {
        state.SkipWithError("the filter failed");
        return;
      }
    }
    seconds += bench::ThreadSeconds() - start;
    allocations += g_Allocations.load() - before;
  }
  state.counters["allocations a page"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["lines a page"] = fx->raw.lines * (kind.duplex ? 2.0 : 1.0);
  const size_t rawBytes = fx->raw.bytes.size();
  state.counters["ms page"] = seconds / static_cast<double>(state.iterations()) * 1e3;
  state.counters["x memcpy"] = seconds / static_cast<double>(state.iterations()) / MemcpySeconds(*fx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rawBytes));
}

constexpr PageKind kGray300{.name = "A4 300 dpi gray", .dpi = 300, .colour = false, .duplex = false};
constexpr PageKind kColour300{.name = "A4 300 dpi colour", .dpi = 300, .colour = true, .duplex = false};
constexpr PageKind kColour600Duplex{.name = "A4 600 dpi colour duplex", .dpi = 600, .colour = true, .duplex = true};

BENCHMARK_CAPTURE(BM_ChainPerStep, gray300, kGray300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ChainPerStep, colour300, kColour300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ChainPerStep, colour600duplex, kColour600Duplex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ChainFilter, gray300, kGray300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ChainFilter, colour300, kColour300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ChainFilter, colour600duplex, kColour600Duplex)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
