/*
 * Carries out commands against one simulated device and lets its state be scripted. Execute runs a
 * command through a fixed chain of refusals, calls the handler from FindCommand, stores any
 * resulting sense in the session and logs the outcome. The setters change what later commands
 * find. Execute, the setters and the queries share m_Lock, so commands of different sessions run
 * one after another; Log, Persist and StatusWord take no lock themselves. OpenSession starts a
 * session, and CloseSession collects its buffer for reuse and ends its reservation.
 */
#include "simulator/Device.h"

#include <algorithm>

namespace m470sim {

namespace {
constexpr uint8_t kRequestSenseOpcode = 0x03;
constexpr uint16_t kInvalidOpcode = 0x2000;
constexpr uint16_t kBecomingReady = 0x0401;
// Sessions that read large pieces at once are few: the scan thread's and the application's.
constexpr size_t kSpareDataIn = 2;
}  // namespace

Device::Device(DeviceOptions options)
    : m_Options(std::move(options)),
      m_Revision(m_Options.revision),
      m_Store(m_Options.stateFile.empty() ? StateStore::DefaultPath() : m_Options.stateFile) {
  m_State = m_Store.Load(&m_StateProblem);
  RestoreScanSetup();
  m_Modules = m_Options.modules;
  std::string flashProblem;
  m_Flash = std::make_unique<SimFlash>(SimFlash::PathBeside(m_Store.File()), &flashProblem);
  // One text reports start-up trouble: a problem with the state file wins, and a flash problem
  // shows only when there was none.
  if (m_StateProblem.empty()) m_StateProblem = flashProblem;
  if (m_Options.revision != kRevision) m_RevisionOverride = m_Options.revision;
  PowerUp();
  m_Feeder.SetSensor(&m_Sensor);
}

void Device::SetRevision(std::string revision) {
  std::lock_guard g(m_Lock);
  m_RevisionOverride = std::move(revision);
  ChooseFirmware();
}

std::string Device::Revision() {
  std::lock_guard g(m_Lock);
  ReturnIfDue();
  return m_Revision;
}

Session Device::OpenSession() {
  std::lock_guard g(m_Lock);
  Session session;
  session.id = m_NextSession++;
  // SetPlugged raises the generation when the cable is pulled, so a session opened before that can
  // be told from later ones by its older number.
  session.plugGeneration = m_PlugGeneration;
  return session;
}

void Device::CloseSession(Session& session) {
  std::lock_guard g(m_Lock);
  // The largest are kept.
  m_SpareDataIn.push_back(std::move(session.dataInRoom));
  // The largest capacity sorts first, so pop_back drops the smallest: with 4 MB and 1 MB in the
  // pool and 2 MB returned, the 1 MB buffer goes.
  std::sort(m_SpareDataIn.begin(), m_SpareDataIn.end(),
            [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) { return a.capacity() > b.capacity(); });
  if (m_SpareDataIn.size() > kSpareDataIn) m_SpareDataIn.pop_back();
  // A reservation ends with the initiator that holds it.
  if (m_ReservedBy == session.id) m_ReservedBy.reset();
}

ScsiOutcome Device::Execute(Session& session, std::span<const uint8_t> cdb, wire::StiDirection direction,
                            std::span<const uint8_t> dataOut, uint32_t dataInCapacity, std::span<uint8_t> room) {
  std::lock_guard g(m_Lock);
  ScsiOutcome outcome;
  outcome.dataIn = std::move(session.dataInRoom);
  if (outcome.dataIn.capacity() < dataInCapacity) {
    for (std::vector<uint8_t>& spare : m_SpareDataIn) {
      if (spare.capacity() < dataInCapacity) continue;
      // The swap leaves the session's smaller buffer in the pool. The clear below keeps the
      // capacity and drops only the old bytes.
      std::swap(spare, outcome.dataIn);
      break;
    }
  }
  outcome.dataIn.clear();
  Result result;
  const CommandSpec* spec = nullptr;
  if (!cdb.empty()) {
    spec = FindCommand(cdb[0]);
    // Any command but REQUEST SENSE ends the life of the sense data kept for the initiator.
    if (cdb[0] != kRequestSenseOpcode) session.pendingSense.reset();
  }
  // The checks run in order and the first that applies wins. An injected sense comes before the
  // test of the looked-up entry, so it also hits INQUIRY or an unknown operation code; REQUEST
  // SENSE leaves it armed for the next command.
  if (m_InjectedSense && !cdb.empty() && cdb[0] != kRequestSenseOpcode) {
    result = m_InjectedSense;
    m_InjectedSense.reset();
  } else if (!spec || cdb.size() < spec->cdbLength) {
    result = wire::MakeSense(wire::kSenseIllegalRequest, kInvalidOpcode);
  } else if (Result refused = RefusedInThisMode(cdb)) {
    result = refused;
  } else if (!m_Ready && !spec->answeredWhenNotReady) {
    result = wire::MakeSense(wire::kSenseNotReady, kBecomingReady);
  } else if (m_HardwareError && !spec->answeredWhenNotReady) {
    result = wire::MakeSense(wire::kSenseHardwareError, *m_HardwareError);
    // Cleared once reported, so a single command fails; m_Diagnostic stays for RECEIVE DIAGNOSTIC
    // RESULTS.
    m_HardwareError.reset();
  } else if (Result path = PaperPathRefusal(cdb)) {
    result = path;
  } else {
    // The handler's room is the shorter of the caller's buffer and the capacity: 4096 bytes of
    // room with a capacity of 1000 gives 1000.
    const Request request{.session = session, .cdb = cdb, .dataOut = dataOut,
                          .room = room.first(std::min<size_t>(room.size(), dataInCapacity)), .placed = &outcome.placed};
    result = (this->*spec->handler)(request, outcome.dataIn);
  }
  if (result) {
    // dataIn is kept beside the sense, which a short transfer needs. The copy in the session is
    // what a following REQUEST SENSE returns.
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
  ++m_Commands;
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
  // At 512 entries the oldest makes way and is counted, so a reader can tell that the log's start
  // is missing. m_Commands counts on regardless, and ClearReceived does not reset it.
  if (m_Received.size() >= kReceivedLogMax) {
    m_Received.pop_front();
    ++m_ReceivedDropped;
  }
  m_Received.push_back(std::move(entry));
}

void Device::Persist() {
  // The model keeps running on its in-memory state when the file cannot be written; the next
  // successful write brings the file up to date.
  (void)m_Store.Save(m_State);
}

bool Device::PressButton(PanelKey key) {
  std::lock_guard g(m_Lock);
  return m_Panel.Press(key);
}

bool Device::SetJobKeys(uint8_t bits) {
  if (bits > 7) return false;
  std::lock_guard g(m_Lock);
  m_Panel.SetJobKeys(bits);
  return true;
}

uint16_t Device::LockedPanelKeys() {
  std::lock_guard g(m_Lock);
  return m_Panel.LockedKeys();
}

bool Device::SetJobDigit(uint8_t digit) {
  std::lock_guard g(m_Lock);
  return m_Panel.SetJobDigit(digit);
}

void Device::LoadSheets(uint32_t count) {
  std::lock_guard g(m_Lock);
  // Replaces the number instead of adding to it: loading 3 twice leaves 3.
  m_Sheets = count;
}

void Device::SetReady(bool ready) {
  std::lock_guard g(m_Lock);
  m_Ready = ready;
}

void Device::InjectHardwareError(uint16_t code, uint32_t diagnostic) {
  std::lock_guard g(m_Lock);
  m_HardwareError = code;
  m_Diagnostic = diagnostic;
}

void Device::InjectSense(const wire::SenseData& sense) {
  std::lock_guard g(m_Lock);
  m_InjectedSense = sense;
}

void Device::SetSizeResult(const SizeResult& result) {
  std::lock_guard g(m_Lock);
  m_SizeResult = result;
}

void Device::SetColorResult(bool front, bool back) {
  std::lock_guard g(m_Lock);
  m_ColorFront = front;
  m_ColorBack = back;
}

std::array<uint8_t, 256> Device::GammaTable(uint16_t identification) {
  std::lock_guard g(m_Lock);
  const auto it = m_Gamma.find(identification);
  // A channel without a stored table gives the identity curve, the same answer as Read10's.
  if (it != m_Gamma.end()) return it->second;
  std::array<uint8_t, 256> identity{};
  for (size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<uint8_t>(i);
  return identity;
}

void Device::SetBusy(uint8_t bits) {
  std::lock_guard g(m_Lock);
  m_Panel.SetBusy(bits);
}

DeviceStatus Device::Status() {
  std::lock_guard g(m_Lock);
  DeviceStatus s;
  s.ready = m_Ready;
  s.sheets = static_cast<uint32_t>(m_Feeder.Count());
  s.sensorSheets = m_Sheets;
  s.jobDigit = m_Panel.JobDigit();
  s.busy = m_Panel.Busy();
  s.pendingEvents = static_cast<uint32_t>(m_Panel.PendingEvents());
  s.startLED = m_Panel.StartLED();
  s.powerLEDBlink = m_Panel.PowerLEDBlink();
  s.hardwareErrorPending = m_HardwareError.has_value();
  s.unitsDivisor = m_UnitsDivisor;
  s.reserved = m_ReservedBy.has_value();
  s.commands = m_Commands;
  return s;
}

std::vector<ReceivedCommand> Device::Received(uint32_t* dropped) {
  std::lock_guard g(m_Lock);
  if (dropped) *dropped = m_ReceivedDropped;
  return {m_Received.begin(), m_Received.end()};
}

void Device::ClearReceived() {
  std::lock_guard g(m_Lock);
  m_Received.clear();
  m_ReceivedDropped = 0;
}

// Reads state that the setters change under m_Lock but does not take it, so the caller has to hold
// it. The paper bit follows the same rule as the paper check in Read10.
uint32_t Device::StatusWord() const {
  uint32_t word = 0;
  if (m_Ready) word |= wire::kStiDeviceReady;
  if (m_Sheets > 0 || m_Feeder.Count() > 0) word |= wire::kStiDevicePaper;
  if (m_Panel.Busy() != 0) word |= wire::kStiDeviceBusy;
  if (m_Panel.PendingEvents() > 0) word |= wire::kStiDeviceButtonEvent;
  return word;
}

}  // namespace m470sim
