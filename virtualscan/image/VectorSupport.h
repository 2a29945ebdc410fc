#pragma once
// Whether this processor runs the image chain's AVX2 or AVX-512 kernels; each kernel keeps its
// plain form, which the others take and the tests compare against.

inline bool HasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// Byte permutes over 64-byte registers (table lookups of 128 entries in one instruction).
inline bool HasAvx512Vbmi() {
  static const bool vbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vbmi");
  return vbmi;
}
