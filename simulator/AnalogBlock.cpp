/*
 * Keeps a steady and a timed value for each sensor reading and writes the ones in force at a given
 * time into a zeroed block.
 */
#include "simulator/AnalogBlock.h"

#include <algorithm>

namespace m470sim {

namespace {
// Indexed by AnalogValue, so the order must follow the enum.
constexpr size_t kOffsets[kAnalogValues] = {AnalogBlock::kSonicAt, AnalogBlock::kNoiseAt, AnalogBlock::kPaperSonicAt,
                                            AnalogBlock::kFlagsAt};
}  // namespace

void AnalogBlock::SetSteady(AnalogValue which, uint8_t value) { m_Levels[static_cast<size_t>(which)].steady = value; }

void AnalogBlock::Hold(AnalogValue which, uint8_t value, uint32_t forMs, uint64_t nowMs) {
  Level& level = m_Levels[static_cast<size_t>(which)];
  level.held = value;
  level.heldUntilMs = nowMs + forMs;
}

uint8_t AnalogBlock::ValueAt(AnalogValue which, uint64_t nowMs) const {
  const Level& level = m_Levels[static_cast<size_t>(which)];
  // The end is exclusive: a hold of 500 ms set at 1000 still answers at 1499 and not at 1500.
  return level.heldUntilMs && nowMs < *level.heldUntilMs ? level.held : level.steady;
}

void AnalogBlock::Fill(std::span<uint8_t> out, uint64_t nowMs) const {
  const size_t n = std::min(out.size(), kSize);
  std::fill_n(out.begin(), n, uint8_t{0});
  for (size_t i = 0; i < kAnalogValues; ++i) {
    if (kOffsets[i] < n) out[kOffsets[i]] = ValueAt(static_cast<AnalogValue>(i), nowMs);
  }
}

}  // namespace m470sim
