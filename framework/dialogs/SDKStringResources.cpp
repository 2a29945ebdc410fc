/*
 * Finds a fixed English message by its number with a linear search through a constant table. The
 * texts are literals, so a returned pointer stays valid and must not be freed; an unknown number
 * gives null, which callers must check for.
 */
#include "framework/dialogs/SDKStringResources.h"

namespace {

struct StringResource {
  uint32_t id;
  const char* text;
};

constexpr StringResource kStrings[] = {
    {4401, "No page was found in the feeder."},
    {4410, "Scanner timed out, check paper feeder."},
    {4433, "Scanner control software detected error."},
    {4464, "This application does not support batch separation."},
    {4500, "Not enough memory."},
    {4512, "Can't write to file."},
    {4526, "User cancelled operation."},
    {4536, "Can't locate device; check cable and power."},
    {4630, "The device could not be locked.  Check that another application isn't using the device."},
};

}  // namespace

const char* SDKFrameworkString(uint32_t id) {
  for (const StringResource& s : kStrings) {
    if (s.id == id) return s.text;
  }
  return nullptr;
}
