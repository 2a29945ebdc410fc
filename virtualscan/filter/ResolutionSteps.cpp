// The normal chain's resolution step: the plain converter (COxaResCon, line by line, carried
// across the pieces of a page) or, when the add-on page asks for it, the moire reducer. In the
// normal pass the step makes its converter on the page's first piece; in the re-sampling pass it
// uses the one CalcCutOut prepared and fails without it.
#include <algorithm>
#include <cstdlib>

#include "virtualscan/filter/FilterSteps.h"
#include "virtualscan/filter/OxaFilter.h"
#include "virtualscan/image/ResCon.h"
#include "virtualscan/imagelib/ReduceMoire.h"
#include "virtualscan/log/COxaLog.h"

using namespace vsfilter;

namespace {

// Nothing to convert: equal window resolutions, or an image already at the destination's.
bool NothingToConvert(const COxaSetting& s, const VSImageInfo& info, VSDirection source, VSDirection destination,
                      VSSide side) {
  const uint32_t dstX = s.GetXResolution(side, destination), dstY = s.GetYResolution(side, destination);
  // Either test is enough: with windows of 600 and 300 dpi, an image that already carries 300 by
  // 300 is left alone although the windows differ.
  if (s.GetXResolution(side, source) == dstX && s.GetYResolution(side, source) == dstY) return true;
  return info.XRes == dstX && info.YRes == dstY;
}

}  // namespace

bool COxaFilter::ResolutionConvert(COxaImageRaster& image, VSImageStatus status, VSDirection source,
                                   VSDirection destination, VSSide side) {
  Log().WriteLine("COxaFilter::ResolutionConvert Start");
  // The mode is read from the destination's window on each call, so it has to stay the same for
  // the pieces of one page: the two branches keep their progress in different objects, m_ResCon
  // and m_ReduceMoire.
  const bool done = ReduceMoireMode(*m_Setting, destination) != 0
                        ? ResolutionConvertForReduceMoire(image, status, source, destination, side)
                        : PlainResolutionConvert(image, status, source, destination, side);
  Log().WriteLine("COxaFilter::ResolutionConvert End");
  return done;
}

bool COxaFilter::PlainResolutionConvert(COxaImageRaster& image, VSImageStatus status, VSDirection source,
                                        VSDirection destination, VSSide side) {
  const COxaSetting& s = *m_Setting;
  const VSImageInfo info = image.GetImageInfo();
  // An empty piece has no lines to convert (and sizes no converter).
  if (NothingToConvert(s, info, source, destination, side) || image.GetSize() == 0) return true;
  const uint32_t mud = s.GetMUD();
  const uint32_t dstXRes = s.GetXResolution(side, destination), dstYRes = s.GetYResolution(side, destination);
  const uint32_t srcXRes = s.GetXResolution(side, source), srcYRes = s.GetYResolution(side, source);
  auto& converter = m_ResCon[side];
  // The ratios are fixed when the converter is made and then hold for the following pieces, so
  // they must describe the whole page and not just the piece at hand.
  if (!IsResamplingPass(source, destination) && !converter) {
    auto made = std::make_unique<COxaResCon>();
    uint32_t dstWidth = PixelWidth(s, destination, side), dstLength = PixelLength(s, destination, side);
    uint32_t srcWidth = info.Width, srcLength = PixelLength(s, source, side);
    if (s.IsAutoSize(source)) {
      // A complete image shows its real height, so the ratio comes from that: 3300 lines at 300
      // dpi become 2200 at 200 dpi.
      if (status == COMPLETE_IMAGE) {
        if (info.YRes == 0) return false;
        dstLength = static_cast<uint32_t>(MulDiv(info.Height, dstYRes, info.YRes));
        srcLength = info.Height;
      } else {
        srcWidth = s.GetMaxImageWidth(destination, side, srcXRes);
        // The height of a page arriving in pieces is still unknown. Both lengths are therefore
        // worked out from the same longest extent: the cut offset, the maximum length and twice
        // the top offset, in units of mud per inch. What counts is their ratio, which stays that
        // of the two resolutions apart from rounding.
        const int64_t m = std::abs(int64_t{s.GetCutOffsetUnits()}) + s.GetMaxLength() + 2 * int64_t{s.m_ScannerTopOffset};
        dstLength = static_cast<uint32_t>(MulDiv(m, dstYRes, mud));
        srcLength = static_cast<uint32_t>(MulDiv(m, srcYRes, mud));
      }
    } else if (s.IsPlaten() && PixelLength(s, destination, side) != PixelLength(s, source, side)) {
      // Here too both lengths come from one value, the maximum length, so that their ratio follows
      // the resolutions rather than two differing window lengths.
      dstLength = static_cast<uint32_t>(MulDiv(dstYRes, s.GetMaxLength(), mud));
      srcLength = static_cast<uint32_t>(MulDiv(s.GetMaxLength(), srcYRes, mud));
    }
    // The new converter reaches m_ResCon only after format and ratios are accepted; a refusal
    // leaves the slot empty and the step fails.
    if (!made->SetFormat(info.Bps, info.Spp) || !made->SetXRatio(dstWidth, srcWidth) ||
        !made->SetYRatio(dstLength, srcLength)) {
      return false;
    }
    made->m_SrcLine = 0;
    made->m_BandLines = 0;
    converter = std::move(made);
  }
  if (!converter) return false;
  if (info.Height == 0) return true;
  const uint64_t srcStride = ImageLineBytes(info);
  // Colour planes have no converter; a gray line marked line-ordered is one plane all the same.
  if ((info.Spp == 3 && info.Order == LINE_ORDER) || uint64_t{info.Height} * srcStride > image.GetSize()) {
    return false;
  }

  COxaImageRaster output;
  VSImageInfo out = info;
  out.Image = nullptr;
  out.Width = converter->GetDstWidth();
  // Bits are rounded up to whole bytes: 1001 pixels of 1 bit take (1001 + 7) / 8 = 126 bytes.
  out.Sync = static_cast<uint32_t>((uint64_t{info.Bps} * info.Spp * out.Width + 7) / 8);
  const uint64_t lines =
      (uint64_t{converter->m_SrcLine} + info.Height) * converter->GetDstLength() / converter->GetSrcLength() + 1;
  // The cap keeps Sync times Height within 32 bits, and the max avoids a division by zero for a
  // line of no bytes.
  out.Height = static_cast<uint32_t>(std::min<uint64_t>(lines, UINT32_MAX / std::max(out.Sync, 1u)));
  out.XRes = dstXRes;
  out.YRes = dstYRes;
  Log().Write("COxaFilter::ResolutionConvert :%ssrcImage width=%d,length=%d", SideText(side),
              static_cast<int>(info.Width), static_cast<int>(info.Height));
  Log().Write("COxaFilter::ResolutionConvert :%sdstImage width=%d,length=%d", SideText(side),
              static_cast<int>(out.Width), static_cast<int>(out.Height));
  if (!output.CreateImageEx(out)) return false;
  converter->SetOutputSync(out.Sync);
  converter->SetOutputBuffer(output.GetBuffer(), output.GetSize());
  const uint8_t* src = image.GetBuffer();
  uint64_t written = 0;
  for (uint32_t y = 0; y < info.Height; ++y) {
    // One source line may yield no output line, one or several; the return value is that number,
    // or negative on failure.
    const int n = converter->WriteLine(src + y * srcStride, info.Width);
    if (n < 0) return false;
    written += static_cast<uint64_t>(n);
  }
  Log().WriteLine("COxaFilter::ResolutionConvert : while loop end");
  // The converter lives on in m_ResCon for the next piece while this output raster does not, so it
  // must not keep the buffer's address.
  converter->SetOutputBuffer(nullptr, 0);
  // A short piece may not complete a single output line when the image is reduced. That is a
  // success with an empty piece, and the converter stays in place for the next one.
  if (written == 0) {
    image.SetSize(0);
    return true;
  }
  // The raster was created for the estimate; the height now becomes the number of lines written,
  // so that no unwritten lines follow the image.
  output.MutableInfo().Height = static_cast<uint32_t>(written);
  if (!output.AllocateImage()) return false;
  output.MutableInfo().XRes = dstXRes;
  output.MutableInfo().YRes = dstYRes;
  Log().WriteLine("COxaFilter::ResolutionConvert : resize end");
  return image.Attach(output);
}

bool COxaFilter::ResolutionConvertForReduceMoire(COxaImageRaster& image, VSImageStatus status, VSDirection source,
                                                 VSDirection destination, VSSide side) {
  Log().WriteLine("COxaFilter::ResolutionConvertForReduceMoire Start");
  const COxaSetting& s = *m_Setting;
  if (ReduceMoireMode(s, destination) == 0) return true;
  auto& reducer = m_ReduceMoire[side];
  const VSImageInfo info = image.GetImageInfo();
  // A page may end with an empty piece, as Resample sends it, and the reducer can then still put
  // its remaining lines into image. This branch has to come before the resolution tests, since an
  // empty raster need not carry usable resolutions. Empty pieces earlier in the page are skipped
  // and leave the reducer as it is.
  if (image.GetSize() == 0) {
    Log().WriteLine("image.GetSize() == 0");
    if (status != LAST_IMAGE) return true;
    if (!reducer) {
      Log().WriteLine("m_ReduceMoire[side] is NULL");
      return true;
    }
    Log().WriteLine("LAST_IMAGE start");
    const bool finished = reducer->Last(image);
    // Given up before the result is checked, so that a failed end does not leave this page's
    // reducer for the next page.
    reducer.reset();
    if (!finished) return false;
    Log().WriteLine("LAST_IMAGE end");
    return true;
  }
  if (NothingToConvert(s, info, source, destination, side)) return true;
  const uint32_t mud = s.GetMUD();
  const uint32_t dstXRes = s.GetXResolution(side, destination), dstYRes = s.GetYResolution(side, destination);
  const uint32_t srcXRes = s.GetXResolution(side, source), srcYRes = s.GetYResolution(side, source);
  // As with the plain converter, the sizes are settled once per page, on its first piece with
  // data, and the reducer is kept for the rest.
  if (!IsResamplingPass(source, destination) && !reducer) {
    uint32_t dstWidth = PixelWidth(s, destination, side), dstLength = PixelLength(s, destination, side);
    uint32_t srcWidth = info.Width, srcLength = PixelLength(s, source, side);
    if (s.IsAutoSize(source)) {
      if (status == COMPLETE_IMAGE) {
        if (info.YRes == 0 || info.XRes == 0) return false;
        srcLength = info.Height;
        dstLength = static_cast<uint32_t>(MulDiv(info.Height, dstYRes, info.YRes));
        // Unlike the plain converter, a complete image also takes its width from its own
        // resolution: 2550 columns at 300 dpi become 1700 at 200 dpi.
        dstWidth = static_cast<uint32_t>(MulDiv(info.Width, dstXRes, info.XRes));
      } else {
        // For a page in pieces the source width is the destination window's width expressed at the
        // source resolution, not the width of the piece.
        srcWidth = static_cast<uint32_t>(MulDiv(srcXRes, WindowValue(s, destination, side, WindowField::Width), mud));
        const int64_t m = std::abs(int64_t{s.GetCutOffsetUnits()}) + s.GetMaxLength() + 2 * int64_t{s.m_ScannerTopOffset};
        dstLength = static_cast<uint32_t>(MulDiv(m, dstYRes, mud));
        srcLength = static_cast<uint32_t>(MulDiv(m, srcYRes, mud));
      }
    } else if (s.IsPlaten() && PixelLength(s, destination, side) != PixelLength(s, source, side)) {
      dstLength = static_cast<uint32_t>(MulDiv(dstYRes, s.GetMaxLength(), mud));
      srcLength = static_cast<uint32_t>(MulDiv(srcYRes, s.GetMaxLength(), mud));
    }
    auto made = std::make_unique<COxaReduceMoire>();
    if (!made->Init(dstWidth, dstLength, dstXRes, dstYRes, srcWidth, srcLength, srcXRes, srcYRes)) return false;
    Log().Write(
        "COxaFilter::ResolutionConvertForReduceMoire dstWidth = %d, dwLength = %d, xres = %d, yres = %d, "
        "srcWidth = %d, srcLength = %d",
        static_cast<int>(dstWidth), static_cast<int>(dstLength), static_cast<int>(dstXRes),
        static_cast<int>(dstYRes), static_cast<int>(srcWidth), static_cast<int>(srcLength));
    reducer = std::move(made);
  }
  // The re-sampling pass relies on the reducer CalcCutOut made; a refused format leaves none.
  if (!reducer) return false;
  bool done = false;
  switch (status) {
    case FIRST_IMAGE:
      Log().WriteLine("FIRST_IMAGE start");
      done = reducer->First(image);
      if (done) Log().WriteLine("FIRST_IMAGE end");
      break;
    case MIDLE_IMAGE:
      Log().WriteLine("MIDLE_IMAGE start");
      // The reducer may not have seen a first piece: an empty FIRST_IMAGE returns early above, and
      // the reducer is then made on this middle piece. It needs the sample format before Process.
      if (!reducer->InMiddle()) reducer->SetMiddle(info.Spp, info.Bps);
      done = reducer->Process(image);
      if (done) Log().WriteLine("MIDLE_IMAGE end");
      break;
    case LAST_IMAGE:
      Log().WriteLine("LAST_IMAGE start");
      done = reducer->Last(image);
      // The reducer's sizes belong to this page, so it is dropped whether or not Last succeeded;
      // the next page in the normal pass makes its own.
      reducer.reset();
      if (done) Log().WriteLine("LAST_IMAGE end");
      break;
    case COMPLETE_IMAGE:
      Log().WriteLine("COMPLETE_IMAGE start");
      done = reducer->Complete(image);
      reducer.reset();
      if (done) Log().WriteLine("COMPLETE_IMAGE end");
      break;
    default: return false;
  }
  if (done) Log().WriteLine("COxaFilter::ResolutionConvertForReduceMoire End");
  return done;
}
