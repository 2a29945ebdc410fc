// Error texts by code, and the names of the modules of the pipe by their error id.

#include <mutex>
#include <string>
#include <unordered_map>

#include "host/isis/IsisErrorBoundary.h"
#include "host/isis/runtime/Dv1.h"
#include "host/isis/runtime/Internal.h"

namespace {

struct ErrorText {
  int32_t code;
  const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {-4401, "No page was found in the feeder."},
    {-4403, "No further information is available about this error."},
    {-4408, "Scanner parameters are incorrect."},
    {-4410, "Scanner timed out, check paper feeder."},
    {-4431, "Scanner hardware problem."},
    {-4433, "Scanner control software detected error."},
    {-4464, "This application does not support batch separation."},
    {-4500, "Not enough memory."},
    {-4501, "The value or argument is not valid."},
    {-4502, "The driver does not support this setting."},
    {-4510, "File not found."},
    {-4512, "Can't write to file."},
    {-4514, "The requested item or module was not found."},
    {-4515, "Can't open file."},
    {-4517, "Can't set the position in the file."},
    {-4522, "End of the image data."},
    {-4523, "Unknown error."},
    {-4526, "User cancelled operation."},
    {-4536, "Can't locate device; check cable and power."},
    {-4539, "Driver in use by another program."},
    {-4546, "Can't read from file."},
    {-4557, "ASPI command aborted."},
    {-4587, "The driver cannot accept this request now."},
    {-4629, "The device was released more often than it was used."},
    {-4630, "The device could not be locked.  Check that another application isn't using the device."},
    {-4700, "End of the page data."},
    {-4702, "Cannot found library."},
    {-4703, "Illegal libray file."},
};

const char* FindText(int32_t code) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == code) return entry.text;
  }
  return nullptr;
}

std::mutex g_mutex;
std::unordered_map<uint16_t, std::string> g_moduleNames;

}  // namespace

DV1_EXPORT int32_t Dv1GetErrorText(int32_t /*reserved*/, void* /*instance*/, int32_t value, char* buffer,
                                   int32_t size) {
  if (!buffer || size < 1) return DV1_ERR_BAD_ARGUMENT;
  const auto bits = static_cast<uint32_t>(value);
  const uint32_t high = bits >> 16;
  const auto low = static_cast<uint16_t>(bits);
  if (high == DV1_MODULE_NAME_TAG) {
    std::lock_guard lock(g_mutex);
    const auto it = g_moduleNames.find(low);
    if (it != g_moduleNames.end()) return dv1::CopyText(buffer, size, it->second);
    buffer[0] = '\0';
    return DV1_ERR_NO_TEXT;
  }
  // A plain code has all bits of its high half set; a code in the low half alone has none; any
  // other high half is the code of a result that carries a module id (0 included) in its low half.
  const int32_t code = high == 0 ? static_cast<int16_t>(low) : IsisErrorCode(value);
  const char* text = code < 0 ? FindText(code) : nullptr;
  if (!text) {
    buffer[0] = '\0';
    return DV1_ERR_NO_TEXT;
  }
  return dv1::CopyText(buffer, size, text);
}

DV1_EXPORT void Dv1HostSetModuleName(uint16_t moduleId, const char* name) {
  IsisGuard([&] {
    std::lock_guard lock(g_mutex);
    if (name && *name) {
      g_moduleNames[moduleId] = name;
    } else {
      g_moduleNames.erase(moduleId);
    }
  });
}

namespace dv1 {
void ResetErrorTexts() {
  std::lock_guard lock(g_mutex);
  g_moduleNames.clear();
}
}  // namespace dv1
