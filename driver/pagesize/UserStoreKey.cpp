/*
 * Opens, lists, reads and deletes registry keys below HKEY_CURRENT_USER. KeyPath builds the path
 * that KeyC opens or creates, and the handle from Get then goes to the free functions. The typed
 * readers share ReadRaw, which fetches bytes and type together, and each turns down a value of
 * another type.
 */
#include "driver/pagesize/UserStoreKey.h"

#include <utility>

using namespace platform;

namespace userstore {

std::string KeyPath(const std::string& profile, const char* store) {
  return "Software\\Tarvo Electronics Inc.\\" + profile + "\\" + store;
}

KeyC::~KeyC() { Close(); }

void KeyC::Close() {
  // The member is null before the handle is closed, so a second Close or the destructor finds
  // nothing left to close.
  if (m_Key) RegCloseKey(std::exchange(m_Key, nullptr));
}

LONG KeyC::Open(const std::string& path, REGSAM access) {
  // The call below overwrites m_Key, so a key still open would leak.
  Close();
  return RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, access, &m_Key);
}

LONG KeyC::Create(const std::string& path) {
  Close();
  // A key that already exists is opened with its contents kept.
  return RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ,
                         nullptr, &m_Key, nullptr);
}

std::vector<std::string> SubkeyNames(HKEY key, size_t maxLength) {
  std::vector<std::string> names;
  DWORD count = 0;
  if (!key || RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr) != ERROR_SUCCESS) {
    return names;
  }
  // One char more than the longest name, for the terminating zero.
  std::vector<char> buffer(maxLength + 1);
  for (DWORD i = 0; i < count; ++i) {
    DWORD size = static_cast<DWORD>(buffer.size());
    const LONG error = RegEnumKeyExA(key, i, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
    // The name doesn't fit the buffer: it is skipped and the listing goes on with the next index.
    if (error == ERROR_MORE_DATA) continue;
    if (error != ERROR_SUCCESS) break;
    names.emplace_back(buffer.data(), size);
  }
  return names;
}

namespace {

constexpr size_t kMaxKeyName = 255;

std::optional<std::string> ReadRaw(HKEY key, const char* name, DWORD* type) {
  DWORD size = 0;
  // Without a buffer the call only reports the value's type and size.
  if (RegQueryValueExA(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::string bytes(size, '\0');
  // The value may change between the two reads: a second size is taken as it comes.
  for (int attempt = 0; attempt < 4; ++attempt) {
    size = static_cast<DWORD>(bytes.size());
    const LONG error = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(bytes.data()), &size);
    if (error == ERROR_SUCCESS) {
      // The value may have shrunk since it was measured.
      bytes.resize(size);
      return bytes;
    }
    if (error != ERROR_MORE_DATA) return std::nullopt;
    // On ERROR_MORE_DATA the call has put the size now needed into size.
    bytes.resize(size);
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> ReadDword(HKEY key, const char* name) {
  DWORD type = 0;
  const auto bytes = ReadRaw(key, name, &type);
  if (!bytes || type != REG_DWORD || bytes->size() != 4) return std::nullopt;
  uint32_t value = 0;
  // The bytes are stored lowest first, so the loop starts at the last: 2C 01 00 00 gives 1, then 1
  // * 256 + 44 = 300. The cast keeps bytes above 127 from being sign-extended.
  for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<uint8_t>((*bytes)[size_t(k)]);
  return value;
}

std::optional<uint8_t> ReadByte(HKEY key, const char* name) {
  DWORD type = 0;
  const auto bytes = ReadRaw(key, name, &type);
  if (!bytes || type != REG_BINARY || bytes->empty()) return std::nullopt;
  return static_cast<uint8_t>((*bytes)[0]);
}

std::optional<std::string> ReadText(HKEY key, const char* name) {
  DWORD type = 0;
  auto bytes = ReadRaw(key, name, &type);
  if (!bytes || type != REG_SZ) return std::nullopt;
  const size_t zero = bytes->find('\0');
  // A REG_SZ may be stored with or without its zero; both come out as the same text.
  if (zero != std::string::npos) bytes->resize(zero);
  return bytes;
}

// RegDeleteKeyA refuses a key that has subkeys, so the children go first, listed anew after each
// deletion. An error leaves the key itself in place, but children deleted before it stay deleted.
LONG DeleteTree(HKEY parent, const std::string& name) {
  HKEY key = nullptr;
  LONG error = RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, &key);
  if (error != ERROR_SUCCESS) return error;
  // Deleting from the end keeps the enumeration indexes of the rest.
  for (;;) {
    const std::vector<std::string> children = SubkeyNames(key, kMaxKeyName);
    if (children.empty()) break;
    error = DeleteTree(key, children.back());
    if (error != ERROR_SUCCESS) {
      RegCloseKey(key);
      return error;
    }
  }
  // A deleted key lingers until its last handle is closed, so this one is closed first.
  RegCloseKey(key);
  return RegDeleteKeyA(parent, name.c_str());
}

}  // namespace userstore
