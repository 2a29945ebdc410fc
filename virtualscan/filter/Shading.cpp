// The device filter's shading: the calibration's black and white lines become per-column black
// levels and gains (SetShadingData), and the Shading step corrects every sample with them, bringing
// the image to 8 bits and pixel order. Blank padding pieces that the scanner object invents at the
// end of a short page have no columns of their own: they take the flat (average) levels, whatever
// their depth.
#include <algorithm>
#include <cstring>

#include "virtualscan/filter/DebugText.h"
#include "virtualscan/filter/OxaBriskoFilter.h"
#include "virtualscan/image/ShadingLine.h"
#include "virtualscan/log/COxaLog.h"

namespace {

uint16_t* Values(COxaImageRaster& raster) { return reinterpret_cast<uint16_t*>(raster.GetBuffer()); }
// The raster's size is in bytes and a shading value takes two, so an odd last byte is not counted.
uint32_t ValueCount(const COxaImageRaster& raster) { return raster.GetSize() / 2; }

// Rows of samples an image line is made of, and the samples of each.
uint32_t PlaneRows(const VSImageInfo& info) { return info.Spp == 3 && info.Order == LINE_ORDER ? 3 : 1; }

// One flat black and gain for every 16-bit sample.
void ShadeLineFlat16(uint8_t* dst, const uint16_t* src, uint16_t black, uint16_t gain, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    // A sample at or below the black level becomes 0 instead of wrapping round to a large value.
    const uint32_t e = src[i] > black ? src[i] - black : 0;
    // The gain is a fraction of 65536: a sample of 41000 with black 1000 and gain 400 gives 40000
    // * 400 >> 16 = 244. Larger results stop at 255.
    dst[i] = static_cast<uint8_t>(std::min<uint64_t>(255, (uint64_t{e} * gain) >> 16));
  }
}

// Flat correction of one line of n pixels from three planes into pixel order (8 or 16-bit source).
template <class T, class Shade>
void FlatPlanesToPixels(uint8_t* dst, const T* red, const T* green, const T* blue, const uint16_t* black,
                        const uint16_t* gain, uint32_t n, Shade shade) {
  // shade is called for one sample at a time, since neighbouring output bytes belong to different
  // colours with their own levels. The source pointers advance in units of T, so the same loop
  // serves 8-bit and 16-bit planes.
  for (uint32_t i = 0; i < n; ++i, dst += 3) {
    shade(dst + 0, red + i, black[SHADING_RED], gain[SHADING_RED], 1);
    shade(dst + 1, green + i, black[SHADING_GREEN], gain[SHADING_GREEN], 1);
    shade(dst + 2, blue + i, black[SHADING_BLUE], gain[SHADING_BLUE], 1);
  }
}

}  // namespace

// Takes the raster over as it is. With white set it lands in the gain slot, which ShadingColor and
// ShadingGray read directly as gains, so it must already hold gains and not white levels. The flat
// levels for blank pieces are not worked out here; that happens in SetShadingData.
bool COxaBriskoFilter::SetShadingRaster(COxaImageRaster& raster, uint32_t side, bool white) {
  if (side > 1) return false;
  COxaImageRaster& target = white ? m_Shading[side].gain : m_Shading[side].black;
  return target.Copy(raster);
}

// Works in place on copies: data.gain starts as the white line and is turned into gains step by
// step. The order matters: the span is formed with the black values as delivered, gains follow
// from the span, the debug logs are written, and only then is 16-bit black scaled down. The flat
// levels come last so that they are averages of the final values.
bool COxaBriskoFilter::SetShadingData(COxaImageRaster& black, COxaImageRaster& white, uint32_t side) {
  if (side > 1) return false;
  ShadingSideData& data = m_Shading[side];
  // rawWhite keeps the white line untouched, because data.gain is overwritten below and the debug
  // log still wants the original.
  if (!data.black.Copy(black) || !data.gain.Copy(white) || !data.rawWhite.Copy(white)) return false;
  const uint32_t blackCount = ValueCount(data.black), gainCount = ValueCount(data.gain);
  uint16_t* blackValues = Values(data.black);
  uint16_t* gains = Values(data.gain);
  // Limited to the values both lines have, so a black line shorter than the white one is not read
  // past its end.
  if (gains && blackValues) ShadingSpanLine(gains, blackValues, std::min(blackCount, gainCount));

  const char* set = IsFlatbed() ? "Flatbed" : "Feeder";
  std::array<uint32_t, 4> target{};
  const char* colourNames[4] = {"Gray", "Red", "Green", "Blue"};
  // target is indexed by SHADING_GRAY and SHADING_RED + c further down, so the order of these
  // names has to agree with those constants.
  for (int c = 0; c < 4; ++c) {
    const std::string name = std::string("ShadingTarget.") + set + "." + colourNames[c];
    target[c] = FilterValue(name.c_str());
  }
  // Every column gets the same black of 0, the same span of 4095 and the same target, so no column
  // is corrected differently from its neighbour. This has to come before the gains are made, as
  // they are computed from the span.
  if (FilterValue("CancelShading") != 0) {
    target.fill(4095);
    if (blackValues) std::fill(blackValues, blackValues + blackCount, uint16_t{0});
    if (gains) std::fill(gains, gains + gainCount, uint16_t{4095});
  }

  const VSImageInfo& info = data.gain.Info();
  // The header's width is not relied on alone: a raster with fewer values than its width is
  // processed only as far as its data go.
  const uint32_t width = std::min(info.Width, gainCount);
  if (gains && info.Spp != 3) {
    ShadingGainLine(gains, width, target[SHADING_GRAY]);
  } else if (gains && info.Order == LINE_ORDER) {
    // Sync is in bytes, the planes are stepped in 16-bit values: with a Sync of 5120 the colours
    // start at values 0, 2560 and 5120.
    const uint32_t plane = info.Sync / 2;
    for (uint32_t c = 0; c < 3; ++c) {
      const uint64_t start = uint64_t{plane} * c;
      if (start >= gainCount) break;
      // The last plane may be cut short. With 7000 values in all and a start at 5120, at most 1880
      // are left to convert.
      ShadingGainLine(gains + start, static_cast<uint32_t>(std::min<uint64_t>(width, gainCount - start)),
                      target[SHADING_RED + c]);
    }
  } else if (gains) {
    // Stops before an incomplete triplet: with 8 values and a width of 3 or more, i = 0 and 3 are
    // processed, and i = 6 fails because 6 + 2 is not below 8.
    for (uint32_t i = 0; i + 2 < gainCount && i / 3 < info.Width; i += 3) {
      for (uint32_t c = 0; c < 3; ++c) gains[i + c] = ShadingGain(gains[i + c], target[SHADING_RED + c]);
    }
  }

  // At this point gains holds the finished gains, so ShadingWhiteData.log shows those, and the
  // white levels as delivered are in ShadingWhiteRawData.log. The black log is written before the
  // shift below and shows the unscaled values.
  if (FilterValue("ShadingDebug") != 0) {
    WriteDebugValues("ShadingBlackData.log", nullptr, blackValues, blackCount);
    WriteDebugValues("ShadingWhiteData.log", nullptr, gains, gainCount);
    WriteDebugValues("ShadingWhiteRawData.log", nullptr, Values(data.rawWhite), ValueCount(data.rawWhite));
  }
  if (data.black.Info().Bps == 16 && blackValues) {
    // Drops the lowest four bits, so a black level of 4000 is stored as 250. A second pass over
    // the same values would shrink them again; SetShadingData avoids that by starting from a fresh
    // copy each time.
    for (uint32_t i = 0; i < blackCount; ++i) blackValues[i] = static_cast<uint16_t>(blackValues[i] >> 4);
  }
  CalcBackGrouundAvarageLevel(data.gain, side, data.flatGain);
  CalcBackGrouundAvarageLevel(data.black, side, data.flatBlack);
  return true;
}

// Reduces a shading line to one average per colour, for pieces that have no columns of their own.
// Only the entries for the raster's own kind are written: a gray line leaves the colour levels as
// they were, and a colour line leaves gray.
void COxaBriskoFilter::CalcBackGrouundAvarageLevel(COxaImageRaster& raster, uint32_t side,
                                                   std::array<uint16_t, 4>& levels) {
  const VSImageInfo& info = raster.Info();
  Log().Write("shadingdata width=%d height=%d sync=%d spp=%d bps=%d rgborder=%d", static_cast<int>(info.Width),
              static_cast<int>(info.Height), static_cast<int>(info.Sync), static_cast<int>(info.Spp),
              static_cast<int>(info.Bps), static_cast<int>(info.Order));
  const uint16_t* values = Values(raster);
  const uint32_t count = ValueCount(raster);
  if (values && info.Spp == 3) {
    const uint32_t plane = info.Sync / 2;
    const char* names[3] = {"Sum Red : %d", "Sum Green : %d", "Sum Blue : %d"};
    for (uint32_t c = 0; c < 3; ++c) {
      const uint64_t start = uint64_t{plane} * c;
      // A plane that begins beyond the data counts as having no values, and one that is cut short
      // is averaged over what is there, so the read stays inside the raster.
      const uint32_t n = start < count ? static_cast<uint32_t>(std::min<uint64_t>(info.Width, count - start)) : 0;
      levels[SHADING_RED + c] = static_cast<uint16_t>(AverageLevel(values + start, n));
      Log().Write(names[c], static_cast<int>(levels[SHADING_RED + c]));
    }
  } else if (values && info.Spp == 1) {
    levels[SHADING_GRAY] = static_cast<uint16_t>(AverageLevel(values, std::min(info.Width, count)));
    Log().Write("Sum Gray : %d", static_cast<int>(levels[SHADING_GRAY]));
  }
  Log().Write("COxaBriskoFilter::CalcBackGrouundAvarageLevel[%s] Red:%d Green:%d Blue:%d Gray:%d", SideText(side),
              levels[SHADING_RED], levels[SHADING_GREEN], levels[SHADING_BLUE], levels[SHADING_GRAY]);
}

bool COxaBriskoFilter::Shading(COxaImageRaster& image, VSImageStatus, VSDirection, VSDirection, VSSide side) {
  Log().WriteLine("COxaBriskoFilter::Shading called");
  if (image.GetSize() == 0) return true;
  // Taken as a copy, because image is changed or given a new raster further down while the old
  // layout is still needed.
  const VSImageInfo info = image.Info();
  ShadingSideData& data = m_Shading[side];
  const uint32_t rows = PlaneRows(info);
  const uint32_t samples = info.Spp == 3 && info.Order == PIXEL_ORDER ? 3 * info.Width : info.Width;
  // Height counts image lines, and a line in planes takes three rows of Sync bytes. Without this
  // test a header that claims more than the buffer holds would send the loops past its end.
  if (uint64_t{info.Height} * rows * info.Sync > image.GetSize()) return false;

  // Without calibration nothing is corrected, but later steps still expect 8 bits, so 16-bit
  // samples are narrowed first and colour planes are then merged.
  if (data.black.GetSize() == 0 || data.gain.GetSize() == 0) {
    Log().WriteLine("COxaBriskoFilter::Shading GetSize == 0");
    if (info.Bps == 16) {
      Log().WriteLine("COxaBriskoFilter::Shading image.GetBps() == 16");
      if (info.Sync < uint64_t{samples} * 2) return false;
      uint8_t* bytes = image.GetBuffer();
      for (uint64_t r = 0; r < uint64_t{info.Height} * rows; ++r) {
        uint8_t* line = bytes + r * info.Sync;
        // Narrowed in place: the 8-bit result fills the first half of the row's sample bytes, and
        // the rows stay where they were.
        NarrowLine16(line, reinterpret_cast<const uint16_t*>(line), samples);
      }
      // Only the depth changes. Sync keeps its old value because the rows were not moved together,
      // and PlanesToPixels steps by that Sync.
      image.MutableInfo().Bps = 8;
    } else if (info.Bps == 8) {
      Log().WriteLine("COxaBriskoFilter::Shading image.GetBps() == 8");
    } else {
      return true;
    }
    // Uncorrected levels still leave this step in pixel order: the colour steps after it, and the
    // conversion to gray, take no colour planes.
    return PlanesToPixels(image);
  }

  if (info.Bps == 8) {
    Log().WriteLine("COxaBriskoFilter::Shading image.GetBps() == 8");
    if (info.Spp == 3) {
      Log().WriteLine("COxaBriskoFilter::Shading image.GetSpp() == 3");
      if (info.Order == LINE_ORDER) {
        Log().WriteLine("image.GetRGBOrder() == LINE_ORDER");
        Log().WriteLine("COxaBriskoFilter::Shading COxaImageRaster temp before");
        VSImageInfo out = info;
        out.Image = nullptr;
        out.Order = PIXEL_ORDER;
        // Three rows of Sync bytes become one row of three bytes per pixel without padding, so a
        // width of 1000 gives 3000 whatever the source's padding was.
        out.Sync = 3 * info.Width;
        COxaImageRaster temp;
        Log().Write("COxaBriskoFilter::Shading temp.CreateImageEx(iInfo) size = %d",
                    static_cast<int>(out.Sync * out.Height));
        // Uncleared: shading writes every byte of every line (Sync is the line's pixels).
        if (!temp.CreateImageEx(out, false)) return false;
        Log().WriteLine("COxaBriskoFilter::Shading temp.CreateImageEx(iInfo) after");
        if (image.IsBlankSpace()) {
          if (!ShadeBlankPiece(temp, image, side)) return false;
        } else {
          if (!ShadingColor(temp, image, side)) return false;
          Log().WriteLine("COxaBriskoFilter::Shading ShadingColor after");
        }
        // The blank mark goes onto the new raster before it replaces the old one, so that the
        // piece can still be told from scanned lines.
        temp.SetBlankSpace(image.IsBlankSpace());
        if (!image.Attach(temp)) return false;
        Log().WriteLine("COxaBriskoFilter::Shading image.Attach(temp) after");
        return true;
      }
      if (image.IsBlankSpace()) return true;
      if (!ShadingColor(image, image, side)) return false;
      Log().WriteLine("COxaBriskoFilter::Shading ShadingColor after");
      return true;
    }
    // Gray at 8 bits keeps its layout, so source and destination are the same raster and no copy
    // is needed.
    return image.IsBlankSpace() ? ShadeBlankPiece(image, image, side) : ShadingGray(image, image, side);
  }

  if (info.Bps == 16) {
    // The result has half the bytes per sample, and planes also change their layout, so it goes to
    // a new raster; image keeps its old content if the correction fails.
    VSImageInfo out = info;
    out.Image = nullptr;
    out.Bps = 8;
    out.Order = PIXEL_ORDER;
    // One byte per sample: the width for gray and three times the width for colour, which is the
    // pixel order set above.
    out.Sync = info.Spp * info.Width;
    COxaImageRaster temp;
    if (!temp.CreateImageEx(out, false)) return false;  // every line written whole, as above
    const bool done = image.IsBlankSpace() ? ShadeBlankPiece(temp, image, side)
                      : info.Spp == 3     ? ShadingColor(temp, image, side)
                                          : ShadingGray(temp, image, side);
    if (!done) return false;
    temp.SetBlankSpace(image.IsBlankSpace());
    return image.Attach(temp);
  }
  return true;
}

bool COxaBriskoFilter::PlanesToPixels(COxaImageRaster& image) {
  const VSImageInfo info = image.Info();
  // Gray, pixel order and depths other than 8 bits count as done, so the caller need not check the
  // layout first.
  if (info.Spp != 3 || info.Order != LINE_ORDER || info.Bps != 8) return true;
  if (info.Sync < info.Width || uint64_t{info.Height} * 3 * info.Sync > image.GetSize()) return false;
  VSImageInfo out = info;
  out.Image = nullptr;
  out.Order = PIXEL_ORDER;
  out.Sync = 3 * info.Width;
  COxaImageRaster temp;
  if (!temp.CreateImageEx(out, false)) return false;  // every pixel of every line is written below
  const uint8_t* in = image.GetBuffer();
  uint8_t* to = temp.GetBuffer();
  for (uint32_t y = 0; y < info.Height; ++y) {
    const uint8_t* red = in + uint64_t{y} * 3 * info.Sync;
    const uint8_t* green = red + info.Sync;
    const uint8_t* blue = green + info.Sync;
    uint8_t* pixel = to + uint64_t{y} * out.Sync;
    for (uint32_t i = 0; i < info.Width; ++i, pixel += 3) {
      pixel[0] = red[i];
      pixel[1] = green[i];
      pixel[2] = blue[i];
    }
  }
  temp.SetBlankSpace(image.IsBlankSpace());
  return image.Attach(temp);
}

// Corrects a padding piece with one black and one gain per colour instead of per-column values, so
// its width need not match the shading data. The output is always 8 bits, in pixel order for
// colour. The source may also be the destination, as Shading does for 8-bit gray.
bool COxaBriskoFilter::ShadeBlankPiece(COxaImageRaster& destination, COxaImageRaster& source, uint32_t side) {
  const VSImageInfo src = source.Info();
  const VSImageInfo dst = destination.Info();
  const ShadingSideData& data = m_Shading[side];
  const uint16_t* black = data.flatBlack.data();
  const uint16_t* gain = data.flatGain.data();
  const bool wide = src.Bps == 16;
  const uint32_t sampleBytes = wide ? 2 : 1;
  uint8_t* in = source.GetBuffer();
  uint8_t* out = destination.GetBuffer();
  if (!in || !out) return false;
  // The stride covers a whole image line, which for planes includes all three rows; the planes
  // within it are found by stepping Sync.
  const uint64_t inStride = ImageLineBytes(src);
  for (uint32_t y = 0; y < src.Height; ++y) {
    const uint8_t* line = in + y * inStride;
    uint8_t* to = out + uint64_t{y} * dst.Sync;
    if (src.Spp == 3 && src.Order == LINE_ORDER) {
      if (wide) {
        const auto* p = reinterpret_cast<const uint16_t*>(line);
        // Sync is halved because p steps in 16-bit values.
        const size_t plane = src.Sync / 2;
        FlatPlanesToPixels(to, p, p + plane, p + 2 * plane, black, gain, src.Width, ShadeLineFlat16);
      } else {
        FlatPlanesToPixels(to, line, line + src.Sync, line + 2 * size_t{src.Sync}, black, gain, src.Width,
                           ShadeLineFlat8);
      }
    } else if (src.Spp == 3) {
      for (uint32_t i = 0; i < src.Width; ++i) {
        for (uint32_t c = 0; c < 3; ++c) {
          // The offset is in bytes: green of pixel 5 is sample 3 * 5 + 1 = 16, at byte 32 for 16
          // bits and byte 16 for 8 bits.
          const uint8_t* sample = line + (3 * size_t{i} + c) * sampleBytes;
          if (wide) {
            ShadeLineFlat16(to + 3 * i + c, reinterpret_cast<const uint16_t*>(sample), black[SHADING_RED + c],
                            gain[SHADING_RED + c], 1);
          } else {
            ShadeLineFlat8(to + 3 * i + c, sample, black[SHADING_RED + c], gain[SHADING_RED + c], 1);
          }
        }
      }
    } else if (wide) {
      ShadeLineFlat16(to, reinterpret_cast<const uint16_t*>(line), black[SHADING_GRAY], gain[SHADING_GRAY],
                      src.Width);
    } else {
      ShadeLineFlat8(to, line, black[SHADING_GRAY], gain[SHADING_GRAY], src.Width);
    }
  }
  return true;
}

// Corrects colour with a black and a gain for each column. Planes are merged into pixel order on
// the way, so they need a separate destination, while 8-bit pixel order may be corrected in place.
// Shading data that do not cover the image's width make it fail before anything is written.
bool COxaBriskoFilter::ShadingColor(COxaImageRaster& destination, COxaImageRaster& source, uint32_t side) {
  const VSImageInfo src = source.Info();
  const VSImageInfo dst = destination.Info();
  ShadingSideData& data = m_Shading[side];
  const uint16_t* black = Values(data.black);
  const uint16_t* gain = Values(data.gain);
  const uint32_t blackCount = ValueCount(data.black), gainCount = ValueCount(data.gain);
  uint8_t* in = source.GetBuffer();
  uint8_t* out = destination.GetBuffer();
  if (!black || !gain || !in || !out) return false;
  const bool wide = src.Bps == 16;
  if (src.Order == LINE_ORDER) {
    // The distance between the gain planes comes from the shading raster's own Sync, which may
    // differ from the image's. With planes 2560 values apart and an image 2500 wide, 5120 + 2500 =
    // 7620 gains must be present.
    const uint64_t gainPlane = data.gain.Info().Sync / 2;
    // Shading data narrower than the image leave columns without a level: refuse them.
    if (src.Width > blackCount || 2 * gainPlane + src.Width > gainCount) return false;
    // The three colours share one row of black levels, while each has its own row of gains.
    const ShadingPlanes planes{.black = black,
                               .gainRed = gain,
                               .gainGreen = gain + gainPlane,
                               .gainBlue = gain + 2 * gainPlane};
    for (uint32_t y = 0; y < src.Height; ++y) {
      const uint8_t* line = in + uint64_t{y} * 3 * src.Sync;
      uint8_t* to = out + uint64_t{y} * dst.Sync;
      if (wide) {
        const auto* p = reinterpret_cast<const uint16_t*>(line);
        const size_t plane = src.Sync / 2;
        ShadePlanesToPixels16(to, p, p + plane, p + 2 * plane, planes, src.Width);
      } else {
        ShadePlanesToPixels8(to, line, line + src.Sync, line + 2 * size_t{src.Sync}, planes, src.Width);
      }
    }
    return true;
  }
  if (src.Order != PIXEL_ORDER) return false;
  // In pixel order the levels are matched sample by sample, so black and gain must be interleaved
  // like the image and hold three values per pixel for colour.
  const uint32_t n = src.Spp * src.Width;
  if (n > blackCount || n > gainCount) return false;
  for (uint32_t y = 0; y < src.Height; ++y) {
    const uint8_t* line = in + uint64_t{y} * src.Sync;
    uint8_t* to = out + uint64_t{y} * dst.Sync;
    if (wide) {
      ShadeLine16(to, reinterpret_cast<const uint16_t*>(line), black, gain, n);
    } else {
      ShadeLine8(to, line, black, gain, n);
    }
  }
  return true;
}

// One black and one gain per column, applied alike to every line. The destination is either the
// source itself, for 8 bits, or the new 8-bit raster that Shading makes for 16-bit input.
bool COxaBriskoFilter::ShadingGray(COxaImageRaster& destination, COxaImageRaster& source, uint32_t side) {
  const VSImageInfo src = source.Info();
  const VSImageInfo dst = destination.Info();
  ShadingSideData& data = m_Shading[side];
  const uint16_t* black = Values(data.black);
  const uint16_t* gain = Values(data.gain);
  uint8_t* in = source.GetBuffer();
  uint8_t* out = destination.GetBuffer();
  if (!black || !gain || !in || !out) return false;
  const uint32_t n = std::min({src.Width, ValueCount(data.black), ValueCount(data.gain)});
  for (uint32_t y = 0; y < src.Height; ++y) {
    const uint8_t* line = in + uint64_t{y} * src.Sync;
    // Each raster steps by its own Sync: a 16-bit source row of 1000 pixels takes at least 2000
    // bytes, its 8-bit result 1000.
    uint8_t* to = out + uint64_t{y} * dst.Sync;
    if (src.Bps == 16) {
      ShadeLine16(to, reinterpret_cast<const uint16_t*>(line), black, gain, n);
    } else {
      ShadeLine8(to, line, black, gain, n);
    }
  }
  return true;
}
