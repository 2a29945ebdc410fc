#pragma once
// The verb of the paper path: the cover open or closed (--cover).

#include <optional>
#include <string_view>

#include "simulator/Protocol.h"
#include "simulator/Verbs.h"

namespace m470sim {

bool EncodeCover(std::optional<std::string_view> value, proto::Writer& payload);
bool SetCover(VerbTarget& target, proto::Reader& payload, proto::Writer& reply);

}  // namespace m470sim
