#pragma once
// The sheets the simulated tray holds: built-in test documents, drawn at the scan resolution from
// a seed, and pictures a user loads. Every document is white (or the paper colour) for 10 mm
// around, so that the sheet's edges show on the backing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace m470sim::pages {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

struct PointF {
  double x, y;
};

// The documents' black print.
inline constexpr Rgb kInk{25, 25, 25};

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
  Letter,        // a typeset letter: real text in the DejaVu faces, 9 to 12 pt, a heading, ragged right
  NearBlank,     // blank paper but for one short line of words (25 to 45 mm) somewhere on it
  Cover,         // printed dark to its edges, about as dark as the backing, a title in light letters
  Article,       // a report's page: heading, text in one and two columns, a ruled table, photographs
  RegistChart,   // the registration sheet: one black bar across it at a stated distance from its top
};

// The registration sheet's bar: its top edge this far below the sheet's leading edge, this high,
// across the sheet inside the white border.
inline constexpr double kRegistBarTopMm = 20.0;
inline constexpr double kRegistBarMm = 10.0;

struct Document {
  DocumentKind kind = DocumentKind::Text;
  Rgb paper{235, 235, 235};
  Rgb custom{200, 40, 40};     // CustomColor: the square's colour
  double customSizeMm = 20.0;  // CustomColor: its side
  uint32_t specks = 20;        // Blank: dark specks
  std::string picture;         // Picture: a PNG or binary PNM (P5, P6) file
  uint8_t paperFall = 0;       // the paper darkens by this many levels from the left edge to the right
  // Show-through: the other side's print, mirrored, this many levels below the paper (0: none;
  // ShowThrough: 0 is 22).
  uint8_t through = 0;
  bool holesFromFront = false;  // the back of a punched sheet: the front's holes, seen from behind
  bool operator==(const Document&) const = default;
};

// A coloured area of a sheet, in sheet pixels: [x0, x1) x [y0, y1).
struct Area {
  uint32_t x0, y0, x1, y1;
};

// A sheet's pixel memory, not cleared. Sheets come one after the other at one size, and drawing
// one into fresh memory costs more in page faults than the drawing itself: the memory of a sheet
// that goes is kept for the next one (a few at most). Thread-safe.
// A large block of sheet pixels is its own mapping of huge pages where the system gives them: a
// fresh sheet then faults in a few dozen times instead of thousands.
struct SheetBytesRelease {
  size_t mapped = 0;  // 0: from new[]
  void operator()(uint8_t* bytes) const;
};

class SheetPixels {
 public:
  SheetPixels() = default;
  explicit SheetPixels(size_t size);
  ~SheetPixels();
  SheetPixels(SheetPixels&& other) noexcept;
  SheetPixels& operator=(SheetPixels&& other) noexcept;

  uint8_t* data() { return m_Bytes.get(); }
  const uint8_t* data() const { return m_Bytes.get(); }
  size_t size() const { return m_Size; }

  // How many blocks of sheet memory were made fresh so far (the kept ones serve the rest).
  static uint64_t BlocksMade();

  using Bytes = std::unique_ptr<uint8_t[], SheetBytesRelease>;

 private:
  static Bytes Allocate(size_t size);

  void Release();

  Bytes m_Bytes;
  size_t m_Size = 0, m_Capacity = 0;
};

// The sheet upright: red, green, blue and a cover byte per pixel (255 paper, 0 a hole).
struct Sheet {
  uint32_t width = 0, length = 0;
  SheetPixels rgba;
  std::vector<Area> colorAreas;
  // Letter: 1 per sheet pixel that is ink (glyph coverage of half or more), and the smallest area
  // that holds all of it; empty for the other documents.
  std::vector<uint8_t> ink;
  Area textArea{};
  // Drawn with its ink mask; a sheet only read for its pixels goes without (the text area stays).
  bool inkMask = true;
};

// Throws std::runtime_error when a picture cannot be read.
Sheet DrawSheet(const Document& document, uint32_t width, uint32_t length, uint32_t xres, uint32_t yres,
                uint64_t seed, bool inkMask = true);

// Deterministic noise and choices: a hash of the seed and two coordinates.
inline uint64_t Hash(uint64_t seed, uint64_t a, uint64_t b) {
  uint64_t z = seed * 0x9E3779B97F4A7C15ull ^ (a + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^
               (b + 0x8CB92BA72F3D8DD7ull) * 0x94D049BB133111EBull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// A hash as a number in [0, 1).
inline double Unit(uint64_t h) { return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53); }

}  // namespace m470sim::pages
