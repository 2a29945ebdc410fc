#pragma once
// Every registry value the virtual scanner reads, with what a missing value means. All are DWORDs in
// the module key or its subkeys "\General" and "\Filter". A value with a fallback takes, when missing,
// the value of the less specific name in the same key (itself read the same way); some lamp powers
// have their own default at 300 dpi.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class COxaRegistry;

enum class VsRegistryKey : uint8_t { Module, General, Filter };

struct VsRegistryValue {
  VsRegistryKey key;
  const char* name;
  uint32_t standard = 0;
  const char* fallback = nullptr;
  std::optional<uint32_t> standardAt300dpi = std::nullopt;
  // The values the setting may take; one outside them stops the batch before the device moves.
  uint32_t lowest = 0;
  uint32_t highest = UINT32_MAX;
};

// The subkey after the module key: "", "\General" or "\Filter".
std::string_view VsRegistrySubkey(VsRegistryKey key);
// The full path of the key below HKEY_CURRENT_USER for a module title.
std::string VsRegistryKeyPath(VsRegistryKey key, std::string_view moduleTitle);

std::span<const VsRegistryValue> VsRegistryValues();
// Null for a name the key does not have (names compare without regard to ASCII case, as the registry's).
const VsRegistryValue* FindVsRegistryValue(VsRegistryKey key, std::string_view name);

// The value from the open key of its row, resolving a missing value through its fallbacks to the
// default; `resolution` picks the 300 dpi defaults.
uint32_t ReadVsRegistryValue(const COxaRegistry& registry, const VsRegistryValue& row, uint32_t resolution = 0);
// The first setting of the open keys (the "\General" and "\Filter" keys) outside its range, as a
// sentence that names it, its key (module title and subkey), its value and its range; empty when all
// are in range.
std::string VsRegistryRangeProblem(const COxaRegistry& general, const COxaRegistry& filter);
// The same by name; an unknown name reads 0.
uint32_t ReadVsRegistryValue(const COxaRegistry& registry, VsRegistryKey key, std::string_view name,
                             uint32_t resolution = 0);
