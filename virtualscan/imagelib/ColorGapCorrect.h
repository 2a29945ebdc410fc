#pragma once
// COxaColorGapCorrect: realigns the colour channels of the device's 24-bit pieces through the
// library's "ColorGapCorrect". A run spans the pieces of one page: the library holds a line or two
// back from each piece (the run's HeldLines) and the last piece comes back that much taller.
// Blank padding pieces (the device model's) bypass the library: each is held and handed out one
// piece late, so that the page keeps its order.

#include <cstdint>

#include "virtualscan/imagelib/OxaLibrary.h"

class COxaColorGapCorrect : public CRorUzBase {
 public:
  COxaColorGapCorrect();
  ~COxaColorGapCorrect() override;

  bool BindFunctions() override;

  // First, middle and last piece of a run; the piece takes the corrected lines.
  bool First(COxaImageRaster& piece);
  bool Mid(COxaImageRaster& piece);
  bool Last(COxaImageRaster& piece);
  // A whole page: the last-call flag set, then First.
  bool Whole(COxaImageRaster& image);
  void SetLastCall(bool last) { m_Record.LastCall = last ? 1 : 0; }

  bool FirstBlank(COxaImageRaster& piece);
  bool MidBlank(COxaImageRaster& piece);
  bool LastBlank(COxaImageRaster& piece);

  bool RunOpen() const { return m_Record.Handle != 0; }
  bool BlankHeld() const { return m_BlankHeld; }
  uint32_t HeldLines() const { return m_Record.HeldLines; }
  const RorUzColorGapRecord& Record() const { return m_Record; }

  // Closes an open run without its last piece (the held lines are lost).
  void Release();

 private:
  bool Correct(COxaImageRaster& piece, const char* failure);
  void ResetRecord();

  RorUzColorGapCorrectFn* m_ColorGapCorrect = nullptr;
  RorUzReleaseColorGapHandleFn* m_ReleaseColorGapHandle = nullptr;
  RorUzColorGapRecord m_Record{};
  VSImageInfo m_FirstInfo{};
  COxaImageRaster m_Held;
  bool m_BlankHeld = false;
};
