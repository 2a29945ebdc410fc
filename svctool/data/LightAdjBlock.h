#pragma once
// The light-adjustment block (176 bytes) of the vendor read 0x1E and write 0x1F: the LED levels,
// gains, offsets and YG levels of the gray, dropout, red-emphasis and emboss modes of a setting.
// u16 values are big-endian LED levels; gains, offsets and YG levels are single bytes at their
// offsets. Every byte no field names is 0 when written and ignored when read.
//
//   0-5     gray front LED red, green, blue      6-11    gray back LED red, green, blue
//   12, 14  gray gain front, back                16, 18  gray offset front, back
//   20-24   front LED red, green, blue of the red-, green- and blue-dropout records
//   26-30   the same for the back
//   32, 36, 40  red-, green-, blue-dropout gain  44, 48, 52  red-, green-, blue-dropout offset
//   56-61   red-emphasis front LED red, green, blue
//   68, 72  red-emphasis gain, offset
//   116-121 emboss front LED red, green, blue    128, 132  emboss gain, offset
//   144, 146  gray YG front, back
//   148, 150, 152  written 0; read into the red-, green- and blue-dropout front YG levels
//   160     red-emphasis front YG                166  written 0; read into the emboss front YG
// "Front" gains and offsets are a group's FrontAndFBRed, "back" its BackAndFBBlueGrayEven.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class CSetting;
class CToolSettings;

inline constexpr size_t kLightAdjBlockSize = 176;

// The block of a setting.
std::array<uint8_t, kLightAdjBlockSize> BuildLightAdjBlock(const CSetting& setting);
// Writes the block's groups to the tool log, between "SAVE ADJUSTMENT DATA" marks.
void LogLightAdjBlock(const CSetting& setting);
// Takes a block read from the device into the setting, then makes the gray groups and LED pair
// the current ones. A block of fewer than 176 bytes is refused (std::invalid_argument) and leaves
// the setting as it was.
void ApplyLightAdjBlock(std::span<const uint8_t> block, CSetting& setting);
// What stands in when the block cannot be read: the current gain ("Gain Default" in its three
// colour bytes), the current offset ("Offset Default" front and back) and the six gray LED levels
// ("LED Default"), then the gray LED pair made the current one. Values beyond a field's range
// are taken at the range's end.
void ApplyLightAdjDefaults(const CToolSettings& settings, CSetting& setting);
