#pragma once
// Simulator pages as the driver's filter stages take them, and the geometry stages called and
// checked as the page pass calls them. A page is rendered once, outside any timed loop; each call
// gets a fresh image of it. Gray and colour come from the simulator's own rendering, 1 bit from the
// gray one thresholded at 128 (a set bit black).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/pipeline/PipelineStages.h"
#include "simulator/pages/PageGenerator.h"

namespace bench {

using DriverImagePtr = OxaDriverC::ImagePtr;

// bits: 1, 8 or 24; lines of `pitch` bytes (a multiple of 4).
struct DriverPage {
  int32_t width = 0, length = 0, bits = 8, pitch = 0, dpi = 300;
  std::vector<uint8_t> bytes;
  m470sim::pages::PageTruth truth;
  std::string problem;  // why the page cannot be used
};

inline std::string BitsKind(int32_t bits) { return bits == 1 ? "1bit" : bits == 8 ? "gray" : "colour"; }

// The simulator's format that a page of `bits` is made from.
inline m470sim::pages::PixelFormat RenderFormat(int32_t bits) {
  return bits == 24 ? m470sim::pages::PixelFormat::Rgb8 : m470sim::pages::PixelFormat::Gray8;
}

// page.width x page.length pixels of the rendering from (left, top), into page.bytes.
inline void FillDriverPage(DriverPage& page, const m470sim::pages::PageGenerator& generator,
                           const std::vector<uint8_t>& rendered, int32_t left, int32_t top) {
  const int32_t bytesPerPixel = page.bits == 24 ? 3 : 1;
  page.dpi = static_cast<int32_t>(generator.Spec().xres);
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

// The whole rendered page of the description (its format from `bits`).
inline void RenderDriverPage(DriverPage& page, m470sim::pages::PageSpec spec, int32_t bits) {
  spec.format = RenderFormat(bits);
  spec.inkTruth = false;
  const m470sim::pages::PageGenerator generator(spec);
  page.bits = bits;
  page.width = static_cast<int32_t>(generator.Width());
  page.length = static_cast<int32_t>(generator.Length());
  page.truth = generator.Truth();
  FillDriverPage(page, generator, generator.RenderPage(), 0, 0);
}

// A fresh image of the page; 1 bit marked white-is-zero (a set bit black).
inline DriverImagePtr DriverImage(const DriverPage& page) {
  const int32_t bps = page.bits == 1 ? 1 : 8, spp = page.bits == 24 ? 3 : 1;
  auto image = std::make_unique<CImageInfo>(page.width, page.pitch, page.length, bps, spp, 0);
  if (page.bits == 1) image->MarkWhiteIsZero(true);
  std::memcpy(image->GetPtr(), page.bytes.data(), std::min<size_t>(page.bytes.size(), image->GetSize()));
  image->SetResolution(page.dpi, page.dpi);
  return image;
}

// The corner record the device measures, at its own resolution.
inline constexpr int32_t kRecordDpi = 1200;
inline DESKEW_INFO CornerRecord(const m470sim::pages::PageTruth& t, int32_t dpi) {
  const auto at = [dpi](const m470sim::pages::PointF& p) {
    return DeskewPoint{static_cast<int32_t>(std::lround(p.x * kRecordDpi / dpi)),
                       static_cast<int32_t>(std::lround(p.y * kRecordDpi / dpi))};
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
struct StageSetup {
  OxaDriverC driver;
  CTIP tip;
  DESKEW_INFO record;
  // The record is the benchmark's, not the TIP's to delete.
  ~StageSetup() { tip.lpDeskewInfo = nullptr; }
  void Page(const DriverPage& page, uint32_t state, uint32_t state2) {
    tip.lpDeskewInfo = nullptr;
    tip.Clear();
    tip.ScannerState = state | SS_FRONT_SIDE | SS_GAMMA_ONLY | SS_EDGE_OFF;
    tip.ScannerState2 = state2;
    tip.XResolution = tip.YResolution = {page.dpi, 1};
    tip.NegaPosiPolarity = 1;
    tip.ImageWidth = tip.TrueImageWidth = tip.AddScaleWidth = page.width;
    tip.ImageLength = tip.TrueImageLength = tip.AddScaleLength = page.length;
    tip.PhotometricInterpretation = page.bits == 1 ? 0 : 1;
    record = CornerRecord(page.truth, page.dpi);
    if (state2 & SS2_IMAGE_ROT) tip.lpDeskewInfo = &record;
  }
};

// Pixels a found size may differ from the truth.
inline constexpr int32_t kSizeSlack = 4;
inline bool NearSize(int32_t a, double b) { return std::abs(a - b) <= kSizeSlack; }

inline std::string AreaText(int64_t width, int64_t height) { return std::to_string(width) + " x " + std::to_string(height); }
inline std::string SizeText(const CImageInfo& image) { return AreaText(image.Width(), image.Height()); }
inline std::string SheetAreaText(const DriverPage& page) {
  return "the sheet's area " + AreaText(page.truth.width, page.truth.height);
}

// A stage's call on a fresh image: its output, or null with the reason in `problem`.
using StageCall = DriverImagePtr (*)(StageSetup&, const DriverPage&, DriverImagePtr, std::string& problem);

// Whether an image holds the page's own bytes, line for line.
inline bool HoldsThePage(const CImageInfo& image, const DriverPage& page) {
  if (image.Width() != page.width || image.Height() != page.length || !image.GetPtr()) return false;
  const int64_t used = std::min<int64_t>(int64_t(image.LinePitch()), page.pitch);
  for (int32_t y = 0; y < page.length; ++y) {
    if (std::memcmp(image.GetPtr() + y * int64_t(image.LinePitch()), page.bytes.data() + size_t(y) * page.pitch, size_t(used)) != 0) {
      return false;
    }
  }
  return true;
}

// Deskew turned the page: it writes a new image, and a failure clears the request and clips. An
// error inside it hands back the page as scanned, the request still set: told by its bytes, since
// the turned page may well be made in the memory the scanned one just gave back.
inline bool Deskewed(StageSetup& s, const DriverPage& page, const DriverImagePtr& out, std::string& problem) {
  if (!out) {
    problem = "the stage ended in an error";
  } else if (!s.tip.IsSkewCorrect()) {
    problem = "deskew failed and took the clip";
  } else if (HoldsThePage(*out, page)) {
    problem = "deskew ended in an error and gave the page back as scanned";
  } else {
    return true;
  }
  return false;
}

// The whole step with automatic size: the sheet upright and cut to its paper.
inline DriverImagePtr GeometryStep(StageSetup& s, const DriverPage& page, DriverImagePtr image, std::string& problem) {
  DriverImagePtr out = s.driver.FLTSkewCorrection(std::move(image), &s.tip, kPageFlags, nullptr);
  if (!Deskewed(s, page, out, problem)) return nullptr;
  if (NearSize(out->Width(), page.truth.paperWidth) && NearSize(out->Height(), page.truth.paperLength)) return out;
  problem = "the page came out " + SizeText(*out) + ", not the paper's size";
  return nullptr;
}

// Deskew alone: the sheet upright in the window's size.
inline DriverImagePtr DeskewStep(StageSetup& s, const DriverPage& page, DriverImagePtr image, std::string& problem) {
  DriverImagePtr out = s.driver.FltDeskew(std::move(image), &s.tip, kPageFlags, nullptr);
  if (!Deskewed(s, page, out, problem)) return nullptr;
  if (out->Width() == page.width && out->Height() == page.length) return out;
  problem = "the page came out " + SizeText(*out) + ", not the window's size";
  return nullptr;
}

// Automatic size alone: the page cut to the area the turned sheet covers.
inline DriverImagePtr AutoSizeStep(StageSetup& s, const DriverPage& page, DriverImagePtr image, std::string& problem) {
  DriverImagePtr out = s.driver.FltAutoSize(std::move(image), &s.tip, kPageFlags, nullptr);
  if (!out) {
    problem = "the stage ended in an error";
  } else if (!NearSize(out->Width(), page.truth.width) || !NearSize(out->Height(), page.truth.height)) {
    problem = "the page came out " + SizeText(*out) + ", not " + SheetAreaText(page);
  } else {
    return out;
  }
  return nullptr;
}

// The text direction of an upright page: 0 degrees.
inline DriverImagePtr DirectionStep(StageSetup& s, const DriverPage&, DriverImagePtr image, std::string& problem) {
  int32_t angle = -1;
  const int32_t result = s.driver.RunDirectionRecognition(*image, &angle);
  if (result == 0 && angle == 0) return image;
  problem = "the direction gave " + std::to_string(result) + ", angle " + std::to_string(angle) + " (upright: 0, 0)";
  return nullptr;
}

}  // namespace bench
