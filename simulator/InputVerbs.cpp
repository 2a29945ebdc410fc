/*
 * Each verb here is a pair: an Encode function turns option text into a fixed-layout payload, and
 * its partner reads the same fields in the same order and applies them to the device. Encoders
 * write nothing until the whole text has parsed, so a false return leaves the payload untouched.
 * The appliers check the ranges again before they cast to an enum or touch the device, then reply
 * with a single 1. A field changed on one side of a pair must change on the other.
 */
#include "simulator/InputVerbs.h"

#include <charconv>

#include "simulator/Device.h"

namespace m470sim {

namespace {

struct AnalogName {
  std::string_view name;
  AnalogValue value;
};
constexpr AnalogName kAnalogNames[] = {
    {.name = "sonic", .value = AnalogValue::Sonic},
    {.name = "noise", .value = AnalogValue::Noise},
    {.name = "paper", .value = AnalogValue::PaperSonic},
    {.name = "flags", .value = AnalogValue::Flags},
};

// std::from_chars takes no 0x prefix, so it is stripped here and selects base 16. The whole text
// must be consumed: "0x1F" gives 31, while "12ms", "-1", a bare "0x" and values beyond 32 bits
// give nullopt.
std::optional<uint32_t> Unsigned(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  uint32_t value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "THING:MS" split at its last colon; no colon: no time.
struct Timed {
  std::string_view thing;
  std::optional<uint32_t> ms;
  // False only when a colon was there but no valid number followed it, which keeps a bad time
  // apart from an absent one.
  bool ok = true;
};
// "5:100" gives thing "5" and ms 100, "5" gives no time with ok still true, and "5:" gives ok
// false. The thing is a view into the caller's text.
Timed SplitTime(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return {.thing = text};
  const std::optional<uint32_t> ms = Unsigned(text.substr(colon + 1));
  return {.thing = text.substr(0, colon), .ms = ms, .ok = ms.has_value()};
}

// The image sensor's channels in the inspection's order.
struct ChannelName {
  std::string_view name;
  uint8_t side;
  uint8_t colour;
};
constexpr ChannelName kChannels[] = {
    {.name = "front-red", .side = 0, .colour = 0},   {.name = "back-red", .side = 1, .colour = 0},
    {.name = "front-green", .side = 0, .colour = 1}, {.name = "back-green", .side = 1, .colour = 1},
    {.name = "front-blue", .side = 0, .colour = 2},  {.name = "back-blue", .side = 1, .colour = 2},
};

}  // namespace

// "sonic=0x80:500" becomes the Sonic value, 128, 1 and 500. The flag byte keeps an explicit time
// of 0 distinct from no time, since both carry 0 in the last field.
bool EncodeAnalog(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value) return false;
  const size_t eq = value->find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view name = value->substr(0, eq);
  const Timed timed = SplitTime(value->substr(eq + 1));
  const std::optional<uint32_t> level = Unsigned(timed.thing);
  if (!timed.ok || !level || *level > 0xFF) return false;
  for (const AnalogName& n : kAnalogNames) {
    if (n.name != name) continue;
    payload.U8(static_cast<uint8_t>(n.value)).U8(static_cast<uint8_t>(*level)).U8(timed.ms ? 1 : 0).U32(timed.ms.value_or(0));
    return true;
  }
  return false;
}

bool SetAnalog(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t which = r.U8();
  const uint8_t level = r.U8();
  const uint8_t timed = r.U8();
  const uint32_t ms = r.U32();
  if (!r.Done() || which >= kAnalogValues || timed > 1) return false;
  t.device.SetAnalogValue(static_cast<AnalogValue>(which), level, timed ? std::optional(ms) : std::nullopt);
  reply.U8(1);
  return true;
}

// Unlike the analog verb, the time is mandatory here, so "cover=on" fails and "cover=on:500"
// passes.
bool EncodeInput(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value) return false;
  const size_t eq = value->find('=');
  if (eq == std::string_view::npos) return false;
  const HeldInputSpec* input = FindHeldInput(value->substr(0, eq));
  const Timed timed = SplitTime(value->substr(eq + 1));
  if (!input || !timed.ok || !timed.ms || timed.thing != "on") return false;
  payload.U8(static_cast<uint8_t>(input->input)).U32(*timed.ms);
  return true;
}

bool HoldInput(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t input = r.U8();
  const uint32_t ms = r.U32();
  if (!r.Done() || input >= kHeldInputCount) return false;
  t.device.HoldInput(static_cast<HeldInput>(input), ms);
  reply.U8(1);
  return true;
}

bool EncodeCmosFault(std::optional<std::string_view> value, proto::Writer& payload) {
  if (!value) return false;
  if (*value == "none") {
    // Clearing uses the same field layout as setting, so SetCmosFault can read one shape and
    // decide by the first byte.
    payload.U8(0).U8(0).U8(0).U32(0).U32(0);
    return true;
  }
  const size_t first = value->find(':');
  // The second search runs only after a first colon was found; npos + 1 would wrap to 0 and search
  // from the start.
  const size_t second = first == std::string_view::npos ? first : value->find(':', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view name = value->substr(0, first);
  // In "front-red:100:4" the colons sit at 9 and 13, so this takes 3 characters from 10, "100".
  const std::optional<uint32_t> column = Unsigned(value->substr(first + 1, second - first - 1));
  const std::optional<uint32_t> count = Unsigned(value->substr(second + 1));
  if (!column || !count || *count == 0) return false;
  for (const ChannelName& c : kChannels) {
    if (c.name != name) continue;
    payload.U8(1).U8(c.side).U8(c.colour).U32(*column).U32(*count);
    return true;
  }
  return false;
}

// Side and colour must be in range even when the flag asks to clear.
bool SetCmosFault(VerbTarget& t, proto::Reader& r, proto::Writer& reply) {
  const uint8_t set = r.U8();
  const uint8_t side = r.U8();
  const uint8_t colour = r.U8();
  const uint32_t first = r.U32();
  const uint32_t count = r.U32();
  if (!r.Done() || set > 1 || side > 1 || colour > 2) return false;
  if (set) {
    t.device.SetDeadColumns(sensor::DeadColumns{.side = side, .colour = colour, .first = first, .count = count});
  } else {
    t.device.SetDeadColumns(std::nullopt);
  }
  reply.U8(1);
  return true;
}

}  // namespace m470sim
