#pragma once
// The raw lines the M-470 delivers for a scan: the geometry of its data stream and the one function
// that turns a sheet into sensor levels, through the sensor model (simulator/sensor/) when one is given.
//
// Stream layout (what the virtual scanner's special chain undoes):
// - px = the window's width at its X resolution; a plane line is Sync bytes, the bits of its samples
//   rounded up to whole 32-bit words (16-bit words at the reduced resolutions);
// - gray is one plane, colour three (red, green, blue), one after the other in each line;
// - 8-bit samples are one byte; 12-bit samples are packed two in three bytes, the 24 bits read
//   little-endian, low 12 bits first;
// - a one-sided line is mirrored: the sensor reads it right to left;
// - a two-sided stream alternates the sides sample by sample: even samples the front (mirrored), odd
//   samples the back (not mirrored), so a plane line holds 2 x px samples;
// - two-sided, the back reading line lies `offsetLines` behind the front one (negative: ahead), so that
//   side's image starts that many lines late; the stream is as long as the later side needs.

#include <cstdint>
#include <memory>
#include <vector>

#include "simulator/pages/PageGenerator.h"
#include "simulator/sensor/SensorModel.h"

namespace m470sim::scan {

struct RawGeometry {
  uint32_t px = 0;          // pixels of one side's line
  uint32_t bits = 8;        // 8 or 12
  uint32_t planes = 1;      // 1 gray, 3 colour
  bool duplex = false;      // both sides in one stream
  uint32_t sync = 0;        // bytes of one plane line
  int32_t offsetLines = 0;  // back behind front (two-sided only)
  uint32_t lines = 0;       // lines the stream delivers
  // The sensor that exposes the levels (none: the page's levels as they are) and its lamps.
  const sensor::SensorModel* sensor = nullptr;
  uint32_t xres = 300;
  bool lampsOn = true;

  uint32_t LineBytes() const { return sync * planes; }
  uint64_t TotalBytes() const { return uint64_t{LineBytes()} * lines; }
};

// The resolutions across the line the firmware makes from the sensor's 300 and 600 dpi: 100, 200.
bool IsReducedResolution(uint32_t xres);

// Sync for px samples a side (doubled for two sides) of the depth: whole 32-bit words at the
// sensor's resolutions, whole 16-bit words at the reduced ones.
uint32_t PlaneLineBytes(uint32_t px, uint32_t bits, bool duplex, uint32_t xres = 300);

// What one side of the stream shows: a rendered sheet, or nothing (the backing).
struct SideSource {
  std::shared_ptr<const pages::PageGenerator> page;  // 16-bit format for 12-bit streams
  uint16_t backing = 0;                              // level outside the sheet's lines
  uint8_t lamps = sensor::kAllLamps;                 // that light a gray reading
};

// Working memory of RenderRawLine, kept by the caller so that a page allocates it once.
struct RawScratch {
  // Lines of a side's page rendered ahead, as the sensor reads down the sheet.
  struct Band {
    std::weak_ptr<const pages::PageGenerator> page;
    uint32_t first = 0, count = 0;
    std::vector<uint8_t> bytes;
    pages::PageGenerator::Rows rows;
  };
  Band bands[2];  // front, back
  std::vector<uint16_t> front, back, samples;
};

// Raw line `line` of the stream into out (LineBytes() bytes).
void RenderRawLine(const RawGeometry& geometry, const SideSource& front, const SideSource& back, uint32_t line,
                   uint8_t* out, RawScratch& scratch);

// One side's levels (planes x px each, at the stream's depth; `back` only two-sided) laid out as
// the stream line: mirrored, interleaved and packed (LineBytes() bytes).
void LevelsToLine(const RawGeometry& geometry, const uint16_t* front, const uint16_t* back, uint8_t* out,
                  RawScratch& scratch);

// A whole capture (TotalBytes()) of every line alike, made from the levels as LevelsToLine lays
// them out: one line is made and copied.
void RepeatedLevelsToLines(const RawGeometry& geometry, const uint16_t* front, const uint16_t* back,
                           std::vector<uint8_t>& out, RawScratch& scratch);

}  // namespace m470sim::scan
