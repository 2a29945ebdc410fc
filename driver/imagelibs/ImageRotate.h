#pragma once
// CImageRotate: the page turned and cut upright from the device's corner record, by the rotation
// library "Torvix.dll" (makerlibs/torvix/Torvix.h).
//
// Corner convention (makerlibs/roruz/RorUz.h, the virtual scanner's): corners left-top, right-top,
// left-bottom, right-bottom in image pixels; slant vector along the top edge from left-top to
// right-top, length 65536, y > 0 when the right end is lower; angle = atan2(y, x).
//
// The record is device data: corners outside the image or not a convex quadrilateral fail the
// operation (-1) before the library sees them, as does a paper of 63 pixels or less on a side.
// A missing library is -4505 when the object is made; a missing export fails the operation that
// needs it (-1). Successful operations replace the page with the library's destination: interleaved,
// white where the sheet does not reach, of the page's resolution.

#include <cstdint>
#include <memory>

#include "driver/OxaClassLib/CDllHolder.h"
#include "driver/OxaClassLib/DeskewInfo.h"

class CImageInfo;
class OxaDriverC;

class CImageRotate final : public CDllHolder {
 public:
  static constexpr int32_t kBlockBytes = 136;
  static constexpr int32_t kSmallestSide = 63;

  // The driver gives the dump points and the "DebugDeskewError" value; null: neither.
  explicit CImageRotate(OxaDriverC* driver);
  const char* GetDllName() const override { return "Torvix.dll"; }

  // Scales the corners to `resolution` and keeps them with the fit mode (0: fnTorvix2, 1: fnTorvix3).
  bool SetInfo(const DESKEW_INFO& record, int32_t resolution, int32_t fitMode);
  const DESKEW_INFO& Info() const { return m_Info; }
  bool IsPrecise() const { return m_Info.isPrecise != 0; }

  // Turns the page within its own size; 0, or an error with the page untouched.
  int32_t IpFunc(std::unique_ptr<CImageInfo>& image);
  // Turns the page into an image of the paper's size; 0, or an error with the page untouched.
  int32_t IpFuncEx(std::unique_ptr<CImageInfo>& image);

 private:
  struct Block;
  int32_t Run(std::unique_ptr<CImageInfo>& image, bool paperSize);
  bool Fill(Block& block, const CImageInfo& image) const;

  OxaDriverC* m_Driver;
  DESKEW_INFO m_Info;
  int32_t m_FitMode = 0;
  void* m_Torvix2 = nullptr;
  void* m_Torvix3 = nullptr;
  void* m_PaperSize = nullptr;
};

// Whether the record's corners lie inside a width x height image, or outside it by no more than its
// own width and height, and make a convex quadrilateral, each side longer than a few pixels.
bool IsDeskewQuad(const DESKEW_INFO& info, int32_t width, int32_t height);
