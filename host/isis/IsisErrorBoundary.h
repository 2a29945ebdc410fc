#pragma once
// How an error travels inside our libraries and how it leaves them.
//
// Inside a library a failure is thrown as its negative error code with IsisThrow, and nothing
// catches it on the way up. Every function a library exports runs its body in IsisGuard, which
// turns what was thrown into the function's result:
//   a thrown code (int, negative)       -> the code
//   a thrown int that is not negative   -> ZIZ_ERR_SOFTWARE (no code: a fault of ours)
//   std::bad_alloc                      -> ZIZ_ERR_NOMEM
//   anything else                       -> ZIZ_ERR_SOFTWARE
// A body that returns normally gives its own result, negative ones included.

#include <cstdint>
#include <new>
#include <type_traits>

#include "host/isis/IsisAbi.h"

// Throws an error code. The thrown type is int: local recoveries catch (int).
[[noreturn]] inline void IsisThrow(int32_t code) { throw static_cast<int>(code); }

// The error code of the exception being handled; call only inside a catch block.
inline int32_t IsisCaughtCode() noexcept {
  try {
    throw;
  } catch (int code) {
    return code < 0 ? code : ZIZ_ERR_SOFTWARE;
  } catch (const std::bad_alloc&) {
    return ZIZ_ERR_NOMEM;
  } catch (...) {
    return ZIZ_ERR_SOFTWARE;
  }
}

// Runs body() and returns its result; a failure gives onError(code) instead. A body without a
// result gives 0. onError must not throw.
template <class Body, class OnError>
int32_t IsisGuard(Body&& body, OnError&& onError) noexcept {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
      body();
      return 0;
    } else {
      return static_cast<int32_t>(body());
    }
  } catch (...) {
    return onError(IsisCaughtCode());
  }
}

template <class Body>
int32_t IsisGuard(Body&& body) noexcept {
  return IsisGuard(static_cast<Body&&>(body), [](int32_t code) noexcept { return code; });
}

// For exports whose result is a pointer or has no error value: a failure gives `failed`.
template <class T, class Body>
T IsisGuardOr(T failed, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failed;
  }
}
