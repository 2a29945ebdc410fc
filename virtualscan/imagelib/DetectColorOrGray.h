#pragma once
// COxaDetectColorOrGray: whether a page is colour, and how many of its lines hold colour, through
// the library's "IsColorImage" and its 344-byte record (here the 64-bit RorUzColorRecord). The
// filter sets the threshold (two levels, or a table of the largest gray chroma per lightness)
// before Init.

#include <cstdint>

#include "virtualscan/imagelib/OxaLibrary.h"

class COxaDetectColorOrGray : public CRorUzBase {
 public:
  COxaDetectColorOrGray();
  ~COxaDetectColorOrGray() override;

  bool BindFunctions() override;

  // Binds the library and starts a page.
  bool Init(uint32_t width, uint32_t length, uint32_t xres, uint32_t yres);
  bool Piece(COxaImageRaster& piece);
  bool Last(COxaImageRaster& piece);
  bool Complete(COxaImageRaster& image);

  void SetThresholdLevels(uint32_t level1, uint32_t level2);
  uint8_t* ThresholdTable() { return m_Record.Table; }
  void UseThresholdTable() { m_Record.ThresholdMode = kColorThresholdTable; }

  bool IsColor() const { return m_Record.Result != 0; }
  uint32_t ColorLines() const { return m_Record.ColorLines; }
  const RorUzColorRecord& Record() const { return m_Record; }

 private:
  bool Call(COxaImageRaster* image, uint32_t phase);

  RorUzIsColorImageFn* m_IsColorImage = nullptr;
  RorUzColorRecord m_Record{};
};
