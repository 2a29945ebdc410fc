#pragma once
// Whether this processor runs the image chain's AVX2 or AVX-512 kernels; each kernel keeps its
// plain form, which the others take and the tests compare against.

#include <atomic>

// The widest kernels the chain may use. Lowered only by the tests, to check each form in turn.
enum class VectorForms { Plain, Avx2, Avx512Vbmi };

inline std::atomic<VectorForms>& VectorFormLimit() {
  static std::atomic<VectorForms> limit{VectorForms::Avx512Vbmi};
  return limit;
}

inline bool VectorFormsAllowed(VectorForms forms) {
  return static_cast<int>(VectorFormLimit().load(std::memory_order_relaxed)) >= static_cast<int>(forms);
}

inline bool ProcessorHasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// Byte permutes over 64-byte registers (table lookups of 128 entries in one instruction).
inline bool ProcessorHasAvx512Vbmi() {
  static const bool vbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vbmi");
  return vbmi;
}

inline bool HasAvx2() { return ProcessorHasAvx2() && VectorFormsAllowed(VectorForms::Avx2); }
inline bool HasAvx512Vbmi() { return ProcessorHasAvx512Vbmi() && VectorFormsAllowed(VectorForms::Avx512Vbmi); }
