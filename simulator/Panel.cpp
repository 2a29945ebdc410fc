/*
 * Key presses queue here with the job digit of that moment, and each Read hands the host at most
 * one of them along with the current lamps, busy bits and counter. Send is the opposite direction
 * and never touches the queue.
 */
#include "simulator/Panel.h"

namespace m470sim {

namespace {
constexpr uint8_t kJobKeyMask = 0x07;
constexpr uint8_t kStartKeyBit = 0x80;
constexpr uint8_t kStopKeyBit = 0x40;
}

bool Panel::Press(PanelKey key) {
  if (m_Events.size() >= kMaxEvents) return false;
  // The lock is tested at press time only, so presses already queued survive a later LockKeys.
  if (m_LockedKeys & (key == PanelKey::Start ? kStartKeyBit : kStopKeyBit)) return false;
  m_Events.push_back({key, m_JobDigit});
  return true;
}

bool Panel::SetJobDigit(uint8_t digit) {
  if (digit > wire::PanelPage::kMaxJobNumber) return false;
  m_JobDigit = digit;
  return true;
}

wire::PanelPage Panel::Read() {
  wire::PanelPage page;
  uint8_t shown = m_JobDigit;
  if (!m_Events.empty()) {
    const Event event = m_Events.front();
    m_Events.pop_front();
    page.SetStartKey(event.key == PanelKey::Start);
    page.SetStopKey(event.key == PanelKey::Stop);
    // With "3" shown at the press and "5" now, the host still gets 3; an empty queue reports 5.
    shown = event.jobDigit;
  }
  page.SetBusy(m_Busy);
  page.Bytes()[1] = m_JobKeys;
  page.SetStartLED(m_StartLED);
  page.SetPowerLEDBlink(m_PowerBlink);
  page.SetJobNumber(shown);
  page.SetPanelCounter(m_Counter);
  return page;
}

void Panel::Send(const wire::PanelPage& page) {
  m_JobKeys = page.Bytes()[1] & kJobKeyMask;
  m_StartLED = page.StartLED();
  m_PowerBlink = page.PowerLEDBlink();
  m_Counter = page.PanelCounter();
  const uint8_t job = page.JobNumber();
  if (job >= 1 && job <= wire::PanelPage::kMaxJobNumber) m_JobDigit = job;
}

// Masks accumulate over calls; UnlockKeys clears just the bits it is given.
void Panel::LockKeys(uint8_t keys, uint8_t settingKeys) {
  m_LockedKeys |= keys & (kStartKeyBit | kStopKeyBit);
  m_LockedSettingKeys |= settingKeys;
}

void Panel::UnlockKeys(uint8_t keys, uint8_t settingKeys) {
  m_LockedKeys &= static_cast<uint8_t>(~keys);
  m_LockedSettingKeys &= static_cast<uint8_t>(~settingKeys);
}

void Panel::SetJobKeys(uint8_t bits) { m_JobKeys = bits & kJobKeyMask; }

}  // namespace m470sim
