/*
 * Sharpens a page that comes in pieces or whole, with m_Record carrying the settings and the
 * library's handle from call to call. Start opens a run, Continue feeds it and Finish closes it;
 * without an open run, Continue acts as Start and Finish as Whole. m_Saved keeps the geometry and
 * number of the lines the library still owes, so that Finish can make room for them.
 */
#include "virtualscan/imagelib/Edge.h"

#include "virtualscan/imagelib/PieceLines.h"

COxaEdge::COxaEdge() { m_Record.Size = sizeof m_Record; }

COxaEdge::~COxaEdge() { Release(); }

bool COxaEdge::BindFunctions() {
  m_EdgeFuncStartEx = Resolve<RorUzEdgeFn>("EdgeFuncStartEx");
  m_EdgeFuncContEx = Resolve<RorUzEdgeFn>("EdgeFuncContEx");
  m_EdgeFuncFinishEx = Resolve<RorUzEdgeFn>("EdgeFuncFinishEx");
  m_EdgeFuncEx = Resolve<RorUzEdgeFn>("EdgeFuncEx");
  m_CreateEdgeFuncHandle = Resolve<RorUzEdgeHandleFn>("CreateEdgeFuncHandle");
  m_ReleaseEdgeFuncHandle = Resolve<RorUzEdgeHandleFn>("ReleaseEdgeFuncHandle");
  return m_EdgeFuncStartEx && m_EdgeFuncContEx && m_EdgeFuncFinishEx && m_EdgeFuncEx && m_CreateEdgeFuncHandle &&
         m_ReleaseEdgeFuncHandle;
}

void COxaEdge::Release() {
  // The library finds its handle in the record, so the field is zeroed only after this call.
  if (m_ReleaseEdgeFuncHandle != nullptr) m_ReleaseEdgeFuncHandle(&m_Record);
  m_Record.Handle = 0;
  m_Saved = VSImageInfo{};
}

void COxaEdge::SetIntensity(uint32_t intensity, uint32_t mode) {
  m_Intensity = intensity;
  m_Record.Intensity = intensity;
  m_Record.Mode = mode;
}

bool COxaEdge::PrepareColor(const VSImageInfo& info) {
  // A run left open by a page that never finished is dropped before the next one starts.
  if (Running()) Release();
  m_Record.Intensity = m_Intensity;
  // Only pages with three samples in pixel order get the bias, the colour mode and a handle made
  // beforehand; others go on with the plain intensity.
  if (info.Spp != 3 || info.Order != PIXEL_ORDER) return true;
  // The bias is added to the intensity set for the page, once, however often a page starts.
  m_Record.Intensity = m_Intensity + kEdgeColorBias;
  m_Record.Mode = kEdgeColorMode;
  return m_CreateEdgeFuncHandle != nullptr && m_CreateEdgeFuncHandle(&m_Record) == kRorUzOk;
}

bool COxaEdge::CallInPlace(RorUzEdgeFn* function, COxaImageRaster& piece) {
  if (function == nullptr) return false;
  RorUzImageInfo dst = LibraryImageInfo(piece);
  // Copied before the call because the library writes the resulting height into dst; both
  // descriptors point at the same pixels.
  const RorUzImageInfo src = dst;
  if (function(&dst, &src, &m_Record) != kRorUzOk) return false;
  // Lines given and not returned are held; the first piece that carried lines lends its geometry.
  if (src.Height != 0 && m_Saved.StructSize == 0) {
    m_Saved = piece.GetImageInfo();
    m_Saved.Image = nullptr;
    m_Saved.Size = 0;
    m_Saved.Height = 0;
  }
  // A first piece of 100 lines that comes back with 99 leaves one line owed.
  m_Saved.Height += src.Height - dst.Height;
  return CutToHeight(piece, dst.Height);
}

bool COxaEdge::Start(COxaImageRaster& piece) {
  m_Saved = VSImageInfo{};
  if (!PrepareColor(piece.GetImageInfo())) return false;
  return CallInPlace(m_EdgeFuncStartEx, piece);
}

bool COxaEdge::Continue(COxaImageRaster& piece) {
  if (!Running()) return Start(piece);
  return CallInPlace(m_EdgeFuncContEx, piece);
}

bool COxaEdge::Finish(COxaImageRaster& piece) {
  if (!Running()) return Whole(piece);
  if (m_EdgeFuncFinishEx == nullptr) return false;
  if (m_Saved.Height == 0) {
    const bool done = CallInPlace(m_EdgeFuncFinishEx, piece);
    if (done) m_Saved = VSImageInfo{};
    return done;
  }
  COxaImageRaster out;
  // With one line owed and a last piece of 60, the result needs 61 lines, more than the piece's
  // own buffer was made for. The piece is replaced only after the library has succeeded.
  if (!CreateLines(out, m_Saved, m_Saved.Height + piece.GetImageInfo().Height)) return false;
  RorUzImageInfo dst = LibraryImageInfo(out);
  const RorUzImageInfo src = LibraryImageInfo(piece);
  if (m_EdgeFuncFinishEx(&dst, &src, &m_Record) != kRorUzOk) return false;
  if (!CutToHeight(out, dst.Height) || !piece.Attach(out)) return false;
  m_Saved = VSImageInfo{};
  return true;
}

bool COxaEdge::Whole(COxaImageRaster& image) {
  m_Saved = VSImageInfo{};
  if (!PrepareColor(image.GetImageInfo())) return false;
  if (image.GetSize() == 0) {
    // PrepareColor may just have made a handle, and no library call follows here to use it.
    Release();
    return true;
  }
  const bool done = CallInPlace(m_EdgeFuncEx, image);
  m_Saved = VSImageInfo{};
  return done;
}
