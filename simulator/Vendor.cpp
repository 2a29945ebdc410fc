// The service tool's vendor sub-codes of the SERVICE command (0xFF): the firmware's module list
// (0xCF), the imprinter's status (0xD6) and discharge (0xCC), and the registration pairs of the
// feeder and the imprinter (0x47 reads, 0x48 writes; parameter 1 the imprinter's), which the
// device keeps with its service data.

#include <algorithm>

#include "simulator/Device.h"
#include "wire/Bytes.h"

namespace m470sim {

namespace {

constexpr uint8_t kResistRead = 0x47;
constexpr uint8_t kResistWrite = 0x48;
constexpr uint8_t kDischarge = 0xCC;
constexpr uint8_t kModuleVersion = 0xCF;
constexpr uint8_t kImprinterStatus = 0xD6;
constexpr uint32_t kResistSize = 4;
constexpr uint32_t kModuleSize = 24;
constexpr size_t kModuleNameMax = 16;
constexpr size_t kModuleVersionMax = 8;
constexpr uint32_t kImprinterStatusSize = 10;
constexpr uint8_t kNoHead = 0x20;    // byte 3
constexpr uint8_t kNoPower = 0x80;   // byte 2
constexpr uint32_t kImprinterPair = 1;

// The refusal that ToolService gives for a wrong length or parameter. It holds a sense, so it
// cannot be mistaken for nullopt, which means "not my sub-code".
std::optional<wire::SenseData> BadField() { return wire::MakeSense(wire::kSenseIllegalRequest, wire::kInvalidFieldInCdb); }

}  // namespace

std::vector<FirmwareModule> DefaultFirmwareModules() {
  return {{"MAIN", kRevision}, {"BOOT", "1.00"}, {"FPGA", "0102"}, {"IMAGE", "1.10"}};
}

// Reads "NAME:VERSION,..." into a list, or gives nullopt if one pair is malformed. Empty text is
// valid and gives an empty list.
std::optional<std::vector<FirmwareModule>> ParseFirmwareModules(std::string_view text) {
  std::vector<FirmwareModule> modules;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view pair = text.substr(0, comma);
    const size_t colon = pair.find(':');
    // The missing colon is tested first, since the size sum needs a real position. For "MAIN:1.00"
    // the colon is at 4 and the version has 9 - 4 - 1 = 4 characters. A name may not be empty, but
    // a version may.
    if (colon == std::string_view::npos || colon == 0 || colon > kModuleNameMax ||
        pair.size() - colon - 1 > kModuleVersionMax) {
      return std::nullopt;
    }
    modules.push_back({std::string(pair.substr(0, colon)), std::string(pair.substr(colon + 1))});
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    // Without this a trailing comma would leave nothing to read and the loop would end as if the
    // list were complete.
    if (text.empty()) return std::nullopt;
  }
  return modules;
}

// Returns nullopt for a sub-code it does not know, so that the caller can try elsewhere. A refusal
// is a Result with a sense.
std::optional<Device::Result> Device::ToolService(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint8_t code = r.cdb[2];
  const uint32_t parameter = wire::LoadBE24(&r.cdb[3]);
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  switch (code) {
    case kModuleVersion: {
      if (length != kModuleSize) return BadField();
      dataIn.assign(kModuleSize, 0);
      // An index past the last module is no error: the answer is 24 zero bytes.
      if (parameter < m_Modules.size()) {
        const FirmwareModule& module = m_Modules[parameter];
        // The lengths are cut here because SetFirmwareModules stores any list unchecked. A name of
        // 16 characters fills its field with no zero after it.
        std::copy_n(module.name.begin(), std::min(module.name.size(), kModuleNameMax), dataIn.begin());
        std::copy_n(module.version.begin(), std::min(module.version.size(), kModuleVersionMax),
                    dataIn.begin() + kModuleNameMax);
      }
      return Result{};
    }
    case kImprinterStatus:
      if (length != kImprinterStatusSize) return BadField();
      dataIn.assign(kImprinterStatusSize, 0);
      dataIn[2] = m_ImprinterPower ? 0 : kNoPower;
      dataIn[3] = m_ImprinterHead ? 0 : kNoHead;
      return Result{};
    case kDischarge:
      // Missing data is reported before a wrong length. After both tests the one byte read below
      // is known to exist.
      if (r.dataOut.size() < length) return wire::MakeSense(wire::kSenseIllegalRequest, wire::kParameterListLength);
      if (length != 1) return BadField();
      m_Discharges.push_back(r.dataOut[0]);
      return Result{};
    case kResistRead:
    case kResistWrite: {
      if (code == kResistWrite && r.dataOut.size() < length) {
        return wire::MakeSense(wire::kSenseIllegalRequest, wire::kParameterListLength);
      }
      if (length != kResistSize || parameter > kImprinterPair) return BadField();
      // A reference into m_State, so the assignment below changes what Persist then saves.
      std::array<uint16_t, 2>& pair = parameter == kImprinterPair ? m_State.imprinterRegistration : m_State.registration;
      if (code == kResistRead) {
        dataIn.assign(kResistSize, 0);
        wire::StoreBE16(dataIn.data(), pair[0]);
        wire::StoreBE16(dataIn.data() + 2, pair[1]);
        return Result{};
      }
      // Both tests above guarantee four bytes here. The data 00 05 01 00 gives the pair 5 and 256.
      pair = {wire::LoadBE16(r.dataOut.data()), wire::LoadBE16(r.dataOut.data() + 2)};
      Persist();
      return Result{};
    }
    default:
      return std::nullopt;
  }
}

void Device::SetFirmwareModules(std::vector<FirmwareModule> modules) {
  std::lock_guard g(m_Lock);
  m_Modules = std::move(modules);
}

void Device::SetImprinter(bool head, bool power) {
  std::lock_guard g(m_Lock);
  m_ImprinterHead = head;
  m_ImprinterPower = power;
}

std::vector<uint8_t> Device::ImprinterDischarges() {
  std::lock_guard g(m_Lock);
  return m_Discharges;
}

std::array<uint16_t, 2> Device::Registration(bool imprinter) {
  std::lock_guard g(m_Lock);
  return imprinter ? m_State.imprinterRegistration : m_State.registration;
}

}  // namespace m470sim
