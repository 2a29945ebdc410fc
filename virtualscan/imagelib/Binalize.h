#pragma once
// COxaBinalize: turns 8-bit gray pieces into bi-level ones (1 = white, as the library writes them)
// through the library's "BinalizeRectEx". The filter configures it once per page and releases the
// handle after the page's last piece; a halftone state carries across the page's pieces.

#include <cstdint>

#include "virtualscan/imagelib/OxaLibrary.h"

class COxaBinalize : public CRorUzBase {
 public:
  COxaBinalize();
  ~COxaBinalize() override;

  bool BindFunctions() override;

  void Configure(bool halftone, uint32_t slice1, uint32_t slice2, uint32_t parameter = 0);
  bool IsConfigured() const { return m_Configured; }
  bool Binalize(COxaImageRaster& piece);
  // ReleaseBinalizeHandle, and the configured flag cleared.
  void ReleaseHandle();

  const RorUzBinalizeRecord& Record() const { return m_Record; }

 private:
  RorUzBinalizeRectExFn* m_BinalizeRectEx = nullptr;
  RorUzBinalizeHandleFn* m_CreateBinalizeHandle = nullptr;
  RorUzBinalizeHandleFn* m_ReleaseBinalizeHandle = nullptr;
  RorUzBinalizeRecord m_Record{};
  bool m_Configured = false;
};
