/*
 * Describes page images to the punch-hole library in its own records and turns its answers into 0
 * or -1. The constructor binds the library and looks up both exports before a page can be
 * processed. Each image goes through MakeBlock, which sets its polarity and fills a record that
 * points into the image, so the image must stay alive and unresized until the call returns. A page
 * alone goes to ImgDeleteHole1; a page with a mask, with or without the other side, goes to
 * ImgDeleteHole2.
 */
#include "driver/imagelibs/ImgDeleteHole.h"

#include <algorithm>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/ClassLibTrace.h"

CImgDeleteHole::CImgDeleteHole(int32_t xResolution, int32_t yResolution)
    : OxaCFilter(Deferred{}, "Kestrum.dll"), m_XResolution(xResolution), m_YResolution(yResolution) {
  Bind();
  m_Hole1 = GetProc<KestrumDeleteHole1Fn>("ImgDeleteHole1");
  m_Hole2 = GetProc<KestrumDeleteHole2Fn>("ImgDeleteHole2");
  // Made for every side: the library keeps its working memory from page to page.
  KeepLoadedForTheDriversLife();
}

MultiScanParam CImgDeleteHole::GetMultiScanParam() {
  MultiScanParam param = MakeMultiScanRequest(100);
  // m_Option is read when the request is made, so a value set later does not reach it; left alone,
  // it is -1.
  param.Words[MultiScanParam::kFilterValue] = m_Option;
  return param;
}

KestrumImage CImgDeleteHole::MakeBlock(CImageInfo& image) const {
  if (image.Bpp() == 1) {
    image.SetWhiteIsZero(true);
  } else {
    image.SetWhiteIsZero(false);
  }
  // The record has room for one resolution, so the larger axis counts: 300 x 600 gives 600. An
  // image without one takes the constructor's values, and 0 goes out when those are 0 too.
  int32_t resolution = std::max(image.XRes(), image.YRes());
  if (resolution <= 0) resolution = std::max(m_XResolution, m_YResolution);
  const int32_t order = image.Order();
  return KestrumImage{.Buffer = image.GetPtr(),
                      .Width = image.Width(),
                      .Height = image.Height(),
                      .Pitch = image.LinePitch(),
                      .Size = static_cast<uint32_t>(int64_t{image.Height()} * image.LinePitch()),
                      .Resolution = resolution,
                      .Bits = static_cast<uint32_t>(image.Bpp()) & 0xFF,
                      .Order = order == 1 || order == 0 ? order : 0};
}

int32_t CImgDeleteHole::Hole1(CImageInfo& image, int32_t extended) {
  const KestrumImage block = MakeBlock(image);
  const KestrumHoleOptions options{.Size = sizeof(KestrumHoleOptions), .Level = 128, .Extended = extended};
  // Zero and positive results both count as success.
  return m_Hole1(&block, nullptr, &options) >= 0 ? 0 : -1;
}

int32_t CImgDeleteHole::DeleteHole(CImageInfo& image) { return Hole1(image, 0); }

int32_t CImgDeleteHole::DeleteHoleEx(CImageInfo& image) { return Hole1(image, 1); }

int32_t CImgDeleteHole::Hole2(CImageInfo& image, CImageInfo& confirm, const KestrumImage* second) {
  const KestrumImage block = MakeBlock(image);
  const KestrumImage confirmBlock = MakeBlock(confirm);
  KestrumPairOptions options{};
  options.Size = sizeof options;
  if (second) {
    options.Pair = 1;
    options.Second = second;
  }
  const int32_t result = m_Hole2(&block, nullptr, &confirmBlock, &options);
  if (result < 0) {
    OxaClassLib::WriteTraceF("m_lpfnImgDeleteHole2 return 0x%x", static_cast<uint32_t>(result));
    return -1;
  }
  return 0;
}

int32_t CImgDeleteHole::Process(CImageInfo& destination, CImageInfo& source) {
  if (source.Bps() != 1 || source.Spp() != 1) return -1;
  return Hole2(destination, source, nullptr);
}

int32_t CImgDeleteHole::DeleteHoleWithPair(CImageInfo& first, CImageInfo& second, CImageInfo& mask) {
  if (mask.Bps() != 1 || mask.Spp() != 1) return -1;
  KestrumImage secondBlock = MakeBlock(second);
  KestrumImage firstBlock = MakeBlock(first);
  // The two sides of one scan may differ by a line or a pixel: both are taken at their common size.
  // Images of different resolutions keep their own sizes (the library scales between them).
  if (firstBlock.Resolution == secondBlock.Resolution) {
    // Only Width and Height shrink; Pitch and Size stay as each image has them, so lines are still
    // found at their own stride. Sides of 2480 x 3508 and 2479 x 3510 both go in as 2479 x 3508.
    firstBlock.Width = secondBlock.Width = std::min(firstBlock.Width, secondBlock.Width);
    firstBlock.Height = secondBlock.Height = std::min(firstBlock.Height, secondBlock.Height);
  }
  const KestrumImage maskBlock = MakeBlock(mask);
  KestrumPairOptions options{};
  options.Size = sizeof options;
  options.Pair = 1;
  options.Second = &secondBlock;
  const int32_t result = m_Hole2(&firstBlock, nullptr, &maskBlock, &options);
  if (result < 0) {
    OxaClassLib::WriteTraceF("m_lpfnImgDeleteHole2 return 0x%x", static_cast<uint32_t>(result));
    return -1;
  }
  return 0;
}
