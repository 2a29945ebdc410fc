#pragma once
// The sheets the simulated tray holds: built-in test documents, drawn at the scan resolution from
// a seed, and pictures a user loads. Every document is white (or the paper colour) for 10 mm
// around, so that the sheet's edges show on the backing.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace m470sim::pages {

struct Rgb {
  uint8_t r, g, b;
};

enum class DocumentKind : uint8_t {
  Text,          // lines of black words
  ColorPatches,  // primaries, secondaries and a gray wedge, with text
  ThinLines,     // one-pixel lines across and down, and a fan of slanted ones
  Halftone,      // dot screens of rising coverage (moire work)
  Blank,         // nothing but paper noise and a few specks
  PunchHoles,    // text with two punched holes at the left (the backing shows through)
  ShowThrough,   // faint mirrored text of the other side
  CustomColor,   // text and one square of a chosen colour
  Picture,       // an image file, stretched over the sheet inside the white border
};

struct Document {
  DocumentKind kind = DocumentKind::Text;
  Rgb paper{235, 235, 235};
  Rgb custom{200, 40, 40};     // CustomColor: the square's colour
  double customSizeMm = 20.0;  // CustomColor: its side
  uint32_t specks = 20;        // Blank: dark specks
  std::string picture;         // Picture: a PNG or binary PNM (P5, P6) file
};

// A coloured area of a sheet, in sheet pixels: [x0, x1) x [y0, y1).
struct Area {
  uint32_t x0, y0, x1, y1;
};

// The sheet upright: red, green, blue and a cover byte per pixel (255 paper, 0 a hole).
struct Sheet {
  uint32_t width = 0, length = 0;
  std::vector<uint8_t> rgba;
  std::vector<Area> colorAreas;
};

// Throws std::runtime_error when a picture cannot be read.
Sheet DrawSheet(const Document& document, uint32_t width, uint32_t length, uint32_t xres, uint32_t yres,
                uint64_t seed);

// Deterministic noise and choices: a hash of the seed and two coordinates.
uint64_t Hash(uint64_t seed, uint64_t a, uint64_t b);

}  // namespace m470sim::pages
