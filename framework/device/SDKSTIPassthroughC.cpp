/*
 * Sends SCSI commands to a still-image device through its driver's escape, or hands them to the
 * ASPI base class when an ASPI device is selected. SelectDevice decides between the two and sets
 * m_AspiSelected, which most operations look at first. Execute holds a device reference around
 * Run; Run checks and sends the command, fetches the sense after a failure and lets the virtual
 * CheckError judge the outcome. The enumeration uses the same path to probe devices, and so
 * changes the selected device as it goes.
 */
#include "framework/device/SDKSTIPassthroughC.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "framework/SDKErrors.h"
#include "framework/device/SDKDevBlocks.h"
#include "framework/device/SDKDevErrors.h"
#include "framework/device/ScsiIoTypeSTI.h"
#include "platform/text/NoCase.h"
#include "platform/ui/KeyState.h"
#include "wire/StiEscape.h"

namespace {

struct StatusCode {
  uint32_t status;
  int32_t code;
};
// Status words that end in an error of their own; MapStatus turns the remaining failures into
// ERR_DEVICE_CHECK_CONDITION.
constexpr StatusCode kStatusCodes[] = {
    {wire::kStiStatusPending, ERR_DEVICE_PENDING},
    {wire::kStiStatusAborted, ERR_DEVICE_ABORTED},
    {wire::kStiStatusInvalidCommand, ERR_DEVICE_INVALID_COMMAND},
    {wire::kStiStatusInvalidAdapter, ERR_DEVICE_INVALID_ADAPTER},
    {wire::kStiStatusNoDevice, ERR_DEVICE_NOT_PRESENT},
};

// Set while this thread reads sense data, so that a failing REQUEST SENSE does not ask for its own.
// Per thread: another thread's failing command still gets its sense.
thread_local bool t_readingSense = false;

bool ShiftAndCtrlHeld() {
  using namespace platform::ui;
  // The result is negative when its top bit is set, which means that the key is down now.
  return GetAsyncKeyState(VK_SHIFT) < 0 && GetAsyncKeyState(VK_CONTROL) < 0;
}

}  // namespace

SDKSTIPassthroughC::SDKSTIPassthroughC() = default;

SDKSTIPassthroughC::~SDKSTIPassthroughC() = default;

int32_t SDKSTIPassthroughC::MapStatus(uint32_t status) {
  if (wire::StiStatusPasses(status)) return 0;
  for (const StatusCode& s : kStatusCodes) {
    if (s.status == status) return s.code;
  }
  return ERR_DEVICE_CHECK_CONDITION;
}

// "ABC0001" gives "STI - 0001", and so does "0001"; "001" is too short and gives the bare prefix.
std::string SDKSTIPassthroughC::StiName(std::string_view internalName) {
  std::string name(kNamePrefix);
  if (internalName.size() > 3) name += internalName.substr(internalName.size() >= 4 ? internalName.size() - 4 : 0);
  return name;
}

// Made on first use, with the lock time-out that was set before it existed. Terminate destroys the
// object, so a reference from here must not be kept across it.
ScsiIoTypeSTI& SDKSTIPassthroughC::Sti() {
  if (!m_Sti) {
    m_Sti = std::make_unique<ScsiIoTypeSTI>();
    m_Sti->SetLockTimeout(m_LockTimeoutMs);
  }
  return *m_Sti;
}

void SDKSTIPassthroughC::Initialize(uint32_t flags) {
  m_InInitialize = true;
  // With m_InInitialize set, this drops the still-image side and leaves the base alone.
  Terminate();
  m_InInitialize = false;
  m_Flags = flags;
  SetSenseLength(kDefaultSenseLength);
  m_InAspiInitialize = true;
  try {
    // Should the base call the virtual Terminate in here, m_InAspiInitialize makes that call do
    // nothing. A failing ASPI start is swallowed, since STI devices work without it.
    SDKScsiC::Initialize(flags);
  } catch (...) {
  }
  m_InAspiInitialize = false;
}

void SDKSTIPassthroughC::Terminate() {
  if (!m_InAspiInitialize) m_Sti.reset();
  if (m_InInitialize || m_InAspiInitialize) return;
  try {
    SDKScsiC::Terminate();
  } catch (...) {
  }
}

void SDKSTIPassthroughC::RescanBus() { SDKScsiC::RescanBus(); }

void SDKSTIPassthroughC::SelectDevice(std::string_view name) {
  // Length and prefix together make this an exact match in any letter case: "none" is the
  // simulated device, "None2" goes on to ASPI.
  if (name.size() == 4 && platform::text::StartsWithNoCase(name, "None")) {
    SetSimulated(true);
    return;
  }
  SetSimulated(false);
  if (!platform::text::StartsWithNoCase(name, kNamePrefix)) {
    m_AspiSelected = true;
    SDKScsiC::SelectDevice(name);
    return;
  }
  m_AspiSelected = false;
  ScsiIoTypeSTI& sti = Sti();
  // The device listed under this name: the whole tail compares, so that a part of it opens nothing.
  const SDKStiDeviceRecord* chosen = nullptr;
  for (const SDKStiDeviceRecord& record : sti.GetRecords()) {
    // The driver is asked again here, so a device it refuses cannot be opened by giving its name.
    if (AcceptStiDevice(record) && platform::text::EqualsNoCase(StiName(record.internalName), name)) {
      chosen = &record;
      break;
    }
  }
  // A device the service cannot reach is a lost connection, as a command that got no answer is.
  if (!chosen) IsisThrow(sti.DeviceUnreachable() ? int32_t{ERR_DEVICE_PENDING} : int32_t{ERR_BAD_ARGUMENT});
  sti.SetDeviceName(chosen->internalName);
  sti.OpenDevice();
  if (!sti.IsOpen()) IsisThrow(ERR_DEVICE_BUSY);
}

void SDKSTIPassthroughC::CloseDevice() {}

int32_t SDKSTIPassthroughC::SetTimeout(int32_t milliseconds) { return SDKScsiC::SetTimeout(milliseconds); }

void SDKSTIPassthroughC::StartEnum() {
  m_EnumFirstCall = true;
  // The connection counts as simulated until a probe or the caller selects a real device.
  if (!IsBuildingDeviceList()) SetSimulated(true);
  m_EnumCount = Sti().GetRecords().size();
  m_EnumIndex = 0;
  m_StiDeviceFound = false;
  m_AspiWalkStarted = false;
  m_AspiWalkEnded = false;
}

bool SDKSTIPassthroughC::NextDevice(std::string* name, std::string* description) {
  if (m_EnumFirstCall && ShiftAndCtrlHeld()) {
    m_EnumFirstCall = false;
    if (name) *name = "None";
    if (description) *description = "Simulated Connection";
    return true;
  }
  if (!name) {
    if (description) description->clear();
    return true;
  }
  ScsiIoTypeSTI& sti = Sti();
  const auto& records = sti.GetRecords();
  // The count was taken in StartEnum; the smaller of the two keeps the index inside a list that
  // has become shorter since.
  while (m_EnumIndex < std::min(m_EnumCount, records.size())) {
    // A copy, as SelectDevice goes through the list again while the record is in use.
    const SDKStiDeviceRecord record = records[m_EnumIndex];
    if (!AcceptStiDevice(record)) {
      ++m_EnumIndex;
      continue;
    }
    sti.MarkDeviceFound();
    sti.SetDeviceName(record.internalName);
    const std::string stiName = StiName(record.internalName);
    if (!IsBuildingDeviceList()) {
      // Probe the device: a device that cannot be opened or does not answer is left out.
      try {
        SelectDevice(stiName);
        // This reference keeps the device locked across the whole probe; the inquiry takes and
        // returns a second one inside it.
        AddRef();
        try {
          // A device that reports large transfers has answered already and needs no inquiry.
          if (!sti.SupportsLargeTransfers()) Inquiry(36);
        } catch (...) {
          Release();
          throw;
        }
        Release();
        CloseDevice();
      } catch (int32_t) {
        // The index must move on here too, else the next round would probe the same failing device
        // again.
        ++m_EnumIndex;
        continue;
      }
    }
    m_StiDeviceFound = true;
    ++m_EnumIndex;
    *name = stiName;
    return true;
  }
  // Reached when the STI records are used up. The flag starts the ASPI walk once, so later calls
  // continue it instead of beginning again.
  if (!m_AspiWalkStarted && !m_StiDeviceFound) {
    SDKScsiC::StartEnum();
    m_AspiWalkStarted = true;
    m_EnumFirstCall = false;
  }
  if (description) description->clear();
  // ASPI devices are listed only when there is no STI device.
  if (m_StiDeviceFound || m_AspiWalkEnded) return false;
  if (!SDKScsiC::NextDevice(name, description)) {
    m_AspiWalkEnded = true;
    return false;
  }
  return true;
}

bool SDKSTIPassthroughC::Match(std::string_view hex, std::string_view mask, int32_t length) {
  if (IsSimulated()) return true;
  ScsiIoTypeSTI& sti = Sti();
  if (m_AspiSelected || !sti.IsDeviceSelected()) return SDKScsiC::Match(hex, mask, length);
  return true;
}

int32_t SDKSTIPassthroughC::ReadData(uint8_t*, int32_t) { return 0; }

void SDKSTIPassthroughC::SendData(const uint8_t*, int32_t) {}

// Stricter than SDKDevC for STI devices: a positive code is thrown too, where the base class
// returns it. Without a status block there is nothing more to judge.
int32_t SDKSTIPassthroughC::CheckError(int32_t code, const SDKStatusBlock* block) {
  if (m_AspiSelected) return SDKScsiC::CheckError(code, block);
  if (code != 0) IsisThrow(code);
  if (!block) return 0;
  const int32_t error = MapStatus(block->status);
  if (error != 0) IsisThrow(error);
  return 0;
}

void SDKSTIPassthroughC::LockDevice() {
  // Before the still-image side exists there is nothing to lock, and a reference is just counted.
  if (m_AspiSelected || !m_Sti) return;
  if (!m_Sti->LockDevice(m_LockTimeoutMs)) IsisThrow(ERR_DEVICE_LOCK);
}

void SDKSTIPassthroughC::UnlockDevice() {
  if (m_AspiSelected || !m_Sti) return;
  m_Sti->UnlockDevice();
}

bool SDKSTIPassthroughC::AllocTransferBuffer(uint32_t size) {
  return m_AspiSelected ? SDKScsiC::AllocTransferBuffer(size) : false;
}

void SDKSTIPassthroughC::Execute(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t length,
                                 uint32_t direction) {
  if (m_AspiSelected) {
    SDKScsiC::Execute(cdb, cdbLength, data, length, direction);
    return;
  }
  AddRef();
  try {
    Run(cdb, cdbLength, data, length, direction, m_Status);
  } catch (...) {
    // An error while giving back the reference is dropped, so that the caller gets the command's
    // own error.
    try {
      Release();
    } catch (...) {
    }
    throw;
  }
  Release();
}

void SDKSTIPassthroughC::ExecuteAuto(const uint8_t* cdb, uint8_t* data, uint32_t length, uint32_t direction) {
  // Length 0 makes Run take the length from the operation code.
  Execute(cdb, 0, data, length, direction);
}

void SDKSTIPassthroughC::Run(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t length,
                             uint32_t direction, SDKStatusBlock& status) {
  // Comes ahead of the other checks, since the simulated device has nothing open: reads are zeroed
  // and other commands succeed without effect.
  if (IsSimulated()) {
    if (direction == kDataIn && data) std::memset(data, 0, length);
    return;
  }
  if (!cdb || (length > 0 && !data)) Fail(ERR_BAD_ARGUMENT);
  if (cdbLength == 0) cdbLength = CdbLength(cdb[0]);
  // The escape request holds at most ten command bytes.
  if (cdbLength == 0 || cdbLength > wire::kStiCdbMax) Fail(ERR_BAD_ARGUMENT);
  if (!m_Sti || !m_Sti->IsOpen()) Fail(ERR_NO_DEVICE);

  SDKStiRequest request;
  request.direction = (direction & kDataIn) ? 1 : (direction & kDataOut) ? 2 : 0;
  std::copy_n(cdb, cdbLength, request.cdb.begin());
  request.cdbLength = static_cast<uint16_t>(cdbLength);
  request.dataLength = length;
  request.data = data;
  request.status = &status;
  // Nothing counts as done until a reply says so.
  status = SDKStatusBlock{};
  status.status = wire::kStiStatusPending;
  const wire::StiResult sent = m_Sti->ExecScsi(request);
  if (sent == wire::kStiErrInvalidArg) Fail(ERR_BAD_ARGUMENT);
  // No reply (the connection is gone, or the device did not answer): the status stays pending, and
  // there is no device to ask for a sense.
  if (!wire::StiSucceeded(sent)) {
    // The pending status makes CheckError throw ERR_DEVICE_PENDING; the return serves an override
    // that lets it pass.
    CheckError(0, &status);
    return;
  }

  if (status.status != wire::kStiStatusGood && !t_readingSense) {
    // The sense is fetched before the status word is replaced. With kStiStatusError in place the
    // failure is judged as a check condition, whatever word the device gave.
    ReadSense(status);
    status.status = wire::kStiStatusError;
  }
  CheckError(0, &status);
}

// Calls Run rather than Execute: the failing command still holds the reference, and a separate
// status block keeps its own status from being overwritten. The flag's destructor clears
// t_readingSense even when Run throws. With a sense length of 14, bytes 14 to 63 stay zero; a
// length of 100 is cut to 64.
void SDKSTIPassthroughC::ReadSense(SDKStatusBlock& status) {
  struct Flag {
    Flag() { t_readingSense = true; }
    ~Flag() { t_readingSense = false; }
  } flag;
  const uint32_t length = std::min<uint32_t>(GetSenseLength(), kMaxSenseLength);
  SDKSenseCDB cdb;
  cdb.Set(SDKSenseCDB::Length, length);
  std::array<uint8_t, kMaxSenseLength> sense{};
  SDKStatusBlock senseStatus;
  Run(cdb.GetBuffer(), cdb.GetLength(), sense.data(), length, kDataIn, senseStatus);
  status.sense = sense;
}

void SDKSTIPassthroughC::GetSense(SDKCmdC& block) {
  if (m_AspiSelected) {
    SDKScsiC::GetSense(block);
    return;
  }
  const std::span<uint8_t> bytes = block.GetBytes();
  // A block of 14 bytes gets the first 14; in one longer than 64 the rest stays as it was.
  std::copy_n(m_Status.sense.begin(), std::min<size_t>(bytes.size(), kMaxSenseLength), bytes.begin());
}

void SDKSTIPassthroughC::Inquiry(uint32_t length) {
  if (m_AspiSelected) {
    SDKScsiC::Inquiry(length);
    return;
  }
  const uint32_t n = std::min<uint32_t>(length, kInquiryBufferSize);
  SDKStiInquiryCDB cdb;
  cdb.Set(SDKStiInquiryCDB::ucAllocationLength, n);
  // Zero first, so that a failed inquiry does not leave the previous device's data counted as
  // valid.
  SetInquiryBytes(0);
  ExecReadCmdBuf(cdb, InquiryBuffer().data(), n);
  SetInquiryBytes(n);
}

// The base keeps the value even when no device is there to be told. The length travels in the
// command bytes, low byte first: 32 goes as 0x20, 0x00 and 300 as 0x2C, 0x01.
void SDKSTIPassthroughC::SetSenseLength(uint32_t value) {
  SDKScsiC::SetSenseLength(value);
  if (m_AspiSelected || value == kDefaultSenseLength || !m_Sti) return;
  SDKStiRequest request;
  request.direction = static_cast<uint32_t>(wire::StiDirection::SetSenseLength);
  request.cdb[0] = static_cast<uint8_t>(value);
  request.cdb[1] = static_cast<uint8_t>(value >> 8);
  request.cdbLength = 2;
  SDKStatusBlock status;
  request.status = &status;
  AddRef();
  try {
    m_Sti->ExecScsi(request);
  } catch (...) {
    Release();
    throw;
  }
  Release();
}

void SDKSTIPassthroughC::SetLockTimeout(uint32_t milliseconds) {
  // Kept here as well, for a still-image side that Sti makes later.
  m_LockTimeoutMs = milliseconds;
  if (m_Sti) m_Sti->SetLockTimeout(milliseconds);
}

bool SDKSTIPassthroughC::SupportsLargeTransfers() { return !m_AspiSelected && m_Sti && m_Sti->SupportsLargeTransfers(); }

int32_t SDKSTIPassthroughC::Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                                   uint32_t* returned) {
  // Cleared before the connection check, so that a refused call also reports zero bytes.
  if (returned) *returned = 0;
  if (m_AspiSelected || !m_Sti) return wire::kStiErrNotConnected;
  return m_Sti->Escape(code, in, inSize, out, outSize, returned);
}
