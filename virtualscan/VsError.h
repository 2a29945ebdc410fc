#pragma once
// The virtual scanner's result codes. Inside the library a failure travels as a thrown code
// (IsisThrow); the guard of each entry point turns it back into a result.

#include <cstdint>

#include "host/isis/IsisErrorBoundary.h"

enum : int32_t {
  kVsOk = 0,
  kVsRefused = -1,            // missing device callback or refused request
  kVsBadSetting = -4995,      // a registry setting outside its range; the error text names it
  kVsInvalid = -4996,         // invalid or unsupported command, or a failed internal step
  kVsUnexpected = -4997,      // an exception that was not a code
  kVsNullPointer = -4998,
  kVsSenseForDriver = -4999,  // a sense made up for the driver to fetch
  kVsNoFurtherPage = -5000,
};
