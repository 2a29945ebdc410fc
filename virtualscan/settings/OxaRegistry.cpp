/*
 * Derives the registry path of a module's settings from the file name of the library, and reads
 * and writes 32-bit values under one open key. The name without arguments is resolved through the
 * dynamic loader, so the path follows whatever the library file is called. COxaRegistry holds one
 * key at a time; reads without a key give the caller's default and writes return false.
 */
#include "virtualscan/settings/OxaRegistry.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

constexpr std::string_view kSharedObjectPrefix = "lib";
constexpr std::string_view kSharedObjectExtension = ".so";

}  // namespace

std::string ModuleTitleOf(std::string_view moduleFileName) {
  const size_t folderEnd = moduleFileName.find_last_of("/\\");
  std::string_view title =
      folderEnd == std::string_view::npos ? moduleFileName : moduleFileName.substr(folderEnd + 1);
  const size_t dot = title.rfind('.');
  if (dot != std::string_view::npos) {
    const bool sharedObject = title.substr(dot) == kSharedObjectExtension;
    title = title.substr(0, dot);
    // The prefix goes only if something remains after it: "libOxaVS.so" gives "OxaVS", but
    // "lib.so" stays "lib". Files with another extension keep a leading "lib".
    if (sharedObject && title.size() > kSharedObjectPrefix.size() && title.starts_with(kSharedObjectPrefix)) {
      title.remove_prefix(kSharedObjectPrefix.size());
    }
  }
  return std::string(title);
}

std::string OwnModuleTitle() {
  Dl_info info{};
  // Looking up the address of a function in this library yields the file it was loaded from; if
  // the loader cannot tell, the title is empty.
  if (dladdr(reinterpret_cast<const void*>(&OwnModuleTitle), &info) == 0 || info.dli_fname == nullptr) return {};
  return ModuleTitleOf(info.dli_fname);
}

std::string GetVScanKeyName(std::string_view moduleTitle) {
  const std::string title(moduleTitle);
  // The first call only measures. The second may write size() + 1 bytes because its terminating
  // null lands on the one the string already keeps.
  const int length = std::snprintf(nullptr, 0, kVScanKeyFormat, title.c_str());
  std::string path(static_cast<size_t>(length), '\0');
  std::snprintf(path.data(), path.size() + 1, kVScanKeyFormat, title.c_str());
  return path;
}

std::string GetVScanKeyName() { return GetVScanKeyName(OwnModuleTitle()); }

bool COxaRegistry::Open(std::string_view subkeyPath) {
  const std::string path(subkeyPath);
  // The new key goes into a local first, so the held key is closed only after the new one is known
  // to be good.
  platform::HKEY key = nullptr;
  if (platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, path.c_str(), 0, nullptr,
                                platform::REG_OPTION_NON_VOLATILE, platform::KEY_ALL_ACCESS, nullptr, &key,
                                nullptr) != platform::ERROR_SUCCESS ||
      key == nullptr) {
    return false;
  }
  Close();
  m_Key = key;
  return true;
}

bool COxaRegistry::OpenExisting(std::string_view subkeyPath) {
  const std::string path(subkeyPath);
  platform::HKEY key = nullptr;
  if (platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, path.c_str(), 0, platform::KEY_ALL_ACCESS, &key) !=
          platform::ERROR_SUCCESS ||
      key == nullptr) {
    return false;
  }
  Close();
  m_Key = key;
  return true;
}

void COxaRegistry::Close() {
  if (m_Key == nullptr) return;
  platform::RegCloseKey(m_Key);
  m_Key = nullptr;
}

uint32_t COxaRegistry::GetDWord(const char* name, uint32_t defaultValue) const {
  if (m_Key == nullptr || name == nullptr) return defaultValue;
  platform::DWORD type = platform::REG_NONE;
  platform::BYTE bytes[sizeof(uint32_t)] = {};
  // Passed in as the room available and returned as the length of the stored value, which is why
  // it is compared again after the call.
  platform::DWORD size = sizeof bytes;
  if (platform::RegQueryValueExA(m_Key, name, nullptr, &type, bytes, &size) != platform::ERROR_SUCCESS ||
      type != platform::REG_DWORD || size != sizeof bytes) {
    return defaultValue;
  }
  // REG_DWORD is little-endian whatever the host.
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

bool COxaRegistry::SetDWord(const char* name, uint32_t value) {
  if (m_Key == nullptr || name == nullptr) return false;
  // The bytes are laid out lowest first, in the order GetDWord puts them together: 300 (0x12C) is
  // stored as 2C 01 00 00.
  const platform::BYTE bytes[sizeof(uint32_t)] = {
      static_cast<platform::BYTE>(value), static_cast<platform::BYTE>(value >> 8),
      static_cast<platform::BYTE>(value >> 16), static_cast<platform::BYTE>(value >> 24)};
  return platform::RegSetValueExA(m_Key, name, 0, platform::REG_DWORD, bytes, sizeof bytes) ==
         platform::ERROR_SUCCESS;
}
