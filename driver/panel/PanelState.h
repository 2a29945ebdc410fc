#pragma once
// The operator panel's working state in the member block. The panel is read on the application's
// thread (tag reads, panel requests) and on the scan thread (waits, batch finish), so every flag
// two threads touch is atomic, and the two timed values sit under one lock.
//
// The key latches themselves are the scan spine's (ScanSpineC: m_StartKeyLatch, and
// m_StopKeyLatch[0] the stop latch, [1] the deferred stop latch).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "driver/commands/ReadSend.h"
#include "driver/commands/ScanSetupState.h"

class VedAvaviC;
class VedAvaviLogC;

// A copy of the 68-byte panel record that counts for a second after it was set.
class TimedPanelStateC {
 public:
  static constexpr uint32_t kTimeoutMs = 1000;

  void Set(const PanelKeyState& state);
  void SetNone() { m_Valid = false; }
  // Valid while set and younger than the time-out; the first test after that forgets it.
  bool IsValid();
  const PanelKeyState& Get() const { return m_State; }

 private:
  PanelKeyState m_State{};
  uint32_t m_Tick = 0;
  bool m_Valid = false;
};

// The deleters live beside the classes, so that the member block needs only their names.
struct VedAvaviDeleter {
  void operator()(VedAvaviC* panel) const;
};
struct VedAvaviLogDeleter {
  void operator()(VedAvaviLogC* log) const;
};

struct PanelStateC {
  // The key-lock commands are sent only while this is set; the driver clears it at open and
  // nothing of the driver sets it.
  std::atomic<bool> m_KeyLock{false};
  // Raised by the feeding wait before its first poll; the poll skips the latches then.
  std::atomic<bool> m_FirstPoll{false};
  // Paper lying in the feeder since m_PaperSeenTick (automatic start after TagScanWait seconds).
  std::atomic<bool> m_PaperSeen{false};
  std::atomic<uint32_t> m_PaperSeenTick{0};
  // A preview started from a settings dialog is running: the panel's read requests wait.
  std::atomic<bool> m_PreviewInProgress{false};
  // The scan panel: the option word handed to the panel library at its creation (the create
  // flags; 0x80 hides it while waiting, 0x20 after a wait), the tick at which a visible panel was
  // last destroyed (0: none), the driver pushing its settings, and a change the panel applied.
  std::atomic<uint32_t> m_PanelOptions{0};
  std::atomic<uint32_t> m_DestroyedVisibleTick{0};
  std::atomic<int32_t> m_Pushing{0};
  std::atomic<bool> m_PanelChanged{false};
  // The feeding wait runs; Start asked for a separation the driver allowed.
  std::atomic<bool> m_Waiting{false};
  std::atomic<bool> m_SeparationRequested{false};
  // The last feeding wait ended on the person's Stop, not on the application's or the driver's
  // request: the batch then ends as the person's cancel.
  std::atomic<bool> m_WaitStoppedByPerson{false};
  // ShowScanPanel keeps the panel clear of the cursor also outside TWAIN mode.
  std::atomic<bool> m_PlaceByCursor{true};
  // Off while tags that feed the panel write each other.
  std::atomic<bool> m_NotifyPanel{true};
  // The panel's brightness and contrast stand for BrightnessEx and ContrastEx (the level the
  // settings use now), and its brightness for the front side's own level. A model whose panel
  // works so turns them on; the M-470's construction leaves them off.
  std::atomic<bool> m_BrightnessProxy{false};
  std::atomic<bool> m_ContrastProxy{false};
  std::atomic<bool> m_FrontBackBrightness{false};
  // The button read's rate limit and the common read's panel copy.
  std::mutex m_TimedLock;
  TimedValueC m_ButtonRead;
  TimedPanelStateC m_CommonRead;
};
