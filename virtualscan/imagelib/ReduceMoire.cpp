/*
 * Resamples page pieces through the library's ReduceMoire entry, with m_Record carrying the phase,
 * the geometry and the library's state from call to call. Init fills the record and issues the
 * start phase; First, SetMiddle with Process, and Last then set the phase for the pieces in page
 * order, while Complete takes a whole page at once. Work that needs converting ends in Convert,
 * which sizes an output raster, calls the library and attaches the result to the caller's piece. A
 * zero Handle in the record means no conversion is running, and pieces then come back unchanged
 * with success.
 */
#include "virtualscan/imagelib/ReduceMoire.h"

#include <cstring>

#include "virtualscan/imagelib/PieceLines.h"
#include "virtualscan/log/COxaLog.h"

namespace {

bool ConvertedResolution(const VSImageInfo& info) {
  return (info.XRes == 300 && info.YRes == 300) || (info.XRes == 600 && info.YRes == 600);
}

// Rounds a line up to whole bytes: 1 bit, 1 sample and 1001 pixels give (1001 + 7) / 8 = 126. The
// 64-bit first factor keeps the product from wrapping before the division.
uint32_t LineBytes(uint32_t bits, uint32_t samples, uint32_t width) {
  return static_cast<uint32_t>((uint64_t{bits} * samples * width + 7) / 8);
}

}  // namespace

COxaReduceMoire::COxaReduceMoire() { m_Record.Size = sizeof m_Record; }

COxaReduceMoire::~COxaReduceMoire() { Release(); }

bool COxaReduceMoire::BindFunctions() {
  m_MaskFilterH = Resolve<RorUzMoireFn>("MaskFilterH");
  m_MaskFilterV = Resolve<RorUzMoireFn>("MaskFilterV");
  m_ResolutionConvertH = Resolve<RorUzMoireFn>("ResolutionConvertH");
  m_ResolutionConvertV = Resolve<RorUzMoireFn>("ResolutionConvertV");
  m_ReduceMoire = Resolve<RorUzMoireFn>("ReduceMoire");
  return m_MaskFilterH && m_MaskFilterV && m_ResolutionConvertH && m_ResolutionConvertV && m_ReduceMoire;
}

// Calls the four stage functions directly with the release phase, skipping one whose state is
// nonzero or that was not bound. Clearing Handle afterwards turns Process and Complete into
// pass-through.
void COxaReduceMoire::Release() {
  m_Record.Phase = kMoireRelease;
  const struct {
    RorUzMoireFn* function;
    uint32_t* state;
  } stages[] = {
      {m_MaskFilterH, &m_Record.MaskFilterHState},
      {m_MaskFilterV, &m_Record.MaskFilterVState},
      {m_ResolutionConvertH, &m_Record.ResolutionConvertHState},
      {m_ResolutionConvertV, &m_Record.ResolutionConvertVState},
  };
  for (const auto& stage : stages) {
    if (*stage.state == 0 && stage.function != nullptr) stage.function(nullptr, nullptr, &m_Record);
  }
  m_Record.Handle = 0;
}

bool COxaReduceMoire::Init(uint32_t dstWidth, uint32_t dstLength, uint32_t dstXRes, uint32_t dstYRes,
                           uint32_t srcWidth, uint32_t srcLength, uint32_t srcXRes, uint32_t srcYRes) {
  Log().WriteLine("COxaReduceMoire::Init");
  Log().Write("dstWidth = %d, dstHeight = %d, dstXRes = %d, dstYRes = %d", static_cast<int>(dstWidth),
              static_cast<int>(dstLength), static_cast<int>(dstXRes), static_cast<int>(dstYRes));
  Log().Write("srcWidth = %d, srcHeight = %d, srcXRes = %d, srcYRes = %d", static_cast<int>(srcWidth),
              static_cast<int>(srcLength), static_cast<int>(srcXRes), static_cast<int>(srcYRes));
  if (m_ReduceMoire == nullptr && !Initialize()) return false;
  if (m_Record.Handle != 0) Release();
  // Must follow the release above, which still needs the old record. The reset also clears Handle
  // and SavedLine2, so the early return below leaves nothing of the last page behind.
  m_Record = RorUzMoireRecord{};
  m_Record.Size = sizeof m_Record;
  m_FirstDone = false;
  // Nothing to convert: every piece passes as it is.
  if (dstXRes == srcXRes && dstYRes == srcYRes) return true;
  m_Record.DstWidth = dstWidth;
  m_Record.DstLength = dstLength;
  m_Record.DstXRes = dstXRes;
  m_Record.DstYRes = dstYRes;
  m_Record.SrcWidth = srcWidth;
  m_Record.SrcLength = srcLength;
  m_Record.SrcXRes = srcXRes;
  m_Record.SrcYRes = srcYRes;
  m_Record.Phase = kMoireStart;
  return m_ReduceMoire(nullptr, nullptr, &m_Record) == kRorUzOk;
}

// The format kept here is what Last falls back on when the closing piece is empty and has none of
// its own.
void COxaReduceMoire::SetMiddle(uint32_t samplesPerPixel, uint32_t bitsPerSample) {
  m_Record.Phase = kMoireMiddle;
  m_Spp = samplesPerPixel;
  m_Bps = bitsPerSample;
}

bool COxaReduceMoire::First(COxaImageRaster& piece) {
  const VSImageInfo& info = piece.GetImageInfo();
  m_Record.Phase = kMoireFirst;
  m_Spp = info.Spp;
  m_Bps = info.Bps;
  return Process(piece);
}

bool COxaReduceMoire::Process(COxaImageRaster& piece) {
  const VSImageInfo& info = piece.GetImageInfo();
  if (m_Record.Handle == 0 || piece.GetSize() == 0 || info.Height == 0 || !ConvertedResolution(info)) return true;
  return Convert(piece);
}

bool COxaReduceMoire::Convert(COxaImageRaster& piece) {
  if (m_ReduceMoire == nullptr) return false;
  const VSImageInfo info = piece.GetImageInfo();
  VSImageInfo geometry = info;
  geometry.Width = m_Record.DstWidth;
  geometry.Sync = LineBytes(info.Bps, info.Spp, m_Record.DstWidth);
  geometry.XRes = m_Record.DstXRes;
  geometry.YRes = m_Record.DstYRes;
  const uint32_t srcLength = m_Record.SrcLength != 0 ? m_Record.SrcLength : 1;
  // Scales the piece's height by the page's ratio and adds five spare lines: 3300 target lines for
  // 6600 source lines and a piece of 256 give 128 + 5 = 133. The surplus is cut off once the
  // library has reported the real height.
  const uint64_t rows = uint64_t{m_Record.DstLength} * info.Height / srcLength + 5;
  COxaImageRaster out;
  if (rows > UINT32_MAX || !CreateLines(out, geometry, static_cast<uint32_t>(rows))) return false;
  RorUzImageInfo dst = LibraryImageInfo(out);
  const RorUzImageInfo src = LibraryImageInfo(piece);
  if (m_ReduceMoire(&dst, &src, &m_Record) != kRorUzOk) return false;
  if (!CutToHeight(out, dst.Height)) return false;
  if (m_Record.Phase == kMoireFirst) m_FirstDone = true;
  return piece.Attach(out);
}

bool COxaReduceMoire::Last(COxaImageRaster& piece) {
  m_Record.Phase = kMoireLast;
  // Held lines come back only through a piece the library converts; any other passes as it is.
  if (m_Record.SavedLine2 == 0 || (piece.GetSize() != 0 && !ConvertedResolution(piece.GetImageInfo()))) {
    return Process(piece);
  }
  Log().WriteLine("COxaReduceMoire::Last m_Info.savedLine2");
  // The held lines are drawn out by feeding the library SavedLine2 extra zeroed lines after the
  // piece: 100 lines with 8 held become a raster of 108.
  VSImageInfo geometry;
  uint32_t height;
  if (piece.GetSize() != 0) {
    geometry = piece.GetImageInfo();
    height = geometry.Height + m_Record.SavedLine2;
  } else {
    geometry = EmptyImageInfo();
    geometry.Width = m_Record.SrcWidth;
    geometry.Bps = m_Bps;
    geometry.Spp = m_Spp;
    geometry.Sync = LineBytes(m_Bps, m_Spp, m_Record.SrcWidth);
    geometry.XRes = m_Record.SrcXRes;
    geometry.YRes = m_Record.SrcYRes;
    height = m_Record.SavedLine2;
  }
  Log().Write("SavedLine : %d", static_cast<int>(m_Record.SavedLine2));
  COxaImageRaster work;
  if (!CreateLines(work, geometry, height)) return false;
  const uint32_t bytes = piece.GetSize();
  if (bytes != 0) {
    if (bytes > work.GetSize()) return false;
    std::memcpy(work.GetBuffer(), piece.GetBuffer(), bytes);
  }
  std::memset(work.GetBuffer() + bytes, 0, work.GetSize() - bytes);
  if (!Process(work)) return false;
  // When the conversion yields no bytes, the piece keeps what it came with.
  return work.GetSize() == 0 || piece.Attach(work);
}

bool COxaReduceMoire::Complete(COxaImageRaster& image) {
  const VSImageInfo& info = image.GetImageInfo();
  m_Record.Phase = kMoireWholePage;
  m_Spp = info.Spp;
  m_Bps = info.Bps;
  if (m_Record.Handle == 0 || image.GetSize() == 0) return true;
  return Convert(image);
}
