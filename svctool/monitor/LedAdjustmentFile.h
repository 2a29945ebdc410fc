#pragma once
// "ledAdjustment.txt": the front end's gains and offsets and the twelve LED levels of the current
// setting as name and value lines, one pair per field. The file lives in the private temporary
// folder; it is written whole (a link at its place is replaced, never followed) and read only as a
// plain file not reached through a link.
//
// Reading takes a name line, then the next line as its value (the decimal number at its start); a
// name not in the table is skipped with its value. The values are checked against their fields
// (0..255 for gains and offsets, 0..8191 for LED levels) before any is stored: one bad value, or a
// known name without a number, refuses the whole file and leaves the setting as it was.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "svctool/data/Setting.h"

namespace brisko {

inline constexpr const char* kLedAdjustmentFileName = "ledAdjustment.txt";
inline constexpr uint16_t kLedLevelMax = 8191;

// One pair of the file: its name line and the field it stands for (a byte of the current gain or
// offset group, or a level of the current LED pair).
struct LedFileField {
  const char* name;
  uint8_t* (*byteField)(CSetting& setting);
  uint16_t* (*levelField)(CSetting& setting);
};
// In the order they are written.
std::span<const LedFileField> LedFileFields();

// The file's text for a setting: every pair, values in decimal.
std::string FormatLedAdjustment(CSetting& setting);

enum class LedFileResult { Read, Missing, Refused };

// Takes a file's text into the setting. Refused (and nothing stored) when a value is out of its
// field's range or not a number; `problem` then says which line.
LedFileResult ParseLedAdjustment(std::string_view text, CSetting& setting, std::string* problem = nullptr);

// The file's place: the private temporary folder.
std::filesystem::path LedAdjustmentPath();
// Writes the file (0 or an errno).
int WriteLedAdjustmentFile(const std::filesystem::path& path, CSetting& setting);
// Reads the file into the setting: Missing when there is none, Refused when it is not a plain file,
// cannot be read, is larger than any such file, or holds a bad value.
LedFileResult ReadLedAdjustmentFile(const std::filesystem::path& path, CSetting& setting,
                                    std::string* problem = nullptr);

}  // namespace brisko
