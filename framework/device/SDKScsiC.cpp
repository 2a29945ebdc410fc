/*
 * Talks to SCSI devices through the ASPI library: loads it, walks and names addresses, sends
 * commands and throws their failures as error codes. Initialize comes first, since it loads the
 * layer; SelectDevice, or a walk with StartEnum and NextDevice, then sets the address that
 * commands go to. The Exec helpers pass their command to Execute, which fills the one request
 * block, sends it, waits in AwaitRequest and hands the outcome to Judge. That block, its
 * completion event and the inquiry buffer are members, so one object can have one command under
 * way at a time.
 */
#include "framework/device/SDKScsiC.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/SDKErrors.h"
#include "framework/device/SDKDevBlocks.h"
#include "framework/device/SDKDevErrors.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/queue/SDKMsgC.h"
#include "platform/sync/Event.h"
#include "platform/text/NoCase.h"
#include "platform/time/Clock.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "wire/Bytes.h"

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
// The support information read in LoadAspi carries the same value in its status byte.
constexpr uint8_t kRequestComplete = 0x01;

// The ASPI layer, a system library: at the root of the install tree.
constexpr const char* kAspiFolder = "";
constexpr const char* kAspiLibrary = "wnaspi32.dll";

// Adapters whose transfer limit the inquiry does not tell.
constexpr std::string_view kUnlimitedAdapters[] = {"adpu160m", "kf650"};

// Put into the block before an adapter inquiry is sent. It differs from kRequestComplete, so a
// block the layer leaves untouched does not count as answered.
constexpr uint8_t kInquiryStatusBefore = 4;
constexpr uint8_t kInquiryFlags = 8;

constexpr const char* kHungCaption = "SCSI Command Hung";
constexpr const char* kHungText =
    "Retry means wait for command to abort, Cancel means exit loop.  Note that cancelling may cause unexpected "
    "results including crashing your computer";

// GetAsyncKeyState sets the top bit of its 16-bit result while a key is down, which makes the
// result negative. Holding both keys lets LoadAspi go on with a layer whose support status is not
// "complete", and makes NextDevice offer the simulated device first.
bool ShiftAndCtrlHeld() {
  using namespace platform::ui;
  return GetAsyncKeyState(VK_SHIFT) < 0 && GetAsyncKeyState(VK_CONTROL) < 0;
}

// A decimal number that fits a byte, from the front of `text`.
bool TakeNumber(std::string_view& text, uint8_t* out) {
  size_t digits = 0;
  unsigned value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[digits] - '0');
    // Tested after each digit, so a long number cannot overflow the sum: "256" fails when 25
    // becomes 256. On false, neither the text nor the output has been changed.
    if (value > 255) return false;
    ++digits;
  }
  if (digits == 0) return false;
  *out = static_cast<uint8_t>(value);
  text.remove_prefix(digits);
  return true;
}

}  // namespace

SDKScsiC::SDKScsiC() = default;

SDKScsiC::~SDKScsiC() { ReleaseAspi(); }

// The top three bits pick the group: 0x12 is group 0 and 6 bytes long, 0x28 group 1 and 10, 0xA8
// group 5 and 12. A result of 0 makes Execute refuse the command.
uint32_t SDKScsiC::CdbLength(uint8_t opcode) { return kGroupLengths[opcode >> 5]; }

SDKScsiAddress SDKScsiC::ParseDeviceName(std::string_view name) {
  constexpr std::string_view kPrefix = "SCSI ";
  if (name.substr(0, kPrefix.size()) != kPrefix) IsisThrow(ERR_BAD_ARGUMENT);
  name.remove_prefix(kPrefix.size());
  SDKScsiAddress address;
  uint8_t first = 0;
  if (!TakeNumber(name, &first)) IsisThrow(ERR_BAD_ARGUMENT);
  // A lone number is the target. A dash after it shows that it was the adapter, and the target is
  // then read over it: "SCSI 3" gives adapter 0, target 3, and "SCSI 1-3:2" gives adapter 1,
  // target 3, LUN 2.
  address.target = first;
  if (!name.empty() && name.front() == '-') {
    name.remove_prefix(1);
    address.adapter = first;
    if (!TakeNumber(name, &address.target)) IsisThrow(ERR_BAD_ARGUMENT);
  }
  if (!name.empty() && name.front() == ':') {
    name.remove_prefix(1);
    if (!TakeNumber(name, &address.lun)) IsisThrow(ERR_BAD_ARGUMENT);
  }
  // Anything left over, such as a trailing space, makes the whole name invalid.
  if (!name.empty()) IsisThrow(ERR_BAD_ARGUMENT);
  return address;
}

// ParseDeviceName reads each of these forms back. Leaving out adapter 0 loses nothing, as the
// parser assumes 0; a LUN left out comes back as 0.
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

// The three statuses count in order: request, adapter, target. The adapter and target bytes are
// looked at only once the request is complete, and an adapter error hides the target's. So 0x01,
// 0, 0x08 gives ERR_DEVICE_BUSY and 0x82 gives ERR_DEVICE_NOT_PRESENT, while a value in neither
// table becomes ERR_DEVICE_CHECK_CONDITION, never success.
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

// The address itself is the walk's position, so the caller must leave it alone between calls.
// Without the LUN walk, target 15 of adapter 0 is followed by target 0 of adapter 2 when adapter 1
// is absent.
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

// The hex text must be in upper case, because bytes are formatted with %02X and compared as text.
// With mask "101" bytes 0 and 2 are compared, at hex positions 0 and 4. A length of 0 or less
// compares nothing and matches.
int SDKScsiC::MatchInquiry(std::span<const uint8_t> data, std::string_view hex, std::string_view mask, int32_t length) {
  const size_t limit = length > 0 ? static_cast<size_t>(length) : 0;
  size_t i = 0;
  for (; i < mask.size() && i < limit && i < data.size(); ++i) {
    if (mask[i] != '1') continue;
    char text[3];
    std::snprintf(text, sizeof(text), "%02X", data[i]);
    // Hex text too short for a byte that the mask selects is a mismatch, not a wildcard.
    if (hex.size() < 2 * i + 2 || hex.substr(2 * i, 2) != text) return 0;
  }
  // Also -1 when the mask has been fully compared but fewer bytes than the length are there; with
  // no data read yet the loop ends at once and asks for a read.
  return data.size() >= limit ? 1 : -1;
}

void SDKScsiC::Fail(int32_t code, const SDKStatusBlock* block) {
  CheckError(code, block);
  IsisThrow(code);
}

void SDKScsiC::Initialize(uint32_t flags) {
  m_Probing = false;
  // Virtual, so a derived transport's own shutdown runs here. ReleaseAspi after it covers an
  // override that does not release the layer; a second release finds null pointers and does
  // nothing more.
  Terminate();
  ReleaseAspi();
  m_OptionFlags = flags;
  // Differs from the default time-out set next, so the first command sends the time-out to the
  // newly loaded layer.
  m_LastTimeoutSent = 0;
  SetTimeout(kDefaultTimeoutMs);
  m_SenseLength = kDefaultSenseLength;
  m_InquiryBytes = 0;
  LoadAspi();
}

// On failure it returns without throwing: the flags tell why, m_AspiLoaded stays false, and
// Execute later reports ERR_NO_DEVICE for a device that is not simulated.
void SDKScsiC::LoadAspi() {
  m_AspiMissing = false;
  m_AspiUnusable = false;
  m_NewerAspi = false;
  m_AspiVersion = 0;
  m_AdapterCount = 0;
  std::fill(std::begin(m_Present), std::end(m_Present), false);

  platform::library::LoadResult loaded = platform::library::Library::Load(kAspiFolder, kAspiLibrary);
  if (!loaded) {
    m_AspiMissing = true;
    return;
  }
  m_Aspi = loaded.Take();
  m_Send = m_Aspi.Resolve<SendASPI32CommandFn>("SendASPI32Command");
  m_SupportInfo = m_Aspi.Resolve<GetASPI32SupportInfoFn>("GetASPI32SupportInfo");
  if (!m_Send || !m_SupportInfo) {
    m_AspiMissing = m_AspiUnusable = true;
    ReleaseAspi();
    return;
  }
  // These two may be missing from the library; AllocTransferBuffer then returns false and
  // everything else still works.
  m_GetBuffer = m_Aspi.Resolve<GetASPI32BufferFn>("GetASPI32Buffer");
  m_FreeBuffer = m_Aspi.Resolve<FreeASPI32BufferFn>("FreeASPI32Buffer");

  const uint32_t support = m_SupportInfo();
  // Byte 1 is the layer's status and byte 0 the adapter count: 0x0102 means complete with two
  // adapters.
  if ((support >> 8 & 0xFF) == kRequestComplete) {
    m_AdapterCount = static_cast<int>(support & 0xFF);
  } else if (!ShiftAndCtrlHeld()) {
    m_AspiMissing = m_AspiUnusable = true;
    ReleaseAspi();
    return;
  }
  m_AspiLoaded = true;

  // The library's version: layers from 4.5 on tell each adapter's transfer limit.
  if (auto* version = m_Aspi.Resolve<AspiFileVersionFn>("AspiFileVersion")) {
    // The upper 32 bits hold major and minor, 16 bits each: 0x00040006 is 4.6 and counts as newer,
    // 0x00040004 does not.
    m_AspiVersion = static_cast<uint32_t>(version() >> 32);
    const uint32_t major = m_AspiVersion >> 16;
    const uint32_t minor = m_AspiVersion & 0xFFFF;
    m_NewerAspi = major > 4 || (major == 4 && minor >= 5);
  }

  for (int i = 0; i < std::min(m_AdapterCount, kMaxAdapters); ++i) {
    m_Present[i] = true;
    AspiAdapterInquiry inquiry{};
    if (!AdapterInquiry(static_cast<uint8_t>(i), inquiry)) break;
    if (inquiry.scsiId == 0xFF) {
      m_Present[i] = false;
      continue;
    }
    const uint16_t mask = wire::LoadLE16(inquiry.alignmentMask);
    // The mask is the alignment less one: 0x000F gives 16. The alignment only grows, so the buffer
    // suits the strictest adapter seen. The bound of 256 keeps the offset in InquiryArea within
    // the 256 spare bytes of m_InquiryArea.
    if (mask != 0 && mask >= m_Alignment && mask <= 256) m_Alignment = static_cast<uint16_t>(mask + 1);
  }
  if (m_Alignment < 2) m_Alignment = 16;

  try {
    // Manual reset: the event stays signalled until Execute resets it. Execute tests the pointer
    // as well as m_AspiLoaded, because a failure here throws after the layer was marked as loaded.
    m_Completion = std::make_unique<platform::Event>(platform::EventReset::Manual);
  } catch (const std::bad_alloc&) {
    IsisThrow(ZIZ_ERR_NOMEM);
  }
}

// Sends through m_Send without a null test, so callers must know that the layer is loaded. The
// send's own result is ignored; the status in the block decides.
bool SDKScsiC::AdapterInquiry(uint8_t adapter, AspiAdapterInquiry& inquiry) {
  inquiry = {};
  inquiry.command = ASPI_CMD_ADAPTER_INQUIRY;
  inquiry.status = kInquiryStatusBefore;
  inquiry.adapter = adapter;
  inquiry.flags = kInquiryFlags;
  m_Send(&inquiry);
  return inquiry.status == kRequestComplete;
}

void SDKScsiC::Terminate() { ReleaseAspi(); }

// The order matters. The abort needs m_Send, and the pending request refers to the event, so the
// abort comes before both go. The transfer buffer goes back through m_FreeBuffer while the library
// is still loaded; the pointers are cleared because they lead into it. May be called again or with
// nothing loaded.
void SDKScsiC::ReleaseAspi() {
  AbortPending();
  m_Completion.reset();
  if (m_Transfer.buffer && m_FreeBuffer) m_FreeBuffer(&m_Transfer);
  m_Transfer = {};
  m_Send = nullptr;
  m_SupportInfo = nullptr;
  m_GetBuffer = nullptr;
  m_FreeBuffer = nullptr;
  m_Aspi.Free();
  m_AspiLoaded = false;
}

// Asks each present adapter to rescan, without looking at the outcome. m_Present and the adapter
// count keep what LoadAspi found.
void SDKScsiC::RescanBus() {
  if (!m_AspiLoaded) return;
  for (int i = 0; i < kMaxAdapters; ++i) {
    if (!m_Present[i]) continue;
    AspiRescan rescan{};
    rescan.command = ASPI_CMD_RESCAN_BUS;
    rescan.adapter = static_cast<uint8_t>(i);
    m_Send(&rescan);
  }
}

void SDKScsiC::SelectDevice(std::string_view name) {
  if (platform::text::EqualsNoCase(name, "None")) {
    SetSimulated(true);
    return;
  }
  SetSimulated(false);
  // Cleared first, so a name that does not parse throws and leaves the address at 0-0:0 instead of
  // at the previous device.
  m_Address = {};
  m_Address = ParseDeviceName(name);
  // The inquiry bytes belong to the previous device; dropping them makes the next Match read
  // again.
  m_InquiryBytes = 0;
  if (!m_AspiLoaded) return;
  m_MaxTransfer = kNoTransferLimit;
  AspiAdapterInquiry inquiry{};
  // An adapter that does not answer tells nothing about its limits.
  if (!AdapterInquiry(m_Address.adapter, inquiry)) return;
  const uint16_t mask = wire::LoadLE16(inquiry.alignmentMask);
  if (mask > m_Alignment && mask <= 256) m_Alignment = static_cast<uint16_t>(mask + 1);
  // The identifier fills a fixed field and may lack a terminating zero, hence strnlen. It is put
  // in lower case to compare with kUnlimitedAdapters, whose entries must therefore be in lower
  // case.
  std::string identifier(inquiry.identifier, strnlen(inquiry.identifier, sizeof(inquiry.identifier)));
  std::transform(identifier.begin(), identifier.end(), identifier.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (!m_NewerAspi) return;
  for (std::string_view unlimited : kUnlimitedAdapters) {
    if (identifier.starts_with(unlimited)) return;
  }
  // (units - 1) x 4 KB, in 32 bits as the layer counts.
  const uint32_t limit = (wire::LoadLE32(inquiry.transferUnits) + 0xFFFFF) << 12;
  if (limit != 0 && limit <= m_MaxTransfer) m_MaxTransfer = limit;
}

// The layer learns the new value with the next command. The old one is returned so that a caller
// can put it back.
int32_t SDKScsiC::SetTimeout(int32_t milliseconds) {
  const int32_t previous = m_TimeoutMs;
  m_TimeoutMs = milliseconds;
  return previous;
}

// The walk shares m_SavedAddress with SaveAddress, so a SaveAddress during a walk replaces the
// address that its end restores.
void SDKScsiC::StartEnum() {
  m_SavedAddress = m_Address;
  m_Address = {};
  m_FirstStep = true;
  m_InquiryBytes = 0;
  m_FirstEnum = true;
  SetSimulated(true);
}

// Each call moves on to the next device that answers and leaves m_Address there, so a caller that
// stops early has that device addressed. Either output may be null.
bool SDKScsiC::NextDevice(std::string* name, std::string* description) {
  if (m_FirstEnum) {
    m_FirstEnum = false;
    if (ShiftAndCtrlHeld()) {
      if (name) *name = "None";
      if (description) *description = "Simulated Connection";
      return true;
    }
  }
  SetSimulated(false);
  if (m_AdapterCount == 0 || !m_AspiLoaded) return false;
  const bool withLun = (m_OptionFlags & kOptionWalkLuns) != 0;
  while (StepAddress(m_Address, m_Present, withLun, m_FirstStep)) {
    // Only a probe that left the buffer untouched found nothing there.
    const std::span<const uint8_t> inquiry = InquiryArea();
    // Inquiry fills the buffer with 0xFF before sending. A probe that fails but has changed one of
    // the first 36 bytes still shows a device, and it is listed.
    if (!ProbingInquiry(36) &&
        std::all_of(inquiry.begin(), inquiry.begin() + 36, [](uint8_t b) { return b == 0xFF; })) {
      continue;
    }
    char text[40];
    // The low five bits of byte 0 are the device type; vendor, product and revision follow from
    // byte 8 as 8 + 16 + 4 = 28 characters. Type 6 gives "006" and then the names. At most 31
    // characters and the zero, so 40 bytes hold it.
    std::snprintf(text, sizeof(text), "%03d%.28s", inquiry[0] & 0x1F, reinterpret_cast<const char*>(&inquiry[8]));
    if (name) *name = DeviceName(m_Address, withLun);
    if (description) *description = text;
    return true;
  }
  m_Address = m_SavedAddress;
  return false;
}

// Compares with the bytes already read and sends an INQUIRY only when they are too few. Inquiry
// stops at kInquiryBufferSize bytes, so a longer length can never match. The simulated device
// matches everything.
bool SDKScsiC::Match(std::string_view hex, std::string_view mask, int32_t length) {
  if (IsSimulated()) return true;
  if (!m_AspiLoaded) return false;
  const int result = MatchInquiry(GetInquiryData(), hex, mask, length);
  if (result >= 0) return result == 1;
  if (!ProbingInquiry(static_cast<uint32_t>(length))) return false;
  return MatchInquiry(GetInquiryData(), hex, mask, length) == 1;
}

int32_t SDKScsiC::ReadData(uint8_t* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  // Cut here as well as in Execute, so that the length in the command, the data length and the
  // returned count agree. 0xFFFFFF is the most that three bytes hold.
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(length), std::min(m_MaxTransfer, 0xFFFFFFu));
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

// Reports by throwing: a return means success, and the value is then 0. A non-zero code wins over
// the block, and without a block there is nothing more to judge.
int32_t SDKScsiC::CheckError(int32_t code, const SDKStatusBlock* block) {
  if (code != 0) IsisThrow(code);
  if (!block) return 0;
  const int32_t error = MapRequestStatus(static_cast<uint8_t>(block->status), block->adapterStatus, block->targetStatus);
  if (error != 0) IsisThrow(error);
  return 0;
}

uint32_t SDKScsiC::GetAspiVersion() { return m_AspiVersion; }

// Packs the address a byte each: 1-3:0 gives 0x010300. RestoreAddress uses the saved copy, not
// this number, and there is room for one address only.
uint32_t SDKScsiC::SaveAddress() {
  const uint32_t packed = uint32_t{m_Address.adapter} << 16 | uint32_t{m_Address.target} << 8 | m_Address.lun;
  m_SavedAddress = m_Address;
  return packed;
}

void SDKScsiC::RestoreAddress() { m_Address = m_SavedAddress; }

// Spans from GetTransferBuffer end with this call, since the held buffer is given back before a
// new one is asked for, even if none is then obtained.
bool SDKScsiC::AllocTransferBuffer(uint32_t size) {
  if (size == 0 || size > 0x7FFFF) size = kDefaultTransferBufferSize;
  if (!m_GetBuffer || !m_FreeBuffer) return false;
  // One buffer at a time: the one held goes back first.
  if (m_Transfer.buffer) m_FreeBuffer(&m_Transfer);
  m_Transfer = {};
  constexpr uint32_t kStep = 8192;
  // A request for 20000 bytes tries 20000, 11808 and 3616. The test against kStep ends the loop at
  // 0 where the unsigned subtraction would wrap.
  for (uint32_t n = std::min(size, m_MaxTransfer); n > 0; n = n > kStep ? n - kStep : 0) {
    AspiBuffer wanted{};
    wanted.length = n;
    if (m_GetBuffer(&wanted) == 1 && wanted.buffer) {
      m_Transfer = wanted;
      return true;
    }
  }
  return false;
}

void SDKScsiC::ExecNone(const uint8_t* cdb, uint32_t cdbLength) { Execute(cdb, cdbLength, nullptr, 0, kNoData); }

void SDKScsiC::ExecNoneCmd(const SDKCmdC& cdb) { Execute(cdb.GetBuffer(), cdb.GetLength(), nullptr, 0, kNoData); }

// The 0 leaves the command length to the operation code, so the pointer must have that many bytes
// behind it, up to 12.
void SDKScsiC::ExecRead(const uint8_t* cdb, uint8_t* buffer, uint32_t length) { Execute(cdb, 0, buffer, length, kDataIn); }

// A length of 0 stands for the whole data block, not for no data.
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

// Returns only on success; failures leave as exceptions. The data must stay valid until then,
// because the layer works directly on the caller's buffer.
void SDKScsiC::Execute(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t length, uint32_t direction) {
  if (IsSimulated()) {
    if (direction == kDataIn && data) std::memset(data, 0, length);
    return;
  }
  // The cut is silent: a caller that must know how much can move asks GetMaxTransfer first.
  length = std::min(length, m_MaxTransfer);
  if (!cdb || (length > 0 && !data)) Fail(ERR_BAD_ARGUMENT);
  if (cdbLength == 0) cdbLength = CdbLength(cdb[0]);
  if (cdbLength == 0 || cdbLength > ASPI_CDB_MAX) Fail(ERR_BAD_ARGUMENT);
  if (!m_AspiLoaded || !m_Completion) Fail(ERR_NO_DEVICE);

  if (m_TimeoutMs != m_LastTimeoutSent) {
    AspiSetTimeouts timeouts{};
    timeouts.command = ASPI_CMD_SET_TIMEOUTS;
    timeouts.adapter = m_Address.adapter;
    timeouts.flags = ASPI_FLAG_DATA_OUT;
    timeouts.target = m_Address.target;
    timeouts.lun = m_Address.lun;
    // Rounded up, so that a short time-out does not become 0: 5000 gives 5 and 5001 gives 6. The
    // 64-bit sum keeps the largest time-outs from overflowing, and negative ones become 0.
    timeouts.seconds = static_cast<uint32_t>(std::max<int64_t>(0, (int64_t{m_TimeoutMs} + 999) / 1000));
    m_Send(&timeouts);
    m_LastTimeoutSent = m_TimeoutMs;
  }

  // Clearing the block also removes the last command's sense data, so GetSense must be called
  // before the next command.
  m_Request = {};
  m_Request.command = ASPI_CMD_EXECUTE;
  m_Request.adapter = m_Address.adapter;
  m_Request.flags = static_cast<uint8_t>((direction & (kDataIn | kDataOut)) | ASPI_FLAG_EVENT_NOTIFY);
  m_Request.target = m_Address.target;
  m_Request.lun = m_Address.lun;
  m_Request.dataLength = length;
  m_Request.data = length > 0 ? data : nullptr;
  m_Request.senseLength = std::min<uint8_t>(m_SenseLength, ASPI_SENSE_MAX);
  m_Request.cdbLength = static_cast<uint8_t>(cdbLength);
  m_Request.event = m_Completion.get();
  std::copy_n(cdb, cdbLength, m_Request.cdb);
  // Must come before the send: a reset after it could wipe out the signal of a command that
  // finished at once.
  m_Completion->Reset();
  m_Send(&m_Request);

  if (!AwaitRequest()) {
    const SDKStatusBlock outcome = RequestOutcome();
    // A probe that hung must not reach a driver's CheckError. The class's own check throws what
    // the status says; if that is success after all, the next line still throws, so the probe
    // counts as failed.
    if (m_Probing) {
      SDKScsiC::CheckError(0, &outcome);
      IsisThrow(ERR_DEVICE_PENDING);
    }
    Fail(ERR_DEVICE_TIMEOUT, &outcome);
  }
  const SDKStatusBlock outcome = RequestOutcome();
  Judge(0, &outcome);
}

// The layer writes the status while this thread waits. The acquire load keeps later reads of the
// other result fields from moving ahead of it.
uint8_t SDKScsiC::RequestStatus() const {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(m_Request.status)).load(std::memory_order_acquire);
}

// The status is read first, so that the fields copied after it belong to that status.
SDKStatusBlock SDKScsiC::RequestOutcome() const {
  SDKStatusBlock block;
  block.status = RequestStatus();
  block.adapterStatus = m_Request.adapterStatus;
  block.targetStatus = m_Request.targetStatus;
  std::copy(std::begin(m_Request.sense), std::end(m_Request.sense), block.sense.begin());
  return block;
}

bool SDKScsiC::AwaitRequest() {
  if (RequestStatus() != ASPI_STATUS_PENDING) return true;
  // With the default time-out this waits 15 seconds, which lets the layer's own time-out act
  // before the user is asked.
  const int64_t wait = std::max<int64_t>(0, int64_t{m_TimeoutMs}) + kHungGraceMs;
  // The status is read again after the wait, so a request that completed without its event being
  // seen still counts as finished.
  if (m_Completion->Wait(wait) == platform::WAIT_OBJECT_0 || RequestStatus() != ASPI_STATUS_PENDING) return true;

  auto* driver = static_cast<SDKDriverBaseC*>(GetUserPointer());
  SDKLocaleScopeC scope(driver);
  const std::string caption = SDKTranslateText(driver, kHungCaption);
  const std::string text = SDKTranslateText(driver, kHungText);
  using namespace platform::ui;
  // Cancel is the default: a box nobody answers must not keep the thread waiting for ever.
  constexpr platform::UINT kType = MB_RETRYCANCEL | MB_ICONWARNING | MB_DEFBUTTON2;
  while (MessageBoxA(nullptr, text.c_str(), caption.c_str(), kType) == IDRETRY) {
    platform::GetClock().SleepMs(kHungRetryMs);
    if (RequestStatus() != ASPI_STATUS_PENDING) break;
  }
  // Once the box has been shown the result is false, even if the request ended during a Retry
  // wait; AbortPending then finds nothing pending and sends nothing.
  AbortPending();
  return false;
}

// A cleared block that was never sent also has status 0, which reads as pending; the command field
// tells it from a real request.
void SDKScsiC::AbortPending() {
  if (!m_Send || RequestStatus() != ASPI_STATUS_PENDING || m_Request.command != ASPI_CMD_EXECUTE) return;
  AspiAbort abort{};
  abort.command = ASPI_CMD_ABORT;
  abort.adapter = m_Request.adapter;
  abort.request = &m_Request;
  m_Send(&abort);
}

int32_t SDKScsiC::Judge(int32_t code, const SDKStatusBlock* block) {
  // A probe is judged by the transport alone: a driver's judgement may report or retry.
  return m_Probing ? SDKScsiC::CheckError(code, block) : CheckError(code, block);
}

// The destructor clears the flag on every way out, also for an exception that the catch below does
// not take. Left set, it would keep later commands from the driver's CheckError.
bool SDKScsiC::ProbingInquiry(uint32_t length) {
  struct Probing {
    bool& flag;
    explicit Probing(bool& f) : flag(f) { flag = true; }
    ~Probing() { flag = false; }
  } probing(m_Probing);
  try {
    SDKScsiC::Inquiry(length);
    return true;
  } catch (int32_t) {
    return false;
  }
}

// With alignment 16 and an address ending in 5 the offset is 11. The outer remainder turns a full
// step into 0 for an address already aligned. Changing m_Alignment can move the buffer, so spans
// must not be kept across SelectDevice.
std::span<uint8_t> SDKScsiC::InquiryArea() const {
  const auto address = reinterpret_cast<uintptr_t>(m_InquiryArea.data());
  const size_t offset = (m_Alignment - address % m_Alignment) % m_Alignment;
  return std::span<uint8_t>(m_InquiryArea).subspan(offset, kInquiryBufferSize);
}

// Copies no more than the block holds; a larger block keeps its remaining bytes as they were.
void SDKScsiC::GetSense(SDKCmdC& block) {
  const std::span<uint8_t> bytes = block.GetBytes();
  std::copy_n(m_Request.sense, std::min<size_t>(bytes.size(), ASPI_SENSE_MAX), bytes.begin());
}

// The byte count is 0 while the command runs and is set only after success, so GetInquiryData is
// empty after a failure. NextDevice looks at the buffer itself instead.
void SDKScsiC::Inquiry(uint32_t length) {
  const uint32_t n = std::min<uint32_t>(length, kInquiryBufferSize);
  const std::span<uint8_t> buffer = InquiryArea();
  std::fill(buffer.begin(), buffer.end(), uint8_t{0xFF});
  m_InquiryBytes = 0;
  SDKScsiInquiryCDB cdb;
  cdb.Set(SDKScsiInquiryCDB::ucAllocationLength, n);
  // The ASPI transport's own command, also under a transport that derives from it.
  SDKScsiC::Execute(cdb.GetBuffer(), cdb.GetLength(), buffer.data(), n, kDataIn);
  m_InquiryBytes = n;
}

// Limited before the cast, since 256 would otherwise wrap to 0. Execute cuts it again to
// ASPI_SENSE_MAX for the request.
void SDKScsiC::SetSenseLength(uint32_t value) { m_SenseLength = static_cast<uint8_t>(std::min<uint32_t>(value, 255)); }
