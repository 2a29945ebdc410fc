// The driver's single entry point. Opening instances comes with the message dispatch; until then
// every message is refused.
#include "framework/SDKErrors.h"
#include "framework/SDKExport.h"
#include "host/isis/IsisAbi.h"

SDK_EXPORT int32_t DivOrod(void* /*instance*/, uint32_t /*message*/, intptr_t /*arg1*/, intptr_t /*arg2*/) {
  return ZIZ_ERR_UNKNOWN;
}
