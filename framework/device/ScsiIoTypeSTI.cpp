#include "framework/device/ScsiIoTypeSTI.h"

#include <algorithm>
#include <cstring>

#include "wire/StiEscape.h"

ScsiIoTypeSTI::ScsiIoTypeSTI() {
  IStillImageW* image = nullptr;
  if (StiCreateInstanceW(nullptr, STI_VERSION, &image, nullptr) != wire::kStiOk || !image) return;
  m_image = image;
  uint32_t count = 0;
  const StiDeviceInformation* list = nullptr;
  if (m_image->GetDeviceList(STI_DEVICE_TYPE_ALL, 0, &count, &list) != wire::kStiOk || !list) return;
  for (uint32_t i = 0; i < count; ++i) {
    m_records.push_back({std::string(list[i].description, strnlen(list[i].description, STI_MAX_NAME)),
                         std::string(list[i].internalName, strnlen(list[i].internalName, STI_MAX_NAME))});
  }
  char launched[STI_MAX_NAME] = {};
  if (m_image->GetSTILaunchInformation(launched, sizeof(launched), nullptr) == wire::kStiOk) {
    const auto it = std::find_if(m_records.begin(), m_records.end(),
                                 [&](const SDKStiDeviceRecord& r) { return r.internalName == launched; });
    if (it != m_records.end()) m_records = {*it};
  }
}

ScsiIoTypeSTI::~ScsiIoTypeSTI() {
  std::lock_guard g(m_gate);
  CloseLocked();
  if (m_image) m_image->Release();
}

void ScsiIoTypeSTI::SetDeviceName(std::string_view internalName) {
  std::lock_guard g(m_gate);
  if (m_name != internalName) m_nameChanged = true;
  m_name = internalName;
  m_selected = true;
}

std::string ScsiIoTypeSTI::GetDeviceName() const {
  std::lock_guard g(m_gate);
  return m_name;
}

bool ScsiIoTypeSTI::IsDeviceSelected() const {
  std::lock_guard g(m_gate);
  return m_selected;
}

void ScsiIoTypeSTI::MarkDeviceFound() {
  std::lock_guard g(m_gate);
  m_found = true;
}

bool ScsiIoTypeSTI::DeviceFound() const {
  std::lock_guard g(m_gate);
  return m_found;
}

void ScsiIoTypeSTI::OpenDevice() {
  std::lock_guard g(m_gate);
  m_largeTransfers.reset();
  if (!m_image) return;
  if (m_device) {
    if (!m_nameChanged) return;
    CloseLocked();
  }
  m_nameChanged = false;
  if (m_name.empty()) return;
  IStiDevice* device = nullptr;
  if (m_image->CreateDevice(m_name.c_str(), STI_DEVICE_MODE_STATUS_AND_DATA, &device, nullptr) == wire::kStiOk) {
    m_device = device;
  }
}

void ScsiIoTypeSTI::CloseDevice() {
  std::lock_guard g(m_gate);
  CloseLocked();
}

void ScsiIoTypeSTI::CloseLocked() {
  if (!m_device) return;
  if (m_locked) m_device->UnLockDevice();
  m_locked = false;
  m_device->Release();
  m_device = nullptr;
}

bool ScsiIoTypeSTI::IsOpen() const {
  std::lock_guard g(m_gate);
  return m_device != nullptr;
}

bool ScsiIoTypeSTI::LockDevice(uint32_t timeoutMs) {
  std::lock_guard g(m_gate);
  if (!m_image || !m_device || m_locked) return true;
  if (m_device->LockDevice(timeoutMs) != wire::kStiOk) return false;
  m_locked = true;
  return true;
}

void ScsiIoTypeSTI::UnlockDevice() {
  std::lock_guard g(m_gate);
  if (!m_device || !m_locked) return;
  m_device->UnLockDevice();
  m_locked = false;
}

bool ScsiIoTypeSTI::IsLocked() const {
  std::lock_guard g(m_gate);
  return m_locked;
}

void ScsiIoTypeSTI::ExecScsi(const SDKStiRequest& request) {
  using namespace wire;
  std::lock_guard g(m_gate);
  if (!m_device || request.direction > static_cast<uint32_t>(StiDirection::SetSenseLength)) return;
  StiScsiCommand command;
  command.direction = static_cast<StiDirection>(request.direction);
  command.cdb = request.cdb;
  command.cdbLength = std::min<uint16_t>(request.cdbLength, kStiCdbMax);
  const bool in = command.direction == StiDirection::In;
  const bool out = command.direction == StiDirection::Out;
  command.dataLength = in || out ? request.dataLength : 0;
  if (command.dataLength > 0 && !request.data) return;
  if (command.dataLength > kStiMaxDataLength) return;

  // Guard bytes first, then the fields over them.
  std::vector<uint8_t> buffer(StiRequestSize(StiSizing::Framework, command.direction, command.dataLength));
  std::vector<uint8_t> reply(StiReplySize(StiSizing::Framework, command.direction, command.dataLength));
  StiWriteGuard(buffer);
  StiWriteGuard(reply);
  const std::span<const uint8_t> dataOut =
      out ? std::span<const uint8_t>(request.data, command.dataLength) : std::span<const uint8_t>{};
  if (!StiEncodeRequest(command, dataOut, buffer)) return;
  uint32_t returned = 0;
  const StiResult result = m_device->Escape(kStiEscapeScsi, buffer.data(), static_cast<uint32_t>(buffer.size()),
                                            reply.data(), static_cast<uint32_t>(reply.size()), &returned);
  // A failed escape or a reply of another size leaves data and status as they were.
  StiStatusBlock status;
  if (!StiSucceeded(result) || !StiDecodeReply(reply, returned, &status)) return;
  if (request.status) {
    request.status->status = status.status;
    std::copy(status.sense.begin(), status.sense.end(), request.status->sense.begin());
  }
  if (in && command.dataLength > 0) {
    const auto data = StiReplyData(reply, command.dataLength);
    std::copy(data.begin(), data.end(), request.data);
  }
}

bool ScsiIoTypeSTI::SupportsLargeTransfers() {
  std::lock_guard g(m_gate);
  if (m_largeTransfers) return *m_largeTransfers;
  uint32_t answer = 0;
  uint32_t returned = 0;
  const bool asked = m_device && m_device->Escape(wire::kStiEscapeLargeTransferQuery, nullptr, 0, &answer,
                                                  sizeof(answer), &returned) == wire::kStiOk &&
                     returned == sizeof(answer);
  m_largeTransfers = asked && answer == 1;
  return *m_largeTransfers;
}

wire::StiResult ScsiIoTypeSTI::Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                                      uint32_t* returned) {
  std::lock_guard g(m_gate);
  if (returned) *returned = 0;
  if (!m_device) return wire::kStiErrNotConnected;
  return m_device->Escape(code, in, inSize, out, outSize, returned);
}

void ScsiIoTypeSTI::SetLockTimeout(uint32_t milliseconds) {
  std::lock_guard g(m_gate);
  m_lockTimeoutMs = milliseconds;
}

uint32_t ScsiIoTypeSTI::GetLockTimeout() const {
  std::lock_guard g(m_gate);
  return m_lockTimeoutMs;
}
