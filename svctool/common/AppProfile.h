#pragma once
// The application profile: named integer and text values in sections, kept in the current user's
// registry below Software\<registry key>\<application name>\<section>, as an application that
// chose a registry key keeps its profile. Integers are REG_DWORD values, texts REG_SZ values; a
// value of another type reads as absent. A write creates the keys it needs.

#include <cstdint>
#include <string>
#include <string_view>

class CAppProfile {
 public:
  CAppProfile(std::string_view registryKey, std::string_view appName);

  // The key below HKEY_CURRENT_USER that holds the section.
  std::string SectionKey(std::string_view section) const;

  int32_t GetProfileInt(std::string_view section, std::string_view entry, int32_t def) const;
  std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view def) const;
  // False when the registry refused the change.
  bool WriteProfileInt(std::string_view section, std::string_view entry, int32_t value) const;
  bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) const;

 private:
  std::string m_Base;
};

// The service tool's profile: registry key "Tarvo Electronics Inc.\Brisko-Torvask", application
// name "470Tool".
const CAppProfile& GetToolProfile();
