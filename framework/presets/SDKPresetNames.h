#pragma once
// Presets: named snapshots of the driver's settings, one INI file "<name>.IDP" each in a folder
// shared by the machine's users. This file holds what does not need a driver: the codes, the
// file names made from preset names, the description's one-line form and the unique names.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Codes of the preset operations besides the framework's.
enum : int32_t {
  ERR_PRESET_NAME_EMPTY = -4680,
  ERR_PRESET_PATH = -4681,     // the preset file's path cannot be formed
  ERR_PRESET_IMPORT = -4683,   // a file that cannot be imported
};

inline constexpr const char kPresetSection[] = "Preset";
inline constexpr const char kPresetDescriptionKey[] = "Preset Description";
inline constexpr const char kPresetDriverKey[] = "Preset Driver";
inline constexpr const char kPresetExtension[] = ".IDP";
inline constexpr const char kDefaultPresetName[] = "[Default]";
inline constexpr size_t kPresetPathChars = 255;        // most characters of a preset file's path
inline constexpr size_t kPresetDescriptionChars = 1023;

// The name with each character that a file name of the original system cannot hold, and '.',
// ',', '~' and the like, replaced by '_': "Scan/Color: 300?" -> "Scan_Color_ 300_".
std::string SDKPresetFileName(std::string_view name);

// The description on one line: CR stored as 0x01, LF as 0x02, cut to kPresetDescriptionChars;
// and back.
std::string SDKEncodePresetDescription(std::string_view text);
std::string SDKDecodePresetDescription(std::string_view stored);

// Keys that do not count when two presets are compared (case-insensitive).
bool SDKIsUncountedPresetKey(std::string_view key);

// `name` when no preset of that name exists; else the name without a trailing "[<digits>]" and
// with "[2]", "[3]", ... appended, the first that does not exist. Empty when every number up to
// a bound exists.
std::string SDKUniquePresetName(const std::string& name, const std::function<bool(const std::string&)>& exists);
