/*
 * Turns 8-bit gray rows into packed 1-bit rows by a flat slice level or an ordered dither, and
 * passes text mode on to BinalizeText. Binalize opens a session when the record has none and keeps
 * the page's line count there, so the dither pattern runs on across pieces. A new page needs a
 * fresh or released session.
 */
#include "makerlibs/roruz/Binalize.h"

#include <algorithm>
#include <array>

#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/Handles.h"
#include "makerlibs/roruz/ImageRows.h"

namespace roruz {

namespace {

constexpr std::array<std::array<uint8_t, 8>, 8> kBayer = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

class BinalizeRun : public Session {
 public:
  // Lines of the page done by earlier calls.
  uint64_t line = 0;
};

uint32_t SliceOf(const RorUzBinalizeRecord& record) { return (record.Slice1 + record.Slice2 + 1) / 2; }

// Thresholds of the eight matrix rows, as a level each pixel must reach; 256 never is.
using Thresholds = std::array<std::array<uint16_t, 8>, 8>;

Thresholds DitherThresholds(uint32_t slice) {
  Thresholds t{};
  for (size_t r = 0; r < 8; ++r) {
    for (size_t c = 0; c < 8; ++c) {
      // Signed, as slices below 128 go negative here. Slice 128 gives levels 2 to 254; slice 200
      // gives 74 to 326, cut to 256.
      const int32_t level = static_cast<int32_t>(slice) - 128 + kBayer[r][c] * 4 + 2;
      t[r][c] = static_cast<uint16_t>(std::clamp(level, 0, 256));
    }
  }
  return t;
}

void PackLine(const uint8_t* in, uint8_t* out, uint32_t width, const std::array<uint16_t, 8>& threshold) {
  const uint32_t whole = width / 8;
  for (uint32_t b = 0; b < whole; ++b) {
    const uint8_t* p = in + 8 * b;
    uint32_t bits = 0;
    // k is also the matrix column, since each byte starts at a multiple of 8.
    for (uint32_t k = 0; k < 8; ++k) bits = (bits << 1) | (p[k] >= threshold[k] ? 1u : 0u);
    out[b] = static_cast<uint8_t>(bits);
  }
  if (const uint32_t rest = width % 8; rest != 0) {
    const uint8_t* p = in + 8 * whole;
    uint32_t bits = 0;
    for (uint32_t k = 0; k < rest; ++k) bits = (bits << 1) | (p[k] >= threshold[k] ? 1u : 0u);
    // For width 10 the two last pixels move up six places to the top bits.
    out[whole] = static_cast<uint8_t>(bits << (8 - rest));
  }
}

}  // namespace

void CreateBinalizeRun(RorUzBinalizeRecord& record) {
  if (record.Handle != 0) ReleaseBinalizeRun(record);
  record.Handle = OpenSession(std::make_unique<BinalizeRun>());
}

void Binalize(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzBinalizeRecord& record) {
  const ImageRows in(src, RowFormat::Gray8);
  const ImageRows out(dst, RowFormat::Bits1);
  // The destination's Height is its capacity on entry and the lines written on return, so a reused
  // record needs it set again.
  if (in.Height() > out.Height() || (in.Height() != 0 && out.Width() != in.Width())) Fail(kRorUzBadImage);
  // Returns before the session code, so text mode neither opens a session nor advances its line
  // count.
  if (record.Halftone == kBinalizeText) {
    BinalizeText(in, out, record);
    dst->Height = in.Height();
    return;
  }
  if (record.Halftone > 1) Fail(kRorUzBadRecord);
  if (record.Handle == 0) CreateBinalizeRun(record);
  BinalizeRun& run = SessionOf<BinalizeRun>(record.Handle);
  // No byte reaches 256, so the cap changes no pixel but keeps larger slices from wrapping in 16
  // bits.
  const uint32_t slice = std::min<uint32_t>(SliceOf(record), 256);
  const Thresholds thresholds = record.Halftone != 0 ? DitherThresholds(slice) : Thresholds{};
  std::array<uint16_t, 8> flat;
  flat.fill(static_cast<uint16_t>(slice));
  for (uint32_t y = 0; y < in.Height(); ++y) {
    // After a piece of 5 lines, the next piece starts at matrix row 5.
    const auto& row = record.Halftone != 0 ? thresholds[(run.line + y) % 8] : flat;
    PackLine(in.Row(y), out.Row(y), in.Width(), row);
  }
  run.line += in.Height();
  dst->Height = in.Height();
}

void ReleaseBinalizeRun(RorUzBinalizeRecord& record) {
  // A handle of 0 is accepted, so releasing twice does no harm.
  if (record.Handle != 0 && !CloseSession(record.Handle)) Fail(kRorUzBadHandle);
  record.Handle = 0;
}

}  // namespace roruz
