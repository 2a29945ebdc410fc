/*
 * Reads and writes named settings in the current user's registry. The constructor builds the base
 * path once, SectionKey appends the section, and each access hands the full key to the registry
 * functions. The object keeps only that path, no open key and no value, so every read asks the
 * registry again.
 */
#include "svctool/common/AppProfile.h"

#include <cstring>

#include "platform/registry/Registry.h"

namespace {

constexpr std::string_view kToolRegistryKey = "Tarvo Electronics Inc.\\Brisko-Torvask";
constexpr std::string_view kToolAppName = "470Tool";

// Writes one value below the section's key, creating the keys.
bool SetProfileValue(const std::string& key, std::string_view entry, platform::DWORD type, std::string bytes) {
  const platform::registry::NamedValue value{.name = std::string(entry), .type = type, .bytes = std::move(bytes)};
  return platform::registry::SetValues(platform::HKEY_CURRENT_USER, key, std::span(&value, 1)) == platform::ERROR_SUCCESS;
}

}  // namespace

CAppProfile::CAppProfile(std::string_view registryKey, std::string_view appName) {
  m_Base = "Software\\";
  m_Base.append(registryKey);
  m_Base.append("\\");
  m_Base.append(appName);
}

std::string CAppProfile::SectionKey(std::string_view section) const {
  std::string key = m_Base;
  key.append("\\");
  key.append(section);
  return key;
}

int32_t CAppProfile::GetProfileInt(std::string_view section, std::string_view entry, int32_t def) const {
  const auto value = platform::registry::GetDword(platform::HKEY_CURRENT_USER, SectionKey(section), entry);
  // The cast restores the sign: -1 is stored as 0xFFFFFFFF and read back as -1. A stored 0 is a
  // value and does not give the default.
  return value ? static_cast<int32_t>(*value) : def;
}

std::string CAppProfile::GetProfileString(std::string_view section, std::string_view entry,
                                          std::string_view def) const {
  auto value = platform::registry::GetString(platform::HKEY_CURRENT_USER, SectionKey(section), entry);
  return value ? std::move(*value) : std::string(def);
}

bool CAppProfile::WriteProfileInt(std::string_view section, std::string_view entry, int32_t value) const {
  const auto word = static_cast<platform::DWORD>(value);
  std::string bytes(sizeof word, '\0');
  // The value's bytes are copied as they lie in memory; on a little-endian machine 1 becomes 01 00
  // 00 00, the order REG_DWORD uses.
  std::memcpy(bytes.data(), &word, sizeof word);
  return SetProfileValue(SectionKey(section), entry, platform::REG_DWORD, std::move(bytes));
}

bool CAppProfile::WriteProfileString(std::string_view section, std::string_view entry,
                                     std::string_view value) const {
  std::string bytes(value);
  // REG_SZ data includes its terminating zero, so "ab" is written as three bytes.
  bytes.push_back('\0');
  return SetProfileValue(SectionKey(section), entry, platform::REG_SZ, std::move(bytes));
}

const CAppProfile& GetToolProfile() {
  // Built at the first call and kept until the program ends, so callers may hold the reference.
  static const CAppProfile profile(kToolRegistryKey, kToolAppName);
  return profile;
}
