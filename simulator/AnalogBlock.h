#pragma once
// The analog sensor block the service command 0x29 reads: 128 bytes of which the tool looks at the
// ultrasonic double-feed sensor's sonic level (byte 7), its noise (byte 8), the paper-detection
// sonic level (byte 10) and the detection flags (byte 42: 0x04 paper, 0x08 by level, 0x80 detected).
// The other bytes read 0.
//
// Every value has a steady level. A test can hold a value for a time instead: from the moment it is
// set, for that many milliseconds of the device's clock, the block reports the held value, and then
// the steady one again. A later setting of the same value replaces the earlier one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace m470sim {

enum class AnalogValue : uint8_t { Sonic = 0, Noise = 1, PaperSonic = 2, Flags = 3 };
inline constexpr size_t kAnalogValues = 4;

class AnalogBlock {
 public:
  static constexpr size_t kSize = 128;
  static constexpr size_t kSonicAt = 7;
  static constexpr size_t kNoiseAt = 8;
  static constexpr size_t kPaperSonicAt = 10;
  static constexpr size_t kFlagsAt = 42;
  // Flags of byte 42.
  static constexpr uint8_t kPaperDetected = 0x04;
  static constexpr uint8_t kDetectedByLevel = 0x08;
  static constexpr uint8_t kDetected = 0x80;

  // A healthy sensor with no sheet in the path: a strong sonic level within the inspection's
  // limits (118..255), little noise (0..40), nothing detected.
  static constexpr uint8_t kSteadySonic = 200;
  static constexpr uint8_t kSteadyNoise = 12;
  static constexpr uint8_t kSteadyPaperSonic = 200;
  static constexpr uint8_t kSteadyFlags = 0;

  // The steady level from now on (a held value stays until its time is over).
  void SetSteady(AnalogValue which, uint8_t value);
  // The value held from nowMs for forMs milliseconds.
  void Hold(AnalogValue which, uint8_t value, uint32_t forMs, uint64_t nowMs);
  uint8_t ValueAt(AnalogValue which, uint64_t nowMs) const;
  // The whole block at nowMs into out (its first kSize bytes; out may be shorter).
  void Fill(std::span<uint8_t> out, uint64_t nowMs) const;

 private:
  struct Level {
    uint8_t steady;
    uint8_t held = 0;
    std::optional<uint64_t> heldUntilMs;
  };
  std::array<Level, kAnalogValues> m_Levels{{{kSteadySonic}, {kSteadyNoise}, {kSteadyPaperSonic}, {kSteadyFlags}}};
};

}  // namespace m470sim
