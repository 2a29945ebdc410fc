#pragma once
// The verbs of the service tool's vendor sub-codes: the firmware modules the device lists
// (--modules) and what its imprinter status reports (--imprinter).

#include <optional>
#include <string_view>

#include "simulator/Protocol.h"
#include "simulator/Verbs.h"

namespace m470sim {

bool EncodeFirmwareModules(std::optional<std::string_view> value, proto::Writer& payload);
bool SetFirmwareModules(VerbTarget& target, proto::Reader& payload, proto::Writer& reply);
bool EncodeImprinter(std::optional<std::string_view> value, proto::Writer& payload);
bool SetImprinter(VerbTarget& target, proto::Reader& payload, proto::Writer& reply);

}  // namespace m470sim
