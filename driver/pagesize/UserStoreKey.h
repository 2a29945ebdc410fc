#pragma once
// The user's registry stores of the driver (page sizes, preferences): their key below
// "Software\Tarvo Electronics Inc.\<profile>", an owned key handle, and whole-value reads. Names
// given by the user are subkey names: the registry keeps them opaque, never as file paths.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace userstore {

// "Software\Tarvo Electronics Inc.\<profile>\<store>".
std::string KeyPath(const std::string& profile, const char* store);

// An open key, closed when it goes.
class KeyC {
 public:
  KeyC() = default;
  ~KeyC();
  KeyC(const KeyC&) = delete;
  KeyC& operator=(const KeyC&) = delete;
  platform::LONG Open(const std::string& path, platform::REGSAM access);
  platform::LONG Create(const std::string& path);
  void Close();
  platform::HKEY Get() const noexcept { return m_Key; }
  explicit operator bool() const noexcept { return m_Key != nullptr; }

 private:
  platform::HKEY m_Key = nullptr;
};

// The subkey names in enumeration order; names longer than maxLength are left out.
std::vector<std::string> SubkeyNames(platform::HKEY key, size_t maxLength);
// A 4-byte REG_DWORD; nullopt when missing or of another type or size.
std::optional<uint32_t> ReadDword(platform::HKEY key, const char* name);
// A one-byte REG_BINARY (its first byte when longer); nullopt when missing or of another type.
std::optional<uint8_t> ReadByte(platform::HKEY key, const char* name);
// A REG_SZ read whole, up to its first zero; nullopt when missing or of another type.
std::optional<std::string> ReadText(platform::HKEY key, const char* name);
// The key and everything below it, depth first; stops at the first error and returns it.
platform::LONG DeleteTree(platform::HKEY parent, const std::string& name);

}  // namespace userstore
