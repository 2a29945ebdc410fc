#pragma once
// The error code a call throws, or 0 when it returns: codes travel as thrown ints.

#include <cstdint>
#include <utility>

namespace m470test {

template <class Call>
int32_t ThrownCode(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (int code) {
    return code;
  }
  return 0;
}

}  // namespace m470test
