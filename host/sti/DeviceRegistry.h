#pragma once
// What the still-image service keeps of its devices in the registry: the device values and the
// scan button's launch registration, below each device's key.

#include <cstdint>
#include <string>
#include <vector>

#include "wire/StiResult.h"

namespace sti {

// The device key (below HKEY_LOCAL_MACHINE) of the device at this place of the list.
std::string DeviceKeyOf(size_t place);

wire::StiResult ReadDeviceValue(const std::string& deviceKey, const char* valueName, uint32_t* type, uint8_t* data,
                                uint32_t* size);
wire::StiResult WriteDeviceValue(const std::string& deviceKey, const char* valueName, uint32_t type,
                                 const uint8_t* data, uint32_t size);
wire::StiResult RegisterLaunch(const std::vector<std::string>& deviceKeys, const char* appName,
                               const char* commandLine);
wire::StiResult UnregisterLaunch(const std::vector<std::string>& deviceKeys, const char* appName);

}  // namespace sti
