#pragma once
// What isis-scan --info prints: who the scanner says it is (its standard INQUIRY: vendor, product,
// revision) and its vendor page of optical limits, asked of the device itself through the
// still-image interface, the way a scanner utility asks before any driver holds the device.

#include <string>

namespace isisscan {

// The text to print, or a line that says why the device could not be asked. The device is the
// first scanner listed, or the one whose internal name ends in the last four characters of
// `device` (the driver's name for it, e.g. "Tarvo M-470 on STI - 0000"). Nothing is left locked.
struct DeviceInfo {
  bool ok = false;
  std::string text;
};
DeviceInfo AskDevice(const std::string& device);

}  // namespace isisscan
