#pragma once
// What the device event service (m470-eventsvc) expects of a device's event plug-in: three C
// entry points, called from the service's own thread with the device it opened through the
// still-image service. The plug-in keeps no reference to the device it is given.
//
//   Initialize(unused, device key)   once after loading; answers 1
//   DeviceArrival(device)            when the device (again) shows up; answers 1
//   GetNotification(device)          polled; the event that happened, or the all-zero GUID
//
// On an event the service starts the program named by the device key's "Events\ScanButton" value
// "LaunchApplications" (an absolute path), telling it the device in M470_STI_LAUNCH_DEVICE.

#include <cstdint>
#include <cstring>

#include "host/sti/Sti.h"
#include "platform/registry/Registry.h"

struct StiEventGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];

  bool operator==(const StiEventGuid& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
};
static_assert(sizeof(StiEventGuid) == 16);

inline constexpr StiEventGuid kStiNoEvent = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// SCAN_TO_PC: {734B99C8-64EA-465F-A885-F7D62DEDEE32}
inline constexpr StiEventGuid kStiEventScanToPc = {
    0x734B99C8, 0x64EA, 0x465F, {0xA8, 0x85, 0xF7, 0xD6, 0x2D, 0xED, 0xEE, 0x32}};

using StiPluginInitialize = int32_t(void* unused, platform::HKEY deviceKey);
using StiPluginDeviceArrival = int32_t(IStiDevice* device);
using StiPluginGetNotification = StiEventGuid(IStiDevice* device);

// The device's key below HKLM, and the launch registration below it.
// (The still-image service keeps both: the first device listed has the key "0000".)
inline constexpr const char* kStiDeviceKey = STI_DEVICE_CLASS_KEY "\\0000";
inline constexpr const char* kStiScanButtonKey = STI_SCAN_BUTTON_KEY;
inline constexpr const char* kStiLaunchValue = STI_LAUNCH_VALUE;
