#pragma once
// CImgDeleteHole: the wrapper over the punch-hole library "Kestrum.dll" (makerlibs/Kestrum). It
// keeps the base's class name. Every image goes to the library in its polarity (1-bit
// white-is-zero, anything else black-is-zero; the image is turned when its mark says otherwise)
// and is changed in place. Results: 0, or -1 when the library refused (its reason then stands in
// IpGetLastError, which CheckError turns into the driver's code).

#include <cstdint>

#include "driver/imagelibs/OxaCFilter.h"
#include "makerlibs/Kestrum/Kestrum.h"

class CImgDeleteHole final : public OxaCFilter {
 public:
  // The resolutions an image without its own takes (0: none).
  explicit CImgDeleteHole(int32_t xResolution = 0, int32_t yResolution = 0);
  ~CImgDeleteHole() override { TraceDestructor(); }
  bool IsMultiScanNeeded() override { return true; }
  MultiScanParam GetMultiScanParam() override;
  int32_t GetRequestTag() override { return 1891; }

  // The page alone: plain ({Level 128, Extended 0}) and extended ({128, 1}).
  int32_t DeleteHole(CImageInfo& image);
  int32_t DeleteHoleEx(CImageInfo& image);
  // The page with one extra image of the sheet (1-bit, one sample; else -1).
  int32_t Process(CImageInfo& destination, CImageInfo& source) override;
  // The page, the other side's image and the mask (1-bit, one sample; else -1). Two images of one
  // resolution are both taken at their common size.
  int32_t DeleteHoleWithPair(CImageInfo& first, CImageInfo& second, CImageInfo& mask);

  int32_t m_Option = -1;
  int32_t m_XResolution, m_YResolution;

 private:
  KestrumImage MakeBlock(CImageInfo& image) const;
  int32_t Hole1(CImageInfo& image, int32_t extended);
  int32_t Hole2(CImageInfo& image, CImageInfo& confirm, const KestrumImage* second);

  KestrumDeleteHole1Fn* m_Hole1 = nullptr;
  KestrumDeleteHole2Fn* m_Hole2 = nullptr;
};
