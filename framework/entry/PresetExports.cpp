// The preset operations as the driver library exports them: the three push-button functions and
// the start and exit of the "PROFILE_NEW" dialog. Each forwards to the driver's operation, so
// that a model's driver class can replace it. The dialog framework reaches them by name; they
// are registered under the plain and the decorated names it looks up.
#include <cstdint>

#include "framework/SDKErrors.h"
#include "framework/SDKExport.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/driver/SDKDriverBaseC.h"

using platform::ui::HWND;

namespace {

template <int32_t (SDKDriverBaseC::*Operation)(HWND)>
int32_t Forward(SDKDriverBaseC* driver, HWND window) {
  if (!driver) return ERR_BAD_ARGUMENT;
  return IsisGuard([&] { return (driver->*Operation)(window); });
}

}  // namespace

SDK_EXPORT int32_t SDKProfileNewFunc(SDKDriverBaseC* driver, HWND window) {
  return Forward<&SDKDriverBaseC::NewPreset>(driver, window);
}
SDK_EXPORT int32_t SDKProfileDeleteFunc(SDKDriverBaseC* driver, HWND window) {
  return Forward<&SDKDriverBaseC::DeletePresetAsk>(driver, window);
}
SDK_EXPORT int32_t SDKProfileImportFunc(SDKDriverBaseC* driver, HWND window) {
  return Forward<&SDKDriverBaseC::ImportPresets>(driver, window);
}
SDK_EXPORT int32_t PROFILE_NEW_start(SDKDriverBaseC* driver, HWND window) {
  return Forward<&SDKDriverBaseC::NewPresetDialogStart>(driver, window);
}
SDK_EXPORT int32_t PROFILE_NEW_exit(SDKDriverBaseC* driver, HWND window) {
  return Forward<&SDKDriverBaseC::ConfirmNewPreset>(driver, window);
}

namespace {

struct Export {
  const char* plain;
  const char* decorated;
  SDKNamedHookFunc function;
};
const Export kExports[] = {
    {.plain = "SDKProfileNewFunc", .decorated = "_SDKProfileNewFunc@8", .function = &SDKProfileNewFunc},
    {.plain = "SDKProfileDeleteFunc", .decorated = "_SDKProfileDeleteFunc@8", .function = &SDKProfileDeleteFunc},
    {.plain = "SDKProfileImportFunc", .decorated = "_SDKProfileImportFunc@8", .function = &SDKProfileImportFunc},
    {.plain = "PROFILE_NEW_start", .decorated = "_PROFILE_NEW_start@8", .function = &PROFILE_NEW_start},
    {.plain = "PROFILE_NEW_exit", .decorated = "_PROFILE_NEW_exit@8", .function = &PROFILE_NEW_exit},
};

const bool g_registered = [] {
  for (const Export& e : kExports) {
    SDKRegisterNamedHook(e.plain, e.function);
    SDKRegisterNamedHook(e.decorated, e.function);
  }
  return true;
}();

}  // namespace
