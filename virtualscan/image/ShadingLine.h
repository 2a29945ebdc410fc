#pragma once
// Shading of one sensor line: every sample is corrected with the black level and the gain of its
// column, and comes out as an 8-bit sample.
//
//   e = d − b when d > b, else 0
//   8-bit sample d:  min(255, (e × g) >> 12)      16-bit sample d: min(255, (e × g) >> 16)
//
// Gains are unsigned 16-bit, 4096 = 1.0: from a white level w (white − black) and a target t,
// g = t × 4096 / w when w ≠ 0 and t < 16 × w, else 0xFFFF; a target of 0 gives 0.
// The 8-bit kernels have an SSE2 form, eight samples a step, that gives the same bytes as the
// plain form (x86-64 always has SSE2); the plain form stays the reference and takes the rest.

#include <cstdint>

inline constexpr uint32_t kShadingUnity = 4096;

// The white line's values become white − black (0 where black is not below white).
void ShadingSpanLine(uint16_t* white, const uint16_t* black, uint32_t n);
// White levels to gains for one target, in place.
void ShadingGainLine(uint16_t* levels, uint32_t n, uint32_t target);
uint16_t ShadingGain(uint32_t whiteLevel, uint32_t target);

// n samples, black and gain of the same position.
void ShadeLine8(uint8_t* dst, const uint8_t* src, const uint16_t* black, const uint16_t* gain, uint32_t n);
void ShadeLine8Plain(uint8_t* dst, const uint8_t* src, const uint16_t* black, const uint16_t* gain, uint32_t n);
void ShadeLine16(uint8_t* dst, const uint16_t* src, const uint16_t* black, const uint16_t* gain, uint32_t n);
void ShadeLine16Plain(uint8_t* dst, const uint16_t* src, const uint16_t* black, const uint16_t* gain, uint32_t n);
// One flat black and gain for every sample (blank padding pieces).
void ShadeLineFlat8(uint8_t* dst, const uint8_t* src, uint16_t black, uint16_t gain, uint32_t n);

// Three colour planes of n samples to n pixel-ordered pixels: column i of every plane with black
// value i and the gain of column i in the plane's own gain line.
struct ShadingPlanes {
  const uint16_t* black;
  const uint16_t* gainRed;
  const uint16_t* gainGreen;
  const uint16_t* gainBlue;
};
void ShadePlanesToPixels8(uint8_t* dst, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                          const ShadingPlanes& shading, uint32_t n);
void ShadePlanesToPixels8Plain(uint8_t* dst, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                               const ShadingPlanes& shading, uint32_t n);
void ShadePlanesToPixels16(uint8_t* dst, const uint16_t* red, const uint16_t* green, const uint16_t* blue,
                           const ShadingPlanes& shading, uint32_t n);
// The plain forms are the references (the others run an AVX2 kernel where the processor has it).
void ShadePlanesToPixels16Plain(uint8_t* dst, const uint16_t* red, const uint16_t* green, const uint16_t* blue,
                                const ShadingPlanes& shading, uint32_t n);

// 16-bit samples without shading data to 8 bits: the high byte of v × 16 (0xFFFF from 4096 on).
void NarrowLine16(uint8_t* dst, const uint16_t* src, uint32_t n);

// The flat level of a line: the truncated mean of its first n values (0 for n = 0).
uint32_t AverageLevel(const uint16_t* values, uint32_t n);
