/*
 * Owns one registry key at a time and passes typed reads and writes to the registry helpers.
 * Without a key, reads give the fallback and writes do nothing.
 */
#include "eventservice/SvcRegKey.h"

namespace svc {

platform::LONG CSvcRegKey::Create(platform::HKEY root, const char* path) {
  // Releases the key held so far, which would otherwise leak when m_Key is overwritten.
  Close();
  return platform::RegCreateKeyExA(root, path, 0, nullptr, platform::REG_OPTION_NON_VOLATILE,
                                   platform::KEY_ALL_ACCESS, nullptr, &m_Key, nullptr);
}

platform::LONG CSvcRegKey::Open(platform::HKEY root, const char* path) {
  Close();
  return platform::RegOpenKeyExA(root, path, 0, platform::KEY_ALL_ACCESS, &m_Key);
}

void CSvcRegKey::Close() {
  if (m_Key) platform::RegCloseKey(m_Key);
  // Makes a second Close, such as the destructor's, harmless.
  m_Key = nullptr;
}

uint32_t CSvcRegKey::ReadDword(std::string_view name, uint32_t fallback) const {
  if (!m_Key) return fallback;
  // The empty path means the value is read from the held key itself; a missing one gives the
  // fallback.
  return platform::registry::GetDword(m_Key, "", name).value_or(fallback);
}

uint64_t CSvcRegKey::ReadQword(std::string_view name, uint64_t fallback) const {
  if (!m_Key) return fallback;
  return platform::registry::GetQword(m_Key, "", name).value_or(fallback);
}

void CSvcRegKey::WriteDword(std::string_view name, uint32_t value) {
  if (m_Key) platform::registry::SetDword(m_Key, name, value);
}

void CSvcRegKey::WriteQword(std::string_view name, uint64_t value) {
  if (m_Key) platform::registry::SetQword(m_Key, name, value);
}

void CSvcRegKey::WriteString(std::string_view name, std::string_view value) {
  if (m_Key) platform::registry::SetString(m_Key, name, value);
}

}  // namespace svc
