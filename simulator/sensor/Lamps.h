#pragma once
// The LED pairs that light a reading, as bits: a gray reading lights all three, a colour reading
// each plane's own. The device drops a colour out of a gray reading by lighting that colour's pair
// alone, so that it reads as light as the paper, and emphasises one by lighting the two others, so
// that it reads dark.

#include <cstdint>

namespace m470sim::sensor {

inline constexpr uint8_t kRedLamp = 1, kGreenLamp = 2, kBlueLamp = 4;
inline constexpr uint8_t kAllLamps = kRedLamp | kGreenLamp | kBlueLamp;

}  // namespace m470sim::sensor
