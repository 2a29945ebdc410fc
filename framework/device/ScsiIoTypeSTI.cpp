/*
 * Drives one still image device through the service that owns it. The constructor creates the
 * service instance and copies its device list, SetDeviceName picks a name, and OpenDevice turns
 * that name into a device object; a new name has no effect on an open device until then. ExecScsi
 * packs a command block into one escape and unpacks the status block and data that come back.
 * Apart from the constructor and CloseLocked, the methods defined here hold m_Gate for their whole
 * run, so a close cannot overlap a command and the two escape buffers can be reused from one
 * command to the next.
 */
#include "framework/device/ScsiIoTypeSTI.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "wire/StiEscape.h"

namespace {

// The first `size` bytes of a buffer that only grows (what it adds holds no set value).
template <class Bytes>
std::span<uint8_t> Room(Bytes& bytes, size_t size) {
  // The vector is not shrunk, so the returned span, not bytes.size(), tells how much is in use:
  // after a 4096-byte command, Room(bytes, 64) leaves 4096 bytes in place and returns the first
  // 64. Growing may move the storage, which makes spans taken earlier invalid.
  if (bytes.size() < size) bytes.resize(size);
  return {bytes.data(), size};
}

}  // namespace

ScsiIoTypeSTI::ScsiIoTypeSTI() {
  IStillImageW* image = nullptr;
  if (StiCreateInstanceW(nullptr, STI_VERSION, &image, nullptr) != wire::kStiOk || !image) return;
  m_Image = image;
  uint32_t count = 0;
  const StiDeviceInformation* list = nullptr;
  // The result is kept because DeviceUnreachable reads it to tell a lost connection from an empty
  // list.
  m_ListResult = m_Image->GetDeviceList(STI_DEVICE_TYPE_ALL, 0, &count, &list);
  if (m_ListResult != wire::kStiOk || !list) return;
  for (uint32_t i = 0; i < count; ++i) {
    // strnlen stops at STI_MAX_NAME, so a name that fills its field without a terminator is still
    // copied within bounds.
    m_Records.push_back({std::string(list[i].description, strnlen(list[i].description, STI_MAX_NAME)),
                         std::string(list[i].internalName, strnlen(list[i].internalName, STI_MAX_NAME))});
  }
  char launched[STI_MAX_NAME] = {};
  if (m_Image->GetSTILaunchInformation(launched, sizeof(launched), nullptr) == wire::kStiOk) {
    const auto it = std::find_if(m_Records.begin(), m_Records.end(),
                                 [&](const SDKStiDeviceRecord& r) { return r.internalName == launched; });
    // The braces copy the record before the vector is overwritten, so assigning from an element of
    // the same vector works. If the launching device is not listed, all records stay.
    if (it != m_Records.end()) m_Records = {*it};
  }
}

ScsiIoTypeSTI::~ScsiIoTypeSTI() {
  std::lock_guard g(m_Gate);
  // The device is unlocked and released before the service instance that created it. CloseDevice
  // cannot be called here, as it would take the already held, non-recursive mutex again.
  CloseLocked();
  if (m_Image) m_Image->Release();
}

void ScsiIoTypeSTI::SetDeviceName(std::string_view internalName) {
  std::lock_guard g(m_Gate);
  // The flag is only raised here and cleared by OpenDevice. Going from A to B and back to A in
  // between therefore still makes the next OpenDevice reopen the device.
  if (m_Name != internalName) m_NameChanged = true;
  m_Name = internalName;
  m_Selected = true;
}

std::string ScsiIoTypeSTI::GetDeviceName() const {
  std::lock_guard g(m_Gate);
  return m_Name;
}

bool ScsiIoTypeSTI::IsDeviceSelected() const {
  std::lock_guard g(m_Gate);
  return m_Selected;
}

void ScsiIoTypeSTI::MarkDeviceFound() {
  std::lock_guard g(m_Gate);
  m_Found = true;
}

bool ScsiIoTypeSTI::DeviceFound() const {
  std::lock_guard g(m_Gate);
  return m_Found;
}

void ScsiIoTypeSTI::OpenDevice() {
  std::lock_guard g(m_Gate);
  // Dropped before the early returns, so even a call that keeps the open device makes
  // SupportsLargeTransfers ask again.
  m_LargeTransfers.reset();
  if (!m_Image) return;
  if (m_Device) {
    // Opening again under an unchanged name keeps the device object and any lock held on it.
    if (!m_NameChanged) return;
    CloseLocked();
  }
  m_NameChanged = false;
  // With an empty name the old device is already closed and none replaces it. Neither this nor a
  // failed CreateDevice is reported; callers learn it from IsOpen.
  if (m_Name.empty()) return;
  IStiDevice* device = nullptr;
  if (m_Image->CreateDevice(m_Name.c_str(), STI_DEVICE_MODE_STATUS_AND_DATA, &device, nullptr) == wire::kStiOk) {
    m_Device = device;
  }
}

void ScsiIoTypeSTI::CloseDevice() {
  std::lock_guard g(m_Gate);
  CloseLocked();
}

// Expects m_Gate to be held by the caller. The unlock has to come before Release, while the device
// object can still be used, and clearing m_Locked lets the next device start unlocked.
void ScsiIoTypeSTI::CloseLocked() {
  if (!m_Device) return;
  if (m_Locked) m_Device->UnLockDevice();
  m_Locked = false;
  m_Device->Release();
  m_Device = nullptr;
}

bool ScsiIoTypeSTI::IsOpen() const {
  std::lock_guard g(m_Gate);
  return m_Device != nullptr;
}

bool ScsiIoTypeSTI::LockDevice(uint32_t timeoutMs) {
  std::lock_guard g(m_Gate);
  // Locks are not counted: a second LockDevice returns true without asking the device, and one
  // UnlockDevice then ends the lock.
  if (!m_Image || !m_Device || m_Locked) return true;
  if (m_Device->LockDevice(timeoutMs) != wire::kStiOk) return false;
  m_Locked = true;
  return true;
}

void ScsiIoTypeSTI::UnlockDevice() {
  std::lock_guard g(m_Gate);
  if (!m_Device || !m_Locked) return;
  m_Device->UnLockDevice();
  m_Locked = false;
}

bool ScsiIoTypeSTI::IsLocked() const {
  std::lock_guard g(m_Gate);
  return m_Locked;
}

wire::StiResult ScsiIoTypeSTI::ExecScsi(const SDKStiRequest& request) {
  using namespace wire;
  std::lock_guard g(m_Gate);
  if (!m_Device) return kStiErrNotConnected;
  // The range is checked on the raw number, before the cast, so the enum holds one of its known
  // values from here on.
  if (request.direction > static_cast<uint32_t>(StiDirection::SetSenseLength)) return kStiErrInvalidArg;
  StiScsiCommand command;
  command.direction = static_cast<StiDirection>(request.direction);
  command.cdb = request.cdb;
  // A length above kStiCdbMax is cut to it, not refused.
  command.cdbLength = std::min<uint16_t>(request.cdbLength, kStiCdbMax);
  const bool in = command.direction == StiDirection::In;
  const bool out = command.direction == StiDirection::Out;
  // Only the in and out directions carry data. For the others dataLength is ignored, so a null
  // data pointer passes the next check.
  command.dataLength = in || out ? request.dataLength : 0;
  if (command.dataLength > 0 && !request.data) return kStiErrInvalidArg;
  if (command.dataLength > kStiMaxDataLength) return kStiErrInvalidArg;

  // Guard bytes first, then the fields over them.
  const std::span<uint8_t> buffer =
      Room(m_RequestBytes, StiRequestSize(StiSizing::Framework, command.direction, command.dataLength));
  // Data in goes straight to the caller where the device can place it apart from the status block.
  const size_t replySize = StiReplySize(StiSizing::Framework, command.direction, command.dataLength);
  // Apart works only if the joined reply would be exactly status block plus data. Where
  // StiReplySize gives any other size, the command uses one joined buffer.
  const bool apart = in && command.dataLength > 0 && replySize == kStiStatusBlockSize + command.dataLength;
  const std::span<uint8_t> reply = Room(m_ReplyBytes, apart ? kStiStatusBlockSize : replySize);
  const std::span<const uint8_t> dataOut =
      out ? std::span<const uint8_t>(request.data, command.dataLength) : std::span<const uint8_t>{};
  // The few request bytes behind the fields are sent as zeros, not as whatever an earlier command
  // left there.
  const size_t filled = std::min(buffer.size(), kStiRequestHeaderSize + dataOut.size());
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.end(), uint8_t{0});
  StiWriteGuard(buffer);
  StiWriteGuard(reply);
  if (!StiEncodeRequest(command, dataOut, buffer)) return kStiErrInvalidArg;
  uint32_t returned = 0;
  StiResult result = kStiOk;
  // False means the device did not take the split form and the joined escape below has to be sent.
  // True means the escape was made, with its outcome in result, so the command must not be sent
  // again.
  if (apart && m_Device->EscapeApart(kStiEscapeScsi, buffer.data(), static_cast<uint32_t>(buffer.size()), reply.data(),
                                     static_cast<uint32_t>(reply.size()), request.data, command.dataLength, &returned,
                                     &result)) {
    // Placed only when whole: a failed escape or a reply of another size leaves data and status as
    // they were.
    StiStatusBlock status;
    if (!StiSucceeded(result)) return result;
    // The returned count covers both parts, so it is compared with replySize although the reply
    // span holds just the status block.
    if (returned != replySize || !StiDecodeReply(reply, kStiStatusBlockSize, &status)) return kStiErrFail;
    if (request.status) {
      request.status->status = status.status;
      std::copy(status.sense.begin(), status.sense.end(), request.status->sense.begin());
    }
    return result;
  }
  // For a split attempt this can grow and move the reply memory, so the earlier reply span must
  // not be used after it. The larger span then needs its guard bytes written afresh.
  const std::span<uint8_t> whole = Room(m_ReplyBytes, replySize);
  if (apart) StiWriteGuard(whole);
  result = m_Device->Escape(kStiEscapeScsi, buffer.data(), static_cast<uint32_t>(buffer.size()), whole.data(),
                            static_cast<uint32_t>(whole.size()), &returned);
  // A failed escape or a reply of another size leaves data and status as they were.
  StiStatusBlock status;
  if (!StiSucceeded(result)) return result;
  if (!StiDecodeReply(whole, returned, &status)) return kStiErrFail;
  if (request.status) {
    request.status->status = status.status;
    std::copy(status.sense.begin(), status.sense.end(), request.status->sense.begin());
  }
  if (in && command.dataLength > 0) {
    const auto data = StiReplyData(whole, command.dataLength);
    std::copy(data.begin(), data.end(), request.data);
  }
  return result;
}

bool ScsiIoTypeSTI::SupportsLargeTransfers() {
  std::lock_guard g(m_Gate);
  // A negative answer is cached as well: asking before a device is open stores false, and that
  // stands until OpenDevice clears it.
  if (m_LargeTransfers) return *m_LargeTransfers;
  uint32_t answer = 0;
  uint32_t returned = 0;
  const bool asked = m_Device && m_Device->Escape(wire::kStiEscapeLargeTransferQuery, nullptr, 0, &answer,
                                                  sizeof(answer), &returned) == wire::kStiOk &&
                     returned == sizeof(answer);
  m_LargeTransfers = asked && answer == 1;
  return *m_LargeTransfers;
}

wire::StiResult ScsiIoTypeSTI::Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                                      uint32_t* returned) {
  std::lock_guard g(m_Gate);
  // Set before the connection check, so the caller reads 0 and not a leftover count when no device
  // is open.
  if (returned) *returned = 0;
  if (!m_Device) return wire::kStiErrNotConnected;
  return m_Device->Escape(code, in, inSize, out, outSize, returned);
}

void ScsiIoTypeSTI::SetLockTimeout(uint32_t milliseconds) {
  std::lock_guard g(m_Gate);
  // LockDevice does not read this value; it waits for the timeout its caller passes in.
  m_LockTimeoutMs = milliseconds;
}

uint32_t ScsiIoTypeSTI::GetLockTimeout() const {
  std::lock_guard g(m_Gate);
  return m_LockTimeoutMs;
}
