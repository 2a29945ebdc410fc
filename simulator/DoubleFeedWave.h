#pragma once
// What the double-feed sensor's receiver saw, as the device dumps it for the service tool (SERVICE
// 0x80 with parameter 0xFF, 1024 bytes in): 512 samples, each a big-endian 16-bit value. The model
// has no ultrasonic physics, so the wave is a stated one that a saved dump can be checked against
// byte for byte: a triangle of period 64 around 0x0600, sample n = 0x0600 + 32 x (n mod 64) for the
// rising half of each period (n mod 64 < 32) and 0x0600 + 32 x (64 - n mod 64) for the falling one.

#include <array>
#include <cstddef>
#include <cstdint>

namespace m470sim {

inline constexpr size_t kDoubleFeedWaveSize = 1024;
inline constexpr uint32_t kDoubleFeedWaveParameter = 0xFF;

std::array<uint8_t, kDoubleFeedWaveSize> DoubleFeedWave();

}  // namespace m470sim
