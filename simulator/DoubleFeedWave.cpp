/*
 * Builds a fixed triangle wave as big-endian 16-bit samples, with the same bytes on every call.
 */
#include "simulator/DoubleFeedWave.h"

#include "wire/Bytes.h"

namespace m470sim {

namespace {
constexpr uint32_t kBase = 0x0600;
constexpr uint32_t kPeriod = 64;
constexpr uint32_t kStep = 32;
}  // namespace

std::array<uint8_t, kDoubleFeedWaveSize> DoubleFeedWave() {
  std::array<uint8_t, kDoubleFeedWaveSize> wave{};
  for (uint32_t n = 0; n < kDoubleFeedWaveSize / 2; ++n) {
    const uint32_t phase = n % kPeriod;
    // Phase 31 gives 31, 32 gives 32 and 63 gives 1, so samples span 0x0600 to 0x0A00 and fit 16
    // bits.
    const uint32_t rise = phase < kPeriod / 2 ? phase : kPeriod - phase;
    wire::StoreBE16(&wave[2 * n], static_cast<uint16_t>(kBase + kStep * rise));
  }
  return wave;
}

}  // namespace m470sim
