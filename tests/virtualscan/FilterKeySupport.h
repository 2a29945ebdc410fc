#pragma once
// Values of the virtual scanner's "\Filter" key, set as a user would before an image is filtered.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/registry/Registry.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/settings/OxaRegistry.h"
#include "virtualscan/settings/RegistryValues.h"

namespace vstest {

inline void SetFilterValue(const char* name, uint32_t value) {
  using namespace platform;
  HKEY key = nullptr;
  const std::string path = VsRegistryKeyPath(VsRegistryKey::Filter, OwnModuleTitle());
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

}  // namespace vstest
