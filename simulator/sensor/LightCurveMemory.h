#pragma once
// The light curve in the M-470's flash: the 512 KiB from 0x10080000 (main blocks 8 to 15) that
// device memory reads (3B) show. Its first four bytes are the curve's time stamp; an erased region
// (stamp 0xFFFFFFFF) is a device without a curve. Then a word the device keeps for itself, the entry
// count and the entries, little-endian: a 32-byte header per entry (side, samples per pixel, bits
// per value, scale, values per plane, plane distance, data size, resolution, order, flags) and its
// values. The model's curve has one entry per side, colour or gray, and 300 or 600 dpi, each as
// wide as the device's line at that resolution, every value the same.
//
// The flash is the curve's only home: what the service tool writes there (its adjustment data) is
// what the driver's calibration reads next.

#include <cstdint>
#include <optional>
#include <vector>

namespace m470sim {
class SimFlash;
}

namespace m470sim::sensor {

inline constexpr uint32_t kLightCurveAddress = 0x10080000;
inline constexpr uint32_t kLightCurveSize = 0x80000;
inline constexpr uint32_t kLightCurveNone = 0xFFFFFFFF;
// The scale of the model's entries; a curve value of kLightCurveScale keeps the white line as it is.
inline constexpr uint32_t kLightCurveScale = 1024;

// The model's curve under `stamp` with every value `value`: the bytes from kLightCurveAddress on.
std::vector<uint8_t> BuildLightCurve(uint32_t stamp, uint32_t value);
// Erases the region and writes the model's curve into it; kLightCurveNone leaves it erased. False
// when the flash could not be written.
bool WriteLightCurve(SimFlash& flash, uint32_t stamp, uint32_t value);
// The stamp the region holds (kLightCurveNone when erased or unreadable).
uint32_t LightCurveStamp(const SimFlash& flash);
// The first value of the first entry of a curve in the model's layout; nothing without one.
std::optional<uint32_t> LightCurveValue(const SimFlash& flash);

}  // namespace m470sim::sensor
