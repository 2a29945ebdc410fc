/*
 * Has the library write a 1-bit version of an 8-bit gray piece into a fresh raster, which then
 * replaces the piece's content. The record filled by Configure goes along with each Binalize call,
 * so its handle can carry state from one piece to the next until ReleaseHandle zeroes it.
 */
#include "virtualscan/imagelib/Binalize.h"

#include "virtualscan/imagelib/PieceLines.h"

COxaBinalize::COxaBinalize() { m_Record.Size = sizeof m_Record; }

COxaBinalize::~COxaBinalize() { ReleaseHandle(); }

bool COxaBinalize::BindFunctions() {
  m_BinalizeRectEx = Resolve<RorUzBinalizeRectExFn>("BinalizeRectEx");
  m_CreateBinalizeHandle = Resolve<RorUzBinalizeHandleFn>("CreateBinalizeHandle");
  m_ReleaseBinalizeHandle = Resolve<RorUzBinalizeHandleFn>("ReleaseBinalizeHandle");
  return m_BinalizeRectEx && m_CreateBinalizeHandle && m_ReleaseBinalizeHandle;
}

void COxaBinalize::Configure(bool halftone, uint32_t slice1, uint32_t slice2, uint32_t parameter) {
  m_Record.Size = sizeof m_Record;
  m_Record.Halftone = halftone ? 1 : 0;
  m_Record.Slice1 = slice1;
  m_Record.Slice2 = slice2;
  m_Record.Parameter = parameter;
  m_Configured = true;
}

void COxaBinalize::ReleaseHandle() {
  if (m_ReleaseBinalizeHandle != nullptr) m_ReleaseBinalizeHandle(&m_Record);
  m_Record.Handle = 0;
  m_Configured = false;
}

bool COxaBinalize::Binalize(COxaImageRaster& piece) {
  // Tested before the binding, so an empty piece succeeds even when no library function is bound.
  if (piece.GetSize() == 0) return true;
  if (m_BinalizeRectEx == nullptr) return false;
  const VSImageInfo info = piece.GetImageInfo();
  VSImageInfo geometry = EmptyImageInfo();
  geometry.Width = info.Width;
  geometry.XRes = info.XRes;
  geometry.YRes = info.YRes;
  geometry.Bps = 1;
  geometry.Spp = 1;
  geometry.Order = PIXEL_ORDER;
  // Whole bytes, rounded up: 1001 pixels take 126 bytes, the last one holding a single pixel.
  geometry.Sync = (info.Width + 7) / 8;
  COxaImageRaster bits;
  if (!CreateLines(bits, geometry, info.Height)) return false;
  RorUzImageInfo dst = LibraryImageInfo(bits);
  const RorUzImageInfo src = LibraryImageInfo(piece);
  if (m_BinalizeRectEx(&dst, &src, &m_Record) != kRorUzOk) return false;
  // The piece keeps its gray content until the library has succeeded.
  return piece.Attach(bits);
}
