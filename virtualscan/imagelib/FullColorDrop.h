#pragma once
// COxaFullColorDrop: drops a custom colour out of a 24-bit image, or emphasises it, turning the
// image into an 8-bit gray one, through the library's full-colour drop functions. The colour is
// 0x00BBGGRR and the range a hue tolerance in degrees (the custom-colour page's CustomColor and
// CustomRange); the colour value stays with the caller while the object is set up.

#include <cstdint>

#include "virtualscan/imagelib/OxaLibrary.h"

class COxaFullColorDrop : public CRorUzBase {
 public:
  COxaFullColorDrop();
  ~COxaFullColorDrop() override;

  bool BindFunctions() override;

  // Fills the record (mode kFullColorDropOut or kFullColorEmphasis), makes the library's handle
  // and hands the record to SetFullColorDropInfo; true when that returned 0.
  bool SetFullColorDrop(const uint32_t* color, uint32_t mode, uint32_t range);
  bool FullColorDrop(COxaImageRaster& image);

  const RorUzFullColorDropRecord& Record() const { return m_Record; }

  void Release();

 private:
  RorUzFullColorDropFilterImageFn* m_FullColorDropFilterImage = nullptr;
  RorUzSetFullColorDropInfoFn* m_SetFullColorDropInfo = nullptr;
  RorUzCreateFullColorDropHandleFn* m_CreateFullColorDropHandle = nullptr;
  RorUzReleaseFullColorDropHandleFn* m_ReleaseFullColorDropHandle = nullptr;
  RorUzFullColorDropRecord m_Record{};
};
