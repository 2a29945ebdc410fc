// The re-sampling pass: the normal chain once more, DRIVER -> RESAMPLING, over a page the driver
// already has. The whole-page form takes the stored page's pieces off one by one, filters a copy of
// each and collects the originals again, so the stored page is the same afterwards and can be
// re-sampled again; it gives the pieces back on failure too.
#include "virtualscan/filter/FilterSteps.h"
#include "virtualscan/filter/OxaFilter.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/raster/OxaBuffer.h"


int32_t COxaFilter::Resample(COxaImageRaster& source, COxaImageRaster& destination) {
  const VSSide side = m_Setting->m_CurrentSide == BACK ? BACK : FRONT;
  const VSImageInfo& start = source.GetImageInfo();
  Log().Write("COxaFilter::Resample start width = %d, height=%d", static_cast<int>(start.Width),
              static_cast<int>(start.Height));
  COxaImageRaster collected;
  const char* failure = nullptr;
  const bool done = GuardedStep([&] {
    CalcCutOut(source, true);
    if (source.GetBufferTypeID() != rst::LISTBUFFER && source.GetSize() != 0 && !source.SetType(rst::LISTBUFFER)) {
      failure = "COxaFilter::Resample src.SetType(LISTBUFFER) Failed";
      return false;
    }
    if (!collected.SetType(rst::LISTBUFFER)) {
      failure = "COxaFilter::Resample tmpSrc.SetType(LISTBUFFER) Failed";
      return false;
    }
    VSImageStatus status = FIRST_IMAGE;
    for (;;) {
      COxaImageRaster piece;
      if (source.GetSize() == 0 || !source.MoveFrontPiece(piece)) break;
      COxaImageRaster filtered;
      const bool copied = filtered.Copy(piece);
      // The original goes back to the collector first, so no path loses it.
      if (!collected.PutContent(piece)) {
        failure = "COxaFilter::Resample tmpSrc.PutContent(tmp1) Failed";
        return false;
      }
      if (!copied) {
        failure = "COxaFilter::Resample tmp2.Copy(tmp1) Failed";
        return false;
      }
      if (!raw_NormalFilter(filtered, status, DRIVER, RESAMPLING, side)) {
        failure = "COxaFilter::raw_NormalFilter Failed";
        return false;
      }
      if (!destination.PutContent(filtered)) {
        failure = "COxaFilter::Resample desImage.PutContent(tmp2) Failed";
        return false;
      }
      status = MIDLE_IMAGE;
    }
    COxaImageRaster last;
    if (!raw_NormalFilter(last, LAST_IMAGE, DRIVER, RESAMPLING, side)) {
      failure = "COxaFilter::raw_NormalFilter Failed";
      return false;
    }
    if (last.GetSize() != 0 && !destination.PutContent(last)) {
      failure = "COxaFilter::Resample desImage.PutContent(tmpLast) Failed";
      return false;
    }
    return true;
  });
  // Whatever is still on the source follows the collected pieces, in order; the source then holds
  // them all again.
  if (source.GetSize() != 0) collected.PutContent(source);
  const VSImageInfo info = collected.GetImageInfo();
  source.SetSize(0);
  if (collected.GetSize() != 0 && source.Attach(collected)) source.MutableInfo() = info;
  if (!done) {
    Log().WriteLine(failure ? failure : "COxaFilter::Resample failed");
    if (m_Notify) m_Notify(kVsUnexpected, m_NotifyUser);
    return kVsUnexpected;
  }
  const VSImageInfo& out = destination.GetImageInfo();
  Log().Write("COxaFilter::Resample end width = %d, height=%d", static_cast<int>(out.Width),
              static_cast<int>(out.Height));
  return kVsOk;
}

int32_t COxaFilter::Resample(COxaImageRaster& piece, VSImageStatus status) {
  // The pass cuts and filters the same side: the piece form serves the front.
  const bool done = GuardedStep([&] {
    if (status == FIRST_IMAGE) CalcCutOutForSide(piece, false, FRONT);
    return raw_NormalFilter(piece, status, DRIVER, RESAMPLING, FRONT);
  });
  if (!done) {
    Log().WriteLine(
        "COxaFilter::Resample(piece) raw_NormalFilter(image, imageStatus, DRIVER, RESAMPLING, side) failed");
    return kVsInvalid;
  }
  const VSImageInfo& info = piece.Info();
  Log().Write("COxaFilter::Resample(piece) width = %d, height=%d", static_cast<int>(info.Width),
              static_cast<int>(info.Height));
  return kVsOk;
}
