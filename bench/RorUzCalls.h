#pragma once
// The image library's calls in a benchmark: every result is checked, and the first failure fails
// the benchmark with the call's name and code (a figure of a call that failed measures nothing).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "makerlibs/roruz/RorUz.h"

namespace bench {

class RorUzCalls {
 public:
  // Calls that return 0 on success.
  bool Ok(int32_t result, const char* what) { return Record(result == kRorUzOk, what, result); }
  // Calls that return non-zero on success (DetectWidth, DetectWaku, EraseBackPage).
  bool NonZero(int32_t result, const char* what) { return Record(result != 0, what, result); }
  // A result that is not what the page holds: a figure of a wrong answer measures nothing either.
  bool Right(bool right, const std::string& what) {
    if (!right && m_Failure.empty()) m_Failure = what;
    return right;
  }
  bool Failed() const { return !m_Failure.empty(); }
  // Fails the benchmark with the first failure; true when there was none.
  bool Report(benchmark::State& state) const {
    if (m_Failure.empty()) return true;
    state.SkipWithError(m_Failure.c_str());
    return false;
  }

 private:
  bool Record(bool ok, const char* what, int32_t result) {
    if (!ok && m_Failure.empty()) {
      char text[128];
      std::snprintf(text, sizeof text, "%s failed: %d (last error %d)", what, static_cast<int>(result),
                    static_cast<int>(IpGetLastError()));
      m_Failure = text;
    }
    return ok;
  }
  std::string m_Failure;
};

}  // namespace bench
