#pragma once
// COxaEdge: edge emphasis of the pieces of a page through the library's edge functions. The
// library holds lines back from the first piece (a line of context below each line it sharpens);
// the last piece returns them.

#include <cstdint>

#include "virtualscan/imagelib/OxaLibrary.h"

class COxaEdge : public CRorUzBase {
 public:
  COxaEdge();
  ~COxaEdge() override;

  bool BindFunctions() override;

  // Intensity 1..255 (0: the step is off) and the mode word; a colour page adds its bias at Start.
  void SetIntensity(uint32_t intensity, uint32_t mode = 0);
  bool Start(COxaImageRaster& piece);
  bool Continue(COxaImageRaster& piece);
  bool Finish(COxaImageRaster& piece);
  bool Whole(COxaImageRaster& image);

  bool Running() const { return m_Record.Handle != 0; }
  uint32_t HeldLines() const { return m_Saved.Height; }
  const RorUzEdgeRecord& Record() const { return m_Record; }

  void Release();

 private:
  bool PrepareColor(const VSImageInfo& info);
  bool CallInPlace(RorUzEdgeFn* function, COxaImageRaster& piece);

  RorUzEdgeFn* m_EdgeFuncStartEx = nullptr;
  RorUzEdgeFn* m_EdgeFuncContEx = nullptr;
  RorUzEdgeFn* m_EdgeFuncFinishEx = nullptr;
  RorUzEdgeFn* m_EdgeFuncEx = nullptr;
  RorUzEdgeHandleFn* m_CreateEdgeFuncHandle = nullptr;
  RorUzEdgeHandleFn* m_ReleaseEdgeFuncHandle = nullptr;
  RorUzEdgeRecord m_Record{};
  uint32_t m_Intensity = 0;
  VSImageInfo m_Saved{};
};
