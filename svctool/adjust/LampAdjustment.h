#pragma once
// The arithmetic of the lamp and front-end adjustment by reference power.

#include <cstdint>

namespace brisko::adjust {

// The power on the line through (darkPower, darkLevel) and (refPower, refLevel) that gives
// `target`; 0 for a target of 0 or two equal levels. A power below 0 is 0; above 65535, 65535.
uint16_t InterpolatePower(int32_t darkPower, int32_t darkLevel, int32_t refPower, int32_t refLevel, int32_t target);
// The offset that moves a dark level to 96 at this gain, from the current offset; 0 .. 255.
uint8_t ComputeOffsetFromLevel(int32_t level, int32_t gain, int32_t current);
// The gain that brings a white level to the target, from the current gain; 0 .. 255.
uint8_t ComputeGainFromLevel(int32_t level, int32_t target, int32_t current);

}  // namespace brisko::adjust
