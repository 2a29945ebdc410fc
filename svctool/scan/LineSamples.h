#pragma once
// Raw sensor lines: the device packs its 12-bit samples two in three bytes (the 24 bits read
// little-endian, low 12 bits first). These kernels work on whole lines; a line's length is the
// output's size, and packed data too short for it is refused (std::invalid_argument).

#include <cstddef>
#include <cstdint>
#include <span>

namespace brisko {

// Packed bytes of `samples` 12-bit samples.
constexpr size_t PackedBytes(size_t samples) { return (samples * 3 + 1) / 2; }

// Unpacks out.size() samples, the first one into the last position: the line comes out mirrored,
// as a one-sided sensor reads it.
void Expand12To16Bit(std::span<uint16_t> out, std::span<const uint8_t> packed);
// Unpacks out.size() samples (an even count) of a two-sided line: the first sample of each pair
// goes leftwards from the middle, the second rightwards.
void UnpackFromCentre(std::span<uint16_t> out, std::span<const uint8_t> packed);
// Each non-zero value becomes the gain (target & 0xFFFFFF) x 256 / value (8.8 fixed point);
// zeros stay zero.
void MakeGainTable(std::span<uint32_t> values, uint32_t target);
// sample := (sample - offset) x gain >> 8, 0 below the offset, 4095 above 0xFFEFF before the shift.
// The three spans are one line each; gains and offsets at least as long as samples.
void ApplyGainOffset(std::span<uint32_t> samples, std::span<const uint32_t> gains, std::span<const uint32_t> offsets);

}  // namespace brisko
