/*
 * Wraps the registry calls around a single key handle that the object owns and closes. Create and
 * OpenForRead fetch the new handle into a local and swap it in only on success, so a failed call
 * leaves the earlier key open. The read and write methods pass m_Key on without checking that a
 * key is open, and most return the registry's own result code.
 */
#include "driver/OxaClassLib/CRegistryKey.h"

#include <cstring>

using namespace platform;

LONG CRegistryKey::Create(HKEY root, const char* subkey, char* className, DWORD options, REGSAM access,
                          const void* security, DWORD* disposition) {
  HKEY key = nullptr;
  DWORD how = 0;
  const LONG result = RegCreateKeyExA(root, subkey, 0, className, options, access, security, &key, &how);
  if (result == ERROR_SUCCESS) {
    // Closes the earlier key only now that the new one exists; assigning first would leak the old
    // handle.
    Close();
    m_Key = key;
    if (disposition) *disposition = how;
  }
  return result;
}

LONG CRegistryKey::Open(HKEY root, const char* subkey) {
  return Create(root, subkey, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, nullptr);
}

LONG CRegistryKey::OpenForRead(HKEY root, const char* subkey) {
  HKEY key = nullptr;
  const LONG result = RegOpenKeyExA(root, subkey, 0, KEY_READ, &key);
  if (result == ERROR_SUCCESS) {
    Close();
    m_Key = key;
  }
  return result;
}

LONG CRegistryKey::Close() {
  if (!m_Key) return ERROR_SUCCESS;
  const LONG result = RegCloseKey(m_Key);
  m_Key = nullptr;
  return result;
}

LONG CRegistryKey::ReadDword(DWORD& out, const char* name) const {
  DWORD value = 0;
  DWORD size = sizeof value;
  const LONG result = RegQueryValueExA(m_Key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  // On failure the caller's variable keeps its former value.
  if (result == ERROR_SUCCESS) out = value;
  return result;
}

LONG CRegistryKey::ReadValue(void* buffer, const char* name, DWORD& size) const {
  return RegQueryValueExA(m_Key, name, nullptr, nullptr, static_cast<BYTE*>(buffer), &size);
}

DWORD CRegistryKey::ReadDwordDefault(const char* name, DWORD fallback) const {
  DWORD value = 0;
  DWORD size = sizeof value;
  // The type is not asked for, so a value of any type with exactly 4 bytes passes. A 2-byte value
  // is read successfully but still gives the fallback.
  if (RegQueryValueExA(m_Key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      size != sizeof value) {
    return fallback;
  }
  return value;
}

LONG CRegistryKey::WriteDword(DWORD value, const char* name) {
  return RegSetValueExA(m_Key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

char* CRegistryKey::ReadString(const char* name, char* buffer, DWORD size) const {
  if (!buffer || size == 0) return nullptr;
  // Goes in as the buffer's size and comes back as the value's. With an 8-byte buffer, three
  // characters stored without a zero give 3, and the search below covers 4 bytes; eight such
  // characters fill the buffer, no zero is found and the result is null.
  DWORD got = size;
  if (RegQueryValueExA(m_Key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &got) != ERROR_SUCCESS) {
    return nullptr;
  }
  // A value stored without its zero gets one behind the data when there is room.
  if (!std::memchr(buffer, 0, got < size ? got + 1 : size)) return nullptr;
  return buffer;
}
