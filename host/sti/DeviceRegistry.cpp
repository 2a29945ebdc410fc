/*
 * Keeps per-device settings in the local-machine registry: free values under a device's data key,
 * and the program to launch under its scan-button key. DeviceKeyOf turns a device's place into the
 * key path that the other functions extend with a subkey. Arguments are checked before the
 * registry is touched, and registry errors are converted to StiResult codes. Nothing is cached
 * between calls.
 */
#include "host/sti/DeviceRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/sti/Sti.h"
#include "platform/registry/Registry.h"

namespace sti {

namespace {

using platform::HKEY;
using platform::HKEY_LOCAL_MACHINE;

constexpr size_t kMaxName = 255;

// Looks at no more than 256 characters: 255 are accepted, 256 are refused, and so are null and
// empty names.
bool GoodName(const char* name) {
  if (!name || !*name) return false;
  const size_t n = strnlen(name, kMaxName + 1);
  return n <= kMaxName;
}

// The event service starts the program by its path, without a shell and without arguments: only
// the absolute path of an executable file can be started that way.
bool IsStartableProgram(const char* path) {
  if (!path || path[0] != '/' || strnlen(path, 4097) > 4096) return false;
  struct stat st {};
  // stat follows symbolic links, so a link to a program passes while a directory fails. The
  // execute check applies to the user of the calling process, not to the one who later starts the
  // program.
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

// Closes the key on each return path. A copy would close the same handle twice, so keep it as a
// local and pass the handle on.
struct Key {
  HKEY handle = nullptr;
  ~Key() {
    if (handle) platform::RegCloseKey(handle);
  }
};

}  // namespace

std::string DeviceKeyOf(size_t place) {
  char number[8];
  // The remainder keeps the number at four digits, which fits the buffer: place 12 gives 0012, and
  // 10000 gives 0000.
  std::snprintf(number, sizeof number, "%04zu", place % 10000);
  return std::string(STI_DEVICE_CLASS_KEY) + "\\" + number;
}

// On entry size holds the capacity of data, on return the size of the value. A null size or name
// is a pointer error; an empty or overlong name is an invalid argument.
wire::StiResult ReadDeviceValue(const std::string& deviceKey, const char* valueName, uint32_t* type, uint8_t* data,
                                uint32_t* size) {
  if (!size || !GoodName(valueName)) return valueName && size ? wire::kStiErrInvalidArg : wire::kStiErrPointer;
  Key key;
  const std::string path = deviceKey + "\\" + STI_DEVICE_DATA_KEY;
  platform::LONG error = platform::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, platform::KEY_READ, &key.handle);
  if (error == platform::ERROR_FILE_NOT_FOUND) return wire::kStiErrNotFound;
  if (error != platform::ERROR_SUCCESS) return wire::StiFromSystemError(static_cast<uint32_t>(error));
  platform::DWORD valueType = 0;
  // Without a buffer the capacity passed is 0 whatever size holds, so a caller can ask for type
  // and size alone.
  platform::DWORD bytes = data ? *size : 0;
  error = platform::RegQueryValueExA(key.handle, valueName, nullptr, &valueType, data, &bytes);
  // Size and type are also delivered when the buffer is too small, so the caller can allocate and
  // ask again.
  if (error == platform::ERROR_SUCCESS || error == platform::ERROR_MORE_DATA) {
    if (type) *type = valueType;
    *size = bytes;
  }
  if (error == platform::ERROR_FILE_NOT_FOUND) return wire::kStiErrNotFound;
  if (error == platform::ERROR_MORE_DATA) return wire::kStiErrMoreData;
  return wire::StiFromSystemError(static_cast<uint32_t>(error));
}

wire::StiResult WriteDeviceValue(const std::string& deviceKey, const char* valueName, uint32_t type,
                                 const uint8_t* data, uint32_t size) {
  if (!GoodName(valueName) || size > STI_MAX_VALUE_SIZE) return wire::kStiErrInvalidArg;
  if (!data && size) return wire::kStiErrPointer;
  // A DWORD must be exactly four bytes; strings and binary values may have any length up to
  // STI_MAX_VALUE_SIZE. String bytes are stored as given, with no terminator added.
  const bool known = type == platform::REG_SZ || type == platform::REG_BINARY ||
                     (type == platform::REG_DWORD && size == 4);
  if (!known) return wire::kStiErrInvalidArg;
  platform::registry::NamedValue value;
  value.name = valueName;
  value.type = type;
  if (size) value.bytes.assign(reinterpret_cast<const char*>(data), size);
  const std::string path = deviceKey + "\\" + STI_DEVICE_DATA_KEY;
  const platform::LONG error = platform::registry::SetValues(HKEY_LOCAL_MACHINE, path, {&value, 1});
  return wire::StiFromSystemError(static_cast<uint32_t>(error));
}

// Writes the same program and name under each device. The first registry error ends the loop, and
// devices handled before it keep their new values.
wire::StiResult RegisterLaunch(const std::vector<std::string>& deviceKeys, const char* appName,
                               const char* commandLine) {
  if (!appName || !commandLine) return wire::kStiErrPointer;
  if (!GoodName(appName) || !IsStartableProgram(commandLine)) return wire::kStiErrInvalidArg;
  if (deviceKeys.empty()) return wire::kStiErrNoDevice;
  platform::registry::NamedValue values[2];
  values[0].name = STI_LAUNCH_VALUE;
  values[0].type = platform::REG_SZ;
  // The terminator is appended explicitly because it belongs to the stored bytes of a REG_SZ
  // value.
  values[0].bytes = std::string(commandLine) + '\0';
  values[1].name = STI_LAUNCH_NAME_VALUE;
  values[1].type = platform::REG_SZ;
  values[1].bytes = std::string(appName) + '\0';
  for (const std::string& device : deviceKeys) {
    const std::string path = device + "\\" + STI_SCAN_BUTTON_KEY;
    const platform::LONG error = platform::registry::SetValues(HKEY_LOCAL_MACHINE, path, values);
    if (error != platform::ERROR_SUCCESS) return wire::StiFromSystemError(static_cast<uint32_t>(error));
  }
  return wire::kStiOk;
}

wire::StiResult UnregisterLaunch(const std::vector<std::string>& deviceKeys, const char* appName) {
  if (!appName) return wire::kStiErrPointer;
  if (!GoodName(appName)) return wire::kStiErrInvalidArg;
  bool removed = false;
  for (const std::string& device : deviceKeys) {
    const std::string path = device + "\\" + STI_SCAN_BUTTON_KEY;
    const auto name = platform::registry::GetString(HKEY_LOCAL_MACHINE, path, STI_LAUNCH_NAME_VALUE);
    // Entries registered under another name are left alone, so an application removes just its
    // own.
    if (!name || *name != appName) continue;
    Key key;
    platform::LONG error =
        platform::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, platform::KEY_SET_VALUE, &key.handle);
    // The program goes first and the name last. If the first deletion fails, the name still marks
    // the owner and a repeated call finds the entry; if the program value is already missing, the
    // name is removed all the same.
    if (error == platform::ERROR_SUCCESS) error = platform::RegDeleteValueA(key.handle, STI_LAUNCH_VALUE);
    if (error == platform::ERROR_SUCCESS || error == platform::ERROR_FILE_NOT_FOUND) {
      error = platform::RegDeleteValueA(key.handle, STI_LAUNCH_NAME_VALUE);
    }
    if (error != platform::ERROR_SUCCESS) return wire::StiFromSystemError(static_cast<uint32_t>(error));
    removed = true;
  }
  // An empty device list, or one with no entry of this name, gives kStiErrNotFound.
  return removed ? wire::kStiOk : wire::kStiErrNotFound;
}

}  // namespace sti
