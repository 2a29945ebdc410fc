#pragma once
// COxaNuvFilter: the filter of the base device family. Its special chain takes off the lines by
// which front and back of a two-sided page are offset against each other (CutOffSet: the side
// that starts late loses its first lines, the other is held to the window's length), then cuts
// the window's width out of the sensor's full width (CutOutVertical).

#include <array>
#include <cstdint>
#include <memory>

#include "virtualscan/filter/OxaFilter.h"

class COxaGamma;

class COxaNuvFilter : public COxaFilter {
 public:
  explicit COxaNuvFilter(COxaSetting* setting);
  ~COxaNuvFilter() override;

  void ResetBatch() override;
  bool SpecialFilter(COxaImageRaster& front, COxaImageRaster& back, VSImageStatus status) override;
  bool SpecialFilter(COxaImageRaster& image, VSImageStatus status, VSSide side) override;
  bool InternalGamma(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide) override;

  virtual bool CutOffSet(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);
  virtual bool CutOutVertical(COxaImageRaster&, VSImageStatus, VSDirection, VSDirection, VSSide);

  // Contrast level of the family's gamma: 4 for 0, else (6 c + 128) / 255 + 1 within 1..7.
  static uint32_t ContrastLevel(uint32_t contrast);

 protected:
  uint32_t m_LeadingCutLines = 0;
  uint32_t m_TrailingTrimLines = 0;
  std::array<std::unique_ptr<COxaGamma>, 2> m_Gamma;
};
