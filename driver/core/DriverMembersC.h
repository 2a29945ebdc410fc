#pragma once
// The driver's mutable working state, kept apart from its tag members and the framework parts.
// OxaDriverC owns one block (pM); members are built in declaration order and destroyed in reverse.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/OxaClassLib/CCritSec.h"
#include "driver/OxaClassLib/CLargeBuffer.h"
#include "driver/OxaClassLib/CRegistryKey.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/commands/CommandRecords.h"
#include "driver/OxaClassLib/DeskewInfo.h"
#include "driver/core/EnhancePanelSwitches.h"
#include "driver/core/MessageHookState.h"
#include "driver/core/PageFlowState.h"
#include "driver/core/PageParams.h"
#include "driver/core/TableSets.h"
#include "driver/core/SupportLibrary.h"
#include "framework/values/SDKRatC.h"
#include "platform/library/Library.h"
#include "platform/lock/DeviceLock.h"
#include "platform/process/Process.h"
#include "platform/timer/Timer.h"
#include "driver/commands/ScanSetupState.h"
#include "driver/scan/ScanSpineState.h"
#include "driver/panel/PanelState.h"
#include "driver/panel/PrescanState.h"

class CImageInfo;
class SDKMsgC;

// Front, back and a third flag.
struct SideFlagsC {
  uint8_t m_Front = 0;
  uint8_t m_Back = 0;
  uint8_t m_Third = 0;

  void SetFront() { m_Front = 1; }
  void ClearFront() { m_Front = 0; }
  void SetBack() { m_Back = 1; }
  void ClearBack() { m_Back = 0; }
  bool IsFront() const { return m_Front != 0; }
  bool IsBack() const { return m_Back != 0; }
  void SetBoth() { m_Front = m_Back = 1; }
  void SetFrontOnly() { m_Front = 1, m_Back = 0; }
  void SetBackOnly() { m_Front = 0, m_Back = 1; }
  bool Any() const { return m_Front || m_Back; }
  bool Both() const { return m_Front && m_Back; }
  bool None() const { return !m_Front && !m_Back; }
  bool Reset() {
    m_Front = m_Back = 0;
    return true;
  }
  void ClearThird() { m_Third = 0; }
};

struct ReSamplingStateC {
  int32_t m_Value = 0;
  bool m_Active = false;
  bool m_FullReread = false;
  // Decided for the sheet (DecideReSampling); m_Active then tells whether it is on.
  bool m_Decided = false;

  void Clear() {
    m_Active = m_FullReread = m_Decided = false;
    m_Value = 0;
  }
  // The page is read again whole.
  bool IsFull() const { return m_FullReread; }
};

// A state with a time limit; the start tick comes from the process clock.
struct TimedStateC {
  int32_t m_Value = -1;
  int32_t m_SecondValue = -1;
  int32_t m_Type = 0;
  uint32_t m_TimeoutMs = 10000;
  uint32_t m_StartTick = 0;
  bool m_Active = false;

  void Start(int32_t value, int32_t type);
  // Replaces the time limit and nothing else.
  void SetTimeout(uint32_t milliseconds) { m_TimeoutMs = milliseconds; }
  // Active and younger than the time-out; a query that finds it expired resets it.
  bool IsValid();
  // Forgets the state (the second value too when asked); the time-out stays.
  void Reset(bool alsoSecond);
  bool IsActive() const { return m_Active; }
};

// The operator panel's not-separate key as last read, and when.
struct NotSeparateKeyCacheC {
  static constexpr uint32_t kTimeoutMs = 1000;
  std::mutex m_Lock;
  bool m_Read = false;
  uint32_t m_Tick = 0;
  int32_t m_MFKey = 0;
};

// A timer on the tick count: running while armed and within its time-out.
struct TickTimerC {
  uint32_t m_TimeoutMs = 10000;
  uint32_t m_StartTick = 0;
  bool m_Armed = false;

  void Arm();
  // A query that finds the timer no longer running clears it.
  bool IsRunning();
  void SetTimeout(uint32_t milliseconds) { m_TimeoutMs = milliseconds; }
};

// The driver's open settings dialogs: a window and its kind per slot. Kind 0 is never listed.
class OpenDialogListC {
 public:
  static constexpr int32_t kSlots = 39;
  explicit OpenDialogListC(void* owner) : m_Owner(owner) {}
  // Brings the window forward, decorates it and lists it in the first free slot; false when it is
  // not listed (kind 0, or all slots taken).
  bool Register(uintptr_t window, int32_t kind);
  // Frees the window's slots of that kind and every slot whose window is gone; a null window frees
  // every slot of the kind.
  void Unregister(uintptr_t window, int32_t kind);
  void Clear(uintptr_t window);
  // The kind of the slot holding the window; 0 for none.
  int32_t GetKind(uintptr_t window) const;
  // Whether a live window of the kind is listed; a kind below 0 asks for any.
  bool IsOpen(int32_t kind = -1) const;
  bool AnyOpen() const { return IsOpen(-1); }
  // Sends the message to every live listed window (of the kind).
  void Broadcast(uint32_t message, uintptr_t wParam, intptr_t lParam) const;
  void BroadcastToKind(int32_t kind, uint32_t message, uintptr_t wParam, intptr_t lParam) const;
  void* Owner() const { return m_Owner; }

 private:
  struct Entry {
    uintptr_t m_Window = 0;
    int32_t m_Kind = 0;
  };
  void* m_Owner;
  Entry m_Entries[kSlots] = {};
  int32_t m_Final = 0;
};

// One side's page held in the driver: the data, an attached object and the page's parameters.
class PageImageBufferC {
 public:
  PageImageBufferC();
  ~PageImageBufferC();
  PageImageBufferC(const PageImageBufferC&) = delete;
  PageImageBufferC& operator=(const PageImageBufferC&) = delete;

  CLargeBuffer& Buffer() { return m_Buffer; }
  bool HoldsData() const { return m_HoldsData != 0; }
  void SetHoldsData(bool holds) { m_HoldsData = holds ? 1 : 0; }
  // The most bytes the page may take in memory before it moves to its temporary file.
  void SetMaximumSize(uint32_t bytes) { m_Buffer.SetBufferSize(bytes); }
  uint32_t MaximumSize() const { return m_Buffer.Limit(); }
  TIP& PageParameters() { return m_Parameters; }
  // The page has been through the page filter once: its bytes are the filtered image's lines, and
  // the image itself is attached until it is taken.
  bool IsProcessed() const { return m_Processed != 0; }
  void AttachProcessedImage(std::unique_ptr<CImageInfo> image);
  std::unique_ptr<CImageInfo> TakeProcessedImage();
  // The pre-scan's view of the page: busy while the view shows it; the view's image and the one
  // before it, each with the values it was made with, so that a value moved and moved back finds
  // its image again.
  bool IsBusy() const { return m_Busy; }
  void SetBusy(bool busy) { m_Busy = busy; }
  // The image made with the values, made current; null when neither was.
  const CImageInfo* FindViewImage(const PrescanViewKeyC& key);
  // The new current image; the current one becomes the one before.
  void KeepViewImage(std::unique_ptr<CImageInfo> image, const PrescanViewKeyC& key);
  void DropViewImage();
  // The page's bytes and parameters back to empty; the views and the busy flag stay.
  void ClearPageKeepingViews();

  // Buffer, attached object, geometry, flags, owned blocks and parameters back to empty.
  void Clear();

 private:
  CLargeBuffer m_Buffer;
  std::unique_ptr<SDKMsgC> m_Attached;  // the page image that goes with the data
  std::unique_ptr<CImageInfo> m_Image;  // the filtered image, until taken
  int32_t m_Processed = 0;
  int32_t m_Width = 0;
  int32_t m_Length = 0;
  int32_t m_LineBytes = 0;
  uint32_t m_Flags = 0;
  std::unique_ptr<uint8_t[]> m_OwnedBlocks[2];
  TIP m_Parameters{};
  int32_t m_HoldsData = 0;
  bool m_Busy = false;
  std::unique_ptr<CImageInfo> m_View[2];  // current, before
  PrescanViewKeyC m_ViewKey[2];
};

struct TwoFlagC {
  uint8_t m_First = 0;
  uint8_t m_Second = 0;
};

struct FlagC {
  uint8_t m_Flag = 0;
  void Clear() { m_Flag = 0; }
};

struct PageInfoRecordC {
  int32_t m_Fields[8] = {};
  void Reset() {
    for (int32_t& field : m_Fields) field = 0;
    m_Fields[0] = 1;
  }
};

struct PairAccumulatorC {
  int64_t m_First = 0;
  int64_t m_Second = 0;
  void Add(int32_t a, int32_t b) {
    m_First += a;
    m_Second += b;
  }
};

// Automatic brightness of one image type: offered or not, and its range.
struct AutoBrightnessC {
  uint8_t Enabled = 0;
  int32_t Minimum = 0;
  int32_t Maximum = 0;
  int32_t Default = 0;
};

// Whether the page, this page or the next starts a new separation.
class ScannerSeparationC {
 public:
  // Each writes its trace line.
  void SetNone();
  void SetThisPage();
  void SetNextPage();
  int32_t Get() const { return m_Value; }

 private:
  int32_t m_Value = 0;
};

class VedAvaviC;
class VedAvaviLogC;

// One size detection of the device: the document's area and the reference area that bounds it,
// in inches (values over the basic resolution).
struct DetectedSizeC {
  SDKRatC UpperLeftX;
  SDKRatC UpperLeftY;
  SDKRatC Width;
  SDKRatC Length;
  SDKRatC ReferenceUpperLeftX;
  SDKRatC ReferenceUpperLeftY;
  SDKRatC ReferenceWidth;
  SDKRatC ReferenceLength;
  uint8_t Valid = 0;
};

// A detected rectangle in the device's basic-resolution units.
struct DetectedRectC {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

struct DriverMembersC {
  DriverMembersC();
  ~DriverMembersC();
  DriverMembersC(const DriverMembersC&) = delete;
  DriverMembersC& operator=(const DriverMembersC&) = delete;

  // Every command of a model with this flag goes to the virtual scanner.
  std::atomic<bool> UseVirtualScanner{false};
  CCritSec m_Sections[3];
  TIP m_NowImageParameter{};
  TIP m_LastImageParameter{};
  TickTimerC m_NoPageTimer;
  TimedStateC m_ManualFeedPanelWait;
  HardPaperSizeC m_HardPaperSizeDetect;
  ScannerSeparationC m_ScannerSeparation;
  int32_t m_NewFile = 0;
  // The scanner state word and its second word.
  uint32_t m_ScannerState = 0;
  uint32_t m_ScannerState2 = 0;
  // The current page's two state words for the filter pipeline: which stages the page asks for.
  uint32_t m_PageScannerState = 0;
  uint32_t m_PageScannerState2 = 0;
  std::atomic<bool> m_bTwainExecBatchSep{false};
  std::atomic<uintptr_t> m_hFilterThread{0};
  std::unique_ptr<PageImageBufferC> m_pPageFrontImageBuffer;
  std::unique_ptr<PageImageBufferC> m_pPageBackImageBuffer;
  uint32_t m_MaxTransferBytes = 0;
  uint32_t m_DefaultTransferBytes = 0;
  // Transfers are rounded down to a multiple of this.
  uint32_t m_TransferGranularity = 1;
  // The device-exclusion locks: the profile's, and the device's own.
  platform::lock::DeviceLock m_DeviceLocks[2];
  CCritSec m_PanelSection;
  // The panel library's wrapper and its log binding (driver/panel/); empty until the driver opens.
  std::unique_ptr<VedAvaviC, VedAvaviDeleter> m_pVedAvavi;
  std::unique_ptr<VedAvaviLogC, VedAvaviLogDeleter> m_pVedAvaviLog;
  // The maker's control library, held from construction to destruction (empty when missing).
  platform::library::Library m_ControlLibrary;
  int32_t m_SavedLanguage = 0;
  uintptr_t m_EndEvent = 0;
  std::atomic<bool> m_Ending{false};
  std::atomic<platform::TimerId> m_TimerId{0};
  uintptr_t m_Window = 0;
  CCritSec m_LastSection;
  // The device's current lock was taken on the STI thread.
  bool m_LockedThroughThread = false;
  // The hold of the device while a page is loaded.
  CCritSec m_PageHoldSection;
  bool m_PageHold = false;
  // The hold of the device for the batch (under the same section).
  bool m_BatchHold = false;

  // The driver's "General" registry key, open while the driver is started.
  std::unique_ptr<CRegistryKey> m_GeneralKey;
  SDKRatC m_MaxXResolution;
  SDKRatC m_MaxYResolution;
  // Taken from the capabilities at the start: set when the device has automatic brightness for an
  // image type. [0]: text enhancement is a switch of its own, not BrightnessAuto under another
  // name; [1]: text enhancement is offered.
  bool m_CapsFeatureFlags[2] = {};
  int32_t m_CapsFeatureValues[2] = {};
  int32_t m_JpegQuality = 0;
  bool m_UseAdditionalFilterThread = false;

  // The device's base unit (dots per inch of its coordinates).
  int32_t m_BaseUnit = 0;
  int32_t m_DefaultBrightness = 0;
  int32_t m_DefaultContrast = 0;
  // The page buffers' maximum size in bytes ("BufferSize").
  uint32_t m_PageBufferBytes = 0;
  // The device-id filter of Match: a target id, and whether it applies.
  bool m_DeviceIdFilterOn = false;
  int32_t m_DeviceIdFilter = 0;
  SupportRecord m_SupportRecord;
  // "GomiEraseMode", read once.
  int32_t m_GomiEraseMode = 0;
  bool m_GomiEraseModeRead = false;
  // Framework stop requests and counters cleared at open.
  int32_t m_StopWords[2] = {};
  // The pre-scan's settings file in the private temporary folder.
  std::string m_PrescanSettingsPath;
  PrescanStateC m_Prescan;

  SideFlagsC m_PendingSides;
  ReSamplingStateC m_ReSampling;
  FlagC m_Flag;
  PageInfoRecordC m_PageInfo;
  PairAccumulatorC m_PageBytes;

  // ---- Page flow state (driver/scan/, driver/core/PageOperations.cpp) ----
  // Per side, front [0] and back [1]: the page-state record with the detected size, the blank-skip
  // record and the device's deskew result.
  PageStateC m_PageState[2];
  BlankSkipRecordC m_BlankSkip[2];
  DESKEW_INFO m_DeskewInfo[2];
  ScanFlagsC m_Direction;
  // The two detected sizes kept after the hardware result.
  DetectedSizeRecord m_FurtherSizes[2];
  // Each side's own, front [0] and back [1]: a kept sheet's back may be measured while the front is
  // being delivered.
  DetectedArea m_DetectedArea[2];
  SideFlagsC m_PageProcessingSides;
  uint8_t m_SizePass = 0;
  uint8_t m_SideDone = 0;
  uint8_t m_LastSide = 0;
  uint8_t m_PageProcessingRequest = 0;
  uint8_t m_TwoSidedProcessing = 0;
  uint8_t m_PageStart = 0;
  int32_t m_ReSamplingRequest = 0;
  int32_t m_ReSamplingHold = 0;
  // Set while the re-sampling pass of a page sends its windows.
  uint8_t m_ReSamplingPass = 0;
  // The page is only being measured (its direction not yet known).
  uint8_t m_DetectionOnly = 0;
  // The application's window areas are scanned as set (the page flow clears it for whole pages).
  uint8_t m_FixedWindowScan = 1;
  // Windows that need the re-sampling pass: front window n at n, back window -n at n + WindowCountFront.
  static constexpr int32_t kReSamplingWindowSlots = 50;
  std::array<uint8_t, kReSamplingWindowSlots> m_ReSamplingWindows{};
  // Per side, the count of windows read again.
  int32_t m_ReSamplingCounters[2] = {};
  // -1 while reading ahead, else the windows of a sheet.
  int32_t m_ActiveWindows = 0;
  // The scan-state byte flags, set at open.
  static constexpr int32_t kScanStateFlags = 31;
  uint8_t m_ScanStateFlags[kScanStateFlags] = {};
  int32_t m_RetryCounter = 0;
  uint8_t m_SkipFlag = 0;
  // The device corrects skew itself and reports its corners.
  uint8_t m_DeskewByDevice = 1;
  // The offsets of the page in the device's image (pixels), subtracted from the deskew corners;
  // with a whole-page re-read the stored ratios apply at the resolution.
  int32_t m_DeskewOffsetX = 0;
  int32_t m_DeskewOffsetY = 0;
  SDKRatC m_DeskewOffsetRatioX;
  SDKRatC m_DeskewOffsetRatioY;
  int32_t m_RotationCode = 1;
  // Page offsets: the signed value in micrometres and the lines it gives.
  uint8_t m_PageOffsetFeature = 0;
  uint8_t m_KeepPageOffsets = 0;
  int32_t m_PageOffsetMicrons = 0;
  int32_t m_UpperOffset = 0;
  int32_t m_LowerOffset = 0;
  // The gamma download at the scan start.
  uint8_t m_GammaDownload = 0;
  // The windows' scan areas in inches as the scan started (front windows, then back windows), put
  // back after a page changed them; the rotation they were taken with.
  struct WindowAreaRecord {
    SDKRatC X;
    SDKRatC Y;
    SDKRatC Width;
    SDKRatC Length;
  };
  std::vector<WindowAreaRecord> m_pWindowAreaTable;
  int32_t m_lRotationPage = 0;
  // The margins added around a detected size when the device deskews a page found by its own size
  // detection (inches).
  SDKRatC m_AutoSizeMarginX;
  SDKRatC m_AutoSizeMarginY;
  // The area RestoreScanArea last wrote.
  SDKRatC m_XPositionInch;
  SDKRatC m_YPositionInch;
  SDKRatC m_ImageWidthInch;
  SDKRatC m_ImageLengthInch;
  // Drop-out and emphasis are read for every window, not only the side's own.
  uint8_t m_DropOutPerWindow = 0;
  uint8_t m_EmphasisPerWindow = 0;

  // ---- Hardware size detection (driver/scan/SizeDetect.cpp) ----
  // The last detection, and per side (front [0], back [1]) the folded-sheet copy and the detected
  // rectangle; the resolutions the read-time detection was made for.
  DetectedSizeC m_LastDetectedSize;
  DetectedSizeC m_FoldedDetectedSize[2];
  DetectedRectC m_DetectedRect[2];
  SDKRatC m_DetectedXResolution;
  SDKRatC m_DetectedYResolution;
  // The area used when the device reports none (basic-resolution units; 0: the device's window).
  int32_t m_SizeFallbackWidth = 0;
  int32_t m_SizeFallbackLength = 0;

  // ---- Command layer state (driver/commands/) ----
  // Bytes the last short transfer left untransferred; the page reader subtracts them.
  uint32_t m_ShortReadResidue = 0;
  // The number the last RECEIVE DIAGNOSTIC RESULTS gave (or its error code).
  int32_t m_HardwareDiagnostic = 0;
  // The service-data page of the last successful read (zeros after open) and what it reported.
  std::array<uint8_t, 128> m_ServicePage{};
  ServiceInfo m_ServiceInfo;
  // The simulated connection's page: its size and the bytes delivered so far.
  uint32_t m_SimulatedPageSize = 0;
  uint32_t m_SimulatedPageDelivered = 0;
  // The side of the page being read: the back when set.
  bool m_ReadingBackSide = false;
  // Per side (front, back): the feed count of the sheet it was last read from, 0 before any. With
  // blank sides skipped, a page may deliver a side other than its window's, and of a later sheet.
  std::array<int32_t, 2> m_SideSheet{};
  // The side whose data the page being finished delivered; -1 while none is known.
  int32_t m_DeliveredSide = -1;
  // The scan set-up commands' records (ScanSetupState.h).
  ScanSetupStateC m_ScanSetup;

  // ---- Scan spine (driver/scan/) ----
  ScanSpineC m_Spine;

  // ---- Operator panel (driver/panel/) ----
  PanelStateC m_Panel;

  // ---- Values the tags read (driver/tags/) ----
  // As the driver object's construction leaves them for this model (the common values, then the
  // M-470's). Switches are bytes: non-zero offers the feature.
  // The extended tag table: tags an application reaches by a 16-bit id of the driver's.
  struct ExtendedTagEntry {
    class SDKTagBaseC* m_Tag = nullptr;  // a tag member of the driver: not owned
    uint16_t m_Id = 0;
  };
  std::unique_ptr<ExtendedTagEntry[]> m_ExtendedTags;
  int32_t m_ExtendedTagCount = 0;
  int32_t m_ExtendedTagCapacity = 0;
  // Set once the host has asked a tag's TWAIN capability number: the TWAIN bridge drives us.
  std::atomic<bool> m_TwainBridge{false};
  // The whole address of the ExtendedTag request being set (a tag value holds 32 bits only).
  std::atomic<uintptr_t> m_PendingExtendedRequest{0};
  // What the message pre-hooks keep.
  MessageHookStateC m_Hooks;
  // Windows.
  int32_t m_MaxFrontWindows = 2;
  int32_t m_MaxBackWindows = 2;
  uint8_t m_SingleWindow = 0;
  uint8_t m_BrightnessPerWindow = 1;
  uint8_t m_ContrastPerWindow = 1;
  int32_t m_DataOrientationDisabled = 1;
  int32_t m_MaxTime = 1500;
  // Feeding, blank skip, scan wait.
  uint8_t m_BlankSkipSupported = 1;
  uint8_t m_ReverseScanSupported = 0;
  uint8_t m_ScanWaitSupported = 1;
  int32_t m_ScanWaitMin = 0;
  int32_t m_ScanWaitMax = 60;
  int32_t m_ScanWaitDefault = 0;
  SDKRatC m_BlankSkipThresholdMin{0, 1000};
  SDKRatC m_BlankSkipThresholdMax{200, 1000};
  SDKRatC m_BlankSkipThresholdDefault{2, 1000};
  uint8_t m_BlankSkipFirstMethod = 0;
  uint8_t m_BlankSkipSecondMethod = 1;
  int32_t m_BlankSkipSecondMin = 0;
  int32_t m_BlankSkipSecondMax = 100;
  int32_t m_BlankSkipSecondStep = 1;
  int32_t m_BlankSkipSecondDefault = 10;
  // Sides, counters, double feed, deskew, feeder, page type.
  uint8_t m_DuplexOrientationSupported = 0;
  int32_t m_DuplexOrientationDefault = 1;
  int32_t m_DuplexOrientationDisabled = 1;
  int32_t m_ScanOrientationDefault = 1;
  uint8_t m_VerifyCountSupported = 0;
  uint8_t m_DoubleFeedThicknessSupported = 0;
  uint8_t m_DoubleFeedLengthSupported = 1;
  uint8_t m_DoubleFeedUltrasonicSupported = 0;
  uint8_t m_StapleDetectSupported = 0;
  // Ultrasonic zone limits, three entries per zone (left, centre, right); the start sets them.
  int32_t m_ZoneDefault[9] = {};
  int32_t m_ZoneMax[9] = {};
  int32_t m_ZoneMin[9] = {};
  int32_t m_ZoneStep[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  uint8_t m_AutoDeskewSupported = 0;
  int32_t m_AutoDeskewDefault = 0;
  int32_t m_AutoDeskewDisabled = 0;
  uint8_t m_ScanMixtureSupported = 0;
  int32_t m_ScanMixtureDefault = 1;
  int32_t m_ScanMixtureDisabled = 1;
  uint8_t m_JamlessSupported = 1;
  uint8_t m_TransferModeSupported = 0;
  uint8_t m_BackgroundSupported = 0;
  int32_t m_BackgroundDisabled = 0;
  uint8_t m_PageTypeSupported = 1;
  uint8_t m_PageTypeAmountSupported = 1;
  int32_t m_PageTypeAmountMin = 1;
  int32_t m_PageTypeAmountMax = 7;
  int32_t m_PageTypeAmountDefault = 2;
  int32_t m_PageTypeAmountDisabled = 2;
  int32_t m_PageTypeAmountStep = 1;
  int32_t m_PageTypeAmountCount = 1;
  uint8_t m_PageTypeThresholdSupported = 1;
  int32_t m_PageTypeThresholdMin = 1;
  int32_t m_PageTypeThresholdMax = 7;
  int32_t m_PageTypeThresholdDefault = 2;
  int32_t m_PageTypeThresholdDisabled = 2;
  int32_t m_PageTypeThresholdStep = 1;
  int32_t m_PageTypeThresholdCount = 1;
  // The front/back processing record's front and not-reversed flags.
  uint8_t m_FrontSideFlag = 0;
  uint8_t m_BackSideFlag = 0;
  uint8_t m_NotReversedFlag = 0;
  int32_t m_FeederAlignment = 0;
  // Document sources, orientation and feeding.
  // 0 automatic, 1 flatbed, 2 feeder: follows ScanType when DocumentPlace or ScanningSide changes.
  int32_t m_DocumentSourceCode = 0;
  // 1 basic, 2 more settings (the dialogs set it).
  int32_t m_DialogMode = 0;
  // Non-zero: the settings dialogs lose their Close command.
  int32_t m_CloseLock = 0;
  // The main settings dialog is up and scans when confirmed (the scan panel reads it).
  uint8_t m_ScanDialogShown = 0;
  // The device has the option that control 1070 sets.
  uint8_t m_OptionFlag = 0;
  // Non-zero: the default page size is fixed by the model (DefaultPageSize is not offered).
  int32_t m_PageSizeLock = 0;
  // Set while a dialog's sliders are being made into trackbars.
  std::atomic<bool> m_InSliderDecoration{false};
  // The scanner adjustment program while it runs, the window focused before it started and the
  // timer that watches it.
  platform::process::Process m_MaintenanceProcess;
  uintptr_t m_MaintenanceFocus = 0;
  uintptr_t m_MaintenanceTimer = 0;
  uint8_t m_OrientationLock = 0;
  uint8_t m_ScanOrientationSwitch = 0;
  uint8_t m_DataOrientationSwitch = 1;
  int32_t m_DataOrientationDefault = 1;
  // Non-zero: the not-reversed flag is left as it is when FrontBack is read.
  int32_t m_ReverseLock = 0;
  // The panel owns the not-separate key (unless overridden).
  uint8_t m_PanelKeyMode = 0;
  uint8_t m_PanelKeyOverride = 0;
  uint8_t m_PanelSeparationSupported = 0;
  uint8_t m_PatchSeparationSupported = 0;
  // The flags handed to the panel library when the scan panel is made.
  uint32_t m_ScanPanelFlags = 0x1A;
  // The not-separate key read from the operator panel, kept for a second (per device).
  NotSeparateKeyCacheC m_NotSeparateKey;
  // The whole address of the batch-separation request being set (a tag value holds 32 bits only).
  std::atomic<uintptr_t> m_PendingBatchSepRequest{0};
  // Page size, margin, border.
  int32_t m_MarginMin = -10;
  int32_t m_MarginMax = 10;
  int32_t m_MarginDefault = 0;
  int32_t m_MarginDisabled = 0;
  int32_t m_MarginSwitchDefault = 0;
  int32_t m_BorderMarginMin = 0;
  int32_t m_BorderMarginMax = 0;
  int32_t m_BorderMarginDefault = 0;
  // Margin feature and mode (2: no margin), area switch, low-resolution flag (below 400 dpi), and
  // the transfer value (1 and, on this model, 2 withdraw JPEG compression). This model offers no
  // margin around the page, so the feature is off and the margin tags read their disabled values.
  uint8_t m_MarginSupported = 0;
  int32_t m_MarginMode = 0;
  uint8_t m_AreaSupported = 1;
  uint8_t m_LowResolution = 0;
  int32_t m_TransferValue = 0;
  uint8_t m_AutoSizeMethodSupported = 0;
  int32_t m_AutoSizeMethodDefault = 1;
  int32_t m_AutoSizeMethodDisabled = 1;
  uint8_t m_AutoSizeOptionSupported = 0;
  int32_t m_AutoSizeOptionDefault = 0;
  int32_t m_AutoSizeOptionDisabled = 0;
  // Image processing.
  int32_t m_EdgeEmphasisDefault = 1;
  int32_t m_EdgeIntensityMin = 1;
  int32_t m_EdgeIntensityMax = 5;
  int32_t m_EdgeIntensityDefault = 3;
  int32_t m_AutoExposureMin = 0;
  int32_t m_AutoExposureMax = 0;
  int32_t m_AutoExposureDefault = 0;
  uint8_t m_AscSupported = 0;
  // Black and white, gray, colour.
  AutoBrightnessC m_AutoBrightness[3] = {{.Enabled = 1, .Minimum = 0, .Maximum = 1, .Default = 0}, {}, {}};
  uint8_t m_AutoExposureSupported = 0;
  // Text enhancement: in the default mode; in the high-speed mode, which only some devices read
  // (none on this model); in advanced II, which the driver binarises itself.
  uint8_t m_TextEnhanceSupported = 1;
  uint8_t m_TextEnhanceHiSpeed = 0;
  uint8_t m_TextEnhanceAdvancedII = 1;
  uint8_t m_TextEnhanceMode4 = 0;  // the device reads for the hard advanced mode
  // The mode text enhancement starts from: 1 unless a model has its own binariser; this one's,
  // "Text Enhanced", is 0.
  int32_t m_DefaultTextEnhanceMode = 0;
  int32_t m_AscBrightnessMin = 1;
  int32_t m_AscBrightnessMax = 9;
  int32_t m_AscBrightnessDefault = 5;
  int32_t m_AscBrightnessDisabled = 0;
  // Brightness, contrast and page automation.
  uint8_t m_BrightnessSideSupported = 1;  // BrightnessBack* may differ from the front
  uint8_t m_ContrastSideSupported = 1;
  // The panel's brightness scale: the driver's range mapped onto the device's.
  int32_t m_PanelBrightnessDriverMin = 1;
  int32_t m_PanelBrightnessDriverMax = 255;
  int32_t m_PanelBrightnessDeviceMin = 0;
  int32_t m_PanelBrightnessDeviceMax = 0;
  uint8_t m_PanelShowsBrightness = 0;
  uint8_t m_PanelHasAutoBrightness = 0;
  // ContrastManual for black and white: with dither index 1, other dithers, text enhancement.
  uint8_t m_BwContrastDitherOne = 1;
  uint8_t m_BwContrastOtherDither = 1;
  uint8_t m_BwContrastTextEnhance = 0;
  uint8_t m_ContrastAlwaysAvailable = 0;
  uint8_t m_AutoSizeLock = 0;
  uint8_t m_AutoSizeBothMethods = 0;
  int32_t m_AutoSizeMethodValue = 1;
  uint8_t m_SpreadSizeFeature = 0;
  uint8_t m_SpreadSizeSupported = 0;
  uint8_t m_DeskewFeature = 1;
  uint8_t m_DeskewAlways = 0;
  uint8_t m_PageTypeLock = 0;
  uint8_t m_OxaDeskewReverseLock = 0;
  uint8_t m_PrescanDuringScan = 1;
  // Re-entry guards between BlankSkipSlice (front) and BlankSkipSliceNew (back).
  SideFlagsC m_BlankSkipSync;
  uint8_t m_EnhancedColorFeederSupported = 0;
  uint8_t m_EnhancedColorFlatbedSupported = 0;
  int32_t m_EnhancedColorFeederDefault = 0;
  int32_t m_EnhancedColorFlatbedDefault = 0;
  int32_t m_EnhancedColorDisabled = 0;
  uint8_t m_ThinLineSupported = 0;
  // Colour dropout and effects.
  uint8_t m_EmbossSupported = 0;
  int32_t m_EmbossDefault = 0;
  int32_t m_EmbossDisabled = 0;
  uint8_t m_FrontDropOutSupported = 1;
  uint8_t m_BackDropOutSupported = 1;
  uint8_t m_ExtraDropOutSupported = 0;
  uint8_t m_DropOutRgbSupported = 0;
  uint8_t m_DropOutRangeSupported = 0;
  // Panel, buttons, counters.
  uint32_t m_PanelFeatureBits = 0;  // bit 2: no pre-scan mode
  uint8_t m_ButtonSupported = 1;
  uint8_t m_PanelCounterSupported = 0;
  int32_t m_PanelCounterMin = 0;
  int32_t m_PanelCounterMax = 99999;
  int32_t m_PanelCounterDefault = 0;
  int32_t m_PanelCounterDisabled = 0;
  uint8_t m_TotalCounterSupported = 1;
  int32_t m_TotalCounterMin = 0;
  int32_t m_TotalCounterMax = 2147483647;
  int32_t m_TotalCounterDefault = 0;
  int32_t m_TotalCounterDisabled = 0;
  // Image enhancement, panel, icons and the tag restore.
  EnhancePanelSwitchesC m_EnhancePanel;
  // JPEG and TWAIN.
  int32_t m_JpegQualityDefault = 75;
  uint8_t m_BatchSepDialogSupported = 1;
  uint8_t m_MultistreamSupported = 0;
  uint8_t m_DocumentTagSupported = 0;
  // Deskew suppression on the scan thread while both are set.
  TwoFlagC m_DeskewSuppression;
  // Names of the settings sheet's tabs.
  static constexpr int32_t kMaxTabNames = 20;
  static constexpr size_t kTabNameSize = 100;
  int32_t m_TabNameCount = 0;
  char m_TabNames[kMaxTabNames][kTabNameSize] = {};

  // ---- Page parameters (driver/core/PageParams.cpp) ----
  // Tag setters report a partial result while set.
  uint8_t m_PartialTagResult = 0;
  // The last result a setter that changed other tags reported (3 done, 2 partial).
  std::atomic<int32_t> m_TagSetResult{3};
  // Left by the page flow for the forwarding of a page's tags.
  PageImageStateC m_PageImageState;
  ReSamplingShiftC m_ReSamplingShift;
  // The bytes per line of the page's transfer, and the bits per sample of the page.
  int32_t m_TransferWidthSync = 0;
  int32_t m_PageBitsPerSample = 0;
  // The AE adjustment travels with the page.
  uint8_t m_AEAdjustmentOn = 0;
  // The device's kind of transfer (128: JPEG transfer available).
  int32_t m_TransferKind = 0;
  // The shading tables, and the gamma tables of each side (front [0], back [1]), that a page may
  // carry copies of; none until the calibration and gamma downloads keep them.
  std::unique_ptr<ShadingTableSet> m_ShadingTables;
  std::unique_ptr<GammaTableSet> m_GammaTables[2];
  // The side's gamma tables as FillPageParams hands them to a TIP (no copies).
  GammaDataRecord m_GammaViews[2];
};
