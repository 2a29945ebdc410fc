#pragma once
// Error codes of the driver framework: the ISIS numbering, the packing of an error result with a
// module id, and how a code travels (IsisThrow) and leaves an exported function (IsisGuard).

#include "host/isis/IsisAbi.h"
#include "host/isis/IsisErrorBoundary.h"
