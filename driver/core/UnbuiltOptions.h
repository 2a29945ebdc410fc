#pragma once
// Options the driver lists whose page work is not built yet: deskew needs the rotation stage of the
// page filter, page-type detection the re-sampling pass that reads the sheet a second time,
// automatic size a page announced after the device has measured the sheet (the announcement now
// comes before, with the window's size), blank-page skip the blank test of the page pass. Until
// then each stays off: it offers an application off alone, a value other than 0 is refused when it
// is set, with kErrOptionNotBuilt ("The driver does not support this setting."), and a batch that
// finds one on anyway (a settings file restored) is refused at its start, before a sheet is fed.

#include <cstdint>
#include <cstdlib>

#include "driver/core/DriverTagValues.h"
#include "driver/tags/TagNumbers.h"
#include "host/isis/IsisAbi.h"

inline constexpr int32_t kErrOptionNotBuilt = ERR_TAG_NOT_FOUND;

struct UnbuiltOptionC {
  uint16_t number;
  const char* name;
};

inline constexpr UnbuiltOptionC kUnbuiltOptions[] = {
    {.number = TAG_OXA_DESKEW, .name = "OxaDeskew"},
    {.number = TAG_DESKEW_COMPATIBLE, .name = "DeskewCompatible"},
    {.number = TAG_DETECT_PAGE_TYPE, .name = "DetectPageType"},
    {.number = TAG_TWAIN_DETECT_PAGE_TYPE, .name = "TwainDetectPageType"},
    {.number = TAG_AUTO_SIZE, .name = "TagAutoSize"},
    {.number = TAG_BLANK_SKIP, .name = "TagBlankSkip"},
    {.number = TAG_BLANK_SKIP_COMPATIBLE, .name = "BlankSkipCompatible"},
};

inline const UnbuiltOptionC* FindUnbuiltOption(uint16_t number) {
  for (const UnbuiltOptionC& option : kUnbuiltOptions) {
    if (option.number == number) return &option;
  }
  return nullptr;
}

// Whether an application's text sets the option off: the number 0, blanks around it allowed.
inline bool IsOffText(const char* text) {
  if (!text) return false;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text) return false;
  while (*end == ' ' || *end == '\t') ++end;
  return *end == '\0' && value == 0;
}

// The first option of the table that reads on, or null.
inline const UnbuiltOptionC* UnbuiltOptionOn(const OxaDriverC& driver) {
  for (const UnbuiltOptionC& option : kUnbuiltOptions) {
    if (TagOn(driver, option.name)) return &option;
  }
  return nullptr;
}
