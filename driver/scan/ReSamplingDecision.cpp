/*
 * Decides from a plain record of facts whether a sheet has to be read again, and converts between
 * the forms an image request takes. DecideReSamplingRule tests its conditions in order, and the
 * first that holds gives the reason. RequestFromParam fills a request from a filter's words,
 * HeavyFromRequest makes it a record for merging, and RequestFromHeavy turns the merged record
 * back into a request. Nothing here keeps state between calls.
 */
#include "driver/scan/ReSamplingDecision.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int32_t kAutoSizeOptionNoticeOnly = 1;
constexpr int64_t kDefaultBufferMegabytes = 64;
constexpr int64_t kMegabyte = 1024 * 1024;
}  // namespace

bool ListAsksMoreImages(const ReSamplingFacts& f) {
  if (!f.haveList) return false;
  int32_t n = f.listEntries;
  // Size and hole-removal entries are taken off the count first. One-sided with one window, a lone
  // auto-size entry gives 0 + 1, not above 1; a second entry gives 1 + 1 and asks for more.
  if (f.listAsksAutoSize) --n;
  if (f.holeRemovalWithBlankSkip && f.listAsksDeleteHole) --n;
  const int32_t windows = f.windowsFront + (f.duplex ? f.windowsBack : 0);
  return n + windows > (f.duplex ? 2 : 1);
}

ReSamplingVerdict DecideReSamplingRule(const ReSamplingFacts& f) {
  using R = ReSamplingReason;
  if (ListAsksMoreImages(f)) return {true, R::MoreImagesThanSides};
  if (f.recognizeDirection) return {true, R::RecognizeDirection};
  if (f.enhancedColor) return {true, R::EnhancedColor};
  if (f.preScan) return {true, R::PreScan};
  if (f.jpegOrTransferModeOne && f.blankSkipRead) return {true, R::JpegBlankSkip};
  if (f.autoSize || f.blankSkipRead) {
    bool sizeWants = false;
    if (f.autoSizeOption == kAutoSizeOptionNoticeOnly) {
      sizeWants = !f.deviceMeasuresSize && !f.sizeNoticeDoneFront && !f.sizeNoticeDoneBack;
    } else {
      sizeWants = f.alreadyOn || f.hardwareSizeFails || (!f.scanAhead && f.preScanDone);
    }
    // The blank test's image is a re-scan of the kept sheet.
    if (f.blankSkipRead) return {true, R::BlankSkip};
    // Reached only without a blank-skip read, which returns above whatever sizeWants holds.
    if (sizeWants) return {true, R::AutoSize};
  }
  if (f.sidesDifferIn) return {true, R::SidesDiffer};
  return {false, R::Off};
}

int32_t ModeNineBrightness(int32_t base, int32_t manual) {
  // In tenths, so that 0.3 B is exact.
  const auto lifted = static_cast<int32_t>(std::floor((10.0 * manual + 3.0 * base) / 10.0));
  // Base 10 and manual 5 give 80 / 10 = 8, under the base; manual 20 gives 23, so the base 10
  // wins.
  return std::min(base, lifted);
}

int64_t ReScanBufferBytes(int32_t megabytes) {
  // The product is 64-bit: 4096 megabytes would not fit in 32 bits.
  return (megabytes <= 0 ? kDefaultBufferMegabytes : int64_t{megabytes}) * kMegabyte;
}

ScanPageRequest RequestFromParam(const MultiScanParam& param) {
  const auto word = [&](MultiScanParam::Word w, int32_t fallback) {
    const int32_t v = param.Words[static_cast<size_t>(w)];
    return v == -1 ? fallback : v;
  };
  ScanPageRequest r;
  r.Mode1 = word(MultiScanParam::kModeA, 1);
  r.Mode2 = word(MultiScanParam::kModeB, 1);
  r.XResolution = word(MultiScanParam::kXResolution, 100);
  r.YResolution = word(MultiScanParam::kYResolution, 100);
  r.Brightness = word(MultiScanParam::kBrightness, 0);
  r.DropOutMode = word(MultiScanParam::kDropoutColor, 0);
  r.DropOutColor = word(MultiScanParam::kDropoutHue, 0);
  r.DropOutRange = word(MultiScanParam::kDropoutRange, 0);
  return r;
}

HEAVY_IMAGE HeavyFromRequest(const ScanPageRequest& request) {
  HEAVY_IMAGE h;
  h.valid = 1;
  h.lBps = request.Mode1;
  h.lSpp = request.Mode2;
  h.lXResolution = request.XResolution;
  h.lYResolution = request.YResolution;
  return h;
}

ScanPageRequest RequestFromHeavy(const HEAVY_IMAGE& merged) {
  ScanPageRequest r;
  r.Mode1 = 8;
  r.Mode2 = merged.lSpp >= 3 ? 3 : 1;
  r.XResolution = merged.lXResolution;
  r.YResolution = merged.lYResolution;
  return r;
}

void WindowKindOf(const ScanPageRequest& request, int32_t& kind, int32_t& bitsPerPixel) {
  if (request.Mode1 <= 0 && request.Mode2 <= 0) {
    kind = bitsPerPixel = 0;
    return;
  }
  // One mode word is enough: Mode1 0 with Mode2 3 gives kind 2 at 1 bit.
  const int32_t bits = request.Mode1 > 0 ? request.Mode1 : 1;
  kind = request.Mode2 >= 3 ? 2 : 1;
  bitsPerPixel = bits;
}
