// The driver's named hooks: the settings dialogs' callbacks and the functions push buttons name.
#include "driver/dialogs/DialogCallbacks.h"
#include "driver/dialogs/DialogExports.h"
#include "driver/dialogs/DriverResources.h"
#include "driver/dialogs/GammaDialog.h"
#include "framework/dialogs/SDKNamedHooks.h"

void M470RegisterSettingsSheetHooks() {
  M470RegisterDialogCallbacks();
  M470RegisterDialogExports();
  SDKRegisterNamedHook("SDKGammaDlgFunc", &SDKGammaDlgFunc);
  SDKRegisterNamedHook("SDKOpenGammaFunc", &SDKOpenGammaFunc);
}
