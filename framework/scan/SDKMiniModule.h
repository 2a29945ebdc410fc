#pragma once
// The sub-pipe's in-process module: the runtime sends it the messages of the modules before it,
// and it turns them back into queue items of the run that opened it. Each run binds its own
// context to its module instance, so two sub-pipes in one process never write into each other's
// queues.

#include <cstdint>

#include "framework/queue/SDKQueueC.h"
#include "host/isis/IsisAbi.h"

// What one run gives its module: where items go, and the instance messages are passed down from.
struct SDKMiniContext {
  SDKQueueC* output = nullptr;
  void* passDownInstance = nullptr;
};

// The runtime functions the sub-pipe calls (ordinals 29, 70, 35, 30, 72 and 23), replaceable so
// that tests can stand modules of their own behind them.
struct SDKSubPipeRuntime {
  int32_t (*openModule)(int32_t reserved, const void* nameOrFunction, SDKPipeLink* link, int32_t isFunction);
  int32_t (*bindModule)(SDKPipeLink* link, int32_t reserved, void* object);
  int32_t (*runPipe)(void* linkOrInstance, void* buffer, int32_t size);
  int32_t (*closeModule)(SDKPipeLink* link);
  int32_t (*closeFunctionModule)(SDKPipeLink* link);
  int32_t (*passDown)(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2);
};

const SDKSubPipeRuntime& SDKGetSubPipeRuntime();
// Null: the runtime's own functions again.
void SDKSetSubPipeRuntime(const SDKSubPipeRuntime* runtime);

// The module's message function. ZIZ_DRV_SDRIVER binds argument 2 (an SDKMiniContext) to the
// instance; ZIZ_DRV_EDRIVER forgets it. Items are made only for an instance with a context.
int32_t SDKMiniFilterProc(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2);
// Forgets the context of an instance (the run ends).
void SDKMiniForget(void* instance);
// The message that announces the next page down the pipe (the free number between ZIZ_DRV_STACK
// and ZIZ_DRV_SCANAHEADCLEAR).
inline constexpr uint32_t kSDKMessageNextPage = 1541;
// Data items are cut to at most this many bytes.
inline constexpr uint32_t kSDKMiniDataItemBytes = 4096;
