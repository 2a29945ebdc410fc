#pragma once
// COxaBriskoFilter: the filter of the M-470. Its special chain turns the sensor's raw lines into a
// normal image before the normal chain runs:
//   CutOffSet, ImageExtend12To16, DetectSlandAnd4Points, Shading, ColorGapCorrect, CutOutVertical,
//   SRGBConversion, Packing1
// The device sends front lines mirrored, two-sided pieces interleaved sample by sample (even
// samples front, odd back) and 12-bit samples packed two to three bytes; ArrayCollect and Separate
// undo that first. Shading corrects every sample with the black level and gain of its column and
// brings the image to 8 bits and pixel order; CutOutVertical crops the window at the native
// resolution (300 or 600 dpi), so the normal chain's resolution step does the scaling.
//
// COxaBriskoFilterForResampling is the batch filter when the driver may re-sample its pages: the
// gamma and edge steps wait for the re-sampling pass.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "virtualscan/filter/OxaNuvFilter.h"
#include "virtualscan/image/DeviceGamma.h"
#include "virtualscan/imagelib/DetectSlantAndSize.h"

class COxaColorGapCorrect;

// One side's shading data.
struct ShadingSideData {
  COxaImageRaster black;     // 12-bit black levels (one line; planes for colour)
  COxaImageRaster gain;      // gains, 4096 = 1.0
  COxaImageRaster rawWhite;  // the white line as given, for the debug dump
  // Flat levels of blank padding pieces, in the order gray, red, green, blue.
  std::array<uint16_t, 4> flatGain{};
  std::array<uint16_t, 4> flatBlack{};
};

enum ShadingLevel : uint32_t { SHADING_GRAY = 0, SHADING_RED = 1, SHADING_GREEN = 2, SHADING_BLUE = 3 };

class COxaBriskoFilter : public COxaNuvFilter {
 public:
  explicit COxaBriskoFilter(COxaSetting* setting);
  ~COxaBriskoFilter() override;

  bool ArrayCollect(COxaImageRaster& image) override;
  bool Separate(COxaImageRaster& image, COxaImageRaster& back) override;
  void SetPaperSizeResult(uint32_t width, uint32_t length, int32_t top, uint32_t side) override;
  void SetMarginResult(int32_t left, int32_t right, int32_t top, int32_t bottom, uint32_t side) override;
  bool GetAutoSizeResult(int32_t& x, int32_t& y, int32_t& width, int32_t& length, uint32_t side) override;
  bool GetDetectSlantResult(RorUzPoint& leftTop, RorUzPoint& rightTop, RorUzPoint& leftBottom,
                            RorUzPoint& rightBottom, RorUzPoint& slant, uint32_t side) override;
  bool SpecialFilter(COxaImageRaster& front, COxaImageRaster& back, VSImageStatus status) override;
  bool SpecialFilter(COxaImageRaster& image, VSImageStatus status, VSSide side) override;
  bool DetectSize(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide) override;
  bool InternalGamma(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide) override;
  uint32_t GetDetectSizeParameter(uint32_t side) override;
  void SetDetectColorOrGrayThreshold(uint32_t side, uint32_t level1, uint32_t level2) override;
  bool CutOutVertical(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide) override;

  // Shading data of a side, from the calibration's black and white lines; true.
  virtual bool SetShadingData(COxaImageRaster& black, COxaImageRaster& white, uint32_t side);
  // Replaces the side's black (white false) or gain (white true) line with a copy of the raster.
  virtual bool SetShadingRaster(COxaImageRaster& raster, uint32_t side, bool white);
  // Kind 1 is sRGB; others are refused.
  virtual bool ColorSpaceConversion(uint32_t kind, COxaImageRaster&, VSImageStatus, VSDirection, VSDirection,
                                    VSSide);
  virtual bool ImageExtend12To16(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool DetectSlandAnd4Points(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool Shading(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool SRGBConversion(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool ColorGapCorrect(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool IsFlatbed() { return false; }
  // The two shading kernels: false for a source layout they do not handle.
  virtual bool ShadingColor(COxaImageRaster& destination, COxaImageRaster& source, uint32_t side);
  virtual bool ShadingGray(COxaImageRaster& destination, COxaImageRaster& source, uint32_t side);

  const ShadingSideData& ShadingData(uint32_t side) const { return m_Shading[side < 2 ? side : 0]; }
  // The gamma table the side's page got last (the first table for gray).
  const GammaTable* LastGammaTable(uint32_t side) const;

 protected:
  // The device's pixel order undone, without the guard of the entry points.
  bool CollectPiece(COxaImageRaster& image);
  bool SeparatePiece(COxaImageRaster& image, COxaImageRaster& back);
  // Each side's width from the window; false when the half line the device sent is narrower.
  bool SideWidths(COxaImageRaster& front, COxaImageRaster& back, uint32_t half) const;
  void CalcBackGrouundAvarageLevel(COxaImageRaster& raster, uint32_t side, std::array<uint16_t, 4>& levels);
  bool SpecialChain(COxaImageRaster& image, VSImageStatus status, VSSide side);
  bool SlantDuplex(COxaImageRaster& front, COxaImageRaster& back, VSImageStatus status);
  // A blank padding piece through the flat levels, from source into destination (8-bit pixel order).
  bool ShadeBlankPiece(COxaImageRaster& destination, COxaImageRaster& source, uint32_t side);
  // Colour planes to pixels, levels unchanged (no shading data).
  bool PlanesToPixels(COxaImageRaster& image);
  // The columns of the device's line that the driver's window keeps: first column and count.
  std::pair<int64_t, int64_t> DriverColumns(uint32_t side) const;
  // Where the sheet lies as the device measured it, for the detection to fall back on when the
  // page shows no edges: its margins, its leading edge where the device found it, and no wider
  // than the driver's window.
  DetectMargins SheetMargins(uint32_t side) const;

  DetectPaperSize m_PaperSize{};
  DetectMargins m_Margins{};
  int32_t m_PaperTop = 0;  // lines above the sheet's leading edge, as the device found it
  std::array<ShadingSideData, 2> m_Shading;
  struct DeviceGamma {
    std::array<GammaTable, 3> tables{};
    bool ready = false;
  };
  std::array<DeviceGamma, 2> m_DeviceGamma;
  std::unique_ptr<COxaDetectSlantAndSize> m_DetectSlant;
  std::array<std::unique_ptr<COxaColorGapCorrect>, 2> m_ColorGap;
  std::array<std::array<int32_t, 9>, 2> m_SRGBMatrix{};  // the sRGB matrix per side, as read at the page's start
  std::vector<uint8_t> m_SeparateLine;  // one source line, reused across pieces
};

class COxaBriskoFilterForResampling : public COxaBriskoFilter {
 public:
  using COxaBriskoFilter::COxaBriskoFilter;
  bool GRC(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide) override { return true; }
  bool Edge(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide) override { return true; }
};
