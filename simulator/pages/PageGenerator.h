#pragma once
// Pages as the M-470's sensor sees them: a sheet (a built-in test document or a loaded picture)
// lying on the backing, turned by an angle about its centre and moved by an offset, rendered at the
// scan resolution with the sheet's edges anti-aliased, and the truth of where the sheet lies.
//
// Geometry: the upright sheet's left-top corner lies at the offset (millimetres from the image's
// left-top corner); the sheet is then turned about its centre by the angle, clockwise as seen on
// the image (y down) for a positive angle. Image coordinates are pixels: pixel (i, j) covers
// [i, i+1) x [j, j+1). The truth follows the conventions of the image library's records
// (makerlibs/roruz/RorUz.h): top edge = the edge that enters first, the slant vector along the top
// edge from left-top to right-top with length 65536, the rectangle the pixel-aligned bounds of
// the corners cut to the image.
//
// Rendering: each output pixel samples the sheet (nearest sheet pixel) at its centre, weighted by
// how far inside the sheet's edge it lies (a one-pixel ramp across each edge), over the backing.
// Noise is a function of (seed, x, y), the same for the three samples of a pixel, so any band of
// lines renders alone to the same bytes as the whole page; the same spec always gives the same page.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulator/pages/Documents.h"
#include "simulator/pages/FoldedSheet.h"
#include "simulator/pages/SheetHoles.h"
#include "simulator/sensor/Lamps.h"

namespace m470sim::pages {

enum class PixelFormat : uint8_t {
  Gray8,           // one byte per pixel (luma 299/587/114 of the colour)
  Rgb8,            // red, green, blue side by side
  Rgb8LineOrder,   // a line is three planes: red, green, blue
  Gray16,          // 16-bit samples of 12 significant bits, as the sensor sends before shading
  Rgb16LineOrder,  // three planes of such samples
};

uint32_t BytesPerLine(PixelFormat format, uint32_t width);  // all planes of a line

// The image goes on this far below the sheet's lowest corner (the backing after the sheet).
inline constexpr double kLeadOutMm = 10.0;

struct PageSpec {
  Document document{};
  // A folded sheet shows this half of a document twice its width (FoldedSheet.h).
  FoldHalf fold = FoldHalf::None;
  double paperWidthMm = 210.0, paperLengthMm = 297.0;  // the sheet, upright
  double angleDegrees = 0.0;
  // The document on the sheet turned clockwise by this many quarter turns (0 to 3): a sheet fed
  // sideways or upside down. The paper size above is the sheet as it lies on the feeder.
  uint32_t quarterTurns = 0;
  double offsetXmm = 2.0, offsetYmm = 10.0;  // the upright sheet's left-top corner
  uint32_t xres = 300, yres = 300;
  uint32_t imageWidth = 0;   // pixels; 0: 8.5 inches, the device's full width
  uint32_t imageLength = 0;  // lines; 0: down to kLeadOutMm below the lowest corner
  Rgb backing{40, 40, 40};   // the M-470's dark backing
  uint8_t noise = 2;         // largest noise step, in 8-bit levels
  uint64_t seed = 1;
  PixelFormat format = PixelFormat::Gray8;
  // Colour misregistration of a sensor that lights red, green and blue one after the other: channel
  // c of line y shows the sheet at y + channelShiftLines[c] (0 to 1; linear between two lines).
  std::array<double, 3> channelShiftLines{0.0, 0.0, 0.0};
  // The lamps of the reading (sensor/Lamps.h): with all, gray is the luma of the colour. Under
  // fewer, gray is what they light, one lamp its colour's level, two the mean of theirs; a colour
  // reading then gives that gray in all three planes.
  uint8_t lamps = sensor::kAllLamps;
  // Holes punched through the sheet as it lies on the feeder (SheetHoles.h); the backing shows
  // through them on both sides.
  Holes holes{};
  // Registration marks and the sheet's number printed on the side (SheetMarks.h); a number of
  // at most kLargestNumber.
  bool marks = false;
  uint32_t number = 0;
  // The ink mask of the truth (PageTruth::ink); a reader that only wants the page's bytes, such as
  // the simulated device, goes without and saves a pass over the page.
  bool inkTruth = true;
};

struct PageTruth {
  PointF leftTop, rightTop, leftBottom, rightBottom;
  double angleDegrees;
  int32_t slantX, slantY;                  // the record's convention
  int32_t left, top, width, height;        // rectangle
  int32_t marginLeft, marginTop, marginRight, marginBottom;  // from the image's edges to the rectangle
  uint32_t paperWidth, paperLength;        // the sheet's own size in pixels and lines
  // Image lines that show colour of the document, first and one past the last, one per coloured
  // area (areas may overlap).
  std::vector<std::array<uint32_t, 2>> colorLines;
  // Per image pixel (Width() per line), 1 where the pixel shows the sheet's ink (the sheet pixel
  // its centre samples, wholly on the sheet and not a hole), else 0; empty without inkTruth. Ink
  // is what a black-and-white reading should make black: on the letter glyph coverage of half or
  // more; on the other documents a luma at or below halfway between the paper's (its mean under
  // paperFall) and the black print's.
  std::vector<uint8_t> ink;
  // The luma halfway between the paper and the black print: ink is at or below it.
  int inkLevel = 0;
  // Letter: the image rectangle [textLeft, textRight) x [textTop, textBottom) that holds the text.
  int32_t textLeft = 0, textTop = 0, textRight = 0, textBottom = 0;
  // With marks: their centres in image pixels (the sheet's left-top, right-top, left-bottom,
  // right-bottom), the number and the centres of its cells, the most significant first.
  std::vector<PointF> marks;
  uint32_t number = 0;
  std::vector<PointF> numberCells;
  // The punched holes: centres in image pixels, radii in pixels across and down.
  struct Hole {
    PointF centre;
    double radiusX, radiusY;
  };
  std::vector<Hole> holes;
};

class PageGenerator {
 public:
  // Renders the sheet; throws std::runtime_error for a spec that makes no page (resolution 0,
  // sizes out of range, a picture that cannot be read).
  explicit PageGenerator(const PageSpec& spec);
  // The same with the sheet another page drew, when SameSheet says it is this one's (else null);
  // a spec that asks for the ink truth draws its own.
  PageGenerator(const PageSpec& spec, std::shared_ptr<const Sheet> drawn);
  // Whether two specs draw the same sheet: the same document, paper, resolutions, turn, holes and
  // marks, neither with the ink truth. Where the sheet lies and how it is read may differ.
  static bool SameSheet(const PageSpec& a, const PageSpec& b);
  const std::shared_ptr<const Sheet>& DrawnSheet() const { return m_Sheet; }

  uint32_t Width() const { return m_Width; }
  uint32_t Length() const { return m_Length; }
  uint32_t LineBytes() const { return BytesPerLine(m_Spec.format, m_Width); }
  const PageSpec& Spec() const { return m_Spec; }
  const PageTruth& Truth() const { return m_Truth; }
  // The memory of the drawn sheet the page keeps.
  size_t SheetBytes() const { return m_Sheet->rgba.size(); }

  // Working rows of RenderLines, which a caller that renders band after band keeps: two lines
  // of samples (a shifted channel blends the next one in).
  struct Rows {
    std::vector<uint8_t> rgb;
    // Where the line being rendered starts in rgb: 0 or one line's bytes. The next line's
    // samples, taken for the shift, become the following line's where they lie.
    size_t current = 0;
  };

  // Lines [first, first + count) into out (count x LineBytes() bytes); lines past the end are
  // not written.
  void RenderLines(uint32_t first, uint32_t count, uint8_t* out) const;
  void RenderLines(uint32_t first, uint32_t count, uint8_t* out, Rows& rows) const;
  std::vector<uint8_t> RenderPage() const;

 private:
  // Where line y's pixels sample the sheet: pixel x's centre lies at (u0 + x du, v0 + x dv) mm
  // from the sheet's centre; only pixels [first, last) can see it.
  struct LineMap {
    double u0, v0, du, dv;
    uint32_t first, last;
  };
  LineMap MapLine(uint32_t y) const;
  // Pixels [first, last) of a line lie wholly on the sheet (first = last when none is known to).
  struct InnerRun {
    uint32_t first, last;
  };
  InnerRun InnerPixels(const LineMap& m) const;
  void MarkInk();
  // sampled: the second line of rows.rgb already holds line y's samples.
  void RenderLine(uint32_t y, uint8_t* out, Rows& rows, bool sampled) const;
  void SampleLine(uint32_t y, uint8_t* rgb) const;
  // The same without the noise.
  void SampleSheet(uint32_t y, uint8_t* rgb) const;
  // A pixel at (u, v) mm from the sheet's centre, weighted by ramp, over the backing at p.
  void SamplePixel(double u, double v, double ramp, uint8_t* p) const;
  void AddNoise(uint32_t y, uint8_t* rgb) const;
  void ShiftChannels(uint32_t y, uint8_t* rgb, uint8_t* next) const;
  bool Shifted() const { return m_Spec.channelShiftLines != std::array<double, 3>{0.0, 0.0, 0.0}; }
  void MapColumns();

  PageSpec m_Spec;
  std::shared_ptr<const Sheet> m_Sheet;
  uint32_t m_Width = 0, m_Length = 0;
  PageTruth m_Truth{};
  // A sheet lying straight maps every line's pixels to the same sheet columns with the same ramp
  // across its left and right edges: worked out once, for whole lines (empty when it is turned).
  std::vector<uint32_t> m_ColumnX;
  std::vector<double> m_ColumnRamp;
  // Per pixel, where the run of pixels that read neighbouring sheet columns ends.
  std::vector<uint32_t> m_ColumnRunEnd;
  uint32_t m_InnerFirst = 0, m_InnerLast = 0;  // the columns wholly on the sheet
};

}  // namespace m470sim::pages
