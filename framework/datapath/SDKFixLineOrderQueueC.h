#pragma once
// The line-order stage of the scan queue chain. A data item's creator value (GetKind) names the
// plane or side its lines belong to; every producer of this driver sends plane 0, which passes
// unchanged, and so does every other plane: items keep the order in which they were put.

#include "framework/datapath/SDKThresholdQueueC.h"

class SDKFixLineOrderQueueC : public SDKThresholdQueueC {
 public:
  std::unique_ptr<SDKMsgC> Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) override {
    return SDKThresholdQueueC::Get(timeoutMs, abort, reserved);
  }
};
