// The common driver's scan hooks. The page flow that reads sheets from the device is not part of
// this driver yet: a batch finds no paper, as a scanner with an empty feeder reports it.
#include "driver/core/OxaDriverC.h"
#include "framework/SDKErrors.h"

void OxaDriverC::ScanBatchStart(int32_t) { IsisThrow(ZIZ_ERR_NOPAGE); }

bool OxaDriverC::ScanPageLoaded(int32_t) { return false; }
