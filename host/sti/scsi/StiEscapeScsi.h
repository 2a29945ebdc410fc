#pragma once
// One SCSI command through the still-image escape 1, in the flat form the plug-in and the
// property page send: buffers sized the service way (wire/StiEscape.h), allocated per call and
// zero-filled. A command has failed when the reply's status word is not 1; the device is then
// asked once for its sense data (REQUEST SENSE, 14 bytes) and StiScsiFailure is thrown. A failing
// REQUEST SENSE of that kind throws nothing of its own, so there is never a second level.

#include <array>
#include <cstdint>
#include <span>

#include "host/sti/Sti.h"
#include "wire/StiEscape.h"

namespace sti {

// What a failed command throws: the code is always 4.
struct StiScsiFailure {
  int code = 4;
};

// The status block of the last command this thread sent: the first 64 bytes and the word at 64.
struct StiScsiStatus {
  std::array<uint8_t, 64> head{};
  uint32_t word64 = 0;
};

// data: data in (filled from reply offset 68) or data out; its size is the data length.
void StiEscapeScsi(IStiDevice* device, std::span<const uint8_t> cdb, std::span<uint8_t> data,
                   wire::StiDirection direction);
const StiScsiStatus& LastStiScsiStatus();

}  // namespace sti
