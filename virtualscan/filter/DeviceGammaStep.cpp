// The device filter's gamma step: tables built from the destination window's brightness and
// contrast and the drop-out page's filter mode once per page and side, then applied to every piece.
#include "virtualscan/filter/DebugText.h"
#include "virtualscan/filter/FilterSteps.h"
#include "virtualscan/filter/OxaBriskoFilter.h"
#include "virtualscan/log/COxaLog.h"

using namespace vsfilter;


// One table can stand for all three because InternalGamma makes the other two copies of it. The
// pointer leads into the filter's own storage, so its contents change when the side's tables are
// next built.
const GammaTable* COxaBriskoFilter::LastGammaTable(uint32_t side) const {
  return side < 2 && m_DeviceGamma[side].ready ? &m_DeviceGamma[side].tables[0] : nullptr;
}

bool COxaBriskoFilter::InternalGamma(COxaImageRaster& image, VSImageStatus status, VSDirection source,
                                     VSDirection destination, VSSide side) {
  DeviceGamma& gamma = m_DeviceGamma[side];
  // Done before the empty-piece check, so an empty first piece still retires the previous page's
  // tables. The first later piece with 8-bit or 24-bit data then builds new ones.
  if (status == FIRST_IMAGE || status == COMPLETE_IMAGE) gamma.ready = false;
  if (image.GetSize() == 0) return true;
  const VSImageInfo& info = image.Info();
  const uint32_t bitsPerPixel = info.Bps * info.Spp;
  // Tables map 8-bit samples; a bi-level piece of the re-sampling pass has none.
  if (bitsPerPixel != 8 && bitsPerPixel != 24) return true;
  if (!gamma.ready) {
    Log().WriteLine("COxaBriskoFilter::InternalGamma Initialize");
    const COxaSetting& s = *m_Setting;
    const uint32_t mode = s.GetColorMode(side, destination);
    // The source is asked only whether it is multi-bit; colour comes from the piece itself and the
    // rest from the destination's settings.
    GammaChoice choice{
        .colour = info.Spp == 3,
        .destinationGrayOrColour = mode == COxaSetting::kGray || mode == COxaSetting::kColor,
        .sourceBinary = !s.IsMultiBit(side, source),
        .destinationHalftone = s.IsHalftone(side, destination),
        .filterMode = s.GetFilterMode(destination, side == BACK),
        .brightness = WindowValue(s, destination, side, WindowField::Brightness),
        .contrast = WindowValue(s, destination, side, WindowField::Contrast),
    };
    if (choice.filterMode != 0) Log().Write("FilterMode is %d", static_cast<int>(choice.filterMode));
    BuildInternalGamma(gamma.tables[0], choice);
    // The three colour components share one curve, yet the RGB calls below take a table for each.
    gamma.tables[1] = gamma.tables[0];
    gamma.tables[2] = gamma.tables[0];
    if (FilterValue("GammaDebug") != 0) {
      WriteDebugValues("GammaData", "trace gamma data\r\n", gamma.tables[0].data(), 256);
    }
    gamma.ready = true;
  }
  Log().WriteLine("COxaBriskoFilter::InternalGamma Start");
  const uint64_t lineBytes = ImageLineBytes(info);
  // Multiplied in 64 bits and checked before a line is touched, so a buffer too small for its
  // stated size fails with its samples unchanged.
  if (uint64_t{info.Height} * lineBytes > image.GetSize()) return false;
  uint8_t* lines = image.GetBuffer();
  for (uint32_t y = 0; y < info.Height; ++y) {
    uint8_t* line = lines + y * lineBytes;
    // In line order each line holds its three components one after another, Sync bytes apart: with
    // Sync 2560 they start at bytes 0, 2560 and 5120. Other colour pieces go through the RGB call
    // a whole line at a time.
    if (info.Spp == 3 && info.Order == LINE_ORDER) {
      for (uint32_t c = 0; c < 3; ++c) ApplyGammaLine(line + c * size_t{info.Sync}, info.Width, gamma.tables[c]);
    } else if (info.Spp == 3) {
      ApplyGammaRGBLine(line, info.Width, gamma.tables[0], gamma.tables[1], gamma.tables[2]);
    } else {
      ApplyGammaLine(line, info.Width, gamma.tables[0]);
    }
  }
  Log().WriteLine("COxaBriskoFilter::InternalGamma End");
  return true;
}
