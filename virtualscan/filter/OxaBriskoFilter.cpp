// The device filter's frame and special chain: the sensor's pixel order undone (ArrayCollect,
// Separate, ImageExtend12To16), slant and size detection, colour gap, the crop at the native
// resolution and sRGB. Shading is in Shading.cpp, the gamma step in DeviceGammaStep.cpp.
#include "virtualscan/filter/OxaBriskoFilter.h"

#include <algorithm>
#include <cstring>

#include "virtualscan/filter/FilterSteps.h"
#include "virtualscan/image/SRGBConversion.h"
#include "virtualscan/image/SensorLine.h"
#include "virtualscan/imagelib/ColorGapCorrect.h"
#include "virtualscan/imagelib/DetectColorOrGray.h"
#include "virtualscan/imagelib/DetectSlantAndSize.h"
#include "virtualscan/log/COxaLog.h"

using namespace vsfilter;

namespace {

// The format must hold one %s and then seven %d in this order: width, height, sync, bits, samples,
// order, size. The casts make the unsigned fields match %d.
void LogImage(const char* format, const char* side, const VSImageInfo& i, uint32_t size) {
  Log().Write(format, side, static_cast<int>(i.Width), static_cast<int>(i.Height), static_cast<int>(i.Sync),
              static_cast<int>(i.Bps), static_cast<int>(i.Spp), static_cast<int>(i.Order), static_cast<int>(size));
}

// Rows of Width samples that make up the image: one per line, three per line for LINE_ORDER colour.
uint64_t SampleRows(const VSImageInfo& info) {
  // 100 lines of LINE_ORDER colour give 300 rows; 100 lines of gray or pixel-ordered colour give
  // 100.
  return uint64_t{info.Height} * (info.Spp == 3 && info.Order == LINE_ORDER ? 3 : 1);
}

// Whether rows of `rowBytes` bytes each fit the raster's buffer.
bool Holds(COxaImageRaster& image, uint64_t rows, uint64_t rowBytes) { return rows * rowBytes <= image.GetSize(); }

// Position of ColorGapCorrect in kChain, counted from 1. It must be changed with the table, or the
// blank dump name goes to another step.
constexpr uint32_t kColorGapStep = 5;

// One row of the special chain: the member to run, the log format for the image before it, and the
// dump name for the image after it. The steps share one signature so that a single loop can call
// them.
struct SpecialStep {
  bool (COxaBriskoFilter::*step)(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  const char* before;
  const char* dump;
};

}  // namespace

COxaBriskoFilter::COxaBriskoFilter(COxaSetting* setting) : COxaNuvFilter(setting) {}

COxaBriskoFilter::~COxaBriskoFilter() = default;

bool COxaBriskoFilter::ArrayCollect(COxaImageRaster& image) {
  return GuardedStep([&] { return CollectPiece(image); });
}

bool COxaBriskoFilter::Separate(COxaImageRaster& image, COxaImageRaster& back) {
  return GuardedStep([&] { return SeparatePiece(image, back); });
}

// Puts the mirrored lines of a one-sided scan in order, widening 12-bit samples to 16 bits on the
// way, and then narrows the image to the scanner window. Depths other than 8 and 12 go straight to
// the width check.
bool COxaBriskoFilter::CollectPiece(COxaImageRaster& image) {
  Log().WriteLine("COxaBriskoFilter::ArrayCollect Start");
  const VSImageInfo info = image.Info();
  if (image.GetSize() != 0 && info.Bps == 8) {
    Log().WriteLine("BriskoSimplexArrayCorrect Start");
    const uint64_t rows = SampleRows(info);
    const bool pixels = info.Spp == 3 && info.Order == PIXEL_ORDER;
    const uint64_t rowBytes = pixels ? uint64_t{info.Width} * 3 : info.Width;
    if (info.Sync < rowBytes || !Holds(image, rows, info.Sync)) return false;
    uint8_t* bytes = image.GetBuffer();
    // The test for zero width matters because Width - 1 below would wrap to a huge index.
    for (uint64_t r = 0; info.Width != 0 && r < rows; ++r) {
      uint8_t* line = bytes + r * info.Sync;
      if (!pixels) {
        MirrorLine8(line, info.Width);
        continue;
      }
      // Pixel-ordered colour keeps each pixel's samples in order.
      for (uint32_t i = 0, j = info.Width - 1; i < j; ++i, --j) {
        uint8_t t[3];
        std::memcpy(t, line + 3 * i, 3);
        std::memmove(line + 3 * i, line + 3 * size_t{j}, 3);
        std::memcpy(line + 3 * size_t{j}, t, 3);
      }
    }
  } else if (image.GetSize() != 0 && info.Bps == 12) {
    Log().WriteLine("Extend12To16BitandArrayCollect Start");
    // Packed samples are handled as one row per component, so 100 lines with Spp 3 make 300 rows.
    const uint64_t rows = uint64_t{info.Height} * info.Spp;
    if (info.Sync < Packed12Bytes(info.Width) || !Holds(image, rows, info.Sync)) return false;
    COxaImageRaster wide;
    VSImageInfo out = info;
    out.Bps = 16;
    // A widened sample takes two bytes: 2592 samples give a line of 5184 bytes.
    out.Sync = 2 * info.Width;
    out.Image = nullptr;
    out.Size = static_cast<uint32_t>(rows * out.Sync);
    // Uncleared: every line is unpacked whole (Sync is the line's samples).
    if (!wide.SetSizeForFill(out.Size)) return false;
    wide.MutableInfo() = out;
    const uint8_t* src = image.GetBuffer();
    uint8_t* dst = wide.GetBuffer();
    for (uint64_t r = 0; r < rows; ++r) {
      Unpack12MirrorLine(reinterpret_cast<uint16_t*>(dst + r * out.Sync), src + r * info.Sync, info.Width);
    }
    // The slant detector and the colour gap step go by this mark, so the new raster has to carry
    // it before it takes the old one's place.
    wide.SetBlankSpace(image.IsBlankSpace());
    if (!image.Attach(wide)) return false;
  }
  const uint32_t width = m_Setting->GetImageWidth(SCANNER, FRONT);
  // The window may be narrower than the device's line but not wider. The descriptor is read afresh
  // here, as the image may have been replaced above.
  if (image.GetSize() != 0 && width > image.Info().Width) return false;
  // Only Width changes. Sync stays, so a line of 2592 samples cut to 2550 keeps 42 unused ones at
  // its end; this must come after the mirroring, which needs the full line.
  if (image.GetSize() != 0) image.MutableInfo().Width = width;
  return true;
}

// Takes each line of a two-sided scan apart: the front stays in `image`, the back goes to `back`.
// 8-bit lines are split as they are, 12-bit ones are widened to 16 bits in the same pass, and
// other depths fail.
bool COxaBriskoFilter::SeparatePiece(COxaImageRaster& image, COxaImageRaster& back) {
  const VSImageInfo info = image.Info();
  // An odd last sample is dropped: Width 5001 gives a half of 2500, and half * 2 = 5000 samples
  // are taken apart.
  const uint32_t half = info.Width / 2;
  const uint64_t rows = SampleRows(info);
  if (info.Bps == 8) {
    // Each side gets half the line's bytes, so an odd Sync cannot be shared out.
    if (info.Sync % 2 != 0) return false;
    Log().WriteLine("BriskoSeparate Start");
    const uint32_t sync = info.Sync / 2;
    VSImageInfo side = info;
    side.Image = nullptr;
    side.Width = half;
    side.Sync = sync;
    side.Size = static_cast<uint32_t>(rows * sync);
    if ((image.GetSize() != 0 || side.Size != 0) && (!Holds(image, rows, info.Sync) || info.Width > info.Sync)) {
      return false;
    }
    // Width 5000 with Sync 5000 gives half and sync of 2500 and takes this path. Width 4990 gives
    // a half of 2495, which leaves 5 bytes per line unwritten, so it takes the cleared path below.
    if (half == sync && side.Size != 0) {
      // Both halves fill whole lines: each side gets a block of its own size, uncleared, and the
      // device's block goes back at once. Compacting the front in place would keep the device's
      // block (twice the side's size) with the side, so that every piece needs fresh memory.
      COxaImageRaster front;
      if (!front.SetSizeForFill(side.Size) || !back.SetSizeForFill(side.Size)) return false;
      front.MutableInfo() = side;
      back.MutableInfo() = side;
      front.SetBlankSpace(image.IsBlankSpace());
      back.SetBlankSpace(image.IsBlankSpace());
      const uint8_t* src = image.GetBuffer();
      uint8_t* f = front.GetBuffer();
      uint8_t* b = back.GetBuffer();
      for (uint64_t r = 0; r < rows; ++r) SeparateLine8(f + r * sync, b + r * sync, src + r * info.Sync, half * 2);
      // The front takes the place of the device's image only after every line has been read from
      // it.
      if (!image.Attach(front)) return false;
      return SideWidths(image, back, half);
    }
    // Cleared where the halves leave the ends of the lines.
    if (!back.SetSize(side.Size)) return false;
    back.MutableInfo() = side;
    back.SetBlankSpace(image.IsBlankSpace());
    if (side.Size != 0) {
      uint8_t* bytes = image.GetBuffer();
      uint8_t* backBytes = back.GetBuffer();
      // The front is compacted in place: only the first line's front half lies over its own
      // source line, every later one over lines already taken apart.
      if (m_SeparateLine.size() < info.Sync) m_SeparateLine.resize(info.Sync);
      std::memcpy(m_SeparateLine.data(), bytes, info.Sync);
      SeparateLine8(bytes, backBytes, m_SeparateLine.data(), half * 2);
      // With Sync 5000, front row 1 fills bytes 2500 to 4999 while its source starts at 5000, and
      // the gap widens with each row. The rows must be taken in rising order, or the front would
      // overwrite lines not yet read.
      for (uint64_t r = 1; r < rows; ++r) SeparateLine8(bytes + r * sync, backBytes + r * sync, bytes + r * info.Sync, half * 2);
    }
    // The smaller descriptor is set first, because AllocateImage has to work from the side's size
    // and no longer from the device's.
    image.MutableInfo() = side;
    if (!image.AllocateImage()) return false;
  } else if (info.Bps == 12) {
    Log().WriteLine("Extend12To16BitAndSeparate Start");
    // The line must hold its packed samples and the buffer all its rows; an empty image skips both
    // tests.
    if (image.GetSize() != 0 && (info.Sync < Packed12Bytes(info.Width) || !Holds(image, rows, info.Sync))) {
      return false;
    }
    VSImageInfo side = info;
    side.Image = nullptr;
    side.Width = half;
    side.Bps = 16;
    // In bytes: half the samples at two bytes each, so a half of 2500 gives 5000.
    side.Sync = half * 2;
    side.Size = static_cast<uint32_t>(rows * side.Sync);
    COxaImageRaster front;
    // Uncleared: every line of both sides is written whole (Sync is the half line's samples).
    if (!front.SetSizeForFill(side.Size) || !back.SetSizeForFill(side.Size)) return false;
    front.MutableInfo() = side;
    back.MutableInfo() = side;
    back.SetBlankSpace(image.IsBlankSpace());
    front.SetBlankSpace(image.IsBlankSpace());
    if (side.Size != 0) {
      const uint8_t* src = image.GetBuffer();
      uint8_t* f = front.GetBuffer();
      uint8_t* b = back.GetBuffer();
      for (uint64_t r = 0; r < rows; ++r) {
        Separate12Line(reinterpret_cast<uint16_t*>(f + r * side.Sync), reinterpret_cast<uint16_t*>(b + r * side.Sync),
                       src + r * info.Sync, half * 2);
      }
    }
    if (!image.Attach(front)) return false;
  } else {
    return false;
  }
  return SideWidths(image, back, half);
}

// Last step of each split. Narrows both sides to their own scanner windows and leaves Sync alone,
// so the surplus samples stay at the line ends.
bool COxaBriskoFilter::SideWidths(COxaImageRaster& front, COxaImageRaster& back, uint32_t half) const {
  const uint32_t frontWidth = m_Setting->GetImageWidth(SCANNER, FRONT);
  const uint32_t backWidth = m_Setting->GetImageWidth(SCANNER, BACK);
  // A window wider than the half line the device sent has no samples for its right part.
  if (frontWidth > half || backWidth > half) return false;
  front.MutableInfo().Width = frontWidth;
  back.MutableInfo().Width = backWidth;
  return true;
}

// Turns the measured paper size from units of GetMUD() per inch into scanner pixels, the width by
// the horizontal and the length by the vertical resolution. With 1200 units and 300 dpi, a length
// of 13200 becomes 3300 lines.
void COxaBriskoFilter::SetPaperSizeResult(uint32_t width, uint32_t length, int32_t top, uint32_t side) {
  const COxaSetting& s = *m_Setting;
  const uint32_t mud = s.GetMUD();
  m_PaperSize.width = static_cast<uint32_t>(MulDiv(width, s.GetXResolution(side, SCANNER), mud));
  m_PaperSize.length = static_cast<uint32_t>(MulDiv(length, s.GetYResolution(side, SCANNER), mud));
  // A top above the image's start is taken as 0; SheetMargins adds this value to the top margin.
  m_PaperTop = std::max(0, static_cast<int32_t>(MulDiv(top, s.GetYResolution(side, SCANNER), mud)));
  Log().Write("COxaBriskoFilter::SetPaperSizeResult end paperwidth = %d, paperlength = %d, papertop = %d",
              static_cast<int>(m_PaperSize.width), static_cast<int>(m_PaperSize.length), m_PaperTop);
}

// Converts the margins in the same way as the paper size and keeps them for SheetMargins. The top
// may not be negative.
void COxaBriskoFilter::SetMarginResult(int32_t left, int32_t right, int32_t top, int32_t bottom, uint32_t side) {
  const COxaSetting& s = *m_Setting;
  const uint32_t mud = s.GetMUD();
  const uint32_t xres = s.GetXResolution(side, SCANNER), yres = s.GetYResolution(side, SCANNER);
  m_Margins.left = static_cast<int32_t>(MulDiv(left, xres, mud));
  m_Margins.right = static_cast<int32_t>(MulDiv(right, xres, mud));
  m_Margins.top = std::max(0, static_cast<int32_t>(MulDiv(top, yres, mud)));
  m_Margins.bottom = static_cast<int32_t>(MulDiv(bottom, yres, mud));
  // A bottom margin that comes to less than one line takes the top's value: top 12 and bottom 0
  // give 12 and 12.
  if (m_Margins.bottom < 1) m_Margins.bottom = m_Margins.top;
  Log().Write("COxaBriskoFilter::SetMarginResult end left = %d, right = %d, top = %d, bottom = %d", m_Margins.left,
              m_Margins.right, m_Margins.top, m_Margins.bottom);
}

// Gives the left column and width of the driver's window in pixels of the native resolution. With
// ULX 84, Width 10200, 1200 units and 300 dpi the pair is {21, 2550}. SheetMargins and
// CutOutVertical share it, so detection and crop agree on the columns.
std::pair<int64_t, int64_t> COxaBriskoFilter::DriverColumns(uint32_t side) const {
  const COxaSetting& s = *m_Setting;
  // Native is 300 or 600, whatever resolution is set: 200 counts as 300 and 400 as 600.
  const uint32_t native = s.GetXResolution(side, SCANNER) > 300 ? 600 : 300;
  // The cast lets a left edge stored as an unsigned value come out negative, which the callers
  // test for.
  return {MulDiv(static_cast<int32_t>(WindowValue(s, DRIVER, side, WindowField::ULX)), native, s.GetMUD()),
          MulDiv(WindowValue(s, DRIVER, side, WindowField::Width), native, s.GetMUD())};
}

DetectMargins COxaBriskoFilter::SheetMargins(uint32_t side) const {
  // A copy, so the stored margins do not grow with each query.
  DetectMargins m = m_Margins;
  m.top += m_PaperTop;
  // The driver's page is the device's line cut to the driver's window: a sheet taken as wide as
  // the feeder is as wide as that window, or its corners would lie outside the driver's page.
  const auto [x, w] = DriverColumns(side);
  const int64_t line = m_Setting->GetImageWidth(SCANNER, side);
  // A window that does not fit the device's line leaves the left and right margins as they were
  // set.
  if (x >= 0 && w > 0 && x + w <= line) {
    // The margins are only ever raised. With a line of 2592, x 21 and w 2550, the left is at least
    // 21 and the right at least 2592 - 21 - 2550 = 21.
    m.left = std::max<int32_t>(m.left, static_cast<int32_t>(x));
    m.right = std::max<int32_t>(m.right, static_cast<int32_t>(line - x - w));
  }
  return m;
}

// Fails until a slant detector has been made, which happens when the first piece is measured. The
// back side has its own query on the same detector.
bool COxaBriskoFilter::GetAutoSizeResult(int32_t& x, int32_t& y, int32_t& width, int32_t& length, uint32_t side) {
  if (!m_DetectSlant) return false;
  const uint32_t mud = m_Setting->GetMUD();
  const DetectMargins margins = SheetMargins(side);
  if (side == BACK) return m_DetectSlant->GetAutoSizeBackSideResult(x, y, width, length, mud, m_PaperSize, &margins);
  return m_DetectSlant->GetAutoSizeResult(x, y, width, length, mud, m_PaperSize, &margins);
}

// Gives the sheet's four corners and its slant, with the same margins as GetAutoSizeResult, so
// that the corners and the size describe the same sheet.
bool COxaBriskoFilter::GetDetectSlantResult(RorUzPoint& leftTop, RorUzPoint& rightTop, RorUzPoint& leftBottom,
                                            RorUzPoint& rightBottom, RorUzPoint& slant, uint32_t side) {
  if (!m_DetectSlant) return false;
  const uint32_t mud = m_Setting->GetMUD();
  const DetectMargins margins = SheetMargins(side);
  if (side == BACK) {
    return m_DetectSlant->GetFourPointAndSlantBackSideResult(leftTop, rightTop, leftBottom, rightBottom, slant, mud,
                                                             m_PaperSize, &margins);
  }
  return m_DetectSlant->GetFourPointResult(leftTop, rightTop, leftBottom, rightBottom, slant, mud, m_PaperSize,
                                           &margins);
}

// The two-sided form only measures slant and size, for which it needs both sides at once. The
// other steps run in the one-sided form, whose own detection step stands aside in duplex.
bool COxaBriskoFilter::SpecialFilter(COxaImageRaster& front, COxaImageRaster& back, VSImageStatus status) {
  return GuardedStep([&] {
    Log().WriteLine("COxaBriskoFilter::SpecialFilter(2) start");
    if (!SlantDuplex(front, back, status)) return false;
    Log().WriteLine("COxaBriskoFilter::SpecialFilter(2) end");
    return true;
  });
}

bool COxaBriskoFilter::SpecialFilter(COxaImageRaster& image, VSImageStatus status, VSSide side) {
  return GuardedStep([&] { return SpecialChain(image, status, side); });
}

// Runs the table from top to bottom on one side's piece and stops at the first step that fails.
// The order matters: the sheet is measured on the device's full line, so detection must come
// before CutOutVertical, and SheetMargins counts its columns on that same line.
bool COxaBriskoFilter::SpecialChain(COxaImageRaster& image, VSImageStatus status, VSSide side) {
  static const SpecialStep kChain[] = {
      {.step = &COxaBriskoFilter::CutOffSet,
       .before = "COxaBriskoFilter::CutOffSet (%s) before (w=%d, h=%d, syn=%d, b=%d, s=%d, o=%d size=%d)",
       .dump = "CutOutOffsetImage%03d.bmp"},
      {.step = &COxaBriskoFilter::ImageExtend12To16,
       .before = "COxaBriskoFilter::ImageExtend12To16 (%s) before (w=%d, h=%d, syn=%d, b=%d, s=%d, o=%d size=%d)",
       .dump = "ImageExtend12To16Image%03d.bmp"},
      {.step = &COxaBriskoFilter::DetectSlandAnd4Points,
       .before = "COxaBriskoFilter::DetectSlandAnd4Points (%s) before (w=%d, h=%d, syn=%d, b=%d, s=%d, o=%d size=%d)",
       .dump = "DetectSlandAnd4PointsImage%03d.bmp"},
      {.step = &COxaBriskoFilter::Shading,
       .before = "COxaBriskoFilter::Shading (%s) before (w=%d, h=%d, syn=%d, b=%d, s=%d, o=%d size=%d)",
       .dump = "ShadingImage%03d.bmp"},
      {.step = &COxaBriskoFilter::ColorGapCorrect,
       .before = "COxaBriskoFilter::ColorGapCorrect (%s) before (w=%d, h=%d, syn=%d, b=%d, s=%d, o=%d size=%d)",
       .dump = "ColorGapCorrectImage%03d.bmp"},
      {.step = &COxaBriskoFilter::CutOutVertical,
       .before = "COxaBriskoFilter::CutOutVertical (%s) before (w=%d, h=%d, syn=%d, b=%d, s=%d, o=%d size=%d)",
       .dump = "CutOutVerticalImage%03d.bmp"},
      {.step = &COxaBriskoFilter::SRGBConversion,
       .before = "COxaBriskoFilter::SRGBConversion (%s) before (w=%d, h=%d, syn=%d, b=%d, s=%d, o=%d size=%d)",
       .dump = "SRGBConversionImage%03d.bmp"},
  };
  const char* sideText = SideText(side);
  Log().Write("COxaBriskoFilter::SpecialFilter (%s) start", sideText);
  const VSImageInfo& info = image.Info();
  Log().Write("COxaBriskoFilter::SpecialFilter start (w=%d, h=%d, syn=%d, b=%d, s=%d, o=%d size=%d)",
              static_cast<int>(info.Width), static_cast<int>(info.Height), static_cast<int>(info.Sync),
              static_cast<int>(info.Bps), static_cast<int>(info.Spp), static_cast<int>(info.Order),
              static_cast<int>(image.GetSize()));
  const uint32_t number = DebugValue(DebugSwitch::FilteringImage, status, side);
  uint32_t stepNumber = 1;
  for (const SpecialStep& row : kChain) {
    LogImage(row.before, sideText, image.Info(), image.GetSize());
    if (!(this->*row.step)(image, status, SCANNER, DRIVER, side)) return false;
    // Blank pieces get a dump name of their own after the colour gap step, so they can be told
    // from scanned ones.
    const bool blankGap = stepNumber == kColorGapStep && image.IsBlankSpace();
    Dump(image, blankGap ? "ColorGapCorrectImage[Blank]%03d.bmp" : row.dump, number);
    ++stepNumber;
  }
  LogImage("COxaBriskoFilter::Packing1 (%s) before (w=%d, h=%d, syn=%d, b=%d, s=%d, o=%d size=%d)", sideText,
           image.Info(), image.GetSize());
  Packing1(image, status, SCANNER, DRIVER, side);  // its result does not end the chain
  Dump(image, "Packing1Image%03d.bmp", number);
  // Moves the stored number on, so the next piece's dumps do not take the same names.
  if (number != 0) SetFilterValue("DebugFilteringImage", number + 1);
  const VSImageInfo& done = image.Info();
  Log().Write("COxaBriskoFilter::SpecialFilter end (w=%d, h=%d, syn=%d, b=%d, s=%d, o=%d size=%d)",
              static_cast<int>(done.Width), static_cast<int>(done.Height), static_cast<int>(done.Sync),
              static_cast<int>(done.Bps), static_cast<int>(done.Spp), static_cast<int>(done.Order),
              static_cast<int>(image.GetSize()));
  return true;
}

// Widens pieces that still hold packed 12-bit samples. Those already widened by CollectPiece or
// SeparatePiece have Bps 16 and pass untouched, as do 8-bit ones.
bool COxaBriskoFilter::ImageExtend12To16(COxaImageRaster& image, VSImageStatus, VSDirection, VSDirection, VSSide) {
  Log().WriteLine("COxaBriskoFilter::ImageExtend12To16 Start");
  const VSImageInfo info = image.Info();
  if (image.GetSize() == 0 || info.Bps != 12) return true;
  const bool pixels = info.Spp == 3 && info.Order == PIXEL_ORDER;
  // Pixel-ordered colour is one row of three samples per pixel: 1000 pixels give 3000 samples and
  // a Sync of 6000 bytes. Other layouts have one row per component.
  const uint32_t samples = pixels ? 3 * info.Width : info.Width;
  const uint64_t rows = pixels ? info.Height : uint64_t{info.Height} * info.Spp;
  if (info.Sync < Packed12Bytes(samples) || !Holds(image, rows, info.Sync)) return false;
  VSImageInfo out = info;
  out.Image = nullptr;
  out.Bps = 16;
  out.Sync = 2 * samples;
  out.Size = static_cast<uint32_t>(rows * out.Sync);
  COxaImageRaster wide;
  // Uncleared: every line is unpacked whole, as above.
  if (!wide.SetSizeForFill(out.Size)) {
    Log().WriteLine("CreateImage failed");
    return false;
  }
  wide.MutableInfo() = out;
  const uint8_t* src = image.GetBuffer();
  uint8_t* dst = wide.GetBuffer();
  for (uint64_t r = 0; r < rows; ++r) {
    Unpack12MirrorLine(reinterpret_cast<uint16_t*>(dst + r * out.Sync), src + r * info.Sync, samples);
  }
  wide.SetBlankSpace(image.IsBlankSpace());
  return image.Attach(wide);
}

// Feeds the slant and size detector in a one-sided scan. Nothing is done unless the driver window
// asks for automatic size or deskew.
bool COxaBriskoFilter::DetectSlandAnd4Points(COxaImageRaster& image, VSImageStatus status, VSDirection source,
                                             VSDirection, VSSide side) {
  Log().WriteLine("COxaBriskoFilter::DetectSlandAnd4Points called");
  const COxaSetting& s = *m_Setting;
  if (!s.IsAutoSize(DRIVER) && !s.IsDeskewDetect(DRIVER)) return true;
  // In duplex SlantDuplex does the measuring with its own kind of detector in the same member;
  // going on here would feed that detector a second time.
  if (s.IsDuplex()) return true;
  Log().Write("DetectSlandAnd4Points start (side = %s)", SideText(side));
  if (!m_DetectSlant) {
    auto made = std::make_unique<COxaDetectSlantAndSize>();
    // The detector is stored only once it is initialized, so after a failure the member stays
    // empty and the next call tries again.
    if (!made->Initialize()) return false;
    m_DetectSlant = std::move(made);
  }
  switch (status) {
    case FIRST_IMAGE: {
      const VSImageInfo& info = image.Info();
      VSImageInfo page = EmptyImageInfo();
      // Describes the whole expected page, not this piece: width and length come from the scanner
      // window, format and resolution from the piece.
      page.Width = s.GetImageWidth(source, side);
      page.Height = PixelLength(s, source, side);
      page.Bps = info.Bps;
      page.Spp = info.Spp;
      page.Order = info.Order;
      page.XRes = info.XRes;
      page.YRes = info.YRes;
      const int32_t centre = s.GetScannerOffsetX(FRONT) + static_cast<int32_t>(page.Width / 2);
      // About 7 mm in pixels, rounded down: at 300 dpi, 300 * 70 / 254 gives 82.
      const int32_t seven = static_cast<int32_t>(info.XRes * 70 / 254);
      const int32_t top = static_cast<int32_t>(MulDiv(s.m_ScannerTopOffset, info.YRes, s.GetMUD()));
      // The two points lie either side of the window's middle. With an offset of 10 and a width of
      // 2592 the centre is 1306, so at 300 dpi they are at columns 1224 and 1388.
      if (!m_DetectSlant->Init(page, RorUzPoint{centre - seven, top}, RorUzPoint{centre + seven, top})) return false;
      // Init runs even when the first piece is blank, so that later pieces find a detector set up
      // for this page.
      return image.IsBlankSpace() || m_DetectSlant->FirstPiece(image);
    }
    // Lines made up past a short page are no sight of the sheet: measured, their background would
    // carry the sheet on to the window's end.
    case MIDLE_IMAGE: return image.IsBlankSpace() || m_DetectSlant->MiddlePiece(image);
    case LAST_IMAGE: return image.IsBlankSpace() || m_DetectSlant->LastPiece(image);
    case COMPLETE_IMAGE: return true;
    default: return false;
  }
}

// The two-sided counterpart of DetectSlandAnd4Points. It hands matching front and back pieces to
// one detector, and GetAutoSizeResult and GetDetectSlantResult later read both sides from it.
bool COxaBriskoFilter::SlantDuplex(COxaImageRaster& front, COxaImageRaster& back, VSImageStatus status) {
  const COxaSetting& s = *m_Setting;
  if (!s.IsAutoSize(DRIVER) && !s.IsDeskewDetect(DRIVER)) return true;
  Log().WriteLine("COxaBriskoFilter::DetectSlandAnd4PointsWidthDuplex start");
  // The member may still hold the one-sided detector; the cast then gives null and a duplex one
  // replaces it, along with whatever the old one had measured.
  auto* duplex = dynamic_cast<COxaDetectSlantAndSizeWithDuplex*>(m_DetectSlant.get());
  if (!duplex) {
    auto made = std::make_unique<COxaDetectSlantAndSizeWithDuplex>();
    if (!made->Initialize()) return false;
    // Taken before the move, which empties `made`. The member owns the detector and the plain
    // pointer stays valid.
    duplex = made.get();
    m_DetectSlant = std::move(made);
  }
  bool done = false;
  switch (status) {
    case FIRST_IMAGE: {
      const VSImageInfo& info = front.Info();
      VSImageInfo page = EmptyImageInfo();
      page.Width = s.GetImageWidth(SCANNER, FRONT);
      page.Height = PixelLength(s, SCANNER, FRONT);
      page.Bps = info.Bps;
      page.Spp = info.Spp;
      page.Order = info.Order;
      page.XRes = info.XRes;
      page.YRes = info.YRes;
      const int32_t centre = s.GetScannerOffsetX(FRONT) + static_cast<int32_t>(page.Width / 2);
      const int32_t top = static_cast<int32_t>(MulDiv(s.m_ScannerTopOffset, info.YRes, s.GetMUD()));
      int32_t offset = 0;
      // GetCutOffsetLines may throw an int. The sides are then taken to have no offset, and the
      // scan goes on.
      try {
        offset = s.GetCutOffsetLines();
      } catch (int) {
        offset = 0;
      }
      duplex->SetFrontBackOffset(offset);
      // Only one point is placed at the centre here; the second is given as {-1, -1}. The offset
      // between the sides is set before Init.
      done = duplex->Init(page, RorUzPoint{centre, top}, RorUzPoint{-1, -1}) &&
             (front.IsBlankSpace() || duplex->FirstPiece(front, back));
      break;
    }
    // The front's blank mark speaks for both sides, since SeparatePiece gives both rasters the
    // same one.
    case MIDLE_IMAGE: done = front.IsBlankSpace() || duplex->MiddlePiece(front, back); break;
    case LAST_IMAGE: done = front.IsBlankSpace() || duplex->LastPiece(front, back); break;
    case COMPLETE_IMAGE: done = true; break;
    default: return false;
  }
  if (done) Log().WriteLine("COxaBriskoFilter::DetectSlandAnd4PointsWidthDuplex end");
  return done;
}

// Keeps one corrector per side across the pieces of a page. Planar colour and a cancelled step
// pass through unchanged.
bool COxaBriskoFilter::ColorGapCorrect(COxaImageRaster& image, VSImageStatus status, VSDirection, VSDirection,
                                       VSSide side) {
  const VSImageInfo& info = image.Info();
  if (IsCancelled(CancelSwitch::ColorGap, status, side) || info.Order == LINE_ORDER) return true;
  auto& corrector = m_ColorGap[side];
  // The last piece is judged by whether a corrector exists, not by its own content. Even an empty
  // last piece thus reaches a corrector that has seen the earlier ones, while a page that never
  // had one is left alone.
  const bool works = status != LAST_IMAGE ? info.Bps * info.Spp == 24 && info.Height > 0 && image.GetSize() > 0
                                          : corrector != nullptr;
  if (!works) return true;
  Log().WriteLine("COxaBriskoFilter::ColorGapCorrect Start");
  if (!corrector) {
    auto made = std::make_unique<COxaColorGapCorrect>();
    if (!made->Initialize()) return false;
    Log().WriteLine("OxaColorGap class is Inited.");
    corrector = std::move(made);
  }
  const bool blank = image.IsBlankSpace();
  bool done = false;
  switch (status) {
    // Blank pieces are not skipped as in slant detection; they have their own calls, so the
    // corrector sees the page's pieces without a break.
    case FIRST_IMAGE: done = blank ? corrector->FirstBlank(image) : corrector->First(image); break;
    case MIDLE_IMAGE: done = blank ? corrector->MidBlank(image) : corrector->Mid(image); break;
    case LAST_IMAGE: done = blank ? corrector->LastBlank(image) : corrector->Last(image); break;
    case COMPLETE_IMAGE: done = corrector->Whole(image); break;
    default: return false;
  }
  Log().WriteLine("COxaBriskoFilter::ColorGapCorrect End");
  return done;
}

// Crops the device's line to the driver's window, still at the native resolution.
bool COxaBriskoFilter::CutOutVertical(COxaImageRaster& image, VSImageStatus, VSDirection, VSDirection,
                                      VSSide side) {
  if (image.GetSize() == 0) return true;
  const auto [x, w] = DriverColumns(side);
  // A window outside the image is an error here, whereas SheetMargins ignores it. In an image 2592
  // wide, x 21 and w 2550 end at 2571 and fit; x 50 would end at 2600 and fail.
  if (x < 0 || w <= 0 || x + w > image.Info().Width) return false;
  return image.ClipHorizontal(static_cast<uint32_t>(x), static_cast<uint32_t>(w));
}

// Kind 1 is the one conversion there is; any other kind returns false without touching the image.
bool COxaBriskoFilter::ColorSpaceConversion(uint32_t kind, COxaImageRaster& image, VSImageStatus status,
                                            VSDirection source, VSDirection destination, VSSide side) {
  return kind == 1 && SRGBConversion(image, status, source, destination, side);
}

bool COxaBriskoFilter::SRGBConversion(COxaImageRaster& image, VSImageStatus status, VSDirection,
                                      VSDirection destination, VSSide side) {
  const VSImageInfo& info = image.Info();
  const bool pageStart = status == FIRST_IMAGE || status == COMPLETE_IMAGE;
  if (IsCancelled(CancelSwitch::SRGB, status, side)) return true;
  // The matrix is worked out at the start of a page and kept for its side, so the later pieces are
  // converted with the same values. This comes before the format tests, so it is ready even if the
  // first piece is not converted.
  if (pageStart) m_SRGBMatrix[side & 1] = SRGBMatrixFromKey(m_FilterKey);
  if (info.Bps * info.Spp != 24 || info.Order != PIXEL_ORDER) return true;
  // Conversion is left out only when a drop-out colour is set and back page removal is on; either
  // one alone does not stop it.
  if (m_Setting->GetDropOutColor(destination, side == BACK) != 0 && m_Setting->IsRemoveBackPage(destination)) {
    Log().WriteLine("COxaBriskoFilter::SRGBConversion color != NO_COLOR, canceled");
    return true;
  }
  return SRGBConvertImage(image, m_SRGBMatrix[side & 1]);
}

// Takes the place of the base class's size detection and does nothing, because here the sheet's
// size comes from the slant detector through GetAutoSizeResult.
bool COxaBriskoFilter::DetectSize(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide) {
  return true;
}

uint32_t COxaBriskoFilter::GetDetectSizeParameter(uint32_t) { return 30; }

// Passes both levels to the base class first, then builds the side's thresholds with a builder
// made from level1 alone.
void COxaBriskoFilter::SetDetectColorOrGrayThreshold(uint32_t side, uint32_t level1, uint32_t level2) {
  COxaFilter::SetDetectColorOrGrayThreshold(side, level1, level2);
  CBriskoColorOrGrayThreshold builder(static_cast<int32_t>(level1));
  BuildDetectColorOrGrayThreshold(side, builder);
}
