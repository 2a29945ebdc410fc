#pragma once
// A place in the scan queue chain for a threshold stage; it takes items as the stage before it.

#include "framework/datapath/SDKDeferErrorQueueC.h"

class SDKThresholdQueueC : public SDKDeferErrorQueueC {};
