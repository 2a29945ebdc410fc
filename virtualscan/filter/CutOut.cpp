// The re-sampling pass's cut-out: CalcCutOut works out, for a stored page, which area the
// RESAMPLING window keeps and prepares the converter (and moire reducer) that bring it to the new
// resolution; the CutOut step then takes that area out of the page piece by piece, skipping and
// counting lines across pieces.
#include <algorithm>

#include "virtualscan/filter/FilterSteps.h"
#include "virtualscan/filter/OxaFilter.h"
#include "virtualscan/image/ResCon.h"
#include "virtualscan/imagelib/ReduceMoire.h"
#include "virtualscan/log/COxaLog.h"

using namespace vsfilter;

namespace {

void LogCut(const char* prefix, const COxaCutOut& c, const VSImageInfo* piece) {
  Log().Write("%s:width=%d, length=%d, offset x=%d, offset y=%d, newWidth=%d, newLength=%d", prefix,
              static_cast<int>(piece ? piece->Width : static_cast<uint32_t>(c.width)),
              static_cast<int>(piece ? piece->Height : static_cast<uint32_t>(c.length)), c.offsetX, c.offsetY,
              c.newWidth, c.newLength);
}

}  // namespace

void COxaFilter::CalcCutOut(COxaImageRaster& image, bool lengthFromImage) {
  CalcCutOutForSide(image, lengthFromImage, m_Setting->m_CurrentSide == BACK ? BACK : FRONT);
}

// Works in two resolutions. The fields of cut are all in driver pixels: newWidth and newLength are
// the size kept from the page, not the size after conversion. That final size is dstWidth and
// dstLength, in RESAMPLING pixels, and the converter's ratios are set from the pair.
void COxaFilter::CalcCutOutForSide(COxaImageRaster& image, bool lengthFromImage, uint32_t side) {
  const COxaSetting& s = *m_Setting;
  const uint32_t mud = s.GetMUD();
  const uint32_t driverXRes = s.GetXResolution(side, DRIVER), driverYRes = s.GetYResolution(side, DRIVER);
  const VSImageInfo& info = image.GetImageInfo();

  COxaCutOut cut;
  cut.width = static_cast<int32_t>(PixelWidth(s, DRIVER, side));
  cut.length = static_cast<int32_t>(PixelLength(s, DRIVER, side));
  // An auto-size scan gives a page whose real width can differ from the driver window. The length
  // is taken from the image only when the caller says so; otherwise the window's length stands.
  if (s.IsAutoSize(SCANNER)) {
    cut.width = static_cast<int32_t>(info.Width);
    if (lengthFromImage) cut.length = static_cast<int32_t>(info.Height);
  }
  // A negative offset becomes 0, so the area never starts before the page's first column or line.
  cut.offsetX = static_cast<int32_t>(std::max<int64_t>(0, s.GetResamplingOffsetX(side, driverXRes)));
  cut.offsetY = static_cast<int32_t>(std::max<int64_t>(0, s.GetResamplingOffsetY(side, driverYRes)));
  // Window sizes are in 1/MUD inch: a Width of 10200 with MUD 1200 at 300 dpi gives 10200 x 300 /
  // 1200 = 2550 pixels.
  cut.newWidth = static_cast<int32_t>(MulDiv(WindowValue(s, RESAMPLING, side, WindowField::Width), driverXRes, mud));
  cut.newLength =
      static_cast<int32_t>(MulDiv(WindowValue(s, RESAMPLING, side, WindowField::Length), driverYRes, mud));
  const bool resamplingAutoSize = s.IsAutoSize(RESAMPLING);
  if (resamplingAutoSize) {
    cut.newWidth = cut.width;
    if (lengthFromImage) cut.newLength = cut.length;
  }
  // ApplyCutOut counts offsetY and newLength down as pieces pass, so the values must be written
  // afresh before the next page of this side.
  if (!m_CutOut[side]) m_CutOut[side] = std::make_unique<COxaCutOut>();
  *m_CutOut[side] = cut;
  LogCut("cutout", cut, nullptr);

  // Dropped before the checks below, so that an early return leaves the side with no converter
  // instead of one set up for an earlier page.
  m_ResCon[side].reset();
  m_ReduceMoire[side].reset();
  // Only 8-bit gray, 8-bit three-sample colour and 1-bit pages go on to a converter; the cut-out
  // itself is already stored by now.
  if (!(info.Bps == 8 && (info.Spp == 3 || info.Spp == 1)) && !(info.Bps == 1 && info.Spp == 1)) return;
  auto converter = std::make_unique<COxaResCon>();
  if (!converter->SetFormat(info.Bps, info.Spp)) return;
  const uint32_t resamplingYRes = s.GetYResolution(side, RESAMPLING);
  const uint32_t dstWidth = PixelWidth(s, RESAMPLING, side);
  uint32_t dstLength = PixelLength(s, RESAMPLING, side);
  if (resamplingAutoSize && lengthFromImage) {
    // The window's length does not fit a page of its own length, so the kept lines are scaled:
    // 3300 lines at 300 dpi become 200 x 3300 / 300 = 2200 at 200 dpi.
    dstLength = static_cast<uint32_t>(MulDiv(resamplingYRes, cut.newLength, driverYRes));
  }
  if (!converter->SetXRatio(dstWidth, static_cast<uint32_t>(cut.newWidth))) return;
  if (!converter->SetYRatio(dstLength, static_cast<uint32_t>(cut.newLength))) return;
  converter->m_SrcLine = 0;
  converter->m_BandLines = 0;
  m_ResCon[side] = std::move(converter);

  // The converter is stored by now, so a reducer that fails to initialise is left out without
  // undoing it.
  if (ReduceMoireMode(s, RESAMPLING) == 0) return;
  auto reducer = std::make_unique<COxaReduceMoire>();
  if (reducer->Init(dstWidth, dstLength, s.GetXResolution(side, RESAMPLING), resamplingYRes,
                    static_cast<uint32_t>(cut.newWidth), static_cast<uint32_t>(cut.newLength), driverXRes,
                    driverYRes)) {
    m_ReduceMoire[side] = std::move(reducer);
  }
}

bool COxaFilter::CutOut(COxaImageRaster& image, VSImageStatus status, VSDirection source, VSDirection destination,
                        VSSide side) {
  Log().WriteLine("COxaFilter::CutOut");
  if (image.GetSize() == 0 || !IsResamplingPass(source, destination)) return true;
  const VSImageInfo& info = image.Info();
  if (info.Bps * info.Spp == 1) return false;
  switch (status) {
    case FIRST_IMAGE:
    case MIDLE_IMAGE:
      // A pass that CalcCutOut did not prepare has nothing to cut by.
      if (!m_CutOut[side]) return false;
      return ApplyCutOut(image, *m_CutOut[side]);
    case LAST_IMAGE: return true;
    default: return false;
  }
}

// Carries state in cut from piece to piece: offsetY is the lines still to skip, newLength the
// lines still to keep. With offsetY 150, newLength 300 and pieces of 100 lines, the first piece is
// emptied, the second keeps its last 50 lines, the third and fourth stay whole, the fifth keeps 50
// and later ones are emptied.
bool COxaFilter::ApplyCutOut(COxaImageRaster& image, COxaCutOut& cut) {
  const VSImageInfo& info = image.Info();
  Log().Write("cutout(in):width=%d, length=%d", static_cast<int>(info.Width), static_cast<int>(info.Height));
  // When the kept size equals the page size the piece passes whole, and the offsets are not
  // applied.
  if (cut.newWidth == cut.width && cut.newLength == cut.length) return true;
  const int64_t height = info.Height;
  // Columns outside the piece are not kept; the crop then fails and the piece keeps its width.
  auto cropColumns = [&] {
    image.ClipHorizontal(static_cast<uint32_t>(std::max(0, cut.offsetX)), static_cast<uint32_t>(std::max(0, cut.newWidth)));
  };
  if (cut.offsetY > 0) {
    if (cut.offsetY < height) {
      // Bounded both by the lines left in this piece below the offset and by those still wanted.
      const int64_t keep = std::min<int64_t>(height - cut.offsetY, std::max(0, cut.newLength));
      if (image.ClipVertical(static_cast<uint32_t>(cut.offsetY), static_cast<uint32_t>(keep))) cropColumns();
      cut.newLength -= static_cast<int32_t>(keep);
      cut.offsetY = 0;
    } else {
      // The piece lies wholly above the area. One that ends exactly at its start brings offsetY to
      // 0, and the next piece is then kept from its first line.
      cut.offsetY -= static_cast<int32_t>(height);
      image.SetSize(0);
    }
  } else if (cut.newLength > 0) {
    const int64_t keep = std::min<int64_t>(height, cut.newLength);
    if (image.ClipVertical(0, static_cast<uint32_t>(keep))) cropColumns();
    cut.newLength -= static_cast<int32_t>(keep);
  } else {
    image.SetSize(0);
  }
  const VSImageInfo& out = image.Info();
  LogCut("cutout", cut, &out);
  Log().Write("cutout(0ut):width=%d, length=%d", static_cast<int>(out.Width), static_cast<int>(out.Height));
  return true;
}
