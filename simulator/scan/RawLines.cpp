/*
 * Renders single lines of the raw scan stream from the pages of one or two sides. RenderRawLine
 * first works out which sheet line each side shows, then picks a path: bytes copied straight
 * across, 16-bit samples packed straight into 12 bits, or levels collected by SideLevels, exposed
 * by the sensor and laid out by LevelsToLine. Page lines come through BandLine, which keeps a
 * block of rendered lines per side in the caller's RawScratch. That scratch is rewritten on nearly
 * every call, so two renderings must not use the same one at once.
 */
#include "simulator/scan/RawLines.h"

#include <algorithm>
#include <cstring>

#include "simulator/scan/StreamOrder.h"

namespace m470sim::scan {

namespace {

// Lines rendered at a time: reading down a sheet then calls RenderLines once in 32 lines, for the
// memory of 32 lines a side.
constexpr uint32_t kBandLines = 32;

// Line `line` of the side's page, from its band; the band moves on when the line is outside it.
const uint8_t* BandLine(RawScratch::Band& band, const std::shared_ptr<const pages::PageGenerator>& page,
                        uint32_t line) {
  // The same page, not merely one at the same address: the band's pointer keeps the old one's
  // memory from being reused while it is held.
  const bool same = !band.page.owner_before(page) && !page.owner_before(band.page);
  const size_t lineBytes = page->LineBytes();
  if (!same || line < band.first || line >= band.first + band.count) {
    band.page = page;
    band.first = line;
    band.count = std::min(kBandLines, page->Length() - line);
    band.bytes.resize(lineBytes * band.count);
    page->RenderLines(line, band.count, band.bytes.data(), band.rows);
  }
  // The pointer holds until the next call on the same band, which may resize or overwrite the
  // bytes.
  return band.bytes.data() + lineBytes * (line - band.first);
}

// One side's levels for a stream line, plane after plane (planes x px values).
void SideLevels(const RawGeometry& g, const SideSource& side, int64_t line, RawScratch::Band& band,
                std::vector<uint16_t>& levels) {
  const size_t count = size_t{g.planes} * g.px;
  // The backing goes in everywhere first, so a line off the sheet and the pixels beyond a narrow
  // page need no further work.
  levels.assign(count, side.backing);
  if (!side.page || line < 0 || line >= side.page->Length()) return;
  const pages::PageGenerator& page = *side.page;
  const uint8_t* rendered = BandLine(band, side.page, static_cast<uint32_t>(line));
  const uint32_t width = std::min(page.Width(), g.px);
  const bool wide = page.Spec().format == pages::PixelFormat::Gray16 ||
                    page.Spec().format == pages::PixelFormat::Rgb16LineOrder;
  // The plane count follows from the line size: 7440 bytes at 2480 one-byte pixels make 3 planes.
  const uint32_t planes = page.LineBytes() / (page.Width() * (wide ? 2 : 1));
  for (uint32_t p = 0; p < g.planes; ++p) {
    // A gray page in a colour stream has planes = 1, so its one plane is repeated for all of the
    // stream's planes.
    const uint32_t from = std::min(p, planes - 1);
    uint16_t* to = levels.data() + size_t{p} * g.px;
    if (wide) {
      for (uint32_t x = 0; x < width; ++x) {
        // The band is a byte buffer, so the 16-bit sample is copied out rather than read through a
        // uint16_t pointer.
        std::memcpy(&to[x], rendered + 2 * (size_t{from} * page.Width() + x), sizeof(uint16_t));
      }
    } else {
      const uint8_t* src = rendered + size_t{from} * page.Width();
      for (uint32_t x = 0; x < width; ++x) to[x] = src[x];
    }
  }
}

// The page's line of a side for a stream line, or nothing where the side shows the backing.
const uint8_t* SideRow(const SideSource& side, int64_t line, RawScratch::Band& band) {
  // The line is signed because the offset between the sides can put it before the sheet's start;
  // the cast below is sound only after this test.
  if (!side.page || line < 0 || line >= side.page->Length()) return nullptr;
  return BandLine(band, side.page, static_cast<uint32_t>(line));
}

bool Narrow(const SideSource& side) {
  // A side without a page has no format to conflict with. The test for 12-bit streams in
  // RenderRawLine lets it through too, so an empty side never rules out a direct path.
  if (!side.page) return true;
  const pages::PixelFormat f = side.page->Spec().format;
  return f != pages::PixelFormat::Gray16 && f != pages::PixelFormat::Rgb16LineOrder;
}

// A side's plane p of a row of `sampleBytes`-byte samples: its bytes, and in `width` how many of
// the line's pixels they cover (none without a row).
const uint8_t* SidePlane(const RawGeometry& g, const SideSource& side, const uint8_t* row, uint32_t p,
                         uint32_t sampleBytes, uint32_t& width) {
  // Set before the early return, so that a missing row counts as zero pixels and the caller fills
  // in the backing.
  width = 0;
  if (!row) return nullptr;
  const pages::PageGenerator& page = *side.page;
  const uint32_t planes = page.LineBytes() / (sampleBytes * page.Width());
  width = std::min(page.Width(), g.px);
  return row + size_t{sampleBytes} * std::min(p, planes - 1) * page.Width();
}

// An 8-bit stream the sensor passes on unchanged: the page's bytes go straight into the line,
// mirrored and interleaved as the stream has them, without levels in between.
void RenderRawLine8(const RawGeometry& g, const SideSource& front, const SideSource& back, int64_t frontLine,
                    int64_t backLine, uint8_t* out, RawScratch& s) {
  // Each side has a band of its own; with a shared one, two different pages would push each other
  // out on every line.
  const uint8_t* frontRow = SideRow(front, frontLine, s.bands[0]);
  const uint8_t* backRow = g.duplex ? SideRow(back, backLine, s.bands[1]) : nullptr;
  const auto plane = [&](const SideSource& side, const uint8_t* row, uint32_t p, uint32_t& width) {
    return SidePlane(g, side, row, p, 1, width);
  };
  const auto frontLevel = static_cast<uint8_t>(front.backing), backLevel = static_cast<uint8_t>(back.backing);
  const uint32_t px = g.px;
  const uint32_t count = px * (g.duplex ? 2 : 1);
  for (uint32_t p = 0; p < g.planes; ++p) {
    uint8_t* o = out + size_t{p} * g.sync;
    uint32_t fw = 0, bw = 0;
    const uint8_t* f = plane(front, frontRow, p, fw);
    // The front is read right to left: sample i is pixel px - 1 - i, the backing past the page.
    if (!g.duplex) {
      // Mirroring moves the missing right end to the front: with px = 10 and fw = 6 come 4 backing
      // bytes, then page pixels 5 down to 0.
      std::memset(o, frontLevel, px - fw);
      MirrorSamples(f, fw, o + px - fw);
    } else {
      const uint8_t* b = plane(back, backRow, p, bw);
      // The joint routine knows no backing, so it serves only when both pages fill the line.
      if (fw == px && bw == px) {
        MirrorFrontBesideBack(f, b, px, o);
      } else {
        for (uint32_t i = 0; i < px; ++i) {
          const uint32_t x = px - 1 - i;
          o[2 * i] = x < fw ? f[x] : frontLevel;
          o[2 * i + 1] = i < bw ? b[i] : backLevel;
        }
      }
    }
    // Clears the padding up to the next plane. sync must be at least count, as the difference is
    // unsigned.
    std::memset(o + count, 0, g.sync - count);
  }
}

// The same for a 12-bit stream: the page's 16-bit samples packed two in three bytes.
void RenderRawLine12(const RawGeometry& g, const SideSource& front, const SideSource& back, int64_t frontLine,
                     int64_t backLine, uint8_t* out, RawScratch& s) {
  const uint8_t* frontRow = SideRow(front, frontLine, s.bands[0]);
  const uint8_t* backRow = g.duplex ? SideRow(back, backLine, s.bands[1]) : nullptr;
  const auto plane = [&](const SideSource& side, const uint8_t* row, uint32_t p, uint32_t& width) {
    return SidePlane(g, side, row, p, 2, width);
  };
  const uint32_t px = g.px;
  const uint32_t count = px * (g.duplex ? 2 : 1);
  for (uint32_t p = 0; p < g.planes; ++p) {
    uint32_t fw = 0, bw = 0;
    const uint8_t* f = plane(front, frontRow, p, fw);
    const uint8_t* b = g.duplex ? plane(back, backRow, p, bw) : nullptr;
    const auto level = [](const uint8_t* samples, uint32_t width, uint32_t x, uint16_t backing) -> uint32_t {
      uint16_t v = backing;
      if (x < width) std::memcpy(&v, samples + 2 * size_t{x}, sizeof v);
      return v & 0xFFFu;
    };
    // Sample i of the plane line: the front read right to left, the back's between its samples.
    const auto sample = [&](uint32_t i) {
      if (!g.duplex) return level(f, fw, px - 1 - i, front.backing);
      // The stream runs front px - 1, back 0, front px - 2, back 1 and so on.
      return (i & 1) ? level(b, bw, i / 2, back.backing) : level(f, fw, px - 1 - i / 2, front.backing);
    };
    uint8_t* o = out + size_t{p} * g.sync;
    uint32_t i = 0;
    for (; i + 1 < count; i += 2, o += 3) {
      const uint32_t a = sample(i), c = sample(i + 1);
      o[0] = static_cast<uint8_t>(a);
      // The middle byte holds the top four bits of a and the low four of c: 0xABC and 0x123 become
      // BC 3A 12.
      o[1] = static_cast<uint8_t>((a >> 8) | (c << 4));
      o[2] = static_cast<uint8_t>(c >> 4);
    }
    // Only a one-sided line can have an odd count. Its last sample takes two bytes, the upper four
    // bits zero.
    if (i < count) {
      const uint32_t a = sample(i);
      o[0] = static_cast<uint8_t>(a);
      o[1] = static_cast<uint8_t>(a >> 8);
      o += 2;
    }
    std::memset(o, 0, g.sync - static_cast<size_t>(o - (out + size_t{p} * g.sync)));
  }
}

// Any depth other than 8 is packed as 12 bits. Padding is left alone, so the caller clears the
// line beforehand.
void Pack(const uint16_t* samples, uint32_t count, uint32_t bits, uint8_t* out) {
  if (bits == 8) {
    for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(samples[i]);
    return;
  }
  uint32_t i = 0;
  for (; i + 1 < count; i += 2, out += 3) {
    const uint32_t a = samples[i] & 0xFFF, b = samples[i + 1] & 0xFFF;
    out[0] = static_cast<uint8_t>(a);
    out[1] = static_cast<uint8_t>((a >> 8) | (b << 4));
    out[2] = static_cast<uint8_t>(b >> 4);
  }
  if (i < count) {
    out[0] = static_cast<uint8_t>(samples[i]);
    out[1] = static_cast<uint8_t>((samples[i] >> 8) & 0x0F);
  }
}

}  // namespace

bool IsReducedResolution(uint32_t xres) { return xres == 100 || xres == 200; }

uint32_t PlaneLineBytes(uint32_t px, uint32_t bits, bool duplex, uint32_t xres) {
  // Counted in 64 bits so that the product with the depth cannot overflow. For 2550 one-sided
  // pixels of 12 bits, 30600 bits need 957 words of 32 bits, which is 3828 bytes.
  const uint64_t samples = uint64_t{px} * (duplex ? 2 : 1);
  const uint64_t wordBits = IsReducedResolution(xres) ? 16 : 32;
  return static_cast<uint32_t>((samples * bits + wordBits - 1) / wordBits * (wordBits / 8));
}

void RenderRawLine(const RawGeometry& g, const SideSource& front, const SideSource& back, uint32_t line,
                   uint8_t* out, RawScratch& s) {
  const int64_t frontLine = g.duplex && g.offsetLines < 0 ? int64_t{line} + g.offsetLines : line;
  const int64_t backLine = g.duplex && g.offsetLines > 0 ? int64_t{line} - g.offsetLines : line;
  // With a sensor the direct paths need the lamps on, because dark levels come from Expose;
  // without one, lampsOn plays no part.
  const bool unchanged = !g.sensor || (!g.sensor->Physical() && g.lampsOn);
  if (g.bits == 8 && unchanged && Narrow(front) && (!g.duplex || Narrow(back))) {
    RenderRawLine8(g, front, back, frontLine, backLine, out, s);
    return;
  }
  const auto wide = [](const SideSource& side) { return !side.page || !Narrow(side); };
  if (g.bits == 12 && unchanged && wide(front) && (!g.duplex || wide(back))) {
    RenderRawLine12(g, front, back, frontLine, backLine, out, s);
    return;
  }
  SideLevels(g, front, frontLine, s.bands[0], s.front);
  if (g.duplex) SideLevels(g, back, backLine, s.bands[1], s.back);
  // Expose is handed the same buffers that LevelsToLine reads next, so it has to run between
  // collecting and packing.
  if (g.sensor) {
    g.sensor->Expose(0, g.planes, g.px, g.xres, g.bits, g.lampsOn, s.front.data(), front.lamps);
    if (g.duplex) g.sensor->Expose(1, g.planes, g.px, g.xres, g.bits, g.lampsOn, s.back.data(), back.lamps);
  }
  LevelsToLine(g, s.front.data(), s.back.data(), out, s);
}

void LevelsToLine(const RawGeometry& g, const uint16_t* front, const uint16_t* back, uint8_t* out, RawScratch& s) {
  // Pack writes samples only, so this is what makes the padding zero.
  std::memset(out, 0, g.LineBytes());
  const uint32_t count = g.px * (g.duplex ? 2 : 1);
  s.samples.resize(count);
  for (uint32_t p = 0; p < g.planes; ++p) {
    const uint16_t* f = front + size_t{p} * g.px;
    if (g.duplex) {
      const uint16_t* b = back + size_t{p} * g.px;
      for (uint32_t i = 0; i < g.px; ++i) {
        // For px = 3 the order is f2 b0 f1 b1 f0 b2.
        s.samples[2 * i] = f[g.px - 1 - i];
        s.samples[2 * i + 1] = b[i];
      }
    } else {
      for (uint32_t i = 0; i < g.px; ++i) s.samples[i] = f[g.px - 1 - i];
    }
    Pack(s.samples.data(), count, g.bits, out + size_t{p} * g.sync);
  }
}

void RepeatedLevelsToLines(const RawGeometry& g, const uint16_t* front, const uint16_t* back, std::vector<uint8_t>& out,
                           RawScratch& scratch) {
  const size_t lineBytes = g.LineBytes();
  out.resize(static_cast<size_t>(g.TotalBytes()));
  // With nothing to deliver, out is empty and must not be given to LevelsToLine, which writes a
  // full line.
  if (g.lines == 0 || lineBytes == 0) return;
  LevelsToLine(g, front, back, out.data(), scratch);
  for (uint32_t line = 1; line < g.lines; ++line) {
    std::copy_n(out.begin(), lineBytes, out.begin() + static_cast<std::ptrdiff_t>(line * lineBytes));
  }
}

}  // namespace m470sim::scan
