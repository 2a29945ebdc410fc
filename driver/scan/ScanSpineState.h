#pragma once
// The scan spine's working state in the member block: which scan callback runs, the sixteen
// scan-state flags' names, the batch's and the page's bytes, and the read records of each side.
//
// The callbacks run on the scan thread, ScanPageLoaded and ScanPageToAppFinish on the application's
// thread; the tag setters read the busy word and the stop and cancel requests cross threads, so
// every word that two threads touch is atomic (release on the writer's side of a request,
// acquire on the reader's).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "driver/commands/CommandRecords.h"
#include "driver/scan/AutoColor.h"
#include "driver/scan/BlankSkipParams.h"
#include "driver/scan/ReSamplingDecision.h"

class CMultiScanList;
class CImageInfo;
class CLargeBuffer;

// The image's lines written to the stream from its start, as the application reads them (colour
// samples side by side, whole bytes a line); the stream is left rewound. The bytes of a line.
// A write that fails is traced under `unit` and thrown as -4500.
uint32_t WritePageLines(CLargeBuffer& stream, const CImageInfo& image, const char* unit);

// Deletes a sheet's multi-scan list where the list is a whole type (MultiScan.cpp).
struct SheetListDeleterC {
  void operator()(CMultiScanList* list) const;
};

// Where in the page flow the per-sheet routines run.
enum PageScanType : int32_t {
  kTypeBatchStart = 1,
  kTypePageLoaded = 2,
  kTypePageStart = 3,
};
// TagReadPage bit: the sheet is read whole for the blank-page test.
inline constexpr int32_t kReadPageBlankSkip = 4;
// The scan panel's answer to a cancelled pre-scan; ScanErrProc makes it -4526.
inline constexpr int32_t kErrPrescanCancelled = -4701;

// Bits of the busy word: which scan callback is running.
enum ScanCallbackBit : uint32_t {
  kBusyPageLoaded = 0x001,
  kBusyBatchStart = 0x002,
  kBusyPageStart = 0x004,
  kBusyFirstRead = 0x008,
  kBusyForwardTags = 0x010,
  kBusyPageFinish = 0x020,
  kBusyBatchFinish = 0x040,
  kBusyStop = 0x080,
  kBusyCancel = 0x100,
  kBusyReadPanel = 0x200,
};
// Any of these: a scan callback is in progress (the tag setters' test).
inline constexpr uint32_t kBusyAnyScanCallback = 0x3FF;

// Flags of the scan state (SetScanState masks).
enum ScanStateBit : uint32_t {
  kScanStatePageProcessing = 0x0001,  // SCAN sent; the device delivers the sides of a sheet
  kScanStateConditionsSet = 0x0020,   // windows and scan mode sent
  kScanStateRescanSent = 0x0100,
  kScanStateRescanConditions = 0x0200,
  kScanStateModeSelected = 0x0400,
  kScanStateJpegSizePatched = 0x4000,
};
inline constexpr uint32_t kScanStateAll = 0xFFFF;

// One side's READ plan: set up at the side's first read, reset at its end.
struct SideReadRecordC {
  bool Started = false;
  bool LargeTransfer = false;
  uint32_t TotalBytes = 0;
  uint32_t Granularity = 2;
  uint32_t PieceCount = 0;
  uint32_t PieceSize = 0;
  uint32_t LastPieceSize = 0;
  uint64_t BytesRead = 0;

  void Reset() {
    const uint32_t granularity = Granularity;
    *this = SideReadRecordC{};
    Granularity = granularity;
  }
};

// What a kept side of a page image buffer still has to deliver.
struct SideReplayC {
  bool Pending = false;     // the buffer holds a side still to be delivered
  bool Ended = false;       // the replay reached the end of the side
  uint32_t BytesPerLine = 0;

  void Clear() { *this = SideReplayC{}; }
};

// The values that decide whether kept page data still fit the settings.
struct ImageParameterKeyC {
  int32_t Values[20] = {};
  int32_t ScanSide = 0;
  bool operator==(const ImageParameterKeyC&) const = default;
};

struct ScanSpineC {
  // ---- Shared between threads ----
  std::atomic<uint32_t> m_CallbackBusy{0};
  std::atomic<bool> m_bScanBatchFinish{false};
  std::recursive_mutex m_csBatchFinish;
  std::atomic<bool> m_bStopIssued{false};
  std::atomic<bool> m_StartKeyLatch{false};
  std::atomic<bool> m_StopKeyLatch[2] = {false, false};
  std::atomic<bool> m_bDriverEnding{false};
  std::atomic<int32_t> m_WindowsPerSheet{0};
  std::atomic<uint32_t> m_LastPageTick[2] = {0, 0};
  std::atomic<bool> m_StopPending{false};
  std::atomic<bool> m_PageLoopRunning{false};
  std::atomic<bool> m_PageLoadedRunning{false};

  // ---- The batch (scan thread) ----
  int32_t m_lLastError = 0;
  uint32_t m_dwBatchStartTick = 0;
  int32_t m_lCompression = 0;
  int32_t m_lDetectJobSep = 0;
  int32_t m_lDocumentPlace = 0;
  int32_t m_lLoadedDocumentPlace = 0;
  int32_t m_lTagPreScan = 0;
  int32_t m_EngineArgument = 0;
  int32_t m_ScanAheadMaxPages = 0;
  bool m_bScanAhead = false;
  bool m_bDuplex = false;
  bool m_bFrontSide = true;
  bool m_bReSamplingNotErase = false;
  bool m_FrontBackSame = true;
  bool m_FirstPageStarted = false;
  bool m_OutOfPaperLatch = false;
  bool m_StopLatch = false;
  bool m_EjectFlag = false;
  bool m_PageByte = false;
  bool m_NoPaperPending = false;
  int32_t m_FeedSkip = 0;
  int32_t m_SimulatedRetries = 0;
  int32_t m_BatchPageIndex = 0;
  int32_t m_PageCounter = 0;
  bool m_PageSent = false;

  // ---- The page ----
  bool m_PatchCode = false;
  // The patch code read on the sheet: found, read cleanly, and its kind.
  struct PatchCodeResultC {
    bool Present = false;
    bool Valid = false;
    int32_t Code = 0;
  } m_PatchCodeResult;
  // The extra image being scanned was asked for by the barcode reader.
  bool m_BarcodeScan = false;
  bool m_TwainSepRequested = false;
  bool m_TwainSepHandled = false;
  bool m_BatchSepPending = false;
  bool m_BatchSepHandled = false;
  int32_t m_PageBitsPerSample = 0;
  int32_t m_PartitionByte = 0;

  // ---- Reading ----
  bool m_LineInfoValid = false;
  TransferSize m_LineInfo;
  SideReadRecordC m_SideRead[2];
  SideReplayC m_Replay[2];
  uint32_t m_PagesRead = 0;

  ImageParameterKeyC m_LastImageParameters;
  bool m_LastImageParametersValid = false;

  // ---- Page options ----
  // Page-type detection of the batch: made with the re-sampling pass, gone at batch finish.
  std::unique_ptr<AutoColorC> m_pAutoColor;
  // The image request of the re-scan in progress.
  ScanPageRequest m_CurrentRequest;
  // The sheet's multi-scan list: made by the page scan, taken by the page options of the same call.
  std::unique_ptr<CMultiScanList, SheetListDeleterC> m_pSheetList;
  // The page being started has had its window's own re-scan.
  bool m_WindowReScanned = false;
  // The pieces of a re-scan read for a page option, kept for the batch.
  std::vector<uint8_t> m_ReScanScratch;
  BlankSkipParamsC m_BlankSkipParams;
  // The blank test's last answer (a blank page).
  bool m_BlankPage = false;
  // The blank-skip loop read a sheet to its end: that sheet's SCAN is spent.
  bool m_BlankSkipSheetRead = false;
  // Each side of the two-sided sheet kept in the page buffers has had its blank test.
  bool m_BlankJudged[2] = {false, false};
  // The measurements of the sheet in the page buffers stand in the other side's places.
  bool m_MeasurementsCrossed = false;
  // The folded sheet's two sides are one image in the front buffer.
  bool m_SpreadMerged = false;
};
