#pragma once
// The detection exports of the image-processing library "roruz.dll" (C calling convention) and the
// records they take, as the virtual scanner binds them by name.
//
// Slant vector: the direction of the paper's top edge, from its left-top corner towards its
// right-top corner, in the pixel coordinates of the image (x to the right, y down the page), scaled
// to the length kSlantVectorLength. A page turned clockwise as it lies on the image (its right end
// lower) has y > 0, one turned counter-clockwise y < 0; an upright page has (65536, 0). The angle
// of the page is atan2(y / YRes, x / XRes): the image's pixels need not be square (the device scans
// 300 x 200 for 200 dpi), and corners, rectangle and angle are found on paper, not on the grid.
//
// Coordinates: pixels of the page, x from the left end of a line, y from the page's first line
// (pieces count on from where the previous one ended); pixel (i, j) covers [i, i+1) x [j, j+1).
// Corners are rounded to the nearest pixel. The top edge is the one that enters the scanner first;
// left and right are as seen on the image. The rectangle is the smallest pixel-aligned one holding
// the four corners (before they are rounded), cut to the image: the area a crop to the slanted
// page keeps.
//
// Margins: the four words after the paper size hold the device's margins in the order right,
// bottom, left, top (pixels); RorUzMargins names them, so callers that hold left, right, top,
// bottom assign by name.
//
// Records: every record starts with its size in bytes. On this 64-bit build the words that carry an
// address (the library's handle, the back side's descriptor) are pointer-wide, so the size word is
// sizeof(record) and works as a version check: a record whose size word differs is refused, and
// nothing past that size is read or written. Image descriptors are RorUzImageInfo, the layout of
// the virtual scanner's VSImageInfo; every descriptor is checked before one byte of its image is
// read (see ImageAccess.h).
//
// Streaming: the detectors read pieces and never change them nor hold lines back, so a piece's
// Height comes back as it went; the result of a page fed in pieces of any size is the result of the
// page fed whole. Between pieces a session keeps a few lines' worth of state (EdgeTracker.h).
//
// Failures: DetectSlantAndSizeEx and IsColorImage return 0 on success and an RorUzError otherwise;
// DetectWidth returns non-zero on success and 0 on failure. IpGetLastError gives the calling
// thread's last error either way.

#include <cstdint>

#define RORUZ_EXPORT extern "C" __attribute__((visibility("default")))

inline constexpr int32_t kSlantVectorLength = 65536;

enum RorUzError : int32_t {
  kRorUzOk = 0,
  kRorUzBadRecord = 1,   // null record, or a size word other than the record's size
  kRorUzBadImage = 2,    // descriptor missing, of another size, of a format not handled, or
                         // whose lines do not lie inside its Size bytes
  kRorUzBadHandle = 3,   // a handle this library did not give out, or one already released
  kRorUzBadPhase = 4,    // a phase the function does not know, or out of order
  kRorUzNoMemory = 5,
  kRorUzNoPaper = 6,     // no paper edge on the page, and no device measurement to fall back on
  kRorUzInternal = 7,
};

struct RorUzImageInfo {
  uint32_t StructSize;  // sizeof(RorUzImageInfo)
  uint8_t* Image;
  uint32_t Reserved1, Reserved2;
  uint32_t Width, Height, Sync, Size, Bps, Spp, Order, XRes, YRes;
};
inline constexpr uint32_t kRorUzLineOrder = 1;  // Order: a line is three colour planes of Sync bytes

struct RorUzPoint {
  int32_t x, y;
};
struct RorUzRect {
  int32_t left, top, width, height;
};
// Left-top, right-top, left-bottom, right-bottom.
struct RorUzCorners {
  RorUzPoint leftTop, rightTop, leftBottom, rightBottom;
};
struct RorUzMargins {
  int32_t right, bottom, left, top;
};

// DetectWidth: the paper in one piece, in the piece's own pixels and lines; all four 0 when the
// piece holds no paper. Parameter: the paper threshold in percent of full scale (0: the default).
struct RorUzDetectWidthRecord {
  uint32_t Size;
  int32_t X, Y, Width, Length;
  uint32_t Reserved[6];
  uint32_t Parameter;
};
static_assert(sizeof(RorUzDetectWidthRecord) == 48);

enum RorUzSlantPhase : uint32_t {
  kSlantStart = 0,    // descriptor: the page's width, length, format and resolution, no image
  kSlantFirst = 1,
  kSlantMiddle = 2,
  kSlantLast = 3,
  kSlantRelease = 4,  // null descriptor; the handle is freed and cleared
  kSlantCompute = 6,  // fills the results from what the pieces showed
};

struct RorUzSlantRecord {
  uint32_t Size;
  uint32_t Kind;        // 11, set by the caller; carried
  uintptr_t Handle;     // the library's; 0 until the start phase
  uint32_t Phase;
  uint32_t Format;      // 31, set by the caller; carried
  RorUzRect Front;
  RorUzCorners FrontCorners;
  RorUzPoint FrontSlant;
  uint32_t Reserved76;
  RorUzPoint Reference[2];  // on the top line; (-1, -1) for an unset point; carried
  uint32_t PaperWidth, PaperLength;  // from the device, before the compute phase; 0 = not known
  RorUzMargins Margins;              // from the device, before the compute phase
  uint32_t Reserved120;
  const RorUzImageInfo* Back;  // the back side's piece of a two-sided scan, or null
  int32_t BackOffset;          // lines between front and back; carried
  uint32_t Reserved132[5];
  RorUzRect BackRect;
  RorUzCorners BackCorners;
  RorUzPoint BackSlant;
};

enum RorUzColorPhase : uint32_t {
  kColorStart = 0,  // null descriptor; width, length, XRes and YRes in the record
  kColorPiece = 1,
  kColorLast = 3,   // the last piece (it may be empty); the result is final
  kColorRelease = 4,
  kColorWholePage = 5,
};

enum RorUzColorThreshold : uint32_t {
  kColorThresholdLevels = 2,  // Level1 = sensitivity 1..7, Level2 = amount 1..7
  kColorThresholdTable = 3,   // Table[lightness] = the largest chroma still gray; Level2 = amount
};

struct RorUzColorRecord {
  uint32_t Size;
  int32_t Result;       // non-zero: colour
  uint32_t ColorLines;  // lines that hold colour, so far
  uintptr_t Handle;
  uint32_t Phase;
  uint32_t Width, Length, XRes, YRes;
  uint32_t ThresholdMode;
  uint32_t Reserved40[3];
  uint8_t Table[256];
  uint32_t Reserved308;
  uint32_t Level1, Level2;
  uint32_t Word320;  // 1 at start; carried
  uint32_t Reserved324[2];
  uint32_t Word332;  // 0 at start; carried
  uint32_t Reserved336[2];
};

using RorUzDetectWidthFn = int32_t(const RorUzImageInfo* image, RorUzDetectWidthRecord* record);
using RorUzDetectSlantAndSizeExFn = int32_t(const RorUzImageInfo* image, RorUzSlantRecord* record);
using RorUzIsColorImageFn = int32_t(const RorUzImageInfo* image, RorUzColorRecord* record);
using RorUzIpGetLastErrorFn = int32_t();

RORUZ_EXPORT int32_t DetectWidth(const RorUzImageInfo* image, RorUzDetectWidthRecord* record);
RORUZ_EXPORT int32_t DetectSlantAndSizeEx(const RorUzImageInfo* image, RorUzSlantRecord* record);
RORUZ_EXPORT int32_t IsColorImage(const RorUzImageInfo* image, RorUzColorRecord* record);
RORUZ_EXPORT int32_t IpGetLastError();

// ---- Correctors and output functions --------------------------------------------------------------
//
// Calls take (destination descriptor, source descriptor, record); an in-place call passes two
// copies of one descriptor. The library writes the number of lines it produced into the
// destination's Height and never writes past the destination's Height lines (nor its Size bytes).
//
// Held lines: a streaming function may return fewer lines than it was given and keep the rest (and
// a few lines of context) in its session; the last call of a page returns them after the lines of
// its own piece, and that piece may be empty. Pages cut into pieces of any height come out, joined,
// byte for byte as the page given whole.
//
// Polarity of bi-level output: a set bit is white (the chain inverts at its end). Bits run from
// the most significant bit of a byte; the pad bits of a line are 0.
//
// Custom colour: 0x00BBGGRR (red in the low byte) as the driver's colour dialog gives it; the range
// is a hue tolerance in degrees (a pixel's hue matches when it differs by at most the range).
//
// Success: ColorGapCorrect, ReduceMoire, MaskFilterH/V, ResolutionConvertH/V, SetFullColorDropInfo,
// FullColorDropFilterImage, the edge functions, BinalizeRectEx and the release functions return 0
// on success and an RorUzError otherwise; EraseBackPage returns non-zero on success and 0 on
// failure; GammaFuncEx and GetGammaData return 0 on success (their callers do not look).

struct RorUzColorGapRecord {
  uint32_t Size;
  uint8_t LastCall;  // 1: the last piece of a run, or a whole page; the run closes after it
  uint8_t Reserved5[3];
  uint32_t HeldLines;  // lines of the run not yet returned
  uint32_t Reserved12;
  uintptr_t Handle;    // the library's; non-zero while a run is open
  uint32_t Library[5];
};

enum RorUzMoirePhase : uint32_t {
  kMoireStart = 0,  // null descriptors; the geometry words of the record are read
  kMoireFirst = 1,
  kMoireMiddle = 2,
  kMoireLast = 3,   // the source's last SavedLine2 lines are padding, not image
  kMoireRelease = 4,
  kMoireWholePage = 5,
};

struct RorUzMoireRecord {
  uint32_t Size;
  uint32_t Phase;
  uintptr_t Handle;  // the library's
  uint32_t Reserved16[2];
  uint32_t DstXRes, DstYRes, DstWidth, DstLength;
  uint32_t SrcXRes, SrcYRes, SrcWidth, SrcLength;
  // 0 while the stage holds resources, non-zero once released.
  uint32_t MaskFilterVState, ResolutionConvertVState, MaskFilterHState, ResolutionConvertHState;
  uint32_t SavedLine2;  // source lines' worth the library holds back
};

struct RorUzEraseBackPageRecord {
  uint32_t Size;
  uint32_t Setting;  // strength 1 (faint show-through only) .. 9 (strong); 0: nothing erased
  uint32_t Level;    // 30: the largest chroma (max - min sample) that may still be show-through
};
static_assert(sizeof(RorUzEraseBackPageRecord) == 12);

enum RorUzFullColorDropMode : uint32_t {
  kFullColorEmphasis = 0,
  kFullColorDropOut = 1,
};

struct RorUzFullColorDropRecord {
  uint32_t Size;
  uintptr_t Handle;         // from CreateFullColorDropHandle
  const uint32_t* Color;    // address of the 0x00BBGGRR colour; read by SetFullColorDropInfo
  uint32_t Reserved;
  uint32_t Mode;            // RorUzFullColorDropMode
  uint32_t Count;           // colours at Color; 1
  uint32_t Range;           // hue tolerance in degrees
};

struct RorUzGammaRecord {
  uint32_t Size;
  const uint8_t* Red;    // the gray table of an 8-bit image
  const uint8_t* Green;
  const uint8_t* Blue;
};

// Kinds of GetGammaData's tone curves.
enum RorUzGammaKind : uint32_t {
  kGammaBinary = 1,      // bi-level from gray: a steep curve around the middle
  kGammaGray = 8,
  kGammaColor = 24,
  kGammaHalftone = 0x81,
};

struct RorUzEdgeRecord {
  uint32_t Size;
  uint32_t Intensity;  // 0 off .. 255 strongest; a colour page adds kEdgeColorBias
  uintptr_t Handle;    // the library's; 0 until a run starts, 0 again once it finished
  uint32_t Mode;       // kEdgeColorMode for pixel-interleaved colour
};
inline constexpr uint32_t kEdgeColorBias = 512;
inline constexpr uint32_t kEdgeColorMode = 5;

struct RorUzBinalizeRecord {
  uint32_t Size;
  uint32_t Halftone;  // 1: ordered dither around the slice levels; 0: a fixed threshold
  uint32_t Slice1, Slice2;  // a pixel at or above the slice level is white
  uint32_t Parameter;       // 0
  uintptr_t Handle;         // the library's; made at the first call of a page
};

using RorUzColorGapCorrectFn = int32_t(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzColorGapRecord* record);
using RorUzReleaseColorGapHandleFn = int32_t(RorUzColorGapRecord* record);
using RorUzMoireFn = int32_t(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzMoireRecord* record);
using RorUzEraseBackPageFn = int32_t(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEraseBackPageRecord* record);
using RorUzCreateFullColorDropHandleFn = uintptr_t();
using RorUzSetFullColorDropInfoFn = int32_t(RorUzFullColorDropRecord* record);
using RorUzFullColorDropFilterImageFn = int32_t(RorUzImageInfo* dst, const RorUzImageInfo* src,
                                                RorUzFullColorDropRecord* record);
using RorUzReleaseFullColorDropHandleFn = int32_t(RorUzFullColorDropRecord* record);
using RorUzGetGammaDataFn = int32_t(uint8_t* table, uint32_t levels, uint32_t bits, uint32_t kind,
                                    int32_t brightnessOffset, uint32_t contrastLevel);
using RorUzGammaFuncExFn = int32_t(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzGammaRecord* record);
using RorUzEdgeFn = int32_t(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEdgeRecord* record);
using RorUzEdgeHandleFn = int32_t(RorUzEdgeRecord* record);
using RorUzBinalizeRectExFn = int32_t(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzBinalizeRecord* record);
using RorUzBinalizeHandleFn = int32_t(RorUzBinalizeRecord* record);

RORUZ_EXPORT int32_t ColorGapCorrect(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzColorGapRecord* record);
RORUZ_EXPORT int32_t ReleaseColorGapHandle(RorUzColorGapRecord* record);
RORUZ_EXPORT int32_t ReduceMoire(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzMoireRecord* record);
RORUZ_EXPORT int32_t MaskFilterH(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzMoireRecord* record);
RORUZ_EXPORT int32_t MaskFilterV(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzMoireRecord* record);
RORUZ_EXPORT int32_t ResolutionConvertH(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzMoireRecord* record);
RORUZ_EXPORT int32_t ResolutionConvertV(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzMoireRecord* record);
RORUZ_EXPORT int32_t EraseBackPage(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEraseBackPageRecord* record);
RORUZ_EXPORT uintptr_t CreateFullColorDropHandle();
RORUZ_EXPORT int32_t SetFullColorDropInfo(RorUzFullColorDropRecord* record);
RORUZ_EXPORT int32_t FullColorDropFilterImage(RorUzImageInfo* dst, const RorUzImageInfo* src,
                                              RorUzFullColorDropRecord* record);
RORUZ_EXPORT int32_t ReleaseFullColorDropHandle(RorUzFullColorDropRecord* record);
RORUZ_EXPORT int32_t GetGammaData(uint8_t* table, uint32_t levels, uint32_t bits, uint32_t kind,
                                  int32_t brightnessOffset, uint32_t contrastLevel);
RORUZ_EXPORT int32_t GammaFuncEx(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzGammaRecord* record);
RORUZ_EXPORT int32_t CreateEdgeFuncHandle(RorUzEdgeRecord* record);
RORUZ_EXPORT int32_t EdgeFuncStartEx(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEdgeRecord* record);
RORUZ_EXPORT int32_t EdgeFuncContEx(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEdgeRecord* record);
RORUZ_EXPORT int32_t EdgeFuncFinishEx(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEdgeRecord* record);
RORUZ_EXPORT int32_t EdgeFuncEx(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEdgeRecord* record);
RORUZ_EXPORT int32_t ReleaseEdgeFuncHandle(RorUzEdgeRecord* record);
RORUZ_EXPORT int32_t BinalizeRectEx(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzBinalizeRecord* record);
RORUZ_EXPORT int32_t CreateBinalizeHandle(RorUzBinalizeRecord* record);
RORUZ_EXPORT int32_t ReleaseBinalizeHandle(RorUzBinalizeRecord* record);

// Text filters, dot erase and the blank test.
//
// BrightnessToSlicelevel: the slice level of BinalizeRectEx for 255 - brightness (kept inside
// 0..255), the device's own level for that brightness: 132 for 127, 40 for 0, 245 for 255.
// BinalizeRectEx mode 8 (Halftone = 8) is the text binarisation: Slice1 is the slice
// level and Slice2 the contrast (1 soft .. 7 hard, 4 the middle); each pixel is first sharpened
// against its two neighbours on the line by contrast / 4, then sliced. It reads no other line, so
// any cut into pieces gives the page's bytes.
//
// 1-bit filters (BinFilter*, EraseDot*): ink is a set bit when WhiteIsZero is 1, a clear bit when
// it is 0; the output keeps the input's polarity, pad bits 0. Outside the page and the line is
// paper. Each output line is computed from the input lines within the filter's reach (BinFilter 1
// line, EraseDot 3) above and below, so a page cut into pieces of any height comes out, joined,
// byte for byte as the page given whole. Start and Continue write the lines that are complete
// (BinFilter: Start one line fewer than it got, Continue as many as it got), End writes the rest
// (BinFilter: one line more than it got), the whole-page export every line. The destination's
// Height is its room going in and the lines written coming out. A destination that is null or has
// no image asks how many lines the call would write: the count is returned (and put in the
// destination's Height when there is one) and nothing is consumed. Result: the lines written (or
// that would be), or an RorUzError when IpGetLastError is not 0. The run lives under Handle from the
// first call to the release export; Start and the whole-page export begin a new page in it.
//
// BinFilter modes (bits may be combined): kBinFilterSmooth fills one-pixel notches (paper with
// three of its four neighbours ink) and takes off one-pixel bumps; kBinFilterDotErase clears ink
// pixels without an ink neighbour, kBinFilterPinholeFill fills paper pixels whose four neighbours
// are ink; kBinFilterThinLine closes one-pixel gaps across and down a stroke.
// EraseDot clears every speck of ink that fits in 3 x 3 pixels with paper all round it.
//
// IsBlankPageEx2: the number of ink pixels of a page inside a border of Edge pixels at 100 dpi
// (scaled to the page's resolution; XEdge and YEdge come back in the page's pixels). 1-bit pages:
// ink is a set bit when Ink is 1, a clear bit when 0; 8-bit gray and colour pages (the brightest
// sample): ink is below Level when Ink is 1, above 255 - Level when 0. Result: the count, or -1 on
// failure.

enum RorUzBinFilterMode : int32_t {
  kBinFilterSmooth = 0x3,
  kBinFilterDotErase = 0x4,
  kBinFilterPinholeFill = 0x8,
  kBinFilterThinLine = 0x300,
};

struct RorUzBinFilterBlock {
  uint32_t Size;
  int32_t Mode;         // RorUzBinFilterMode bits
  int32_t WhiteIsZero;  // 1: ink is a set bit
  int32_t Reserved;
  uintptr_t Handle;     // the library's run
};

struct RorUzEraseDotBlock {
  uint32_t Size;
  int32_t WhiteIsZero;  // 1: ink is a set bit
  uintptr_t Handle;
};

struct RorUzBlankPageRecord {
  uint32_t Size;
  int32_t Reserved4[2];
  int32_t Level;   // gray pages: the level below which a pixel is ink (128)
  int32_t Reserved16;
  int16_t Edge;    // the border left out, in pixels at 100 dpi
  int16_t Limit;   // 30000; carried
  int32_t Ink;     // 1: ink is a set bit, or dark; 0: the other way
  int32_t XEdge, YEdge;  // out: the border in the page's pixels
  int32_t Reserved36[9];
};
static_assert(sizeof(RorUzBlankPageRecord) == 72);

using RorUzBrightnessToSlicelevelFn = int32_t(int32_t inverseBrightness);
using RorUzBinFilterFn = int32_t(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzBinFilterBlock* block);
using RorUzBinFilterReleaseFn = int32_t(RorUzBinFilterBlock* block);
using RorUzEraseDotFn = int32_t(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEraseDotBlock* block);
using RorUzEraseDotReleaseFn = int32_t(RorUzEraseDotBlock* block);
using RorUzIsBlankPageEx2Fn = int32_t(const RorUzImageInfo* image, RorUzBlankPageRecord* record);

RORUZ_EXPORT int32_t BrightnessToSlicelevel(int32_t inverseBrightness);
RORUZ_EXPORT int32_t BinFilterStart(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzBinFilterBlock* block);
RORUZ_EXPORT int32_t BinFilterCont(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzBinFilterBlock* block);
RORUZ_EXPORT int32_t BinFilterEnd(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzBinFilterBlock* block);
RORUZ_EXPORT int32_t BinFilter(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzBinFilterBlock* block);
RORUZ_EXPORT int32_t ReleaseBinFilterHandle(RorUzBinFilterBlock* block);
RORUZ_EXPORT int32_t EraseDotStart(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEraseDotBlock* block);
RORUZ_EXPORT int32_t EraseDotCont(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEraseDotBlock* block);
RORUZ_EXPORT int32_t EraseDotEnd(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEraseDotBlock* block);
RORUZ_EXPORT int32_t EraseDot(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzEraseDotBlock* block);
RORUZ_EXPORT int32_t ReleaseEraseDotHandle(RorUzEraseDotBlock* block);
RORUZ_EXPORT int32_t IsBlankPageEx2(const RorUzImageInfo* image, RorUzBlankPageRecord* record);

// Outline, mask and gray rectangles.
//
// DetectOutline finds the sheet on the backing, line by line: on each line the paper runs from
// the first to the last pixel that stands Level above the backing (two in a row, so that a speck of
// the backing does not count); the backing's level is Offset, or for a negative Offset the darkest
// of the means of the image's first and last line and its first and last column (the backing shows
// there). Ink on the sheet lies between the two ends and never counts. Result 0 with the box of the
// paper in the record, or kRorUzNoPaper when no line shows paper. ImageMask finds the outline the
// same way and whitens every pixel outside it (255 on 8-bit and colour data, black-is-zero; a clear
// bit on 1-bit data, white-is-zero, where the backing is a set bit and the paper a clear one); the
// paper is not touched. Both read 1-bit, 8-bit and 8-bit colour images (side by side or planes),
// and keep no state: ReleaseOutline only clears the box. Results: 0 or an RorUzError.
struct RorUzOutlineRecord {
  uint32_t Size;     // sizeof(RorUzOutlineRecord), 44
  int32_t Level;     // paper above the backing by this many 8-bit levels; 0: 50
  int32_t Offset;    // the backing's level, or below 0: measured on the image
  int32_t Found;     // 1 once an outline was found
  RorUzRect Box;     // the paper's box
  int32_t Level1, Level2;  // the size detection's two levels (2000, 2000); carried
  uint32_t Reserved40;
};
static_assert(sizeof(RorUzOutlineRecord) == 44);

// ToGrayRect: colour to 8-bit gray, (R x 19661 + G x 38666 + B x 7209) >> 16 (the driver's own
// weights), from 8-bit colour side by side or in planes into a one-sample 8-bit destination of the
// same width with at least as many lines; destination and source may be one buffer. Result 0 or
// an RorUzError.
struct RorUzToGrayBlock {
  uint32_t Size;  // sizeof(RorUzToGrayBlock)
  int32_t Word1;  // 0; carried
};

using RorUzDetectOutlineFn = int32_t(const RorUzImageInfo* image, RorUzOutlineRecord* record);
using RorUzImageMaskFn = int32_t(RorUzImageInfo* image, RorUzOutlineRecord* record);
using RorUzReleaseOutlineFn = void(RorUzOutlineRecord* record);
using RorUzToGrayRectFn = int32_t(RorUzImageInfo* destination, const RorUzImageInfo* source, RorUzToGrayBlock* block);

RORUZ_EXPORT int32_t DetectOutline(const RorUzImageInfo* image, RorUzOutlineRecord* record);
RORUZ_EXPORT int32_t ImageMask(RorUzImageInfo* image, RorUzOutlineRecord* record);
RORUZ_EXPORT void ReleaseOutline(RorUzOutlineRecord* record);
RORUZ_EXPORT int32_t ToGrayRect(RorUzImageInfo* destination, const RorUzImageInfo* source, RorUzToGrayBlock* block);

// Frame detection and clipping.
//
// DetectWaku: the sheet on the backing of a whole page (frame detection), found by its four edges
// even when it lies slanted: the smallest rectangle holding it, cut to the image, in the record's
// X, Y, Width and Length (all 0 when no sheet shows). Gray, colour (side by side or planes) and
// 1-bit pages (a set bit is black). Returns non-zero on success and 0 on failure, as DetectWidth.
// ClipView: the record's source rectangle copied into the destination at (X, Y); both images of
// one depth, the rectangle inside the source and its copy inside the destination. Returns 0 on
// success and an RorUzError otherwise.
struct RorUzClipRecord {
  uint32_t Size;
  int32_t X, Y;                        // where the rectangle goes in the destination
  int32_t Left, Top, Width, Height;    // the rectangle of the source
};
static_assert(sizeof(RorUzClipRecord) == 28);

using RorUzClipViewFn = int32_t(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzClipRecord* record);

RORUZ_EXPORT int32_t DetectWaku(const RorUzImageInfo* image, RorUzDetectWidthRecord* record);
RORUZ_EXPORT int32_t ClipView(RorUzImageInfo* dst, const RorUzImageInfo* src, RorUzClipRecord* record);
