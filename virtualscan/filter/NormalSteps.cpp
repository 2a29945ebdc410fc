// The normal chain's steps whose arithmetic is fixed (colour drop-out and emphasis, colour to gray,
// custom gamma, inversion, packing) and the two detectors (colour or gray, size).
#include <cstring>

#include "virtualscan/filter/FilterSteps.h"
#include "virtualscan/filter/OxaFilter.h"
#include "virtualscan/image/DeviceGamma.h"
#include "virtualscan/image/GrayLine.h"
#include "virtualscan/image/Packing.h"
#include "virtualscan/imagelib/DetectColorOrGray.h"
#include "virtualscan/imagelib/DetectSize.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/raster/ColorLine.h"

using namespace vsfilter;

namespace {

// Bits per sample times samples per pixel must give 24 and the samples must lie pixel by pixel.
// LINE_ORDER colour fails the test, because the drop-out and emphasis line routines step through
// three-byte pixels.
bool IsPixelOrderColour(const VSImageInfo& info) {
  return info.Bps * info.Spp == 24 && info.Order == PIXEL_ORDER;
}

// The image's lines in its one memory block, or null when the descriptor claims more than it holds.
uint8_t* ImageLines(COxaImageRaster& image, uint64_t lineBytes) {
  const VSImageInfo& info = image.Info();
  // The product is formed in 64 bits, so a large height cannot wrap round and pass the test. 100
  // lines of 300 bytes need 30000 bytes in the raster.
  if (uint64_t{info.Height} * lineBytes > image.GetSize()) return nullptr;
  return image.GetBuffer();
}

// Relies on the named colours having consecutive codes from red to blue. Both callers deal with
// the custom code before they ask.
bool IsKnownColour(uint32_t code) { return code >= DROPOUT_COLOR_RED && code <= DROPOUT_COLOR_BLUE; }

}  // namespace

// Each side has its own detector, made on the first call that needs it and then fed piece by
// piece. Switched-off detection and passes to or from RESAMPLING count as success, so the chain
// goes on.
bool COxaFilter::DetectColorOrGray(COxaImageRaster& image, VSImageStatus status, VSDirection source,
                                   VSDirection destination, VSSide side) {
  if (!m_Setting->IsDetectColorOrGray() || source == RESAMPLING || destination == RESAMPLING) return true;
  Log().WriteLine("COxaFilter::DetectColorOrGray Start");
  auto& detector = m_DetectColorOrGray[side];
  if (!detector) {
    const COxaSetting& s = *m_Setting;
    const uint32_t width = s.GetImageWidth(source, side);
    const uint32_t sourceYRes = s.GetYResolution(side, source);
    // The window's length in pixels is the default; automatic size and the platen replace it
    // below.
    uint32_t length = PixelLength(s, source, side);
    if (s.IsAutoSize(source)) {
      if (status == COMPLETE_IMAGE) {
        if (image.Info().YRes == 0) return false;
        length = image.Info().Height;
      } else {
        // While pieces are still arriving the final height is unknown, so the longest page plus
        // the top offset twice is taken. With a maximum of 16800, an offset of 100, 1200 units per
        // inch and 300 dpi this is 17000 * 300 / 1200 = 4250 lines.
        length = static_cast<uint32_t>(
            MulDiv(int64_t{s.GetMaxLength()} + 2 * int64_t{s.m_ScannerTopOffset}, sourceYRes, s.GetMUD()));
      }
    } else if (s.IsPlaten()) {
      length = static_cast<uint32_t>(MulDiv(s.GetYResolution(side, destination), s.GetMaxLength(), s.GetMUD()));
    }
    detector = std::make_unique<COxaDetectColorOrGray>();
    const auto [level1, level2] = s.GetDetectColorOrGrayLevels();
    // The levels are set once the detector is in its side's slot and before Init runs.
    // COxaBriskoFilter has its own version of this call.
    SetDetectColorOrGrayThreshold(side, level1, level2);
    const uint32_t xres = s.GetXResolution(side, source);
    const bool ready = detector->Init(width, length, xres, sourceYRes);
    Log().Write("DetectColorOrGray[%s]->Init(srcWidth=%d, srcLength=%d, XRes=%d, YRes=%d)", SideText(side),
                static_cast<int>(width), static_cast<int>(length), static_cast<int>(xres),
                static_cast<int>(sourceYRes));
    if (!ready) {
      // A detector whose Init failed is dropped; left in the slot, it would be fed by the next
      // call as if it were ready.
      detector.reset();
      return false;
    }
  }
  switch (status) {
    case FIRST_IMAGE:
    case MIDLE_IMAGE: {
      const bool first = status == FIRST_IMAGE;
      Log().WriteLine(first ? "FIRST_IMAGE Start" : "MIDLE_IMAGE Start");
      if (!detector->Piece(image)) return false;
      Log().WriteLine(first ? "FIRST_IMAGE end" : "MIDLE_IMAGE end");
      break;
    }
    case LAST_IMAGE:
      Log().WriteLine("LAST_IMAGE Start");
      if (!detector->Last(image)) return false;
      Log().WriteLine("LAST_IMAGE end");
      break;
    case COMPLETE_IMAGE:
      if (!detector->Complete(image)) return false;
      break;
    default: return false;
  }
  Log().WriteLine("COxaFilter::DetectColorOrGray End");
  return true;
}

// Works in place on pixel-ordered 24-bit colour. An empty image, another format or a setting that
// asks for neither drop-out nor emphasis leaves the image alone and still succeeds.
bool COxaFilter::DropOutColor(COxaImageRaster& image, VSImageStatus, VSDirection, VSDirection destination,
                              VSSide side) {
  Log().WriteLine("COxaFilter::DropOutColor Start");
  const VSImageInfo& info = image.Info();
  const COxaSetting& s = *m_Setting;
  const bool asked = s.FilterControl(destination).IsDropOutOrEmphasis();
  if (image.GetSize() == 0 || !IsPixelOrderColour(info) || !asked) return true;
  const uint32_t colour = s.GetDropOutColor(destination, side == BACK);
  // The custom colour has to leave here, since the range test below would take it for an unknown
  // code and skip it.
  if (colour == DROPOUT_COLOR_CUSTOM) return CustomColorDropOut(image, side);
  // Codes the drop-out page does not define leave the image as it is.
  if (!IsKnownColour(colour)) return true;
  uint8_t* lines = ImageLines(image, info.Sync);
  // A line may be longer than its pixels but not shorter: 100 pixels need a Sync of at least 300.
  // The loop steps by Sync, so padding at the line ends is left out.
  if (!lines || info.Sync < uint64_t{info.Width} * 3) return false;
  for (uint32_t y = 0; y < info.Height; ++y) DropOutLine(lines + size_t{y} * info.Sync, colour, info.Width);
  Log().WriteLine("COxaFilter::DropOutColor End");
  return true;
}

// Passes the same tests as DropOutColor, including the one flag that covers both. With that flag
// set, the emphasis colour code decides whether anything happens here.
bool COxaFilter::EmphasisColor(COxaImageRaster& image, VSImageStatus, VSDirection, VSDirection destination,
                               VSSide side) {
  Log().WriteLine("COxaFilter::EmphasisColor Start");
  const VSImageInfo& info = image.Info();
  const COxaSetting& s = *m_Setting;
  const bool asked = s.FilterControl(destination).IsDropOutOrEmphasis();
  if (image.GetSize() == 0 || !IsPixelOrderColour(info) || !asked) return true;
  const uint32_t colour = s.GetEmphasisColor(destination, side == BACK);
  if (colour == DROPOUT_COLOR_CUSTOM) return CustomColorEmphasis(image, side);
  if (!IsKnownColour(colour)) return true;
  uint8_t* lines = ImageLines(image, info.Sync);
  if (!lines || info.Sync < uint64_t{info.Width} * 3) return false;
  for (uint32_t y = 0; y < info.Height; ++y) EmphasisLine(lines + size_t{y} * info.Sync, colour, info.Width);
  Log().WriteLine("COxaFilter::EmphasisColor End");
  return true;
}

// Turns 24-bit colour into 8-bit gray inside the same buffer, then rewrites the descriptor to
// match. Planar colour is refused rather than passed on.
bool COxaFilter::ColorToGray(COxaImageRaster& image, VSImageStatus, VSDirection, VSDirection destination,
                             VSSide side) {
  Log().WriteLine("COxaFilter::ColorToGray");
  // A copy, so Width and Sync keep the colour image's values while the descriptor is changed
  // below.
  const VSImageInfo info = image.Info();
  const uint32_t target = m_Setting->GetTotalBitsPerPixel(side, destination);
  // A 1-bit target needs gray as well as an 8-bit one; for other targets the colour stays.
  if (image.GetSize() == 0 || info.Bps * info.Spp != 24 || (target != 1 && target != 8)) return true;
  if (info.Order == LINE_ORDER) return false;
  uint8_t* lines = ImageLines(image, info.Sync);
  if (!lines || info.Sync < uint64_t{info.Width} * 3) return false;
  // Gray line y lands at or before colour line y, so the new image grows in the old buffer.
  for (uint32_t y = 0; y < info.Height; ++y) {
    ColorToGrayLine(lines + size_t{y} * info.Width, lines + size_t{y} * info.Sync, info.Width);
  }
  VSImageInfo& gray = image.MutableInfo();
  gray.Bps = 8;
  gray.Spp = 1;
  gray.Order = PIXEL_ORDER;
  gray.Sync = info.Width;
  // Must follow the descriptor changes, as the image is to be allocated for the gray layout.
  return image.AllocateImage();
}

bool COxaFilter::DetectSize(COxaImageRaster& image, VSImageStatus status, VSDirection, VSDirection, VSSide side) {
  if (!m_Setting->IsAutoSize(DRIVER)) return true;
  Log().WriteLine("COxaFilter::DetectSize");
  Log().Write("autosize start (side = %s)", SideText(side));
  auto& detector = m_DetectSize[side];
  if (!detector) {
    detector = std::make_unique<COxaDetectSize>();
    if (!detector->Initialize()) {
      detector.reset();
      return false;
    }
  }
  switch (status) {
    case FIRST_IMAGE:
      // The detector outlives a page, so each first piece initializes it again; otherwise a new
      // page would go on from the last one.
      if (!detector->Initialize()) return false;
      [[fallthrough]];
    case MIDLE_IMAGE:
    case LAST_IMAGE:
      // An empty piece is passed over without an error; only a failed measurement ends the chain.
      if (image.GetSize() != 0 && !detector->DetectSize(image, GetDetectSizeParameter(side))) return false;
      return true;
    case COMPLETE_IMAGE: return true;
    default: return false;
  }
}

// Chooses between the tables sent by the driver, when the window's GRC field is 1, and
// InternalGamma, which here leaves the image unchanged.
bool COxaFilter::GRC(COxaImageRaster& image, VSImageStatus status, VSDirection source, VSDirection destination,
                     VSSide side) {
  Log().WriteLine("COxaFilter::GRC");
  if (IsCancelled(CancelSwitch::Gamma, status, side)) return true;
  if (WindowValue(*m_Setting, destination, side, WindowField::GRC) == 1) return CustomGamma(image, side);
  return InternalGamma(image, status, source, destination, side);
}

bool COxaFilter::InternalGamma(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide) { return true; }

// Needs one table for gray, code 0x02, or three for colour: 0x10 for red, 0x08 for green and 0x04
// for blue. A missing table or another depth is a failure, not a pass-through.
bool COxaFilter::CustomGamma(COxaImageRaster& image, VSSide side) {
  Log().WriteLine("COxaFilter::CustomGamma Start");
  const VSImageInfo& info = image.Info();
  if (image.GetSize() == 0) return true;
  // A table the driver did not send (or sent short) counts as missing.
  auto table = [&](uint32_t code) -> const uint8_t* {
    COxaSendData* data = m_Setting->FindGammaTable(code, side);
    return data && data->GetSize() >= COxaSendData::kTableSize ? data->Bytes().data() : nullptr;
  };
  GammaTable gray, red, green, blue;
  auto load = [&](GammaTable& into, uint32_t code) {
    const uint8_t* bytes = table(code);
    if (!bytes) return false;
    std::memcpy(into.data(), bytes, into.size());
    return true;
  };
  const uint32_t bitsPerPixel = info.Bps * info.Spp;
  if (bitsPerPixel == 8) {
    if (!load(gray, 0x02)) return false;
    uint8_t* lines = ImageLines(image, info.Sync);
    if (!lines) return false;
    for (uint32_t y = 0; y < info.Height; ++y) ApplyGammaLine(lines + size_t{y} * info.Sync, info.Width, gray);
    Log().WriteLine("COxaFilter::CustomGamma Gray End");
    return true;
  }
  // All three tables are loaded before the first sample is changed, so a missing one cannot leave
  // the image half corrected.
  if (bitsPerPixel != 24 || !load(red, 0x10) || !load(green, 0x08) || !load(blue, 0x04)) return false;
  const uint64_t lineBytes = ImageLineBytes(info);
  uint8_t* lines = ImageLines(image, lineBytes);
  if (!lines) return false;
  for (uint32_t y = 0; y < info.Height; ++y) {
    uint8_t* line = lines + y * lineBytes;
    // In LINE_ORDER one image line is three rows, Sync bytes apart: with Sync 2600, red starts at
    // 0, green at 2600 and blue at 5200.
    if (info.Order == LINE_ORDER) {
      ApplyGammaLine(line, info.Width, red);
      ApplyGammaLine(line + info.Sync, info.Width, green);
      ApplyGammaLine(line + 2 * size_t{info.Sync}, info.Width, blue);
    } else {
      ApplyGammaRGBLine(line, info.Width, red, green, blue);
    }
  }
  Log().WriteLine("COxaFilter::CustomGamma Color End");
  return true;
}

bool COxaFilter::InvertBinary(COxaImageRaster& image, VSImageStatus, VSDirection, VSDirection, VSSide) {
  const VSImageInfo& info = image.Info();
  if (image.GetSize() == 0 || info.Bps * info.Spp != 1) return true;
  return image.Invert();
}

bool COxaFilter::Packing1(COxaImageRaster& image, VSImageStatus, VSDirection, VSDirection, VSSide) {
  // The leading colons pick the free function; without them the name would find this member, which
  // takes other arguments.
  return ::Packing1(image);
}
