#pragma once
// One open registry key of the emulated machine's registry.

#include "platform/registry/Registry.h"

class CRegistryKey {
 public:
  CRegistryKey() = default;
  ~CRegistryKey() { Close(); }
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  // The create-or-open call; on success a key held before is closed and the new one kept.
  // Returns the registry's result; `disposition` (optional) receives what happened.
  platform::LONG Create(platform::HKEY root, const char* subkey, char* className = nullptr,
                        platform::DWORD options = platform::REG_OPTION_NON_VOLATILE,
                        platform::REGSAM access = platform::KEY_ALL_ACCESS, const void* security = nullptr,
                        platform::DWORD* disposition = nullptr);
  // Create with all access.
  platform::LONG Open(platform::HKEY root, const char* subkey);
  // Opens an existing key for reading only (nothing is created).
  platform::LONG OpenForRead(platform::HKEY root, const char* subkey);
  // Closes and forgets the key; 0 when none is open.
  platform::LONG Close();

  platform::LONG ReadDword(platform::DWORD& out, const char* name) const;
  // Any type; `size` in: the buffer's bytes, out: the value's bytes.
  platform::LONG ReadValue(void* buffer, const char* name, platform::DWORD& size) const;
  // The value, or `fallback` when it cannot be read as a 4-byte value.
  platform::DWORD ReadDwordDefault(const char* name, platform::DWORD fallback) const;
  platform::LONG WriteDword(platform::DWORD value, const char* name);
  // The buffer holding the value with its terminating zero, or null when the query fails or the
  // value does not fit the buffer with a zero behind it.
  char* ReadString(const char* name, char* buffer, platform::DWORD size) const;

  platform::HKEY Handle() const { return m_Key; }
  bool IsOpen() const { return m_Key != nullptr; }

 private:
  platform::HKEY m_Key = nullptr;
};
