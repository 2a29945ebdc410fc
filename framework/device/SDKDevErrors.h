#pragma once
// Error codes of the framework's device part (besides those of framework/SDKErrors.h). Thrown as
// int32_t, like every framework code.

#include <cstdint>

#include "framework/SDKErrors.h"

enum : int32_t {
  ERR_DEVICE_TIMEOUT = -4410,            // a command did not complete in time
  ERR_DEVICE_BUSY = -4437,               // the target is busy, or the device cannot be opened
  ERR_DEVICE_PENDING = -4556,            // no outcome: the command is still pending or nothing came back
  ERR_DEVICE_ABORTED = -4557,            // "ASPI command aborted."
  ERR_DEVICE_INVALID_COMMAND = -4558,
  ERR_DEVICE_INVALID_ADAPTER = -4559,
  ERR_DEVICE_NOT_PRESENT = -4560,
  ERR_DEVICE_CHECK_CONDITION = -4561,    // the command failed; the sense data tells why
  ERR_DEVICE_RESERVED = -4579,           // reservation conflict
};
