#pragma once
// The interface between an ISIS application (through the runtime) and a driver module.
// Arguments are pointer-width: a pointer never passes through 32 bits.

#include <cstdint>

extern "C" {
// A module's message function: DivOrod of a driver, or the next module of the pipe.
typedef int32_t (*IsisMessageFunc)(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2);
}

// The link record of the ISIS pipe: {message function, reserved, instance, reserved}. Calling
// messageFunc(instance, ...) sends a message to the module the record links to.
struct SDKPipeLink {
  IsisMessageFunc messageFunc;
  intptr_t reserved1;
  void* instance;
  intptr_t reserved3;
};

// Messages the host sends to a driver instance.
enum : uint32_t {
  ZIZ_DRV_SETNEXT = 272,     // argument 1: the next module's link record, or null to clear it
  ZIZ_DRV_SET_ERROR = 512,   // argument 1, low 16 bits: the module's id in error results
  ZIZ_DRV_NDRIVER = 1296,    // argument 2: the caller's link record; word 2 receives the instance
  ZIZ_DRV_SDRIVER = 1312,
  ZIZ_DRV_EDRIVER = 1328,
};
