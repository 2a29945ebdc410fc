#pragma once
// The interface between an ISIS application (through the runtime) and a driver module.
// Arguments are pointer-width: a pointer never passes through 32 bits.

#include <cstdint>

extern "C" {
// A module's message function: DivOrod of a driver, or the next module of the pipe.
typedef int32_t (*IsisMessageFunc)(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2);
}

// The link record of the ISIS pipe: {message function, reserved, instance, reserved}.
struct SDKPipeLink {
  IsisMessageFunc messageFunc;
  intptr_t reserved1;
  void* instance;
  intptr_t reserved3;
};

// Messages the host sends to open and close a driver instance.
enum : uint32_t {
  ZIZ_DRV_NDRIVER = 1296,
  ZIZ_DRV_SDRIVER = 1312,
  ZIZ_DRV_EDRIVER = 1328,
};
