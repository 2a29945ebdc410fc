#pragma once
// What the factory tool's numbered steps do to the scanner, apart from the windows that show them:
// step 3's serial number and step 4's speed measurement. The dialog and the command line run the
// same functions.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CScanner;

namespace brisko {

// Step 3: the serial field of service data bank 0. At most 15 characters of the text, zero bytes
// after them; the 16th byte is always 0, so the field stays a terminated text.
inline constexpr size_t kFactorySerialCharacters = 15;
std::array<uint8_t, 16> FactorySerialField(std::string_view text);
// Bank 0 read, the field put at its place, the page written back (the rest as the device had it).
void WriteFactorySerial(CScanner& scanner, std::string_view text);

// Step 4: the speed batch. Its pages' data are read and dropped; the batch ends when the device
// answers that no paper is left (ILLEGAL REQUEST, 3A/00). `speed` is pages per minute written with
// "%f" ("0.000000" when no page came), `count` the pages with "%d".
struct SpeedMeasurement {
  int32_t pages = 0;
  int64_t elapsedUs = 0;
  std::string count;
  std::string speed;
};
// Any other device error passes on as it is; any other failure as CCmdError("Unknown Error").
SpeedMeasurement MeasureSpeed(CScanner& scanner);
// The speed a scanner must reach: 1.0 to 40.0 pages per minute, both included. A text that is no
// number is outside.
inline constexpr double kSpeedLowest = 1.0;
inline constexpr double kSpeedHighest = 40.0;
bool SpeedWithinLimits(const std::string& speed);
inline constexpr const char* kSpeedOutsideText = "Out of spec!";

}  // namespace brisko
