#pragma once
// Inside the library an error travels as a Failure; the guard of each export turns it into the
// export's result and the thread's last error.

#include "makerlibs/roruz/RorUz.h"

namespace roruz {

struct Failure {
  RorUzError code;
};

[[noreturn]] inline void Fail(RorUzError code) { throw Failure{code}; }

}  // namespace roruz
