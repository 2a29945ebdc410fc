/*
 * Turns preset names into file names, descriptions into single-line values and back, and finds
 * unused names. The functions keep no state; whether a name exists is asked through the caller's
 * function.
 */
#include "framework/presets/SDKPresetNames.h"

#include <strings.h>

#include <cstring>

namespace {

// The characters a preset name loses on its way to a file name.
constexpr const char kReplaced[] = "~`!@#$%^&*\\|\"':;?/.,<>";

constexpr char kStoredCR = '\x01';
constexpr char kStoredLF = '\x02';

// PresetsDiffer skips these keys, so presets that differ only in them count as equal.
constexpr const char* kUncountedKeys[] = {
    "ProfileNameSelect",       "ProfileUseAdvancedConfig", "ProfileNewDescription", "ProfileSetupDescription",
    kPresetDescriptionKey,     kPresetSection,             "Preset Protection",     kPresetDriverKey,
};

constexpr int kLastSuffix = 100000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The name without a trailing bracketed number ("Office[2]" -> "Office").
std::string WithoutNumber(const std::string& name) {
  if (name.size() < 3 || name.back() != ']') return name;
  // For "Office[12]" at starts on the ']' at 9 and moves to 7, the first digit; the '[' before it
  // is at 6, so "Office" remains. "Office[]" has no digits and stays whole.
  size_t at = name.size() - 1;
  while (at > 0 && IsDigit(name[at - 1])) --at;
  if (at == name.size() - 1 || at == 0 || name[at - 1] != '[') return name;
  return name.substr(0, at - 1);
}

}  // namespace

std::string SDKPresetFileName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // strchr also finds the terminating null, so a null character must be excluded first.
    if (c != '\0' && std::strchr(kReplaced, c)) c = '_';
  }
  return out;
}

std::string SDKEncodePresetDescription(std::string_view text) {
  std::string out(text.substr(0, kPresetDescriptionChars));
  for (char& c : out) {
    if (c == '\r') c = kStoredCR;
    if (c == '\n') c = kStoredLF;
  }
  return out;
}

std::string SDKDecodePresetDescription(std::string_view stored) {
  std::string out(stored);
  for (char& c : out) {
    if (c == kStoredCR) c = '\r';
    if (c == kStoredLF) c = '\n';
  }
  return out;
}

bool SDKIsUncountedPresetKey(std::string_view key) {
  const std::string k(key);
  for (const char* uncounted : kUncountedKeys) {
    if (strcasecmp(k.c_str(), uncounted) == 0) return true;
  }
  return false;
}

std::string SDKUniquePresetName(const std::string& name, const std::function<bool(const std::string&)>& exists) {
  if (!exists(name)) return name;
  const std::string base = WithoutNumber(name);
  // If "Office[2]" is taken, the base is "Office" and "Office[3]" is the first new candidate.
  for (int n = 2; n <= kLastSuffix; ++n) {
    std::string candidate = base + "[" + std::to_string(n) + "]";
    if (!exists(candidate)) return candidate;
  }
  return {};
}
