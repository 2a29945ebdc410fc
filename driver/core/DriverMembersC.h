#pragma once
// The driver's mutable working state, kept apart from its tag members and the framework parts.
// OxaDriverC owns one block (pM); members are built in declaration order and destroyed in reverse.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "driver/OxaClassLib/CCritSec.h"
#include "driver/OxaClassLib/CLargeBuffer.h"
#include "driver/OxaClassLib/CRegistryKey.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/commands/CommandRecords.h"
#include "driver/core/SupportLibrary.h"
#include "framework/values/SDKRatC.h"
#include "platform/library/Library.h"
#include "platform/lock/DeviceLock.h"
#include "platform/timer/Timer.h"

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

  void Clear() {
    m_Active = m_FullReread = false;
    m_Value = 0;
  }
};

// A state with a time limit; the start tick comes from the process clock.
struct TimedStateC {
  int32_t m_Value = 0;
  int32_t m_SecondValue = 0;
  int32_t m_Type = 0;
  uint32_t m_TimeoutMs = 0;
  uint32_t m_StartTick = 0;
  bool m_Active = false;

  void Start(int32_t value, int32_t type);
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

  // Buffer, attached object, geometry, flags, owned blocks and parameters back to empty.
  void Clear();

 private:
  CLargeBuffer m_Buffer;
  std::unique_ptr<SDKMsgC> m_Attached;  // the page image that goes with the data
  int32_t m_Width = 0;
  int32_t m_Length = 0;
  int32_t m_LineBytes = 0;
  uint32_t m_Flags = 0;
  std::unique_ptr<uint8_t[]> m_OwnedBlocks[2];
  TIP m_Parameters{};
  int32_t m_HoldsData = 0;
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

// Width and length limits of a page.
struct PageSizeRangeC {
  SDKRatC m_MinWidth;
  SDKRatC m_MaxWidth;
  SDKRatC m_MinLength;
  SDKRatC m_MaxLength;
};

// Whether the page, this page or the next starts a new separation.
class ScannerSeparationC {
 public:
  void SetNone() { m_Value = 0; }
  void SetThisPage() { m_Value = 2; }
  void SetNextPage();  // writes its trace line
  int32_t Get() const { return m_Value; }

 private:
  int32_t m_Value = 0;
};

class VedAvaviC;
class VedAvaviLogC;

struct DriverMembersC {
  DriverMembersC();
  ~DriverMembersC();
  DriverMembersC(const DriverMembersC&) = delete;
  DriverMembersC& operator=(const DriverMembersC&) = delete;

  // Every command of a model with this flag goes to the virtual scanner.
  std::atomic<bool> UseVirtualScanner{false};
  PageSizeRangeC m_PageSizeRange;
  CCritSec m_Sections[3];
  TIP m_NowImageParameter{};
  TIP m_LastImageParameter{};
  TimedStateC m_NoPageTimer;
  TimedStateC m_ManualFeedPanelWait;
  int32_t m_HardPaperSizeDetect = 0;
  ScannerSeparationC m_ScannerSeparation;
  int32_t m_NewFile = 0;
  // The scanner state word and its second word.
  uint32_t m_ScannerState = 0;
  uint32_t m_ScannerState2 = 0;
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
  VedAvaviC* m_pVedAvavi = nullptr;
  VedAvaviLogC* m_pVedAvaviLog = nullptr;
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

  // The driver's "General" registry key, open while the driver is started.
  std::unique_ptr<CRegistryKey> m_GeneralKey;
  SDKRatC m_MaxXResolution;
  SDKRatC m_MaxYResolution;
  // Taken from the capabilities at the start.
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

  SideFlagsC m_PendingSides;
  ReSamplingStateC m_ReSampling;
  TwoFlagC m_TwoFlags;
  FlagC m_Flag;
  PageInfoRecordC m_PageInfo;
  PairAccumulatorC m_PageBytes;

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
};
