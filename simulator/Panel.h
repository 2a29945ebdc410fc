#pragma once
// The operator panel: a start and a stop key whose presses queue up as events until the host reads
// the panel page, a one-digit job display, the job keys, the LEDs, the busy bits and a counter.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "simulator/Control.h"
#include "wire/PanelPage.h"

namespace m470sim {

class Panel {
 public:
  // Presses beyond this wait nowhere: a full queue drops the new press.
  static constexpr size_t kMaxEvents = 64;
  static constexpr uint8_t kDefaultJobDigit = 1;

  // False when the queue is full, or while the host holds the key locked (the press is lost).
  bool Press(PanelKey key);
  // False for a digit above 9.
  bool SetJobDigit(uint8_t digit);
  void SetBusy(uint8_t bits) { m_Busy = bits & wire::PanelPage::kBusyMask; }

  // The page the host reads: the oldest waiting event (taken off the queue) or none, with the
  // current state. The job number is the one shown when the key was pressed.
  wire::PanelPage Read();
  // The host writes the job keys, the LEDs, the counter and the job number. Byte 0 (the keys) is
  // the device's own; a job number of 0 or above 9 leaves the display as it is, so that the
  // driver's writes (which carry 0 there) do not clear the operator's choice.
  void Send(const wire::PanelPage& page);

  // ---- Key lock ----
  // The host's LOCK KEY / UNLOCK KEY masks: byte 0 bit 7 start, bit 6 stop; byte 1 the setting
  // keys (AE, rotation, minus, plus, border, lighten, darken, NP).
  void LockKeys(uint8_t keys, uint8_t settingKeys);
  void UnlockKeys(uint8_t keys, uint8_t settingKeys);
  uint16_t LockedKeys() const { return static_cast<uint16_t>(m_LockedKeys << 8 | m_LockedSettingKeys); }
  // The job keys the operator holds (byte 1 bits 0-2).
  void SetJobKeys(uint8_t bits);

  size_t PendingEvents() const { return m_Events.size(); }
  // Whether a press of the key waits to be read.
  bool Waiting(PanelKey key) const {
    for (const Event& e : m_Events) {
      if (e.key == key) return true;
    }
    return false;
  }
  uint8_t JobDigit() const { return m_JobDigit; }
  uint8_t Busy() const { return m_Busy; }
  bool StartLED() const { return m_StartLED; }
  bool PowerLEDBlink() const { return m_PowerBlink; }

 private:
  struct Event {
    PanelKey key;
    uint8_t jobDigit;
  };

  std::deque<Event> m_Events;
  uint8_t m_JobDigit = kDefaultJobDigit;
  uint8_t m_JobKeys = 0;  // byte 1 bits 0-2
  uint8_t m_Busy = 0;
  bool m_StartLED = false;
  bool m_PowerBlink = false;
  uint32_t m_Counter = 0;
  uint8_t m_LockedKeys = 0;
  uint8_t m_LockedSettingKeys = 0;
};

}  // namespace m470sim
