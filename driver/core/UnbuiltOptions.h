#pragma once
// Options the driver lists but cannot do: a scan orientation other than upright. The page is turned
// as DataOrientation asks; ScanOrientation says how the sheet lies in the feeder, which this model
// offers upright alone: taken, 3 would turn nothing and 2 and 4 would both turn the page the same
// way (through PageOrientation). Each stays at the one value it can do (upright): it offers an
// application that value alone, any other is refused when it is set, with kErrOptionNotBuilt ("The
// driver does not support this setting."), and a batch that finds another anyway (a settings file
// restored) is refused at its start, before a sheet is fed.

#include <cstdint>
#include <cstdlib>

#include "driver/core/DriverTagValues.h"
#include "driver/tags/TagNumbers.h"
#include "host/isis/IsisAbi.h"

inline constexpr int32_t kErrOptionNotBuilt = ERR_TAG_NOT_FOUND;

struct UnbuiltOptionC {
  uint16_t number;
  const char* name;
  int32_t only = 0;  // the value the driver can do
};

inline constexpr UnbuiltOptionC kUnbuiltOptions[] = {
    {.number = ISIS_TAG_SCAN_ORIENTATION, .name = "ScanOrientation", .only = 1},
};

inline const UnbuiltOptionC* FindUnbuiltOption(uint16_t number) {
  for (const UnbuiltOptionC& option : kUnbuiltOptions) {
    if (option.number == number) return &option;
  }
  return nullptr;
}

// Whether an application's text sets the option to the value it can do: that number, blanks around
// it allowed.
inline bool IsOnlyText(const UnbuiltOptionC& option, const char* text) {
  if (!text) return false;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text) return false;
  while (*end == ' ' || *end == '\t') ++end;
  return *end == '\0' && value == option.only;
}

// The first option of the table that holds another value than the one it can do, or null.
inline const UnbuiltOptionC* UnbuiltOptionOn(const OxaDriverC& driver) {
  for (const UnbuiltOptionC& option : kUnbuiltOptions) {
    if (TagLong(driver, option.name, option.only) != option.only) return &option;
  }
  return nullptr;
}
