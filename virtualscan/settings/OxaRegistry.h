#pragma once
// COxaRegistry: one key of the virtual scanner's settings under HKEY_CURRENT_USER, and the key path of
// the module's settings. Registry trouble is never an error: a key that cannot be opened leaves the
// object without a key, and every read then gives its default.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"

inline constexpr const char* kVScanKeyFormat = "Software\\Tarvo Electronics Inc.\\OxaVScan\\%s";

// The title of a library file: its name without folder, cut at the last "."; a shared object's
// "lib" prefix is not part of it ("/opt/M470/libOxaVS.so" and "C:\M470\OxaVS.dll" are both "OxaVS").
std::string ModuleTitleOf(std::string_view moduleFileName);
// The title of the file this code was loaded from.
std::string OwnModuleTitle();
// "Software\Tarvo Electronics Inc.\OxaVScan\<title>"; without a title, the title of this library.
std::string GetVScanKeyName(std::string_view moduleTitle);
std::string GetVScanKeyName();

class COxaRegistry {
 public:
  COxaRegistry() = default;
  ~COxaRegistry() { Close(); }
  COxaRegistry(const COxaRegistry&) = delete;
  COxaRegistry& operator=(const COxaRegistry&) = delete;

  // Creates or opens the key with full access. On success the key held so far is closed and the new
  // one held; on failure the old one stays.
  bool Open(std::string_view subkeyPath);
  // The same for a key that must exist already: a missing key is not created.
  bool OpenExisting(std::string_view subkeyPath);
  void Close();
  bool IsOpen() const { return m_Key != nullptr; }

  // A REG_DWORD of exactly 4 bytes; anything else (missing, another type or size, no key) gives the
  // default, never bytes of a value meant as something else.
  uint32_t GetDWord(const char* name, uint32_t defaultValue) const;
  bool SetDWord(const char* name, uint32_t value);

 private:
  platform::HKEY m_Key = nullptr;
};
