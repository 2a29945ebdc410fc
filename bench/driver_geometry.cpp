// The page filter's geometry stages on A4 text sheets at 300 dpi, each as the driver runs it and
// beside a memcpy of the same page in the same run ("copy ms", "x copy"): the whole geometry step
// (deskew by the device's corner record or by the measured slant, then automatic size), deskew alone
// in the window's size, automatic size alone, the text direction on an upright letter, and the image
// library's frame detection and clip that automatic size calls. The text sheet lies turned by 4 degrees
// on the backing of a page ten inches across, so that its turned corners lie on the page (on the
// device's 8.5 inches an A4 sheet at 4 degrees reaches past the edge and deskew takes the clip).
// Gray, colour and 1 bit (the gray page thresholded, a set bit black) wherever the stage takes it.
// The time is the stage's own CPU time on this thread: a fresh copy of the page is made before each
// call, outside the time. Every result is checked; a stage that fails, falls back to the clip or
// misses the sheet ends its benchmark with an error, and only pages that came through are counted.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/BenchSysroot.h"
#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/imagelibs/RorUzWrappers.h"
#include "driver/imagelibs/SinglePurposeWrappers.h"
#include "driver/pipeline/PipelineStages.h"
#include "simulator/pages/PageGenerator.h"

namespace {

using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PageTruth;
using m470sim::pages::PixelFormat;
using ImagePtr = OxaDriverC::ImagePtr;

// A sysroot with the staged install tree (the driver's image libraries), for the life of the program.
const bench::StagedSysroot kSysroot{M470_BENCH_STAGE};

constexpr int32_t kDpi = 300;
constexpr double kSkewDegrees = 4;
constexpr int32_t kRecordDpi = 1200;  // the device's corner record
constexpr int32_t kSizeSlack = 4;     // pixels a found size may differ from the truth

// bits: 1, 8 or 24.
struct Page {
  int32_t width = 0, length = 0, bits = 8, pitch = 0;
  std::vector<uint8_t> bytes;
  PageTruth truth;
  std::string problem;  // why the page cannot be used
};

std::string Kind(int32_t bits) { return bits == 1 ? "1bit" : bits == 8 ? "gray" : "colour"; }

// The rendered page with 4-byte lines; 1 bit thresholded at 128 from the gray rendering.
void Fill(Page& page, const PageGenerator& generator, const std::vector<uint8_t>& rendered, int32_t left, int32_t top) {
  const int32_t bytesPerPixel = page.bits == 24 ? 3 : 1;
  page.pitch = page.bits == 1 ? (page.width + 31) / 32 * 4 : (page.width * bytesPerPixel + 3) / 4 * 4;
  page.bytes.assign(size_t(page.pitch) * size_t(page.length), 0);
  for (int32_t y = 0; y < page.length; ++y) {
    const uint8_t* from = rendered.data() + size_t(y + top) * generator.LineBytes() + size_t(left) * bytesPerPixel;
    uint8_t* to = page.bytes.data() + size_t(y) * page.pitch;
    if (page.bits != 1) {
      std::memcpy(to, from, size_t(page.width) * bytesPerPixel);
      continue;
    }
    for (int32_t x = 0; x < page.width; ++x) {
      if (from[x] < 128) to[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
}

// The A4 text sheet turned by 4 degrees on the backing, the whole page.
const Page& SkewedPage(int32_t bits) {
  static std::map<int32_t, std::unique_ptr<Page>> pages;
  auto& slot = pages[bits];
  if (slot) return *slot;
  slot = std::make_unique<Page>();
  Page& page = *slot;
  PageSpec spec;
  spec.xres = spec.yres = kDpi;
  spec.angleDegrees = kSkewDegrees;
  spec.imageWidth = 10 * kDpi;
  spec.offsetXmm = 22;
  spec.offsetYmm = 15;
  spec.document.kind = DocumentKind::Text;
  spec.format = bits == 24 ? PixelFormat::Rgb8 : PixelFormat::Gray8;
  const PageGenerator generator(spec);
  page.bits = bits;
  page.width = static_cast<int32_t>(generator.Width());
  page.length = static_cast<int32_t>(generator.Length());
  page.truth = generator.Truth();
  const PageTruth& t = page.truth;
  if (t.marginLeft <= 0 || t.marginTop <= 0 || t.marginRight <= 0 || t.marginBottom <= 0) {
    page.problem = "the turned sheet does not lie on the page";
    return page;
  }
  Fill(page, generator, generator.RenderPage(), 0, 0);
  return page;
}

// An A4 letter (set ragged right, as the direction library needs: it leaves justified text
// unrecognised, and the plain text sheet's lines all end within 2.5 mm of its margin) upright, cut
// from its page a few pixels inside its edges: the page the direction is recognised on after
// deskew and automatic size.
const Page& UprightSheet(int32_t bits) {
  static std::map<int32_t, std::unique_ptr<Page>> pages;
  auto& slot = pages[bits];
  if (slot) return *slot;
  slot = std::make_unique<Page>();
  Page& page = *slot;
  PageSpec spec;
  spec.xres = spec.yres = kDpi;
  spec.document.kind = DocumentKind::Letter;
  spec.format = bits == 24 ? PixelFormat::Rgb8 : PixelFormat::Gray8;
  const PageGenerator generator(spec);
  page.bits = bits;
  page.truth = generator.Truth();
  const PageTruth& t = page.truth;
  constexpr int32_t kInset = 4;
  page.width = t.width - 2 * kInset;
  page.length = t.height - 2 * kInset;
  Fill(page, generator, generator.RenderPage(), t.left + kInset, t.top + kInset);
  return page;
}

// A fresh image of the page; 1 bit marked white-is-zero (a set bit black).
ImagePtr Image(const Page& page) {
  const int32_t bps = page.bits == 1 ? 1 : 8, spp = page.bits == 24 ? 3 : 1;
  auto image = std::make_unique<CImageInfo>(page.width, page.pitch, page.length, bps, spp, 0);
  if (page.bits == 1) image->MarkWhiteIsZero(true);
  std::memcpy(image->GetPtr(), page.bytes.data(), std::min<size_t>(page.bytes.size(), image->GetSize()));
  image->SetResolution(kDpi, kDpi);
  return image;
}

// The corner record the device measures, at its own resolution.
DESKEW_INFO Record(const PageTruth& t) {
  const auto at = [](const m470sim::pages::PointF& p) {
    return DeskewPoint{static_cast<int32_t>(std::lround(p.x * kRecordDpi / kDpi)),
                       static_cast<int32_t>(std::lround(p.y * kRecordDpi / kDpi))};
  };
  DESKEW_INFO info;
  info.leftTop = at(t.leftTop), info.rightTop = at(t.rightTop);
  info.leftBottom = at(t.leftBottom), info.rightBottom = at(t.rightBottom);
  info.slantVector = {t.slantX, t.slantY};
  info.isPrecise = 1;
  info.resolution = kRecordDpi;
  return info;
}

// The driver and the page record of one side, as the scan sets them.
struct Setup {
  OxaDriverC driver;
  CTIP tip;
  DESKEW_INFO record;
  // The record is the benchmark's, not the TIP's to delete.
  ~Setup() { tip.lpDeskewInfo = nullptr; }
  void Page(const Page& page, uint32_t state, uint32_t state2) {
    tip.lpDeskewInfo = nullptr;
    tip.Clear();
    tip.ScannerState = state | SS_FRONT_SIDE | SS_GAMMA_ONLY | SS_EDGE_OFF;
    tip.ScannerState2 = state2;
    tip.XResolution = tip.YResolution = {kDpi, 1};
    tip.NegaPosiPolarity = 1;
    tip.ImageWidth = tip.TrueImageWidth = tip.AddScaleWidth = page.width;
    tip.ImageLength = tip.TrueImageLength = tip.AddScaleLength = page.length;
    tip.PhotometricInterpretation = page.bits == 1 ? 0 : 1;
    record = Record(page.truth);
    if (state2 & SS2_IMAGE_ROT) tip.lpDeskewInfo = &record;
  }
};

// A stage's call on a fresh image: its output, or null with the reason in `problem`.
using Call = ImagePtr (*)(Setup&, const Page&, ImagePtr, std::string& problem);

bool Near(int32_t a, double b) { return std::abs(a - b) <= kSizeSlack; }

std::string Area(int64_t width, int64_t height) { return std::to_string(width) + " x " + std::to_string(height); }
std::string Size(const CImageInfo& image) { return Area(image.Width(), image.Height()); }
std::string SheetArea(const Page& page) { return "the sheet's area " + Area(page.truth.width, page.truth.height); }

// Deskew turned the page: it writes a new image, and a failure clears the request and clips. (An
// error inside it hands back the page as scanned, the request still set.)
bool Deskewed(Setup& s, const CImageInfo* scanned, const ImagePtr& out, std::string& problem) {
  if (!out) {
    problem = "the stage ended in an error";
  } else if (!s.tip.IsSkewCorrect()) {
    problem = "deskew failed and took the clip";
  } else if (out.get() == scanned) {
    problem = "deskew ended in an error and gave the page back as scanned";
  } else {
    return true;
  }
  return false;
}

// The whole step with automatic size: the sheet upright and cut to its paper.
ImagePtr Geometry(Setup& s, const Page& page, ImagePtr image, std::string& problem) {
  const CImageInfo* scanned = image.get();
  ImagePtr out = s.driver.FLTSkewCorrection(std::move(image), &s.tip, kPageFlags, nullptr);
  if (!Deskewed(s, scanned, out, problem)) return nullptr;
  if (Near(out->Width(), page.truth.paperWidth) && Near(out->Height(), page.truth.paperLength)) return out;
  problem = "the page came out " + Size(*out) + ", not the paper's size";
  return nullptr;
}

// Deskew alone: the sheet upright in the window's size.
ImagePtr Deskew(Setup& s, const Page& page, ImagePtr image, std::string& problem) {
  const CImageInfo* scanned = image.get();
  ImagePtr out = s.driver.FltDeskew(std::move(image), &s.tip, kPageFlags, nullptr);
  if (!Deskewed(s, scanned, out, problem)) return nullptr;
  if (out->Width() == page.width && out->Height() == page.length) return out;
  problem = "the page came out " + Size(*out) + ", not the window's size";
  return nullptr;
}

// Automatic size alone: the page cut to the area the turned sheet covers.
ImagePtr AutoSize(Setup& s, const Page& page, ImagePtr image, std::string& problem) {
  ImagePtr out = s.driver.FltAutoSize(std::move(image), &s.tip, kPageFlags, nullptr);
  if (!out) {
    problem = "the stage ended in an error";
  } else if (!Near(out->Width(), page.truth.width) || !Near(out->Height(), page.truth.height)) {
    problem = "the page came out " + Size(*out) + ", not " + SheetArea(page);
  } else {
    return out;
  }
  return nullptr;
}

ImagePtr Direction(Setup& s, const Page&, ImagePtr image, std::string& problem) {
  int32_t angle = -1;
  const int32_t result = s.driver.RunDirectionRecognition(*image, &angle);
  if (result == 0 && angle == 0) return image;
  problem = "the direction gave " + std::to_string(result) + ", angle " + std::to_string(angle) + " (upright: 0, 0)";
  return nullptr;
}

// The library through the driver's wrapper, as automatic size calls it on a 1-bit page or with
// frame detection. A code thrown, or a result that is not the sheet, fails the call.
ImagePtr DetectWaku(Setup&, const Page& page, ImagePtr image, std::string& problem) {
  try {
    CDetectWidth detect(false);
    detect.SetDefault({.left = 0, .top = 0, .width = image->Width(), .height = image->Height()});
    detect.SetLevels(2000, 2000);
    const DetectRect found = detect.Detect(*image->GetInfo());
    if (detect.Failed()) {
      problem = "DetectWaku could not look at the page";
    } else if (!Near(found.width, page.truth.width) || !Near(found.height, page.truth.height)) {
      problem = "DetectWaku found " + Area(found.width, found.height) + ", not " + SheetArea(page);
    } else {
      return image;
    }
  } catch (int32_t code) {
    problem = "DetectWaku: " + std::to_string(code);
  }
  return nullptr;
}

// The sheet's area copied out of the page into an image of its size, as automatic size cuts it;
// the destination is made once per page, before the first timed call.
CImageInfo& ClipDestination(const Page& page) {
  static std::map<const Page*, std::unique_ptr<CImageInfo>> targets;
  auto& target = targets[&page];
  if (!target) {
    target = std::make_unique<CImageInfo>(page.truth.width, page.truth.height, page.bits == 1 ? 1 : 8,
                                          page.bits == 24 ? 3 : 1, 0);
  }
  return *target;
}

ImagePtr ClipView(Setup&, const Page& page, ImagePtr image, std::string& problem) {
  try {
    CClipImage clip;
    clip.SetPosition(0, 0);
    clip.SetSourceRect(page.truth.left, page.truth.top, page.truth.width, page.truth.height);
    const int32_t result = clip.Process(ClipDestination(page), *image);
    if (result == 0) return image;
    problem = "ClipView gave " + std::to_string(result);
  } catch (int32_t code) {
    problem = "ClipView: " + std::to_string(code);
  }
  return nullptr;
}

struct Stage {
  const char* name;
  Call call;
  uint32_t state, state2;  // the page record's (set before the time starts)
  bool upright;            // on the upright letter, else on the skewed page
};

// Each in gray, colour and 1 bit: every stage takes all three.
const Stage kStages[] = {
    {"FLTSkewCorrection/record+size", Geometry, SS_SKEW_CORRECT | SS_AUTO_SIZE, SS2_IMAGE_ROT, false},
    {"FLTSkewCorrection/slant+size", Geometry, SS_SKEW_CORRECT | SS_AUTO_SIZE, 0, false},
    {"FltDeskew/record", Deskew, SS_SKEW_CORRECT, SS2_IMAGE_ROT, false},
    {"FltDeskew/slant", Deskew, SS_SKEW_CORRECT, 0, false},
    {"FltAutoSize", AutoSize, SS_AUTO_SIZE, 0, false},
    {"RunDirectionRecognition", Direction, SS_RECOGNIZE_DIRECTION, 0, true},
    {"DetectWaku", DetectWaku, 0, 0, false},
    {"ClipView", ClipView, 0, 0, false},
};

void RunStage(benchmark::State& state, const Page& page, const Stage& stage) {
  if (!page.problem.empty()) return state.SkipWithError(page.problem.c_str());
  if (stage.call == ClipView) ClipDestination(page);
  Setup setup;
  double seconds = 0;
  for (auto _ : state) {
    ImagePtr image = Image(page);
    setup.Page(page, stage.state, stage.state2);
    std::string problem;
    const double start = bench::ThreadSeconds();
    ImagePtr out = stage.call(setup, page, std::move(image), problem);
    const double spent = bench::ThreadSeconds() - start;
    state.SetIterationTime(spent);
    if (!out) {
      state.SkipWithError(problem.c_str());
      return;
    }
    seconds += spent;
    benchmark::DoNotOptimize(out.get());
  }
  // Every page came through: the bytes of each count.
  bench::CountAgainstMemcpy(state, seconds, page.bytes);
}

const bool kRegistered = [] {
  for (const Stage& stage : kStages) {
    for (const int32_t bits : {8, 24, 1}) {
      const std::string name = std::string(stage.name) + "/" + Kind(bits);
      benchmark::RegisterBenchmark(name.c_str(), [&stage, bits](benchmark::State& s) {
        RunStage(s, stage.upright ? UprightSheet(bits) : SkewedPage(bits), stage);
      })->UseManualTime()->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
