#pragma once
// COxaDetectSize: the paper rectangle of a page for the normal chain's size detection, added up
// from the library's "DetectWidth" answer for each piece.

#include <cstdint>

#include "virtualscan/imagelib/OxaLibrary.h"
#include "virtualscan/settings/OxaRegistry.h"

class COxaDetectSize : public CRorUzBase {
 public:
  COxaDetectSize();

  // Binds the library (once) and resets the result to its starting values.
  bool Initialize() override;
  bool BindFunctions() override;
  // Adds one piece; false when the library fails or answers a rectangle outside the piece.
  bool DetectSize(COxaImageRaster& piece, uint32_t parameter);
  // The rectangle so far, scaled to the unit (value x unit / resolution); all 0 when no paper was
  // seen. True.
  bool GetAutoSizeResult(uint32_t& x, uint32_t& y, uint32_t& width, uint32_t& length, uint32_t unit) const;

  uint32_t Ulx() const { return m_ulx; }
  uint32_t Uly() const { return m_uly; }
  uint32_t Rulx() const { return m_rulx; }
  uint32_t Length() const { return m_length; }
  uint32_t TmpLength() const { return m_tmpLength; }

 private:
  void Reset();

  RorUzDetectWidthFn* m_DetectWidth = nullptr;
  // The "\Filter" DWORD "DetectSize", read when the detector is made: its pieces read no registry.
  bool m_Dump = false;
  uint32_t m_ulx, m_uly, m_rulx, m_widest, m_length, m_tmpLength, m_XRes, m_YRes;
};
