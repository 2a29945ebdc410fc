#pragma once
// What the scan set-up commands leave in the member block for the rest of the scan: the batch
// state of DEFINE SCAN MODE, the window each SET WINDOW sent and the panel snapshot of the scan
// start. Written on the scan thread (and by SetManualFeedMode on the application thread), read
// later by the image data path.

#include <array>
#include <cstdint>
#include <vector>

#include "driver/OxaClassLib/CCritSec.h"

// Side indexes of the per-side records.
inline constexpr int32_t kSideFront = 0;
inline constexpr int32_t kSideBack = 1;

// A colour-lattice download that a drop-out page asks for.
struct LatticeRequest {
  int32_t Window = 0;
  bool DropOut = false;
  bool Emphasis = false;
  int32_t Rgb = 0;
  int32_t Range = 0;
};

// A window rectangle in 1/1200 inch: left, top, right, bottom.
struct WindowRectC {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

// A window as left, top, width and length.
struct WindowPlaceC {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Length = 0;
};

// What the last SET WINDOW sent, read back from its parameter block.
struct SentWindowC {
  int32_t WindowId = 0;
  int32_t XResolution = 0;
  int32_t YResolution = 0;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Length = 0;
  int32_t BitsPerPixel = 0;
  int32_t Composition = 0;
  int32_t CompressionType = 0;
  int32_t Rotation = 0;
};

// The tone a side's window asked of the device.
struct WindowToneC {
  int32_t Brightness = 0;   // 0 counts as the middle, 128
  int32_t Contrast = 0;     // device value 1..255, 0 counts as the middle
  int32_t Composition = 0;  // image composition of the window
};

// The size of one side's window as the device delivers it.
struct WindowSizeC {
  int32_t Pixels = 0;
  int32_t Lines = 0;
  int32_t BytesPerLine = 0;
  int64_t BufferSize = 0;
};

// The operator panel's record (68 bytes, seventeen 32-bit words, word 10 holding three bytes), as
// a panel read returns it; key words are 0 or 1, and what a read does not fill stays 0.
struct PanelKeyState {
  int32_t StartKey = 0;
  int32_t StopKey = 0;
  int32_t AE = 0;
  int32_t NPNegative = 0;
  int32_t NPPositive = 0;
  int32_t NPAuto = 0;
  int32_t BorderNone = 0;
  int32_t BorderFraming = 0;
  int32_t BorderErase = 0;
  int32_t BorderMargin = 0;
  uint8_t Brightness = 0;
  uint8_t AEIntensity = 0;
  uint8_t NumberOfPages = 0;
  int32_t Rotation = 0;
  int32_t NewFileKey = 0;
  int32_t CountOnlyKey = 0;
  int32_t MFKey = 0;
  int32_t StartLED = 0;
  int32_t PanelCounter = 0;
};
static_assert(sizeof(PanelKeyState) == 68);

struct ScanSetupStateC {
  // ---- DEFINE SCAN MODE ----
  // The BATCH bit last sent (the re-sampling pass sends it again).
  bool m_LastBatchBit = false;
  // Batch mode for the scan: ScanAhead was not 0 at the set-up. STOP BATCH only then.
  bool m_BatchMode = false;
  // The scan-ahead page limit at batch start, and the count per sheet last sent.
  int32_t m_ScanAheadMaxPages = 0;
  int32_t m_BatchCount = 0;
  // The sheets the driver has read to their end since the last SCAN: in BATCH with a count, the
  // device's batch is over once they reach it.
  int32_t m_SheetsReadInBatch = 0;
  // The sheets kept for re-reading that the device dropped since the last SCAN (read to their end
  // or skipped blank): in BATCH with a count, the device's batch is over once they reach it.
  int32_t m_KeptSheetsInBatch = 0;
  // A sheet blank on both sides was dropped from the batch since its SCAN.
  bool m_SheetDroppedInBatch = false;
  // The pages the engine still wants when a counted batch is started again within its run (a
  // dropped sheet took a place in the last one); 0: the tag's count.
  int32_t m_BatchPagesLeft = 0;
  // A second separation state: 2 is reset after a page carried the separation.
  int32_t m_SecondSeparation = 0;
  // Drop-out colours and colour emphasis kept per window (else window 1 serves every window).
  bool m_DropOutPerWindow = false;
  bool m_EmphasisPerWindow = false;
  // The device finds the skew itself (set for this model at open).
  bool m_DeskewDetect = true;
  // Brightness steps of the ASC filter.
  int32_t m_BrightnessSteps = 9;
  // The colour lattices the last drop-out page asked for, in download order.
  std::vector<LatticeRequest> m_LatticeRequests;

  // ---- SET WINDOW ----
  SentWindowC m_LastWindow;
  std::array<int32_t, 2> m_Rotation{};
  int32_t m_LastRotation = 0;
  std::array<WindowSizeC, 2> m_WindowSize{};
  // Each side's tone as last sent: the device's tone curve of the pages it delivers.
  std::array<WindowToneC, 2> m_WindowTone{};
  // Each side's window outside the re-sampling pass; the pass stays inside it.
  std::array<WindowRectC, 2> m_SavedWindow{};
  // Their resolutions (dots per inch, across and down): the device cuts a page read again out of
  // the first at whole pixels of these.
  std::array<int32_t, 2> m_SavedXResolution{};
  std::array<int32_t, 2> m_SavedYResolution{};
  // Each side's window in pixels at the scan resolution.
  std::array<WindowPlaceC, 2> m_WindowPixels{};

  // ---- Scan start ----
  PanelKeyState m_PanelSnapshot;
  // Serialises the snapshot's copy with its other users.
  CCritSec m_SnapshotSection;
  // Off: the scan start takes no panel snapshot.
  bool m_PanelReadSwitch = true;
  // Set by the dialog start hook, cleared by a panel read.
  bool m_DialogPanelFlag = false;
};
