#pragma once
// COxaReduceMoire: converts the resolution of a page while filtering out the frequencies the new
// resolution cannot hold (halftone screens would otherwise beat into moire), through the library's
// "ReduceMoire". Pieces at 300 or 600 dpi are converted; others pass unchanged, except a whole page
// given to Complete. The library holds source lines back (SavedLine2) and the last piece returns
// them.

#include <cstdint>

#include "virtualscan/imagelib/OxaLibrary.h"

class COxaReduceMoire : public CRorUzBase {
 public:
  COxaReduceMoire();
  ~COxaReduceMoire() override;

  bool BindFunctions() override;

  bool Init(uint32_t dstWidth, uint32_t dstLength, uint32_t dstXRes, uint32_t dstYRes, uint32_t srcWidth,
            uint32_t srcLength, uint32_t srcXRes, uint32_t srcYRes);
  bool First(COxaImageRaster& piece);
  // A middle piece; the caller has set the middle phase and the page's format (SetMiddle).
  bool Process(COxaImageRaster& piece);
  bool Last(COxaImageRaster& piece);
  bool Complete(COxaImageRaster& image);

  // Middle phase and the page's samples per pixel and bits per sample.
  void SetMiddle(uint32_t samplesPerPixel, uint32_t bitsPerSample);
  bool InMiddle() const { return m_Record.Phase == kMoireMiddle; }
  bool FirstDone() const { return m_FirstDone; }
  uint32_t SavedLines() const { return m_Record.SavedLine2; }
  const RorUzMoireRecord& Record() const { return m_Record; }

  // Phase 4 and the release of every stage still holding resources (also done by the destructor).
  void Release();

 private:
  bool Convert(COxaImageRaster& piece);

  RorUzMoireFn* m_ReduceMoire = nullptr;
  RorUzMoireFn* m_MaskFilterH = nullptr;
  RorUzMoireFn* m_MaskFilterV = nullptr;
  RorUzMoireFn* m_ResolutionConvertH = nullptr;
  RorUzMoireFn* m_ResolutionConvertV = nullptr;
  RorUzMoireRecord m_Record{};
  uint32_t m_Spp = 0, m_Bps = 0;
  bool m_FirstDone = false;
};
