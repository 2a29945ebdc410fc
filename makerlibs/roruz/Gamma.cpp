/*
 * Computes 8-bit tone tables and maps image samples through such tables. FillGammaTable picks a
 * contrast row and evaluates Curve once per entry; ApplyGamma checks both images and the tables
 * its record points to, then maps line by line through MapRow or MapRgbRow. The two share no
 * state: a table gets from one to the other only through the caller. The checks come before the
 * first sample is written, so a refused call leaves the destination's pixels alone.
 */
#include "makerlibs/roruz/Gamma.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/ImageAccess.h"

namespace roruz {

namespace {

// One contrast level for all the curves: k1 and o1 scale and shift the colour and halftone curve,
// k2 and o2 the gray one, while g3 bends and o3 shifts the binary one.
struct ContrastRow {
  double k1, o1, k2, o2, g3, o3;
};

// Levels 1..7.
constexpr std::array<ContrastRow, 7> kContrast = {{
    {.k1 = 0.7, .o1 = 75, .k2 = 0.7, .o2 = 49, .g3 = 0.3, .o3 = 0},
    {.k1 = 0.8, .o1 = 50, .k2 = 0.8, .o2 = 32, .g3 = 0.5, .o3 = 0},
    {.k1 = 0.9, .o1 = 25, .k2 = 0.9, .o2 = 16, .g3 = 0.7, .o3 = 0},
    {.k1 = 1.0, .o1 = 0, .k2 = 1.0, .o2 = 0, .g3 = 1.0, .o3 = 0},
    {.k1 = 1.2, .o1 = -51, .k2 = 1.1, .o2 = -17, .g3 = 1.5, .o3 = -10},
    {.k1 = 1.4, .o1 = -101, .k2 = 1.2, .o2 = -33, .g3 = 2.0, .o3 = -10},
    {.k1 = 1.6, .o1 = -152, .k2 = 1.3, .o2 = -49, .g3 = 3.0, .o3 = -10},
}};

// The value may lie outside 0..255; the caller clamps it. At level 4 with b = 128 the colour curve
// runs from -55 at x = 0 to 290 at x = 1.
double Curve(uint32_t kind, double x, double b, const ContrastRow& c) {
  switch (kind) {
    case kGammaColor:
    case kGammaHalftone: return std::pow(x, 1 / 2.2) * c.k1 * 345 - 55 + (b - 128) * 128 / 127 + c.o1;
    case kGammaGray: return std::pow(x, 1 / 1.2) * c.k2 * 290 + (b - 128) * 128 / 127 + 8 + c.o2;
    case kGammaBinary: return std::pow(x, 1 / c.g3) * 280 + c.o3;
  }
  // An unknown kind ends here on the first entry, before the table is written.
  Fail(kRorUzBadRecord);
}

void MapRow(const uint8_t* in, uint8_t* out, uint32_t n, const uint8_t* table) {
  for (uint32_t i = 0; i < n; ++i) out[i] = table[in[i]];
}

// Here i counts samples, not pixels, so it advances by 3.
void MapRgbRow(const uint8_t* in, uint8_t* out, uint32_t width, const uint8_t* r, const uint8_t* g, const uint8_t* b) {
  for (uint32_t i = 0; i < 3 * width; i += 3) {
    out[i] = r[in[i]];
    out[i + 1] = g[in[i + 1]];
    out[i + 2] = b[in[i + 2]];
  }
}

}  // namespace

void FillGammaTable(uint8_t* table, uint32_t levels, uint32_t bits, uint32_t kind, int32_t brightnessOffset,
                    uint32_t contrastLevel) {
  // At least two levels are needed, as levels - 1 is the divisor below. The value of bits is
  // checked but does not change the curve.
  if (table == nullptr || levels < 2 || levels > 0x10000 || (bits != 8 && bits != 24)) Fail(kRorUzBadRecord);
  const double b = std::clamp(brightnessOffset + 128, 0, 255);
  // Out-of-range levels are pulled in, not refused: 0 uses row 1 and 9 uses row 7.
  const ContrastRow& c = kContrast[std::clamp<uint32_t>(contrastLevel, 1, 7) - 1];
  for (uint32_t i = 0; i < levels; ++i) {
    const double x = static_cast<double>(i) / (levels - 1);
    // Adding 0.5 makes the truncating cast round. The clamp must precede the cast, since
    // converting a double outside the range of uint8_t is undefined.
    table[i] = static_cast<uint8_t>(std::clamp(Curve(kind, x, b, c) + 0.5, 0.0, 255.0));
  }
}

void ApplyGamma(RorUzImageInfo* dst, const RorUzImageInfo* src, const RorUzGammaRecord& record) {
  // The destination's size word is checked here because its Height may be written before a view of
  // it is built.
  if (dst == nullptr || src == nullptr || dst->StructSize != sizeof(RorUzImageInfo)) Fail(kRorUzBadImage);
  const ImageView in(src);
  if (in.Empty()) {
    dst->Height = 0;
    return;
  }
  // The destination may have more lines and a longer Sync than the source, but must match it in
  // width, samples and order.
  if (in.Bps() != 8 || dst->Width != src->Width || dst->Height < src->Height || dst->Bps != 8 ||
      dst->Spp != src->Spp || dst->Order != src->Order || dst->Sync < src->Sync) {
    Fail(kRorUzBadImage);
  }
  const ImageView out(dst);  // checks that the destination's lines lie in its bytes
  const bool colour = in.Spp() == 3;
  if (record.Red == nullptr || (colour && (record.Green == nullptr || record.Blue == nullptr))) Fail(kRorUzBadRecord);
  // A line-ordered line spans three Syncs: with Sync 1024 the next line begins 3072 bytes on.
  const uint64_t inLine = uint64_t{src->Sync} * (in.LineOrder() ? 3 : 1);
  const uint64_t outLine = uint64_t{dst->Sync} * (in.LineOrder() ? 3 : 1);
  for (uint32_t y = 0; y < in.Height(); ++y) {
    const uint8_t* s = src->Image + inLine * y;
    uint8_t* d = dst->Image + outLine * y;
    if (!colour) {
      MapRow(s, d, in.Width(), record.Red);
    } else if (in.LineOrder()) {
      MapRow(s, d, in.Width(), record.Red);
      MapRow(s + src->Sync, d + dst->Sync, in.Width(), record.Green);
      MapRow(s + 2 * uint64_t{src->Sync}, d + 2 * uint64_t{dst->Sync}, in.Width(), record.Blue);
    } else {
      MapRgbRow(s, d, in.Width(), record.Red, record.Green, record.Blue);
    }
  }
  // Reports the lines written: a 120-line destination given 100 lines ends with Height 100, so it
  // must be set again before a taller image is mapped into the same buffer.
  dst->Height = src->Height;
}

}  // namespace roruz
