/*
 * Runs SCSI command blocks through an ASPI library loaded at run time. Open loads it, walks the
 * bus and leaves the matching device's adapter and target as the current position, which
 * ExecuteIn, ExecuteOut and Execute use through ExecCurrent. Each ends in ExecSrb, which builds
 * one request, sends it under the lock and throws a CCmdError on failure. UnloadAspi drops the
 * library, its entry points and the position together, so commands are refused until Open has run
 * again.
 */
#include "svctool/scanner/Scsi.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/sync/Event.h"
#include "svctool/scanner/CmdError.h"
#include "wire/Bytes.h"

namespace {

constexpr const char kAspiPrefix[] = "ASPI\\";
constexpr size_t kInquirySize = 36;
// Vendor, product and revision text fill bytes 8 to 35 of the INQUIRY answer, so 28 characters are
// there to compare.
constexpr size_t kProductOffset = 8;
constexpr uint8_t kStatusComplete = 1;
constexpr uint8_t kCommandAdapterInquiry = 0;
constexpr uint8_t kCommandRescan = 7;

// The request as the error keeps it: the 80-byte block of the original layout, whatever the width
// of the layer's pointers.
std::array<uint8_t, CCmdError::kSrbSize> SrbImage(const AspiExecute& srb) {
  // Bytes not set here stay zero; the request's buffer and event pointers are left out, since they
  // mean nothing once the request is gone.
  std::array<uint8_t, CCmdError::kSrbSize> image{};
  image[0] = srb.command;
  image[1] = srb.status;
  image[2] = srb.adapter;
  image[3] = srb.flags;
  image[8] = srb.target;
  wire::StoreLE32(&image[12], srb.dataLength);
  image[20] = srb.senseLength;
  image[21] = srb.cdbLength;
  image[22] = srb.adapterStatus;
  image[23] = srb.targetStatus;
  std::copy_n(srb.cdb, 16, &image[48]);
  std::copy_n(srb.sense, CCmdError::kSenseSize, &image[CCmdError::kSenseOffset]);
  return image;
}

// Gives the lock back on each way out of its scope. A copy would unlock twice and could free a
// lock another thread has since taken.
class LockHolder {
 public:
  explicit LockHolder(CScsi& scsi) : m_Scsi(scsi) { m_Scsi.Lock(); }
  ~LockHolder() { m_Scsi.Unlock(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  CScsi& m_Scsi;
};

}  // namespace

CScsi::~CScsi() { UnloadAspi(); }

int CScsi::LoadAspi() {
  UnloadAspi();
  if (!m_Library.Load("", "wnaspi32.dll")) return 0;
  m_Send = reinterpret_cast<SendASPI32CommandFn*>(m_Library.GetProc("SendASPI32Command"));
  m_SupportInfo = reinterpret_cast<GetASPI32SupportInfoFn*>(m_Library.GetProc("GetASPI32SupportInfo"));
  m_GetBuffer = reinterpret_cast<GetASPI32BufferFn*>(m_Library.GetProc("GetASPI32Buffer"));
  m_FreeBuffer = reinterpret_cast<FreeASPI32BufferFn*>(m_Library.GetProc("FreeASPI32Buffer"));
  m_TranslateAddress = m_Library.GetProc("TranslateASPI32Address");
  // Sending and support information are required; the other entry points may be null.
  if (!m_Send || !m_SupportInfo) {
    UnloadAspi();
    return 0;
  }
  const uint32_t info = m_SupportInfo();
  // The low byte counts adapters and the next holds the status: 0x0102 means two adapters and a
  // usable layer.
  if (((info >> 8) & 0xFF) != kStatusComplete) {
    UnloadAspi();
    return 0;
  }
  m_AdapterCount = info & 0xFF;
  return 1;
}

void CScsi::ClearAspi() {
  m_Adapter = -1;
  m_Target = -1;
  m_AdapterCount = 0;
  m_Send = nullptr;
  m_SupportInfo = nullptr;
  m_GetBuffer = nullptr;
  m_FreeBuffer = nullptr;
  m_TranslateAddress = nullptr;
}

void CScsi::UnloadAspi() {
  if (m_Library.IsLoaded()) m_Library.Free();
  ClearAspi();
}

void CScsi::ResetPosition() {
  m_Adapter = 0;
  m_Target = 0;
}

// From 0/6 the walk goes to 1/0, and from 6/6 it ends. ResetPosition has to run first: from -1/-1
// the first steps raise only the target and leave an adapter that ExecSrb refuses.
int CScsi::NextPosition() {
  if (m_Target < kLastPosition) {
    ++m_Target;
    return 1;
  }
  m_Target = 0;
  if (++m_Adapter > kLastPosition) {
    m_Adapter = -1;
    m_Target = -1;
    return 0;
  }
  return 1;
}

int CScsi::Open() {
  if (!LoadAspi()) return 0;
  ResetPosition();
  do {
    try {
      ExecCurrent(CCDB{0x00, 0, 0, 0, 0, 0}, kFlagDataIn, nullptr, 0);
    } catch (const CCmdError&) {
      // Not ready is no reason to pass a device by: INQUIRY decides.
    }
    std::array<uint8_t, kInquirySize> inquiry{};
    try {
      CCDB cdb{0x12, 0, 0, 0, 0x30, 0};
      // Byte 4 is the allocation length; it must not exceed the 36-byte buffer.
      cdb.SetByte(4, kInquirySize);
      ExecCurrent(cdb, kFlagDataIn, inquiry.data(), static_cast<uint32_t>(inquiry.size()));
    } catch (const CCmdError&) {
      // In a do-while loop this jumps to the condition, so NextPosition still runs.
      continue;
    }
    const std::string_view product(reinterpret_cast<const char*>(inquiry.data()) + kProductOffset,
                                   kInquirySize - kProductOffset);
    for (size_t i = 0;; ++i) {
      const std::string candidate = GetDeviceName(i);
      if (candidate.empty()) break;
      if (candidate.rfind(kAspiPrefix, 0) != 0) continue;
      const std::string_view rest = std::string_view(candidate).substr(sizeof kAspiPrefix - 1);
      // An empty rest would match any device that answers.
      if (!rest.empty() && product.substr(0, rest.size()) == rest) {
        SetDeviceName(std::string(rest));
        return 1;
      }
    }
  } while (NextPosition());
  // The position is now -1/-1, so commands throw, but the layer stays loaded and Refresh can still
  // rescan.
  return 0;
}

void CScsi::Close() { UnloadAspi(); }

// Not recursive: a thread that already holds the lock would wait here forever.
void CScsi::Lock() {
  while (m_LockWord.exchange(1, std::memory_order_acquire) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void CScsi::Unlock() { m_LockWord.store(0, std::memory_order_release); }

int CScsi::ExecSrb(int adapter, int target, const CCDB& cdb, uint8_t direction, uint8_t* data, uint32_t length) {
  if (!m_Send || adapter < 0 || target < 0) throw CCmdError("No SCSI device is open.");
  std::unique_ptr<platform::Event> done;
  try {
    done = std::make_unique<platform::Event>(platform::EventReset::Manual);
  } catch (const std::exception&) {
    throw CCmdError("Not enough memory.");
  }
  AspiExecute srb{};
  srb.command = ASPI_CMD_EXECUTE;
  srb.adapter = static_cast<uint8_t>(adapter);
  srb.flags = static_cast<uint8_t>(direction | kFlagEventNotify);
  srb.target = static_cast<uint8_t>(target);
  srb.dataLength = data ? length : 0;
  srb.data = data;
  srb.senseLength = kSenseLength;
  srb.cdbLength = static_cast<uint8_t>(std::min<size_t>(cdb.GetSize(), ASPI_CDB_MAX));
  std::copy_n(cdb.GetData(), srb.cdbLength, srb.cdb);
  srb.event = done.get();
  {
    LockHolder held(*this);
    // The request and its event belong to this call, so a pending request must finish before it
    // returns. The manual-reset event stays set if completion comes before the wait begins.
    if (m_Send(&srb) == ASPI_STATUS_PENDING) done->Wait();
  }
  // A completed request whose target did not answer GOOD (busy, reserved) moved no data either.
  if (srb.status == kStatusComplete && srb.adapterStatus == ASPI_ADAPTER_OK && srb.targetStatus == ASPI_TARGET_GOOD) {
    return 1;
  }
  throw CCmdError::FromSrb(SrbImage(srb));
}

int CScsi::ExecCurrent(const CCDB& cdb, uint8_t direction, uint8_t* data, uint32_t length) {
  return ExecSrb(m_Adapter, m_Target, cdb, direction, data, length);
}

void CScsi::ExecuteIn(const CCDB& cdb, uint8_t* data, uint32_t length) { ExecCurrent(cdb, kFlagDataIn, data, length); }

void CScsi::ExecuteOut(const CCDB& cdb, const uint8_t* data, uint32_t length) {
  // The layer reads data-out only; its block has one buffer field for both directions.
  ExecCurrent(cdb, kFlagDataOut, const_cast<uint8_t*>(data), length);
}

void CScsi::Execute(const CCDB& cdb) { ExecCurrent(cdb, kFlagDataIn, nullptr, 0); }

int CScsi::Refresh() {
  if (!m_Send || m_AdapterCount == 0) return 0;
  uint32_t rescanned = 0;
  // Adapter ids may have gaps: with two adapters at 0 and 3, ids 1 and 2 are skipped and the loop
  // ends after 3.
  for (int id = 0; id < kRescanIds && rescanned < m_AdapterCount; ++id) {
    AspiAdapterInquiry inquiry{};
    inquiry.command = kCommandAdapterInquiry;
    inquiry.adapter = static_cast<uint8_t>(id);
    if (m_Send(&inquiry) != kStatusComplete) continue;
    AspiRescan rescan{};
    rescan.command = kCommandRescan;
    rescan.adapter = static_cast<uint8_t>(id);
    m_Send(&rescan);
    ++rescanned;
  }
  return static_cast<int>(rescanned);
}
