#pragma once
// Page data messages the pipeline makes: one allocation of n bytes, tried again under the memory
// retry rule while memory is short.

#include <cstdint>
#include <memory>

#include "framework/queue/SDKMsgC.h"

// A message holding n bytes (its size is n); -4500 when the tries are used up.
std::unique_ptr<SDKMsgDataBaseC> CreateSDKMsgDataCWithRetry(uint32_t n);
