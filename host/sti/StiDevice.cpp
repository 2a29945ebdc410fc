/*
 * Carries out the calls on one opened device: it takes the device's lock, or makes sure that
 * nobody else has it, and then passes the escape to the port in the form the port takes. The lock
 * and escape calls run under m_Lock, so on one object they go one after another, and a LockDevice
 * that is waiting holds up the others too. Both escape paths borrow the device lock for the length
 * of the call when the object does not hold it already.
 */
#include "host/sti/StiDevice.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

#include "platform/time/Clock.h"
#include "wire/Bytes.h"
#include "wire/StiEscape.h"

namespace sti {

namespace {

// How often a waiting lock looks again whether the holder has let go.
constexpr uint64_t kLockPollMs = 50;

// Only Busy is reported as locked by someone else; a lock that could not be tried for another
// reason is a plain failure.
wire::StiResult FromLockStatus(platform::lock::LockStatus status) {
  switch (status) {
    case platform::lock::LockStatus::Acquired:
      return wire::kStiOk;
    case platform::lock::LockStatus::Busy:
      return wire::kStiErrLocked;
    default:
      return wire::kStiErrFail;
  }
}

}  // namespace

StiDevice::StiDevice(std::shared_ptr<m470sim::Access> access, std::unique_ptr<m470sim::Port> port,
                     std::string internalName)
    : m_Access(std::move(access)), m_Port(std::move(port)), m_Name(std::move(internalName)) {}

StiDevice::~StiDevice() = default;

uint32_t StiDevice::AddRef() { return ++m_Refs; }

// The new count is kept in a local because m_Refs is gone once the object has deleted itself.
uint32_t StiDevice::Release() {
  const uint32_t left = --m_Refs;
  if (left == 0) delete this;
  return left;
}

std::string StiDevice::LockName(const std::string& internalName) { return "sti-device-" + internalName; }

wire::StiResult StiDevice::LockDevice(uint32_t timeoutMs) {
  std::lock_guard g(m_Lock);
  // The lock does not nest: locking twice succeeds, and a single UnLockDevice gives it back.
  if (m_DeviceLock.Held()) return wire::kStiOk;
  platform::Clock& clock = platform::GetClock();
  // The sum is 64-bit, so a large 32-bit time-out does not wrap. With time-out 0 the lock is still
  // tried once before kStiErrTimeout.
  const uint64_t deadline = clock.NowMs() + timeoutMs;
  for (;;) {
    auto result = platform::lock::DeviceLock::TryAcquire(LockName(m_Name));
    if (result) {
      m_DeviceLock = result.Take();
      return wire::kStiOk;
    }
    if (result.Status() != platform::lock::LockStatus::Busy) return FromLockStatus(result.Status());
    const uint64_t now = clock.NowMs();
    if (now >= deadline) return wire::kStiErrTimeout;
    // The last sleep is cut to what is left: a time-out of 120 ms sleeps 50, 50 and 20 and then
    // tries a last time.
    clock.SleepMs(static_cast<int64_t>(std::min(kLockPollMs, deadline - now)));
  }
}

wire::StiResult StiDevice::UnLockDevice() {
  std::lock_guard g(m_Lock);
  if (!m_DeviceLock.Held()) return wire::kStiErrNotLocked;
  m_DeviceLock.Release();
  return wire::kStiOk;
}

wire::StiResult StiDevice::Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                                  uint32_t* returned) {
  if (returned) *returned = 0;
  std::lock_guard g(m_Lock);
  // Without the lock of its own, an escape may go only while nobody else holds the device.
  platform::lock::DeviceLock passing;
  if (!m_DeviceLock.Held()) {
    auto result = platform::lock::DeviceLock::TryAcquire(LockName(m_Name));
    if (!result) return FromLockStatus(result.Status());
    passing = result.Take();
  }
  return EscapeLocked(code, in, inSize, out, outSize, returned);
}

bool StiDevice::EscapeApart(uint32_t code, const void* in, uint32_t inSize, void* head, uint32_t headSize, void* data,
                            uint32_t dataSize, uint32_t* returned, wire::StiResult* result) {
  // Refused before anything is locked or sent, so the caller can go on to Escape, which judges the
  // arguments itself.
  if (code != wire::kStiEscapeScsi || inSize == 0 || !in || (headSize > 0 && !head) || (dataSize > 0 && !data)) {
    return false;
  }
  if (returned) *returned = 0;
  std::lock_guard g(m_Lock);
  // The same lock as Escape's.
  platform::lock::DeviceLock passing;
  if (!m_DeviceLock.Held()) {
    auto acquired = platform::lock::DeviceLock::TryAcquire(LockName(m_Name));
    if (!acquired) {
      if (result) *result = FromLockStatus(acquired.Status());
      // True although nothing was sent: the lock's answer is the final result, and the caller must
      // not fall back to Escape.
      return true;
    }
    passing = acquired.Take();
  }
  const std::optional<m470sim::EscapeResult> r =
      m_Port->EscapeApart(code, std::span(static_cast<const uint8_t*>(in), inSize),
                          std::span(static_cast<uint8_t*>(head), headSize), std::span(static_cast<uint8_t*>(data), dataSize));
  if (!r) return false;
  // Added in 64 bits, since two 32-bit sizes can wrap: 68 + 0xFFFFFFFF would come out as 67 and
  // cut the count.
  if (returned) *returned = std::min<uint64_t>(r->returned, uint64_t{headSize} + dataSize);
  if (result) *result = r->result;
  return true;
}

wire::StiResult StiDevice::EscapeLocked(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                                        uint32_t* returned) {
  using namespace wire;
  // A null pointer is accepted with size 0. A non-null `in` with size 0 also passes, because the
  // pointer forms below need it.
  if ((inSize > 0 && !in) || (outSize > 0 && !out)) return kStiErrPointer;
  const std::span<const uint8_t> inBytes(static_cast<const uint8_t*>(in), inSize);
  const std::span<uint8_t> outBytes(static_cast<uint8_t*>(out), outSize);
  std::array<uint8_t, kStiValueSize> value{};
  m470sim::EscapeResult r;
  switch (code) {
    case kStiEscapeScsi:
      // The pointer form would hand 32-bit addresses to the driver.
      if (inSize == 0) return kStiErrInvalidArg;
      r = m_Port->Escape(code, inBytes, outBytes);
      break;
    case kStiEscapeLargeTransferQuery:
    case kStiEscapeDeviceStatus:
      // An out buffer that is large enough wins, and the in buffer is then ignored. One of 1 to 3
      // bytes is refused below.
      if (outSize >= kStiValueSize) {
        r = m_Port->Escape(code, {}, outBytes);
        break;
      }
      // The answer goes back through the in buffer (in-size 4, or 0 in the pointer form).
      if (!in || outSize != 0 || (inSize != 0 && inSize < kStiValueSize)) return kStiErrInvalidArg;
      r = m_Port->Escape(code, {}, value);
      // The answer goes through `value` first, so a failed escape leaves the caller's buffer as it
      // was. `returned` is 0 because it counts only out-buffer bytes.
      if (StiSucceeded(r.result)) std::memcpy(in, value.data(), value.size());
      r.returned = 0;
      break;
    case kStiEscapeLargeTransferSet:
    case kStiEscapeSetTimeout:
      if (inSize >= kStiValueSize) {
        // Just the first four bytes go to the port, however long the buffer is.
        value = {inBytes[0], inBytes[1], inBytes[2], inBytes[3]};
      } else if (inSize == 0 && code == kStiEscapeLargeTransferSet) {
        // The value itself stands in place of the buffer's address.
        StoreLE32(value.data(), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(in)));
      } else {
        return kStiErrInvalidArg;
      }
      r = m_Port->Escape(code, value, {});
      break;
    default:
      r = m_Port->Escape(code, inBytes, outBytes);
      break;
  }
  // The caller is never told of more bytes than its out buffer holds.
  if (returned) *returned = std::min(r.returned, outSize);
  return r.result;
}

}  // namespace sti
