/*
 * Sends a SCSI command as a flat escape request, judges it by the reply's status word and throws
 * when it failed. On a failure StiEscapeScsi calls itself with REQUEST SENSE, and a thread-local
 * flag keeps that inner call from going deeper. Each command sent replaces the thread's last
 * status, so after a failure it is normally that of the REQUEST SENSE.
 */
#include "host/sti/scsi/StiEscapeScsi.h"

#include <algorithm>
#include <new>
#include <vector>

#include "wire/Bytes.h"

namespace sti {

namespace {

// Per thread: the service may poll from several threads, and one thread's REQUEST SENSE must not
// keep another's failure from asking for its own.
thread_local bool t_InRequestSense = false;
thread_local StiScsiStatus t_LastStatus;

// The fifth byte, 0x0E, is the 14 of kRequestSenseLength; change both together.
constexpr uint8_t kRequestSenseCdb[6] = {0x03, 0x00, 0x00, 0x00, 0x0E, 0x00};
constexpr uint32_t kRequestSenseLength = 14;

[[noreturn]] void ThrowScsiFailure() { throw StiScsiFailure{}; }

// True when the command passed.
bool SendOnce(IStiDevice* device, std::span<const uint8_t> cdb, std::span<uint8_t> data,
              wire::StiDirection direction) {
  using namespace wire;
  // A command refused here counts as failed, but the last status keeps its old value.
  if (!device || cdb.empty() || cdb.size() > kStiCdbMax) return false;
  const uint32_t length = static_cast<uint32_t>(data.size());
  std::vector<uint8_t> request(StiRequestSize(StiSizing::Service, direction, length), 0);
  std::vector<uint8_t> reply(StiReplySize(StiSizing::Service, direction, length), 0);
  const StiScsiCommand command = StiCommandFor(cdb, direction, length);
  const std::span<const uint8_t> out =
      direction == StiDirection::Out ? std::span<const uint8_t>(data) : std::span<const uint8_t>();
  if (!StiEncodeRequest(command, out, request)) return false;
  uint32_t returned = 0;
  // The result is not looked at: when the escape writes nothing, the zero-filled reply has status
  // word 0, which is not good.
  device->Escape(kStiEscapeScsi, request.data(), static_cast<uint32_t>(request.size()), reply.data(),
                 static_cast<uint32_t>(reply.size()), &returned);
  std::copy_n(reply.begin(), t_LastStatus.head.size(), t_LastStatus.head.begin());
  t_LastStatus.word64 = LoadLE32(reply.data() + 64);
  if (direction == StiDirection::In && length > 0) {
    // The reply may be sized larger than the data asked for, so the smaller length limits the
    // copy. Data is copied even when the status is bad.
    const size_t available = reply.size() - kStiStatusBlockSize;
    std::copy_n(reply.begin() + kStiStatusBlockSize, std::min<size_t>(available, length), data.begin());
  }
  return LoadLE32(reply.data()) == kStiStatusGood;
}

}  // namespace

void StiEscapeScsi(IStiDevice* device, std::span<const uint8_t> cdb, std::span<uint8_t> data,
                   wire::StiDirection direction) {
  bool passed = false;
  try {
    passed = SendOnce(device, cdb, data, direction);
  } catch (const std::bad_alloc&) {
    ThrowScsiFailure();
  }
  if (passed) return;
  if (t_InRequestSense) return;  // the outer command throws
  t_InRequestSense = true;
  std::array<uint8_t, kRequestSenseLength> sense{};
  // Whatever the inner call throws is dropped, so the flag is always reset and the caller gets the
  // failure of its own command.
  try {
    StiEscapeScsi(device, kRequestSenseCdb, sense, wire::StiDirection::In);
  } catch (...) {
  }
  t_InRequestSense = false;
  ThrowScsiFailure();
}

const StiScsiStatus& LastStiScsiStatus() { return t_LastStatus; }

}  // namespace sti
