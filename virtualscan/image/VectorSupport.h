#pragma once
// Whether this processor runs the image chain's AVX2 kernels; each kernel keeps its plain form,
// which the others take and the tests compare against.

inline bool HasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
