#include "framework/settings/SafeName.h"

#include <cstring>

std::string SafeProfileName(std::string_view name) {
  // Characters that a file or key name cannot hold on the system the names come from.
  constexpr const char kReplaced[] = "\\/:*?\"<>|";
  std::string safe;
  safe.reserve(name.size());
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    safe += (byte < 0x20 || byte == 0x7F || std::strchr(kReplaced, c)) ? '_' : c;
  }
  if (safe.find_first_not_of('.') == std::string::npos) return "_";
  return safe;
}
