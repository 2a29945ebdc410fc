#include "framework/device/SDKScsiC.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "framework/SDKErrors.h"
#include "framework/device/SDKDevBlocks.h"
#include "framework/device/SDKDevErrors.h"
#include "framework/queue/SDKMsgC.h"
#include "platform/ui/KeyState.h"

namespace {

// Command lengths by operation code group; 0: the group has none.
constexpr uint32_t kGroupLengths[8] = {6, 10, 10, 0, 0, 12, 6, 10};

struct StatusCode {
  uint8_t status;
  int32_t code;
};
// ASPI request status other than "complete".
constexpr StatusCode kRequestStatus[] = {
    {0x00, ERR_DEVICE_PENDING},         {0x02, ERR_DEVICE_ABORTED},         {0x80, ERR_DEVICE_INVALID_COMMAND},
    {0x81, ERR_DEVICE_INVALID_ADAPTER}, {0x82, ERR_DEVICE_NOT_PRESENT},
};
// Target status of a completed request.
constexpr StatusCode kTargetStatus[] = {
    {0x02, ERR_DEVICE_CHECK_CONDITION}, {0x08, ERR_DEVICE_BUSY}, {0x18, ERR_DEVICE_RESERVED},
};
constexpr uint8_t kRequestComplete = 0x01;

bool ShiftAndCtrlHeld() {
  using namespace platform::ui;
  return GetAsyncKeyState(VK_SHIFT) < 0 && GetAsyncKeyState(VK_CONTROL) < 0;
}

bool IEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A decimal number that fits a byte, from the front of `text`.
bool TakeNumber(std::string_view& text, uint8_t* out) {
  size_t digits = 0;
  unsigned value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[digits] - '0');
    if (value > 255) return false;
    ++digits;
  }
  if (digits == 0) return false;
  *out = static_cast<uint8_t>(value);
  text.remove_prefix(digits);
  return true;
}

}  // namespace

SDKScsiC::~SDKScsiC() = default;

uint32_t SDKScsiC::CdbLength(uint8_t opcode) { return kGroupLengths[opcode >> 5]; }

SDKScsiAddress SDKScsiC::ParseDeviceName(std::string_view name) {
  constexpr std::string_view kPrefix = "SCSI ";
  if (name.substr(0, kPrefix.size()) != kPrefix) throw static_cast<int32_t>(ERR_BAD_ARGUMENT);
  name.remove_prefix(kPrefix.size());
  SDKScsiAddress address;
  uint8_t first = 0;
  if (!TakeNumber(name, &first)) throw static_cast<int32_t>(ERR_BAD_ARGUMENT);
  address.target = first;
  if (!name.empty() && name.front() == '-') {
    name.remove_prefix(1);
    address.adapter = first;
    if (!TakeNumber(name, &address.target)) throw static_cast<int32_t>(ERR_BAD_ARGUMENT);
  }
  if (!name.empty() && name.front() == ':') {
    name.remove_prefix(1);
    if (!TakeNumber(name, &address.lun)) throw static_cast<int32_t>(ERR_BAD_ARGUMENT);
  }
  if (!name.empty()) throw static_cast<int32_t>(ERR_BAD_ARGUMENT);
  return address;
}

std::string SDKScsiC::DeviceName(const SDKScsiAddress& a, bool withLun) {
  char text[32];
  if (a.adapter > 0 && withLun) {
    std::snprintf(text, sizeof(text), "SCSI %d-%d:%d", a.adapter, a.target, a.lun);
  } else if (a.adapter > 0) {
    std::snprintf(text, sizeof(text), "SCSI %d-%d", a.adapter, a.target);
  } else if (withLun) {
    std::snprintf(text, sizeof(text), "SCSI %d:%d", a.target, a.lun);
  } else {
    std::snprintf(text, sizeof(text), "SCSI %d", a.target);
  }
  return text;
}

int32_t SDKScsiC::MapRequestStatus(uint8_t status, uint8_t adapterStatus, uint8_t targetStatus) {
  if (status == kRequestComplete) {
    if (adapterStatus != 0) return ERR_DEVICE_CHECK_CONDITION;
    if (targetStatus == 0) return 0;
    for (const StatusCode& s : kTargetStatus) {
      if (s.status == targetStatus) return s.code;
    }
    return ERR_DEVICE_CHECK_CONDITION;
  }
  for (const StatusCode& s : kRequestStatus) {
    if (s.status == status) return s.code;
  }
  return ERR_DEVICE_CHECK_CONDITION;
}

bool SDKScsiC::StepAddress(SDKScsiAddress& a, std::span<const bool, kMaxAdapters> present, bool withLun, bool& first) {
  auto nextAdapter = [&](int from) {
    for (int i = from; i < kMaxAdapters; ++i) {
      if (present[i]) {
        a = {static_cast<uint8_t>(i), 0, 0};
        return true;
      }
    }
    return false;
  };
  if (first) {
    first = false;
    return nextAdapter(0);
  }
  if (withLun && a.lun < kMaxLun) {
    ++a.lun;
    return true;
  }
  a.lun = 0;
  if (a.target < kMaxTarget) {
    ++a.target;
    return true;
  }
  return nextAdapter(a.adapter + 1);
}

int SDKScsiC::MatchInquiry(std::span<const uint8_t> data, std::string_view hex, std::string_view mask, int32_t length) {
  const size_t limit = length > 0 ? static_cast<size_t>(length) : 0;
  size_t i = 0;
  for (; i < mask.size() && i < limit && i < data.size(); ++i) {
    if (mask[i] != '1') continue;
    char text[3];
    std::snprintf(text, sizeof(text), "%02X", data[i]);
    if (hex.size() < 2 * i + 2 || hex.substr(2 * i, 2) != text) return 0;
  }
  return data.size() >= limit ? 1 : -1;
}

void SDKScsiC::Fail(int32_t code) {
  CheckError(code, nullptr);
  throw code;
}

void SDKScsiC::Initialize(uint32_t flags) {
  m_probing = false;
  Terminate();
  m_optionFlags = flags;
  m_lastTimeoutSent = 0;
  SetTimeout(kDefaultTimeoutMs);
  m_senseLength = kDefaultSenseLength;
  // There is no ASPI library to load: the transport stays without adapters and lists nothing.
  m_aspiLoaded = false;
  m_aspiMissing = true;
  m_aspiUnusable = true;
  m_aspiVersion = 0;
  m_adapterCount = 0;
  std::fill(std::begin(m_present), std::end(m_present), false);
}

void SDKScsiC::Terminate() { m_aspiLoaded = false; }

void SDKScsiC::RescanBus() {}

void SDKScsiC::SelectDevice(std::string_view name) {
  if (IEquals(name, "None")) {
    SetSimulated(true);
    return;
  }
  SetSimulated(false);
  m_address = {};
  m_address = ParseDeviceName(name);
  m_inquiryBytes = 0;
  m_maxTransfer = kNoTransferLimit;
}

int32_t SDKScsiC::SetTimeout(int32_t milliseconds) {
  const int32_t previous = m_timeoutMs;
  m_timeoutMs = milliseconds;
  return previous;
}

void SDKScsiC::StartEnum() {
  m_savedAddress = m_address;
  m_address = {};
  m_firstStep = true;
  m_inquiryBytes = 0;
  m_firstEnum = true;
  SetSimulated(true);
}

bool SDKScsiC::NextDevice(std::string* name, std::string* description) {
  if (m_firstEnum) {
    m_firstEnum = false;
    if (ShiftAndCtrlHeld()) {
      if (name) *name = "None";
      if (description) *description = "Simulated Connection";
      return true;
    }
  }
  SetSimulated(false);
  if (m_adapterCount == 0 || !m_aspiLoaded) return false;
  const bool withLun = (m_optionFlags & kOptionWalkLuns) != 0;
  while (StepAddress(m_address, m_present, withLun, m_firstStep)) {
    m_probing = true;
    bool device = true;
    try {
      Inquiry(36);
    } catch (int32_t) {
      // Only a probe that left the buffer untouched found nothing there.
      device = !std::all_of(m_inquiry.begin(), m_inquiry.begin() + 36, [](uint8_t b) { return b == 0xFF; });
    }
    m_probing = false;
    if (!device) continue;
    char text[40];
    std::snprintf(text, sizeof(text), "%03d%.28s", m_inquiry[0] & 0x1F, reinterpret_cast<const char*>(&m_inquiry[8]));
    if (name) *name = DeviceName(m_address, withLun);
    if (description) *description = text;
    return true;
  }
  m_address = m_savedAddress;
  return false;
}

bool SDKScsiC::Match(std::string_view hex, std::string_view mask, int32_t length) {
  if (IsSimulated()) return true;
  if (!m_aspiLoaded) return false;
  int result = MatchInquiry(GetInquiryData(), hex, mask, length);
  if (result >= 0) return result == 1;
  try {
    m_probing = true;
    Inquiry(static_cast<uint32_t>(length));
    m_probing = false;
  } catch (int32_t) {
    m_probing = false;
    return false;
  }
  return MatchInquiry(GetInquiryData(), hex, mask, length) == 1;
}

int32_t SDKScsiC::ReadData(uint8_t* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(length), std::min(m_maxTransfer, 0xFFFFFFu));
  SDKReadCDB cdb;
  cdb.Set(SDKReadCDB::TransferLength, n);
  ExecReadCmdBuf(cdb, buffer, n);
  return static_cast<int32_t>(n);
}

void SDKScsiC::SendData(const uint8_t* buffer, int32_t length) {
  if (!buffer || length <= 0) return;
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(length), 0xFFFFFFu);
  SDKSendCDB cdb;
  cdb.Set(SDKSendCDB::TransferLength, n);
  ExecWriteCmdBuf(cdb, buffer, n);
}

int32_t SDKScsiC::CheckError(int32_t code, const SDKStatusBlock* block) {
  if (code != 0) throw code;
  if (!block) return 0;
  const int32_t error = MapRequestStatus(static_cast<uint8_t>(block->status), block->adapterStatus, block->targetStatus);
  if (error != 0) throw error;
  return 0;
}

uint32_t SDKScsiC::GetAspiVersion() { return m_aspiVersion; }

uint32_t SDKScsiC::SaveAddress() {
  const uint32_t packed = uint32_t{m_address.adapter} << 16 | uint32_t{m_address.target} << 8 | m_address.lun;
  m_savedAddress = m_address;
  return packed;
}

void SDKScsiC::RestoreAddress() { m_address = m_savedAddress; }

bool SDKScsiC::AllocTransferBuffer(uint32_t) { return false; }

void SDKScsiC::ExecNone(const uint8_t* cdb, uint32_t cdbLength) { Execute(cdb, cdbLength, nullptr, 0, kNoData); }

void SDKScsiC::ExecNoneCmd(const SDKCmdC& cdb) { Execute(cdb.GetBuffer(), cdb.GetLength(), nullptr, 0, kNoData); }

void SDKScsiC::ExecRead(const uint8_t* cdb, uint8_t* buffer, uint32_t length) { Execute(cdb, 0, buffer, length, kDataIn); }

void SDKScsiC::ExecReadCmd(const SDKCmdC& cdb, SDKCmdC& data, uint32_t length) {
  const uint32_t n = length == 0 ? data.GetLength() : std::min(length, data.GetLength());
  Execute(cdb.GetBuffer(), cdb.GetLength(), data.GetBuffer(), n, kDataIn);
}

void SDKScsiC::ExecReadCmdBuf(const SDKCmdC& cdb, uint8_t* buffer, uint32_t length) {
  Execute(cdb.GetBuffer(), cdb.GetLength(), buffer, length, kDataIn);
}

void SDKScsiC::ExecReadMsg(const SDKCmdC& cdb, SDKMsgDataBaseC& message, uint32_t length) {
  const uint32_t n = length == 0 ? message.GetSize() : std::min(length, message.GetSize());
  Execute(cdb.GetBuffer(), cdb.GetLength(), message.GetData(), n, kDataIn);
}

// The transports never write into data going out.
void SDKScsiC::ExecWrite(const uint8_t* cdb, const uint8_t* buffer, uint32_t length) {
  Execute(cdb, 0, const_cast<uint8_t*>(buffer), length, kDataOut);
}

void SDKScsiC::ExecWriteCmd(const SDKCmdC& cdb, const SDKCmdC& data, uint32_t length) {
  const uint32_t n = length == 0 ? data.GetLength() : std::min(length, data.GetLength());
  Execute(cdb.GetBuffer(), cdb.GetLength(), const_cast<uint8_t*>(data.GetBuffer()), n, kDataOut);
}

void SDKScsiC::ExecWriteCmdBuf(const SDKCmdC& cdb, const uint8_t* buffer, uint32_t length) {
  Execute(cdb.GetBuffer(), cdb.GetLength(), const_cast<uint8_t*>(buffer), length, kDataOut);
}

void SDKScsiC::Execute(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t length, uint32_t direction) {
  if (IsSimulated()) {
    if (direction == kDataIn && data) std::memset(data, 0, length);
    return;
  }
  if (!cdb || (length > 0 && !data)) Fail(ERR_BAD_ARGUMENT);
  if (cdbLength == 0) cdbLength = CdbLength(cdb[0]);
  if (cdbLength == 0) Fail(ERR_BAD_ARGUMENT);
  // There is no ASPI bus here to send it on.
  Fail(ERR_NO_DEVICE);
}

void SDKScsiC::GetSense(SDKCmdC& block) {
  // ASPI keeps at most 32 sense bytes per request; without it there are none.
  const std::span<uint8_t> bytes = block.GetBytes();
  std::fill_n(bytes.begin(), std::min<size_t>(bytes.size(), 32), uint8_t{0});
}

void SDKScsiC::Inquiry(uint32_t length) {
  const uint32_t n = std::min<uint32_t>(length, kInquiryBufferSize);
  std::fill(m_inquiry.begin(), m_inquiry.end(), uint8_t{0xFF});
  m_inquiryBytes = 0;
  SDKScsiInquiryCDB cdb;
  cdb.Set(SDKScsiInquiryCDB::ucAllocationLength, n);
  Execute(cdb.GetBuffer(), cdb.GetLength(), m_inquiry.data(), n, kDataIn);
  m_inquiryBytes = n;
}

void SDKScsiC::SetSenseLength(uint32_t value) { m_senseLength = static_cast<uint8_t>(std::min<uint32_t>(value, 255)); }
