// The device's command set: one handler per operation code, looked up in a table.

#include <algorithm>

#include "simulator/Device.h"
#include "simulator/Identity.h"
#include "wire/Bytes.h"

namespace m470sim {

namespace {

using wire::kSenseIllegalRequest;
using wire::MakeSense;

using wire::kParameterListLength;
using wire::kInvalidFieldInCdb;
using wire::kInvalidFieldInParameters;

constexpr uint8_t kDataTypeGamma = 0x03;
constexpr uint8_t kDataTypeMargins = 0x80;
constexpr uint8_t kDataTypePaperCheck = 0x8B;
constexpr uint8_t kDataTypeColorMode = 0xA0;
constexpr size_t kGammaSize = 256;
constexpr uint16_t kMarginsIdentification = 1;
constexpr uint16_t kDetectedAreaIdentification = 0;
constexpr uint16_t kReferenceAreaIdentification = 101;
constexpr size_t kMarginsSize = 16;
constexpr size_t kColorModeSize = 8;
constexpr uint16_t kColorLines = 100;  // lines of a page side judged colour
constexpr uint8_t kDataTypePaperInFeeder = 0x9C;
constexpr uint8_t kDataType86 = 0x86;
constexpr uint32_t kDataType86Max = 0x10000;  // no content of the model's: only bounded zeros
constexpr uint8_t kUnitsPageCode = 0x03;
constexpr size_t kUnitsPageSize = 12;
constexpr uint16_t kDefaultUnitsDivisor = 1200;
// The double-feed sensor's status: its reading is a u16 at byte 3 on firmware before "0.13", at
// byte 7 from then on.
constexpr uint8_t kDataTypeDoubleFeedStatus = 0x99;
constexpr size_t kDoubleFeedStatusSize = 16;

// Data-in of at most `allocation` bytes.
template <class Bytes>
void Answer(std::vector<uint8_t>& dataIn, const Bytes& bytes, size_t allocation) {
  // The smaller of the two lengths bounds the copy, so a large allocation reads nothing past the
  // page's end and an allocation of 0 leaves dataIn empty.
  dataIn.assign(bytes.begin(), bytes.begin() + std::min(bytes.size(), allocation));
}

std::optional<wire::SenseData> IllegalField() { return MakeSense(kSenseIllegalRequest, kInvalidFieldInCdb); }

// A gamma channel: bit 15 set, bit 14 the back side, exactly one of red (12), green (11), blue (10)
// and gray (9), nothing else.
bool IsGammaChannel(uint16_t id) {
  constexpr uint16_t kMarker = 0x8000;
  constexpr uint16_t kBack = 0x4000;
  constexpr uint16_t kChannels = 0x1E00;
  const uint16_t channel = id & kChannels;
  // channel & (channel - 1) clears the lowest set bit, so it is 0 only when a single colour is
  // named. 0xD000 (marker, back, red) passes; 0x9800 (red and green) leaves 0x1000 and fails;
  // 0x8100 fails because bit 8 lies outside the three masks.
  return (id & kMarker) && (id & ~(kMarker | kBack | kChannels)) == 0 && channel != 0 && (channel & (channel - 1)) == 0;
}

}  // namespace

// The pointer goes into a static table, so it stays valid and nobody frees it. An operation code
// outside the table gives nullptr, which Execute must test before it touches the entry.
const Device::CommandSpec* Device::FindCommand(uint8_t opcode) {
  // The number is the shortest command block Execute accepts; a longer one passes. The flag lets a
  // command be answered while the device is not ready and also spares it an injected hardware
  // error, so setting it on a new entry changes both.
  static constexpr CommandSpec kCommands[] = {
      {0x00, "TEST UNIT READY", 6, false, &Device::TestUnitReady},
      {0x03, "REQUEST SENSE", 6, true, &Device::RequestSense},
      {0x12, "INQUIRY", 6, true, &Device::Inquiry},
      {0x15, "MODE SELECT", 6, false, &Device::ModeSelect},
      {0x16, "RESERVE UNIT", 6, true, &Device::ReserveUnit},
      {0x17, "RELEASE UNIT", 6, true, &Device::ReleaseUnit},
      {0x1A, "MODE SENSE", 6, true, &Device::Benign},
      {0x1B, "SCAN", 6, false, &Device::Scan},
      {0x1C, "RECEIVE DIAGNOSTIC RESULTS", 6, true, &Device::ReceiveDiagnosticResults},
      {0x1D, "SEND DIAGNOSTIC", 6, false, &Device::Benign},
      {0x24, "SET WINDOW", 10, false, &Device::SetWindow},
      {0x25, "GET WINDOW", 10, false, &Device::Benign},
      {0x28, "READ(10)", 10, false, &Device::Read10},
      {0x2A, "SEND(10)", 10, false, &Device::Send10},
      {0x2C, "FLASH ERASE", 10, false, &Device::EraseFlash},
      {0x2D, "FLASH WRITE", 10, false, &Device::WriteFlash},
      {0x2E, "FLASH READ", 10, false, &Device::ReadFlash},
      {0x31, "OBJECT POSITION", 10, false, &Device::ObjectPosition},
      {0x3B, "READ MEMORY", 10, false, &Device::ReadDeviceMemory},
      {0x3C, "WRITE MEMORY", 10, false, &Device::WriteDeviceMemory},
      {0xC5, "GET SCANNER STATUS", 6, true, &Device::GetScannerStatus},
      {0xC6, "CHECK SCAN SIZE", 6, false, &Device::CheckScanSize},
      {0xD5, "GET SCAN MODE", 6, false, &Device::GetScanMode},
      {0xD6, "DEFINE SCAN MODE", 6, false, &Device::DefineScanMode},
      {0xD8, "STOP BATCH", 6, true, &Device::StopBatch},
      {0xD9, "SLEEP CONTROL", 6, true, &Device::Benign},
      {0xE0, "GET ADJUST DATA", 10, false, &Device::AdjustData},
      {0xE1, "SET ADJUST DATA", 10, false, &Device::AdjustData},
      {0xE2, "LOCK KEY", 10, false, &Device::KeyLock},
      {0xE3, "UNLOCK KEY", 10, false, &Device::KeyLock},
      {0xFF, "SERVICE", 10, false, &Device::Service},
  };
  for (const CommandSpec& c : kCommands) {
    if (c.opcode == opcode) return &c;
  }
  return nullptr;
}

Device::Result Device::TestUnitReady(const Request&, std::vector<uint8_t>&) { return std::nullopt; }

// Hands over the session's stored condition once: a second request in a row finds none and gets a
// default SenseData. This relies on Execute, which leaves pendingSense alone for this operation
// code and resets it for the others.
Device::Result Device::RequestSense(const Request& r, std::vector<uint8_t>& dataIn) {
  const wire::SenseData sense = r.session.pendingSense.value_or(wire::SenseData{});
  r.session.pendingSense.reset();
  Answer(dataIn, wire::EncodeSense(sense), r.cdb[4]);
  return std::nullopt;
}

Device::Result Device::Inquiry(const Request& r, std::vector<uint8_t>& dataIn) {
  // Bit 0 of byte 1 asks for a vital page. Without it only page code 0 is accepted, with it only
  // the vendor page; other combinations end as an illegal field.
  const bool vital = (r.cdb[1] & 0x01) != 0;
  const uint8_t page = r.cdb[2];
  const size_t allocation = r.cdb[4];
  if (!vital && page == 0) {
    Answer(dataIn, StandardInquiry(m_Revision, m_Options.product), allocation);
  } else if (vital && page == kVendorPageCode) {
    // A device with an imprinter head attached reports the imprinter installed.
    OpticalLimits limits;
    limits.imprinter = m_ImprinterHead;
    Answer(dataIn, VendorPage(limits, m_Revision), allocation);
  } else {
    return IllegalField();
  }
  return std::nullopt;
}

Device::Result Device::ModeSelect(const Request& r, std::vector<uint8_t>&) {
  const size_t length = r.cdb[4];
  // An empty parameter list is accepted and keeps the divisor as it was.
  if (length == 0) return std::nullopt;
  // Both tests must pass before p is read: the data sent has to cover the length the command
  // claims, and that length has to reach past the divisor at bytes 8 and 9.
  if (r.dataOut.size() < length || length < kUnitsPageSize) return MakeSense(kSenseIllegalRequest, kParameterListLength);
  const uint8_t* p = r.dataOut.data();
  const uint16_t divisor = wire::LoadBE16(p + 8);
  // The page starts behind a 4-byte header. The mask drops the top two bits of its code, so 0x83
  // is taken as 0x03. A divisor of 0 is refused, since 0 in m_UnitsDivisor means that none has
  // arrived. Bytes 04 B0 set 1200.
  if ((p[4] & 0x3F) != kUnitsPageCode || p[5] != 6 || divisor == 0) {
    return MakeSense(kSenseIllegalRequest, kInvalidFieldInParameters);
  }
  m_UnitsDivisor = divisor;
  return std::nullopt;
}

// Reservations are recorded, not enforced: the driver keeps the unit reserved for its whole
// connection while the event service and the property page still poll the panel and the counters.
Device::Result Device::ReserveUnit(const Request& r, std::vector<uint8_t>&) {
  m_ReservedBy = r.session.id;
  return std::nullopt;
}

Device::Result Device::ReleaseUnit(const Request& r, std::vector<uint8_t>&) {
  // Only the session that holds the reservation ends it; a release from another one succeeds and
  // changes nothing.
  if (m_ReservedBy == r.session.id) m_ReservedBy.reset();
  return std::nullopt;
}

Device::Result Device::ReceiveDiagnosticResults(const Request& r, std::vector<uint8_t>& dataIn) {
  std::array<uint8_t, 8> page{};
  page[0] = 0x80;
  // The length field counts the 4 bytes that follow it, not the whole 8-byte page. The value is
  // the one InjectHardwareError stored, and reading it does not clear it.
  wire::StoreBE16(&page[2], 4);
  wire::StoreBE32(&page[4], m_Diagnostic);
  Answer(dataIn, page, wire::LoadBE16(&r.cdb[3]));
  return std::nullopt;
}

Device::Result Device::Read10(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint8_t type = r.cdb[2];
  const uint8_t bank = r.cdb[5];
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  // ---- scanning (simulator/scan) ----
  if (auto scanned = ReadScanData(r, dataIn)) return *scanned;
  // Only requests that ReadScanData did not take get here. A case either fills page and breaks,
  // leaving the cut to length and the short-transfer answer to the end of the method, or returns
  // its own result.
  std::vector<uint8_t> page;
  switch (type) {
    case wire::kDataTypePanel: {
      // Reading nothing takes no event off the queue.
      if (length == 0) return std::nullopt;
      const wire::PanelPage panel = m_Panel.Read();
      page.assign(panel.Bytes().begin(), panel.Bytes().end());
      break;
    }
    case wire::kDataTypeServiceData:
      if (bank > wire::ServiceDataPage::kBankSettings) return IllegalField();
      page.assign(m_State.banks[bank].Bytes().begin(), m_State.banks[bank].Bytes().end());
      break;
    case kDataTypePaperCheck:
      page.push_back(m_Sheets > 0 || m_Feeder.Count() > 0 ? 0x01 : 0x00);
      break;
    case kDataTypePaperInFeeder:
      // Ready for the next read: not tied to paper, or the last page of a batch would never end.
      page.push_back(m_Ready ? 0x01 : 0x00);
      break;
    case kDataTypeGamma: {
      // Lattice requests share this data type, so they are told apart before the channel test,
      // which reads bytes 4 and 5 as a channel.
      if (IsLatticeRequest(r.cdb)) return ReadLattice(r, dataIn);
      const uint16_t id = wire::LoadBE16(&r.cdb[4]);
      if (!IsGammaChannel(id)) return IllegalField();
      const auto it = m_Gamma.find(id);
      page.resize(kGammaSize);
      // A channel without a stored table reads as the identity curve, entry 200 holding 200. The
      // lookup uses find, so a read adds no entry to m_Gamma.
      for (size_t i = 0; i < kGammaSize; ++i) page[i] = it != m_Gamma.end() ? it->second[i] : static_cast<uint8_t>(i);
      break;
    }
    case kDataTypeMargins: {
      // The size detection: the document's area, the reference area, the margins around it.
      const uint16_t id = wire::LoadBE16(&r.cdb[4]);
      PaperArea area = m_SizeResult.margins;
      if (id == kDetectedAreaIdentification) {
        area = m_SizeResult.detected;
        // The width is zeroed in the copy, so the scripted one survives the countdown: with
        // pendingPolls at 2, two reads answer width 0 and the third answers the real width.
        if (m_SizeResult.pendingPolls > 0) {
          --m_SizeResult.pendingPolls;
          area.width = 0;
        }
      } else if (id == kReferenceAreaIdentification) {
        area = m_SizeResult.reference;
      } else if (id != kMarginsIdentification) {
        return IllegalField();
      }
      // Scripted at the basic resolution, answered in the unit the driver told the device; a
      // length of -1 (not measured) stays what it says.
      const OpticalLimits limits;
      const int64_t mud = m_UnitsDivisor != 0 ? m_UnitsDivisor : kDefaultUnitsDivisor;
      // The product is formed in 64 bits because a 32-bit value times a divisor of up to 65535 can
      // overflow 32. With a basic resolution of 600 and a divisor of 1200, 5104 would become
      // 10208; the division drops any fraction.
      const auto told = [&](int32_t value, uint16_t basic) {
        return value == -1 ? value : static_cast<int32_t>(int64_t{value} * mud / basic);
      };
      page.assign(kMarginsSize, 0);
      wire::StoreBE32(&page[0], static_cast<uint32_t>(told(area.x, limits.basicX)));
      wire::StoreBE32(&page[4], static_cast<uint32_t>(told(area.y, limits.basicY)));
      wire::StoreBE32(&page[8], static_cast<uint32_t>(told(area.width, limits.basicX)));
      wire::StoreBE32(&page[12], static_cast<uint32_t>(told(area.length, limits.basicY)));
      break;
    }
    case kDataType86:
      // The length field has 24 bits and page is allocated to that size, so the bound keeps one
      // request from claiming almost 16 MB.
      if (length > kDataType86Max) return IllegalField();
      page.assign(length, 0);
      break;
    case kDataTypeColorMode:
      page.assign(kColorModeSize, 0);
      // Front and back use the same layout 4 bytes apart: a flag, then a u16 line count. A colour
      // front gives 01 00 64, and bytes 3 and 7 stay 0.
      page[0] = m_ColorFront ? 1 : 0;
      wire::StoreBE16(&page[1], m_ColorFront ? kColorLines : 0);
      page[4] = m_ColorBack ? 1 : 0;
      wire::StoreBE16(&page[5], m_ColorBack ? kColorLines : 0);
      break;
    case kDataTypeDoubleFeedStatus:
      page.assign(kDoubleFeedStatusSize, 0);
      wire::StoreBE16(&page[m_Options.revision.compare("0.13") < 0 ? 3 : 7], DoubleFeedValue());
      break;
    default:
      return IllegalField();
  }
  Answer(dataIn, page, length);
  // Asking for more than the page holds is a short transfer: the rest stays untransferred.
  if (length > page.size()) return wire::MakeShortTransferSense(length - static_cast<uint32_t>(page.size()));
  return std::nullopt;
}

// ---- Operator panel key lock ----

Device::Result Device::KeyLock(const Request& r, std::vector<uint8_t>&) {
  constexpr uint32_t kMaskBytes = 2;
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  if (length != kMaskBytes || r.dataOut.size() < kMaskBytes) {
    return MakeSense(kSenseIllegalRequest, kParameterListLength);
  }
  if (r.cdb[0] == 0xE2) {
    m_Panel.LockKeys(r.dataOut[0], r.dataOut[1]);
  } else {
    m_Panel.UnlockKeys(r.dataOut[0], r.dataOut[1]);
  }
  return std::nullopt;
}

Device::Result Device::Send10(const Request& r, std::vector<uint8_t>& dataIn) {
  const uint8_t type = r.cdb[2];
  const uint8_t bank = r.cdb[5];
  const uint32_t length = wire::LoadBE24(&r.cdb[6]);
  if (type == kDataTypeGamma && IsLatticeRequest(r.cdb)) return SendLattice(r, dataIn);
  // first(length) below is undefined on a shorter span, so this test must precede it. Surplus
  // bytes are cut off there.
  if (r.dataOut.size() < length) return MakeSense(kSenseIllegalRequest, kParameterListLength);
  const auto data = r.dataOut.first(length);
  switch (type) {
    case wire::kDataTypePanel:
      if (length < wire::PanelPage::kSize) return MakeSense(kSenseIllegalRequest, kParameterListLength);
      m_Panel.Send(wire::PanelPage(data));
      return std::nullopt;
    case wire::kDataTypeServiceData: {
      if (bank > wire::ServiceDataPage::kBankSettings) return IllegalField();
      if (length < wire::ServiceDataPage::kSize) return MakeSense(kSenseIllegalRequest, kParameterListLength);
      auto& stored = m_State.banks[bank].Bytes();
      // The front/back offset is the factory's: a SEND does not change it.
      const size_t from = bank == wire::ServiceDataPage::kBankCounters ? wire::ServiceDataPage::kReadOnlyBytes : 0;
      std::copy(data.begin() + from, data.begin() + wire::ServiceDataPage::kSize, stored.begin() + from);
      // The bank in memory is already changed, and a failed write to the file is not reported: the
      // SEND still succeeds.
      Persist();
      return std::nullopt;
    }
    case kDataTypeGamma: {
      const uint16_t id = wire::LoadBE16(&r.cdb[4]);
      if (!IsGammaChannel(id)) return IllegalField();
      // The stored table has 256 entries, so any other length is refused before the copy.
      // m_Gamma[id] then creates the table on the first SEND to a channel.
      if (length != kGammaSize) return MakeSense(kSenseIllegalRequest, kParameterListLength);
      std::copy(data.begin(), data.end(), m_Gamma[id].begin());
      return std::nullopt;
    }
    default:
      return IllegalField();
  }
}

}  // namespace m470sim
