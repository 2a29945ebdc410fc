// The flash commands (erase, write, read, the checksum) and the boot loader: what runs after
// power-up, FF 65 (restart into the boot loader) and FF 66 (change the boot mode).

#include <algorithm>

#include "simulator/Device.h"
#include "wire/Bytes.h"

namespace m470sim {

namespace {

using wire::kSenseIllegalRequest;
using wire::MakeSense;

constexpr uint16_t kCommandSequenceError = 0x2C00;
constexpr uint16_t kWriteError = 0x0C00;
// The boot loader's revision: the tool recognises a boot loader by its 'B'.
constexpr const char* kBootLoaderRevision = "B100";

constexpr uint8_t kSubBoot = 0x65;
constexpr uint8_t kSubChangeBootMode = 0x66;
constexpr uint8_t kSubChecksumRange = 0xB2;
constexpr uint8_t kSubChecksum = 0xB3;
constexpr uint8_t kSubReselect = 0xC7;
constexpr uint8_t kSubInitialize = 0xFC;
// First address, last address and sum, four bytes each. The range command sends a block of this
// size too, but only its first eight bytes are read.
constexpr uint32_t kChecksumBlockSize = 12;

std::optional<wire::SenseData> SequenceError() { return MakeSense(kSenseIllegalRequest, kCommandSequenceError); }
std::optional<wire::SenseData> OutOfRange() { return MakeSense(kSenseIllegalRequest, wire::kAddressOutOfRange); }

bool IsFlashOpcode(uint8_t opcode) { return opcode == 0x2C || opcode == 0x2D || opcode == 0x2E; }

}  // namespace

bool Device::InBootLoader() {
  std::lock_guard g(m_Lock);
  // Runs before the flag is read, so the answer shows the state it leaves.
  ReturnIfDue();
  return m_BootLoader;
}

void Device::SetFlashFault(const FlashFault& fault) {
  std::lock_guard g(m_Lock);
  m_FlashFault = fault;
  // Counting restarts with each fault set, so atWrite 1 means the next write.
  m_FlashWrites = 0;
}

// The flash and a revision set from outside survive; ChooseFirmware then decides from them what
// runs.
void Device::PowerUp() {
  // What the device holds only in RAM starts again, as after switching it on.
  m_ResetPending = true;
  m_WorkRam = FreshWorkRam();
  m_ReservedBy.reset();
  ChooseFirmware();
}

// A revision set from outside wins over the flash, and its first letter alone picks the mode.
// Otherwise a valid image runs, and without one the boot loader does.
void Device::ChooseFirmware() {
  if (m_RevisionOverride) {
    m_Revision = *m_RevisionOverride;
    m_BootLoader = !m_Revision.empty() && m_Revision[0] == 'B';
  } else if (std::optional<std::string> revision = m_Flash->FirmwareRevision()) {
    m_Revision = *revision;
    m_BootLoader = false;
  } else {
    m_Revision = kBootLoaderRevision;
    m_BootLoader = true;
  }
  m_ChecksumRange.reset();
}

// Drops the revision set from outside, so that the next ChooseFirmware goes by what the flash now
// holds. m_Revision itself stays until then.
void Device::FlashChanged() { m_RevisionOverride.reset(); }

// Device::Escape compares each session's generation with this one, so sessions opened before get
// kStiErrNotConnected from now on.
void Device::Reenumerate() { ++m_PlugGeneration; }

// Nothing returned means the command may go on. While the firmware runs, only the three flash
// opcodes are refused here.
Device::Result Device::RefusedInThisMode(std::span<const uint8_t> cdb) const {
  const uint8_t opcode = cdb[0];
  if (!m_BootLoader) return IsFlashOpcode(opcode) ? SequenceError() : std::nullopt;
  switch (opcode) {
    case 0x00:  // TEST UNIT READY
    case 0x03:  // REQUEST SENSE
    case 0x16:  // RESERVE UNIT
    case 0x17:  // RELEASE UNIT
    case 0x2C:
    case 0x2D:
    case 0x2E:
      return std::nullopt;
    case 0x12:  // the standard INQUIRY data only: the boot loader has no vendor page
      // Bit 0 of byte 1 asks for a vital product data page in place of the standard data.
      return (cdb[1] & 0x01) ? SequenceError() : std::nullopt;
    case 0xFF: {
      const uint8_t sub = cdb[2];
      const bool own = sub == kSubBoot || sub == kSubChangeBootMode || sub == kSubChecksumRange || sub == kSubChecksum ||
                       sub == kSubReselect || sub == kSubInitialize;
      return own ? std::nullopt : SequenceError();
    }
    default:
      return SequenceError();
  }
}

Device::Result Device::EraseFlash(const Request& r, std::vector<uint8_t>&) {
  const uint32_t address = wire::LoadBE32(&r.cdb[2]);
  if (!m_Flash->EraseBlockOf(address)) return OutOfRange();
  FlashChanged();
  return std::nullopt;
}

Device::Result Device::WriteFlash(const Request& r, std::vector<uint8_t>&) {
  const uint32_t address = wire::LoadBE32(&r.cdb[2]);
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  // All three checks come before the write is counted, so a refused command does not use up a
  // pending fault.
  if (length > kFlashPieceMax) return MakeSense(kSenseIllegalRequest, wire::kInvalidFieldInCdb);
  if (r.dataOut.size() < length) return MakeSense(kSenseIllegalRequest, wire::kParameterListLength);
  if (!SimFlash::Contains(address, length)) return OutOfRange();
  const auto data = r.dataOut.first(length);
  // Comes before the write because one that fails part-way may have changed cells as well.
  FlashChanged();
  ++m_FlashWrites;
  if (m_FlashFault.kind != FlashFault::Kind::None && m_FlashWrites == m_FlashFault.atWrite) {
    const FlashFault::Kind kind = m_FlashFault.kind;
    // A fault strikes once; its kind is copied first because this clears it.
    m_FlashFault = {};
    if (kind == FlashFault::Kind::Error) return MakeSense(wire::kSenseMediumError, kWriteError);
    // Reports success with nothing written.
    if (kind == FlashFault::Kind::Drop) return std::nullopt;
    // The cable comes out half-way through the piece: what reached the flash stays there.
    m_Flash->Write(address, data.first(length / 2));
    // ScsiEscape checks this flag after the command and answers kStiErrNotConnected, so the sense
    // data below does not reach the host that way. The new generation also shuts out the old
    // sessions after a replug.
    m_Plugged = false;
    ++m_PlugGeneration;
    return MakeSense(wire::kSenseMediumError, kWriteError);
  }
  if (!m_Flash->Write(address, data)) return MakeSense(wire::kSenseMediumError, kWriteError);
  return std::nullopt;
}

Device::Result Device::ReadFlash(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint32_t address = wire::LoadBE32(&r.cdb[2]);
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  if (length > kFlashPieceMax) return MakeSense(kSenseIllegalRequest, wire::kInvalidFieldInCdb);
  if (!SimFlash::Contains(address, length)) return OutOfRange();
  // Gives the buffer its size, which is what tells Read how much to fetch.
  dataIn.assign(length, 0xFF);
  if (!m_Flash->Read(address, dataIn)) return MakeSense(wire::kSenseMediumError, 0x1100);
  return std::nullopt;
}

// The outer optional says whether the subcommand belongs here at all. Result{} inside it means
// done without sense data, and a filled one carries the refusal.
std::optional<Device::Result> Device::FlashService(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint8_t sub = r.cdb[2];
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  switch (sub) {
    case kSubBoot:
      // Into the boot loader whatever the flash holds; a revision set from outside that named
      // firmware goes with it.
      if (m_RevisionOverride && (m_RevisionOverride->empty() || (*m_RevisionOverride)[0] != 'B')) m_RevisionOverride.reset();
      m_BootLoader = true;
      // Only an override that starts with 'B' is left at this point, so the name reported is a
      // boot loader's either way.
      m_Revision = m_RevisionOverride.value_or(kBootLoaderRevision);
      m_ChecksumRange.reset();
      // The host has to open a new session after this restart; the change of boot mode below keeps
      // the sessions.
      Reenumerate();
      return Result{};
    case kSubChangeBootMode:
      if (m_BootLoader) {
        // Leaving the boot loader runs the firmware only when the image is whole.
        m_RevisionOverride.reset();
        const std::optional<std::string> revision = m_Flash->FirmwareRevision();
        // With no valid image the device stays in the boot loader.
        if (!revision) return Result{SequenceError()};
        m_BootLoader = false;
        m_Revision = *revision;
      } else {
        m_BootLoader = true;
        m_Revision = kBootLoaderRevision;
      }
      return Result{};
    case kSubChecksumRange: {
      if (length != kChecksumBlockSize || r.dataOut.size() < kChecksumBlockSize) {
        return Result{MakeSense(kSenseIllegalRequest, wire::kParameterListLength)};
      }
      const uint32_t first = wire::LoadBE32(&r.dataOut[0]);
      const uint32_t last = wire::LoadBE32(&r.dataOut[4]);
      // Testing the order first keeps the subtraction from wrapping. Both ends are included, so
      // equal addresses mean one byte.
      if (last < first || !SimFlash::Contains(first, last - first + 1)) {
        return Result{MakeSense(kSenseIllegalRequest, wire::kInvalidFieldInParameters)};
      }
      m_ChecksumRange = {first, last};
      return Result{};
    }
    case kSubChecksum: {
      // The range must have been set since the last restart. It stays set afterwards, so the sum
      // can be asked for again.
      if (!m_ChecksumRange) return Result{SequenceError()};
      std::vector<uint8_t> answer(kChecksumBlockSize, 0);
      wire::StoreBE32(&answer[0], m_ChecksumRange->first);
      wire::StoreBE32(&answer[4], m_ChecksumRange->second);
      const std::optional<uint32_t> sum = m_Flash->Sum(m_ChecksumRange->first, m_ChecksumRange->second);
      if (!sum) return Result{SequenceError()};
      wire::StoreBE32(&answer[8], *sum);
      // A shorter request gets the front of the block: a length of 4 returns only the first
      // address.
      dataIn.assign(answer.begin(), answer.begin() + std::min<size_t>(answer.size(), length));
      return Result{};
    }
    default:
      // Not a flash subcommand: the caller may look elsewhere.
      return std::nullopt;
  }
}

}  // namespace m470sim
