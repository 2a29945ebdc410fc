#pragma once
// The per-instance block. The runtime reads and writes parts of it, so its layout is fixed: the
// field order is the ISIS one, with pointer-width fields on our 64-bit build.
//
//  offset  width  content
//  ------  -----  ----------------------------------------------------------------------------
//     0     32    link record {message function, word 1, instance = the block itself, word 3};
//                 words 0, 1 and 3 are copied from the caller's record at open, and calling the
//                 message function with the instance sends a message to this instance through
//                 the runtime
//    32      2    size of the block: 568
//    34     94    runtime area (zero at open)
//   128      4    instance state, written by the runtime (0 at open; 2 = restricted)
//   132    416    runtime area (zero at open)
//   548      4    (alignment)
//   552      8    the driver object
//   560      8    the memory handle of the block
//
// The block's address is the instance handle: the runtime passes it back as the first argument of
// every later call, and the driver hands it to the runtime wherever an instance is asked for.

#include <cstddef>
#include <cstdint>

#include "host/isis/IsisAbi.h"

class SDKDriverBaseC;

// Instance states (written by the runtime).
enum : int32_t {
  SDK_INSTANCE_STATE_NEW = 0,         // ZIZ_DRV_SDRIVER first clears scan-ahead down the pipe
  SDK_INSTANCE_STATE_RESTRICTED = 2,  // only a few messages are accepted
};

struct SDKInstanceBlock {
  SDKPipeLink link;
  uint16_t size;
  uint8_t runtimeArea1[94];
  int32_t state;
  uint8_t runtimeArea2[416];
  SDKDriverBaseC* driver;
  void* memoryHandle;
};

static_assert(offsetof(SDKInstanceBlock, link) == 0);
static_assert(offsetof(SDKInstanceBlock, size) == 32);
static_assert(offsetof(SDKInstanceBlock, runtimeArea1) == 34);
static_assert(offsetof(SDKInstanceBlock, state) == 128);
static_assert(offsetof(SDKInstanceBlock, runtimeArea2) == 132);
static_assert(offsetof(SDKInstanceBlock, driver) == 552);
static_assert(offsetof(SDKInstanceBlock, memoryHandle) == 560);
static_assert(sizeof(SDKInstanceBlock) == 568);

inline constexpr uint16_t kSDKInstanceBlockSize = sizeof(SDKInstanceBlock);

// Allocation flags of the block: moveable, zero-initialised, shareable.
inline constexpr uint32_t kSDKInstanceBlockAllocFlags = 0x2042;
