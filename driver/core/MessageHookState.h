#pragma once
// What the message pre-hooks keep per driver object. The pre-hooks run one at a time under the
// process-wide hook lock on the application's thread; the flags that other threads read are atomic.
//
// The modes below are 0 after construction: with them all 0 (and m_PassOnDefault 1, which
// NewDriver sets) the driver answers these messages as the framework does.

#include <atomic>
#include <cstddef>
#include <cstdint>

struct MessageHookStateC {
  // ---- TWAIN bridge ----
  // The mode itself is DriverMembersC::m_TwainBridge: once set it stays set.
  int32_t m_TwainScanMode = 0;
  // Set by a ZIZ_TAG_SET_LONG of tag number 5400, which is not a tag of this driver.
  bool m_Tag5400Seen = false;

  // ---- ZIZ_DRV_PERMS ----
  static constexpr size_t kPermissionsSize = 260;
  char m_Permissions[kPermissionsSize] = {};

  // ---- Stacks and pages ----
  std::atomic<bool> m_StackActive{false};
  std::atomic<bool> m_StackEnded{false};
  uint32_t m_StackEndTick = 0;
  int32_t m_StackCounters[2] = {};
  std::atomic<bool> m_NewPage{false};
  // ZIZ_DRV_STACK waits for a stack to be loaded (LoadPage) instead of passing on.
  int32_t m_StackWaitMode = 0;
  // The filter-thread wait after ZIZ_DRV_SETNEXT is skipped while set.
  bool m_NoWait = false;

  // ---- Dialogs ----
  // 1 settings, 2 more, 3 extended: the kind of the last dialog request.
  int32_t m_DialogKind = 0;
  // The settings dialog labels its OK button "OK" instead of "Scan".
  bool m_DialogWithoutScan = false;

  // ---- Tags ----
  // ZIZ_TAG_SAVE_VALUE / ZIZ_TAG_RESTORE_VALUE of tag 0 nest.
  int32_t m_SaveAllNesting = 0;
  // Non-zero: the operator panel has been read.
  bool m_PanelRead = false;
  // 1: ImageWidth and ImageLength answer 1 (no computation).
  int32_t m_FixedAnswerMode = 0;
  // Bit 0x8000: the device detects no page type (DetectPageType answers 0 with one choice).
  uint32_t m_DeviceFeatureWord = 0;
  // Brightness reaches TextEnhanceBrightness only while this is set (and text enhancement is on).
  bool m_TextEnhanceBrightness = true;

  // ---- Settings files ----
  // 1: ZIZ_TAG_SAVE_FILE(EX) saves nothing.
  int32_t m_SaveMode = 0;
  // 1 nothing restored, 2 defaults first, 3 the host program's defaults.
  int32_t m_RestoreMode = 0;
  // Whether the framework then does the save or restore.
  bool m_PassOnDefault = true;

  // ---- Scan panel ----
  // The panel stays open at the end of a stack.
  bool m_PanelKeptOpen = false;

  // ---- What the application told the capability library ----
  bool m_BatchSepApp = false;
  bool m_MultiStreamApp = false;
};
