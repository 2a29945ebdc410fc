/*
 * Gives the adjustment steps their common capture set-up, their buffer splits and their localised
 * messages. A step prepares the scanner, captures into a sum buffer and then splits that by side.
 * Errors leave as a CCmdError, so a step that reports one does not continue.
 */
#include "svctool/adjust/AdjustSupport.h"

#include "svctool/common/AppProfile.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/Scanner.h"

namespace brisko::adjust {

namespace {

constexpr const char* kScannerSection = "Scanner";
constexpr int32_t kCaptureLines = 8;
constexpr int32_t kCaptureBits = 12;

}  // namespace

int32_t ProfileValue(const char* key, int32_t def) { return GetToolProfile().GetProfileInt(kScannerSection, key, def); }

void PrepareCapture(CScanner& s, int32_t sideCode) {
  s.sideCode = sideCode;
  s.duplex = s.sourceType == kSourceFeeder ? 1 : 0;
  s.SetResolution(s.xResolution, s.xResolution);
  s.bitsPerSample = kCaptureBits;
  s.SetWidth(s.GetMaxWidth());
  s.SetLength(kCaptureLines);
  s.filterMode = 0;
  s.windowVendorFlag = 0;
}

void SplitHalves(const CSumBuf& sums, Halves& out) { sums.SplitPlanar2(out.front, out.back); }

void SplitSides(const CSumBuf& sums, uint16_t samplesPerPixel, Halves& out) {
  if (samplesPerPixel != 3) {
    SplitHalves(sums, out);
    return;
  }
  CSumBuf planes[3];
  sums.SplitPlanar3(planes[0], planes[1], planes[2]);
  Halves plane[3];
  // Each colour plane holds both sides, so the planes are separated before the halves. With 6n
  // samples, a plane has 2n and each of its halves n, and each side ends up with 3n in plane
  // order. Halving the whole buffer first would cut through the middle plane.
  for (int p = 0; p < 3; ++p) SplitHalves(planes[p], plane[p]);
  out.front.Join(plane[0].front, plane[1].front);
  out.front.Join(out.front, plane[2].front);
  out.back.Join(plane[0].back, plane[1].back);
  out.back.Join(out.back, plane[2].back);
}

void ThrowLocalised(const char* text) { throw CCmdError(GetLocString(text)); }

void ReportLocalised(CScanner& scanner, const char* text) { scanner.ReportStatus(GetLocString(text)); }

}  // namespace brisko::adjust
