/*
 * Sends the pieces of a page through one library run whose state lives in m_Record: a nonzero
 * Handle means the run is open, and HeldLines counts the lines the library still keeps. First
 * starts the run, Mid continues it, and Last fetches the remaining lines and clears the record.
 * Blank padding goes round the library and waits in m_Held, with m_BlankHeld set, until a later
 * piece or LastBlank takes it out.
 */
#include "virtualscan/imagelib/ColorGapCorrect.h"

#include <cstring>

#include "virtualscan/imagelib/PieceLines.h"
#include "virtualscan/log/COxaLog.h"


COxaColorGapCorrect::COxaColorGapCorrect() { ResetRecord(); }

COxaColorGapCorrect::~COxaColorGapCorrect() { Release(); }

// Clears the last-call flag along with the handle, so a caller's SetLastCall does not outlive it.
void COxaColorGapCorrect::ResetRecord() {
  m_Record = RorUzColorGapRecord{};
  m_Record.Size = sizeof m_Record;
  m_FirstInfo = VSImageInfo{};
}

void COxaColorGapCorrect::Release() {
  if (RunOpen() && m_ReleaseColorGapHandle != nullptr) m_ReleaseColorGapHandle(&m_Record);
  ResetRecord();
}

bool COxaColorGapCorrect::BindFunctions() {
  m_ColorGapCorrect = Resolve<RorUzColorGapCorrectFn>("ColorGapCorrect");
  m_ReleaseColorGapHandle = Resolve<RorUzReleaseColorGapHandleFn>("ReleaseColorGapHandle");
  return m_ColorGapCorrect != nullptr && m_ReleaseColorGapHandle != nullptr;
}

bool COxaColorGapCorrect::Correct(COxaImageRaster& piece, const char* failure) {
  if (m_ColorGapCorrect == nullptr) return false;
  RorUzImageInfo dst = LibraryImageInfo(piece);
  // Both descriptors name the same buffer: the piece is corrected in place.
  const RorUzImageInfo src = dst;
  const bool last = m_Record.LastCall != 0;
  if (m_ColorGapCorrect(&dst, &src, &m_Record) != kRorUzOk) {
    Log().WriteLine(failure);
    return false;
  }
  // The library may give back fewer lines than it got: of 100 lines with 2 held back, 98 are left
  // and the piece is cut to 98.
  if (dst.Height != src.Height && !CutToHeight(piece, dst.Height)) {
    Log().WriteLine("ReSize Failed.");
    return false;
  }
  // With the handle gone RunOpen is false, so the next piece starts a new run.
  if (last) ResetRecord();
  return true;
}

bool COxaColorGapCorrect::First(COxaImageRaster& piece) {
  const VSImageInfo& info = piece.GetImageInfo();
  if (info.Bps != 8 || info.Spp != 3 || info.Order != PIXEL_ORDER) {
    Log().WriteLine("Error in COxaColorGapCorrect ImageData.");
    return false;
  }
  // A page that starts while the previous one's run is still open would be corrected against it.
  const bool whole = m_Record.LastCall != 0;
  if (RunOpen()) Release();
  // Release has zeroed the record, so the flag the caller set is put back.
  m_Record.LastCall = whole ? 1 : 0;
  // Padding held from before the first image lines goes first, through the same run.
  if (m_BlankHeld) {
    COxaImageRaster joined;
    if (!joined.Attach(m_Held) || !joined.PutContent(piece) || !piece.Attach(joined)) return false;
    // The piece now holds image lines too and must not be routed as padding.
    piece.SetBlankSpace(false);
    m_BlankHeld = false;
  }
  // Taken after the padding was joined. Only the geometry is kept, for Mid and Last to compare
  // with and for Last to build its output from when its piece is empty; the pointer would not
  // outlast the piece.
  m_FirstInfo = piece.GetImageInfo();
  m_FirstInfo.Image = nullptr;
  m_FirstInfo.Size = 0;
  return Correct(piece, "First Function Failed.");
}

bool COxaColorGapCorrect::Whole(COxaImageRaster& image) {
  m_Record.LastCall = 1;
  return First(image);
}

bool COxaColorGapCorrect::Mid(COxaImageRaster& piece) {
  if (!RunOpen()) {
    if (piece.IsBlankSpace()) return FirstBlank(piece);
    Log().WriteLine("This image is First image, First Process start.");
    return First(piece);
  }
  if (piece.IsBlankSpace()) return MidBlank(piece);
  if (piece.GetImageInfo().Sync != m_FirstInfo.Sync) {
    Log().WriteLine("error ImageData.");
    return false;
  }
  m_Record.LastCall = 0;
  return Correct(piece, "Mid Function Failed.");
}

bool COxaColorGapCorrect::Last(COxaImageRaster& piece) {
  // Without a run there are no lines to fetch; at most some padding is still waiting.
  if (!RunOpen()) return m_BlankHeld ? LastBlank(piece) : true;
  Log().WriteLine("OxaColorGaspCorrect Last Process start.");
  VSImageInfo geometry = m_FirstInfo;
  COxaImageRaster none;
  const bool empty = piece.GetSize() == 0;
  if (!empty) {
    const VSImageInfo& info = piece.GetImageInfo();
    if (info.Width != m_FirstInfo.Width || info.Sync != m_FirstInfo.Sync) {
      Log().WriteLine("error image.");
      return false;
    }
    geometry = info;
  }
  // Room for the piece and the held lines: 50 lines with 2 held make 52, an empty last piece makes
  // 2.
  const uint32_t height = (empty ? 0 : geometry.Height) + m_Record.HeldLines;
  COxaImageRaster out;
  RorUzImageInfo dst{};
  dst.StructSize = sizeof dst;
  if (height != 0) {
    if (!CreateLines(out, geometry, height)) {
      Log().WriteLine("CreateImageEx Failed.");
      return false;
    }
    dst = LibraryImageInfo(out);
  }
  const RorUzImageInfo src = empty ? LibraryImageInfo(none) : LibraryImageInfo(piece);
  m_Record.LastCall = 1;
  if (m_ColorGapCorrect == nullptr || m_ColorGapCorrect(&dst, &src, &m_Record) != kRorUzOk) {
    Log().WriteLine("Last Function Failed.");
    return false;
  }
  if (height != 0) {
    if (!CutToHeight(out, dst.Height) || !piece.Attach(out)) {
      Log().WriteLine("ReSize Failed.");
      return false;
    }
  }
  // The last call has ended the run, so the record is cleared without the release function.
  ResetRecord();
  return true;
}

// Delays padding by one piece: what was held goes out in the piece's place and the new padding is
// held instead. The first time nothing was held, and the piece comes back empty.
bool COxaColorGapCorrect::FirstBlank(COxaImageRaster& piece) {
  Log().WriteLine("OxaColorGaspCorrect FirstBlank start.");
  COxaImageRaster given;
  if (m_BlankHeld) {
    COxaImageRaster held;
    if (!held.Attach(m_Held) || !LastBlank(held) || !given.Attach(held)) return false;
  }
  if (!m_Held.Attach(piece) || !piece.Attach(given)) return false;
  piece.SetBlankSpace(false);
  m_BlankHeld = true;
  return true;
}

bool COxaColorGapCorrect::MidBlank(COxaImageRaster& piece) {
  Log().WriteLine("OxaColorGaspCorrect MidBlank start.");
  // The run's held lines come before the padding: they are handed out now, in the padding's place.
  COxaImageRaster given;
  if (RunOpen()) {
    // The raster is still empty, so Last fills it with just the held lines and closes the run.
    if (!Last(given)) return false;
  } else if (m_BlankHeld && !given.Attach(m_Held)) {
    return false;
  }
  if (!m_Held.Attach(piece) || !piece.Attach(given)) return false;
  m_BlankHeld = true;
  return true;
}

// Adds a piece that is not empty behind the held padding, then hands out both as one blank piece.
bool COxaColorGapCorrect::LastBlank(COxaImageRaster& piece) {
  Log().WriteLine("OxaColorGaspCorrect LastBlank start.");
  if (piece.GetSize() != 0) {
    Log().WriteLine("OxaColorGaspCorrect LastBlank input image is not NULL.");
    if (m_Held.GetSize() == 0) {
      if (!m_Held.Attach(piece)) return false;
    } else if (!m_Held.PutContent(piece)) {
      return false;
    }
  }
  // Handed out, not copied: the next page must not start with this page's padding.
  if (!piece.Attach(m_Held)) return false;
  m_BlankHeld = false;
  piece.SetBlankSpace(true);
  return true;
}
