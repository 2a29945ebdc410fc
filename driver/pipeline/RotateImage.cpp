#include "driver/pipeline/RotateImage.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/ClassLibTrace.h"
#include "framework/SDKErrors.h"

namespace {

static_assert(std::endian::native == std::endian::little, "the block turns assemble pixels in little-endian words");

// Pixels of a square tile of a quarter turn: the tile's source lines and its output lines
// (64 x 3 bytes each for colour) stay in the first-level cache together.
constexpr int32_t kTile = 64;

struct Plane {
  uint8_t* data;  // pixel (0, 0) of the plane
  int64_t pitch;  // bytes from a line to the next
};

bool Bit(const uint8_t* line, int32_t x) { return (line[x >> 3] >> (7 - (x & 7))) & 1; }
void PutBit(uint8_t* line, int32_t x, bool on) {
  const uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
  line[x >> 3] = on ? static_cast<uint8_t>(line[x >> 3] | mask) : static_cast<uint8_t>(line[x >> 3] & ~mask);
}

// A pixel of Bytes bytes: one sample, or three side by side.
template <int Bytes>
void CopyPixel(uint8_t* to, const uint8_t* from) {
  if constexpr (Bytes == 1) {
    *to = *from;
  } else {
    to[0] = from[0], to[1] = from[1], to[2] = from[2];
  }
}

// The source area [xa, xb) x [ya, yb) of a quarter turn of a w x h source, pixel by pixel, tile by
// tile. Within a tile the source is read along its lines and each source line becomes a column of
// the output: 90 puts source line y at output column h - 1 - y (the source column x is output line
// x), 270 puts it at output column y (source column x is output line w - 1 - x). Pixels lie Step
// bytes apart on each side.
template <int Bytes, int ToStep, int FromStep>
void TurnArea(const Plane& to, const Plane& from, int32_t w, int32_t h, bool clockwise, int32_t xa, int32_t xb,
              int32_t ya, int32_t yb) {
  for (int32_t y0 = ya; y0 < yb; y0 += kTile) {
    const int32_t y1 = std::min(yb, y0 + kTile);
    for (int32_t x0 = xa; x0 < xb; x0 += kTile) {
      const int32_t x1 = std::min(xb, x0 + kTile);
      // Output columns rise within the tile: 90 takes the source lines from the bottom up.
      for (int32_t n = 0; n < y1 - y0; ++n) {
        const int32_t y = clockwise ? y1 - 1 - n : y0 + n;
        const uint8_t* in = from.data + y * from.pitch + int64_t{x0} * FromStep;
        const int32_t column = clockwise ? h - 1 - y : y;
        const int64_t firstLine = clockwise ? x0 : w - 1 - x0;
        const int64_t down = clockwise ? to.pitch : -to.pitch;
        uint8_t* out = to.data + firstLine * to.pitch + int64_t{column} * ToStep;
        for (int32_t x = x0; x < x1; ++x, in += FromStep, out += down) CopyPixel<Bytes>(out, in);
      }
    }
  }
}

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }
uint64_t Load24(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);  // one byte past the pixel: the caller keeps it inside the line
  return v & 0xFFFFFFu;
}

// An 8 x 8 block of one-byte pixels, source lines y0.. and columns x0.., turned in registers: the
// eight lines are transposed (byte c of line r to byte r of line c) in three rounds of swaps.
void TurnBlock1(const Plane& to, const Plane& from, int32_t w, int32_t h, bool clockwise, int32_t x0, int32_t y0) {
  uint64_t a[8];
  for (int32_t r = 0; r < 8; ++r) a[r] = Load64(from.data + int64_t{y0 + r} * from.pitch + x0);
  for (int32_t r = 0; r < 8; r += 2) {
    const uint64_t t = ((a[r] >> 8) ^ a[r + 1]) & 0x00FF00FF00FF00FFull;
    a[r + 1] ^= t, a[r] ^= t << 8;
  }
  for (int32_t r : {0, 1, 4, 5}) {
    const uint64_t t = ((a[r] >> 16) ^ a[r + 2]) & 0x0000FFFF0000FFFFull;
    a[r + 2] ^= t, a[r] ^= t << 16;
  }
  for (int32_t r = 0; r < 4; ++r) {
    const uint64_t t = ((a[r] >> 32) ^ a[r + 4]) & 0x00000000FFFFFFFFull;
    a[r + 4] ^= t, a[r] ^= t << 32;
  }
  for (int32_t c = 0; c < 8; ++c) {
    if (clockwise) {
      Store64(to.data + int64_t{x0 + c} * to.pitch + (h - 8 - y0), __builtin_bswap64(a[c]));
    } else {
      Store64(to.data + int64_t{w - 1 - x0 - c} * to.pitch + y0, a[c]);
    }
  }
}

// An 8 x 8 block of three-byte pixels: each output run of eight pixels is gathered into 24 bytes
// and written whole. The block's last column must not be the line's last pixel (four-byte reads).
void TurnBlock3(const Plane& to, const Plane& from, int32_t w, int32_t h, bool clockwise, int32_t x0, int32_t y0) {
  const uint8_t* base = from.data + int64_t{y0} * from.pitch + int64_t{x0} * 3;
  for (int32_t c = 0; c < 8; ++c) {
    uint64_t p[8];
    for (int32_t k = 0; k < 8; ++k) p[k] = Load24(base + int64_t{clockwise ? 7 - k : k} * from.pitch + 3 * c);
    uint8_t* out = clockwise ? to.data + int64_t{x0 + c} * to.pitch + int64_t{h - 8 - y0} * 3
                             : to.data + int64_t{w - 1 - x0 - c} * to.pitch + int64_t{y0} * 3;
    Store64(out, p[0] | p[1] << 24 | p[2] << 48);
    Store64(out + 8, p[2] >> 16 | p[3] << 8 | p[4] << 32 | p[5] << 56);
    Store64(out + 16, p[5] >> 8 | p[6] << 16 | p[7] << 40);
  }
}

// A quarter turn: whole 8 x 8 blocks in registers, tile by tile, where the pixels are packed; the
// edges (and pixels spread between samples of another order) pixel by pixel.
template <int Bytes, int ToStep, int FromStep>
void TurnQuarter(const Plane& to, const Plane& from, int32_t w, int32_t h, bool clockwise) {
  if constexpr (ToStep != Bytes || FromStep != Bytes) {
    TurnArea<Bytes, ToStep, FromStep>(to, from, w, h, clockwise, 0, w, 0, h);
  } else {
    const int32_t blockWidth = (Bytes == 1 ? w : std::max(0, w - 1)) / 8 * 8, blockHeight = h / 8 * 8;
    // A band of source columns down the whole page: its output lines are written from end to end
    // while the source lines come in eight at a time, fetched a few blocks ahead (a line apart
    // from the next is a new page to the hardware's prefetcher).
    constexpr int32_t kAhead = 16;
    for (int32_t x0 = 0; x0 < blockWidth; x0 += kTile) {
      const int32_t x1 = std::min(blockWidth, x0 + kTile);
      const int64_t bandBytes = int64_t{x1 - x0} * Bytes;
      for (int32_t by = 0; by < blockHeight; by += 8) {
        for (int32_t y = by + kAhead; y < std::min(blockHeight, by + kAhead + 8); ++y) {
          const uint8_t* line = from.data + int64_t{y} * from.pitch + int64_t{x0} * Bytes;
          for (int64_t b = 0; b < bandBytes; b += 64) __builtin_prefetch(line + b);
        }
        for (int32_t bx = x0; bx < x1; bx += 8) {
          if constexpr (Bytes == 1) {
            TurnBlock1(to, from, w, h, clockwise, bx, by);
          } else {
            TurnBlock3(to, from, w, h, clockwise, bx, by);
          }
        }
      }
    }
    TurnArea<Bytes, ToStep, FromStep>(to, from, w, h, clockwise, blockWidth, w, 0, h);
    TurnArea<Bytes, ToStep, FromStep>(to, from, w, h, clockwise, 0, blockWidth, blockHeight, h);
  }
}

// The lines in reverse order, each line reversed.
template <int Bytes, int ToStep, int FromStep>
void TurnHalf(const Plane& to, const Plane& from, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = from.data + y * from.pitch;
    uint8_t* out = to.data + int64_t{h - 1 - y} * to.pitch + int64_t{w - 1} * ToStep;
    for (int32_t x = 0; x < w; ++x, in += FromStep, out -= ToStep) CopyPixel<Bytes>(out, in);
  }
}

template <int Bytes, int ToStep = Bytes, int FromStep = Bytes>
void Turn(const Plane& to, const Plane& from, int32_t w, int32_t h, int32_t angle) {
  if (angle == 180) {
    TurnHalf<Bytes, ToStep, FromStep>(to, from, w, h);
  } else {
    TurnQuarter<Bytes, ToStep, FromStep>(to, from, w, h, angle == 90);
  }
}

template <class Map>
void TurnBits(uint8_t* to, int64_t toPitch, const uint8_t* from, int64_t fromPitch, int32_t outWidth,
              int32_t outHeight, Map map) {
  for (int32_t j0 = 0; j0 < outHeight; j0 += kTile) {
    const int32_t j1 = std::min(outHeight, j0 + kTile);
    for (int32_t i0 = 0; i0 < outWidth; i0 += kTile) {
      const int32_t i1 = std::min(outWidth, i0 + kTile);
      for (int32_t j = j0; j < j1; ++j) {
        uint8_t* out = to + j * toPitch;
        for (int32_t i = i0; i < i1; ++i) {
          int32_t x, y;
          map(i, j, x, y);
          PutBit(out, i, Bit(from + y * fromPitch, x));
        }
      }
    }
  }
}

}  // namespace

int32_t RotateImage(CImageInfo& destination, const CImageInfo& source, int32_t angle) {
  angle %= 360;
  if (angle < 0) angle += 360;
  if (angle != 90 && angle != 180 && angle != 270) return ZIZ_ERR_SOFTWARE;
  const int32_t bps = source.Bps(), spp = source.Spp();
  const bool supported = (bps == 1 && spp == 1) || (bps == 8 && (spp == 1 || spp == 3));
  if (!supported) {
    OxaClassLib::NoCodeHere(__FILE__, bps * spp);
    return ZIZ_ERR_SOFTWARE;
  }
  const int32_t w = source.Width(), h = source.Height();
  const bool quarter = angle != 180;
  const int32_t outWidth = quarter ? h : w, outHeight = quarter ? w : h;
  if (destination.Bps() != bps || destination.Spp() != spp || destination.Width() != outWidth ||
      destination.Height() != outHeight || !destination.GetPtr() || !source.GetPtr()) {
    return ZIZ_ERR_SOFTWARE;
  }
  if (w == 0 || h == 0) return 0;
  const auto map = [&](int32_t i, int32_t j, int32_t& x, int32_t& y) {
    if (angle == 90) {
      x = j, y = h - 1 - i;
    } else if (angle == 270) {
      x = w - 1 - j, y = i;
    } else {
      x = w - 1 - i, y = h - 1 - j;
    }
  };
  if (bps == 1) {
    TurnBits(destination.GetPtr(), destination.LinePitch(), source.GetPtr(), source.LinePitch(), outWidth, outHeight,
             map);
  } else if (spp == 3 && source.Order() == 0 && destination.Order() == 0) {
    Turn<3>({destination.GetPtr(), destination.LinePitch()}, {source.GetPtr(), source.LinePitch()}, w, h, angle);
  } else {
    // Gray, or colour with either side in planes: each sample turned as a plane of its own.
    const auto plane = [](const CImageInfo& image, int32_t c) {
      const bool planes = image.Order() == 1;
      return Plane{image.GetPtr() + c * int64_t{planes ? image.Sync() : 1}, image.LinePitch()};
    };
    for (int32_t c = 0; c < spp; ++c) {
      const Plane to = plane(destination, c), from = plane(source, c);
      if (spp == 1 || (destination.Order() == 1 && source.Order() == 1)) {
        Turn<1>(to, from, w, h, angle);
      } else if (destination.Order() == 1) {
        Turn<1, 1, 3>(to, from, w, h, angle);
      } else {
        Turn<1, 3, 1>(to, from, w, h, angle);
      }
    }
  }
  return 0;
}
