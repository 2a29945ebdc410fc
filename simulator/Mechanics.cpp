// The mechanics' vendor sub-codes of the SERVICE command: the feed motor (0x50), the status word
// (0x52, with the panel's waiting presses and the inputs a person holds), the LEDs (0x53), the
// pick and jog motors (0x5E, by length), the solenoids and the flatbed motor (0x5F, by length);
// and the cover verb.

#include <iterator>
#include <string_view>

#include "platform/time/Clock.h"
#include "simulator/Device.h"
#include "simulator/MechaVerbs.h"
#include "wire/Bytes.h"

namespace m470sim {

namespace {

constexpr uint8_t kMainMotor = 0x50;
constexpr uint8_t kStatus = 0x52;
constexpr uint8_t kLeds = 0x53;
constexpr uint8_t kPickOrJog = 0x5E;
constexpr uint8_t kSwitchOrFlatbed = 0x5F;
constexpr uint32_t kMotorSize = 3;
constexpr uint32_t kJogSize = 8;
constexpr uint32_t kLedSize = 5;
constexpr uint32_t kStatusMax = 4;
constexpr uint8_t kJogRun = 0x11;
constexpr uint8_t kJogStop = 0x12;
// The commands that need the paper path, and what it answers them.
constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kScan = 0x1B;
constexpr uint8_t kRead10 = 0x28;
constexpr size_t kReadDataType = 2;
constexpr uint8_t kDataTypeImage = 0x00;
constexpr uint16_t kPaperJamSense = 0x8000;
constexpr uint16_t kCoverOpenSense = 0x8001;

std::optional<wire::SenseData> BadField() { return wire::MakeSense(wire::kSenseIllegalRequest, wire::kInvalidFieldInCdb); }
std::optional<wire::SenseData> ShortData() {
  return wire::MakeSense(wire::kSenseIllegalRequest, wire::kParameterListLength);
}

// A speed of zero drops the mode byte too, so a stopped motor equals a default MotorState. Bytes
// 01 F4 02 give speed 500 in reverse.
MotorState Motor(const uint8_t* data) { return data[0] | data[1] ? MotorState{wire::LoadBE16(data), data[2]} : MotorState{}; }

}  // namespace

// The outer optional is empty when the code is not one of the mechanics' own. Result{} is a
// present but empty inner result, which means success, so the two must not be swapped.
std::optional<Device::Result> Device::MechanicsService(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint8_t code = r.cdb[2];
  if (code != kMainMotor && code != kStatus && code != kLeds && code != kPickOrJog && code != kSwitchOrFlatbed) {
    return std::nullopt;
  }
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  PaperPathState& s = m_PaperPath.State();
  if (code == kStatus) {
    // The length is checked before ReadStatus because that call moves the sheet; a refused command
    // must not advance it.
    if (length == 0 || length > kStatusMax) return Result{BadField()};
    uint32_t word = m_PaperPath.ReadStatus(m_Feeder);
    // Waiting only looks at the queue, so the press stays there for Panel::Read to take.
    if (m_Panel.Waiting(PanelKey::Start)) word |= PaperPath::kStartKey;
    if (m_Panel.Waiting(PanelKey::Stop)) word |= PaperPath::kStopKey;
    word |= m_HeldInputs.Word(platform::GetClock().NowMs());
    dataIn.assign(length, 0);
    // The most significant byte goes first: a length of 2 returns s0 and s1, with shifts of 24 and
    // 16.
    for (uint32_t i = 0; i < length; ++i) dataIn[i] = uint8_t(word >> (24 - 8 * i));
    return Result{};
  }
  // Every case below tests the exact length before it reads through d, so this one check covers
  // all the accesses.
  if (r.dataOut.size() < length) return Result{ShortData()};
  const uint8_t* d = r.dataOut.data();
  switch (code) {
    case kMainMotor:
      if (length != kMotorSize) return Result{BadField()};
      s.main = Motor(d);
      return Result{};
    case kLeds:
      if (length != kLedSize) return Result{BadField()};
      s.leds = d[0];
      s.ledExtra = d[2];
      return Result{};
    case kPickOrJog:
      // The length tells the two commands apart: 3 bytes set the pick motor, 8 bytes run or stop
      // the jog motor.
      if (length == kMotorSize) {
        s.pick = Motor(d);
        return Result{};
      }
      if (length != kJogSize || (d[0] != kJogRun && d[0] != kJogStop)) return Result{BadField()};
      s.jogSpeed = d[0] == kJogRun ? wire::LoadBE16(d + 2) : 0;
      return Result{};
    default:  // kSwitchOrFlatbed
      // One byte sets the solenoids, three bytes the flatbed motor; only the low three solenoid
      // bits are kept.
      if (length == 1) {
        s.switches = d[0] & 0x07;
        return Result{};
      }
      if (length != kMotorSize) return Result{BadField()};
      s.flatbed = wire::LoadBE16(d) != 0;
      s.flatbedMode = s.flatbed ? d[2] : 0;
      return Result{};
  }
}

PaperPathState Device::Mechanics() {
  std::lock_guard g(m_Lock);
  return m_PaperPath.State();
}

void Device::SetCoverOpen(bool open) {
  std::lock_guard g(m_Lock);
  m_PaperPath.State().coverOpen = open;
  // An explicit cover state also drops any count left by OpenCoverAfterMotorReads.
  m_PaperPath.State().coverOpensIn = 0;
}

void Device::OpenCoverAfterMotorReads(uint32_t reads) {
  std::lock_guard g(m_Lock);
  m_PaperPath.State().coverOpensIn = reads;
}

void Device::SetPaperJam(int step) {
  std::lock_guard g(m_Lock);
  m_PaperPath.State().jamAt = step;
  // Only a negative step releases the sheet that JamAtFeed marked as jammed; choosing another jam
  // place leaves the mark set.
  if (step < 0) m_ScanSheetJammed = false;
}

// Only TEST UNIT READY, SCAN and image reads are refused; a READ of another data type still works
// with the cover open. The cover is tested first, so it hides a jam when both apply.
Device::Result Device::PaperPathRefusal(std::span<const uint8_t> cdb) const {
  const uint8_t opcode = cdb[0];
  const bool readsImage = opcode == kRead10 && cdb.size() > kReadDataType && cdb[kReadDataType] == kDataTypeImage;
  if (opcode != kTestUnitReady && opcode != kScan && !readsImage) return std::nullopt;
  if (m_PaperPath.State().coverOpen) return wire::MakeSense(wire::kSenseMediumError, kCoverOpenSense);
  if (m_ScanSheetJammed) return wire::MakeSense(wire::kSenseMediumError, kPaperJamSense);
  return std::nullopt;
}

// Any non-negative jamAt counts here, whichever step it names. The mark set below makes
// PaperPathRefusal repeat the same sense on later commands until SetPaperJam clears it.
Device::Result Device::JamAtFeed() {
  if (m_PaperPath.State().jamAt < 0 || !m_Feeder.FeedsNextRead()) return std::nullopt;
  m_ScanSheetJammed = true;
  return wire::MakeSense(wire::kSenseMediumError, kPaperJamSense);
}

void Device::HoldInput(HeldInput input, uint32_t forMs) {
  std::lock_guard g(m_Lock);
  // The start time comes from the clock MechanicsService passes to Word, so both are on one time
  // base.
  m_HeldInputs.Hold(input, forMs, platform::GetClock().NowMs());
}

bool EncodeCover(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value || (*value != "open" && *value != "closed")) return false;
  payload.U8(*value == "open" ? 1 : 0);
  return true;
}

bool SetCover(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t open = r.U8();
  if (!r.Done() || open > 1) return false;
  t.device.SetCoverOpen(open != 0);
  reply.U8(1);
  return true;
}

namespace {

// The payload carries the row number in kJamPlaces and not the step, so reordering the rows
// changes what an encoded value means.
struct JamPlace {
  std::string_view name;
  int step;
};
// "sensor" travels as 2 and becomes step 10, "registration" travels as 1 and becomes step 4. The
// -1 of "none" takes the clearing branch of Device::SetPaperJam.
constexpr JamPlace kJamPlaces[] = {
    {"none", -1},
    {"registration", PaperPath::kJamBeforeRegistration},
    {"sensor", PaperPath::kJamAtSensor},
};

}  // namespace

bool EncodePaperJam(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value) return false;
  for (size_t i = 0; i < std::size(kJamPlaces); ++i) {
    if (kJamPlaces[i].name == *value) {
      payload.U8(static_cast<uint8_t>(i));
      return true;
    }
  }
  return false;
}

bool SetPaperJam(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t place = r.U8();
  // The bound must hold before the byte is used as an index into the table.
  if (!r.Done() || place >= std::size(kJamPlaces)) return false;
  t.device.SetPaperJam(kJamPlaces[place].step);
  reply.U8(1);
  return true;
}

}  // namespace m470sim
