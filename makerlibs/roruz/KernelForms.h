#pragma once
// Which vector kernels the correctors may run: the widest the processor has, lowered only by the
// tests to check each form against the plain one in turn.

#include <atomic>

namespace roruz {

enum class KernelForms { Plain, Avx2, Avx512 };

inline std::atomic<KernelForms>& KernelFormLimit() {
  static std::atomic<KernelForms> limit{KernelForms::Avx512};
  return limit;
}

inline bool KernelFormAllowed(KernelForms forms) {
  return static_cast<int>(KernelFormLimit().load(std::memory_order_relaxed)) >= static_cast<int>(forms);
}

inline bool ProcessorHasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// 64-byte registers with 16-bit lanes.
inline bool ProcessorHasAvx512() {
  static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return avx512;
}

inline bool UseAvx2() { return ProcessorHasAvx2() && KernelFormAllowed(KernelForms::Avx2); }
inline bool UseAvx512() { return ProcessorHasAvx512() && KernelFormAllowed(KernelForms::Avx512); }

}  // namespace roruz
