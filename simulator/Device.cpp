#include "simulator/Device.h"

#include <algorithm>

namespace m470sim {

namespace {
constexpr uint8_t kRequestSenseOpcode = 0x03;
constexpr uint16_t kInvalidOpcode = 0x2000;
constexpr uint16_t kBecomingReady = 0x0401;
}  // namespace

Device::Device(DeviceOptions options)
    : m_options(std::move(options)),
      m_store(m_options.stateFile.empty() ? StateStore::DefaultPath() : m_options.stateFile) {
  m_state = m_store.Load(&m_stateProblem);
}

Session Device::OpenSession() {
  std::lock_guard g(m_lock);
  Session session;
  session.id = m_nextSession++;
  return session;
}

void Device::CloseSession(const Session& session) {
  std::lock_guard g(m_lock);
  // A reservation ends with the initiator that holds it.
  if (m_reservedBy == session.id) m_reservedBy.reset();
}

ScsiOutcome Device::Execute(Session& session, std::span<const uint8_t> cdb, wire::StiDirection direction,
                            std::span<const uint8_t> dataOut, uint32_t dataInCapacity) {
  std::lock_guard g(m_lock);
  ScsiOutcome outcome;
  Result result;
  const CommandSpec* spec = nullptr;
  if (!cdb.empty()) {
    spec = FindCommand(cdb[0]);
    // Any command but REQUEST SENSE ends the life of the sense data kept for the initiator.
    if (cdb[0] != kRequestSenseOpcode) session.pendingSense.reset();
  }
  if (!spec || cdb.size() < spec->cdbLength) {
    result = wire::MakeSense(wire::kSenseIllegalRequest, kInvalidOpcode);
  } else if (!m_ready && !spec->answeredWhenNotReady) {
    result = wire::MakeSense(wire::kSenseNotReady, kBecomingReady);
  } else if (m_hardwareError && !spec->answeredWhenNotReady) {
    result = wire::MakeSense(wire::kSenseHardwareError, *m_hardwareError);
    m_hardwareError.reset();
  } else {
    result = (this->*spec->handler)(Request{session, cdb, dataOut}, outcome.dataIn);
  }
  if (result) {
    outcome.status = wire::kStiStatusError;
    outcome.sense = result;
    session.pendingSense = result;
  }
  if (outcome.dataIn.size() > dataInCapacity) outcome.dataIn.resize(dataInCapacity);
  Log(cdb, direction, static_cast<uint32_t>(direction == wire::StiDirection::Out ? dataOut.size() : dataInCapacity),
      dataOut, outcome);
  return outcome;
}

void Device::Log(std::span<const uint8_t> cdb, wire::StiDirection direction, uint32_t dataLength,
                 std::span<const uint8_t> dataOut, const ScsiOutcome& outcome) {
  ++m_commands;
  ReceivedCommand entry;
  entry.cdb.assign(cdb.begin(), cdb.end());
  entry.direction = static_cast<uint8_t>(direction);
  entry.dataLength = dataLength;
  entry.dataOut.assign(dataOut.begin(), dataOut.begin() + std::min(dataOut.size(), kReceivedDataMax));
  entry.status = outcome.status;
  if (outcome.sense) {
    entry.senseKey = outcome.sense->senseKey;
    entry.senseCode = outcome.sense->Code();
  }
  if (m_received.size() >= kReceivedLogMax) m_received.pop_front();
  m_received.push_back(std::move(entry));
}

void Device::Persist() {
  // The model keeps running on its in-memory state when the file cannot be written; the next
  // successful write brings the file up to date.
  (void)m_store.Save(m_state);
}

bool Device::PressButton(PanelKey key) {
  std::lock_guard g(m_lock);
  return m_panel.Press(key);
}

bool Device::SetJobDigit(uint8_t digit) {
  std::lock_guard g(m_lock);
  return m_panel.SetJobDigit(digit);
}

void Device::LoadSheets(uint32_t count) {
  std::lock_guard g(m_lock);
  m_sheets = count;
}

void Device::SetReady(bool ready) {
  std::lock_guard g(m_lock);
  m_ready = ready;
}

void Device::InjectHardwareError(uint16_t code, uint32_t diagnostic) {
  std::lock_guard g(m_lock);
  m_hardwareError = code;
  m_diagnostic = diagnostic;
}

void Device::SetBusy(uint8_t bits) {
  std::lock_guard g(m_lock);
  m_panel.SetBusy(bits);
}

DeviceStatus Device::Status() {
  std::lock_guard g(m_lock);
  DeviceStatus s;
  s.ready = m_ready;
  s.sheets = m_sheets;
  s.jobDigit = m_panel.JobDigit();
  s.busy = m_panel.Busy();
  s.pendingEvents = static_cast<uint32_t>(m_panel.PendingEvents());
  s.startLED = m_panel.StartLED();
  s.powerLEDBlink = m_panel.PowerLEDBlink();
  s.hardwareErrorPending = m_hardwareError.has_value();
  s.unitsDivisor = m_unitsDivisor;
  s.reserved = m_reservedBy.has_value();
  s.commands = m_commands;
  return s;
}

std::vector<ReceivedCommand> Device::Received() {
  std::lock_guard g(m_lock);
  return {m_received.begin(), m_received.end()};
}

void Device::ClearReceived() {
  std::lock_guard g(m_lock);
  m_received.clear();
}

uint32_t Device::StatusWord() const {
  uint32_t word = 0;
  if (m_ready) word |= wire::kStiDeviceReady;
  if (m_sheets > 0) word |= wire::kStiDevicePaper;
  if (m_panel.Busy() != 0) word |= wire::kStiDeviceBusy;
  if (m_panel.PendingEvents() > 0) word |= wire::kStiDeviceButtonEvent;
  return word;
}

}  // namespace m470sim
