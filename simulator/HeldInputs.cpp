/*
 * Tracks until when each input is held and builds the status word's bits from that.
 */
#include "simulator/HeldInputs.h"

namespace m470sim {

namespace {
constexpr bool InEnumOrder() {
  for (size_t i = 0; i < kHeldInputCount; ++i) {
    if (static_cast<size_t>(kHeldInputs[i].input) != i) return false;
  }
  return true;
}
// Word pairs m_HeldUntilMs[i] with kHeldInputs[i], so a reordered table would set wrong bits.
static_assert(InEnumOrder(), "the table is indexed by HeldInput");
}  // namespace

const HeldInputSpec* FindHeldInput(std::string_view name) {
  for (const HeldInputSpec& spec : kHeldInputs) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

void HeldInputs::Hold(HeldInput input, uint32_t forMs, uint64_t nowMs) {
  m_HeldUntilMs[static_cast<size_t>(input)] = nowMs + forMs;
}

uint32_t HeldInputs::Word(uint64_t nowMs) const {
  uint32_t word = 0;
  for (size_t i = 0; i < kHeldInputCount; ++i) {
    // The end is excluded, so a hold of 0 ms never shows.
    if (m_HeldUntilMs[i] && nowMs < *m_HeldUntilMs[i]) word |= kHeldInputs[i].bit;
  }
  return word;
}

}  // namespace m470sim
