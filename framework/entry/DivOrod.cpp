// The driver's single entry point.
#include "framework/SDKExport.h"
#include "framework/driver/SDKDriverFactory.h"
#include "framework/entry/SDKEntry.h"
#include "host/isis/IsisAbi.h"

// Hands every message on unchanged, adding CreateDriverObject's address so that SDKDriverEntry can
// obtain this module's driver.
SDK_EXPORT int32_t DivOrod(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2) {
  return SDKDriverEntry(instance, message, arg1, arg2, &CreateDriverObject);
}
