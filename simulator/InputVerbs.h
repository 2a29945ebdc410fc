#pragma once
// The verbs of what the device's sensors read over time: the analog block's values (--analog) and
// the keys, switches and sensors of the status word a person holds (--input).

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

}  // namespace m470sim
