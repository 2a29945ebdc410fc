// The dropper's export: the application, or a dialog's push-function control, starts colour
// picking on the open preview pane. Registered under its plain and decorated names, as the dialog
// framework looks functions up.
#include <cstdint>

#include "framework/SDKErrors.h"
#include "framework/SDKExport.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/driver/SDKDriverBaseC.h"

using platform::ui::HWND;

SDK_EXPORT int32_t StaticSelectColorBegin(SDKDriverBaseC* driver, HWND window) {
  if (!driver) return ERR_BAD_ARGUMENT;
  return IsisGuard([&] { return driver->SelectColorBegin(reinterpret_cast<intptr_t>(window)); });
}

namespace {

const SDKNamedHookRegistrar g_plain("StaticSelectColorBegin", &StaticSelectColorBegin);
const SDKNamedHookRegistrar g_decorated("_StaticSelectColorBegin@8", &StaticSelectColorBegin);

}  // namespace
