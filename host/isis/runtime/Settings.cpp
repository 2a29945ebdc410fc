// The language of the user interface, the host's value, and registrations that need nothing.

#include <atomic>

#include "host/isis/runtime/Dv1.h"
#include "host/isis/runtime/Internal.h"

namespace {
std::atomic<uint16_t> g_language{DV1_DEFAULT_LANGUAGE};
std::atomic<uint16_t> g_hostValue{DV1_NO_HOST_VALUE};
}  // namespace

DV1_EXPORT int32_t Dv1SetLanguage(int32_t languageId) {
  g_language = static_cast<uint16_t>(languageId);
  return 0;
}

DV1_EXPORT int32_t Dv1GetLanguage(void) { return g_language; }

DV1_EXPORT int32_t Dv1GetHostValue(void* /*instance*/, uint16_t* value) {
  if (!value) return DV1_ERR_BAD_ARGUMENT;
  *value = g_hostValue;
  return 0;
}

DV1_EXPORT int32_t Dv1RegisterFilterManager(void* /*manager*/) { return 0; }

DV1_EXPORT void Dv1HostSetHostValue(uint16_t value) { g_hostValue = value; }

namespace dv1 {
void ResetSettings() {
  g_language = DV1_DEFAULT_LANGUAGE;
  g_hostValue = DV1_NO_HOST_VALUE;
}
}  // namespace dv1
