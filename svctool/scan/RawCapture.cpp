// Raw captures: the direct page read of the adjustments (no scan threads) and the column sums
// they are turned into.

#include "svctool/scan/RawCapture.h"

#include <algorithm>
#include <stdexcept>

#include "svctool/common/AppProfile.h"
#include "svctool/data/ScanBlocks.h"
#include "svctool/scan/LineSamples.h"
#include "svctool/scanner/Scanner.h"

namespace brisko {

// A negative width counts as 0. Two sides, 3 samples per pixel and a width of 1000 give 2 x 3 x
// 1000 = 6000 columns.
size_t RawColumns(const CSetting& s) {
  const size_t sides = s.duplex ? 2 : 1;
  return sides * size_t{s.samplesPerPixel} * size_t(s.width > 0 ? s.width : 0);
}

int SumRawLines(CSumBuf& sums, std::span<const uint8_t> data, const CSetting& s, RawLineScratch& scratch) {
  // The checks come before `sums` is touched, so a refused setting leaves it as it was. They also
  // keep the plane count, a divisor below, from being 0.
  if (s.width <= 0 || s.samplesPerPixel == 0) throw std::invalid_argument("the capture has no width");
  if (s.sourceType != kSourceFeeder && s.sourceType != kSourceFlatbed) {
    throw std::invalid_argument("the capture's source is neither the feeder nor the flatbed");
  }
  if (s.bitsPerSample != 8 && s.bitsPerSample != 12 && s.bitsPerSample != 16) {
    throw std::invalid_argument("the capture's samples are not 8, 12 or 16 bits");
  }
  const size_t lineBytes = size_t(s.GetBytesPerLine(s.width));
  const size_t columns = RawColumns(s);
  // The integer division leaves out a part line: 2,500 bytes at 1,000 per line make 2 lines.
  const int lines = static_cast<int>(data.size() / lineBytes);
  sums.SetSize(columns);
  sums.Clear();
  if (s.bitsPerSample == 8) {
    if (lines > 0) sums.AddLines8(data, columns, lineBytes, lines);
  } else {
    std::vector<uint16_t>& out = scratch.line;
    out.resize(columns);
    // Only the feeder's two-sided lines run outwards from the middle. Their planes then hold 2 x
    // width samples, which meets UnpackFromCentre's need for an even count.
    const bool fromCentre = s.sourceType == kSourceFeeder && s.duplex;
    const size_t planes = s.samplesPerPixel;
    const size_t planeBytes = lineBytes / planes;
    const size_t planeSamples = columns / planes;
    for (int y = 0; y < lines; ++y) {
      const std::span<const uint8_t> line = data.subspan(size_t(y) * lineBytes, lineBytes);
      if (fromCentre) {
        // Each plane has its own middle and is unpacked alone. With 6000 columns in 3 planes,
        // plane 1 fills columns 2000 to 3999.
        for (size_t p = 0; p < planes; ++p) {
          UnpackFromCentre(std::span(out).subspan(p * planeSamples, planeSamples), line.subspan(p * planeBytes, planeBytes));
        }
      } else {
        // The mirroring spans the whole line, so the first sample lands in the last column,
        // whatever the number of planes.
        Expand12To16Bit(out, line);
      }
      sums.AddLine16(out, columns);
    }
  }
  sums.Normalize();
  return lines;
}

}  // namespace brisko

using namespace brisko;

// Scans one page on the caller's thread and reduces it to column averages. `setUp` false skips the
// mode and window commands and relies on those sent earlier. Device errors pass to the caller; the
// result is 0 otherwise.
int CScanner::ScanToSumBuf(CSumBuf& sums, bool setUp, uint32_t flags) {
  constexpr uint32_t kUseAdjustWindow = 4;
  constexpr uint32_t kAdjustWindowCode = 509;
  if (setUp) {
    autoSize = 0;
    DefineScanMode();
    DefineFilterScanMode();
    DefineAddScanMode(true);
    SetWindow(0, nullptr);
    SetWindow(1, nullptr);
  }
  WriteAdjustData(static_cast<const CSetting*>(nullptr));
  // Bit 4 of `flags` scans with code 509 in place of the scanner's side code.
  Scan(duplex != 0, (flags & kUseAdjustWindow) ? kAdjustWindowCode : static_cast<uint32_t>(sideCode));
  // A local queue gathers the blocks, so the scan threads' queues are not involved, and PopData
  // hands them over as one buffer for cutting into lines.
  CMessageQueue page;
  ReadPageToQueue(page);
  CMsgBuffer data;
  page.PopData(data);
  RawLineScratch scratch;
  SumRawLines(sums, data.Bytes(), *this, scratch);
  return 0;
}

// Captures at 12 bits over the full width, both sides for the feeder. The setting changes made
// here stay in the scanner afterwards.
int CScanner::ScanForAdjust(CSumBuf& sums) {
  constexpr int32_t kDefaultLines = 64;
  // Without a profile entry 64 lines are asked for; an entry of 0 or below becomes 1 line.
  const int32_t asked = GetToolProfile().GetProfileInt("Scanner", "AdjustScanLine", kDefaultLines);
  duplex = sourceType == kSourceFeeder ? 1 : 0;
  SetResolution(xResolution, xResolution);
  bitsPerSample = 12;
  SetWidth(GetMaxWidth());
  // A profile value is outside input: the capture never asks more than the device's length.
  SetLength(std::clamp(asked, 1, std::max(1, GetMaxLength())));
  dropoutFront = dropoutBack = emphasisFront = emphasisBack = thirdColourFront = 0;
  ScanToSumBuf(sums, true, 4);
  windowVendorFlag = 0;
  filterMode = 0;
  return 0;
}

int CScanner::ScanPlainToSumBuf(CSumBuf& sums) {
  constexpr int32_t kPlainLines = 8;
  duplex = sourceType == kSourceFeeder ? 1 : 0;
  SetResolution(xResolution, xResolution);
  bitsPerSample = 12;
  SetWidth(GetMaxWidth());
  SetLength(kPlainLines);
  // The colour bytes are the caller's: suspended for the capture, back afterwards in any case.
  const uint8_t saved[5] = {dropoutFront, dropoutBack, emphasisFront, emphasisBack, thirdColourFront};
  dropoutFront = dropoutBack = emphasisFront = emphasisBack = thirdColourFront = 0;
  // The destructor puts the bytes back on a normal return and when the capture throws. It refers
  // to `saved`, which is declared earlier and so outlives it.
  struct Restore {
    CScanner& s;
    const uint8_t (&b)[5];
    ~Restore() {
      s.dropoutFront = b[0], s.dropoutBack = b[1], s.emphasisFront = b[2], s.emphasisBack = b[3];
      s.thirdColourFront = b[4];
    }
  } restore{*this, saved};
  ScanToSumBuf(sums, true, 0);
  windowVendorFlag = 0;
  filterMode = 0;
  return 0;
}

// SumRawLines clears `sums` for each capture, so after the six only the last one's averages
// remain. The side code stays 255.
int CScanner::ScanPlainRepeat(CSumBuf& sums) {
  constexpr int kCaptures = 6;
  sideCode = 255;
  for (int i = 0; i < kCaptures; ++i) ScanPlainToSumBuf(sums);
  return 0;
}
