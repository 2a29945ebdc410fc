#include "simulator/Panel.h"

namespace m470sim {

namespace {
constexpr uint8_t kJobKeyMask = 0x07;
}

bool Panel::Press(PanelKey key) {
  if (m_events.size() >= kMaxEvents) return false;
  m_events.push_back({key, m_jobDigit});
  return true;
}

bool Panel::SetJobDigit(uint8_t digit) {
  if (digit > wire::PanelPage::kMaxJobNumber) return false;
  m_jobDigit = digit;
  return true;
}

wire::PanelPage Panel::Read() {
  wire::PanelPage page;
  uint8_t shown = m_jobDigit;
  if (!m_events.empty()) {
    const Event event = m_events.front();
    m_events.pop_front();
    page.SetStartKey(event.key == PanelKey::Start);
    page.SetStopKey(event.key == PanelKey::Stop);
    shown = event.jobDigit;
  }
  page.SetBusy(m_busy);
  page.Bytes()[1] = m_jobKeys;
  page.SetStartLED(m_startLED);
  page.SetPowerLEDBlink(m_powerBlink);
  page.SetJobNumber(shown);
  page.SetPanelCounter(m_counter);
  return page;
}

void Panel::Send(const wire::PanelPage& page) {
  m_jobKeys = page.Bytes()[1] & kJobKeyMask;
  m_startLED = page.StartLED();
  m_powerBlink = page.PowerLEDBlink();
  m_counter = page.PanelCounter();
  const uint8_t job = page.JobNumber();
  if (job >= 1 && job <= wire::PanelPage::kMaxJobNumber) m_jobDigit = job;
}

}  // namespace m470sim
