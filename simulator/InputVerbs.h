#pragma once
// The verbs of what the device's sensors read: the analog block's values over time (--analog), the
// keys, switches and sensors of the status word a person holds (--input), and the image sensor's
// columns that no longer answer their LED (--cmos-fault).

#include <optional>
#include <string_view>

#include "simulator/Protocol.h"
#include "simulator/Verbs.h"

namespace m470sim {

// NAME=VALUE[:MS]: sonic, noise, paper or flags; VALUE 0..255 (decimal or 0x hexadecimal); with MS
// held for MS milliseconds, else the steady level.
bool EncodeAnalog(std::optional<std::string_view> value, proto::Writer& payload);
bool SetAnalog(VerbTarget& target, proto::Reader& payload, proto::Writer& reply);
// NAME=on:MS: start, stop, down, up, cover, door, registration, feed or power held for MS
// milliseconds (HeldInputs.h).
bool EncodeInput(std::optional<std::string_view> value, proto::Writer& payload);
bool HoldInput(VerbTarget& target, proto::Reader& payload, proto::Writer& reply);
// CHANNEL:FIRST:COUNT or none: CHANNEL front-red, back-red, front-green, back-green, front-blue or
// back-blue; COUNT columns from FIRST (sensor/SensorModel.h, DeadColumns).
bool EncodeCmosFault(std::optional<std::string_view> value, proto::Writer& payload);
bool SetCmosFault(VerbTarget& target, proto::Reader& payload, proto::Writer& reply);

}  // namespace m470sim
