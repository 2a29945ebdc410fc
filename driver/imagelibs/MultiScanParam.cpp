#include "driver/imagelibs/MultiScanParam.h"

MultiScanParam* GetDefaultMultiScanParam() {
  // One per thread: each filter index runs on its own thread, and a reset on one must not change
  // the record another is copying.
  thread_local MultiScanParam shared;
  for (int32_t i = 0; i < MultiScanParam::kWords; ++i) {
    shared.Words[i] = (i >= 2 && i <= 9) || i >= 18 ? -1 : 0;
  }
  return &shared;
}

MultiScanParam MakeMultiScanRequest(int32_t resolution) {
  MultiScanParam param = *GetDefaultMultiScanParam();
  param.Words[MultiScanParam::kModeA] = 1;
  param.Words[MultiScanParam::kModeB] = 1;
  param.Words[MultiScanParam::kXResolution] = resolution;
  param.Words[MultiScanParam::kYResolution] = resolution;
  param.Words[MultiScanParam::kWord7] = 0;
  return param;
}
