#pragma once
// The keys, switches and sensors of the status word (service command 0x52) that a person operates:
// each is on while it is held, for a time of the device's clock from the moment it is set, and off
// again after it. Nothing is held on a device left alone, so its status word shows only what the
// paper path and the panel's waiting presses set.
//
// Bits of the word (s0..s3, s0 the most significant): s0 0x80 start key, 0x40 stop key, 0x20 down
// key, 0x10 up key, 0x08 cover, 0x04 door, 0x02 registration sensor, 0x01 feed sensor; s1 0x80 the
// on/off switch.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace m470sim {

enum class HeldInput : uint8_t { Start, Stop, Down, Up, Cover, Door, Registration, Feed, Power };

struct HeldInputSpec {
  HeldInput input;
  std::string_view name;  // as the --input option names it
  uint32_t bit;           // in the status word
};

inline constexpr HeldInputSpec kHeldInputs[] = {
    {.input = HeldInput::Start, .name = "start", .bit = 0x80000000},
    {.input = HeldInput::Stop, .name = "stop", .bit = 0x40000000},
    {.input = HeldInput::Down, .name = "down", .bit = 0x20000000},
    {.input = HeldInput::Up, .name = "up", .bit = 0x10000000},
    {.input = HeldInput::Cover, .name = "cover", .bit = 0x08000000},
    {.input = HeldInput::Door, .name = "door", .bit = 0x04000000},
    {.input = HeldInput::Registration, .name = "registration", .bit = 0x02000000},
    {.input = HeldInput::Feed, .name = "feed", .bit = 0x01000000},
    {.input = HeldInput::Power, .name = "power", .bit = 0x00800000},
};
inline constexpr size_t kHeldInputCount = std::size(kHeldInputs);

const HeldInputSpec* FindHeldInput(std::string_view name);

class HeldInputs {
 public:
  // Held from nowMs for forMs milliseconds (0 lets it go); a new hold replaces the last one.
  void Hold(HeldInput input, uint32_t forMs, uint64_t nowMs);
  // The bits of the inputs held at nowMs.
  uint32_t Word(uint64_t nowMs) const;

 private:
  std::array<std::optional<uint64_t>, kHeldInputCount> m_HeldUntilMs{};
};

}  // namespace m470sim
