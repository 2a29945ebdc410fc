/*
 * Runs ASPI request blocks against still-image devices, turning each SCSI command into one escape
 * call on the device at its adapter, target and LUN. Send takes m_Lock, scans the bus if that is
 * still due and dispatches on the command byte. An execute request passes through the address
 * checks, DeviceLocked and SendLocked, and ends in Finish, which writes its status and signals its
 * event. While the bus is stalled, requests wait in m_Pending as plain pointers until
 * CompleteStalled, an abort or a reset ends them. The mutex is not recursive, so code that holds
 * it must call the Locked methods, never the public ones.
 */
#include "host/sti/AspiBus.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/sync/Event.h"
#include "wire/Bytes.h"
#include "wire/StiEscape.h"

namespace aspi {

namespace {

constexpr uint8_t kTargetsPerAdapter = 16;
constexpr uint8_t kLunsPerTarget = 8;
// 4 lands in bits 48 to 63 and 60 in bits 32 to 47, giving 0x0004003C00000000.
constexpr uint64_t kDefaultVersion = uint64_t{4} << 48 | uint64_t{60} << 32;
constexpr uint32_t kDefaultBufferLimit = 512 * 1024;
// Aligned operator delete must get the same alignment as the matching new, so allocation and both
// places that free share this constant.
constexpr size_t kBufferAlignment = 4096;

constexpr AspiHostAdapter kDefaultAdapter = {
    .scsiId = 7,
    .identifier = "M470 SIM ASPI",
    .alignmentMask = 0x0003,
    .transferUnits = 17,
};

// The status byte is read by the caller while a stalled command completes on another thread: it is
// written last, and read and written atomically.
void StoreStatus(uint8_t& status, uint8_t value) {
  // Release order makes the result fields written before the status visible to a thread that loads
  // the status with acquire.
  std::atomic_ref<uint8_t>(status).store(value, std::memory_order_release);
}

// Zero-fills the whole field first. A text that is as long as the field or longer is cut and has
// no terminator.
void CopyText(char* to, size_t size, const char* from) {
  std::memset(to, 0, size);
  std::memcpy(to, from, strnlen(from, size));
}

}  // namespace

Bus& Bus::Instance() {
  static Bus bus;
  return bus;
}

// No lock is needed here: no other thread can reach the object until Instance has finished
// constructing it.
Bus::Bus() { ResetLocked(); }

// Devices are released before the image object that created them. Buffers the callers never gave
// back are freed last.
Bus::~Bus() {
  std::lock_guard g(m_Lock);
  m_Open.clear();
  m_Image.reset();
  for (uint8_t* p : m_Buffers) ::operator delete[](p, std::align_val_t{kBufferAlignment});
}

void Bus::Reset() {
  std::lock_guard g(m_Lock);
  ResetLocked();
}

// Restores the power-on state. m_Buffers is left out on purpose of the list: memory already handed
// out stays valid across a reset and can still be freed.
void Bus::ResetLocked() {
  // Waiting requests are finished before the list is cleared; otherwise their owners would wait
  // for a status and an event that never come.
  for (AspiExecute* request : m_Pending) Finish(*request, ASPI_STATUS_ABORTED);
  m_Pending.clear();
  m_Adapters.assign(1, kDefaultAdapter);
  m_Placed.clear();
  m_Devices.clear();
  m_Open.clear();
  m_Image.reset();
  m_Scanned = false;
  m_Version = kDefaultVersion;
  m_BufferLimit = kDefaultBufferLimit;
  m_Stall = false;
  m_Timeouts.clear();
  m_Rescans.fill(0);
}

void Bus::ScanLocked() {
  // DeviceLocked looks in m_Open first, so a handle kept across a scan could answer for an address
  // that now belongs to another device.
  m_Open.clear();
  m_Devices.clear();
  m_Image.reset();
  // Set before the attempt: a scan that fails leaves an empty bus, and Send does not retry it with
  // each command. SupportInfo, a rescan request or SetAdapters leads to a new attempt.
  m_Scanned = true;
  IStillImageW* image = nullptr;
  if (StiCreateInstanceW(nullptr, STI_VERSION, &image, nullptr) != wire::kStiOk || !image) return;
  m_Image.reset(image);
  uint32_t count = 0;
  const StiDeviceInformation* list = nullptr;
  if (m_Image->GetDeviceList(STI_DEVICE_TYPE_ALL, 0, &count, &list) != wire::kStiOk || !list) return;
  std::vector<std::string> listed;
  for (uint32_t i = 0; i < count; ++i) listed.emplace_back(list[i].internalName, strnlen(list[i].internalName, STI_MAX_NAME));

  // One placement by the host turns automatic numbering off for the whole bus. Placed names that
  // are not in the device list are dropped, even if that leaves the bus empty.
  if (!m_Placed.empty()) {
    for (const auto& [address, name] : m_Placed) {
      if (std::find(listed.begin(), listed.end(), name) != listed.end()) m_Devices[address] = name;
    }
    return;
  }
  if (m_Adapters.empty()) return;
  const uint8_t own = m_Adapters[0].scsiId;
  uint8_t target = 0;
  for (const std::string& name : listed) {
    // The adapter occupies an ID itself. With ID 7, the first seven devices get targets 0 to 6 and
    // the eighth gets 8; fifteen fit, and the sixteenth would need target 16, which ends the loop.
    if (target == own) ++target;
    if (target >= kTargetsPerAdapter) break;
    m_Devices[{0, target, 0}] = name;
    ++target;
  }
}

// Null means either an index past the list or a slot whose scsiId is 0xFF. Such a slot still
// counts as an adapter but takes no commands; InquiryLocked tells the two cases apart.
const AspiHostAdapter* Bus::AdapterLocked(uint8_t adapter) const {
  if (adapter >= m_Adapters.size() || m_Adapters[adapter].scsiId == 0xFF) return nullptr;
  return &m_Adapters[adapter];
}

// Scans on each call, then packs the status into bits 8 to 15 and the adapter count into the low
// byte. With the default single adapter the low byte is 1.
uint32_t Bus::SupportInfo() {
  std::lock_guard g(m_Lock);
  ScanLocked();
  if (m_Adapters.empty()) return uint32_t{ASPI_STATUS_NO_ADAPTERS} << 8;
  return uint32_t{ASPI_STATUS_COMPLETE} << 8 | static_cast<uint32_t>(m_Adapters.size());
}

// The command byte decides which block type the pointer is cast to, so the caller must pass a
// block of the full size for its command. A return of ASPI_STATUS_PENDING means the bus kept the
// pointer: the block must stay alive until its status changes.
uint8_t Bus::Send(void* request) {
  if (!request) return ASPI_STATUS_INVALID_BLOCK;
  auto* header = static_cast<AspiHeader*>(request);
  std::lock_guard g(m_Lock);
  if (!m_Scanned) ScanLocked();
  switch (header->command) {
    case ASPI_CMD_ADAPTER_INQUIRY:
      InquiryLocked(*static_cast<AspiAdapterInquiry*>(request));
      break;
    case ASPI_CMD_EXECUTE:
      ExecuteLocked(*static_cast<AspiExecute*>(request));
      break;
    case ASPI_CMD_ABORT:
      AbortLocked(*static_cast<AspiAbort*>(request));
      break;
    case ASPI_CMD_RESCAN_BUS:
      if (!AdapterLocked(header->adapter)) {
        header->status = ASPI_STATUS_INVALID_ADAPTER;
        break;
      }
      ++m_Rescans[header->adapter];
      // The scan covers the whole bus and drops all open devices, not just those of the adapter
      // named in the request.
      ScanLocked();
      header->status = ASPI_STATUS_COMPLETE;
      break;
    case ASPI_CMD_SET_TIMEOUTS: {
      auto& block = *static_cast<AspiSetTimeouts*>(request);
      if (!AdapterLocked(block.adapter)) {
        block.status = ASPI_STATUS_INVALID_ADAPTER;
        break;
      }
      // The value is stored for TargetTimeout to report. Target and LUN are not checked against
      // the devices present.
      m_Timeouts[{block.adapter, block.target, block.lun}] = block.seconds;
      block.status = ASPI_STATUS_COMPLETE;
      break;
    }
    default:
      header->status = ASPI_STATUS_INVALID_COMMAND;
      break;
  }
  return std::atomic_ref<uint8_t>(header->status).load(std::memory_order_acquire);
}

void Bus::InquiryLocked(AspiAdapterInquiry& inquiry) {
  const AspiHostAdapter* adapter = AdapterLocked(inquiry.adapter);
  if (inquiry.adapter >= m_Adapters.size()) {
    inquiry.status = ASPI_STATUS_INVALID_ADAPTER;
    return;
  }
  inquiry.adapterCount = static_cast<uint8_t>(m_Adapters.size());
  CopyText(inquiry.managerId, sizeof(inquiry.managerId), "ASPI for M470");
  // The slot exists but holds no working adapter: the inquiry itself succeeds, with 0xFF as the
  // ID, and the remaining adapter fields are left as the caller had them.
  if (!adapter) {
    inquiry.scsiId = 0xFF;
    inquiry.status = ASPI_STATUS_COMPLETE;
    return;
  }
  inquiry.scsiId = adapter->scsiId;
  std::memcpy(inquiry.identifier, adapter->identifier, sizeof(inquiry.identifier));
  wire::StoreLE16(inquiry.alignmentMask, adapter->alignmentMask);
  inquiry.maxTargets = kTargetsPerAdapter;
  wire::StoreLE32(inquiry.transferUnits, adapter->transferUnits);
  inquiry.status = ASPI_STATUS_COMPLETE;
}

// The status is stored before the event is set, so a thread woken by the event reads the final
// value.
void Bus::Finish(AspiExecute& request, uint8_t status) {
  StoreStatus(request.status, status);
  if ((request.flags & ASPI_FLAG_EVENT_NOTIFY) && request.event) request.event->Set();
}

// Checks the block, then the adapter, then the address, and reports the first failure. Apart from
// the stall, each way out goes through Finish, so a waiting caller is released on errors too.
void Bus::ExecuteLocked(AspiExecute& request) {
  StoreStatus(request.status, ASPI_STATUS_PENDING);
  request.adapterStatus = ASPI_ADAPTER_OK;
  request.targetStatus = ASPI_TARGET_GOOD;
  // Neither bit set means no data phase; both set is contradictory and refused as an invalid
  // block.
  const uint8_t direction = request.flags & (ASPI_FLAG_DATA_IN | ASPI_FLAG_DATA_OUT);
  if (request.cdbLength == 0 || request.cdbLength > ASPI_CDB_MAX || direction == (ASPI_FLAG_DATA_IN | ASPI_FLAG_DATA_OUT) ||
      (request.dataLength > 0 && !request.data)) {
    Finish(request, ASPI_STATUS_INVALID_BLOCK);
    return;
  }
  if (!AdapterLocked(request.adapter)) {
    Finish(request, ASPI_STATUS_INVALID_ADAPTER);
    return;
  }
  if (request.target >= kTargetsPerAdapter || request.lun >= kLunsPerTarget ||
      !m_Devices.contains({request.adapter, request.target, request.lun})) {
    Finish(request, ASPI_STATUS_NO_DEVICE);
    return;
  }
  // The stall comes after the checks, so a malformed or misaddressed request still fails at once
  // and is never queued.
  if (m_Stall) {
    m_Pending.push_back(&request);
    return;
  }
  IStiDevice* device = DeviceLocked({request.adapter, request.target, request.lun});
  if (!device) {
    request.adapterStatus = ASPI_ADAPTER_SELECTION_TIMEOUT;
    Finish(request, ASPI_STATUS_ERROR);
    return;
  }
  // The flat form carries at most ten command bytes and a bounded data length.
  if (request.cdbLength > wire::kStiCdbMax) {
    Finish(request, ASPI_STATUS_INVALID_COMMAND);
    return;
  }
  if (request.dataLength > wire::kStiMaxDataLength) {
    request.adapterStatus = ASPI_ADAPTER_DATA_OVERRUN;
    Finish(request, ASPI_STATUS_ERROR);
    return;
  }
  uint8_t targetStatus = ASPI_TARGET_GOOD;
  const std::optional<uint32_t> status =
      SendLocked(*device, request.cdb, request.cdbLength, direction, request.data, request.dataLength, targetStatus);
  // No status word came back. A locked device counts as a completed command with target status
  // BUSY; any other failure left the target status GOOD and is reported as a selection timeout
  // with ASPI_STATUS_ERROR.
  if (!status) {
    request.targetStatus = targetStatus;
    if (targetStatus == ASPI_TARGET_GOOD) request.adapterStatus = ASPI_ADAPTER_SELECTION_TIMEOUT;
    Finish(request, targetStatus == ASPI_TARGET_BUSY ? ASPI_STATUS_COMPLETE : ASPI_STATUS_ERROR);
    return;
  }
  if (wire::StiStatusPasses(*status)) {
    Finish(request, ASPI_STATUS_COMPLETE);
    return;
  }
  // CHECK CONDITION: fetch the sense at once, as the adapter does.
  request.targetStatus = ASPI_TARGET_CHECK_CONDITION;
  const uint8_t senseLength = std::min<uint8_t>(request.senseLength, ASPI_SENSE_MAX);
  // Cleared in full, so that a failed or short sense fetch does not leave old bytes that look like
  // sense data.
  std::memset(request.sense, 0, sizeof(request.sense));
  if (senseLength > 0) {
    // REQUEST SENSE: the fifth byte is the allocation length, which matches the data length passed
    // below.
    const uint8_t requestSense[6] = {0x03, 0, 0, 0, senseLength, 0};
    uint8_t ignored = 0;
    SendLocked(*device, requestSense, sizeof(requestSense), ASPI_FLAG_DATA_IN, request.sense, senseLength, ignored);
  }
  Finish(request, ASPI_STATUS_ERROR);
}

// Encodes the command into a request buffer, sends it through Escape and decodes the reply. The
// caller must have checked cdbLength and dataLength against the wire limits, since the command
// bytes are copied without a check here.
std::optional<uint32_t> Bus::SendLocked(IStiDevice& device, const uint8_t* cdb, uint8_t cdbLength, uint8_t direction,
                                        uint8_t* data, uint32_t dataLength, uint8_t& targetStatus) {
  using namespace wire;
  StiScsiCommand command;
  command.direction = direction == ASPI_FLAG_DATA_IN    ? StiDirection::In
                      : direction == ASPI_FLAG_DATA_OUT ? StiDirection::Out
                                                        : StiDirection::None;
  std::copy_n(cdb, cdbLength, command.cdb.begin());
  command.cdbLength = cdbLength;
  command.dataLength = command.direction == StiDirection::None ? 0 : dataLength;
  std::vector<uint8_t> buffer(StiRequestSize(StiSizing::Framework, command.direction, command.dataLength));
  std::vector<uint8_t> reply(StiReplySize(StiSizing::Framework, command.direction, command.dataLength));
  const bool out = command.direction == StiDirection::Out;
  const std::span<const uint8_t> dataOut = out ? std::span<const uint8_t>(data, command.dataLength) : std::span<const uint8_t>{};
  if (!StiEncodeRequest(command, dataOut, buffer)) return std::nullopt;
  uint32_t returned = 0;
  const StiResult result = device.Escape(kStiEscapeScsi, buffer.data(), static_cast<uint32_t>(buffer.size()),
                                         reply.data(), static_cast<uint32_t>(reply.size()), &returned);
  // This is the one failure that changes targetStatus; ExecuteLocked relies on that to tell a busy
  // device from an unreachable one.
  if (result == kStiErrLocked) {
    targetStatus = ASPI_TARGET_BUSY;
    return std::nullopt;
  }
  StiStatusBlock status;
  if (!StiSucceeded(result) || !StiDecodeReply(reply, returned, &status)) return std::nullopt;
  // Data is copied before anyone judges the status word, so a command the device reports as failed
  // can still fill the caller's buffer.
  if (command.direction == StiDirection::In && command.dataLength > 0) {
    const auto in = StiReplyData(reply, command.dataLength);
    std::copy(in.begin(), in.end(), data);
  }
  return status.status;
}

// Opens a device on first use and keeps it in m_Open, which owns it, until the next scan or reset.
// A failed open is not remembered, so the next command tries again.
IStiDevice* Bus::DeviceLocked(const Address& address) {
  if (const auto it = m_Open.find(address); it != m_Open.end()) return it->second.get();
  const auto named = m_Devices.find(address);
  if (named == m_Devices.end() || !m_Image) return nullptr;
  IStiDevice* device = nullptr;
  if (m_Image->CreateDevice(named->second.c_str(), STI_DEVICE_MODE_STATUS_AND_DATA, &device, nullptr) != wire::kStiOk ||
      !device) {
    return nullptr;
  }
  return m_Open.emplace(address, DevicePtr(device)).first->second.get();
}

// The request is matched by address alone and is not dereferenced unless it is found in m_Pending.
// One that has already finished therefore yields ASPI_STATUS_ABORT_FAILED.
void Bus::AbortLocked(AspiAbort& abort) {
  const auto it = std::find(m_Pending.begin(), m_Pending.end(), abort.request);
  if (!abort.request || it == m_Pending.end()) {
    abort.status = ASPI_STATUS_ABORT_FAILED;
    return;
  }
  m_Pending.erase(it);
  Finish(*abort.request, ASPI_STATUS_ABORTED);
  abort.status = ASPI_STATUS_COMPLETE;
}

bool Bus::GetBuffer(AspiBuffer* buffer) {
  if (!buffer) return false;
  buffer->buffer = nullptr;
  std::lock_guard g(m_Lock);
  // The limit itself is allowed: by default 524288 bytes pass and 524289 do not.
  if (buffer->length == 0 || buffer->length > m_BufferLimit) return false;
  auto* p = static_cast<uint8_t*>(::operator new[](buffer->length, std::align_val_t{kBufferAlignment}, std::nothrow));
  if (!p) return false;
  if (buffer->zeroFill) std::memset(p, 0, buffer->length);
  m_Buffers.insert(p);
  buffer->buffer = p;
  return true;
}

bool Bus::FreeBuffer(AspiBuffer* buffer) {
  if (!buffer) return false;
  std::lock_guard g(m_Lock);
  // Just pointers handed out by GetBuffer and not yet freed are accepted, so a second free of the
  // same pointer returns false. The length field plays no part.
  const auto it = m_Buffers.find(buffer->buffer);
  if (it == m_Buffers.end()) return false;
  ::operator delete[](*it, std::align_val_t{kBufferAlignment});
  m_Buffers.erase(it);
  buffer->buffer = nullptr;
  return true;
}

uint64_t Bus::FileVersion() {
  std::lock_guard g(m_Lock);
  return m_Version;
}

void Bus::SetAdapters(uint32_t count, const AspiHostAdapter* adapters) {
  std::lock_guard g(m_Lock);
  m_Adapters.clear();
  if (!adapters) count = 0;
  // Capped at 255 because the count is reported in a single byte by both SupportInfo and the
  // inquiry.
  for (uint32_t i = 0; i < std::min<uint32_t>(count, 255); ++i) m_Adapters.push_back(adapters[i]);
  // Automatic placement depends on the first adapter's ID, so the next Send must scan again.
  m_Scanned = false;
}

// The adapter slot must exist already, so SetAdapters comes first. A second placement at the same
// address replaces the first, and the change reaches m_Devices at the next scan.
bool Bus::PlaceDevice(const Address& address, const std::string& internalName) {
  const auto& [adapter, target, lun] = address;
  if (target >= kTargetsPerAdapter || lun >= kLunsPerTarget || internalName.empty()) return false;
  std::lock_guard g(m_Lock);
  if (adapter >= m_Adapters.size()) return false;
  std::erase_if(m_Placed, [&](const auto& p) { return p.first == address; });
  m_Placed.emplace_back(address, internalName);
  return true;
}

void Bus::SetFileVersion(uint64_t version) {
  std::lock_guard g(m_Lock);
  m_Version = version;
}

void Bus::SetBufferLimit(uint32_t bytes) {
  std::lock_guard g(m_Lock);
  m_BufferLimit = bytes;
}

// Switching the stall off does not run the waiting requests; CompleteStalled does.
void Bus::Stall(bool on) {
  std::lock_guard g(m_Lock);
  m_Stall = on;
}

// Runs the waiting requests in arrival order with the stall lifted, since ExecuteLocked would
// otherwise queue them again, then restores the stall. Each is checked anew, so one whose device
// has vanished in a rescan ends with ASPI_STATUS_NO_DEVICE. The return value counts requests run,
// not successes.
uint32_t Bus::CompleteStalled() {
  std::lock_guard g(m_Lock);
  std::vector<AspiExecute*> pending;
  pending.swap(m_Pending);
  const bool stall = m_Stall;
  m_Stall = false;
  for (AspiExecute* request : pending) ExecuteLocked(*request);
  m_Stall = stall;
  return static_cast<uint32_t>(pending.size());
}

uint32_t Bus::PendingCount() {
  std::lock_guard g(m_Lock);
  return static_cast<uint32_t>(m_Pending.size());
}

// Zero stands both for no timeout set and for a timeout set to zero.
uint32_t Bus::TargetTimeout(const Address& address) {
  std::lock_guard g(m_Lock);
  const auto it = m_Timeouts.find(address);
  return it == m_Timeouts.end() ? 0 : it->second;
}

uint32_t Bus::RescanCount(uint8_t adapter) {
  std::lock_guard g(m_Lock);
  return m_Rescans[adapter];
}

}  // namespace aspi
