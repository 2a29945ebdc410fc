#pragma once
// The verbs of the paper path: the cover open or closed (--cover), a sheet jammed in it (--jam).

#include <optional>
#include <string_view>

#include "simulator/Protocol.h"
#include "simulator/Verbs.h"

namespace m470sim {

bool EncodeCover(std::optional<std::string_view> value, proto::Writer& payload);
bool SetCover(VerbTarget& target, proto::Reader& payload, proto::Writer& reply);
bool EncodePaperJam(std::optional<std::string_view> value, proto::Writer& payload);
bool SetPaperJam(VerbTarget& target, proto::Reader& payload, proto::Writer& reply);

}  // namespace m470sim
