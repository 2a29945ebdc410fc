#pragma once
// What the driver's entry point DivOrod does: opens and closes instances and hands every other
// message to the instance's driver object. The library's DivOrod calls SDKDriverEntry with its
// factory; tests call it with their own.

#include <cstdint>

class SDKDriverBaseC;

// Makes the driver object of a new instance; null (or std::bad_alloc) when it cannot.
using SDKDriverFactory = SDKDriverBaseC* (*)();

// ZIZ_DRV_NDRIVER (argument 2: the caller's link record): the block is allocated and filled, the
// caller's word 2 receives it, the driver object is made and the message handled; ZIZ_ERR_NOMEM
// when block or driver cannot be had (a code thrown by the driver's construction is answered
// as it is), ERR_BAD_ARGUMENT without a link record. A refused open is undone at once.
// ZIZ_DRV_EDRIVER: the driver handles it (its answer is not used), then driver and block are
// freed; 0. Other messages: the driver's answer. A message without an instance answers 0; an
// instance that is not open answers ERR_BAD_ARGUMENT. Nothing is thrown.
int32_t SDKDriverEntry(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2,
                       SDKDriverFactory factory) noexcept;

// The instances open in this process.
int32_t SDKOpenInstanceCount();
